// The watercolour: its settings, properties, input effects and sizes; the loading of its pigment
// buffer; its settings block (round trips, the four-field block of older versions, limits, damage);
// and what a painter sees of its wet stroke: a dab beside or beyond the painting, the pigment running
// out, the rim (and none in a flat wash), the transparency lock, the coverage mode that changes the
// cells only when the stroke ends, and a step without its buffers; and the deposit's row reads against
// the cell-by-cell ones they replace: the chord of the disc, and the column mixes of the mask and pigment.

#include "WetMediaTestSupport.h"

#include <foundation/vCMemFile.h>
#include <imaging/CImNav16.h>
#include <tests/support/FileInMemory.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace wettest;
using brushtest::Block;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
using WaterColourStroke = brushtest::OneThreadTest;

// A probe that paints single steps: the point, both pressures and the dab counter set by the test.
class StepProbe : public WaterProbe {
public:
    using CWaterColour::m_CurHead;
    using CWaterColour::m_PrevHead;
    int32_t Step(SStrokeTarget* target, float x, float y, float pressure, vCRect* changed)
    {
        m_PrevHead.sample = stroketest::Sample(x, y, pressure);
        m_CurHead.sample = m_PrevHead.sample;
        m_PrevHead.grainMin = m_PrevHead.grainMax = -1;
        PrepareForStroke();
        return StrokeStep(target, changed);
    }
};

// The largest alpha of the painted cells and the count of cells painted.
struct Alphas {
    uint32_t largest { 0 };
    int32_t painted { 0 };
};
Alphas AlphasOf(const std::vector<PaintCell>& cells)
{
    Alphas a;
    for (const PaintCell& c : cells) {
        a.largest = std::max(a.largest, c.Alpha());
        a.painted += c.Alpha() != 0 ? 1 : 0;
    }
    return a;
}

} // namespace

TEST(WaterColour, SettingsPropertiesAndSizes)
{
    WaterProbe water;
    EXPECT_EQ(water.GetToolID(), 4916);
    EXPECT_EQ(water.GetMediumFlag(), 1);
    EXPECT_EQ(water.GetAutoClean(), 1);
    EXPECT_EQ(water.GetTransitBlendMode(), 27);
    EXPECT_EQ(water.GetDilution(), 0.5f);
    EXPECT_EQ(water.GetPigmentLoad(), 1.0f);
    EXPECT_EQ(water.GetInversePickupResistance(), 0.5f);
    EXPECT_EQ(water.GetDabSpacing(20.0f), 1.1f);
    EXPECT_FLOAT_EQ(water.MapSizeOut(117.0f), 77.0f);
    EXPECT_FLOAT_EQ(water.MapSizeIn(77.0f), 117.0f);
    struct Effect {
        int32_t input;
        uint32_t id;
        float effect;
    };
    for (const Effect& e : { Effect { 0, 3000000100u, 1.0f }, Effect { 0, 3000000053u, 0 },
             Effect { 0, 3000000070u, 0 }, Effect { 0, 3000000054u, CToolBase::kNoEffect },
             Effect { 1, 3000000100u, 0 }, Effect { 1, 3000000053u, 1.0f }, Effect { 1, 3000000054u, 0 },
             Effect { 1, 3000000070u, 0 }, Effect { 2, 3000000100u, CToolBase::kNoEffect } })
        EXPECT_EQ(water.GetInputEffect(e.input, e.id), e.effect) << e.input << " " << e.id;

    // 3 + 77 size p: 80 at full pressure and size 1, 3 without pressure.
    water.SetSize(1.0f);
    EXPECT_EQ(water.GetEffectiveSize(stroketest::Sample(0, 0, 1.0f)), 80.0f);
    EXPECT_EQ(water.GetEffectiveSize(stroketest::Sample(0, 0, 0.0f)), 3.0f);

    // Property answers: the resistance is stored as its inverse; the 0..1 settings are held to 0..1
    // (NaN as 0); the switches take any non-zero value as on.
    brushtest::ExpectPropertyAnswers<CWaterColour>({ { 3000000070u, 0.3f, 0.3f }, { 3000000070u, kNaN, 0.0f },
        { 3000000070u, 4.0f, 1.0f }, { 3000000053u, 0.25f, 0.25f }, { 3000000053u, kNaN, 0.0f },
        { 3000000054u, -2.0f, 0.0f }, { 3000000054u, 0.75f, 0.75f }, { 3000000089u, 0.2f, 1.0f },
        { 3000000064u, 1.0f, 1.0f }, { 3000000063u, 0.0f, 0.0f }, { 3000000100u, 0.5f, 0.5f },
        { 3000000052u, 0.3f, 0.3f }, { 3000000057u, 0.3f, 0.0f } });
    CWaterColour stored;
    EXPECT_EQ(stored.SetProperty(3000000070u, 0.3f), kResultOK);
    EXPECT_FLOAT_EQ(stored.GetInversePickupResistance(), 0.7f);
}

TEST(WaterColour, CoverageModeDropsThePickupResistanceFromTheList)
{
    RecordingTarget ui;
    TargetsScope targets(&ui, nullptr);
    WaterProbe water;
    const std::vector<brushtest::PropertyRecord> all = { { 3000000052u, 5 }, { 3000000053u, 5 }, { 3000000054u, 5 },
        { 3000000070u, 5 }, { 3000000089u, 2 }, { 3000000064u, 2 }, { 3000000063u, 2 }, { 3000000100u, 6 } };
    EXPECT_EQ(brushtest::PropertyRecords(water), all);
    ui.messages.clear();
    ASSERT_EQ(water.SetProperty(3000000064u, 1.0f), kResultOK);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].id, 0xFF001074u);
    EXPECT_EQ(ui.messages[0].data, static_cast<PXMsgWord>(3000000064u));
    EXPECT_EQ(ui.messages[0].extra, static_cast<PXMsgWord>(-1));
    std::vector<brushtest::PropertyRecord> withoutResistance = all;
    withoutResistance.erase(withoutResistance.begin() + 3);
    EXPECT_EQ(brushtest::PropertyRecords(water), withoutResistance);
}

TEST(WaterColour, PigmentBufferLoadsTheColourThinnedByTheDilution)
{
    brushtest::ColourBackbone backbone(0xFFD02818u, 0.5f);
    TargetsScope targets(nullptr, &backbone);
    // The head alpha factor A1: 1.0 (F = 255) without dilution, 0.6 (F = 153) at half, 0 at full; the
    // alpha is floor((F + 1)(colour >> 8) / 2^24).
    struct Case {
        float dilution;
        uint32_t alpha;
    };
    for (const Case& c : { Case { 0.0f, 255 }, Case { 0.5f, 153 }, Case { 1.0f, 0 } }) {
        WaterProbe water;
        ASSERT_EQ(water.SetProperty(3000000053u, c.dilution), kResultOK);
        water.PrepareForStroke();
        water.UpdateHeadColour();
        for (const auto& [x, y] : { std::pair { 0, 0 }, std::pair { 30, 30 }, std::pair { 59, 59 } }) {
            const PaintCell cell = water.GetPigmentCell(x, y);
            EXPECT_EQ(cell.Alpha(), c.alpha) << c.dilution;
            EXPECT_EQ(cell.colour & 0xFFFFFFu, 0xD02818u);
            EXPECT_EQ(cell.metal, 128);
            EXPECT_EQ(cell.thickness, 0);
        }
    }
    // With auto-clean off and the settings unchanged the brush keeps what it carries.
    WaterProbe water;
    water.SetPlayback(1);
    water.SetAutoClean(0);
    water.PrepareForStroke();
    water.m_fReloadHead = 0; // as a stroke's begin leaves it: the settings unchanged since
    const PaintCell loaded = water.GetPigmentCell(10, 10);
    backbone.colour = 0xFF1830C0u;
    water.UpdateHeadColour();
    EXPECT_TRUE(water.GetPigmentCell(10, 10) == loaded);
}

TEST(WaterColour, SettingsBlocksRoundTripAndOldOrDamagedBlocks)
{
    WaterProbe written;
    using namespace ResourceIds;
    for (const auto& [id, value] : std::vector<std::pair<uint32_t, float>> { { kPropDilution, 0.3f },
             { kPropPigmentLoad, 0.6f }, { kPropInversePickupResistance, 0.2f }, { kPropFlatWash, 1 } })
        ASSERT_EQ(written.SetProperty(id, value), kResultOK);
    const std::vector<uint8_t> block = brushtest::ToolBlockOf(written);
    EXPECT_EQ(block, Block().F(0.3f).F(0.6f).L(0).L(1).F(0.8f).bytes);
    WaterProbe read;
    ASSERT_EQ(brushtest::ReadToolBlock(read, block), kResultOK);
    EXPECT_EQ(brushtest::ToolBlockOf(read), block);
    // The whole settings record round-trips byte for byte.
    const std::vector<uint8_t> record = RecordOf(written);
    WaterProbe again;
    FileInMemory memory(record);
    ASSERT_EQ(again.ReadSettings(memory.Stream()), kResultOK);
    EXPECT_EQ(RecordOf(again), record);

    struct Case {
        const char* name;
        Block bytes;
        float dilution, load, inverse;
        int32_t coverage, flat;
    };
    const Case cases[] = {
        { "four fields: the resistance stays", Block().F(0.1f).F(0.2f).L(1).L(0), 0.1f, 0.2f, 0.5f, 1, 0 },
        { "values held within 0..1, NaN as 0", Block().F(kNaN).F(7).L(5).L(-1).F(-3), 0.0f, 1.0f, 0.0f, 1, 1 },
        { "a negative dilution is 0", Block().F(-0.5f).F(0.5f).L(0).L(0).F(kNaN), 0.0f, 0.5f, 0.0f, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaterProbe water;
        ASSERT_EQ(brushtest::ReadToolBlock(water, c.bytes.bytes), kResultOK);
        EXPECT_EQ(water.GetDilution(), c.dilution);
        EXPECT_EQ(water.GetPigmentLoad(), c.load);
        EXPECT_EQ(water.GetInversePickupResistance(), c.inverse);
        EXPECT_EQ(water.GetCoverageMode(), c.coverage);
        EXPECT_EQ(water.GetFlatWash(), c.flat);
        EXPECT_EQ(water.GetTransitOpacity(), 1.0f);
    }
    // A block that ends inside a value: 16, and the tool keeps every setting.
    for (size_t length : { size_t { 0 }, size_t { 2 }, size_t { 7 }, size_t { 14 }, size_t { 18 } }) {
        std::vector<uint8_t> bytes = Block().F(0.9f).F(0.9f).L(1).L(1).F(0.9f).bytes;
        bytes.resize(length);
        WaterProbe water;
        const std::vector<uint8_t> before = brushtest::ToolBlockOf(water);
        EXPECT_EQ(brushtest::ReadToolBlock(water, bytes), kResultEndOfData) << length;
        EXPECT_EQ(brushtest::ToolBlockOf(water), before) << length;
    }
}

TEST_F(WaterColourStroke, DabsBesideAndBeyondThePainting)
{
    brushtest::Painting painting(40, 28);
    StepProbe water;
    water.SetSize(0.2f);
    // Fully outside: the unclipped square comes back, nothing is painted, the step succeeds (2).
    vCRect changed;
    EXPECT_EQ(water.Step(&painting.layer.target, -100.0f, -100.0f, 1.0f, &changed), 2);
    // r = (3 + 77 x 0.2) / 2 = 9.2, R = max(nearest(r) + 2, 10) = 11.
    EXPECT_EQ(changed.left, -111);
    EXPECT_EQ(changed.top, -111);
    EXPECT_EQ(changed.right, -89);
    EXPECT_EQ(changed.bottom, -89);
    EXPECT_EQ(AlphasOf(painting.Cells()).painted, 0);
    // At the corner: the whole square is reported, only the part on the painting is painted.
    EXPECT_EQ(water.Step(&painting.layer.target, 1.0f, 1.0f, 1.0f, &changed), 2);
    EXPECT_LT(changed.left, 0);
    EXPECT_LT(changed.top, 0);
    EXPECT_GT(AlphasOf(painting.Cells()).painted, 0);
}

TEST_F(WaterColourStroke, PigmentRunsOutOnlyWhenTheLoadIsBelowOne)
{
    // D = max(0, 65536 - nearest(1000 n (1 - Bias(load, 0.8)))): load 1 never runs out, load 0 after 66.
    struct Case {
        float load;
        int32_t steps;
        int32_t depletion;
    };
    for (const Case& c : { Case { 1.0f, 0, 65536 }, Case { 1.0f, 100000, 65536 }, Case { 0.0f, 65, 536 },
             Case { 0.0f, 66, 0 }, Case { 0.0f, 500, 0 } }) {
        WaterProbe water;
        ASSERT_EQ(water.SetProperty(3000000054u, c.load), kResultOK);
        water.PrepareForStroke();
        water.m_nStepCount = c.steps;
        EXPECT_EQ(water.GetDepletion(), c.depletion) << c.load << " " << c.steps;
    }
    // A stroke with no load stops painting: its last stretch leaves the paper bare.
    brushtest::Painting painting(120, 20);
    WaterProbe water;
    water.SetSize(0.05f);
    ASSERT_EQ(water.SetProperty(3000000054u, 0.0f), kResultOK);
    ASSERT_EQ(DriveWetStroke(water, painting.canvas, &painting.layer.target, painting.clock,
                  brushtest::Line(4.0f, 116.0f, 10.0f, 1.0f, 1.0f)),
        kResultOK);
    EXPECT_GT(painting.At(6, 10).Alpha(), 0u);
    EXPECT_EQ(painting.At(110, 10).Alpha(), 0u);
}

TEST_F(WaterColourStroke, TheRimIsDarkerExceptInAFlatWash)
{
    // One tap on dry paper: the pigment's alpha is 153 (dilution 0.5), and a cell moves toward the
    // deposit by at most 255 / 256, so the middle gets (255 x 153) >> 8 = 152. A wash has a darker rim
    // where the wet area ends; a flat wash lays F^2 x 153 and never more than the middle.
    for (int32_t flat : { 0, 1 }) {
        brushtest::Painting painting(40, 40);
        WaterProbe water;
        water.SetSize(0.3f);
        ASSERT_EQ(water.SetProperty(3000000089u, static_cast<float>(flat)), kResultOK);
        ASSERT_EQ(DriveWetStroke(water, painting.canvas, &painting.layer.target, painting.clock,
                      { { stroketest::Sample(20, 20, 1.0f), 0 } }),
            kResultOK);
        const Alphas alphas = AlphasOf(painting.Cells());
        EXPECT_GT(alphas.painted, 20) << flat;
        if (flat) {
            EXPECT_EQ(alphas.largest, 152u);
        } else {
            EXPECT_GT(alphas.largest, 160u);
        }
        EXPECT_EQ(painting.At(20, 20).Alpha(), 152u) << flat;
    }
}

TEST_F(WaterColourStroke, ALockedLayerKeepsEveryAlpha)
{
    brushtest::Painting painting(40, 28);
    PaintCell half {};
    half.colour = 0x8020A040u;
    brushtest::FillCells(painting.layer, 0, 0, 20, 28, half);
    painting.layer.layer.SetLocked(1);
    const std::vector<PaintCell> before = painting.Cells();
    WaterProbe water;
    water.SetSize(0.3f);
    ASSERT_EQ(DriveWetStroke(water, painting.canvas, &painting.layer.target, painting.clock,
                  brushtest::Line(4.0f, 36.0f, 14.0f, 1.0f)),
        kResultOK);
    const std::vector<PaintCell> after = painting.Cells();
    int32_t recoloured = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].Alpha(), before[i].Alpha()) << i;
        recoloured += (after[i].colour != before[i].colour) ? 1 : 0;
    }
    EXPECT_GT(recoloured, 20);
}

TEST_F(WaterColourStroke, CoverageModeChangesTheCellsOnlyWhenTheStrokeEnds)
{
    brushtest::Painting painting(40, 28);
    WaterProbe water;
    water.SetSize(0.3f);
    ASSERT_EQ(water.SetProperty(3000000064u, 1.0f), kResultOK);
    const std::vector<TimedSample> line = brushtest::Line(4.0f, 36.0f, 14.0f, 1.0f);
    const std::vector<PaintCell> empty = painting.Cells();
    CStrokePoint first = line.front().point;
    ASSERT_EQ(water.BeginStroke(painting.canvas.Handle(), &painting.layer.target, &first), kResultOK);
    for (size_t i = 1; i < line.size(); ++i) {
        painting.clock.AdvanceMs(line[i].ms);
        CStrokePoint sample = line[i].point;
        ASSERT_EQ(water.AddLiveStrokePoint(painting.canvas.Handle(), &painting.layer.target, &sample, 1), kResultOK);
    }
    CPaintCellMap* map = painting.layer.layer.GetCellMap();
    EXPECT_TRUE(map->HasTransit());
    EXPECT_TRUE(painting.Cells() == empty) << "the cells changed before the stroke ended";
    CStrokePoint last = line.back().point;
    ASSERT_EQ(water.ProcessFinalSample(painting.canvas.Handle(), &painting.layer.target, last), kResultOK);
    ASSERT_EQ(water.FinishStroke(painting.canvas.Handle(), &painting.layer.target), kResultOK);
    EXPECT_FALSE(map->HasTransit());
    EXPECT_GT(AlphasOf(painting.Cells()).painted, 50);
}

TEST_F(WaterColourStroke, AStepWithoutItsBuffersEndsWith5AndDropsTheCoverage)
{
    for (int32_t dropMask : { 1, 0 }) {
        brushtest::Painting painting(40, 28);
        StepProbe water;
        water.SetSize(0.3f);
        ASSERT_EQ(water.SetProperty(3000000064u, 1.0f), kResultOK);
        vCRect changed;
        ASSERT_EQ(water.Step(&painting.layer.target, 20.0f, 14.0f, 1.0f, &changed), 2);
        CPaintCellMap* map = painting.layer.layer.GetCellMap();
        ASSERT_TRUE(map->HasTransit());
        if (dropMask)
            water.DropWetMask();
        else
            water.DropPigment();
        EXPECT_EQ(water.Step(&painting.layer.target, 22.0f, 14.0f, 1.0f, &changed), kResultOutOfMemory);
        EXPECT_FALSE(map->HasTransit()) << "half a stroke's coverage was kept";
        EXPECT_EQ(AlphasOf(painting.Cells()).painted, 0);
    }
}

TEST(WaterColour, TheMaskRowReadsWhatTheImageSamplerReads)
{
    // Every 16.16 position over a small mask and a cell beyond each side, columns stepping by 101 / 65536
    // (every 8-bit fraction and the step into each neighbour), unscaled reads inside the mask and
    // bilinear ones everywhere; depletions of none, some and all.
    CImage16 image(7, 5);
    CImNav16 mask(&image, nullptr);
    ASSERT_TRUE(mask.IsLocked());
    uint32_t random = 99;
    for (int32_t y = 0; y < mask.Height(); ++y)
        for (int32_t x = 0; x < mask.Width(); ++x) {
            random = random * 1664525u + 1013904223u;
            mask.PixelRow(y)[x] = static_cast<uint16_t>(x == 3 ? 0 : random >> 16);
        }
    for (int32_t depletion : { 65536, 40000, 0 }) {
        for (int32_t py = -2 * 65536; py < (mask.Height() + 1) * 65536; py += 4099) {
            const CWaterColour::MaskRow bilinear(&mask, py, true, depletion);
            const bool inside = py >= 0 && (py >> 16) < mask.Height();
            for (int32_t px = -2 * 65536; px < (mask.Width() + 1) * 65536; px += 101) {
                const int64_t expected = mask.SampleBilinear(px, py);
                ASSERT_EQ(bilinear.At(px), static_cast<int32_t>((expected * depletion) >> 16)) << px << " " << py;
                if (inside && px >= 0 && (px >> 16) < mask.Width()) {
                    const int64_t pixel = mask.PixelRow(py >> 16)[px >> 16];
                    ASSERT_EQ(CWaterColour::MaskRow(&mask, py, false, depletion).At(px),
                        static_cast<int32_t>((pixel * depletion) >> 16));
                }
            }
        }
    }
}

TEST(WaterColour, PickUpBandsOfAScaledDabAreCutOnlyBetweenPigmentRows)
{
    // Every scaled half side (the buffers hold 58 cells), centres either side of 0, and every row of the
    // dab as a proposed cut: the cut moves past the rows that share the pigment row above it and stops
    // at the first row of a new one (or the dab's end), so no two bands write one pigment cell.
    constexpr int32_t rc = CWaterColour::kLargestUnscaled;
    for (int32_t bigR = rc + 1; bigR <= 400; ++bigR) {
        for (int32_t centre : { -37, 0, 811 }) {
            const int32_t top = centre - bigR, end = centre + bigR;
            auto row = [&](int32_t y) { return CWaterColour::BufferPosition(y, centre, rc, bigR) >> 16; };
            for (int32_t y = top + 1; y <= end; ++y) {
                const int32_t cut = CWaterColour::PigmentRowStart(y, end, centre, rc, bigR);
                ASSERT_GE(cut, y);
                ASSERT_LE(cut, end);
                for (int32_t k = y; k < cut; ++k)
                    ASSERT_EQ(row(k), row(y - 1)) << bigR << " " << centre << " " << y;
                if (cut < end)
                    ASSERT_NE(row(cut), row(cut - 1)) << bigR << " " << centre << " " << y;
            }
        }
    }
}

TEST(WaterColour, RowChordHoldsExactlyTheColumnsTheDistanceTestPaints)
{
    // Centres on whole, half and odd fractions either side of 0, rows from beyond the top to beyond the
    // bottom of the disc (their offsets share the centre's fraction, as canvas rows do), reaches from
    // none to a large dab and one where a column lies exactly at the reach (3-4-5), and rows that cut
    // the disc or miss it: the run is every column the cell-by-cell test takes and no other.
    struct Case {
        float reach;
        float step; // between the rows' offsets
    };
    const Case cases[] = { { 0.0f, 1.0f }, { 0.5f, 0.25f }, { 1.0f, 0.25f }, { 5.0f, 0.5f }, { 12.5f, 1.0f },
        { 64.3f, 1.0f }, { 129.0f, 1.0f }, { kNaN, 1.0f } };
    const float fractions[] = { 0.0f, 0.5f, 0.25f, 0.7071068f, 0.999f };
    auto within = [](float cx, float dy, float reach, int32_t x) {
        const float dx = static_cast<float>(x) - cx;
        return std::sqrt(dx * dx + dy * dy) < reach;
    };
    for (const Case& c : cases) {
        const float span = std::isnan(c.reach) ? 4.0f : c.reach;
        for (float base : { -3.0f, 0.0f, 517.0f }) {
            for (float fraction : fractions) {
                const float cx = base + fraction;
                const int32_t wide = static_cast<int32_t>(span) + 3;
                const int32_t lefts[] = { static_cast<int32_t>(base) - wide, static_cast<int32_t>(base) + 1,
                    static_cast<int32_t>(base) + wide - 1 };
                for (float dy = -span - 1.0f - fraction; dy <= span + 1.0f; dy += c.step) {
                    for (int32_t left : lefts) {
                        const int32_t right = static_cast<int32_t>(base) + wide + 1;
                        const CWaterColour::Chord chord = CWaterColour::RowChord(cx, dy, c.reach, left, right);
                        ASSERT_LE(chord.first, chord.end);
                        for (int32_t x = left; x < right; ++x)
                            ASSERT_EQ(x >= chord.first && x < chord.end, within(cx, dy, c.reach, x))
                                << c.reach << " " << cx << " " << dy << " " << left << " " << x;
                    }
                }
            }
        }
    }
    // A column exactly at the reach is outside the run.
    const CWaterColour::Chord exact = CWaterColour::RowChord(0.0f, 3.0f, 5.0f, -10, 10);
    EXPECT_EQ(exact.first, -3);
    EXPECT_EQ(exact.end, 4);
}

TEST(WaterColour, ColumnMixesReadWhatTheMaskRowAndThePigmentSamplerRead)
{
    // A pigment buffer of mixed alphas (equal runs, transparent cells with colour, opaque ones) and a
    // random mask; positions stepping by 257 / 65536 from two cells before the buffer to one past it (so
    // every 8-bit fraction, the edges and the step into each neighbour), rows stepping by 4099 / 65536
    // likewise, the chord moving from row to row so that the filled run grows both ways and is dropped
    // when a new pair of rows begins; depletions of none and some; scaled and unscaled reads.
    constexpr int32_t side = CWaterColour::kBufferSide;
    CPaintCellMap::CPaintCellTile tile(side, side);
    CPaintCellMap::CPaintCellTileNav pigment(&tile);
    CImage16 image(side, side);
    CImNav16 mask(&image, nullptr);
    ASSERT_TRUE(pigment.IsLocked() && mask.IsLocked());
    uint32_t random = 7;
    auto next = [&random] { return random = random * 1664525u + 1013904223u; };
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            PaintCell& cell = pigment.CellRow(y)[x];
            const uint32_t alphas[] = { 0, 255, 128, next() >> 24 };
            cell.colour = (next() & 0x00FFFFFFu) | (alphas[(x / 3 + y / 2) & 3] << 24);
            cell.metal = static_cast<uint8_t>(next() >> 24);
            mask.PixelRow(y)[x] = static_cast<uint16_t>(x % 11 == 0 ? 0 : next() >> 16);
        }
    }
    for (bool scaled : { true, false }) {
        // An unscaled read is never asked for a position outside the buffer.
        std::vector<int32_t> positions;
        for (int32_t px = (scaled ? -2 : 0) * 65536; px < (scaled ? side + 1 : side) * 65536; px += 1031)
            positions.push_back(px);
        const int32_t count = static_cast<int32_t>(positions.size());
        for (int32_t depletion : { 65536, 40000 }) {
            CWaterColour::ColumnMixes mixes(positions.data(), count, scaled);
            for (int32_t py = (scaled ? -2 : 0) * 65536; py < (scaled ? side + 1 : side) * 65536; py += 4099) {
                const int32_t first = static_cast<int32_t>(next() % static_cast<uint32_t>(count));
                const int32_t end = first + static_cast<int32_t>(next() % static_cast<uint32_t>(count - first)) + 1;
                const CWaterColour::MaskRow row(&mask, py, scaled, depletion);
                mixes.Cover(&row, &pigment, py, first, end);
                for (int32_t i = first; i < end; ++i) {
                    const int64_t m
                        = scaled ? mask.SampleBilinear(positions[i], py) : mask.PixelRow(py >> 16)[positions[i] >> 16];
                    ASSERT_EQ(mixes.Mask(row, i), static_cast<int32_t>((m * depletion) >> 16))
                        << positions[i] << " " << py;
                    if (!scaled)
                        continue;
                    uint32_t expected = 0;
                    SamplePaintCellImage(&expected, &pigment, positions[i], py);
                    ASSERT_EQ(mixes.Pigment(i, static_cast<uint32_t>(py >> 8) & 255u), expected)
                        << positions[i] << " " << py;
                }
            }
        }
    }
}
