/*
 * Checks layout in two stages. The first tests call CPositioner alone, turning float positions,
 * sizes and flags plus a parent size into an integer frame. The later ones go through CWidget,
 * whose setters and Layout apply that arithmetic in a widget tree, rebuild images and lay out
 * children. Where invalidation matters, the tree hangs under a RecordingRoot, which must be Reset
 * after the setup so that only the step under test is counted.
 */
#include <foundation/ResultCode.h>
#include <widgets/CPositioner.h>
#include <widgets/CWidget.h>

#include <foundation/vCMemory.h>

#include <tests/widgets/RecordingRoot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A content widget that counts the layout hooks.
class CountingWidget : public CWidget {
public:
    CountingWidget() { SetType('cowg'); }
    [[nodiscard]] int32_t RebuildImage() override
    {
        ++rebuilds;
        return 0;
    }
    // Forwards to the base after counting, so the frame is still computed and children are still
    // laid out.
    [[nodiscard]] int32_t Layout(int32_t redraw) override
    {
        ++layouts;
        return CWidget::Layout(redraw);
    }
    int32_t rebuilds { 0 };
    int32_t layouts { 0 };
};

} // namespace

TEST(Layout, PositionerCases)
{
    struct Case {
        const char* what;
        CPositioner p;
        int32_t pw;
        int32_t keepInside;
        vCRect expected;
    };
    // Each row starts from a default positioner and sets only what it needs; the expected frames
    // rely on unset fields being zero.
    auto make = [](auto edit) {
        CPositioner p;
        edit(p);
        return p;
    };
    const Case cases[] = {
        { "relative 0.5 of 101 rounds half away", make([](CPositioner& p) {
             // 0.5 * 101 = 50.5, which rounds to 51.
             p.width = 0.5f;
             p.widthRelative = 1;
             p.height = 10;
         }),
            101, 0, { 0, 0, 51, 10 } },
        { "negative absolute width clamps to 0", make([](CPositioner& p) { p.width = -0.5f; }), 100, 0,
            { 0, 0, 0, 0 } },
        { "fill 20 in 300", make([](CPositioner& p) {
             // With fill, the width is what the parent has left over: 300 - 20 = 280.
             p.width = 20;
             p.widthFill = 1;
         }),
            300, 0, { 0, 0, 280, 0 } },
        { "fill 20 in 10 centres on the unclamped width", make([](CPositioner& p) {
             // The fill width is 10 - 20 = -10, and centring uses it as is: (10 - -10) / 2 = 10.
             // Clamping to 0 first would put the left edge at 5.
             p.width = 20;
             p.widthFill = 1;
             p.xCentred = 1;
         }),
            10, 0, { 10, 0, 10, 0 } },
        { "from the right, right-anchored", make([](CPositioner& p) {
             // The offset gives the right edge, 200 - 10 = 190, and the width extends left from it
             // to 140.
             p.x = 10;
             p.xFromRight = 1;
             p.rightAnchored = 1;
             p.width = 50;
         }),
            200, 0, { 140, 0, 190, 0 } },
        { "relative x", make([](CPositioner& p) {
             p.x = 0.25f;
             p.xRelative = 1;
             p.width = 10;
         }),
            200, 0, { 50, 0, 60, 0 } },
        { "centred", make([](CPositioner& p) {
             // (100 - 51) / 2 = 24.5 rounds to 25. The right edge is then 25 + 51, so the width
             // stays exact.
             p.width = 51;
             p.xCentred = 1;
         }),
            100, 0, { 25, 0, 76, 0 } },
        { "keep inside: left edge", make([](CPositioner& p) {
             p.x = -5;
             p.width = 20;
         }),
            100, 1, { 0, 0, 20, 0 } },
        { "keep inside: right edge", make([](CPositioner& p) {
             // The right edge would be 107, so the frame shifts left by 7 and keeps its width.
             p.x = 87;
             p.width = 20;
         }),
            100, 1, { 80, 0, 100, 0 } },
        { "keep inside: wider than the parent, starting inside", make([](CPositioner& p) {
             // 5..125 overshoots on the right only and shifts by 25. The left edge this pushes out
             // to -20 is not corrected again.
             p.x = 5;
             p.width = 120;
         }),
            100, 1, { -20, 0, 100, 0 } },
        { "keep inside: wider than the parent, starting left of it", make([](CPositioner& p) {
             // Here the left edge is outside, so it moves to 0 and the overshoot on the right is
             // left alone.
             p.x = -5;
             p.width = 120;
         }),
            100, 1, { 0, 0, 120, 0 } },
        { "keep inside never shifts a centred axis", make([](CPositioner& p) {
             p.width = 120;
             p.xCentred = 1;
         }),
            100, 1, { -10, 0, 110, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts non-zero so that a frame left unwritten cannot pass for an expected empty one.
        vCRect out { 1, 1, 1, 1 };
        ASSERT_TRUE(c.p.ComputeFrame(true, c.pw, 50, c.keepInside, out));
        EXPECT_EQ(out, c.expected);
    }
}

TEST(Layout, VerticalAxisMirrorsHorizontal)
{
    // The height is 0.5 * 101 = 50.5, rounded to 51. The bottom edge is 101 - 10 = 91, so the top
    // is 40.
    CPositioner p;
    p.y = 10;
    p.yFromBottom = 1;
    p.bottomAnchored = 1;
    p.height = 0.5f;
    p.heightRelative = 1;
    vCRect out;
    ASSERT_TRUE(p.ComputeFrame(true, 0, 101, 0, out));
    EXPECT_EQ(out, (vCRect { 0, 40, 0, 91 }));
}

TEST(Layout, RoundingIsHalfAwayFromZeroAndBounded)
{
    EXPECT_EQ(CPositioner::Round(50.5f), 51);
    EXPECT_EQ(CPositioner::Round(-0.5f), -1);
    EXPECT_EQ(CPositioner::Round(-1.49f), -1);
    EXPECT_EQ(CPositioner::Round(2.49f), 2);
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so these inputs
    // need defined results. The bound is 2^29, which lets a position and a size be added without
    // overflowing 32 bits.
    EXPECT_EQ(CPositioner::Round(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(CPositioner::Round(1e30f), 536870912);
    EXPECT_EQ(CPositioner::Round(-1e30f), -536870912);
}

TEST(Layout, RootWithRelativeFlagsKeepsItsFrame)
{
    CWidget root;
    ASSERT_EQ(kResultOK, root.SetPosition(3, 4, 0));
    ASSERT_EQ(kResultOK, root.SetSize(30, 40, 0));
    ASSERT_EQ(root.GetFrame(), (vCRect { 3, 4, 33, 44 }));
    int32_t CPositioner::*flags[] = { &CPositioner::xRelative, &CPositioner::yRelative, &CPositioner::xFromRight,
        &CPositioner::yFromBottom, &CPositioner::widthRelative, &CPositioner::heightRelative, &CPositioner::widthFill,
        &CPositioner::heightFill, &CPositioner::rightAnchored, &CPositioner::bottomAnchored, &CPositioner::xCentred,
        &CPositioner::yCentred };
    for (auto flag : flags) {
        // A root has no parent to measure against. The changed width would show up in the frame if
        // Layout recomputed it.
        root.GetPositioner().*flag = 1;
        root.GetPositioner().width = 99;
        EXPECT_EQ(root.Layout(0), 0);
        EXPECT_EQ(root.GetFrame(), (vCRect { 3, 4, 33, 44 }));
        root.GetPositioner().*flag = 0;
        root.GetPositioner().width = 30;
    }
}

TEST(Layout, UnchangedFrameMarksNothingButStillRedraws)
{
    RecordingRoot root(200, 200);
    // The parent deletes its children, so the test does not free the box itself.
    CWidget* box = PXNew<CountingWidget>();
    ASSERT_EQ(kResultOK, box->SetVisible(1, 0));
    ASSERT_EQ(kResultOK, root.AddChild(box, 0));
    ASSERT_EQ(kResultOK, box->SetPosition(10, 10, 0));
    ASSERT_EQ(kResultOK, box->SetSize(20, 20, 0));
    root.Reset();
    EXPECT_EQ(box->Layout(1), 0);
    EXPECT_EQ(root.dirty.GetCount(), 0);
    EXPECT_EQ(root.updates, 1);
}

TEST(Layout, MoveMarksOldAndNewAreas)
{
    RecordingRoot root(200, 200);
    CWidget* box = PXNew<CountingWidget>();
    ASSERT_EQ(kResultOK, box->SetVisible(1, 0));
    ASSERT_EQ(kResultOK, root.AddChild(box, 0));
    ASSERT_EQ(kResultOK, box->SetSize(20, 20, 0));
    ASSERT_EQ(kResultOK, box->SetPosition(10, 10, 0));
    root.Reset();
    // The old area needs repainting as well as the new one: 10..30 and 60..80 horizontally. The
    // redraw is requested once for the pair, not once per rectangle.
    EXPECT_EQ(kResultOK, box->MoveBy(50, 0, 1));
    EXPECT_EQ(box->GetFrame(), (vCRect { 60, 10, 80, 30 }));
    EXPECT_EQ(root.dirty.GetCount(), 2);
    EXPECT_EQ(root.dirty.Bounds(), (vCRect { 10, 10, 80, 30 }));
    EXPECT_EQ(root.updates, 1);
}

TEST(Layout, SetPositionKeepsMeasuringFromTheRight)
{
    CWidget root;
    ASSERT_EQ(kResultOK, root.SetSize(200, 100, 0));
    CWidget* w = PXNew<CWidget>();
    ASSERT_EQ(kResultOK, root.AddChild(w, 0));
    w->GetPositioner().xFromRight = 1;
    w->GetPositioner().xCentred = 1;
    EXPECT_EQ(kResultOK, w->SetSize(20, 10, 0));
    // Setting a position drops centring but keeps the side it is measured from. Without right
    // anchoring the offset places the left edge: 200 - 30 = 170.
    EXPECT_EQ(kResultOK, w->SetPosition(30, 5, 0));
    EXPECT_EQ(w->GetPositioner().xCentred, 0);
    EXPECT_EQ(w->GetFrame(), (vCRect { 170, 5, 190, 15 }));
}

TEST(Layout, SetSizeClearsTheSizeFlags)
{
    CWidget root;
    ASSERT_EQ(kResultOK, root.SetSize(200, 100, 0));
    CWidget* w = PXNew<CWidget>();
    ASSERT_EQ(kResultOK, root.AddChild(w, 0));
    w->GetPositioner().widthRelative = 1;
    w->GetPositioner().heightFill = 1;
    // If the flags survived, 20 would be read as a factor of the parent's width and 10 as a
    // margin, giving a height of 90.
    EXPECT_EQ(kResultOK, w->SetSize(20, 10, 0));
    EXPECT_EQ(w->GetPositioner().widthRelative, 0);
    EXPECT_EQ(w->GetPositioner().heightFill, 0);
    EXPECT_EQ(w->GetFrame(), (vCRect { 0, 0, 20, 10 }));
    EXPECT_EQ(kResultOK, w->SetWidth(7, 0));
    EXPECT_EQ(kResultOK, w->SetHeight(9, 0));
    EXPECT_EQ(w->GetFrame(), (vCRect { 0, 0, 7, 9 }));
}

TEST(Layout, SizeChangeLaysOutChildrenAndAMoveDoesNot)
{
    CWidget root;
    ASSERT_EQ(kResultOK, root.SetSize(400, 400, 0));
    CountingWidget* parent = PXNew<CountingWidget>();
    ASSERT_EQ(kResultOK, root.AddChild(parent, 0));
    ASSERT_EQ(kResultOK, parent->SetSize(100, 100, 0));
    CountingWidget* child = PXNew<CountingWidget>();
    // Set directly on the positioner, so the frame is only computed when AddChild supplies a
    // parent width.
    child->GetPositioner().width = 0.5f;
    child->GetPositioner().widthRelative = 1;
    child->GetPositioner().height = 10;
    ASSERT_EQ(kResultOK, parent->AddChild(child, 0));
    ASSERT_EQ(child->GetFrame(), (vCRect { 0, 0, 50, 10 }));

    int32_t layoutsBefore = child->layouts;
    int32_t rebuildsBefore = parent->rebuilds;
    // The child follows with 0.5 * 201 = 100.5, rounded to 101. The rebuild count is exact, while
    // the number of child layout passes is left open.
    EXPECT_EQ(kResultOK, parent->SetSize(201, 100, 0));
    EXPECT_EQ(child->GetFrame(), (vCRect { 0, 0, 101, 10 }));
    EXPECT_EQ(parent->rebuilds, rebuildsBefore + 1);
    EXPECT_GT(child->layouts, layoutsBefore);

    layoutsBefore = child->layouts;
    rebuildsBefore = parent->rebuilds;
    // The size is unchanged, so neither the image nor the child's frame has to be recomputed.
    EXPECT_EQ(kResultOK, parent->SetPosition(30, 40, 0));
    EXPECT_EQ(child->layouts, layoutsBefore);
    EXPECT_EQ(parent->rebuilds, rebuildsBefore);
    EXPECT_EQ(parent->GetExtent(), (vCRect { 30, 40, 231, 140 })); // translated with the frame
}

TEST(Layout, PlainContainerMarksOnlyWhatItsChildrenCover)
{
    RecordingRoot root(300, 300);
    CWidget* container = PXNew<CWidget>();
    ASSERT_EQ(kResultOK, container->SetVisible(1, 0));
    ASSERT_EQ(kResultOK, root.AddChild(container, 0));
    ASSERT_EQ(kResultOK, container->SetSize(100, 100, 0));
    root.Reset();

    // Empty: moving it marks nothing.
    EXPECT_EQ(kResultOK, container->MoveBy(10, 10, 0));
    EXPECT_EQ(root.dirty.GetCount(), 0);

    CWidget* leaf = PXNew<CountingWidget>();
    ASSERT_EQ(kResultOK, leaf->SetVisible(1, 0));
    ASSERT_EQ(kResultOK, leaf->SetPosition(5, 5, 0));
    ASSERT_EQ(kResultOK, leaf->SetSize(10, 10, 0));
    ASSERT_EQ(kResultOK, container->AddChild(leaf, 0));
    root.Reset();
    // The container already sits at (10, 10), so the leaf goes from 15..25 to 115..125 in root
    // coordinates. Marking works without a redraw request.
    EXPECT_EQ(kResultOK, container->MoveBy(100, 0, 0));
    // Only the leaf's old and new areas, not the container's 100 x 100.
    EXPECT_EQ(root.dirty.GetCount(), 2);
    EXPECT_EQ(root.dirty.Bounds(), (vCRect { 15, 15, 125, 25 }));
}
