// The layer stack's commands that move whole layers of cells: merge all of a 10-layer stack of
// 2048 x 1536 paint layers into one, and duplicate of one such layer. Beside each, the limit: a plain
// loop over buffers of the same size that reads the same bytes (ten layers of 8-byte cells, or one)
// and writes one layer's worth, so the figures say how far the command is from memory speed.
// Every layer is fully painted (every tile exists) with cells whose colour, alpha and thickness vary,
// so that no blend can skip a cell; the stack is rebuilt outside the timed part of each iteration.

#include <bench/BenchRequire.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/LayerUndoHost.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1536;
constexpr int32_t kLayers = 10;
constexpr int64_t kCells = static_cast<int64_t>(kWidth) * kHeight;
constexpr int64_t kLayerBytes = kCells * static_cast<int64_t>(sizeof(PaintCell));

// Notices go nowhere: the benchmark has no interface and no backbone.
class QuietHost : public CLayerNoticeHost {
public:
    int32_t Send(LayerNoticeRoute, uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t) override { return 0; }
};

// The painted layers the stacks are copied from, built once.
const std::vector<std::unique_ptr<CLayer>>& TemplateLayers()
{
    static const std::vector<std::unique_ptr<CLayer>> layers = [] {
        std::vector<std::unique_ptr<CLayer>> built;
        uint32_t state = 7;
        for (int32_t n = 0; n < kLayers; ++n) {
            auto layer = std::make_unique<CLayer>();
            BenchRequire(layer->SetSize(kWidth, kHeight), "template layer size");
            layer->SetBlendMode(n % 3 == 2 ? 7 : 0);
            CPaintCellNav nav(layer->GetCellMap(), nullptr);
            for (int32_t y = 0; y < kHeight; ++y) {
                for (int32_t x = 0; x < kWidth; ++x) {
                    state = state * 1664525u + 1013904223u;
                    const uint32_t alpha = 16u + (state >> 24) % 240u;
                    const PaintCell cell { (alpha << 24) | ((state >> 4) & 0x00FFFFFFu),
                        static_cast<uint16_t>(state & 0x3FF), static_cast<uint8_t>(state >> 12),
                        static_cast<uint8_t>(state >> 20) };
                    nav.WriteCellAt(x, y, &cell);
                }
            }
            built.push_back(std::move(layer));
        }
        return built;
    }();
    return layers;
}

// Fills the manager with copies of the template layers.
void BuildStack(CLayerManager& manager, int32_t count)
{
    for (CLayerBase*& layer : manager.GetLayers())
        delete layer;
    manager.GetLayers().Truncate(0);
    for (int32_t n = 0; n < count; ++n) {
        auto* layer = new CLayer();
        BenchRequire(layer->CopyFrom(TemplateLayers()[static_cast<size_t>(n)].get()), "copy a template layer");
        BenchRequire(manager.GetLayers().Add(layer), "stack the layers");
    }
    manager.SetCurrentLayer(0);
    manager.Normalise();
}

void BM_MergeAllTenLayers(benchmark::State& state)
{
    QuietHost sink;
    CLayerManager manager;
    manager.SetNoticeHost(&sink);
    for (auto _ : state) {
        state.PauseTiming();
        BuildStack(manager, kLayers);
        state.ResumeTiming();
        benchmark::DoNotOptimize(manager.MergeAllLayers(false));
    }
    manager.SetNoticeHost(nullptr);
    state.SetBytesProcessed(state.iterations() * kLayerBytes * (kLayers + 1));
}
BENCHMARK(BM_MergeAllTenLayers)->Unit(benchmark::kMillisecond)->Iterations(3);

// The composite alone, without the deletion of the merged layers: the stack is built once and each
// iteration composites it into a new layer of the canvas size.
void BM_CompositeTenLayers(benchmark::State& state)
{
    QuietHost sink;
    CLayerManager manager;
    manager.SetNoticeHost(&sink);
    BuildStack(manager, kLayers);
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<CLayer>();
        BenchRequire(target->SetSize(kWidth, kHeight), "target layer size");
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            CompositeLayerInto(target.get(), manager.GetLayers().GetData(), kLayers, 0, kLayers - 1, nullptr));
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
    manager.SetNoticeHost(nullptr);
    state.SetBytesProcessed(state.iterations() * kLayerBytes * (kLayers + 1));
}
BENCHMARK(BM_CompositeTenLayers)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DuplicateOneLayer(benchmark::State& state)
{
    QuietHost sink;
    CLayerManager manager;
    manager.SetNoticeHost(&sink);
    BuildStack(manager, 1);
    for (auto _ : state) {
        LayerPairRecord record { 0, 0, 1 };
        benchmark::DoNotOptimize(manager.DuplicateLayer(&record, false));
        state.PauseTiming();
        delete manager.GetLayers()[1];
        manager.GetLayers().RemoveAt(1);
        state.ResumeTiming();
    }
    manager.SetNoticeHost(nullptr);
    state.SetBytesProcessed(state.iterations() * kLayerBytes * 2);
}
BENCHMARK(BM_DuplicateOneLayer)->Unit(benchmark::kMillisecond)->Iterations(10);

// The limits: the same bytes read by a plain loop (each cell's two words folded together) and one
// layer's worth written.
struct PlainBuffers {
    std::vector<std::vector<uint64_t>> inputs;
    std::vector<uint64_t> output;
};

PlainBuffers& Plain()
{
    static PlainBuffers buffers = [] {
        PlainBuffers built;
        for (int32_t n = 0; n < kLayers; ++n)
            built.inputs.emplace_back(static_cast<size_t>(kCells), static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ull);
        built.output.resize(static_cast<size_t>(kCells));
        return built;
    }();
    return buffers;
}

void BM_LimitReadTenWriteOne(benchmark::State& state)
{
    PlainBuffers& buffers = Plain();
    for (auto _ : state) {
        // out[i] = in0[i] ^ in1[i] ^ ... ^ in9[i], row by row as the merge walks the stack.
        for (int64_t row = 0; row < kHeight; ++row) {
            const size_t at = static_cast<size_t>(row * kWidth);
            uint64_t* out = buffers.output.data() + at;
            std::memcpy(out, buffers.inputs[0].data() + at, sizeof(uint64_t) * kWidth);
            for (int32_t n = 1; n < kLayers; ++n) {
                const uint64_t* in = buffers.inputs[static_cast<size_t>(n)].data() + at;
                for (int32_t x = 0; x < kWidth; ++x)
                    out[x] ^= in[x];
            }
        }
        benchmark::DoNotOptimize(buffers.output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kLayerBytes * (kLayers + 1));
}
BENCHMARK(BM_LimitReadTenWriteOne)->Unit(benchmark::kMillisecond);

void BM_LimitCopyOneLayer(benchmark::State& state)
{
    PlainBuffers& buffers = Plain();
    for (auto _ : state) {
        std::memcpy(buffers.output.data(), buffers.inputs[0].data(), static_cast<size_t>(kLayerBytes));
        benchmark::DoNotOptimize(buffers.output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kLayerBytes * 2);
}
BENCHMARK(BM_LimitCopyOneLayer)->Unit(benchmark::kMillisecond);

} // namespace
