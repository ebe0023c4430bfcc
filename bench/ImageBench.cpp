// Navigator fill and copy over 32-bit images: the library's CopyNav and CopyImage beside hand-written
// loops and a plain memcpy of the same bytes. The MPix counter
// is a rate: million pixels per second (shown with a k for thousands). Figures only; nothing is asserted.
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/ImageCopy.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void ReportPixels(benchmark::State& state, int64_t side)
{
    const double pixels = static_cast<double>(side) * static_cast<double>(side);
    state.counters["MPix"]
        = benchmark::Counter(pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * side * side * 4);
}

// Times copy(source, destination) between two side x side 32-bit images, the source filled with one
// colour, memory clobbered after each copy.
template<typename Copy> void TimeImageCopy(benchmark::State& state, Copy copy)
{
    const int32_t side = static_cast<int32_t>(state.range(0));
    CImage source(side, side);
    CImage destination(side, side);
    uint32_t colour = 0xFF336699;
    CImNav(&source).Fill(&colour);
    for (auto _ : state) {
        copy(source, destination);
        benchmark::ClobberMemory();
    }
    ReportPixels(state, side);
}

void NavigatorFill(benchmark::State& state)
{
    const int32_t side = static_cast<int32_t>(state.range(0));
    CImage image(side, side);
    uint32_t colour = 0x80402010;
    for (auto _ : state) {
        CImNav nav(&image);
        nav.Fill(&colour);
        benchmark::DoNotOptimize(nav.Pixels());
        benchmark::ClobberMemory();
        ++colour;
    }
    ReportPixels(state, side);
}

// Row by row through two navigators, pixel words copied by the loop itself.
void NavigatorCopy(benchmark::State& state)
{
    TimeImageCopy(state, [](CImage& source, CImage& destination) {
        CImNav from(&source);
        CImNav to(&destination);
        for (int32_t y = 0; y < from.Height(); ++y) {
            const uint32_t* in = from.PixelRow(y);
            uint32_t* out = to.PixelRow(y);
            for (int32_t x = 0; x < from.Width(); ++x)
                out[x] = in[x];
        }
        benchmark::DoNotOptimize(to.Pixels());
    });
}

// Row by row through two navigators, each row one memcpy.
void NavigatorCopyRows(benchmark::State& state)
{
    TimeImageCopy(state, [](CImage& source, CImage& destination) {
        CImNav from(&source);
        CImNav to(&destination);
        const size_t rowBytes = static_cast<size_t>(from.Width()) * 4;
        for (int32_t y = 0; y < from.Height(); ++y)
            std::memcpy(to.PixelRow(y), from.PixelRow(y), rowBytes);
        benchmark::DoNotOptimize(to.Pixels());
    });
}

// The library's navigator copy, CopyNav, between two 32-bit navigators.
void LibraryCopyNav(benchmark::State& state)
{
    TimeImageCopy(state, [](CImage& source, CImage& destination) {
        CImNav from(&source);
        CImNav to(&destination);
        benchmark::DoNotOptimize(CopyNav(&to, &from));
    });
}

// The library's whole-image copy, CopyImage.
void LibraryCopyImage(benchmark::State& state)
{
    TimeImageCopy(
        state, [](CImage& source, CImage& destination) { benchmark::DoNotOptimize(CopyImage(&destination, &source)); });
}

// The same bytes as one memcpy, the ceiling for a copy.
void MemcpySameBytes(benchmark::State& state)
{
    const int64_t side = state.range(0);
    std::vector<uint32_t> source(static_cast<size_t>(side * side), 0xFF336699);
    std::vector<uint32_t> destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    ReportPixels(state, side);
}

} // namespace

BENCHMARK(NavigatorFill)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(NavigatorCopy)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(NavigatorCopyRows)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(LibraryCopyNav)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(LibraryCopyImage)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(MemcpySameBytes)->Arg(256)->Arg(1024)->Arg(4096);
