// What a painter sees of the dry media, on cells: the clean line's narrow disc, Line Smoothing's
// threshold and first pass, the pen's light inks and its rows painted as its single cells, strokes
// without pressure or without length; and the
// faults mended: a sample list that cannot grow, a replay that fails part-way, the undo blocks of a
// replayed stroke, and a replay whose cells do not depend on how fast the clock runs.

#include "DryMediaTestSupport.h"

#include <canvas/CPaintCellMap.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace drytest;
using stroketest::Sample;
using stroketest::TimedSample;

namespace {

// A pencil that draws single discs, and whose sample record or replay can be made to fail.
class PencilProbe : public CPencilNew {
public:
    // One clean-line disc at (x, y) with both head samples there at the pressure.
    int32_t Disc(SStrokeTarget* target, float x, float y, float pressure, vCRect* rect)
    {
        m_PrevHead.sample = Sample(x, y, pressure);
        m_CurHead.sample = m_PrevHead.sample;
        PrepareForStroke();
        return RenderTiles(target, rect, 0, 0);
    }
    int32_t RecordSample(const SRecordedSample& sample) override
    {
        if (failRecordAt >= 0 && recorded++ >= failRecordAt)
            return kResultOutOfMemory;
        return CPencilNew::RecordSample(sample);
    }
    int32_t RenderTiles(SStrokeTarget* target, vCRect* rect, int32_t markOnly, int32_t saveUndo) override
    {
        if (m_fReplaying && !markOnly && failReplayAt >= 0 && replayed++ >= failReplayAt)
            return kResultOutOfMemory; // as a coverage tile that cannot be made
        return CPencilNew::RenderTiles(target, rect, markOnly, saveUndo);
    }
    int32_t failRecordAt { -1 };
    int32_t recorded { 0 };
    int32_t failReplayAt { -1 };
    int32_t replayed { 0 };
};

// A canvas that also logs the undo blocks stored on the stroke's own thread.
class UndoCanvas : public StrokeCanvas {
public:
    using StrokeCanvas::StrokeCanvas;
    void UndoStoreRegion(SStrokeTarget*, const vCRect* rect) override { undoBlocks.push_back(*rect); }
    std::vector<vCRect> undoBlocks;
};

// A 40 x 28 painting over striped paper on the calling thread, with the canvas that logs undo blocks.
class DryPainting {
public:
    DryPainting()
    {
        StripePaper(layer);
        threading = g_fThreading;
        g_fThreading = 0;
    }
    ~DryPainting() { g_fThreading = threading; }
    int32_t Stroke(CToolBase& tool, const std::vector<TimedSample>& samples)
    {
        return DriveStroke(tool, canvas, &layer.target, clock, samples);
    }
    CPaintCellMap* Map() { return layer.layer.GetCellMap(); }

    ManualClock clock { 1000 };
    ClockScope clockScope { &clock };
    UndoCanvas canvas { 40, 28 };
    StrokeLayer layer { 40, 28, 0, 200 };
    ColourBackbone backbone { 0xFF2050A0u };
    TargetsScope targets { nullptr, &backbone };
    int32_t threading { 1 };
};

// A zigzag across the canvas, 20 ms apart.
std::vector<TimedSample> Zigzag(float pressure = 0.7f)
{
    std::vector<TimedSample> samples;
    for (int32_t i = 0; i <= 16; ++i)
        samples.push_back({ Sample(4.0f + 2.0f * i, (i & 1) ? 17.0f : 11.0f, pressure), 20 });
    return samples;
}

CPencilNew::SRecordedSample Rec(float x, float y, float pressure, float rotation, int32_t flag)
{
    return { x, y, pressure, 0.5f, rotation, flag, rotation * 2, 1.0f };
}

std::unique_ptr<PencilProbe> CleanPencil(float smoothing)
{
    auto pencil = std::make_unique<PencilProbe>();
    Prepare(*pencil);
    pencil->SetSize(0.3f);
    EXPECT_EQ(pencil->SetProperty(ResourceIds::kPropCleanLine, 1.0f), 0);
    EXPECT_EQ(pencil->SetProperty(ResourceIds::kPropLineSmoothing, smoothing), 0);
    return pencil;
}

} // namespace

TEST(DryMediaStroke, ACleanDiscNarrowerThanThreeIsDrawnThreeWideAndFainter)
{
    // Width 2 + 6 size; softness 1 makes the coverage the plain falloff, so the centre holds
    // 65536 x pressure x min(1, width / 3) (within a rounding step).
    struct Case {
        float size;
        float width;
    };
    const Case cases[] = { { 1.0f / 6.0f, 3.0f }, { 0.1f, 2.6f }, { 0.01f, 2.06f }, { 0.5f, 5.0f } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        DryPainting painting;
        PencilProbe pencil;
        Prepare(pencil);
        pencil.SetSize(c.size);
        ASSERT_EQ(pencil.SetProperty(ResourceIds::kPropCleanLine, 1.0f), 0);
        ASSERT_EQ(pencil.SetProperty(ResourceIds::kPropSoftness, 1.0f), 0);
        vCRect rect;
        ASSERT_EQ(pencil.Disc(&painting.layer.target, 10, 10, 0.5f, &rect), 2);
        const std::vector<uint16_t> coverage = TransitCoverage(painting.Map());
        int32_t covered = 0;
        for (uint16_t v : coverage)
            covered += v != 0 ? 1 : 0;
        const double expected = 32768.0 * std::min(1.0, static_cast<double>(c.width) / 3.0);
        EXPECT_NEAR(coverage[10 * 40 + 10], expected, 2.0);
        // A disc of diameter 3 covers the centre and its eight neighbours (d^2 < 2.25).
        if (c.width <= 3.0f)
            EXPECT_EQ(covered, 9);
        else
            EXPECT_GT(covered, 9);
    }
}

TEST(DryMediaStroke, ASecondDiscNeverLowersTheCoverage)
{
    DryPainting painting;
    PencilProbe pencil;
    Prepare(pencil);
    ASSERT_EQ(pencil.SetProperty(ResourceIds::kPropCleanLine, 1.0f), 0);
    vCRect rect;
    ASSERT_EQ(pencil.Disc(&painting.layer.target, 10, 10, 0.9f, &rect), 2);
    const std::vector<uint16_t> strong = TransitCoverage(painting.Map());
    ASSERT_EQ(pencil.Disc(&painting.layer.target, 11, 10, 0.3f, &rect), 2);
    const std::vector<uint16_t> after = TransitCoverage(painting.Map());
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_GE(after[i], strong[i]) << i;
    EXPECT_TRUE(after != strong);
}

TEST(DryMediaStroke, LineSmoothingBelowItsThresholdLeavesTheSamplesAndAtItRunsOneFilterPass)
{
    const CPencilNew::SRecordedSample original[] = { Rec(0, 0, 0.2f, 0.1f, 0), Rec(4, 8, 0.6f, 0.2f, 0),
        Rec(8, 0, 1.0f, 0.3f, 1), Rec(12, 8, 0.6f, 0.4f, 0), Rec(16, 0, 0.2f, 0.5f, 0), Rec(20, 8, 0.4f, 0.6f, 0) };
    constexpr int32_t n = 6;
    CPencilNew::SRecordedSample samples[n];
    std::copy(original, original + n, samples);
    CPencilNew::SmoothRecordedStroke(samples, n, 0.044f); // a = 0.88: nothing
    EXPECT_EQ(std::memcmp(samples, original, sizeof samples), 0);
    // a = 1.0: k = 1, s = 2, w = 0 (the stride-2 pass changes nothing), then [1 2 1] / 4 at stride 1 with
    // the first and last samples as they were beyond the ends.
    CPencilNew::SmoothRecordedStroke(samples, n, 0.05f);
    for (int32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const auto& p = original[i > 0 ? i - 1 : 0];
        const auto& o = original[i];
        const auto& q = original[i < n - 1 ? i + 1 : n - 1];
        EXPECT_FLOAT_EQ(samples[i].x, (p.x + 2 * o.x + q.x) / 4);
        EXPECT_FLOAT_EQ(samples[i].y, (p.y + 2 * o.y + q.y) / 4);
        EXPECT_FLOAT_EQ(samples[i].pressure, (p.pressure + 2 * o.pressure + q.pressure) / 4);
        EXPECT_EQ(samples[i].rotation, p.rotation);
        EXPECT_EQ(samples[i].barrelTwist, p.barrelTwist);
        EXPECT_EQ(samples[i].breakFlag, (p.breakFlag || o.breakFlag || q.breakFlag) ? 1 : 0);
    }
    // Two samples are never smoothed.
    CPencilNew::SRecordedSample two[2] = { original[0], original[1] };
    CPencilNew::SmoothRecordedStroke(two, 2, 1.0f);
    EXPECT_EQ(std::memcmp(two, original, sizeof two), 0);
}

TEST(DryMediaStroke, OnCellsLineSmoothingOf0044DrawsTheLiveLineAnd005AnotherOne)
{
    std::vector<PaintCell> cells[3];
    const float smoothing[] = { 0.0f, 0.044f, 0.05f };
    for (int32_t i = 0; i < 3; ++i) {
        DryPainting painting;
        auto pencil = CleanPencil(smoothing[i]);
        ASSERT_EQ(painting.Stroke(*pencil, Zigzag()), 0);
        cells[i] = painting.layer.Cells();
        EXPECT_GT(brushtest::Sum(cells[i]).painted, 50);
        EXPECT_EQ(pencil->GetRecordedCount(), 0); // freed at the stroke's end
    }
    EXPECT_TRUE(cells[0] == cells[1]);
    EXPECT_TRUE(cells[0] != cells[2]);
}

TEST(DryMediaStroke, LightInksWithoutOpaqueInkBecomeTranslucent)
{
    // White ink becomes fully transparent and paints nothing; a light grey becomes 0x808080 with its
    // alpha reduced by t / (1 + 4/3 (1 - t)), t = 2 - 2 L.
    {
        DryPainting painting;
        painting.backbone.colour = 0xFFFFFFFFu;
        CPenNew pen;
        Prepare(pen);
        ASSERT_EQ(painting.Stroke(pen, Zigzag()), 0);
        EXPECT_EQ(CPixel::A(pen.GetInkColour()), 0u);
        EXPECT_EQ(brushtest::Sum(painting.layer.Cells()).painted, 0);
    }
    DryPainting painting;
    painting.backbone.colour = 0xFFC0C0C0u;
    CPenNew pen;
    Prepare(pen);
    ASSERT_EQ(painting.Stroke(pen, Zigzag()), 0);
    const double l = 192.0 / 255.0, t = 2 - 2 * l;
    const uint32_t alpha = static_cast<uint32_t>(std::lround(255 * t / (1 + 4.0 / 3.0 * (1 - t))));
    EXPECT_EQ(pen.GetInkColour(), 0x808080u | (alpha << 24));
    EXPECT_GT(brushtest::Sum(painting.layer.Cells()).painted, 20);
    // Opaque Ink keeps the colour as it is.
    CPenNew opaque;
    Prepare(opaque);
    ASSERT_EQ(opaque.SetProperty(ResourceIds::kPropOpaqueInk, 1.0f), 0);
    ASSERT_EQ(painting.Stroke(opaque, Zigzag()), 0);
    EXPECT_EQ(opaque.GetInkColour(), 0xFFC0C0C0u);
}

// A pen that hands each cell of a row to RenderDab on its own, as the base does.
class CellByCellPen : public CPenNew {
public:
    bool PaintsDabStretches() const override { return false; }
};

TEST(DryMediaStroke, ThePensRowsPaintEveryCellAsItsSingleCellDabDoes)
{
    // The pen paints a row's cells with the terms they share taken once (the pressure factor once for a
    // step of one pressure); every cell must come out as the single-cell dab leaves it. The golden strokes
    // (changing pressure, corners, end caps, a crossing over fresh ink) and zigzags of one pressure over
    // the striped paper, across the ink's settings (a line narrower than 2.5 among them).
    struct Case {
        const char* name;
        bool opaque;
        float size;
        float wetness;
        float pressure; // the zigzag's; 0 for the golden strokes
    };
    const Case cases[] = {
        { "translucent golden", false, 0.1f, 0.5f, 0 },
        { "opaque golden", true, 0.1f, 0.5f, 0 },
        { "dry wide golden", false, 0.5f, 0.0f, 0 },
        { "wet narrow opaque golden", true, 0.02f, 1.0f, 0 },
        { "zigzag at one pressure", false, 0.2f, 0.7f, 0.7f },
        { "opaque zigzag at full pressure", true, 0.3f, 0.3f, 1.0f },
        { "narrow zigzag at one pressure", false, 0.02f, 0.5f, 0.4f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PaintCell> painted[2];
        for (int32_t form = 0; form < 2; ++form) {
            std::unique_ptr<CPenNew> pen = form ? std::make_unique<CellByCellPen>() : std::make_unique<CPenNew>();
            SetUpDryTool(c.opaque ? DryTool::OpaquePen : DryTool::Pen, *pen);
            pen->SetSize(c.size);
            ASSERT_EQ(pen->SetProperty(ResourceIds::kPropWetness, c.wetness), 0);
            if (c.pressure == 0) {
                painted[form] = PaintDryGolden(DryTool::Pen, pen.get());
                continue;
            }
            DryPainting painting;
            ASSERT_EQ(painting.Stroke(*pen, Zigzag(c.pressure)), 0);
            painted[form] = painting.layer.Cells();
        }
        EXPECT_GT(brushtest::Sum(painted[0]).painted, 20);
        EXPECT_TRUE(painted[0] == painted[1]);
    }
}

TEST(DryMediaStroke, StrokesWithoutPressureOrLengthStaySafe)
{
    // Without pressure the pencil (both ways), the pastel and the chalk lay and wear nothing, even over
    // thick paint; a stroke that never moves (zero-length steps) paints or not, but every value stays
    // finite (the sanitizers watch the conversions).
    struct Case {
        const char* name;
        DryTool kind;
    };
    const Case cases[] = { { "pencil", DryTool::TexturedPencil }, { "clean pencil", DryTool::CleanPencil },
        { "smooth pencil", DryTool::SmoothPencil }, { "pastel", DryTool::Pastel }, { "chalk", DryTool::Chalk } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DryPainting painting;
        PaintCell thick {};
        thick.colour = 0xFF806040u;
        thick.thickness = 900;
        brushtest::FillCells(painting.layer, 0, 0, 40, 28, thick);
        const std::vector<PaintCell> before = painting.layer.Cells();
        std::unique_ptr<CToolBase> tool = MakeDryTool(c.kind);
        SetUpDryTool(c.kind, *tool);
        ASSERT_EQ(painting.Stroke(*tool, Zigzag(0.0f)), 0);
        EXPECT_TRUE(painting.layer.Cells() == before);
        std::vector<TimedSample> still(6, { Sample(20, 14, 0.8f), 20 });
        EXPECT_EQ(painting.Stroke(*tool, still), 0);
    }
    // The pen at zero pressure and at a point: finite, and it still inks (its alpha has a wetness floor).
    DryPainting painting;
    CPenNew pen;
    Prepare(pen);
    EXPECT_EQ(painting.Stroke(pen, Zigzag(0.0f)), 0);
    EXPECT_EQ(painting.Stroke(pen, std::vector<TimedSample>(6, { Sample(20, 14, 0.8f), 20 })), 0);
}

TEST(DryMediaStroke, ASampleListThatCannotGrowEndsTheStrokeWith5AndKeepsNothing)
{
    for (float smoothing : { 0.0f, 0.3f }) {
        SCOPED_TRACE(smoothing);
        DryPainting painting;
        auto pencil = CleanPencil(smoothing);
        pencil->failRecordAt = 5;
        EXPECT_EQ(painting.Stroke(*pencil, Zigzag()), kResultOutOfMemory);
        EXPECT_FALSE(painting.Map()->HasTransit()) << "the stroke's coverage waits for a later commit";
        EXPECT_EQ(pencil->GetRecordedCount(), 0);
        EXPECT_EQ(brushtest::Sum(painting.layer.Cells()).painted, 0);
        // The next stroke paints as usual.
        pencil->failRecordAt = -1;
        EXPECT_EQ(painting.Stroke(*pencil, Zigzag()), 0);
        EXPECT_GT(brushtest::Sum(painting.layer.Cells()).painted, 50);
    }
}

TEST(DryMediaStroke, AReplayThatFailsPartWayReportsItAndCommitsNothingHalfDone)
{
    DryPainting painting;
    auto pencil = CleanPencil(0.3f);
    pencil->failReplayAt = 10;
    EXPECT_EQ(painting.Stroke(*pencil, Zigzag()), kResultOutOfMemory);
    EXPECT_FALSE(painting.Map()->HasTransit());
    EXPECT_EQ(pencil->GetRecordedCount(), 0);
    EXPECT_EQ(brushtest::Sum(painting.layer.Cells()).painted, 0);
    EXPECT_EQ(pencil->GetStrokeCounter(), 1); // the stroke still counts (the next one scatters anew)
}

TEST(DryMediaStroke, TheUndoBlocksOfAStrokeHoldEveryCellItChanged)
{
    // Without smoothing every live disc stores its blocks; with it the replay stores the smoothed
    // discs' blocks (the live line is never committed).
    for (float smoothing : { 0.0f, 0.3f }) {
        SCOPED_TRACE(smoothing);
        DryPainting painting;
        auto pencil = CleanPencil(smoothing);
        ASSERT_EQ(painting.Stroke(*pencil, Zigzag()), 0);
        const std::vector<PaintCell> cells = painting.layer.Cells();
        ASSERT_FALSE(painting.canvas.undoBlocks.empty());
        for (int32_t y = 0; y < 28; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
                if (cells[static_cast<size_t>(y * 40 + x)].IsEmpty())
                    continue;
                bool held = false;
                for (const vCRect& r : painting.canvas.undoBlocks)
                    held = held || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
                ASSERT_TRUE(held) << x << "," << y;
            }
        }
    }
}

namespace {

// A clock that moves on by a fixed step each time it is read.
class TickingClock : public vCClockSource {
public:
    explicit TickingClock(uint64_t stepUs)
        : m_step(stepUs)
    {
    }
    uint64_t NowMicroseconds() override { return m_us += m_step; }
    int64_t NowSeconds() override { return static_cast<int64_t>(m_us / 1000000); }

private:
    uint64_t m_us { 5000000 };
    uint64_t m_step;
};

} // namespace

TEST(DryMediaStroke, TheReplayLeavesTheSameCellsHoweverFastTheClockRuns)
{
    // The live stroke runs on the manual clock; the finish (the replay and its refreshes every 200 ms)
    // runs on clocks that move 0, 7 and 250 ms per reading.
    std::vector<PaintCell> first;
    size_t fewest = SIZE_MAX, most = 0;
    for (uint64_t stepMs : { 0, 7, 250 }) {
        SCOPED_TRACE(stepMs);
        DryPainting painting;
        auto pencil = CleanPencil(0.3f);
        const std::vector<TimedSample> samples = Zigzag();
        CStrokePoint point = samples.front().point;
        ASSERT_EQ(pencil->BeginStroke(&painting.canvas, &painting.layer.target, &point), 0);
        for (size_t i = 1; i < samples.size(); ++i) {
            painting.clock.AdvanceMs(20);
            point = samples[i].point;
            ASSERT_EQ(pencil->AddLiveStrokePoint(&painting.canvas, &painting.layer.target, &point, 1), 0);
        }
        point = samples.back().point;
        ASSERT_EQ(pencil->EndStroke(&painting.canvas, &painting.layer.target, &point), 0);
        ASSERT_EQ(pencil->ProcessFinalSample(&painting.canvas, &painting.layer.target, pencil->GetLatestSample()), 0);
        const size_t before = painting.canvas.recomposites.size();
        {
            TickingClock ticking(stepMs * 1000);
            ClockScope scope(&ticking);
            ASSERT_EQ(pencil->FinishStroke(&painting.canvas, &painting.layer.target), 0);
        }
        const size_t refreshes = painting.canvas.recomposites.size() - before;
        fewest = std::min(fewest, refreshes);
        most = std::max(most, refreshes);
        if (first.empty())
            first = painting.layer.Cells();
        else
            EXPECT_TRUE(painting.layer.Cells() == first);
    }
    EXPECT_EQ(fewest, 1u); // a clock that stands still refreshes at the last sample only
    EXPECT_GT(most, 5u);
}
