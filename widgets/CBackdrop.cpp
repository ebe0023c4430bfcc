#include <widgets/CBackdrop.h>

#include <foundation/CPixel.h>
#include <foundation/ErrorHooks.h>
#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCMemory.h>
#include <imaging/CGradient.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <widgets/WidgetRects.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace WidgetRects;

namespace {

// The last level of a gradient table: a gradient runs over levels 0..kLastLevel.
constexpr int32_t kLastLevel = CGradient::kTableSize - 1;
// Linear gradients step a 16.16 level per pixel; the steps are computed in this scale (one less than
// 1.0 in 16.16) and the first pixel's level is put so that the image's middle gets kLinearMiddle, which
// is kLastLevel x 32767 (level 2047.44).
constexpr float kLinearStepScale = 65535.0f;
constexpr int64_t kLinearMiddle = int64_t { kLastLevel } * 32767;

int32_t ClampLevel(int64_t level)
{
    return static_cast<int32_t>(std::clamp<int64_t>(level, 0, kLastLevel));
}

// The gradient colour g at strength o (0..255) over base, keeping base's alpha:
// alpha(g') = bits 24..31 of ((g >> 8) x (o + 1)), colour bits of g unchanged.
inline void ApplyGradient(uint32_t& base, uint32_t g, uint32_t o)
{
    uint32_t alpha = (((g >> 8) * (o + 1)) >> 24) & 0xFF;
    CPixel::BlendOverKeepAlpha(base, (g & 0x00FFFFFF) | (alpha << 24));
}

// The gradient colour of each pixel of a backdrop w x h: radial levels are scale x distance to the
// centre; linear levels step a 16.16 value by stepX per column and stepY per row from start; an angle
// of 0 takes one colour per row from the gradient itself.
class GradientLevels {
public:
    GradientLevels(const CBackdrop& backdrop, int32_t w, int32_t h)
        : m_gradient(backdrop.GetGradient())
        , m_opacity(static_cast<uint32_t>(std::clamp(backdrop.GetGradientOpacity(), 0, 255)))
        , m_height(h)
    {
        if (!m_gradient || m_opacity == 0)
            return;
        if (m_gradient->IsDirty())
            m_gradient->RebuildTable();
        m_table = m_gradient->GetTable();
        if (!m_table)
            return;
        const float angle = backdrop.GetGradientAngle();
        if (backdrop.IsRadialGradient())
            SetUpRadial(backdrop.GetGradientCentreX(), backdrop.GetGradientCentreY(), w, h);
        else if (angle != 0.0f)
            SetUpLinear(angle, w, h);
        else
            m_kind = Kind::Rows;
    }

    bool IsActive() const { return m_table != nullptr; }

    // The colour every pixel of row y takes when the gradient goes by rows (else unused).
    uint32_t RowColour(int32_t y) const
    {
        return m_table && m_kind == Kind::Rows ? m_gradient->GetColourAt(y, m_height) : 0;
    }

    // Lays the gradient colour at (x, y) over value; rowColour is RowColour(y).
    void Apply(uint32_t& value, int32_t x, int32_t y, uint32_t rowColour) const
    {
        uint32_t g = rowColour;
        if (m_kind == Kind::Radial) {
            double dx = static_cast<double>(x) - m_cx;
            double dy = static_cast<double>(y) - m_cy;
            g = m_table[ClampLevel(RoundHalfAwayByAdding(m_radialScale * std::sqrt(dx * dx + dy * dy)))];
        } else if (m_kind == Kind::Linear) {
            int64_t v = m_start + static_cast<int64_t>(x) * m_stepX + static_cast<int64_t>(y) * m_stepY;
            g = m_table[ClampLevel(v >> 16)];
        }
        ApplyGradient(value, g, m_opacity);
    }

private:
    enum class Kind { Rows, Radial, Linear };

    // The centre in pixels; the farthest corner gets the last level.
    void SetUpRadial(float centreX, float centreY, int32_t w, int32_t h)
    {
        m_kind = Kind::Radial;
        m_cx = RoundHalfAwayByAdding(static_cast<double>(centreX) * w);
        m_cy = RoundHalfAwayByAdding(static_cast<double>(centreY) * h);
        double mx = static_cast<double>(std::max(centreX, 1.0f - centreX)) * static_cast<double>(w);
        double my = static_cast<double>(std::max(centreY, 1.0f - centreY)) * static_cast<double>(h);
        double far = std::sqrt(mx * mx + my * my);
        m_radialScale = far > 0 ? kLastLevel / far : 0;
    }

    // angle in turns; the steps cross all levels over the image's extent along the angle.
    void SetUpLinear(float angle, int32_t w, int32_t h)
    {
        m_kind = Kind::Linear;
        float a = angle * 2.0f * kPiF;
        float len = std::fabs(std::sin(a) * static_cast<float>(w)) + std::fabs(std::cos(a) * static_cast<float>(h));
        if (len > 0) {
            m_stepX = RoundHalfAwayByAdding((std::sin(a) / len) * kLinearStepScale * -static_cast<float>(kLastLevel));
            m_stepY = RoundHalfAwayByAdding((std::cos(a) / len) * kLinearStepScale * static_cast<float>(kLastLevel));
        }
        m_start = kLinearMiddle - (static_cast<int64_t>(w) * m_stepX) / 2 - (static_cast<int64_t>(h) * m_stepY) / 2;
    }

    CGradient* m_gradient;
    uint32_t m_opacity;
    int32_t m_height;
    const uint32_t* m_table { nullptr };
    Kind m_kind { Kind::Rows };
    int32_t m_cx { 0 };
    int32_t m_cy { 0 };
    double m_radialScale { 0 };
    int32_t m_stepX { 0 };
    int32_t m_stepY { 0 };
    int64_t m_start { 0 };
};

// The fill image's colour at each pixel: tiled from the backdrop origin (mode 0), or stretched over
// the whole offscreen image (offW x offH) with 16.16 sample positions and 8-bit bilinear fractions.
// Without a fill image every pixel keeps the base colour.
class FillColours {
public:
    FillColours() = default;
    FillColours(const FillColours&) = delete;
    FillColours& operator=(const FillColours&) = delete;
    ~FillColours() { PXDelete(m_nav); }

    // Locks the image's pixels: 0, or 5 when they cannot be had.
    int32_t SetUp(CImage* image, int32_t mode, int32_t offW, int32_t offH)
    {
        if (!image || !image->IsValid())
            return kResultOK;
        m_width = image->Width();
        m_height = image->Height();
        m_tiled = mode == 0;
        m_nav = PXNew<CImNav>(image, nullptr);
        if (!m_nav)
            return kResultOutOfMemory;
        if (!m_nav->IsLocked() || m_nav->Width() < m_width || m_nav->Height() < m_height)
            return kResultOutOfMemory;
        m_stepX = offW > 0 ? static_cast<int32_t>((static_cast<int64_t>(m_width - 1) << 16) / offW) : 0;
        m_stepY = offH > 0 ? static_cast<int32_t>((static_cast<int64_t>(m_height - 1) << 16) / offH) : 0;
        return kResultOK;
    }

    // Selects the image rows that backdrop row y samples.
    void SetRow(int32_t y)
    {
        if (!m_nav)
            return;
        if (m_tiled) {
            m_row0 = m_nav->PixelRow(((y % m_height) + m_height) % m_height);
            return;
        }
        int64_t sy = static_cast<int64_t>(y) * m_stepY;
        int32_t iy = std::min(static_cast<int32_t>(sy >> 16), m_height - 1);
        m_row0 = m_nav->PixelRow(iy);
        m_row1 = m_nav->PixelRow(std::min(iy + 1, m_height - 1));
        m_fy = static_cast<uint32_t>(sy >> 8) & 255;
    }

    bool HasImage() const { return m_nav != nullptr; }

    // The colour at column x of the row SetRow selected; base without a fill image.
    uint32_t At(int32_t x, uint32_t base) const
    {
        if (!m_nav)
            return base;
        if (m_tiled)
            return m_row0[((x % m_width) + m_width) % m_width];
        int64_t sx = static_cast<int64_t>(x) * m_stepX;
        int32_t ix = std::min(static_cast<int32_t>(sx >> 16), m_width - 1);
        int32_t ix1 = std::min(ix + 1, m_width - 1);
        uint32_t fx = static_cast<uint32_t>(sx >> 8) & 255;
        return CPixel::Bilerp(m_row0[ix], m_row0[ix1], m_row1[ix], m_row1[ix1], fx, m_fy);
    }

private:
    CImNav* m_nav { nullptr };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    bool m_tiled { true };
    int32_t m_stepX { 0 };
    int32_t m_stepY { 0 };
    const uint32_t* m_row0 { nullptr };
    const uint32_t* m_row1 { nullptr };
    uint32_t m_fy { 0 };
};

} // namespace

CBackdrop::CBackdrop()
{
    SetType(kType);
    m_messageMask = 0xFFFFFFFF;
    m_nextLive = s_firstLive;
    s_firstLive = this;
}

CBackdrop::~CBackdrop()
{
    // A modal backdrop that dies while open would leave the stack routing events to freed memory.
    RemoveFromModalStack(this);
    for (CBackdrop** p = &s_firstLive; *p; p = &(*p)->m_nextLive) {
        if (*p == this) {
            *p = m_nextLive;
            break;
        }
    }
    if (s_mainBackdrop == this)
        s_mainBackdrop = nullptr;
    PXDelete(m_offscreen);
    m_offscreen = nullptr;
    if (m_cursor && !m_cursor->IsPooled() && !IsRecordCursor(m_cursor))
        PXDelete(m_cursor);
    m_cursor = nullptr;
    if (m_fillImage && !m_fillImage->IsPooled())
        PXDelete(m_fillImage);
    if (m_gradient && !m_gradient->IsPooled())
        PXDelete(m_gradient);
    for (int32_t i = 0; i < m_cursorRecords.GetCount(); ++i)
        PXDelete(m_cursorRecords[i].widget);
    m_cursorRecords.Truncate(0);
    m_movedRects.Truncate(0);
    m_pressGuards.Truncate(0);
    m_dirty.MakeEmpty();
}

void CBackdrop::ForgetWidget(CWidget* widget)
{
    for (CBackdrop* b = s_firstLive; b; b = b->m_nextLive) {
        if (b->m_focused == widget)
            b->m_focused = nullptr;
        if (b->m_underPointer == widget)
            b->m_underPointer = nullptr;
        if (b->m_secondaryUnderPointer == widget)
            b->m_secondaryUnderPointer = nullptr;
        for (int32_t i = b->m_pressGuards.GetCount() - 1; i >= 0; --i) {
            if (b->m_pressGuards[i] == widget)
                b->m_pressGuards.RemoveAt(i);
        }
    }
}

// --- Size and visibility. ---

int32_t CBackdrop::SetSize(int32_t width, int32_t height, int32_t redraw)
{
    if (!m_offscreen) {
        m_offscreen = PXNew<CImage>(width, height);
        if (!m_offscreen)
            return kResultOutOfMemory;
        (void)CWidget::SetVisible(1, 0); // showing cannot fail
        if (!m_offscreen->HasBuffer())
            return kResultOutOfMemory;
    } else if (int32_t r = m_offscreen->SetSize(width, height)) {
        return r;
    }
    m_dirty.MakeEmpty();
    return CWidget::SetSize(width, height, redraw);
}

int32_t CBackdrop::SetSizePt(const vCPoint& size, int32_t redraw)
{
    return SetSize(size.x, size.y, redraw);
}

int32_t CBackdrop::SetVisible(int32_t visible, int32_t redraw)
{
    int32_t before = m_visible;
    int32_t r = CWidget::SetVisible(visible, redraw);
    if (m_host && before != m_visible)
        m_host->Show(m_visible);
    return r;
}

uint32_t CBackdrop::GetPixelAt(vCPoint point) const
{
    if (!m_offscreen || point.x < 0 || point.y < 0 || point.x >= m_offscreen->Width()
        || point.y >= m_offscreen->Height())
        return 0;
    vCRect one { point.x, point.y, point.x + 1, point.y + 1 };
    CImNav nav(m_offscreen, &one);
    if (!nav.IsLocked())
        return 0;
    return nav.PixelRow(0)[0];
}

// --- Screen conversions. ---

void CBackdrop::ScreenToLocal(vCPoint& point)
{
    if (!m_host)
        return;
    float x = static_cast<float>(point.x);
    float y = static_cast<float>(point.y);
    m_host->ConvertPointFromScreen(x, y);
    point = { RoundHalfAwayByAdding(x), RoundHalfAwayByAdding(y) };
}

void CBackdrop::LocalToScreen(vCPoint& point)
{
    if (!m_host)
        return;
    float x = static_cast<float>(point.x);
    float y = static_cast<float>(point.y);
    m_host->ConvertPointToScreen(x, y);
    point = { RoundHalfAwayByAdding(x), RoundHalfAwayByAdding(y) };
}

void CBackdrop::ScreenToLocalRect(vCRect& rect)
{
    vCPoint a { rect.left, rect.top };
    vCPoint b { rect.right, rect.bottom };
    ScreenToLocal(a);
    ScreenToLocal(b);
    rect = { a.x, a.y, b.x, b.y };
}

void CBackdrop::LocalToScreenRect(vCRect& rect)
{
    vCPoint a { rect.left, rect.top };
    vCPoint b { rect.right, rect.bottom };
    LocalToScreen(a);
    LocalToScreen(b);
    rect = { a.x, a.y, b.x, b.y };
}

// --- Background. ---

void CBackdrop::SetFillImage(CImage* image, int32_t mode)
{
    if (m_fillImage && m_fillImage != image && !m_fillImage->IsPooled())
        PXDelete(m_fillImage);
    m_fillImage = image;
    m_fillImageMode = mode;
}

void CBackdrop::SetGradient(CGradient* gradient)
{
    if (m_gradient && m_gradient != gradient && !m_gradient->IsPooled())
        PXDelete(m_gradient);
    m_gradient = gradient;
}

void CBackdrop::SetRadialGradient(int32_t radial, float centreX, float centreY)
{
    m_radial = radial;
    m_centreX = centreX;
    m_centreY = centreY;
}

int32_t CBackdrop::Draw(const vCRect& clip, CImage* image, uint32_t)
{
    return DrawBackground(clip, image);
}

int32_t CBackdrop::DrawBackground(const vCRect& rect, CImage* image)
{
    if (!image || IsEmpty(rect))
        return 0;
    const uint32_t base = m_transparent ? m_fillColour : (m_fillColour | 0xFF000000);
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    const GradientLevels gradient(*this, w, h);
    // rect is in backdrop pixels; the image's origin says where backdrop (0, 0) lies in it.
    const vCPoint origin = image->Origin();
    vCRect locked = Offset(rect, origin.x, origin.y);
    CImNav nav(image, &locked);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    // A fill image without pixels draws nothing.
    if (m_fillImage && m_fillImage->IsValid() && (m_fillImage->Width() <= 0 || m_fillImage->Height() <= 0))
        return 0;
    FillColours fill;
    if (int32_t result = fill.SetUp(m_fillImage, m_fillImageMode, m_offscreen ? m_offscreen->Width() : w,
            m_offscreen ? m_offscreen->Height() : h);
        result != kResultOK)
        return result;

    // Each pixel: value = the fill colour at (x, y) (or base), then the gradient colour laid over it.
    const int32_t rows = std::min(nav.Height(), rect.bottom - rect.top);
    const int32_t cols = std::min(nav.Width(), rect.right - rect.left);
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t y = rect.top + row;
        uint32_t* out = nav.PixelRow(row);
        // Neither a fill image nor a gradient: every pixel is base, and the row is a plain fill (a
        // full redraw of a plain backdrop fills millions of pixels).
        if (!fill.HasImage() && !gradient.IsActive()) {
            std::fill_n(out, cols, base);
            continue;
        }
        const uint32_t rowColour = gradient.RowColour(y);
        fill.SetRow(y);
        for (int32_t col = 0; col < cols; ++col) {
            const int32_t x = rect.left + col;
            uint32_t value = fill.At(x, base);
            if (gradient.IsActive())
                gradient.Apply(value, x, y, rowColour);
            out[col] = value;
        }
    }
    return 0;
}

// --- Invalidation and redraw. ---

int32_t CBackdrop::InvalidateRect(const vCRect& rect, int32_t redraw)
{
    int32_t result = 0;
    if (m_dirtySuspend <= 0) {
        vCRect r = Intersect(rect, { 0, 0, GetWidth(), GetHeight() });
        if (r.left < r.right && r.top < r.bottom)
            result = m_dirty.AddRect(r);
    }
    if (redraw)
        return Update();
    return result;
}

int32_t CBackdrop::QueueCopy(const vCRect& rect, const vCPoint& offset)
{
    return AddMovedRect(rect, offset);
}

int32_t CBackdrop::AddMovedRect(const vCRect& rect, const vCPoint& offset)
{
    return m_movedRects.Add({ rect, offset }) ? kResultOutOfMemory : 0;
}

void CBackdrop::ClearDirtyRegion()
{
    m_dirty.MakeEmpty();
}

void CBackdrop::SuspendUpdates(int32_t suspend)
{
    if (suspend)
        ++m_updateSuspend;
    else if (m_updateSuspend > 0)
        --m_updateSuspend;
}

void CBackdrop::SuspendDirtyTracking(int32_t suspend)
{
    if (suspend)
        ++m_dirtySuspend;
    else if (m_dirtySuspend > 0)
        --m_dirtySuspend;
}

int32_t CBackdrop::RenderTreeToImage(const vCRect& rect)
{
    // The walk takes rect in the root's parent space and moves the image origin by the root's frame,
    // so the origin starts at minus the frame's top-left to land backdrop (0, 0) on pixel (0, 0).
    vCPoint saved = m_offscreen->Origin();
    m_offscreen->SetOrigin({ -m_frame.left, -m_frame.top });
    int32_t r = RenderToImage(Offset(rect, m_frame.left, m_frame.top), this, m_offscreen);
    m_offscreen->SetOrigin(saved);
    return r;
}

int32_t CBackdrop::RenderRect(const vCRect& rect)
{
    vCPoint saved = m_offscreen->Origin();
    m_offscreen->SetOrigin({ -m_frame.left, -m_frame.top });
    int32_t r = RenderInto(Offset(rect, m_frame.left, m_frame.top), m_offscreen, 255);
    m_offscreen->SetOrigin(saved);
    if (r)
        return r;
    return RenderTreeToImage(rect);
}

int32_t CBackdrop::RenderDirtyRegion()
{
    if (!m_offscreen)
        return 0;
    for (int32_t i = 0; i < m_dirty.GetCount(); ++i) {
        if (int32_t r = RenderRect(m_dirty.GetRect(i))) {
            ReportErrorCode(r);
            return r;
        }
    }
    return ++m_stamp;
}

void CBackdrop::PremultiplyRect(const vCRect& rect)
{
    CImNav nav(m_offscreen, &rect);
    if (!nav.IsLocked())
        return;
    // c' = (c x a) >> 8 for each colour channel of pixels with 0 < a < 255; alpha unchanged.
    for (int32_t y = 0; y < nav.Height(); ++y) {
        uint32_t* p = nav.PixelRow(y);
        for (int32_t x = 0; x < nav.Width(); ++x) {
            uint32_t v = p[x];
            uint32_t a = v >> 24;
            if (a == 0 || a == 255)
                continue;
            uint32_t r = (((v >> 16) & 255) * a) >> 8;
            uint32_t g = (((v >> 8) & 255) * a) >> 8;
            uint32_t b = ((v & 255) * a) >> 8;
            p[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

int32_t CBackdrop::Update()
{
    if (m_updateSuspend > 0 || !m_drawingEnabled || !m_offscreen)
        return 0;
    PixelWriteProc savedWrite = PixelWriteHook;
    PixelWriteAlphaProc savedWriteAlpha = PixelWriteAlphaHook;
    if (m_transparent) {
        PixelWriteHook = &WritePixelComposite;
        PixelWriteAlphaHook = &WritePixelAlphaComposite;
    }
    int32_t result = 0;
    for (int32_t i = 0; i < m_movedRects.GetCount() && result == 0; ++i) {
        const CBackdropMovedRect& moved = m_movedRects[i];
        vCRect r = Intersect(Offset(moved.rect, moved.offset.x, moved.offset.y), { 0, 0, GetWidth(), GetHeight() });
        if (!IsEmpty(r))
            result = m_dirty.AddRect(r);
    }
    for (int32_t i = 0; i < m_dirty.GetCount() && result == 0; ++i) {
        vCRect rect = m_dirty.GetRect(i);
        result = RenderRect(rect);
        if (result == 0 && m_cursor) {
            vCPoint saved = m_offscreen->Origin();
            m_offscreen->SetOrigin({ 0, 0 });
            result = m_cursor->DrawChild(rect, m_offscreen, 255);
            m_offscreen->SetOrigin(saved);
        }
        if (result == 0 && m_transparent)
            PremultiplyRect(rect);
    }
    if (result) {
        ReportErrorCode(result);
    } else if (m_host) {
        for (int32_t i = 0; i < m_dirty.GetCount(); ++i) {
            vCRect r = Offset(m_dirty.GetRect(i), m_frame.left, m_frame.top);
            m_host->InvalidateViewRect(static_cast<float>(r.left), static_cast<float>(r.top),
                static_cast<float>(r.right - r.left), static_cast<float>(r.bottom - r.top));
        }
    }
    m_movedRects.Truncate(0);
    m_dirty.MakeEmpty();
    ++m_stamp;
    PixelWriteHook = savedWrite;
    PixelWriteAlphaHook = savedWriteAlpha;
    return result;
}

// --- Hit testing and shape. ---

int32_t CBackdrop::HitTest(vCPoint point)
{
    if (m_opctFlag == 0)
        return 1;
    if (!m_offscreen || point.x < 0 || point.y < 0 || point.x >= m_offscreen->Width()
        || point.y >= m_offscreen->Height())
        return 0;
    return (GetPixelAt(point) >> 24) >= m_opctFlag ? 1 : 0;
}

int32_t CBackdrop::FillShapeMask(CImage8* mask)
{
    if (!mask || !mask->HasBuffer() || mask->IsCompressed())
        return 0;
    vCRect r { 0, 0, std::min(GetWidth(), mask->Width()), std::min(GetHeight(), mask->Height()) };
    if (IsEmpty(r))
        return 0;
    CImNav8 nav(mask, &r);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    for (int32_t y = 0; y < nav.Height(); ++y)
        std::fill_n(nav.RowAddress(y), nav.Width(), static_cast<uint8_t>(255));
    return 0;
}
