#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCBaseObject.h>
#include <foundation/vCCmdTarget.h>

#include <cstdint>

// A window of the engine's interface, as the application object sees it: every window puts itself on
// the application's window list while it exists, the idle tick gives each listed window its heartbeat,
// broadcasts reach the main window's widget tree, and quitting closes every window.
// FIXME: the root backdrop, sizing, placing and the event entry points come with the window classes of
// the widget toolkit's tree; until then a window has no root, so its heartbeat and its tree's answer to
// a broadcast are 0.
// Threads: main thread only; no locks.
// Ownership: a window belongs to whoever created it (the application for the main window); Close deletes
// it. The window list and the main-window pointer never own a window.
class CWindowBase : public vCBaseObject {
public:
    // Adds the window to the application's window list.
    CWindowBase();
    // Removes it from the list and, when it is the main window, clears the main-window pointer.
    virtual ~CWindowBase();
    CWindowBase(const CWindowBase&) = delete;
    CWindowBase& operator=(const CWindowBase&) = delete;

    // The root's heartbeat dispatch; 0 without a root.
    virtual int32_t Idle();
    // Offers an engine message to the root's widget tree; 0 without a root.
    virtual int32_t HandleRootMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra);
    // Removes the window's view and deletes the window.
    virtual int32_t Close() = 0;
};

// The application's windows in creation order (not owned). Built on first use and kept to the end of the
// process.
vCArray<CWindowBase*>& GetWindowList();
// The main window while there is an application object, else null.
CWindowBase* GetMainWindow();
// Records the main window (null clears it); the application does this when it creates the main window.
void SetMainWindow(CWindowBase* window);
