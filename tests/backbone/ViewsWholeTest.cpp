// The view layer in the whole painting application on a headless screen: the test screen over the main
// window driven by fingers on the screen, and a document job that saves through the backbone while the
// document lock holds the idle loop off.
#include <tests/backbone/WholeSessionSupport.h>
#include <tests/support/TempDir.h>
#include <ui/views/CMainViewWindow.h>
#include <ui/views/CTableView.h>
#include <ui/views/CViewTestScreen.h>
#include <ui/views/CViewWindow.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace wholeapp;

namespace {

// The whole application with the view layer attached over its main window and the test screen in it.
struct ViewsSession : WholeSession {
    explicit ViewsSession(const std::string& home)
        : WholeSession(home)
        , views(display, "")
    {
        if (result != kResultOK)
            return;
        EXPECT_EQ(views.Attach(), kResultOK);
        if (views.IsAttached())
            screen = std::make_unique<CViewTestScreen>(
                *views.Window(), [this](const std::string& line) { reports.push_back(line); });
    }
    ~ViewsSession() { screen.reset(); } // before the views, which go before the main window closes
    // Time passes as in the window: due timers and posted tasks run, then the idle call.
    void Pass(double seconds)
    {
        for (double t = 0; t < seconds; t += kTick) {
            display.AdvanceTime(kTick);
            display.Loop().RunPending();
            EXPECT_EQ(kResultOK, app.OnIdle(0));
        }
    }
    // The last report that starts with prefix, or "".
    std::string Last(const std::string& prefix) const
    {
        for (auto line = reports.rbegin(); line != reports.rend(); ++line) {
            if (line->starts_with(prefix))
                return *line;
        }
        return {};
    }
    // The screen point of the window point a report gives after "label at ".
    host::Point PointAfter(const std::string& line, const std::string& label) const
    {
        std::smatch match;
        EXPECT_TRUE(std::regex_search(line, match, std::regex(label + " at (-?[0-9]+) (-?[0-9]+)"))) << line;
        if (match.empty())
            return {};
        const float scale = display.GetScreen().scale;
        return { std::stof(match[1]) / scale, std::stof(match[2]) / scale };
    }
    // A finger down at a, through the moves, up at the last point, a tick apart.
    void Drag(const std::vector<host::Point>& path)
    {
        display.Down(1, path.front());
        for (size_t i = 1; i < path.size(); ++i) {
            Pass(kTick);
            display.Move(1, path[i]);
        }
        display.Up(1, path.back());
        Pass(kTick);
    }

    CMainViewWindow views;
    std::unique_ptr<CViewTestScreen> screen;
    std::vector<std::string> reports;
};

} // namespace

TEST(ViewsWhole, TheTestScreenOverTheMainWindowTakesFingersAndReachesTheScreen)
{
    TempDir home;
    ViewsSession session(home.Path());
    ASSERT_EQ(session.result, kResultOK);
    ASSERT_NE(session.screen, nullptr);
    const std::string shown = session.Last("rows shown:");
    ASSERT_NE(shown, "");
    session.Pass(0.2);
    // The table is drawn over the canvas: a row's white shows on the screen.
    (void)session.display.Present(); // whether anything was left to draw does not matter here
    const host::Point row = session.PointAfter(shown, "row 2");
    const float scale = session.display.GetScreen().scale;
    EXPECT_EQ(
        session.display.PixelAt(static_cast<int>(row.x * scale), static_cast<int>((row.y - 15) * scale)), 0xFFFFFFFFu);

    // A tap on a row pushes its page; the back button pops it.
    session.Drag({ row });
    session.Pass(1.0);
    const std::string page = session.Last("page shown:");
    ASSERT_EQ(page.rfind("page shown: Row 2;", 0), 0u) << page;
    session.Drag({ session.PointAfter(page, "back") });
    session.Pass(0.2);
    EXPECT_EQ(session.screen->Navigation().Depth(), 1);

    // A swipe across the row, its delete, then the sheet's first button.
    session.Drag({ row, { row.x - 20, row.y }, { row.x - 60, row.y }, { row.x - 100, row.y } });
    session.Drag({ session.PointAfter(shown, "its delete") });
    session.Pass(0.5);
    EXPECT_EQ(session.Last("deleted:"), "deleted: Row 2, 39 rows (update result 0)");
    session.Drag({ session.PointAfter(shown, "sheet") });
    session.Drag({ session.PointAfter(session.Last("sheet shown:"), "'Add a row'") });
    EXPECT_EQ(session.Last("added:"), "added: Row 41, 40 rows (update result 0)");
    // The canvas under the views took none of these fingers.
    EXPECT_FALSE(session.PaintingHasPaint());
}

// A background job that saves through the backbone: the save is a document message from another thread,
// which the backbone answers on the main thread's idle call; the job's lock holds that idle loop off its
// other engine work, and still the save is answered, the job ends and the idle loop runs again.
TEST(ViewsWhole, ADocumentJobSavesThroughTheBackboneWhileTheLockHoldsTheIdleLoop)
{
    TempDir home;
    ViewsSession session(home.Path());
    ASSERT_EQ(session.result, kResultOK);
    // Without the test screen the empty view window lets the fingers through to the canvas.
    session.screen.reset();
    session.Pass(0.2);
    session.Stroke({ 300, 300 }, { 600, 450 });
    ASSERT_TRUE(session.PaintingHasPaint());
    const std::string path = home.File("job.ptg");
    vCString target;
    ASSERT_EQ(target.SetFromUTF8(path), kResultOK);
    std::atomic<int32_t> saved { -1 };
    bool completed = false;
    session.views.DocumentLock().RunJob(
        session.views.Runtime(), [&] { saved = session.startHost.SavePainting(&session.app, target); },
        [&] { completed = true; });
    EXPECT_EQ(session.app.IsRunning(), 0); // held from the start of the job
    // The job's save waits for the main thread; the held idle call answers it and does nothing else.
    while (session.Backbone()->GetPostedCount() == 0 && saved == -1)
        std::this_thread::yield();
    EXPECT_EQ(session.app.OnIdle(0), kResultNotFound);
    session.display.Loop().WaitForBackgroundWork();
    EXPECT_EQ(saved, kResultOK);
    EXPECT_FALSE(completed); // its completion comes on the main queue
    EXPECT_TRUE(session.views.DocumentLock().IsHeld());
    session.display.Loop().RunPending();
    EXPECT_TRUE(completed);
    EXPECT_FALSE(session.views.DocumentLock().IsHeld());
    EXPECT_EQ(session.app.IsRunning(), 1);
    EXPECT_EQ(session.app.OnIdle(0), kResultOK);
    EXPECT_GT(std::filesystem::file_size(path), 0u);
}

// Files dropped on the screen reach the services: a picture joins the picker's images, anything else is
// refused with an alert over the views and leaves the list as it was.
TEST(ViewsWhole, FilesDroppedOnTheScreenJoinThePickerOnlyWhenTheyArePictures)
{
    TempDir home;
    ViewsSession session(home.Path());
    ASSERT_EQ(session.result, kResultOK);
    ASSERT_NE(session.views.Services(), nullptr);
    const char* data = std::getenv("PX_TEST_DATA");
    const std::string picture = std::string(data ? data : "tests/data") + "/widgets/swirl.png";
    const std::string broken = home.File("broken.png");
    ASSERT_TRUE(WriteWholeFile(broken, "\x89PNG and no more"));
    for (const std::string& path : { home.Path(), broken, picture })
        session.display.DropFile(path);
    const std::vector<std::string> images = session.views.Services()->PickerImages();
    EXPECT_EQ(std::count(images.begin(), images.end(), picture), 1);
    EXPECT_EQ(std::count(images.begin(), images.end(), broken), 0);
    EXPECT_EQ(session.views.Window()->AlertRecords().size(), 2u);
}
