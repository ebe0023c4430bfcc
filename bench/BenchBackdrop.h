#pragma once

// The backdrop the widget benchmarks redraw: 2048 x 1536, 50 colour widgets in a 10 x 5 grid of
// 220 x 300 cells that overlap their neighbours by 20 pixels, every third one half transparent (drawn
// through the pixel writer), the rest opaque (filled). Shared so that WidgetBench's FullRedraw and
// WidgetEffectBench's FullRedrawWithEffects time the same scene.

#include <bench/BenchRequire.h>
#include <widgets/CBackdrop.h>
#include <widgets/CCoWidget.h>

#include <foundation/vCMemory.h>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

constexpr int32_t kBackdropWidth = 2048;
constexpr int32_t kBackdropHeight = 1536;

// Adds the 50 colour widgets; decorate(widget) runs on each once it is a child of the backdrop.
template<typename Decorate> void AddColourWidgets(CBackdrop& backdrop, Decorate decorate)
{
    for (int32_t i = 0; i < 50; ++i) {
        CCoWidget* widget = PXNew<CCoWidget>();
        BenchRequire(widget->SetPosition((i % 10) * 200 + 12, (i / 10) * 300 + 16, 0), "widget position");
        BenchRequire(widget->SetSize(220, 300, 0), "widget size");
        uint32_t rgb = (static_cast<uint32_t>(i) * 0x0A1B2Cu) & 0x00FFFFFFu;
        widget->SetColour((i % 3 == 0 ? 0x80000000u : 0xFF000000u) | rgb, 0);
        BenchRequire(widget->SetVisible(1, 0), "show the widget");
        BenchRequire(backdrop.AddChild(widget, 0), "add the widget");
        decorate(widget);
    }
}

// Times whole redraws of a backdrop that fill(backdrop) has set up, drawing enabled. The "MPix" counter
// is a rate: backdrop pixels redrawn per second, in millions; "widgets" counts the backdrop's children.
template<typename Fill> void TimeFullRedraw(benchmark::State& state, Fill fill)
{
    CBackdrop backdrop;
    if (backdrop.SetSize(kBackdropWidth, kBackdropHeight, 0)) {
        state.SkipWithError("no offscreen image");
        return;
    }
    backdrop.EnableDrawing();
    fill(backdrop);
    const vCRect all { 0, 0, kBackdropWidth, kBackdropHeight };
    for (auto _ : state) {
        benchmark::DoNotOptimize(backdrop.InvalidateRect(all, 0));
        benchmark::DoNotOptimize(backdrop.Update());
    }
    const double pixels = static_cast<double>(kBackdropWidth) * kBackdropHeight;
    state.counters["MPix"]
        = benchmark::Counter(pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.counters["widgets"] = backdrop.CountWidgets() - 1;
    benchmark::DoNotOptimize(backdrop.GetPixelAt({ 1, 1 }));
}

} // namespace bench
