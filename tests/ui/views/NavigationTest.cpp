/*
 * Drives a navigation stack through pushes and pops and checks which callbacks its screens get, in
 * what order and at what moment of the flip. The screens and the scene share one log, which the
 * tests empty between steps, so each comparison covers just the latest step. Time moves when a
 * test advances the scene's clock, which lets it look before, during and after a flip. The last
 * test leaves the stack out and reads pixels from the transition widget itself.
 */
#include <tests/ui/views/ViewScene.h>
#include <ui/views/CButton.h>
#include <ui/views/CLabel.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/ViewTransitions.h>

#include <foundation/ResultCode.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <widgets/CCoWidget.h>
#include <widgets/CTransitionWidget.h>

#include <memory>

namespace {

// A screen that writes its callbacks into a log as "<name>:<callback>".
class LogScreen : public CViewController {
public:
    LogScreen(std::vector<std::string>& log, const char16_t* name)
        : m_log(log)
        , m_name(vCString(name).ToUTF8())
    {
        SetTitle(name);
    }
    // Logging the deletion shows when the stack lets go of a screen, and in which order relative
    // to the other callbacks.
    ~LogScreen() override { m_log.push_back(m_name + ":deleted"); }
    void ViewWillAppear(bool) override { m_log.push_back(m_name + ":willAppear"); }
    void ViewDidAppear(bool) override { m_log.push_back(m_name + ":didAppear"); }
    void ViewWillDisappear(bool) override { m_log.push_back(m_name + ":willDisappear"); }
    void ViewDidDisappear(bool) override { m_log.push_back(m_name + ":didDisappear"); }
    void MotionEnded(Motion) override { m_log.push_back(m_name + ":shake"); }

private:
    // Written to even from the destructor, so the log has to outlive the screen.
    std::vector<std::string>& m_log;
    std::string m_name;
};

// A navigation stack with a root screen "A", filling the scene's window.
struct NavScene : ViewScene {
    NavScene()
        : nav(std::make_unique<LogScreen>(log, u"A"))
    {
        window.AddSubview(nav.View());
        nav.View()->SetFrame(window.Bounds());
        window.SetMotionHandler([this](Motion m) { nav.SendMotion(m); });
    }
    // This body runs before nav is destroyed, so the view is out of the window by the time its
    // owner goes.
    ~NavScene() { (void)nav.View()->TakeFromSuperview(); } // the stack owns its view, not the window
    std::unique_ptr<LogScreen> Screen(const char16_t* name) { return std::make_unique<LogScreen>(log, name); }
    // Swapping hands over the entries and leaves the log empty, so the next check sees nothing
    // old.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }
    // As a member of the derived scene it is destroyed before the base's log, which the remaining
    // screens still write to while they are deleted.
    CNavigationController nav;
};

// Looks at direct children only, not deeper in the tree.
bool HasTransitionWidget(CView* view)
{
    for (int32_t i = 0; i < view->GetChildCount(); ++i) {
        if (dynamic_cast<CTransitionWidget*>(view->GetChild(i)))
            return true;
    }
    return false;
}

} // namespace

TEST(Navigation, FlipPushAndPopSayTheirCallbacksInOrderOnTheClock)
{
    NavScene scene;
    ASSERT_TRUE(scene.nav.Push(scene.Screen(u"B"), NavigationAnimation::Flip));
    EXPECT_EQ(scene.Take(), (std::vector<std::string> { "A:willDisappear", "B:willAppear" }));
    EXPECT_TRUE(scene.nav.IsTransitioning());
    EXPECT_TRUE(HasTransitionWidget(scene.nav.View()));
    EXPECT_TRUE(scene.runtime.IsIgnoringInteraction());
    EXPECT_FALSE(scene.window.SendTouch(TouchPhase::Began, { 10, 100 })); // touches are off meanwhile
    EXPECT_FALSE(scene.nav.Push(scene.Screen(u"C"), NavigationAnimation::Flip)); // refused while flipping
    // The refused screen got no appearance callback; it was deleted along with the unique_ptr
    // passed to the call.
    EXPECT_EQ(scene.Take(), (std::vector<std::string> { "C:deleted" }));

    scene.Advance(CNavigationController::kFlipSeconds * 0.9);
    EXPECT_TRUE(scene.log.empty()); // not yet
    // 0.9 and 0.2 add up to 1.1 flip times, so this step crosses the end of the flip.
    scene.Advance(CNavigationController::kFlipSeconds * 0.2);
    EXPECT_EQ(scene.Take(), (std::vector<std::string> { "A:didDisappear", "B:didAppear" }));
    EXPECT_FALSE(HasTransitionWidget(scene.nav.View()));
    EXPECT_EQ(scene.runtime.IgnoreCount(), 0);
    EXPECT_EQ(scene.nav.TopViewController()->Title(), vCString(u"B"));

    ASSERT_TRUE(scene.nav.Pop(NavigationAnimation::Flip));
    EXPECT_EQ(scene.Take(), (std::vector<std::string> { "B:willDisappear", "A:willAppear" }));
    scene.Advance(CNavigationController::kFlipSeconds);
    // The popped screen lives through the whole flip and is deleted after both closing callbacks.
    EXPECT_EQ(scene.Take(), (std::vector<std::string> { "B:didDisappear", "A:didAppear", "B:deleted" }));
    EXPECT_FALSE(scene.nav.Pop(NavigationAnimation::Flip)); // only the root is left
}

TEST(Navigation, PopToRootTellsOnlyTheTopAndTheRoot)
{
    NavScene scene;
    ASSERT_TRUE(scene.nav.Push(scene.Screen(u"B"), NavigationAnimation::None));
    ASSERT_TRUE(scene.nav.Push(scene.Screen(u"C"), NavigationAnimation::None));
    (void)scene.Take();
    // B lies between C and the root and is never shown, so it gets no appear or disappear
    // callbacks, just its deletion, after C's.
    ASSERT_TRUE(scene.nav.PopToRoot(NavigationAnimation::Flip));
    scene.Advance(CNavigationController::kFlipSeconds);
    EXPECT_EQ(scene.Take(),
        (std::vector<std::string> {
            "C:willDisappear", "A:willAppear", "C:didDisappear", "A:didAppear", "C:deleted", "B:deleted" }));
    EXPECT_EQ(scene.nav.Depth(), 1);
    EXPECT_EQ(scene.nav.View()->Bounds(), scene.window.Bounds());
}

TEST(Navigation, BarShowsTitleBackAndButtonsOfTheTopScreen)
{
    NavScene scene;
    auto screen = scene.Screen(u"B");
    // Push takes over the unique_ptr, so a plain pointer is kept for the checks that follow.
    LogScreen* b = screen.get();
    CButton* edit = b->EditButton();
    b->SetRightBarButton(edit);
    ASSERT_TRUE(scene.nav.Push(std::move(screen), NavigationAnimation::None));
    EXPECT_EQ(scene.nav.BarTitle()->Text(), vCString(u"B"));
    EXPECT_FALSE(scene.nav.BackButton()->IsHidden());
    EXPECT_EQ(scene.nav.BackButton()->CurrentTitle(), vCString(u"A"));
    EXPECT_EQ(edit->Superview(), scene.nav.Bar());
    // The screen's top left corner, in window coordinates, sits right below the bar.
    EXPECT_EQ(b->View()->ConvertTo({ 0, 0 }, &scene.window).y, CNavigationController::kBarHeight);

    // The edit button toggles editing and its title.
    const vCPoint editPoint = edit->ConvertTo({ 5, 5 }, &scene.window);
    scene.Tap(editPoint);
    EXPECT_TRUE(b->IsEditing());
    EXPECT_EQ(edit->CurrentTitle(), vCString(u"Done"));

    // Hiding the bar gives the screen the whole height; the shortcut reaches the top screen.
    scene.nav.SetBarHidden(true);
    EXPECT_EQ(b->View()->ConvertTo({ 0, 0 }, &scene.window).y, 0);
    EXPECT_EQ(b->View()->Bounds().Height(), 480);
    scene.nav.SetBarHidden(false);
    (void)scene.Take();
    // The key reaches the screen as a motion: the window calls the scene's motion handler, which
    // passes it to the stack, and the stack to its top screen.
    EXPECT_TRUE(scene.window.SendKey('z', true, false));
    EXPECT_EQ(scene.Take(), (std::vector<std::string> { "B:shake" }));

    // The back button pops; the bar then shows the root without a back button or B's edit button.
    scene.Tap(scene.nav.BackButton()->ConvertTo({ 5, 5 }, &scene.window));
    // B is off the stack now and may be deleted, so b and edit are not used from here on.
    EXPECT_EQ(scene.nav.Depth(), 1);
    EXPECT_TRUE(scene.nav.BackButton()->IsHidden());
    EXPECT_EQ(scene.nav.Bar()->SubviewCount(), 2); // the title and the (hidden) back button
}

TEST(Navigation, FlipShowsTheBeforePageThenEdgeOnThenTheAfterPage)
{
    CWidget root;
    ASSERT_EQ(root.SetVisible(1, 0), kResultOK);
    ASSERT_EQ(root.SetSize(20, 10, 0), kResultOK);
    auto* before = PXNew<CCoWidget>();
    auto* after = PXNew<CCoWidget>();
    auto* transition = PXNew<CTransitionWidget>();
    // The casts give the list one element type, since the pointers are of two different classes.
    for (CWidget* w :
        { static_cast<CWidget*>(before), static_cast<CWidget*>(after), static_cast<CWidget*>(transition) }) {
        ASSERT_EQ(root.AddChild(w, 0), kResultOK);
        ASSERT_EQ(w->SetSize(20, 10, 0), kResultOK);
    }
    // The pages are plain red and plain blue, so a single pixel tells which one is showing.
    before->SetColour(0xFFFF0000u, 0);
    after->SetColour(0xFF0000FFu, 0);
    ASSERT_EQ(transition->SetSnapshot(before, CTransitionWidget::kBefore), kResultOK);
    ASSERT_EQ(transition->SetSnapshot(after, CTransitionWidget::kAfter), kResultOK);
    transition->renderer = &TransitionFlip;
    transition->rendererContext = 1;
    // Fetches the image anew on each call, so it reads what the latest SetProgress drew.
    auto pixel = [&](int32_t x, int32_t y) {
        CImNav nav(transition->GetImage());
        return nav.PixelRow(y)[x];
    };
    ASSERT_EQ(transition->SetProgress(0.0f, 0), kResultOK);
    EXPECT_EQ(pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixel(19, 9), 0xFFFF0000u);
    ASSERT_EQ(transition->SetProgress(0.5f, 0), kResultOK);
    EXPECT_EQ(pixel(10, 5), 0xFF000000u); // edge-on: nothing of either page
    ASSERT_EQ(transition->SetProgress(0.25f, 0), kResultOK);
    // A quarter of the way is a turn of 45 degrees, whose cosine is about 0.71: some 14 of the 20
    // columns are covered, leaving about 3 at either side. Column 0 is therefore background and
    // column 10 still the before page.
    EXPECT_EQ(pixel(0, 5), 0xFF000000u); // narrowed to about 71 % of the width, centred
    EXPECT_EQ(pixel(10, 5), 0xFFFF0000u);
    ASSERT_EQ(transition->SetProgress(1.0f, 0), kResultOK);
    EXPECT_EQ(pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(pixel(19, 9), 0xFF0000FFu);
}
