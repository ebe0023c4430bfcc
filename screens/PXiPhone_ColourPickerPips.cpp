/*
 * Paints the picker's pips and swatches by filling a mask's shape with a colour, and turns touches
 * on them into colour changes. Pips hold their colour as HLS and swatches as RGB, so a colour is
 * converted whenever it passes between the two. A touch on a pip moves the picker's shared drag
 * pip, and the release hit-tests the picker to choose between storing the colour and making it
 * current. A change to the current colour is first told to the engine through the picker, then
 * passed to colourChanged. Until the init call has set the picker, both views draw nothing and
 * ignore touches.
 */
#include <screens/PXiPhone_ColourPickerPips.h>

#include <screens/PXiPhone_AlphaButton.h>
#include <screens/PXiPhone_ColourPicker.h>

#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3SwatchManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CImageView.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Each message carries an array of three floats, so the array handed to Tell or Ask must be in the
// model its id stands for.
constexpr uint32_t kMsgColourRGB = ResourceIds::kMsgForegroundColour + 1;
constexpr uint32_t kMsgColourHLS = ResourceIds::kMsgForegroundColour + 2;

// The colour 0xRRGGBB filled inside the mask's shape: a new image of the mask's size whose pixels are
// the colour premultiplied by the mask's alpha a, (a, r a / 255, g a / 255, b a / 255) rounded.
ViewImage MaskedColour(const ViewImage& mask, uint32_t rgb)
{
    std::vector<uint8_t> alpha;
    if (!mask || !ImageAlphaBytes(mask.get(), alpha))
        return {};
    ViewImage out = AdoptViewImage(PXNew<CImage>(mask->Width(), mask->Height()));
    if (!out || !out->IsValid())
        return {};
    CImNav nav(out.get());
    if (!nav.IsLocked())
        return {};
    const uint32_t channels[3] = { (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF };
    const auto width = static_cast<size_t>(out->Width());
    for (int32_t y = 0; y < out->Height(); ++y) {
        uint32_t* row = nav.PixelRow(y);
        for (size_t x = 0; x < width; ++x) {
            // The output has the mask's size, so one index serves both the alpha bytes and the
            // pixels.
            const uint32_t a = alpha[static_cast<size_t>(y) * width + x];
            uint32_t pixel = a << 24;
            // Red lands at bit 16, green at 8 and blue at 0. Adding 127 before the division
            // rounds: channel 200 at alpha 128 gives (25600 + 127) / 255 = 100. The largest result
            // is 255, so no channel spills into its neighbour.
            for (int32_t c = 0; c < 3; ++c)
                pixel |= ((channels[c] * a + 127) / 255) << (16 - 8 * c);
            row[x] = pixel;
        }
    }
    return out;
}

// An RGB record of the bytes 0xRRGGBB.
C3RPoint RGBOfBytes(uint32_t rgb)
{
    // PackedRGB rounds these fractions back to the same bytes, for example 128 / 255 to 128.
    return C3RPoint { static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
        static_cast<float>(rgb & 0xFF) / 255.0f };
}

} // namespace

PXiPhone_ColourPip::PXiPhone_ColourPip()
{
    SetType(kType);
}

void PXiPhone_ColourPip::InitPipForPicker(PXiPhone_ColourPicker* picker, const C3RPoint& hls)
{
    m_picker = picker;
    UpdatePipColour(hls, false);
}

void PXiPhone_ColourPip::UpdatePipColour(const C3RPoint& hls, bool redraw)
{
    m_pipColour = hls;
    if (redraw)
        SetNeedsDisplay();
}

int32_t PXiPhone_ColourPip::DrawContent(const vCRect& clip, CImage* image, uint32_t opacity)
{
    if (!m_picker)
        return kResultOK;
    const ViewImage& mask = m_isDragPip ? m_picker->DragPipAlphaImage() : m_picker->PipAlphaImage();
    ViewImage filled = MaskedColour(mask, PXiPhone_ColourPicker::PackedFromHLS(m_pipColour));
    return DrawImageInto(image, clip, Bounds(), filled.get(), opacity);
}

void PXiPhone_ColourPip::TouchesBegan(vCPoint point)
{
    TouchesMoved(point);
}

void PXiPhone_ColourPip::TouchesMoved(vCPoint point)
{
    PXiPhone_ColourPip* drag = m_picker ? m_picker->dragPip : nullptr;
    // The drag pip shares this class, so this test keeps it from dragging itself.
    if (!drag || drag == this)
        return;
    // Alpha 0 marks the start of a drag. The colour is copied then, before the alpha is raised
    // below, and later moves only shift the frame.
    if (drag->Alpha() == 0.0f)
        drag->UpdatePipColour(m_pipColour, true);
    // The drag pip is centred on the finger, in the panel's space (its superview's, the panel's content).
    const vCPoint at = ConvertTo(point, drag->Superview());
    const vCRect frame = drag->Frame();
    // A 60 by 60 drag pip with the finger at (100, 80) gets its top left corner at (70, 50).
    drag->SetFrame(MakeRect(at.x - frame.Width() / 2, at.y - frame.Height() / 2, frame.Width(), frame.Height()));
    drag->SetAlpha(1.0f);
}

void PXiPhone_ColourPip::TouchesEnded(vCPoint point)
{
    if (!m_picker)
        return;
    // The drag pip goes whatever happens next: without a manager it would otherwise stay under the
    // finger's last place.
    if (m_picker->dragPip && m_picker->dragPip != this && m_picker->dragPip->Alpha() != 0.0f)
        m_picker->dragPip->SetAlpha(0.0f);
    if (!m_picker->Manager())
        return;
    CView* hit = m_picker->HitTestView(ConvertTo(point, m_picker));
    if (auto* swatch = dynamic_cast<PXiPhone_ColourSwatch*>(hit)) {
        // The colour goes through its packed bytes, so the swatch holds the same 8-bit channels as
        // its list entry. The engine's current colour is not touched here.
        swatch->UpdateSwatchColour(RGBOfBytes(PXiPhone_ColourPicker::PackedFromHLS(m_pipColour)), true);
    } else if (hit == this) {
        float hls[3] = { m_pipColour.x, m_pipColour.y, m_pipColour.z };
        (void)m_picker->Tell(kMsgColourHLS, hls); // the engine announces the change
        m_picker->colourChanged(m_pipColour);
    }
}

PXiPhone_ColourSwatch::PXiPhone_ColourSwatch()
{
    SetType(kType);
}

// The tag must be set before this call, because the update finds the list entry from it. The
// picker is assigned first since the list is reached through its manager.
void PXiPhone_ColourSwatch::InitSwatchForPicker(PXiPhone_ColourPicker* picker, const C3RPoint& rgb)
{
    m_picker = picker;
    UpdateSwatchColour(rgb, false);
}

uint32_t PXiPhone_ColourSwatch::PackedRGB(const C3RPoint& rgb)
{
    const auto byte = [](float v) {
        // Only NaN differs from itself, and std::clamp would let it through to the integer
        // conversion. A channel of 0.5 becomes 127.5 and rounds to 128, so (1, 0.5, 0) packs to
        // 0xFFFF8000.
        const float unit = v == v ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
        return static_cast<uint32_t>(RoundHalfAway(unit * 255.0f)) & 0xFFu;
    };
    return 0xFF000000u | byte(rgb.x) << 16 | byte(rgb.y) << 8 | byte(rgb.z);
}

void PXiPhone_ColourSwatch::UpdateSwatchColour(const C3RPoint& rgb, bool redraw)
{
    CPX3UIManager* manager = m_picker ? m_picker->Manager() : nullptr;
    CPX3SwatchManager* swatches = manager ? manager->GetSwatches() : nullptr;
    vCArray<CPX3SwatchInfo*>* list = swatches ? swatches->GetSwatchList(CPX3SwatchManager::kGlobal) : nullptr;
    // Tag 503 gives entry 3; a tag below 500 gives a negative index and is refused below.
    const int32_t index = Tag() - kFirstTag;
    if (!list || index < 0 || index >= list->GetCount() || !(*list)[index])
        return; // a swatch without its entry shows its first state and stores nothing
    // Packing the empty marker would clamp it to black and overwrite the entry, so it changes only
    // what the view shows.
    if (rgb.x != -1.0f)
        (*list)[index]->m_colour = PackedRGB(rgb);
    m_swatchColour = rgb;
    if (redraw)
        SetNeedsDisplay();
}

int32_t PXiPhone_ColourSwatch::DrawContent(const vCRect& clip, CImage* image, uint32_t opacity)
{
    if (!m_picker)
        return kResultOK;
    if (IsEmpty())
        return DrawImageInto(image, clip, Bounds(), m_picker->SwatchImage().get(), opacity);
    // A filled swatch: its frame, then the colour inside the mask; both pictures are needed.
    const ViewImage& frame = m_picker->SwatchFullImage();
    ViewImage filled = MaskedColour(m_picker->SwatchAlphaImage(), PackedRGB(m_swatchColour) & 0x00FFFFFFu);
    if (!frame || !filled)
        return kResultOK;
    // Any non-zero result is a failure and ends the drawing before the colour is laid over the
    // frame.
    if (const int32_t result = DrawImageInto(image, clip, Bounds(), frame.get(), opacity))
        return result;
    return DrawImageInto(image, clip, Bounds(), filled.get(), opacity);
}

void PXiPhone_ColourSwatch::TouchesEnded(vCPoint)
{
    if (!m_picker || !m_picker->Manager())
        return;
    if (!IsEmpty()) {
        float rgb[3] = { m_swatchColour.x, m_swatchColour.y, m_swatchColour.z };
        (void)m_picker->Tell(kMsgColourRGB, rgb); // the engine announces the change
        // The swatch knows only RGB while colourChanged takes HLS, so the engine is asked for the
        // converted colour. This has to follow the Tell, or the answer would be the previous
        // colour.
        float hls[3] = { 0, 0, 0 };
        (void)m_picker->Ask(kMsgColourHLS, hls);
        m_picker->colourChanged(C3RPoint { hls[0], hls[1], hls[2] });
        return;
    }
    float rgb[3] = { 0, 0, 0 };
    (void)m_picker->Ask(kMsgColourRGB, rgb);
    UpdateSwatchColour(C3RPoint { rgb[0], rgb[1], rgb[2] }, true);
}
