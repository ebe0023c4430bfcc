// The fill tool's speed, which lays no dabs: the flood fill of a 2048 x 1536 layer (an open area, and a
// serpentine maze of one-cell walls 8 rows apart) in filled MPix/s, and the linear and radial gradient
// fills of the whole layer in MPix/s (two and four stops through the gradient manager's current
// gradient, straight lines between the stops), on one thread and on the pool. memcpy of the layer's
// cells gives the memory's rate in the same process.
//
// Configured with -DPX_BENCH_PEERS=ON, the same work also goes through OpenCV's floodFill (8-connected,
// exact colour, on a one-channel picture of the same fixture) and pixman's linear and radial gradients
// (composited with SRC into an a8r8g8b8 picture of the same size) and cairo's linear and radial patterns
// (painted with the source operator into an ARGB32 surface of the same size), each iteration timing ours
// and then each peer, so a run reports every rate and the ratios (ours / peer; above 1 is faster): the
// median of the rounds' ratios, each round's peer time over our time.
// Our flood fill measures the coverage pass into the transit tiles, the tool's own work; the commit
// into the cells that every stroke ends with is timed apart (FloodCommit).
//
// What each side writes: the peers write a 4-byte pixel; our gradient fill lays the colour into the
// paint layer's 8-byte cells (colour, thickness, sheen, metal), reading each cell and writing it back
// through the layer blend, so it moves 16 bytes a pixel. memcpy_MPix/s copies the same 8-byte cells
// (8 bytes read and 8 written a pixel): the memory's bound for our fill's bytes.

#include "BenchDabs.h"
#include "BenchRequire.h"

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CanvasHosts.h>
#include <canvas/SStrokeTarget.h>
#include <foundation/vCCmdTarget.h>
#include <resources/ResourceIds.h>
#include <tools/CFillTool.h>
#include <ui/managers/CGradientDef.h>
#include <ui/managers/CGradientManager.h>

#include <benchmark/benchmark.h>

#if defined(PX_BENCH_OPENCV)
#include <opencv2/imgproc.hpp>
#endif
#if defined(PX_BENCH_PIXMAN)
#include <pixman.h>
#endif
#if defined(PX_BENCH_CAIRO)
#include <cairo.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kW = 2048, kH = 1536;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

class FillHost : public CCanvasFillHost {
public:
    const CFillGradient* GetFillGradient() override { return current; }
    const CFillGradient* current { nullptr }; // the gradient to fill with
};

// Two and four stops through the gradient manager's own evaluation (straight lines, midpoints 0.5), the
// same colours as the peers' stops below.
constexpr float kTwoStops[2][4] = { { 0.0f, 0.9f, 0.2f, 0.4f }, { 1.0f, 0.1f, 0.8f, 0.4f } };
constexpr float kFourStops[4][4] = { { 0.0f, 0.9f, 0.2f, 0.4f }, { 0.3f, 0.1f, 0.8f, 0.4f },
    { 0.6f, 0.95f, 0.9f, 0.1f }, { 1.0f, 0.2f, 0.1f, 0.7f } };

// The median of the rounds' ratios.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A canvas without a compositor: the redraw that ends each step is not what is measured.
class QuietCanvas : public CCanvas {
public:
    explicit QuietCanvas(CCanvasFillHost* host)
        : CCanvas({ .fill = host })
    {
    }
    int32_t RecompositeAndRedraw(const vCRect*, int32_t) override { return kResultOK; }
};

// The painting: a canvas of the layer's size, the layer with its navigator, the fill tool.
struct Scene {
    explicit Scene(bool maze)
        : canvas(&host)
        , cells(nullptr)
    {
        BenchRequire(canvas.Init(), "canvas");
        BenchRequire(canvas.SetCanvasSize(kW, kH), "canvas size");
        BenchRequire(layer.SetSize(kW, kH), "layer size");
        cells = new CPaintCellNav(layer.GetCellMap(), nullptr);
        target.layer = &layer;
        target.cells = cells;
        tool.SetCanvas(&canvas);
        BenchRequire(tool.SetProperty(ResourceIds::kPropSampleCurrentLayer, 1.0f), "current layer");
        if (maze) {
            // Walls on every 8th row, open at the right end on odd walls and the left on even ones.
            const PaintCell wall { 0xFF000000u, 100, 0, 0 };
            for (int32_t y = 8, k = 0; y < kH; y += 8, ++k) {
                for (int32_t x = 0; x < kW; ++x) {
                    if ((k % 2 == 0 && x < kW - 2) || (k % 2 == 1 && x >= 2))
                        cells->WriteCellAt(x, y, &wall);
                }
            }
        }
    }
    ~Scene() { delete cells; }
    // A tap at (x, y) up to the stroke end's step: the fill's coverage, not yet committed.
    void Tap(float x, float y)
    {
        CStrokePoint sample;
        sample.x = x;
        sample.y = y;
        BenchRequire(tool.BeginStroke(&canvas, &target, &sample), "begin");
        BenchRequire(tool.EndStroke(&canvas, &target, &sample), "end");
        BenchRequire(tool.ProcessFinalSample(&canvas, &target, sample), "fill");
    }
    FillHost host;
    QuietCanvas canvas;
    CLayer layer;
    CPaintCellNav* cells;
    SStrokeTarget target;
    CFillTool tool;
};

// The memory's rate on the layer's cells: 8 bytes a cell copied.
double MemcpyMPix()
{
    std::vector<uint64_t> from(static_cast<size_t>(kW) * kH, 1), to(from.size());
    const auto start = Clock::now();
    std::memcpy(to.data(), from.data(), from.size() * sizeof(uint64_t));
    benchmark::DoNotOptimize(to.data());
    return static_cast<double>(from.size()) / Seconds(start) / 1e6;
}

void BM_FloodFill(benchmark::State& state)
{
    const bool maze = state.range(0) != 0;
    bench::UseDabPool(false);
    bench::ColourTarget colour;
    SetBackboneTarget(&colour);
    Scene scene(maze);
#if defined(PX_BENCH_OPENCV)
    cv::Mat fixture(kH, kW, CV_8UC1, cv::Scalar(0));
    if (maze) {
        for (int32_t y = 8, k = 0; y < kH; y += 8, ++k)
            for (int32_t x = 0; x < kW; ++x)
                if ((k % 2 == 0 && x < kW - 2) || (k % 2 == 1 && x >= 2))
                    fixture.at<uint8_t>(y, x) = 255;
    }
    double peerSeconds = 0;
    double peerArea = 0;
#endif
    double ourSeconds = 0;
    double filled = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        scene.Tap(1, 1);
        ourSeconds += Seconds(start);
        state.PauseTiming();
        if (filled == 0) {
            CPaintCellNav read(scene.layer.GetCellMap(), nullptr);
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    filled += read.SeekTransit(x, y) ? 1 : 0;
        }
        scene.layer.GetCellMap()->FreeTransitTiles();
#if defined(PX_BENCH_OPENCV)
        cv::Mat picture = fixture.clone();
        state.ResumeTiming();
        const auto peerStart = Clock::now();
        peerArea = cv::floodFill(picture, cv::Point(1, 1), cv::Scalar(128), nullptr, cv::Scalar(0), cv::Scalar(0), 8);
        peerSeconds += Seconds(peerStart);
#else
        state.ResumeTiming();
#endif
    }
    SetBackboneTarget(nullptr);
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_MPix/s"] = filled * n / ourSeconds / 1e6;
    state.counters["memcpy_MPix/s"] = MemcpyMPix();
#if defined(PX_BENCH_OPENCV)
    state.counters["opencv_MPix/s"] = peerArea * n / peerSeconds / 1e6;
    state.counters["ratio"] = (filled / ourSeconds) / (peerArea / peerSeconds);
#endif
}
BENCHMARK(BM_FloodFill)->Arg(0)->Arg(1)->ArgNames({ "maze" })->Unit(benchmark::kMillisecond);

// The commit of a whole layer's coverage into its cells (the stroke end of every fill).
void BM_FloodCommit(benchmark::State& state)
{
    bench::UseDabPool(false);
    bench::ColourTarget colour;
    SetBackboneTarget(&colour);
    Scene scene(false);
    for (auto _ : state) {
        state.PauseTiming();
        scene.Tap(1, 1);
        state.ResumeTiming();
        BenchRequire(scene.tool.FinishStroke(&scene.canvas, &scene.target), "commit");
    }
    SetBackboneTarget(nullptr);
    state.counters["MPix/s"] = benchmark::Counter(
        static_cast<double>(kW) * kH * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FloodCommit)->Unit(benchmark::kMillisecond);

// A plain scanline flood fill of a 32-bit picture: the 8-connected region of the seed's exact colour
// painted in a new colour, a stack of seeds, each popped seed's row run left and right and one seed per
// stretch of the region in the rows above and below. The area painted.
int64_t PlainScanlineFill(std::vector<uint32_t>& picture, int32_t sx, int32_t sy, uint32_t paint)
{
    const uint32_t old = picture[static_cast<size_t>(sy) * kW + static_cast<size_t>(sx)];
    if (old == paint)
        return 0;
    int64_t area = 0;
    std::vector<std::pair<int32_t, int32_t>> stack { { sx, sy } };
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        uint32_t* row = picture.data() + static_cast<size_t>(y) * kW;
        if (row[x] != old)
            continue;
        int32_t left = x, right = x;
        while (left > 0 && row[left - 1] == old)
            --left;
        while (right < kW - 1 && row[right + 1] == old)
            ++right;
        std::fill(row + left, row + right + 1, paint);
        area += right - left + 1;
        for (const int32_t next : { y - 1, y + 1 }) {
            if (next < 0 || next >= kH)
                continue;
            const uint32_t* other = picture.data() + static_cast<size_t>(next) * kW;
            bool inSpan = false;
            for (int32_t c = std::max(left - 1, 0); c <= std::min(right + 1, kW - 1); ++c) {
                if (other[c] != old) {
                    inSpan = false;
                } else if (!inSpan) {
                    stack.push_back({ c, next });
                    inSpan = true;
                }
            }
        }
    }
    return area;
}

// The whole fill of the open layer, coverage and commit together, beside the plain scanline flood fill
// of the same area, in one process: each round runs both, taking turns at going first (ours over the
// layer its last round painted, the plain fill on a fresh copy of its picture, made untimed). Counters: the medians of
// the rounds' times and of the ratios ours / plain (the goal: at most 2), and of our coverage's and commit's shares.
void BM_FloodBesidePlainFill(benchmark::State& state)
{
    bench::UseDabPool(false);
    bench::ColourTarget colour;
    SetBackboneTarget(&colour);
    Scene scene(false);
    const std::vector<uint32_t> blank(static_cast<size_t>(kW) * kH, 0xFFFFFFFFu);
    std::vector<uint32_t> picture;
    std::vector<double> ratio, ours, plain, coverage, commit;
    bool oursFirst = false;
    for (auto _ : state) {
        oursFirst = !oursFirst;
        double oursTime = 0, plainTime = 0, coverageTime = 0;
        for (int32_t side = 0; side < 2; ++side) {
            if ((side == 0) == oursFirst) {
                const auto start = Clock::now();
                scene.Tap(1, 1);
                coverageTime = Seconds(start);
                BenchRequire(scene.tool.FinishStroke(&scene.canvas, &scene.target), "commit");
                oursTime = Seconds(start);
            } else {
                picture = blank;
                const auto start = Clock::now();
                benchmark::DoNotOptimize(PlainScanlineFill(picture, 1, 1, 0xFF2050C0u));
                plainTime = Seconds(start);
            }
        }
        ratio.push_back(oursTime / plainTime);
        ours.push_back(oursTime * 1e3);
        plain.push_back(plainTime * 1e3);
        coverage.push_back(coverageTime / oursTime);
        commit.push_back(1.0 - coverageTime / oursTime);
    }
    SetBackboneTarget(nullptr);
    state.counters["ours ms"] = Median(ours);
    state.counters["plain ms"] = Median(plain);
    state.counters["ours/plain"] = Median(ratio);
    state.counters["coverage share"] = Median(coverage);
    state.counters["commit share"] = Median(commit);
}
BENCHMARK(BM_FloodBesidePlainFill)->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_GradientFill(benchmark::State& state)
{
    const int32_t shape = static_cast<int32_t>(state.range(0));
    bench::UseDabPool(state.range(1) != 0);
    const bool four = state.range(2) == 4;
    bench::ColourTarget colour;
    SetBackboneTarget(&colour);
    Scene scene(false);
    scene.tool.SetFillType(CFillTool::kGradientFill);
    scene.tool.SetGradientShape(shape);
    const float(*table)[4] = four ? kFourStops : kTwoStops;
    const int32_t stopCount = four ? 4 : 2;
    CGradientManager manager;
    {
        CGradientDef def;
        def.smooth = 0.0f;
        for (int32_t k = 0; k < stopCount; ++k) {
            const float* stop = table[k];
            def.AddColourPoint({ stop[0], 0.5f, CGradientDef::kUser, { stop[1], stop[2], stop[3] } });
        }
        CGradientDef* pointer = &def;
        BenchRequire(
            manager.OnMessage(ResourceIds::kMsgCurrentGradient, 0, reinterpret_cast<PXMsgWord>(&pointer), 0, 1),
            "gradient");
        scene.host.current = manager.GetFillGradient();
    }
#if defined(PX_BENCH_PIXMAN)
    std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH, 0);
    pixman_image_t* destination = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, pixels.data(), kW * 4);
    const auto channel = [](float v) { return static_cast<uint16_t>(std::lround(v * 65535.0f)); };
    std::vector<pixman_gradient_stop_t> stops;
    for (int32_t k = 0; k < stopCount; ++k) {
        const float* stop = table[k];
        stops.push_back(
            { pixman_double_to_fixed(stop[0]), { channel(stop[1]), channel(stop[2]), channel(stop[3]), 0xFFFF } });
    }
    const int count = static_cast<int>(stops.size());
    const pixman_point_fixed_t p1 { pixman_int_to_fixed(0), pixman_int_to_fixed(0) };
    const pixman_point_fixed_t p2 { pixman_int_to_fixed(kW - 1), pixman_int_to_fixed(kH - 1) };
    const double radius = std::sqrt(static_cast<double>((kW - 1) * (kW - 1) + (kH - 1) * (kH - 1)));
    pixman_image_t* gradient = shape == CFillTool::kRadial
        ? pixman_image_create_radial_gradient(&p1, &p1, 0, pixman_double_to_fixed(radius), stops.data(), count)
        : pixman_image_create_linear_gradient(&p1, &p2, stops.data(), count);
    double peerSeconds = 0;
#endif
#if defined(PX_BENCH_CAIRO)
    std::vector<uint32_t> cairoPixels(static_cast<size_t>(kW) * kH, 0);
    cairo_surface_t* cairoSurface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(cairoPixels.data()), CAIRO_FORMAT_ARGB32, kW, kH, kW * 4);
    cairo_t* cairo = cairo_create(cairoSurface);
    const double cairoRadius = std::sqrt(static_cast<double>((kW - 1) * (kW - 1) + (kH - 1) * (kH - 1)));
    cairo_pattern_t* cairoGradient = shape == CFillTool::kRadial
        ? cairo_pattern_create_radial(0, 0, 0, 0, 0, cairoRadius)
        : cairo_pattern_create_linear(0, 0, kW - 1, kH - 1);
    for (int32_t k = 0; k < stopCount; ++k) {
        const float* stop = table[k];
        cairo_pattern_add_color_stop_rgb(cairoGradient, stop[0], stop[1], stop[2], stop[3]);
    }
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    cairo_set_source(cairo, cairoGradient);
    double cairoSeconds = 0;
#endif
    double ourSeconds = 0;
    std::vector<double> pixmanRatios, cairoRatios; // per round: the peer's time over ours
    for (auto _ : state) {
        CStrokePoint start, end;
        end.x = kW - 1;
        end.y = kH - 1;
        const auto at = Clock::now();
        BenchRequire(scene.tool.BeginStroke(&scene.canvas, &scene.target, &start), "begin");
        BenchRequire(scene.tool.EndStroke(&scene.canvas, &scene.target, &end), "end");
        BenchRequire(scene.tool.ProcessFinalSample(&scene.canvas, &scene.target, end), "fill");
        const double ours = Seconds(at);
        ourSeconds += ours;
#if defined(PX_BENCH_PIXMAN)
        const auto peerAt = Clock::now();
        pixman_image_composite32(PIXMAN_OP_SRC, gradient, nullptr, destination, 0, 0, 0, 0, 0, 0, kW, kH);
        const double peer = Seconds(peerAt);
        peerSeconds += peer;
        pixmanRatios.push_back(peer / ours);
#endif
#if defined(PX_BENCH_CAIRO)
        const auto cairoAt = Clock::now();
        cairo_paint(cairo);
        cairo_surface_flush(cairoSurface);
        const double cairoRound = Seconds(cairoAt);
        cairoSeconds += cairoRound;
        cairoRatios.push_back(cairoRound / ours);
#endif
    }
    SetBackboneTarget(nullptr);
    const double pixelsPerRun = static_cast<double>(kW) * kH;
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_MPix/s"] = pixelsPerRun * n / ourSeconds / 1e6;
    state.counters["memcpy_MPix/s"] = MemcpyMPix();
#if defined(PX_BENCH_PIXMAN)
    state.counters["pixman_MPix/s"] = pixelsPerRun * n / peerSeconds / 1e6;
    state.counters["ratio"] = Median(pixmanRatios);
    pixman_image_unref(gradient);
    pixman_image_unref(destination);
#endif
#if defined(PX_BENCH_CAIRO)
    state.counters["cairo_MPix/s"] = pixelsPerRun * n / cairoSeconds / 1e6;
    state.counters["ours/cairo"] = Median(cairoRatios);
    cairo_pattern_destroy(cairoGradient);
    cairo_destroy(cairo);
    cairo_surface_destroy(cairoSurface);
#endif
}
BENCHMARK(BM_GradientFill)
    ->Args({ CFillTool::kLinear, 0, 2 })
    ->Args({ CFillTool::kRadial, 0, 2 })
    ->Args({ CFillTool::kLinear, 1, 2 })
    ->Args({ CFillTool::kRadial, 1, 2 })
    ->Args({ CFillTool::kLinear, 0, 4 })
    ->Args({ CFillTool::kLinear, 1, 4 })
    ->ArgNames({ "shape", "pool", "stops" })
    ->Unit(benchmark::kMillisecond);

} // namespace
