/*
 * Builds small widget trees, renders them into an image and checks the pixels, the number of draw
 * calls and the opacity those calls received. Solid widgets and box effects paint through one
 * shared fill helper and keep counters, so a test can tell a step that was skipped from one that
 * was painted over. Most tests place children under the fixture's root, attach effects and run
 * RenderAll before they read anything. Attached effects belong to their widget and die with it.
 * The last test needs no image: its root collects invalidated rectangles instead.
 */
#include <foundation/ResultCode.h>
#include <widgets/CWidget.h>
#include <widgets/CWidgetEffectBase.h>

#include <foundation/CPixel.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kYellow = 0xFFFFFF00u;

// Fills the area (coordinates relative to the image's origin) with colour at the opacity.
int32_t FillArea(CImage* image, const vCRect& area, uint32_t colour, uint32_t opacity)
{
    // Row 0, column 0 of the navigator is the area's top left corner, not the image's, so both
    // loops start at 0 whatever the area is.
    CImNav nav(image, &area);
    // Draw and Render return this code unchanged, so a failed lock is reported to the renderer and
    // not taken for an empty area.
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    for (int32_t y = 0; y < nav.Height(); ++y) {
        uint32_t* row = nav.PixelRow(y);
        for (int32_t x = 0; x < nav.Width(); ++x)
            CPixel::MixColour(row[x], opacity, colour);
    }
    return kResultOK;
}

// A content widget that fills whatever clip it is given with its colour.
class SolidWidget : public CWidget {
public:
    explicit SolidWidget(uint32_t colour)
        : m_colour(colour)
    {
        SetType('cowg');
    }
    [[nodiscard]] int32_t Draw(const vCRect& clip, CImage* image, uint32_t opacity) override
    {
        // Counted before the fill, so a call is recorded even when the image cannot be locked.
        ++draws;
        lastOpacity = opacity;
        return FillArea(image, clip, m_colour, opacity);
    }
    // Counts without writing pixels, which lets the underlay test expect an image that is still 0.
    [[nodiscard]] int32_t DrawOverlay(const vCRect&, CImage*, uint32_t) override
    {
        ++overlays;
        return kResultOK;
    }
    int32_t draws { 0 };
    int32_t overlays { 0 };
    // Holds the latest call only. The opacity test ends by expecting 0 here after an earlier 127,
    // which proves that Draw ran again.
    uint32_t lastOpacity { 0 };

private:
    uint32_t m_colour;
};

// An effect covering the owner's frame grown by a margin and moved by an offset.
class BoxEffect : public CWidgetEffectBase {
public:
    // The offset applies to x and y alike. The death counter is borrowed and may be null;
    // otherwise it must outlive the effect, because the destructor writes to it.
    BoxEffect(uint32_t colour, int32_t margin, int32_t offset = 0, int32_t* deaths = nullptr)
        : m_colour(colour)
        , m_margin(margin)
        , m_offset(offset)
        , m_deaths(deaths)
    {
    }
    ~BoxEffect() override
    {
        if (m_deaths)
            ++*m_deaths;
    }
    uint32_t GetType() const override { return 'tbox'; }
    [[nodiscard]] int32_t Render(const vCRect& area, CImage* target, uint32_t opacity) override
    {
        ++renders;
        lastOpacity = opacity;
        return FillArea(target, area, m_colour, opacity);
    }
    [[nodiscard]] int32_t RenderUnderlay(const vCRect&, CImage*, uint32_t) override
    {
        ++underlays;
        return kResultOK;
    }
    // Bounds are relative to the owner, so the frame's position is left out. A 5 x 5 frame with
    // margin 0 and offset 3 gives (3, 3, 8, 8). The effect must be attached first, as the owner is
    // used without a check.
    [[nodiscard]] int32_t UpdateBounds() override
    {
        const vCRect& f = m_owner->GetFrame();
        int32_t w = f.Width();
        int32_t h = f.Height();
        // An empty frame leaves the previous bounds in place and still counts as success.
        if (w <= 0 || h <= 0)
            return kResultOK;
        m_bounds = { m_offset - m_margin, m_offset - m_margin, w + m_offset + m_margin, h + m_offset + m_margin };
        return kResultOK;
    }
    [[nodiscard]] int32_t UpdateBoundsForImage(CImage*) override { return UpdateBounds(); }

    int32_t renders { 0 };
    int32_t underlays { 0 };
    uint32_t lastOpacity { 0 };

private:
    uint32_t m_colour;
    int32_t m_margin;
    int32_t m_offset;
    int32_t* m_deaths;
};

// Creates a widget, sets it up and hands it to the parent, with the frame given in the parent's
// coordinates. Position, size and visibility are set before AddChild, while the widget has no
// parent. The checks are EXPECT because gtest's ASSERT macros only work in functions returning
// void.
template<typename T, typename... Args> T* Place(CWidget* parent, vCRect frame, Args&&... args)
{
    T* w = PXNew<T>(std::forward<Args>(args)...);
    EXPECT_EQ(kResultOK, w->SetPosition(frame.left, frame.top, 0));
    EXPECT_EQ(kResultOK, w->SetSize(frame.Width(), frame.Height(), 0));
    EXPECT_EQ(kResultOK, w->SetVisible(1, 0));
    EXPECT_EQ(kResultOK, parent->AddChild(w, 0));
    return w;
}

uint32_t PixelAt(CImage& image, int32_t x, int32_t y)
{
    // Right and bottom are exclusive, so this rectangle holds exactly one pixel.
    vCRect r { x, y, x + 1, y + 1 };
    CImNav nav(&image, &r);
    // No test expects the fallback value, so a failed lock shows up as a mismatch.
    return nav.IsLocked() ? nav.PixelRow(0)[0] : 0xDEADBEEFu;
}

uint32_t ColourAt(CImage& image, int32_t x, int32_t y)
{
    // Drops the alpha byte to compare colour alone. Checks for untouched pixels use PixelAt
    // instead, so there the alpha must be 0 as well.
    return PixelAt(image, x, y) & 0x00FFFFFFu;
}

// A plain 20 x 20 root and a 20 x 20 image cleared to 0.
class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body on a half-built fixture.
        ASSERT_EQ(kResultOK, root.SetVisible(1, 0));
        ASSERT_EQ(kResultOK, root.SetSize(20, 20, 0));
        ASSERT_EQ(image.Create(20, 20), kResultOK);
    }
    // Does not clear the image itself, so tests that render repeatedly check counters and
    // opacities after the later passes, not colours.
    int32_t RenderAll() { return root.RenderToImage({ 0, 0, 20, 20 }, &root, &image); }

    CWidget root;
    CImage image;
};

// Collects dirty rectangles as the backdrop would.
class RecordingRoot : public CWidget {
public:
    // Records the rectangle in place of the normal handling. A rectangle that cannot be added
    // fails the test but is not reported to the caller.
    [[nodiscard]] int32_t InvalidateRect(const vCRect& rect, int32_t redraw) override
    {
        EXPECT_EQ(kResultOK, dirty.AddRect(rect));
        if (redraw)
            return Update();
        return kResultOK;
    }
    // Rectangles pile up here until MakeEmpty, so the test empties it before a step it wants to
    // measure alone.
    CRegion dirty;
};

} // namespace

TEST_F(DrawingTest, PaintersOrderClipsChildrenToTheirParent)
{
    // The second child comes later and wins where the two overlap, as at (7, 7). The blue
    // grandchild spans x 8 to 14 but its parent ends at 10, so (9, 1) is blue and (11, 1) stays 0.
    auto* back = Place<SolidWidget>(&root, { 0, 0, 10, 10 }, kRed);
    Place<SolidWidget>(&root, { 5, 5, 15, 15 }, kGreen);
    // A grandchild partly outside its parent: only the part inside is drawn.
    Place<SolidWidget>(back, { 8, 0, 14, 4 }, kBlue);
    ASSERT_EQ(RenderAll(), kResultOK);
    EXPECT_EQ(ColourAt(image, 2, 2), kRed & 0xFFFFFF);
    EXPECT_EQ(ColourAt(image, 7, 7), kGreen & 0xFFFFFF);
    EXPECT_EQ(ColourAt(image, 12, 12), kGreen & 0xFFFFFF);
    EXPECT_EQ(ColourAt(image, 9, 1), kBlue & 0xFFFFFF);
    EXPECT_EQ(PixelAt(image, 11, 1), 0u);
    EXPECT_EQ(PixelAt(image, 17, 17), 0u);
    // Fills and reads are relative to the origin, so one left shifted by rendering would displace
    // whatever follows.
    EXPECT_EQ(image.Origin(), (vCPoint { 0, 0 }));
}

TEST_F(DrawingTest, HiddenWidgetDrawsNothingAtAll)
{
    auto* box = Place<SolidWidget>(&root, { 2, 2, 12, 12 }, kRed);
    auto* effect = PXNew<BoxEffect>(kYellow, 2);
    ASSERT_EQ(box->AttachUnderEffect(effect, 0, 0), kResultOK);
    auto* child = Place<SolidWidget>(box, { 0, 0, 5, 5 }, kGreen);
    EXPECT_EQ(kResultOK, box->SetVisible(0, 0));
    ASSERT_EQ(RenderAll(), kResultOK);
    EXPECT_EQ(box->draws, 0);
    EXPECT_EQ(child->draws, 0);
    EXPECT_EQ(effect->renders, 0);
    // The diagonal crosses the hidden frame, the effect's margin, which would reach from 0 to 14,
    // and the untouched rest.
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(PixelAt(image, i, i), 0u);
}

TEST_F(DrawingTest, EffectsDrawOutsideTheFrameWithinTheExtent)
{
    auto* box = Place<SolidWidget>(&root, { 5, 5, 10, 10 }, kRed);
    auto* shadow = PXNew<BoxEffect>(kBlue, 0, 3); // a shadow moved by (3, 3)
    ASSERT_EQ(box->AttachUnderEffect(shadow, 0, 0), kResultOK);
    // The shadow covers (8, 8, 13, 13) in the root's coordinates; united with the frame (5, 5, 10,
    // 10) that makes this extent.
    EXPECT_EQ(box->GetExtent(), (vCRect { 5, 5, 13, 13 }));
    ASSERT_EQ(RenderAll(), kResultOK);
    EXPECT_EQ(ColourAt(image, 12, 12), kBlue & 0xFFFFFF); // outside the frame, inside the extent
    EXPECT_EQ(ColourAt(image, 9, 9), kRed & 0xFFFFFF); // content over the under effect
    EXPECT_EQ(PixelAt(image, 13, 13), 0u);
    // Inside the extent, yet below the frame and left of the shadow, so nothing may paint it.
    EXPECT_EQ(PixelAt(image, 6, 12), 0u);
}

TEST_F(DrawingTest, OpacityReachesChildrenOnlyWithThePropagateFlag)
{
    auto* parent = Place<SolidWidget>(&root, { 0, 0, 20, 20 }, kRed);
    auto* child = Place<SolidWidget>(parent, { 0, 0, 10, 10 }, kGreen);
    auto* effect = PXNew<BoxEffect>(kBlue, 0);
    ASSERT_EQ(parent->AttachTopEffect(effect, 0, 0), kResultOK);
    EXPECT_EQ(kResultOK, effect->SetOpacity(128, 0));
    EXPECT_EQ(kResultOK, parent->SetOpacity(127, 0));

    ASSERT_EQ(RenderAll(), kResultOK);
    EXPECT_EQ(parent->lastOpacity, 127u); // (127 + 1) x 255 >> 8
    EXPECT_EQ(child->lastOpacity, 127u);
    EXPECT_EQ(effect->lastOpacity, 64u); // (127 + 1) x 128 >> 8

    // With the flag cleared the child is drawn at its own full 255 although the parent is still at
    // 127.
    parent->SetPropFlag(0, 0);
    ASSERT_EQ(RenderAll(), kResultOK);
    EXPECT_EQ(child->lastOpacity, 255u);

    // Opacity 0 does not work like hiding: Draw is still called, with 0.
    EXPECT_EQ(kResultOK, parent->SetOpacity(0, 0));
    ASSERT_EQ(RenderAll(), kResultOK);
    EXPECT_EQ(parent->lastOpacity, 0u);
}

TEST_F(DrawingTest, OpaqueChildHidesWhatLiesBehindIt)
{
    auto* parent = Place<SolidWidget>(&root, { 0, 0, 20, 20 }, kRed);
    auto* topEffect = PXNew<BoxEffect>(kYellow, 0);
    ASSERT_EQ(parent->AttachTopEffect(topEffect, 0, 0), kResultOK);
    auto* behind = Place<SolidWidget>(parent, { 0, 0, 20, 20 }, kBlue);
    auto* wall = Place<SolidWidget>(parent, { 0, 0, 20, 20 }, kGreen);
    // The flag promises that the wall's frame is fully covered, so the parent's content and the
    // earlier sibling can be skipped. The later sibling and the parent's top effect lie above it
    // and are still drawn.
    wall->SetObltFlag(1);
    auto* front = Place<SolidWidget>(parent, { 2, 2, 4, 4 }, kBlue);

    ASSERT_EQ(RenderAll(), kResultOK);
    EXPECT_EQ(parent->draws, 0);
    EXPECT_EQ(behind->draws, 0);
    EXPECT_EQ(wall->draws, 1);
    EXPECT_EQ(front->draws, 1);
    EXPECT_EQ(topEffect->renders, 1);
    EXPECT_EQ(ColourAt(image, 10, 10), kYellow & 0xFFFFFF);

    // Without the flag the whole stack is drawn.
    wall->SetObltFlag(0);
    ASSERT_EQ(RenderAll(), kResultOK);
    // Counters add up over both passes; a 1 here comes from the second pass alone.
    EXPECT_EQ(parent->draws, 1);
    EXPECT_EQ(behind->draws, 1);
}

TEST_F(DrawingTest, OpaqueWidgetCoversOnlyItsFrameNotItsEffects)
{
    Place<SolidWidget>(&root, { 0, 0, 20, 20 }, kBlue);
    auto* wall = Place<SolidWidget>(&root, { 5, 5, 15, 15 }, kRed);
    wall->SetObltFlag(1);
    // With margin 2 the effect covers (3, 3, 17, 17), so (3, 10) is in its first column and (2, 2)
    // just misses it.
    ASSERT_EQ(wall->AttachUnderEffect(PXNew<BoxEffect>(kYellow, 2), 0, 0), kResultOK);
    ASSERT_EQ(RenderAll(), kResultOK);
    EXPECT_EQ(ColourAt(image, 0, 0), kBlue & 0xFFFFFF);
    EXPECT_EQ(ColourAt(image, 4, 4), kYellow & 0xFFFFFF); // the effect's margin, not the content
    EXPECT_EQ(ColourAt(image, 3, 10), kYellow & 0xFFFFFF);
    EXPECT_EQ(ColourAt(image, 10, 10), kRed & 0xFFFFFF);
    EXPECT_EQ(ColourAt(image, 2, 2), kBlue & 0xFFFFFF);
}

TEST_F(DrawingTest, ExclusionRegionIsLeftAlone)
{
    auto* box = Place<CWidget>(&root, { 0, 0, 10, 10 }); // draws nothing itself
    auto* effect = PXNew<BoxEffect>(kGreen, 0);
    ASSERT_EQ(box->AttachOverEffect(effect, 1, 0), kResultOK);
    EXPECT_EQ(kResultOK, effect->GetExclusionRegion().AddRect({ 2, 2, 4, 4 }));
    ASSERT_EQ(RenderAll(), kResultOK);
    EXPECT_EQ(ColourAt(image, 1, 1), kGreen & 0xFFFFFF);
    EXPECT_EQ(PixelAt(image, 3, 3), 0u);
    // The area around the hole is not one rectangle, so it has to be rendered in several pieces;
    // the exact number is left open.
    EXPECT_GT(effect->renders, 1);
}

TEST_F(DrawingTest, AttachingOverATakenIndexDeletesTheOldEffect)
{
    int32_t deaths = 0;
    auto* box = Place<SolidWidget>(&root, { 5, 5, 10, 10 }, kRed);
    auto* first = PXNew<BoxEffect>(kBlue, 1, 0, &deaths);
    ASSERT_EQ(box->AttachUnderEffect(first, 2, 0), kResultOK);
    EXPECT_EQ(box->Effects().GetUnderEffect(2), first);
    EXPECT_EQ(first->GetOwner(), box);
    EXPECT_EQ(first->GetGroup(), 0);
    ASSERT_EQ(box->AttachUnderEffect(first, 2, 0), kResultOK); // the same effect again is kept
    EXPECT_EQ(deaths, 0);
    auto* second = PXNew<BoxEffect>(kBlue, 4, 0, &deaths);
    ASSERT_EQ(box->AttachUnderEffect(second, 2, 0), kResultOK);
    EXPECT_EQ(deaths, 1);
    // Margin 4 around (5, 5, 10, 10); the deleted effect's margin of 1 plays no part any more.
    EXPECT_EQ(box->GetExtent(), (vCRect { 1, 1, 14, 14 }));
    EXPECT_EQ(box->Effects().GetUnderEffect(4), nullptr);
    auto* refused = PXNew<BoxEffect>(kBlue, 0, 0, &deaths);
    // Position 4 is past the last slot. A refused effect is not taken over, so the test has to
    // delete it.
    EXPECT_EQ(box->AttachTopEffect(refused, 4, 0), kResultBadArgument);
    EXPECT_EQ(box->AttachTopEffect(nullptr, 0, 0), kResultBadArgument);
    EXPECT_EQ(refused->GetOwner(), nullptr); // still the caller's
    PXDelete(refused);
    EXPECT_EQ(deaths, 2);

    auto* top = PXNew<BoxEffect>(kBlue, 0, 0, &deaths);
    ASSERT_EQ(box->AttachTopEffect(top, 0, 0), kResultOK);
    // Groups are numbered 0 for under, 1 for over and 2 for top.
    EXPECT_EQ(top->GetGroup(), 2);
    // Removing the child destroys it with its effects, so box, second and top must not be used
    // afterwards. It also has to happen before the local counter goes out of scope.
    EXPECT_EQ(kResultOK, root.RemoveChild(box, 0));
    EXPECT_EQ(deaths, 4); // both remaining effects die with their owner
}

TEST_F(DrawingTest, FindEffectLooksUpTheAncestors)
{
    auto* outer = Place<SolidWidget>(&root, { 0, 0, 20, 20 }, kRed);
    auto* inner = Place<SolidWidget>(outer, { 0, 0, 5, 5 }, kRed);
    auto* effect = PXNew<BoxEffect>(kBlue, 0);
    ASSERT_EQ(outer->AttachOverEffect(effect, 3, 0), kResultOK);
    EXPECT_EQ(inner->FindEffect('tbox'), effect);
    EXPECT_EQ(inner->FindEffect('shfx'), nullptr);
}

TEST_F(DrawingTest, ExtentFollowsTheEffectsAndTheSize)
{
    auto* box = Place<SolidWidget>(&root, { 4, 4, 8, 8 }, kRed);
    ASSERT_EQ(box->AttachOverEffect(PXNew<BoxEffect>(kBlue, 1), 0, 0), kResultOK);
    ASSERT_EQ(box->AttachTopEffect(PXNew<BoxEffect>(kBlue, 0, 3), 1, 0), kResultOK);
    // The margin effect covers (3, 3, 9, 9) and the shifted one (7, 7, 11, 11); the extent is
    // their union with the frame.
    EXPECT_EQ(box->GetExtent(), (vCRect { 3, 3, 11, 11 }));
    EXPECT_EQ(kResultOK, box->SetSize(6, 6, 0)); // layout rebuilds the effects for the new size
    EXPECT_EQ(box->GetExtent(), (vCRect { 3, 3, 13, 13 }));
    box->Effects().DeleteOverEffect(0);
    box->Effects().DeleteTopEffect(1);
    // The effects were deleted straight from the collection, so the extent is recomputed here and
    // shrinks back to the frame.
    box->UpdateEffectExtent();
    EXPECT_EQ(box->GetExtent(), box->GetFrame());
}

TEST_F(DrawingTest, UnderlayPassVisitsOverlaysAndEffects)
{
    auto* box = Place<SolidWidget>(&root, { 0, 0, 10, 10 }, kRed);
    auto* effect = PXNew<BoxEffect>(kBlue, 0);
    ASSERT_EQ(box->AttachUnderEffect(effect, 0, 0), kResultOK);
    auto* hidden = Place<SolidWidget>(&root, { 0, 0, 10, 10 }, kRed);
    ASSERT_EQ(kResultOK, hidden->SetVisible(0, 0));
    ASSERT_EQ(root.RenderInto({ 0, 0, 20, 20 }, &image, 255), kResultOK);
    EXPECT_EQ(box->overlays, 1);
    EXPECT_EQ(effect->underlays, 1);
    EXPECT_EQ(hidden->overlays, 0);
    // The visible box covers this pixel, so a 0 shows that this pass did not call its Draw.
    EXPECT_EQ(PixelAt(image, 1, 1), 0u);
}

TEST(DrawingInvalidation, PlainContainersMarkOnlyWhatTheirChildrenDraw)
{
    RecordingRoot root;
    ASSERT_EQ(kResultOK, root.SetVisible(1, 0));
    ASSERT_EQ(kResultOK, root.SetSize(100, 100, 0));
    CWidget* container = PXNew<CWidget>();
    ASSERT_EQ(kResultOK, container->SetVisible(1, 0));
    ASSERT_EQ(kResultOK, container->SetSize(50, 50, 0));
    ASSERT_EQ(kResultOK, root.AddChild(container, 0));
    auto* leaf = Place<SolidWidget>(container, { 10, 10, 20, 20 }, kRed);
    auto* outside = Place<SolidWidget>(container, { 60, 0, 70, 10 }, kRed); // beyond the parent's frame
    root.dirty.MakeEmpty();

    EXPECT_EQ(kResultOK, outside->SetVisible(0, 0));
    EXPECT_EQ(kResultOK, outside->SetVisible(1, 0));
    // The child starts at x = 60 while the container ends at 50, so none of it can be seen and
    // toggling it marks nothing.
    EXPECT_EQ(root.dirty.GetCount(), 0);

    EXPECT_EQ(kResultOK, container->SetVisible(0, 0));
    EXPECT_EQ(root.dirty.GetCount(), 1);
    // Only the leaf's rectangle is marked, not the container's 50 x 50 frame, since the container
    // draws nothing itself.
    EXPECT_EQ(root.dirty.Bounds(), (vCRect { 10, 10, 20, 20 }));

    // An effect's opacity change marks its owner's extent.
    EXPECT_EQ(kResultOK, container->SetVisible(1, 0));
    auto* effect = PXNew<BoxEffect>(kBlue, 5);
    ASSERT_EQ(leaf->AttachUnderEffect(effect, 0, 0), kResultOK);
    root.dirty.MakeEmpty();
    EXPECT_EQ(kResultOK, effect->SetOpacity(100, 0));
    // The leaf's frame (10, 10, 20, 20) grown by the effect's margin of 5.
    EXPECT_EQ(root.dirty.Bounds(), (vCRect { 5, 5, 25, 25 }));
}
