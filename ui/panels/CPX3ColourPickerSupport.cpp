/*
 * Supplies the colour arithmetic, ring geometry and picture handling that picker panes build on.
 * Colour values are clamped before conversion, so the HLS and RGB fields of one record can be
 * updated from either side. Pictures flow from LoadPicture, which hands over a new image, either
 * straight into a widget (UsePicture) or into the image pool (FetchPicture), from which
 * PutSkinPicture copies. Failures come back as null, false or a result code, and an image that
 * could not be handed on is deleted first. The functions keep no state of their own;
 * QuarterGeometry caches its tables in the caller's object.
 */
#include <ui/panels/CPX3ColourPickerSupport.h>

#include <app/CHCRApp.h>
#include <app/CUIManagerHost.h>
#include <foundation/CResourcePool.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImNavBase.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <resources/ResourceIds.h>
#include <ui/panels/PaneResources.h>
#include <ui/views/ViewImages.h>
#include <widgets/CImWidget.h>
#include <widgets/CWidget.h>
#include <widgets/CWidgetEffectTexture.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace ColourPicker {

int32_t ChannelByte(float v)
{
    // Clamping first keeps the result within 0..255, so callers can shift it into a pixel without
    // masking. For example 0.5 gives 127.5, which rounds to 128.
    return RoundHalfAway(Unit(v) * 255.0f);
}

uint32_t PackOpaque(const CColourFloats& colour)
{
    return 0xFF000000u | static_cast<uint32_t>(ChannelByte(colour.R)) << 16
        | static_cast<uint32_t>(ChannelByte(colour.G)) << 8 | static_cast<uint32_t>(ChannelByte(colour.B));
}

uint32_t RingPixel(uint32_t alpha, float hue)
{
    float r, g, b;
    HLSToRGB(hue, 0.5f, 1.0f, &r, &g, &b);
    // Alpha is merged by OR, so stray bits in its lower 24 would corrupt the colour.
    return alpha | static_cast<uint32_t>(ChannelByte(r)) << 16 | static_cast<uint32_t>(ChannelByte(g)) << 8
        | static_cast<uint32_t>(ChannelByte(b));
}

void SetRGBFromHLS(CColourFloats& colour)
{
    // The clamped values are written back, so the record itself is normalised even when the grey
    // branch returns early.
    colour.H = Unit(colour.H);
    colour.L = Unit(colour.L);
    colour.S = Unit(colour.S);
    if (colour.S == 0.0f || colour.L == 0.0f || colour.L == 1.0f) {
        // H and S are left alone here, so a colour dragged to black or white gets its hue and
        // saturation back when L moves away again.
        colour.R = colour.G = colour.B = colour.L;
        return;
    }
    HLSToRGB(colour.H, colour.L, colour.S, &colour.R, &colour.G, &colour.B);
}

void SetHLSFromRGB(CColourFloats& colour, float r, float g, float b)
{
    colour.R = Unit(r);
    colour.G = Unit(g);
    colour.B = Unit(b);
    // The test runs on the clamped channels: (1.2, 1.0, 3.0) counts as white. H is never written
    // in this branch, and for black and white S survives too; 0.5 in all three channels sets L to
    // 0.5 and S to 0.
    if (colour.R == colour.G && colour.G == colour.B) {
        colour.L = colour.R;
        if (colour.L > 0.0f && colour.L < 1.0f)
            colour.S = 0.0f;
        return;
    }
    RGBToHLS(colour.R, colour.G, colour.B, &colour.H, &colour.L, &colour.S);
    colour.H = Unit(colour.H);
    colour.L = Unit(colour.L);
    colour.S = Unit(colour.S);
}

QuarterPoint Quarter(int32_t x, int32_t y, int32_t w, int32_t h)
{
    QuarterPoint p {};
    p.dx = static_cast<double>(w - 1 - x);
    p.dy = static_cast<double>(h - 1 - y);
    p.d2 = p.dx * p.dx + p.dy * p.dy;
    // In a 3 x 3 picture, pixel (0, 2) has dx 2, dy 0 and t 0; (2, 0) has t 1; (0, 0) has d2 8 and
    // t 0.5. The centre (2, 2) calls atan2(0, 0), which gives 0.
    p.t = 2.0 * std::atan2(p.dy, p.dx) / std::numbers::pi;
    return p;
}

bool QuarterGeometry::Fit(int32_t w, int32_t h)
{
    // The table check matters for an empty object: its stored size 0 x 0 would otherwise match a 0
    // x 0 request and report success without tables.
    if (w == m_w && h == m_h && m_t)
        return true;
    // The size is cleared before the tables go and set again only after both are filled, so a
    // failed call never leaves a size that a later call would take as a match.
    m_w = 0;
    m_h = 0;
    m_d2.reset();
    m_t.reset();
    if (w <= 0 || h <= 0)
        return false;
    // Widening before the multiplication keeps the count from overflowing 32-bit arithmetic.
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    m_d2.reset(new (std::nothrow) double[count]);
    m_t.reset(new (std::nothrow) float[count]);
    if (!m_d2 || !m_t) {
        m_d2.reset();
        m_t.reset();
        return false;
    }
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const QuarterPoint p = Quarter(x, y, w, h);
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            m_d2[i] = p.d2;
            m_t[i] = static_cast<float>(p.t);
        }
    }
    m_w = w;
    m_h = h;
    return true;
}

vCPoint ClampInto(vCPoint point, int32_t w, int32_t h)
{
    // The inner max keeps the upper bound at 0 for an empty widget, since std::clamp needs bounds
    // in order; the point then becomes (0, 0).
    return { std::clamp(point.x, 0, std::max(w - 1, 0)), std::clamp(point.y, 0, std::max(h - 1, 0)) };
}

namespace {

    // Our drawings of the pickers' pictures (resources/icons), by resource id.
    struct PictureName {
        uint32_t id;
        const char* name;
    };
    // Only these ids have a fallback drawing; for others LoadPicture returns null when the
    // resource is absent.
    constexpr PictureName kPictureNames[] = {
        { 122201, "PickerFloatingSkin" },
        { kFloatingRingPicture, "PickerFloatingRing" },
        { 122301, "PickerPodSkin" },
        { 122302, "PickerPodTintSkin" },
        { 122321, "PickerPodFrame" },
        { kPodRingPicture, "PickerPodRing" },
        { kPodAreaPicture, "PickerPodArea" },
        { kPodMetallicPicture, "PickerPodMetallic" },
    };

} // namespace

CImage* LoadPicture(uint32_t id)
{
    if (CImage* image = CImage::CreateFromRes(id))
        return image;
    for (const PictureName& entry : kPictureNames) {
        if (entry.id != id)
            continue;
        // Drawings are requested at scale 1 or 2 only: a screen scale of 1.5 uses 1, and 3 uses 2.
        const int32_t scale = ScreenScale() >= 2.0f ? 2 : 1;
        ViewImage drawn = ViewImageNamed(entry.name, scale);
        if (!drawn)
            return nullptr;
        // The caller must own what it gets and may delete it, so it receives a copy and not the
        // drawing held by the ViewImage.
        auto* copy = PXNew<CImage>(drawn.get());
        if (copy && !copy->HasBuffer()) {
            PXDelete(copy);
            return nullptr;
        }
        if (copy)
            copy->SetID(id);
        return copy;
    }
    return nullptr;
}

CImage* FetchPicture(uint32_t id)
{
    CResourcePool* pool = ImagePool();
    if (!pool)
        return nullptr;
    if (auto* kept = dynamic_cast<CImage*>(pool->FindByID(id)))
        return kept;
    CImage* image = LoadPicture(id);
    if (!image)
        return nullptr;
    // The id must be on the image before it enters the pool, because the lookup above finds it by
    // that id.
    image->SetID(id);
    if (pool->Add(image) != kResultOK) {
        // An image the pool refused has no owner, so it is deleted and the caller gets null, never
        // an image it would have to free.
        PXDelete(image);
        return nullptr;
    }
    return image;
}

int32_t UsePicture(CWidget* widget, uint32_t id)
{
    auto* imageWidget = dynamic_cast<CImWidget*>(widget);
    if (!imageWidget)
        return kResultUnavailable;
    CImage* picture = LoadPicture(id);
    if (!picture)
        return kResultUnavailable;
    // The widget takes the picture as its own image (it deletes it when it goes).
    const int32_t result = imageWidget->SetImage(picture, 1, 0);
    if (result != kResultOK)
        PXDelete(picture);
    return result;
}

int32_t AddAlphaHighlight(CWidget* widget, CImageBase* picture, vCPoint shift, int32_t index)
{
    const int32_t w = widget->GetWidth();
    const int32_t h = widget->GetHeight();
    // The loops below use the widget's size for both images, so a picture of another size would be
    // read out of bounds.
    if (!picture || picture->Width() != w || picture->Height() != h)
        return kResultBadArgument;
    auto* texture = PXNew<CImage8>(w, h);
    if (!texture || !texture->HasBuffer()) {
        PXDelete(texture);
        return kResultOutOfMemory;
    }
    const int32_t shiftX = shift.x;
    const int32_t shiftY = shift.y;
    {
        CImNav8 out(texture);
        CImNavBase in(picture, nullptr);
        if (!out.IsLocked() || !in.IsLocked()) {
            PXDelete(texture);
            return kResultOutOfMemory;
        }
        const int32_t bytes = in.BytesPerPixel();
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = out.PixelRow(y);
            // Each target pixel looks back by the shift: with shift.x 2, column 5 reads source
            // column 3, while columns 0 and 1 fall outside the source and become 0.
            const int32_t sy = y - shiftY;
            for (int32_t x = 0; x < w; ++x) {
                const int32_t sx = x - shiftX;
                uint8_t alpha = 0;
                if (sx >= 0 && sy >= 0 && sx < w && sy < h) {
                    const uint8_t* pixel = in.RowAddress(sy) + static_cast<ptrdiff_t>(sx) * bytes;
                    // Four-byte pixels keep alpha in their last byte; for other formats the first
                    // byte is taken, which in an 8-bit picture is the whole pixel.
                    alpha = bytes == 4 ? pixel[3] : pixel[0];
                }
                row[x] = alpha;
            }
        }
    }
    auto* effect = PXNew<CWidgetEffectTexture>();
    if (!effect) {
        PXDelete(texture);
        return kResultOutOfMemory;
    }
    // The effect keeps an 8-bit texture whatever it answers, and deletes it with itself.
    if (int32_t r = effect->SetTexture(texture, 0)) {
        // Deleting the effect also deletes the texture, so the texture must not be deleted
        // separately here.
        PXDelete(effect);
        return r;
    }
    (void)effect->SetBlendMode(0, 0);
    (void)effect->SetColour(0xFFFFFFFFu, 0);
    (void)effect->SetOpacity(70, 0);
    if (int32_t r = widget->AttachTopEffect(effect, index, 0))
        return r;
    return kResultOK;
}

vCPoint ScaleChildren(CWidget* layout, float scale)
{
    // Position and size are rounded separately: at 1.5, a child at left 3 with width 3 moves to 5
    // and becomes 5 wide.
    const auto times = [scale](int32_t v) { return RoundHalfAway(static_cast<float>(v) * scale); };
    if (scale != 1.0f) {
        // The children's current frames are the input, so this must run once per layout; a second
        // call would scale them again.
        for (int32_t i = 0; i < layout->GetChildCount(); ++i) {
            CWidget* child = layout->GetChild(i);
            const vCRect frame = child->GetFrame();
            (void)child->SetPosition(times(frame.left), times(frame.top), 0); // finite: always places
            (void)child->SetSize(times(frame.Width()), times(frame.Height()), 0); // a size always applies
        }
    }
    // The layout itself is not resized; the caller has to apply the returned size.
    return { times(layout->GetWidth()), times(layout->GetHeight()) };
}

bool PutSkinPicture(CImWidget* skin, uint32_t id)
{
    if (!skin)
        return false;
    CImage* picture = FetchPicture(id);
    if (!picture)
        return false;
    // The pooled picture stays the pool's: the skin shows a copy of it.
    auto* copy = PXNew<CImage>(picture);
    // SetImage comes last in the chain, so on each failure the copy still belongs to this function
    // and is deleted.
    if (!copy || !copy->HasBuffer() || skin->SetImage(copy, 0, 0) != kResultOK) {
        PXDelete(copy);
        return false;
    }
    skin->SetOpctFlag(250);
    (void)skin->CompressImage(); // an uncompressed skin draws the same
    (void)skin->Refresh(0); // a failed redraw repaints at the next full draw
    return true;
}

int32_t TurnAutoTraceOff()
{
    auto* app = dynamic_cast<CHCRApp*>(GetGlobalApp());
    CUIManagerHost* manager = app ? app->GetUIManager() : nullptr;
    if (!manager)
        manager = dynamic_cast<CUIManagerHost*>(GetUITarget());
    // The application's manager is preferred, with the global UI target as the fallback when it
    // yields none.
    if (!manager)
        return kResultUnavailable;
    // The command receives the address of this local, so the value must be read before
    // ExecuteCommand returns.
    int32_t off = 0;
    return manager->ExecuteCommand(ResourceIds::kParamSetAutoTrace, reinterpret_cast<PXMsgWord>(&off), 0, nullptr, 0);
}

} // namespace ColourPicker

void ColourPicker::FillGreyDiamond(CImNav& nav, double r, double k)
{
    // The centre may fall between pixels: a width of 4 gives 1.5, which keeps the diamond
    // symmetric for even sizes.
    const double cx = (nav.Width() - 1) / 2.0;
    const double cy = (nav.Height() - 1) / 2.0;
    for (int32_t y = 0; y < nav.Height(); ++y) {
        uint32_t* row = nav.PixelRow(y);
        const double v = (y - cy) * k;
        for (int32_t x = 0; x < nav.Width(); ++x) {
            const double u = (x - cx) * k;
            // This maximum equals |u| + |v|, whose level lines are diamonds. With r 10 and k
            // sqrt(1/2), 14 pixels sideways from the centre gives d 9.90, which is opaque; 15
            // gives 10.61 and alpha 255 - 155 = 100; 16 gives 11.31, which is transparent.
            const double d = std::max(std::fabs(u - v), std::fabs(u + v));
            if (d < r) {
                row[x] = 0xFF808080u;
            } else if (d <= r + 1.0) {
                const int32_t n = std::clamp(RoundHalfAway((d - r) * 255.0), 0, 255);
                // Only alpha falls along the edge; the colour bytes stay at full grey and are not
                // multiplied by it.
                row[x] = static_cast<uint32_t>(255 - n) << 24 | 0x808080u;
            } else {
                row[x] = 0;
            }
        }
    }
}
