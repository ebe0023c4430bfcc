// The tracing image's overlay over a full display: a 1920 x 1080 painting shown whole in a 1920 x 1080
// view, a 1600 x 1200 picture fitted inside it (scaled by 0.9), drawn at opacity 0.5, straight and with
// the view turned by 0.1 of a turn. Figures in MPix/s of display pixels, one thread.
// With PX_BENCH_PEERS, cairo draws the same picture scaled (and turned) with bilinear filtering at the
// same alpha onto a surface of the display's size, in the same rounds, interleaved with ours in a
// shuffled order; the ratio is the median of the per-round ratios (ours/cairo above 1: ours is faster).
// The two do not draw the same thing: ours also whitens the painting under the paper and fades the
// picture's alpha, so the comparison is of the per-pixel cost of drawing a scaled picture with alpha.

#include "BenchRequire.h"

#include <bench/BenchRounds.h>

#include <canvas/CCanvas.h>
#include <canvas/CTracingManager.h>

#include <foundation/CPixel.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <widgets/CWidget.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#if defined(PX_BENCH_CAIRO)
#include <cairo.h>
#endif

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int32_t kPictureWidth = 1600;
constexpr int32_t kPictureHeight = 1200;
constexpr float kOpacity = 0.5f;

class BenchCanvas : public CCanvas {
public:
    void SetViewWidget(CWidget* widget) { m_pViewWidget = widget; }
};

// A picture with smooth colour and a few clear patches, made once.
CImage* MakePicture()
{
    auto* image = new CImage;
    BenchRequire(image->SetSize(kPictureWidth, kPictureHeight), "picture size");
    CImNav nav(image);
    for (int32_t y = 0; y < kPictureHeight; ++y) {
        uint32_t* row = nav.PixelRow(y);
        for (int32_t x = 0; x < kPictureWidth; ++x) {
            // Clear patches are 0 whole, so that the words read the same as premultiplied ones.
            const bool clear = ((x / 200) + (y / 150)) % 7 == 0;
            row[x] = clear ? 0u
                           : CPixel::Pack(255, static_cast<uint32_t>(x * 255 / kPictureWidth),
                               static_cast<uint32_t>(y * 255 / kPictureHeight), static_cast<uint32_t>((x + y) & 255));
        }
    }
    return image;
}

struct Scene {
    Scene()
    {
        BenchRequire(canvas.Init(), "canvas");
        BenchRequire(canvas.SetCanvasSize(kWidth, kHeight), "canvas size");
        view = PXNew<CWidget>();
        canvas.SetViewWidget(view);
        canvas.SetViewOrigin(0, 0, 0);
        CTracingManager* tracing = canvas.GetTracingManager();
        picture = MakePicture();
        const int32_t taken
            = tracing->OnMessage(ResourceIds::kMsgTracingImage, 0, reinterpret_cast<PXMsgWord>(picture), 0, 1);
        BenchRequire(taken == 1 ? kResultOK : kResultFailure, "install the picture");
        int32_t mode = 1;
        float opacity = kOpacity;
        BenchRequire(
            tracing->OnMessage(ResourceIds::kMsgTracingMode, 0, reinterpret_cast<PXMsgWord>(&mode), 0, 1), "mode");
        BenchRequire(
            tracing->OnMessage(ResourceIds::kMsgTracingOpacity, 0, reinterpret_cast<PXMsgWord>(&opacity), 0, 1),
            "opacity");
        BenchRequire(tracing->OnMessage(ResourceIds::kMsgTracingVisible, 0, 1, 0, 1), "show");
        BenchRequire(display.SetSize(kWidth, kHeight), "display");
    }
    ~Scene()
    {
        canvas.SetViewWidget(nullptr);
        PXDelete(view);
    }

    BenchCanvas canvas;
    CWidget* view { nullptr };
    CImage* picture { nullptr }; // the tracing manager's
    CImage display;
};

void BM_TracingOverlay(benchmark::State& state)
{
    const bool turned = state.range(0) != 0;
    static Scene* scene = new Scene;
    scene->canvas.SetViewRotation(turned ? 0.1f : 0.0f, 0);
    const vCRect whole { 0, 0, kWidth, kHeight };
    const double pixels = static_cast<double>(kWidth) * kHeight;

#if defined(PX_BENCH_CAIRO)
    // Cairo reads its own copy of the picture's words (opaque or clear, so the same premultiplied).
    std::vector<uint32_t> words;
    {
        CImNav source(scene->picture);
        for (int32_t y = 0; y < kPictureHeight; ++y)
            words.insert(words.end(), source.PixelRow(y), source.PixelRow(y) + kPictureWidth);
    }
    cairo_surface_t* picture = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(words.data()),
        CAIRO_FORMAT_ARGB32, kPictureWidth, kPictureHeight, kPictureWidth * 4);
    std::vector<uint32_t> target(static_cast<size_t>(kWidth) * kHeight, 0xFF204060u);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(target.data()), CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
    cairo_t* cr = cairo_create(surface);
    const double scale = static_cast<double>(kHeight) / kPictureHeight;
    cairo_translate(cr, kWidth / 2.0, kHeight / 2.0);
    if (turned)
        cairo_rotate(cr, 0.1 * 2.0 * std::numbers::pi);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -kPictureWidth / 2.0, -kPictureHeight / 2.0);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    std::mt19937 order(7);
    std::vector<double> ratios;
    double cairoSeconds = 0;
#endif
    double ourSeconds = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto ours = [&] {
            if (scene->canvas.GetTracingManager()->DrawOverlay(&whole, &scene->display) != 0)
                state.SkipWithError("overlay failed");
        };
#if defined(PX_BENCH_CAIRO)
        auto peer = [&] {
            cairo_paint_with_alpha(cr, kOpacity);
            cairo_surface_flush(surface);
        };
        const auto [a, b] = ShuffledRound(order, ours, peer);
        ourSeconds += a;
        cairoSeconds += b;
        ratios.push_back(b / a);
#else
        ourSeconds += SecondsOf(ours);
#endif
        ++runs;
    }
    state.counters["MPix/s"] = pixels * static_cast<double>(runs) / ourSeconds / 1e6;
#if defined(PX_BENCH_CAIRO)
    state.counters["cairo_MPix/s"] = pixels * static_cast<double>(runs) / cairoSeconds / 1e6;
    state.counters["ours/cairo"] = Median(ratios);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_surface_destroy(picture);
#endif
}
BENCHMARK(BM_TracingOverlay)->Arg(0)->Arg(1)->ArgName("turned")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
