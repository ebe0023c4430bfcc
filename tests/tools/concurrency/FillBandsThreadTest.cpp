// The gradient and texture fills in bands on the thread pool paint exactly the cells of the one band on
// the calling thread, on 1 and 8 workers, twice in a row (the thread sanitizer runs this file).

#include "../FillTestSupport.h"

#include <imaging/CImNav.h>
#include <tests/support/WorkerPoolScope.h>

#include <gtest/gtest.h>

#include <vector>

using filltest::FillPainting;
using filltest::RampGradient;

namespace {

// Paints a 96 x 120 painting holding some paint with the fill of the given type on the workers.
std::vector<PaintCell> Fill(int32_t type, int32_t workers)
{
    WorkerPoolScope pool(8, workers);
    RampGradient gradient;
    CImage texture(7, 5);
    {
        CImNav nav(&texture, nullptr);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 7; ++x)
                nav.PixelRow(y)[x] = 0xC0000000u | static_cast<uint32_t>(x * 30 << 16 | y * 50 << 8 | 0x20);
    }
    FillPainting painting(96, 120);
    painting.Draw({ "..wwww..rr", "ggg.....##", "a.b.c.d.e." });
    painting.host.gradient = &gradient;
    painting.host.texture = &texture;
    CFillTool tool;
    tool.SetFillType(type);
    tool.SetGradientShape(CFillTool::kAngle);
    tool.SetTextureScale(0, 0);
    EXPECT_EQ(painting.Drag(tool, { 10, 15 }, { 70, 100 }), kResultOK);
    return painting.Cells();
}

} // namespace

TEST(FillBandsThreadTest, EveryWorkerCountPaintsTheCellsOfOneBand)
{
    for (const int32_t type : { CFillTool::kGradientFill, CFillTool::kTextureFill }) {
        SCOPED_TRACE(type);
        const std::vector<PaintCell> serial = Fill(type, 1);
        int32_t painted = 0;
        for (const PaintCell& cell : serial)
            painted += cell.IsEmpty() ? 0 : 1;
        ASSERT_EQ(painted, 96 * 120);
        for (int32_t run = 0; run < 2; ++run)
            EXPECT_TRUE(Fill(type, 8) == serial) << "run " << run;
    }
}
