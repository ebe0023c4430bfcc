/*
 * Drives a window of views with made-up touches, keys and clock steps, and checks what the views
 * report back. Each test builds its own ViewScene, so no state passes from one test to the next.
 * Events, touches and scroll callbacks are appended as short strings to the scene's log, and
 * comparing that log with a whole list checks order as well as content. A test with several phases
 * clears the log between them, since it otherwise keeps growing. Control state is read straight
 * after each input, while animated positions need the scene's clock to be advanced first.
 */
#include <tests/ui/views/ViewScene.h>
#include <ui/views/CButton.h>
#include <ui/views/CImageView.h>
#include <ui/views/CPageControl.h>
#include <ui/views/CScrollView.h>
#include <ui/views/CSegmentedControl.h>
#include <ui/views/CSlider.h>
#include <ui/views/CTextField.h>

#include <foundation/ResultCode.h>
#include <host/HostKeys.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>

namespace {

// The switch compares whole values, so anything that is not exactly one of these constants comes
// out as "?". A new event needs a case here before a log can tell it apart.
const char* EventName(uint32_t event)
{
    switch (event) {
    case kControlTouchDown:
        return "down";
    case kControlTouchDragInside:
        return "in";
    case kControlTouchDragOutside:
        return "out";
    case kControlTouchDragEnter:
        return "enter";
    case kControlTouchDragExit:
        return "exit";
    case kControlTouchUpInside:
        return "up-in";
    case kControlTouchUpOutside:
        return "up-out";
    case kControlValueChanged:
        return "changed";
    case kControlEditingDidBegin:
        return "begin";
    case kControlEditingChanged:
        return "edit";
    case kControlEditingDidEnd:
        return "end";
    case kControlEditingDidEndOnExit:
        return "exit-edit";
    default:
        return "?";
    }
}

// Logs every event of control into the scene's log.
void Record(ViewScene& scene, CControl& control)
{
    // The all-ones mask subscribes to every event bit. The action holds the scene by reference, so
    // the control must not send events after the scene is gone.
    control.AddAction(0xFFFFFFFFu, [&scene](CControl&, uint32_t event) { scene.log.push_back(EventName(event)); });
}

// A view that records the touches it is given, in its own space.
class TouchLog : public CView {
public:
    explicit TouchLog(std::vector<std::string>* log = nullptr)
        : m_log(log)
    {
    }
    // Overriding both calls without handing them to the base class stops the touch here; it climbs
    // no further up the superviews.
    void TouchesBegan(vCPoint p) override { Note("began", p); }
    void TouchesEnded(vCPoint p) override { Note("ended", p); }

private:
    // Writes entries such as "began@35,45". The expected strings rely on whole-number coordinates.
    void Note(const char* what, vCPoint p)
    {
        if (m_log)
            m_log->push_back(std::string(what) + "@" + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    std::vector<std::string>* m_log;
};

} // namespace

TEST(Views, HitTestFindsTheFrontmostDeepestViewThatTakesTouches)
{
    ViewScene scene;
    CView* back = scene.Add<CView>(MakeRect(0, 0, 200, 200));
    // The frame is in back's space, but back starts at 0,0, so inner covers 50 to 150 in the
    // window as well. Its top right quarter lies under front.
    CView* inner = scene.Add<CView>(MakeRect(50, 50, 100, 100), back);
    CView* front = scene.Add<CView>(MakeRect(100, 0, 100, 100)); // added last: in front of back
    CView* hidden = scene.Add<CView>(MakeRect(0, 150, 40, 40));
    CView* clear = scene.Add<CView>(MakeRect(40, 150, 40, 40));
    CView* inert = scene.Add<CView>(MakeRect(80, 150, 40, 40));
    // These three views lie over back, and each is ruled out by a different property, so a press
    // on any of them must fall through to back.
    hidden->SetHidden(true);
    clear->SetAlpha(0.0f);
    inert->SetUserInteractionEnabled(false);
    // Two views share the tag, so the result depends on the order of the search and on where it
    // starts.
    inner->SetTag(7);
    front->SetTag(7);
    struct Case {
        vCPoint point;
        CView* expected;
    };
    // The last two points mark the limits: inside the window but on no subview gives the window
    // itself, and outside the window gives null.
    const Case cases[] = {
        { { 10, 10 }, back },
        { { 60, 60 }, inner },
        { { 120, 60 }, front }, // front covers inner there
        { { 160, 160 }, back },
        { { 10, 160 }, back }, // through the hidden view
        { { 50, 160 }, back }, // through the transparent one
        { { 90, 160 }, back }, // through the one that takes no touches
        { { 250, 300 }, &scene.window },
        { { -1, 10 }, nullptr },
    };
    for (const Case& c : cases)
        EXPECT_EQ(scene.window.HitTestView(c.point), c.expected) << c.point.x << "," << c.point.y;
    // The tag search goes depth first, front to back: front (a sibling in front of back) first.
    EXPECT_EQ(scene.window.ViewWithTag(7), front);
    // The search stays within back's own subtree, where front does not occur.
    EXPECT_EQ(back->ViewWithTag(7), inner);
    EXPECT_EQ(scene.window.ViewWithTag(99), nullptr);
}

TEST(Views, AViewThatPassesEmptyTouchesTakesOnlyWhatItsSubviewsTake)
{
    ViewScene scene;
    CView* screen = scene.Add<CView>(MakeRect(0, 0, 320, 480));
    // The bar fills y 436 to 480 of the screen, so y 450 lands on it and y 100 on bare screen.
    CView* bar = scene.Add<CView>(MakeRect(0, 436, 320, 44), screen);
    screen->SetPassesEmptyTouches(true);
    EXPECT_EQ(scene.window.HitTestView({ 100, 100 }), &scene.window);
    EXPECT_EQ(scene.window.HitTest({ 100, 100 }), 0); // in a backdrop the press goes on to the canvas
    EXPECT_EQ(scene.window.HitTestView({ 100, 450 }), bar);
    EXPECT_EQ(scene.window.HitTest({ 100, 450 }), 1);
    // With the flag off, the same point stops at the screen, so the fall-through above came from
    // the flag and not from the layout.
    screen->SetPassesEmptyTouches(false);
    EXPECT_EQ(scene.window.HitTestView({ 100, 100 }), screen);
}

TEST(Views, UnhandledTouchesGoToTheSuperviewInItsSpace)
{
    ViewScene scene;
    auto* receiver = PXNew<TouchLog>(&scene.log);
    receiver->SetFrame(MakeRect(10, 20, 200, 200));
    scene.window.AddSubview(receiver);
    scene.Add<CView>(MakeRect(30, 40, 50, 50), receiver); // a plain view passes its touches on
    // The tap is 5,5 inside the plain child. The receiver starts at 10,20, so in its space the
    // point is 45 - 10 = 35 and 65 - 20 = 45.
    scene.Tap({ 45, 65 });
    EXPECT_EQ(scene.log, (std::vector<std::string> { "began@35,45", "ended@35,45" }));
}

TEST(Views, ButtonSendsTouchEventsByWhereTheFingerIs)
{
    ViewScene scene;
    CButton* button = scene.Add<CButton>(MakeRect(100, 100, 60, 40));
    Record(scene, *button);
    // The button spans x 100 to 160. The points give "down", then "in", then "exit" and "out" at x
    // 300, then "enter" and "in" on return, and the lift at the last point gives "up-in". A move
    // that crosses the edge reports the crossing before the drag itself.
    scene.Touch({ { 110, 110 }, { 120, 115 }, { 300, 115 }, { 130, 120 } });
    EXPECT_EQ(scene.log, (std::vector<std::string> { "down", "in", "exit", "out", "enter", "in", "up-in" }));
    EXPECT_FALSE(button->IsHighlighted());

    scene.log.clear();
    scene.Touch({ { 110, 110 }, { 300, 300 } });
    EXPECT_EQ(scene.log, (std::vector<std::string> { "down", "exit", "out", "up-out" }));

    // Inside the slop around the bounds still counts as inside.
    scene.log.clear();
    // The right edge is at x 160, so this point is one short of 160 + kTrackSlop. No "exit" may
    // appear in the log.
    scene.Touch({ { 110, 110 }, { 100 + 60 + CControl::kTrackSlop - 1, 110 } });
    EXPECT_EQ(scene.log, (std::vector<std::string> { "down", "in", "up-in" }));

    // A disabled button takes the touch but sends nothing.
    scene.log.clear();
    button->SetEnabled(false);
    scene.Tap({ 110, 110 });
    EXPECT_TRUE(scene.log.empty());
    // An empty log does not show that the touch has ended; the window must also have let go of its
    // target.
    EXPECT_EQ(scene.window.TouchTarget(), nullptr);
}

TEST(Views, ButtonLooksFallBackToTheNormalState)
{
    ViewScene scene;
    CButton* button = scene.Add<CButton>(MakeRect(0, 0, 60, 40));
    // Both images have the same size and no content of note, because the checks below compare the
    // shared pointers and not the pixels.
    ViewImage normal = AdoptViewImage(PXNew<CImage>(4, 4));
    ViewImage pressed = AdoptViewImage(PXNew<CImage>(4, 4));
    button->SetTitle(u"Undo", ControlState::Normal);
    button->SetImage(normal, ControlState::Normal);
    button->SetImage(pressed, ControlState::Highlighted);
    EXPECT_EQ(button->CurrentImage(), normal);
    // Only the first half of a press is sent, which holds the button highlighted while its looks
    // are read. The Ended below must follow to bring it back to normal.
    scene.window.SendTouch(TouchPhase::Began, { 5, 5 });
    EXPECT_EQ(button->CurrentImage(), pressed);
    EXPECT_EQ(button->CurrentTitle(), vCString(u"Undo")); // no highlighted title: the normal one
    scene.window.SendTouch(TouchPhase::Ended, { 5, 5 });
    EXPECT_EQ(button->CurrentImage(), normal);
    button->SetEnabled(false);
    EXPECT_EQ(button->State(), ControlState::Disabled);
    EXPECT_EQ(button->CurrentImage(), normal);
}

TEST(Views, ValueControlsFollowTheFinger)
{
    ViewScene scene;
    // A width of 101 has 100 steps between its first and last point, so with the range 0 to 100 a
    // touch at x gives the value x.
    CSlider* slider = scene.Add<CSlider>(MakeRect(0, 0, 101, 20));
    slider->SetRange(0.0f, 100.0f);
    Record(scene, *slider);
    // The press at 50 already changes the value, hence "changed" right after "down". The move to
    // 50,12 keeps x and logs only "in"; the move to 75 logs "in" and then "changed".
    scene.Touch({ { 50, 10 }, { 50, 12 }, { 75, 10 } });
    EXPECT_EQ(slider->Value(), 75.0f);
    EXPECT_EQ(scene.log, (std::vector<std::string> { "down", "changed", "in", "in", "changed", "up-in" }));
    scene.log.clear();
    slider->SetContinuous(false);
    // The value passes through several positions, one of them far past the right end, yet a slider
    // that is not continuous reports a single change for the whole drag.
    scene.Touch({ { 10, 10 }, { 500, 10 }, { 20, 10 } });
    EXPECT_EQ(slider->Value(), 20.0f);
    EXPECT_EQ(std::count(scene.log.begin(), scene.log.end(), "changed"), 1);

    CSegmentedControl* segments = scene.Add<CSegmentedControl>(MakeRect(0, 100, 90, 30));
    segments->SetSegments({ vCString(u"Fit"), vCString(u"Fill"), vCString(u"Stretch") });
    int changes = 0;
    segments->AddAction(kControlValueChanged, [&changes](CControl&, uint32_t) { ++changes; });
    // Three segments share 90 points, 30 each, so x 65 falls in the third, which has index 2.
    scene.Tap({ 65, 110 });
    scene.Tap({ 65, 110 }); // the same segment again: no change
    EXPECT_EQ(segments->SelectedSegment(), 2);
    EXPECT_EQ(changes, 1);

    CPageControl* pages = scene.Add<CPageControl>(MakeRect(0, 200, 100, 20));
    pages->SetNumberOfPages(3);
    int moves = 0;
    pages->AddAction(kControlValueChanged, [&moves](CControl&, uint32_t) { ++moves; });
    // A tap near the left edge goes back and one near the right edge goes on. Of the four taps
    // only the middle two move the page, 0 to 1 to 2, and only those send a change.
    scene.Tap({ 10, 210 }); // previous page of the first: nothing
    scene.Tap({ 90, 210 });
    scene.Tap({ 90, 210 });
    scene.Tap({ 90, 210 }); // past the last: nothing
    EXPECT_EQ(pages->CurrentPage(), 2);
    EXPECT_EQ(moves, 2);
    pages->SetHidesForSinglePage(true);
    pages->SetNumberOfPages(1);
    EXPECT_TRUE(pages->IsHidden());
}

namespace {

// Turns the delegate calls into log entries. Unlike TouchLog it does not check the pointer, so a
// log must be given.
struct ScrollLog : CScrollViewDelegate {
    std::vector<std::string>* log;
    explicit ScrollLog(std::vector<std::string>* l)
        : log(l)
    {
    }
    void ScrollViewWillBeginDragging(CScrollView&) override { log->push_back("drag"); }
    void ScrollViewDidEndDragging(CScrollView&, bool decelerate) override
    {
        // The plus sign marks a release after which the view goes on moving by itself, so a
        // "settled@" entry should follow.
        log->push_back(decelerate ? "released+" : "released");
    }
    void ScrollViewDidEndDecelerating(CScrollView& view) override
    {
        log->push_back("settled@" + std::to_string(view.ContentOffset().x));
    }
    void ScrollViewDidEndScrollingAnimation(CScrollView&) override { log->push_back("animated"); }
};

} // namespace

TEST(Views, PagedScrollViewSettlesOnTheNearestPageOnTheClock)
{
    ViewScene scene;
    CScrollView* scroll = scene.Add<CScrollView>(MakeRect(0, 0, 100, 100));
    ScrollLog delegate(&scene.log);
    scroll->SetDelegate(&delegate);
    scroll->SetContentSize({ 300, 100 });
    scroll->SetPagingEnabled(true);
    scene.Add<CView>(MakeRect(0, 0, 300, 100), scroll->ContentView()); // the pages: touches pass through
    scene.Touch({ { 90, 50 }, { 85, 50 }, { 30, 50 } }); // a 5-point move is no drag yet
    // The offset takes its final value at release, while the content's shown frame travels there
    // with the clock. Code that needs the visible position must read ShownFrame.
    EXPECT_EQ(scroll->ContentOffset().x, 100); // 60 dragged: the nearest page is the second
    EXPECT_EQ(scene.log, (std::vector<std::string> { "drag", "released+" }));
    scene.Advance(CScrollView::kSettleSeconds / 2);
    EXPECT_GT(scroll->ContentView()->ShownFrame().left, -100); // still moving there
    // One and a half settle times have now passed in all, so the move must be over.
    scene.Advance(CScrollView::kSettleSeconds);
    EXPECT_EQ(scroll->ContentView()->ShownFrame().left, -100);
    EXPECT_EQ(scene.log.back(), "settled@100");

    // Dragging past the end stays at the end; scrolling a rectangle into view moves the least.
    scene.Touch({ { 90, 50 }, { -400, 50 } });
    scene.Advance(1.0);
    // The drag of 490 points from offset 100 would reach 590, but content 300 wide in a view 100
    // wide allows at most 300 - 100 = 200.
    EXPECT_EQ(scroll->ContentOffset().x, 200);
    // The view shows 200 to 300 and the rectangle starts at 50, so the least move puts its left
    // edge at the view's left edge.
    scroll->ScrollRectToVisible(MakeRect(50, 0, 20, 20), false);
    EXPECT_EQ(scroll->ContentOffset().x, 50);
    // From offset 50 the view shows 50 to 150, which already holds 60 to 80.
    scroll->ScrollRectToVisible(MakeRect(60, 0, 20, 20), true);
    EXPECT_EQ(scroll->ContentOffset().x, 50); // already shown: no move
}

TEST(Views, TextFieldEditsWhileFirstResponderAndEndsOnReturn)
{
    ViewScene scene;
    CTextField* field = scene.Add<CTextField>(MakeRect(0, 0, 200, 30));
    Record(scene, *field);
    EXPECT_FALSE(scene.window.SendText(u"x")); // no first responder yet
    scene.Tap({ 10, 10 });
    EXPECT_EQ(scene.window.FirstResponder(), field);
    EXPECT_TRUE(scene.window.SendText(u"Sky"));
    EXPECT_TRUE(scene.window.SendKey(host::keys::kBackspace, false, false));
    EXPECT_EQ(field->Text(), vCString(u"Sk"));
    // The callback reads this variable by reference, so changing it later changes the answer
    // without setting a new callback.
    bool allow = false;
    field->SetShouldReturn([&allow](CTextField&) { return allow; });
    // The result says that the key was taken, not that editing ended, so it is true for a refused
    // return as well.
    EXPECT_TRUE(scene.window.SendKey(host::keys::kReturn, false, false));
    EXPECT_TRUE(field->IsEditing()); // refused: still editing
    allow = true;
    EXPECT_TRUE(scene.window.SendKey(host::keys::kReturn, false, false));
    EXPECT_FALSE(field->IsEditing());
    EXPECT_EQ(scene.window.FirstResponder(), nullptr);
    // "begin" comes before the finger lifts. "Sky" arrives as one "edit" and the backspace as the
    // second, the refused return logs nothing, and the accepted one gives "exit-edit" before
    // "end".
    EXPECT_EQ(scene.log, (std::vector<std::string> { "down", "begin", "up-in", "edit", "edit", "exit-edit", "end" }));
}

TEST(Views, ShortcutKeysAreTheShakes)
{
    ViewScene scene;
    std::vector<Motion> motions;
    scene.window.SetMotionHandler([&motions](Motion m) { motions.push_back(m); });
    // A key that becomes a motion counts as handled, so SendKey returns true. The flags matter:
    // without the first one, the same letter below yields no motion.
    EXPECT_TRUE(scene.window.SendKey('z', true, false));
    EXPECT_TRUE(scene.window.SendKey('Z', true, true));
    EXPECT_FALSE(scene.window.SendKey('z', false, false)); // a plain z with no text field: nobody
    EXPECT_EQ(motions, (std::vector<Motion> { Motion::ShakeUndo, Motion::ShakeRedo }));
}

TEST(Views, AnImageShownByAViewOutlivesItsMaker)
{
    ViewScene scene;
    CImageView* view = scene.Add<CImageView>(MakeRect(0, 0, 4, 4));
    {
        ViewImage image = AdoptViewImage(PXNew<CImage>(2, 2));
        // The navigator works on a bare pointer and holds no share. It is declared after the
        // image, so it goes first when the block ends.
        CImNav nav(image.get());
        ASSERT_TRUE(nav.IsLocked());
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x)
                nav.PixelRow(y)[x] = 0xFF00FF00u;
        view->SetImage(image);
    } // the maker lets go: the view's share keeps the pixels
    CImage target(4, 4);
    ASSERT_EQ(view->Draw(MakeRect(0, 0, 4, 4), &target, 255), kResultOK);
    CImNav out(&target);
    EXPECT_EQ(out.PixelRow(3)[3], 0xFF00FF00u); // scaled 2 x 2 to 4 x 4
    // A weak pointer watches the image without adding a share; a shared copy here would keep it
    // alive and the last check would fail.
    std::weak_ptr<CImage> watch = view->Image();
    view->RemoveFromSuperview();
    EXPECT_TRUE(watch.expired()); // and the last share frees it
}
