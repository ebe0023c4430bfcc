// The pane base in its own palette window over the real interface manager, on the engine's clock moved
// by hand: building by id, fades and their timing, showing and hiding at once, focus panes, keeping the
// window on the screen, the close button, closing and deleting, and refusing a pane it cannot build.

#include <tests/ui/panels/PaneFixture.h>

#include <foundation/CTimeStep.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3PanelStateManager.h>
#include <ui/panels/CPX2Control.h>
#include <ui/panels/CPX3SmallPanes.h>
#include <ui/panels/PaneResources.h>
#include <widgets/CImWidget.h>
#include <widgets/CTxWidget.h>

#include <functional>

using namespace panetest;

namespace {

// A pane over the zoom indicator's layout with the base's defaults: a shadow, the title bar and its
// close button; focus on request.
class TestPane : public CPX3PaneBase {
public:
    TestPane(CPX3UIManager* manager, int32_t id, int32_t focus = 0, int32_t* deleted = nullptr)
        : CPX3PaneBase(manager)
        , m_deleted(deleted)
    {
        m_paneId = id;
        m_focus = focus;
    }
    ~TestPane() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    int32_t OnHidden() override
    {
        ++hidden;
        return 0;
    }
    int32_t hidden { 0 };

private:
    int32_t* m_deleted;
};

// Builds test panes for the manager: every id over its own layout (except the one it refuses), focus
// panes on request.
class TestPaneFactory : public CPX3PaneFactory {
public:
    CPX3Pane* NewPane(int32_t paneId, CPX3UIManager* manager) override
    {
        if (paneId == refused)
            return nullptr;
        return PXNew<TestPane>(manager, paneId, focus, &deleted);
    }
    int32_t focus { 0 };
    int32_t deleted { 0 };
    int32_t refused { -1 };
};

class PaneBaseTest : public PaneFixture {
protected:
    explicit PaneBaseTest(float scale = 1)
        : PaneFixture(scale)
    {
    }
    void SetUp() override
    {
        PaneFixture::SetUp();
        manager->Panes().SetPaneFactory(&factory);
    }
    // A test pane made by the manager as it makes every pane.
    TestPane* Make(int32_t id = CPX3ZoomIndicator::kPaneId, int32_t focus = 0)
    {
        factory.focus = focus;
        auto* pane = dynamic_cast<TestPane*>(manager->Panes().CreatePane(id, &owner, 0));
        EXPECT_NE(pane, nullptr);
        return pane;
    }
    // The manager's next idle: what was retired is deleted.
    void Sweep() { (void)manager->Panes().DeleteRetiredPaneList(); } // always 0

    RecordingOwner owner;
    TestPaneFactory factory;
    int32_t& deleted { factory.deleted };
};

TEST_F(PaneBaseTest, BuiltByIdInItsOwnWindowWithSkinBehindTheLayout)
{
    const int32_t windows = GetWindowList().GetCount();
    TestPane* pane = Make();
    ASSERT_NE(pane->GetOwnWindow(), nullptr);
    EXPECT_EQ(GetWindowList().GetCount(), windows + 1);
    CWidget* paneWidget = pane->GetPaneWidget();
    ASSERT_NE(paneWidget, nullptr);
    EXPECT_EQ(paneWidget->GetParent(), pane->GetOwnWindow()->GetRoot());
    // The skin lies behind the layout and fills the pane widget; the close button is bound by its id.
    EXPECT_EQ(paneWidget->GetChild(paneWidget->GetChildCount() - 1), pane->GetSkin());
    EXPECT_EQ(paneWidget->GetChild(0), pane->GetLayout());
    EXPECT_EQ(pane->GetSkin()->GetWidth(), paneWidget->GetWidth());
    ASSERT_NE(pane->GetCloseControl(), nullptr);
    EXPECT_EQ(pane->GetCloseControl()->GetControlId(), static_cast<int32_t>(CPX3PaneBase::kCloseButtonId));
    EXPECT_EQ(pane->GetLayout()->GetID(), static_cast<uint32_t>(CPX3ZoomIndicator::kPaneId));
    EXPECT_EQ(pane->GetFadeRecord()->GetCurrent(), 1.0f);
    // A title loses its trailing full stops; one made only of them becomes empty.
    auto* title = dynamic_cast<CTxWidget*>(pane->GetSkin()->FindByID(CPX3PaneBase::kTitleTextId));
    ASSERT_NE(title, nullptr);
    for (auto [given, shown] : { std::pair { u"Layers...", u"Layers" }, std::pair { u"...", u"" } }) {
        EXPECT_EQ(pane->SetTitleText(vCString(given), 0), 0);
        EXPECT_EQ(title->GetTextString().View(), std::u16string_view(shown));
    }
}

// The same on a screen of scale 2.
class PaneBaseTestAt2x : public PaneBaseTest {
protected:
    PaneBaseTestAt2x()
        : PaneBaseTest(2)
    {
    }
};

// Every style picture is found by its id in the bundle, drawn for the screen's scale (each drawing's
// size in points times the scale); a shown pane's skin takes the skin style stretched to its own size
// and holds it compressed.
void ExpectStylesForScale(TestPane* pane, int32_t scale)
{
    const struct Style {
        uint32_t id;
        int32_t w, h; // points
    } styles[] = {
        { ResourceIds::kStylePaneSkin, 48, 48 },
        { ResourceIds::kStylePaneSkinPopover, 48, 48 },
        { ResourceIds::kStylePushButton24, 72, 24 },
        { ResourceIds::kStylePushButton30, 90, 30 },
        { ResourceIds::kStylePushButtonTall30, 30, 90 },
        { ResourceIds::kStylePushButton40, 120, 40 },
        { ResourceIds::kStylePushButton40Alternate, 120, 40 },
        { ResourceIds::kStylePushButton50, 150, 50 },
        { ResourceIds::kStylePushButton60, 180, 60 },
    };
    for (const Style& style : styles) {
        SCOPED_TRACE(style.id);
        CImage* image = FetchStyleImage(style.id);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetID(), style.id);
        EXPECT_EQ(image->Width(), style.w * scale);
        EXPECT_EQ(image->Height(), style.h * scale);
        EXPECT_EQ(FetchStyleImage(style.id), image); // kept in the pool
    }
    ASSERT_EQ(pane->ShowPane(0, 0, 0, 0, nullptr), kResultOK);
    CImage* skin = pane->GetSkin()->GetImage();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->Width(), pane->GetSkin()->GetWidth());
    EXPECT_EQ(skin->Height(), pane->GetSkin()->GetHeight());
    EXPECT_TRUE(skin->IsCompressed());
}

TEST_F(PaneBaseTest, StylePicturesAreTheBundlesDrawingsFoundById)
{
    ExpectStylesForScale(Make(), 1);
}

TEST_F(PaneBaseTestAt2x, StylePicturesAreTheBundlesDrawingsAtTwiceTheSize)
{
    ExpectStylesForScale(Make(), 2);
}

TEST_F(PaneBaseTest, AFocusPaneHasNoCloseButtonAndAPaneWithoutLayoutIsRefused)
{
    TestPane* focus = Make(CPX3ZoomIndicator::kPaneId, 1);
    EXPECT_EQ(focus->GetCloseControl(), nullptr);
    EXPECT_EQ(focus->GetSkin()->FindByID(CPX3PaneBase::kCloseButtonId), nullptr);
    // A pane whose layout the bundle lacks is refused with 7 and nothing is left behind (no widgets,
    // no window); shown through the manager, the painter is told that the pane cannot be made.
    const int32_t windows = GetWindowList().GetCount();
    int32_t gone = 0;
    auto* broken = PXNew<TestPane>(manager.get(), 999999, 0, &gone);
    EXPECT_EQ(broken->CreatePane(&owner, 0, 0, 0), CPX3PaneBase::kResultPaneNotBuilt);
    EXPECT_EQ(broken->GetPaneWidget(), nullptr);
    EXPECT_EQ(broken->GetOwnWindow(), nullptr);
    EXPECT_EQ(GetWindowList().GetCount(), windows);
    EXPECT_EQ(broken->ShowPane(1, 0, 0, 0, nullptr), kResultNotFound);
    PXDelete(broken);
    EXPECT_EQ(gone, 1);
    // A pane the manager may create (the add-preset dialog, 128200) that the factory does not make is
    // told to the painter, and nothing is left behind.
    factory.refused = 128200;
    EXPECT_EQ(manager->Panes().ShowPane(128200, 0, 0, nullptr, 0, 0, 0), kResultOK);
    EXPECT_EQ(manager->Panes().GetPane(128200, nullptr, 0, 0), nullptr);
    ASSERT_FALSE(sink.reports.empty());
    EXPECT_TRUE(sink.reports.back().alert);
    EXPECT_EQ(sink.reports.back().text, app.Text(ResourceIds::kTextPaneUnavailable));
    EXPECT_EQ(GetWindowList().GetCount(), windows);
}

// Fades run on the heartbeat: 0.01 every 2.5 ms.
TEST_F(PaneBaseTest, FadesTakeTheirShareOf250Milliseconds)
{
    struct Case {
        const char* what;
        int32_t id;
        double showFor; // ms of fade-in before the hide (-1: no hide)
        double lastBeforeEnd;
        double end;
    };
    for (const Case& c : { Case { "a fade-in from 0 to 1", CPX3ZoomIndicator::kPaneId, -1, 247.5, 250 },
             Case { "a fade-out from 0.5 to 0", CPX3BrushSize::kPaneId, 125, 122.5, 125 } }) {
        SCOPED_TRACE(c.what);
        TestPane* pane = Make(c.id);
        ASSERT_EQ(pane->ShowPane(1, 0, 0, 0, nullptr), kResultOK);
        EXPECT_EQ(Alpha(pane), 0.0f); // transparent at once
        EXPECT_EQ(pane->GetFadeTag(), 0);
        if (c.showFor >= 0) {
            Advance(c.showFor);
            EXPECT_EQ(Alpha(pane), 0.5f);
            ASSERT_EQ(pane->HidePane(1, 0, 0, 0), kResultOK);
            EXPECT_EQ(pane->GetFadeTag(), 1);
        }
        Advance(c.lastBeforeEnd);
        EXPECT_NE(pane->GetFadeTag(), -1);
        EXPECT_EQ(pane->hidden, 0);
        Advance(c.end - c.lastBeforeEnd);
        EXPECT_EQ(pane->GetFadeTag(), -1);
        EXPECT_EQ(Alpha(pane), c.showFor >= 0 ? 0.0f : 1.0f);
        EXPECT_EQ(pane->hidden, c.showFor >= 0 ? 1 : 0);
        if (c.showFor >= 0) {
            EXPECT_EQ(owner.Count(ResourceIds::kMsgPaneClosed), 1);
            EXPECT_EQ(manager->Panes().GetRetiredPaneCount(), 1);
            const int32_t before = deleted;
            Sweep();
            EXPECT_EQ(deleted, before + 1);
        }
    }
}

TEST_F(PaneBaseTest, WithoutAnimationShowAndHideAreImmediateAndTheHiddenPaneCloses)
{
    manager->Options().SetAnimatePanes(0);
    TestPane* pane = Make();
    EXPECT_EQ(pane->ShowPane(1, 0, 0, 0, nullptr), kResultOK);
    EXPECT_EQ(Alpha(pane), 1.0f);
    EXPECT_EQ(pane->IsShown(), 1);
    // Showing a shown pane changes nothing, not even the owner.
    RecordingOwner other;
    EXPECT_EQ(pane->ShowPane(1, 0, 0, 0, &other), kResultOK);
    EXPECT_EQ(pane->GetOwner(), &owner);
    EXPECT_EQ(pane->HidePane(1, 0, 0, 0), kResultOK);
    manager->Options().SetAnimatePanes(1);
    EXPECT_EQ(Alpha(pane), 0.0f);
    EXPECT_EQ(pane->hidden, 1);
    EXPECT_EQ(owner.Count(ResourceIds::kMsgPaneClosed), 1);
    Sweep();
    EXPECT_EQ(deleted, 1);
}

// Hidden before the first heartbeat of its fade-in, the window still stands at 0: the fade-out's end
// is already reached and the pane must close all the same.
TEST_F(PaneBaseTest, APaneHiddenBeforeItsFirstHeartbeatStillCloses)
{
    TestPane* pane = Make();
    ASSERT_EQ(pane->ShowPane(1, 0, 0, 0, nullptr), kResultOK);
    ASSERT_EQ(pane->HidePane(1, 0, 0, 0), kResultOK);
    Advance(0);
    EXPECT_EQ(pane->hidden, 1);
    EXPECT_EQ(owner.Count(ResourceIds::kMsgPaneClosed), 1);
    Sweep();
    EXPECT_EQ(deleted, 1);
}

TEST_F(PaneBaseTest, NoWindowOutlivesItsPane)
{
    const int32_t windows = GetWindowList().GetCount();
    for (int32_t round = 0; round < 3; ++round) {
        TestPane* pane = Make();
        ASSERT_EQ(GetWindowList().GetCount(), windows + 1);
        ASSERT_EQ(pane->ShowPane(0, 0, 0, 0, nullptr), kResultOK);
        ASSERT_EQ(pane->HidePane(0, 0, 0, 0), kResultOK);
        Sweep();
        EXPECT_EQ(GetWindowList().GetCount(), windows);
    }
    EXPECT_EQ(deleted, 3);
}

TEST_F(PaneBaseTest, ASecondFocusPaneDimsTheFirstUntilItHides)
{
    TestPane* first = Make(CPX3ZoomIndicator::kPaneId, 1);
    TestPane* second = Make(CPX3BrushSize::kPaneId, 1);
    first->SetRetireWhenHidden(0);
    second->SetRetireWhenHidden(0);
    ASSERT_EQ(first->ShowPane(1, 0, 0, 0, nullptr), kResultOK);
    Advance(250);
    EXPECT_EQ(Alpha(first), 1.0f);
    // A focus pane's window is modal on the main backdrop while it shows.
    EXPECT_EQ(CBackdrop::GetTopModalBackdrop(), first->GetOwnWindow()->GetRoot());
    ASSERT_EQ(second->ShowPane(1, 0, 0, 0, nullptr), kResultOK);
    EXPECT_EQ(Alpha(first), CPX3PaneBase::kDimmedOpacity); // at once
    EXPECT_EQ(CBackdrop::GetTopModalBackdrop(), second->GetOwnWindow()->GetRoot());
    ASSERT_EQ(second->HidePane(1, 0, 0, 0), kResultOK);
    EXPECT_EQ(Alpha(first), 1.0f); // at once
    EXPECT_EQ(CBackdrop::GetTopModalBackdrop(), first->GetOwnWindow()->GetRoot());
    ASSERT_EQ(first->HidePane(0, 0, 0, 0), kResultOK);
    EXPECT_EQ(CBackdrop::GetModalCount(), 0);
}

TEST_F(PaneBaseTest, ShowingKeepsTheWindowOnTheScreen)
{
    const vCRect view = CPX3PaneBase::MainViewPixels();
    struct Case {
        const char* what;
        int32_t id;
        // Where the window is put, from its size (w, h), and where showing leaves it.
        std::function<vCPoint(int32_t, int32_t)> place;
        std::function<vCPoint(int32_t, int32_t)> expected;
    };
    const Case cases[] = {
        { "40 beyond the right, 10 beyond the bottom", CPX3ZoomIndicator::kPaneId,
            [&](int32_t w, int32_t h) {
                return vCPoint { view.right - w + 40, view.bottom - h + 10 };
            },
            [&](int32_t w, int32_t h) {
                return vCPoint { view.right - w, view.bottom - h };
            } },
        { "above and left of the view", CPX3BrushSize::kPaneId,
            [&](int32_t, int32_t) {
                return vCPoint { view.left - 25, view.top - 35 };
            },
            [&](int32_t, int32_t) {
                return vCPoint { view.left, view.top };
            } },
        { "inside", CPX3SampleMagnifier::kPaneId,
            [&](int32_t, int32_t) {
                return vCPoint { 100, 60 };
            },
            [&](int32_t, int32_t) {
                return vCPoint { 100, 60 };
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestPane* pane = Make(c.id);
        const int32_t w = pane->GetPaneWidget()->GetWidth();
        const int32_t h = pane->GetPaneWidget()->GetHeight();
        const vCPoint at = c.place(w, h);
        ASSERT_EQ(pane->GetOwnWindow()->SetPosition(at.x, at.y, 0), kResultOK);
        ASSERT_EQ(pane->ShowPane(1, 0, 0, 0, nullptr), kResultOK);
        EXPECT_EQ(pane->GetOwnWindow()->GetPosition(), c.expected(w, h));
    }
}

TEST_F(PaneBaseTest, TheCloseButtonHidesWithAnimationAndThePaneIsDeletedAtTheNextIdle)
{
    TestPane* pane = Make();
    ASSERT_EQ(pane->ShowPane(1, 0, 0, 0, nullptr), kResultOK);
    Advance(250);
    CWidget* close = pane->GetCloseControl()->GetWidget();
    intptr_t handled = 0;
    const vCPoint inside { 5, 5 };
    ASSERT_EQ(close->CallPointerHook(&handled, inside, 0), 0);
    ASSERT_EQ(close->CallPointerHook(&handled, inside, 2), 0);
    EXPECT_EQ(pane->IsShown(), 0);
    EXPECT_EQ(pane->GetFadeTag(), 1); // fading out
    Advance(250);
    EXPECT_EQ(owner.Count(ResourceIds::kMsgPaneClosed), 1);
    EXPECT_EQ(owner.heard.back().data, CPX3ZoomIndicator::kPaneId);
    EXPECT_EQ(deleted, 0);
    Sweep();
    EXPECT_EQ(deleted, 1);
}

// A pane inside another widget has no window to fade: a snapshot transition over it in the main
// backdrop runs for the show (250 ms) and the hide (200 ms) and goes when it ends.
TEST_F(PaneBaseTest, APaneInsideAWidgetShowsAndHidesThroughATransition)
{
    int32_t gone = 0;
    auto* pane = PXNew<TestPane>(manager.get(), CPX3ZoomIndicator::kPaneId, 0, &gone);
    ASSERT_EQ(pane->CreateIn(&owner, main, 0, 0), kResultOK);
    EXPECT_EQ(pane->GetOwnWindow(), nullptr);
    EXPECT_EQ(pane->GetPaneWidget()->GetParent(), main);
    const int32_t children = main->GetChildCount();
    ASSERT_EQ(pane->ShowPane(1, 0, 0, 0, nullptr), kResultOK);
    ASSERT_NE(pane->GetTransition(), nullptr);
    EXPECT_EQ(main->GetChildCount(), children + 1);
    Advance(249);
    EXPECT_NE(pane->GetTransition(), nullptr);
    Advance(1);
    EXPECT_EQ(pane->GetTransition(), nullptr);
    EXPECT_EQ(main->GetChildCount(), children);
    EXPECT_EQ(pane->IsShown(), 1);
    ASSERT_EQ(pane->HidePane(1, 0, 0, 0), kResultOK);
    ASSERT_NE(pane->GetTransition(), nullptr);
    Advance(200);
    EXPECT_EQ(pane->GetTransition(), nullptr);
    EXPECT_EQ(pane->hidden, 1);
    EXPECT_EQ(owner.Count(ResourceIds::kMsgPaneClosed), 1);
    PXDelete(pane);
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(main->GetChildCount(), children - 1);
}

} // namespace
