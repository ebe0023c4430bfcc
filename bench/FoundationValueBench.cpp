#include <foundation/vCArray.h>
#include <foundation/vCString.h>

#include <benchmark/benchmark.h>

#include <string>

// Figures for the value types every subsystem leans on: string assignment into a reused buffer and
// into a fresh one, appending, and array growth by the automatic step.

static void StringAssignReused(benchmark::State& state)
{
    std::u16string source(static_cast<size_t>(state.range(0)), u'a');
    vCString target;
    for (auto _ : state) {
        target = source.c_str();
        benchmark::DoNotOptimize(target.Buffer());
    }
}
BENCHMARK(StringAssignReused)->Arg(8)->Arg(64)->Arg(1024);

static void StringAssignFresh(benchmark::State& state)
{
    std::u16string source(static_cast<size_t>(state.range(0)), u'a');
    for (auto _ : state) {
        vCString target(source.c_str());
        benchmark::DoNotOptimize(target.Buffer());
    }
}
BENCHMARK(StringAssignFresh)->Arg(8)->Arg(64)->Arg(1024);

static void StringCopy(benchmark::State& state)
{
    std::u16string text(static_cast<size_t>(state.range(0)), u'a');
    const vCString source(text.c_str());
    vCString target;
    for (auto _ : state) {
        target = source;
        benchmark::DoNotOptimize(target.Buffer());
    }
}
BENCHMARK(StringCopy)->Arg(8)->Arg(1024);

// Builds a string of n characters by appending pieces of four.
static void StringAppend(benchmark::State& state)
{
    const vCString piece(u"abcd");
    for (auto _ : state) {
        vCString s;
        for (int64_t i = 0; i < state.range(0); i += 4)
            s += piece;
        benchmark::DoNotOptimize(s.Buffer());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(StringAppend)->Arg(64)->Arg(4096);

static void StringAppendInteger(benchmark::State& state)
{
    for (auto _ : state) {
        vCString s;
        for (int32_t i = 0; i < 100; ++i)
            s.AppendInteger(i * 7919);
        benchmark::DoNotOptimize(s.Buffer());
    }
}
BENCHMARK(StringAppendInteger);

static void ArrayGrowInts(benchmark::State& state)
{
    for (auto _ : state) {
        vCArray<int32_t> a;
        for (int32_t i = 0; i < state.range(0); ++i)
            (void)a.Add(i); // the figure is the cost of growing; memory is not what is measured
        benchmark::DoNotOptimize(a.GetData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ArrayGrowInts)->Arg(100)->Arg(10000)->Arg(1000000);

static void ArrayGrowStrings(benchmark::State& state)
{
    const vCString value(u"element");
    for (auto _ : state) {
        vCArray<vCString> a;
        for (int32_t i = 0; i < state.range(0); ++i)
            (void)a.Add(value); // the figure is the cost of growing; memory is not what is measured
        benchmark::DoNotOptimize(a.GetData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ArrayGrowStrings)->Arg(100)->Arg(10000);
