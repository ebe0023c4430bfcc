// The canvas display: the view widget's draw hook, which redraws a rectangle of the widget's image from
// the composite at the view's zoom and rotation over the window's background, in bands on the thread
// pool, after compositing the stale blocks it shows. The pixel routines are CanvasDisplayDraw's; this
// file gathers what they read from the canvas and the main window's backdrop and splits the work.

#include <canvas/CCanvas.h>

#include <canvas/CanvasDisplayDraw.h>

#include <canvas/CPX3Renderer.h>

#include <foundation/CJobCounter.h>
#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <foundation/vCProgress.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>
#include <widgets/WidgetRects.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Rectangles at least this wide and high are drawn in bands.
constexpr int32_t kBandMinSide = 80;
// Each band takes at least this many rows.
constexpr int32_t kBandMinRows = 50;

// A block's mark: 0 current, 1 stale, 1 + n current only in the rows that are multiples of 2^n.
constexpr uint8_t kBlockCurrent = 0;
constexpr uint8_t kBlockStale = 1;

uint8_t LevelMark(int32_t levelRows)
{
    return levelRows <= 1 ? kBlockCurrent
                          : static_cast<uint8_t>(1 + std::countr_zero(static_cast<uint32_t>(levelRows)));
}

// The level of rows a mark holds: 1 for a current block, 0 for a stale one.
int32_t MarkLevelRows(uint8_t mark)
{
    return mark == kBlockCurrent ? 1 : (mark == kBlockStale ? 0 : 1 << (mark - 1));
}

bool RowCurrent(uint8_t mark, int32_t y)
{
    const int32_t level = MarkLevelRows(mark);
    return level > 0 && y % level == 0;
}

// Whether a block with this mark can be drawn from the level (every level finer than it holds its rows).
bool HoldsLevel(uint8_t mark, int32_t levelRows)
{
    const int32_t held = MarkLevelRows(mark);
    return held > 0 && held <= levelRows;
}

// The backdrop whose background surrounds the painting: the main window's, else the one the view
// widget lives in.
CBackdrop* BackgroundBackdrop(CWidget* viewWidget)
{
    if (CBackdrop* main = CBackdrop::GetMainBackdrop())
        return main;
    return viewWidget ? viewWidget->GetBackdrop() : nullptr;
}

} // namespace

namespace {

CanvasDisplaySource DisplaySourceOf(CCanvas* canvas, const vCRect& view, float rotation, int32_t flipH, int32_t flipV,
    int32_t hidden, uint32_t shadowColour, const vCRect& shadowRect, const CMemBlockT<uint32_t>& h,
    const CMemBlockT<uint32_t>& v, int32_t levelRows)
{
    CanvasDisplaySource s;
    s.composite = canvas->GetCompositeImage();
    s.view.view = view;
    s.view.zoom = canvas->GetZoom();
    s.view.rotation = rotation;
    s.view.width = s.composite ? s.composite->Width() : 0;
    s.view.height = s.composite ? s.composite->Height() : 0;
    s.view.flipH = flipH;
    s.view.flipV = flipV;
    s.hidden = hidden;
    s.levelRows = levelRows;
    s.shadowColour = shadowColour;
    s.shadowRect = shadowRect;
    s.shadowH = h.GetData();
    s.shadowHCount = static_cast<int32_t>(h.GetCount());
    s.shadowV = v.GetData();
    s.shadowVCount = static_cast<int32_t>(v.GetCount());
    if (CBackdrop* backdrop = BackgroundBackdrop(canvas->GetViewWidget())) {
        s.backgroundTexture = backdrop->GetFillImage();
        s.backgroundColour = backdrop->GetFillColour() & 0x00FFFFFFu;
    }
    return s;
}

} // namespace

// The three routines are static members, so they read the canvas's protected view fields directly.
int32_t CCanvas::RenderBackground(CCanvas* canvas, const vCRect* rect, CImage* image)
{
    if (!canvas || !rect)
        return 0;
    const CanvasDisplaySource s = DisplaySourceOf(canvas, canvas->m_rView, canvas->m_fRotation, canvas->m_bFlipH,
        canvas->m_bFlipV, 1, canvas->m_nShadowColour, canvas->m_rShadow, canvas->m_aShadowProfileH,
        canvas->m_aShadowProfileV, canvas->m_nDrawLevelRows);
    return DrawDisplayBackground(s, *rect, image);
}

int32_t CCanvas::RenderAxisAligned(CCanvas* canvas, const vCRect* rect, CImage* image)
{
    if (!canvas || !rect)
        return 0;
    const CanvasDisplaySource s = DisplaySourceOf(canvas, canvas->m_rView, canvas->m_fRotation, canvas->m_bFlipH,
        canvas->m_bFlipV, 0, canvas->m_nShadowColour, canvas->m_rShadow, canvas->m_aShadowProfileH,
        canvas->m_aShadowProfileV, canvas->m_nDrawLevelRows);
    return DrawDisplayAxisAligned(s, *rect, image);
}

int32_t CCanvas::RenderRotated(CCanvas* canvas, const vCRect* rect, CImage* image)
{
    if (!canvas || !rect)
        return 0;
    const CanvasDisplaySource s = DisplaySourceOf(canvas, canvas->m_rView, canvas->m_fRotation, canvas->m_bFlipH,
        canvas->m_bFlipV, 0, canvas->m_nShadowColour, canvas->m_rShadow, canvas->m_aShadowProfileH,
        canvas->m_aShadowProfileV, canvas->m_nDrawLevelRows);
    return DrawDisplayRotated(s, *rect, image);
}

void CCanvas::RenderProcThread(void* context, uintptr_t arg)
{
    auto* canvas = static_cast<CCanvas*>(context);
    auto* band = reinterpret_cast<SRenderProcThreadData*>(arg);
    if (!canvas || !band || !canvas->m_pCompositeImage)
        return;
    // While a gesture previews the view the painting is not drawn, only what lies around it.
    if (canvas->m_bHidden || canvas->m_bViewGesture)
        // A band that cannot be drawn keeps its old pixels until the next redraw.
        (void)RenderBackground(canvas, &band->rBand, band->pImage);
    else if (canvas->m_fRotation != 0.0f)
        (void)RenderRotated(canvas, &band->rBand, band->pImage);
    else
        (void)RenderAxisAligned(canvas, &band->rBand, band->pImage);
}

int32_t CCanvas::DrawHook(void* context, CWidget*, const vCRect& clip, CImage* image, uint32_t)
{
    auto* canvas = static_cast<CCanvas*>(context);
    if (!canvas || !image || WidgetRects::IsEmpty(clip))
        return 0;
    // A box-reduced straight view reads only a level of the composite's rows, and only that level is
    // made where it is missing; the draw reads the level while a shown block holds no more than it.
    const int32_t level = canvas->m_fRotation == 0.0f ? DisplayLevelRows(canvas->GetZoom()) : 1;
    const vCRect shown = canvas->ShownCanvasRect(clip);
    if (canvas->m_nStaleCount > 0 && !canvas->m_bHidden && !canvas->m_bViewGesture)
        // A block that cannot be composited stays stale and is tried again by the next draw.
        (void)canvas->CompositeLevelIn(shown, level);
    canvas->m_nDrawLevelRows = level > 1 && canvas->CurrentLevelIn(shown) != 1 ? level : 1;
    const int32_t workers = g_nWorkerCount.load(std::memory_order_relaxed);
    const int32_t height = clip.Height();
    if (g_fThreading.load(std::memory_order_relaxed) && workers >= 2 && clip.Width() >= kBandMinSide
        && height >= kBandMinSide) {
        // J = min(2 x workers + 1, 8) records of R = max(50, height / (J - 1) + 1) rows.
        const int32_t j = std::min(2 * workers + 1, 8);
        const int32_t rows = std::max(kBandMinRows, height / (j - 1) + 1);
        if (canvas->m_aBandRecords.SetSize(j) == 0) {
            CJobCounter counter;
            int32_t y = clip.top;
            for (int32_t i = 0; i < j && y < clip.bottom; ++i) {
                SRenderProcThreadData& band = canvas->m_aBandRecords[i];
                band.pImage = image;
                band.rBand = { clip.left, y, clip.right, std::min(clip.bottom, y + rows) };
                y = band.rBand.bottom;
                if (counter.RunHandler(&CCanvas::RenderProcThread, canvas, reinterpret_cast<uintptr_t>(&band)))
                    RenderProcThread(canvas, reinterpret_cast<uintptr_t>(&band));
            }
            counter.WaitAll();
        } else {
            SRenderProcThreadData whole { image, clip };
            RenderProcThread(canvas, reinterpret_cast<uintptr_t>(&whole));
        }
    } else {
        SRenderProcThreadData whole { image, clip };
        RenderProcThread(canvas, reinterpret_cast<uintptr_t>(&whole));
    }
    if (canvas->m_pCompositeImage && !canvas->m_bHidden && !canvas->m_bViewGesture) {
        // An overlay that cannot be drawn leaves the painting as the bands drew it.
        if (canvas->m_fRotation != 0.0f)
            (void)canvas->m_TracingManager.DrawOverlayRotated(&clip, image);
        else
            (void)canvas->m_TracingManager.DrawOverlay(&clip, image);
        canvas->DrawStrokeTail(clip, image);
    }
    return 0;
}

bool CCanvas::MakeStaleBlocks(int32_t w, int32_t h)
{
    const int32_t columns = (std::max(w, 0) + kStaleBlockSide - 1) / kStaleBlockSide;
    const int32_t rows = (std::max(h, 0) + kStaleBlockSide - 1) / kStaleBlockSide;
    if (!m_aStaleBlocks.SetSize(static_cast<uint32_t>(columns * rows), 0)) {
        m_nStaleColumns = m_nStaleRows = m_nStaleCount = 0;
        return false;
    }
    m_nStaleColumns = columns;
    m_nStaleRows = rows;
    MarkCompositeStale();
    return true;
}

void CCanvas::MarkCompositeStale()
{
    std::fill(m_aStaleBlocks.GetData(), m_aStaleBlocks.GetData() + m_aStaleBlocks.GetCount(), kBlockStale);
    m_nStaleCount = static_cast<int32_t>(m_aStaleBlocks.GetCount());
}

void CCanvas::ClearStaleBlocks()
{
    std::fill(m_aStaleBlocks.GetData(), m_aStaleBlocks.GetData() + m_aStaleBlocks.GetCount(), kBlockCurrent);
    m_nStaleCount = 0;
}

int64_t CCanvas::StaleCompositePixels() const
{
    int64_t pixels = 0;
    for (int32_t by = 0; by < m_nStaleRows; ++by) {
        for (int32_t bx = 0; bx < m_nStaleColumns; ++bx) {
            if (!m_aStaleBlocks[static_cast<uint32_t>(by * m_nStaleColumns + bx)])
                continue;
            const int64_t bw = std::min(kStaleBlockSide, m_nWidth - bx * kStaleBlockSide);
            const int64_t bh = std::min(kStaleBlockSide, m_nHeight - by * kStaleBlockSide);
            pixels += bw * bh;
        }
    }
    return pixels;
}

int32_t CCanvas::CompositeStaleIn(const vCRect& rect)
{
    return CompositeLevelIn(rect, 1);
}

int32_t CCanvas::CompositeLevelIn(const vCRect& rect, int32_t levelRows)
{
    if (m_nStaleCount == 0 || !m_pCompositeImage)
        return kResultOK;
    const int32_t level = std::clamp(
        static_cast<int32_t>(std::bit_floor(static_cast<uint32_t>(std::max(levelRows, 1)))), 1, kMaxLevelRows);
    const int32_t reach = level > 1 ? level : 0;
    const vCRect r = WidgetRects::Intersect(
        vCRect { rect.left, rect.top - reach, rect.right, rect.bottom + reach }, vCRect { 0, 0, m_nWidth, m_nHeight });
    if (WidgetRects::IsEmpty(r) || WidgetRects::IsEmpty(rect))
        return kResultOK;
    const int32_t c0 = r.left / kStaleBlockSide;
    const int32_t c1 = std::min((r.right - 1) / kStaleBlockSide, m_nStaleColumns - 1);
    const int32_t r0 = r.top / kStaleBlockSide;
    const int32_t r1 = std::min((r.bottom - 1) / kStaleBlockSide, m_nStaleRows - 1);
    CPX3Renderer* compositor = GetCompositor();
    // Without a working compositor the rows asked for that are not current are shown clear, as a fresh
    // image was, and stay stale for the compositor to make once it runs.
    const bool clearOnly = !compositor || compositor->IsSuspended();
    bool any = false;
    for (int32_t by = r0; by <= r1; ++by) {
        for (int32_t bx = c0; bx <= c1; ++bx) {
            const uint8_t mark = m_aStaleBlocks[static_cast<uint32_t>(by * m_nStaleColumns + bx)];
            if (HoldsLevel(mark, level))
                continue;
            const vCRect block = WidgetRects::Intersect(vCRect { bx * kStaleBlockSide, by * kStaleBlockSide,
                                                            (bx + 1) * kStaleBlockSide, (by + 1) * kStaleBlockSide },
                vCRect { 0, 0, m_nWidth, m_nHeight });
            if (clearOnly) {
                CImNav nav(m_pCompositeImage, &block);
                if (!nav.IsLocked())
                    return kResultOutOfMemory;
                for (int32_t y = 0; y < nav.Height(); ++y) {
                    if (!RowCurrent(mark, block.top + y))
                        std::fill(nav.PixelRow(y), nav.PixelRow(y) + nav.Width(), 0u);
                }
                continue;
            }
            any = true;
        }
        if (clearOnly)
            continue;
        // Each row of the level gets one span, from the first to the last block of the row of blocks
        // that misses it (a span is one run of columns: blocks between that hold it already are made
        // again as they were).
        const int32_t top = by * kStaleBlockSide;
        const int32_t bottom = std::min(top + kStaleBlockSide, m_nHeight);
        for (int32_t y = (top + level - 1) / level * level; y < bottom; y += level) {
            int32_t left = INT32_MAX;
            int32_t right = -1;
            for (int32_t bx = c0; bx <= c1; ++bx) {
                const uint8_t mark = m_aStaleBlocks[static_cast<uint32_t>(by * m_nStaleColumns + bx)];
                if (HoldsLevel(mark, level) || RowCurrent(mark, y))
                    continue;
                left = std::min(left, bx * kStaleBlockSide);
                right = std::min((bx + 1) * kStaleBlockSide, m_nWidth);
            }
            if (right > left)
                AddDirtySpan(y, left, right - 1);
        }
    }
    if (!any)
        return kResultOK;
    // Spans already marked are composited with the blocks: more than asked, never less.
    const int32_t result = compositor->Composite(m_pCompositeImage, this, 0, 0, -1, nullptr, 0);
    ResetDirtySpans();
    if (result != kResultOK)
        return result;
    for (int32_t by = r0; by <= r1; ++by) {
        for (int32_t bx = c0; bx <= c1; ++bx) {
            uint8_t& mark = m_aStaleBlocks[static_cast<uint32_t>(by * m_nStaleColumns + bx)];
            if (HoldsLevel(mark, level))
                continue;
            mark = LevelMark(level);
            if (mark == kBlockCurrent)
                --m_nStaleCount;
        }
    }
    return kResultOK;
}

int32_t CCanvas::CurrentLevelIn(const vCRect& rect) const
{
    const vCRect r = WidgetRects::Intersect(rect, vCRect { 0, 0, m_nWidth, m_nHeight });
    if (m_nStaleCount == 0 || WidgetRects::IsEmpty(r))
        return 1;
    int32_t level = 1;
    for (int32_t by = r.top / kStaleBlockSide; by <= std::min((r.bottom - 1) / kStaleBlockSide, m_nStaleRows - 1);
         ++by) {
        for (int32_t bx = r.left / kStaleBlockSide;
             bx <= std::min((r.right - 1) / kStaleBlockSide, m_nStaleColumns - 1); ++bx) {
            const int32_t held = MarkLevelRows(m_aStaleBlocks[static_cast<uint32_t>(by * m_nStaleColumns + bx)]);
            if (held == 0)
                return 0;
            level = std::max(level, held);
        }
    }
    return level;
}

int32_t CCanvas::CompleteComposite(vCProgress* progress)
{
    if (!progress)
        return CompositeStaleIn(vCRect { 0, 0, m_nWidth, m_nHeight });
    const int64_t blockRows = (std::max(m_nHeight, 0) + kStaleBlockSide - 1) / kStaleBlockSide;
    for (int32_t i = 0; i < kCompleteSteps; ++i) {
        const int64_t top = blockRows * i / kCompleteSteps * kStaleBlockSide;
        const int64_t bottom = std::min<int64_t>(blockRows * (i + 1) / kCompleteSteps * kStaleBlockSide, m_nHeight);
        if (bottom > top) {
            if (int32_t result
                = CompositeStaleIn(vCRect { 0, static_cast<int32_t>(top), m_nWidth, static_cast<int32_t>(bottom) }))
                return result;
        }
        (void)progress->Step(1); // the bar only reports here: the composite is not stopped halfway
    }
    return kResultOK;
}

void CCanvas::MarkCompositeStaleIn(const vCRect& rect)
{
    const vCRect r = WidgetRects::Intersect(rect, vCRect { 0, 0, m_nWidth, m_nHeight });
    if (WidgetRects::IsEmpty(r) || m_nStaleColumns == 0)
        return;
    const int32_t c1 = std::min((r.right - 1) / kStaleBlockSide, m_nStaleColumns - 1);
    const int32_t r1 = std::min((r.bottom - 1) / kStaleBlockSide, m_nStaleRows - 1);
    for (int32_t by = r.top / kStaleBlockSide; by <= r1; ++by) {
        for (int32_t bx = r.left / kStaleBlockSide; bx <= c1; ++bx) {
            uint8_t& mark = m_aStaleBlocks[static_cast<uint32_t>(by * m_nStaleColumns + bx)];
            if (mark == kBlockCurrent)
                ++m_nStaleCount;
            mark = kBlockStale;
        }
    }
}

vCRect CCanvas::ShownCanvasRect(const vCRect& clip) const
{
    const vCRect whole { 0, 0, m_nWidth, m_nHeight };
    if (m_fRotation != 0.0f)
        return whole;
    const vCRect in = WidgetRects::Intersect(clip, m_rView);
    if (WidgetRects::IsEmpty(in))
        return vCRect {};
    // View pixel u samples the composite at about u / zoom; a box reduction reads up to the next
    // pixel's start and a bilinear sample one pixel either side, so two pixels of margin hold both.
    const double z = ClampViewZoom(m_fZoom, 1.0f);
    const auto at = [z](int32_t u, bool up) {
        const double p = static_cast<double>(u) / z;
        return static_cast<int64_t>(up ? std::ceil(p) : std::floor(p)) + (up ? 2 : -2);
    };
    int64_t x0 = at(in.left - m_rView.left, false);
    int64_t x1 = at(in.right - m_rView.left, true);
    int64_t y0 = at(in.top - m_rView.top, false);
    int64_t y1 = at(in.bottom - m_rView.top, true);
    if (m_bFlipH) {
        const int64_t t = m_nWidth - x1;
        x1 = m_nWidth - x0;
        x0 = t;
    }
    if (m_bFlipV) {
        const int64_t t = m_nHeight - y1;
        y1 = m_nHeight - y0;
        y0 = t;
    }
    const auto cut = [](int64_t v, int32_t size) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, size)); };
    return WidgetRects::Intersect(
        vCRect { cut(x0, m_nWidth), cut(y0, m_nHeight), cut(x1, m_nWidth), cut(y1, m_nHeight) }, whole);
}
