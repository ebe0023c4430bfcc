#pragma once

#include <app/VantorView.h>

class CMacWindow;

// The view controller of an engine window: it holds the view that shows the window (a VantorView, whose
// controller it is) and knows the window that view feeds (getCMacWindow). The program's main controller
// is registered with SetMainViewController; palette windows make PaletteViewControllers of their own.
// Threads: main thread only.
// Ownership: owns its view. The window is not owned; a window that goes clears the link, and a
// controller that goes first tells its window to drop it.
class VantorMainViewBase {
public:
    // Makes the view (frame in points) with the run loop that takes its delayed decisions, links the view
    // back to this controller and starts without a window.
    VantorMainViewBase(host::RunLoop* loop, const host::Rect& frame);
    virtual ~VantorMainViewBase();
    VantorMainViewBase(const VantorMainViewBase&) = delete;
    VantorMainViewBase& operator=(const VantorMainViewBase&) = delete;

    CMacWindow* getCMacWindow() const { return m_pCMacWin; }
    void setCMacWindow(CMacWindow* window) { m_pCMacWin = window; }
    VantorView* GetView() { return &m_view; }
    const VantorView* GetView() const { return &m_view; }

private:
    VantorView m_view;
    CMacWindow* m_pCMacWin { nullptr };
};

// The controller of a palette window's view: as its base, and whether it is being shown in a popover.
// Threads and ownership: as VantorMainViewBase; palette windows own theirs.
class PaletteViewController : public VantorMainViewBase {
public:
    using VantorMainViewBase::VantorMainViewBase;

    bool isInPopover() const { return m_inPopover; }
    void setInPopover(bool inPopover) { m_inPopover = inPopover; }
    // The popover that showed the controller has been dismissed.
    void popoverControllerDidDismissPopover() { m_inPopover = false; }

private:
    bool m_inPopover { false };
};

// The program's main view controller (the one whose view shows the main window and holds the palette
// views), or null; a controller that goes is unregistered. Process-wide by design: the program has one
// main window; palette windows keep controllers of their own.
void SetMainViewController(VantorMainViewBase* controller);
VantorMainViewBase* GetMainViewController();
