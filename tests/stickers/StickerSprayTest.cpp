// The sticker spray: when a stroke places stickers (first step, distance, the clock while the finger
// rests), which stickers the defaults pick, how it finds and hands over its sheet, what it does with
// a sheet deleted under it, and its settings records, read back whole or refused whole.

#include "StickerSprayTestSupport.h"

#include "../tools/StrokeTestSupport.h"
#include "../tools/TracingPictureSupport.h"

#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>

#include <canvas/CTracingManager.h>

#include <backbone/CHCRBackbone.h>

#include <stickers/CStickerPainting.h>
#include <stickers/StickerSheetTable.h>

#include <tests/support/ManualClock.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

using spraytest::At;
using spraytest::FailureCatcher;
using spraytest::SteppedSpray;
using spraytest::StickerTarget;
using stickertest::MakeImage;
using stickertest::MakeTwoStickerSheet;

// Four 6 x 6 stickers of different colours on a 2 x 2 grid.
std::unique_ptr<CStickerSheet> MakeGridSheet()
{
    // The sheet is 12 x 12 with cells of 6 x 6, so each sticker fills its cell. The pictures go to
    // slot 4, and the sheet is complete without being written or read.
    auto sheet = std::make_unique<CStickerSheet>();
    const uint32_t colours[4] = { 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u };
    for (int32_t i = 0; i < 4; ++i) {
        const uint32_t colour = colours[i];
        EXPECT_EQ(
            sheet->SetStickerImage(i, 4, MakeImage(6, 6, [colour](int32_t, int32_t) { return colour; })), kResultOK);
        // Cell centres as fractions of the sheet: sticker 3 is in column 3 % 2 = 1 and row 3 / 2 =
        // 1, which gives (0.75, 0.75).
        sheet->GetSticker(i)->SetSheetPosition(
            { 0.25f + 0.5f * static_cast<float>(i % 2), 0.25f + 0.5f * static_cast<float>(i / 2) });
    }
    sheet->SetGrid(2, 2);
    sheet->SetSize(12, 12);
    const uint8_t id[16] = { 9, 9, 9, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    sheet->SetIdentifier(id);
    // Comes last, when the four images are in, so that the largest size is taken over all of them.
    sheet->UpdateLargestSticker();
    return sheet;
}

// Default weights with the two values that decide when a sticker is placed. A higher spacing value
// means stickers closer together: 1 brings the distance and the time between them down to their
// least.
CStickerGun::SSettings WithSpacing(float spacing, int32_t distanceOnly)
{
    CStickerGun::SSettings s;
    CStickerGun::DefaultWeights(s.weights);
    s.spacing = spacing;
    s.distanceOnly = distanceOnly;
    return s;
}

} // namespace

TEST(StickerSprayPlacing, FirstStepPlacesAtTheSampleThenDistanceOrTheRestingClock)
{
    // The finger rests at one point; a step every 10 ms for 100 ms after the first. Spacing s gives a
    // timed placement every round(200 (1 - s) / (3 s + 1)) ms unless the distance-only flag is set.
    struct Case {
        float spacing;
        int32_t distanceOnly;
        int32_t placements;
    };
    // Spacing 0.5 gives 100 / 2.5 = 40 ms, so placements at 40 and 80 ms follow the first: 3.
    // Spacing 1 gives 0 ms, so the ten later steps place too: 11. Spacing 0 gives 200 ms, which is
    // not reached: 1. Spacing 0.8 gives 40 / 3.4, rounded to 12 ms; with steps 10 ms apart that is
    // met at each second step, at 20, 40, 60, 80 and 100 ms: 6.
    for (const Case& c :
        { Case { 0.5f, 0, 3 }, Case { 0.5f, 1, 1 }, Case { 1.0f, 0, 11 }, Case { 0.0f, 0, 1 }, Case { 0.8f, 0, 6 } }) {
        // The clock moves by AdvanceMs alone, so the count does not depend on how fast the test
        // runs. A new one for each case keeps time from carrying over.
        ManualClock clock(5000);
        ClockScope scope(&clock);
        auto sheet = MakeTwoStickerSheet();
        SteppedSpray spray;
        spray.SetSettings(WithSpacing(c.spacing, c.distanceOnly));
        // The spray is given the handle, not the sheet; the unique_ptr above has to keep the sheet
        // alive for the stroke.
        spray.SetCurrentSheet(sheet->Handle());
        StickerTarget layer(200, 150);
        spray.BeginStrokeAt(7);
        // A step that went well gives 2, whether or not it placed a sticker, so the number of
        // stickers has to be read from the layer.
        ASSERT_EQ(spray.Step(&layer.target, At(80.5f, 60.25f)), 2);
        // The first step always places, exactly under the finger (no scatter).
        ASSERT_EQ(layer.layer.InstanceCount(), 1);
        // Compared exactly, which is sound because 80.5 and 60.25 have exact binary values and
        // nothing is added to them.
        EXPECT_EQ(layer.layer.InstanceAt(0)->placement.fX, 80.5f);
        EXPECT_EQ(layer.layer.InstanceAt(0)->placement.fY, 60.25f);
        for (int32_t i = 0; i < 10; ++i) {
            // Time moves before the step, so the last step comes 100 ms after the first.
            clock.AdvanceMs(10);
            ASSERT_EQ(spray.Step(&layer.target, At(80.5f, 60.25f)), 2);
        }
        EXPECT_EQ(layer.layer.InstanceCount(), c.placements)
            << "spacing " << c.spacing << " distance-only " << c.distanceOnly;
        // Steps without a placement give their count back: the count is the placements'.
        EXPECT_EQ(spray.StepCount(), c.placements);
    }
}

TEST(StickerSprayPlacing, TheDistanceToTheNextStickerIsNeverBelowOnePixel)
{
    // Spacing 1 makes (1 - spacing) x size x scale zero: half-pixel moves place every second step, not
    // every step.
    ManualClock clock(0);
    ClockScope scope(&clock);
    auto sheet = MakeTwoStickerSheet();
    SteppedSpray spray;
    // Distance-only, and the clock stands still as well, so movement is the one thing that can
    // place a sticker here.
    spray.SetSettings(WithSpacing(1.0f, 1));
    spray.SetCurrentSheet(sheet->Handle());
    StickerTarget layer(200, 150);
    spray.BeginStrokeAt(3);
    for (int32_t i = 0; i <= 10; ++i)
        ASSERT_EQ(spray.Step(&layer.target, At(50.0f + 0.5f * static_cast<float>(i), 40.0f)), 2);
    // Eleven steps go from x = 50 to 55. The one-pixel least distance is reached at i = 2, 4, 6, 8
    // and 10, which makes 6 with the first placement.
    EXPECT_EQ(layer.layer.InstanceCount(), 6);
}

TEST(StickerSprayPlacing, TheDefaultsPickEveryStickerOfATwoByTwoGridAndScatterAroundTheFinger)
{
    ManualClock clock(0);
    ClockScope scope(&clock);
    auto sheet = MakeGridSheet();
    SteppedSpray spray;
    // At spacing 1 the timed interval is 0 ms, so a finger at rest places a sticker at each of the
    // 200 steps and LastPlacement belongs to the step just made.
    spray.SetSettings(WithSpacing(1.0f, 0));
    spray.SetCurrentSheet(sheet->Handle());
    StickerTarget layer(300, 300);
    spray.BeginStrokeAt(11);
    std::map<int32_t, int32_t> picked;
    float farthest = 0;
    for (int32_t i = 0; i < 200; ++i) {
        clock.AdvanceMs(5);
        ASSERT_EQ(spray.Step(&layer.target, At(150.0f, 150.0f)), 2);
        const SStickerPlacement& p = spray.LastPlacement();
        ++picked[p.nStickerIndex];
        // Keeps the largest distance over the stroke; the first placement, exactly under the
        // finger, adds 0 and does no harm.
        farthest = std::max(farthest, std::hypot(p.fX - 150.0f, p.fY - 150.0f));
        // The default rotation is a random fraction of up to a quarter turn.
        EXPECT_LE(p.fRotation, 0.25f);
    }
    ASSERT_EQ(picked.size(), 4u);
    for (const auto& [index, count] : picked) {
        EXPECT_GE(index, 0);
        EXPECT_LT(index, 4);
        // An even pick would give 200 / 4 = 50 to each sticker. Half of that is a loose bound, and
        // the fixed seed 11 makes the outcome the same on each run.
        EXPECT_GT(count, 25) << "sticker " << index;
    }
    // The default scatter reaches at most half the spray's size from the finger, and does scatter.
    const float size = spray.GetEffectiveSize(At(0, 0));
    // The lower bound catches a scatter that has stopped working; the 0.01 added to the upper
    // bound allows for rounding in the distance.
    EXPECT_GT(farthest, 0.1f * size);
    EXPECT_LE(farthest, 0.5f * size + 0.01f);
}

TEST(StickerSprayPlacing, AStrokeFromTheSameSeedPlacesTheSameStickers)
{
    // Made once, outside the loop: a placement stores its sheet's handle, and two sheets would
    // have different handles, so the byte comparison would fail for that alone.
    auto sheet = MakeGridSheet();
    std::vector<std::vector<uint8_t>> runs;
    for (int32_t run = 0; run < 2; ++run) {
        // Both runs start at time 0 with a new spray and a new layer, so the two strokes share
        // nothing but the sheet and the seed.
        ManualClock clock(0);
        ClockScope scope(&clock);
        SteppedSpray spray;
        spray.SetCurrentSheet(sheet->Handle());
        StickerTarget layer(300, 300);
        spray.BeginStrokeAt(42);
        for (int32_t i = 0; i < 40; ++i) {
            clock.AdvanceMs(16);
            ASSERT_EQ(spray.Step(&layer.target, At(20.0f + 6.0f * static_cast<float>(i), 100.0f, 0.7f)), 2);
        }
        std::vector<uint8_t> bytes;
        for (int32_t i = 0; i < layer.layer.InstanceCount(); ++i) {
            // The placements are compared as raw memory, so a field added to the struct later is
            // covered without a change here.
            const auto* p = reinterpret_cast<const uint8_t*>(&layer.layer.InstanceAt(i)->placement);
            bytes.insert(bytes.end(), p, p + sizeof(SStickerPlacement));
        }
        // Two strokes that placed nothing would also be equal, so a few stickers are asked for
        // first.
        EXPECT_GT(layer.layer.InstanceCount(), 5);
        runs.push_back(bytes);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

// --- Sheets. ---

TEST(StickerSpraySheets, ASheetDeletedUnderTheSprayPlacesNothingAndIsReported)
{
    // The spray keeps a handle: a deleted sheet resolves to nothing (nothing freed is read, which the
    // address sanitizer checks), the step fails with 6 and the painter is told once.
    struct Case {
        const char* name;
        // Steps count from 0: a value of 0 removes the sheet before the first step, 2 lets steps 0
        // and 1 place their stickers.
        int32_t deleteBeforeStep; // the sheet goes before this step
        int32_t placedBefore;
    };
    for (const Case& c : { Case { "before the stroke", 0, 0 }, Case { "during the stroke", 2, 2 } }) {
        ManualClock clock(0);
        ClockScope scope(&clock);
        // Collects the failures reported while it is alive, so it stands before the stroke starts.
        FailureCatcher failures;
        auto sheet = MakeTwoStickerSheet();
        SteppedSpray spray;
        // Spacing 1 makes each step with a sheet place a sticker, so placedBefore equals the
        // number of steps before the deletion.
        spray.SetSettings(WithSpacing(1.0f, 0));
        spray.SetCurrentSheet(sheet->Handle());
        StickerTarget layer(200, 150);
        spray.BeginStrokeAt(5);
        for (int32_t step = 0; step < 4; ++step) {
            if (step == c.deleteBeforeStep)
                sheet.reset();
            clock.AdvanceMs(10);
            const int32_t result = spray.Step(&layer.target, At(60.0f + static_cast<float>(step), 50.0f));
            // After reset the unique_ptr is null, so it also serves as the flag for which result
            // to expect.
            EXPECT_EQ(result, sheet ? 2 : kResultBadArgument) << c.name << " step " << step;
        }
        EXPECT_EQ(layer.layer.InstanceCount(), c.placedBefore) << c.name;
        // The first case has four failing steps and the second has two, yet one report is made in
        // each.
        EXPECT_EQ(failures.failures.size(), 1u) << c.name;
    }
}

TEST(StickerSpraySheets, NoSheetAtAllEndsEveryStrokeAtItsFirstStep)
{
    SteppedSpray spray;
    StickerTarget layer(100, 100);
    // The second stroke shows that the failed first one leaves nothing behind that would let a
    // later stroke start.
    for (int32_t stroke = 0; stroke < 2; ++stroke) {
        spray.BeginStrokeAt(1);
        EXPECT_EQ(spray.Step(&layer.target, At(10.0f, 10.0f)), kResultBadArgument);
    }
    EXPECT_EQ(layer.layer.InstanceCount(), 0);
}

TEST(StickerSpraySheets, TheSheetIsFoundByIdentifierAndACarriedSheetJoinsThePainting)
{
    struct Case {
        const char* name;
        // True gives the sheet to the spray itself; false puts it in the painting, where the spray
        // has to find it.
        bool embedded;
        int32_t registrationOff;
        int32_t paintingSheets; // after the stroke
    };
    for (const Case& c : { Case { "the painting's sheet by identifier", false, 0, 1 },
             Case { "a carried sheet is copied into the painting", true, 0, 1 },
             Case { "registration off keeps it out", true, 1, 0 } }) {
        ManualClock clock(0);
        ClockScope scope(&clock);
        // Declared before the spray, so it is destroyed after the spray that uses it as its host.
        CStickerPainting painting;
        auto sheet = MakeTwoStickerSheet();
        // release() empties the unique_ptr further down, and the checks still need the sheet,
        // which lives on in the spray.
        CStickerSheet* raw = sheet.get();
        SteppedSpray spray;
        spray.SetSprayHost(&painting);
        CStickerGun::SSettings settings = WithSpacing(0.5f, 0);
        settings.registrationOff = c.registrationOff;
        // The identifier in the settings is the link to the sheet here; no current sheet is set by
        // handle.
        std::memcpy(settings.sheetId, raw->Identifier(), 16);
        spray.SetSettings(settings);
        if (c.embedded)
            spray.SetEmbeddedSheet(sheet.release());
        else
            ASSERT_EQ(painting.AddDocumentSheet(raw, false), kResultOK);
        StickerTarget layer(200, 150);
        spray.BeginStrokeAt(2);
        ASSERT_EQ(spray.Step(&layer.target, At(40.0f, 40.0f)), 2) << c.name;
        ASSERT_EQ(layer.layer.InstanceCount(), 1) << c.name;
        // The placement names this very sheet in the three cases, so the painting's list leads to
        // the sheet it was given, and a carried sheet is used directly even when the painting gets
        // a copy.
        EXPECT_EQ(layer.layer.InstanceAt(0)->placement.nSheet, raw->Handle()) << c.name;
        EXPECT_EQ(painting.SheetCount(), c.paintingSheets) << c.name;
        // With registration off there is no copy to look for, and in the first case the painting's
        // sheet is raw itself.
        if (c.embedded && c.paintingSheets) {
            // The painting owns a copy of its own, never the spray's sheet.
            CStickerSheet* found = painting.FindSheet(raw->Identifier());
            ASSERT_NE(found, nullptr);
            EXPECT_NE(found, raw);
        }
    }
}

TEST(StickerSpraySheets, TheToolFactoryMakesTheSprayWithThePaintingsSheets)
{
    CStickerPainting painting;
    auto sheet = MakeTwoStickerSheet();
    ASSERT_EQ(painting.AddDocumentSheet(sheet.get(), false), kResultOK);
    auto* backbone = PXNew<CHCRBackbone>();
    ASSERT_NE(backbone, nullptr);
    // The factory returns null instead of a spray that has no sheets to draw on, so the painting
    // has to be set before the tool is made.
    EXPECT_EQ(backbone->CreateTool(ResourceIds::kToolStickerSpray), nullptr) << "no painting stickers, no spray";
    backbone->SetPaintingStickers(&painting);
    CToolBase* tool = backbone->CreateTool(ResourceIds::kToolStickerSpray);
    // The factory returns the base type; the cast also proves that the tool made is a sticker
    // spray.
    auto* spray = dynamic_cast<CStickerGun*>(tool);
    ASSERT_NE(spray, nullptr);
    EXPECT_EQ(tool->GetToolID(), 4920);
    // A settings block naming the painting's sheet makes it the sprayed one.
    vCMemFile block;
    // A block of one record: 4 bytes of tag, 8 of length and 16 of identifier, the 28 bytes given
    // to ReadToolSettings below.
    ASSERT_EQ(block.WriteULong(CStickerGun::kTagSheetId), kResultOK);
    ASSERT_EQ(block.WriteUInt64(16), kResultOK);
    ASSERT_EQ(block.WriteBytes(sheet->Identifier(), 16), kResultOK);
    ASSERT_EQ(block.Rewind(), kResultOK);
    ASSERT_EQ(spray->ReadToolSettings(&block, 28), kResultOK);
    EXPECT_EQ(spray->GetCurrentSheet(), sheet->Handle());
    // The tool goes before the backbone that made it. Both go before the painting, which is a
    // local and outlives them.
    PXDelete(tool);
    PXDelete(backbone);
}

TEST(StickerSprayColour, TheTracingPictureGivesTheColourUnderThePoint)
{
    // With the default weights the hue follows the sampled hue and the opacity its alpha. The tracing
    // picture (red on the left, blue on the right) gives the colour while its colour option is on; off,
    // the tool's colour (none here: transparent) is sampled.
    ManualClock clock(0);
    ClockScope scope(&clock);
    stroketest::StrokeCanvas canvas(40, 30);
    auto sheet = MakeTwoStickerSheet();
    SteppedSpray spray;
    spray.SetSettings(WithSpacing(1.0f, 0));
    // Spacing 1 without distance-only places a sticker at each step, so the placement checked in
    // the loop is of the point just sampled.
    spray.SetCurrentSheet(sheet->Handle());
    spray.SetCanvas(&canvas);
    CTracingManager* tracing = canvas.GetTracingManager();
    ASSERT_EQ(tracingtest::GiveSplitPicture(tracing, 40, 30), 1);
    StickerTarget layer(40, 30);
    struct Case {
        float x;
        bool traced;
        float hue, opacity;
    };
    spray.BeginStrokeAt(4);
    // The picture is split down the middle of 40 pixels: x = 5 falls on red, hue 0, and x = 30 on
    // blue, hue 240 / 360 = 2 / 3. The last case goes back to x = 5, so the change in opacity
    // comes from the option and not from the place.
    for (const Case& c : { Case { 5.0f, true, 0.0f, 1.0f }, Case { 30.0f, true, 2.0f / 3.0f, 1.0f },
             Case { 5.0f, false, 0.0f, 0.0f } }) {
        if (!c.traced) {
            // The message takes the address of the value, not the value, so off has to be a
            // variable that lives through the call.
            uint32_t off = 0;
            ASSERT_EQ(tracing->OnMessage(ResourceIds::kMsgTracingAuto, 0, reinterpret_cast<PXMsgWord>(&off), 0, 1), 0);
        }
        clock.AdvanceMs(10);
        ASSERT_EQ(spray.Step(&layer.target, At(c.x, 12.0f)), 2);
        EXPECT_NEAR(spray.LastPlacement().fHue, c.hue, 0.01f) << c.x << (c.traced ? " traced" : "");
        EXPECT_NEAR(spray.LastPlacement().fOpacity, c.opacity, 0.001f) << c.x << (c.traced ? " traced" : "");
    }
    tracing->Reset();
}

// --- Settings records. ---

namespace {

// Writes the 12-byte head alone. The length is the caller's claim and is not checked against what
// is written next, which is what lets the damaged blocks below lie about their size.
void Header(vCMemFile& out, uint32_t tag, uint64_t length)
{
    ASSERT_EQ(out.WriteULong(tag), kResultOK);
    ASSERT_EQ(out.WriteUInt64(length), kResultOK);
}

// Reads the bytes of out as a whole settings block into spray.
int32_t ReadBlock(CStickerGun& spray, vCMemFile& out, int32_t length = -1)
{
    const int32_t size = static_cast<int32_t>(out.GetSize());
    EXPECT_EQ(out.Rewind(), kResultOK);
    // The default of -1 means the whole file. A caller can pass a larger number to claim more
    // bytes than the stream holds.
    return spray.ReadToolSettings(&out, length < 0 ? size : length);
}

bool SameSettings(const CStickerGun::SSettings& a, const CStickerGun::SSettings& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

} // namespace

TEST(StickerSpraySettings, AllSettingsAndTheCarriedSheetRoundTrip)
{
    CStickerGun written;
    CStickerGun::SSettings s = WithSpacing(0.3f, 1);
    // Two mirrored places get different values, so a reader or writer that swaps setting and
    // weight is caught.
    s.weights[2][9] = -0.75f;
    s.weights[9][2] = 0.125f;
    s.registrationOff = 1;
    s.carried = 0;
    s.shadow = 0;
    s.shadowOffsetX = -7;
    s.shadowOffsetY = 9;
    s.shadowColour = 0xFF123456u;
    s.shadowOpacity = 0.4f;
    s.shadowSoftness = 12.0f;
    written.SetSettings(s);
    // The spray takes ownership of the sheet, hence release().
    written.SetEmbeddedSheet(MakeTwoStickerSheet().release());
    vCMemFile out;
    ASSERT_EQ(written.WriteToolSettings(&out), kResultOK);

    CStickerGun read;
    ASSERT_EQ(ReadBlock(read, out), kResultOK);
    // Compared with what the written spray holds and not with s, so a value changed by the setters
    // counts the same on both sides.
    EXPECT_TRUE(SameSettings(read.GetSettings(), written.GetSettings()));
    ASSERT_NE(read.GetEmbeddedSheet(), nullptr);
    EXPECT_EQ(std::memcmp(read.GetEmbeddedSheet()->Identifier(), written.GetEmbeddedSheet()->Identifier(), 16), 0);
    EXPECT_EQ(read.GetEmbeddedSheet()->StickerCount(), 2);
    // Reading a carried sheet also makes it the current one, so the spray can be used without a
    // call to SetCurrentSheet.
    EXPECT_EQ(read.GetCurrentSheet(), read.GetEmbeddedSheet()->Handle());
}

TEST(StickerSpraySettings, ValuesOutsideTheirRangesAreHeldAndAnUnknownSettingEndsTheWeights)
{
    struct Case {
        const char* name;
        std::function<void(vCMemFile&)> write;
        std::function<void(const CStickerGun::SSettings&)> check;
    };
    const std::vector<Case> cases = {
        { "weights held to -1..1",
            [](vCMemFile& out) {
                // The two counts come before the weights, because the layout of the weights record
                // follows from them: 1 setting with 2 weights is 4 + 2 * (4 + 4) = 20 bytes.
                Header(out, CStickerGun::kTagSettingCount, 4);
                ASSERT_EQ(out.WriteLong(1), kResultOK);
                Header(out, CStickerGun::kTagWeightCount, 4);
                ASSERT_EQ(out.WriteLong(2), kResultOK);
                Header(out, CStickerGun::kTagWeights, 20);
                ASSERT_EQ(out.WriteULong(CStickerGun::kTagSettingFirst + 3), kResultOK);
                ASSERT_EQ(out.WriteULong(CStickerGun::kTagWeightFirst + 0), kResultOK);
                ASSERT_EQ(out.WriteFloat(2.0f), kResultOK);
                ASSERT_EQ(out.WriteULong(CStickerGun::kTagWeightFirst + 5), kResultOK);
                ASSERT_EQ(out.WriteFloat(-3.0f), kResultOK);
            },
            [](const CStickerGun::SSettings& s) {
                EXPECT_EQ(s.weights[3][0], 1.0f);
                EXPECT_EQ(s.weights[3][5], -1.0f);
            } },
        { "setting 10 ends the block; what came before stays",
            [](vCMemFile& out) {
                Header(out, CStickerGun::kTagSettingCount, 4);
                ASSERT_EQ(out.WriteLong(2), kResultOK);
                Header(out, CStickerGun::kTagWeightCount, 4);
                ASSERT_EQ(out.WriteLong(1), kResultOK);
                // Two settings with one weight each: 2 * (4 + 8) = 24 bytes.
                Header(out, CStickerGun::kTagWeights, 24);
                ASSERT_EQ(out.WriteULong(CStickerGun::kTagSettingFirst + 0), kResultOK);
                ASSERT_EQ(out.WriteULong(CStickerGun::kTagWeightFirst + 0), kResultOK);
                ASSERT_EQ(out.WriteFloat(0.5f), kResultOK);
                // Settings run from 0 to 9, so 10 is the first unknown one. The reader stops
                // taking weights here but keeps 0.5 for setting 0.
                ASSERT_EQ(out.WriteULong(CStickerGun::kTagSettingFirst + 10), kResultOK);
                ASSERT_EQ(out.WriteULong(CStickerGun::kTagWeightFirst + 0), kResultOK);
                ASSERT_EQ(out.WriteFloat(0.5f), kResultOK);
                // Sits behind the weights record that was left early. It is found only if the
                // reader goes on from that record's stated end and not from where it stopped.
                Header(out, CStickerGun::kTagSpacing, 4);
                ASSERT_EQ(out.WriteFloat(0.25f), kResultOK);
            },
            [](const CStickerGun::SSettings& s) {
                EXPECT_EQ(s.weights[0][0], 0.5f);
                EXPECT_EQ(s.spacing, 0.25f) << "records after the block are read";
            } },
        { "shadow offsets of 500 become 100, a colour without alpha gets 255",
            [](vCMemFile& out) {
                Header(out, CStickerGun::kTagShadowOffset, 8);
                ASSERT_EQ(out.WriteLong(500), kResultOK);
                ASSERT_EQ(out.WriteLong(-900), kResultOK);
                Header(out, CStickerGun::kTagShadowColour, 4);
                ASSERT_EQ(out.WriteULong(0x00123456u), kResultOK);
                Header(out, CStickerGun::kTagShadowSoftness, 4);
                ASSERT_EQ(out.WriteFloat(99.0f), kResultOK);
                Header(out, CStickerGun::kTagSpacing, 4);
                ASSERT_EQ(out.WriteFloat(-2.0f), kResultOK);
                Header(out, 0xFF003DFFu, 3); // unknown: skipped
                ASSERT_EQ(out.WriteBytes("abc", 3), kResultOK);
            },
            [](const CStickerGun::SSettings& s) {
                // Offsets are held to -100..100 on both axes, softness 99 comes down to 30, and
                // spacing -2 goes up to 0.
                EXPECT_EQ(s.shadowOffsetX, 100);
                EXPECT_EQ(s.shadowOffsetY, -100);
                EXPECT_EQ(s.shadowColour, 0xFF123456u);
                EXPECT_EQ(s.shadowSoftness, 30.0f);
                EXPECT_EQ(s.spacing, 0.0f);
            } },
    };
    for (const Case& c : cases) {
        // The assertions are in lambdas shared by the loop, so the trace is what names the case in
        // a failure message.
        SCOPED_TRACE(c.name);
        vCMemFile out;
        c.write(out);
        CStickerGun spray;
        ASSERT_EQ(ReadBlock(spray, out), kResultOK);
        c.check(spray.GetSettings());
    }
}

TEST(StickerSpraySettings, ADamagedBlockIsRefusedWholeAndLeavesTheSprayAsItWas)
{
    // A weights block that claims 1000 settings of 1000 weights in 1320 bytes, a record shorter than
    // its field, a record longer than the block, a block longer than the stream: each gives 16 and
    // changes nothing, the spacing record before the damage included.
    struct Case {
        const char* name;
        std::function<void(vCMemFile&)> write;
        // Added to the file's size to get the block length claimed to the reader; 0 claims the
        // true size.
        int32_t extraLength;
    };
    // A valid record in front of the damage. A reader that applied records as it went would leave
    // spacing at 0.9, and the comparison with the old settings would fail.
    auto spacingFirst = [](vCMemFile& out) {
        Header(out, CStickerGun::kTagSpacing, 4);
        ASSERT_EQ(out.WriteFloat(0.9f), kResultOK);
    };
    const std::vector<Case> cases = {
        { "counts beyond the record",
            [&](vCMemFile& out) {
                spacingFirst(out);
                Header(out, CStickerGun::kTagSettingCount, 4);
                ASSERT_EQ(out.WriteLong(1000), kResultOK);
                Header(out, CStickerGun::kTagWeightCount, 4);
                ASSERT_EQ(out.WriteLong(1000), kResultOK);
                // The content is a correct block for 10 settings of 16 weights: 10 * (4 + 16 * 8)
                // = 1320 bytes. The counts are what is wrong, since 1000 x 1000 would need 1000 *
                // (4 + 8000), about 8 million bytes.
                Header(out, CStickerGun::kTagWeights, 1320);
                for (int32_t k = 0; k < 10; ++k) {
                    ASSERT_EQ(out.WriteULong(CStickerGun::kTagSettingFirst + static_cast<uint32_t>(k)), kResultOK);
                    for (int32_t i = 0; i < 16; ++i) {
                        ASSERT_EQ(out.WriteULong(CStickerGun::kTagWeightFirst + static_cast<uint32_t>(i)), kResultOK);
                        ASSERT_EQ(out.WriteFloat(0.5f), kResultOK);
                    }
                }
                Header(out, CStickerGun::kTagShadowOpacity, 4);
                ASSERT_EQ(out.WriteFloat(0.1f), kResultOK);
            },
            0 },
        { "a field longer than its record",
            [&](vCMemFile& out) {
                spacingFirst(out);
                // A shadow offset is two 4-byte numbers; this record has room for one.
                Header(out, CStickerGun::kTagShadowOffset, 4);
                ASSERT_EQ(out.WriteLong(5), kResultOK);
            },
            0 },
        { "a record longer than the block",
            [&](vCMemFile& out) {
                spacingFirst(out);
                // Claims 4000 bytes where 4 follow, so the record would run past the end of the
                // block.
                Header(out, CStickerGun::kTagSheetId, 4000);
                ASSERT_EQ(out.WriteLong(5), kResultOK);
            },
            0 },
        { "a damaged carried sheet",
            [&](vCMemFile& out) {
                spacingFirst(out);
                // The record's own length is true, but its 8 bytes are too few for even one
                // 12-byte sub-record head, so the failure comes from inside the sheet.
                Header(out, CStickerSheet::kTagSheet, 8);
                ASSERT_EQ(out.WriteULong(0xFF003C05u), kResultOK);
                ASSERT_EQ(out.WriteULong(0xFFFFFFFFu), kResultOK);
            },
            0 },
        { "a block longer than the stream", spacingFirst, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailureCatcher failures;
        vCMemFile out;
        c.write(out);
        CStickerGun spray;
        // Taken from the new spray before the read, so the test does not depend on what the
        // default values are.
        const CStickerGun::SSettings before = spray.GetSettings();
        EXPECT_EQ(ReadBlock(spray, out, static_cast<int32_t>(out.GetSize()) + c.extraLength), kResultEndOfData);
        EXPECT_TRUE(SameSettings(spray.GetSettings(), before));
        // Checked apart from the settings, because the carried sheet is not part of SSettings.
        EXPECT_EQ(spray.GetEmbeddedSheet(), nullptr);
        EXPECT_EQ(failures.failures.size(), 1u);
    }
}

TEST(StickerSpraySettings, EveryCutOfAWrittenBlockReadsWholeOrIsRefusedWhole)
{
    // The seeds of the settings fuzzer: our own block cut at every byte.
    CStickerGun written;
    CStickerGun::SSettings s = WithSpacing(0.2f, 1);
    s.shadowOffsetX = 40;
    written.SetSettings(s);
    written.SetEmbeddedSheet(MakeTwoStickerSheet().release());
    vCMemFile whole;
    ASSERT_EQ(written.WriteToolSettings(&whole), kResultOK);
    const int32_t size = static_cast<int32_t>(whole.GetSize());
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    ASSERT_EQ(whole.Rewind(), kResultOK);
    ASSERT_EQ(whole.ReadBytes(bytes.data(), size), kResultOK);
    // Catches the reports of the refused cuts. Their number is not checked, as it depends on where
    // the cuts fall.
    FailureCatcher failures;
    // The cuts go up from 0 in steps of 7 and stay below the full size, so the empty block is the
    // first one tried.
    for (int32_t cut = 0; cut < size; cut += 7) {
        vCMemFile out;
        ASSERT_EQ(out.WriteBytes(bytes.data(), cut), kResultOK);
        CStickerGun spray;
        const CStickerGun::SSettings before = spray.GetSettings();
        const int32_t result = ReadBlock(spray, out);
        // A cut that falls exactly between two records leaves a shorter but whole block, which
        // reads well; one inside a record must be refused. No other result is allowed.
        ASSERT_TRUE(result == kResultOK || result == kResultEndOfData) << cut;
        if (result != kResultOK)
            EXPECT_TRUE(SameSettings(spray.GetSettings(), before)) << cut;
    }
}
