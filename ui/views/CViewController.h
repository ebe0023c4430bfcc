#pragma once

#include <ui/views/CViewWindow.h>

#include <foundation/vCString.h>

class CButton;
class CNavigationController;
class CView;

// A screen: it owns a view (made on first use by LoadView), a title and the bar buttons it shows while it
// is the top of a navigation stack, and hears when its view appears and disappears, when editing starts
// or ends, and the shake shortcuts while it is on top.
// Threads: main thread only. Ownership: the navigation stack that holds it, or its maker; it owns its
// view and its bar buttons even while the window or the bar shows them (it takes them back first when it
// dies).
class CViewController {
public:
    CViewController();
    virtual ~CViewController();
    CViewController(const CViewController&) = delete;
    CViewController& operator=(const CViewController&) = delete;

    // The view, loaded on first use.
    CView* View();
    bool IsViewLoaded() const { return m_view != nullptr; }

    const vCString& Title() const { return m_title; }
    void SetTitle(const vCString& title);
    // Buttons for the bar, owned by this screen; null removes one. The bar shows them while this screen is
    // on top; without a left button the bar shows a back button on every screen but the root.
    void SetLeftBarButton(CButton* button);
    void SetRightBarButton(CButton* button);
    CButton* LeftBarButton() const { return m_left; }
    CButton* RightBarButton() const { return m_right; }
    // A button that toggles editing, titled "Edit" and "Done"; made on first use, owned by this screen.
    CButton* EditButton();

    bool IsEditing() const { return m_editing; }
    // Sets the editing state (the edit button follows); screens extend it to enter or leave edit mode.
    virtual void SetEditing(bool editing, bool animated);

    // The stack this screen is on, or null.
    CNavigationController* NavigationController() const { return m_navigation; }

    // The appearance callbacks; nothing here.
    virtual void ViewDidLoad() { }
    virtual void ViewWillAppear(bool) { }
    virtual void ViewDidAppear(bool) { }
    virtual void ViewWillDisappear(bool) { }
    virtual void ViewDidDisappear(bool) { }
    // A shake shortcut while this screen is on top; nothing here.
    virtual void MotionEnded(Motion) { }

protected:
    // Makes the view; a plain view here.
    virtual CView* LoadView();

private:
    friend class CNavigationController;
    void NotifyBar();

    CView* m_view { nullptr };
    vCString m_title;
    CButton* m_left { nullptr };
    CButton* m_right { nullptr };
    CButton* m_edit { nullptr };
    bool m_editing { false };
    CNavigationController* m_navigation { nullptr };
};
