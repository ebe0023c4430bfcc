// The backbone's document cases driven headless by messages: new paintings and their limits, save and
// open with their effect on the modified flag, undo refused during a stroke, size changes taken back
// on failure, the recent files, backups, the scratch folder and the restart painting.

#include <tests/backbone/BackboneTestSupport.h>

#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <document/PaintingDocument.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStringTable.h>
#include <host/HostFolders.h>
#include <resources/ResourceIds.h>
#include <tests/support/TempDir.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// An undo history that records what the backbone asks of it and answers as the test says.
class FakeHistory : public CBackboneHistory {
public:
    // The size and canvas are recorded before startResult is returned, so a start that the test
    // makes fail still leaves its entry in starts.
    int32_t StartDocument(int32_t width, int32_t height, CCanvas* canvas) override
    {
        starts.push_back({ width, height });
        lastCanvas = canvas;
        return startResult;
    }
    // The size change records its step before the store is reopened: stepBeforeStore moves the mark
    // as that step would.
    int32_t OpenStore(int32_t width, int32_t height) override
    {
        stores.push_back({ width, height });
        // The mark moves before the result is returned, so a store that fails can still leave a
        // step behind. With mark at 5 and stepBeforeStore set, StepMark answers 6 afterwards even
        // when storeResult is an error.
        mark += stepBeforeStore ? 1 : 0;
        return storeResult;
    }
    // The call is counted before it is answered, so an undo that fails with undoResult shows in
    // undos just as a successful one does.
    int32_t UndoRedo(bool undo) override
    {
        (undo ? undos : redos) += 1;
        return undoResult;
    }
    bool CanUndo() override { return canUndo; }
    bool CanRedo() override { return canRedo; }
    void HistoryQuery(int32_t which) override { queries.push_back(which); }
    int64_t StepMark() override { return mark; }
    void Close() override { ++closes; }

    // Sizes are kept as points, the width in x and the height in y.
    std::vector<vCPoint> starts, stores;
    CCanvas* lastCanvas { nullptr };
    int32_t startResult { 0 }, storeResult { 0 }, undoResult { 0 };
    int32_t undos { 0 }, redos { 0 }, closes { 0 };
    bool canUndo { false }, canRedo { false };
    std::vector<int32_t> queries;
    // Nothing sets the mark back between the cases of a test, so it goes on growing; a recorded
    // step shows as a difference between two readings, not as a fixed value.
    int64_t mark { 0 };
    bool stepBeforeStore { false };
};

// A canvas whose stroke and gesture flags the test sets, and whose turn records a step when asked.
class FlagCanvas : public CCanvas {
public:
    // The base class's member is written directly, which puts the canvas in the middle of a stroke
    // without any input being played to it.
    void SetStroke(int32_t on) { m_Stroke.m_bStrokeActive = on; }
    void SetGesture(int32_t on) { m_bViewGesture = on; }
};

// The backbone with the document writer and reader replaced: each records its request and answers
// the code the test chose.
class DocumentBackbone : public TestBackbone {
public:
    // Paths in UTF-8, in the order of the requests. They are added before the chosen code is
    // returned, so refused saves and opens are listed too.
    std::vector<std::string> saved, opened;
    // Points at the canvas NewCanvas made last and is null until then. The test only borrows it to
    // set the flags and does not delete it.
    FlagCanvas* flagCanvas { nullptr };

protected:
    CCanvas* NewCanvas() override { return flagCanvas = PXNew<FlagCanvas>(); }
    int32_t SaveDocument(const CProjectInfo* request) override
    {
        saved.push_back(request->sPath.ToUTF8());
        return saveResult;
    }
    int32_t OpenDocument(const CProjectInfo* request) override
    {
        opened.push_back(request->sPath.ToUTF8());
        return openResult;
    }
};

// Each test gets a fresh fixture: a backbone in an application of its own, a recorder as the
// interface and a fake history. Tests speak to the backbone through messages and then compare its
// answers, its document and what the two recorders collected.
class BackboneDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The home is redirected before the backbone exists, so folders looked up under it during
        // Init already fall inside the temporary one.
        host::SetHomeOverride(m_home.Path());
        backbone = PXNew<DocumentBackbone>();
        app.SetBackbone(backbone);
        SetUITarget(&ui);
        // A failure here skips the test body, but TearDown still runs and takes the half-built
        // backbone out of the application.
        ASSERT_EQ(backbone->Init(), kResultOK);
        // The history that Init set up is remembered before the fake takes its place, because one
        // test puts it back to check the real undo manager.
        ownHistory = backbone->GetHistory();
        backbone->SetHistory(&history);
    }
    void TearDown() override
    {
        // The backbone leaves the application first, while the interface target and the redirected
        // home are still in place. Members are destroyed in reverse order, so history and ui are
        // gone before app; the application must not still hold a backbone that refers to them.
        app.SetBackbone(nullptr);
        SetUITarget(nullptr);
        host::SetHomeOverride("");
    }

    int32_t Notify(uint32_t id, const void* data, PXMsgWord extra = 0)
    {
        // The pointer travels as a plain message word, so data may also carry a small number
        // instead of an address, as the restart tests do with 1. The handler can write back
        // through a real pointer, const or not.
        return GetBackboneTarget()->NotifyBackbone(id, 0, PXMsgWord(data), extra);
    }
    int32_t Query(uint32_t id, void* data) { return GetBackboneTarget()->QueryBackbone(id, 0, PXMsgWord(data), 0); }
    int32_t Modified()
    {
        // Starting from -1 makes an unanswered query visible, since it matches neither 0 nor 1.
        int32_t value = -1;
        Query(ResourceIds::kMsgModifiedFlag, &value);
        return value;
    }
    void MarkModified() { Notify(ResourceIds::kMsgPaintingChanged, nullptr); }
    std::vector<uint32_t> UiIds() const
    {
        std::vector<uint32_t> ids;
        for (const Message& m : ui.seen)
            ids.push_back(m.id);
        return ids;
    }
    size_t UiCount(uint32_t id) const
    {
        size_t count = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const Message& m : ui.seen)
            count += m.id == id;
        return count;
    }
    // Notices the backbone sent itself (the canvas's own, passed on, are not counted).
    size_t UiCountFromBackbone(uint32_t id) const
    {
        size_t count = 0;
        // The sender is compared as a message word holding the backbone's address, which separates
        // its own notices from those of the canvas with the same id.
        for (const Message& m : ui.seen)
            count += m.id == id && m.sender == reinterpret_cast<PXMsgWord>(backbone);
        return count;
    }

    // Declared first and so destroyed last: the folder outlasts the other members.
    TempDir m_home;
    QuittingApp app;
    Recorder ui;
    FakeHistory history;
    CBackboneHistory* ownHistory { nullptr };
    DocumentBackbone* backbone { nullptr };
};

TEST_F(BackboneDocumentTest, NewPaintingsStayWithinTheBoundsEveryDocumentCanBeOpenedWith)
{
    struct Case {
        int32_t width, height;
        float resolution;
        int32_t result;
        int32_t expectedWidth, expectedHeight;
        float expectedResolution;
    };
    // Width and height are brought into 50 to 32000 and the resolution into 10 to 6000, each on
    // its own: 40000 x 500 at 2 becomes 32000 x 500 at 10. Zero and negative sizes are refused
    // instead of being raised to 50.
    const Case cases[] = {
        { 40000, 500, 2.0f, kResultOK, 32000, 500, 10.0f },
        { 20, 49, 72.0f, kResultOK, 50, 50, 72.0f },
        { 800, 600, 9000.0f, kResultOK, 800, 600, 6000.0f },
        { 0, 600, 72.0f, kResultBadArgument, 0, 600, 72.0f }, // refused, the request untouched
        { 800, -3, 72.0f, kResultBadArgument, 800, -3, 72.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // A copy, not a reference: GetDocument gives access to the backbone's own description,
        // which would change along with the message and leave nothing to compare a refusal with.
        const CProjectInfo before = backbone->GetDocument();
        CProjectInfo request;
        request.nWidth = c.width;
        request.nHeight = c.height;
        request.fResolution = c.resolution;
        request.sName = vCString(u"Sea");
        // The cases share one history, so the list is emptied to let the count of starts belong to
        // this case alone.
        history.starts.clear();
        EXPECT_EQ(Notify(ResourceIds::kMsgNewPainting, &request), c.result);
        // The limited values are written back into the caller's request, so the sender learns the
        // size the painting really got.
        EXPECT_EQ(request.nWidth, c.expectedWidth);
        EXPECT_EQ(request.nHeight, c.expectedHeight);
        EXPECT_EQ(request.fResolution, c.expectedResolution);
        const CProjectInfo& document = backbone->GetDocument();
        if (c.result == kResultOK) {
            EXPECT_EQ(document.nWidth, c.expectedWidth);
            EXPECT_EQ(document.nHeight, c.expectedHeight);
            EXPECT_EQ(document.fResolution, c.expectedResolution);
            EXPECT_EQ(document.sName, vCString(u"Sea"));
            ASSERT_EQ(history.starts.size(), 1u);
            EXPECT_EQ(history.starts[0].x, c.expectedWidth);
            EXPECT_EQ(history.lastCanvas, backbone->GetCanvas());
        } else {
            EXPECT_EQ(document.nWidth, before.nWidth);
            EXPECT_EQ(document.nHeight, before.nHeight);
            EXPECT_TRUE(history.starts.empty());
        }
    }
}

TEST_F(BackboneDocumentTest, ANewPaintingTellsTheInterfaceAndStartsUnmodified)
{
    // The painting is made modified first; otherwise a flag of 0 after the message would prove
    // nothing.
    MarkModified();
    ui.seen.clear();
    CProjectInfo request;
    request.fResolution = 150.0f;
    ASSERT_EQ(Notify(ResourceIds::kMsgNewPainting, &request), kResultOK);
    EXPECT_EQ(Modified(), 0);
    // The resolution change is announced through the backbone (and marks the painting changed on the
    // way), then the interface hears of the new painting, its title, and the chain sees the request.
    const std::vector<uint32_t> ids = UiIds();
    // Gives the place of the first arrival of a message, so later repeats do not affect the order
    // being checked.
    auto position = [&](uint32_t id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    EXPECT_LT(position(ResourceIds::kMsgResolution), position(ResourceIds::kMsgNewPaintingMade));
    EXPECT_LT(position(ResourceIds::kMsgNewPaintingMade), position(ResourceIds::kMsgNewPaintingMade2));
    EXPECT_LT(position(ResourceIds::kMsgNewPaintingMade2), position(ResourceIds::kMsgTitleChanged));
    EXPECT_LT(position(ResourceIds::kMsgTitleChanged), position(ResourceIds::kMsgNewPainting));

    // A history that cannot start ends the message with its code before the interface hears anything.
    history.startResult = kResultOutOfMemory;
    ui.seen.clear();
    // The flag is set again because the successful painting above cleared it. Finding 1 afterwards
    // shows that the failed start did not reset it.
    MarkModified();
    CProjectInfo larger;
    larger.nWidth = 1200;
    larger.sName = vCString(u"Larger");
    EXPECT_EQ(Notify(ResourceIds::kMsgNewPainting, &larger), kResultOutOfMemory);
    // The painting that stays open keeps its description.
    EXPECT_EQ(backbone->GetDocument().nWidth, 800);
    EXPECT_EQ(backbone->GetDocument().fResolution, 150.0f);
    EXPECT_NE(backbone->GetDocument().sName, vCString(u"Larger"));
    EXPECT_EQ(UiCount(ResourceIds::kMsgNewPaintingMade), 0u);
    EXPECT_EQ(Modified(), 1);
}

TEST_F(BackboneDocumentTest, SaveAndOpenResultsDecideTheModifiedFlag)
{
    struct Case {
        uint32_t message;
        int32_t code;
        int32_t result;
        int32_t modifiedAfter;
    };
    // The rows run in order on one backbone and the saved list is not emptied between them. Three
    // saves and the keeping save before each of the two opens make the five entries checked at the
    // end.
    const Case cases[] = {
        { ResourceIds::kMsgSave, kResultOK, kResultOK, 0 },
        { ResourceIds::kMsgSave, kResultNotFound, kResultOK, 1 }, // nothing written: not saved either
        { ResourceIds::kMsgSave, kResultCannotOpen, kResultCannotOpen, 1 },
        // The open painting, modified, is first kept in the paintings folder (a save), then replaced.
        { ResourceIds::kMsgOpen, kResultOK, kResultOK, 0 },
        // A painting that does not open leaves the open one as it was, kept (so saved) by then.
        { ResourceIds::kMsgOpen, kResultEndOfData, kResultEndOfData, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message * 100 + static_cast<uint32_t>(c.code));
        // For an open, the keeping save is made to succeed, so that the row's code decides the
        // outcome of the open alone.
        backbone->saveResult = c.message == ResourceIds::kMsgSave ? c.code : kResultOK;
        backbone->openResult = c.code;
        MarkModified();
        ui.seen.clear();
        CProjectInfo request;
        request.sPath = vCString(u"/paintings/Sea.ptg");
        EXPECT_EQ(Notify(c.message, &request), c.result);
        EXPECT_EQ(Modified(), c.modifiedAfter);
        // An open's title change follows the keeping save's own.
        const size_t titles = c.message == ResourceIds::kMsgOpen ? 2u : (c.code == kResultOK ? 1u : 0u);
        EXPECT_EQ(UiCount(ResourceIds::kMsgTitleChanged), titles);
    }
    EXPECT_EQ(backbone->saved.size(), 5u) << "three saves and the two kept paintings";
    EXPECT_EQ(backbone->opened.back(), "/paintings/Sea.ptg");
}

TEST_F(BackboneDocumentTest, UndoAndRedoWaitForTheFingerAndTheGesture)
{
    struct Case {
        int32_t stroke, gesture;
        bool runs;
    };
    const Case cases[] = { { 0, 0, true }, { 1, 0, false }, { 0, 1, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stroke * 10 + c.gesture);
        backbone->flagCanvas->SetStroke(c.stroke);
        backbone->flagCanvas->SetGesture(c.gesture);
        int32_t unmodified = 0;
        // Sending the flag's message with 0 clears it, so a 1 read later in this case comes from
        // the undo or redo.
        Notify(ResourceIds::kMsgModifiedFlag, &unmodified);
        history.undos = history.redos = 0;
        // A refused undo is answered with kResultOK as well, so the result cannot tell the two
        // outcomes apart; the history's counters do.
        EXPECT_EQ(Notify(ResourceIds::kMsgUndo, nullptr), kResultOK);
        EXPECT_EQ(Notify(ResourceIds::kMsgRedo, nullptr), kResultOK);
        EXPECT_EQ(history.undos, c.runs ? 1 : 0);
        EXPECT_EQ(history.redos, c.runs ? 1 : 0);
        EXPECT_EQ(Modified(), c.runs ? 1 : 0) << "a refused undo changes nothing, not even the flag";
    }
    // Both flags are lowered so that the queries below are put to a canvas at rest.
    backbone->flagCanvas->SetStroke(0);
    backbone->flagCanvas->SetGesture(0);

    // Availability comes from the history; the four history queries reach it in order.
    history.canUndo = true;
    int32_t undo = -1, redo = -1;
    Query(ResourceIds::kMsgCanUndo, &undo);
    Query(ResourceIds::kMsgCanRedo, &redo);
    EXPECT_EQ(undo, 1);
    EXPECT_EQ(redo, 0);
    // The four ids are consecutive and the history receives the distance from the first:
    // kMsgHistoryA gives 0 and kMsgHistoryA + 3 gives 3. The value passed along is just a place
    // for an answer and is not checked.
    for (uint32_t id = ResourceIds::kMsgHistoryA; id <= ResourceIds::kMsgHistoryA + 3; ++id)
        Query(id, &undo);
    EXPECT_EQ(history.queries, (std::vector<int32_t> { 0, 1, 2, 3 }));
}

TEST_F(BackboneDocumentTest, AFailedUndoOrRedoIsReportedAndAnswered)
{
    struct Case {
        uint32_t id;
        int32_t result;
    };
    const Case cases[] = {
        { ResourceIds::kMsgUndo, kResultOK },
        { ResourceIds::kMsgUndo, kResultEndOfData },
        { ResourceIds::kMsgRedo, kResultOutOfMemory },
        { ResourceIds::kMsgRedo, kResultOK },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.result));
        // The same code answers both undo and redo, since the fake history has one entry point for
        // the two directions.
        history.undoResult = c.result;
        app.reports.clear();
        int32_t unmodified = 0;
        Notify(ResourceIds::kMsgModifiedFlag, &unmodified);
        EXPECT_EQ(Notify(c.id, nullptr), c.result);
        // kResultOK is zero, so the code itself serves as the condition: a failure makes exactly
        // one report. The assertion stops the test before the first report is read from an empty
        // list.
        ASSERT_EQ(app.reports.size(), c.result ? 1u : 0u);
        if (c.result) {
            EXPECT_EQ(app.reports[0].code, c.result);
            EXPECT_FALSE(app.reports[0].message.IsEmpty());
        }
        // A replay that stopped part way has changed the painting: it counts as changed either way.
        EXPECT_EQ(Modified(), 1);
    }
}

TEST_F(BackboneDocumentTest, AFailedSizeChangeTakesBackOnlyAStepItRecorded)
{
    struct Case {
        bool rotate;
        int32_t storeResult;
        bool recordsStep;
        int32_t undos;
        // What the take-back answers: a failure of its own is reported after the size change's.
        int32_t undoResult;
    };
    // Only a failed store together with a recorded step leads to an undo. In the second row the
    // mark goes up by one and the store fails, so one undo runs; in the third the store fails with
    // the mark unmoved, and undoing would remove earlier work.
    const Case cases[] = {
        { false, kResultOK, true, 0, kResultOK },
        { false, kResultOutOfMemory, true, 1, kResultOK },
        { false, kResultOutOfMemory, false, 0, kResultOK }, // the person's last stroke is not undone
        { false, kResultOutOfMemory, true, 1, kResultEndOfData },
        { true, kResultOK, true, 0, kResultOK },
        { true, kResultCreateFailure, true, 1, kResultOK },
        { true, kResultCreateFailure, false, 0, kResultOK },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate * 100 + c.storeResult * 10 + c.recordsStep + c.undoResult * 1000);
        CProjectInfo request;
        request.nWidth = 300;
        request.nHeight = 200;
        // Each case starts from a new 300 x 200 painting, because a successful resize or turn in
        // an earlier row has changed the size.
        ASSERT_EQ(Notify(ResourceIds::kMsgNewPainting, &request), kResultOK);
        history.storeResult = c.storeResult;
        history.undoResult = c.undoResult;
        history.undos = 0;
        app.reports.clear();
        // Emptied after the new painting, which sends kMsgNewPainting to the interface too; the
        // single one counted below must come from the size change.
        ui.seen.clear();
        history.stepBeforeStore = c.recordsStep;
        int32_t result;
        if (c.rotate) {
            result = Notify(ResourceIds::kMsgRotate, nullptr);
        } else {
            LayerResizeRecord record;
            record.newWidth = 40000;
            record.newHeight = 10;
            float resolution = 1.0f;
            // The record carries the resolution as the raw bits of a float in spare1. Copying the
            // bytes keeps those bits as they are, where an assignment could convert the value.
            std::memcpy(&record.spare1, &resolution, sizeof resolution);
            result = Notify(ResourceIds::kMsgResize, &record);
            // Resizing keeps to the same bounds as a new painting and writes them back into the
            // record: 40000 x 10 becomes 32000 x 50, even when the store then fails.
            EXPECT_EQ(record.newWidth, 32000);
            EXPECT_EQ(record.newHeight, 50);
        }
        // The answer is the store's code even when the take-back fails as well: the fourth row
        // returns kResultOutOfMemory, and kResultEndOfData appears only as the second report.
        EXPECT_EQ(result, c.storeResult);
        EXPECT_EQ(history.undos, c.storeResult && c.recordsStep ? 1 : 0);
        ASSERT_EQ(app.reports.size(), c.storeResult ? (c.undoResult ? 2u : 1u) : 0u);
        if (c.storeResult) {
            EXPECT_EQ(app.reports[0].code, c.storeResult);
            if (c.undoResult) {
                EXPECT_EQ(app.reports[1].code, c.undoResult);
            }
        }
        EXPECT_EQ(UiCount(ResourceIds::kMsgBeginChange), 1u);
        // The interface is shown the document either way: changed or as it stays.
        EXPECT_EQ(UiCount(ResourceIds::kMsgNewPainting), 1u);
        EXPECT_EQ(UiCount(ResourceIds::kMsgSizeChanged), c.storeResult ? 0u : 1u);
        EXPECT_EQ(UiCountFromBackbone(ResourceIds::kMsgViewChange), c.storeResult ? 1u : 0u);
    }
}

TEST_F(BackboneDocumentTest, RecentFilesKeepTheNewestOnceEach)
{
    auto entries = [&] {
        std::vector<std::string> list;
        int32_t count = -1;
        Query(ResourceIds::kMsgRecentCount, &count);
        // The loop runs one past the count on purpose. The text starts as "stale", so an empty
        // last entry shows that the query cleared it and did not just leave it alone.
        for (int32_t i = 0; i <= count; ++i) {
            CHCRBackbone::SRecentEntry entry { i, vCString(u"stale") };
            Query(ResourceIds::kMsgRecentEntry, &entry);
            list.push_back(entry.sText.ToUTF8());
        }
        return list; // ends with the entry one past the list: empty
    };
    for (const char16_t* path : { u"a.ptg", u"drawing.PTG", u"b.ptg" }) {
        vCString text(path);
        EXPECT_EQ(Notify(ResourceIds::kMsgRecentAdd, &text), kResultOK);
    }
    // Surrounding blanks and line ends are trimmed and case is ignored when looking for an
    // existing entry. The list b, drawing, a therefore becomes Drawing, b, a: the entry moves to
    // the front and takes the newer spelling.
    vCString again(u"  Drawing.ptg\r\n");
    Notify(ResourceIds::kMsgRecentAdd, &again);
    EXPECT_EQ(entries(), (std::vector<std::string> { "Drawing.ptg", "b.ptg", "a.ptg", "" }));

    // Three more paths would make six, but five are kept at this point, so a.ptg, the oldest,
    // drops off the end.
    for (const char16_t* path : { u"c.ptg", u"d.ptg", u"e.ptg" }) {
        vCString text(path);
        Notify(ResourceIds::kMsgRecentAdd, &text);
    }
    EXPECT_EQ(entries(), (std::vector<std::string> { "e.ptg", "d.ptg", "c.ptg", "Drawing.ptg", "b.ptg", "" }));
    // Lowering the maximum shortens the list at once, from the old end: of five entries the newest
    // three stay.
    int32_t maximum = 3;
    Notify(ResourceIds::kMsgRecentMaximum, &maximum);
    EXPECT_EQ(entries(), (std::vector<std::string> { "e.ptg", "d.ptg", "c.ptg", "" }));
    // A maximum of 200 is limited to 100. The same variable is then filled by the query, so the
    // value compared is the stored one.
    maximum = 200;
    Notify(ResourceIds::kMsgRecentMaximum, &maximum);
    Query(ResourceIds::kMsgRecentMaximum, &maximum);
    EXPECT_EQ(maximum, 100);

    // Removal matches as adding does, after trimming and without regard to case, so this finds
    // d.ptg.
    vCString removed(u"\tD.PTG ");
    Notify(ResourceIds::kMsgRecentRemove, &removed);
    EXPECT_EQ(entries(), (std::vector<std::string> { "e.ptg", "c.ptg", "" }));
    // No data and extra 0 passes on unchanged; with extra the list is emptied.
    EXPECT_EQ(Notify(ResourceIds::kMsgRecentClear, nullptr), kResultOK);
    EXPECT_EQ(backbone->GetRecentFiles().GetCount(), 2);
    Notify(ResourceIds::kMsgRecentClear, nullptr, 1);
    EXPECT_EQ(backbone->GetRecentFiles().GetCount(), 0);
}

TEST_F(BackboneDocumentTest, BackupsRunThroughTheirMessages)
{
    struct Case {
        int32_t value, stored;
    };
    // The rows share one backbone, so their order matters: 27 is stored as 26, and after -1 the
    // query still answers 26. Zero is accepted as a value of its own.
    for (const Case& c : { Case { 27, 26 }, Case { -1, 26 }, Case { 3, 3 }, Case { 0, 0 } }) {
        int32_t value = c.value;
        Notify(ResourceIds::kMsgBackupGenerations, &value);
        int32_t stored = -5;
        Query(ResourceIds::kMsgBackupGenerations, &stored);
        EXPECT_EQ(stored, c.stored) << c.value;
    }
    int32_t generations = 2;
    Notify(ResourceIds::kMsgBackupGenerations, &generations);
    const std::string folder = m_home.File("Documents");
    fs::create_directories(folder);
    ASSERT_TRUE(WriteWholeFile(folder + "/Sea.ptg", "first"));
    CProjectInfo request;
    EXPECT_EQ(kResultOK, request.sPath.SetFromUTF8(folder + "/Sea.ptg"));
    // The first backup puts "first" into Sea_GenA. The second moves that copy on to Sea_GenB
    // before Sea_GenA receives "second", so A is the newest generation.
    EXPECT_EQ(Notify(ResourceIds::kMsgBackUp, &request), kResultOK);
    ASSERT_TRUE(WriteWholeFile(folder + "/Sea.ptg", "second"));
    EXPECT_EQ(Notify(ResourceIds::kMsgBackUp, &request), kResultOK);
    EXPECT_EQ(ReadWholeFile(folder + "/Sea_GenA.ptg"), "second");
    EXPECT_EQ(ReadWholeFile(folder + "/Sea_GenB.ptg"), "first");
    EXPECT_EQ(Notify(ResourceIds::kMsgCountBackups, &request), kResultOK);
    // The number of backups found comes back in the request's nUnits, while the message's own
    // answer stays a result code.
    EXPECT_EQ(request.nUnits, 2u);
    // Here the answer is the number itself and not a result code.
    EXPECT_EQ(Notify(ResourceIds::kMsgBackupLimit, &request), 10);
}

TEST_F(BackboneDocumentTest, TheScratchFolderAndTheDocumentAnswerQueries)
{
    vCFolderRef folder(vCString(u"/scratch/here/"));
    Notify(ResourceIds::kMsgScratchFolder, &folder);
    // The folder was set from a vCFolderRef but is read into a plain vCFRef; the kind checked
    // below shows that the answer carries over what sort of reference it is, along with the path.
    vCFRef copy;
    Query(ResourceIds::kMsgScratchFolder, &copy);
    EXPECT_EQ(copy.GetStoredPath(), vCString(u"/scratch/here/"));
    EXPECT_EQ(copy.GetKind(), vCBasePath::kKindFolderRef);
    vCFolderRef root(vCString(u"/"));
    Notify(ResourceIds::kMsgScratchFolder, &root);
    EXPECT_FALSE(backbone->GetScratchFolder().IsValid()) << "a path of one character empties it";

    // The query fills in a pointer to the backbone's own description, not a copy, hence the
    // address of a pointer as data.
    CProjectInfo* document = nullptr;
    Query(ResourceIds::kMsgDocumentInfo, &document);
    EXPECT_EQ(document, &backbone->GetDocument());

    // A resolution sent on its own meets the same upper limit as one in a new painting, 20000
    // becoming 6000, and marks the painting modified.
    float resolution = 20000.0f;
    int32_t unmodified = 0;
    Notify(ResourceIds::kMsgModifiedFlag, &unmodified);
    Notify(ResourceIds::kMsgResolution, &resolution);
    EXPECT_EQ(backbone->GetDocument().fResolution, 6000.0f);
    EXPECT_EQ(Modified(), 1);
}

TEST_F(BackboneDocumentTest, TheRestartPaintingComesBackOnceAndIsNeverLost)
{
    const std::string state = m_home.File("state");
    const std::string restart = state + "/PXRestart.ptg";
    const std::string old = state + "/PXRestart_Old.ptg";
    int32_t exists = -1;
    Query(ResourceIds::kMsgRestartExists, &exists);
    EXPECT_EQ(exists, 0);

    // None there: 17, the document untouched.
    CProjectInfo request;
    // The open painting gets a path so that a recovery that wrongly touched the document would
    // show.
    request.sPath = vCString(u"/paintings/Kept.ptg");
    ASSERT_EQ(Notify(ResourceIds::kMsgNewPainting, &request), kResultOK);
    // The data is a flag and not an address: 1 asks for the restart painting to be loaded, null
    // for it to be set aside without loading.
    EXPECT_EQ(Notify(ResourceIds::kMsgRecoverRestart, reinterpret_cast<void*>(1)), kResultNotOpen);
    EXPECT_EQ(backbone->GetDocument().sPath, vCString(u"/paintings/Kept.ptg"));

    // Not loaded: the painting becomes untitled and changed, the file its old copy (replacing one).
    fs::create_directories(state);
    ASSERT_TRUE(WriteWholeFile(restart, "restart"));
    // An older copy is put in place first, so the rename has a file to replace.
    ASSERT_TRUE(WriteWholeFile(old, "older"));
    Query(ResourceIds::kMsgRestartExists, &exists);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(Notify(ResourceIds::kMsgRecoverRestart, nullptr), kResultOK);
    EXPECT_EQ(backbone->GetDocument().sPath, vCString());
    EXPECT_EQ(Modified(), 1);
    EXPECT_FALSE(fs::exists(restart));
    EXPECT_EQ(ReadWholeFile(old), "restart");
    EXPECT_TRUE(backbone->opened.empty());

    // Loaded: opened from the state folder; a failed open keeps the file where it is.
    ASSERT_TRUE(WriteWholeFile(restart, "again"));
    // The file may be moved aside only once the open has succeeded. After this failure the restart
    // file still holds "again" and the old copy still holds "restart", so the same message can be
    // tried again below.
    backbone->openResult = kResultEndOfData;
    EXPECT_EQ(Notify(ResourceIds::kMsgRecoverRestart, reinterpret_cast<void*>(1)), kResultEndOfData);
    EXPECT_EQ(ReadWholeFile(restart), "again");
    EXPECT_EQ(ReadWholeFile(old), "restart");
    // One entry, because the recovery without loading never reached the reader.
    ASSERT_EQ(backbone->opened.size(), 1u);
    EXPECT_EQ(backbone->opened[0], restart);

    backbone->openResult = kResultOK;
    EXPECT_EQ(Notify(ResourceIds::kMsgRecoverRestart, reinterpret_cast<void*>(1)), kResultOK);
    EXPECT_FALSE(fs::exists(restart));
    EXPECT_EQ(ReadWholeFile(old), "again");
}

TEST_F(BackboneDocumentTest, TheBackbonesOwnHistoryFollowsEachNewPaintingAndResize)
{
    ASSERT_NE(ownHistory, nullptr);
    // The fake is replaced by the history Init created, so the real undo manager now follows the
    // messages.
    backbone->SetHistory(ownHistory);
    CHCRUndoManager& undo = backbone->GetUndoManager();
    CProjectInfo request;
    request.nWidth = 300;
    request.nHeight = 200;
    ASSERT_EQ(Notify(ResourceIds::kMsgNewPainting, &request), kResultOK);
    EXPECT_EQ(undo.GetCanvas(), backbone->GetCanvas());
    // The store counts blocks of 16 and rounds up, so a partly filled block at the edge is
    // included: 300 gives 315 / 16 = 19 columns and 200 gives 215 / 16 = 13 rows. After the
    // quarter turn these become 13 and 19.
    EXPECT_EQ(undo.GetBlockColumns(), (300 + 15) / 16);
    EXPECT_EQ(undo.GetBlockRows(), (200 + 15) / 16);
    int32_t available = -1;
    Query(ResourceIds::kMsgCanUndo, &available);
    EXPECT_EQ(available, 0);

    // A quarter turn reopens the store for the turned size.
    EXPECT_EQ(Notify(ResourceIds::kMsgRotate, nullptr), kResultOK);
    EXPECT_EQ(backbone->GetDocument().nWidth, 200);
    EXPECT_EQ(undo.GetBlockColumns(), (200 + 15) / 16);
    EXPECT_EQ(undo.GetBlockRows(), (300 + 15) / 16);
}

// The backbone with the real document writer and reader, and an application whose string table holds
// the product text that heads every document.
class RealDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::SetHomeOverride(m_home.Path());
        // The file types are registered through free functions and not in app or backbone, so they
        // would outlast the fixture. They are cleared here and again in TearDown to keep tests
        // apart.
        ClearRegisteredFileTypes();
        EXPECT_EQ(kResultOK, RegisterImageFileTypes());
        vCMemFile strings;
        EXPECT_EQ(kResultOK, strings.WriteULong(PaintingDocument::kProductTextId));
        EXPECT_EQ(kResultOK, strings.WriteULong(0));
        EXPECT_EQ(kResultOK, strings.WriteString(vCString(u"key"), 1));
        EXPECT_EQ(kResultOK, strings.Seek(strings.Tell() - 2)); // a string file holds no terminator
        EXPECT_EQ(kResultOK, strings.WriteString(vCString(u"Pinxora 2"), 1));
        EXPECT_EQ(kResultOK, strings.Seek(strings.Tell() - 2));
        // Stepping back does not remove the last terminator. The first one was overwritten by the
        // next string, but nothing follows the second, so the stream is cut at this position.
        EXPECT_EQ(kResultOK, strings.SetSize(strings.Tell()));
        ASSERT_EQ(app.GetStringTable()->ReadFromStream(&strings, 1), 0);
        // The plain backbone, with none of its parts replaced. The string table is filled before
        // this, so the product text is there by the time a document is written.
        backbone = PXNew<CHCRBackbone>();
        app.SetBackbone(backbone);
        ASSERT_EQ(backbone->Init(), kResultOK);
    }
    void TearDown() override
    {
        app.SetBackbone(nullptr);
        ClearRegisteredFileTypes();
        host::SetHomeOverride("");
    }

    int32_t Notify(uint32_t id, const void* data)
    {
        return GetBackboneTarget()->NotifyBackbone(id, 0, PXMsgWord(data), 0);
    }
    int32_t Modified()
    {
        int32_t value = -1;
        GetBackboneTarget()->QueryBackbone(ResourceIds::kMsgModifiedFlag, 0, PXMsgWord(&value), 0);
        return value;
    }
    CPaintCellMap* Cells()
    {
        // The lookup is repeated on each call because opening a painting can replace the layers.
        // It gives null when the bottom layer is absent or is not a CLayer, and the tests check
        // for that before painting.
        auto* layer = dynamic_cast<CLayer*>(backbone->GetCanvas()->GetLayerManager()->GetLayerAt(0));
        return layer ? layer->GetCellMap() : nullptr;
    }
    void Paint(uint32_t colour)
    {
        // Writes 35 x 10 cells, x from 5 to 39 and y from 10 to 19, straight into the cell map.
        // The point (10, 15) read back by the test lies inside this block.
        CPaintCellNav nav(Cells(), nullptr);
        PaintCell cell { colour, 300, 4, 9 };
        for (int32_t y = 10; y < 20; ++y)
            for (int32_t x = 5; x < 40; ++x)
                nav.WriteCellAt(x, y, &cell);
    }
    uint32_t ColourAt(int32_t x, int32_t y)
    {
        CPaintCellNav nav(Cells(), nullptr);
        nav.Position(x, y);
        PaintCell* cell = nav.NextCell(1);
        // Zero stands for no cell at this position, so the colours the test paints are all
        // non-zero.
        return cell ? cell->colour : 0;
    }

    TempDir m_home;
    QuittingApp app;
    CHCRBackbone* backbone { nullptr };
};

TEST_F(RealDocumentsTest, SaveAndOpenThroughTheMessagesBringBackThePaintingAndRefuseDamage)
{
    CProjectInfo request;
    request.nWidth = 160;
    request.nHeight = 120;
    request.sName = vCString(u"Harbour");
    ASSERT_EQ(Notify(ResourceIds::kMsgNewPainting, &request), kResultOK);
    // The canvas makes the new painting's layers in its own handler of the message.
    ASSERT_NE(Cells(), nullptr);
    Paint(0xFF336699u);
    // Painting into the cell map bypasses the backbone, so the change has to be announced for the
    // modified flag to follow.
    Notify(ResourceIds::kMsgPaintingChanged, nullptr);

    const std::string folder = m_home.File("Documents");
    fs::create_directories(folder);
    const std::string path = folder + "/Harbour.ptg";
    CProjectInfo target;
    target.sName = vCString(u"Harbour");
    EXPECT_EQ(kResultOK, target.sPath.SetFromUTF8(path));
    ASSERT_EQ(Notify(ResourceIds::kMsgSave, &target), kResultOK);
    EXPECT_EQ(Modified(), 0);
    // Saving also enters the path into the recent files, although no message for that list was
    // sent.
    ASSERT_EQ(backbone->GetRecentFiles().GetCount(), 1);
    EXPECT_EQ(backbone->GetRecentFiles()[0], target.sPath);

    // Changed after the save, then opened again: the saved cells come back, the painting unmodified.
    Paint(0xFFFF0000u);
    Notify(ResourceIds::kMsgPaintingChanged, nullptr);
    CProjectInfo source;
    source.sPath = target.sPath;
    ASSERT_EQ(Notify(ResourceIds::kMsgOpen, &source), kResultOK);
    ASSERT_NE(Cells(), nullptr);
    EXPECT_EQ(ColourAt(10, 15), 0xFF336699u);
    EXPECT_EQ(Modified(), 0);
    EXPECT_EQ(backbone->GetDocument().nWidth, 160);
    // The open read the file into the block the backbone keeps for its reads.
    EXPECT_GE(backbone->GetKeptDocumentBytes().Bytes(), static_cast<int64_t>(fs::file_size(path)));

    // A damaged copy is refused and changes nothing: the painting, its size and its modified flag.
    Paint(0xFF00FF00u);
    Notify(ResourceIds::kMsgPaintingChanged, nullptr);
    const std::string bytes = ReadWholeFile(path);
    const std::string damaged = folder + "/Damaged.ptg";
    // The copy ends after two thirds of the bytes; a file of 900 bytes would keep its first 600.
    // The start is intact, so the damage lies in what is missing from the end.
    ASSERT_TRUE(WriteWholeFile(damaged, bytes.substr(0, bytes.size() * 2 / 3)));
    EXPECT_EQ(kResultOK, source.sPath.SetFromUTF8(damaged));
    EXPECT_NE(Notify(ResourceIds::kMsgOpen, &source), kResultOK);
    // The green cells were painted after the save, so finding them shows that the open painting
    // itself survived and was not reloaded from the earlier file.
    EXPECT_EQ(ColourAt(10, 15), 0xFF00FF00u);
    EXPECT_EQ(Modified(), 0) << "kept in the paintings folder before the open was tried";
    EXPECT_EQ(backbone->GetDocument().nWidth, 160);
}

} // namespace
