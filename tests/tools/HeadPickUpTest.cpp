// The oil brush's head and the paint roller's sleeve taking paint up as a whole (their give-off in lanes where the
// processor has them) against its records taking paint up one by one, over a dense table of heads, cells and dabs;
// and the oil brush's opacity step in lanes against the brush's own, record by record.

#include "OilBrushTestSupport.h"

#include <imaging/SimdForms.h>
#include <tools/HeadPickUp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace brushtest;

namespace {

uint32_t Word(std::mt19937& random)
{
    return static_cast<uint32_t>(random());
}

// A tool whose head takes paint up either way, each from head and back into it: as a whole by the tool's
// own form (Whole), or record by record with the dab's values (OneByOne).
template<typename Tool> class PickUpSides : public Tool {
public:
    void Whole(const typename Tool::SHeadPickUp& pickUp, CHeadRecord* head) { Take(pickUp, head, true); }
    void OneByOne(const typename Tool::SHeadPickUp& pickUp, CHeadRecord* head) { Take(pickUp, head, false); }

private:
    void Take(const typename Tool::SHeadPickUp& pickUp, CHeadRecord* head, bool whole)
    {
        CHeadRecord* records = this->m_CurHead.m_aHeadCells;
        std::copy(head, head + kHeadCells, records);
        if (whole)
            Tool::PickUpIntoHead(pickUp);
        else
            CToolBase::PickUpIntoHead(pickUp);
        std::copy(records, records + kHeadCells, head);
    }
};

// An oil brush whose dab values (thinning, pressure, loading, streaks, the per-record table, noise and
// profile) the test sets, and whose head takes paint up either way.
class PickUpProbe : public PickUpSides<COilPaintNew> {
public:
    PickUpProbe() { Prepare(*this); }
    using COilPaintNew::m_CurHead;
    using PickUp = SHeadPickUp;
    struct Dab {
        float thinning;
        float pressure;
        float loading;
        float streakMix;
        bool ignoreWet;
        bool flipped;
    };
    void SetDab(const Dab& dab, std::mt19937& random)
    {
        m_rStepThinning = dab.thinning;
        m_CurHead.sample.pressure = dab.pressure;
        m_rLoading = dab.loading;
        m_rStreakMix = dab.streakMix;
        m_fIgnoreWet = dab.ignoreWet ? 1 : 0;
        m_nHeadColour = Word(random) | 0x01000000u;
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int32_t i = 0; i < kHeadCells; ++i) {
            // Mostly the brush's own ranges; now and then a record with a value far outside them (an
            // infinite outflow factor over no outflow gives a NaN, which the outflow cap then replaces).
            const uint32_t odd = Word(random) % 24;
            const float inf = std::numeric_limits<float>::infinity();
            m_PickUpTable.outFactor[i] = odd == 0 ? 1e9f : (odd == 1 ? -3.0f : (odd == 7 ? inf : 2.0f * unit(random)));
            m_PickUpTable.strengthO[i] = odd == 2 ? std::numeric_limits<float>::quiet_NaN() : 1.2f * unit(random);
            m_PickUpTable.strengthC[i] = odd == 3 ? -0.7f : 1.2f * unit(random);
            m_PickUpTable.ridge[i] = -unit(random);
            m_aPickUpNoise[i] = odd == 4 ? 1.0f : unit(random);
            m_aHeadProfile[i].b = odd == 5 || odd == 7 ? 0.0f : (odd == 6 ? 40.0f : unit(random));
            m_aHeadProfile[i].a = unit(random);
        }
        m_fPickUpNoiseChecked = true;
    }
    // Whether the lanes take this dab (false where the processor has none).
    bool LanesTake(const SHeadPickUp& pickUp)
    {
        const SOilPickUp values = PickUpValues(0, m_CurHead.m_aHeadCells[0].metal);
        const headpickup::OilDab dab { values.p, values.th, values.pr, m_rLoading == 1.0f, m_rStreakMix > 0.5f,
            m_fIgnoreWet != 0 };
        const headpickup::OilTerms terms { m_PickUpTable.outFactor, m_PickUpTable.strengthO, m_PickUpTable.strengthC,
            m_PickUpTable.ridge, m_aPickUpNoise, m_aHeadProfile };
        headpickup::Given given;
        return headpickup::OilGiveOff(m_CurHead.m_aHeadCells, pickUp.cells, pickUp.over, dab, terms, &given);
    }
};

uint32_t AlphaOf(std::mt19937& random)
{
    const uint32_t edges[] = { 0, 1, 2, 127, 128, 254, 255 };
    return Word(random) % 3 == 0 ? edges[Word(random) % 7] : Word(random) % 256;
}

CHeadRecord DrawRecord(std::mt19937& random)
{
    const uint32_t loads[] = { 0, 1, 2, 49, 50, 3000, 65534, 65535 };
    const uint32_t load = Word(random) % 2 == 0 ? loads[Word(random) % 8] : Word(random) % 65536;
    const uint32_t deposit = Word(random) % 4 == 0 ? 0 : Word(random) % 65536;
    return { (AlphaOf(random) << 24) | (Word(random) & 0xFFFFFFu), (load << 16) | deposit, Word(random) % 256,
        Word(random) % 8 == 0 ? Word(random) : Word(random) % 256 };
}

PaintCell DrawCell(std::mt19937& random)
{
    const uint16_t thicknesses[] = { 0, 1, 2, 3, 4, 85, 400, 65535 };
    const uint16_t thickness
        = Word(random) % 2 == 0 ? thicknesses[Word(random) % 8] : static_cast<uint16_t>(Word(random) % 65536);
    return { (AlphaOf(random) << 24) | (Word(random) & 0xFFFFFFu), thickness, static_cast<uint8_t>(Word(random)),
        static_cast<uint8_t>(Word(random)) };
}

// A dab's head records and the cells under them, about one record in seven over no cell.
void DrawHead(std::mt19937& random, CHeadRecord* head, PickUpProbe::PickUp* pickUp)
{
    for (int32_t i = 0; i < kHeadCells; ++i) {
        head[i] = DrawRecord(random);
        pickUp->over[i] = Word(random) % 7 != 0;
        pickUp->cells[i] = pickUp->over[i] ? DrawCell(random) : PaintCell {};
    }
}

} // namespace

TEST(HeadPickUp, AWholeHeadTakesUpWhatItsRecordsTakeUpOneByOne)
{
    // Thinnings below, at and above a half (the take-up kt) and far outside 0..1 (an outflow cap beyond
    // the lanes' range), pressures, loadings empty, partial and full (the load kept), streaks with and
    // without ridges, wet paint read and ignored, the head either way round; every dab over heads and
    // cells with drawn and edge values, some records off the canvas.
    const float thinnings[] = { 0.0f, 0.25f, 0.5f, 0.5000001f, 0.75f, 1.0f, -4000.0f, 3.0f };
    const float pressures[] = { 0.0f, 0.37f, 1.0f };
    const float loadings[] = { 0.0f, 0.5f, 1.0f };
    const float streakMixes[] = { 0.3f, 0.5f, 0.9f };
    std::mt19937 random(75u);
    PickUpProbe probe;
    int32_t dabs = 0, inLanes = 0;
    for (float thinning : thinnings)
        for (float pressure : pressures)
            for (float loading : loadings)
                for (float streakMix : streakMixes)
                    for (int32_t variant = 0; variant < 4; ++variant) {
                        const PickUpProbe::Dab dab { thinning, pressure, loading, streakMix, (variant & 1) != 0,
                            (variant & 2) != 0 };
                        probe.SetDab(dab, random);
                        PickUpProbe::PickUp pickUp {};
                        pickUp.flipped = dab.flipped;
                        CHeadRecord head[kHeadCells];
                        DrawHead(random, head, &pickUp);
                        CHeadRecord whole[kHeadCells], alone[kHeadCells];
                        std::copy(head, head + kHeadCells, whole);
                        std::copy(head, head + kHeadCells, alone);
                        std::copy(head, head + kHeadCells, probe.m_CurHead.m_aHeadCells);
                        inLanes += probe.LanesTake(pickUp) ? 1 : 0;
                        ++dabs;
                        probe.Whole(pickUp, whole);
                        probe.OneByOne(pickUp, alone);
                        for (int32_t i = 0; i < kHeadCells; ++i)
                            ASSERT_EQ(whole[i], alone[i])
                                << "record " << i << " thinning " << thinning << " pressure " << pressure << " loading "
                                << loading << " streaks " << streakMix << " variant " << variant;
                    }
    // Where the processor has the lanes, every dab went through them but some of those whose outflow cap
    // lies beyond their range (the thinning of -4000 at a pressure above 0), which the records took one by one.
    if (ChosenSimdForms() == SimdForms::AVX2) {
        EXPECT_GE(inLanes, dabs - 2 * 3 * 3 * 4);
        EXPECT_LT(inLanes, dabs);
    } else {
        EXPECT_EQ(inLanes, 0);
    }
}

namespace {

// A paint roller whose dab values (thinning, pressure, phase and profile) the test sets, and whose sleeve
// takes paint up either way.
class RollerPickUpProbe : public PickUpSides<CPaintRoller> {
public:
    RollerPickUpProbe() { Prepare(*this); }
    using PickUp = SHeadPickUp;
    void SetDab(float thinning, float pressure, int32_t phase, std::mt19937& random)
    {
        m_rStepThinning = thinning;
        m_CurHead.sample.pressure = pressure;
        m_nDabPhase = phase;
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int32_t i = 0; i < kHeadCells; ++i) {
            const uint32_t odd = Word(random) % 24;
            // 19 / 600: a load of 1 off the canvas gives off 19 of its 20 and keeps a rest of 1.
            const float outflows[] = { 0.0f, 40.0f, -0.001f, 19.0f / 600.0f };
            m_aHeadProfile[i].b = odd < 4 ? outflows[odd] : unit(random);
            m_aHeadProfile[i].a = unit(random);
        }
    }
    bool LanesTake(const SHeadPickUp& pickUp, const CHeadRecord* head)
    {
        headpickup::Given given;
        return headpickup::RollerGiveOff(
            head, pickUp.cells, pickUp.over, { OutMax(), m_nDabPhase == 4 }, m_aHeadProfile, &given);
    }
};

} // namespace

TEST(HeadPickUp, AWholeSleeveTakesUpWhatItsRecordsTakeUpOneByOne)
{
    // Thinnings and pressures that set OUTMAX from its floor of 10 up, and one far beyond the lanes'
    // range; steps and taps (the flow x 30); the sleeve either way round; drawn and edge records and
    // cells, some off the canvas, outflows of 0, above 1 and below 0.
    const float thinnings[] = { 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, -100000.0f };
    const float pressures[] = { 0.0f, 0.37f, 1.0f };
    std::mt19937 random(76u);
    RollerPickUpProbe probe;
    int32_t dabs = 0, inLanes = 0;
    for (float thinning : thinnings)
        for (float pressure : pressures)
            for (int32_t phase : { -1, 0, 4 })
                for (int32_t round = 0; round < 6; ++round) {
                    probe.SetDab(thinning, pressure, phase, random);
                    RollerPickUpProbe::PickUp pickUp {};
                    pickUp.flipped = (round & 1) != 0;
                    CHeadRecord head[kHeadCells];
                    DrawHead(random, head, &pickUp);
                    CHeadRecord whole[kHeadCells], alone[kHeadCells];
                    std::copy(head, head + kHeadCells, whole);
                    std::copy(head, head + kHeadCells, alone);
                    inLanes += probe.LanesTake(pickUp, head) ? 1 : 0;
                    ++dabs;
                    probe.Whole(pickUp, whole);
                    probe.OneByOne(pickUp, alone);
                    for (int32_t i = 0; i < kHeadCells; ++i)
                        ASSERT_EQ(whole[i], alone[i]) << "record " << i << " thinning " << thinning << " pressure "
                                                      << pressure << " phase " << phase << " round " << round;
                }
    // Where the processor has the lanes, every dab went through them but some of those whose OUTMAX lies
    // beyond their range (the thinning of -100000), which the records took one by one.
    if (ChosenSimdForms() == SimdForms::AVX2) {
        EXPECT_GE(inLanes, dabs - 3 * 3 * 6);
        EXPECT_LT(inLanes, dabs);
    } else {
        EXPECT_EQ(inLanes, 0);
    }
}

namespace {

// An oil brush whose opacity step after a record's colour take-up the test takes record by record.
class OpacityProbe : public COilPaintNew {
public:
    OpacityProbe() { Prepare(*this); }
    void Set(float thinning, float loading, uint32_t loaded)
    {
        m_rStepThinning = thinning;
        m_rLoading = loading;
        m_nHeadColour = loaded;
    }
    uint32_t Loaded() const { return m_nHeadColour; }
    // Record head's opacity step as the brush takes it alone.
    void Alone(
        CHeadRecord* head, const PaintCell& cell, int32_t given, int32_t sa, int32_t pa, int32_t w, uint32_t ha) const
    {
        SOilPickUp p;
        p.th = m_rStepThinning;
        p.ka = cell.Alpha();
        p.w = w;
        p.sa = sa;
        p.pa = pa;
        SetHeadOpacity(p, &cell, head, given, ha);
    }
};

int32_t DrawStrength(std::mt19937& random)
{
    const int32_t edges[] = { -300, -1, 0, 1, 2, 127, 254, 255, 256, 400, 1 << 21 };
    return Word(random) % 3 == 0 ? edges[Word(random) % 11] : static_cast<int32_t>(Word(random) % 300);
}

} // namespace

TEST(HeadPickUp, TheWholeHeadsOpacityStepIsEachRecordsOwn)
{
#if defined(PX_HEAD_PICK_UP_AVX2)
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2 on this processor";
    // Thinnings on both sides of a half (canvas colour taken or not) and far outside 0..1; no, some and
    // full loading; loaded colours without alpha, faint and opaque. Colours share their channels often
    // (the moves' equal-channel rule), alphas and strengths at their edges and beyond them, nothing or
    // something given off, wet paint or none, with and without a load, records off the canvas.
    const float thinnings[] = { 0.0f, 0.3f, 0.5f, 0.5000001f, 0.6f, 0.8f, 1.0f, 3.0f, -2.0f };
    const float loadings[] = { 0.0f, 0.4f, 1.0f };
    const uint32_t channels[] = { 0x102030u, 0xFF00FFu, 0x000000u };
    std::mt19937 random(20261218u);
    OpacityProbe probe;
    auto channel = [&] { return Word(random) % 2 == 0 ? channels[Word(random) % 3] : Word(random) & 0xFFFFFFu; };
    for (float thinning : thinnings)
        for (float loading : loadings)
            for (uint32_t loadedAlpha : { 0u, 1u, 77u, 255u })
                for (int32_t round = 0; round < 12; ++round) {
                    probe.Set(thinning, loading, (loadedAlpha << 24) | channels[round % 3]);
                    CHeadRecord head[kHeadCells];
                    PaintCell cells[kHeadCells] {};
                    bool over[kHeadCells];
                    uint32_t ha[kHeadCells];
                    headpickup::Given given;
                    for (int32_t i = 0; i < kHeadCells; ++i) {
                        const uint32_t load = Word(random) % 2 == 0 ? 0 : Word(random) % 65536;
                        head[i] = { (AlphaOf(random) << 24) | channel(), (load << 16) | (Word(random) % 65536),
                            Word(random) % 256, Word(random) % 256 };
                        over[i] = Word(random) % 9 != 0;
                        cells[i] = DrawCell(random);
                        cells[i].colour = (cells[i].colour & 0xFF000000u) | channel();
                        ha[i] = AlphaOf(random);
                        const int32_t gave[] = { -3, 0, 0, 1, 2, 500 };
                        given.given[i] = gave[Word(random) % 6];
                        given.sa[i] = DrawStrength(random);
                        given.pa[i] = DrawStrength(random);
                        given.w[i] = Word(random) % 2 == 0 ? 0 : static_cast<int32_t>(Word(random) % (1 << 22));
                        given.thickness[i] = head[i].thickness;
                    }
                    CHeadRecord whole[kHeadCells];
                    std::copy(head, head + kHeadCells, whole);
                    headpickup::OilOpacityAVX2(
                        whole, cells, over, ha, given, { thinning, loading > 0, probe.Loaded() });
                    for (int32_t i = 0; i < kHeadCells; ++i) {
                        CHeadRecord alone = head[i];
                        if (over[i])
                            probe.Alone(&alone, cells[i], given.given[i], given.sa[i], given.pa[i], given.w[i], ha[i]);
                        ASSERT_EQ(whole[i], alone) << "record " << i << " thinning " << thinning << " loading "
                                                   << loading << " loaded alpha " << loadedAlpha << " round " << round;
                    }
                }
#else
    GTEST_SKIP() << "no AVX2 form on this target";
#endif
}

TEST(HeadPickUp, TheGiveOffsReadEveryCellThicknessAsWetPaintAndAThirdOfIt)
{
    // W = 256 x the thickness of a wet cell and CW = W / 3 for every thickness a cell can hold, through both
    // brushes' lanes (a dry cell and wet paint ignored give 0); the loads kept stay those of the records one by
    // one (the whole-head tests above), so here only the values the take-up reads are pinned.
#if defined(PX_HEAD_PICK_UP_AVX2)
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2 on this processor";
    float ones[kHeadCells], zeros[kHeadCells] {};
    std::fill_n(ones, kHeadCells, 1.0f);
    CProfilePair profile[kHeadCells];
    std::fill_n(profile, kHeadCells, CProfilePair { 0.5f, 0.5f });
    const headpickup::OilTerms terms { ones, ones, ones, zeros, ones, profile };
    CHeadRecord head[kHeadCells];
    std::fill_n(head, kHeadCells, CHeadRecord { 0xFF102030u, 100u << 16, 0, 0 });
    bool over[kHeadCells];
    std::fill_n(over, kHeadCells, true);
    for (bool ignoreWet : { false, true })
        for (int32_t first = 0; first < 65536; first += kHeadCells) {
            PaintCell cells[kHeadCells];
            for (int32_t i = 0; i < kHeadCells; ++i) {
                const int32_t thickness = std::min(first + i, 65535);
                // Every thickness wet; the last group's spare records dry.
                cells[i] = { 0x80FFFFFFu, static_cast<uint16_t>(thickness),
                    first + i < 65536 ? uint8_t { 1 } : uint8_t { 0 }, 0 };
            }
            headpickup::Given oil, roller;
            ASSERT_TRUE(headpickup::OilGiveOffAVX2(
                head, cells, over, { 100.0f, 0.3f, 1.0f, false, false, ignoreWet }, terms, &oil));
            ASSERT_TRUE(headpickup::RollerGiveOffAVX2(head, cells, over, { 20.0f, false }, profile, &roller));
            for (int32_t i = 0; i < kHeadCells; ++i) {
                const int32_t w = cells[i].Flag() ? 256 * cells[i].thickness : 0;
                ASSERT_EQ(oil.w[i], ignoreWet ? 0 : w) << first + i;
                ASSERT_EQ(oil.cw[i], ignoreWet ? 0 : w / 3) << first + i;
                ASSERT_EQ(roller.w[i], w) << first + i;
                ASSERT_EQ(roller.cw[i], w / 3) << first + i;
            }
        }
#else
    GTEST_SKIP() << "no AVX2 form on this target";
#endif
}

TEST(HeadPickUp, PickUpPositionsInLanesAreTheBaselinesOverEveryKindOfEdge)
{
    // Edges inside the canvas, across its sides and corners (positions taking part and not, in runs and one
    // by one), wholly outside, steep and flat, both ways, shorter than a cell and longer than the canvas,
    // at offsets of the navigator's area, and with infinite or NaN ends: every cell, fraction, inside bit
    // and run start of the lanes is the baseline's.
#if defined(PX_HEAD_PICK_UP_AVX2)
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 random(0x90517u);
    std::uniform_real_distribution<float> across(-40.0f, 340.0f), near(-3.0f, 3.0f);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<headpickup::PickUpLine> lines = {
        { 10.5f, 20.25f, 120.0f, 0.0f, 0, 0, 299, 199 },
        { 10.5f, 20.25f, 0.0f, 16.0f, 0, 0, 299, 199 },
        { 298.9f, 198.9f, -16.0f, -16.0f, 0, 0, 299, 199 },
        { -8.0f, 5.0f, 16.0f, 0.0f, 0, 0, 299, 199 },
        { 5.0f, 5.0f, 0.5f, 0.5f, 0, 0, 299, 199 },
        { 600.0f, 5.0f, 16.0f, 0.0f, 0, 0, 299, 199 },
        { 100.0f, 100.0f, 16.0f, 16.0f, 256.0f, 128.0f, 299, 199 },
        { 10.0f, 10.0f, inf, 0.0f, 0, 0, 299, 199 },
        { nan, 10.0f, 16.0f, 0.0f, 0, 0, 299, 199 },
        { 10.0f, 10.0f, 16.0f, nan, 0, 0, 299, 199 },
        { -1e9f, -1e9f, 2e9f, 2e9f, 0, 0, 299, 199 },
        // Along the last row and column a position's four cells cannot start on, and just inside them.
        { 10.0f, 199.0f, 16.0f, 0.0f, 0, 0, 299, 199 },
        { 299.0f, 10.0f, 0.0f, 16.0f, 0, 0, 299, 199 },
        { 10.0f, 198.99998f, 16.0f, 0.0f, 0, 0, 299, 199 },
    };
    for (int32_t k = 0; k < 4000; ++k) {
        const float x = across(random), y = across(random);
        const float length = k % 3 == 0 ? 2.0f : (k % 3 == 1 ? 16.0f : 400.0f);
        lines.push_back({ x, y, length * near(random) / 3.0f, length * near(random) / 3.0f, static_cast<float>(k % 5),
            static_cast<float>(k % 7), 299, 199 });
    }
    for (const headpickup::PickUpLine& line : lines) {
        SCOPED_TRACE(testing::Message() << line.x0 << "," << line.y0 << " + " << line.dx << "," << line.dy);
        headpickup::PickUpPositions lanes, baseline;
        headpickup::FindPickUpPositionsAVX2(line, &lanes);
        headpickup::FindPickUpPositionsBaseline(line, &baseline);
        for (int32_t i = 0; i < kHeadCells; ++i) {
            ASSERT_EQ(lanes.cx[i], baseline.cx[i]) << i;
            ASSERT_EQ(lanes.cy[i], baseline.cy[i]) << i;
            ASSERT_EQ(lanes.fx[i], baseline.fx[i]) << i;
            ASSERT_EQ(lanes.fy[i], baseline.fy[i]) << i;
        }
        for (int32_t word = 0; word < 2; ++word) {
            ASSERT_EQ(lanes.inside[word], baseline.inside[word]) << word;
            ASSERT_EQ(lanes.starts[word], baseline.starts[word]) << word;
        }
    }
#else
    GTEST_SKIP() << "no AVX2 form on this target";
#endif
}
