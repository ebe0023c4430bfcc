#include <tests/ui/views/ViewScene.h>
#include <ui/views/CButton.h>
#include <ui/views/CDocumentLock.h>
#include <ui/views/CModalView.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CTableView.h>
#include <ui/views/CViewTestScreen.h>

#include <foundation/ResultCode.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <widgets/CBackdrop.h>

#include <regex>
#include <string>

namespace {

// The test screen in the scene's window, its report lines kept in the scene's log.
struct TestScreenScene : ViewScene {
    TestScreenScene()
        : screen(window, [this](const std::string& line) { log.push_back(line); })
    {
    }
    // The last report line that starts with prefix ("" when none).
    std::string Last(const std::string& prefix) const
    {
        for (auto line = log.rbegin(); line != log.rend(); ++line) {
            if (line->starts_with(prefix))
                return *line;
        }
        return {};
    }
    // The point a report line gives after "label at " (as a driver script reads it).
    static vCPoint PointAfter(const std::string& line, const std::string& label)
    {
        std::smatch match;
        const std::regex pattern(label + " at (-?[0-9]+) (-?[0-9]+)");
        EXPECT_TRUE(std::regex_search(line, match, pattern)) << line << " has no point for " << label;
        if (match.empty())
            return {};
        return { std::stoi(match[1]), std::stoi(match[2]) };
    }
    CViewTestScreen screen;
};

} // namespace

// The test screen driven only by what its report lines say, as the window script drives it: every point
// it gives must hit what it names.
TEST(TestScreen, ADriverFollowingItsReportsPushesPopsDeletesScrollsAndAnswersTheSheet)
{
    TestScreenScene scene;
    const std::string shown = scene.Last("rows shown:");
    ASSERT_NE(shown, "");
    EXPECT_NE(shown.find("40 rows"), std::string::npos) << shown;

    // A tap on a row pushes its page with the flip; the page is shown when the flip has ended.
    scene.Tap({ 160, CNavigationController::kBarHeight + 3 * CTableView::kDefaultRowHeight + 10 });
    EXPECT_EQ(scene.Last("page shown:"), "");
    scene.Advance(CNavigationController::kFlipSeconds);
    const std::string page = scene.Last("page shown:");
    ASSERT_EQ(page.rfind("page shown: Row 4;", 0), 0u) << page;
    scene.log.clear();
    scene.Tap(TestScreenScene::PointAfter(page, "back"));
    scene.Advance(CNavigationController::kFlipSeconds);
    EXPECT_NE(scene.Last("rows shown:"), "");
    EXPECT_EQ(scene.screen.Navigation().Depth(), 1);

    // A swipe across the second row, then its delete, where the report says.
    const vCPoint row = TestScreenScene::PointAfter(shown, "row 2");
    scene.Touch({ row, { row.x - 20, row.y }, { row.x - 80, row.y } });
    scene.Tap(TestScreenScene::PointAfter(shown, "its delete"));
    scene.Advance(CTableView::kUpdateSeconds);
    EXPECT_EQ(scene.Last("deleted:"), "deleted: Row 2, 39 rows (update result 0)");
    EXPECT_EQ(scene.screen.Table()->NumberOfRows(0), 39);

    // The sheet: its first button adds a row at the top; a touch outside it cancels.
    scene.Tap(TestScreenScene::PointAfter(shown, "sheet"));
    const std::string sheet = scene.Last("sheet shown:");
    ASSERT_NE(sheet, "");
    scene.Tap(TestScreenScene::PointAfter(sheet, "'Add a row'"));
    EXPECT_EQ(scene.Last("sheet answered:"), "sheet answered: Add a row");
    EXPECT_EQ(scene.Last("added:"), "added: Row 41, 40 rows (update result 0)");
    scene.Tap(TestScreenScene::PointAfter(shown, "sheet"));
    EXPECT_TRUE(CModalTestDriver(scene.window).DismissOutside());
    EXPECT_EQ(scene.Last("sheet answered:"), "sheet answered: Cancel");
    EXPECT_EQ(scene.screen.Table()->NumberOfRows(0), 40);

    // A drag up scrolls the table and says which row is at the top.
    scene.Touch({ { 160, 400 }, { 160, 380 }, { 160, 100 } });
    EXPECT_EQ(scene.Last("scrolled:"), "scrolled: top row 7 of 40") << scene.screen.Table()->ContentOffset().y;
}

// The sheet's document job runs on a background thread under the document lock, which is held until its
// completion has run on the main thread.
TEST(TestScreen, TheSheetRunsTheDocumentJobUnderTheLock)
{
    TestScreenScene scene;
    CDocumentLock lock;
    bool heldInJob = false;
    scene.screen.SetDocumentJob(&lock, [&] {
        heldInJob = !lock.Mutex().try_lock();
        return std::string("saved");
    });
    scene.Tap(TestScreenScene::PointAfter(scene.Last("rows shown:"), "sheet"));
    const std::string sheet = scene.Last("sheet shown:");
    scene.Tap(TestScreenScene::PointAfter(sheet, "'Run a document job'"));
    EXPECT_EQ(scene.Last("sheet answered:"), "sheet answered: Run a document job");
    EXPECT_TRUE(lock.IsHeld());
    scene.loop.WaitForBackgroundWork();
    scene.loop.RunPending();
    EXPECT_TRUE(heldInJob);
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_EQ(scene.Last("job done:"), "job done: saved");
    EXPECT_EQ(scene.screen.Table()->NumberOfRows(0), CViewTestScreen::kInitialRows); // no row added
}

// Placed in a backdrop, the view window takes the presses that land on its views and lets those on its
// empty parts through to the widget behind it (the canvas in the program).
TEST(TestScreen, AViewWindowInABackdropTakesOnlyThePressesItsViewsWant)
{
    ViewScene scene; // its runtime and loop
    CBackdrop backdrop;
    ASSERT_EQ(backdrop.SetSize(320, 480, 0), kResultOK);
    auto* behind = PXNew<CWidget>();
    ASSERT_EQ(behind->SetSize(320, 480, 0), kResultOK);
    ASSERT_EQ(behind->SetVisible(1, 0), kResultOK);
    behind->SetOpctFlag(1);
    behind->AddMessageMask(0xFFFFFFFFu, 0);
    std::vector<vCPoint> behindPresses;
    behind->Hooks().SetLeftDownHook(
        [](void* context, CWidget*, intptr_t*, vCPoint point) {
            static_cast<std::vector<vCPoint>*>(context)->push_back(point);
            return 0;
        },
        &behindPresses);
    ASSERT_EQ(backdrop.AddChild(behind, 0), kResultOK);
    auto* window = PXNew<CViewWindow>(scene.runtime);
    window->SetFrame(MakeRect(0, 0, 320, 480));
    ASSERT_EQ(backdrop.AddChild(window, 0), kResultOK);
    auto* button = PXNew<CButton>();
    button->SetFrame(MakeRect(10, 10, 100, 40));
    window->AddSubview(button);
    int taps = 0;
    button->AddAction(kControlTouchUpInside, [&](CControl&, uint32_t) { ++taps; });

    struct Case {
        vCPoint at;
        int taps;
        size_t behind;
    };
    const Case cases[] = { { { 20, 20 }, 1, 0 }, { { 200, 300 }, 1, 1 }, { { 105, 45 }, 2, 1 } };
    for (const Case& c : cases) {
        intptr_t handled = 0;
        EXPECT_EQ(backdrop.DispatchLeftDown(&handled, c.at), kResultOK);
        handled = 0;
        EXPECT_EQ(backdrop.DispatchLeftUp(&handled, c.at), kResultOK);
        EXPECT_EQ(taps, c.taps) << c.at.x << "," << c.at.y;
        EXPECT_EQ(behindPresses.size(), c.behind) << c.at.x << "," << c.at.y;
    }
}

// Views that paint their whole frame hide what lies behind them from the drawing, and only those: an
// opaque view inside a half-faded one is still blended, as is a translucent background.
TEST(TestScreen, OnlyViewsShownWholeHideWhatIsBehindThem)
{
    ViewScene scene;
    CBackdrop backdrop;
    ASSERT_EQ(backdrop.SetSize(40, 10, 0), kResultOK);
    backdrop.EnableDrawing();
    auto* window = PXNew<CViewWindow>(scene.runtime);
    window->SetFrame(MakeRect(0, 0, 40, 10));
    ASSERT_EQ(backdrop.AddChild(window, 0), kResultOK);
    auto* under = PXNew<CView>();
    under->SetFrame(MakeRect(0, 0, 40, 10));
    under->SetBackgroundColour(0xFFFF0000u); // red
    window->AddSubview(under);
    // Three columns of 10 points over the red: opaque blue; opaque blue in a half-faded view; a
    // half-transparent blue.
    auto* opaque = PXNew<CView>();
    opaque->SetFrame(MakeRect(0, 0, 10, 10));
    opaque->SetBackgroundColour(0xFF0000FFu);
    window->AddSubview(opaque);
    auto* faded = PXNew<CView>();
    faded->SetFrame(MakeRect(10, 0, 10, 10));
    window->AddSubview(faded);
    auto* inFaded = PXNew<CView>();
    inFaded->SetFrame(MakeRect(0, 0, 10, 10));
    inFaded->SetBackgroundColour(0xFF0000FFu);
    faded->AddSubview(inFaded);
    faded->SetAlpha(0.5f);
    auto* translucent = PXNew<CView>();
    translucent->SetFrame(MakeRect(20, 0, 10, 10));
    translucent->SetBackgroundColour(0x80000080u); // premultiplied
    window->AddSubview(translucent);
    ASSERT_EQ(backdrop.InvalidateRect(MakeRect(0, 0, 40, 10), 1), kResultOK);
    CImNav nav(backdrop.GetOffscreenImage());
    const uint32_t* row = nav.PixelRow(5);
    EXPECT_EQ(row[5], 0xFF0000FFu);
    EXPECT_EQ(row[35], 0xFFFF0000u);
    for (int x : { 15, 25 }) {
        const uint32_t red = (row[x] >> 16) & 0xFFu;
        const uint32_t blue = row[x] & 0xFFu;
        EXPECT_TRUE(red > 100 && red < 160 && blue > 100 && blue < 160) << x << ": " << std::hex << row[x];
    }
    // Faded back in whole, the inner view hides the red again.
    faded->SetAlpha(1.0f);
    ASSERT_EQ(backdrop.InvalidateRect(MakeRect(0, 0, 40, 10), 1), kResultOK);
    EXPECT_EQ(CImNav(backdrop.GetOffscreenImage()).PixelRow(5)[15], 0xFF0000FFu);
}
