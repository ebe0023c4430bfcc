// Command events played in the whole application without a window: commands run through the interface
// manager's checks (a command that needs the painter fails at once, with a message, and playback goes
// on), properties reach the backbone clamped, and a layer transform reads its fields, places its offset
// through the playback transform, and leaves no undo step behind when the layer refuses it.

#include <tests/script/ScriptInterpreterSupport.h>
#include <tests/script/ScriptPlaybackSupport.h>

#include <canvas/LayerGeometry.h>
#include <script/CScriptPlayer.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using Text = std::u16string;

// Widens each byte to one UTF-16 unit, which is right for ASCII alone; a UTF-8 character of two
// bytes would become two wrong units.
Text U(const std::string& ascii)
{
    return Text(ascii.begin(), ascii.end());
}

// Offers neither canvas nor tool. Reading a layer transform needs just the interpreter and the
// event's text, so the field test runs without an application.
class NoPainting : public CScriptPlaybackTarget {
public:
    CCanvas* GetCanvas() override { return nullptr; }
    CToolBase* GetCurrentTool() override { return nullptr; }
};

// The script of each case runs first and leaves its playback transform and globals in the
// interpreter, which the player then uses to evaluate the event's fields.
TEST(ScriptLayerTransform, FieldsTakeDefaultsLimitsAndThePlaybackTransform)
{
    struct Case {
        const char* script; // run first: it sets the playback transform
        float ratio;
        const char* event;
        int32_t status;
        LayerTransformRecord expected;
        int32_t index;
    };
    // The expected records start from the default record and set just the fields that differ, so
    // an empty event must give exactly this one.
    LayerTransformRecord defaults;
    LayerTransformRecord limited;
    // A scale of (0, 5000) is held to 0.001 and 1000, and mode 7 to 2, the highest the case
    // accepts.
    limited.fScaleX = 0.001f;
    limited.fScaleY = 1000.0f;
    limited.nMode = 2;
    LayerTransformRecord shifted;
    shifted.fOffsetX = 10;
    shifted.fOffsetY = 20;
    LayerTransformRecord doubled;
    // The same offset of (10, 20) under a size ratio of 2 gives (20, 40): the ratio scales the
    // playback offset too.
    doubled.fOffsetX = 20;
    doubled.fOffsetY = 40;
    LayerTransformRecord turned;
    // A quarter turn about (100, 100) takes the point (110, 100), ten to the right of the centre,
    // to (100, 110), ten along y.
    turned.fOffsetX = 100;
    turned.fOffsetY = 110;
    LayerTransformRecord quad;
    // The first corner stays at the default (0, 0). The second is written in the event as
    // global_w, which the script set to 8, so coordinates are evaluated as script expressions.
    quad.nMode = 1;
    quad.aQuad[1] = { 8, 0 };
    quad.aQuad[2] = { 8, 6 };
    quad.aQuad[3] = { 0, 6 };
    quad.nFlipX = 1;
    // A centre without rotation or scaling moves nothing, as the case with (55, 66) shows. Status
    // 6 comes from a quad of three corners, a list that is not closed and a name that was never
    // declared.
    const Case cases[] = {
        { "", 1, "", 0, defaults, 0 },
        { "", 1, "Scale: (0, 5000)\tMode: 7 (?)\tIdx: 3", 0, limited, 3 },
        { "SetTransCentre(55, 66)\n", 1, "Off: (0, 0)", 0, defaults, 0 },
        { "SetTransOffset(10, 20)\n", 1, "Off: (0, 0)", 0, shifted, 0 },
        { "SetTransOffset(10, 20)\n", 2, "Off: (0, 0)", 0, doubled, 0 },
        { "SetTransCentre(100, 100)\nSetTransRotation(1.5707963)\n", 1, "Off: (110, 100)", 0, turned, 0 },
        { "real global_w = 8\n", 1, "Mode: 1\tQuad: { (0, 0), (global_w, 0), (8, 6), (0, 6) }\tMirH: YES", 0, quad, 0 },
        { "", 1, "Mode: 1\tQuad: { (0, 0), (8, 0), (8, 6) }", 6, defaults, 0 },
        { "", 1, "Mode: 1\tQuad: { (0, 0), (8, 0), (8, 6), (0, 6)", 6, defaults, 0 },
        { "", 1, "Rot: nothing_declared", 6, defaults, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        interptest::ScriptRunner run(c.script);
        // The script must have finished, or its transform and variables might not be in place when
        // the fields are evaluated.
        ASSERT_TRUE(run.Ended());
        run.ip.SetSizeRatio(c.ratio, c.ratio);
        NoPainting target;
        CScriptPlayer player(run.ip, target);
        LayerTransformRecord record;
        int32_t index = 0;
        ASSERT_EQ(player.ReadLayerTransform(U(c.event), record, index), c.status);
        if (c.status != 0) {
            // A refused event leaves what the later fields would have set untouched.
            EXPECT_EQ(record.aQuad[3], defaults.aQuad[3]);
            // The remaining comparisons apply to accepted events; a refused one gives no complete
            // record to compare.
            continue;
        }
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(record.nMode, c.expected.nMode);
        EXPECT_FLOAT_EQ(record.fScaleX, c.expected.fScaleX);
        EXPECT_FLOAT_EQ(record.fScaleY, c.expected.fScaleY);
        // The offset goes through a rotation by a rounded quarter turn, so it is compared with a
        // tolerance, unlike the limited scales above.
        EXPECT_NEAR(record.fOffsetX, c.expected.fOffsetX, 1e-3);
        EXPECT_NEAR(record.fOffsetY, c.expected.fOffsetY, 1e-3);
        EXPECT_EQ(record.nFlipX, c.expected.nFlipX);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(record.aQuad[i], c.expected.aQuad[i]) << i;
    }
}

// Plays script lines (after an "<Events>" opener) in a started application on its first painting.
struct AppPlay {
    // Declared before the session that works in it, so the directory outlives the session when the
    // struct is destroyed.
    TempDir home;
    wholeapp::WholeSession session { home.Path() };

    // Each call makes a new run on the same session. Reports therefore start empty, while tool
    // settings, layers and paint carry over from one call to the next.
    CScriptHeadlessRun::Outcome Play(const std::string& events, std::string* reports)
    {
        CScriptHeadlessRun run(session.Backbone());
        testing::internal::CaptureStderr();
        const auto outcome = run.Play("<Events>\n" + events + "</Events>\n", u"/scripts/commands.txt");
        (void)testing::internal::GetCapturedStderr(); // the run keeps the reports
        *reports = run.GetReports();
        return outcome;
    }
};

// Separates three results: a command that cannot be carried out is reported and playback goes on,
// an unknown command is passed over without a report, and a malformed event ends the script with
// its line number.
TEST(ScriptCommandPlayback, CommandsRunThroughTheInterfacesChecksAndReportWhatTheyCannotDo)
{
    AppPlay app;
    ASSERT_EQ(app.session.result, 0);
    struct Case {
        const char* event;
        CScriptHeadlessRun::Outcome outcome;
        const char* report; // "" when none
    };
    using Outcome = CScriptHeadlessRun::Outcome;
    // SetMetallicValue is accepted with a real parameter and refused with an int one, so the
    // declared type must match even where the number is the same.
    const Case cases[] = {
        { "EvType: Command\tCommandID: File Export", Outcome::Done, "needs the painter and a window" },
        { "EvType: Command\tCommandID: Import Image To Layer", Outcome::Done, "needs the painter and a window" },
        { "EvType: Command\tCommandID: No Such Command", Outcome::Done, "" },
        { "EvType: Command\tCommandID: SetMetallicValue\tParamType: real\tValue: { 3 }", Outcome::Done, "" },
        { "EvType: Command\tCommandID: SetMetallicValue\tParamType: int\tValue: { 3 }", Outcome::ScriptError,
            "Line: 2" },
        { "EvType: Command\tCommandID: SetToolProperty\tParamType: ToolProp\tValue: { 0x0B2D05E64 }", Outcome::Done,
            "" },
        // The layer stack makes no adjustment: the painter is told, and the script goes on.
        { "EvType: Command\tCommandID: LayerAdjustment\tID: 1\tIdx: 0", Outcome::Done, "the layer is unchanged" },
        { "EvType: Command\tCommandID: LayerAdjustment\tID: nothing_declared", Outcome::ScriptError, "Line: 2" },
        { "EvType: Command\tCommandID: LayerAdjustment\tIdx: (1 +", Outcome::ScriptError, "Line: 2" },
        { "EvType: Command\tCommandID: Pencil\tParamType: x\tValue: { 1", Outcome::ScriptError, "Line: 2" },
        { "EvType: Command\tCommandID:  ParamType: int\tValue: { 1 }", Outcome::ScriptError, "Line: 2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        std::string reports;
        EXPECT_EQ(app.Play(std::string(c.event) + "\n", &reports), c.outcome) << reports;
        // An empty expectation means no report at all, not that any report will do.
        if (*c.report)
            EXPECT_NE(reports.find(c.report), std::string::npos) << reports;
        else
            EXPECT_EQ(reports, "");
        if (*c.report)
            EXPECT_NE(reports.find("/scripts/commands.txt"), std::string::npos) << "the file is named";
    }
    // Starts outside the expected range, so a message that failed to fill it in would show. All
    // cases share one application, so the value set by the real case can still be read here.
    float metal = -1;
    (void)app.session.Backbone()->OnMessage(
        ResourceIds::kMsgMetallicValue, 0, reinterpret_cast<PXMsgWord>(&metal), 0, 0);
    EXPECT_FLOAT_EQ(metal, 1.0f) << "the metallic value is held to 1";
}

// The first half plays the transform on a locked layer and looks for traces of it. The second
// plays a similar event on the same layer unlocked, to show that the event does work when it is
// allowed.
TEST(ScriptCommandPlayback, ARefusedLayerTransformStopsTheScriptAndLeavesNoUndoStep)
{
    AppPlay app;
    ASSERT_EQ(app.session.result, 0);
    app.session.Wait(0.2);
    app.session.Stroke({ 300, 300 }, { 500, 360 });
    ASSERT_TRUE(app.session.PaintingHasPaint());
    // This digest is the reference for the whole test: the refusal, the redo and the final undo
    // must each lead back to it.
    const uint64_t painted = DigestPaintCells(app.session.Canvas());
    CLayerBase* layer = app.session.Canvas()->GetLayerManager()->GetLayerAt(0);
    ASSERT_NE(layer, nullptr);
    // The lock on the position is what makes the layer refuse the transform.
    layer->SetPositionLocked(1);
    std::string reports;
    EXPECT_EQ(app.Play("EvType: Command\tCommandID: LayerXForm\tMode: 0 (Normal)\tIdx: 0\tScale: (2, 2)\tRot: 0\t"
                       "Off: (30, 0)\tMirH: NO\tMirV: NO\tRas: NO\n",
                  &reports),
        CScriptHeadlessRun::Outcome::ScriptError);
    EXPECT_NE(reports.find("refused the transform"), std::string::npos) << reports;
    EXPECT_EQ(DigestPaintCells(app.session.Canvas()), painted) << "the locked layer did not move";
    layer->SetPositionLocked(0);
    // The last undo step is the stroke's: undoing it clears the painting.
    ASSERT_EQ(app.session.Backbone()->OnMessage(ResourceIds::kMsgUndo, 0, 0, 0, 1), kResultOK);
    app.session.Wait(0.2);
    // Had the refused transform left a step, the undo would have used that one up and the stroke
    // would still be there.
    EXPECT_FALSE(app.session.PaintingHasPaint()) << "a step of the refused transform was left to undo";

    // Unlocked, the same event moves the paint, and one undo brings it back.
    ASSERT_EQ(app.session.Backbone()->OnMessage(ResourceIds::kMsgRedo, 0, 0, 0, 1), kResultOK);
    app.session.Wait(0.2);
    EXPECT_EQ(DigestPaintCells(app.session.Canvas()), painted);
    // The fields left out take their defaults, so this event is a plain shift by 30 along x.
    EXPECT_EQ(app.Play("EvType: Command\tCommandID: LayerXForm\tMode: 0 (Normal)\tIdx: 0\tOff: (30, 0)\n", &reports),
        CScriptHeadlessRun::Outcome::Done)
        << reports;
    EXPECT_NE(DigestPaintCells(app.session.Canvas()), painted);
    ASSERT_EQ(app.session.Backbone()->OnMessage(ResourceIds::kMsgUndo, 0, 0, 0, 1), kResultOK);
    app.session.Wait(0.2);
    // One undo must restore the paint exactly, so the whole transform has to be a single step.
    EXPECT_EQ(DigestPaintCells(app.session.Canvas()), painted);
}

} // namespace

namespace {

// A recorded-form stroke across the middle of a 1024 x 768 painting.
constexpr const char* kStroke = "<StrokeEvent>\n"
                                "\t<StrokeHeader>\n"
                                "\t\t<EventPt>\tLoc: (300, 300)\tPr: 0.75\t</EventPt>\n"
                                "\t</StrokeHeader>\n"
                                "\tLoc: (400, 320)\tPr: 0.75\n"
                                "\tLoc: (500, 340)\tPr: 0.75\n"
                                "\tLoc: (600, 360)\tPr: 0.75\tSn: 5\n"
                                "</StrokeEvent>\n";

// Plays one stroke for each pair of tool and layer. A refused stroke does not stop the script, so
// the outcome is Done in every case, and the layer count and the paint tell them apart.
TEST(ScriptStrokePlayback, StrokesOnTextAndStickerLayersAreRefusedOrGetAPaintLayer)
{
    struct Case {
        const char* what;
        uint32_t toolCommand;
        int32_t layerType;
        int32_t layersAdded; // by the stroke
        bool paints;
    };
    // On a sticker layer the oil brush gets one new layer and paints there, while the palette
    // knife adds none and leaves no paint. On a text layer neither the brush, the knife nor the
    // eraser leaves a mark.
    const Case cases[] = {
        // The canvas takes no stroke on a text layer (a press there is the text tool's), as a finger's.
        { "oil brush on a text layer", 0xB2DFA06Eu, 4, 0, false },
        { "oil brush on a sticker layer", 0xB2DFA06Eu, 5, 1, true },
        { "palette knife on a text layer", 0xB2DFA070u, 4, 0, false },
        { "eraser on a text layer", 0xB2DFA078u, 4, 0, false },
        { "palette knife on a sticker layer", 0xB2DFA070u, 5, 0, false },
        { "oil brush on a paint layer", 0xB2DFA06Eu, 0, 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new application for each case, so that layers and paint from one stroke cannot affect
        // the next.
        AppPlay app;
        ASSERT_EQ(app.session.result, 0);
        CLayerManager* layers = app.session.Canvas()->GetLayerManager();
        // Type 0 adds nothing: that case paints on the layer the new painting already has.
        if (c.layerType != 0)
            ASSERT_EQ(layers->AddLayer(true, false, c.layerType, layers->GetCount(), false), kResultOK);
        auto* ui = dynamic_cast<CPX3UIManager*>(GetUITarget());
        ASSERT_NE(ui, nullptr);
        ASSERT_EQ(ui->ExecuteCommand(c.toolCommand, 0, 0, nullptr, 0), kResultOK);
        // Counted after the layer above was added, so the difference shows just what the stroke
        // itself brought.
        const int32_t before = layers->GetCount();
        std::string reports;
        EXPECT_EQ(app.Play(kStroke, &reports), CScriptHeadlessRun::Outcome::Done) << reports;
        EXPECT_EQ(layers->GetCount() - before, c.layersAdded);
        EXPECT_EQ(app.session.PaintingHasPaint(), c.paints);
    }
}

} // namespace
