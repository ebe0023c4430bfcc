// The ink pen's golden strokes reviewed against the double-precision nib stamp: a pen that logs every
// stamp's inputs paints the golden curve and crossing stroke, and at each stroke's end, before the
// commit, its transit coverage is compared pixel by pixel with the reference stamped from the log.
//
// Not covered here: the gloop pen's dabs (additive coverage, tilt footprint, grain term); the smoothed
// and tapered ink strokes, whose stroke-end redraw is reviewed by its own tests; the nib rotation and
// current aspect (logged as the pen computed them, not recomputed); the commit of the coverage into
// the cells (the golden maps themselves cover it).

#include "InkGloopReference.h"
#include "InkGloopTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace inktest;

namespace {

using InkGloopReference = brushtest::OneThreadTest;

// Coverage may differ by this many 16-bit steps: the pen's single precision and its angle table (the
// golden strokes differ by at most 1).
constexpr int32_t kTolerance = 8;

// An ink pen that logs the inputs of every stamp it writes and, at each stroke's end, compares its
// transit coverage with the reference before the commit.
class LoggingInkPen : public CInkPen {
public:
    std::vector<inkref::NibStamp> stamps;
    int32_t strokes { 0 };
    int32_t comparedPixels { 0 };
    int32_t coveredPixels { 0 };
    int32_t worstDifference { 0 };
    int32_t pixelsOutside { 0 };

    int32_t RenderStrokeJobs(SStrokeTarget* target, vCRect* rect, int32_t markOnly, int32_t saveUndo) override
    {
        if (!markOnly) {
            const CStrokePoint& point = m_CurHead.sample;
            stamps.push_back({ point.x, point.y, m_PrevHead.sample.pressure, point.pressure, m_rSize, m_rCurAspect,
                m_fSquareNib != 0, m_fSoftEdge != 0 });
        }
        return CInkPen::RenderStrokeJobs(target, rect, markOnly, saveUndo);
    }

    int32_t FinishStroke(CCanvas* canvas, SStrokeTarget* target) override
    {
        CPaintCellMap* map = target->cells->Map();
        const std::vector<uint16_t> pen = drytest::TransitCoverage(map);
        std::vector<uint16_t> reference(pen.size(), 0);
        for (const inkref::NibStamp& stamp : stamps)
            inkref::StampNib(stamp, map->Width(), map->Height(), reference);
        for (size_t i = 0; i < pen.size(); ++i) {
            const int32_t difference = std::abs(static_cast<int32_t>(pen[i]) - static_cast<int32_t>(reference[i]));
            worstDifference = std::max(worstDifference, difference);
            pixelsOutside += difference > kTolerance ? 1 : 0;
            coveredPixels += reference[i] ? 1 : 0;
            if (difference > kTolerance)
                ADD_FAILURE() << "pixel " << i % static_cast<size_t>(map->Width()) << ", "
                              << i / static_cast<size_t>(map->Width()) << ": pen " << pen[i] << ", reference "
                              << reference[i];
        }
        comparedPixels += static_cast<int32_t>(pen.size());
        stamps.clear();
        ++strokes;
        return CInkPen::FinishStroke(canvas, target);
    }
};

} // namespace

TEST_F(InkGloopReference, InkGoldenStrokesMatchTheReferenceNib)
{
    for (InkTool kind : { InkTool::RoundInk, InkTool::SquareInk }) {
        SCOPED_TRACE(kind == InkTool::RoundInk ? "round nib" : "square nib");
        LoggingInkPen pen;
        ConfigureInkTool(pen, kind);
        const std::vector<PaintCell> cells = PaintInkGolden(kind, 0, &pen);
        ASSERT_EQ(cells.size(), 40u * 28u);
        // Both strokes were reviewed, and over a real stretch of coverage.
        EXPECT_EQ(pen.strokes, 2);
        EXPECT_GE(pen.coveredPixels, 100);
        EXPECT_EQ(pen.pixelsOutside, 0);
    }
}
