// The script manager's states and what a recording holds: stroke events, command events of every kind
// with their exact texts, the message hook, the cut of a layer import and the recording file itself.

#include <tests/script/ScriptTestSupport.h>

#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayerManager.h>
#include <canvas/LayerGeometry.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage8.h>
#include <resources/ResourceIds.h>
#include <script/ScriptText.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/CommandText.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using scripttest::RecorderFixture;
using scripttest::SentMessage;
using Lines = std::vector<std::string>;

// Drives a script manager against a fake host that supplies the clock, the scratch folder and the
// current tool and logs the messages sent, then compares the recording file, read back from disk,
// with exact lines. Waits come from host.now, so a test moves the clock by hand before a call.
// Strokes go through begin, points and end, and their lines stay in memory until something ends,
// interrupts or saves them, so a check on the file has to follow such a call. The fixture's
// Events() leaves out the header by a stored line count, which must be taken again after a new
// recording starts.
constexpr uint32_t kStateMsg = ResourceIds::kMsgScriptState;
constexpr uint32_t kEndedMsg = ResourceIds::kMsgLayerTextEdit; // doubles as "the recording ended"

// How a stroke point nobody has set is written; the previous points and both heads in a stroke
// header share this text.
const char* const kDefaultPoint = "\tLoc: (0, 0)\tPr: 1\tTi: 1\tRo: 0\tFw: 1\tBt: 0";

// Starts from a std::string so that the pieces can be joined with +, which two plain character
// pointers do not allow. Unused pieces default to empty.
std::string Str(const char* a, const char* b = "", const char* c = "", const char* d = "")
{
    return std::string(a) + b + c + d;
}

// Walks one manager through the states in sequence, clearing the host's log between steps so that
// each comparison sees the messages of one step.
TEST(ScriptStates, StopsAnnounceEachStateOnceInOrder)
{
    TempDir folder;
    scripttest::FakeHost host(folder.Path());
    // Declared after the host and the folder, so it is destroyed before them and its host pointer
    // stays valid to the end.
    CScriptManager manager(&host);

    manager.SetState(CScriptManager::kStateIdle);
    EXPECT_TRUE(host.sent.empty()) << "the same state is not announced";

    ASSERT_EQ(manager.StartFreshRecording(), kResultOK);
    // Kept in a variable of its own, because Reset empties the manager's path and the deleted file
    // still has to be looked up at the end.
    const vCString path = manager.GetRecordingPath();
    EXPECT_EQ(host.sent, (std::vector<SentMessage> { { 'U', kStateMsg, 1 } }));
    host.sent.clear();
    EXPECT_EQ(manager.StopRecordingAndPlayback(), kResultOK);
    // A stop from recording first sends the end message and then passes through state 2 before
    // reaching 0; a listener relies on this order.
    EXPECT_EQ(
        host.sent, (std::vector<SentMessage> { { 'B', kEndedMsg, 0 }, { 'U', kStateMsg, 2 }, { 'U', kStateMsg, 0 } }));
    EXPECT_TRUE(std::filesystem::exists(path.ToUTF8())) << "a stop keeps the recording file";

    // A stopped playback is stopped again without a word; a paused recording only goes idle.
    manager.SetState(CScriptManager::kStateStopped);
    // Drops the announcement that the SetState call above made itself.
    host.sent.clear();
    EXPECT_EQ(manager.StopRecordingAndPlayback(), kResultOK);
    EXPECT_TRUE(host.sent.empty());
    manager.SetState(CScriptManager::kStatePaused);
    host.sent.clear();
    EXPECT_EQ(manager.StopRecordingAndPlayback(), kResultOK);
    EXPECT_EQ(host.sent, (std::vector<SentMessage> { { 'U', kStateMsg, 0 } }));

    // Playback is not built: a playing state is held and refused, never reported as done.
    manager.SetState(CScriptManager::kStatePlaying);
    // The refusal is reported once: this slice returns the error and moves to the held state,
    // after which further slices return OK and do nothing to report.
    EXPECT_EQ(manager.RunIdleSlice(), kResultBadFormat);
    EXPECT_EQ(manager.GetStateValue(), CScriptManager::kStateHeld);
    EXPECT_EQ(manager.RunIdleSlice(), kResultOK);

    // A reset deletes the recording file and forgets the described tools.
    EXPECT_EQ(manager.Reset(), kResultOK);
    EXPECT_FALSE(std::filesystem::exists(path.ToUTF8()));
    EXPECT_TRUE(manager.GetRecordingPath().IsEmpty());
    EXPECT_EQ(manager.GetStateValue(), CScriptManager::kStateIdle);
}

// Predicts each file name the manager will try and puts a marked file there, so an overwrite would
// show as changed contents.
TEST(ScriptStates, RecordingFilesAreMadeOnlyWhereNothingExists)
{
    TempDir folder;
    scripttest::FakeHost host(folder.Path());
    // Must be set before the manager is constructed, since the counter starts from the clock at
    // that moment: 50 x 7 = 350.
    host.now = 7;
    // The names the manager will try, from its counter (50 x the clock at construction): every one of
    // them already taken by someone else's file.
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // Kept in the order of the tries, so that an index here is also the number of the try.
    std::vector<std::string> taken;
    for (uint32_t n = 0; n < CScriptManager::kNameTries; ++n) {
        // Six characters are taken from the counter, five bits each, lowest first. For 350 the
        // indexes are 30, 10 and then zeros, which gives PXmx_8LAAAA.tmp; 351 gives
        // PXmx_9LAAAA.tmp. The alphabet has 32 characters, so a five-bit index cannot run past it.
        uint32_t value = 350 + n;
        std::string name = "PXmx_";
        for (int i = 0; i < 6; ++i, value >>= 5)
            name += kAlphabet[value & 31u];
        taken.push_back(folder.File(name + ".tmp"));
        ASSERT_TRUE(WriteWholeFile(taken.back(), "keep me"));
    }
    CScriptManager manager(&host);
    // With all kNameTries names taken the start gives up with an error and the state stays idle,
    // instead of reusing a file.
    EXPECT_EQ(manager.StartFreshRecording(), kResultCannotOpen);
    EXPECT_EQ(manager.GetStateValue(), CScriptManager::kStateIdle);
    for (const std::string& path : taken)
        ASSERT_EQ(ReadWholeFile(path), "keep me") << path;

    // With one name free the recording takes it, in the private folder.
    std::filesystem::remove(taken[57]);
    // A new manager starts counting from clock 7 again. Its counter reaches 350 + 57 = 407,
    // indexes 23 and 12 and then zeros, so the free name is PXmx_ZNAAAA.tmp.
    CScriptManager second(&host);
    ASSERT_EQ(second.StartFreshRecording(), kResultOK);
    EXPECT_EQ(second.GetRecordingPath().ToUTF8(), taken[57]);

    // Without a scratch folder nothing is made.
    scripttest::FakeHost homeless("");
    CScriptManager third(&homeless);
    // An empty folder path gives a different code from the one for names that are all taken.
    EXPECT_EQ(third.StartFreshRecording(), kResultCreateFailure);
}

TEST_F(RecorderFixture, AFreshRecordingBeginsWithItsHeaderAndTheEventsOpener)
{
    // Reads the whole file, header included, which the fixture's Events() would leave out.
    const Lines lines = scripttest::RecordingLines(manager.GetRecordingPath());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "//                            Pinxora Script File.");
    // The opener is the last line of a fresh file, so events can simply be appended after it.
    EXPECT_EQ(lines.back(), "<Events>");
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "    }    // End of Script startup feature binary data."), lines.end());
}

// Sets a few fields away from their defaults and leaves the rest, so the expected text shows both
// which field feeds which label and what an unset field looks like.
TEST_F(RecorderFixture, AStrokeEventCarriesItsHeaderAndEverySampleThatChangesTheStroke)
{
    CStrokeRecord record;
    record.eventPoint.x = 10;
    record.eventPoint.y = 20;
    record.eventPoint.pressure = 0.5f;
    record.penDevice = 1;
    ASSERT_EQ(record.SetSmoothingCount(1), kResultOK);
    record.smoothing[0].x = 1;
    record.smoothing[0].y = 2;
    // Direction and normal appear as Dr and Hd on the NewHd line, while the old head, left unset,
    // shows zeros for both.
    record.newHead.direction[0] = 1;
    record.newHead.normal[1] = -1;
    // Two different words, so a swap would show. Each is written as 0x0 followed by eight digits:
    // 0x012345678.
    record.seedFirst = 0x12345678u;
    record.seedSecond = 0x9ABCDEF0u;
    host.now = 5000;
    manager.RecordStrokeBeginRecord(record);

    CStrokePoint point;
    point.x = 11;
    point.y = 20;
    // The first sample of a stroke is written with a wait of 0.000s even though 16 ms have passed
    // since the stroke began.
    host.now += 16;
    manager.RecordStrokePointOf(point);
    // The repetition must not restart the wait. The last written sample was at 5016, so the tilted
    // one at 5032 reads 0.016s, although the dropped one came at 5032 too.
    host.now += 16;
    manager.RecordStrokePointOf(point); // a repetition: dropped
    CStrokePoint tilted = point;
    tilted.tilt = 0.5f; // differs only in tilt: kept
    manager.RecordStrokePointOf(tilted);
    CStrokePoint twisted = tilted;
    twisted.barrelTwist = 0.25f; // differs only in barrel twist: kept
    // Written as Rv: YES.
    twisted.cornerFlag = 1;
    manager.RecordStrokePointOf(twisted);
    host.now += 100;
    manager.RecordStrokeEndOf(twisted); // the end is written even when it repeats
    manager.RecordStrokePointOf(point); // after the end: nothing

    // Without smoothing the part up to the closing header tag takes 10 lines; the single smoothing
    // point here adds three, its two tags and itself.
    const Lines expected = {
        "<StrokeEvent>",
        "\t<StrokeHeader>",
        "\t\t<EventPt>\tWait: 0.000s\tLoc: (10, 20)\tPr: 0.5\tTi: 1\tRo: 0\tFw: 1\tBt: 0\tRv: NO\tIv: YES\t</EventPt>",
        "\t\t<Recorded>\tYes\t</Recorded>",
        "\t\t<RandSeed>\t0x012345678, 0x09ABCDEF0\t</RandSeed>",
        "\t\t<Smooth>\tCount:\t1",
        "\t\t\t\tLoc: (1, 2)\tPr: 1\tTi: 1\tRo: 0\tFw: 1\tBt: 0",
        "\t\t</Smooth>",
        Str("\t\t<PrevA>", kDefaultPoint, "\t</PrevA>"),
        Str("\t\t<PrevB>", kDefaultPoint, "\t</PrevB>"),
        Str("\t\t<OldHd>", kDefaultPoint, "\tDr: (0, 0)\tHd: (0, 0)\t</OldHd>"),
        Str("\t\t<NewHd>", kDefaultPoint, "\tDr: (1, 0)\tHd: (0, -1)\t</NewHd>"),
        "\t</StrokeHeader>",
        "\tWait: 0.000s\tLoc: (11, 20)\tPr: 1\tTi: 1\tRo: 0\tFw: 1\tBt: 0\tRv: NO\tIv: NO",
        "\tWait: 0.016s\tLoc: (11, 20)\tPr: 1\tTi: 0.5\tRo: 0\tFw: 1\tBt: 0\tRv: NO\tIv: NO",
        "\tWait: 0.000s\tLoc: (11, 20)\tPr: 1\tTi: 0.5\tRo: 0\tFw: 1\tBt: 0.25\tRv: YES\tIv: NO",
        "\tWait: 0.100s\tLoc: (11, 20)\tPr: 1\tTi: 0.5\tRo: 0\tFw: 1\tBt: 0.25\tRv: YES\tIv: NO",
        "</StrokeEvent>",
    };
    EXPECT_EQ(Events(), expected);
}

// Counts lines rather than comparing texts, since the size of the smoothing block is the one thing
// that varies.
TEST_F(RecorderFixture, SmoothingBlocksAreWrittenOnlyForOneToTwelvePoints)
{
    // Zero and 13 lie just outside the range and 12 is its upper end. The record itself accepts
    // 13; the block is then left out whole, not shortened to 12 points.
    for (int32_t count : { 0, 12, 13 }) {
        SCOPED_TRACE(count);
        CStrokeRecord record;
        ASSERT_EQ(record.SetSmoothingCount(count), kResultOK);
        // The strokes all go to one recording, so each is measured by how much the file grew.
        const size_t before = Events().size();
        manager.RecordStrokeBeginRecord(record);
        // Without the end the stroke's lines would still be in memory and the count would not
        // change.
        manager.RecordStrokeEndOf(CStrokePoint {});
        const Lines lines = Events();
        const size_t smoothLines = count >= 1 && count <= 12 ? static_cast<size_t>(count) + 2 : 0;
        // 12 is the 10 header lines plus the end sample and the closing tag. With 12 smoothing
        // points, 12 more lines and two tags bring it to 26.
        EXPECT_EQ(lines.size() - before, 12 + smoothLines);
    }
}

// Moves the clock by a different amount before each call, so a wait measured from the wrong event
// gives a wrong number.
TEST_F(RecorderFixture, AnEventDuringAStrokeClosesItsBlockFirstAndWaitsFromThePreviousEvent)
{
    CStrokeRecord record;
    manager.RecordStrokeBeginRecord(record);
    host.now += 40;
    CStrokePoint point;
    point.x = 3;
    manager.RecordStrokePointOf(point);
    host.now += 250;
    // A property change inside the stroke stays inside it.
    manager.RecordToolProperty(0xB2D05E64u, 0.5f);
    // The command's 1.250s counts from the property line, not from the start of the stroke; the
    // closing tag in between carries no wait.
    host.now += 1250;
    manager.RecordMenuCommand(Text("Undo"));
    point.x = 4;
    manager.RecordStrokePointOf(point); // the block is closed: nothing
    manager.RecordStrokeEndOf(point); // nor a closing line
    manager.RecordToolProperty(0xB2D05E64u, 0.75f); // between strokes: a whole event

    const Lines lines = Events();
    // Guards the subtraction below: with fewer than five lines the iterator would point before the
    // start.
    ASSERT_GE(lines.size(), 5u);
    const Lines tail(lines.end() - 5, lines.end());
    // A block closed by an interruption has a note after its tag, while a stroke that ends by
    // itself has the bare tag.
    const Lines expected = {
        "\tWait: 0.000s\tLoc: (3, 0)\tPr: 1\tTi: 1\tRo: 0\tFw: 1\tBt: 0\tRv: NO\tIv: NO",
        "\tWait: 0.250s\tToolProp\t{ 0x0B2D05E64 (T3000000100), 0.5 }",
        "</StrokeEvent>\t\t// Close stroke block",
        "Wait: 1.250s\tEvType: Command\tCommandID: Undo",
        "Wait: 0.000s\tEvType: Command\tCommandID: SetToolProperty\tParamType: ToolProp\tValue: { 0x0B2D05E64 "
        "(T3000000100), 0.75 }",
    };
    EXPECT_EQ(tail, expected);
}

// Runs each record call on its own and compares just the lines it added. The clock does not move,
// so the waits are all zero.
TEST_F(RecorderFixture, CommandEventsHaveTheirExactTexts)
{
    LayerTransformRecord normal;
    normal.fScaleX = 2;
    normal.fScaleY = 0.5f;
    normal.fRotation = 0.25f;
    normal.fOffsetX = -3;
    normal.fOffsetY = 4.5f;
    normal.nFlipX = 1;
    // In this mode the text has Src and Quad in place of Scale and Rot.
    LayerTransformRecord perspective;
    perspective.nMode = LayerTransformRecord::kModePerspectiveQuad;
    perspective.aSource[2] = 640;
    perspective.aSource[3] = 480;
    perspective.aQuad[0] = { 1, 2 };
    perspective.aQuad[1] = { 3, 4 };
    perspective.aQuad[2] = { 5, 6 };
    perspective.aQuad[3] = { 7, 8 };
    // This field is what comes out as Ras: YES.
    perspective.nUnused = 1;
    CCanvasPresetInfo paper;
    paper.nColour = 0xFF102030u;
    // Opacity is written as a fraction of 255: 128 / 255 gives 0.501961. Scale, depth and shine
    // keep their defaults. NoGrain is written when the last argument is 1 and left out when it is
    // 0.
    paper.nOpacity = 128;
    LayerResizeRecord resize;
    resize.newWidth = 800;
    resize.newHeight = 600;
    resize.scaled = 1;
    resize.offsetX = -5;
    resize.offsetY = 7;
    resize.stretchType = 2;
    const SScriptColourPoint colours[] = { { 0, 0.5f, 1, 1, 0, 0.5f }, { 1, 0.5f, 0, 0.25f, 0.5f, 1 } };
    // Alphas go two to a line, so three of them take two lines, while colours take one line each.
    // A comma follows each point but the last of the whole list; with no alphas, the last colour
    // goes without one.
    const SScriptAlphaPoint alphas[] = { { 0, 0.5f, 1 }, { 0.5f, 0.5f, 0.25f }, { 1, 0.5f, 0 } };

    struct Case {
        // A callable, so the event is made inside the loop, after the line count has been taken.
        // The lambdas capture by reference, so the records above must outlive the loop.
        std::function<void()> record;
        Lines lines;
    };
    const std::string w = "Wait: 0.000s\tEvType: Command\tCommandID: ";
    // Quotes and backslashes in names and paths get a backslash in front, so a name can hold a
    // quote without ending the quoted text early.
    const Case cases[] = {
        { [&] { (void)manager.RecordLayerXForm(2, &normal); },
            { w
                + "LayerXForm\tMode: 0 (Normal)\tIdx: 2\tScale: (2, 0.5)\tRot: 0.25\tOff: (-3, 4.5)\tMirH: YES\tMirV: "
                  "NO\tRas: NO" } },
        { [&] { (void)manager.RecordLayerXForm(-1, &perspective); },
            { w
                + "LayerXForm\tMode: 2 (Perspective)\tIdx: -1\tSrc: (0, 0, 640, 480)\tQuad: { (1, 2), (3, 4), (5, 6), "
                  "(7, 8) }\tOff: (0, 0)\tMirH: NO\tMirV: NO\tRas: YES" } },
        { [&] { (void)manager.RecordLayerName(1, Text("a\\nb \"c\"")); },
            { w + "LayerName\tIdx: 1\tName: \"a\\\\nb \\\"c\\\"\"" } },
        { [&] { (void)manager.RecordPaperChange(-1, &paper, 0); },
            { w
                + "PaperChange\tIdx: -1\tColour: 0x0FF102030\tOpac: 0.501961\tScale: 0.5\tDepth: 0.5\tShine: "
                  "0.3\tReflect: 0" } },
        { [&] { (void)manager.RecordPaperChange(0, &paper, 1); },
            { w
                + "PaperChange\tIdx: 0\tColour: 0x0FF102030\tOpac: 0.501961\tScale: 0.5\tDepth: 0.5\tShine: "
                  "0.3\tReflect: 0\tNoGrain: YES" } },
        { [&] {
             // One scale value is written for both axes.
             manager.RecordTracingXForm({ -3, 4 }, 1.5f);
         },
            { w + "TracingXForm\tScale: (1.5, 1.5)\tOff: (-3, 4)" } },
        { [&] { manager.RecordExportLayer(-1, Text("/tmp/My \"Best\".png"), 0); },
            { w + "ExportLayer\tIdx: -1\tChannels: NO\tPath: \"/tmp/My \\\"Best\\\".png\"" } },
        { [&] { manager.RecordPaintingResize(resize, 150, 1); },
            { w
                + "PaintingResize\tWidth: 800\tHeight: 600\tDPI: 150\tUnits: 1\tStretch: YES\tStretchType: 2\tOff: "
                  "(-5, 7)" } },
        { [&] { manager.RecordPaintingRotate90(1); }, { w + "PaintingRotate90\tClockwise: YES" } },
        { [&] { manager.RecordToolSettingEffect(1, 4900, 3000000052u, -0.5f); },
            { w
                + "ToolSettingEffect\tInput: 1 (Finger Wheel)\tToolID: 4900 (T4900)\tToolProp: 0x0B2D05E34 "
                  "(T3000000052)\tEffect: -0.5" } },
        { [&] { manager.RecordCurrentGradient(Text("Dusk"), 1, colours, 2, alphas, 3); },
            { w + "CurrentGradient\tName: \"Dusk\"\tSmooth: 1\tColourPointCount: 2\tAlphaPointCount: 3\tPoints: {",
                "\t\t(Type: 1 (Fore)\tRGB: (1, 0, 0.5)\tPos: 0\tMid: 0.5),",
                "\t\t(Type: 0 (User)\tRGB: (0.25, 0.5, 1)\tPos: 1\tMid: 0.5),",
                "\t\t(Alpha: 1\tPos: 0\tMid: 0.5),\t(Alpha: 0.25\tPos: 0.5\tMid: 0.5),",
                "\t\t(Alpha: 0\tPos: 1\tMid: 0.5)", "    }    // End of Gradient point list." } },
        { [&] { manager.RecordCurrentGradient(Text("Bare"), 1, colours, 1, alphas, 0); },
            { w + "CurrentGradient\tName: \"Bare\"\tSmooth: 1\tColourPointCount: 1\tAlphaPointCount: 0\tPoints: {",
                "\t\t(Type: 1 (Fore)\tRGB: (1, 0, 0.5)\tPos: 0\tMid: 0.5)",
                "    }    // End of Gradient point list." } },
    };
    for (const Case& c : cases) {
        const size_t before = Events().size();
        c.record();
        const Lines lines = Events();
        // Skips the lines of the earlier cases, which stay in the same recording.
        EXPECT_EQ(Lines(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()), c.lines);
    }
}

// Goes through the interface manager's recording calls instead of the script manager's own, and
// checks how each parameter kind is turned into text.
TEST_F(RecorderFixture, TheInterfaceManagersParameterEventsReachTheRecording)
{
    CPX3UIManager ui;
    ui.SetScriptRecorder(&manager);
    const uint32_t colour = 0x80FF0A01u;
    // The largest value must come out as 4294967295; a signed conversion on the way would print
    // -1.
    ui.Recording().RecordCommandUInt32(0xB2DFA16E, 0xFFFFFFFFu);
    ui.Recording().RecordCommandPixel(0xB2DFA18A, &colour);
    ui.Recording().RecordCommandLayerTwoOp(0xB2DFA17E, 4, 12);
    // Any value but zero counts as set: 2 is written as true. A plain copy of the number would
    // show here.
    ui.Recording().RecordCommandFlag(0xB2DFA18B, 2);
    const std::string w = "Wait: 0.000s\tEvType: Command\tCommandID: ";
    const Lines expected = {
        w + "CID_DeleteSpecificLayer\tParamType: uint32\tValue: { 4294967295 }",
        w + "CID_SetCanvasColour\tParamType: Pixel\tValue: { 0x080FF0A01 }",
        w + "CID_SetSpecificLayerBlend\tParamType: LayerTwoOp\tValue: { 4, 12 }",
        w + "CID_SetCanvasLightingState\tParamType: flag\tValue: { true }",
    };
    EXPECT_EQ(Events(), expected);
    // Paused, the same calls write nothing.
    manager.SetState(CScriptManager::kStatePaused);
    ui.Recording().RecordCommandUInt32(0xB2DFA16E, 1);
    EXPECT_EQ(Events(), expected);
}

// Sends messages as the engine would, with the address of the value packed into a message word,
// and looks at the events that come out.
TEST_F(RecorderFixture, EngineMessagesBecomeCommandEventsOnlyWhileRecording)
{
    struct ColourNotice {
        // The manager gets a bare address, so this layout has to match what it reads: one 32-bit
        // word first and the colour after it.
        uint32_t carried;
        CColourFloats colour;
    };
    ColourNotice red { 0, {} };
    red.colour.R = 1;
    red.colour.A = 1;
    ColourNotice half { 0, {} };
    // Red 0.5 x 255 is 127.5 and rounds up to 128, hex 80; green's half step rounds up to 1. The
    // result is 0xFF800100.
    half.colour.R = 0.5f;
    half.colour.G = 0.5f / 255; // 0.5 of a step rounds up
    half.colour.A = 1;
    // Each message points to its own kind of value, here a float and below a 32-bit integer. The
    // cast in send hides the type, so the compiler would not notice a mix-up.
    float metal = 0.25f;
    int32_t clean = 0;
    const auto send = [&](uint32_t id, void* data) {
        // The hook answers 0 whether or not an event is written, so the same helper serves the
        // paused calls too.
        EXPECT_EQ(manager.OnMessage(id, 0, reinterpret_cast<PXMsgWord>(data), 0, 1), 0);
    };
    send(ResourceIds::kMsgForegroundChanged, &red);
    send(ResourceIds::kMsgForegroundChanged, &half);
    send(ResourceIds::kMsgMetallicValue, &metal);
    send(ResourceIds::kMsgAutoCleanChanged, &clean);
    const std::string w = "Wait: 0.000s\tEvType: Command\tCommandID: ";
    const Lines expected = {
        w + "SetForeColour\tParamType: Pixel\tValue: { 0x0FFFF0000 }",
        w + "SetForeColour\tParamType: Pixel\tValue: { 0x0FF800100 }",
        w + "SetMetallicValue\tParamType: real\tValue: { 0.25 }",
        w + "AutoCleanTool\tParamType: flag\tValue: { false }",
    };
    EXPECT_EQ(Events(), expected);
    manager.SetState(CScriptManager::kStatePaused);
    send(ResourceIds::kMsgForegroundChanged, &red);
    send(ResourceIds::kMsgMetallicValue, &metal);
    EXPECT_EQ(Events(), expected);
}

// A stream whose reads fail after its first pieces: a block that cannot be written whole.
class FailingStream : public vCMemFile {
public:
    // Takes the number of reads that succeed; writes are not counted, so the stream can be filled
    // first.
    explicit FailingStream(int32_t goodReads)
        : m_goodReads(goodReads)
    {
    }
    // Counts each call, failed ones included. With goodReads 1 the first read passes to the base
    // class and the second fails, as do all later ones.
    int32_t ReadBytes(void* destination, int32_t n) override
    {
        if (m_reads++ >= m_goodReads)
            return kResultReadFailure;
        return vCMemFile::ReadBytes(destination, n);
    }

private:
    int32_t m_goodReads;
    // Never set back, so a stream serves for one recording attempt.
    int32_t m_reads { 0 };
};

TEST_F(RecorderFixture, ABlockThatCannotBeWrittenLeavesNoHalfEvent)
{
    // A failure on the second piece cuts lines still gathered in memory; one after 600 pieces (a
    // block several times the gathering buffer) cuts lines already in the file.
    for (const int32_t goodReads : { 1, 600 }) {
        SCOPED_TRACE(goodReads);
        // Puts a whole event in front, so a cut that went too far back would show.
        manager.RecordMenuCommand(Text("Undo"));
        const Lines before = Events();
        // Must be large enough to need more than 600 reads, or the second round would never fail.
        // At 200,000 bytes that holds while a piece is at most 333 bytes.
        std::vector<uint8_t> bytes(200 * 1000, 7);
        FailingStream image(goodReads);
        ASSERT_EQ(image.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())), kResultOK);
        EXPECT_EQ(manager.RecordImportLayer(-1, &image, Text("Photo")), kResultReadFailure);
        // Equality with the earlier lines means that the event's opening line is gone too, not
        // just its data.
        EXPECT_EQ(Events(), before);
        // A new stream is needed, since the first one has used up its good reads.
        FailingStream trace(goodReads);
        ASSERT_EQ(trace.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())), kResultOK);
        EXPECT_EQ(manager.RecordLoadTraceImage(&trace), kResultReadFailure);
        EXPECT_EQ(Events(), before);
        // Recording goes on readable after the cut.
        manager.RecordMenuCommand(Text("Redo"));
        EXPECT_EQ(Events().back(), "Wait: 0.000s\tEvType: Command\tCommandID: Redo");
    }
}

// Samples the file twice in each case, once while the stroke runs and once after the call that
// ends or interrupts it.
TEST_F(RecorderFixture, AStrokesLinesReachTheFileWholeWhenItsEventEnds)
{
    // A stroke's lines are gathered in memory while it runs; whatever ends or interrupts it puts them
    // all in the file, in order. A stroke longer than the gathering buffer reaches the file in whole
    // lines as the buffer fills.
    struct Case {
        const char* name;
        int32_t samples;
        std::function<void()> end;
        // An end adds its sample and the closing tag, a command adds the closing tag and its own
        // event, and a stop adds the tag alone. A save adds nothing: the lines reach the file but
        // the stroke stays open.
        size_t addedLines; // beyond the stroke header's 10 lines and the samples
    };
    vCMemFile saved;
    const Case cases[] = {
        { "its end", 5, [&] { manager.RecordStrokeEndOf(CStrokePoint {}); }, 2 },
        { "a command", 5, [&] { manager.RecordMenuCommand(Text("Undo")); }, 2 },
        { "a stop", 5, [&] { (void)manager.StopRecordingAndPlayback(); }, 1 },
        { "a save", 5, [&] { EXPECT_EQ(manager.WriteRecordingToProject(&saved), kResultOK); }, 0 },
        { "a long stroke", 3000, [&] { manager.RecordStrokeEndOf(CStrokePoint {}); }, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new recording, because the stroke is expected to start at the first
        // event line and a stop leaves the manager idle.
        ASSERT_EQ(manager.StartFreshRecording(), kResultOK);
        // Events() relies on this count, so it is measured again for the new file before the
        // stroke begins.
        headerLines = scripttest::RecordingLines(manager.GetRecordingPath()).size();
        manager.RecordStrokeBeginRecord(CStrokeRecord {});
        CStrokePoint point;
        for (int32_t i = 0; i < c.samples; ++i) {
            // A different x each time keeps samples from being dropped as repetitions, and it
            // numbers the lines for the order check below.
            point.x = static_cast<float>(i + 1);
            manager.RecordStrokePointOf(point);
        }
        const size_t during = Events().size();
        if (c.samples < 100) {
            EXPECT_EQ(during, 0u) << "a short stroke waits in memory";
        } else {
            EXPECT_GT(during, 0u) << "a full buffer is written";
            // Part of the long stroke is still in memory at this point, so the file must hold
            // fewer than its 3010 lines.
            EXPECT_LT(during, 10u + static_cast<size_t>(c.samples));
        }
        c.end();
        const Lines lines = Events();
        ASSERT_EQ(lines.size(), 10u + static_cast<size_t>(c.samples) + c.addedLines);
        EXPECT_EQ(lines.front(), "<StrokeEvent>");
        // Samples start at index 10, right after the header. The search is bound to position 0, so
        // it tests how the line begins.
        for (int32_t i = 0; i < c.samples; ++i)
            ASSERT_EQ(
                lines[10 + static_cast<size_t>(i)].rfind("\tWait: 0.000s\tLoc: (" + std::to_string(i + 1) + ", 0)", 0),
                0u)
                << i;
        // True for the save case alone, as that is the one that fills this stream.
        if (saved.GetSize64() > 0) {
            // The copy inside the document holds the same bytes as the file.
            const std::string file = ReadWholeFile(manager.GetRecordingPath().ToUTF8());
            const std::string copy(reinterpret_cast<const char*>(saved.Data()), static_cast<size_t>(saved.GetSize64()));
            // A search, not an equality, so the project may hold other bytes around the recording.
            EXPECT_NE(copy.find(file), std::string::npos);
            // Emptied so that the next case does not compare its own file with this older copy.
            ASSERT_EQ(saved.SetSize(0), kResultOK);
        }
    }
}

// The import and the transform that places it form a pair. Each case records the pair, then
// something else or nothing, and asks for the cancel.
TEST_F(RecorderFixture, DeletingAnImportedLayerCutsOnlyTheImportsOwnEvents)
{
    // 201 bytes take two data lines, which is why the end line is checked three lines after the
    // opener.
    std::vector<uint8_t> bytes(201, 9);
    LayerTransformRecord place;
    struct Case {
        const char* name;
        std::function<void()> between; // recorded after the import's placement
        // False means the events stay exactly as they were; the cancel still returns OK.
        bool cut;
    };
    const Case cases[] = {
        { "deleted at once", [] {}, true },
        { "another event first", [&] { manager.RecordMenuCommand(Text("Undo")); }, false },
        // A later transform of any layer does not revive an import mark that another event cleared.
        { "a stale mark",
            [&] {
                // The command clears the mark, and the transform after it would bring it back if
                // the mark depended on a transform being the last event.
                manager.RecordMenuCommand(Text("Undo"));
                (void)manager.RecordLayerXForm(0, &place);
            },
            false },
        { "a second transform", [&] { (void)manager.RecordLayerXForm(1, &place); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An event before the import, which the cut must leave in place.
        manager.RecordMenuCommand(Text("Add New Layer"));
        const Lines before = Events();
        vCMemFile image;
        ASSERT_EQ(image.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())), kResultOK);
        ASSERT_EQ(manager.RecordImportLayer(3, &image, Text("My \"cat\"")), kResultOK);
        (void)manager.RecordLayerXForm(3, &place);
        c.between();
        const Lines withImport = Events();
        EXPECT_EQ(withImport[before.size()],
            "Wait: 0.000s\tEvType: Command\tCommandID: ImportLayer\tIdx: 3\tName: \"My \\\"cat\\\"\"\tImage: {");
        EXPECT_EQ(withImport[before.size() + 3], "    }    // End of layer image binary data.");
        EXPECT_EQ(manager.CancelLastLayerImport(), kResultOK);
        // A cut removes the placement as well as the import, so the list is back to what it was
        // before both.
        EXPECT_EQ(Events(), c.cut ? before : withImport);
    }
}

// Looks first at the order of a first use, preset, then size, then stroke, and after that at the
// two cases in which the description is left out.
TEST_F(RecorderFixture, AToolIsDescribedOnceAtItsFirstUse)
{
    CHCRBackbone backbone;
    CToolBase* knife = backbone.CreateTool(4905); // the palette knife: its size travels mapped
    ASSERT_NE(knife, nullptr);
    host.tool = knife;
    // A failed ASSERT in here leaves the lambda, not the whole test.
    const auto stroke = [&] {
        ASSERT_EQ(manager.RecordStrokeBegin(CStrokePoint {}, knife), kResultOK);
        manager.RecordStrokeEndOf(CStrokePoint {});
    };
    stroke();
    Lines lines = Events();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Wait: 0.000s\tEvType: Command\tCommandID: ToolPreset\tToolID: 4905 (T4905)\tTool Data: {");
    // The number of binary lines depends on how much the tool saves, so they are skipped by their
    // four tabs instead of being counted.
    size_t at = 1;
    while (at < lines.size() && lines[at].rfind("\t\t\t\t", 0) == 0)
        ++at;
    EXPECT_GT(at, 1u) << "the settings as binary lines";
    // Covers the three lines read below: the end of the preset, the size and the start of the
    // stroke.
    ASSERT_LT(at + 2, lines.size());
    EXPECT_EQ(lines[at], "    }    // End of tool preset binary data.");
    // A tool property is written so that it reads back as the very float the tool had.
    vCString size;
    // Built with the manager's own text helper from the mapped size, so the check does not depend
    // on the tool's default size.
    ScriptText::AppendExactReal(size, knife->MapSizeOut(knife->GetSize()));
    EXPECT_EQ(lines[at + 1],
        "Wait: 0.000s\tEvType: Command\tCommandID: SetToolProperty\tParamType: ToolProp\tValue: { 0x0B2D05E64 "
        "(T3000000100), "
            + size.ToUTF8() + " }");
    EXPECT_EQ(lines[at + 2], "<StrokeEvent>");
    EXPECT_TRUE(manager.IsToolRecorded(4905));

    const size_t afterFirst = Events().size();
    stroke();
    lines = Events();
    // The second stroke starts right where the first one's lines ended, with no preset or size in
    // between.
    EXPECT_EQ(lines[afterFirst], "<StrokeEvent>") << "described once per recording";

    // With feature bit 0 a tool's first use writes no description.
    ASSERT_EQ(manager.StartFreshRecording(), kResultOK);
    // Set on a new recording; in the old one the tool is already described, and the check would
    // pass without the flag.
    manager.SetFeatureFlags(1);
    headerLines = scripttest::RecordingLines(manager.GetRecordingPath()).size();
    stroke();
    EXPECT_EQ(Events().front(), "<StrokeEvent>");
    // The tool belongs to the caller of CreateTool, so it is deleted here.
    PXDelete(knife);
}

// Follows the seed the whole way: tool state, stroke record, script text, then parsed back into a
// random state.
TEST(ScriptStrokeRecord, TheSeedWordsReadBackInTheOrderTheyWereWritten)
{
    CHCRBackbone backbone;
    CToolBase* tool = backbone.CreateTool(4900);
    ASSERT_NE(tool, nullptr);
    // The second word has a leading zero digit, so the text is right only if it is padded to eight
    // digits.
    tool->SetRandomState({ 0xCAFEF00Du, 0x0BADBEEFu });
    CStrokeRecord record;
    ASSERT_EQ(tool->FillStrokeRecord(&record, CStrokePoint {}), kResultOK);
    EXPECT_EQ(record.smoothing.GetCount(), 3);
    TempDir folder;
    scripttest::FakeHost host(folder.Path());
    CScriptManager manager(&host);
    ASSERT_EQ(manager.StartFreshRecording(), kResultOK);
    manager.RecordStrokeBeginRecord(record);
    manager.RecordStrokeEndOf(CStrokePoint {}); // the stroke's lines reach the file at its end
    std::string seeds;
    for (const std::string& line : scripttest::RecordingLines(manager.GetRecordingPath())) {
        if (line.rfind("\t\t<RandSeed>", 0) == 0)
            seeds = line;
    }
    // Read back as a reader takes them: the first word, then the second.
    unsigned first = 0;
    unsigned second = 0;
    // The format takes the 0x0 itself and leaves eight digits for each %8X. If the conversion saw
    // the prefix, those characters would count towards its width and the last digits would be
    // lost.
    ASSERT_EQ(std::sscanf(seeds.c_str(), "\t\t<RandSeed>\t0x0%8X, 0x0%8X", &first, &second), 2) << seeds;
    RandomState replayed { first, second };
    EXPECT_EQ(replayed.z, tool->GetRandomState().z);
    EXPECT_EQ(replayed.w, tool->GetRandomState().w);
    // A copy, so drawing a number does not move the tool's own state.
    RandomState original = tool->GetRandomState();
    EXPECT_EQ(replayed.Next(), original.Next()) << "the replayed stroke draws the same numbers";

    // A copied record keeps every field, its smoothing points included.
    CStrokeRecord copy;
    ASSERT_EQ(copy.CopyFrom(record), kResultOK);
    EXPECT_EQ(copy.seedFirst, record.seedFirst);
    EXPECT_EQ(copy.smoothing.GetCount(), 3);
    EXPECT_EQ(copy.smoothing[2], record.smoothing[2]);
    // The copy shares the tool pointer and makes no second tool, so the single PXDelete below is
    // enough.
    EXPECT_EQ(copy.tool, tool);
    PXDelete(tool);
}

// Changes one kept and one cleared kind of field and checks both after the reset.
TEST(ScriptStrokeRecord, ResetKeepsEachHeadsHistoryWords)
{
    CStrokeRecord record;
    // A new event point starts far off the canvas, while the previous points start at 0.
    EXPECT_EQ(record.eventPoint.x, -1e20f);
    EXPECT_EQ(record.prevA.x, 0.0f);
    record.oldHead.grainMin = -1;
    record.newHead.grainMax = 40;
    record.newHead.sample.x = 9;
    record.seedFirst = 1;
    record.Reset();
    // The second call shows that the kept words survive repeated resets, not just the first.
    record.Reset();
    EXPECT_EQ(record.oldHead.grainMin, -1);
    EXPECT_EQ(record.newHead.grainMax, 40);
    EXPECT_EQ(record.newHead.sample.x, 0.0f);
    // The seed goes back to all bits set, not to zero.
    EXPECT_EQ(record.seedFirst, 0xFFFFFFFFu);
}

} // namespace
