// The ink pen's and the gloop pen's golden strokes reviewed against the double-precision nib stamp and
// gloop dab: a pen that logs every stamp's or dab's inputs paints the golden curve and crossing stroke,
// and at each stroke's end, before the commit, its transit coverage is compared pixel by pixel with the
// reference stamped or laid from the log.
//
// Not covered here: the smoothed and tapered ink strokes, whose stroke-end redraw is reviewed by its
// own tests; the nib's rotation and current aspect (logged as the pen computed them, not recomputed);
// the gloop pen's tilted dabs (the golden strokes hold the stylus upright, tilt 1, so the stretched
// footprint and the tilt's bias are checked only in their upright form); the grain range's scan (the
// dab's range is logged); the falloff table itself (shared with the pen); the mask path; the commit of
// the coverage into the cells (the golden maps themselves cover it).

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

// The pen's transit coverage against the reference's, pixel by pixel; every pixel outside the
// tolerance is reported.
struct Review {
    int32_t strokes { 0 };
    int32_t coveredPixels { 0 };
    int32_t pixelsOutside { 0 };

    void Compare(CPaintCellMap* map, const std::vector<uint16_t>& reference)
    {
        const std::vector<uint16_t> pen = drytest::TransitCoverage(map);
        ASSERT_EQ(pen.size(), reference.size());
        const auto width = static_cast<size_t>(map->Width());
        for (size_t i = 0; i < pen.size(); ++i) {
            const int32_t difference = std::abs(static_cast<int32_t>(pen[i]) - static_cast<int32_t>(reference[i]));
            coveredPixels += reference[i] ? 1 : 0;
            if (difference > kTolerance) {
                ++pixelsOutside;
                ADD_FAILURE() << "pixel " << i % width << ", " << i / width << ": pen " << pen[i] << ", reference "
                              << reference[i];
            }
        }
        ++strokes;
    }
};

// An ink pen that logs the inputs of every stamp it writes and, at each stroke's end, compares its
// transit coverage with the reference before the commit.
class LoggingInkPen : public CInkPen {
public:
    std::vector<inkref::NibStamp> stamps;
    Review review;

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
        std::vector<uint16_t> reference(static_cast<size_t>(map->Width() * map->Height()), 0);
        for (const inkref::NibStamp& stamp : stamps)
            inkref::StampNib(stamp, map->Width(), map->Height(), reference);
        review.Compare(map, reference);
        stamps.clear();
        return CInkPen::FinishStroke(canvas, target);
    }
};

// The gloop pen likewise; a dab's grain range is logged once the dab has scanned it.
class LoggingGloopPen : public CGloopPen {
public:
    std::vector<inkref::GloopDab> dabs;
    Review review;

    int32_t StrokeStep(SStrokeTarget* target, vCRect* changed) override
    {
        const int32_t result = CGloopPen::StrokeStep(target, changed);
        const CStrokePoint& point = m_CurHead.sample;
        dabs.push_back({ point.x, point.y, m_PrevHead.sample.pressure, point.pressure, m_PrevHead.sample.tilt,
            point.tilt, point.rotation, m_CurHead.direction[0], m_CurHead.direction[1], m_fHeadFlipped != 0, m_rSize,
            m_CurHead.grainMin, m_CurHead.grainMax });
        return result;
    }

    int32_t FinishStroke(CCanvas* canvas, SStrokeTarget* target) override
    {
        CPaintCellMap* map = target->cells->Map();
        inkref::GloopGrain grain;
        if (target->grain) {
            grain = { target->grain->PixelRow(0), target->grain->Width(), target->grain->Height(),
                static_cast<int32_t>(target->grain->PixelRow(1) - target->grain->PixelRow(0)), target->grainStrength,
                target->grainStep, target->grainOriginX, target->grainOriginY };
        }
        std::vector<uint16_t> reference(static_cast<size_t>(map->Width() * map->Height()), 0);
        for (const inkref::GloopDab& dab : dabs)
            inkref::LayGloopDab(dab, grain, GetBrushFalloffTable(), map->Width(), map->Height(), reference);
        review.Compare(map, reference);
        dabs.clear();
        return CGloopPen::FinishStroke(canvas, target);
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
        EXPECT_EQ(pen.review.strokes, 2);
        EXPECT_GE(pen.review.coveredPixels, 100);
        EXPECT_EQ(pen.review.pixelsOutside, 0);
    }
}

TEST_F(InkGloopReference, GloopGoldenStrokesMatchTheReferenceDabs)
{
    LoggingGloopPen pen;
    ConfigureInkTool(pen, InkTool::Gloop);
    const std::vector<PaintCell> cells = PaintInkGolden(InkTool::Gloop, 0, &pen);
    ASSERT_EQ(cells.size(), 40u * 28u);
    EXPECT_EQ(pen.review.strokes, 2);
    EXPECT_GE(pen.review.coveredPixels, 100);
    EXPECT_EQ(pen.review.pixelsOutside, 0);
}
