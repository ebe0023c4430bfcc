// Throughput of the memory stream's typed writes and reads, the pattern of every chunk writer and
// reader: many small values in a row. Reported in bytes per second.
#include <bench/BenchRequire.h>
#include <foundation/vCMemFile.h>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Times runs of small typed values going into and out of a memory stream, as plain 32-bit values
// and as tag, size and float records. The write cases build a new stream in each iteration, so its
// construction and destruction count in the figure. The read cases fill one stream before timing
// starts, then rewind and drain it in each iteration.
constexpr int64_t kValueCount = 1 << 16;

void WriteLongs(benchmark::State& state)
{
    for (auto _ : state) {
        vCMemFile stream;
        for (int64_t i = 0; i < kValueCount; ++i)
            benchmark::DoNotOptimize(stream.WriteLong(static_cast<int32_t>(i)));
        benchmark::DoNotOptimize(stream.GetSize());
    }
    // 65536 values of 4 bytes make 262144 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * kValueCount * 4);
}
BENCHMARK(WriteLongs);

void WriteMixed(benchmark::State& state)
{
    // One chunk header and a float payload per step: 4 + 8 + 4 bytes.
    for (auto _ : state) {
        vCMemFile stream;
        for (int64_t i = 0; i < kValueCount; ++i) {
            benchmark::DoNotOptimize(stream.WriteLong('lght'));
            benchmark::DoNotOptimize(stream.WriteInt64(4));
            benchmark::DoNotOptimize(stream.WriteFloat(static_cast<float>(i)));
        }
        benchmark::DoNotOptimize(stream.GetSize());
    }
    // The 16 must match the three writes of a step; 65536 steps give 1048576 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * kValueCount * 16);
}
BENCHMARK(WriteMixed);

void ReadLongs(benchmark::State& state)
{
    vCMemFile stream;
    for (int64_t i = 0; i < kValueCount; ++i)
        BenchRequire(stream.WriteLong(static_cast<int32_t>(i)), "values to read");
    for (auto _ : state) {
        // Without the rewind, later iterations would start at the end and read nothing, yet still
        // be credited with the full byte count.
        BenchRequire(stream.Rewind(), "rewind");
        int32_t value = 0;
        int64_t sum = 0;
        // No count bounds this loop: the first nonzero result ends it.
        while (stream.ReadLong(&value) == 0)
            sum += value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kValueCount * 4);
}
BENCHMARK(ReadLongs);

void ReadMixed(benchmark::State& state)
{
    vCMemFile stream;
    for (int64_t i = 0; i < kValueCount; ++i) {
        BenchRequire(stream.WriteLong('lght'), "chunk tag");
        BenchRequire(stream.WriteInt64(4), "chunk size");
        BenchRequire(stream.WriteFloat(static_cast<float>(i)), "chunk payload");
    }
    for (auto _ : state) {
        BenchRequire(stream.Rewind(), "rewind");
        int32_t tag = 0;
        int64_t size = 0;
        float value = 0;
        float sum = 0;
        // The reads must keep the order of the writes; && stops at the first one that fails, so a
        // partial record never reaches the sum.
        while (stream.ReadLong(&tag) == 0 && stream.ReadInt64(&size) == 0 && stream.ReadFloat(&value) == 0)
            sum += value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kValueCount * 16);
}
BENCHMARK(ReadMixed);

} // namespace
