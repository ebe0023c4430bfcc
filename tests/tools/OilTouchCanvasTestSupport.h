#pragma once

// The real oil brush (size 0.15, laying 0xB04020) on a real canvas in the headless main window, painted
// through the touch pipeline. A fixture derives from it and opens the canvas in its SetUp.

#include "OilBrushTestSupport.h"
#include "TouchCanvasTestSupport.h"

#include <canvas/CPaintCellNav.h>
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
    // Calls fn (x, y, cell) for each cell with paint in the layer's first width x height, row by row.
    template<typename Fn> void ForEachPaintedCell(int32_t width, int32_t height, Fn fn)
    {
        CPaintCellNav nav(layer->GetCellMap(), nullptr);
        for (int32_t y = 0; y < height; ++y) {
            nav.Position(0, y);
            for (int32_t x = 0; x < width; ++x) {
                const PaintCell* cell = nav.NextCell(1);
                if (cell && cell->Alpha() != 0)
                    fn(x, y, *cell);
            }
        }
    }
    // The screen point over a canvas pixel of the shown canvas.
    host::Point Screen(float x, float y) const { return { shownAt.x + x, shownAt.y + y }; }

    brushtest::ColourBackbone colours { 0xFFB04020u };
    TargetsScope targets { nullptr, &colours };
    COilPaintNew oil;
    host::Point shownAt;
};

} // namespace touchtest
