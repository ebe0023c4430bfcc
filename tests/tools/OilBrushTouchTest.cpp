// Headless, through the touch pipeline: a finger drag on the screen reaches the canvas's view widget
// through the main window and paints an oil stroke with the real oil brush; the compositor lights the
// paint's thickness as relief: pixels of one paint colour light differently where the paint rises
// and falls, while the flat paper lights alike everywhere.

#include "OilTouchCanvasTestSupport.h"

#include <foundation/ResultCode.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

using namespace brushtest;

namespace {

constexpr int32_t kWidth = 200;
constexpr int32_t kHeight = 120;
constexpr int32_t kOriginX = 100;
constexpr int32_t kOriginY = 150;

class OilBrushTouch : public touchtest::OilTouchCanvasTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenOilCanvas(kWidth, kHeight)); }
};

} // namespace

TEST_F(OilBrushTouch, ADragPaintsAnOilStrokeThatTheCompositorLightsAsRelief)
{
    rig.canvas->SetObltFlag(1);
    ASSERT_EQ(canvas.AttachToWidget(rig.canvas), kResultOK);
    canvas.SetViewOrigin(kOriginX, kOriginY, 0);
    ASSERT_EQ(renderer.GetLighting(), 1);

    // Canvas row 60 from x = 20 to 180, moves 20 ms apart.
    touchtest::DragAlongRow60(rig.display, kOriginX, kOriginY, [this](uint64_t ms) { Advance(ms); });
    ASSERT_NO_FATAL_FAILURE(FinishEnd(oil));
    ASSERT_EQ(oil.HasDeferredEnd(), 0);
    EXPECT_EQ(oil.GetStrokeCounter(), 1);

    // Oil paint with thickness under the finger's path, nothing far from it.
    int32_t thick = 0, painted = 0;
    ForEachPaintedCell(kWidth, kHeight, [&](int32_t x, int32_t y, const PaintCell& cell) {
        ++painted;
        thick += cell.thickness > 0 ? 1 : 0;
        EXPECT_LT(std::abs(y - 60), 20) << x << "," << y;
    });
    EXPECT_GT(painted, 1000);
    EXPECT_GT(thick, 1000);

    // The lit composite against the same painting composited without lighting.
    const std::vector<uint32_t> lit = canvastest::Pixels(canvas.GetCompositeImage());
    renderer.SetLighting(0);
    ASSERT_EQ(canvas.RecompositeLayerArea(layer), kResultOK);
    const std::vector<uint32_t> flat = canvastest::Pixels(canvas.GetCompositeImage());
    // Pixels of one unlit colour (the most common over the stroke) light differently as the paint's
    // height changes; the flat paper far from the stroke lights alike everywhere.
    std::map<uint32_t, std::set<uint32_t>> litByColour;
    std::map<uint32_t, int32_t> counts;
    for (int32_t x = 40; x < 160; ++x) {
        for (int32_t y = 45; y < 75; ++y) {
            const size_t at = static_cast<size_t>(y * kWidth + x);
            litByColour[flat[at]].insert(lit[at]);
            ++counts[flat[at]];
        }
    }
    const uint32_t paper = flat[static_cast<size_t>(5 * kWidth)];
    uint32_t common = 0;
    int32_t most = 0;
    for (const auto& [colour, n] : counts) {
        if (colour != paper && n > most) {
            most = n;
            common = colour;
        }
    }
    EXPECT_GT(most, 50);
    EXPECT_GE(litByColour[common].size(), 5u);
    for (int32_t x = 0; x < kWidth; x += 7)
        EXPECT_EQ(lit[static_cast<size_t>(5 * kWidth + x)], lit[static_cast<size_t>(5 * kWidth)]) << x;
    // The screen shows the lit composite where the painting lies.
    renderer.SetLighting(1);
    ASSERT_EQ(canvas.RecompositeLayerArea(layer), kResultOK);
    EXPECT_EQ(canvastest::Pixels(canvas.GetCompositeImage()), lit);
    ASSERT_EQ(kResultOK, rig.root->Update());
    ASSERT_TRUE(ScreenShows(lit, kWidth, kOriginX, kOriginY, 30, 170, 50, 70));
}
