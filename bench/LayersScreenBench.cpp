// The layers screen over a big painting: the headless tablet screen (scale 2, 2048 x 1536 pixels), the
// main window with a 2048 x 1536 painting of 30 banded paint layers on its canvas (BenchPainting.h),
// and over it the view layer with the painting screen; a backbone stand-in hands every layer message to
// the canvas's real layer stack, so the rows' thumbnails are rendered from the layers' cells.
//
// BM_OpenLayersScreen: each iteration pushes the layers screen (no flip) and presents the frame: the
// screen's view is made, every row in sight is filled (visibility, opacity, a 64 x 96 thumbnail
// rendered by the layer stack and copied) and the frame is drawn. Timed from the push to the end of the
// present; the pop that follows is not timed. Counters: p50_ms and p99_ms of the opens (goal: under
// 100 ms), rows_shown (the rows in sight, each with its thumbnail).
//
// BM_FirstOpenLayersScreen: every open finds all 30 previews stale (each marked stale as a whole
// before the open, untimed, as a new preview size or a loaded painting leaves them), so each open
// rebuilds the previews of the rows in sight from the cells before it draws. Each round opens twice:
// with one worker (the previews rebuilt one after another on the main thread), then with the
// application's workers (one per processor, as the running program has; one layer a job). Counters:
// one_p50_ms, one_p99_ms, pool_p50_ms, pool_p99_ms of the opens (goal: under 100 ms), workers.
//
// BM_ScrollLayersScreen: the open screen's table is scrolled 12 points a frame down and back over its
// 30 rows; each frame is the offset change (rows coming into sight are filled, thumbnails included)
// and the present. Counters: p50_ms and p99_ms per frame (goal: p99 under 8 ms).
//
// The scene has the running program's workers: the application's pool, with the worker count its
// services set at start-up (one per processor). Figures only; nothing is asserted. Run with
// PINXORA_BUNDLE set to the build folder.
#include "BenchBundleApp.h"
#include "BenchHome.h"
#include "BenchRequire.h"
#include "BenchScreenPicture.h"
#include "BenchScreenScene.h"
#include "BenchStrokeScene.h"

#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <foundation/CThreadPool.h>
#include <foundation/vCFileTypeInfo.h>
#include <host/HostFolders.h>
#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_LayersView.h>
#include <screens/PaintingScreenStack.h>
#include <screens/ScreenClasses.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CMainViewWindow.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CViewWindow.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using bench::MsSince;
using bench::Percentile;
using SteadyClock = std::chrono::steady_clock;
constexpr int32_t kLayers = 30;

// The backbone as the layers screen sees it: every message goes to the canvas's layer stack.
class LayersBackbone : public vCCmdTarget {
public:
    explicit LayersBackbone(CCanvas* canvas)
        : m_canvas(canvas)
    {
    }
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        return m_canvas->GetLayerManager()->OnMessage(id, sender, data, extra, set);
    }

private:
    CCanvas* m_canvas;
};

// The screen scene with the running program's workers and the layers backbone.
struct LayersScene : bench::PaintingScreenScene {
    LayersScene()
        : PaintingScreenScene("px-layers-screen-bench", true, false, kLayers)
    {
        SetBackboneTarget(&layersBackbone);
        SetUITarget(&manager);
        BenchRequire(canvas.AttachToWidget(view), "canvas view");
        (void)ShowScreen(); // the screen is the stack's
        Frame(0.1);
    }

    PXiPhone_LayersView* Open()
    {
        auto made = std::make_unique<PXiPhone_LayersView>(&manager, nullptr);
        PXiPhone_LayersView* screen = made.get();
        BenchRequire(stack->Push(std::move(made), NavigationAnimation::None) ? 0 : 6, "push the layers screen");
        Frame(0);
        return screen;
    }
    void Close()
    {
        BenchRequire(stack->Pop(NavigationAnimation::None) ? 0 : 6, "pop the layers screen");
        Frame(0);
    }
    // Every paint layer's preview stale as a whole, as a new preview size leaves them.
    void MarkPreviewsStale()
    {
        CLayerManager* layers = canvas.GetLayerManager();
        for (int32_t i = 0; i < layers->GetCount(); ++i) {
            if (auto* paint = dynamic_cast<CLayer*>(layers->GetLayerAt(i)))
                paint->AddDirtyRect(paint->GetCellMap()->Bounds());
        }
    }

    LayersBackbone layersBackbone { &canvas };
};

LayersScene& TheScene()
{
    static auto* scene = new LayersScene; // lives for the process, as the application object does
    return *scene;
}

void BM_OpenLayersScreen(benchmark::State& state)
{
    LayersScene& scene = TheScene();
    std::vector<double> opens;
    size_t rows = 0;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        PXiPhone_LayersView* screen = scene.Open();
        opens.push_back(MsSince(start));
        state.PauseTiming();
        rows = screen->tableLayers->VisibleCells().size();
        scene.Close();
        state.ResumeTiming();
    }
    state.counters["p50_ms"] = Percentile(opens, 50);
    state.counters["p99_ms"] = Percentile(opens, 99);
    state.counters["rows_shown"] = static_cast<double>(rows);
}
BENCHMARK(BM_OpenLayersScreen)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_FirstOpenLayersScreen(benchmark::State& state)
{
    LayersScene& scene = TheScene();
    // Each round opens the screen twice, over stale previews each time: rebuilt on the main thread alone,
    // then on the workers.
    const int32_t counts[2] = { 1, scene.workers };
    std::vector<double> opens[2];
    for (auto _ : state) {
        for (int32_t k = 0; k < 2; ++k) {
            state.PauseTiming();
            g_nWorkerCount = counts[k];
            scene.MarkPreviewsStale();
            state.ResumeTiming();
            const auto start = SteadyClock::now();
            (void)scene.Open(); // the screen is the stack's
            opens[k].push_back(MsSince(start));
            state.PauseTiming();
            scene.Close();
            state.ResumeTiming();
        }
    }
    g_nWorkerCount = scene.workers;
    state.counters["one_p50_ms"] = Percentile(opens[0], 50);
    state.counters["one_p99_ms"] = Percentile(opens[0], 99);
    state.counters["pool_p50_ms"] = Percentile(opens[1], 50);
    state.counters["pool_p99_ms"] = Percentile(opens[1], 99);
    state.counters["workers"] = scene.workers;
}
BENCHMARK(BM_FirstOpenLayersScreen)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ScrollLayersScreen(benchmark::State& state)
{
    LayersScene& scene = TheScene();
    PXiPhone_LayersView* screen = scene.Open();
    CTableView* table = screen->tableLayers;
    const int32_t range = std::max(table->ContentSize().y - table->Bounds().Height(), 0);
    std::vector<double> frames;
    int32_t offset = 0;
    int32_t step = 12;
    for (auto _ : state) {
        offset += step;
        if (offset >= range || offset <= 0) {
            step = -step;
            offset = std::clamp(offset, 0, range);
        }
        const auto start = SteadyClock::now();
        table->SetContentOffset(vCPoint { 0, offset }, false);
        scene.Frame(1.0 / 60);
        frames.push_back(MsSince(start));
    }
    scene.Close();
    state.counters["p50_ms"] = Percentile(frames, 50);
    state.counters["p99_ms"] = Percentile(frames, 99);
    state.counters["p95_ms"] = Percentile(frames, 95);
    state.counters["scroll_range_pt"] = range;
}
BENCHMARK(BM_ScrollLayersScreen)->Unit(benchmark::kMillisecond)->Iterations(600)->Repetitions(2);

} // namespace

// BM_RebuildLayerPreview: one layer's whole 64 x 96 preview rebuilt from the cells of a 2048 x 1536
// layer banded as above (every tile present), the walk a row waits for when its layer is first shown;
// BM_RebuildLayerPreviewLimit: a plain loop that reads the same cells in the same order and sums their
// colours, so the figures say how far the rebuild is from memory speed. Counter: Gcells (10^9 cells a second). They
// run after the screen benchmarks, since they set the process-wide preview size the screen's first
// open would otherwise set.
namespace {

constexpr int32_t kPreviewWidth = 64;
constexpr int32_t kPreviewHeight = 96;

CLayer& BandedLayer()
{
    static CLayer* layer = [] {
        CLayer::SetPreviewSize(kPreviewWidth, kPreviewHeight);
        CLayerManager manager;
        bench::AddBandedLayers(&manager, bench::kLatencyWidth, bench::kLatencyHeight, 1);
        auto* made = dynamic_cast<CLayer*>(manager.GetLayers()[0]);
        manager.GetLayers().Truncate(0);
        BenchRequire(made ? 0 : 6, "a paint layer");
        BenchRequire(made->SetImageSize(kPreviewWidth, kPreviewHeight), "preview size");
        return made;
    }();
    return *layer;
}

void BM_RebuildLayerPreview(benchmark::State& state)
{
    CLayer& layer = BandedLayer();
    const vCRPoint extent { static_cast<float>(layer.GetWidth()), static_cast<float>(layer.GetHeight()) };
    for (auto _ : state)
        BenchRequire(layer.UpdateWholePreview(extent), "rebuild the preview");
    const double cells = static_cast<double>(layer.GetWidth()) * layer.GetHeight();
    state.counters["Gcells"]
        = benchmark::Counter(cells * static_cast<double>(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RebuildLayerPreview)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_RebuildLayerPreviewLimit(benchmark::State& state)
{
    CLayer& layer = BandedLayer();
    CPaintCellMap* map = layer.GetCellMap();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (int32_t ty = 0; ty * CPaintCellMap::kTileSize < map->Height(); ++ty) {
            for (int32_t y = 0; y < CPaintCellMap::kTileSize; ++y) {
                for (int32_t tx = 0; tx < map->TilesAcross(); ++tx) {
                    const CPaintCellMap::CPaintCellTile* tile = map->LoadTile(ty * map->TilesAcross() + tx);
                    if (!tile)
                        continue;
                    const PaintCell* row = tile->Cells() + y * CPaintCellMap::kTileSize;
                    for (int32_t x = 0; x < CPaintCellMap::kTileSize; ++x)
                        sum += row[x].colour;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    const double cells = static_cast<double>(layer.GetWidth()) * layer.GetHeight();
    state.counters["Gcells"]
        = benchmark::Counter(cells * static_cast<double>(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RebuildLayerPreviewLimit)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace
