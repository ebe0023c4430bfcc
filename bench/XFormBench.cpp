// Transform widget benchmarks against the drawing library the platform layer uses; figures only,
// nothing is asserted. A 2048 x 1536 painting-like picture (smooth colour with fine noise, opaque) is
// drawn scaled and turned about its centre into an image the size of the result.
// - XFormDraw/<scale x 100>/<turn x 1000>: the transform widget's transformed drawing of the whole
//   content (RenderTransformed): exact copies at scale 1 without a turn, bilinear samples above, two
//   mixed pyramid levels below. The pyramid is built once beforehand, as after a content change.
// - CairoDraw/<scale x 100>/<turn x 1000>/<filter> (with PX_BENCH_PEERS): the same picture drawn by the drawing library
//   through the platform layer's graphics context with the same transform, filter 0 bilinear and
//   1 its good filter (which reduces by area below scale 1: the quality to compare the pyramid with).
// - XFormPyramidBuild: building the content's pyramid, the cost paid after a change of content size.
// - XFormBesideCairo/<scale x 100>/<turn x 1000>: side by side in one process, per round the widget's
//   drawing and the drawing library's bilinear drawing of the same case in a shuffled order; the counter
//   "ours/cairo" is the median of the per-round rate ratios (above 1: ours faster).
// The drawing-library cases are built only with PX_BENCH_PEERS (PX_BENCH_CAIRO).
// The "MPix" counter is a rate: destination pixels covered by the drawn picture (scale^2 x 2048 x 1536)
// per second, in millions.
#include <widgets/CXFormWidget.h>

#include <bench/BenchRequire.h>
#include <bench/BenchRounds.h>
#include <imaging/CGaussianPyramid.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <benchmark/benchmark.h>

#if PX_BENCH_CAIRO
#include <host/HostGraphics.h>
#endif

#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1536;

// Smooth colour with a little fixed pseudo-random grain, like a painted canvas.
uint32_t PicturePixel(int32_t x, int32_t y)
{
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    const uint32_t grain = h & 15u;
    const uint32_t r = static_cast<uint32_t>(x * 255 / kWidth) ^ grain;
    const uint32_t g = static_cast<uint32_t>(y * 255 / kHeight) ^ grain;
    const uint32_t b = static_cast<uint32_t>((x + y) * 255 / (kWidth + kHeight)) ^ grain;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

void FillPicture(CImage* image)
{
    CImNav nav(image);
    for (int32_t y = 0; y < nav.Height(); ++y) {
        for (int32_t x = 0; x < nav.Width(); ++x)
            nav.PixelRow(y)[x] = PicturePixel(x, y);
    }
}

double CoveredPixels(float scale)
{
    return static_cast<double>(scale) * static_cast<double>(scale) * kWidth * kHeight;
}

// The widget set up to draw the picture at scale and turn, its pyramid built by a first drawing.
std::unique_ptr<CXFormWidget> DrawingWidget(float scale, float turn)
{
    auto widget = std::make_unique<CXFormWidget>();
    BenchRequire(widget->SetContentSize(kWidth, kHeight, 0), "content size");
    FillPicture(widget->GetContentImage());
    BenchRequire(widget->SetCentre({ 2000.0f, 2000.0f }, 0, 0), "centre");
    BenchRequire(widget->SetScale(scale, 0, 0, 0), "scale");
    BenchRequire(widget->SetRotation(turn, 0, 1, 0), "rotation");
    BenchRequire(
        widget->RenderTransformed(widget->GetContainer().GetFrame(), 0), "first render, which builds the pyramid");
    return widget;
}

void XFormDraw(benchmark::State& state)
{
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    const float turn = static_cast<float>(state.range(1)) / 1000.0f;
    const std::unique_ptr<CXFormWidget> widget = DrawingWidget(scale, turn);
    const vCRect content = widget->GetContainer().GetFrame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(widget->RenderTransformed(content, 0));
        benchmark::ClobberMemory();
    }
    state.counters["MPix"] = benchmark::Counter(
        CoveredPixels(scale) * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

#if PX_BENCH_CAIRO
// The picture drawn by the drawing library through the platform layer's graphics context, turned and
// scaled about the centre of a target the size of the result's bounding box.
class LibraryDrawing {
public:
    LibraryDrawing(float scale, float turn, host::ImageFilter filter)
        : m_filter(filter)
    {
        const double a = static_cast<double>(turn) * 2.0 * std::numbers::pi;
        const double bw
            = static_cast<double>(scale) * (kWidth * std::fabs(std::cos(a)) + kHeight * std::fabs(std::sin(a)));
        const double bh
            = static_cast<double>(scale) * (kWidth * std::fabs(std::sin(a)) + kHeight * std::fabs(std::cos(a)));
        const int32_t dw = static_cast<int32_t>(bw) + 4, dh = static_cast<int32_t>(bh) + 4;
        m_picture.resize(static_cast<size_t>(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x)
                m_picture[static_cast<size_t>(y) * kWidth + x] = PicturePixel(x, y); // opaque: already premultiplied
        }
        m_target.resize(static_cast<size_t>(dw) * dh);
        m_context
            = host::GraphicsContext::ForPixels(m_target.data(), dw, dh, dw * 4, host::PixelFormat::Premultiplied32);
        if (!m_context)
            return;
        m_context->Translate(static_cast<float>(dw) / 2.0f, static_cast<float>(dh) / 2.0f);
        m_context->Rotate(static_cast<float>(a));
        m_context->Scale(scale, scale);
    }
    bool Ready() const { return m_context != nullptr; }
    void Draw()
    {
        const host::ImageData image { m_picture.data(), kWidth, kHeight, kWidth * 4,
            host::PixelFormat::Premultiplied32 };
        const host::Rect where { -kWidth / 2.0f, -kHeight / 2.0f, static_cast<float>(kWidth),
            static_cast<float>(kHeight) };
        m_context->DrawImage(image, where, m_filter);
        m_context->Flush();
        benchmark::ClobberMemory();
    }

private:
    host::ImageFilter m_filter;
    std::vector<uint32_t> m_picture;
    std::vector<uint32_t> m_target;
    std::unique_ptr<host::GraphicsContext> m_context;
};

void CairoDraw(benchmark::State& state)
{
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    const float turn = static_cast<float>(state.range(1)) / 1000.0f;
    LibraryDrawing drawing(scale, turn, state.range(2) ? host::ImageFilter::Smooth : host::ImageFilter::Bilinear);
    if (!drawing.Ready()) {
        state.SkipWithError("no graphics context");
        return;
    }
    for (auto _ : state)
        drawing.Draw();
    state.counters["MPix"] = benchmark::Counter(
        CoveredPixels(scale) * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// Each iteration is one round: ours and the library's bilinear drawing, in a shuffled order.
void XFormBesideCairo(benchmark::State& state)
{
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    const float turn = static_cast<float>(state.range(1)) / 1000.0f;
    const std::unique_ptr<CXFormWidget> widget = DrawingWidget(scale, turn);
    const vCRect content = widget->GetContainer().GetFrame();
    LibraryDrawing drawing(scale, turn, host::ImageFilter::Bilinear);
    if (!drawing.Ready()) {
        state.SkipWithError("no graphics context");
        return;
    }
    std::vector<double> ratios;
    std::mt19937 order(11);
    for (auto _ : state) {
        double seconds[2] = {};
        int32_t runs[2] = { 0, 1 };
        std::shuffle(std::begin(runs), std::end(runs), order);
        for (int32_t run : runs) {
            if (run == 0)
                seconds[0] = SecondsOf([&] {
                    benchmark::DoNotOptimize(widget->RenderTransformed(content, 0));
                    benchmark::ClobberMemory();
                });
            else
                seconds[1] = SecondsOf([&] { drawing.Draw(); });
        }
        ratios.push_back(seconds[1] / seconds[0]);
    }
    state.counters["ours/cairo"] = Median(ratios);
}
#endif

void XFormPyramidBuild(benchmark::State& state)
{
    CImage picture(kWidth, kHeight);
    FillPicture(&picture);
    CGaussianPyramid pyramid;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pyramid.Build(&picture));
        benchmark::ClobberMemory();
    }
    state.counters["MPix"]
        = benchmark::Counter(static_cast<double>(kWidth) * kHeight * static_cast<double>(state.iterations()) / 1e6,
            benchmark::Counter::kIsRate);
}

// Scales 0.25, 0.5, 1 and 1.7 without a turn, then 1 and 0.5 turned by 0.07 of a turn.
void DrawCases(benchmark::internal::Benchmark* b)
{
    for (int64_t scale : { 25, 50, 100, 170 })
        b->Args({ scale, 0 });
    b->Args({ 100, 70 });
    b->Args({ 50, 70 });
    b->Args({ 170, 70 });
}

#if PX_BENCH_CAIRO
void CairoCases(benchmark::internal::Benchmark* b)
{
    for (int64_t filter : { 0, 1 }) {
        for (int64_t scale : { 25, 50, 100, 170 })
            b->Args({ scale, 0, filter });
        b->Args({ 100, 70, filter });
        b->Args({ 50, 70, filter });
        b->Args({ 170, 70, filter });
    }
}
#endif

} // namespace

BENCHMARK(XFormDraw)->Apply(DrawCases)->Unit(benchmark::kMillisecond);
#if PX_BENCH_CAIRO
BENCHMARK(CairoDraw)->Apply(CairoCases)->Unit(benchmark::kMillisecond);
BENCHMARK(XFormBesideCairo)->Apply(DrawCases)->Iterations(21)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(XFormPyramidBuild)->Unit(benchmark::kMillisecond);
