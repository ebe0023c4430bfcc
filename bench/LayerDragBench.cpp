// One update of a transform of every layer (or of a group) dragged on the canvas: a 2048 x 1536
// painting of 10 banded layers with the compositor (with a group, those 10 in a group above one more),
// the stack's transform of the range started through a stand-in overlay,
// and per frame the overlay's record moved by a few pixels (a drag back and forth, or a drag that also
// turns and scales) and handed to the stack's callback, which previews the range: the area the last
// frame showed and the area it covers now are drawn again from the range flattened at the start (the
// paper as a base, the moving layers as one image sampled through the transform). Presenting the
// composite to the screen is not part of it (HostPresentBench times that).
// Counters: p50_ms and p99_ms of the frames. Figures only; nothing is asserted.
#include <bench/BenchPainting.h>
#include <bench/BenchRequire.h>
#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPX3Renderer.h>
#include <canvas/LayerTransformHost.h>
#include <foundation/vCCmdTarget.h>
#include <resources/ResourceIds.h>
#include <tests/support/CompositorBackbone.h>
#include <tests/support/WorkerPoolScope.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1536;
constexpr int32_t kLayers = 10;

// The overlay as the stack sees it: keeps the record and callback it is started with.
class Overlay : public LayerTransformHost {
public:
    int32_t GetCanvasSize(vCPoint* size) override
    {
        *size = { kWidth, kHeight };
        return 1;
    }
    int32_t FindLayerIndex(const CLayerBase*) override { return -1; }
    void GetPreviewTransform(LayerPreviewTransform* state) override { *state = LayerPreviewTransform {}; }
    int32_t PreviewLayerTransform(CLayer*, const LayerPreviewTransform&) override { return 0; }
    void StartOverlay(CXFormInfo* info, XFormApplyProc proc, void* to, int64_t) override
    {
        record = *info;
        callback = proc;
        target = to;
    }
    CXFormInfo record;
    XFormApplyProc callback { nullptr };
    void* target { nullptr };
};

struct Host : CompositorBackbone {
    Overlay overlay;
};

// The backbone: answers nothing, so the stack asks for no free corners.
class Quiet : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t) override { return 0; }
};

// The painting, its first composite and the running transform of every layer.
struct Scene {
    // group: the banded layers lie in one group above one more banded layer, and the group moves;
    // otherwise every layer moves.
    explicit Scene(bool group)
    {
        SetBackboneTarget(&backbone);
        host.compositor = &renderer;
        canvas.SetHosts({ .compositor = &host, .layerTransforms = &host.overlay });
        BenchRequire(renderer.Init(), "renderer");
        BenchRequire(canvas.Init(), "canvas");
        BenchRequire(canvas.SetCanvasSize(kWidth, kHeight), "canvas size");
        CLayerManager* stack = canvas.GetLayerManager();
        if (group)
            bench::AddBandedLayers(stack, kWidth, kHeight, 1);
        const int32_t end = stack->GetCount();
        if (group)
            BenchRequire(stack->CreateLayer(end, kLayerTypeGroupEnd), "group end");
        bench::AddBandedLayers(stack, kWidth, kHeight, kLayers);
        if (group)
            BenchRequire(stack->CreateLayer(stack->GetCount(), kLayerTypeGroupOpen), "group start");
        stack->Normalise();
        BenchRequire(renderer.Composite(canvas.GetCompositeImage(), &canvas, 1, 0, -1, nullptr, 0), "first composite");
        const auto index = static_cast<PXMsgWord>(group ? stack->GetCount() - 1 : -1);
        BenchRequire(
            stack->OnMessage(ResourceIds::kMsgLayerStartTransform, 0, index, group ? 0 : index, 1), "transform start");
        BenchRequire(host.overlay.callback ? kResultOK : kResultFailure, "overlay started");
        record = host.overlay.record;
        BenchRequire(Update(0), "first update");
    }
    ~Scene()
    {
        (void)Update(10);
        canvas.SetHosts({});
        SetBackboneTarget(nullptr);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    int32_t Update(int32_t code) { return host.overlay.callback(host.overlay.target, 0, 0, &record, code); }

    Quiet backbone;
    CPX3Renderer renderer;
    Host host;
    CCanvas canvas;
    CXFormInfo record;
};

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

// Arg turn 0: a move; 1: a move that also turns and scales. Arg pool 1: the compositor's bands on a
// pool of the processor count, as the program runs; 0: one thread. Arg group 1: a group of the ten
// layers above one that stays; 0: every layer.
void BM_DragEveryLayer(benchmark::State& state)
{
    const bool pool = state.range(1) != 0;
    const WorkerPoolScope workers(
        20, pool ? static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())) : 1);
    Scene scene(state.range(2) != 0);
    const bool turn = state.range(0) != 0;
    std::vector<double> frames;
    int32_t step = 0;
    for (auto _ : state) {
        ++step;
        const float phase = static_cast<float>(step % 40 < 20 ? step % 40 : 40 - step % 40);
        scene.record.ptPosition = { 4.0f * phase, 2.0f * phase };
        if (turn) {
            scene.record.fRotation = 0.002f * phase;
            scene.record.ptScale = { 1.0f + 0.01f * phase, 1.0f + 0.01f * phase };
        }
        const auto start = std::chrono::steady_clock::now();
        if (scene.Update(3) != kResultOK) {
            state.SkipWithError("the preview failed");
            break;
        }
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["p50_ms"] = Percentile(frames, 0.5);
    state.counters["p99_ms"] = Percentile(frames, 0.99);
}
BENCHMARK(BM_DragEveryLayer)
    ->ArgsProduct({ { 0, 1 }, { 0, 1 }, { 0, 1 } })
    ->ArgNames({ "turn", "pool", "group" })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
