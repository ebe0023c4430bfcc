// Drawing of the transform widget: the content refresh, the transformed drawing of the content image
// into the widget's own image, and the invalidation of the parent under the drawn outline.

#include <widgets/CXFormWidget.h>

#include <foundation/CPixel.h>
#include <foundation/ErrorHooks.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/SinCosTable.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/SimdForms.h>
#include <widgets/WidgetRects.h>
#include <widgets/XFormRounding.h>
#include <widgets/XFormSampler.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace WidgetRects;
using namespace XFormRounding;
using XFormSampling::Level;

namespace {

constexpr float kNoSpanMin = 1e20f;
constexpr float kNoSpanMax = -1e20f;
constexpr int32_t kInvalidateBandRows = 100;

// Swaps the process-wide pixel writers for the compositing ones while it lives, so that drawing
// into a transparent image builds up its alpha instead of keeping it.
class CompositingWriters {
public:
    CompositingWriters()
        : m_write(PixelWriteHook)
        , m_writeAlpha(PixelWriteAlphaHook)
    {
        PixelWriteHook = &WritePixelComposite;
        PixelWriteAlphaHook = &WritePixelAlphaComposite;
    }
    ~CompositingWriters()
    {
        PixelWriteHook = m_write;
        PixelWriteAlphaHook = m_writeAlpha;
    }
    CompositingWriters(const CompositingWriters&) = delete;
    CompositingWriters& operator=(const CompositingWriters&) = delete;

private:
    PixelWriteProc m_write;
    PixelWriteAlphaProc m_writeAlpha;
};

// A 16.16 value from a float, rounded half away from zero; NaN gives 0 and the value is held within
// +-2^46 so that stepping it across any image stays within 64 bits.
int64_t RoundFixed(float v)
{
    constexpr double kLimit = 70368744177664.0; // 2^46
    double d = std::isnan(v) ? 0.0 : std::clamp(static_cast<double>(v), -kLimit, kLimit);
    return static_cast<int64_t>(std::round(d));
}

// p1 and p2 mixed by w (0..256): a transparent sample lends no colour, so only its alpha is mixed in.
uint32_t CombineLevels(uint32_t p1, uint32_t p2, uint32_t w)
{
    uint32_t a1 = CPixel::A(p1);
    uint32_t a2 = CPixel::A(p2);
    if (a1 == 0 && a2 == 0)
        return p1;
    if (a1 == 0)
        return (p2 & CPixel::kColourMask) | (((w * a2) >> 8) << 24);
    if (a2 == 0)
        return (p1 & CPixel::kColourMask) | ((((256 - w) * a1) >> 8) << 24);
    uint32_t out;
    CPixel::Lerp(out, p1, p2, w);
    return out;
}

// What one transformed drawing samples: the rotation's cosine and sine, the pivot in widget pixels,
// and one or two content levels with the weight that mixes them (0..256).
struct TransformFrame {
    float c { 0 };
    float s { 0 };
    vCRPoint p {};
    Level levels[2] {};
    bool twoLevels { false };
    uint32_t mix { 0 };
};

// Samples on whole content pixels: an odd size wants the pivot on a half pixel moved to the next whole
// one, and the centre of an even size.
void AlignForWholePixels(vCRPoint& p, int32_t& centreW, int32_t& centreH)
{
    if ((centreW & 1) && (RoundToInt(2.0f * p.x) & 1))
        p.x += 1.0f;
    if ((centreH & 1) && (RoundToInt(2.0f * p.y) & 1))
        p.y += 1.0f;
    p = { std::trunc(p.x), std::trunc(p.y) };
    centreW = (centreW + 1) & ~1;
    centreH = (centreH + 1) & ~1;
}

// One level: scale sx = level width / (k W), centre, and the per-pixel steps dU = C sx 65536,
// dV = S sy 65536 in 16.16, for a content drawn kw x kh pixels large.
void SetUpLevel(
    Level& level, const CImNav& nav, float kw, float kh, const TransformFrame& frame, int32_t centreW, int32_t centreH)
{
    level.pixels = nav.PixelRow(0);
    level.rowPixels = nav.RowPixels();
    level.width = nav.Width();
    level.height = nav.Height();
    level.sx = static_cast<float>(nav.Width()) / kw;
    level.sy = static_cast<float>(nav.Height()) / kh;
    level.cx = static_cast<float>(centreW) / 2.0f;
    level.cy = static_cast<float>(centreH) / 2.0f;
    level.dU = RoundFixed(frame.c * level.sx * 65536.0f);
    level.dV = RoundFixed(frame.s * level.sy * 65536.0f);
}

// The n pixels of one row from out on, sampled from position (u, v) of each level on. spare holds
// the second level's samples of a row (null when it could not be had).
inline void DrawTransformedRow(const TransformFrame& frame, XFormSampling::RowSampler samplers[2], uint32_t* spare,
    bool wide, uint32_t* out, int32_t n, const int64_t u[2], const int64_t v[2])
{
    const Level* levels = frame.levels;
    const uint32_t mix = frame.mix;
    const bool onWholePixels
        = levels[0].dU == 65536 && levels[0].dV == 0 && (u[0] & 0xFFFF) == 0 && (v[0] & 0xFFFF) == 0;
    if (frame.twoLevels && mix == 0 && onWholePixels) {
        // A level drawn at its own size on whole pixels (zoom 50 %, 25 % ...): its pixels copied,
        // and where one is transparent the second level lends its colour at alpha 0.
        levels[0].CopyRow(out, n, u[0] >> 16, v[0] >> 16);
        for (int32_t i = 0; i < n; ++i) {
            if (out[i] == 0)
                out[i] = CombineLevels(0, levels[1].Sample(u[1] + i * levels[1].dU, v[1] + i * levels[1].dV), 0);
        }
    } else if (frame.twoLevels && !spare) {
        // Short of memory for the second level's row: pixel by pixel.
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t p1 = levels[0].Sample(u[0] + i * levels[0].dU, v[0] + i * levels[0].dV);
            const uint32_t p2 = levels[1].Sample(u[1] + i * levels[1].dU, v[1] + i * levels[1].dV);
            out[i] = mix == 0 && p1 >> 24 ? p1 : CombineLevels(p1, p2, mix);
        }
    } else if (frame.twoLevels) {
        // On a level's own scale (w' = 0) the second level only lends its colour where the first is
        // transparent.
        samplers[0].Sample(levels[0], out, n, u[0], v[0], wide);
        samplers[1].Sample(levels[1], spare, n, u[1], v[1], wide);
        for (int32_t i = 0; i < n; ++i)
            out[i] = mix == 0 && out[i] >> 24 ? out[i] : CombineLevels(out[i], spare[i], mix);
    } else if (onWholePixels) {
        levels[0].CopyRow(out, n, u[0] >> 16, v[0] >> 16);
    } else {
        samplers[0].Sample(levels[0], out, n, u[0], v[0], wide);
    }
}

// Rows yTop to yEnd of own, each over the span the quad covers.
void DrawTransformedRows(const TransformFrame& frame, const vCRPoint quad[4], CImNav& own, int32_t yTop, int32_t yEnd)
{
    const int32_t ownW = own.Width();
    const vCRPoint p = frame.p;
    const float c = frame.c;
    const float s = frame.s;
    // Runs of samples through the row forms, one sampler per level so that each keeps its column table
    // down the frame; the second level's samples of a row go to spare.
    XFormSampling::RowSampler samplers[2];
    const bool wide = ChosenSimdForms() == SimdForms::AVX2;
    uint32_t* spare
        = frame.twoLevels ? static_cast<uint32_t*>(PXAlloc(static_cast<size_t>(ownW) * sizeof(uint32_t))) : nullptr;
    for (int32_t y = yTop; y < yEnd; ++y) {
        float xmin, xmax;
        CXFormWidget::QuadRowSpan(quad, static_cast<float>(y), static_cast<float>(y + 1), xmin, xmax);
        const int32_t x0 = std::max(0, TruncToInt(xmin));
        const int32_t xEnd = std::min(RoundToInt(xmax) + 1, ownW);
        if (x0 >= xEnd)
            continue;
        // U = (cx + sx (C rx - S ry)) 65536 and V = (cy + sy (C ry + S rx)) 65536 at the row's first
        // pixel, (rx, ry) = (x0, y) - P; then each pixel adds (dU, dV).
        const float rx = static_cast<float>(x0) - p.x;
        const float ry = static_cast<float>(y) - p.y;
        int64_t u[2], v[2];
        for (int32_t j = 0; j < (frame.twoLevels ? 2 : 1); ++j) {
            const Level& l = frame.levels[j];
            u[j] = RoundFixed((l.cx + l.sx * (c * rx - s * ry)) * 65536.0f);
            v[j] = RoundFixed((l.cy + l.sy * (c * ry + s * rx)) * 65536.0f);
        }
        DrawTransformedRow(frame, samplers, spare, wide, own.PixelRow(y) + x0, xEnd - x0, u, v);
    }
    PXFree(spare);
}

// Table sine and cosine of a' = rotation x (-2pi), made non-negative: t = a' x 63992 / 50.265484
// (the table position), interpolated between entries trunc(t) and trunc(t) + 1.
void TableCosSin(float rotation, float& c, float& s)
{
    float a = rotation * (-2.0f * std::numbers::pi_v<float>);
    if (a < 0.0f)
        a += 2.0f * std::numbers::pi_v<float>;
    float t = a * 63992.0f / 50.265484f;
    int32_t i = std::clamp(TruncToInt(t), 0, kSinCosTableEntries - 2);
    float f = t - static_cast<float>(i);
    const SinCosEntry* table = SinCosTable();
    s = table[i].sin + f * (table[i + 1].sin - table[i].sin);
    c = table[i].cos + f * (table[i + 1].cos - table[i].cos);
}

} // namespace

void CXFormWidget::BuildPyramid()
{
    CImage* content = m_container.GetImage();
    // Short of memory the pyramid keeps the levels made so far, which ChooseLevels then reads.
    (void)m_pyramid.Build(content);
    if (content && content->HasBuffer() && content->Width() >= 1 && content->Height() >= 1) {
        m_pyramidWidth = content->Width();
        m_pyramidHeight = content->Height();
    }
}

bool CXFormWidget::PyramidMatchesContent() const
{
    return m_pyramidWidth == m_container.GetWidth() && m_pyramidHeight == m_container.GetHeight();
}

int32_t CXFormWidget::ChooseLevels(float effective, CImageBase*& first, CImageBase*& second)
{
    first = m_container.GetImage();
    second = nullptr;
    if (effective < 1.0f) {
        if (!PyramidMatchesContent())
            BuildPyramid();
        if (effective > 0.5f) {
            second = m_pyramid.GetLevel(0);
        } else {
            const int32_t level = m_pyramid.GetLevelIndexForZoom(effective);
            first = m_pyramid.GetLevel(level);
            second = m_pyramid.GetLevel(std::min(level + 1, m_pyramid.LevelCount() - 1));
        }
    }
    auto usable = [](const CImageBase* image) {
        return image && image->HasBuffer() && image->Width() > 0 && image->Height() > 0;
    };
    if (!usable(first) || (effective < 1.0f && !usable(second)))
        return kResultNoPixels;
    return kResultOK;
}

uint32_t CXFormWidget::LevelMixWeight(float sx, float sy)
{
    // w = round((log2 x - trunc(log2 x)) x 255) in 0..255 for x = max(sx, sy); w' = (w x 8454401) >> 23
    // maps 0..255 onto 0..256.
    const double octave = std::log2(static_cast<double>(std::max(sx, sy)));
    const double fraction = std::isfinite(octave) ? octave - std::trunc(octave) : 0.0;
    const int32_t w = std::clamp(RoundToInt(static_cast<float>(fraction * 255.0)), 0, 255);
    return static_cast<uint32_t>((static_cast<uint64_t>(w) * 8454401u) >> 23);
}

int32_t CXFormWidget::FillWithColour()
{
    return kResultOK;
}

int32_t CXFormWidget::Update()
{
    // The parent redraws whatever the refresh managed; a failure is reported here, as the backdrop
    // reports its own, and the first one is returned.
    const int32_t refreshed = RefreshContent();
    if (refreshed)
        ReportErrorCode(refreshed);
    const int32_t updated = m_parent ? m_parent->Update() : kResultOK;
    return refreshed ? refreshed : updated;
}

int32_t CXFormWidget::RefreshContent()
{
    int32_t first = kResultOK;
    CompositingWriters writers;
    CImage* content = m_container.GetImage();
    const vCRect bounds = m_contentDirty.Bounds();
    const int32_t count = m_contentDirty.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        const vCRect r = m_contentDirty.GetRect(i);
        {
            CImNav nav(content, &r);
            if (nav.IsLocked() && nav.Width() > 0 && nav.Height() > 0) {
                const uint32_t clear = 0;
                nav.Fill(&clear);
            }
        }
        const int32_t drawn = m_container.RenderInto(r, content, 255);
        const int32_t children = m_container.RenderToImage(r, &m_container, content);
        if (!first)
            first = drawn ? drawn : children;
    }
    if (PyramidMatchesContent()) {
        for (int32_t i = 0; i < count; ++i) {
            vCRect r = m_contentDirty.GetRect(i);
            (void)m_pyramid.UpdateRect(content, r); // as BuildPyramid: the levels made so far stay
        }
    } else {
        BuildPyramid();
    }
    m_contentDirty.MakeEmpty();
    if (count > 0) {
        const int32_t r = RenderTransformed(bounds, 0);
        if (!first)
            first = r;
    }
    return first;
}

int32_t CXFormWidget::RenderTransformed(const vCRect& rect, int32_t updateParent)
{
    CImage* content = m_container.GetImage();
    if (!m_image || !m_image->HasBuffer() || m_image->Width() <= 0 || m_image->Height() <= 0)
        return kResultOK;
    if (!content || !content->HasBuffer() || content->Width() <= 0 || content->Height() <= 0)
        return kResultOK;

    vCRPoint quad[4];
    QuadFromContentRect(static_cast<float>(rect.left), static_cast<float>(rect.top), static_cast<float>(rect.right),
        static_cast<float>(rect.bottom), quad);

    const float k = m_scale;
    const float cw = static_cast<float>(m_container.GetWidth());
    const float ch = static_cast<float>(m_container.GetHeight());
    const float effective
        = std::max(k * cw / static_cast<float>(content->Width()), k * ch / static_cast<float>(content->Height()));

    CImageBase* first = nullptr;
    CImageBase* second = nullptr;
    if (int32_t r = ChooseLevels(effective, first, second))
        return r;

    TransformFrame frame;
    TableCosSin(m_rotation, frame.c, frame.s);
    frame.p = LocalPivot();
    int32_t centreW1 = first->Width(), centreH1 = first->Height();
    if (effective == 1.0f && m_rotation * (-2.0f * std::numbers::pi_v<float>) == 0.0f)
        AlignForWholePixels(frame.p, centreW1, centreH1);

    float minY = quad[0].y, maxY = quad[0].y;
    for (const vCRPoint& v : quad) {
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    const int32_t yTop = std::max(0, TruncToInt(minY - 0.5f));
    const int32_t yEnd = std::min(RoundToInt(maxY + 1.0f), m_image->Height());

    CImNav firstNav(first);
    CImNav secondNav(second ? second : first);
    CImNav own(m_image);
    if (!firstNav.IsLocked() || !secondNav.IsLocked() || !own.IsLocked())
        return kResultOutOfMemory;

    SetUpLevel(frame.levels[0], firstNav, k * cw, k * ch, frame, centreW1, centreH1);
    frame.twoLevels = second != nullptr;
    if (frame.twoLevels) {
        SetUpLevel(frame.levels[1], secondNav, k * cw, k * ch, frame, secondNav.Width(), secondNav.Height());
        frame.mix = LevelMixWeight(frame.levels[0].sx, frame.levels[0].sy);
    }
    DrawTransformedRows(frame, quad, own, yTop, yEnd);

    for (vCRPoint& v : quad)
        v = { v.x + static_cast<float>(m_frame.left), v.y + static_cast<float>(m_frame.top) };
    InvalidateQuad(quad);
    if (updateParent && m_parent)
        (void)m_parent->Update(); // a failed redraw is reported where it fails; the next full draw repaints the area
    return kResultOK;
}

void CXFormWidget::QuadRowSpan(const vCRPoint quad[4], float y0, float y1, float& xmin, float& xmax)
{
    xmin = kNoSpanMin;
    xmax = kNoSpanMax;
    auto widen = [&](float x) {
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
    };
    for (int32_t i = 0; i < 4; ++i) {
        if (quad[i].y >= y0 && quad[i].y <= y1)
            widen(quad[i].x);
    }
    for (int32_t i = 0; i < 4; ++i) {
        const vCRPoint& a = quad[i];
        const vCRPoint& b = quad[(i + 1) & 3];
        for (float y : { y0, y1 }) {
            float x = SegmentXAtY(a, b, y);
            if (x != kNoPoint)
                widen(x);
        }
    }
}

void CXFormWidget::InvalidateQuad(const vCRPoint quad[4])
{
    if (!m_parent)
        return;
    float minY = quad[0].y, maxY = quad[0].y;
    for (int32_t i = 1; i < 4; ++i) {
        minY = std::min(minY, quad[i].y);
        maxY = std::max(maxY, quad[i].y);
    }
    const int32_t yTop = TruncToInt(minY - 0.5f);
    const int32_t yEnd = std::min(RoundToInt(maxY + 1.0f), m_parent->GetHeight() + kInvalidateBandRows);
    // Bands wholly above the parent are skipped without changing where the others fall, so an
    // outline far outside the parent costs nothing.
    int32_t y = yTop;
    if (y < -kInvalidateBandRows)
        y += (-y / kInvalidateBandRows - 1) * kInvalidateBandRows;
    for (; y < yEnd; y += kInvalidateBandRows) {
        const int32_t yB = std::min(y + kInvalidateBandRows, yEnd);
        float xmin, xmax;
        QuadRowSpan(quad, static_cast<float>(y), static_cast<float>(yB), xmin, xmax);
        vCRect band { TruncToInt(xmin - 1.0f), y, TruncToInt(xmax + 2.0f), yB };
        // A band the dirty region cannot take is repainted by the next full draw.
        if (!IsEmpty(band))
            (void)m_parent->InvalidateRect(band, 0);
    }
}
