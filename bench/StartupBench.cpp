// Start-up of the painting application on a headless 2048 x 1536 pixel screen: from the application
// object's start-up to the first frame presented, without and with a restart painting of 2048 x 1536
// pixels and 10 layers from the last session; and the restart save when the program leaves. Each run
// starts in a fresh home folder, as a first launch would.
#include "BenchBundleApp.h"
#include "BenchRequire.h"

#include <app/CHCRApp.h>
#include <app/CMacWindow.h>
#include <app/VantorMainViewBase.h>
#include <backbone/CHCRBackbone.h>
#include <bench/BenchPainting.h>
#include <bench/BenchRequire.h>
#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayerManager.h>
#include <host/HostFolders.h>
#include <host/HostHeadless.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3StartHost.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kRestartLayers = 10;

// A fresh folder for one benchmark's home, removed afterwards.
class Home {
public:
    Home()
    {
        std::random_device random;
        m_path = (std::filesystem::temp_directory_path() / ("pinxora-bench-" + std::to_string(random()))).string();
        std::filesystem::create_directories(m_path);
        host::SetHomeOverride(m_path);
    }
    ~Home()
    {
        host::SetHomeOverride("");
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

private:
    std::string m_path;
};

using BenchApp = BenchBundleApp;

// One launch: the screen, the main view controller, the application started.
struct Launch {
    Launch()
        : display(host::Screen::Tablet(2))
        , controller(&display.Loop(), display.GetScreen().Bounds())
    {
        display.RootView().AddSubview(controller.GetView());
        SetMainViewController(&controller);
        app.SetStartHost(&startHost);
    }
    ~Launch()
    {
        if (CMacWindow* main = GetMainWindow())
            BenchRequire(main->Close(), "close the main window");
        SetMainViewController(nullptr);
    }
    CCanvas* Canvas()
    {
        auto* backbone = dynamic_cast<CHCRBackbone*>(app.GetBackbone());
        return backbone ? backbone->GetCanvas() : nullptr;
    }

    BenchApp app;
    CPX3StartHost startHost;
    host::HeadlessDisplay display;
    VantorMainViewBase controller;
};

// Leaves a restart painting of 2048 x 1536 pixels and 10 painted layers in the home folder; false when
// it cannot be made or saved.
bool MakeRestartPainting()
{
    Launch launch;
    if (launch.app.StartUp() != 0 || !launch.Canvas())
        return false;
    CProjectInfo info;
    info.nWidth = 2048;
    info.nHeight = 1536;
    if (launch.Canvas()->GetWidth() != 2048
        && launch.app.NotifyBackbone(ResourceIds::kMsgNewPainting, 0, reinterpret_cast<PXMsgWord>(&info), 0) != 0)
        return false;
    // Painted layers, so the save and the load carry cells everywhere a painting has them.
    CLayerManager* layers = launch.Canvas()->GetLayerManager();
    bench::AddBandedLayers(layers, 2048, 1536, kRestartLayers - layers->GetCount());
    int32_t changed = 1;
    launch.app.NotifyBackbone(ResourceIds::kMsgPaintingChanged, 0, reinterpret_cast<PXMsgWord>(&changed), 0);
    launch.app.SaveRestartPainting();
    vCString path;
    return launch.app.GetRestartPaintingPath(path) && std::filesystem::exists(path.ToUTF8());
}

void StartUpToFirstFrame(benchmark::State& state, bool withRestartPainting)
{
    Home home;
    if (withRestartPainting && !MakeRestartPainting()) {
        state.SkipWithError("the restart painting could not be made");
        return;
    }
    for (auto _ : state) {
        Launch launch;
        const int32_t result = launch.app.StartUp();
        launch.display.Present();
        if (result != 0) {
            state.SkipWithError("start-up failed");
            break;
        }
    }
}

void BM_StartUpToFirstFrame(benchmark::State& state)
{
    StartUpToFirstFrame(state, false);
}

void BM_StartUpWithRestartPainting(benchmark::State& state)
{
    StartUpToFirstFrame(state, true);
}

void BM_RestartSaveAtExit(benchmark::State& state)
{
    Home home;
    if (!MakeRestartPainting()) {
        state.SkipWithError("the restart painting could not be made");
        return;
    }
    Launch launch;
    if (launch.app.StartUp() != kResultOK) {
        state.SkipWithError("start-up failed");
        return;
    }
    for (auto _ : state) {
        int32_t changed = 1;
        launch.app.NotifyBackbone(ResourceIds::kMsgPaintingChanged, 0, reinterpret_cast<PXMsgWord>(&changed), 0);
        launch.app.SaveRestartPainting();
    }
}

} // namespace

// CPU time is the whole process's: start-up spreads its work over the application's workers.
BENCHMARK(BM_StartUpToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_StartUpWithRestartPainting)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_RestartSaveAtExit)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();
