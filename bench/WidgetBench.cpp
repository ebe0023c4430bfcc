// Widget benchmarks; figures only, nothing is asserted.
// - PointerMoveDispatch: pointer-move dispatch through a widget tree of 200 widgets (a root and 20
//   panels of 9 buttons, the last panel with 8), 10,000 moves per iteration spread over the root. The "events"
//   counter is a rate: pointer moves dispatched per second.
// - FullRedraw: a 2048 x 1536 backdrop with 50 colour widgets redrawn whole (the background, then every
//   widget through the occlusion-aware walk) per iteration. The "MPix" counter is a rate: backdrop
//   pixels redrawn per second, in millions. The argument picks the background: 0 a plain colour, 1 a
//   linear gradient.
#include <bench/BenchBackdrop.h>
#include <bench/BenchRequire.h>

#include <widgets/CBackdrop.h>
#include <widgets/CCoWidget.h>
#include <widgets/CWidget.h>

#include <foundation/vCMemory.h>
#include <imaging/CGradient.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kMoves = 10000;

int32_t CountMove(void* context, CWidget*, intptr_t*, vCPoint)
{
    ++*static_cast<int64_t*>(context);
    return 0;
}

CWidget* NewWidget(CWidget* parent, int32_t x, int32_t y, int32_t w, int32_t h)
{
    CWidget* widget = PXNew<CWidget>();
    BenchRequire(widget->SetPosition(x, y, 0), "widget position");
    BenchRequire(widget->SetSize(w, h, 0), "widget size");
    BenchRequire(widget->SetVisible(1, 0), "show the widget");
    widget->SetOpctFlag(1);
    widget->AddMessageMask(CWidget::kMaskPointerMove, 0);
    if (parent)
        BenchRequire(parent->AddChild(widget, 0), "add the widget");
    return widget;
}

// 1 root + 20 panels + 19 x 9 buttons + 8 in the last panel = 200 widgets.
CWidget* BuildTree(int64_t* hits)
{
    CWidget* root = NewWidget(nullptr, 0, 0, 1000, 800);
    int32_t count = 1;
    for (int32_t p = 0; count < 200; ++p) {
        CWidget* panel = NewWidget(root, (p % 5) * 200, (p / 5) * 160, 190, 150);
        ++count;
        for (int32_t b = 0; b < 9 && count < 200; ++b) {
            CWidget* button = NewWidget(panel, (b % 3) * 62, (b / 3) * 50, 60, 48);
            button->Hooks().SetMouseMoveHook(CountMove, hits);
            ++count;
        }
    }
    return root;
}

void PointerMoveDispatch(benchmark::State& state)
{
    int64_t hits = 0;
    CWidget* root = BuildTree(&hits);
    // A fixed walk over the root: a small linear congruential sequence, so every run sees the same points.
    std::vector<vCPoint> points(kMoves);
    uint32_t seed = 12345;
    for (vCPoint& p : points) {
        seed = seed * 1664525u + 1013904223u;
        p.x = static_cast<int32_t>((seed >> 8) % 1000);
        seed = seed * 1664525u + 1013904223u;
        p.y = static_cast<int32_t>((seed >> 8) % 800);
    }
    for (auto _ : state) {
        for (const vCPoint& p : points) {
            intptr_t handled = 0;
            benchmark::DoNotOptimize(root->DispatchMouseMove(&handled, p));
        }
    }
    state.counters["events"] = benchmark::Counter(
        static_cast<double>(kMoves) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["widgets"] = root->CountWidgets();
    benchmark::DoNotOptimize(hits);
    PXDelete(root);
}

void FullRedraw(benchmark::State& state)
{
    bench::TimeFullRedraw(state, [&](CBackdrop& backdrop) {
        if (state.range(0) == 1) {
            backdrop.SetGradient(PXNew<CGradient>(0xFF203050u, 0xFFE0C090u));
            backdrop.SetGradientAngle(0.125f);
        }
        bench::AddColourWidgets(backdrop, [](CCoWidget*) {});
    });
}

} // namespace

BENCHMARK(PointerMoveDispatch)->Unit(benchmark::kMillisecond);
BENCHMARK(FullRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
