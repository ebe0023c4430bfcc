// What a painter sees of the palette knife's smudge types and of the eraser, on cells: how far the
// smear carries paint, the rows a vertical smear leaves alone, a blur over no paint, a locked layer,
// the eraser's order (thickness before coverage), and the steps that must do nothing (a smear step of
// length 0, blob steps without blobs or with every blob off the layer).

#include "KnifeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace knifetest;

namespace {

using KnifeBehaviour = brushtest::OneThreadTest;

// A knife whose single steps a test drives: the step's two positions and pressure set by hand.
class StepKnife : public CPaletteKnifeNew {
public:
    using CPaletteKnifeNew::m_nStepCount;
    using CPaletteKnifeNew::m_rEffBlobShape;
    // One step from `from` to `to` on the canvas (the stroke's second step or later).
    int32_t Step(StrokeCanvas& canvas, SStrokeTarget* target, vCRPoint from, vCRPoint to, float pressure = 1.0f)
    {
        SetCanvas(canvas.Handle());
        m_PrevHead.sample = m_CurHead.sample;
        m_PrevHead.sample.pressure = pressure;
        m_CurHead.sample.x = to.x;
        m_CurHead.sample.y = to.y;
        m_CurHead.sample.pressure = pressure;
        m_nStepCount = 1;
        m_PrevDabPos = from;
        PrepareForStroke();
        vCRect changed { 0, 0, 0, 0 };
        return StrokeStep(target, &changed);
    }
    // The step with the blob shape the step uses replaced after the preparation.
    int32_t BlobStep(StrokeCanvas& canvas, SStrokeTarget* target, vCRPoint at, float shape)
    {
        SetCanvas(canvas.Handle());
        m_PrevHead.sample.pressure = m_CurHead.sample.pressure = 1.0f;
        m_CurHead.sample.x = at.x;
        m_CurHead.sample.y = at.y;
        m_nStepCount = 1;
        m_PrevDabPos = at;
        PrepareForStroke();
        m_rEffBlobShape = shape;
        vCRect changed { 0, 0, 0, 0 };
        return StrokeStep(target, &changed);
    }
};

// A stroke along a row from x0 to x1 (4 pixels a sample) at one pressure.
std::vector<TimedSample> Row(float x0, float x1, float y)
{
    return brushtest::Line(x0, x1, y, 0.8f);
}

// A stroke down a column from y0 to y1.
std::vector<TimedSample> Column(float x, float y0, float y1)
{
    std::vector<TimedSample> samples;
    const float step = y1 >= y0 ? 3.0f : -3.0f;
    for (float y = y0; step * (y1 - y) >= 0; y += step)
        samples.push_back({ stroketest::Sample(x, y, 0.8f), 20 });
    return samples;
}

// Every row's dirty span, its first and last columns in turn.
std::vector<int32_t> RowSpans(const StrokeCanvas& canvas)
{
    std::vector<int32_t> spans;
    for (int32_t y = 0; y < canvas.height; ++y) {
        spans.push_back(canvas.rowMin[y]);
        spans.push_back(canvas.rowMax[y]);
    }
    return spans;
}

} // namespace

TEST_F(KnifeBehaviour, ASmearOfLengthOneKeepsWhatItTookFirstAndLengthZeroWhatLayJustBehind)
{
    // The stroke starts on bare layer, crosses a band of red and ends on bare layer again. Length 1
    // never refreshes what it carries: it carries nothing, so it wipes the red under its path and
    // lays none beyond. Length 0 carries what lay just behind: it drags the red on past the band.
    struct Result {
        int64_t beyond { 0 }; // coverage laid past the band
        uint32_t inBand { 0 }; // the coverage left in the band's middle
    };
    auto smear = [](float length) {
        StripedPainting painting;
        FillCells(painting.layer, 0, 0, kWidth, kHeight, PaintCell {});
        FillCells(painting.layer, 12, 0, 24, kHeight, PaintCell { 0xFFD02818u, 300, 0x81, 0 });
        StepKnife knife;
        SetUpKnife(knife, 2, 0.06f);
        EXPECT_EQ(knife.SetProperty(ResourceIds::kPropSmearLength, length), 0);
        EXPECT_EQ(painting.Stroke(knife, Row(4, 36, 14)), 0);
        Result r;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 28; x < kWidth; ++x)
                r.beyond += painting.At(x, y).Alpha();
        r.inBand = painting.At(18, 14).Alpha();
        return r;
    };
    const Result lasting = smear(1.0f);
    EXPECT_EQ(lasting.beyond, 0);
    EXPECT_LT(lasting.inBand, 128u);
    const Result fleeting = smear(0.0f);
    EXPECT_GT(fleeting.beyond, 255);
}

TEST_F(KnifeBehaviour, AVerticalSmearLeavesTheRowItComesFromAlone)
{
    // Down from the top: the top row's source row lies above the layer; up from the bottom likewise.
    struct Case {
        float from, to;
        int32_t row;
    };
    for (const Case& c : { Case { 2, 25, 0 }, Case { 25, 2, kHeight - 1 } }) {
        SCOPED_TRACE(c.row);
        // Stripes across the rows, so that moving paint up or down changes cells.
        StripedPainting painting;
        for (int32_t y = 0; y < kHeight; ++y)
            FillCells(painting.layer, 0, y, kWidth, y + 1, StripeCell(y));
        const std::vector<PaintCell> before = painting.layer.Cells();
        StepKnife knife;
        SetUpKnife(knife, 2, 0.08f);
        ASSERT_EQ(painting.Stroke(knife, Column(7, c.from, c.to)), 0);
        const std::vector<PaintCell> after = painting.layer.Cells();
        int32_t changedElsewhere = 0;
        for (int32_t x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(c.row * kWidth + x);
            EXPECT_EQ(after[i], before[i]) << "x " << x;
        }
        for (size_t i = 0; i < after.size(); ++i)
            changedElsewhere += after[i] == before[i] ? 0 : 1;
        EXPECT_GT(changedElsewhere, 20);
    }
}

TEST_F(KnifeBehaviour, ASmearStepOfLengthZeroMovesNoPaint)
{
    // The end step finding the head where the last step left it: no direction, no paint moved, and
    // no NaN reaches an integer (the sanitizers would stop here).
    StripedPainting painting;
    const std::vector<PaintCell> before = painting.layer.Cells();
    StepKnife knife;
    SetUpKnife(knife, 2, 0.1f);
    EXPECT_EQ(knife.Step(painting.canvas, &painting.layer.target, { 12, 14 }, { 12, 14 }), 2);
    EXPECT_TRUE(painting.layer.Cells() == before);
}

TEST_F(KnifeBehaviour, ABlurOverNoCoverageWritesNothing)
{
    // Thickness without coverage: nothing to blur, and no cell changes (none is made either).
    StripedPainting painting;
    FillCells(painting.layer, 0, 0, kWidth, kHeight, PaintCell {});
    FillCells(painting.layer, 10, 5, 30, 20, PaintCell { 0, 90, 0x40, 7 });
    const std::vector<PaintCell> before = painting.layer.Cells();
    StepKnife knife;
    SetUpKnife(knife, 3, 0.1f);
    ASSERT_EQ(painting.Stroke(knife, Row(4, 36, 12)), 0);
    EXPECT_TRUE(painting.layer.Cells() == before);
    EXPECT_EQ(painting.canvas.GetDirtyLastRow(), CCanvas::kCleanEnd);
}

TEST_F(KnifeBehaviour, OnALockedLayerNoCellChangesCoverage)
{
    for (const GoldenCase& c : GoldenCases()) {
        if (c.type < 2)
            continue;
        SCOPED_TRACE(c.map);
        StripedPainting painting;
        painting.layer.layer.SetLocked(1);
        const std::vector<PaintCell> before = painting.layer.Cells();
        StepKnife knife;
        SetUpKnife(knife, c.type, c.size, c.blobSize);
        ASSERT_EQ(painting.Stroke(knife, LoadTimedStroke("brush_golden")), 0);
        const std::vector<PaintCell> after = painting.layer.Cells();
        int32_t changed = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].Alpha(), before[i].Alpha()) << "cell " << i;
            changed += after[i] == before[i] ? 0 : 1;
        }
        EXPECT_GT(changed, 20) << "the stroke should still move colour";
    }
}

TEST_F(KnifeBehaviour, BlobStepsWithoutBlobsOrOffTheLayerDoNoWork)
{
    struct Case {
        const char* name;
        vCRPoint at;
        float shape;
    };
    const Case cases[] = { { "no blobs", { 20, 14 }, -0.5f }, { "every box off the layer", { -200, -200 }, 1.0f } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StripedPainting painting;
        const std::vector<PaintCell> before = painting.layer.Cells();
        StepKnife knife;
        SetUpKnife(knife, 4, 0.3f);
        EXPECT_EQ(knife.BlobStep(painting.canvas, &painting.layer.target, c.at, c.shape), 2);
        EXPECT_TRUE(painting.layer.Cells() == before);
        EXPECT_TRUE(painting.canvas.undoRects.empty());
    }
    // The same step on the layer moves paint and stores its undo blocks first.
    StripedPainting painting;
    StepKnife knife;
    SetUpKnife(knife, 4, 0.3f);
    const std::vector<PaintCell> before = painting.layer.Cells();
    EXPECT_EQ(knife.BlobStep(painting.canvas, &painting.layer.target, { 20, 14 }, 1.0f), 2);
    EXPECT_FALSE(painting.layer.Cells() == before);
    EXPECT_FALSE(painting.canvas.undoRects.empty());
}

TEST_F(KnifeBehaviour, TheEraserTakesThicknessFirstThenCoverage)
{
    // One cell of thick wet paint under light strokes: the thickness goes first and the coverage, the
    // sheen, the metal and the colour stay; once it is gone, the coverage follows and the wet flag
    // goes; the colour's red, green and blue stay throughout.
    StripedPainting painting;
    const PaintCell thick { 0xFFD02818u, 900, 0x81, 80 };
    FillCells(painting.layer, 0, 0, kWidth, kHeight, thick);
    CEraserNew eraser;
    Prepare(eraser);
    eraser.SetSize(0.15f);
    bool sawThinner = false, sawUncovered = false;
    for (int32_t stroke = 0; stroke < 40 && !sawUncovered; ++stroke) {
        ASSERT_EQ(painting.Stroke(eraser, brushtest::Line(4, 36, 14, 0.6f)), 0);
        const PaintCell cell = painting.At(20, 14);
        EXPECT_EQ(cell.colour & 0x00FFFFFFu, thick.colour & 0x00FFFFFFu);
        if (cell.thickness > 0) {
            EXPECT_EQ(cell.Alpha(), 255u) << "coverage went while thickness was left";
            EXPECT_EQ(cell.sheen, thick.sheen);
            EXPECT_EQ(cell.metal, thick.metal);
            sawThinner |= cell.thickness < thick.thickness;
        } else if (cell.Alpha() < 255) {
            EXPECT_EQ(cell.Flag(), 0u);
            sawUncovered = true;
        }
    }
    EXPECT_TRUE(sawThinner);
    EXPECT_TRUE(sawUncovered);
}

TEST_F(KnifeBehaviour, AJobArrayThatCannotGrowEndsTheStepAndDropsTheStrokesCoverage)
{
    // A knife whose band records cannot be had: its banded steps end with 5; the coverage the stroke
    // holds in transit is dropped so nothing half-painted is committed, and the step's position is not
    // taken as done.
    class NoJobsKnife : public StepKnife {
    protected:
        int32_t SizeJobs(vCArray<SBandJob>&, int32_t) override { return kResultOutOfMemory; }
    };
    stroketest::ThreadSettingsScope threads;
    CThreadPool pool(4);
    CThreadPool::SetAppPool(&pool);
    g_fThreading = 1;
    g_nWorkerCount = 4;
    for (int32_t type : { 2, 3, 4 }) {
        SCOPED_TRACE(type);
        StripedPainting painting;
        CPaintCellMap* map = painting.layer.layer.GetCellMap();
        ASSERT_NE(map->GetTransitTile(0, 0), nullptr);
        ASSERT_TRUE(map->HasTransit());
        NoJobsKnife knife;
        SetUpKnife(knife, type, type == 4 ? 0.5f : 0.2f, 1.0f);
        EXPECT_EQ(knife.Step(painting.canvas, &painting.layer.target, { 10, 14 }, { 20, 14 }), kResultOutOfMemory);
        EXPECT_FALSE(map->HasTransit());
    }
    CThreadPool::SetAppPool(nullptr);
}

TEST_F(KnifeBehaviour, ASmearAcrossTileEdgesLaysWhatItsTileStretchesLay)
{
    // A smear row that crosses a tile edge is taken whole, and a deposit row only from its first column
    // inside the disc to its last (a short run widened toward the widest form's step, inside the box and
    // its tile), the rows laid a few at a time and their dirty spans noted once a position; the same
    // strokes taken a tile stretch at a time, each row's span noted as it is laid, and deposited over
    // the box's whole rows, lay the same cells and mark the same dirty spans, on one thread and on four
    // workers, on a layer locked and not: small and large dabs along, across and down the tile edges,
    // into and out of a missing tile (read as empty, made where the disc reaches it), and along the
    // layer's left and right edges.
    class StretchKnife : public StepKnife {
    public:
        StretchKnife(bool staged, bool discColumns)
        {
            m_fStageRows = staged ? 1 : 0;
            m_fDiscColumns = discColumns ? 1 : 0;
        }
    };
    constexpr int32_t kW = 300, kH = 200;
    auto diagonal = [](float x0, float y0, float x1, float y1) {
        std::vector<TimedSample> samples;
        for (float t = 0; t <= 1.0f; t += 0.05f)
            samples.push_back({ stroketest::Sample(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, 0.9f), 20 });
        return samples;
    };
    const std::vector<std::vector<TimedSample>> strokes
        = { Row(100, 160, 60), Row(110, 170, 130), Column(127.5f, 20, 180), Row(2, 40, 100), Row(298, 236, 150),
              diagonal(90, 90, 170, 170), diagonal(250, 190, 140, 110) };
    struct Laid {
        std::vector<PaintCell> cells;
        std::vector<int32_t> spans;
    };
    auto paint = [&](bool staged, bool discColumns, bool locked, float size, const std::vector<TimedSample>& stroke) {
        brushtest::Painting painting(kW, kH, 0xFFD02818u);
        // Stripes everywhere but tile (1, 1), columns 128-255 of rows 128 on, which stays missing.
        for (int32_t x = 0; x < kW; ++x) {
            FillCells(painting.layer, x, 0, x + 1, 128, StripeCell(x));
            if (x < 128 || x >= 256)
                FillCells(painting.layer, x, 128, x + 1, kH, StripeCell(x + 3));
        }
        painting.layer.layer.SetLocked(locked ? 1 : 0);
        StretchKnife knife(staged, discColumns);
        SetUpKnife(knife, 2, size);
        EXPECT_EQ(painting.Stroke(knife, stroke), 0);
        return Laid { painting.Cells(), RowSpans(painting.canvas) };
    };
    stroketest::ThreadSettingsScope threads;
    CThreadPool pool(4);
    CThreadPool::SetAppPool(&pool);
    // On the pool, the unlocked layer against the stretches over whole rows alone.
    for (const bool pooled : { false, true }) {
        g_fThreading = pooled ? 1 : 0;
        g_nWorkerCount = 4;
        for (const bool locked : { false, true })
            for (const float size : { 0.06f, 0.5f })
                for (size_t s = 0; s < strokes.size() && !(pooled && locked); ++s) {
                    SCOPED_TRACE(testing::Message()
                        << "pool " << pooled << " locked " << locked << " size " << size << " stroke " << s);
                    const Laid staged = paint(true, true, locked, size, strokes[s]);
                    for (const bool discColumns : { false, true }) {
                        if (pooled && discColumns)
                            continue;
                        const Laid stretches = paint(false, discColumns, locked, size, strokes[s]);
                        EXPECT_TRUE(staged.cells == stretches.cells) << "disc columns " << discColumns;
                        EXPECT_TRUE(staged.spans == stretches.spans) << "disc columns " << discColumns;
                    }
                }
    }
    CThreadPool::SetAppPool(nullptr);
}

TEST_F(KnifeBehaviour, ASmearStepMarksTheColumnsItMixedInEachRowDirty)
{
    // A stroke's spans are taken by its recomposites, so a single step is read here: the spans a smear
    // step marks (noted once a position) are those of each row noted as it is laid, and hold every cell
    // the step changed; small and large dabs along and across a tile edge and along the layer's left
    // edge, on a layer locked and not, on one thread and on four workers.
    class NotingKnife : public StepKnife {
    public:
        explicit NotingKnife(bool staged) { m_fStageRows = staged ? 1 : 0; }
    };
    struct Step {
        vCRPoint from, to;
    };
    const Step steps[] = { { { 100, 60 }, { 160, 64 } }, { { 127.5f, 20 }, { 129, 150 } }, { { 2, 100 }, { 30, 90 } } };
    constexpr int32_t kW = 300, kH = 200;
    struct Marked {
        std::vector<int32_t> spans;
        std::vector<PaintCell> before, after;
    };
    auto step = [&](bool staged, bool locked, float size, const Step& at) {
        brushtest::Painting painting(kW, kH, 0xFFD02818u);
        for (int32_t x = 0; x < kW; ++x)
            FillCells(painting.layer, x, 0, x + 1, kH, StripeCell(x + x / 7));
        painting.layer.layer.SetLocked(locked ? 1 : 0);
        NotingKnife knife(staged);
        SetUpKnife(knife, 2, size);
        Marked marked { {}, painting.Cells(), {} };
        painting.canvas.ResetDirtySpans();
        EXPECT_EQ(knife.Step(painting.canvas, &painting.layer.target, at.from, at.to), 2);
        marked.after = painting.Cells();
        marked.spans = RowSpans(painting.canvas);
        return marked;
    };
    stroketest::ThreadSettingsScope threads;
    CThreadPool pool(4);
    CThreadPool::SetAppPool(&pool);
    for (const bool pooled : { false, true }) {
        g_fThreading = pooled ? 1 : 0;
        g_nWorkerCount = 4;
        for (const bool locked : { false, true })
            for (const float size : { 0.06f, 0.5f })
                for (size_t s = 0; s < std::size(steps); ++s) {
                    SCOPED_TRACE(testing::Message()
                        << "pool " << pooled << " locked " << locked << " size " << size << " step " << s);
                    const Marked noted = step(true, locked, size, steps[s]);
                    const Marked byRow = step(false, locked, size, steps[s]);
                    EXPECT_TRUE(noted.after == byRow.after);
                    EXPECT_TRUE(noted.spans == byRow.spans);
                    int32_t changed = 0;
                    for (int32_t y = 0; y < kH; ++y)
                        for (int32_t x = 0; x < kW; ++x) {
                            const size_t i = static_cast<size_t>(y * kW + x);
                            if (noted.after[i] == noted.before[i])
                                continue;
                            ++changed;
                            const int32_t left = noted.spans[2 * static_cast<size_t>(y)];
                            const int32_t right = noted.spans[2 * static_cast<size_t>(y) + 1];
                            ASSERT_TRUE(left <= x && x <= right) << "x " << x << " y " << y;
                        }
                    EXPECT_GT(changed, 0);
                }
    }
    CThreadPool::SetAppPool(nullptr);
}

TEST_F(KnifeBehaviour, ALargeSmearLaysTheSameCellsWithItsWeightsLookedUp)
{
    // Steps look their weights up in a table made for their strength once it has deposited enough cells
    // (in one large step, or over a run of steps at a held pressure), kept while the strength holds.
    // With the pressure rising and falling along the stroke (a new strength on most steps) and held (the
    // same on every step), at the largest dab, a middling one and a small one, the cells are those of
    // weights worked out cell by cell.
    class WeightsKnife : public StepKnife {
    public:
        explicit WeightsKnife(bool tables) { m_fWeightTables = tables ? 1 : 0; }
    };
    auto stroke = [](bool varying) {
        std::vector<TimedSample> samples;
        for (float x = 20; x <= 280; x += 4) {
            const float pressure = varying ? 0.4f + 0.6f * std::fabs(std::sin(x / 50.0f)) : 0.9f;
            samples.push_back({ stroketest::Sample(x, 100 + (x - 150) / 5, pressure), 20 });
        }
        return samples;
    };
    auto paint = [&](bool tables, float size, bool varying) {
        brushtest::Painting painting(300, 200, 0xFFD02818u);
        for (int32_t x = 0; x < 300; ++x)
            FillCells(painting.layer, x, 0, x + 1, 200, StripeCell(x));
        WeightsKnife knife(tables);
        SetUpKnife(knife, 2, size);
        EXPECT_EQ(painting.Stroke(knife, stroke(varying)), 0);
        return painting.Cells();
    };
    for (const float size : { 1.0f, 0.6f, 0.2f })
        for (const bool varying : { true, false }) {
            SCOPED_TRACE(testing::Message() << "size " << size << " varying " << varying);
            EXPECT_TRUE(paint(true, size, varying) == paint(false, size, varying));
        }
}
