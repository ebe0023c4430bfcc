// The canvas display: the view widget's draw hook, which redraws a rectangle of the widget's image from
// the composite at the view's zoom and rotation over the window's background, in bands on the thread
// pool. The pixel routines are CanvasDisplayDraw's; this file gathers what they read from the canvas and
// the main window's backdrop and splits the work.

#include <canvas/CCanvas.h>

#include <canvas/CanvasDisplayDraw.h>

#include <foundation/CJobCounter.h>
#include <foundation/CThreadPool.h>
#include <imaging/CImage.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>
#include <widgets/WidgetRects.h>

#include <algorithm>

namespace {

// Rectangles at least this wide and high are drawn in bands.
constexpr int32_t kBandMinSide = 80;
// Each band takes at least this many rows.
constexpr int32_t kBandMinRows = 50;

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
    const CMemBlockT<uint32_t>& v)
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
    const CanvasDisplaySource s
        = DisplaySourceOf(canvas, canvas->m_rView, canvas->m_fRotation, canvas->m_bFlipH, canvas->m_bFlipV, 1,
            canvas->m_nShadowColour, canvas->m_rShadow, canvas->m_aShadowProfileH, canvas->m_aShadowProfileV);
    return DrawDisplayBackground(s, *rect, image);
}

int32_t CCanvas::RenderAxisAligned(CCanvas* canvas, const vCRect* rect, CImage* image)
{
    if (!canvas || !rect)
        return 0;
    const CanvasDisplaySource s
        = DisplaySourceOf(canvas, canvas->m_rView, canvas->m_fRotation, canvas->m_bFlipH, canvas->m_bFlipV, 0,
            canvas->m_nShadowColour, canvas->m_rShadow, canvas->m_aShadowProfileH, canvas->m_aShadowProfileV);
    return DrawDisplayAxisAligned(s, *rect, image);
}

int32_t CCanvas::RenderRotated(CCanvas* canvas, const vCRect* rect, CImage* image)
{
    if (!canvas || !rect)
        return 0;
    const CanvasDisplaySource s
        = DisplaySourceOf(canvas, canvas->m_rView, canvas->m_fRotation, canvas->m_bFlipH, canvas->m_bFlipV, 0,
            canvas->m_nShadowColour, canvas->m_rShadow, canvas->m_aShadowProfileH, canvas->m_aShadowProfileV);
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
        if (canvas->m_fRotation != 0.0f)
            canvas->m_TracingManager.DrawOverRotated(&clip, image);
        else
            canvas->m_TracingManager.DrawOver(&clip, image);
    }
    return 0;
}
