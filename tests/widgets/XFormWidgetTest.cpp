/*
 * Pins down how CXFormWidget turns a pivot, a scale and a rotation counted in turns into a frame,
 * an image and point conversions. The setters feed a shared transform: with their third argument 0
 * it stays dirty, and a later call such as SetCentre(p, 1, 0) brings frame and image up to date,
 * so the tests set several values first and read the frame last. Notifications reach a
 * NotificationRecorder, which can veto them; invalidations and updates reach a RecordingParent.
 * Expected values are mostly worked out by hand for exact comparison, with tolerances where a turn
 * brings in rounding.
 */
#include <widgets/CXFormWidget.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>

#include <tests/widgets/XFormTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

} // namespace

TEST(XFormWidget, ConstructionLeavesTheTransformDirtyAtScaleOne)
{
    CXFormWidget w;
    EXPECT_EQ(w.GetType(), CXFormWidget::kType);
    EXPECT_EQ(w.GetType(), 0x78667767u);
    EXPECT_EQ(w.IsTransformDirty(), 1);
    EXPECT_EQ(w.GetScale(), 1.0f);
    EXPECT_EQ(w.GetRotation(), 0.0f);
    EXPECT_EQ(w.GetMessageMask(), 0xFFFFFFFFu);
    EXPECT_EQ(w.GetColour(), 0x00FFFFFFu);
    EXPECT_EQ(w.GetContainer().GetMessageMask(), 0xFFFFFFFFu);
    EXPECT_EQ(w.GetContainer().GetColour(), 0x00FFFFFFu);
    EXPECT_EQ(w.GetContainer().IsVisible(), 1);
    EXPECT_EQ(w.GetContainer().GetOwner(), &w);
    EXPECT_EQ(w.GetPanGestures() + w.GetZoomGestures() + w.GetRotateGestures(), 3);
}

TEST(XFormWidget, RotationIsNormalisedIntoOneTurn)
{
    struct Case {
        float input;
        int32_t result;
        float stored;
    };
    // Expected values are compared exactly, so 2.3f - 2.0f is written as a subtraction: it gives
    // 0.29999995, which is not the float 0.3f. Negative input wraps upward, as -3.5 + 4 = 0.5.
    const Case cases[] = {
        { -0.25f, kResultOK, 0.75f },
        { 1.0f, kResultOK, 0.0f },
        { 2.3f, kResultOK, 2.3f - 2.0f },
        { -3.5f, kResultOK, 0.5f },
        // -1e-9 + 1 is 1 in single precision: a whole turn, stored as 0.
        { -1e-9f, kResultOK, 0.0f },
        // Values that are not finite are refused and change nothing.
        { kNaN, kResultBadArgument, 0.0f },
        { kInf, kResultBadArgument, 0.0f },
        { -kInf, kResultBadArgument, 0.0f },
    };
    for (const Case& c : cases) {
        // A new widget for each case, so a refused input must show the 0 it started from and not
        // what an earlier case stored.
        CXFormWidget w;
        ASSERT_EQ(w.SetContentSize(40, 20, 0), kResultOK);
        EXPECT_EQ(w.SetRotation(c.input, 0, 1, 0), c.result) << c.input;
        EXPECT_EQ(w.GetRotation(), c.stored) << c.input;
        EXPECT_GE(w.GetRotation(), 0.0f);
        // The range is half open. A stored 1.0 would be a second way to write rotation 0, which is
        // why the -1e-9 case has to end at 0.
        EXPECT_LT(w.GetRotation(), 1.0f);
    }
}

TEST(XFormWidget, ScaleIsHeldAtTheFloor)
{
    struct Case {
        int32_t contentW, contentH;
        float input;
        int32_t result;
        float stored;
    };
    // The floor is 20 divided by the longer side: 400 x 200 and 200 x 400 both give 20 / 400 =
    // 0.05. Finite input below it, negative included, is raised to the floor and succeeds, while
    // input that is not finite is refused and leaves the 1.0 that was there. Empty content has no
    // side to divide by and gets 0.001.
    const Case cases[] = {
        { 400, 200, 0.01f, kResultOK, 20.0f / 400.0f }, // never under 20 pixels across
        { 200, 400, 0.01f, kResultOK, 0.05f },
        { 400, 200, 0.5f, kResultOK, 0.5f },
        { 400, 200, -2.0f, kResultOK, 0.05f },
        { 0, 0, 0.0f, kResultOK, 0.001f }, // empty content
        { 400, 200, kNaN, kResultBadArgument, 1.0f },
        { 400, 200, kInf, kResultBadArgument, 1.0f },
    };
    for (const Case& c : cases) {
        CXFormWidget w;
        ASSERT_EQ(w.SetContentSize(c.contentW, c.contentH, 0), kResultOK);
        EXPECT_EQ(w.SetScale(c.input, 0, 1, 0), c.result) << c.input;
        EXPECT_EQ(w.GetScale(), c.stored) << c.input;
    }
}

TEST(XFormWidget, CentreAndAnchorRefuseValuesThatAreNotUsable)
{
    CXFormWidget w;
    ASSERT_EQ(w.SetContentSize(10, 10, 0), kResultOK);
    ASSERT_EQ(w.SetCentre({ 5.0f, 6.0f }, 1, 0), kResultOK);
    // Each point has one bad coordinate, so x and y must both be checked. A finite value can be
    // refused too: 2e6 is out of range in either direction.
    const vCRPoint bad[] = { { kNaN, 0 }, { 0, kInf }, { 2e6f, 0 }, { 0, -2e6f } };
    for (const vCRPoint& p : bad) {
        EXPECT_EQ(w.SetCentre(p, 1, 0), kResultBadArgument);
        EXPECT_EQ(w.SetAnchorOffset(p), kResultBadArgument);
    }
    EXPECT_EQ(w.GetPivot(), (vCRPoint { 5.0f, 6.0f }));
    EXPECT_EQ(w.GetAnchorOffset(), (vCRPoint { 0, 0 }));
}

TEST(XFormWidget, ContentSizeCentresThePivotAndFitsTheWidth)
{
    // Declared before the parent and so destroyed after it: the recorder is still the UI target
    // while the parent and its child are torn down.
    NotificationRecorder ui;
    RecordingParent parent(500, 500);
    auto* w = PXNew<CXFormWidget>();
    ASSERT_EQ(parent.AddChild(w, 0), kResultOK);
    ASSERT_EQ(w->SetPosition(10, 20, 0), kResultOK);
    ASSERT_EQ(w->SetSize(200, 100, 0), kResultOK);
    // A rotation other than 0, so that the reset by SetContentSize below can be seen. The entries
    // are cleared afterwards to count the notifications of that call alone.
    ASSERT_EQ(w->SetRotation(0.3f, 0, 0, 0), kResultOK);
    ui.entries.clear();

    ASSERT_EQ(w->SetContentSize(400, 300, 0), kResultOK);
    EXPECT_EQ(w->GetPivot(), (vCRPoint { 110.0f, 70.0f })); // (10 + 210) >> 1, (20 + 120) >> 1
    EXPECT_EQ(w->GetScale(), 0.5f); // 200 / 400
    EXPECT_EQ(w->GetRotation(), 0.0f);
    // The order is part of the contract: the scale is announced first, then the rotation.
    ASSERT_EQ(ui.entries.size(), 2u);
    EXPECT_EQ(ui.entries[0].id, CXFormWidget::kMsgScaleChanging);
    EXPECT_EQ(ui.entries[0].value, 0.5f);
    EXPECT_EQ(ui.entries[1].id, CXFormWidget::kMsgRotationChanging);
    EXPECT_EQ(ui.entries[1].value, 0.0f);

    // The same size again only redraws: no notification.
    ui.entries.clear();
    int32_t updates = parent.updates;
    ASSERT_EQ(w->SetContentSize(400, 300, 1), kResultOK);
    EXPECT_TRUE(ui.entries.empty());
    EXPECT_EQ(parent.updates, updates + 1);
}

TEST(XFormWidget, ContentSizeReportsTheRotationAsPendingAndAVetoRestoresIt)
{
    CXFormWidget w;
    // Declared after the widget and so destroyed first, which keeps the widget pointer in the
    // recorder valid for as long as notifications can arrive.
    NotificationRecorder ui(&w);
    ASSERT_EQ(w.SetContentSize(40, 20, 0), kResultOK);
    ASSERT_EQ(ui.entries.size(), 2u);
    // While the rotation notification runs, GetRotation gives the placeholder -1e23. It lies far
    // outside 0..1, so a listener can tell it from a real rotation.
    EXPECT_EQ(ui.entries[1].rotationSeen, CXFormWidget::kRotationPending);
    EXPECT_EQ(ui.entries[1].rotationSeen, -1e23f);

    ASSERT_EQ(w.SetRotation(0.25f, 0, 1, 0), kResultOK);
    // Only the rotation id is vetoed; the scale notification that comes before it passes. The
    // setter hands back the listener's own number, here 7, as its result.
    ui.vetoId = CXFormWidget::kMsgRotationChanging;
    ui.veto = 7;
    EXPECT_EQ(w.SetContentSize(50, 20, 0), 7);
    // The old rotation comes back rather than the placeholder.
    EXPECT_EQ(w.GetRotation(), 0.25f);
}

TEST(XFormWidget, ContentSizeOfZeroWidthKeepsAFiniteScale)
{
    RecordingParent parent(300, 300);
    auto* w = PXNew<CXFormWidget>();
    ASSERT_EQ(parent.AddChild(w, 0), kResultOK);
    ASSERT_EQ(w->SetSize(100, 100, 0), kResultOK);
    // Fitting the width would divide 100 by 0; the scale becomes 1 instead of infinity.
    ASSERT_EQ(w->SetContentSize(0, 30, 0), kResultOK);
    EXPECT_TRUE(std::isfinite(w->GetScale()));
    EXPECT_EQ(w->GetScale(), 1.0f);
    // A width far beyond the frame fits only down to the floor.
    ASSERT_EQ(w->SetSize(10, 10, 0), kResultOK);
    // The plain fit would be 10 / 10000 = 0.001, below the floor of 20 / 10000 = 0.002, so the
    // floor wins.
    ASSERT_EQ(w->SetContentSize(10000, 30, 0), kResultOK);
    EXPECT_EQ(w->GetScale(), 20.0f / 10000.0f);
}

TEST(XFormWidget, AVetoKeepsTheOldValueButNotTheAnchorMove)
{
    CXFormWidget w;
    NotificationRecorder ui(&w);
    ASSERT_EQ(w.SetContentSize(40, 40, 0), kResultOK);
    ASSERT_EQ(w.SetCentre({ 100.0f, 100.0f }, 1, 0), kResultOK);
    ASSERT_EQ(w.SetAnchorOffset({ 10.0f, 0.0f }), kResultOK);
    ui.vetoId = CXFormWidget::kMsgScaleChanging;
    ui.veto = 3;
    // The anchor point is pivot plus offset, (110, 100). Doubling the scale doubles the offset to
    // (20, 0) and puts the pivot at 110 - 20 = 90. This move is done before the listener is asked
    // and is not undone by the veto, so only the scale keeps its old value.
    EXPECT_EQ(w.SetScale(2.0f, 1, 1, 0), 3);
    EXPECT_EQ(w.GetScale(), 1.0f);
    EXPECT_EQ(w.GetPivot(), (vCRPoint { 90.0f, 100.0f }));
    EXPECT_EQ(w.GetAnchorOffset(), (vCRPoint { 20.0f, 0.0f }));

    ui.vetoId = CXFormWidget::kMsgRotationChanging;
    ui.veto = 4;
    EXPECT_EQ(w.SetRotation(0.5f, 0, 1, 0), 4);
    EXPECT_EQ(w.GetRotation(), 0.0f);
    ASSERT_FALSE(ui.entries.empty());
    // The listener is given the proposed value, 0.5, although the widget ends up keeping 0.
    EXPECT_EQ(ui.entries.back().value, 0.5f);
}

TEST(XFormWidget, TurnsAndScalesAboutTheAnchorKeepItsPointFixed)
{
    CXFormWidget w;
    ASSERT_EQ(w.SetContentSize(40, 40, 0), kResultOK);
    ASSERT_EQ(w.SetCentre({ 100.0f, 50.0f }, 1, 0), kResultOK);

    // A zero offset: the pivot stays.
    ASSERT_EQ(w.SetRotation(0.25f, 1, 0, 0), kResultOK);
    EXPECT_EQ(w.GetPivot(), (vCRPoint { 100.0f, 50.0f }));

    // Offset (10, 0), another quarter turn: the pivot moves by (10, -10), the offset becomes (0, 10).
    ASSERT_EQ(w.SetAnchorOffset({ 10.0f, 0.0f }), kResultOK);
    ASSERT_EQ(w.SetRotation(0.5f, 1, 0, 0), kResultOK);
    // Pivot plus offset is (110, 50) before and after the turn. The tolerance allows for the sine
    // and cosine of a quarter turn not being exact in single precision.
    EXPECT_NEAR(w.GetPivot().x, 110.0f, 1e-4f);
    EXPECT_NEAR(w.GetPivot().y, 40.0f, 1e-4f);
    EXPECT_NEAR(w.GetAnchorOffset().x, 0.0f, 1e-4f);
    EXPECT_NEAR(w.GetAnchorOffset().y, 10.0f, 1e-4f);

    // Scaling about the anchor: the pivot lands on whole pixels, the fixed point stays.
    ASSERT_EQ(w.SetCentre({ 100.0f, 50.0f }, 0, 0), kResultOK);
    ASSERT_EQ(w.SetAnchorOffset({ 7.0f, -3.0f }), kResultOK);
    // The offset grows to (10.5, -4.5), which would put the pivot at (96.5, 51.5). The pivot is
    // rounded to whole pixels and the offset takes up the difference, so their sum stays (107,
    // 47).
    ASSERT_EQ(w.SetScale(1.5f, 1, 0, 0), kResultOK);
    const vCRPoint p = w.GetPivot();
    const vCRPoint o = w.GetAnchorOffset();
    EXPECT_EQ(p.x, std::round(p.x));
    EXPECT_EQ(p.y, std::round(p.y));
    EXPECT_NEAR(p.x + o.x, 107.0f, 1e-4f);
    EXPECT_NEAR(p.y + o.y, 47.0f, 1e-4f);
    EXPECT_EQ(w.IsTransformDirty(), 1);
}

TEST(XFormWidget, FrameEnclosesTheTransformedContentWithAMargin)
{
    struct Case {
        int32_t contentW, contentH;
        float rotation, scale;
        vCRPoint pivot;
        vCRect frame;
    };
    // The content is enlarged by one of its own pixels on each side before the transform: half of
    // 100 plus 1 is 51, and 102 at scale 2. The frame then adds 1 at the left and top and 2 at the
    // right and bottom: 200 - 51 - 1 = 148 and 200 + 51 + 2 = 253.
    const Case cases[] = {
        { 100, 50, 0.0f, 1.0f, { 200.0f, 100.0f }, { 148, 73, 253, 128 } },
        // A quarter turn swaps the sides: corners at 200 +- 26, 100 +- 51.
        { 100, 50, 0.25f, 1.0f, { 200.0f, 100.0f }, { 173, 48, 228, 153 } },
        // Scale 2: corners at 200 +- 102, 100 +- 52.
        { 100, 50, 0.0f, 2.0f, { 200.0f, 100.0f }, { 97, 47, 304, 154 } },
    };
    for (const Case& c : cases) {
        RecordingParent parent(1000, 1000);
        CXFormWidget* w = NewXForm(parent, c.contentW, c.contentH);
        ASSERT_EQ(w->SetRotation(c.rotation, 0, 0, 0), kResultOK);
        ASSERT_EQ(w->SetScale(c.scale, 0, 0, 0), kResultOK);
        // The two setters above leave the transform dirty; the 1 passed here makes this call
        // compute frame and image for all three values at once.
        ASSERT_EQ(w->SetCentre(c.pivot, 1, 0), kResultOK);
        EXPECT_EQ(w->GetFrame(), c.frame) << c.rotation << " " << c.scale;
        EXPECT_EQ(w->IsTransformDirty(), 0);
        ASSERT_NE(w->GetImage(), nullptr);
        EXPECT_EQ(w->GetImage()->Width(), c.frame.Width());
    }
}

TEST(XFormWidget, ConversionsFollowTheTransform)
{
    RecordingParent parent(1000, 1000);
    CXFormWidget* w = NewXForm(parent, 100, 50);
    ASSERT_EQ(w->SetCentre({ 200.0f, 100.0f }, 1, 0), kResultOK);
    const CXFormWidget::CXFWContainer& box = w->GetContainer();

    // Rotation 0, scale 1, centred: there and back gives the point it started from.
    for (vCPoint start : { vCPoint { 0, 0 }, vCPoint { 99, 49 }, vCPoint { 37, 12 } }) {
        vCPoint p = start;
        box.LocalToParent(p);
        box.ParentToLocal(p);
        EXPECT_EQ(p, start);
    }

    // A quarter turn at scale 2: content (x, y) goes to P + 2 R(90) ((x, y) - (50, 25)).
    ASSERT_EQ(w->SetRotation(0.25f, 0, 0, 0), kResultOK);
    ASSERT_EQ(w->SetScale(2.0f, 0, 1, 0), kResultOK);
    const vCRect& f = w->GetFrame();
    // The offset (10, 0) is scaled to (20, 0) and turned to (0, 20), which gives (200, 120) on the
    // backdrop. LocalToParent counts from the frame's corner, hence the subtraction of f.left and
    // f.top.
    vCPoint p { 60, 25 }; // 10 to the right of the centre
    box.LocalToParent(p);
    EXPECT_EQ(p, (vCPoint { 200 - f.left, 120 - f.top }));
    box.ParentToLocal(p);
    EXPECT_EQ(p, (vCPoint { 60, 25 }));

    vCPoint b { 60, 25 };
    box.LocalToBackdrop(b);
    EXPECT_EQ(b, (vCPoint { 200, 120 }));
    box.BackdropToLocal(b);
    EXPECT_EQ(b, (vCPoint { 60, 25 }));

    // The size 10 x 5 becomes 20 x 10 and, after the turn, 10 wide and 20 high, reaching left and
    // down from the pivot: x 190..200, y 100..120.
    vCRect r { 50, 25, 60, 30 };
    box.LocalToParentRect(r);
    EXPECT_EQ(r, (vCRect { 190 - f.left, 100 - f.top, 200 - f.left, 120 - f.top }));
    vCRect moved { 5, 6, 7, 8 };
    box.ParentToLocalRect(moved);
    EXPECT_EQ(moved, (vCRect { 5, 6, 7, 8 })); // the container's frame lies at the origin
}

TEST(XFormWidget, ContainerClimbsThroughItsOwner)
{
    RecordingParent parent(100, 100);
    parent.SetName(u"outer");
    CXFormWidget* w = NewXForm(parent, 20, 20);
    w->SetName(u"xform");
    auto* child = PXNew<CWidget>();
    child->SetName(u"inner");
    ASSERT_EQ(w->AddChild(child, 0), kResultOK);
    EXPECT_EQ(w->GetChildCount(), 1);
    EXPECT_EQ(w->GetContainer().GetChildCount(), 1);
    // Children added to the widget are held by its container, so climbing from a child passes
    // through the container to its owner and on to the outer parent.
    EXPECT_EQ(child->GetParent(), &w->GetContainer());
    EXPECT_EQ(w->FindChildByName(u"inner"), child);
    EXPECT_EQ(w->FindChildByName(u"xform"), w);
    EXPECT_EQ(child->Ancestors().FindAncestorByName(u"xform"), w);
    EXPECT_EQ(child->Ancestors().FindAncestorByName(u"outer"), &parent);
    EXPECT_EQ(child->Ancestors().HasAncestor(&parent), 1);
    EXPECT_EQ(w->GetContainer().HitTest({ 1, 1 }), 0);

    // Content that wants events makes the transform widget and its parents receive them.
    parent.RemoveMessageMask(0xFFFFFFFFu);
    child->AddMessageMask(CWidget::kMaskWheel, 1);
    EXPECT_NE(parent.GetMessageMask() & CWidget::kMaskWheel, 0u);

    ASSERT_EQ(w->RemoveChild(child, 0), kResultOK);
    EXPECT_EQ(w->GetChildCount(), 0);
}

TEST(XFormWidget, QuadRowSpanCoversTheBandAndMissesNothing)
{
    // A diamond around (50, 50) with corners 40 away.
    const vCRPoint quad[4] = { { 50, 10 }, { 90, 50 }, { 50, 90 }, { 10, 50 } };
    struct Case {
        float y0, y1, xmin, xmax;
    };
    // Between y 49 and 51 the edges cross the band's borders at 11 and 89 only; the side corners
    // inside the band must count as well to reach 10 and 90. A band that misses the quad gives
    // xmin above xmax, which marks it as empty.
    const Case cases[] = {
        { 10, 11, 49, 51 }, // the top corner and the two edges below it
        { 49, 51, 10, 90 }, // the band through the side corners
        { 89, 90, 49, 51 }, { 100, 101, 1e20f, -1e20f }, // below the quad: nothing
        { -5, -4, 1e20f, -1e20f }, // above
    };
    for (const Case& c : cases) {
        float xmin, xmax;
        CXFormWidget::QuadRowSpan(quad, c.y0, c.y1, xmin, xmax);
        EXPECT_FLOAT_EQ(xmin, c.xmin) << c.y0;
        EXPECT_FLOAT_EQ(xmax, c.xmax) << c.y0;
    }
}

TEST(XFormWidget, QuadsAreInvalidatedInBandsOfAHundredRows)
{
    RecordingParent parent(1000, 1000);
    CXFormWidget* w = NewXForm(parent, 20, 20);
    parent.rects.clear();
    const vCRPoint quad[4] = { { 30, 10 }, { 60, 10 }, { 60, 260 }, { 30, 260 } };
    w->InvalidateQuad(quad);
    // The quad's 250 rows are widened to 9..261 and cut every 100 rows from the top, so the last
    // band is just 52 rows high.
    ASSERT_EQ(parent.rects.size(), 3u);
    EXPECT_EQ(parent.rects[0], (vCRect { 29, 9, 62, 109 }));
    EXPECT_EQ(parent.rects[1], (vCRect { 29, 109, 62, 209 }));
    EXPECT_EQ(parent.rects[2], (vCRect { 29, 209, 62, 261 }));

    // An outline that is far off the parent costs nothing and marks nothing of it.
    parent.rects.clear();
    // This outline is 1e8 rows high, a million bands if it were walked in full, so it has to be
    // clipped to the parent first.
    const vCRPoint far[4] = { { 0, -4e8f }, { 10, -4e8f }, { 10, -3e8f }, { 0, -3e8f } };
    w->InvalidateQuad(far);
    EXPECT_TRUE(parent.rects.empty());

    // Without a parent nothing happens.
    CXFormWidget lone;
    lone.InvalidateQuad(quad);
}

TEST(XFormWidget, ARotatedFrameInvalidatesItsOutlineNotItsBox)
{
    RecordingParent parent(1000, 1000);
    CXFormWidget* w = NewXForm(parent, 300, 20);
    ASSERT_EQ(w->SetCentre({ 400.0f, 400.0f }, 1, 0), kResultOK);
    ASSERT_EQ(w->SetRotation(0.125f, 0, 1, 0), kResultOK);
    parent.rects.clear();
    w->InvalidateQuad(w->GetLastQuad());
    // The turned bar is about 230 rows high, which takes three bands of at most 100.
    ASSERT_EQ(parent.rects.size(), 3u);
    int64_t area = 0;
    for (const vCRect& r : parent.rects)
        area += static_cast<int64_t>(r.Width()) * r.Height();
    const vCRect& f = w->GetFrame();
    // A bar turned by 45 degrees fills about a quarter of its box; the bands stay well under the box.
    EXPECT_LT(area, static_cast<int64_t>(f.Width()) * f.Height() * 3 / 4);
    EXPECT_GE(parent.rects.front().top, f.top);
    EXPECT_LE(parent.rects.back().bottom, f.bottom);
}

TEST(XFormWidget, PanKeepsTheImageAndMovesTheFrame)
{
    RecordingParent parent(1000, 1000);
    CXFormWidget* w = NewXForm(parent, 30, 30);
    ASSERT_EQ(w->SetCentre({ 100.0f, 100.0f }, 1, 0), kResultOK);
    const vCRect before = w->GetFrame();
    ASSERT_EQ(w->SetCentre({ 140.0f, 90.0f }, 1, 0), kResultOK);
    // A move by whole pixels leaves the rounding of the edges unchanged, so the frame shifts by
    // exactly (40, -10) and keeps its size.
    EXPECT_EQ(w->GetFrame(), (vCRect { before.left + 40, before.top - 10, before.right + 40, before.bottom - 10 }));
}

TEST(XFormWidget, AScaleBeyondAnyImageFailsAndLeavesTheWidgetUsable)
{
    RecordingParent parent(500, 500);
    CXFormWidget* w = NewXForm(parent, 40, 30);
    ASSERT_EQ(w->SetCentre({ 250.0f, 250.0f }, 1, 0), kResultOK);
    // 1e30 times the content size is still finite but far beyond a 32-bit integer; 3e38 times 40
    // overflows to infinity. Both must fail, with and without the anchor.
    for (float huge : { 1e30f, 3e38f }) {
        EXPECT_NE(w->SetScale(huge, 1, 1, 0), kResultOK) << huge;
        EXPECT_NE(w->SetScale(huge, 0, 1, 1), kResultOK) << huge;
    }
    EXPECT_EQ(w->SetScale(1.0f, 0, 1, 0), kResultOK);
    // The usual frame of 40 x 30 around (250, 250), such as 250 - 21 - 1 = 228: the failed calls
    // have not moved the pivot.
    EXPECT_EQ(w->GetFrame(), (vCRect { 228, 233, 273, 268 }));
    EXPECT_EQ(w->Update(), kResultOK);
}
