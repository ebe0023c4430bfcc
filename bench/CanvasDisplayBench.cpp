// The canvas's two per-frame costs on a 2048 x 1536 painting of 10 paint layers with relief:
// - the update of one dab: recomposite a 256 x 256 dirty rectangle and redraw it in the view widget's
//   backdrop (goal: under 1 ms on the pool);
// - the display of the whole canvas in a 2048 x 1536 view at zoom 1, 0.5 and 2, straight and turned
//   by 0.1 of a turn (the draw hook in bands on the pool).
// Each runs on one thread and on the pool (all workers); figures in ms per operation and MPix/s of
// view or dirty pixels.
// - the first frame of a 16000 x 16000 painting of one paint layer with relief in a 1920 x 1080 view:
//   every composite block stale (as after an open), then the draw hook over the whole view, fitted to it
//   (a level of rows composited) and at zoom 1 (the shown part composited at full size). About 3 GB.

#include "BenchRequire.h"

#include <bench/BenchPainting.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CPX3Renderer.h>
#include <canvas/CPaintCellNav.h>

#include <foundation/CThreadPool.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <tests/support/CompositorBackbone.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>

namespace {

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1536;
constexpr int32_t kLayers = 10;
constexpr int32_t kDirtySide = 256;

class BenchCanvas : public CCanvas {
public:
    void SetViewWidget(CWidget* widget)
    {
        m_pViewWidget = widget;
        widget->Hooks().SetDrawHook(&CCanvas::DrawHook, this);
    }
};

// The painting, its compositor and a backdrop whose view widget shows it; built once.
struct Scene {
    Scene()
    {
        backbone.compositor = &renderer;
        canvas.SetHosts({ .compositor = &backbone });
        BenchRequire(renderer.Init(), "renderer");
        BenchRequire(canvas.Init(), "canvas");
        BenchRequire(canvas.SetCanvasSize(kWidth, kHeight), "canvas size");
        bench::AddBandedLayers(canvas.GetLayerManager(), kWidth, kHeight, kLayers);
        root = PXNew<CBackdrop>();
        BenchRequire(root->SetSize(kWidth, kHeight, 0), "root size");
        root->EnableDrawing();
        view = PXNew<CWidget>();
        BenchRequire(view->SetVisible(1, 0), "show the view");
        view->SetObltFlag(1);
        BenchRequire(root->AddChild(view, 0), "add the view");
        BenchRequire(view->SetSize(kWidth, kHeight, 0), "view size");
        canvas.SetViewWidget(view);
        canvas.SetViewOrigin(0, 0, 0);
        BenchRequire(renderer.Composite(canvas.GetCompositeImage(), &canvas, 1, 0, -1, nullptr, 0), "first composite");
    }

    CPX3Renderer renderer;
    CompositorBackbone backbone;
    BenchCanvas canvas;
    CBackdrop* root { nullptr };
    CWidget* view { nullptr };
};

Scene& TheScene()
{
    static Scene* scene = new Scene;
    return *scene;
}

// The pool with every worker, or one thread.
class Threads {
public:
    explicit Threads(bool pool)
        : m_savedWorkers(g_nWorkerCount)
        , m_savedThreading(g_fThreading)
    {
        CThreadPool::SetAppPool(pool ? &m_pool : nullptr);
        g_fThreading = pool ? 1 : 0;
        g_nWorkerCount = pool ? static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())) : 1;
    }
    ~Threads()
    {
        CThreadPool::SetAppPool(nullptr);
        g_nWorkerCount = m_savedWorkers;
        g_fThreading = m_savedThreading;
    }
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;

private:
    CThreadPool m_pool { 20 };
    int32_t m_savedWorkers;
    int32_t m_savedThreading;
};

// One dab's update: the spans of a 256 x 256 rectangle marked, recomposited and redrawn in the view.
void DabUpdate(benchmark::State& state, bool pool)
{
    Scene& scene = TheScene();
    Threads threads(pool);
    const vCRect dirty { 900, 600, 900 + kDirtySide, 600 + kDirtySide };
    const vCRect inclusive { dirty.left, dirty.top, dirty.right - 1, dirty.bottom - 1 };
    for (auto _ : state) {
        scene.canvas.ResetDirtySpans();
        scene.canvas.AddDirtyRect(dirty);
        if (scene.canvas.RecompositeAndRedraw(&inclusive, 0) != kResultOK) {
            state.SkipWithError("recomposite failed");
            break;
        }
        benchmark::DoNotOptimize(scene.root->Update());
    }
    state.counters["MPix/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kDirtySide * kDirtySide / 1e6, benchmark::Counter::kIsRate);
}

void DabUpdateOneThread(benchmark::State& state)
{
    DabUpdate(state, false);
}

void DabUpdatePool(benchmark::State& state)
{
    DabUpdate(state, true);
}

// The whole view drawn from the composite at a zoom (x 100 in the argument) and a rotation (x 1000).
void Display(benchmark::State& state, bool pool)
{
    Scene& scene = TheScene();
    Threads threads(pool);
    const float zoom = static_cast<float>(state.range(0)) / 100.0f;
    const float turns = static_cast<float>(state.range(1)) / 1000.0f;
    scene.canvas.SetZoom(zoom, 0);
    scene.canvas.SetViewRotation(turns, 0);
    scene.canvas.SetViewOrigin(
        (kWidth - static_cast<int32_t>(kWidth * zoom)) / 2, (kHeight - static_cast<int32_t>(kHeight * zoom)) / 2, 0);
    const vCRect all { 0, 0, kWidth, kHeight };
    CImage* image = scene.root->GetOffscreenImage();
    for (auto _ : state) {
        if (CCanvas::DrawHook(&scene.canvas, scene.view, all, image, 255) != kResultOK) {
            state.SkipWithError("draw failed");
            break;
        }
    }
    state.counters["MPix/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
    scene.canvas.SetViewRotation(0.0f, 0);
    scene.canvas.SetZoom(1.0f, 0);
    scene.canvas.SetViewOrigin(0, 0, 0);
}

void DisplayOneThread(benchmark::State& state)
{
    Display(state, false);
}

void DisplayPool(benchmark::State& state)
{
    Display(state, true);
}

constexpr int32_t kHugeSide = 16000;
constexpr int32_t kScreenWidth = 1920;
constexpr int32_t kScreenHeight = 1080;

// The huge painting in a screen-sized view; built once, on first use.
struct HugeScene {
    HugeScene()
    {
        backbone.compositor = &renderer;
        canvas.SetHosts({ .compositor = &backbone });
        BenchRequire(renderer.Init(), "renderer");
        BenchRequire(canvas.Init(), "canvas");
        BenchRequire(canvas.SetCanvasSize(kHugeSide, kHugeSide), "canvas size");
        bench::AddBandedLayers(canvas.GetLayerManager(), kHugeSide, kHugeSide, 1);
        root = PXNew<CBackdrop>();
        BenchRequire(root->SetSize(kScreenWidth, kScreenHeight, 0), "root size");
        root->EnableDrawing();
        view = PXNew<CWidget>();
        BenchRequire(view->SetVisible(1, 0), "show the view");
        view->SetObltFlag(1);
        BenchRequire(root->AddChild(view, 0), "add the view");
        BenchRequire(view->SetSize(kScreenWidth, kScreenHeight, 0), "view size");
        canvas.SetViewWidget(view);
    }

    CPX3Renderer renderer;
    CompositorBackbone backbone;
    BenchCanvas canvas;
    CBackdrop* root { nullptr };
    CWidget* view { nullptr };
};

HugeScene& TheHugeScene()
{
    static HugeScene* scene = new HugeScene;
    return *scene;
}

// The first frame: every block stale, then the whole view drawn, fitted (argument 0) or at zoom 1
// centred on the painting (argument 1).
void FirstFrame(benchmark::State& state, bool pool)
{
    HugeScene& scene = TheHugeScene();
    Threads threads(pool);
    const bool fitted = state.range(0) == 0;
    const float zoom = fitted ? static_cast<float>(kScreenHeight) / static_cast<float>(kHugeSide) : 1.0f;
    scene.canvas.SetZoom(zoom, 0);
    scene.canvas.SetViewOrigin((kScreenWidth - static_cast<int32_t>(kHugeSide * zoom)) / 2,
        (kScreenHeight - static_cast<int32_t>(kHugeSide * zoom)) / 2, 0);
    const vCRect all { 0, 0, kScreenWidth, kScreenHeight };
    CImage* image = scene.root->GetOffscreenImage();
    for (auto _ : state) {
        scene.canvas.MarkCompositeStale();
        if (CCanvas::DrawHook(&scene.canvas, scene.view, all, image, 255) != kResultOK) {
            state.SkipWithError("draw failed");
            break;
        }
    }
    state.counters["MPix/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kScreenWidth * kScreenHeight / 1e6, benchmark::Counter::kIsRate);
}

void FirstFrameOneThread(benchmark::State& state)
{
    FirstFrame(state, false);
}

void FirstFramePool(benchmark::State& state)
{
    FirstFrame(state, true);
}

void FirstFrameArguments(benchmark::internal::Benchmark* b)
{
    b->Arg(0)->Arg(1)->ArgNames({ "zoom1" })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
}

void DisplayArguments(benchmark::internal::Benchmark* b)
{
    for (int64_t zoom : { 100, 50, 200 })
        for (int64_t turns : { 0, 100 })
            b->Args({ zoom, turns });
    b->ArgNames({ "zoom%", "turn/1000" });
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(DabUpdateOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DabUpdatePool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DisplayOneThread)->Apply(DisplayArguments);
BENCHMARK(DisplayPool)->Apply(DisplayArguments);
BENCHMARK(FirstFrameOneThread)->Apply(FirstFrameArguments);
BENCHMARK(FirstFramePool)->Apply(FirstFrameArguments);
