/*
 * Drives input through backdrops and checks where it arrives: the modal stack, pointer capture,
 * focus notices, cursors and pointer tracking. A test installs hooks that write to a Log,
 * dispatches an event on one backdrop and then reads which log changed and with what point.
 * OffsetHost gives a view a place on the screen, so points can be carried from one backdrop to
 * another. The modal stack, the pointer capture, the main backdrop and the widget destroy hook are
 * shared by the whole process, so tests that set them put them back before they end.
 */
#include <foundation/ResultCode.h>
#include <widgets/CBackdrop.h>

#include <foundation/vCMemory.h>
#include <foundation/vCString.h>
#include <widgets/CCoWidget.h>

#include <tests/support/StandInApp.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Records broadcasts so that focus notices can be checked.
class BroadcastApp : public StandInApp {
public:
    // Keeps the id and the word after it, which the focus tests compare with widget addresses; the
    // last two words are dropped.
    int32_t BroadcastMessage(uint32_t id, PXMsgWord sender, PXMsgWord, PXMsgWord) override
    {
        messages.emplace_back(id, sender);
        return 0;
    }

    // Kept in order of arrival, so a test can require the loss of focus to come before the gain.
    std::vector<std::pair<uint32_t, PXMsgWord>> messages;
};

// A window whose view lies at (dx, dy) on the screen.
class OffsetHost : public CBackdropHost {
public:
    // The offset is the screen position of the view's top left corner: with (100, 50) the view
    // point (40, 20) is the screen point (140, 70).
    OffsetHost(float dx, float dy)
        : m_dx(dx)
        , m_dy(dy)
    {
    }
    // Screen to view subtracts the offset, so for a host at (130, 60) the screen point (140, 70)
    // becomes (10, 10).
    void ConvertPointFromScreen(float& x, float& y) override
    {
        x -= m_dx;
        y -= m_dy;
    }
    // The exact inverse of ConvertPointFromScreen; a pair that did not cancel out would shift
    // points passed between two backdrops.
    void ConvertPointToScreen(float& x, float& y) override
    {
        x += m_dx;
        y += m_dy;
    }
    void InvalidateViewRect(float, float, float, float) override { }
    void Show(int32_t) override { }
    vCPoint GetPointerPosition() override { return pointer; }
    // In screen coordinates, not view coordinates: a test adds the host's offset to the spot it
    // wants to point at.
    vCPoint pointer { 0, 0 };

private:
    float m_dx;
    float m_dy;
};

// What the hooks saw.
struct Log {
    std::vector<uint32_t> messages;
    // Filled by both MessageHook and PointerHook. Indexes match messages or phases as long as one
    // Log serves just one of these hooks.
    std::vector<vCPoint> points;
    // 0 is a press, 1 a move and 2 a release, as the capture test shows.
    std::vector<int32_t> phases;
    int32_t keys { 0 };
    int32_t heartbeats { 0 };
    // What PointerHook returns for a release; a non-zero value lets a test stop the press that
    // ended the drag.
    int32_t releaseResult { 0 };
};

// Stores the id and the point at the same index. The point travels packed in the fifth parameter,
// and each message is unpacked that way, so the entry means something just for messages that carry
// a point.
int32_t MessageHook(void* context, CWidget*, uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord)
{
    auto* log = static_cast<Log*>(context);
    log->messages.push_back(id);
    log->points.push_back(CBackdrop::UnpackPoint(data));
    return 0;
}

// Counts the key and leaves the handled word alone; the zero result lets the dispatch report
// kResultOK.
int32_t KeyHook(void* context, CWidget*, intptr_t*, int32_t)
{
    ++static_cast<Log*>(context)->keys;
    return 0;
}

int32_t HeartbeatHook(void* context, CWidget*)
{
    ++static_cast<Log*>(context)->heartbeats;
    return 0;
}

// Claims a press through the handled word and leaves that word untouched for moves and releases.
// The result is zero except for a release, which returns whatever the test put into releaseResult.
int32_t PointerHook(void* context, CWidget*, intptr_t* handled, vCPoint point, int32_t phase)
{
    auto* log = static_cast<Log*>(context);
    log->points.push_back(point);
    log->phases.push_back(phase);
    if (phase == 0)
        *handled = 1;
    return phase == 2 ? log->releaseResult : 0;
}

// A failed ASSERT leaves this helper but not the test that called it.
void Prepare(CBackdrop& b, int32_t w, int32_t h)
{
    ASSERT_EQ(b.SetSize(w, h, 0), 0);
}

// Returns a sized, visible child already added to the parent. EXPECT is used because ASSERT needs
// a function that returns void. The pointer is dead once the child has been removed with
// RemoveChild, as the destruction tests rely on.
CWidget* AddChildAt(CWidget& parent, int32_t x, int32_t y, int32_t w, int32_t h)
{
    CWidget* child = PXNew<CWidget>();
    EXPECT_EQ(kResultOK, child->SetPosition(x, y, 0));
    EXPECT_EQ(kResultOK, child->SetSize(w, h, 0));
    EXPECT_EQ(kResultOK, child->SetVisible(1, 0));
    child->SetOpctFlag(1);
    child->AddMessageMask(0xFFFFFFFF, 0);
    EXPECT_EQ(kResultOK, parent.AddChild(child, 0));
    return child;
}

// Empties the process-wide stack between tests; each backdrop pops its own entry.
void ClearModals()
{
    // The top backdrop pops its own topmost entry, so each pass shortens the stack by one and the
    // loop ends. Popping through a backdrop without an entry would remove nothing and loop
    // forever.
    while (CBackdrop* top = CBackdrop::GetTopModalBackdrop())
        top->PopModal();
}

} // namespace

TEST(BackdropInput, ModalStackRoutesToTheTopUntilPopped)
{
    CBackdrop main, first, second;
    Log mainLog, firstLog, secondLog;
    for (CBackdrop* b : { &main, &first, &second })
        Prepare(*b, 20, 20);
    main.Hooks().SetKeyDownHook(&KeyHook, &mainLog);
    first.Hooks().SetKeyDownHook(&KeyHook, &firstLog);
    second.Hooks().SetKeyDownHook(&KeyHook, &secondLog);

    main.PopModal(); // empty: nothing happens
    EXPECT_EQ(CBackdrop::GetModalCount(), 0);
    ASSERT_EQ(main.PushModal(&first), kResultOK);
    ASSERT_EQ(main.PushModal(&second), kResultOK);
    EXPECT_EQ(CBackdrop::GetTopModalBackdrop(), &second);
    // The widget layer has its own view of the top modal, which must agree with the backdrop's.
    EXPECT_EQ(CWidget::GetTopModal(), &second);

    intptr_t handled = 0;
    // Two keys sent to two different backdrops both end at second, so its count is 2 while the
    // other logs stay at 0.
    EXPECT_EQ(kResultOK, main.DispatchKeyDown(&handled, 'a'));
    EXPECT_EQ(kResultOK, first.DispatchKeyDown(&handled, 'a'));
    EXPECT_EQ(secondLog.keys, 2);
    // The top modal's own events go into its own tree.
    EXPECT_EQ(kResultOK, second.DispatchKeyDown(&handled, 'a'));
    EXPECT_EQ(secondLog.keys, 3);
    EXPECT_EQ(firstLog.keys + mainLog.keys, 0);

    second.PopModal();
    EXPECT_EQ(kResultOK, main.DispatchKeyDown(&handled, 'a'));
    EXPECT_EQ(firstLog.keys, 1);
    // A backdrop that is not on the stack pops nothing: the open modal stays open.
    main.PopModal();
    EXPECT_EQ(CBackdrop::GetTopModalBackdrop(), &first);
    EXPECT_EQ(kResultOK, main.DispatchKeyDown(&handled, 'a'));
    EXPECT_EQ(firstLog.keys, 2);
    first.PopModal();
    // With the stack empty, main handles its own keys again.
    EXPECT_EQ(kResultOK, main.DispatchKeyDown(&handled, 'a'));
    EXPECT_EQ(mainLog.keys, 1);
    EXPECT_EQ(CWidget::GetTopModal(), nullptr);
}

// The stack, bottom to top, goes from (first, second) to (second), then (second, first, first),
// (second, first), (second) and empty.
TEST(BackdropInput, PopModalRemovesOnlyTheCallersOwnEntry)
{
    CBackdrop main, first, second;
    Log mainLog, secondLog;
    for (CBackdrop* b : { &main, &first, &second })
        Prepare(*b, 20, 20);
    main.Hooks().SetKeyDownHook(&KeyHook, &mainLog);
    second.Hooks().SetKeyDownHook(&KeyHook, &secondLog);
    ASSERT_EQ(main.PushModal(&first), kResultOK);
    ASSERT_EQ(main.PushModal(&second), kResultOK);

    // The backdrop under the top leaves; the top keeps the events.
    first.PopModal();
    EXPECT_EQ(CBackdrop::GetModalCount(), 1);
    EXPECT_EQ(CBackdrop::GetTopModalBackdrop(), &second);
    EXPECT_EQ(CWidget::GetTopModal(), &second);
    intptr_t handled = 0;
    EXPECT_EQ(kResultOK, main.DispatchKeyDown(&handled, 'a'));
    EXPECT_EQ(secondLog.keys, 1);
    first.PopModal(); // no entry left: nothing
    EXPECT_EQ(CBackdrop::GetModalCount(), 1);

    // A backdrop pushed twice leaves one entry per pop, the topmost first.
    ASSERT_EQ(main.PushModal(&first), kResultOK);
    // The count is now 3, so one pop must leave 2 with first still on top. Removing both entries
    // at once would leave 1.
    ASSERT_EQ(main.PushModal(&first), kResultOK);
    first.PopModal();
    EXPECT_EQ(CBackdrop::GetModalCount(), 2);
    EXPECT_EQ(CBackdrop::GetTopModalBackdrop(), &first);
    first.PopModal();
    EXPECT_EQ(CBackdrop::GetTopModalBackdrop(), &second);
    second.PopModal();
    EXPECT_EQ(CBackdrop::GetModalCount(), 0);
    EXPECT_EQ(kResultOK, main.DispatchKeyDown(&handled, 'a'));
    // The earlier key went to second, so this is the first one main has seen.
    EXPECT_EQ(mainLog.keys, 1);
}

TEST(BackdropInput, UnclaimedPressesNotifyTheTopModal)
{
    CBackdrop main, modal;
    OffsetHost mainHost(100, 50), modalHost(130, 60);
    main.SetHost(&mainHost);
    modal.SetHost(&modalHost);
    Prepare(main, 50, 50);
    Prepare(modal, 40, 40);
    Log log;
    // The hook sits on the modal backdrop because that is where the notices arrive, although the
    // presses are dispatched on main.
    modal.Hooks().SetMessageHook(&MessageHook, &log);
    // Covers 0 to 9 in both directions, so the point (10, 10) used by the cases lies just outside
    // it and no widget takes the press.
    CWidget* button = AddChildAt(modal, 0, 0, 10, 10);
    ASSERT_EQ(main.PushModal(&modal), kResultOK);

    // (40, 20) in the main backdrop is (140, 70) on the screen and (10, 10) in the modal backdrop.
    struct Case {
        // A pointer to member lets one loop run all three buttons through the same checks.
        int32_t (CBackdrop::*dispatch)(intptr_t*, vCPoint);
        uint32_t notice;
    };
    const Case cases[] = {
        { &CBackdrop::DispatchLeftDown, CBackdrop::kMsgModalLeftPress },
        { &CBackdrop::DispatchMiddleDown, CBackdrop::kMsgModalMiddlePress },
        { &CBackdrop::DispatchRightDown, CBackdrop::kMsgModalRightPress },
    };
    for (const Case& c : cases) {
        log.messages.clear();
        log.points.clear();
        intptr_t handled = 0;
        (main.*c.dispatch)(&handled, { 40, 20 });
        // Must be ASSERT: the next lines read element 0, which does not exist if no notice came.
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0], c.notice);
        EXPECT_EQ(log.points[0], (vCPoint { 10, 10 }));
    }

    // A press that a widget of the modal backdrop takes sends nothing.
    log.messages.clear();
    intptr_t handled = 0;
    // (35, 15) in main is (135, 65) on the screen and (5, 5) in the modal backdrop, which is
    // inside the button.
    EXPECT_EQ(kResultOK, main.DispatchLeftDown(&handled, { 35, 15 }));
    EXPECT_EQ(handled, reinterpret_cast<intptr_t>(button));
    EXPECT_TRUE(log.messages.empty());
    ClearModals();
}

// PushModal sends main's heartbeat to the modal backdrop; PushModalExclusive leaves it with main.
// The counts add up over both halves, so a modal count that stays at 1 shows that the second
// heartbeat did not reach it.
TEST(BackdropInput, HeartbeatsFollowTheModalMode)
{
    CBackdrop main, modal;
    Prepare(main, 10, 10);
    Prepare(modal, 10, 10);
    Log mainLog, modalLog;
    main.Hooks().SetHeartbeatHook(&HeartbeatHook, &mainLog);
    modal.Hooks().SetHeartbeatHook(&HeartbeatHook, &modalLog);

    ASSERT_EQ(main.PushModal(&modal), kResultOK);
    EXPECT_EQ(kResultOK, main.Heartbeat());
    EXPECT_EQ(mainLog.heartbeats, 0);
    EXPECT_EQ(modalLog.heartbeats, 1);
    modal.PopModal();

    ASSERT_EQ(main.PushModalExclusive(&modal), kResultOK);
    EXPECT_EQ(kResultOK, main.Heartbeat());
    EXPECT_EQ(mainLog.heartbeats, 1);
    EXPECT_EQ(modalLog.heartbeats, 1);
    ClearModals();
}

TEST(BackdropInput, DestroyedModalLeavesTheStack)
{
    CBackdrop main;
    Prepare(main, 10, 10);
    // Allocated on its own so that it can be destroyed while it is still on the stack, with no
    // PopModal before.
    CBackdrop* modal = PXNew<CBackdrop>();
    ASSERT_EQ(main.PushModal(modal), kResultOK);
    PXDelete(modal);
    EXPECT_EQ(CBackdrop::GetModalCount(), 0);
    EXPECT_EQ(CWidget::GetTopModal(), nullptr);
    intptr_t handled = 0;
    // A stale entry would route this key to the deleted backdrop.
    EXPECT_EQ(main.DispatchKeyDown(&handled, 'a'), kResultOK);
}

TEST(BackdropInput, PointerCaptureGetsMovesAndTheRelease)
{
    CBackdrop b;
    Prepare(b, 100, 100);
    CWidget* child = AddChildAt(b, 10, 20, 10, 10);
    Log log;
    // The hook is on the child, so the recorded points are in the child's coordinates.
    child->Hooks().SetPointerHook(&PointerHook, &log);

    intptr_t handled = 0;
    EXPECT_EQ(kResultOK, b.DispatchLeftDown(&handled, { 12, 25 }));
    EXPECT_EQ(CWidget::GetPointerCapture(), child);
    handled = 0;
    EXPECT_EQ(kResultOK, b.DispatchMouseMove(&handled, { 80, 90 })); // far outside the child
    handled = 0;
    EXPECT_EQ(kResultOK, b.DispatchLeftUp(&handled, { 81, 91 }));
    EXPECT_EQ(CWidget::GetPointerCapture(), nullptr);
    ASSERT_EQ(log.phases, (std::vector<int32_t> { 0, 1, 2 }));
    // The child lies at (10, 20), so (12, 25) arrives as (2, 5), (80, 90) as (70, 70) and (81, 91)
    // as (71, 71). Captured points are converted even when they fall outside the child.
    EXPECT_EQ(log.points[0], (vCPoint { 2, 5 }));
    EXPECT_EQ(log.points[1], (vCPoint { 70, 70 }));
    EXPECT_EQ(log.points[2], (vCPoint { 71, 71 }));

    // A press during a drag first ends it; a non-zero release result stops the press.
    handled = 0;
    EXPECT_EQ(kResultOK, b.DispatchLeftDown(&handled, { 12, 25 }));
    // Drops the first press, so that what remains comes from the second one alone.
    log.phases.clear();
    log.releaseResult = 7;
    handled = 0;
    // The hook's 7 comes back to the caller, and the log holds a release with no press after it.
    EXPECT_EQ(b.DispatchLeftDown(&handled, { 13, 26 }), 7);
    EXPECT_EQ(log.phases, (std::vector<int32_t> { 2 }));
    EXPECT_EQ(CWidget::GetPointerCapture(), nullptr);

    // With a zero release result the press goes on and is captured again.
    log.releaseResult = 0;
    handled = 0;
    EXPECT_EQ(kResultOK, b.DispatchLeftDown(&handled, { 12, 25 }));
    log.phases.clear();
    handled = 0;
    EXPECT_EQ(kResultOK, b.DispatchLeftDown(&handled, { 13, 26 }));
    EXPECT_EQ(log.phases, (std::vector<int32_t> { 2, 0 }));
    EXPECT_EQ(CWidget::GetPointerCapture(), child);
    // The last press left the process-wide capture on the child, which later tests must not
    // inherit.
    CWidget::SetPointerCapture(nullptr);
}

TEST(BackdropInput, FocusChangesAreAnnounced)
{
    // Declared before the backdrop and so destroyed after it; a broadcast made while the backdrop
    // goes away would still find a live app.
    BroadcastApp app;
    CBackdrop b;
    Prepare(b, 50, 50);
    CWidget* a = AddChildAt(b, 0, 0, 10, 10);
    CWidget* c = AddChildAt(b, 20, 0, 10, 10);

    EXPECT_EQ(kResultOK, a->TakeFocus(1));
    EXPECT_EQ(b.GetFocusedWidget(), a);
    EXPECT_EQ(b.GetFocusChild(), a);
    using Msg = std::pair<uint32_t, PXMsgWord>;
    // The loss goes out first, and its sender is 0 because no widget had the focus before.
    EXPECT_EQ(app.messages,
        (std::vector<Msg> {
            { CWidget::kMsgFocusLost, 0 }, { CWidget::kMsgFocusGained, reinterpret_cast<PXMsgWord>(a) } }));

    app.messages.clear();
    EXPECT_EQ(kResultOK, a->TakeFocus(1)); // already focused: nothing
    EXPECT_TRUE(app.messages.empty());

    // The loss names the widget that had the focus, a, and not the one that takes it.
    EXPECT_EQ(kResultOK, c->TakeFocus(0)); // without notify only the loss goes out
    EXPECT_EQ(app.messages, (std::vector<Msg> { { CWidget::kMsgFocusLost, reinterpret_cast<PXMsgWord>(a) } }));

    app.messages.clear();
    ASSERT_EQ(kResultOK, b.SetVisible(0, 0));
    EXPECT_EQ(kResultOK, a->TakeFocus(1)); // a hidden backdrop changes nothing
    EXPECT_EQ(b.GetFocusedWidget(), c);
    EXPECT_TRUE(app.messages.empty());
}

TEST(BackdropInput, DestroyingTheCapturedFocusedWidgetClearsBoth)
{
    BroadcastApp app;
    CBackdrop b;
    Prepare(b, 50, 50);
    CWidget* child = AddChildAt(b, 0, 0, 10, 10);
    Log log;
    child->Hooks().SetPointerHook(&PointerHook, &log);
    intptr_t handled = 0;
    // One press both captures the pointer and moves the focus, so no TakeFocus call is needed.
    EXPECT_EQ(kResultOK, b.DispatchLeftDown(&handled, { 5, 5 }));
    ASSERT_EQ(CWidget::GetPointerCapture(), child);
    ASSERT_EQ(b.GetFocusedWidget(), child);

    b.SetPointerTracking(1);
    EXPECT_EQ(kResultOK, b.RemoveChild(child, 0));
    EXPECT_EQ(CWidget::GetPointerCapture(), nullptr);
    EXPECT_EQ(b.GetFocusedWidget(), nullptr);

    // The next focus change names no dead widget.
    app.messages.clear();
    CWidget* other = AddChildAt(b, 20, 20, 10, 10);
    EXPECT_EQ(kResultOK, other->TakeFocus(0));
    ASSERT_EQ(app.messages.size(), 1u);
    // The sender of the loss is 0, as if nothing had been focused; the address of the removed
    // child would be a dangling pointer here.
    EXPECT_EQ(app.messages[0].second, 0);
    // Moves and releases after the capture died go to the tree.
    handled = 0;
    EXPECT_EQ(b.DispatchLeftUp(&handled, { 5, 5 }), kResultOK);
}

TEST(BackdropInput, EveryBackdropForgetsADestroyedFocusedWidget)
{
    // The window layer's own destroy hook forwards nothing to the backdrops: their records must be
    // cleared all the same, in the main window's backdrop and in any other.
    gWidgetDestroyHook = [](CWidget*) {};
    CBackdrop main, palette;
    Prepare(main, 50, 50);
    Prepare(palette, 50, 50);
    // Makes palette the "any other" backdrop of this test, one that is not registered as the main
    // one.
    CBackdrop::SetMainBackdrop(&main);
    CWidget* inMain = AddChildAt(main, 0, 0, 10, 10);
    CWidget* inPalette = AddChildAt(palette, 0, 0, 10, 10);
    EXPECT_EQ(kResultOK, inMain->TakeFocus(0));
    EXPECT_EQ(kResultOK, inPalette->TakeFocus(0));
    EXPECT_EQ(kResultOK, palette.GetPressGuards().Add(inPalette));
    // Each backdrop keeps its own focus record: focusing a widget in palette does not clear the
    // one in main.
    ASSERT_EQ(main.GetFocusedWidget(), inMain);
    ASSERT_EQ(palette.GetFocusedWidget(), inPalette);

    EXPECT_EQ(kResultOK, palette.RemoveChild(inPalette, 0));
    EXPECT_EQ(kResultOK, main.RemoveChild(inMain, 0));
    EXPECT_EQ(main.GetFocusedWidget(), nullptr);
    EXPECT_EQ(palette.GetFocusedWidget(), nullptr);
    // The guard added for inPalette must go with the widget, or the list would keep a dead
    // pointer.
    EXPECT_EQ(palette.GetPressGuards().GetCount(), 0);
    // main is a local that ends with this test, so the process-wide pointer to it is reset first.
    CBackdrop::SetMainBackdrop(nullptr);
    gWidgetDestroyHook = nullptr;
}

TEST(BackdropInput, CursorSelection)
{
    CBackdrop b;
    Prepare(b, 50, 50);
    CWidget* named = PXNew<CWidget>();
    named->SetName(vCString(u"pen"));
    named->SetID(7);
    CWidget* unnamed = PXNew<CWidget>();
    ASSERT_EQ(kResultOK, unnamed->SetVisible(1, 0));
    ASSERT_EQ(b.AddCursor(named, { 1, 2 }), kResultOK);
    ASSERT_EQ(b.AddCursor(unnamed, { 0, 0 }), kResultOK);
    EXPECT_EQ(b.GetCursorCount(), 2);
    // Valid indexes here are 0 and 1; one step beyond either end gives null.
    EXPECT_EQ(b.GetCursor(-1), nullptr);
    EXPECT_EQ(b.GetCursor(2), nullptr);
    EXPECT_EQ(b.GetCursor(1), unnamed);

    // Index, name and id selection all return 6 when nothing matches, and the current cursor stays
    // as it was.
    EXPECT_EQ(b.SelectCursor(2), 6);
    EXPECT_EQ(b.GetCursorWidget(), nullptr);
    EXPECT_EQ(b.SelectCursorByName(vCString(u"")), kResultOK);
    EXPECT_EQ(b.GetCursorWidget(), unnamed);
    // The selected cursor has the backdrop as its parent but is not counted among its children.
    EXPECT_EQ(unnamed->GetParent(), &b);
    EXPECT_EQ(b.GetChildCount(), 0);
    EXPECT_EQ(b.SelectCursorByName(vCString(u"brush")), 6);
    EXPECT_EQ(b.GetCursorWidget(), unnamed);
    EXPECT_EQ(b.SelectCursorById(99), 6);

    // Replacing a hidden cursor makes it visible for its next selection; record widgets are kept.
    b.HideCursor();
    // Hiding works on the cursor widget itself, so the widget would stay hidden if nothing showed
    // it again.
    EXPECT_EQ(unnamed->IsVisible(), 0);
    EXPECT_EQ(b.IsCursorVisible(), 0);
    EXPECT_EQ(b.SelectCursorById(7), kResultOK);
    EXPECT_EQ(b.GetCursorWidget(), named);
    EXPECT_EQ(unnamed->IsVisible(), 1);

    // A cursor set directly is owned and deleted when replaced (the sanitizer checks the leak).
    CWidget* own = PXNew<CWidget>();
    EXPECT_EQ(b.SetCursorWidget(own, { 0, 0 }), kResultOK);
    EXPECT_EQ(b.SetCursorWidget(nullptr, { 0, 0 }), kResultOK);
    EXPECT_EQ(b.GetCursorWidget(), nullptr);
}

TEST(BackdropInput, ACursorIsDrawnAtThePointerAndErasedWhenReplaced)
{
    CBackdrop b;
    OffsetHost host(0, 0);
    // With an offset of (0, 0), screen and view coordinates are the same here.
    host.pointer = { 20, 10 };
    b.SetHost(&host);
    Prepare(b, 40, 30);
    b.EnableDrawing();
    EXPECT_EQ(kResultOK, b.InvalidateRect({ 0, 0, 40, 30 }, 1));
    const uint32_t background = b.GetPixelAt({ 21, 11 });

    auto* cursor = PXNew<CCoWidget>();
    ASSERT_EQ(kResultOK, cursor->SetSize(8, 8, 0));
    ASSERT_EQ(kResultOK, cursor->SetVisible(1, 0));
    cursor->SetColour(0xFFFF0000, 0);
    // With the hot spot (2, 2) on the pointer at (20, 10), the 8 x 8 cursor covers x 18 to 25 and
    // y 8 to 15. The pixel (21, 11) is inside and (17, 11) is one column to the left.
    ASSERT_EQ(b.SetCursorWidget(cursor, { 2, 2 }), kResultOK);
    EXPECT_EQ(kResultOK, b.Update());
    EXPECT_EQ(b.GetPixelAt({ 21, 11 }), 0xFFFF0000u) << "drawn with its hot spot at the pointer";
    EXPECT_EQ(b.GetPixelAt({ 17, 11 }), background);

    // The old cursor's area is redrawn without it.
    ASSERT_EQ(b.SetCursorWidget(nullptr, { 0, 0 }), kResultOK);
    EXPECT_EQ(kResultOK, b.Update());
    EXPECT_EQ(b.GetPixelAt({ 21, 11 }), background);
}

TEST(BackdropInput, TrackPointerFindsTheWidgetUnderThePointer)
{
    CBackdrop b;
    OffsetHost host(100, 100);
    b.SetHost(&host);
    Prepare(b, 50, 50);
    CWidget* child = AddChildAt(b, 10, 10, 10, 10);
    // (115, 112) on the screen is (15, 12) in the view, inside the child's 10 to 19.
    host.pointer = { 115, 112 };
    b.TrackPointer(); // tracking off: nothing
    EXPECT_EQ(b.GetWidgetUnderPointer(), nullptr);
    b.SetPointerTracking(1);
    b.TrackPointer();
    EXPECT_EQ(b.GetWidgetUnderPointer(), child);
    EXPECT_EQ(b.GetVisibleWidgetUnderPointer(), child);
    host.pointer = { 140, 140 };
    b.TrackPointer();
    // (40, 40) in the view misses the child but is inside the backdrop, so the backdrop itself is
    // the answer and not null.
    EXPECT_EQ(b.GetWidgetUnderPointer(), &b);
}
