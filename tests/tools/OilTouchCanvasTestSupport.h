#pragma once

// The real oil brush (size 0.15, laying 0xB04020) on a real canvas in the headless main window, painted
// through the touch pipeline. A fixture derives from it and opens the canvas in its SetUp.

#include "OilBrushTestSupport.h"
#include "TouchCanvasTestSupport.h"

#include <tools/COilPaintNew.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace touchtest {

class OilTouchCanvasTest : public TouchCanvasTest {
protected:
    // The canvas width x height with one layer, and the oil brush as its tool.
    void OpenOilCanvas(int32_t width, int32_t height)
    {
        ASSERT_NO_FATAL_FAILURE(OpenCanvas(width, height));
        brushtest::Prepare(oil);
        oil.SetSize(0.15f);
        SelectTool(&oil);
    }

    // The oil canvas shown in the main window's canvas widget, its top-left corner at the origin.
    void ShowOilCanvas(int32_t width, int32_t height, int32_t originX, int32_t originY)
    {
        ASSERT_NO_FATAL_FAILURE(OpenOilCanvas(width, height));
        rig.canvas->SetObltFlag(1);
        ASSERT_EQ(canvas.AttachToWidget(rig.canvas), kResultOK);
        canvas.SetViewOrigin(originX, originY, 0);
        shownAt = { static_cast<float>(originX), static_cast<float>(originY) };
    }
    // The screen point over a canvas pixel of the shown canvas.
    host::Point Screen(float x, float y) const { return { shownAt.x + x, shownAt.y + y }; }

    brushtest::ColourBackbone colours { 0xFFB04020u };
    TargetsScope targets { nullptr, &colours };
    COilPaintNew oil;
    host::Point shownAt;
};

} // namespace touchtest
