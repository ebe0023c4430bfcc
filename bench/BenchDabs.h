#pragma once

// What the dab benchmarks share: the radius and pool arguments they run over, the thread settings of a
// run, the backbone answering the brushes' colour, the head placed for one dab, and the sweep of dab
// centres along the rows of a layer.

#include <foundation/CThreadPool.h>
#include <foundation/vCCmdTarget.h>
#include <resources/ResourceIds.h>
#include <tools/CHeadState.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <thread>

namespace bench {

// Dabs of radius 8, 32 and 128, each on one thread (pool 0) and on the pool (pool 1), timed in real
// time since the pool's work runs on other threads.
inline void DabRadiusAndPoolArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "radius", "pool" });
    for (int64_t radius : { 8, 32, 128 })
        for (int64_t pool : { 0, 1 })
            b->Args({ radius, pool });
    b->UseRealTime();
}

// The rounds beside a peer: radius 8, 32 and 128, nine rounds each, timed in real time in milliseconds
// (each round times every side itself).
inline void BesidePeerRadiusArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "radius" });
    for (int64_t radius : { 8, 32, 128 })
        b->Arg(radius);
    b->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);
}

// Dabs of every kind from 0 to kinds - 1 (the first argument, named kindName), each at radius 8, 32
// and 128, on one thread (pool 0) and, when pools, on the pool (pool 1); timed in real time.
inline void KindRadiusAndPoolArguments(
    benchmark::internal::Benchmark* b, const char* kindName, int64_t kinds, bool pools = true)
{
    b->ArgNames({ kindName, "radius", "pool" });
    for (int64_t kind = 0; kind < kinds; ++kind)
        for (int64_t radius : { 8, 32, 128 })
            for (int64_t pool = 0; pool <= (pools ? 1 : 0); ++pool)
                b->Args({ kind, radius, pool });
    b->UseRealTime();
}

// On the pool: the threading switch on and a worker per core (at least 2); else one thread. The app's
// pool of 20 threads lives as long as the program.
inline void UseDabPool(bool pool)
{
    static CThreadPool threadPool(20);
    CThreadPool::SetAppPool(&threadPool);
    g_fThreading = pool ? 1 : 0;
    g_nWorkerCount = pool ? static_cast<int32_t>(std::max(2u, std::thread::hardware_concurrency())) : 1;
}

// The backbone as the brushes ask it: an opaque colour and no metal.
class ColourTarget : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t) override
    {
        if (id == ResourceIds::kMsgForegroundColour && data) {
            float* colour = reinterpret_cast<float*>(data);
            colour[0] = 0.7f;
            colour[1] = 0.3f;
            colour[2] = 0.1f;
            colour[6] = 1.0f;
        }
        return 0;
    }
};

// A dab benchmark's world for its run: the pool setting and the backbone answering the colour, put back
// (threading on, no backbone) at its end.
struct DabWorld {
    explicit DabWorld(bool pool)
    {
        UseDabPool(pool);
        SetBackboneTarget(&colour);
    }
    ~DabWorld()
    {
        SetBackboneTarget(nullptr);
        g_fThreading = 1;
    }
    DabWorld(const DabWorld&) = delete;
    DabWorld& operator=(const DabWorld&) = delete;
    ColourTarget colour;
};

// The head of one dab moving right: a vertical edge from y - h to y + h at x, the previous one step to
// the left, the sample at (x, y), the normal down the rows and both directions along +x.
inline void PlaceVerticalHead(CHeadState& prevHead, CHeadState& curHead, float x, float y, float h, float step)
{
    const float prev[4] = { x - step, y - h, x - step, y + h };
    const float cur[4] = { x, y - h, x, y + h };
    std::copy(prev, prev + 4, prevHead.edge);
    std::copy(cur, cur + 4, curHead.edge);
    curHead.sample.x = x;
    curHead.sample.y = y;
    curHead.normal[0] = 0;
    curHead.normal[1] = 1;
    curHead.direction[0] = 1;
    curHead.direction[1] = 0;
    prevHead.direction[0] = 1;
    prevHead.direction[1] = 0;
}

// Dab centres swept along the rows of a layer width wide: step to the right until the dab would pass
// the right edge, then from the left again, 2 radius rows lower (back to row 300 below row 1200).
struct DabSweep {
    void Next()
    {
        x += step;
        if (x > width - radius) {
            x = radius;
            y = y > 1200 ? 300 : y + 2 * radius;
        }
    }

    float width;
    float radius;
    float step;
    float x;
    float y;
};

// Dabs per second and dab-area MPix/s of count dabs of the radius.
inline void SetDabCounters(benchmark::State& state, int64_t count, float radius)
{
    const double r = static_cast<double>(radius);
    const double n = static_cast<double>(count);
    state.counters["dabs/s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["dab MPix/s"] = benchmark::Counter(n * 3.14159265358979 * r * r / 1e6, benchmark::Counter::kIsRate);
}

// Times the dabs of a tool (anything with Spacing() and Dab(target, x, y)) swept over a layer width wide
// for as long as the benchmark runs, and sets the dab counters.
template<typename Dabs, typename Target>
void TimeDabSweep(benchmark::State& state, Dabs& dabs, Target* target, float width, float radius)
{
    DabSweep sweep { width, radius, dabs.Spacing(), radius, 300 };
    int64_t count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dabs.Dab(target, sweep.x, sweep.y));
        ++count;
        sweep.Next();
    }
    SetDabCounters(state, count, radius);
}

} // namespace bench
