// The whole start of the painting application on a headless screen: the application object with the
// compiled bundle, the real backbone, canvas and tools, and fingers injected on the screen.
#include <app/CHCRApp.h>

#include <app/CHCRBackdrop.h>
#include <app/CMacWindow.h>
#include <app/CanvasZoomView.h>
#include <app/VantorMainViewBase.h>
#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/PaintCell.h>
#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <host/HostChildProcess.h>
#include <host/HostFolders.h>
#include <host/HostHeadless.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <platform/Pinxora_iPhoneAppDelegate.h>
#include <resources/ResourceIds.h>
#include <tests/backbone/WholeSessionSupport.h>
#include <tests/support/TempDir.h>
#include <ui/managers/CPX3StartHost.h>
#include <ui/managers/CPX3UIBaseObject.h>
#include <ui/managers/CPX3UIManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using wholeapp::kTick;

// One start of the program whose leaving saves the restart painting, as quitting does.
class Session : public wholeapp::WholeSession {
public:
    using WholeSession::WholeSession;
    ~Session() { app.SaveRestartPainting(); }
};

} // namespace

TEST(WholeStart, OpensTheFirstPaintingFittedToTheScreenAndPaintsAStroke)
{
    TempDir home;
    Session session(home.Path());
    ASSERT_EQ(session.result, 0);
    CCanvas* canvas = session.Canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetWidth(), 1024);
    EXPECT_EQ(canvas->GetHeight(), 768);
    auto* backdrop = dynamic_cast<CHCRBackdrop*>(GetMainWindow()->GetRoot());
    ASSERT_NE(backdrop, nullptr);
    // The canvas shows the painting in the backdrop's canvas area and takes its fingers.
    EXPECT_EQ(canvas->GetViewWidget(), backdrop->GetCanvasArea());
    EXPECT_NE(session.Backbone()->GetCurrentTool(), nullptr);

    EXPECT_FALSE(session.PaintingHasPaint());
    session.Wait(0.2); // past the first 99 ms, when presses on the canvas are dropped
    session.Stroke({ 300, 300 }, { 600, 450 });
    EXPECT_TRUE(session.PaintingHasPaint());
}

TEST(WholeStart, TwoFingersPanTheView)
{
    TempDir home;
    Session session(home.Path());
    ASSERT_EQ(session.result, 0);
    session.Wait(0.2);
    const vCRect before = session.Canvas()->GetViewRect();
    session.display.Down({ { 1, { 400, 300 } }, { 2, { 600, 300 } } });
    for (int i = 1; i <= 5; ++i) {
        session.Wait(kTick);
        session.display.Move(
            { { 1, { 400.0f + 20 * i, 300.0f + 10 * i } }, { 2, { 600.0f + 20 * i, 300.0f + 10 * i } } });
    }
    session.display.Up({ { 1, { 500, 350 } }, { 2, { 700, 350 } } });
    session.Wait(0.2);
    const vCRect after = session.Canvas()->GetViewRect();
    EXPECT_NE(before.left, after.left);
    EXPECT_NE(before.top, after.top);
}

TEST(WholeStart, APinchShowsTheZoomPreviewUntilTheFingersLift)
{
    TempDir home;
    Session session(home.Path());
    ASSERT_EQ(session.result, 0);
    session.Wait(0.2);
    CanvasZoomView* preview = session.Backbone()->GetZoomPreview()->GetZoomView();
    EXPECT_TRUE(preview->IsHidden());
    const float zoomBefore = session.Canvas()->GetZoom();
    session.display.Down({ { 1, { 400, 300 } }, { 2, { 600, 300 } } });
    std::vector<float> scales;
    for (int i = 1; i <= 5; ++i) {
        session.Wait(kTick);
        // The canvas moves the preview at most every 40 ms of real time.
        std::this_thread::sleep_for(std::chrono::milliseconds(45));
        session.display.Move({ { 1, { 400.0f - 20 * i, 300 } }, { 2, { 600.0f + 20 * i, 300 } } });
        if (i == 1) {
            // The preview lies over the main view, in front, and shows the canvas's composite.
            EXPECT_FALSE(preview->IsHidden());
            EXPECT_EQ(preview->Superview(), session.controller.GetView());
            EXPECT_EQ(session.controller.GetView()->Subviews().back(), preview);
            EXPECT_EQ(preview->GetSnapshot(), session.Canvas()->GetCompositeImage());
        }
        scales.push_back(preview->Transform().a);
    }
    EXPECT_FALSE(preview->IsHidden());
    // The fingers spread: the preview grows (the pinch's zoom relative to the painting's own size).
    EXPECT_GT(scales.back(), scales.front());
    // Fingers still reach the canvas through the preview.
    EXPECT_EQ(session.display.RootView().HitTest({ 500, 300 }), session.controller.GetView());
    session.display.Up({ { 1, { 300, 300 } }, { 2, { 700, 300 } } });
    session.Wait(0.2);
    EXPECT_TRUE(preview->IsHidden());
    EXPECT_GT(session.Canvas()->GetZoom(), zoomBefore);
}

TEST(WholeStart, AThreeFingerSwipeUndoesAndTheRestartPaintingComesBack)
{
    TempDir home;
    std::string restart;
    std::vector<uint8_t> afterFirst;
    {
        Session session(home.Path());
        ASSERT_EQ(session.result, 0);
        vCString path;
        ASSERT_TRUE(session.app.GetRestartPaintingPath(path));
        restart = path.ToUTF8();
        session.Wait(0.2);
        session.Stroke({ 300, 300 }, { 600, 450 });
        afterFirst = session.Composite();
        session.Stroke({ 300, 500 }, { 600, 600 });
        ASSERT_TRUE(session.PaintingHasPaint());
        ASSERT_FALSE(afterFirst.empty());
        ASSERT_NE(session.Composite(), afterFirst);
        // Three fingers swiped 60 points to the left within a second undo the last stroke only.
        session.SwipeUndo();
        EXPECT_TRUE(session.PaintingHasPaint());
        EXPECT_TRUE(session.Composite() == afterFirst) << "the swipe did not take back the second stroke";
        // Leaving saves the restart painting (the session's end).
    }
    ASSERT_TRUE(std::filesystem::exists(restart)) << "leaving did not save the restart painting";
    Session second(home.Path());
    ASSERT_EQ(second.result, 0);
    EXPECT_TRUE(second.PaintingHasPaint());
    EXPECT_TRUE(second.Composite() == afterFirst) << "the reopened painting differs from the one left";
}

// The three-finger swipes run "Undo" and "Redo" as commands of the interface manager: each is told to
// the backbone as a starting command, which the interface objects hear, and takes back or brings
// back the stroke.
TEST(WholeStart, UndoAndRedoSwipesRunAsInterfaceCommands)
{
    TempDir home;
    Session session(home.Path());
    ASSERT_EQ(session.result, 0);
    auto* manager = dynamic_cast<CPX3UIManager*>(session.app.GetUIManager());
    ASSERT_NE(manager, nullptr);
    struct CommandStarts : CPX3UIBaseObject {
        using CPX3UIBaseObject::CPX3UIBaseObject;
        int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t) override
        {
            if (id == ResourceIds::kMsgCommandStart)
                data1 += data == 1;
            return 0;
        }
        int data1 { 0 };
    } starts(manager);
    session.Wait(0.2);
    const std::vector<uint8_t> blank = session.Composite();
    session.Stroke({ 300, 300 }, { 600, 450 });
    const std::vector<uint8_t> painted = session.Composite();
    ASSERT_NE(painted, blank);
    const auto swipe = [&session](float dx) {
        session.display.Down({ { 1, { 500, 300 } }, { 2, { 560, 300 } }, { 3, { 620, 300 } } });
        for (int i = 1; i <= 4; ++i) {
            session.Wait(kTick);
            session.display.Move(
                { { 1, { 500.0f + dx * i, 300 } }, { 2, { 560.0f + dx * i, 300 } }, { 3, { 620.0f + dx * i, 300 } } });
        }
        session.display.Up(
            { { 1, { 500.0f + 4 * dx, 300 } }, { 2, { 560.0f + 4 * dx, 300 } }, { 3, { 620.0f + 4 * dx, 300 } } });
        session.Wait(0.2);
    };
    swipe(-15);
    EXPECT_TRUE(session.Composite() == blank) << "the swipe to the left did not undo the stroke";
    EXPECT_EQ(starts.data1, 1);
    swipe(15);
    EXPECT_TRUE(session.Composite() == painted) << "the swipe to the right did not redo the stroke";
    EXPECT_EQ(starts.data1, 2);
    EXPECT_EQ(session.app.GetErrorReporter().FailureCount(), 0);
}

TEST(WholeStart, OneStrokeIsAChangeThatLeavingSaves)
{
    TempDir home;
    std::string restart;
    {
        Session session(home.Path());
        ASSERT_EQ(session.result, 0);
        vCString path;
        ASSERT_TRUE(session.app.GetRestartPaintingPath(path));
        restart = path.ToUTF8();
        auto modified = [&session] {
            int32_t flag = -1;
            EXPECT_EQ(kResultOK,
                session.Backbone()->OnMessage(
                    ResourceIds::kMsgModifiedFlag, 0, reinterpret_cast<PXMsgWord>(&flag), 0, 0));
            return flag;
        };
        EXPECT_EQ(modified(), 0);
        session.Wait(0.2);
        session.Stroke({ 300, 300 }, { 600, 450 });
        // The finished stroke alone marks the painting changed.
        EXPECT_EQ(modified(), 1);
        // Keeping the restart painting (the window lost the focus) does not put the painting into the
        // gallery: the way to the gallery must still save it there.
        session.app.SaveRestartPainting();
        EXPECT_TRUE(std::filesystem::exists(restart));
        int32_t gallerySaved = -1;
        EXPECT_EQ(kResultOK,
            session.Backbone()->OnMessage(
                ResourceIds::kMsgGallerySaved, 0, reinterpret_cast<PXMsgWord>(&gallerySaved), 0, 0));
        EXPECT_EQ(gallerySaved, 0);
    }
    EXPECT_TRUE(std::filesystem::exists(restart)) << "leaving after one stroke did not save the restart painting";
    // Leaving also writes the gallery's saved marker, kept with the state that cannot be made again.
    EXPECT_TRUE(std::filesystem::exists(home.Path() + "/state/GallerySaved.dat"));
}

// Quitting keeps the restart painting only when something changed since it was last kept (the window
// lost the focus): a quit right after that save writes nothing, a change after it is still kept, and
// either way the next start opens what was left.
TEST(WholeStart, QuittingRewritesTheRestartPaintingOnlyAfterAChange)
{
    // The file as it was kept: a second link to it (so a file put in its place is told by its identity)
    // and its time of change.
    struct FileStamp {
        std::string link;
        std::filesystem::file_time_type modified;
        bool Unchanged(const std::string& file) const
        {
            return std::filesystem::equivalent(file, link) && std::filesystem::last_write_time(file) == modified;
        }
    };
    auto stamp = [](const std::string& file) {
        const std::string link = file + ".kept";
        std::filesystem::create_hard_link(file, link);
        return FileStamp { link, std::filesystem::last_write_time(file) };
    };
    // Each round: strokes, the focus lost, maybe more strokes, then the quit; whether the quit writes.
    struct Round {
        const char* name;
        bool strokeAfterFocusLoss;
        bool undoAfterFocusLoss;
        bool quitWrites;
    };
    const Round rounds[] = {
        { "no change since the focus was lost", false, false, false },
        { "a stroke after the focus was lost", true, false, true },
        { "an undo after the focus was lost", false, true, true },
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        TempDir home;
        std::string restart;
        std::vector<uint8_t> left;
        {
            wholeapp::WholeSession session(home.Path());
            ASSERT_EQ(session.result, 0);
            vCString path;
            ASSERT_TRUE(session.app.GetRestartPaintingPath(path));
            restart = path.ToUTF8();
            Pinxora_iPhoneAppDelegate delegate(&session.app, &session.display.Loop(), &session.controller);
            session.Wait(0.2);
            session.Stroke({ 300, 300 }, { 600, 450 });
            session.Stroke({ 300, 500 }, { 600, 600 });
            delegate.DidEnterBackground();
            ASSERT_EQ(session.app.GetRestartSaveResult(), kResultOK);
            const FileStamp kept = stamp(restart);
            if (round.strokeAfterFocusLoss)
                session.Stroke({ 200, 650 }, { 700, 700 });
            if (round.undoAfterFocusLoss)
                session.SwipeUndo();
            left = session.Composite();
            EXPECT_EQ(delegate.WillTerminate(), kResultOK);
            EXPECT_EQ(!kept.Unchanged(restart), round.quitWrites);
            std::filesystem::remove(kept.link);
        }
        wholeapp::WholeSession second(home.Path());
        ASSERT_EQ(second.result, 0);
        EXPECT_TRUE(second.Composite() == left) << "the reopened painting differs from the one left";
    }
}

// A restart save onto a full disk (a file-size limit in a child process) when the window loses the
// focus and when the program ends: the painter is told (an alert), the program's end reports the
// failure, and the restart painting of the last good save stays as it was.
TEST(WholeStart, ARestartSaveOntoAFullDiskIsToldAndKeepsThePreviousRestartPainting)
{
    TempDir home;
    Session session(home.Path());
    ASSERT_EQ(session.result, 0);
    vCString path;
    ASSERT_TRUE(session.app.GetRestartPaintingPath(path));
    const std::string restart = path.ToUTF8();
    session.Wait(0.2);
    session.Stroke({ 300, 300 }, { 600, 450 });
    session.app.SaveRestartPainting();
    ASSERT_EQ(session.app.GetRestartSaveResult(), kResultOK);
    const std::string kept = ReadWholeFile(restart);
    ASSERT_FALSE(kept.empty());
    session.Stroke({ 300, 500 }, { 600, 600 });
    ASSERT_TRUE(session.app.GetErrorReporter().Alerts().empty());

    Pinxora_iPhoneAppDelegate delegate(&session.app, &session.display.Loop(), &session.controller);
    enum Missing { kNoAlert = 1, kNoFailureAtEnd = 2, kRestartChanged = 4, kNoFailureOnLeaving = 8 };
    const host::ChildOutcome outcome = host::RunInChildProcess(
        [&] {
            // The child is a fork of this thread alone: the pool's workers are not there to take jobs.
            g_fThreading.store(0);
            int missing = 0;
            delegate.DidEnterBackground();
            if (session.app.GetRestartSaveResult() == kResultOK)
                missing |= kNoFailureOnLeaving;
            const std::vector<std::string> alerts = session.app.GetErrorReporter().Alerts();
            if (alerts.size() != 1 || alerts[0].find("restart painting") == std::string::npos)
                missing |= kNoAlert;
            if (delegate.WillTerminate() == kResultOK)
                missing |= kNoFailureAtEnd;
            if (ReadWholeFile(restart) != kept)
                missing |= kRestartChanged;
            return missing;
        },
        kept.size() / 2);
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal;
    EXPECT_EQ(outcome.exitCode & kNoFailureOnLeaving, 0) << "leaving for the background saved onto a full disk";
    EXPECT_EQ(outcome.exitCode & kNoAlert, 0) << "the failed save raised no alert";
    EXPECT_EQ(outcome.exitCode & kNoFailureAtEnd, 0) << "the program's end answered success";
    EXPECT_EQ(outcome.exitCode & kRestartChanged, 0) << "the previous restart painting was changed";
    EXPECT_EQ(ReadWholeFile(restart), kept);
}

// A handed-over file that does not open as a painting is refused: the copy made of it in the paintings
// is removed again, the original stays, and the painting that was open stays open.
TEST(WholeStart, AHandedOverPaintingThatDoesNotOpenLeavesNoCopy)
{
    TempDir home;
    Session session(home.Path());
    ASSERT_EQ(session.result, 0);
    const CCanvas* before = session.Canvas();
    const int32_t width = before->GetWidth();
    TempDir outside;
    const std::string source = outside.File("Broken.ptg");
    ASSERT_TRUE(WriteWholeFile(source, "Corvid Atelier Project file. \r\nnot a painting"));
    vCString path;
    ASSERT_EQ(kResultOK, path.SetFromUTF8(source));
    Pinxora_iPhoneAppDelegate delegate(&session.app, &session.display.Loop(), &session.controller);
    (void)delegate.OpenURL(path); // always true
    EXPECT_NE(delegate.GetLastHandOverResult(), kResultOK);
    EXPECT_TRUE(delegate.GetLastHandOverPath().IsEmpty());
    const std::filesystem::path documents = host::SpecialFolderPath(host::SpecialFolder::Documents);
    EXPECT_FALSE(std::filesystem::exists(documents / "Broken.ptg")) << "the refused copy stayed in the paintings";
    EXPECT_EQ(ReadWholeFile(source), "Corvid Atelier Project file. \r\nnot a painting");
    EXPECT_EQ(session.Canvas()->GetWidth(), width);
    const std::vector<std::string> alerts = session.app.GetErrorReporter().Alerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_NE(alerts.back().find("could not be opened"), std::string::npos);
}

namespace {

// The painted cells of the bottom layer as (thickness, colour) words, 0 for an empty cell.
std::vector<uint64_t> PaintedCells(CCanvas* canvas)
{
    std::vector<uint64_t> words;
    auto* layer = dynamic_cast<CLayer*>(canvas->GetLayerManager()->GetLayerAt(0));
    if (!layer)
        return words;
    CPaintCellNav nav(layer->GetCellMap(), nullptr);
    for (int32_t y = 0; y < nav.Height(); ++y) {
        for (int32_t x = 0; x < nav.Width(); ++x) {
            const PaintCell* cell = nav.SeekCell(x, y);
            words.push_back(cell && !cell->IsEmpty() ? (uint64_t { cell->thickness } << 32) | cell->colour : 0);
        }
    }
    return words;
}

} // namespace

// A new painting lies on the bundle's paper grain (image 80, made by the resource compiler): a 512 x 512
// tile spanning the whole range, on which a stroke paints, and paints otherwise than on flat paper.
TEST(WholeStart, ANewPaintingHasThePaperGrainAndAStrokeShowsIt)
{
    struct Outcome {
        int32_t width { 0 };
        int32_t height { 0 };
        int lowest { 255 };
        int highest { 0 };
        std::vector<uint64_t> cells;
    };
    auto strokeOn = [](bool flat, Outcome* out) {
        TempDir home;
        Session session(home.Path());
        ASSERT_EQ(session.result, 0);
        CLayerManager* stack = session.Canvas()->GetLayerManager();
        CImage8* grain = stack->GetPaperGrain();
        ASSERT_NE(grain, nullptr) << "the new painting has no paper grain";
        ASSERT_TRUE(grain->IsValid());
        out->width = grain->Width();
        out->height = grain->Height();
        void* pixels = nullptr;
        ASSERT_EQ(grain->LockPixels(&pixels), kResultOK);
        for (int32_t y = 0; y < grain->Height(); ++y) {
            const auto* row
                = static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * static_cast<size_t>(grain->RowBytes());
            for (int32_t x = 0; x < grain->Width(); ++x) {
                out->lowest = std::min<int>(out->lowest, row[x]);
                out->highest = std::max<int>(out->highest, row[x]);
            }
        }
        ASSERT_EQ(grain->UnlockPixels(), kResultOK);
        if (flat) {
            auto* even = PXNew<CImage8>(grain->Width(), grain->Height());
            ASSERT_NE(even, nullptr);
            ASSERT_EQ(even->LockPixels(&pixels), kResultOK);
            std::memset(pixels, 128, static_cast<size_t>(even->RowBytes()) * static_cast<size_t>(even->Height()));
            ASSERT_EQ(even->UnlockPixels(), kResultOK);
            stack->SetPaperGrain(even);
            PXDelete(even);
        }
        session.Wait(0.2);
        session.Stroke({ 200, 300 }, { 700, 420 });
        out->cells = PaintedCells(session.Canvas());
    };
    Outcome grained;
    strokeOn(false, &grained);
    EXPECT_EQ(grained.width, 512);
    EXPECT_EQ(grained.height, 512);
    EXPECT_EQ(grained.lowest, 0) << "the grain spans the whole range";
    EXPECT_EQ(grained.highest, 255);

    // The stroke on the grain paints.
    EXPECT_GT(std::count_if(grained.cells.begin(), grained.cells.end(), [](uint64_t w) { return w != 0; }), 0);

    // The same stroke over flat paper (every grain value 128) against the shipped grain: the grain
    // changes the cells under the stroke. On flat paper the paint's thickness follows the brush alone
    // and few cells under it stay bare; on the grain the valleys take no thickness, so many times more
    // cells stay bare, and most cells differ from the flat paper's.
    Outcome flat;
    strokeOn(true, &flat);
    ASSERT_EQ(flat.cells.size(), grained.cells.size());
    int64_t both = 0;
    int64_t differ = 0;
    int64_t bareOnFlat = 0;
    int64_t bareOnGrain = 0;
    for (size_t i = 0; i < flat.cells.size(); ++i) {
        if (flat.cells[i] == 0 || grained.cells[i] == 0)
            continue;
        ++both;
        differ += flat.cells[i] != grained.cells[i] ? 1 : 0;
        bareOnFlat += (flat.cells[i] >> 32) == 0 ? 1 : 0;
        bareOnGrain += (grained.cells[i] >> 32) == 0 ? 1 : 0;
    }
    ASSERT_GT(both, 1000) << "the two strokes hardly overlap";
    EXPECT_GT(differ * 2, both) << "the grain left most cells as flat paper does";
    EXPECT_GT(bareOnGrain, 4 * bareOnFlat) << "the grain's valleys took paint as the flat paper does";
}

namespace {

// The paintings in a home's paintings folder.
std::vector<std::string> Paintings(const std::string& home)
{
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(home + "/Documents", error)) {
        if (entry.path().extension() == ".ptg")
            out.push_back(entry.path().string());
    }
    return out;
}

vCString Text(const std::string& utf8)
{
    vCString out;
    EXPECT_EQ(kResultOK, out.SetFromUTF8(utf8));
    return out;
}

} // namespace

// Opening another painting never loses the open one. Painted, then left, the painting lives only as the
// restart painting; the next start opens it, and a painting handed over then replaces it only after it
// has been kept in the paintings folder under a name of its own. Where it cannot be kept, the open is
// refused and the painting stays.
TEST(WholeStart, OpeningAnotherPaintingFirstKeepsTheOneThatWasOpen)
{
    TempDir elsewhere;
    const std::string sketch = elsewhere.File("Sketch.ptg");
    {
        Session blank(elsewhere.Path());
        ASSERT_EQ(blank.result, 0);
        ASSERT_EQ(blank.startHost.SavePainting(&blank.app, Text(sketch)), kResultOK);
    }
    for (const bool keepable : { true, false }) {
        SCOPED_TRACE(keepable ? "a paintings folder" : "no paintings folder can be made");
        TempDir home;
        std::vector<uint64_t> first;
        {
            Session session(home.Path());
            ASSERT_EQ(session.result, 0);
            session.Wait(0.2);
            session.Stroke({ 300, 300 }, { 600, 450 });
            first = PaintedCells(session.Canvas());
            // Leaving saves the restart painting.
        }
        EXPECT_TRUE(Paintings(home.Path()).empty());
        if (!keepable) {
            // The first start may have made the folder for what it installs there (the presets).
            std::error_code ignored;
            std::filesystem::remove_all(home.File("Documents"), ignored);
            ASSERT_TRUE(WriteWholeFile(home.File("Documents"), "a file where the folder would be"));
        }
        {
            Session session(home.Path());
            ASSERT_EQ(session.result, 0);
            ASSERT_EQ(PaintedCells(session.Canvas()), first) << "the restart painting did not open";
            const int32_t opened = session.startHost.OpenPainting(&session.app, Text(sketch), Text("Sketch"));
            if (!keepable) {
                EXPECT_NE(opened, kResultOK) << "the open went on without keeping the painting";
                EXPECT_EQ(PaintedCells(session.Canvas()), first) << "the open painting was replaced";
                continue;
            }
            ASSERT_EQ(opened, kResultOK);
            EXPECT_FALSE(session.PaintingHasPaint()) << "the sketch is blank";
        }
        const std::vector<std::string> kept = Paintings(home.Path());
        ASSERT_EQ(kept.size(), 1u);
        Session later(home.Path());
        ASSERT_EQ(later.result, 0);
        ASSERT_EQ(later.startHost.OpenPainting(&later.app, Text(kept[0]), Text("kept")), kResultOK);
        EXPECT_EQ(PaintedCells(later.Canvas()), first) << "the kept painting differs from the first";
    }
}
