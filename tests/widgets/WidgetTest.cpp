/*
 * Checks the in-memory behaviour of CWidget without any resource data: child order, searches, user
 * slots, focus and capture, invalidation, coordinates and opaque regions. Each test builds a small
 * tree whose root lives on the stack and whose children come from PXNew; once added, a child
 * belongs to its parent, so the tests delete no child themselves. Invalidation is observed through
 * a RecordingRoot, whose dirty region and update counter are reset between steps, and focus
 * notices through a recording application object. Steps inside a test build on each other, so
 * reordering them changes the expected values.
 */
#include <foundation/ResultCode.h>
#include <widgets/CWidget.h>

#include <foundation/CTimer.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>

#include <tests/support/StandInApp.h>

#include <tests/widgets/RecordingRoot.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// A widget that draws content of its own (any type but 'wdgt').
class ContentWidget : public CWidget {
public:
    ContentWidget() { SetType('cowg'); }
};

// Returns a widget without a parent: the caller must add it to a tree or store it in a user slot,
// or it leaks. The checks in here are EXPECT, not ASSERT, because a failing ASSERT returns without
// a value and so compiles only in void functions.
CWidget* NewWidget(const char16_t* name = u"", int32_t x = 0, int32_t y = 0, int32_t w = 0, int32_t h = 0)
{
    CWidget* widget = PXNew<CWidget>();
    widget->SetName(vCString(name));
    EXPECT_EQ(kResultOK, widget->SetPosition(x, y, 0));
    EXPECT_EQ(kResultOK, widget->SetSize(w, h, 0));
    return widget;
}

// Visibility is set before the widget has a parent, so this call cannot mark anything in a test's
// recording root.
CWidget* NewContent(int32_t x, int32_t y, int32_t w, int32_t h, bool visible = true)
{
    CWidget* widget = PXNew<ContentWidget>();
    EXPECT_EQ(kResultOK, widget->SetPosition(x, y, 0));
    EXPECT_EQ(kResultOK, widget->SetSize(w, h, 0));
    EXPECT_EQ(kResultOK, widget->SetVisible(visible ? 1 : 0, 0));
    return widget;
}

// Does nothing with the press. It only gives a widget a pointer hook to carry.
int32_t PressHook(void*, CWidget*, intptr_t*, vCPoint, int32_t)
{
    return 0;
}

// Records broadcasts so that focus notices can be checked.
class BroadcastRecorder : public StandInApp {
public:
    int32_t BroadcastMessage(uint32_t id, PXMsgWord sender, PXMsgWord, PXMsgWord) override
    {
        // Only the id and the first message word are kept; the other two words are dropped and
        // cannot be checked through this recorder.
        messages.emplace_back(id, sender);
        return 0;
    }

    std::vector<std::pair<uint32_t, PXMsgWord>> messages;
};

} // namespace

TEST(Widget, NewWidgetHasTheDefaults)
{
    CWidget w;
    EXPECT_EQ(w.GetType(), 'wdgt');
    EXPECT_EQ(w.IsVisible(), 0);
    EXPECT_EQ(w.IsActive(), 1);
    EXPECT_EQ(w.GetMessageMask(), 128u);
    EXPECT_EQ(w.GetOpacity(), 255u);
    EXPECT_EQ(w.GetFocsFlag(), 1);
    EXPECT_EQ(w.GetPropFlag(), 1);
    EXPECT_EQ(w.GetOpctFlag(), 0u);
    EXPECT_EQ(w.GetObltFlag(), 0);
    EXPECT_EQ(w.GetFrame(), (vCRect {}));
    EXPECT_EQ(w.GetExtent(), (vCRect {}));
    EXPECT_EQ(w.GetChildCount(), 0);
    // With no children there is no index to clamp to, so the result is null; a filled array clamps
    // instead, as the next test shows.
    EXPECT_EQ(w.GetChild(0), nullptr);
    EXPECT_EQ(w.GetBackdrop(), nullptr);
    for (int32_t n = 0; n < CWidget::kHookCount; ++n)
        EXPECT_EQ(w.Hooks().GetHook(n), nullptr);
}

TEST(Widget, ChildOrderAndInsertion)
{
    CWidget root;
    CWidget* a = NewWidget(u"a");
    CWidget* b = NewWidget(u"b");
    CWidget* c = NewWidget(u"c");
    CWidget* d = NewWidget(u"d");
    // Order after each of the four steps, front first: a; then b a; then b a c; then d b a c.
    ASSERT_EQ(root.AddChild(a, 0), kResultOK);
    ASSERT_EQ(root.AddChild(b, 0), kResultOK); // in front of a
    ASSERT_EQ(root.InsertChild(c, 99, 0), kResultOK); // beyond the count: at the back
    ASSERT_EQ(root.InsertChild(d, -3, 0), kResultOK); // clamped to the front
    ASSERT_EQ(root.GetChildCount(), 4);
    EXPECT_EQ(root.GetChild(0), d);
    EXPECT_EQ(root.GetChild(1), b);
    EXPECT_EQ(root.GetChild(2), a);
    EXPECT_EQ(root.GetChild(3), c);
    EXPECT_EQ(root.GetChild(-1), d); // clamped
    EXPECT_EQ(root.GetChild(10), c);
    EXPECT_EQ(root.IndexOfChild(a), 2);
    EXPECT_EQ(root.IndexOfChild(&root), -1);
    EXPECT_EQ(a->GetParent(), &root);
    EXPECT_EQ(root.InsertChild(nullptr, 0, 0), 6);
    EXPECT_EQ(root.AddChild(nullptr, 0), 6);

    // Turns d b a c into d a c b: the others close up and keep their order.
    EXPECT_EQ(kResultOK, b->SendToBack(0));
    EXPECT_EQ(root.GetChild(3), b);
    EXPECT_EQ(root.GetChild(0), d);
}

TEST(Widget, RemovalRedrawsAndInvalidatesOnlyVisibleChildren)
{
    RecordingRoot root(100, 100, true);
    CWidget* shown = NewContent(10, 10, 20, 20);
    CWidget* hidden = NewContent(50, 50, 20, 20, false);
    ASSERT_EQ(kResultOK, root.AddChild(shown, 0));
    ASSERT_EQ(kResultOK, root.AddChild(hidden, 0));
    // Whatever the setup marked or redrew is dropped here, so the counts below start from zero.
    root.dirty.MakeEmpty();
    root.updates = 0;

    // A child that is not in the array: nothing changes, the redraw still runs.
    CWidget stranger;
    // The last argument asks for the redraw, which is what raises updates to 1.
    EXPECT_EQ(root.RemoveChild(&stranger, 1), kResultOK);
    EXPECT_EQ(root.GetChildCount(), 2);
    EXPECT_EQ(root.updates, 1);
    EXPECT_EQ(root.RemoveChildByName(vCString(u"nobody"), 1), kResultOK);
    // Unlike GetChild, an index beyond the end is not clamped here. Clamping 7 to 1 would remove
    // the visible child and mark its area, and the dirty check below would fail.
    EXPECT_EQ(root.RemoveChildAt(7, 1), kResultOK);
    EXPECT_EQ(root.updates, 3);
    EXPECT_EQ(root.dirty.GetCount(), 0);

    // Moving a hidden child to the back marks nothing; a visible one marks its area.
    EXPECT_EQ(kResultOK, root.MoveChildToBack(root.IndexOfChild(hidden), 0));
    EXPECT_EQ(root.dirty.GetCount(), 0);
    EXPECT_EQ(kResultOK, root.MoveChildToBack(root.IndexOfChild(shown), 0));
    EXPECT_EQ(root.dirty.Bounds(), (vCRect { 10, 10, 30, 30 }));
    root.dirty.MakeEmpty();

    // Removal through RemoveChild also deletes the child, so neither pointer may be used after its
    // call.
    EXPECT_EQ(root.RemoveChild(hidden, 0), kResultOK);
    EXPECT_EQ(root.dirty.GetCount(), 0);
    EXPECT_EQ(root.RemoveChild(shown, 0), kResultOK);
    EXPECT_EQ(root.dirty.Bounds(), (vCRect { 10, 10, 30, 30 }));
    EXPECT_EQ(root.GetChildCount(), 0);
}

TEST(Widget, SearchesAndCounts)
{
    CWidget root;
    root.SetName(vCString(u"root"));
    CWidget* a = NewWidget(u"a");
    CWidget* b = NewWidget(u"b");
    // Children are added in reverse, since each goes to the front. The result is root with a and
    // b, a with x, a2 and a3, and b with another x.
    ASSERT_EQ(kResultOK, root.AddChild(b, 0));
    ASSERT_EQ(kResultOK, root.AddChild(a, 0)); // a is in front of b
    CWidget* a1 = NewWidget(u"x");
    CWidget* a2 = NewWidget(u"a2");
    CWidget* a3 = NewWidget(u"a3");
    ASSERT_EQ(kResultOK, a->AddChild(a3, 0));
    ASSERT_EQ(kResultOK, a->AddChild(a2, 0));
    ASSERT_EQ(kResultOK, a->AddChild(a1, 0));
    CWidget* bx = NewWidget(u"x");
    ASSERT_EQ(kResultOK, b->AddChild(bx, 0));
    // The same ID sits in both branches, so FindByID has to show which one it reaches first.
    a2->SetID(42);
    bx->SetID(42);

    // Counts the root as well: 1 + 2 children + 3 under a + 1 under b = 7.
    EXPECT_EQ(root.CountWidgets(), 7);
    EXPECT_EQ(root.FindChildByName(vCString(u"root")), &root); // its own name first
    EXPECT_EQ(root.FindChildByName(vCString(u"x")), a1); // depth first, front to back
    EXPECT_EQ(root.FindByID(42), a2);
    EXPECT_EQ(root.FindChildByName(vCString(u"none")), nullptr);
    EXPECT_EQ(b->FindChildByName(vCString(u"x")), bx);

    EXPECT_EQ(a3->Ancestors().HasAncestorNamed(vCString(u"root")), 1);
    EXPECT_EQ(a3->Ancestors().HasAncestorNamed(vCString(u"a3")), 0); // itself is no ancestor
    EXPECT_EQ(a3->Ancestors().FindAncestorByName(vCString(u"a")), a);
    // The starting widget has this ID itself, but only b and root are looked at.
    EXPECT_EQ(bx->Ancestors().HasAncestorWithID(42), 0);
    EXPECT_EQ(a3->Ancestors().HasAncestor(&root), 1);
    EXPECT_EQ(root.Ancestors().HasAncestor(a3), 0);
    root.SetID(7);
    EXPECT_EQ(bx->Ancestors().FindAncestorByID(7), &root);
    a->SetID(7); // of two matching ancestors the nearer one
    EXPECT_EQ(a3->Ancestors().FindAncestorByID(7), a);
}

TEST(Widget, UserDataSlots)
{
    CWidget w;
    struct Case {
        uint32_t index;
        int32_t stored;
    };
    // Covers the first and last valid slot, the first one beyond, and the largest index, which
    // would pass as -1 if the range check were signed.
    const Case cases[] = { { 0, 1 }, { 7, 1 }, { 8, 0 }, { 0xFFFFFFFFu, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(w.UserData().SetUserValue(c.index, 0x1234), c.stored);
        EXPECT_EQ(w.UserData().GetUserValue(c.index), c.stored ? 0x1234u : 0u);
        EXPECT_EQ(w.UserData().GetUserObject(c.index), nullptr);
    }
    // The two failures differ: 6 for a slot out of range, 2 for a valid slot that holds no object.
    EXPECT_EQ(w.UserData().DeleteUserObject(8), 6);
    EXPECT_EQ(w.UserData().DeleteUserObject(3), 2);
    vCResourceObject* object = PXNew<CWidget>();
    EXPECT_EQ(w.UserData().SetUserObject(3, object), 1);
    // A refused store leaves the object with the caller. Here slot 3 already owns it, so nothing
    // leaks.
    EXPECT_EQ(w.UserData().SetUserObject(9, object), 0);
    EXPECT_EQ(w.UserData().GetUserObject(3), object);
    // Deletes the object and empties the slot, so the local pointer dangles from here on.
    EXPECT_EQ(w.UserData().DeleteUserObject(3), kResultOK);
    EXPECT_EQ(w.UserData().GetUserObject(3), nullptr);
    // The rest are deleted with the widget (the leak checker sees a missing delete).
    EXPECT_EQ(w.UserData().SetUserObject(5, PXNew<CWidget>()), 1);
}

TEST(Widget, DestroyingTheCapturedAndFocusedWidgetClearsBoth)
{
    // Static because a lambda without captures can use it only then. It outlives the test body,
    // hence the clear before use.
    static std::vector<CWidget*> told;
    told.clear();
    gWidgetDestroyHook = [](CWidget* dying) { told.push_back(dying); };
    {
        CWidget root;
        ASSERT_EQ(kResultOK, root.SetVisible(1, 0));
        ASSERT_EQ(kResultOK, root.SetSize(100, 100, 0));
        root.AddMessageMask(CWidget::kMaskLeft, 0);
        CWidget* panel = NewWidget(u"panel", 0, 0, 50, 50);
        ASSERT_EQ(kResultOK, panel->SetVisible(1, 0));
        panel->AddMessageMask(CWidget::kMaskLeft, 0);
        ASSERT_EQ(kResultOK, root.AddChild(panel, 0));
        CWidget* button = NewContent(5, 5, 10, 10);
        button->SetOpctFlag(1);
        button->Hooks().SetPointerHook(PressHook, nullptr);
        ASSERT_EQ(kResultOK, panel->AddChild(button, 0));

        intptr_t handled = 0;
        // The point 7,7 lies inside the button (5 to 15) and the panel (0 to 50). This one press
        // sets the capture and the whole focus path checked below.
        EXPECT_EQ(kResultOK, root.DispatchLeftDown(&handled, { 7, 7 }));
        ASSERT_EQ(CWidget::GetPointerCapture(), button);
        ASSERT_EQ(handled, reinterpret_cast<intptr_t>(button));
        // The path is stored link by link: each widget records only the next one down, root to
        // panel to button.
        ASSERT_EQ(root.GetFocusChild(), panel);
        ASSERT_EQ(panel->GetFocusChild(), button);
        ASSERT_EQ(button->IsOnFocusPath(), 1);

        // Deleting the panel deletes the button with it.
        EXPECT_EQ(kResultOK, root.RemoveChild(panel, 0));
        EXPECT_EQ(CWidget::GetPointerCapture(), nullptr);
        EXPECT_EQ(root.GetFocusChild(), nullptr);
        EXPECT_EQ(root.IsOnFocusPath(), 1); // the path now ends at the root
        // The window layer hears of both, the outer one first, so it can clear its own records.
        EXPECT_EQ(told, (std::vector<CWidget*> { panel, button }));
    }
    // The hook is global and would go on recording in later tests. It is reset after the block, so
    // the root's own destruction still runs with it installed, after told was compared.
    gWidgetDestroyHook = nullptr;
}

TEST(Widget, FocusFollowsVisibilityAndActivity)
{
    CWidget root;
    ASSERT_EQ(kResultOK, root.SetVisible(1, 0));
    CWidget* child = NewWidget(u"child");
    ASSERT_EQ(kResultOK, root.AddChild(child, 0));
    // A refused focus still returns kResultOK, so only GetFocusChild tells whether it was taken.
    EXPECT_EQ(kResultOK, child->TakeFocus(1));
    EXPECT_EQ(root.GetFocusChild(), nullptr); // hidden widgets cannot take the focus
    ASSERT_EQ(kResultOK, child->SetVisible(1, 0));
    child->SetActive(0);
    EXPECT_EQ(kResultOK, child->TakeFocus(1));
    EXPECT_EQ(root.GetFocusChild(), nullptr);
    child->SetActive(1);
    EXPECT_EQ(kResultOK, child->RequestFocus(1));
    EXPECT_EQ(root.GetFocusChild(), child);
    // The last widget on the path names itself as its focus child, which marks the end of the
    // chain.
    EXPECT_EQ(child->GetFocusChild(), child);
    EXPECT_EQ(child->IsOnFocusPath(), 1);

    // Unlinking keeps the widget alive but takes it off the focus path.
    EXPECT_EQ(kResultOK, child->DetachFromParent(0));
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(root.GetFocusChild(), nullptr);
    EXPECT_EQ(root.GetChildCount(), 0);
    EXPECT_EQ(child->Reparent(nullptr, 0), 6);
    EXPECT_EQ(child->Reparent(&root, 0), kResultOK);
    EXPECT_EQ(child->GetParent(), &root);
}

TEST(Widget, FocusChangeIsAnnouncedThroughTheApplication)
{
    // The object is never passed to the widget code: constructing it is enough for the broadcasts
    // to arrive, so it must exist before the first announcement.
    BroadcastRecorder app;
    CWidget a;
    CWidget b;
    CWidget* record = nullptr;

    // The record is updated by the call. Going from null to a sends a loss with sender 0 and then
    // a gain for a; going on to b without notify sends only the loss of a.
    CWidget::AnnounceFocusChange(record, &a, 1);
    CWidget::AnnounceFocusChange(record, &a, 1); // unchanged: nothing sent
    CWidget::AnnounceFocusChange(record, &b, 0); // without notify: only the loss
    EXPECT_EQ(record, &b);
    const std::vector<std::pair<uint32_t, PXMsgWord>> expected = {
        { 0xF0000001u, 0 },
        { 0xF0000000u, reinterpret_cast<PXMsgWord>(&a) },
        { 0xF0000001u, reinterpret_cast<PXMsgWord>(&a) },
    };
    EXPECT_EQ(app.messages, expected);
}

TEST(Widget, VisibilityAndOpacityInvalidateTheArea)
{
    RecordingRoot root(100, 100, true);
    CWidget* box = NewContent(10, 20, 30, 40, false);
    ASSERT_EQ(kResultOK, root.AddChild(box, 0));
    EXPECT_EQ(root.dirty.GetCount(), 0);

    EXPECT_EQ(kResultOK, box->SetVisible(1, 1));
    // Position 10,20 plus size 30 by 40 gives the right and bottom edges 40 and 60.
    EXPECT_EQ(root.dirty.Bounds(), (vCRect { 10, 20, 40, 60 }));
    EXPECT_EQ(root.updates, 1);
    root.dirty.MakeEmpty();
    EXPECT_EQ(kResultOK, box->SetOpacity(128, 0));
    EXPECT_EQ(root.dirty.Bounds(), (vCRect { 10, 20, 40, 60 }));
    root.dirty.MakeEmpty();
    EXPECT_EQ(kResultOK, box->SetOpacity(128, 0)); // unchanged
    EXPECT_EQ(root.dirty.GetCount(), 0);
    EXPECT_EQ(kResultOK, box->SetVisible(0, 0));
    // Hiding marks the area the box leaves, so that what lies behind it gets redrawn.
    EXPECT_EQ(root.dirty.Bounds(), (vCRect { 10, 20, 40, 60 }));
    root.dirty.MakeEmpty();
    EXPECT_EQ(kResultOK, box->SetOpacity(7, 0)); // hidden: stored, nothing marked
    EXPECT_EQ(box->GetOpacity(), 7u);
    EXPECT_EQ(root.dirty.GetCount(), 0);

    // An empty plain container marks nothing when shown or hidden.
    CWidget* empty = NewWidget(u"empty", 0, 0, 50, 50);
    ASSERT_EQ(kResultOK, root.AddChild(empty, 0));
    EXPECT_EQ(kResultOK, empty->SetVisible(1, 0));
    EXPECT_EQ(kResultOK, empty->SetVisible(0, 0));
    EXPECT_EQ(root.dirty.GetCount(), 0);
}

TEST(Widget, CoordinateConversions)
{
    CWidget root;
    ASSERT_EQ(kResultOK, root.SetPosition(1000, 1000, 0)); // a root's own origin is not part of backdrop space
    ASSERT_EQ(kResultOK, root.SetSize(500, 500, 0));
    CWidget* mid = NewWidget(u"mid", 10, 20, 200, 200);
    ASSERT_EQ(kResultOK, root.AddChild(mid, 0));
    CWidget* leaf = NewWidget(u"leaf", 3, 4, 50, 50);
    ASSERT_EQ(kResultOK, mid->AddChild(leaf, 0));

    vCPoint p { 1, 1 };
    // Converts in place, adding each origin below the root: x is 1 + 3 + 10 = 14, y is 1 + 4 + 20
    // = 25. Each conversion works on the previous result, so the order of these calls matters.
    leaf->LocalToBackdrop(p);
    EXPECT_EQ(p, (vCPoint { 14, 25 }));
    leaf->BackdropToLocal(p);
    EXPECT_EQ(p, (vCPoint { 1, 1 }));
    leaf->LocalToWindow(p); // a CWidget root maps nothing further
    EXPECT_EQ(p, (vCPoint { 14, 25 }));
    leaf->WindowToLocal(p);
    EXPECT_EQ(p, (vCPoint { 1, 1 }));
    // Adds only the leaf's own position: 1 + 3 and 1 + 4.
    leaf->LocalToParent(p);
    EXPECT_EQ(p, (vCPoint { 4, 5 }));

    vCRect r { 0, 0, 5, 5 };
    // Both corners shift by 13,24, so the rectangle keeps its size of 5 by 5.
    leaf->LocalToBackdropRect(r);
    EXPECT_EQ(r, (vCRect { 13, 24, 18, 29 }));
    leaf->BackdropToLocalRect(r);
    EXPECT_EQ(r, (vCRect { 0, 0, 5, 5 }));
    vCPoint q { 2, 2 };
    root.LocalToBackdrop(q);
    EXPECT_EQ(q, (vCPoint { 2, 2 }));
    EXPECT_EQ(leaf->GetRoot(), &root);
}

TEST(Widget, OpaqueRegionsSplitTheExtent)
{
    CWidget w;
    ASSERT_EQ(kResultOK, w.SetSize(10, 10, 0));
    // The upper half becomes opaque and leaves the see-through part, which keeps rows 5 to 10 of
    // the extent.
    EXPECT_EQ(kResultOK, w.OpaqueParts().AddOpaqueRect({ 0, 0, 10, 5 }));
    EXPECT_EQ(w.OpaqueParts().GetOpaqueRegion().Bounds(), (vCRect { 0, 0, 10, 5 }));
    EXPECT_EQ(w.OpaqueParts().GetSeeThroughRegion().Bounds(), (vCRect { 0, 5, 10, 10 }));
    EXPECT_EQ(kResultOK, w.OpaqueParts().RemoveOpaqueRect({ 0, 0, 10, 5 }));
    EXPECT_EQ(w.OpaqueParts().GetOpaqueRegion().GetCount(), 0);
    EXPECT_EQ(w.OpaqueParts().GetSeeThroughRegion().Bounds(), (vCRect { 0, 0, 10, 10 }));
    // Empties both regions. The see-through part does not fall back to the full extent, as it did
    // after the removal above.
    w.OpaqueParts().ClearOpaqueRegions();
    EXPECT_EQ(w.OpaqueParts().GetSeeThroughRegion().GetCount(), 0);
}
