#pragma once

#include <ui/views/CViewController.h>

#include <memory>
#include <vector>

class CLabel;

// How a push or pop shows: at once, or with the page flip (0.8 s, ease in and out; from the left to
// push, from the right to pop).
enum class NavigationAnimation { None, Flip };

// A stack of screens with a bar: the top screen's view fills the area under the bar (all of it while the
// bar is hidden); the bar shows the top screen's title and bar buttons, or a back button.
// Callbacks, for every change of the top screen: the leaving screen's will-disappear, the coming
// screen's will-appear, then (at once, or when the flip has ended and its did-stop has run on the main
// queue) the leaving screen's did-disappear and the coming one's did-appear. A popped screen is deleted
// after its did-disappear. During a flip the runtime ignores interaction, and another push or pop is
// refused (false) until it ends.
// Threads: main thread only. Ownership: owns the screens on its stack (and those leaving during a flip);
// its view belongs to it like any screen's.
class CNavigationController : public CViewController {
public:
    static constexpr int32_t kBarHeight = 44;
    static constexpr double kFlipSeconds = 0.8;

    // The first screen (the root); takes ownership. The navigation view is sized by its owner.
    explicit CNavigationController(std::unique_ptr<CViewController> root);
    ~CNavigationController() override;

    // False (nothing changes) while a flip runs.
    bool Push(std::unique_ptr<CViewController> screen, NavigationAnimation animation);
    // False with only the root on the stack or while a flip runs.
    bool Pop(NavigationAnimation animation);
    bool PopToRoot(NavigationAnimation animation);
    CViewController* TopViewController() const;
    CViewController* RootViewController() const;
    int32_t Depth() const { return static_cast<int32_t>(m_stack.size()); }
    CViewController* At(int32_t index) const;
    bool IsTransitioning() const { return m_transitioning; }

    bool IsBarHidden() const { return m_barHidden; }
    void SetBarHidden(bool hidden);
    CView* Bar() const { return m_bar; }
    CLabel* BarTitle() const { return m_barTitle; }
    // The back button the bar shows when the top screen has no left button.
    CButton* BackButton() const { return m_back; }

    // Lays the bar and the top screen's view out again and shows the top screen's bar items.
    void UpdateBar();
    void PlaceBarTitle(const vCString& title);
    void LayoutContent();
    // Sends a shake shortcut to the top screen; for the window's motion handler.
    void SendMotion(Motion motion);

protected:
    CView* LoadView() override;

private:
    // Makes coming the top: will callbacks, the swap, then (finish) the did callbacks and the deletion.
    bool Change(std::vector<std::unique_ptr<CViewController>> leaving, CViewController* coming, CViewController* going,
        NavigationAnimation animation, bool push);
    void ShowBarButton(CButton* button, bool left);

    std::vector<std::unique_ptr<CViewController>> m_stack;
    CView* m_content { nullptr };
    CView* m_bar { nullptr };
    CLabel* m_barTitle { nullptr };
    CButton* m_back { nullptr };
    CButton* m_shownLeft { nullptr };
    CButton* m_shownRight { nullptr };
    std::weak_ptr<int> m_shownLeftLife;
    std::weak_ptr<int> m_shownRightLife;
    bool m_barHidden { false };
    bool m_transitioning { false };
};
