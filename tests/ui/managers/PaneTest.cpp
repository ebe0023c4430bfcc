// The pane manager through test panes: creation by each of the six ids, showing and toggling with their
// failures, panes the program cannot make, retiring and deleting at the next idle, and panes hidden
// while a canvas touch lies in the rectangle they keep clear.

#include <tests/ui/managers/ManagerHomeFixture.h>
#include <tests/ui/managers/TestPane.h>

#include <app/CHCRBackdrop.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3PanelStateManager.h>

using namespace uitest;

namespace {

class PaneTest : public ManagerHomeFixture {
protected:
    void SetUp() override
    {
        ManagerHomeFixture::SetUp();
        Start();
        manager->Panes().SetPaneFactory(&factory);
    }
    TestPane* Open(int32_t id) { return static_cast<TestPane*>(manager->Panes().GetPane(id, nullptr, 0, 0)); }
    int32_t Alerts() const
    {
        int32_t n = 0;
        for (const Report& r : sink.reports)
            n += r.alert ? 1 : 0;
        return n;
    }
    TestPaneFactory factory;
};

TEST_F(PaneTest, EachOfTheSixIdsIsCreatedOnceAndOthersNever)
{
    for (int32_t id : { 122200, 122300, 128200, 150400, 150500, 150700 }) {
        SCOPED_TRACE(id);
        EXPECT_EQ(manager->Panes().GetPane(id, nullptr, 0, 0), nullptr); // looking does not create
        CPX3Pane* pane = manager->Panes().GetPane(id, nullptr, 1, 0);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->GetPaneID(), id);
        EXPECT_EQ(manager->Panes().CreatePane(id, nullptr, 0), pane);
    }
    EXPECT_EQ(factory.made.size(), 6u);
    EXPECT_EQ(manager->Panes().CreatePane(109200, nullptr, 0), nullptr);
    EXPECT_EQ(factory.made.size(), 6u);
    // A pane whose creation fails is deleted and not listed.
    factory.createAnswer = kResultCreateFailure;
    manager->Panes().RetirePane(Open(150400));
    EXPECT_EQ(manager->Panes().CreatePane(150400, nullptr, 0), nullptr);
    EXPECT_EQ(factory.deleted.count(factory.made.back()), 1u);
    EXPECT_EQ(manager->Panes().GetPanes().GetCount(), 5);
}

TEST_F(PaneTest, ShowingAndTogglingWithTheirFailuresTold)
{
    ASSERT_EQ(manager->Panes().ShowPane(150400, 10, 20, nullptr, 0, 0, 0), kResultOK);
    TestPane* pane = Open(150400);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->shown, 1);
    EXPECT_EQ(pane->shownFor, manager.get()); // without an owner the interface manager receives its choices
    manager->Panes().ShowPane(150400, 0, 0, nullptr, 0, 0, 0); // shown and no toggle: left alone
    EXPECT_EQ(pane->hides, 0);
    manager->Panes().ShowPane(150400, 0, 0, nullptr, 1, 0, 0);
    EXPECT_EQ(pane->shown, 0);
    manager->Panes().ShowPane(150400, 0, 0, nullptr, 1, 0, 0);
    EXPECT_EQ(pane->shown, 1);
    EXPECT_TRUE(sink.reports.empty());
    // A show that fails is told to the painter.
    manager->Panes().ShowPane(150400, 0, 0, nullptr, 1, 0, 0);
    pane->showAnswer = kResultCreateFailure;
    manager->Panes().ShowPane(150400, 0, 0, nullptr, 1, 0, 0);
    ASSERT_EQ(Alerts(), 1);
    EXPECT_EQ(sink.reports.back().text, app.Text(ResourceIds::kTextPaneShowFailed));
}

// The panels this program has no pane for: every press of their toggles does nothing, and only the
// first is logged (no alert at all); the six known ones without a pane factory likewise.
TEST_F(PaneTest, PanesTheProgramCannotMakeAreLoggedOnceAndNeverAlerted)
{
    for (int32_t id : { 109200, 119001, 118601, 112151, 112160, 124200, 112181, 128300 }) {
        SCOPED_TRACE(id);
        sink.reports.clear();
        for (int press = 0; press < 3; ++press)
            EXPECT_EQ(manager->Panes().ShowPane(id, 0, 0, nullptr, 1, 0, 0), kResultOK);
        ASSERT_EQ(sink.reports.size(), 1u);
        EXPECT_FALSE(sink.reports[0].alert);
        EXPECT_FALSE(manager->Panes().CanCreatePane(id));
    }
    manager->Panes().SetPaneFactory(nullptr);
    sink.reports.clear();
    manager->Panes().ShowPane(122200, 0, 0, nullptr, 1, 0, 0);
    manager->Panes().ShowPane(122200, 0, 0, nullptr, 1, 0, 0);
    EXPECT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(Alerts(), 0);
    // An id that no panel command names is a caller's mistake: told to the painter.
    manager->Panes().SetPaneFactory(&factory);
    manager->Panes().ShowPane(4242, 0, 0, nullptr, 1, 0, 0);
    EXPECT_EQ(Alerts(), 1);
}

TEST_F(PaneTest, RetiredPanesLiveUntilTheNextIdle)
{
    CPX3Pane* a = manager->Panes().CreatePane(150400, nullptr, 0);
    CPX3Pane* b = manager->Panes().CreatePane(150500, nullptr, 0);
    manager->GetPanelStates()->BeginPaneFocus(a);
    ASSERT_EQ(manager->Panes().RetirePane(a), kResultOK);
    EXPECT_EQ(Open(150400), nullptr);
    EXPECT_EQ(manager->Panes().GetRetiredPaneCount(), 1);
    EXPECT_TRUE(factory.deleted.empty());
    manager->DeleteRetiredPanes(); // the main backdrop's idle
    EXPECT_EQ(factory.deleted.count(a), 1u);
    EXPECT_EQ(manager->Panes().GetRetiredPaneCount(), 0);
    // The focus stack forgets the pane that went.
    EXPECT_EQ(manager->GetPanelStates()->GetFocusStack().GetCount(), 0);
    // Retiring a pane that is not open (twice, or never listed) lists nothing.
    manager->Panes().RetirePane(a);
    EXPECT_EQ(manager->Panes().GetRetiredPaneCount(), 0);
    EXPECT_EQ(Open(150500), b);
}

TEST_F(PaneTest, APaneHidesWhileATouchIsInItsRectangleAndReturnsWhenTheTouchEnds)
{
    auto* backdrop = PXNew<CHCRBackdrop>();
    ASSERT_EQ(backdrop->SetSize(800, 600, 0), kResultOK);
    for (uint32_t id : { CHCRBackdrop::kCanvasAreaId, CHCRBackdrop::kOverlayAreaId }) {
        auto* child = PXNew<CWidget>();
        child->SetID(id);
        ASSERT_EQ(child->SetSize(100, 100, 0), kResultOK);
        ASSERT_EQ(backdrop->AddChild(child, 0), kResultOK);
    }
    ASSERT_EQ(backdrop->LayoutContent(), kResultOK);
    manager->SetMainBackdrop(backdrop);
    const vCRect canvas = backdrop->GetCanvasArea()->GetFrame();
    ASSERT_GT(canvas.right - canvas.left, 100);

    TestPane* pane = static_cast<TestPane*>(manager->Panes().CreatePane(150700, nullptr, 0));
    TestPane* other = static_cast<TestPane*>(manager->Panes().CreatePane(150500, nullptr, 0));
    const auto queue = [&](CPX3Pane* p, int32_t l, int32_t t, int32_t r, int32_t b) {
        auto* record = PXNew<CPX3PanelHideData>();
        record->m_pPane = p;
        record->m_left = l;
        record->m_top = t;
        record->m_right = r;
        record->m_bottom = b;
        manager->Panes().QueuePaneHide(record);
    };
    queue(pane, canvas.left + 10, canvas.top + 10, canvas.left + 50, canvas.top + 40);
    queue(other, canvas.left - 500, canvas.top + 100, canvas.left + 60, canvas.top + 200); // clipped
    queue(other, canvas.right, canvas.top, canvas.right + 90, canvas.bottom); // clipped to nothing
    queue(nullptr, 0, 0, 10, 10);
    EXPECT_EQ(manager->Panes().GetPaneHideCount(), 2);

    // A touch outside both rectangles hides nothing; one exactly on an edge hides its pane.
    const float outside[2] = { static_cast<float>(canvas.left + 55), static_cast<float>(canvas.top + 5) };
    (void)manager->OnMessage(ResourceIds::kMsgStrokePoint, 0, reinterpret_cast<PXMsgWord>(outside), 0, 1);
    EXPECT_NE(pane->GetPaneWidget()->IsVisible(), 0);
    const float edge[2] = { static_cast<float>(canvas.left + 50), static_cast<float>(canvas.top + 40) };
    (void)manager->OnMessage(ResourceIds::kMsgStrokePoint, 0, reinterpret_cast<PXMsgWord>(edge), 0, 1);
    EXPECT_EQ(pane->GetPaneWidget()->IsVisible(), 0);
    EXPECT_NE(other->GetPaneWidget()->IsVisible(), 0);
    EXPECT_EQ(manager->Panes().GetPaneHideCount(), 1);
    // The clipped record starts at the canvas's left edge.
    const float clippedEdge[2] = { static_cast<float>(canvas.left), static_cast<float>(canvas.top + 150) };
    (void)manager->OnMessage(ResourceIds::kMsgStrokePoint, 0, reinterpret_cast<PXMsgWord>(clippedEdge), 0, 1);
    EXPECT_EQ(other->GetPaneWidget()->IsVisible(), 0);

    (void)manager->OnMessage(ResourceIds::kMsgStrokeEnded, 0, 0, 0, 1);
    EXPECT_NE(pane->GetPaneWidget()->IsVisible(), 0);
    EXPECT_NE(other->GetPaneWidget()->IsVisible(), 0);
    EXPECT_EQ(manager->Panes().GetPaneHideCount(), 0);
    // Retiring a pane drops its records too.
    queue(pane, canvas.left, canvas.top, canvas.left + 5, canvas.top + 5);
    manager->Panes().RetirePane(pane);
    EXPECT_EQ(manager->Panes().GetPaneHideCount(), 0);
    manager->SetMainBackdrop(nullptr);
    PXDelete(backdrop);
}

} // namespace
