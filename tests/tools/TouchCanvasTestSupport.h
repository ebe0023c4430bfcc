#pragma once

// A real canvas attached to the headless main window's view widget, painted through the touch
// pipeline: the window rig and its screen, the compositor behind the canvas's backbone host, the touch
// stroke driver, one paint layer of the canvas's size, and the process clock that moves with the
// screen's loop. A fixture derives from it, opens the canvas in its SetUp and selects its tool.

#include "ToolTestSupport.h"

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <foundation/ResultCode.h>
#include <tests/app/WindowTestSupport.h>
#include <tests/canvas/CanvasViewTestSupport.h>
#include <tests/support/ManualClock.h>
#include <tools/CToolCanvasHost.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <foundation/ResultCode.h>
#include <sstream>
#include <vector>

namespace touchtest {

// The drag the touch tests paint with, along canvas row 60 from x = 20 to 180 of a canvas whose view
// origin is (originX, originY): the press, 100 ms, a move every 8 pixels 20 ms apart, the lift.
// advance (ms) moves the test's clock and screen together.
template<typename Display, typename Advance>
void DragAlongRow60(Display& display, int32_t originX, int32_t originY, Advance advance)
{
    const auto x0 = static_cast<float>(originX);
    const float y = static_cast<float>(originY) + 60.0f;
    display.Down(1, { x0 + 20.0f, y });
    advance(100);
    for (int32_t x = 28; x <= 180; x += 8) {
        advance(20);
        display.Move(1, { static_cast<float>(originX + x), y });
    }
    display.Up(1, { x0 + 180.0f, y });
}

class TouchCanvasTest : public ::testing::Test {
protected:
    // Gives the host its compositor and makes the canvas width x height with one layer.
    void OpenCanvas(int32_t width, int32_t height)
    {
        ASSERT_EQ(rig.result, 0);
        host.compositor = &renderer;
        ASSERT_EQ(renderer.Init(), kResultOK);
        ASSERT_EQ(canvas.Init(), kResultOK);
        ASSERT_EQ(canvas.SetCanvasSize(width, height), kResultOK);
        layer = new CLayer;
        ASSERT_EQ(layer->SetSize(width, height), 0);
        EXPECT_EQ(kResultOK, canvas.GetLayerManager()->GetLayers().Add(layer));
    }
    // Makes the tool the canvas's current one and moves well past the canvas's start guard.
    void SelectTool(CToolBase* tool)
    {
        canvas.SetCurrentTool(tool);
        Advance(1000);
    }
    // The process clock and the screen's loop move together.
    void Advance(uint64_t ms)
    {
        clock.AdvanceMs(ms);
        rig.display.AdvanceTime(static_cast<double>(ms) / 1000.0);
    }
    // Idle heartbeats (at most 20) until the tool has finished its deferred end.
    void FinishEnd(CToolBase& tool)
    {
        for (int32_t i = 0; i < 20 && tool.HasDeferredEnd(); ++i) {
            Advance(16);
            ASSERT_EQ(rig.Window()->Idle(), kResultOK);
        }
    }
    // The screen shows the image (width pixels a row, its top-left corner at originX, originY on the
    // screen) over columns x0..x1 and rows y0..y1 (the ends excluded); names the first pixel that differs.
    ::testing::AssertionResult ScreenShows(const std::vector<uint32_t>& image, int32_t width, int32_t originX,
        int32_t originY, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
    {
        const std::vector<uint32_t> screen = rig.display.ReadScreen();
        const int32_t frame = rig.display.FrameWidth();
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                const uint32_t shown = screen[static_cast<size_t>((originY + y) * frame + originX + x)];
                const uint32_t pixel = image[static_cast<size_t>(y * width + x)];
                if (shown != pixel) {
                    std::ostringstream what;
                    what << "at " << x << "," << y << " the screen shows " << std::hex << shown << ", the image holds "
                         << pixel;
                    return ::testing::AssertionFailure() << what.str();
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    ManualClock clock { 0 };
    ClockScope clockScope { &clock };
    MainWindowRig rig;
    // The compositor, the touch driver and the tool words.
    struct Host : CompositorBackbone, CToolCanvasHost {
    } host;
    canvastest::CountingRenderer renderer;
    CCanvas canvas { { .compositor = &host, .tools = &host } };
    CLayer* layer { nullptr };
};

} // namespace touchtest
