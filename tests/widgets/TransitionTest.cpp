/*
 * Checks a widget that blends pictures of two sibling panels into one image, comparing pixels with
 * values worked out by hand or with a stored picture. A test builds a Scene, hands both panels to
 * SetSnapshot, picks a renderer function when blending is wanted and calls SetProgress; GetImage
 * then holds the result. The panels overlap in columns 10 to 19, so columns 0 to 9 show the before
 * alone, 20 to 29 the after alone, and from 30 on neither. Time enters just in the cross-fade
 * test, through a manual clock.
 */
#include <widgets/CTransitionWidget.h>

#include <foundation/CTimeTrack.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/PixelHooks.h>
#include <tests/support/ImagePixels.h>
#include <tests/support/ManualClock.h>
#include <tests/widgets/GoldenImage.h>
#include <widgets/CCoWidget.h>

#include <gtest/gtest.h>

namespace {

// A root 40 x 20 with a before panel (0, 0, 20, 20) and an after panel (10, 0, 30, 20), and a
// transition widget over the whole root.
struct Scene {
    Scene()
    {
        EXPECT_EQ(root.SetVisible(1, 0), kResultOK);
        EXPECT_EQ(root.SetSize(40, 20, 0), kResultOK);
        // Both panels join the root before the transition does, and neither is deleted by the
        // scene itself.
        for (CCoWidget* panel : { before, after }) {
            EXPECT_EQ(root.AddChild(panel, 0), kResultOK);
            EXPECT_EQ(panel->SetSize(20, 20, 0), kResultOK);
        }
        // The top byte is alpha. Two opaque colours without a common colour channel let a pixel
        // tell which panel it came from.
        before->SetColour(0xFF0000FFu, 0);
        after->SetColour(0xFFFF0000u, 0);
        EXPECT_EQ(before->SetVisible(1, 0), kResultOK);
        EXPECT_EQ(after->SetPosition(10, 0, 0), kResultOK); // hidden: snapshots show it anyway
        EXPECT_EQ(root.AddChild(transition, 0), kResultOK);
        EXPECT_EQ(transition->SetSize(40, 20, 0), kResultOK);
        EXPECT_EQ(transition->SetVisible(1, 0), kResultOK);
    }
    CWidget root;
    CCoWidget* before { PXNew<CCoWidget>() };
    CCoWidget* after { PXNew<CCoWidget>() };
    CTransitionWidget* transition { PXNew<CTransitionWidget>() };
};

} // namespace

// No renderer is set and SetProgress is not called, so the progress still reads -1. Taking the
// after's picture must leave it hidden and under the root.
TEST(CTransitionWidget, SnapshotsKeepVisibilityAndParents)
{
    Scene scene;
    ASSERT_EQ(scene.transition->SetSnapshot(scene.before, CTransitionWidget::kBefore), kResultOK);
    ASSERT_EQ(scene.transition->SetSnapshot(scene.after, CTransitionWidget::kAfter), kResultOK);
    EXPECT_EQ(scene.after->IsVisible(), 0);
    EXPECT_EQ(scene.after->GetParent(), &scene.root);
    // The transition starts at the root's origin, so the panel's position (10, 0) is its offset
    // here too.
    EXPECT_EQ(scene.transition->GetSnapshotOffset(CTransitionWidget::kAfter), (vCPoint { 10, 0 }));
    CImage* snap = scene.transition->GetSnapshot(CTransitionWidget::kAfter);
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(At32(*snap, 5, 5), 0xFFFF0000u); // drawn opaque into the transparent snapshot
    EXPECT_EQ(scene.transition->GetProgress(), -1.0f);
    // 2 names neither side and is refused.
    EXPECT_EQ(scene.transition->SetSnapshot(scene.after, 2), kResultBadArgument);
}

TEST(CTransitionWidget, CrossFadeRunsOnTheClock)
{
    ManualClock clock(1000);
    // Installed before the track starts, so that the track's start and later evaluations read the
    // manual clock. Declared after the clock, it is also destroyed before it.
    ClockScope scope(&clock);
    Scene scene;
    ASSERT_EQ(scene.transition->SetSnapshot(scene.before, CTransitionWidget::kBefore), kResultOK);
    ASSERT_EQ(scene.transition->SetSnapshot(scene.after, CTransitionWidget::kAfter), kResultOK);
    scene.transition->renderer = &TransitionCrossFade;
    // Runs from 0 to 1 in half a second: started at 1000 ms, it gives t = 0 there and t = 1 at
    // 1500 ms.
    CTimeTrack track(0.0f, 1.0f, 0.5f, 0.0f, CTimeTrack::kOnce, 0);
    track.SetEasing(0);
    track.Start();
    struct Step {
        uint64_t ms;
        uint32_t beforeOnly, afterOnly;
    };
    // t = 0: the before alone shows unchanged (factor 256), the after alone vanishes (factor 1); t = 1
    // the reverse; in between a = round ((1 - t) x 255) scales the alphas.
    for (const Step& step : { Step { 0, 0xFF0000FFu, 0x00FF0000u }, Step { 500, 0x000000FFu, 0xFFFF0000u } }) {
        // Times are absolute, so the start of 1000 is added to the step.
        clock.SetMs(1000 + step.ms);
        const float t = track.Evaluate();
        ASSERT_EQ(scene.transition->SetProgress(t, 0), kResultOK);
        CImage* image = scene.transition->GetImage();
        EXPECT_EQ(At32(*image, 2, 2), step.beforeOnly) << t;
        EXPECT_EQ(At32(*image, 25, 2), step.afterOnly) << t;
        EXPECT_EQ(At32(*image, 35, 2), 0u) << t; // neither
        EXPECT_EQ(scene.transition->GetProgress(), t);
    }
    // The union of the two places: columns 0 to 20 and 10 to 30 give 0 to 30.
    EXPECT_EQ(scene.transition->GetPreviousRect(), (vCRect { 0, 0, 30, 20 }));
    EXPECT_EQ(At32(*scene.transition->GetImage(), 25, 10), 0xFFFF0000u);
    EXPECT_EQ(At32(*scene.transition->GetImage(), 15, 10), 0xFFFF0000u); // both at t = 1: the after
}

TEST(CTransitionWidget, NoiseDissolveKeepsItsBorderAndShowsTheBeforeEarly)
{
    Scene scene;
    // Widened to the widget's full size so that the before also covers the pixel checked at (20,
    // 10); at 20 wide it would end at column 19.
    ASSERT_EQ(scene.before->SetSize(40, 20, 0), kResultOK);
    ASSERT_EQ(scene.transition->SetSnapshot(scene.before, CTransitionWidget::kBefore), kResultOK);
    ASSERT_EQ(scene.transition->SetSnapshot(scene.after, CTransitionWidget::kAfter), kResultOK);
    scene.transition->renderer = &TransitionNoiseDissolve;
    ASSERT_EQ(scene.transition->SetProgress(0.1f, 0), kResultOK);
    CImage* image = scene.transition->GetImage();
    // The outermost rows and columns stay transparent although the before covers them.
    for (int32_t x = 0; x < 40; ++x) {
        EXPECT_EQ(At32(*image, x, 0), 0u);
        EXPECT_EQ(At32(*image, x, 19), 0u);
    }
    for (int32_t y = 0; y < 20; ++y) {
        EXPECT_EQ(At32(*image, 0, y), 0u);
        EXPECT_EQ(At32(*image, 39, y), 0u);
    }
    // Below t = 0.2 the weight is 0: the before, displaced by the noise, unmixed (one colour here).
    EXPECT_EQ(At32(*image, 20, 10), 0xFF0000FFu);
    EXPECT_NE(scene.transition->GetNoiseImage(), nullptr);
}

TEST(CTransitionWidget, SwirlGolden)
{
    Scene scene;
    ASSERT_EQ(scene.transition->SetSnapshot(scene.before, CTransitionWidget::kBefore), kResultOK);
    ASSERT_EQ(scene.transition->SetSnapshot(scene.after, CTransitionWidget::kAfter), kResultOK);
    scene.transition->renderer = &TransitionSwirl;
    ASSERT_EQ(scene.transition->SetProgress(0.5f, 0), kResultOK);
    EXPECT_TRUE(golden::Matches(*scene.transition->GetImage(), "swirl"));
    // Steps back to 0.25 and then on to the end with the same widget, so the last check also
    // covers an image already drawn several times.
    ASSERT_EQ(scene.transition->SetProgress(0.25f, 0), kResultOK);
    ASSERT_EQ(scene.transition->SetProgress(1.0f, 0), kResultOK);
    // At t = 1 the before has scale 0 and the after full size about the centre of its place.
    EXPECT_EQ(At32(*scene.transition->GetImage(), 20, 10) >> 24, 0xFFu);
}
