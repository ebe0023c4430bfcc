// Widget effect benchmarks; figures only, nothing is asserted.
// - FullRedrawWithEffects: the 2048 x 1536 backdrop of WidgetBench's FullRedraw (a plain colour
//   background, 50 colour widgets in a 10 x 5 grid of overlapping 220 x 300 cells, every third one half
//   transparent), each widget now carrying a drop shadow (radius 7, offset 8, 8) under it and a border
//   over it, redrawn whole per iteration. The "MPix" counter is a rate: backdrop pixels redrawn per
//   second, in millions; compare it with FullRedraw/0 of WidgetBench.
// - ShadowRender and GlowRender: one 220 x 300 widget's shadow or glow drawn whole into a 320 x 400
//   image per iteration, rectangle (profile) form; "MPix" counts the effect's bounds.
#include <bench/BenchBackdrop.h>
#include <bench/BenchRequire.h>

#include <widgets/CBackdrop.h>
#include <widgets/CCoWidget.h>
#include <widgets/CWidgetEffectBorder.h>
#include <widgets/CWidgetEffectGlow.h>
#include <widgets/CWidgetEffectShadow.h>

#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void FullRedrawWithEffects(benchmark::State& state)
{
    bench::TimeFullRedraw(state, [](CBackdrop& backdrop) {
        bench::AddColourWidgets(backdrop, [](CCoWidget* widget) {
            BenchRequire(widget->AttachUnderEffect(PXNew<CWidgetEffectShadow>(), 0, 0), "attach the shadow");
            BenchRequire(widget->AttachOverEffect(PXNew<CWidgetEffectBorder>(), 0, 0), "attach the border");
        });
    });
}

template<class Effect> void EffectRender(benchmark::State& state)
{
    CCoWidget owner;
    BenchRequire(owner.SetSize(220, 300, 0), "owner size");
    Effect* effect = PXNew<Effect>();
    BenchRequire(owner.AttachUnderEffect(effect, 0, 0), "attach the effect");
    const vCRect bounds = effect->GetBounds();
    CImage target(320, 400);
    const uint32_t grey = 0xFF808080u;
    target.SetOrigin({ 50, 50 });
    for (auto _ : state) {
        {
            target.SetOrigin({ 0, 0 });
            CImNav nav(&target);
            nav.Fill(&grey);
        }
        target.SetOrigin({ 50, 50 });
        benchmark::DoNotOptimize(effect->Render(bounds, &target, 200));
    }
    const double pixels = static_cast<double>(bounds.right - bounds.left) * (bounds.bottom - bounds.top);
    state.counters["MPix"]
        = benchmark::Counter(pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void ShadowRender(benchmark::State& state)
{
    EffectRender<CWidgetEffectShadow>(state);
}

void GlowRender(benchmark::State& state)
{
    EffectRender<CWidgetEffectGlow>(state);
}

} // namespace

BENCHMARK(FullRedrawWithEffects)->Unit(benchmark::kMillisecond);
BENCHMARK(ShadowRender)->Unit(benchmark::kMicrosecond);
BENCHMARK(GlowRender)->Unit(benchmark::kMicrosecond);
