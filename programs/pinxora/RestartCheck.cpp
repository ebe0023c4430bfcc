// pinxora_restart_check HOME: starts the painting application on a headless screen with the settings,
// paintings and state under HOME, as the next start of the program would, and prints what the painting
// it opened holds: its size, its layers and how many cells carry paint. The window test runs it after
// the program it drove has ended, to see that the restart painting was saved with the stroke.
// Exit 0 when the application started (whatever the painting holds), 1 when it did not, 2 for a usage
// error.
#include <app/CHCRApp.h>
#include <app/CMacWindow.h>
#include <app/VantorMainViewBase.h>
#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <host/HostFolders.h>
#include <host/HostHeadless.h>
#include <ui/managers/CPX3StartSeam.h>

#include <cstdint>
#include <cstdio>

namespace {

// Cells of the layer that carry paint, walked row by row (missing tiles count as empty).
int64_t PaintedCells(CLayer* layer)
{
    const int32_t width = layer->GetWidth();
    const int32_t height = layer->GetHeight();
    CPaintCellNav nav(layer->GetCellMap(), nullptr);
    int64_t painted = 0;
    for (int32_t y = 0; y < height; ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < width; ++x) {
            const PaintCell* cell = nav.NextCell(1);
            painted += (cell && cell->HasPaint()) ? 1 : 0;
        }
    }
    return painted;
}

int Check(CHCRApp& app)
{
    auto* backbone = dynamic_cast<CHCRBackbone*>(app.GetBackbone());
    CCanvas* canvas = backbone ? backbone->GetCanvas() : nullptr;
    if (!canvas) {
        std::fprintf(stderr, "pinxora_restart_check: the application has no canvas\n");
        return 1;
    }
    CLayerManager* layers = canvas->GetLayerManager();
    int64_t painted = 0;
    for (int32_t i = 0; i < layers->GetCount(); ++i) {
        if (auto* layer = dynamic_cast<CLayer*>(layers->GetLayers()[i]))
            painted += PaintedCells(layer);
    }
    std::printf("painting %d x %d, %d layers, %lld painted cells\n", static_cast<int>(canvas->GetWidth()),
        static_cast<int>(canvas->GetHeight()), static_cast<int>(layers->GetCount()), static_cast<long long>(painted));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pinxora_restart_check HOME\n");
        return 2;
    }
    host::SetHomeOverride(argv[1]);
    int code = 1;
    {
        CHCRApp app;
        host::HeadlessDisplay display(host::Screen::Tablet());
        VantorMainViewBase controller(&display.Loop(), display.GetScreen().Bounds());
        display.RootView().AddSubview(controller.GetView());
        SetMainViewController(&controller);
        CPX3StartSeam seam;
        app.SetStartSeam(&seam);
        if (int32_t result = app.StartUp())
            std::fprintf(stderr, "pinxora_restart_check: start-up failed (result %d)\n", static_cast<int>(result));
        else
            code = Check(app);
        // Nothing is saved: the check leaves the home folder's painting as it found it.
        if (CMacWindow* main = GetMainWindow())
            main->Close();
        SetMainViewController(nullptr);
    }
    host::SetHomeOverride("");
    return code;
}
