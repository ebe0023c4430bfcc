#pragma once

// The whole application on a headless screen for the screens' tests: the real backbone, documents and
// previews, and the painting screen in the view layer over the main window, on the run loop's manual
// clock. The tests push their screens (the gallery, layers, tracing...) on its stack.

#include <screens/PXiPhone_CanvasView.h>
#include <screens/PaintingScreenStack.h>
#include <screens/ScreenClasses.h>

#include <canvas/CCanvasPresetInfo.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CMainViewWindow.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CViewWindow.h>

#include <tests/backbone/WholeSessionSupport.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace wholeapp {

// The start of a session with the screens: for an application that came up (result 0) the screen
// classes are registered and the view layer attached; false when it did not come up.
inline bool StartScreens(int32_t result, CMainViewWindow& views)
{
    if (result != kResultOK)
        return false;
    EXPECT_EQ(RegisterScreenClasses(), kResultOK);
    EXPECT_EQ(views.Attach(), kResultOK);
    return true;
}

// The whole application with the painting screen. prepare, when given, sees the painting screen before it
// shows; a session made with show false shows it later with ShowPainting (after a subclass's own set-up).
class PaintingScreenSession : public WholeSession {
public:
    using Prepare = std::function<void(PXiPhone_CanvasView&)>;

    explicit PaintingScreenSession(const std::string& home, bool show = true)
        : WholeSession(home)
        , views(display, "")
    {
        if (!StartScreens(result, views))
            return;
        manager = dynamic_cast<CPX3UIManager*>(app.GetUIManager());
        if (show)
            ShowPainting();
    }
    void ShowPainting(const Prepare& prepare = {})
    {
        auto made = std::make_unique<PXiPhone_CanvasView>(manager, &views.DocumentLock(), nullptr, 1.0f);
        painting = made.get();
        if (prepare)
            prepare(*painting);
        stack = ShowPaintingScreen(*views.Window(), std::move(made));
    }
    ~PaintingScreenSession()
    {
        RunJobs();
        stack.reset(); // before the views, which go before the main window closes
    }

    CViewWindow& Window() { return *views.Window(); }
    void Pass(double seconds)
    {
        display.AdvanceTime(seconds);
        display.Loop().RunPending();
    }
    // Runs the document jobs to their ends, as the program's idle calls do: the backbone runs the job's
    // document messages on this thread.
    void RunJobs()
    {
        EXPECT_TRUE(RunLoopUntil([this] { return !views.DocumentLock().IsHeld(); })) << "a document job never ended";
    }
    // The open painting's description.
    CProjectInfo* Info()
    {
        CProjectInfo* info = nullptr;
        (void)manager->QueryBackbone(ResourceIds::kMsgDocumentInfo, 0, reinterpret_cast<PXMsgWord>(&info), 0);
        return info;
    }

    CMainViewWindow views;
    CPX3UIManager* manager { nullptr };
    PXiPhone_CanvasView* painting { nullptr };
    std::unique_ptr<CNavigationController> stack;
};

// The gallery's tests push the gallery (and what it pushes) on the painting screen's stack.
using GallerySession = PaintingScreenSession;

} // namespace wholeapp
