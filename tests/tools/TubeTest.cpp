// The paint tube: its settings, width and profiles against their numbers; what single dabs do to a
// cell (the paint amount, the caps, the wet mark, the scrape); and the golden strokes checked cell by
// cell against the double-precision reference (TubeReference). What that review does not cover: the
// base's profile samplers (their values are taken as logged), the stroke's interpolation into dabs and
// the swept strip's coverage, which the base's own tests check.
//
// Tolerance of the review: the tool computes in single precision, the reference in double, so a value
// within a float's rounding of a half, or of a cap's threshold, can come out one step apart. Allowed
// per cell: each colour channel, sheen and metal within 1, the thickness within 2 and the flag equal; at
// most 1 cell in 200 beyond that.

#include "TubeReference.h"
#include "WetMediaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

using namespace wettest;

namespace {

using TubeTest = brushtest::OneThreadTest;

// One dab cell of a probe at full coverage and width 20 on flat paper: the cell after RenderDab.
PaintCell Dab(TubeProbe& tube, PaintCell cell, float u, float v, int32_t coverage = 256, float width = 20.0f)
{
    tube.RenderDab(&cell, 0, { u, v }, width, coverage, {});
    return cell;
}

// Every cell through RenderDab, so that each is checked against the reference.
class CheckedTube : public TubeProbe {
public:
    bool PaintsDabStretches() const override { return false; }
    void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint at, float width, int32_t coverage, DabCellAt cellAt) override
    {
        const PaintCell before = *cell;
        TubeProbe::RenderDab(cell, grain, at, width, coverage, cellAt);
        tuberef::TubeInput in;
        in.grain = grain;
        in.u = at.x;
        in.v = at.y;
        in.width = width;
        in.coverage = coverage;
        in.kind = m_nDabPhase;
        float a = 0, b = 0;
        const float across = m_fHeadFlipped ? 1.0f - at.y : at.y;
        SampleHeadProfile(&a, &b, across, width);
        in.a = a;
        in.b = b;
        in.t = SampleCurve(m_aBead, across, width);
        in.size = m_rSize;
        in.prevPressure = m_PrevHead.sample.pressure;
        in.curPressure = m_CurHead.sample.pressure;
        in.prevMin = m_PrevHead.grainMin;
        in.prevMax = m_PrevHead.grainMax;
        in.curMin = m_CurHead.grainMin;
        in.curMax = m_CurHead.grainMax;
        in.strokeLength = m_rStrokeDistance;
        in.segmentLength = m_rStepLength;
        in.seed = static_cast<uint32_t>(m_nStrokeSeed);
        in.counter = m_nStrokeCounter;
        in.colour = m_nDabColour;
        in.metal = m_nDabMetal;
        const PaintCell reference = tuberef::TubeDab(in, before);
        std::lock_guard<std::mutex> lock(mutex);
        ++cells;
        kinds |= 1u << (m_nDabPhase + 1);
        auto diff = [](int32_t x, int32_t y) { return std::abs(x - y); };
        const int32_t channel = std::max({ diff(CPixel::A(cell->colour), CPixel::A(reference.colour)),
            diff(CPixel::R(cell->colour), CPixel::R(reference.colour)),
            diff(CPixel::G(cell->colour), CPixel::G(reference.colour)),
            diff(CPixel::B(cell->colour), CPixel::B(reference.colour)), diff(cell->metal, reference.metal),
            diff(cell->sheen, reference.sheen) });
        if (channel > 1 || diff(cell->thickness, reference.thickness) > 2 || cell->Flag() != reference.Flag())
            ++outside;
        if (cell->Alpha() != 0 && !(before == *cell) && !cell->Flag())
            ++colouredDry;
    }
    std::mutex mutex;
    int64_t cells { 0 };
    int64_t outside { 0 };
    int64_t colouredDry { 0 };
    uint32_t kinds { 0 };
};

// The tube painting a stretch at a time or (as tools without stretches do) every cell through RenderDab,
// its ridges' travelled length moved on by far pixels.
class BeadTube : public TubeProbe {
public:
    explicit BeadTube(bool stretches)
        : m_stretches(stretches)
    {
    }
    bool PaintsDabStretches() const override { return m_stretches; }
    [[nodiscard]] int32_t RenderStrokeParallel(SStrokeTarget* target, vCRect* changed) override
    {
        m_rStrokeDistance += far;
        const int32_t result = TubeProbe::RenderStrokeParallel(target, changed);
        m_rStrokeDistance -= far;
        return result;
    }
    float far { 0 };

private:
    bool m_stretches;
};

struct BeadCase {
    const char* name;
    float size;
    bool flipped;
    // The wave's pressure swings between these two.
    float pressureLow;
    float pressureHigh;
};

// On a 300 x 90 layer (three tiles across) over striped paper: a wave from left to right, a steep
// stroke from right to left back across its wet bead, a tap, and a short stroke 5,000,000 pixels
// along (its ridge sines beyond the wide sine's reach). The cells, row by row.
std::vector<PaintCell> PaintBeads(BeadTube& tube, const BeadCase& c)
{
    constexpr int32_t kWidth = 300, kHeight = 90;
    ManualClock clock(1000);
    ClockScope clockScope(&clock);
    stroketest::StrokeCanvas canvas(kWidth, kHeight);
    stroketest::StrokeLayer layer(kWidth, kHeight, 0, 200);
    drytest::StripePaper(layer);
    brushtest::ColourBackbone backbone(0xFFD02818u, 0.25f);
    TargetsScope targets(nullptr, &backbone);
    tube.SetSize(c.size);
    tube.SetHeadReversed(c.flipped ? 1 : 0);
    std::vector<stroketest::TimedSample> wave;
    int32_t i = 0;
    for (float x = 12; x <= 288; x += 3, ++i) {
        const float swing = 0.5f + 0.5f * std::sin(0.2f * static_cast<float>(i));
        const float pressure = c.pressureLow + (c.pressureHigh - c.pressureLow) * swing;
        wave.push_back({ stroketest::Sample(x, 45 + 20 * std::sin(0.03f * x), pressure), 20 });
    }
    std::vector<stroketest::TimedSample> steep;
    for (float y = 85; y >= 5; y -= 2.5f)
        steep.push_back({ stroketest::Sample(220 - 0.8f * (85 - y), y, c.pressureHigh), 20 });
    for (const std::vector<stroketest::TimedSample>& stroke : { wave, steep, TapStroke(150, 20, c.pressureHigh) })
        EXPECT_EQ(0, DriveWetStroke(tube, canvas, &layer.target, clock, stroke));
    std::vector<stroketest::TimedSample> far;
    for (float x = 40; x <= 120; x += 4)
        far.push_back({ stroketest::Sample(x, 75, c.pressureHigh), 20 });
    tube.far = 5.0e6f;
    EXPECT_EQ(0, DriveWetStroke(tube, canvas, &layer.target, clock, far));
    return layer.Cells();
}

} // namespace

TEST_F(TubeTest, StretchesPaintTheCellsOneByOne)
{
    // The pressure below, across and above one half (the ridge sines count only above it), sizes from a
    // thin bead to the widest, the head both ways round.
    const BeadCase cases[] = {
        { "light", 0.12f, false, 0.1f, 0.45f },
        { "across half", 0.3f, false, 0.3f, 0.9f },
        { "heavy, flipped", 0.5f, true, 0.6f, 1.0f },
        { "widest", 1.0f, false, 0.2f, 1.0f },
    };
    for (const BeadCase& c : cases) {
        SCOPED_TRACE(c.name);
        BeadTube stretches(true);
        BeadTube cells(false);
        const std::vector<PaintCell> byStretches = PaintBeads(stretches, c);
        const std::vector<PaintCell> byCells = PaintBeads(cells, c);
        int32_t painted = 0;
        for (const PaintCell& cell : byCells)
            painted += cell.IsEmpty() ? 0 : 1;
        EXPECT_GT(painted, 3000);
        ASSERT_EQ(byStretches.size(), byCells.size());
        for (size_t i = 0; i < byStretches.size(); ++i)
            ASSERT_EQ(byStretches[i], byCells[i]) << "cell " << i % 300 << ", " << i / 300;
    }
}

TEST_F(TubeTest, SettingsPropertiesAndWidth)
{
    TubeProbe tube;
    EXPECT_EQ(tube.GetToolID(), 4908);
    EXPECT_EQ(tube.GetMinSize(), 4.0f);
    EXPECT_EQ(tube.GetMaxSize(), 75.0f);
    EXPECT_EQ(tube.GetDabSpacing(16.0f), 3.6f);
    EXPECT_EQ(tube.GetInputEffect(CToolBase::kInputFingerWheel, 3000000100u), 1.0f);
    EXPECT_EQ(tube.GetInputEffect(CToolBase::kInputPressure, 3000000100u), CToolBase::kNoEffect);
    const std::vector<brushtest::PropertyRecord> expected = { { 3000000052u, 5 }, { 3000000100u, 6 } };
    EXPECT_EQ(brushtest::PropertyRecords(tube), expected);
    brushtest::ExpectPropertyAnswers<CTubeNew>({ { 3000000100u, 0.5f, 0.5f }, { 3000000100u, 20.0f, 10.0f },
        { 3000000100u, std::numeric_limits<float>::quiet_NaN(), 0.01f }, { 3000000052u, 0.7f, 0.7f },
        { 3000000055u, 0.7f, 0.0f } });

    // 4 + 71 size (20 + 30 (1 - sqrt(1 - p^2))) / 50: 40 % of the range without pressure, all of it at
    // full pressure; pressures outside 0..1 (and NaN) are held to 0..1 before the root.
    tube.SetSize(1.0f);
    struct Case {
        float pressure;
        float size;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : { Case { 1.0f, 75.0f }, Case { 0.0f, 32.4f }, Case { 2.0f, 75.0f }, Case { -3.0f, 32.4f },
             Case { nan, 32.4f }, Case { 0.6f, 4.0f + 71.0f * (20.0f + 30.0f * 0.2f) / 50.0f } }) {
        CStrokePoint point = stroketest::Sample(0, 0, c.pressure);
        EXPECT_NEAR(tube.GetEffectiveSize(point), c.size, 1e-4f) << c.pressure;
    }
}

TEST_F(TubeTest, ProfilesFollowTheFullPressureWidth)
{
    // n = nearest((m / 10)(m / 120)), m = min(110, width at full pressure): the edge ramp's length.
    struct Case {
        float width;
        int32_t n;
    };
    for (const Case& c :
        { Case { 24.4f, 0 }, Case { 24.6f, 1 }, Case { 75.0f, 5 }, Case { 110.0f, 10 }, Case { 714.0f, 10 } }) {
        TubeProbe tube;
        tube.SetSize((c.width - 4.0f) / 71.0f);
        SCOPED_TRACE(c.width);
        for (int32_t i = 0; i < 120; ++i) {
            const float ramp = i < c.n ? static_cast<float>(i) / static_cast<float>(c.n) : 1.0f;
            const float mirrored = 119 - i < c.n ? static_cast<float>(119 - i) / static_cast<float>(c.n) : 1.0f;
            EXPECT_EQ(tube.GetHeadProfilePair(i).a, std::min(ramp, mirrored)) << i;
        }
    }
    TubeProbe tube;
    // The height is a half circle, the bead a raised cosine.
    EXPECT_EQ(tube.GetHeadProfilePair(0).b, 0.0f);
    EXPECT_EQ(tube.GetHeadProfilePair(60).b, 1.0f);
    EXPECT_NEAR(tube.GetHeadProfilePair(30).b, std::sqrt(2700.0f) / 60.0f, 1e-6f);
    EXPECT_EQ(tube.GetBeadProfile()[0], 0.0f);
    EXPECT_NEAR(tube.GetBeadProfile()[119], 0.0f, 1e-6f);
    EXPECT_NEAR(tube.GetBeadProfile()[59], 1.0f, 1e-3f);
}

TEST_F(TubeTest, KeptProfileSamplesFollowAChangeOfProfiles)
{
    // Sizes 1 and 1.6 lay the same amount (it stops at 20000) but ramp the head profile's edge over 5 and
    // 10 cells: near the edge a cell's colour depends on which profile it was sampled from. Each thread
    // keeps its samples from dab to dab; a tube whose size (and so its profiles) changed, and another tube
    // at the other size, must each paint as a fresh tube at their size does.
    struct Case {
        float from;
        float to;
    };
    const PaintCell dry {};
    for (const Case& c : { Case { 1.0f, 1.6f }, Case { 1.6f, 1.0f } }) {
        for (float v : { 0.01f, 0.03f, 0.05f, 0.97f }) {
            SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " at " << v);
            TubeProbe changed, other, fresh;
            for (TubeProbe* tube : { &changed, &other, &fresh })
                tube->SetDab(-1, 0.4f);
            changed.SetSize(c.from);
            other.SetSize(c.to);
            fresh.SetSize(c.to);
            const PaintCell before = Dab(changed, dry, 0.5f, v);
            changed.SetSize(c.to);
            const PaintCell after = Dab(changed, dry, 0.5f, v);
            const PaintCell besides = Dab(other, dry, 0.5f, v);
            const PaintCell expected = Dab(fresh, dry, 0.5f, v);
            EXPECT_NE(before.colour, expected.colour);
            EXPECT_TRUE(after == expected);
            EXPECT_TRUE(besides == expected);
        }
    }
    // The head turns over within a stroke with its profiles as they are; the height profile is not mirror
    // symmetric, so a cell at v takes other samples with the head the other way round. A tube that painted
    // at v one way round paints there as a fresh tube turned over does.
    for (float v : { 0.03f, 0.2f, 0.45f }) {
        SCOPED_TRACE(testing::Message() << "turned over at " << v);
        TubeProbe turning, fresh;
        turning.SetDab(-1, 0.4f);
        fresh.SetDab(-1, 0.4f);
        fresh.m_fHeadFlipped = 1;
        const PaintCell straight = Dab(turning, dry, 0.5f, v);
        turning.m_fHeadFlipped = 1;
        const PaintCell turned = Dab(turning, dry, 0.5f, v);
        const PaintCell expected = Dab(fresh, dry, 0.5f, v);
        EXPECT_FALSE(straight == expected);
        EXPECT_TRUE(turned == expected);
    }
}

TEST_F(TubeTest, SingleDabsOnACell)
{
    TubeProbe tube;
    tube.SetSize(1.0f);
    const PaintCell dry {};
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // A tap's middle lays the same bead at any size from 1 up (the amount stops at 20000) and about a
    // hundredth of it at 0.01 (amount 200), and marks the cell wet.
    tube.SetDab(4, 0.4f);
    const PaintCell atOne = Dab(tube, dry, 0.5f, 0.5f);
    tube.SetSize(10.0f);
    EXPECT_TRUE(Dab(tube, dry, 0.5f, 0.5f) == atOne);
    tube.SetSize(0.01f);
    const PaintCell atSmall = Dab(tube, dry, 0.5f, 0.5f);
    EXPECT_GT(atOne.thickness, 1000);
    EXPECT_NEAR(static_cast<double>(atSmall.thickness), atOne.thickness / 100.0, atOne.thickness / 400.0 + 2);
    EXPECT_EQ(atOne.Alpha(), 255u);
    EXPECT_EQ(atOne.Flag(), 1u);

    // The first dab's cap: at u = 0 the bell is exp(-24.5), so no colour is laid and the cell stays dry;
    // at u = 1 in the middle the profile is kept.
    tube.SetSize(1.0f);
    tube.SetDab(0, 0.4f);
    const PaintCell start = Dab(tube, dry, 0.0f, 0.5f);
    EXPECT_EQ(start.Alpha(), 0u);
    EXPECT_EQ(start.Flag(), 0u);
    EXPECT_EQ(Dab(tube, dry, 1.0f, 0.5f).Alpha(), 255u);

    // A step over wet paint at coverage 0 keeps the thickness and lays no colour; at full coverage it
    // scrapes and lays a coloured, wet bead. Pressures outside 0..1 (NaN too) give finite cells.
    PaintCell wet {};
    wet.colour = 0xFF20A040u;
    wet.thickness = 3000;
    wet.SetFlag(1);
    tube.SetDab(-1, 0.4f);
    const PaintCell untouched = Dab(tube, wet, 0.5f, 0.5f, 0);
    EXPECT_EQ(untouched.thickness, wet.thickness);
    EXPECT_EQ(untouched.colour, wet.colour);
    for (float pressure : { -5.0f, 0.4f, 7.0f, nan }) {
        tube.SetDab(-1, pressure);
        const PaintCell painted = Dab(tube, wet, 0.5f, 0.5f);
        EXPECT_NE(painted.colour, wet.colour) << pressure;
        EXPECT_EQ(painted.Flag(), 1u) << pressure;
    }
}

TEST_F(TubeTest, GoldenStrokesPaintTheReferenceCells)
{
    CheckedTube tube;
    const std::vector<PaintCell> cells = PaintWetGolden(WetCase::Tube, &tube);
    EXPECT_TRUE(brushtest::MatchesGoldenMap(brushtest::CellMap(cells, 40), "tube_golden"));
    // Every kind of dab took part: steps, the first and last dabs, both halves of the U-turn, the tap.
    EXPECT_EQ(tube.kinds, 0x3Fu);
    EXPECT_GT(tube.cells, 500);
    EXPECT_LE(tube.outside * 200, tube.cells) << tube.outside << " of " << tube.cells;
    // A coloured cell is wet.
    EXPECT_EQ(tube.colouredDry, 0);
}
