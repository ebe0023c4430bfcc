// The help screens headless, over the compiled bundle (the topic list, the layouts and the pages), in a
// window on the manual clock: taps go through the window's touch routing, pushes flip on the clock.
#include <screens/PXiPhone_HelpPage.h>
#include <screens/PXiPhone_HelpQuickstart.h>
#include <screens/PXiPhone_HelpView.h>
#include <screens/ScreenClasses.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <host/HostRunLoop.h>
#include <tests/support/StandInOpener.h>
#include <tests/support/TempDir.h>
#include <tests/ui/managers/UIManagerTestSupport.h>
#include <ui/views/CButton.h>
#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CPlatformServices.h>
#include <ui/views/CScrollView.h>
#include <ui/views/CTableView.h>
#include <ui/views/CViewRuntime.h>
#include <ui/views/CViewWindow.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Runs the help screens on a window of their own. ShowHelp builds the stack, Tap and TapRow feed
// it touches, and Advance moves the clock so that a flip can end before a test looks at the top
// screen.
class HelpScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The assertions stop the set-up at the first failure, so no screen is built over missing
        // resources or unregistered classes.
        ASSERT_EQ(kResultOK, app.InitResources());
        ASSERT_EQ(kResultOK, RegisterScreenClasses());
        window.SetFrame(MakeRect(0, 0, 1024, 768));
    }
    void TearDown() override
    {
        // The stack takes its view out of the window as it goes.
        stack.reset();
    }

    // The help screen as the root of a stack that fills the window, the bar hidden as the painting
    // screen's stack keeps it, then shown.
    PXiPhone_HelpView* ShowHelp(CPlatformServices* services = nullptr)
    {
        // The raw pointer is taken before the move, since the stack owns the screen from then on.
        // It is valid only until the stack is reset or the screen popped.
        auto made = std::make_unique<PXiPhone_HelpView>(services);
        PXiPhone_HelpView* help = made.get();
        stack = std::make_unique<CNavigationController>(std::move(made));
        // Starting from a hidden bar gives the later check that the bar is showing its meaning:
        // something in the screen's appearance must have turned it on.
        stack->SetBarHidden(true);
        window.AddSubview(stack->View());
        stack->View()->SetFrame(window.Bounds());
        // No push happens for a root screen here, so the appearance calls are made by hand. The
        // layout comes between them and so works with whatever state ViewWillAppear left.
        help->ViewWillAppear(false);
        stack->LayoutContent();
        help->ViewDidAppear(false);
        return help;
    }
    void Advance(double seconds)
    {
        loop.AdvanceBy(seconds);
        loop.RunPending();
    }
    void Tap(CView* view)
    {
        // The middle is half the size, counted from 0, 0 in the view's own coordinates, then
        // converted to the window's, which SendTouch takes. Both touches land on one point, so the
        // gesture is a tap and not a swipe.
        const vCRect bounds = view->Bounds();
        const vCPoint at = view->ConvertTo(vCPoint { bounds.Width() / 2, bounds.Height() / 2 }, &window);
        window.SendTouch(TouchPhase::Began, at);
        window.SendTouch(TouchPhase::Ended, at);
    }
    // Taps a row and lets the flip end.
    void TapRow(CTableView* table, int32_t row)
    {
        // The row is scrolled into sight first because a table may have no cell for a row out of
        // view.
        table->ScrollToRow(IndexPath { 0, row }, ScrollPosition::Top, false);
        CTableViewCell* cell = table->CellForRow(IndexPath { 0, row });
        // A failed assertion leaves only this helper, not the calling test, so callers still check
        // for themselves which screen is on top.
        ASSERT_NE(cell, nullptr);
        Tap(cell);
        // The extra 0.1 s puts the clock past the end of the flip instead of exactly on it.
        Advance(CNavigationController::kFlipSeconds + 0.1);
    }
    std::vector<std::string> RowTexts(CTableView* table)
    {
        std::vector<std::string> texts;
        // A missing cell becomes "(none)", so it shows up as a difference in the compared lists
        // and not as a crash. The table is left scrolled to its last row.
        for (int32_t row = 0; row < table->NumberOfRows(0); ++row) {
            table->ScrollToRow(IndexPath { 0, row }, ScrollPosition::Top, false);
            CTableViewCell* cell = table->CellForRow(IndexPath { 0, row });
            texts.push_back(cell ? cell->TextLabel()->Text().ToUTF8() : "(none)");
        }
        return texts;
    }
    // The page name the top screen shows ("quickstart" for the quick-start page, "" for anything else).
    std::string TopPage()
    {
        // The help list itself, or no screen, fails both casts and gives the empty string.
        CViewController* top = stack->TopViewController();
        if (auto* page = dynamic_cast<PXiPhone_HelpPage*>(top))
            return page->pageName().ToUTF8();
        if (dynamic_cast<PXiPhone_HelpQuickstart*>(top))
            return "quickstart";
        return "";
    }
    std::vector<uitest::Report> Alerts() const
    {
        // Reports that are not alerts are left out here; tests that allow no report of either kind
        // look at sink.reports directly.
        std::vector<uitest::Report> out;
        for (const uitest::Report& report : sink.reports)
            if (report.alert)
                out.push_back(report);
        return out;
    }

    uitest::BundleApp app;
    uitest::RecordingHost sink;
    // The order of these members matters: the runtime is built on the loop and the window on the
    // runtime, and destruction runs the other way, with the stack going first.
    host::RunLoop loop { host::ClockMode::Manual };
    CViewRuntime runtime { loop };
    CViewWindow window { runtime };
    std::unique_ptr<CNavigationController> stack;
};

// The order is the row order, which the row numbers in the tests rely on: row 0 is Quick Start,
// row 4 Layers and row 9 About.
const std::vector<std::string> kShownTopics = { "Quick Start", "Painting", "Tools", "Colour", "Layers", "Tracing",
    "Gallery", "New Paintings", "Tips", "About" };

TEST_F(HelpScreens, TheRetiredTopicIsNeverShownHoweverOftenTheTableReloads)
{
    PXiPhone_HelpView* help = ShowHelp();
    CTableView* table = help->tvTable();
    ASSERT_NE(table, nullptr);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(sink.reports.empty()) << sink.reports.front().text;
    EXPECT_EQ(help->Title().ToUTF8(), "Help");
    EXPECT_FALSE(stack->IsBarHidden());
    // One pass would not do: a removal repeated at each reload could drop the retired entry first
    // and a real topic the next time.
    for (int reload = 0; reload < 3; ++reload) {
        SCOPED_TRACE(reload);
        table->ReloadData();
        EXPECT_EQ(RowTexts(table), kShownTopics);
    }
    // A second help screen shares the pooled list, already without the entry.
    stack.reset();
    PXiPhone_HelpView* again = ShowHelp();
    EXPECT_EQ(RowTexts(again->tvTable()), kShownTopics);
    CTableViewCell* cell = again->tvTable()->CellForRow(IndexPath { 0, 0 });
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Accessory(), CellAccessory::DisclosureIndicator);
    EXPECT_EQ(cell->ReuseIdentifier(), "HelpCell");
}

TEST_F(HelpScreens, ATappedTopicOpensItsPageWithTheContentLaidOut)
{
    struct Case {
        int32_t row;
        const char* page;
        bool hasPicture;
    };
    // Each push flips for 0.8 s on the clock, so a few rows stand for all of them (the next test loads
    // every page).
    const Case cases[] = {
        { 0, "quickstart", false },
        { 1, "PXiPhone_HelpPainting", true },
        { 4, "PXiPhone_HelpLayers", true }, // topic 113001
        { 9, "PXiPhone_HelpAbout", false },
    };
    PXiPhone_HelpView* help = ShowHelp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        TapRow(help->tvTable(), c.row);
        ASSERT_EQ(stack->Depth(), 2);
        EXPECT_EQ(TopPage(), c.page);
        // The tapped row must not stay selected once its page has been pushed.
        EXPECT_FALSE(help->tvTable()->SelectedRow().IsValid());
        // A top screen that is not a PXiPhone_HelpPage skips these checks; for it the name from
        // TopPage is the test.
        if (auto* page = dynamic_cast<PXiPhone_HelpPage*>(stack->TopViewController())) {
            ASSERT_NE(page->PageContent(), nullptr);
            const vCRect frame = page->PageContent()->Frame();
            // The scrollable area must equal the layout's frame, or part of the page would be out
            // of reach or blank space would follow it.
            EXPECT_EQ(page->scrollView()->ContentSize(), (vCPoint { frame.Width(), frame.Height() }));
            EXPECT_EQ(page->PageContent()->Superview(), page->scrollView()->ContentView());
            int32_t pictures = 0;
            for (int32_t i = 0; i < page->PageContent()->SubviewCount(); ++i) {
                auto* image = dynamic_cast<CImageView*>(page->PageContent()->SubviewAt(i));
                // Only direct subviews count, and an image view without an image adds nothing, so
                // a picture that failed to load makes the total 0 where 1 is expected.
                pictures += image && image->Image() ? 1 : 0;
            }
            EXPECT_EQ(pictures, c.hasPicture ? 1 : 0);
        }
        // Popping without animation puts the list back at once, ready for the next row's tap.
        ASSERT_TRUE(stack->Pop(NavigationAnimation::None));
    }
    EXPECT_TRUE(sink.reports.empty()) << sink.reports.front().text;
}

TEST_F(HelpScreens, EveryPageATopicOrTheToolbarNamesIsInTheBundle)
{
    std::vector<std::u16string> pages;
    // The ids exceed the largest int32_t, 2147483647, so the loop counts unsigned and the cast
    // wraps: 3000000380 becomes -1294966916.
    for (uint32_t id = 3000000380u; id <= 3000000399u; ++id) {
        if (const char16_t* page = PXiPhone_HelpView::TargetForTopic(static_cast<int32_t>(id)).page)
            pages.push_back(page);
    }
    if (const char16_t* page = PXiPhone_HelpView::TargetForTopic(113001).page)
        pages.push_back(page);
    for (int32_t tag = 0; tag < 300; ++tag) {
        if (const char16_t* page = PXiPhone_HelpQuickstart::PageForTag(tag))
            pages.push_back(page);
    }
    // Nine pages come from topics, eight in the range above plus 113001, and five from toolbar
    // tags. Names are not made unique: the Layers page is in the list twice, through topic 113001
    // and tag 105.
    EXPECT_EQ(pages.size(), 9u + 5u);
    for (const std::u16string& name : pages) {
        SCOPED_TRACE(vCString(name.c_str()).ToUTF8());
        CView* content = LoadHelpLayout(vCString(name.c_str()));
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->Frame().Width(), 1024);
        EXPECT_GT(content->SubviewCount(), 1);
        // The loaded layout is never put into a view tree here, so the test has to free it.
        PXDelete(content);
    }
}

TEST_F(HelpScreens, TopicIdsOutsideTheTableOpenNothing)
{
    struct Case {
        int32_t id;
        bool quickstart;
        const char16_t* page;
    };
    // The ids just past a known topic, such as 3000000396 after 3000000395, must give neither a
    // page nor the quick start. Quick start itself has a null page, so only the flag tells it from
    // an unknown id.
    const Case cases[] = {
        { 113001, false, u"PXiPhone_HelpLayers" },
        { static_cast<int32_t>(3000000387u), true, nullptr },
        { static_cast<int32_t>(3000000395u), false, u"PXiPhone_HelpTips" },
        { static_cast<int32_t>(3000000396u), false, nullptr },
        { static_cast<int32_t>(3000000386u), false, nullptr },
        { 113000, false, nullptr },
        { -1, false, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const PXiPhone_HelpView::TopicTarget target = PXiPhone_HelpView::TargetForTopic(c.id);
        EXPECT_EQ(target.quickstart, c.quickstart);
        // Null pages are compared as empty strings, so no string is built from a null pointer and
        // a mismatch prints readable names.
        EXPECT_EQ(target.page ? vCString(target.page).ToUTF8() : "", c.page ? vCString(c.page).ToUTF8() : "");
    }
}

TEST_F(HelpScreens, QuickstartToolbarTagsChooseThePage)
{
    struct Case {
        int32_t tag;
        const char* page; // "" opens nothing
    };
    const Case cases[] = {
        { 100, "PXiPhone_HelpGallery" },
        { 101, "" },
        { 102, "" },
        { 103, "" },
        { 104, "PXiPhone_HelpTrace" },
        { 105, "PXiPhone_HelpLayers" },
        { 200, "PXiPhone_HelpTools" },
        { 201, "PXiPhone_HelpColor" },
        { 202, "" },
    };
    PXiPhone_HelpView* help = ShowHelp();
    TapRow(help->tvTable(), 0);
    auto* quickstart = dynamic_cast<PXiPhone_HelpQuickstart*>(stack->TopViewController());
    ASSERT_NE(quickstart, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // The layout's own button where there is one, else a button with the tag.
        auto* button = dynamic_cast<CButton*>(quickstart->View()->ViewWithTag(c.tag));
        if (button) {
            Tap(button);
        } else {
            // The handler is called directly, which covers tags that no button in the layout
            // carries.
            CButton stray;
            stray.SetTag(c.tag);
            quickstart->doToolbarHelpPage(stray);
        }
        // Time passes even where nothing should open, so an unwanted push would have finished and
        // would show in the last check.
        Advance(CNavigationController::kFlipSeconds + 0.1);
        if (*c.page) {
            // A tag that maps to a page but has no button would pass through the stray one, so the
            // real button is required here.
            ASSERT_NE(button, nullptr) << "the toolbar has no button for this page";
            EXPECT_EQ(TopPage(), c.page);
            ASSERT_TRUE(stack->Pop(NavigationAnimation::None));
        }
        EXPECT_EQ(stack->TopViewController(), quickstart);
    }
}

TEST_F(HelpScreens, APageWithoutLayoutStaysEmpty)
{
    ShowHelp();
    auto made = std::make_unique<PXiPhone_HelpPage>(vCString(u"PXiPhone_HelpNoSuchPage"));
    PXiPhone_HelpPage* page = made.get();
    ASSERT_TRUE(stack->Push(std::move(made), NavigationAnimation::None));
    // The scroll view exists even without a layout; a missing page is empty and goes unreported.
    ASSERT_NE(page->scrollView(), nullptr);
    EXPECT_EQ(page->PageContent(), nullptr);
    EXPECT_EQ(page->scrollView()->ContentView()->SubviewCount(), 0);
    EXPECT_TRUE(sink.reports.empty());
}

TEST_F(HelpScreens, WebButtonsHandTheirAddressToTheOpenerOrTellWhyNot)
{
    struct Case {
        const char* button;
        const char* address;
    };
    const Case cases[] = {
        { "Forums", PXiPhone_HelpView::kForumsAddress },
        { "More Info", PXiPhone_HelpView::kMoreInfoAddress },
        { "Support", PXiPhone_HelpView::kSupportAddress },
    };
    // Looks exactly two levels down, at buttons inside the root's direct subviews, and returns
    // null if no title matches.
    auto buttonTitled = [](CView* root, const char* title) -> CButton* {
        for (int32_t i = 0; i < root->SubviewCount(); ++i) {
            CView* strip = root->SubviewAt(i);
            for (int32_t j = 0; j < strip->SubviewCount(); ++j) {
                auto* button = dynamic_cast<CButton*>(strip->SubviewAt(j));
                if (button && button->CurrentTitle().ToUTF8() == title)
                    return button;
            }
        }
        return nullptr;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        sink.reports.clear();
        // The window's records are not cleared between cases, so alerts are counted from here,
        // while the sink is emptied for each case.
        const size_t alertsBefore = window.AlertRecords().size();
        {
            // The opener is run with the address as its one argument.
            StandInOpener opener(0);
            CPlatformServices services(&window, opener.folder.Path());
            PXiPhone_HelpView* help = ShowHelp(&services);
            CButton* button = buttonTitled(help->View(), c.button);
            ASSERT_NE(button, nullptr);
            Tap(button);
            EXPECT_EQ(opener.Args(), std::vector<std::string> { c.address });
            EXPECT_TRUE(Alerts().empty());
            // The screen was given a pointer to the services, so the stack goes before they leave
            // scope.
            stack.reset();
        }
        {
            // No opener on the search path: an alert names it.
            TempDir empty;
            CPlatformServices services(&window, empty.Path());
            PXiPhone_HelpView* help = ShowHelp(&services);
            Tap(buttonTitled(help->View(), c.button));
            // The count was taken before the working opener ran, so exactly one more also shows
            // that the successful hand-over added no alert to the window.
            EXPECT_EQ(window.AlertRecords().size(), alertsBefore + 1);
            stack.reset();
        }
        {
            // Without the platform's services the button refuses with an alert.
            sink.reports.clear();
            PXiPhone_HelpView* help = ShowHelp(nullptr);
            Tap(buttonTitled(help->View(), c.button));
            // This refusal arrives at the sink and not through the window's records. The assertion
            // also guards the indexing below.
            ASSERT_EQ(Alerts().size(), 1u);
            EXPECT_EQ(Alerts()[0].code, kResultUnavailable);
            // The alert must contain the address, so the user can still open it by hand.
            EXPECT_NE(Alerts()[0].text.find(c.address), std::string::npos);
            stack.reset();
        }
    }
}

} // namespace
