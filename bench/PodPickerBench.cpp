// The pod colour picker redrawing itself at scale 2 (the 1024 x 768 point screen, 2048 x 1536 pixels):
//   BM_PodPickerFullRedraw: its colour ring and colour area drawn again (mode 2: the hue circle and the
//     lightness/saturation area at the current hue), as when the pane shows or the mode changes;
//   BM_PodPickerColourChange: the current colour changes (the hue moves on each round) and the pane answers
//     as it does to the backbone's notice: the area redrawn (the ring does not depend on the colour), the
//     markers placed and the pane's widgets drawn into its window;
//   BM_PodPickerColourChangeBySection: the same work in its three sections, each timed: area_ms (the
//     area's pixels computed), markers_ms (the markers placed) and window_ms (the window's dirty pixels
//     drawn again from the widget tree);
//   BM_PodPickerRingDrag: a finger dragged back and forth along the middle of the ring on the headless
//     screen, with the interface manager's sample magnifier following it: each move timed from the
//     finger's event to the presented frame (through the screen's view, the pane's window, the ring's
//     control, the magnifier's redraw and the screen's present). Counters p50_ms and p99_ms of the moves,
//     copy_p99_ms of a plain copy of a frame's pixels timed beside each move, and ratio_p50 (each move over
//     its copy); then 60 short drags whose lifts commit the colour, each lift timed to its presented frame
//     (the area drawn again for the new hue): lift_p50_ms and lift_p99_ms. The goal: p99 under 8 ms.
// Beside each redraw, in the same loop and in shuffled order, a plain fill of as many 32-bit pixels as the
// work writes: the memory-bandwidth floor (pixman_fill when configured with -DPX_BENCH_PEERS=ON and
// libpixman-1-dev present, else std::fill). Counters: ours_ms and fill_ms (medians of the rounds) and
// ratio (the median of each round's ours over fill). The goal: a colour change under 2 ms and within 4x
// the fill. Figures only; nothing is asserted.
// The pane's layout comes from the compiled bundle: run with PINXORA_BUNDLE set to the build folder (the
// release build's, e.g. build/release).
#include "BenchBundleApp.h"
#include "BenchRequire.h"
#include "BenchRounds.h"
#include "BenchScreenPicture.h"

#include <app/CMacWindow.h>
#include <app/VantorMainViewBase.h>
#include <foundation/vCMemory.h>
#include <host/HostHeadless.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/panels/CPX3ColourPickerSupport.h>
#include <ui/panels/CPX3PanelsFactory.h>
#include <ui/panels/CPX3PodColourPicker.h>
#include <widgets/CBackdrop.h>
#include <widgets/CImWidget.h>

#include <benchmark/benchmark.h>

#if PX_BENCH_PIXMAN
#include <pixman.h>
#endif

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// The backbone as the picker asks it: the current colour, whose hue the benchmark moves. A new record
// the picker commits becomes the colour and is announced to the listener, as the backbone announces it.
class ColourSource : public vCCmdTarget {
public:
    ColourSource() { SetBackboneTarget(this); }
    ~ColourSource() override { SetBackboneTarget(nullptr); }
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t set) override
    {
        if (!data)
            return 0;
        if (set) {
            if (id == ResourceIds::kMsgColourRecord) {
                record = *reinterpret_cast<const ColourPicker::SCurrentColour*>(data);
                if (listener)
                    (void)listener->OnMessage(
                        ResourceIds::kMsgForegroundChanged, 0, reinterpret_cast<PXMsgWord>(&record), 0, 1);
            }
            return 0;
        }
        if (id == ColourPicker::kMsgColourHLS) {
            auto* hls = reinterpret_cast<float*>(data);
            hls[0] = record.colour.H;
            hls[1] = record.colour.L;
            hls[2] = record.colour.S;
        } else if (id == ResourceIds::kMsgColourRecord) {
            *reinterpret_cast<ColourPicker::SCurrentColour*>(data) = record;
        }
        return 0;
    }
    void NextHue()
    {
        record.colour.H = record.colour.H >= 0.99f ? 0.0f : record.colour.H + 0.01f;
        ColourPicker::SetRGBFromHLS(record.colour);
    }
    ColourPicker::SCurrentColour record { 0, { 0.0f, 0.0f, 0.0f, 0.3f, 0.5f, 0.8f, 1.0f }, {}, 0.0f };
    vCCmdTarget* listener { nullptr };
};

// The floor: n opaque pixels written.
class Fill {
public:
    explicit Fill(size_t pixels)
        : m_pixels(pixels)
    {
    }
    void operator()()
    {
        m_colour = m_colour == 0xFF102030u ? 0xFF302010u : 0xFF102030u;
#if PX_BENCH_PIXMAN
        pixman_fill(m_pixels.data(), static_cast<int>(m_pixels.size()), 32, 0, 0, static_cast<int>(m_pixels.size()), 1,
            m_colour);
#else
        std::fill(m_pixels.begin(), m_pixels.end(), m_colour);
#endif
        benchmark::DoNotOptimize(m_pixels.data());
        benchmark::ClobberMemory();
    }

private:
    std::vector<uint32_t> m_pixels;
    uint32_t m_colour { 0xFF102030u };
};

// The screen, the main window and the pod picker in mode 2 at scale 2.
struct Scene {
    Scene()
        : display(host::Screen::Tablet(2))
        , controller(&display.Loop(), display.GetScreen().Bounds())
    {
        BenchRequire(app.InitResources(), "the bundle's resources (set PINXORA_BUNDLE)");
        display.RootView().AddSubview(controller.GetView());
        SetMainViewController(&controller);
        auto* root = PXNew<CBackdrop>();
        BenchRequire(app.CreateMainWindow(root, 0, 0), "main window");
        // The interface manager gives the ring's drags their sample magnifier.
        manager.Panes().SetPaneFactory(&factory);
        pane = std::make_unique<CPX3PodColourPicker>(&manager);
        pane->SetRetireWhenHidden(0);
        BenchRequire(pane->CreatePane(nullptr, 0, 0, 0), "the pod picker (is PINXORA_BUNDLE set?)");
        BenchRequire(pane->SetPickerMode(2, 0), "mode 2");
        BenchRequire(pane->Show(0, 1, 0, 0, nullptr), "show");
        BenchRequire(pane->GetRing() && pane->GetArea() ? 0 : 1, "ring and area");
        colour.listener = pane.get();
    }
    ~Scene()
    {
        colour.listener = nullptr;
        (void)pane->Hide(0, 0, 0, 0);
        pane.reset();
        manager.Shutdown();
        manager.Panes().SetPaneFactory(nullptr);
        if (CMacWindow* main = GetMainWindow())
            (void)main->Close();
        SetMainViewController(nullptr);
    }
    size_t RingPixels() const
    {
        return static_cast<size_t>(pane->GetRing()->GetWidth()) * pane->GetRing()->GetHeight();
    }
    size_t AreaPixels() const
    {
        return static_cast<size_t>(pane->GetArea()->GetWidth()) * pane->GetArea()->GetHeight();
    }

    BenchBundleApp app;
    ColourSource colour;
    host::HeadlessDisplay display;
    VantorMainViewBase controller;
    CPX3PanelsFactory factory;
    CPX3UIManager manager;
    std::unique_ptr<CPX3PodColourPicker> pane;
};

template<typename Work> void Rounds(benchmark::State& state, Work&& ours, Fill& fill)
{
    std::mt19937 order(20261215);
    std::vector<double> oursMs;
    std::vector<double> fillMs;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto [a, b] = ShuffledRound(order, ours, fill);
        oursMs.push_back(a * 1000.0);
        fillMs.push_back(b * 1000.0);
        ratios.push_back(b > 0.0 ? a / b : 0.0);
    }
    state.counters["ours_ms"] = Median(oursMs);
    state.counters["fill_ms"] = Median(fillMs);
    state.counters["ratio"] = Median(ratios);
}

void BM_PodPickerFullRedraw(benchmark::State& state)
{
    Scene scene;
    Fill fill(scene.RingPixels() + scene.AreaPixels());
    state.counters["pixels"] = static_cast<double>(scene.RingPixels() + scene.AreaPixels());
    Rounds(
        state,
        [&] {
            benchmark::DoNotOptimize(scene.pane->DrawRing(0));
            benchmark::DoNotOptimize(scene.pane->DrawArea(0));
        },
        fill);
}

void BM_PodPickerColourChange(benchmark::State& state)
{
    Scene scene;
    Fill fill(scene.AreaPixels());
    state.counters["pixels"] = static_cast<double>(scene.AreaPixels());
    Rounds(
        state,
        [&] {
            scene.colour.NextHue();
            benchmark::DoNotOptimize(scene.pane->OnMessage(
                ResourceIds::kMsgForegroundChanged, 0, reinterpret_cast<PXMsgWord>(&scene.colour.record), 0, 1));
        },
        fill);
}

void BM_PodPickerColourChangeBySection(benchmark::State& state)
{
    Scene scene;
    std::vector<double> area;
    std::vector<double> markers;
    std::vector<double> window;
    for (auto _ : state) {
        scene.colour.NextHue();
        area.push_back(SecondsOf([&] { benchmark::DoNotOptimize(scene.pane->DrawArea(0)); }) * 1000.0);
        markers.push_back(SecondsOf([&] { benchmark::DoNotOptimize(scene.pane->PlaceMarkers(0)); }) * 1000.0);
        window.push_back(SecondsOf([&] { benchmark::DoNotOptimize(scene.pane->GetLayout()->Update()); }) * 1000.0);
    }
    state.counters["area_ms"] = Median(area);
    state.counters["markers_ms"] = Median(markers);
    state.counters["window_ms"] = Median(window);
}

void BM_PodPickerRingDrag(benchmark::State& state)
{
    Scene scene;
    scene.display.Present();
    // Screen points on the middle of the ring's band, by the angle above its bottom edge.
    const double s = scene.display.GetScreen().scale;
    vCPoint corner { 0, 0 };
    scene.pane->GetRing()->LocalToWindow(corner);
    const double w = scene.pane->GetRing()->GetWidth();
    const double band = w - (w - std::round(214.0 * s)) / 2.0;
    auto at = [&](double degrees) {
        const double a = degrees * std::numbers::pi / 180.0;
        return host::Point { static_cast<float>((corner.x + w - 1.0 - band * std::cos(a)) / s),
            static_cast<float>((corner.y + w - 1.0 - band * std::sin(a)) / s) };
    };
    // The press becomes a drag once the finger is held (the view's decision), and the magnifier shows.
    scene.display.Down(1, at(10));
    scene.display.AdvanceTime(0.2);
    scene.display.Present();
    CPX3Pane* magnifier = scene.manager.Panes().GetPane(150500, nullptr, 0, 0);
    BenchRequire(magnifier && magnifier->IsShown() ? 0 : 1, "the sample magnifier shown by the press on the ring");
    bench::FrameTimes times(static_cast<size_t>(scene.display.FrameWidth()) * scene.display.FrameHeight());
    double degrees = 10.0;
    double step = 0.5;
    for (auto _ : state) {
        degrees += step;
        if (degrees >= 80.0 || degrees <= 10.0)
            step = -step;
        const host::Point p = at(degrees);
        times.Time([&] {
            scene.display.Move(1, p);
            benchmark::DoNotOptimize(scene.display.Present());
        });
    }
    scene.display.Up(1, at(degrees));
    times.Report(state);
    // The lift commits the colour under the finger: the area is drawn again for its hue (mode 2) and the
    // markers move. Drags of a few points, each lift timed to its presented frame.
    std::vector<double> lifts;
    for (int i = 0; i < 60; ++i) {
        const double from = 15.0 + i;
        scene.display.Down(2, at(from));
        scene.display.Move(2, at(from + 4.0));
        scene.display.Present();
        lifts.push_back(SecondsOf([&] {
            scene.display.Up(2, at(from + 4.0));
            benchmark::DoNotOptimize(scene.display.Present());
        }) * 1000.0);
    }
    // Mode 2's ring is the hue by angle: the last lift committed 78 of 90 degrees.
    BenchRequire(std::fabs(scene.colour.record.colour.H - 78.0f / 90.0f) < 0.02f ? 0 : 1, "the lifts commit the hue");
    state.counters["lift_p50_ms"] = bench::Percentile(lifts, 50);
    state.counters["lift_p99_ms"] = bench::Percentile(lifts, 99);
}

} // namespace

BENCHMARK(BM_PodPickerFullRedraw)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_PodPickerColourChange)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(BM_PodPickerColourChangeBySection)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(BM_PodPickerRingDrag)->Unit(benchmark::kMillisecond)->Iterations(600);
