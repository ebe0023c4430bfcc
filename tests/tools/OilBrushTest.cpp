// The oil brush: its defaults, property list and clamps, settings block (with older shorter blocks
// and damaged ones), head profile and sizes against their formulas, and what a painter sees on the
// cells: loading, a dry head, thinning, ignored wet paint and colour carried from stroke to stroke.

#include "OilBrushTestSupport.h"

#include <tests/support/FileInMemory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <foundation/ResultCode.h>
#include <limits>

using namespace brushtest;

namespace {

// The oil brush with its head and stroke state open to the tests.
class OilProbe : public COilPaintNew {
public:
    OilProbe() { Prepare(*this); }
    using COilPaintNew::m_CurHead;
    using COilPaintNew::m_nPatternOffset;
    using COilPaintNew::m_nStepCount;
    using COilPaintNew::m_Random;
    using COilPaintNew::m_rPickupScale;
    using COilPaintNew::m_rStepThinning;
    using COilPaintNew::m_rStreakMix;
    using COilPaintNew::m_rStrokeDistance;
    using COilPaintNew::PickUpIntoHeadCell;
    using COilPaintNew::PrepareForStroke;
    const CProfilePair* Profile() const { return m_aHeadProfile; }
    uint32_t Load(int32_t i) const { return m_CurHead.m_aHeadCells[i].thickness >> 16; }
};

} // namespace

TEST(OilBrush, DefaultsPropertyListAndInputEffects)
{
    OilProbe oil;
    EXPECT_EQ(oil.GetToolID(), 4900);
    EXPECT_EQ(oil.GetLoading(), 0.5f);
    EXPECT_EQ(oil.GetThinning(), 0.25f);
    EXPECT_EQ(oil.GetStreakMix(), 0.5f);
    EXPECT_EQ(oil.GetHeadAspect(), 1.0f);
    EXPECT_EQ(oil.GetAutoClean(), 1);
    EXPECT_EQ(oil.SupportsAutoClean(), 1);
    EXPECT_EQ(oil.GetMediumFlag(), 1);
    EXPECT_EQ(oil.GetDabSpacing(20.0f), 2.6f);

    const std::vector<PropertyRecord> expected = { { 3000000052u, 5 }, { 3000000053u, 5 }, { 3000000054u, 5 },
        { 3000000064u, 2 }, { 3000000063u, 2 }, { 3000000074u, 2 }, { 3000000100u, 6 } };
    EXPECT_EQ(PropertyRecords(oil), expected);

    EXPECT_EQ(oil.GetInputEffect(CToolBase::kInputPressure, 3000000100u), 1.0f);
    EXPECT_EQ(oil.GetInputEffect(CToolBase::kInputFingerWheel, 3000000072u), 0.0f);
    EXPECT_EQ(oil.GetInputEffect(CToolBase::kInputFingerWheel, 3000000053u), 1.0f);
    EXPECT_EQ(oil.GetInputEffect(CToolBase::kInputBarrelTwist, 3000000073u), 1.0f);
    EXPECT_EQ(oil.GetInputEffectSet(CToolBase::kInputFingerWheel).GetCount(), 4);

    // A reset brings every setting back, the base's second setting included.
    EXPECT_EQ(kResultOK, oil.SetProperty(kLoading, 0.9f));
    EXPECT_EQ(kResultOK, oil.SetProperty(ResourceIds::kPropNoTaper, 1));
    EXPECT_EQ(kResultOK, oil.SetProperty(ResourceIds::kPropSecondSetting, 0.8f));
    oil.SetAutoClean(0);
    oil.ResetToDefaults();
    EXPECT_EQ(oil.GetLoading(), 0.5f);
    EXPECT_EQ(oil.GetNoTaper(), 0);
    EXPECT_EQ(oil.GetSecondSetting(), 0.5f);
    EXPECT_EQ(oil.GetAutoClean(), 1);
}

TEST(OilBrush, PropertiesStoreClampAndAnswer)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ExpectPropertyAnswers<OilProbe>({
        { kThinning, 0.6f, 0.6f },
        { kThinning, 1.5f, 1.0f },
        { kLoading, -0.2f, 0.0f },
        { kLoading, nan, 0.0f },
        { ResourceIds::kPropIgnoreWet, 0.3f, 1.0f },
        { ResourceIds::kPropNoTaper, 0.0f, 0.0f },
        { ResourceIds::kPropAutoClean, 0.0f, 0.0f },
        { ResourceIds::kPropSecondSetting, 1.7f, 1.7f }, // limited only where the canvas installs it
        { ResourceIds::kPropSize, 25.0f, 10.0f },
        { ResourceIds::kPropHeadAspect, 0.4f, 0.4f }, // not listed, still accepted
        { ResourceIds::kPropHeadRotation, 0.25f, 0.25f },
        { 3000000099u, 0.5f, 0.0f },
    });
    // The head profile follows a property change at once (the size through SetSize).
    OilProbe oil;
    const float before = oil.Profile()[2].a;
    EXPECT_EQ(kResultOK, oil.SetProperty(ResourceIds::kPropSize, 1.0f));
    EXPECT_NE(oil.Profile()[2].a, before);
    EXPECT_EQ(oil.GetPickupScale(), 7100.0f + 28400.0f);
}

TEST(OilBrush, SettingsBlockRoundTripsAndOlderBlocksReadAsFarAsTheyGo)
{
    OilProbe written;
    EXPECT_EQ(kResultOK, written.SetProperty(kThinning, 0.75f));
    EXPECT_EQ(kResultOK, written.SetProperty(kLoading, 0.125f));
    EXPECT_EQ(kResultOK, written.SetProperty(ResourceIds::kPropNoTaper, 1));
    EXPECT_EQ(kResultOK, written.SetProperty(ResourceIds::kPropHeadAspect, 0.5f));
    EXPECT_EQ(kResultOK, written.SetProperty(ResourceIds::kPropHeadRotation, 0.625f));
    const std::vector<uint8_t> record = RecordOf(written);
    OilProbe read;
    FileInMemory memory(record);
    ASSERT_EQ(read.ReadSettings(memory.Stream()), kResultOK);
    EXPECT_EQ(RecordOf(read), record);
    EXPECT_EQ(read.GetHeadAspect(), 0.5f);
    // The block's bytes: seven items of four bytes after the common block.
    vCMemFile block;
    ASSERT_EQ(written.WriteToolSettings(&block), kResultOK);
    EXPECT_EQ(block.GetSize(), 28);

    struct Case {
        const char* name;
        Block bytes;
        float thinning, loading;
        int32_t noTaper, ignoreWet;
        float aspect, streakMix;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { "two floats only", Block().F(0.5f).F(0.75f), 0.5f, 0.75f, 0, 0, 1.0f, 0.5f },
        { "with the flags", Block().F(0.5f).F(0.75f).L(1).L(7), 0.5f, 0.75f, 1, 1, 1.0f, 0.5f },
        { "with the head", Block().F(2.0f).F(-1.0f).L(0).L(0).F(0.3f).F(0.1f), 1.0f, 0.0f, 0, 0, 0.3f, 0.5f },
        { "whole, NaN as 0", Block().F(nan).F(0.5f).L(0).L(1).F(1.0f).F(0.0f).F(0.9f), 0.0f, 0.5f, 0, 1, 1.0f, 0.9f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OilProbe oil;
        FileInMemory memory(c.bytes.bytes);
        ASSERT_EQ(oil.ReadToolSettings(memory.Stream(), static_cast<int32_t>(c.bytes.bytes.size())), kResultOK);
        EXPECT_EQ(oil.GetThinning(), c.thinning);
        EXPECT_EQ(oil.GetLoading(), c.loading);
        EXPECT_EQ(oil.GetNoTaper(), c.noTaper);
        EXPECT_EQ(oil.GetIgnoreWet(), c.ignoreWet);
        EXPECT_EQ(oil.GetHeadAspect(), c.aspect);
        EXPECT_EQ(oil.GetStreakMix(), c.streakMix);
    }
}

TEST(OilBrush, BlocksThatEndInsideAnItemGive16AndChangeNothing)
{
    const Block blocks[] = { Block().F(0.5f), Block().F(0.5f).F(0.5f).L(1).L(1).F(0.5f) };
    for (const Block& b : blocks) {
        OilProbe oil;
        const std::vector<uint8_t> before = RecordOf(oil);
        FileInMemory memory(b.bytes);
        EXPECT_EQ(oil.ReadToolSettings(memory.Stream(), static_cast<int32_t>(b.bytes.size())), kResultEndOfData);
        EXPECT_EQ(RecordOf(oil), before);
    }
    // Inside a whole record the same block is damage too: the record gives 16 and the tool stays.
    OilProbe oil;
    std::vector<uint8_t> record = RecordOf(oil);
    Block shortRecord;
    shortRecord.bytes.assign(record.begin(), record.begin() + 36); // id, common block, tool length
    const int32_t four = 4;
    std::memcpy(shortRecord.bytes.data() + 32, &four, 4);
    shortRecord.F(0.9f);
    const std::vector<uint8_t> before = RecordOf(oil);
    FileInMemory memory(shortRecord.bytes);
    EXPECT_EQ(oil.ReadSettings(memory.Stream()), kResultEndOfData);
    EXPECT_EQ(RecordOf(oil), before);
}

TEST(OilBrush, HeadProfileMatchesItsFormulas)
{
    // Independent double-precision evaluation; the tool computes in single precision.
    struct Case {
        float size;
        float thinning;
    };
    const Case cases[] = { { 0.2f, 0.25f }, { 0.05f, 0.5f }, { 1.5f, 0.9f } };
    for (const Case& c : cases) {
        OilProbe oil;
        oil.SetSize(c.size);
        EXPECT_EQ(kResultOK, oil.SetProperty(kThinning, c.thinning));
        oil.PrepareForStroke(); // takes the step's thinning and recomputes
        const double d = 2.0 * (static_cast<double>(c.thinning) - 0.5), k = 0.9 * d;
        const double w = 8.0 * std::min(1.0, static_cast<double>(c.size)) + 2.0, f = 120.0 / w;
        double maxError = 0;
        for (int32_t i = 0; i < kHeadCells; ++i) {
            const double x = (i - 60) / 60.0;
            const double q = 0.9025 - (0.95 * x) * (0.95 * x);
            double o = 1.0 - 0.95 * q / (1.0 - 0.969072 * (1.0 - q));
            const double v = std::min(1.0, (i < 60 ? i : 119 - i) / f);
            double cov = v / (1.0 - 0.947368 * (1.0 - v));
            if (d > 0) {
                o += k * (0.6 - o);
                cov += k * (0.8 - cov);
            }
            maxError = std::max({ maxError, std::fabs(static_cast<double>(oil.Profile()[i].a) - cov),
                std::fabs(static_cast<double>(oil.Profile()[i].b) - o) });
        }
        EXPECT_LT(maxError, 2e-6) << c.size << " " << c.thinning;
    }
    // The outflow is about 0.05 in the middle and 1 at the ends; the coverage 0 at the very edge.
    OilProbe oil;
    EXPECT_NEAR(oil.Profile()[60].b, 0.0532, 1e-3);
    EXPECT_FLOAT_EQ(oil.Profile()[0].b, 1.0f);
    EXPECT_EQ(oil.Profile()[0].a, 0.0f);
    EXPECT_FLOAT_EQ(oil.Profile()[60].a, 1.0f);
}

TEST(OilBrush, SizesGrowOverTheFirst50PixelsAndFollowTheHeadAspect)
{
    CStrokePoint sample = stroketest::Sample(0, 0, 0.5f);
    const float full = 1.6f + 118.4f * 0.8f * 0.5f * 0.2f; // pressure 0.5 through strength 1.0
    struct Case {
        const char* name;
        float distance;
        float loading;
        int32_t noTaper;
        float expected;
    };
    const Case cases[] = {
        { "at the start", 0.0f, 0.5f, 0, std::max(1.5f, full * std::log(1.1f - 0.2f / 50.0f) / std::log(20.0f)) },
        { "half way", 25.0f, 0.5f, 0, full * std::log(1.1f - 0.2f / 50.0f + 10.0f) / std::log(20.0f) },
        { "after 50 pixels", 50.0f, 0.5f, 0, full },
        { "without taper", 0.0f, 0.5f, 1, full },
        { "dry head", 0.0f, 0.0f, 0, full },
    };
    for (const Case& c : cases) {
        OilProbe oil;
        EXPECT_EQ(kResultOK, oil.SetProperty(kLoading, c.loading));
        EXPECT_EQ(kResultOK, oil.SetProperty(ResourceIds::kPropNoTaper, static_cast<float>(c.noTaper)));
        oil.m_rStrokeDistance = c.distance;
        EXPECT_NEAR(oil.GetEffectiveSize(sample), c.expected, 1e-4f) << c.name;
        EXPECT_FLOAT_EQ(oil.GetDisplaySize(sample), full) << c.name; // the sample size has no growth
    }
    EXPECT_EQ(std::max(1.5f, full * std::log(1.1f - 0.2f / 50.0f) / std::log(20.0f)), 1.5f);

    // Aspect 1.0 leaves the size whatever the direction; a flat head (aspect 0.5) is narrower moving
    // along its length (head rotation 0: along x) than across it.
    for (float aspect : { 1.0f, 0.5f }) {
        float sizes[2];
        for (int32_t across = 0; across < 2; ++across) {
            OilProbe oil;
            EXPECT_EQ(kResultOK, oil.SetProperty(ResourceIds::kPropHeadAspect, aspect));
            oil.m_rStrokeDistance = 100.0f;
            oil.m_CurHead.direction[0] = across ? 1.0f : 0.0f;
            oil.m_CurHead.direction[1] = across ? 0.0f : 1.0f;
            sizes[across] = oil.GetEffectiveSize(sample);
        }
        if (aspect == 1.0f) {
            EXPECT_EQ(sizes[0], full);
            EXPECT_EQ(sizes[1], full);
        } else {
            EXPECT_NEAR(sizes[0], full * (0.9f * aspect + 0.1f), 1e-4f);
            EXPECT_NEAR(sizes[1], full, 1e-4f);
        }
    }
}

TEST(OilBrush, FullLoadingNeverRunsDryAndLessRunsOut)
{
    // A long stroke off the top of an empty canvas half the time: the head gives paint off at every
    // dab. With loading 1.0 the load stays as loaded; with 0.5 it falls.
    struct Case {
        float loading;
        bool keeps;
    };
    for (const Case& c : { Case { 1.0f, true }, Case { 0.5f, false } }) {
        Painting painting(160, 40);
        g_fThreading = 0;
        OilProbe oil;
        oil.SetSize(0.15f);
        EXPECT_EQ(kResultOK, oil.SetProperty(kLoading, c.loading));
        const uint32_t loaded = static_cast<uint32_t>(std::lround(c.loading * c.loading * 55000.0f));
        ASSERT_EQ(painting.Stroke(oil, Line(4, 156, 20, 0.8f)), 0);
        uint32_t least = 65535;
        for (int32_t i = 10; i < 110; ++i)
            least = std::min(least, oil.Load(i));
        if (c.keeps)
            EXPECT_EQ(least, loaded);
        else
            EXPECT_LT(least, loaded);
        // Paint reaches the stroke's far end.
        EXPECT_GT(painting.At(140, 20).Alpha(), 0u) << c.loading;
    }
}

TEST(OilBrush, ADryHeadLaysNoColourButTakesWetPaintUp)
{
    // Loading 0 with auto-clean: a clean, transparent head. Over an empty canvas it lays no colour;
    // through a wet blue patch it takes the blue up and smears it past the patch.
    const PaintCell wetBlue { 0xFF2040E0u, 400, static_cast<uint8_t>(200 | PaintCell::kFlagBit), 0 };
    for (bool patch : { false, true }) {
        Painting painting(160, 40);
        g_fThreading = 0;
        if (patch)
            FillCells(painting.layer, 40, 10, 60, 30, wetBlue);
        OilProbe oil;
        oil.SetSize(0.15f);
        EXPECT_EQ(kResultOK, oil.SetProperty(kLoading, 0));
        ASSERT_EQ(painting.Stroke(oil, Line(10, 120, 20, 0.9f)), 0);
        int64_t colouredOutside = 0;
        const std::vector<PaintCell> cells = painting.Cells();
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 60; x < 160; ++x)
                colouredOutside += cells[static_cast<size_t>(y * 160 + x)].Alpha();
        if (!patch) {
            EXPECT_EQ(Sum(cells).alpha, 0);
            continue;
        }
        // Blue beyond the patch, and the head carries it.
        EXPECT_GT(colouredOutside, 0);
        const PaintCell smeared = painting.At(64, 20);
        EXPECT_GT(smeared.Alpha(), 0u);
        EXPECT_GT(CPixel::B(smeared.colour), CPixel::R(smeared.colour));
        uint32_t headAlpha = 0;
        for (const CHeadRecord& h : oil.m_CurHead.m_aHeadCells)
            headAlpha = std::max(headAlpha, CPixel::A(h.colour));
        EXPECT_GT(headAlpha, 0u);
    }
}

TEST(OilBrush, ThinningLaysLessThickness)
{
    int64_t thickness[2];
    for (int32_t i = 0; i < 2; ++i) {
        Painting painting(160, 40);
        g_fThreading = 0;
        OilProbe oil;
        oil.SetSize(0.15f);
        EXPECT_EQ(kResultOK, oil.SetProperty(kThinning, i == 0 ? 0.0f : 0.5f));
        ASSERT_EQ(painting.Stroke(oil, Line(10, 150, 20, 0.8f)), 0);
        const Totals t = Sum(painting.Cells());
        EXPECT_GT(t.painted, 500);
        thickness[i] = t.thickness;
    }
    // Thinning 0.5 keeps a fifth of each deposit (1 - 0.8 min(1, 2 th)).
    EXPECT_GT(thickness[0], 0);
    EXPECT_LT(thickness[1], thickness[0] / 2);
}

TEST(OilBrush, IgnoredWetPaintClearsTheFlagAndIsNotTakenUp)
{
    const PaintCell wetBlue { 0xFF2040E0u, 400, static_cast<uint8_t>(200 | PaintCell::kFlagBit), 0 };
    Painting painting(160, 40);
    g_fThreading = 0;
    FillCells(painting.layer, 40, 0, 60, 40, wetBlue);
    OilProbe oil;
    oil.SetSize(0.15f);
    EXPECT_EQ(kResultOK, oil.SetProperty(ResourceIds::kPropIgnoreWet, 1));
    ASSERT_EQ(painting.Stroke(oil, Line(10, 120, 20, 0.9f)), 0);
    int32_t touched = 0;
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 40; x < 60; ++x) {
            const PaintCell c = painting.At(x, y);
            if (!(c == wetBlue)) {
                ++touched;
                EXPECT_EQ(c.Flag(), 0u) << x << "," << y;
            }
        }
    }
    EXPECT_GT(touched, 100);
    // The colour beyond the patch is the loaded colour's, not blue.
    const PaintCell beyond = painting.At(100, 20);
    EXPECT_GT(CPixel::R(beyond.colour), CPixel::B(beyond.colour));
}

TEST(OilBrush, PaintPickedUpStreaksIntoTheNextStrokeUnlessTheHeadIsCleaned)
{
    // Stroke one runs red through a wet blue band; stroke two runs red over empty canvas. With
    // auto-clean off the head keeps the blue it took up; with auto-clean on the backbone hands the
    // colour to the tool after the stroke (which reloads the head) and stroke two is clean red.
    const PaintCell wetBlue { 0xFF2040E0u, 600, static_cast<uint8_t>(200 | PaintCell::kFlagBit), 0 };
    uint32_t blueInStrokeTwo[2] = { 0, 0 };
    for (int32_t autoClean = 0; autoClean < 2; ++autoClean) {
        Painting painting(200, 60, 0xFFE02010u);
        g_fThreading = 0;
        FillCells(painting.layer, 60, 0, 140, 20, wetBlue);
        OilProbe oil;
        oil.SetSize(0.15f);
        oil.SetAutoClean(autoClean);
        ASSERT_EQ(painting.Stroke(oil, Line(20, 150, 10, 0.9f)), 0);
        if (autoClean) {
            EXPECT_EQ(kResultOK, oil.OnMessage(ResourceIds::kMsgColourToTool, 0, 0xFFE02010u, 0, 1));
        }
        ASSERT_EQ(painting.Stroke(oil, Line(20, 150, 45, 0.9f)), 0);
        for (int32_t x = 60; x < 140; ++x)
            blueInStrokeTwo[autoClean] = std::max(blueInStrokeTwo[autoClean], CPixel::B(painting.At(x, 45).colour));
        EXPECT_GT(painting.At(100, 45).Alpha(), 0u);
    }
    EXPECT_GT(blueInStrokeTwo[0], 0x30u);
    EXPECT_EQ(blueInStrokeTwo[1], 0x10u); // the loaded colour's own blue
}

TEST(OilBrush, APickUpsNoiseIsTheOneOfItsSeedOffsetStreakMixAndScale)
{
    // The pick-up's noise is kept from dab to dab while the stroke's seed, pattern offset, streak mix
    // and pick-up scale stay. One brush goes through changes of each (and back to earlier ones), and
    // after every change its pick-up over a wet cell gives each head cell the record a fresh brush with
    // the same settings gives.
    struct Setting {
        uint32_t seed;
        int32_t offset;
        float streakMix;
        float scale;
    };
    const Setting settings[] = { { 11, 3, 0.5f, 30000.0f }, { 12, 3, 0.5f, 30000.0f }, { 12, 4, 0.5f, 30000.0f },
        { 12, 4, 0.9f, 30000.0f }, { 12, 4, 0.9f, 52000.5f }, { 11, 3, 0.5f, 30000.0f } };
    const PaintCell wet { 0xFF2040E0u, 300, static_cast<uint8_t>(100 | PaintCell::kFlagBit), 9 };
    const CHeadRecord loaded { 0xFFE02010u, (900u << 16) | 40u, 250, 0 };
    OilProbe kept;
    for (const Setting& setting : settings) {
        OilProbe fresh;
        for (OilProbe* oil : { &kept, &fresh }) {
            oil->m_Random.z = setting.seed;
            oil->m_nPatternOffset = setting.offset;
            oil->m_rStreakMix = setting.streakMix;
            oil->m_rPickupScale = setting.scale;
        }
        for (int32_t index : { 0, 1, 37, 60, 119 }) {
            CHeadRecord a = loaded, b = loaded;
            kept.PickUpIntoHeadCell(&wet, &a, index);
            fresh.PickUpIntoHeadCell(&wet, &b, index);
            ASSERT_EQ(a, b) << setting.seed << " " << setting.offset << " " << setting.scale << " " << index;
        }
    }
}

namespace {

// An oil brush whose every head cell, as a dab's pick-up reaches it, also takes up paint on a copy the
// way a lone head cell does (its values made for it alone) and counts where the two differ. The dab's
// head takes paint up as a whole (in lanes where the processor has them); each copy record by record.
class TwoPickUps : public COilPaintNew {
public:
    TwoPickUps() { Prepare(*this); }
    void SetStreakMix(float mix) { m_rStreakMix = mix; }
    void PickUpIntoHead(const SHeadPickUp& pickUp) override
    {
        CHeadRecord alone[kHeadCells];
        std::copy(m_CurHead.m_aHeadCells, m_CurHead.m_aHeadCells + kHeadCells, alone);
        const bool inDab = m_fPickUpNoiseChecked;
        m_fPickUpNoiseChecked = false;
        for (int32_t index = 0; index < kHeadCells; ++index)
            COilPaintNew::PickUpIntoHeadCell(pickUp.over[index] ? &pickUp.cells[index] : nullptr, &alone[index], index);
        m_fPickUpNoiseChecked = inDab;
        COilPaintNew::PickUpIntoHead(pickUp);
        for (int32_t index = 0; index < kHeadCells; ++index) {
            const CHeadRecord& head = m_CurHead.m_aHeadCells[index];
            ++compared;
            differing += head == alone[index] ? 0 : 1;
            metalled += head.metal != 0 ? 1 : 0;
        }
    }
    int64_t compared { 0 };
    int64_t differing { 0 };
    int64_t metalled { 0 };
};

} // namespace

TEST(OilBrush, ADabsHeadCellsTakeUpWhatEachTakesUpAlone)
{
    // A dab makes its head cells' values in one pass before they take up paint; each must take up what
    // it takes up with values made for it alone. Wet metallic paint under strokes with thinning below
    // and above a half, streaks without and with ridges, a partial and a full loading, one way and back.
    struct Case {
        float thinning;
        float streakMix;
        float loading;
        float x0;
        float x1;
    };
    const Case cases[] = { { 0.25f, 0.3f, 0.5f, 10, 150 }, { 0.75f, 0.9f, 0.5f, 150, 10 },
        { 0.6f, 0.7f, 1.0f, 10, 150 }, { 0.1f, 0.95f, 0.2f, 150, 10 } };
    const PaintCell wetMetal { 0xFF2040E0u, 400, static_cast<uint8_t>(200 | PaintCell::kFlagBit), 180 };
    for (const Case& c : cases) {
        Painting painting(160, 40);
        g_fThreading = 0;
        FillCells(painting.layer, 40, 10, 100, 30, wetMetal);
        TwoPickUps oil;
        oil.SetSize(0.3f);
        EXPECT_EQ(kResultOK, oil.SetProperty(kThinning, c.thinning));
        EXPECT_EQ(kResultOK, oil.SetProperty(kLoading, c.loading));
        oil.SetStreakMix(c.streakMix);
        ASSERT_EQ(painting.Stroke(oil, Line(c.x0, c.x1, 20, 0.9f)), 0);
        EXPECT_GT(oil.compared, 1000) << c.thinning;
        EXPECT_GT(oil.metalled, 0) << c.thinning;
        EXPECT_EQ(oil.GetStreakMix(), c.streakMix);
        EXPECT_EQ(oil.differing, 0) << c.thinning << " " << c.streakMix << " " << c.loading;
    }
}
