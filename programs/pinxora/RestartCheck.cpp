// pinxora_restart_check HOME: starts the painting application on a headless screen with the settings,
// paintings and state under HOME, as the next start of the program would, and prints what the painting
// it opened holds: its size, its layers, how many cells carry paint (and how many of them a thickness
// of paint: a dry medium such as the pencil lays colour without one), and the box those cells cover in
// canvas pixels and in the window's pixels (the painting's view as the next start shows it, which is
// the view the window showed at its start), and the mean colour of those cells. The window test runs it
// after the program it drove has ended, to see that the restart painting was saved with the strokes and
// where they lie. Exit 0 when the application started (whatever the painting holds), 1 when it did not,
// 2 for a usage error.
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
#include <ui/managers/CPX3StartHost.h>
#include <widgets/CWidget.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// The cells with paint and the box they cover, in canvas pixels (inclusive; empty while right < left).
struct Painted {
    int64_t cells { 0 };
    int64_t thick { 0 };
    int64_t red { 0 }, green { 0 }, blue { 0 }; // sums of the cells' colour bytes
    int32_t left { INT32_MAX }, top { INT32_MAX }, right { -1 }, bottom { -1 };
};

// Adds the cells of the layer that carry paint, walked row by row (missing tiles count as empty).
void AddPainted(CLayer* layer, Painted& painted)
{
    const int32_t width = layer->GetWidth();
    const int32_t height = layer->GetHeight();
    CPaintCellNav nav(layer->GetCellMap(), nullptr);
    for (int32_t y = 0; y < height; ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < width; ++x) {
            const PaintCell* cell = nav.NextCell(1);
            if (!cell || !cell->HasPaint())
                continue;
            ++painted.cells;
            if (cell->thickness > 0)
                ++painted.thick;
            painted.red += (cell->colour >> 16) & 0xFF;
            painted.green += (cell->colour >> 8) & 0xFF;
            painted.blue += cell->colour & 0xFF;
            painted.left = std::min(painted.left, x);
            painted.right = std::max(painted.right, x);
            painted.top = std::min(painted.top, y);
            painted.bottom = std::max(painted.bottom, y);
        }
    }
}

// Prints the painted box in the window's pixels: the box's outer corners through the canvas's view
// (widget pixels, then the widget's place on the screen), the bounds of the four, rounded outward, as
// the first and last pixel covered. The check program's screen has scale 1, as the window test's has.
void PrintWindowExtent(CCanvas* canvas, const Painted& painted)
{
    vCPoint origin { 0, 0 };
    if (CWidget* widget = canvas->GetViewWidget())
        widget->LocalToBackdrop(origin);
    // A cell covers its pixel: from its left edge to the next cell's.
    const float xs[] = { static_cast<float>(painted.left), static_cast<float>(painted.right + 1) };
    const float ys[] = { static_cast<float>(painted.top), static_cast<float>(painted.bottom + 1) };
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (float x : xs) {
        for (float y : ys) {
            const vCRPoint corner { x, y };
            const vCRPoint shown = canvas->CanvasToViewPoint(&corner);
            left = std::min(left, shown.x);
            right = std::max(right, shown.x);
            top = std::min(top, shown.y);
            bottom = std::max(bottom, shown.y);
        }
    }
    std::printf("painted extent in the window: %d %d %d %d (left top right bottom)\n",
        static_cast<int>(std::floor(left)) + origin.x, static_cast<int>(std::floor(top)) + origin.y,
        static_cast<int>(std::ceil(right)) - 1 + origin.x, static_cast<int>(std::ceil(bottom)) - 1 + origin.y);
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
    Painted painted;
    for (int32_t i = 0; i < layers->GetCount(); ++i) {
        if (auto* layer = dynamic_cast<CLayer*>(layers->GetLayers()[i]))
            AddPainted(layer, painted);
    }
    std::printf("painting %d x %d, %d layers, %lld painted cells\n", static_cast<int>(canvas->GetWidth()),
        static_cast<int>(canvas->GetHeight()), static_cast<int>(layers->GetCount()),
        static_cast<long long>(painted.cells));
    std::printf("cells with a thickness of paint: %lld\n", static_cast<long long>(painted.thick));
    if (painted.cells == 0) {
        std::printf("painted extent: none\n");
        return 0;
    }
    std::printf("painted extent in the canvas: %d %d %d %d (left top right bottom)\n", static_cast<int>(painted.left),
        static_cast<int>(painted.top), static_cast<int>(painted.right), static_cast<int>(painted.bottom));
    PrintWindowExtent(canvas, painted);
    std::printf("painted colour: %d %d %d (red green blue, the mean of the painted cells)\n",
        static_cast<int>(painted.red / painted.cells), static_cast<int>(painted.green / painted.cells),
        static_cast<int>(painted.blue / painted.cells));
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
        CPX3StartHost startHost;
        app.SetStartHost(&startHost);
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
