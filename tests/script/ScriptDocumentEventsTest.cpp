// Document, layer and tool events played in the whole application without a window: each leaves the
// painting as the same change made directly through the backbone does; fields the event leaves out
// keep the painting's own values; an export never replaces a file and stays in the allowed folders.

#include <tests/script/ScriptLinkTree.h>
#include <tests/script/ScriptPlaybackSupport.h>

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayerManager.h>
#include <canvas/LayerMessages.h>
#include <foundation/vCFRef.h>
#include <foundation/vCMemFile.h>
#include <host/HostAtomicFile.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/ImageCodec.h>
#include <script/ScriptExportNames.h>
#include <script/ScriptPaths.h>
#include <script/ScriptText.h>
#include <tools/CToolBase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using Outcome = CScriptHeadlessRun::Outcome;

// A started application with a stroke of paint on its first painting.
struct PaintedApp {
    // Declared before the session because members are built in order and destroyed in reverse: the
    // session starts from this folder's path, and the folder must still exist while the session
    // shuts down.
    TempDir home;
    wholeapp::WholeSession session { home.Path() };

    // Checks with EXPECT, since googletest's ASSERT macros return from the enclosing function and
    // do not compile in a constructor. A failed start is therefore reported while the test body
    // still runs.
    PaintedApp()
    {
        EXPECT_EQ(session.result, 0);
        session.Wait(0.2); // past the first presses, which the canvas drops
        session.Stroke({ 300, 300 }, { 520, 380 });
        EXPECT_TRUE(session.PaintingHasPaint());
    }
    // Starts from the painting saved at path instead of painting a stroke of its own.
    explicit PaintedApp(const std::string& path)
    {
        EXPECT_EQ(session.result, 0);
        CProjectInfo source;
        EXPECT_EQ(kResultOK, source.sPath.SetFromUTF8(path));
        // The message carries the address of the local record, so the record has to live until the
        // call returns.
        EXPECT_EQ(Send(ResourceIds::kMsgOpen, reinterpret_cast<PXMsgWord>(&source)), kResultOK);
        session.Wait(0.2);
        EXPECT_TRUE(session.PaintingHasPaint());
    }
    void SaveAs(const std::string& path)
    {
        CProjectInfo target;
        target.sName = vCString(u"Start");
        EXPECT_EQ(kResultOK, target.sPath.SetFromUTF8(path));
        EXPECT_EQ(Send(ResourceIds::kMsgSave, reinterpret_cast<PXMsgWord>(&target)), kResultOK);
    }
    CHCRBackbone* Backbone() { return session.Backbone(); }
    CCanvas* Canvas() { return session.Canvas(); }
    // Reorders the arguments of OnMessage so that the sender, which few messages here use, comes
    // last and may be left out. The closing 1 is what this file passes to carry out a change; the
    // questions in Paper and Resolution pass 0 there.
    int32_t Send(uint32_t id, PXMsgWord data, PXMsgWord extra = 0, PXMsgWord sender = 0)
    {
        return Backbone()->OnMessage(id, sender, data, extra, 1);
    }
    Outcome Play(const std::string& lines, std::string* reports = nullptr)
    {
        CScriptHeadlessRun run(Backbone());
        // Googletest allows one stderr capture at a time, so each capture has to be ended by
        // GetCapturedStderr before the next Play starts another.
        testing::internal::CaptureStderr();
        const auto outcome = run.Play("<Events>\n" + lines + "</Events>\n", u"/scripts/document.txt");
        (void)testing::internal::GetCapturedStderr(); // the run keeps the reports
        // Assigned, not appended: a string reused over several plays holds the reports of the last
        // one only.
        if (reports)
            *reports = run.GetReports();
        // Lets the application run on briefly after the script, so that State is read once the
        // change has settled; the direct changes are followed by the same wait.
        session.Wait(0.1);
        return outcome;
    }
    // Asks for the paper settings. The record to fill travels in the sender's place, and a
    // negative index is sent together with -1 as the extra value, while an index from 0 up goes
    // with 0.
    CCanvasPresetInfo Paper(int32_t index = -1)
    {
        CCanvasPresetInfo paper;
        (void)Backbone()->OnMessage(ResourceIds::kMsgPaperSettings, reinterpret_cast<PXMsgWord>(&paper),
            static_cast<PXMsgWord>(index), index < 0 ? -1 : 0, 0);
        return paper;
    }
    float Resolution()
    {
        // Stays 0 if nobody answers the message, which would show up as "dpi 0" in State.
        float resolution = 0;
        (void)Backbone()->OnMessage(ResourceIds::kMsgResolution, 0, reinterpret_cast<PXMsgWord>(&resolution), 0, 0);
        return resolution;
    }
    // What the events may change: the cells, the layers' names, the painting's size and resolution,
    // the paper and the view.
    std::string State()
    {
        // Builds one text out of all the compared values, so that two paintings are compared with
        // a single EXPECT_EQ and a failure prints both sides. The paper's grain image is not part
        // of it; a test about the grain has to look at pGrain itself.
        CLayerManager* layers = Canvas()->GetLayerManager();
        // std::to_string prints floating-point values with six decimals, so a difference smaller
        // than that does not show.
        std::string out = std::to_string(DigestPaintCells(Canvas())) + " " + std::to_string(Canvas()->GetWidth()) + "x"
            + std::to_string(Canvas()->GetHeight()) + " dpi " + std::to_string(Resolution()) + " layers";
        // Names are listed in index order, so a layer added, removed or moved among differently
        // named ones changes the text as well as a renamed one does.
        for (int32_t i = 0; i < layers->GetCount(); ++i)
            out += " '" + layers->GetLayerAt(i)->GetName().ToUTF8() + "'";
        const CCanvasPresetInfo paper = Paper();
        out += " paper " + std::to_string(paper.nColour) + " " + std::to_string(paper.nOpacity) + " "
            + std::to_string(paper.fScale) + " " + std::to_string(paper.fDepth) + " " + std::to_string(paper.fShine)
            + " " + std::to_string(paper.fReflect) + " zoom " + std::to_string(Canvas()->GetZoom()) + " turn "
            + std::to_string(Canvas()->GetViewRotation());
        return out;
    }
};

// The record points at the local name and does not own it. As in the other helpers here, a failed
// ASSERT leaves only the helper; the calling test goes on and fails at its comparison or at its
// end.
void Rename(PaintedApp& app, int32_t index, const char16_t* text)
{
    vCString name(text);
    LayerValueRecord record;
    record.nIndex = index;
    record.value.p = &name;
    ASSERT_EQ(app.Send(ResourceIds::kMsgLayerName, reinterpret_cast<PXMsgWord>(&record)), kResultOK);
}

// Reads the present settings first and hands them to the callback, so that fields it does not
// touch are sent back with the painting's own values. This is the counterpart of an event that
// leaves fields out.
void ChangePaper(PaintedApp& app, const std::function<void(CCanvasPresetInfo&)>& change)
{
    CCanvasPresetInfo paper = app.Paper();
    change(paper);
    // The changed record goes in the sender's place, as in Paper; both other values are -1, the
    // pair that Paper sends for its default index.
    ASSERT_EQ(app.Send(ResourceIds::kMsgPaperSettings, -1, -1, reinterpret_cast<PXMsgWord>(&paper)), kResultOK);
}

// Resizes while keeping the present resolution, which has to be read and sent along because the
// record carries one too. A stretch of 1 stands for "Stretch: YES" in the script, 0 for "NO".
void Resize(PaintedApp& app, int32_t width, int32_t height, int32_t stretch, vCPoint offset = { 0, 0 })
{
    LayerResizeRecord record;
    record.newWidth = width;
    record.newHeight = height;
    const float resolution = app.Resolution();
    // The resolution travels as the raw bytes of a float inside spare1. Copying the bytes avoids a
    // conversion of the number and a pointer cast that would break the aliasing rules.
    std::memcpy(&record.spare1, &resolution, sizeof resolution);
    record.scaled = stretch;
    record.offsetX = offset.x;
    record.offsetY = offset.y;
    ASSERT_EQ(app.Send(ResourceIds::kMsgResize, reinterpret_cast<PXMsgWord>(&record)), kResultOK);
}

// Each case runs twice from the same saved painting: once with the change sent straight to the
// backbone, which gives the expected state, and once with the script. Comparing against a direct
// change means that no digest has to be written down here.
TEST(ScriptDocumentEvents, EachEventLeavesThePaintingAsTheDirectChangeDoes)
{
    struct Case {
        const char* what;
        const char* script; // played after the stroke
        // Gets the application with the painting opened and untouched, and must send the values
        // that the script's event should come down to after clamping and scaling.
        std::function<void(PaintedApp&)> direct;
    };
    const Case cases[] = {
        { "a layer named", "EvType: Command\tCommandID: LayerName\tIdx: 0\tName: \"Sky\"\n",
            [](PaintedApp& app) { Rename(app, 0, u"Sky"); } },
        { "a name for an index past the top goes to the top layer",
            "EvType: Command\tCommandID: LayerName\tIdx: 7\tName: \"Top\"\n",
            [](PaintedApp& app) { Rename(app, app.Canvas()->GetLayerManager()->GetCount() - 1, u"Top"); } },
        { "a name from an expression",
            "string global_n = \"Ro\"\nEvType: Command\tCommandID: LayerName\tName: "
            "global_n + \"of\"\n",
            [](PaintedApp& app) { Rename(app, 0, u"Roof"); } },
        { "only the shine, held to 1", "EvType: Command\tCommandID: PaperChange\tShine: 2.5\n",
            [](PaintedApp& app) { ChangePaper(app, [](CCanvasPresetInfo& paper) { paper.fShine = 1; }); } },
        { "a recorded paper change",
            "EvType: Command\tCommandID: PaperChange\tIdx: -1\tColour: 0x0FFE0D0C0\tOpac: 0.5\tScale: 0.25\t"
            "Depth: -3\tShine: 0.5\tReflect: -1\n",
            [](PaintedApp& app) {
                // The values as they should arrive. Opac 0.5 becomes 128, since 0.5 * 255 = 127.5
                // goes up to the next whole number; Depth -3 is held to -1 and Reflect -1 to 0.
                // Scale 0.25 and Shine 0.5 lie in range and pass unchanged.
                ChangePaper(app, [](CCanvasPresetInfo& paper) {
                    paper.nColour = 0xFFE0D0C0u;
                    paper.nOpacity = 128;
                    paper.fScale = 0.25f;
                    paper.fDepth = -1;
                    paper.fShine = 0.5f;
                    paper.fReflect = 0;
                });
            } },
        { "an opacity above 1 is 255, below 0 is 0",
            "EvType: Command\tCommandID: PaperChange\tOpac: 7\nEvType: Command\tCommandID: PaperChange\tDepth: 0.25\t"
            "Opac: -1\n",
            [](PaintedApp& app) {
                // The second event's opacity takes the place of the first one's, so the end state
                // has 0. The depth of 0.25 is in range and arrives as written.
                ChangePaper(app, [](CCanvasPresetInfo& paper) {
                    paper.nOpacity = 0;
                    paper.fDepth = 0.25f;
                });
            } },
        { "a resize without stretching",
            "EvType: Command\tCommandID: PaintingResize\tWidth: 1000\tHeight: 500\tDPI: 150\tUnits: 0\t"
            "Stretch: NO\tStretchType: 0\tOff: (-20, -30)\n",
            [](PaintedApp& app) {
                // Sent without the Resize helper, because that one keeps the painting's resolution
                // while this event gives its own DPI. The scaled field is left at the record's
                // default, which has to match "Stretch: NO".
                const float resolution = 150;
                LayerResizeRecord record;
                record.newWidth = 1000;
                record.newHeight = 500;
                std::memcpy(&record.spare1, &resolution, sizeof resolution);
                record.offsetX = -20;
                record.offsetY = -30;
                ASSERT_EQ(app.Send(ResourceIds::kMsgResize, reinterpret_cast<PXMsgWord>(&record)), kResultOK);
            } },
        { "a resize at half the scale",
            "SetTransScale(0.5, 0.5)\nEvType: Command\tCommandID: PaintingResize\t"
            "Width: 1000\tHeight: 500\n",
            [](PaintedApp& app) { Resize(app, 500, 250, 0); } },
        { "a resize that gives only the width keeps the height and the resolution",
            "EvType: Command\tCommandID: PaintingResize\tWidth: 900\n",
            [](PaintedApp& app) { Resize(app, 900, app.Canvas()->GetHeight(), 0); } },
        { "a stretch is not scaled by the playback factor",
            "SetTransScale(0.5, 0.5)\nEvType: Command\tCommandID: PaintingResize\tWidth: 512\tHeight: 384\t"
            "Stretch: YES\n",
            [](PaintedApp& app) { Resize(app, 512, 384, 1); } },
        { "a quarter turn clockwise", "EvType: Command\tCommandID: PaintingRotate90\tClockwise: YES\n",
            [](PaintedApp& app) { ASSERT_EQ(app.Send(ResourceIds::kMsgRotate, 0), kResultOK); } },
        { "a quarter turn back", "EvType: Command\tCommandID: PaintingRotate90\tClockwise: NO\n",
            [](PaintedApp& app) { ASSERT_EQ(app.Send(ResourceIds::kMsgRotate, 1), kResultOK); } },
        { "the view zoomed and turned", "EvType: Command\tCommandID: CanvasXForm\tScale: 3\tRot: 0.25\tOff: (10, 20)\n",
            [](PaintedApp& app) {
                // The offset from the script is handed over by address, as the view transform
                // takes its origin by pointer.
                const vCRPoint origin { 10, 20 };
                app.Canvas()->SetViewTransform(3, 0.25f, &origin);
            } },
        { "the view zoom is divided by a factor above 1",
            "SetTransScale(2, 2)\nEvType: Command\tCommandID: CanvasXForm\tScale: 5\n",
            [](PaintedApp& app) {
                // The event gives neither a turn nor an offset, so the direct change uses 0 and
                // the origin. The zoom is 5 / 2 = 2.5.
                const vCRPoint origin { 0, 0 };
                app.Canvas()->SetViewTransform(2.5f, 0, &origin);
            } },
    };
    // Both applications of a case open one stroked painting, saved once: two applications painting the
    // same stroke live may lay different cells on a loaded machine (a live stroke lays its dabs within a
    // time budget a move and leaves the rest to the next moves).
    TempDir saved;
    const std::string painting = saved.File("Start.ptg");
    {
        // The inner block ends the painter once the file is written, before the first case starts
        // an application of its own.
        PaintedApp painter;
        painter.SaveAs(painting);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One application at a time: each is the process's message target while it lives.
        std::string start;
        // Filled inside the block below and declared outside it, because the direct application
        // must be gone before the played one is started.
        std::string expected;
        {
            PaintedApp direct(painting);
            // Taken after opening and before the change. It serves twice: the played application
            // has to start from the same state, and it must not end in it.
            start = direct.State();
            c.direct(direct);
            // The same length of time that Play waits after its script, so that both end states
            // are read equally long after the change.
            direct.session.Wait(0.1);
            expected = direct.State();
        }
        PaintedApp played(painting);
        // An ASSERT, because different starting states would make the comparison of the end states
        // meaningless.
        ASSERT_EQ(played.State(), start) << "both start alike";
        std::string reports;
        ASSERT_EQ(played.Play(c.script, &reports), Outcome::Done) << reports;
        // Even a script that ran to its end may have reported a problem on the way, so the reports
        // have to be empty as well.
        EXPECT_EQ(reports, "");
        EXPECT_EQ(played.State(), expected);
        // Without this, a case in which both the script and the direct change did nothing would
        // pass.
        EXPECT_NE(played.State(), start) << "the event changed something";
    }
}

TEST(ScriptDocumentEvents, APenInputSettingReachesTheToolOfItsIdOnly)
{
    PaintedApp app;
    // The same number as the ToolProp in the script below: 0x0B2D05E64 is 3000000100 in decimal.
    constexpr uint32_t kSize = 3000000100u;
    // Finds the tool by its id, then asks that tool itself for the effect. The result is -1 when
    // no tool is found or the tool does not fill in the value.
    const auto effect = [&](int32_t toolId) {
        CHCRBackbone::SFindTool find { toolId, 0, nullptr };
        (void)app.Backbone()->OnMessage(ResourceIds::kMsgFindTool, 0, reinterpret_cast<PXMsgWord>(&find), 0, 0);
        // The last field is set to -1 beforehand, so that a question nobody answers can be told
        // from an effect of 0.
        CInputEffectValue value { toolId, 0, kSize, -1 };
        if (find.pTool)
            (void)find.pTool->OnMessage(ResourceIds::kMsgInputEffect, 0, reinterpret_cast<PXMsgWord>(&value), 0, 0);
        return value.effect;
    };
    // Both values are read before the script runs: the oil brush must still have its value
    // afterwards, and the pencil must have had another one than the script sets.
    const float oil = effect(4900);
    const float pencil = effect(4901);
    ASSERT_NE(oil, -1.0f) << "the oil brush answers";
    std::string reports;
    // The pencil is not the current tool; it takes the setting all the same. Without the property
    // nothing is sent.
    ASSERT_EQ(app.Play("EvType: Command\tCommandID: ToolSettingEffect\tInput: 0 (Pressure)\tToolID: 4901 (Pencil)\t"
                       "ToolProp: 0x0B2D05E64 (Size)\tEffect: 0.375\n"
                       "EvType: Command\tCommandID: ToolSettingEffect\tInput: 0\tToolID: 4900\tEffect: 0.125\n",
                  &reports),
        Outcome::Done)
        << reports;
    // Also shows that the pencil answers at all, since an unanswered question would give -1. The
    // value 0.375 is 3/8, which a float holds exactly.
    EXPECT_FLOAT_EQ(effect(4901), 0.375f);
    EXPECT_NE(pencil, 0.375f);
    // Compared exactly, not within a tolerance: the second event names this tool but no property,
    // so its 0.125 must not arrive and the stored value must be untouched.
    EXPECT_EQ(effect(4900), oil);
}

// The digits at the end of the name are counted up. Leading zeros keep the width while the number
// fits, and the name grows by a digit when it does not.
TEST(ScriptExportNames, ABaseNameCountsUpKeepingItsWidth)
{
    struct Case {
        const char16_t* base;
        const char16_t* next;
    };
    // In "pic0099" the carry uses up a zero and gives "pic0100", while "pic99" has none to spare
    // and becomes "pic100". A name without digits at its end, even an empty one, gets "_0001"
    // appended. The number in the last pair is larger than a signed 64-bit integer can hold, so
    // the counting must not depend on that type.
    const Case cases[] = { { u"pic0009", u"pic0010" }, { u"pic0001", u"pic0002" }, { u"pic0099", u"pic0100" },
        { u"pic9", u"pic10" }, { u"pic99", u"pic100" }, { u"pic", u"pic_0001" }, { u"", u"_0001" }, { u"7", u"8" },
        { u"run 12345678901234567899", u"run 12345678901234567900" } };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptExportNames::NextBaseName(c.base), std::u16string(c.next));
}

TEST(ScriptDocumentEvents, AnExportNeverReplacesAFileAndStaysInTheAllowedFolders)
{
    PaintedApp app;
    TempDir out;
    const std::string folder = out.Path();
    // Widens each byte to one UTF-16 unit, which gives the right path only as long as the
    // temporary folder's path is ASCII.
    ScriptPaths::AllowFolder(std::u16string(folder.begin(), folder.end()));
    // The files already there hold a known text, so that an export written over one of them shows
    // in its contents and not just in its existence.
    ASSERT_TRUE(WriteWholeFile(out.File("pic0009.png"), "kept"));
    ASSERT_TRUE(WriteWholeFile(out.File("sky.png"), "kept"));
    // Plays a single export and returns its reports. The outcome is expected to be Done for
    // refused paths too, because a refusal is reported without stopping the script; the caller
    // tells success from refusal by the reports being empty or not.
    const auto exportTo = [&](const std::string& path, int32_t index = -1) {
        std::string reports;
        EXPECT_EQ(app.Play("EvType: Command\tCommandID: ExportLayer\tIdx: " + std::to_string(index)
                          + "\tChannels: NO\tPath: \"" + path + "\"\n",
                      &reports),
            Outcome::Done);
        return reports;
    };
    EXPECT_EQ(exportTo(out.File("pic0009.png")), "");
    EXPECT_EQ(ReadWholeFile(out.File("pic0009.png")), "kept");
    // The name asked for is taken, so the export moves to the next number: pic0009 becomes
    // pic0010. A name without a number goes to sky_0001 in the next check.
    EXPECT_TRUE(std::filesystem::exists(out.File("pic0010.png")));
    EXPECT_EQ(exportTo(out.File("sky.png"), 0), "");
    EXPECT_EQ(ReadWholeFile(out.File("sky.png")), "kept");
    EXPECT_TRUE(std::filesystem::exists(out.File("sky_0001.png")));
    EXPECT_EQ(exportTo(out.File("new.png")), "");
    // A free name is used as it stands, with no number added.
    EXPECT_TRUE(std::filesystem::exists(out.File("new.png")));

    // A folder that does not exist leaves the painter to choose, which nobody can without a window; a
    // path outside the allowed folders is refused. Both are told and the script goes on.
    EXPECT_NE(exportTo(out.File("missing/a.png")).find("needs the painter"), std::string::npos);
    // The export must not create the missing folder on its own.
    EXPECT_FALSE(std::filesystem::exists(out.File("missing")));
    TempDir elsewhere;
    EXPECT_NE(exportTo(elsewhere.File("a.png")).find("outside the folders"), std::string::npos);
    // This path begins with the allowed folder's text and still leads out of it, so comparing the
    // beginning of the path is not enough.
    EXPECT_NE(exportTo(out.File("../a.png")).find("outside the folders"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(elsewhere.File("a.png")));
    std::string reports;
    // Unlike the refused paths above, an empty one ends the script with an error. It is played
    // directly because exportTo expects Done.
    EXPECT_EQ(
        app.Play("EvType: Command\tCommandID: ExportLayer\tIdx: -1\tPath: \"\"\n", &reports), Outcome::ScriptError);
    // The allowed folders are not tied to the application or to the temporary folder, so they are
    // taken back here, before other tests in the same process run.
    ScriptPaths::ClearAllowedFolders();
}

// Exports of every kind (the painting, a layer, a layer's channels; PNG and JPEG) and imports aimed
// outside through a real link are refused and change nothing there; a link at the export's own name is
// a name taken, so the export counts on beside it.
TEST(ScriptDocumentEvents, ExportsAndImportsCannotLeaveTheFoldersThroughALink)
{
    PaintedApp app;
    ScriptLinkTree tree;
    const std::string a = tree.allowed;
    vCString path;
    ASSERT_EQ(path.SetFromUTF8(tree.outside + "/outside.png"), kResultOK);
    const vCFRef file(path);
    // Puts a real picture outside, through the backbone and not through a script. The imports
    // below then fail because of where the file lies, not because it is missing or unreadable.
    ASSERT_EQ(app.Send(ResourceIds::kMsgExport, reinterpret_cast<PXMsgWord>(&file)), kResultOK);
    // Taken after the picture was written, so that it belongs to the contents that must stay the
    // same.
    const auto before = tree.Outside();
    struct Case {
        int index;
        const char* channels;
        std::string path;
    };
    // Each path starts with the allowed folder as text and leaves it through a link on the way,
    // either directly, further down in the linked tree, or by way of a folder below the allowed
    // one.
    const Case cases[] = { { -1, "NO", a + "/linkdir/pic.png" }, { -1, "NO", a + "/linkdir/pic.jpg" },
        { 0, "NO", a + "/linkdir/layer.png" }, { 0, "YES", a + "/linkdir/ch.png" },
        { -1, "NO", a + "/linkdir/tree/inner/pic.png" }, { -1, "NO", a + "/sub/up/outside/pic.png" } };
    for (const Case& c : cases) {
        std::string reports;
        EXPECT_EQ(app.Play("EvType: Command\tCommandID: ExportLayer\tIdx: " + std::to_string(c.index)
                          + "\tChannels: " + c.channels + "\tPath: \"" + c.path + "\"\n",
                      &reports),
            Outcome::Done);
        EXPECT_NE(reports.find("outside the folders"), std::string::npos) << c.path << reports;
        // Checked after each case and not once at the end, so that a failure names the path that
        // got out.
        EXPECT_EQ(tree.Outside(), before) << c.path;
    }
    CLayerManager* layers = app.Canvas()->GetLayerManager();
    const int32_t count = layers->GetCount();
    // Both sources lead to the picture exported above, each through another link.
    for (const std::string& source : { a + "/linkdir/outside.png", a + "/sub/up/outside/outside.png" }) {
        std::string reports;
        EXPECT_EQ(app.Play("EvType: Command\tCommandID: ImportLayer\tIdx: 0\tPath: \"" + source + "\"\n", &reports),
            Outcome::Done);
        EXPECT_NE(reports.find("outside the folders"), std::string::npos) << source << reports;
    }
    EXPECT_EQ(layers->GetCount(), count);

    // Here the link is the last part of the path, not a folder on the way. Writing to this name by
    // following the link would overwrite the picture outside.
    std::filesystem::create_symlink(tree.outside + "/outside.png", a + "/shown.png");
    std::string reports;
    EXPECT_EQ(app.Play("EvType: Command\tCommandID: ExportLayer\tIdx: -1\tPath: \"" + a + "/shown.png\"\n", &reports),
        Outcome::Done);
    EXPECT_EQ(reports, "");
    // The link itself has to survive: replacing it with a regular file would also be a replaced
    // name, even though the picture outside would stay intact.
    EXPECT_TRUE(std::filesystem::is_symlink(a + "/shown.png"));
    EXPECT_TRUE(std::filesystem::exists(a + "/shown_0001.png"));
    EXPECT_EQ(tree.Outside(), before);
}

namespace {

    // A file the painter's other program writes under the export's chosen name while the export runs:
    // made once, at the moment the export's image file is created and not yet in place.
    std::string g_intruderFolder;
    // Full path of the file to make. The hook empties it once the file is written, which keeps it
    // from making a second one and tells the test that the moment was reached.
    std::string g_intruder;

    // Runs inside the export, called at the steps of an atomic file write. It is installed as a
    // plain function and gets only the step, so the folder and the file to make come from the
    // globals above.
    void MakeIntruderWhileExporting(host::AtomicStep step)
    {
        if (step != host::AtomicStep::Created || g_intruder.empty())
            return;
        for (const auto& entry : std::filesystem::directory_iterator(g_intruderFolder)) {
            const std::string name = entry.path().filename().string();
            // The step does not say which file it is about. A name with a leading dot and a .tmp
            // ending in the watched folder shows that it is the export's own file that has just
            // been created there.
            if (name[0] == '.' && name.ends_with(".tmp")) {
                (void)WriteWholeFile(g_intruder, "precious");
                g_intruder.clear();
                // Ends the walk at once, because the folder was just changed under the iterator.
                return;
            }
        }
    }

} // namespace

// The export takes its name exclusively: a file made under the chosen name between the choice and the
// write is kept, and the export counts on to the next free name (for a layer's channels, every one of
// its four files together).
TEST(ScriptDocumentEvents, AFileMadeUnderTheExportsNameMeanwhileIsKept)
{
    PaintedApp app;
    TempDir out;
    const std::string folder = out.Path();
    ScriptPaths::AllowFolder(std::u16string(folder.begin(), folder.end()));
    // The intruder may differ from the name asked for, as with a layer's channels, where just one
    // of the four files is in the way.
    struct Case {
        int index;
        const char* channels;
        const char* name;
        const char* intruder;
        std::vector<const char*> made;
        std::vector<const char*> absent;
    };
    // In the last case "ch_sh.png" alone is taken. All four files then move on to "ch_0001", and
    // the three other names of the first attempt must not be left behind, or the set would be
    // split over two names.
    const Case cases[] = {
        { -1, "NO", "pic.png", "pic.png", { "pic_0001.png" }, {} },
        { 0, "NO", "layer0009.png", "layer0009.png", { "layer0010.png" }, {} },
        { 0, "YES", "ch.png", "ch_sh.png", { "ch_0001.png", "ch_0001_bm.png", "ch_0001_sh.png", "ch_0001_rf.png" },
            { "ch.png", "ch_bm.png", "ch_rf.png" } },
    };
    // Set before the hook is installed, as the hook lists this folder.
    g_intruderFolder = folder;
    host::detail::SetAtomicStepHook(&MakeIntruderWhileExporting);
    for (const Case& c : cases) {
        // Arms the hook again for each case, since it clears the path after making its file.
        g_intruder = out.File(c.intruder);
        std::string reports;
        EXPECT_EQ(app.Play("EvType: Command\tCommandID: ExportLayer\tIdx: " + std::to_string(c.index)
                          + "\tChannels: " + c.channels + "\tPath: \"" + out.File(c.name) + "\"\n",
                      &reports),
            Outcome::Done);
        EXPECT_EQ(reports, "") << c.name;
        EXPECT_TRUE(g_intruder.empty()) << c.name; // the file was made while the export ran
        EXPECT_EQ(ReadWholeFile(out.File(c.intruder)), "precious") << c.name;
        // file_size throws for a missing file, which googletest reports as a failure, so this
        // checks that the file exists as well as that it is not empty.
        for (const char* made : c.made)
            EXPECT_GT(std::filesystem::file_size(out.File(made)), 0u) << made;
        for (const char* absent : c.absent)
            EXPECT_FALSE(std::filesystem::exists(out.File(absent))) << absent;
    }
    // The hook would otherwise stay installed after this test and run during later atomic writes.
    host::detail::SetAtomicStepHook(nullptr);
    g_intruder.clear();
    // Nothing of the export's own is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    ScriptPaths::ClearAllowedFolders();
}

TEST(ScriptDocumentEvents, AnImportedImageBecomesANamedLayerAndANonImageIsRefused)
{
    PaintedApp app;
    TempDir out;
    const std::string folder = out.Path();
    ScriptPaths::AllowFolder(std::u16string(folder.begin(), folder.end()));
    vCString path;
    ASSERT_EQ(path.SetFromUTF8(out.File("painting.png")), kResultOK);
    const vCFRef file(path);
    // The picture to import is the application's own export, which saves keeping an image file
    // beside the tests.
    ASSERT_EQ(app.Send(ResourceIds::kMsgExport, reinterpret_cast<PXMsgWord>(&file)), kResultOK);
    ASSERT_TRUE(WriteWholeFile(out.File("note.txt"), "no image"));
    CLayerManager* layers = app.Canvas()->GetLayerManager();
    // Counted before the import; the final check compares with this number plus one, so the
    // refused files below must not have added a layer.
    const int32_t before = layers->GetCount();

    std::string reports;
    EXPECT_EQ(app.Play("EvType: Command\tCommandID: ImportLayer\tIdx: 0\tPath: \"" + out.File("painting.png") + "\"\n",
                  &reports),
        Outcome::Done)
        << reports;
    EXPECT_EQ(layers->GetCount(), before + 1) << reports;
    // The refusal has to be the same for a given layer index and for -1.
    for (const char* idx : { "0", "-1" }) {
        EXPECT_EQ(app.Play(std::string("EvType: Command\tCommandID: ImportLayer\tIdx: ") + idx + "\tPath: \""
                          + out.File("note.txt") + "\"\n",
                      &reports),
            Outcome::Done);
        EXPECT_NE(reports.find("no image"), std::string::npos) << reports;
    }
    // One more than at the start, from the picture alone; both refusals left the layers as they
    // were.
    EXPECT_EQ(layers->GetCount(), before + 1);
    ScriptPaths::ClearAllowedFolders();
}

TEST(ScriptDocumentEvents, RefusedEventsChangeNothing)
{
    struct Case {
        const char* event;
        const char* report; // "" when none
    };
    const Case cases[] = {
        { "EvType: Command\tCommandID: PaperChange\tNoGrain: YES\tGrain Image: {", "Line: 2" },
        { "EvType: Command\tCommandID: PaperChange\tGrain Image: x", "Line: 2" },
        { "EvType: Command\tCommandID: PaperChange\tShine: nothing_declared", "Line: 2" },
        { "EvType: Command\tCommandID: CurrentFillTexture\tName: \"Bricks\"\tImage: x", "Line: 2" },
        { "EvType: Command\tCommandID: CurrentGradient\tColourPointCount: 1\tAlphaPointCount: 0\tPoints: {\n"
          "\t\t(Type: 7 (None)\tRGB: (1, 0, 0)\tPos: 0\tMid: 0.5)\n    }",
            "Line: 3" },
        { "EvType: Command\tCommandID: CurrentGradient\tColourPointCount: 2\tAlphaPointCount: 0\tPoints: {\n"
          "\t\t(Type: 1 (Fore)\tRGB: (1, 0, 0)\tPos: 0\tMid: 0.5)\n    }",
            "Line: 4" },
        { "EvType: Command\tCommandID: PaintingResize\tWidth: 0\tHeight: 10", "cannot be resized" },
        // A stencil picture needs the interface manager's stencil object, which this program never has.
        { "EvType: Command\tCommandID: FrisketLoaded\tFrisket Image: {\n    }", "Line: 3" },
    };
    // One application serves all cases. That works because each case must leave the state as it
    // was, so the next one starts from the same painting.
    PaintedApp app;
    const std::string before = app.State();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        std::string reports;
        EXPECT_EQ(app.Play(std::string(c.event) + "\n", &reports), Outcome::ScriptError);
        // An empty report text would be found in any string, so such an entry would check nothing
        // here beyond the outcome and the state.
        EXPECT_NE(reports.find(c.report), std::string::npos) << reports;
        EXPECT_EQ(app.State(), before);
    }
}

} // namespace

namespace {

// A session's document changes, recorded as the painter makes them and played back in a fresh start:
// the strokes around them land on the same cells of the same painting.
TEST(ScriptDocumentEvents, RecordedDocumentChangesPlayBackIntoTheSameCells)
{
    // Filled by the recording callback through its reference capture, because the session no
    // longer belongs to the test once RecordSession returns.
    int32_t width = 0;
    int32_t height = 0;
    const playtest::Recording recorded = playtest::RecordSession([&](wholeapp::WholeSession& session, CPX3UIManager*) {
        CHCRBackbone* backbone = session.Backbone();
        session.Stroke({ 300, 300 }, { 520, 380 });
        vCString name(u"Sky");
        LayerValueRecord record;
        record.value.p = &name;
        EXPECT_EQ(backbone->OnMessage(ResourceIds::kMsgLayerName, 0, reinterpret_cast<PXMsgWord>(&record), 0, 1), 0);
        // Filled by a question first (last argument 0) and sent back with two fields changed (last
        // argument 1), so that the other settings keep their values.
        CCanvasPresetInfo paper;
        (void)backbone->OnMessage(ResourceIds::kMsgPaperSettings, reinterpret_cast<PXMsgWord>(&paper), -1, -1, 0);
        paper.fShine = 0.75f;
        paper.fDepth = -0.25f;
        EXPECT_EQ(
            backbone->OnMessage(ResourceIds::kMsgPaperSettings, reinterpret_cast<PXMsgWord>(&paper), -1, -1, 1), 0);
        LayerResizeRecord resize;
        resize.newWidth = 900;
        resize.newHeight = 700;
        float resolution = 150;
        // The bytes of the float go into spare1, as in the Resize helper.
        std::memcpy(&resize.spare1, &resolution, sizeof resolution);
        resize.offsetX = -40;
        resize.offsetY = 10;
        EXPECT_EQ(backbone->OnMessage(ResourceIds::kMsgResize, 0, reinterpret_cast<PXMsgWord>(&resize), 0, 1), 0);
        // Gives the new size time to settle before the next stroke, whose points are meant for the
        // resized painting.
        session.Wait(0.2);
        session.Stroke({ 200, 200 }, { 400, 500 });
        EXPECT_EQ(backbone->OnMessage(ResourceIds::kMsgRotate, 0, 0, 0, 1), 0);
        session.Wait(0.2);
        session.Stroke({ 250, 450 }, { 450, 250 });
        width = session.Canvas()->GetWidth();
        height = session.Canvas()->GetHeight();
    });
    ASSERT_TRUE(recorded.painted);
    // The painting was resized to 900 by 700 and then turned by a quarter, which swaps the sides
    // to 700 by 900.
    EXPECT_EQ(width, 700);
    EXPECT_EQ(height, 900);
    for (const char* event : { "CommandID: LayerName", "CommandID: PaperChange", "CommandID: PaintingResize",
             "CommandID: PaintingRotate90" }) {
        std::string ascii;
        // The recording is UTF-16 with the low byte first. A unit whose high byte is 0 gives its
        // low byte, anything else a '?', which is enough to search for plain English text. Testing
        // i + 1 keeps the loop inside a text that is empty or has an odd number of bytes.
        for (size_t i = 0; i + 1 < recorded.text.size(); i += 2)
            ascii += recorded.text[i + 1] == 0 ? recorded.text[i] : '?';
        EXPECT_NE(ascii.find(event), std::string::npos) << event;
    }
    const playtest::Played played = playtest::PlayInFreshStart(recorded.text, 1);
    EXPECT_EQ(played.outcome, CScriptHeadlessRun::Outcome::Done) << played.reports;
    EXPECT_EQ(played.reports, "");
    // The digest covers the strokes made before, between and after the changes, so a change played
    // back wrongly or at the wrong place would move a later stroke to other cells.
    EXPECT_EQ(played.digest, recorded.digest);
}

} // namespace

namespace {

// A small opaque picture as PNG bytes.
void WritePicture(vCMemFile& png, int32_t width, int32_t height, uint32_t seed)
{
    CImage image(width, height);
    ASSERT_TRUE(image.IsValid());
    void* pixels = nullptr;
    ASSERT_EQ(image.LockPixels(&pixels), kResultOK);
    for (int32_t y = 0; y < height; ++y) {
        // Rows are found by the image's own row length and not by width * 4, because a row may
        // have padding at its end.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * image.GetRowBytes());
        // Fills each pixel with full alpha and a colour depending on its place and the seed: x =
        // 1, y = 2 with seed 7 gives (5 + 6) * 7 = 77, so 0xFF00004D. Different seeds keep the two
        // pictures of a test apart.
        for (int32_t x = 0; x < width; ++x)
            row[x] = 0xFF000000u | ((static_cast<uint32_t>(x * 5 + y * 3) * seed) & 0xFFFFFFu);
    }
    (void)image.UnlockPixels(); // a lock taken above is always released
    ASSERT_EQ(WriteImageToStream(&png, &image, vCString(u"PNG"), nullptr), kResultOK);
}

// A layer imported from a picture and a tracing picture, as the interface's stream commands take them,
// are recorded with the picture's bytes: the recording plays back into the same cells.
TEST(ScriptDocumentEvents, ImportedLayersAndTracingPicturesAreRecordedWithTheirPictures)
{
    const playtest::Recording recorded
        = playtest::RecordSession([&](wholeapp::WholeSession& session, CPX3UIManager* ui) {
              session.Stroke({ 300, 300 }, { 520, 380 });
              vCMemFile layer;
              WritePicture(layer, 120, 80, 7);
              // Writing leaves the stream at its end; without going back to the start, the command
              // would find no bytes to read.
              ASSERT_EQ(layer.Rewind(), kResultOK);
              EXPECT_EQ(ui->ExecuteStreamCommandByName(vCString(u"CID_LayerImportFromStream"), &layer), kResultOK);
              vCMemFile tracing;
              WritePicture(tracing, 64, 64, 11);
              ASSERT_EQ(tracing.Rewind(), kResultOK);
              EXPECT_EQ(ui->ExecuteStreamCommandByName(vCString(u"CID_LoadTraceImageFromStream"), &tracing), kResultOK);
              session.Wait(0.2);
              // Painted after both pictures were taken in, so the playback must have restored them
              // by the time this stroke comes.
              session.Stroke({ 200, 200 }, { 400, 500 });
          });
    ASSERT_TRUE(recorded.painted);
    std::string ascii;
    for (size_t i = 0; i + 1 < recorded.text.size(); i += 2)
        ascii += recorded.text[i + 1] == 0 ? recorded.text[i] : '?';
    // Looks for the opening of each picture block and for the text on its closing line, which
    // together show that the picture was written into the recording and not just mentioned.
    for (const char* event :
        { "CommandID: ImportLayer\tIdx: 0\tName: \"\"\tImage: {", "End of layer image binary data.",
            "CommandID: LoadTraceImage\tTracing Image: {", "End of tracing image binary data." })
        EXPECT_NE(ascii.find(event), std::string::npos) << event;
    // The cells must come out the same with one worker and with eight, so the digest must not
    // depend on how the work is divided.
    for (int32_t workers : { 1, 8 }) {
        const playtest::Played played = playtest::PlayInFreshStart(recorded.text, workers);
        EXPECT_EQ(played.outcome, CScriptHeadlessRun::Outcome::Done) << played.reports;
        EXPECT_EQ(played.reports, "");
        EXPECT_EQ(played.digest, recorded.digest) << workers;
    }
}

TEST(ScriptDocumentEvents, APaperChangeWithAGrainImageTakesTheGrain)
{
    PaintedApp app;
    CImage8 grain(64, 32);
    ASSERT_TRUE(grain.IsValid());
    void* pixels = nullptr;
    ASSERT_EQ(grain.LockPixels(&pixels), kResultOK);
    // A pattern that varies in both directions, held to one byte: x = 63, y = 31 gives 441 + 403 =
    // 844, and 844 & 0xFF = 76.
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 64; ++x)
            static_cast<uint8_t*>(pixels)[y * grain.GetRowBytes() + x] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
    }
    (void)grain.UnlockPixels(); // a lock taken above is always released
    vCMemFile png;
    ASSERT_EQ(WriteImageToStream(&png, &grain, vCString(u"PNG"), nullptr), kResultOK);
    // The event, its data lines (one unit per byte) and the block's closing line, as UTF-8.
    std::string script = "EvType: Command\tCommandID: PaperChange\tIdx: -1\tShine: 0.5\tGrain Image: {\n";
    // Points into the stream's own memory and is used again at the end of the test, so nothing may
    // be written to the stream after this.
    const auto* bytes = static_cast<const uint8_t*>(png.Data());
    // Cuts the picture into lines of at most kBinaryLineBytes bytes. The last line takes what is
    // left, so one byte more than two full lines makes three.
    for (int64_t at = 0; at < png.GetSize64(); at += ScriptText::kBinaryLineBytes) {
        const auto count = static_cast<int32_t>(std::min<int64_t>(ScriptText::kBinaryLineBytes, png.GetSize64() - at));
        script += ScriptText::BinaryLine(bytes + at, count).ToUTF8() + "\n";
    }
    script += "}\t// paper texture image binary data\n";
    // Read before the playback, so that the grain found afterwards can be told from the one the
    // paper had already.
    const CCanvasPresetInfo before = app.Paper();
    std::string reports;
    ASSERT_EQ(app.Play(script, &reports), Outcome::Done) << reports;
    const CCanvasPresetInfo after = app.Paper();
    EXPECT_FLOAT_EQ(after.fShine, 0.5f);
    ASSERT_NE(after.pGrain, nullptr);
    EXPECT_NE(after.pGrain, before.pGrain);
    // The size of the picture made above, which shows that the grain comes from the event's data
    // and not from some other texture.
    EXPECT_EQ(after.pGrain->Width(), 64);
    EXPECT_EQ(after.pGrain->Height(), 32);

    // Bytes that are no image stop the script and leave the paper as it is.
    EXPECT_EQ(app.Play("EvType: Command\tCommandID: PaperChange\tShine: 0.25\tGrain Image: {\n"
                      + ScriptText::BinaryLine(bytes, 8).ToUTF8() + "\n}\n",
                  &reports),
        Outcome::ScriptError);
    // The 8 bytes sent are just the signature every PNG file begins with, so the data looks like a
    // PNG at first and then holds no picture.
    EXPECT_NE(reports.find("grain image cannot be read"), std::string::npos) << reports;
    // Still the value of the first event: the 0.25 that came with the unreadable grain must not be
    // applied on its own.
    EXPECT_FLOAT_EQ(app.Paper().fShine, 0.5f);
}

} // namespace
