// The painter's opens and saves as document jobs, in the whole painting application on a headless
// screen: the real backbone, documents and interface manager, the view layer over the main window with
// the program's file list, prompts and document jobs, and the program's hand-over glue. Each job is held
// at its start until the test lets it go, so what the window does while a job runs is seen without
// any timing: the main loop runs, touches are taken and start nothing, the painting stays as it was.
#include <screens/CFileListScreen.h>
#include <screens/CViewDocumentJobs.h>
#include <screens/CViewPromptHost.h>

#include <canvas/CCanvas.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFolderRef.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <platform/Pinxora_iPhoneAppDelegate.h>
#include <programs/pinxora/PaintingHandOver.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CMainViewWindow.h>
#include <ui/views/CModalView.h>
#include <ui/views/CPlatformServices.h>
#include <ui/views/CTableView.h>
#include <ui/views/CViewWindow.h>

#include <foundation/vCFile.h>
#include <tests/backbone/WholeSessionSupport.h>
#include <tests/screens/FileListSession.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

using namespace wholeapp;

namespace {

// The program's document jobs, each held at its start until Release: the test sees the window while
// the job runs, then lets it go on.
class HeldJobs : public CPX3DocumentJobs {
public:
    HeldJobs(CViewRuntime& runtime, CDocumentLock& lock)
        : m_jobs(runtime, lock)
        , m_gate(m_open.get_future().share())
    {
    }
    ~HeldJobs() override { Release(); }
    void RunDocumentJob(std::function<int32_t()> work, std::function<void(int32_t)> completion) override
    {
        ++started;
        m_jobs.RunDocumentJob(
            [gate = m_gate, work = std::move(work)] {
                gate.wait();
                return work();
            },
            std::move(completion));
    }
    int32_t RunningJobs() const override { return m_jobs.RunningJobs(); }
    void Release()
    {
        if (!m_released.exchange(true))
            m_open.set_value();
    }

    int32_t started { 0 };

private:
    CViewDocumentJobs m_jobs;
    std::promise<void> m_open;
    std::shared_future<void> m_gate;
    std::atomic<bool> m_released { false };
};

// The whole application with the view layer, the program's file list, prompts and held document jobs.
struct JobsSession : screentest::FileListSession {
    explicit JobsSession(const std::string& home)
        : FileListSession(home)
    {
        if (!FileListSession::Ready())
            return;
        jobs = std::make_unique<HeldJobs>(views.Runtime(), views.DocumentLock());
        manager->SetDocumentJobs(jobs.get());
    }
    ~JobsSession()
    {
        // A job still held goes on and ends before the views go; the jobs go after the file list and the
        // prompts.
        if (jobs)
            jobs->Release();
        RunJobs();
        if (manager)
            manager->SetDocumentJobs(nullptr);
        DropFileList();
        jobs.reset();
    }
    bool Ready() const { return jobs && FileListSession::Ready(); }
    // Time passes as in the window: due timers and posted tasks run, then the idle call (held off its
    // engine work while a job runs, when it answers 2).
    void Pass(double seconds)
    {
        for (double t = 0; t < seconds; t += kTick) {
            display.AdvanceTime(kTick);
            display.Loop().RunPending();
            (void)app.OnIdle(0);
        }
    }
    // Lets the held jobs go and runs the main loop until they have completed.
    void FinishJobs()
    {
        jobs->Release();
        RunJobs();
    }
    void RunJobs()
    {
        EXPECT_TRUE(RunLoopUntil([this] { return !views.DocumentLock().IsHeld(); })) << "a document job never ended";
        display.Loop().RunPending();
    }
    // A finger drawn across the canvas, as in the window (time passes between its moves), and the
    // stroke's end finished (a drag while a job holds the touches starts none).
    void Drag(host::Point a, host::Point b)
    {
        display.Down(1, a);
        for (int i = 1; i <= 10; ++i) {
            Pass(kTick);
            display.Move(1, { a.x + (b.x - a.x) * i / 10, a.y + (b.y - a.y) * i / 10 });
        }
        display.Up(1, b);
        Pass(0.2);
        WaitForStrokeEnd();
    }
    size_t Alerts() { return app.GetErrorReporter().Alerts().size(); }
    // A new, unmodified painting of w x h.
    void NewPainting(int32_t w, int32_t h)
    {
        ASSERT_EQ(startHost.NewPainting(&app, w, h, vCString(u"Fresh"), 0), kResultOK);
        ASSERT_EQ(Canvas()->GetWidth(), w);
    }
    // The open painting saved as name.ptg in the paintings folder (its description keeps its own
    // name and path); the file's path.
    std::string SaveCopy(const std::string& name)
    {
        const std::string path = PaintingsFolder() + name + ".ptg";
        vCString target;
        EXPECT_EQ(target.SetFromUTF8(path), kResultOK);
        EXPECT_EQ(startHost.SavePainting(&app, target), kResultOK);
        return path;
    }
    CProjectInfo* Info()
    {
        CProjectInfo* info = nullptr;
        (void)manager->QueryBackbone(ResourceIds::kMsgDocumentInfo, 0, reinterpret_cast<PXMsgWord>(&info), 0);
        return info;
    }
    // A job holds the document lock and the touches.
    bool Busy() { return views.DocumentLock().IsHeld() && views.Runtime().IsIgnoringInteraction(); }

    std::unique_ptr<HeldJobs> jobs;
};

vCFRef FileRef(const std::string& path)
{
    vCString text;
    EXPECT_EQ(text.SetFromUTF8(path), kResultOK);
    return vCFRef(text);
}

// A PNG picture of w x h at path.
void WritePicture(const std::string& path, int32_t w, int32_t h)
{
    CImage image(w, h);
    ASSERT_TRUE(image.HasBuffer());
    vCString hostPath;
    ASSERT_EQ(hostPath.SetFromUTF8(path), kResultOK);
    vCFile file;
    ASSERT_EQ(file.Open(hostPath, vCFile::kModeWrite), kResultOK);
    ASSERT_EQ(WriteImageToStream(&file, &image, vCString(u"PNG"), nullptr), kResultOK);
    ASSERT_EQ(file.Close(), kResultOK);
}

class DocumentJobs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.Ready()); }

    TempDir home;
    TempDir outside;
    JobsSession session { home.Path() };
};

} // namespace

// The file menu's open: the painter chooses in the file list and the painting opens in a job. While
// the job is held the main loop runs (a task posted after it began runs, time passes), a drag on the
// canvas is taken and paints nothing, and the painting is the one that was open; once it has run, the
// chosen painting is open, touches come back and the same drag paints.
TEST_F(DocumentJobs, TheFileMenusOpenRunsAsAJobWhileTheWindowGoesOn)
{
    session.NewPainting(640, 480);
    session.SaveCopy("Small");
    session.NewPainting(900, 700);

    EXPECT_EQ(session.manager->ExecuteCommand(ResourceIds::kCmdFileOpen, 0, 0, nullptr, 0), kResultOK);
    ASSERT_TRUE(session.files->IsShown());
    CTableView* table = session.files->Table();
    ASSERT_NE(table, nullptr);
    // The paintings are the list's only section.
    const std::vector<vCString> rows = session.files->RowTexts(0);
    const auto row
        = std::find_if(rows.begin(), rows.end(), [](const vCString& t) { return t.ToUTF8() == "Small.ptg"; });
    ASSERT_NE(row, rows.end());
    const IndexPath path { 0, static_cast<int32_t>(row - rows.begin()) };
    table->ScrollToRow(path, ScrollPosition::Top, false);
    CTableViewCell* cell = table->CellForRow(path);
    ASSERT_NE(cell, nullptr);
    const vCPoint point = cell->ConvertTo(vCPoint { 20, 10 }, session.views.Window());
    ASSERT_TRUE(session.views.Window()->SendTouch(TouchPhase::Began, point));
    ASSERT_TRUE(session.views.Window()->SendTouch(TouchPhase::Ended, point));

    session.Pass(0.5);
    ASSERT_EQ(session.jobs->started, 1);
    EXPECT_TRUE(session.manager->IsDocumentJobRunning());
    EXPECT_TRUE(session.Busy());
    bool ran = false;
    session.views.Runtime().Post([&ran] { ran = true; });
    session.Pass(0.2);
    EXPECT_TRUE(ran) << "the main loop stood still while the open ran";
    session.Drag({ 300, 300 }, { 700, 400 });
    EXPECT_FALSE(session.PaintingHasPaint()) << "a drag during the open painted";
    EXPECT_EQ(session.Canvas()->GetWidth(), 900);

    session.FinishJobs();
    EXPECT_FALSE(session.manager->IsDocumentJobRunning());
    EXPECT_FALSE(session.Busy());
    EXPECT_EQ(session.Canvas()->GetWidth(), 640);
    EXPECT_EQ(session.Canvas()->GetHeight(), 480);
    EXPECT_EQ(session.Alerts(), 0u);
    session.Drag({ 300, 300 }, { 600, 400 });
    EXPECT_TRUE(session.PaintingHasPaint()) << "touches did not come back after the open";
}

// An open or an import of a painting file that cannot be read is told once the job has run, and the
// painting that was open stays, unmodified by the import; a painting that opens by import counts as
// changed (it is not saved anywhere of its own yet), one opened by the file menu does not.
TEST_F(DocumentJobs, OpensAndImportsOfPaintingsTellFailuresAndKeepThePainting)
{
    session.NewPainting(640, 480);
    const std::string good = session.SaveCopy("Good");
    const std::string whole = ReadWholeFile(good);
    ASSERT_GT(whole.size(), 64u);
    struct Case {
        const char* name;
        std::string bytes;
        bool opens;
    };
    const Case cases[] = {
        { "Good.ptg", whole, true },
        { "Empty.ptg", std::string(), false },
        { "Noise.ptg", std::string(300, '\x5A'), false },
        { "HeaderOnly.ptg", whole.substr(0, 60), false },
        { "CutShort.ptg", whole.substr(0, whole.size() / 2), false },
    };
    enum class Way { FileMenu, Import };
    for (const Way way : { Way::FileMenu, Way::Import }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (way == Way::Import ? " imported" : " opened"));
            const std::string path = session.PaintingsFolder() + c.name;
            ASSERT_TRUE(WriteWholeFile(path, c.bytes));
            session.NewPainting(900, 700);
            const size_t alerts = session.Alerts();
            const vCFRef file = FileRef(path);
            const int32_t started = session.jobs->started;
            if (way == Way::FileMenu)
                EXPECT_EQ(session.manager->OpenPaintingFile(&file, 1), kResultOK);
            else
                EXPECT_EQ(session.manager->ImportFile(1, &file), kResultOK);
            // Nothing has happened yet: the job waits.
            EXPECT_EQ(session.jobs->started, started + 1);
            EXPECT_TRUE(session.Busy());
            EXPECT_EQ(session.Canvas()->GetWidth(), 900);
            EXPECT_EQ(session.Modified(), 0);
            EXPECT_EQ(session.Alerts(), alerts);

            session.FinishJobs();
            EXPECT_FALSE(session.Busy());
            EXPECT_EQ(session.Canvas()->GetWidth(), c.opens ? 640 : 900);
            EXPECT_EQ(session.Alerts(), alerts + (c.opens ? 0u : 1u));
            EXPECT_EQ(session.Modified(), c.opens && way == Way::Import ? 1 : 0);
        }
    }
}

// The file menu's save writes in a job: the painting stays modified until the job has run; a save that
// fails is told then and the painting stays modified.
TEST_F(DocumentJobs, TheFileMenusSaveRunsAsAJobAndTellsItsFailure)
{
    session.Drag({ 300, 300 }, { 700, 400 });
    ASSERT_TRUE(session.PaintingHasPaint());
    struct Case {
        const char* where;
        bool saves;
    };
    const Case cases[] = { { "Saved.ptg", true }, { "missing folder/Saved.ptg", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        session.Drag({ 300, 500 }, { 700, 600 });
        ASSERT_EQ(session.Modified(), 1);
        const std::string path = outside.File(c.where);
        ASSERT_EQ(session.Info()->sPath.SetFromUTF8(path), kResultOK);
        const size_t alerts = session.Alerts();
        EXPECT_EQ(session.manager->ExecuteCommand(ResourceIds::kCmdFileSave, 0, 0, nullptr, 0), kResultOK);
        EXPECT_TRUE(session.Busy());
        EXPECT_EQ(session.Modified(), 1);
        EXPECT_FALSE(std::filesystem::exists(path));
        session.FinishJobs();
        EXPECT_FALSE(session.Busy());
        EXPECT_EQ(std::filesystem::exists(path), c.saves);
        EXPECT_EQ(session.Modified(), c.saves ? 0 : 1);
        EXPECT_EQ(session.Alerts(), alerts + (c.saves ? 0u : 1u));
    }
}

// A painting handed over (the command line) or dropped on the window opens through the same jobs: the
// copy taken into the paintings opens once the job has run; one that cannot be opened is refused, its
// copy removed and the painting kept; a dropped picture is kept for the picker and opens nothing.
TEST_F(DocumentJobs, HandedOverAndDroppedPaintingsOpenAsJobs)
{
    Pinxora_iPhoneAppDelegate delegate(&session.app, &session.display.Loop(), &session.controller);
    RunDelegateWorkAsJobs(delegate, *session.jobs);
    session.display.SetDropHandler(MakeDropHandler(delegate, *session.views.Services()));
    session.NewPainting(640, 480);
    const std::string whole = ReadWholeFile(session.SaveCopy("Source"));
    ASSERT_FALSE(whole.empty());

    struct Case {
        const char* name;
        bool dropped;
        bool damaged;
    };
    const Case cases[] = {
        { "Handed.ptg", false, false },
        { "Dropped.PTG", true, false },
        { "HandedBroken.ptg", false, true },
        { "DroppedBroken.ptg", true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = outside.File(c.name);
        ASSERT_TRUE(WriteWholeFile(source, c.damaged ? whole.substr(0, whole.size() / 3) : whole));
        session.NewPainting(900, 700);
        const size_t alerts = session.Alerts();
        const int32_t started = session.jobs->started;
        bool concluded = false;
        if (c.dropped)
            session.display.DropFile(source);
        else
            HandOverPainting(delegate, source, [&concluded] { concluded = true; });
        EXPECT_EQ(session.jobs->started, started + 1);
        EXPECT_TRUE(session.Busy());
        EXPECT_FALSE(concluded);
        EXPECT_EQ(session.Canvas()->GetWidth(), 900);

        session.FinishJobs();
        EXPECT_FALSE(session.Busy());
        EXPECT_EQ(concluded, !c.dropped);
        EXPECT_EQ(session.Canvas()->GetWidth(), c.damaged ? 900 : 640);
        EXPECT_EQ(delegate.GetLastHandOverResult() != kResultOK, c.damaged);
        const std::string copy = session.PaintingsFolder() + std::filesystem::path(c.name).filename().string();
        EXPECT_EQ(std::filesystem::exists(copy), !c.damaged) << "the copy taken in";
        EXPECT_GE(session.Alerts(), alerts + (c.damaged ? 1u : 0u));
        EXPECT_TRUE(std::filesystem::exists(source)); // the original is never touched
    }

    // A picture dropped goes to the picker, through no job.
    const std::string picture = outside.File("Picture.png");
    WritePicture(picture, 8, 8);
    const int32_t started = session.jobs->started;
    session.display.DropFile(picture);
    EXPECT_EQ(session.jobs->started, started);
    const std::vector<std::string> kept = session.views.Services()->PickerImages();
    EXPECT_NE(std::find(kept.begin(), kept.end(), picture), kept.end());
    session.display.SetDropHandler(nullptr);
}

// The restart save when the window loses the focus writes in a job as well: the painting stays modified
// until the job has run; a save that fails (a folder stands where the restart painting goes) is told
// then, the result kept for the program's exit status, and the painting stays modified.
TEST_F(DocumentJobs, TheRestartSaveOnLosingTheFocusRunsAsAJob)
{
    Pinxora_iPhoneAppDelegate delegate(&session.app, &session.display.Loop(), &session.controller);
    RunDelegateWorkAsJobs(delegate, *session.jobs);
    vCString restart;
    ASSERT_TRUE(session.app.GetRestartPaintingPath(restart));
    const std::filesystem::path path = restart.ToUTF8();
    struct Case {
        const char* what;
        bool blocked;
    };
    const Case cases[] = { { "a folder in the way", true }, { "saved", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path);
        if (c.blocked)
            ASSERT_TRUE(std::filesystem::create_directories(path / "in the way"));
        session.Drag({ 300, 300 + 100 * static_cast<float>(c.blocked) }, { 700, 400 });
        ASSERT_EQ(session.Modified(), 1);
        const size_t alerts = session.Alerts();
        const int32_t started = session.jobs->started;
        delegate.DidEnterBackground();
        EXPECT_EQ(session.jobs->started, started + 1);
        EXPECT_TRUE(session.Busy());
        EXPECT_EQ(session.Modified(), 1);
        session.FinishJobs();
        EXPECT_FALSE(session.Busy());
        EXPECT_EQ(std::filesystem::is_regular_file(path), !c.blocked);
        EXPECT_EQ(session.Modified(), c.blocked ? 1 : 0);
        EXPECT_EQ(session.app.GetRestartSaveResult() != kResultOK, c.blocked);
        EXPECT_EQ(session.Alerts(), alerts + (c.blocked ? 1u : 0u));
    }
    // Nothing changed since: nothing to save, and no job.
    const int32_t started = session.jobs->started;
    delegate.DidEnterBackground();
    EXPECT_EQ(session.jobs->started, started);
    EXPECT_FALSE(session.Busy());
    std::filesystem::remove_all(path);
}
