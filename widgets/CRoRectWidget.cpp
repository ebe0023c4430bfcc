#include <widgets/CRoRectWidget.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/PixelHooks.h>
#include <widgets/CWidgetFactory.h>
#include <widgets/EffectPixels.h>
#include <widgets/WidgetChunks.h>

#include <algorithm>
#include <cmath>

namespace {

// round (x x 255), halves away from zero, held in 0..255.
uint32_t Frac255(float x)
{
    return static_cast<uint32_t>(std::clamp(EffectPixels::RoundHalfAway(x * 255.0f), 0, 255));
}

// P moved toward Q by a in premultiplied space.
uint32_t Blend(uint32_t p, uint32_t q, uint32_t a)
{
    LerpPremultiplied(p, q, a);
    return p;
}

// floor (x) as an integer, held well inside the int range (sizes are at most 32767).
int32_t Floor(float x)
{
    if (std::isnan(x))
        return 0;
    return static_cast<int32_t>(std::clamp(std::floor(x), -65536.0f, 65536.0f));
}

// What a rounded rectangle's image of W x H pixels shows: fill colour F inside a border of colour B and
// width bw, a top band th rows tall, and the corners of the mask rounded with radius r.
struct RoRectShape {
    int32_t W, H;
    uint32_t F, B;
    float bw, th, r;
    uint32_t corners;
};

void FillRow(CImNav& nav, const RoRectShape& s, int32_t y, uint32_t value)
{
    if (y >= 0 && y < s.H)
        std::fill(nav.PixelRow(y), nav.PixelRow(y) + s.W, value);
}

// The fill, then the border's top, bottom and side bands, their inner edges blended.
void DrawBands(CImNav& nav, const RoRectShape& s)
{
    const int32_t W = s.W;
    const int32_t H = s.H;
    const float bw = s.bw;
    // 1. Every pixel is the fill colour.
    for (int32_t y = 0; y < H; ++y)
        FillRow(nav, s, y, s.F);

    // 2. Top band of t = min(max(th, bw), H - 2 - bw) rows, its last row blended by the fraction.
    float t = std::min(std::max(s.th, bw), static_cast<float>(H) - 2.0f - bw);
    const int32_t ft = Floor(t);
    if (t > 0.0f) {
        for (int32_t y = 0; y < std::min(ft, H); ++y)
            FillRow(nav, s, y, s.B);
        if (ft <= H - 1)
            FillRow(nav, s, ft, Blend(s.F, s.B, Frac255(t - static_cast<float>(ft))));
    }

    // 3. Bottom band from b = H - bw (or t when the top band reaches it), its first row blended.
    float b = static_cast<float>(H) - bw;
    if (t >= b)
        b = t;
    const int32_t fb = Floor(b);
    if (!(bw > 0.0f))
        return;
    for (int32_t y = std::max(fb + 1, 0); y < H; ++y)
        FillRow(nav, s, y, s.B);
    FillRow(nav, s, fb, Blend(s.F, s.B, Frac255(static_cast<float>(fb) + 1.0f - b)));

    // 4. Side bands of k = min(floor(bw), W - 2) columns, column k blended by bw - k, mirrored.
    const int32_t k = std::min(Floor(bw), W - 2);
    const bool blendColumn = bw < static_cast<float>(W) - 1.0f - bw;
    const uint32_t fraction = Frac255(bw - static_cast<float>(k));
    for (int32_t y = std::max(ft, 0); y <= std::min(fb, H - 1); ++y) {
        uint32_t* row = nav.PixelRow(y);
        for (int32_t x = 0; x < k; ++x) {
            row[x] = s.B;
            row[W - 1 - x] = s.B;
        }
        if (blendColumn && k >= 0 && k < W) {
            const uint32_t value = Blend(row[k], s.B, fraction);
            row[k] = value;
            row[W - 1 - k] = value;
        }
    }
}

// One corner pixel at squared distance d2 from the corner's centre: cleared outside the outer edge,
// the border between the inner radius ro (edge blended out to ri) and r, inside the interior colour,
// and its alpha cut along the outer edge.
inline void ShadeCornerPixel(uint32_t& p, const RoRectShape& s, float d2, float ri, float ro, uint32_t inside)
{
    const float r = s.r;
    if (d2 > (r + 1.0f) * (r + 1.0f)) {
        p = 0;
        return;
    }
    if (s.bw > 0.0f && s.bw < r) {
        if (d2 < ro * ro) {
            p = inside;
        } else {
            p = s.B;
            // The inner edge: from the border toward the interior by sqrt(d2) - ro.
            if (d2 <= ri * ri)
                p = Blend(s.B, inside, 255u - Frac255(std::sqrt(d2) - ro));
        }
    }
    // The outer edge: alpha = top byte of (a + 1) x (p >> 8), a = frac255(r + 1 - sqrt d2).
    if (d2 > r * r) {
        const uint32_t a = Frac255(r + 1.0f - std::sqrt(d2));
        p = (p & 0x00FFFFFFu) | ((((a + 1u) * (p >> 8)) >> 24) << 24);
    }
}

// 5. The corners named in the mask, rounded with radius r.
void DrawCorners(CImNav& nav, const RoRectShape& s)
{
    const int32_t W = s.W;
    const int32_t H = s.H;
    const float r = s.r;
    const int32_t n = std::min(Floor(r) + 2, std::min(W, H) / 2);
    const float ri = std::max(r - s.bw + 1.0f, 0.0f);
    const float ro = std::max(ri - 1.0f, 0.0f);
    // The interior colour of a row: the top band's rule when the band is taller than the border.
    const float fth = std::floor(s.th);
    const uint32_t bandEdge = Blend(s.F, s.B, Frac255(s.th - fth));
    auto interior = [&](int32_t row) {
        if (s.th <= s.bw)
            return s.F;
        if (static_cast<float>(row) < fth)
            return s.B;
        return static_cast<float>(row) == fth ? bandEdge : s.F;
    };
    struct Position {
        uint32_t flag;
        int32_t x, y;
        bool top;
    };
    for (int32_t j = 0; j <= n; ++j) {
        const uint32_t topInterior = interior(j);
        const uint32_t bottomInterior = interior(H - 1 - j);
        for (int32_t i = 0; i <= n; ++i) {
            // d2 = dx^2 + dy^2 with dx = max(r - i, 0), dy = max(r - j, 0) (floats).
            const float dx = std::max(r - static_cast<float>(i), 0.0f);
            const float dy = std::max(r - static_cast<float>(j), 0.0f);
            const float d2 = dx * dx + dy * dy;
            const Position positions[4] = {
                { CRoRectWidget::kTopLeft, i, j, true },
                { CRoRectWidget::kTopRight, W - 1 - i, j, true },
                { CRoRectWidget::kBottomLeft, i, H - 1 - j, false },
                { CRoRectWidget::kBottomRight, W - 1 - i, H - 1 - j, false },
            };
            for (const Position& at : positions) {
                if (!(s.corners & at.flag) || at.x < 0 || at.x >= W || at.y < 0 || at.y >= H)
                    continue;
                ShadeCornerPixel(nav.PixelRow(at.y)[at.x], s, d2, ri, ro, at.top ? topInterior : bottomInterior);
            }
        }
    }
}

} // namespace

CRoRectWidget::CRoRectWidget()
{
    SetType(kType);
}

CRoRectWidget::~CRoRectWidget() = default;

CRoRectWidget* CRoRectWidget::CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return NewWidgetFromResByName<CRoRectWidget>(name, stream, index);
}

int32_t CRoRectWidget::SetImage(CImage*, int32_t, int32_t)
{
    return kResultOK;
}

int32_t CRoRectWidget::SetImageList(vCImageList*)
{
    return kResultOK;
}

int32_t CRoRectWidget::SelectImage(int32_t, int32_t, int32_t)
{
    return kResultOK;
}

int32_t CRoRectWidget::SelectNextImage(int32_t, int32_t)
{
    return kResultOK;
}

int32_t CRoRectWidget::PaintImage()
{
    return RenderImage();
}

int32_t CRoRectWidget::RenderImage()
{
    if (!m_image)
        return kResultOK;
    CImNav nav(m_image);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    const RoRectShape shape { nav.Width(), nav.Height(), m_colour, m_borderColour, m_borderWidth, m_topBandHeight,
        m_radius, m_corners };
    DrawBands(nav, shape);
    const bool rounded = shape.r > 0.0f && (shape.corners & 15u) != 0;
    if (rounded)
        DrawCorners(nav, shape);
    nav.Release();
    return rounded ? CompressImage() : kResultOK;
}

int32_t CRoRectWidget::AfterChange(int32_t rebuild, int32_t redraw)
{
    if (rebuild) {
        ReleaseImage();
        if (int32_t r = CImWidget::RebuildImage())
            return r;
        if (int32_t r = Refresh(0))
            return r;
    }
    int32_t result = IsVisible() ? InvalidateSelf(0) : kResultOK;
    if (redraw)
        (void)Update(); // a failed redraw is reported where it fails; the next full draw repaints the area
    return result;
}

int32_t CRoRectWidget::SetRadius(float radius, int32_t rebuild, int32_t redraw)
{
    m_radius = radius;
    return AfterChange(rebuild, redraw);
}

int32_t CRoRectWidget::SetBorderWidth(float width, int32_t rebuild, int32_t redraw)
{
    m_borderWidth = width;
    return AfterChange(rebuild, redraw);
}

int32_t CRoRectWidget::SetTopBandHeight(float height, int32_t rebuild, int32_t redraw)
{
    m_topBandHeight = height;
    return AfterChange(rebuild, redraw);
}

int32_t CRoRectWidget::SetBorderColour(const uint32_t* colour, int32_t rebuild, int32_t redraw)
{
    if (colour)
        m_borderColour = *colour;
    return AfterChange(rebuild, redraw);
}

int32_t CRoRectWidget::SetCorners(uint32_t corners, int32_t rebuild, int32_t redraw)
{
    m_corners = corners;
    return AfterChange(rebuild, redraw);
}

int32_t CRoRectWidget::AddCorners(uint32_t corners, int32_t rebuild, int32_t redraw)
{
    m_corners |= corners;
    return AfterChange(rebuild, redraw);
}

int32_t CRoRectWidget::RemoveCorners(uint32_t corners, int32_t rebuild, int32_t redraw)
{
    m_corners &= ~corners;
    return AfterChange(rebuild, redraw);
}

int32_t CRoRectWidget::SetFillColour(const uint32_t* colour, int32_t rebuild, int32_t redraw)
{
    if (colour)
        m_colour = *colour;
    return AfterChange(rebuild, redraw);
}

int32_t CRoRectWidget::ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder)
{
    if (!data)
        return CCoWidget::ParseChunk(tag, data, holder);
    auto fail = [](const char16_t* message, int32_t result) {
        LogError(kResultReadFailure, vCString(message));
        return result;
    };
    float real = 0;
    uint32_t value = 0;
    switch (tag) {
    case 'rrad':
        if (int32_t r = WidgetChunks::ReadReal(data, real))
            return fail(u"RoRectWidget rrad.", r);
        return SetRadius(real, 0, 0);
    case 'rbwd':
        if (int32_t r = WidgetChunks::ReadReal(data, real))
            return fail(u"RoRectWidget rbwd.", r);
        return SetBorderWidth(real, 0, 0);
    case 'rtbh':
        if (int32_t r = WidgetChunks::ReadReal(data, real))
            return fail(u"RoRectWidget rtbh.", r);
        return SetTopBandHeight(real, 0, 0);
    case 'rbcl':
        if (int32_t r = WidgetChunks::ReadValue(data, value))
            return fail(u"RoRectWidget rbcl.", r);
        return SetBorderColour(&value, 0, 0);
    default:
        break;
    }
    static constexpr WidgetChunks::FlagChunk kCorners[] = {
        { 'rctl', kTopLeft, u"RoRectWidget rctl." },
        { 'rctr', kTopRight, u"RoRectWidget rctr." },
        { 'rcbl', kBottomLeft, u"RoRectWidget rcbl." },
        { 'rcbr', kBottomRight, u"RoRectWidget rcbr." },
    };
    int32_t result = kResultOK;
    if (auto corner = WidgetChunks::ReadFlagChunk(data, tag, kCorners, result)) {
        if (result)
            return result;
        return corner->set ? AddCorners(corner->chunk->flag, 0, 0) : RemoveCorners(corner->chunk->flag, 0, 0);
    }
    return CCoWidget::ParseChunk(tag, data, holder);
}

int32_t CRoRectWidget::ReadData(vCStream* stream)
{
    CWidgetDataHolder holder;
    return ReadChunksAndHierarchy(stream, &holder, kResultReadFailure);
}
