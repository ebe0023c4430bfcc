// Sticker renders: 100 instances of a 256 x 256 sticker at scales 0.3, 1 and 2.5 with a turn of 0.1,
// plain (colours only) and lit and shadowed (a height map shaded by a compositor's two lights with a light
// map, a drop shadow). One thread, as pixman runs.
// In the same process, interleaved by rounds: copying the rendered bytes with memcpy (the limit), and,
// configured with -DPX_BENCH_PEERS=ON and libpixman-1-dev present, pixman compositing the same image
// with a bilinear affine transform into a destination of the drawn size; the per-round ratio is reported.
// StickerLitBesidePlain/<scale x 10>: the lit, shadowed render and the plain one interleaved by rounds,
// the median per-round ratio "lit/plain".

#include "BenchRounds.h"

#include <canvas/CPX3Renderer.h>

#include <foundation/CThreadPool.h>

#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>

#include <stickers/CSticker.h>
#include <stickers/CStickerSheet.h>
#include <stickers/StickerInstance.h>
#include <stickers/StickerRenderScratch.h>

#include <benchmark/benchmark.h>

#if PX_BENCH_PIXMAN
#include <pixman.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int32_t kSide = 256;
constexpr int32_t kInstances = 100;
constexpr float kTurn = 0.1f;

uint32_t Colour(int32_t x, int32_t y)
{
    const int32_t dx = x - kSide / 2, dy = y - kSide / 2;
    const uint32_t alpha = dx * dx + dy * dy < (kSide / 2 - 4) * (kSide / 2 - 4) ? 255u : 0u;
    return alpha << 24 | static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y) << 8 | 0x40u;
}

// The sheet: sticker 0 plain (slot 4), sticker 1 lit (slots 0 and 1).
CStickerSheet& Sheet()
{
    static CStickerSheet* sheet = [] {
        auto* made = new CStickerSheet();
        for (int32_t slot : { 4, 0 }) {
            auto* image = new CImage(kSide, kSide);
            CImNav nav(image);
            for (int32_t y = 0; y < kSide; ++y)
                for (int32_t x = 0; x < kSide; ++x)
                    nav.PixelRow(y)[x] = Colour(x, y);
            (void)made->SetStickerImage(slot == 4 ? 0 : 1, slot, image); // a benchmark sheet of our own
        }
        auto* height = new CImage8(kSide, kSide);
        CImNav8 nav(height);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                nav.PixelRow(y)[x] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
        (void)made->SetStickerImage(1, 1, height);
        made->UpdateLargestSticker();
        for (int32_t i = 0; i < 2; ++i)
            (void)made->GetSticker(i)->Prepare();
        return made;
    }();
    return *sheet;
}

// The compositor whose lights shade the lit sticker, with a light map of our own.
const CPX3Renderer& Lights()
{
    static CPX3Renderer* renderer = [] {
        auto* made = new CPX3Renderer();
        (void)made->Init();
        auto* map = new CImage8(64, 64);
        CImNav8 nav(map);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                nav.PixelRow(y)[x] = static_cast<uint8_t>(x * 3 + y);
        made->SetLightMap(map); // kept for the process
        return made;
    }();
    return *renderer;
}

StickerRenderTarget Target(bool lit, StickerRenderScratch* scratch)
{
    StickerRenderTarget target;
    target.limit = vCRect { -2048, -2048, 4096, 4096 };
    target.compositor = lit ? &Lights() : nullptr;
    target.scratch = scratch;
    return target;
}

// Renders the instances, their work images kept from one to the next as the sticker gun keeps them
// between stamps; the rendered bytes of the last one in *bytes.
void RenderAll(float scale, bool lit, int64_t* bytes)
{
    StickerRenderScratch scratch;
    SStickerInstance instance;
    InitStickerPlacement(&instance.placement);
    instance.placement.nSheet = Sheet().Handle();
    instance.placement.nStickerIndex = lit ? 1 : 0;
    instance.placement.fSize = kSide;
    instance.placement.fScale = scale;
    instance.placement.fRotation = kTurn;
    instance.placement.nShadowColour = lit ? 0xA0000000u : 0u;
    for (int32_t i = 0; i < kInstances; ++i) {
        instance.placement.fX = 300.0f + static_cast<float>(i);
        instance.placement.fY = 300.0f;
        (void)RenderStickerInstance(&instance, 0, Target(lit, &scratch)); // timed only; the tests check the pixels
    }
    *bytes
        = instance.pRendered ? static_cast<int64_t>(instance.pRendered->Width()) * instance.pRendered->Height() * 4 : 0;
}

#if PX_BENCH_PIXMAN
// pixman: the same 256 x 256 picture (premultiplied) composited OVER a destination of the drawn bounds
// through a bilinear affine transform of the same scale and turn, kInstances times.
void PixmanAll(float scale)
{
    static std::vector<uint32_t> source = [] {
        std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const uint32_t p = Colour(x, y);
                pixels[static_cast<size_t>(y * kSide + x)] = (p >> 24) ? p : 0u;
            }
        return pixels;
    }();
    const double drawn = kSide * static_cast<double>(scale);
    const double angle = static_cast<double>(kTurn) * 2.0 * M_PI;
    const int32_t out
        = static_cast<int32_t>(std::ceil(drawn * (std::fabs(std::cos(angle)) + std::fabs(std::sin(angle))))) + 3;
    std::vector<uint32_t> destination(static_cast<size_t>(out) * out, 0);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, source.data(), kSide * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, out, out, destination.data(), out * 4);
    // Destination pixel p maps to source: S^-1 R^-1 (p - centre) + source centre.
    pixman_f_transform f;
    pixman_f_transform_init_translate(&f, -out / 2.0, -out / 2.0);
    pixman_f_transform_rotate(&f, nullptr, std::cos(-angle), std::sin(-angle));
    pixman_f_transform_scale(&f, nullptr, 1.0 / static_cast<double>(scale), 1.0 / static_cast<double>(scale));
    pixman_f_transform_translate(&f, nullptr, kSide / 2.0, kSide / 2.0);
    pixman_transform t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (int32_t i = 0; i < kInstances; ++i) {
        std::fill(destination.begin(), destination.end(), 0u);
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, out, out);
    }
    benchmark::DoNotOptimize(destination.data());
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
#endif

void BM_StickerRender(benchmark::State& state)
{
    g_fThreading = 0; // one thread, as the peer
    const float scale = static_cast<float>(state.range(0)) / 10.0f;
    const bool lit = state.range(1) != 0;
    std::vector<double> memcpyRatios, pixmanRatios;
    std::vector<uint8_t> from, to;
    for (auto _ : state) {
        int64_t bytes = 0;
        const double ours = SecondsOf([&] { RenderAll(scale, lit, &bytes); });
        from.assign(static_cast<size_t>(bytes), 1);
        to.assign(static_cast<size_t>(bytes), 0);
        const double copy = SecondsOf([&] {
            for (int32_t i = 0; i < kInstances; ++i)
                std::memcpy(to.data(), from.data(), from.size());
            benchmark::DoNotOptimize(to.data());
        });
        memcpyRatios.push_back(ours / std::max(copy, 1e-9));
#if PX_BENCH_PIXMAN
        const double peer = SecondsOf([&] { PixmanAll(scale); });
        pixmanRatios.push_back(ours / std::max(peer, 1e-9));
#endif
        state.SetIterationTime(ours);
    }
    state.counters["x memcpy"] = Median(memcpyRatios);
#if PX_BENCH_PIXMAN
    state.counters["x pixman"] = Median(pixmanRatios);
#endif
    state.SetLabel(lit ? "lit, shadowed" : "plain");
    g_fThreading = 1;
}
BENCHMARK(BM_StickerRender)
    ->ArgsProduct({ { 3, 10, 25 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The lit, shadowed sticker beside the plain one at the same scale: both in one process, in a shuffled
// order per round; "lit/plain" is the median of the per-round time ratios.
void BM_StickerLitBesidePlain(benchmark::State& state)
{
    g_fThreading = 0;
    const float scale = static_cast<float>(state.range(0)) / 10.0f;
    std::mt19937 order(3);
    std::vector<double> ratios;
    int64_t bytes = 0;
    for (auto _ : state) {
        const auto [lit, plain] = ShuffledRound(
            order, [&] { RenderAll(scale, true, &bytes); }, [&] { RenderAll(scale, false, &bytes); });
        ratios.push_back(lit / std::max(plain, 1e-9));
    }
    state.counters["lit/plain"] = Median(ratios);
    g_fThreading = 1;
}
BENCHMARK(BM_StickerLitBesidePlain)->Arg(3)->Arg(10)->Arg(25)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
