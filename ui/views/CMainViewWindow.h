#pragma once

#include <ui/views/CDocumentLock.h>
#include <ui/views/CPlatformServices.h>
#include <ui/views/CViewRuntime.h>

#include <cstdint>
#include <memory>
#include <string>

class CViewWindow;
class CWidget;
namespace host {
class Display;
}

// The view layer in the application's main window: a view window over the whole main backdrop, in front
// of the canvas, with its runtime on the display's run loop, the application's document lock and the
// desktop's services, which take the files dropped on the display. The window is redrawn at the main
// window's heartbeat, which runs after input and posted tasks and while anything moves; its points are
// the backdrop's pixels.
// Threads: main thread only. Ownership: made by the program (or a test) after start-up, and gone before
// the main window closes; the view window is its own while it is attached (taken back from the backdrop
// when this goes); the display is not owned and outlives it.
class CMainViewWindow {
public:
    // helperPath: the search path the services find their helper programs on (the environment's PATH).
    CMainViewWindow(host::Display& display, std::string helperPath);
    ~CMainViewWindow();
    CMainViewWindow(const CMainViewWindow&) = delete;
    CMainViewWindow& operator=(const CMainViewWindow&) = delete;

    // Puts the view window in front of the main window's backdrop, sized to it, and takes the display's
    // dropped files. 0; 22 without a main window; 5 without memory; else the backdrop's answer (nothing
    // attached then).
    [[nodiscard]] int32_t Attach();
    bool IsAttached() const { return m_window != nullptr; }

    // Null until attached.
    CViewWindow* Window() const { return m_window; }
    CViewRuntime& Runtime() { return m_runtime; }
    CDocumentLock& DocumentLock() { return m_lock; }
    // Null until attached.
    CPlatformServices* Services() const { return m_services.get(); }

private:
    static int32_t Heartbeat(void* context, CWidget* widget);

    host::Display& m_display;
    std::string m_helperPath;
    CViewRuntime m_runtime;
    CDocumentLock m_lock;
    CViewWindow* m_window { nullptr };
    std::unique_ptr<CPlatformServices> m_services;
};
