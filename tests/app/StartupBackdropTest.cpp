#include <app/CHCRBackdrop.h>

#include <app/CApp.h>
#include <app/CUIManagerHost.h>
#include <foundation/vCMemory.h>
#include <resources/ResourceIds.h>
#include <tests/app/StartupTestSupport.h>
#include <tests/app/UIManagerStandIn.h>
#include <tests/support/ManualClock.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A main backdrop of 800 x 600 with the canvas area and the overlay area as children, the fake backbone
// and the interface manager's stand-in as the two message targets.
class BackdropRig {
public:
    explicit BackdropRig(bool withCanvasArea = true, bool withOverlay = true)
    {
        SetBackboneTarget(&backbone);
        SetUITarget(&ui);
        backdrop = PXNew<CHCRBackdrop>();
        ui.SetMainBackdrop(backdrop);
        EXPECT_EQ(kResultOK, backdrop->SetSize(800, 600, 0));
        if (withCanvasArea)
            AddChild(CHCRBackdrop::kCanvasAreaId);
        if (withOverlay)
            AddChild(CHCRBackdrop::kOverlayAreaId);
    }
    ~BackdropRig()
    {
        ui.SetMainBackdrop(nullptr);
        PXDelete(backdrop);
        SetBackboneTarget(nullptr);
        SetUITarget(nullptr);
    }
    BackdropRig(const BackdropRig&) = delete;
    BackdropRig& operator=(const BackdropRig&) = delete;

    void AddChild(uint32_t id)
    {
        auto* child = PXNew<CWidget>();
        child->SetID(id);
        EXPECT_EQ(kResultOK, child->SetSize(100, 100, 0));
        EXPECT_EQ(kResultOK, backdrop->AddChild(child, 0));
    }

    // A three-finger gesture step with the fingers' centre moved by (dx, dy) since they went down.
    void Three(int32_t phase, float dx = 0, float dy = 0)
    {
        CGestureData data;
        data.dx = dx;
        data.dy = dy;
        EXPECT_EQ(kResultOK, backdrop->OnThreeFingerGesture({ 0, 0 }, &data, phase));
    }

    CApp app; // the application object the backdrop reports its readiness to
    FakeBackbone backbone;
    CUIManagerStandIn ui;
    CHCRBackdrop* backdrop;
};

} // namespace

TEST(MainBackdrop, LayoutNeedsTheCanvasAreaAndTheOverlayArea)
{
    struct Case {
        bool canvasArea, overlay;
        int32_t expected;
    };
    for (const Case& c : { Case { true, true, 0 }, Case { false, true, 22 }, Case { true, false, 22 } }) {
        BackdropRig rig(c.canvasArea, c.overlay);
        EXPECT_EQ(rig.backdrop->LayoutContent(), c.expected) << c.canvasArea << c.overlay;
        // The interface manager is recorded before the first lookup, so a failed layout still has it.
        EXPECT_EQ(rig.backdrop->GetInterfaceManager(), &rig.ui);
        EXPECT_EQ(rig.backbone.Count(ResourceIds::kMsgWindowLaidOut), 1);
        if (c.expected == 0) {
            CWidget* area = rig.backdrop->GetCanvasArea();
            ASSERT_NE(area, nullptr);
            // The canvas area fills its parent and both areas guard against presses at start.
            EXPECT_EQ(area->GetFrame().right - area->GetFrame().left, 800);
            EXPECT_EQ(area->GetFrame().bottom - area->GetFrame().top, 600);
            EXPECT_EQ(rig.backdrop->GetPressGuards().GetCount(), 2);
        }
    }
}

TEST(MainBackdrop, ResizingKeepsThePaintingAtTheCanvasAreaCentre)
{
    BackdropRig rig;
    ASSERT_EQ(rig.backdrop->LayoutContent(), kResultOK);
    rig.backbone.corner = { 100, 50 };
    ASSERT_EQ(rig.backdrop->SetSize(1000, 700, 0), 0);
    ASSERT_EQ(rig.backbone.corners.size(), 1u);
    EXPECT_EQ(rig.backbone.corners[0], (vCPoint { 200, 100 }));

    // A request below 30 x 30 gives 30 x 30.
    EXPECT_EQ(kResultOK, rig.backdrop->SetSize(20, 10, 0));
    EXPECT_EQ(rig.backdrop->GetWidth(), 30);
    EXPECT_EQ(rig.backdrop->GetHeight(), 30);
}

TEST(MainBackdrop, ResizingFromNothingOrBeforeLayoutMovesNoView)
{
    BackdropRig rig;
    // Before the layout the canvas area is unknown.
    EXPECT_EQ(kResultOK, rig.backdrop->SetSize(900, 700, 0));
    EXPECT_EQ(rig.backbone.Count(ResourceIds::kMsgViewOrigin), 0);

    CHCRBackdrop* fresh = PXNew<CHCRBackdrop>();
    EXPECT_EQ(kResultOK, fresh->SetSize(0, 0, 0));
    EXPECT_EQ(rig.backbone.Count(ResourceIds::kMsgViewOrigin), 0);
    PXDelete(fresh);
}

TEST(MainBackdrop, HorizontalThreeFingerSwipesUndoAndRedo)
{
    struct Case {
        const char* what;
        float dx;
        uint64_t endAfterMs;
        uint32_t expected; // 0 for nothing
    };
    const Case cases[] = {
        { "40 px left within 989 ms undoes", -40, 500, ResourceIds::kMsgUndo },
        { "40 px right redoes", 40, 989, ResourceIds::kMsgRedo },
        { "after a second nothing", -40, 1000, 0 },
        { "25 px is too short", -25, 100, 0 },
        { "never past 10 px decides nothing", -9, 100, 0 },
    };
    for (const Case& c : cases) {
        ManualClock clock(1000);
        ClockScope scope(&clock);
        BackdropRig rig;
        rig.Three(0);
        clock.AdvanceMs(c.endAfterMs / 2);
        rig.Three(1, c.dx / 2, 1);
        clock.AdvanceMs(c.endAfterMs - c.endAfterMs / 2);
        rig.Three(2, c.dx, 2);
        EXPECT_EQ(rig.backbone.Count(ResourceIds::kMsgUndo), c.expected == ResourceIds::kMsgUndo ? 1 : 0) << c.what;
        EXPECT_EQ(rig.backbone.Count(ResourceIds::kMsgRedo), c.expected == ResourceIds::kMsgRedo ? 1 : 0) << c.what;
        EXPECT_TRUE(rig.backbone.sizesSent.empty()) << c.what;
    }
}

TEST(MainBackdrop, VerticalThreeFingerDragsChangeTheBrushSize)
{
    struct Case {
        float startSize;
        float expected;
    };
    // 100 px downward after recognition: 50 half-pixel steps of -0.005.
    for (const Case& c : { Case { 0.8f, 0.55f }, Case { 0.1f, 0.0f } }) {
        ManualClock clock(1000);
        ClockScope scope(&clock);
        BackdropRig rig;
        rig.backbone.size = c.startSize;
        rig.Three(0);
        // Without a size setting the drag stays undecided and sends nothing.
        rig.Three(1, 0, 20);
        EXPECT_TRUE(rig.backbone.sizesSent.empty());
        // Once the tool has one, the next move decides it: the preview is shown.
        rig.backbone.hasSize = 1;
        rig.Three(1, 0, 20);
        EXPECT_EQ(rig.backbone.Count(ResourceIds::kMsgToolHasSize), 2);
        // A move within 21 ms of the last step changes nothing; the next one applies the whole offset.
        clock.AdvanceMs(10);
        rig.Three(1, 0, 70);
        EXPECT_TRUE(rig.backbone.sizesSent.empty());
        clock.AdvanceMs(30);
        rig.Three(2, 0, 120);
        ASSERT_EQ(rig.backbone.sizesSent.size(), 1u);
        EXPECT_NEAR(rig.backbone.sizesSent[0], c.expected, 1e-6f);
        EXPECT_EQ(rig.backbone.Count(ResourceIds::kMsgStrokeSettingsAtEnd), 1);
    }
}

TEST(MainBackdrop, TheSizePreviewIsShownAndHiddenThroughTheInterface)
{
    ManualClock clock(1000);
    ClockScope scope(&clock);
    BackdropRig rig;
    rig.backbone.hasSize = 1;
    rig.backbone.size = 0.5f;
    // The interface manager hands the preview notices to its main backdrop; count them there.
    struct Counter : CUIManagerStandIn {
        int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t) override
        {
            if (id == ResourceIds::kMsgBrushSizePreview)
                values.push_back(data);
            return 0;
        }
        std::vector<PXMsgWord> values;
    } counter;
    SetUITarget(&counter);
    rig.Three(0);
    rig.Three(1, 0, -30);
    clock.AdvanceMs(50);
    rig.Three(2, 0, -230);
    EXPECT_EQ(counter.values, (std::vector<PXMsgWord> { 1, 0 }));
    // Moving the fingers 200 px up makes the brush larger by 0.5.
    ASSERT_EQ(rig.backbone.sizesSent.size(), 1u);
    EXPECT_NEAR(rig.backbone.sizesSent[0], 1.0f, 1e-6f);
    SetUITarget(&rig.ui);
}
