// A corner of the transform overlay dragged over a painting, as the painter drags it: the 1024 x 768
// point screen at scale 2 (2048 x 1536 pixels), the main window whose root shows a painting-sized
// picture, a 2048 x 1536 canvas at zoom 1 under the overlay, and a target of 800 x 600 pixels whose
// bottom-right corner handle is held and moved back and forth. Each frame: one pointer move dispatched
// from the root (the overlay scales the record, tells the target and redraws what changed) and the
// screen presented. Beside each frame, in the same loop, a plain copy of a 2048 x 1536 frame's pixels:
// the memory-bandwidth floor a present stands on. Counters: p50_ms and p99_ms of the frames,
// copy_p99_ms of the copies, ratio_p50 (the median of each frame's time over its own copy's), and the
// pixels marked dirty per move (dirty_px, overlaps counted twice) against a whole-view redraw
// (view_px). Figures only; nothing is asserted. Run with PINXORA_BUNDLE set to the build folder.
#include "BenchBundleApp.h"
#include "BenchRequire.h"
#include "BenchScreenPicture.h"

#include <app/CMacWindow.h>
#include <app/VantorMainViewBase.h>
#include <canvas/CCanvas.h>
#include <foundation/vCMemory.h>
#include <host/HostHeadless.h>
#include <imaging/CImage.h>
#include <ui/panels/CXFormOverlayManager.h>
#include <widgets/CBackdrop.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

// The root backdrop, counting the pixels of every rectangle marked dirty in it.
class CountingBackdrop : public CBackdrop {
public:
    int32_t InvalidateRect(const vCRect& rect, int32_t redraw) override
    {
        marked += static_cast<double>(std::max(0, rect.right - rect.left)) * std::max(0, rect.bottom - rect.top);
        return CBackdrop::InvalidateRect(rect, redraw);
    }
    double marked { 0.0 };
};

int32_t IgnoreChange(void*, uint32_t, uint32_t, CXFormInfo*, int32_t)
{
    return 0;
}

void BM_OverlayCornerDrag(benchmark::State& state)
{
    BenchBundleApp app;
    BenchRequire(app.InitResources(), "the bundle's resources (set PINXORA_BUNDLE)");
    bench::PictureWindow<CountingBackdrop> window(app);
    host::HeadlessDisplay& display = window.display;
    CountingBackdrop* root = window.root;

    CCanvas canvas;
    BenchRequire(canvas.SetCanvasSize(display.FrameWidth(), display.FrameHeight()), "the canvas");
    const vCRPoint origin { 0.0f, 0.0f };
    canvas.SetViewTransform(1.0f, 0.0f, &origin);
    auto* area = PXNew<CWidget>();
    BenchRequire(area->SetSize(root->GetWidth(), root->GetHeight(), 0), "the overlay's area");
    BenchRequire(root->AddChild(area, 0), "the overlay's area");
    CXFormOverlayManager overlay;
    overlay.AttachToWidget(area);
    overlay.SetCanvas(&canvas);
    auto* corner = PXNew<CImage>(40, 40);
    BenchRequire(corner->IsValid() ? 0 : 5, "the corner image");
    overlay.SetHandleImages(corner, nullptr, nullptr);
    CXFormInfo record;
    record.nFlags = CXFormInfo::kMovable | CXFormInfo::kScalable | CXFormInfo::kRotatable;
    record.rBounds = { -400.0f, -300.0f, 400.0f, 300.0f };
    record.ptPosition = { 1024.0f, 768.0f };
    int32_t target = 0;
    overlay.StartTransform(&record, &IgnoreChange, &target, 0);
    BenchRequire(root->Update(), "first draw");
    display.Present();

    intptr_t handled = 0;
    const vCPoint press { 1424, 1068 };
    BenchRequire(root->DispatchLeftDown(&handled, press), "press the corner");
    bench::FrameTimes times(static_cast<size_t>(display.FrameWidth()) * display.FrameHeight());
    std::vector<double> dirty;
    int32_t step = 0;
    for (auto _ : state) {
        // Out and back along the diagonal, 3 pixels a move.
        const int32_t offset = 3 * (step < 100 ? step : 200 - step);
        step = (step + 1) % 200;
        root->marked = 0.0;
        times.Time([&] {
            handled = 0;
            benchmark::DoNotOptimize(root->DispatchMouseMove(&handled, { press.x + offset, press.y + offset }));
            window.controller.GetView()->SetNeedsDisplay();
            benchmark::DoNotOptimize(display.Present());
            benchmark::DoNotOptimize(display.PixelAt(1000, 200));
        });
        dirty.push_back(root->marked);
    }
    BenchRequire(root->DispatchLeftUp(&handled, press), "release the corner");
    overlay.EndTransform(&target, 0);
    times.Report(state);
    state.counters["dirty_px"] = bench::Percentile(dirty, 50);
    state.counters["view_px"] = static_cast<double>(display.FrameWidth()) * display.FrameHeight();
    overlay.AttachToWidget(nullptr);
    if (CMacWindow* main = GetMainWindow())
        BenchRequire(main->Close(), "close the main window");
    SetMainViewController(nullptr);
}

} // namespace

BENCHMARK(BM_OverlayCornerDrag)->Unit(benchmark::kMillisecond)->Iterations(800);
