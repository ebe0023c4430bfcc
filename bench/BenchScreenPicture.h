#pragma once

// What the benchmarks of frames over the painting share: the painting-sized picture the main window's
// root shows, the window that shows it, and the percentiles of the frame times they report.

#include "BenchRequire.h"

#include <app/VantorMainViewBase.h>
#include <foundation/vCMemory.h>
#include <host/HostHeadless.h>
#include <imaging/CImage.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {

// A width x height picture of a fixed pattern (every pixel opaque), made with PXNew for a fill image.
inline CImage* MakeScreenPicture(int32_t width, int32_t height)
{
    auto* picture = PXNew<CImage>(width, height);
    BenchRequire(picture && picture->IsValid() ? 0 : 5, "the painting's picture");
    void* pixels = nullptr;
    BenchRequire(picture->LockPixels(&pixels), "the painting's pixels");
    for (int32_t y = 0; y < picture->Height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(
            static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * picture->GetRowBytes());
        for (int32_t x = 0; x < picture->Width(); ++x)
            row[x] = 0xFF000000u | static_cast<uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x ^ y) & 0xFF));
    }
    BenchRequire(picture->UnlockPixels(), "the painting's pixels");
    return picture;
}

// The headless tablet screen (scale 2), the main view controller over its root view, and the main
// window, whose root (a Root, made with PXNew) shows the painting-sized picture as its fill. The
// application's resources are read before.
template<typename Root> struct PictureWindow {
    template<typename App>
    explicit PictureWindow(App& app)
        : display(host::Screen::Tablet(2))
        , controller(&display.Loop(), display.GetScreen().Bounds())
    {
        display.RootView().AddSubview(controller.GetView());
        SetMainViewController(&controller);
        root = PXNew<Root>();
        CImage* picture = MakeScreenPicture(display.FrameWidth(), display.FrameHeight());
        root->SetFillImage(picture, 1);
        BenchRequire(app.CreateMainWindow(root, 0, 0), "main window");
    }

    host::HeadlessDisplay display;
    VantorMainViewBase controller;
    Root* root { nullptr };
};

// The value below which percent per cent of the values lie (0 for none).
inline double Percentile(std::vector<double> values, int percent)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() * static_cast<size_t>(percent) / 100];
}

// Frames timed each beside a plain copy of a frame's pixels (the memory-bandwidth floor a present
// stands on): each frame's time, its copy's time and their ratio, in milliseconds.
struct FrameTimes {
    explicit FrameTimes(size_t pixels)
        : from(pixels, 0xFF336699u)
        , to(pixels)
    {
    }
    template<typename Frame> void Time(Frame frame)
    {
        const auto start = std::chrono::steady_clock::now();
        frame();
        const auto middle = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), to.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        const auto end = std::chrono::steady_clock::now();
        const double f = std::chrono::duration<double, std::milli>(middle - start).count();
        const double c = std::chrono::duration<double, std::milli>(end - middle).count();
        frames.push_back(f);
        copies.push_back(c);
        ratios.push_back(c > 0.0 ? f / c : 0.0);
    }
    // The counters p50_ms, p99_ms, copy_p99_ms and ratio_p50.
    void Report(benchmark::State& state) const
    {
        state.counters["p50_ms"] = Percentile(frames, 50);
        state.counters["p99_ms"] = Percentile(frames, 99);
        state.counters["copy_p99_ms"] = Percentile(copies, 99);
        state.counters["ratio_p50"] = Percentile(ratios, 50);
    }

    std::vector<uint32_t> from;
    std::vector<uint32_t> to;
    std::vector<double> frames;
    std::vector<double> copies;
    std::vector<double> ratios;
};

} // namespace bench
