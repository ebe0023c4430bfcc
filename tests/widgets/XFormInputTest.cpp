/*
 * Sends presses, drags, wheel turns, keys, messages and gestures into a backdrop that holds a
 * turned and scaled transform widget, and checks what reaches the content. Most test points start
 * in content coordinates, go out to the backdrop through OverContent, and come back through the
 * widget's own mapping to hooks that note them in a Seen record. Gestures the content does not
 * take change the widget's pivot, scale and rotation instead. The XFormGesture tests use a
 * RecordingParent in place of the fixture, to count updates and to feed in awkward numbers.
 */
#include <widgets/CXFormWidget.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <widgets/CBackdrop.h>
#include <widgets/CCoWidget.h>

#include <tests/widgets/XFormTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A window at the screen's origin.
class PlainHost : public CBackdropHost {
public:
    // Both conversions leave the point as it is, so screen and backdrop coordinates are the same
    // numbers.
    void ConvertPointFromScreen(float&, float&) override { }
    void ConvertPointToScreen(float&, float&) override { }
    void InvalidateViewRect(float, float, float, float) override { }
    void Show(int32_t) override { }
    vCPoint GetPointerPosition() override { return {}; }
};

// What the hooks of a content widget saw.
struct Seen {
    // Entries of one event share an index across the lists its hook fills: points with phases for
    // a drag, points with deltas for the wheel.
    std::vector<vCPoint> points;
    std::vector<int32_t> phases;
    std::vector<vCPoint> deltas;
    std::vector<CGestureData> gestures;
    std::vector<uint32_t> messages;
};

int32_t PointHook(void* context, CWidget*, intptr_t* handled, vCPoint point)
{
    static_cast<Seen*>(context)->points.push_back(point);
    *handled = 1;
    return kResultOK;
}

// Claims only the press (phase 0). The moves and the release leave the handled word at 0, so their
// arrival shows that the drag does not depend on claiming each event.
int32_t DragHook(void* context, CWidget*, intptr_t* handled, vCPoint point, int32_t phase)
{
    auto* seen = static_cast<Seen*>(context);
    seen->points.push_back(point);
    seen->phases.push_back(phase);
    if (phase == 0)
        *handled = 1;
    return kResultOK;
}

int32_t WheelHook(void* context, CWidget*, intptr_t* handled, vCPoint point, vCPoint delta)
{
    auto* seen = static_cast<Seen*>(context);
    seen->points.push_back(point);
    seen->deltas.push_back(delta);
    *handled = 1;
    return kResultOK;
}

// Gestures are claimed with the widget's address rather than 1. The data is copied because the
// pointer refers to the sender's struct, which may be gone after the call.
int32_t GestureHook(void* context, CWidget* widget, intptr_t* handled, vCPoint, const CGestureData* data, int32_t)
{
    static_cast<Seen*>(context)->gestures.push_back(*data);
    *handled = reinterpret_cast<intptr_t>(widget);
    return kResultOK;
}

int32_t MessageHook(void* context, CWidget*, uint32_t id, PXMsgWord, PXMsgWord, PXMsgWord)
{
    static_cast<Seen*>(context)->messages.push_back(id);
    return kResultOK;
}

// A 300 x 300 backdrop holding a transform widget with a 60 x 30 content turned by a quarter turn at
// scale 2 about (150, 150), and in the content a 10 x 10 widget at (40, 10).
class XFormInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        backdrop.SetHost(&host);
        ASSERT_EQ(backdrop.SetSize(300, 300, 0), kResultOK);
        ASSERT_EQ(backdrop.SetVisible(1, 0), kResultOK);
        backdrop.AddMessageMask(0xFFFFFFFFu, 0);
        xform = PXNew<CXFormWidget>();
        ASSERT_EQ(xform->SetVisible(1, 0), kResultOK);
        ASSERT_EQ(backdrop.AddChild(xform, 0), kResultOK);
        ASSERT_EQ(xform->SetContentSize(60, 30, 0), kResultOK);
        // The centre and the scale are set without a frame update; the 1 passed with the rotation
        // asks for it once all three values are in place.
        ASSERT_EQ(xform->SetCentre({ 150.0f, 150.0f }, 0, 0), kResultOK);
        ASSERT_EQ(xform->SetScale(2.0f, 0, 0, 0), kResultOK);
        ASSERT_EQ(xform->SetRotation(0.25f, 0, 1, 0), kResultOK);
        target = PXNew<CWidget>();
        ASSERT_EQ(target->SetPosition(40, 10, 0), kResultOK);
        ASSERT_EQ(target->SetSize(10, 10, 0), kResultOK);
        ASSERT_EQ(target->SetVisible(1, 0), kResultOK);
        target->SetOpctFlag(1);
        ASSERT_EQ(xform->AddChild(target, 0), kResultOK);
    }

    // The backdrop point over content point (x, y).
    vCPoint OverContent(int32_t x, int32_t y) const
    {
        // With the fixture's numbers content (x, y) lands at (150 - 2 * (y - 15), 150 + 2 * (x -
        // 30)), so (5, 5) goes to (170, 100). The point comes from the widget's own mapping, so
        // tests built on it check that the way out and the way back agree; the press test also
        // pins one point by hand.
        vCPoint p { x, y };
        xform->GetContainer().LocalToBackdrop(p);
        return p;
    }

    // One gesture event through the backdrop; the handled word starts at 0 as at the root.
    void Gesture(vCPoint at, CGestureData data, int32_t phase)
    {
        intptr_t handled = 0;
        EXPECT_EQ(backdrop.DispatchGesture(&handled, at, &data, phase), kResultOK);
    }

    // Declared before the backdrop, which is given its address, so the host is destroyed after it.
    PlainHost host;
    CBackdrop backdrop;
    // Created with PXNew and handed over through AddChild; the fixture keeps plain pointers and
    // never deletes them.
    CXFormWidget* xform { nullptr };
    CWidget* target { nullptr };
    Seen seen;
};

} // namespace

TEST_F(XFormInput, APressReachesTheContentWidgetUnderTheTurnedPixel)
{
    target->Hooks().SetLeftDownHook(&PointHook, &seen);
    // Content (45, 15) lies 15 right of the centre (30, 15): turned a quarter and doubled, 30 below.
    const vCPoint at = OverContent(45, 15);
    EXPECT_EQ(at, (vCPoint { 150, 180 }));
    intptr_t handled = 0;
    EXPECT_EQ(backdrop.DispatchLeftDown(&handled, at), kResultOK);
    ASSERT_EQ(seen.points.size(), 1u);
    // The hook sees coordinates of its own widget: (45, 15) less the target's corner (40, 10).
    EXPECT_EQ(seen.points[0], (vCPoint { 5, 5 }));

    // The unturned position of the content widget reaches nothing of it.
    seen.points.clear();
    handled = 0;
    // Were the turn ignored, this point would hit the target. Through the turn it lies over
    // content near (7, 7), far from the target's 40 to 49 by 10 to 19.
    EXPECT_EQ(
        backdrop.DispatchLeftDown(&handled, { xform->GetFrame().left + 45, xform->GetFrame().top + 15 }), kResultOK);
    EXPECT_TRUE(seen.points.empty());
}

TEST_F(XFormInput, WhatTheContentLeavesGoesToTheTransformWidgetUnconverted)
{
    Seen own;
    xform->Hooks().SetLeftDownHook(&PointHook, &own);
    target->Hooks().SetLeftDownHook(&PointHook, &seen);
    // Content (5, 5) is outside the target, so no content widget takes the press.
    const vCPoint at = OverContent(5, 5);
    intptr_t handled = 0;
    EXPECT_EQ(backdrop.DispatchLeftDown(&handled, at), kResultOK);
    EXPECT_TRUE(seen.points.empty());
    ASSERT_EQ(own.points.size(), 1u);
    // The widget's own hook gets the offset from its frame's corner, with neither turn nor scale
    // undone.
    EXPECT_EQ(own.points[0], (vCPoint { at.x - xform->GetFrame().left, at.y - xform->GetFrame().top }));
}

TEST_F(XFormInput, ADragFollowsThePointerInContentSpace)
{
    target->Hooks().SetPointerHook(&DragHook, &seen);
    intptr_t handled = 0;
    EXPECT_EQ(backdrop.DispatchLeftDown(&handled, OverContent(42, 12)), kResultOK);
    handled = 0;
    EXPECT_EQ(backdrop.DispatchMouseMove(&handled, OverContent(46, 13)), kResultOK);
    handled = 0;
    // Outside the content: still the drag's.
    EXPECT_EQ(backdrop.DispatchMouseMove(&handled, OverContent(70, -4)), kResultOK);
    handled = 0;
    EXPECT_EQ(backdrop.DispatchLeftUp(&handled, OverContent(48, 18)), kResultOK);
    // Phase 0 is the press, 1 a move and 2 the release; the move outside the content is delivered
    // like the other one.
    ASSERT_EQ(seen.phases, (std::vector<int32_t> { 0, 1, 1, 2 }));
    EXPECT_EQ(seen.points[0], (vCPoint { 2, 2 }));
    EXPECT_EQ(seen.points[1], (vCPoint { 6, 3 }));
    // (70, -4) less (40, 10): past the content's right end and above its top, and passed on
    // without clamping.
    EXPECT_EQ(seen.points[2], (vCPoint { 30, -14 }));
    EXPECT_EQ(seen.points[3], (vCPoint { 8, 8 }));
    // The release has to give up the capture, or later pointer events would still go to the
    // target.
    EXPECT_EQ(CWidget::GetPointerCapture(), nullptr);
}

TEST_F(XFormInput, TheWheelReachesTheContentWithItsDelta)
{
    target->Hooks().SetWheelHook(&WheelHook, &seen);
    intptr_t handled = 0;
    EXPECT_EQ(backdrop.DispatchWheel(&handled, { 0, -3 }, OverContent(43, 17)), kResultOK);
    ASSERT_EQ(seen.points.size(), 1u);
    // Only the point is converted. The delta keeps its (0, -3); turned and scaled like a
    // displacement it would have become (-1.5, 0).
    EXPECT_EQ(seen.points[0], (vCPoint { 3, 7 }));
    EXPECT_EQ(seen.deltas[0], (vCPoint { 0, -3 }));
}

TEST_F(XFormInput, MessagesReachTheContentAfterTheWidget)
{
    Seen own;
    xform->Hooks().SetMessageHook(&MessageHook, &own);
    target->Hooks().SetMessageHook(&MessageHook, &seen);
    // Separate records show that each widget got the message, and comparing whole lists also
    // catches a second delivery.
    backdrop.HandleMessage(0x1234, 0, 0, 0);
    EXPECT_EQ(own.messages, (std::vector<uint32_t> { 0x1234 }));
    EXPECT_EQ(seen.messages, (std::vector<uint32_t> { 0x1234 }));
}

TEST_F(XFormInput, GesturesPanZoomAndTurnTheWidget)
{
    // This point misses the target, which leaves the gesture to the transform widget.
    const vCPoint at = OverContent(5, 5);
    const vCRect start = xform->GetFrame();
    const float baseRotation = xform->GetRotation();

    // The first event never pans, whatever its displacement.
    Gesture(at, { 1.0f, 0.0f, 25.0f, 0.0f }, 0);
    EXPECT_EQ(CWidget::GetGestureTarget(), xform);
    EXPECT_EQ(xform->GetPivot(), (vCRPoint { 150.0f, 150.0f }));

    // A displacement change pans by the difference.
    Gesture(at, { 1.0f, 0.0f, 35.0f, 4.0f }, 1);
    // The first event's 25 served as the baseline: 35 - 25 = 10 across and 4 - 0 = 4 down.
    EXPECT_EQ(xform->GetPivot(), (vCRPoint { 160.0f, 154.0f }));
    EXPECT_EQ(xform->GetFrame().left, start.left + 10);
    EXPECT_EQ(xform->GetFrame().top, start.top + 4);

    // The same displacement again does not pan; the zoom follows by at most 20 % per event.
    Gesture(at, { 2.0f, 0.0f, 35.0f, 4.0f }, 1);
    EXPECT_EQ(xform->GetPivot(), (vCRPoint { 160.0f, 154.0f }));
    // The fingers ask for twice the scale, but one event may only bring 2.0 to 2.4. Repeating the
    // same finger scale goes on from there to 2.88.
    EXPECT_FLOAT_EQ(xform->GetScale(), 2.0f * 1.2f);
    Gesture(at, { 2.0f, 0.0f, 35.0f, 4.0f }, 1);
    EXPECT_FLOAT_EQ(xform->GetScale(), 2.0f * 1.2f * 1.2f);

    // The turn is the base rotation minus the fingers' turn, kept in [0, 1).
    Gesture(at, { 2.0f, 0.375f, 35.0f, 4.0f }, 2);
    // 0.25 - 0.375 = -0.125, which wraps to 0.875. The event of phase 2 still applies its values.
    EXPECT_FLOAT_EQ(xform->GetRotation(), baseRotation - 0.375f + 1.0f);
    EXPECT_EQ(xform->IsTransformDirty(), 0);
}

TEST_F(XFormInput, GestureZoomStaysWithinItsLimitsAndTheFloor)
{
    const vCPoint at = OverContent(5, 5);
    Gesture(at, { 1.0f, 0.0f, 0.0f, 0.0f }, 0);
    float fingers = 1.0f;
    for (int32_t i = 0; i < 10; ++i)
        Gesture(at, { fingers *= 1.5f, 0.0f, 0.0f, 0.0f }, 1);
    // 2.4, 2.88, then 3 in place of 3.456. The compare is exact because the limit itself is
    // stored, not a product near it.
    EXPECT_EQ(xform->GetScale(), 3.0f);

    // Down: the gesture's 0.2 lies below this content's own floor 20 / 60.
    Gesture(at, { 1.0f, 0.0f, 0.0f, 0.0f }, 0);
    fingers = 1.0f;
    for (int32_t i = 0; i < 30; ++i)
        Gesture(at, { fingers *= 0.5f, 0.0f, 0.0f, 0.0f }, 1);
    // The floor keeps the content's longer side, 60, at 20 pixels or more. Thirty shrinking steps
    // are far more than the way from 3 to 1/3 needs.
    EXPECT_EQ(xform->GetScale(), 20.0f / 60.0f);
}

TEST_F(XFormInput, ValuesThatAreNotFiniteLeaveTheGestureAsItWas)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const vCPoint at = OverContent(5, 5);
    Gesture(at, { 1.0f, 0.0f, 0.0f, 0.0f }, 0);
    const vCRect frame = xform->GetFrame();
    const float rotation = xform->GetRotation();
    Gesture(at, { nan, nan, nan, nan }, 1);
    // An exact compare also fails if the scale became NaN, since NaN equals nothing.
    EXPECT_EQ(xform->GetScale(), 2.0f);
    EXPECT_EQ(xform->GetRotation(), rotation);
    EXPECT_EQ(xform->GetFrame(), frame);
    // The gesture goes on from where it was.
    Gesture(at, { 1.1f, 0.0f, 3.0f, 0.0f }, 1);
    // 2.0 * 1.1 and a pan of 3 - 0. Had the NaN values been kept as the previous event's, each
    // later difference would be NaN as well.
    EXPECT_FLOAT_EQ(xform->GetScale(), 2.2f);
    EXPECT_EQ(xform->GetPivot(), (vCRPoint { 153.0f, 150.0f }));
}

TEST_F(XFormInput, ContentGesturesSeeTheDisplacementInContentSpace)
{
    target->Hooks().SetGestureHook(&GestureHook, &seen);
    target->AddMessageMask(CWidget::kMaskGesture, 1);
    const vCPoint at = OverContent(45, 15);
    Gesture(at, { 1.5f, 0.25f, 10.0f, 0.0f }, 0);
    EXPECT_EQ(CWidget::GetGestureTarget(), target);
    ASSERT_EQ(seen.gestures.size(), 1u);
    // The displacement goes through the widget's mapping, while the fingers' scale and turn are
    // plain numbers that need no conversion.
    const vCRPoint expected = xform->LocalToContent(10.0f, 0.0f);
    EXPECT_EQ(seen.gestures[0].dx, expected.x);
    EXPECT_EQ(seen.gestures[0].dy, expected.y);
    EXPECT_EQ(seen.gestures[0].scale, 1.5f);
    EXPECT_EQ(seen.gestures[0].rotation, 0.25f);
    // The transform widget did not move.
    EXPECT_EQ(xform->GetScale(), 2.0f);
}

TEST(XFormGesture, APanAloneMovesTheFrameWithoutAnUpdate)
{
    RecordingParent root(400, 400);
    auto* xform = PXNew<CXFormWidget>();
    ASSERT_EQ(xform->SetVisible(1, 0), kResultOK);
    ASSERT_EQ(root.AddChild(xform, 0), kResultOK);
    ASSERT_EQ(xform->SetContentSize(40, 40, 0), kResultOK);
    ASSERT_EQ(xform->SetCentre({ 200.0f, 200.0f }, 1, 0), kResultOK);
    const vCRect frame = xform->GetFrame();
    CGestureData data { 1.0f, 0.0f, 0.0f, 0.0f };
    intptr_t handled = 0;
    EXPECT_EQ(root.DispatchGesture(&handled, { 200, 200 }, &data, 0), kResultOK);
    ASSERT_EQ(CWidget::GetGestureTarget(), xform);
    // Read after the first event, so that only the pan below is measured.
    const int32_t updates = root.updates;
    // Scale and rotation repeat the first event's values, which leaves the displacement as the
    // only change.
    data.dx = 7.0f;
    handled = 0;
    EXPECT_EQ(root.DispatchGesture(&handled, { 200, 200 }, &data, 1), kResultOK);
    EXPECT_EQ(xform->GetFrame().left, frame.left + 7);
    EXPECT_EQ(root.updates, updates);
    EXPECT_FALSE(root.rects.empty());
}

namespace {

// Keeps the key code in a point's x, so keys share the list with presses.
int32_t KeyHook(void* context, CWidget*, intptr_t* handled, int32_t key)
{
    static_cast<Seen*>(context)->points.push_back({ key, 0 });
    *handled = 1;
    return kResultOK;
}

} // namespace

TEST_F(XFormInput, HitSearchesFindTheContentUnderTheTurnedPixel)
{
    CWidget* found = nullptr;
    EXPECT_EQ(backdrop.FindWidgetAt(&found, OverContent(45, 15)), kResultOK);
    EXPECT_EQ(found, target);
    found = nullptr;
    EXPECT_EQ(backdrop.FindWidgetAt(&found, OverContent(5, 5)), kResultOK);
    EXPECT_EQ(found, xform); // the container never takes a hit; the widget itself does

    // ChildAtPoint wants the widget's own coordinates. The backdrop is the widget's parent, so
    // ParentToLocal takes the backdrop point directly.
    vCPoint local = OverContent(47, 12);
    xform->ParentToLocal(local);
    EXPECT_EQ(xform->ChildAtPoint(local), target);
    // An inactive widget offers no child, even at a point that hit one just before.
    xform->SetActive(0);
    EXPECT_EQ(xform->ChildAtPoint(local), nullptr);
}

TEST_F(XFormInput, KeysFollowTheFocusIntoTheContent)
{
    target->SetFocsFlag(1);
    target->Hooks().SetLeftDownHook(&PointHook, &seen);
    target->Hooks().SetKeyDownHook(&KeyHook, &seen);
    intptr_t handled = 0;
    // The focus is never set directly; the press has to bring it to the target.
    EXPECT_EQ(backdrop.DispatchLeftDown(&handled, OverContent(45, 15)), kResultOK);
    EXPECT_EQ(backdrop.GetFocusedWidget(), target);
    EXPECT_EQ(xform->GetFocusChild(), target);
    // The press left a point of its own in the same list, which would upset the count of key
    // events.
    seen.points.clear();
    handled = 0;
    EXPECT_EQ(backdrop.DispatchKeyDown(&handled, 'k'), kResultOK);
    ASSERT_EQ(seen.points.size(), 1u);
    EXPECT_EQ(seen.points[0].x, 'k');
}

TEST_F(XFormInput, TheBackdropShowsTheContentTurned)
{
    backdrop.EnableDrawing();
    auto* red = PXNew<CCoWidget>();
    red->SetColour(0xFFFF0000u, 0);
    // The strip covers content x 50 to 59 over the full height. Turned, it lies around y 190 to
    // 210 in the backdrop.
    ASSERT_EQ(red->SetPosition(50, 0, 0), kResultOK);
    ASSERT_EQ(red->SetSize(10, 30, 0), kResultOK);
    ASSERT_EQ(red->SetVisible(1, 0), kResultOK);
    ASSERT_EQ(xform->AddChild(red, 0), kResultOK);
    ASSERT_EQ(backdrop.InvalidateRect({ 0, 0, 300, 300 }, 0), kResultOK);
    ASSERT_EQ(xform->Update(), kResultOK);
    // The red strip at the right end of the content lies at the bottom once turned a quarter.
    EXPECT_EQ(backdrop.GetPixelAt(OverContent(55, 15)), 0xFFFF0000u);
    EXPECT_EQ(backdrop.GetPixelAt(OverContent(52, 3)), 0xFFFF0000u);
    // Content x 45 is just left of the strip, so this catches a strip drawn too wide or shifted.
    EXPECT_NE(backdrop.GetPixelAt(OverContent(45, 15)), 0xFFFF0000u);
    // Where the strip would be if the content were drawn unturned at scale 1.
    EXPECT_NE(backdrop.GetPixelAt({ xform->GetFrame().left + 55, xform->GetFrame().top + 15 }), 0xFFFF0000u);
}

TEST(XFormGesture, RandomValuesKeepTheWidgetWithinItsRules)
{
    // Setters and gestures fed from a table of awkward values, checked after every step: the rotation
    // stays in [0, 1), the scale finite and at least its floor, and a successful frame update leaves
    // an image of the frame's size. Run under the sanitizers, nothing may overflow or read outside.
    const float values[] = { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1e-9f, -1e-9f, 2.75f, 1e6f, -1e6f, 3e38f, -3e38f,
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), 0.001f, 20.0f, 4.5f };
    constexpr int32_t kCount = static_cast<int32_t>(sizeof(values) / sizeof(values[0]));
    uint32_t seed = 77;
    // A fixed seed gives the same steps on each run, and the unsigned product wraps by definition.
    // The shift drops the low bits, which repeat quickly in such a generator.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % kCount;
    };
    RecordingParent root(300, 300);
    auto* w = PXNew<CXFormWidget>();
    ASSERT_EQ(w->SetVisible(1, 0), kResultOK);
    ASSERT_EQ(root.AddChild(w, 0), kResultOK);
    ASSERT_EQ(w->SetContentSize(30, 20, 0), kResultOK);
    intptr_t handled = 0;
    for (int32_t step = 0; step < 1500; ++step) {
        const float a = values[next()], b = values[next()];
        int32_t result = kResultOK;
        // Remainders 4 and 5 both fall to the gesture case, so a third of the steps are gestures.
        // Their phase is random too: a gesture may go on without a start or start again without an
        // end.
        switch (step % 6) {
        case 0:
            result = w->SetRotation(a, static_cast<int32_t>(next() & 1), 1, 0);
            break;
        case 1:
            result = w->SetScale(a, static_cast<int32_t>(next() & 1), 1, 0);
            break;
        case 2:
            result = w->SetCentre({ a, b }, 1, 0);
            break;
        case 3:
            result = w->SetAnchorOffset({ a, b });
            break;
        default: {
            // A braced list is evaluated from left to right, so the order of the next() calls, and
            // with it the run, is fixed.
            const CGestureData data { a, b, values[next()], values[next()] };
            handled = 0;
            result = root.DispatchGesture(&handled, { 150, 150 }, &data, static_cast<int32_t>(next() % 3));
            break;
        }
        }
        // A value that cannot be used is refused; a frame too large for memory is reported as such.
        ASSERT_TRUE(result == kResultOK || result == kResultBadArgument || result == kResultOutOfMemory)
            << step << ": " << result;
        ASSERT_GE(w->GetRotation(), 0.0f) << step;
        // Strictly below 1 matters for tiny negative turns: -1e-9 + 1 rounds to exactly 1.0 in
        // float.
        ASSERT_LT(w->GetRotation(), 1.0f) << step;
        ASSERT_TRUE(std::isfinite(w->GetScale())) << step;
        // The longer side is 30 here, which makes the floor 20 / 30.
        ASSERT_GE(w->GetScale(), 20.0f / 30.0f) << step;
        // Finite inputs are not enough for this: 3e38 + 3e38 is already infinite in float.
        ASSERT_TRUE(std::isfinite(w->GetPivot().x) && std::isfinite(w->GetPivot().y)) << step;
        ASSERT_TRUE(std::isfinite(w->GetAnchorOffset().x) && std::isfinite(w->GetAnchorOffset().y)) << step;
        if (w->UpdateTransform(0) == kResultOK) {
            ASSERT_EQ(w->GetImage()->Width(), w->GetFrame().Width()) << step;
            ASSERT_EQ(w->GetImage()->Height(), w->GetFrame().Height()) << step;
        }
    }
    // Whatever the last steps left behind, a final update has to succeed.
    EXPECT_EQ(w->Update(), kResultOK);
}
