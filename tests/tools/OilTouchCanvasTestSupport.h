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

    brushtest::ColourBackbone colours { 0xFFB04020u };
    TargetsScope targets { nullptr, &colours };
    COilPaintNew oil;
};

} // namespace touchtest
