/*
 * Keeps a stack of screens, shows the top one under a bar, and swaps views when the stack changes.
 * Push, Pop and PopToRoot alter the stack first and then hand over to Change, which sends the
 * appear and disappear calls, exchanges the views and either finishes at once or waits for a flip
 * to stop. Layout runs from LayoutContent through UpdateBar to the buttons and lastly the title,
 * each step reading frames set by the one before. The stack owns the screens, while the views hold
 * only what is on show.
 */
#include <ui/views/CNavigationController.h>

#include <ui/views/CButton.h>
#include <ui/views/CLabel.h>
#include <ui/views/CViewRuntime.h>

#include <foundation/Verify.h>
#include <foundation/vCMemory.h>

namespace {

// The navigation view: lays its bar and content out whenever it is sized.
class NavigationView : public CView {
public:
    explicit NavigationView(CNavigationController& owner)
        : m_owner(owner)
    {
    }
    void LayoutSubviews() override { m_owner.LayoutContent(); }

private:
    CNavigationController& m_owner;
};

template<typename T> T* Make()
{
    T* view = PXNew<T>();
    VERIFY(view && "out of memory making the navigation bar");
    return view;
}

} // namespace

CNavigationController::CNavigationController(std::unique_ptr<CViewController> root)
{
    VERIFY(root && "a navigation stack needs a root screen");
    root->m_navigation = this;
    m_stack.push_back(std::move(root));
}

CNavigationController::~CNavigationController()
{
    // The screens' views and buttons leave the bar and content before the screens delete them.
    while (!m_stack.empty())
        m_stack.pop_back();
}

CView* CNavigationController::LoadView()
{
    auto* view = PXNew<NavigationView>(*this);
    VERIFY(view && "out of memory making the navigation view");
    m_content = Make<CView>();
    m_bar = Make<CView>();
    m_barTitle = Make<CLabel>();
    m_back = Make<CButton>();
    view->AddSubview(m_content);
    view->AddSubview(m_bar);
    m_bar->SetBackgroundColour(0xFFD8D8D8u);
    m_bar->AddSubview(m_barTitle);
    m_bar->AddSubview(m_back);
    m_barTitle->SetAlignment(TextAlignment::Centre);
    m_back->AddAction(kControlTouchUpInside, [this](CControl&, uint32_t) { (void)Pop(NavigationAnimation::None); });
    // The front of the stack is right even when a first Push causes this load: Change then finds
    // the root's view loaded, takes it out and adds the new screen's.
    m_content->AddSubview(m_stack.front()->View());
    return view;
}

CViewController* CNavigationController::TopViewController() const
{
    return m_stack.empty() ? nullptr : m_stack.back().get();
}

CViewController* CNavigationController::RootViewController() const
{
    return m_stack.empty() ? nullptr : m_stack.front().get();
}

CViewController* CNavigationController::At(int32_t index) const
{
    return index >= 0 && index < Depth() ? m_stack[static_cast<size_t>(index)].get() : nullptr;
}

// Refused during a flip or for a null screen; a refused screen is deleted with the argument. The
// covered screen stays on the stack, so the leaving list is empty.
bool CNavigationController::Push(std::unique_ptr<CViewController> screen, NavigationAnimation animation)
{
    if (m_transitioning || !screen)
        return false;
    // Read before the push_back, after which the top is already the new screen.
    CViewController* going = TopViewController();
    CViewController* coming = screen.get();
    coming->m_navigation = this;
    m_stack.push_back(std::move(screen));
    return Change({}, coming, going, animation, true);
}

// The root can't be popped. The leaving screen moves off the stack before Change, so that
// LayoutContent and UpdateBar already work on the uncovered one.
bool CNavigationController::Pop(NavigationAnimation animation)
{
    if (m_transitioning || m_stack.size() < 2)
        return false;
    std::vector<std::unique_ptr<CViewController>> leaving;
    leaving.push_back(std::move(m_stack.back()));
    m_stack.pop_back();
    CViewController* going = leaving.back().get();
    return Change(std::move(leaving), TopViewController(), going, animation, false);
}

bool CNavigationController::PopToRoot(NavigationAnimation animation)
{
    if (m_transitioning || m_stack.size() < 2)
        return false;
    std::vector<std::unique_ptr<CViewController>> leaving;
    // From root, A, B the list becomes B, A: the front is the screen that was showing, and it
    // alone gets the disappear calls. A is just deleted with it.
    while (m_stack.size() > 1) {
        leaving.push_back(std::move(m_stack.back()));
        m_stack.pop_back();
    }
    CViewController* going = leaving.front().get();
    return Change(std::move(leaving), TopViewController(), going, animation, false);
}

bool CNavigationController::Change(std::vector<std::unique_ptr<CViewController>> leaving, CViewController* coming,
    CViewController* going, NavigationAnimation animation, bool push)
{
    CView* view = View();
    // Without a runtime a requested flip becomes an immediate swap, and the screens are told it is
    // not animated.
    CViewRuntime* runtime = animation == NavigationAnimation::Flip ? view->Runtime() : nullptr;
    const bool animated = runtime != nullptr;
    if (going)
        going->ViewWillDisappear(animated);
    coming->ViewWillAppear(animated);
    // The screens that leave live until the did-disappear has been said (the std::function needs a
    // copyable capture, hence the shared holder).
    auto gone = std::make_shared<std::vector<std::unique_ptr<CViewController>>>(std::move(leaving));
    // Must run only once: on a pop, clearing the list deletes the screen that going points to, so
    // both calls come before it.
    auto finish = [gone, going, coming, animated] {
        if (going)
            going->ViewDidDisappear(animated);
        coming->ViewDidAppear(animated);
        for (auto& screen : *gone)
            screen->m_navigation = nullptr;
        gone->clear();
    };
    CViewRuntime::InteractionToken hold = 0;
    if (runtime) {
        hold = runtime->BeginIgnoringInteraction();
        // Push, Pop and PopToRoot return false from here until the flip's stop handler clears
        // this.
        m_transitioning = true;
        runtime->BeginAnimations("View Flip");
        runtime->SetAnimationDuration(kFlipSeconds);
        runtime->SetAnimationCurve(AnimationCurve::EaseInOut);
        runtime->SetAnimationTransition(push ? ViewTransition::FlipFromLeft : ViewTransition::FlipFromRight, view);
    }
    // The loaded check avoids building a view merely to remove it.
    if (going && going->IsViewLoaded())
        (void)going->View()->TakeFromSuperview(); // the screen keeps owning its view
    m_content->AddSubview(coming->View());
    LayoutContent();
    if (!runtime) {
        finish();
        return true;
    }
    const std::weak_ptr<int> life = view->LifeToken();
    runtime->SetAnimationDidStop([this, life, runtime, hold, finish](const std::string&, bool) {
        // The end of the flip gives back its own hold on the touches, whatever became of the stack.
        (void)runtime->EndIgnoringInteraction(hold); // this flip's own token: always open here
        // An expired token means the navigation view is gone, and perhaps this controller too, so
        // no member may be touched. The leaving screens are then freed with the handler's
        // captures.
        if (life.expired())
            return;
        m_transitioning = false;
        finish();
    });
    runtime->CommitAnimations();
    return true;
}

void CNavigationController::SetBarHidden(bool hidden)
{
    m_barHidden = hidden;
    (void)View();
    m_bar->SetHidden(hidden);
    LayoutContent();
}

void CNavigationController::LayoutContent()
{
    if (!IsViewLoaded())
        return;
    const vCRect b = View()->Bounds();
    const int32_t top = m_barHidden ? 0 : kBarHeight;
    m_bar->SetFrame(MakeRect(0, 0, b.Width(), kBarHeight));
    // This rectangle is given by its edges, so the bottom is the full height; the screen's frame
    // below is given by size and needs the top subtracted.
    m_content->SetFrame(vCRect { 0, top, b.Width(), b.Height() });
    if (CViewController* screen = TopViewController(); screen && screen->IsViewLoaded())
        screen->View()->SetFrame(MakeRect(0, 0, b.Width(), b.Height() - top));
    UpdateBar();
}

void CNavigationController::ShowBarButton(CButton* button, bool left)
{
    CButton*& shown = left ? m_shownLeft : m_shownRight;
    std::weak_ptr<int>& life = left ? m_shownLeftLife : m_shownRightLife;
    // The screen that owns the old button may have been deleted, so its token is tested before the
    // pointer is used. The back button is never taken out, only hidden.
    if (!life.expired() && shown != button && shown != m_back && shown->Superview() == m_bar)
        (void)shown->TakeFromSuperview(); // its screen still owns it
    shown = button;
    life = button ? button->LifeToken() : std::weak_ptr<int>();
    if (!button)
        return;
    if (button != m_back && button->Superview() != m_bar)
        m_bar->AddSubview(button);
    const int32_t width = m_bar->Bounds().Width();
    // On a bar 320 wide the right button spans 242 to 312, leaving the same margin of 8 as on the
    // left.
    button->SetFrame(MakeRect(left ? 8 : width - 78, 7, 70, 30));
}

void CNavigationController::UpdateBar()
{
    if (!IsViewLoaded())
        return;
    CViewController* top = TopViewController();
    CButton* left = top ? top->LeftBarButton() : nullptr;
    // A screen's own left button replaces the back button, and the root never has one.
    const bool back = !left && Depth() > 1;
    if (back) {
        const vCString& previous = At(Depth() - 2)->Title();
        m_back->SetTitle(previous.IsEmpty() ? vCString(u"Back") : previous, ControlState::Normal);
        left = m_back;
    }
    m_back->SetHidden(!back);
    ShowBarButton(left, true);
    ShowBarButton(top ? top->RightBarButton() : nullptr, false);
    PlaceBarTitle(top ? top->Title() : vCString());
}

void CNavigationController::PlaceBarTitle(const vCString& title)
{
    // The title takes the bar between the buttons shown: centred on the bar while it fits there, else
    // in all the room the buttons leave (a popup's narrow bar without buttons gives it the whole width),
    // and only what still does not fit ends in an ellipsis.
    constexpr int32_t kGap = 4;
    const int32_t width = m_bar->Bounds().Width();
    const int32_t leftInset = m_shownLeft ? m_shownLeft->Frame().right + kGap : 8;
    const int32_t rightInset = m_shownRight ? width - m_shownRight->Frame().left + kGap : 8;
    // With a bar 320 wide and only a left button ending at 78, the insets are 82 and 8. The larger
    // on both sides gives a centred 82 to 238; the fallback below gives 82 to 312.
    const int32_t inset = std::max(leftInset, rightInset);
    m_barTitle->SetText(title);
    m_barTitle->SetFrame(vCRect { inset, 0, std::max(inset, width - inset), kBarHeight });
    const std::vector<vCString>& shown = m_barTitle->ShownLines();
    // A first line that differs from the title means the label had to shorten it.
    if (!shown.empty() && !(shown.front() == title))
        m_barTitle->SetFrame(vCRect { leftInset, 0, std::max(leftInset, width - rightInset), kBarHeight });
}

void CNavigationController::SendMotion(Motion motion)
{
    if (CViewController* top = TopViewController())
        top->MotionEnded(motion);
}
