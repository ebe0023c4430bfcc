/*
 * Sends input, timer, heartbeat and message events into small widget trees and checks which hooks
 * run, in which order and with which coordinates. The hooks append entries to one shared log, and
 * the tests compare that log with the expected calls. An event enters at the root and passes down
 * through widgets whose message mask has its bit, with points made local on the way; a non-zero
 * result or a filled handled word ends the walk. The top modal, pointer capture and gesture target
 * are static, so they outlast a single dispatch. The fixture builds a fresh root and an empty log
 * for each test.
 */
#include <foundation/ResultCode.h>
#include <widgets/CWidget.h>

#include <foundation/vCMemory.h>
#include <foundation/vCString.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The log every test hook writes to: "<name>:<event>" entries in call order.
std::vector<std::string>& Log()
{
    // One log serves all tests in the process, so a test that dispatches more than once clears it
    // between steps to compare just the newest entries.
    static std::vector<std::string> log;
    return log;
}

std::string NameOf(CWidget* w)
{
    return w->GetName().ToUTF8();
}

// Passed to PointHook as its context pointer, so it has to stay alive as long as the hook may be
// called. The two fields are apart because a result and a handled word end a dispatch
// independently.
struct HookReply {
    int32_t result { 0 };
    bool take { false }; // write the widget's address into the handled word
};

// A null context means the neutral reply: the call is logged, the handled word stays as it was and
// 0 is returned, so the dispatch goes on to the next widget.
int32_t PointHook(void* context, CWidget* w, intptr_t* handled, vCPoint p)
{
    Log().push_back(NameOf(w) + ":" + std::to_string(p.x) + "," + std::to_string(p.y));
    auto* reply = static_cast<HookReply*>(context);
    if (reply && reply->take)
        *handled = reinterpret_cast<intptr_t>(w);
    return reply ? reply->result : 0;
}

// Leaves two entries per call, its own and the one from PointHook: a press at 2,2 on "knob" logs
// "knob:pointer0@2" and then "knob:2,2". The product with 0 keeps PointHook's logging and its
// write to the handled word but drops its result.
int32_t PointerHook(void* context, CWidget* w, intptr_t* handled, vCPoint p, int32_t phase)
{
    Log().push_back(NameOf(w) + ":pointer" + std::to_string(phase) + "@" + std::to_string(p.x));
    return PointHook(context, w, handled, p) * 0;
}

int32_t KeyHook(void*, CWidget* w, intptr_t*, int32_t key)
{
    Log().push_back(NameOf(w) + ":key" + std::to_string(key));
    return 0;
}

int32_t HeartbeatHook(void*, CWidget* w)
{
    Log().push_back(NameOf(w) + ":beat");
    return 0;
}

int32_t TimerHook(void*, CWidget* w, intptr_t*, intptr_t)
{
    Log().push_back(NameOf(w) + ":timer");
    return 0;
}

// The context here points to a plain int32_t, not a HookReply. Its value is the answer, read at
// the time of the call; 0 lets the message travel on.
int32_t MessageHook(void* context, CWidget* w, uint32_t id, PXMsgWord, PXMsgWord, PXMsgWord)
{
    Log().push_back(NameOf(w) + ":msg" + std::to_string(id));
    return context ? *static_cast<int32_t*>(context) : 0;
}

// Logs x of the point and y of the delta, so swapped arguments would show up in the text.
int32_t WheelHook(void*, CWidget* w, intptr_t*, vCPoint p, vCPoint delta)
{
    Log().push_back(NameOf(w) + ":wheel" + std::to_string(p.x) + "/" + std::to_string(delta.y));
    return 0;
}

// The context serves as a flag: non-null means claim the gesture, whatever it points to. The claim
// is made in phase 0 alone, so later phases reach the widget through the stored target and not
// through a new claim.
int32_t GestureHook(void* context, CWidget* w, intptr_t* handled, vCPoint, const CGestureData*, int32_t phase)
{
    Log().push_back(NameOf(w) + ":gesture" + std::to_string(phase));
    if (context && phase == 0)
        *handled = reinterpret_cast<intptr_t>(w);
    return 0;
}

// A visible widget with a name and a frame, hit-testable unless told otherwise.
CWidget* Add(CWidget* parent, const char* name, vCRect frame, uint32_t mask = 0xFFFFFFFFu, bool hittable = true)
{
    // The frame is in the parent's coordinates with right and bottom edges, and is split into
    // position and size: { 10, 10, 60, 60 } becomes a widget of 50 x 50 at 10, 10.
    CWidget* w = PXNew<CWidget>();
    vCString text;
    EXPECT_EQ(kResultOK, text.SetFromUTF8(name));
    w->SetName(text);
    EXPECT_EQ(kResultOK, w->SetPosition(frame.left, frame.top, 0));
    EXPECT_EQ(kResultOK, w->SetSize(frame.Width(), frame.Height(), 0));
    EXPECT_EQ(kResultOK, w->SetVisible(1, 0));
    // A new widget already has a bit set, so the mask is emptied first to end up as exactly the
    // one asked for. This happens before the widget has a parent, so no ancestor's mask changes.
    w->RemoveMessageMask(0xFFFFFFFFu);
    w->AddMessageMask(mask, 0);
    w->SetOpctFlag(hittable ? 1 : 0);
    // Joining the parent comes last. A child added later lies in front of its siblings, so the
    // order of Add calls decides the order of dispatch in the tests.
    if (parent) {
        EXPECT_EQ(kResultOK, parent->AddChild(w, 0));
    }
    return w;
}

// The root sits at 0, 0 and is 100 x 100, so points given to a dispatch are also root coordinates.
// Tests add their widgets below it and leave their release to the deletion of the root.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log().clear();
        root = Add(nullptr, "root", { 0, 0, 100, 100 });
    }
    void TearDown() override
    {
        PXDelete(root);
        // These slots are static and may still hold addresses from the tree just deleted. Left
        // alone, the next test would work with a widget that is gone, or with a main window hook
        // it never set.
        CWidget::SetTopModal(nullptr);
        CWidget::SetPointerCapture(nullptr);
        gWidgetMainWindowHook = nullptr;
    }
    CWidget* root { nullptr };
};

} // namespace

TEST_F(DispatchTest, DefaultMaskAdmitsOnlyMessagesAndBlocksChildren)
{
    CWidget fresh;
    EXPECT_EQ(fresh.GetMessageMask(), 128u);
    fresh.Hooks().SetPointerHook(PointerHook, nullptr);
    // The pointer hook adds 8 + 16 + 32 + 64 + 256 = 376 to the initial 128. Bits 2 and 4, which
    // the timer and the heartbeat need, stay clear.
    EXPECT_EQ(fresh.GetMessageMask(), 504u);

    // The button accepts everything and lies under the point 5, 5, but its panel has bit 128
    // alone, so neither the press nor the move gets down to it.
    CWidget* panel = Add(root, "panel", { 0, 0, 50, 50 }, 128);
    CWidget* button = Add(panel, "button", { 0, 0, 10, 10 });
    button->Hooks().SetLeftDownHook(PointHook, nullptr);
    button->Hooks().SetMouseMoveHook(PointHook, nullptr);
    // Otherwise the root would take the press itself through focus-on-click and the handled word
    // would not stay 0.
    root->SetOpctFlag(0);
    intptr_t handled = 0;
    EXPECT_EQ(kResultOK, root->DispatchLeftDown(&handled, { 5, 5 }));
    EXPECT_EQ(kResultOK, root->DispatchMouseMove(&handled, { 5, 5 }));
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(handled, 0);
}

TEST_F(DispatchTest, DeepHookWaitsForItsAncestorsBits)
{
    root->RemoveMessageMask(0xFFFFFFFFu);
    CWidget* panel = Add(root, "panel", { 10, 10, 60, 60 }, 0);
    CWidget* button = Add(panel, "button", { 5, 5, 20, 20 }, 0);
    button->Hooks().SetMouseMoveHook(PointHook, nullptr);
    // Setting the hook adds bit 8 to the button but not to the panel or the root, which is why the
    // first move below finds no way down.
    EXPECT_EQ(button->GetMessageMask(), 8u);
    intptr_t handled = 0;
    EXPECT_EQ(kResultOK, root->DispatchMouseMove(&handled, { 20, 20 }));
    EXPECT_TRUE(Log().empty());
    // The second argument of 1 carries the bit up through the ancestors, here the panel and the
    // root, and so opens the path.
    button->AddMessageMask(8, 1);
    EXPECT_EQ(root->GetMessageMask(), 8u);
    EXPECT_EQ(kResultOK, root->DispatchMouseMove(&handled, { 20, 20 }));
    // 20 - 10 for the panel and - 5 for the button leaves 5 on both axes.
    EXPECT_EQ(Log(), (std::vector<std::string> { "button:5,5" })); // local to the button
}

TEST_F(DispatchTest, HookTreeStopsAtAWidgetLackingTheBit)
{
    CWidget* panel = Add(root, "panel", { 0, 0, 50, 50 }, 128);
    CWidget* child = Add(panel, "child", { 0, 0, 10, 10 });
    // The panel lacks the heartbeat bit, so the walk ends there: the child has the bit but gets no
    // hook either.
    panel->Hooks().SetHookTree(CWidget::kHookHeartbeat, HeartbeatHook, nullptr, 0);
    EXPECT_EQ(child->Hooks().GetHook(CWidget::kHookHeartbeat), nullptr);
    EXPECT_EQ(panel->Hooks().GetHook(CWidget::kHookHeartbeat), nullptr);

    root->Hooks().SetHookTree(CWidget::kHookTimer, TimerHook, nullptr, 1); // skip self: only below
    EXPECT_EQ(root->Hooks().GetHook(CWidget::kHookTimer), nullptr);
    EXPECT_EQ(panel->Hooks().GetHook(CWidget::kHookTimer), nullptr); // panel lacks bit 2
    panel->AddMessageMask(2, 0);
    // The earlier call left nothing behind for the panel to pick up later, so the hook has to be
    // set again once the bit is there.
    root->Hooks().SetHookTree(CWidget::kHookTimer, TimerHook, nullptr, 1);
    EXPECT_NE(panel->Hooks().GetHook(CWidget::kHookTimer), nullptr);
    EXPECT_NE(child->Hooks().GetHook(CWidget::kHookTimer), nullptr);
}

TEST_F(DispatchTest, PressOnPlainWidgetReachesOnlyChildrenUnlessHitTestable)
{
    CWidget* panel = Add(root, "panel", { 0, 0, 50, 50 }, 0xFFFFFFFFu, false);
    panel->Hooks().SetLeftDownHook(PointHook, nullptr);
    CWidget* button = Add(panel, "button", { 20, 20, 30, 30 });
    button->Hooks().SetLeftDownHook(PointHook, nullptr);

    intptr_t handled = 0;
    EXPECT_EQ(kResultOK, root->DispatchLeftDown(&handled, { 5, 5 })); // on the panel only
    EXPECT_TRUE(Log().empty());
    // The panel is not hit-testable and the button starts at 20, 20, so the press falls to the
    // root, which takes it by focus-on-click without having a hook.
    EXPECT_EQ(handled, reinterpret_cast<intptr_t>(root));

    handled = 0;
    EXPECT_EQ(kResultOK, root->DispatchLeftDown(&handled, { 25, 25 }));
    EXPECT_EQ(Log(), (std::vector<std::string> { "button:5,5" }));
    // The button took the focus on click and the press, though its hook returned 0.
    EXPECT_EQ(handled, reinterpret_cast<intptr_t>(button));
    // A focus child is one step of the path, not its end: the root points to the panel, and the
    // panel leads on to the button.
    EXPECT_EQ(root->GetFocusChild(), panel);
    EXPECT_EQ(button->IsOnFocusPath(), 1);

    Log().clear();
    panel->SetOpctFlag(1);
    handled = 0;
    EXPECT_EQ(kResultOK, root->DispatchLeftDown(&handled, { 5, 5 }));
    EXPECT_EQ(Log(), (std::vector<std::string> { "panel:5,5" }));
    EXPECT_EQ(handled, reinterpret_cast<intptr_t>(panel));
    // A widget that holds the focus itself is its own focus child, which marks the end of the
    // path.
    EXPECT_EQ(panel->GetFocusChild(), panel);

    // Without focus-on-click the handled word is left to the hook.
    panel->SetFocsFlag(0);
    handled = 0;
    // Both flags have to be off. The panel's hook returns 0 and claims nothing, so the press goes
    // on to the root, which would still take it.
    root->SetFocsFlag(0);
    EXPECT_EQ(kResultOK, root->DispatchLeftDown(&handled, { 5, 5 }));
    EXPECT_EQ(handled, 0);
}

TEST_F(DispatchTest, PointerHookCapturesThePress)
{
    CWidget* knob = Add(root, "knob", { 10, 10, 20, 20 });
    knob->Hooks().SetPointerHook(PointerHook, nullptr);
    knob->Hooks().SetLeftDownHook(PointHook, nullptr); // the pointer hook wins
    intptr_t handled = 0;
    EXPECT_EQ(kResultOK, root->DispatchLeftDown(&handled, { 12, 12 }));
    EXPECT_EQ(CWidget::GetPointerCapture(), knob);
    // Both entries come from PointerHook, which calls PointHook itself. Had the left-down hook run
    // instead, "knob:2,2" would stand alone.
    EXPECT_EQ(Log(), (std::vector<std::string> { "knob:pointer0@2", "knob:2,2" }));
    Log().clear();
    EXPECT_EQ(knob->CallPointerHook(&handled, { -4, 3 }, 1), kResultOK);
    // Points for this call are already local and may lie outside the widget, as in a drag to the
    // left of it. The front entry is compared because PointHook adds a second one behind it.
    EXPECT_EQ(Log().front(), "knob:pointer1@-4");
    CWidget plain;
    // Without a pointer hook the call does nothing and still succeeds.
    EXPECT_EQ(plain.CallPointerHook(&handled, { 0, 0 }, 2), kResultOK);
}

TEST_F(DispatchTest, TopModalTakesMovesAndReleasesOutsideButNotPresses)
{
    CWidget* dialog = Add(root, "dialog", { 50, 50, 80, 80 });
    CWidget* inner = Add(dialog, "inner", { 0, 0, 30, 30 }, 0xFFFFFFFFu, false);
    (void)inner;
    dialog->Hooks().SetMouseMoveHook(PointHook, nullptr);
    dialog->Hooks().SetLeftUpHook(PointHook, nullptr);
    dialog->Hooks().SetLeftDownHook(PointHook, nullptr);
    CWidget::SetTopModal(dialog);

    intptr_t handled = 0;
    // The point 10, 10 is outside the dialog at 50, 50, and the modal still gets it in its own
    // coordinates: 10 - 50 = -40.
    EXPECT_EQ(kResultOK, root->DispatchMouseMove(&handled, { 10, 10 }));
    EXPECT_EQ(kResultOK, root->DispatchLeftUp(&handled, { 10, 20 }));
    EXPECT_EQ(kResultOK, root->DispatchLeftDown(&handled, { 10, 20 }));
    // Three events were sent and two are logged. The dialog has a left-down hook, so the missing
    // entry shows that an outside press was not passed to it.
    EXPECT_EQ(Log(), (std::vector<std::string> { "dialog:-40,-40", "dialog:-40,-30" }));

    CWidget::SetTopModal(nullptr);
    Log().clear();
    EXPECT_EQ(kResultOK, root->DispatchMouseMove(&handled, { 10, 10 }));
    EXPECT_TRUE(Log().empty());
}

TEST_F(DispatchTest, HeartbeatRunsBackToFrontAndOthersFrontToBack)
{
    CWidget* back = Add(root, "back", { 0, 0, 50, 50 });
    CWidget* front = Add(root, "front", { 0, 0, 50, 50 });
    // Both widgets cover the same area and return 0 without claiming anything, so the order in the
    // log depends on the walk alone.
    for (CWidget* w : { back, front }) {
        w->Hooks().SetHeartbeatHook(HeartbeatHook, nullptr);
        w->Hooks().SetTimerHook(TimerHook, nullptr);
        w->Hooks().SetMouseMoveHook(PointHook, nullptr);
    }
    EXPECT_EQ(kResultOK, root->DispatchHeartbeat());
    intptr_t handled = 0;
    EXPECT_EQ(kResultOK, root->DispatchTimer(&handled, 0));
    EXPECT_EQ(kResultOK, root->DispatchMouseMove(&handled, { 1, 1 }));
    EXPECT_EQ(Log(),
        (std::vector<std::string> { "back:beat", "front:beat", "front:timer", "back:timer", "front:1,1", "back:1,1" }));

    // A non-zero handled word after a child stops the walk.
    Log().clear();
    HookReply take { 0, true };
    front->Hooks().SetMouseMoveHook(PointHook, &take);
    handled = 0;
    EXPECT_EQ(kResultOK, root->DispatchMouseMove(&handled, { 1, 1 }));
    EXPECT_EQ(Log(), (std::vector<std::string> { "front:1,1" }));

    // The heartbeat stops once the application has no main window.
    Log().clear();
    gWidgetMainWindowHook = []() -> int32_t { return 0; };
    EXPECT_EQ(kResultOK, root->DispatchHeartbeat());
    // One beat is still logged: the main window is asked for after a child has had its turn, not
    // before the walk starts.
    EXPECT_EQ(Log(), (std::vector<std::string> { "back:beat" }));
}

TEST_F(DispatchTest, RemovingTheHeartbeatBitStopsTheSubtree)
{
    CWidget* panel = Add(root, "panel", { 0, 0, 50, 50 });
    CWidget* child = Add(panel, "child", { 0, 0, 10, 10 });
    child->Hooks().SetHeartbeatHook(HeartbeatHook, nullptr);
    EXPECT_EQ(kResultOK, root->DispatchHeartbeat());
    EXPECT_EQ(Log().size(), 1u);
    // The child keeps its own bit 4, as checked at the end, but is no longer reached because the
    // walk doesn't enter a panel without it. The log therefore stays at one entry.
    panel->RemoveMessageMask(4);
    EXPECT_EQ(kResultOK, root->DispatchHeartbeat());
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_NE(child->GetMessageMask() & 4u, 0u);
}

TEST_F(DispatchTest, MessagesReachTheParentBeforeItsChildren)
{
    CWidget* panel = Add(root, "panel", { 0, 0, 50, 50 });
    CWidget* a = Add(panel, "a", { 0, 0, 10, 10 });
    CWidget* b = Add(panel, "b", { 0, 0, 10, 10 });
    int32_t zero = 0;
    int32_t answer = 9;
    panel->Hooks().SetMessageHook(MessageHook, &zero);
    a->Hooks().SetMessageHook(MessageHook, &zero);
    b->Hooks().SetMessageHook(MessageHook, &answer);
    // The panel is asked first and answers 0, so its children follow from the front: "b" was added
    // last and answers 9, which ends the walk before "a" is asked.
    EXPECT_EQ(root->HandleMessage(5, 0, 0, 0), 9);
    EXPECT_EQ(Log(), (std::vector<std::string> { "panel:msg5", "b:msg5" })); // b is in front and answers

    Log().clear();
    // Now the panel itself answers, so its children are not asked at all.
    panel->Hooks().SetMessageHook(MessageHook, &answer);
    EXPECT_EQ(root->HandleMessage(6, 0, 0, 0), 9);
    EXPECT_EQ(Log(), (std::vector<std::string> { "panel:msg6" }));

    // An inactive panel shuts out its whole subtree: the hooks of the panel and "b" would both
    // answer 9, yet the result is 0.
    panel->SetActive(0);
    EXPECT_EQ(root->HandleMessage(7, 0, 0, 0), 0);
}

TEST_F(DispatchTest, KeysFollowTheFocusPath)
{
    CWidget* left = Add(root, "left", { 0, 0, 50, 50 });
    CWidget* right = Add(root, "right", { 50, 0, 100, 50 });
    for (CWidget* w : { root, left, right })
        w->Hooks().SetKeyDownHook(KeyHook, nullptr);
    intptr_t handled = 0;
    // Nothing has the focus yet, so the key goes to the root alone and neither child sees it.
    EXPECT_EQ(kResultOK, root->DispatchKeyDown(&handled, 13));
    EXPECT_EQ(Log(), (std::vector<std::string> { "root:key13" }));
    Log().clear();
    EXPECT_EQ(kResultOK, right->TakeFocus(0));
    EXPECT_EQ(kResultOK, root->DispatchKeyDown(&handled, 27));
    // The key starts at the focused widget and goes up to the root because the first hook returned
    // 0. "left" has a hook too but is not on the path.
    EXPECT_EQ(Log(), (std::vector<std::string> { "right:key27", "root:key27" }));
}

TEST_F(DispatchTest, WheelHookGetsThePointBeforeTheDelta)
{
    CWidget* pane = Add(root, "pane", { 10, 0, 60, 50 });
    pane->Hooks().SetWheelHook(WheelHook, nullptr);
    intptr_t handled = 0;
    // The dispatch takes the delta first and the point second, the reverse of the hook. The point
    // becomes local, 15 - 10 = 5, while the delta of -3 arrives unchanged.
    EXPECT_EQ(kResultOK, root->DispatchWheel(&handled, { 0, -3 }, { 15, 5 }));
    EXPECT_EQ(Log(), (std::vector<std::string> { "pane:wheel5/-3" }));
}

TEST_F(DispatchTest, GestureTargetTakesTheContinuation)
{
    CWidget* panel = Add(root, "panel", { 0, 0, 80, 80 });
    CWidget* canvas = Add(panel, "canvas", { 10, 10, 70, 70 });
    CWidget* other = Add(root, "other", { 80, 80, 100, 100 });
    int32_t take = 1;
    panel->Hooks().SetGestureHook(GestureHook, nullptr);
    canvas->Hooks().SetGestureHook(GestureHook, &take);
    other->Hooks().SetGestureHook(GestureHook, &take);
    CGestureData data;

    intptr_t handled = 0;
    EXPECT_EQ(kResultOK, root->DispatchGesture(&handled, { 20, 20 }, &data, 0));
    EXPECT_EQ(CWidget::GetGestureTarget(), canvas);
    // The point 90, 90 lies over "other", whose hook is ready to claim, but the later phases still
    // go to the canvas that took the start. The handled word is cleared each time so that an old
    // claim can't affect the next phase.
    for (int32_t phase : { 1, 2 }) {
        handled = 0;
        EXPECT_EQ(kResultOK, root->DispatchGesture(&handled, { 90, 90 }, &data, phase));
    }
    EXPECT_EQ(Log(), (std::vector<std::string> { "canvas:gesture0", "canvas:gesture1", "canvas:gesture2" }));

    // A start nobody takes leaves no target; the later phases reach nobody.
    Log().clear();
    // Without a context the hook claims nothing, so phase 0 goes on from the canvas to the panel,
    // which doesn't claim it either.
    canvas->Hooks().SetGestureHook(GestureHook, nullptr);
    handled = 0;
    EXPECT_EQ(kResultOK, root->DispatchGesture(&handled, { 20, 20 }, &data, 0));
    EXPECT_EQ(CWidget::GetGestureTarget(), nullptr);
    EXPECT_EQ(kResultOK, root->DispatchGesture(&handled, { 20, 20 }, &data, 1));
    EXPECT_EQ(Log(), (std::vector<std::string> { "canvas:gesture0", "panel:gesture0" }));
}

TEST_F(DispatchTest, HitSearchFindsTheFrontmostDeepestWidget)
{
    CWidget* back = Add(root, "back", { 0, 0, 60, 60 });
    CWidget* front = Add(root, "front", { 20, 20, 80, 80 }, 0xFFFFFFFFu, false);
    CWidget* deep = Add(front, "deep", { 0, 0, 10, 10 });
    CWidget* found = nullptr;
    // The point 25, 25 is 5, 5 inside "front" and so within "deep", which is found although its
    // parent is not hit-testable.
    EXPECT_EQ(kResultOK, root->FindWidgetAt(&found, { 25, 25 }));
    EXPECT_EQ(found, deep);
    found = nullptr;
    EXPECT_EQ(kResultOK, root->FindWidgetAt(&found, { 40, 40 })); // front is not hit-testable: back shows through
    EXPECT_EQ(found, back);
    EXPECT_EQ(root->ChildAtPoint({ 25, 25 }), deep);
    EXPECT_EQ(root->ChildAtPoint({ 40, 40 }), back);
    EXPECT_EQ(root->ChildAtPoint({ 90, 5 }), root);
    // The right edge is exclusive: a root 100 wide ends at x = 99, so x = 100 hits nothing, not
    // even the root.
    EXPECT_EQ(root->ChildAtPoint({ 100, 5 }), nullptr);
    // Hiding "deep" takes it out of the search, and the same point now falls through "front" to
    // "back", which reaches to 60, 60.
    ASSERT_EQ(kResultOK, deep->SetVisible(0, 0));
    EXPECT_EQ(root->ChildAtPoint({ 25, 25 }), back);
}

TEST_F(DispatchTest, FirstNonZeroResultEndsTheDispatch)
{
    CWidget* back = Add(root, "back", { 0, 0, 50, 50 });
    CWidget* front = Add(root, "front", { 0, 0, 50, 50 });
    // The result is 3 but the handled word is left alone, which shows that the result by itself
    // ends the dispatch.
    HookReply stop { 3, false };
    front->Hooks().SetRightDownHook(PointHook, &stop);
    back->Hooks().SetRightDownHook(PointHook, nullptr);
    root->Hooks().SetRightDownHook(PointHook, nullptr);
    intptr_t handled = 0;
    EXPECT_EQ(root->DispatchRightDown(&handled, { 1, 1 }), 3);
    // "back" and the root have hooks for this event as well; their absence from the log proves
    // that nothing ran after the 3 from "front".
    EXPECT_EQ(Log(), (std::vector<std::string> { "front:1,1" }));
}
