#pragma once

// The painting screen's fixture: the application over the compiled bundle (its strings, the screen's
// layout and pictures), the real interface manager, a backbone that answers the screen's questions from
// fields the test sets and records what it is told (from any thread: the save runs on a job's thread),
// and the screen shown in a 1024 x 768 window over a run loop on the manual clock, with the document
// lock its save runs under.

#include <screens/PXiPhone_CanvasView.h>
#include <screens/PaintingScreenStack.h>
#include <screens/ScreenClasses.h>

#include <canvas/CCanvasPresetInfo.h>
#include <foundation/vCCmdTarget.h>
#include <resources/ResourceIds.h>
#include <tests/ui/managers/UIManagerTestSupport.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CButton.h>
#include <ui/views/CDocumentLock.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CViewRuntime.h>
#include <ui/views/CViewWindow.h>

#include <host/HostRunLoop.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CToolBase;

namespace screentest {

// A view's centre converted into the coordinates of another view (null: the window's).
inline vCPoint CentreOf(CView* view, CView* into)
{
    const vCRect bounds = view->Bounds();
    return view->ConvertTo(vCPoint { bounds.Width() / 2, bounds.Height() / 2 }, into);
}

// One tap at a view's centre, through the window's touch routing.
inline void TapCentre(CViewWindow& window, CView* view, CView* into)
{
    const vCPoint at = CentreOf(view, into);
    window.SendTouch(TouchPhase::Began, at);
    window.SendTouch(TouchPhase::Ended, at);
}

// The first button titled title in view and the views below it, depth first; null when there is none.
inline CButton* ButtonTitled(CView* view, const char* title)
{
    if (auto* button = dynamic_cast<CButton*>(view); button && button->CurrentTitle().ToUTF8() == title)
        return button;
    for (int32_t i = 0; i < view->SubviewCount(); ++i) {
        if (CButton* found = ButtonTitled(view->SubviewAt(i), title))
            return found;
    }
    return nullptr;
}

class ScreenBackbone : public vCCmdTarget {
public:
    ScreenBackbone() { SetBackboneTarget(this); }
    ~ScreenBackbone() override { SetBackboneTarget(nullptr); }

    struct Save {
        std::string path;
        std::string name; // the description's name when the save was asked for
        bool appRunning; // whether the application's idle loop was doing engine work meanwhile
    };

    // While held, a save waits in its job until released, so that a test sees the job under way
    // whatever the threads' pace.
    void HoldSaves()
    {
        std::lock_guard<std::mutex> guard(gateMutex);
        savesHeld = true;
    }
    void ReleaseSaves()
    {
        {
            std::lock_guard<std::mutex> guard(gateMutex);
            savesHeld = false;
        }
        gate.notify_all();
    }

    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t set) override
    {
        if (set && id == ResourceIds::kMsgSave) {
            std::unique_lock<std::mutex> held(gateMutex);
            gate.wait(held, [this] { return !savesHeld; });
        }
        std::lock_guard<std::mutex> guard(mutex);
        if (set) {
            notices.push_back(id);
            if (id == ResourceIds::kMsgSave && data) {
                const auto* request = reinterpret_cast<const CProjectInfo*>(data);
                const bool restart = request->nViewState == 1;
                vCAppServices* app = GetGlobalApp();
                saves.push_back({ request->sPath.ToUTF8(), info.sName.ToUTF8(), app && app->IsRunning() != 0 });
                return restart ? restartResult : paintingResult;
            }
            if (id == ResourceIds::kMsgGallerySaved && data)
                words[id] = *reinterpret_cast<const int32_t*>(data);
            return 0;
        }
        if (!data)
            return 0;
        switch (id) {
        case ResourceIds::kMsgDocumentInfo:
            *reinterpret_cast<CProjectInfo**>(data) = hasInfo ? &info : nullptr;
            return 0;
        case ResourceIds::kMsgCurrentCanvas:
            *reinterpret_cast<void**>(data) = hasCanvas ? &canvasStandIn : nullptr;
            return 0;
        case ResourceIds::kMsgCurrentTool:
            *reinterpret_cast<CToolBase**>(data) = tool;
            return 0;
        case ResourceIds::kMsgForegroundColour + 1:
            for (int i = 0; i < 3; ++i)
                reinterpret_cast<float*>(data)[i] = rgb[i];
            return 0;
        case ResourceIds::kMsgProperty:
            reinterpret_cast<float*>(data)[1] = size;
            return 0;
        default:
            if (auto it = words.find(id); it != words.end())
                *reinterpret_cast<int32_t*>(data) = it->second;
            return 0;
        }
    }
    int32_t Count(uint32_t id)
    {
        std::lock_guard<std::mutex> guard(mutex);
        int32_t n = 0;
        for (uint32_t notice : notices)
            n += notice == id ? 1 : 0;
        return n;
    }

    std::mutex mutex;
    std::mutex gateMutex;
    std::condition_variable gate;
    bool savesHeld { false };
    std::map<uint32_t, int32_t> words { { ResourceIds::kMsgGallerySaved, 0 } };
    std::vector<uint32_t> notices;
    std::vector<Save> saves;
    CProjectInfo info;
    bool hasInfo { true };
    bool hasCanvas { true };
    int canvasStandIn { 0 };
    CToolBase* tool { nullptr };
    float rgb[3] { 0, 0, 0 };
    float size { 0.5f };
    int32_t paintingResult { 0 };
    int32_t restartResult { 0 };
};

// What a painting screen's fixture holds, in the order it is made: the application over the compiled
// bundle, the sink of its reports, the backbone (Backbone: the fixture's own target, or a pointer to a
// real backbone the application owns), the interface manager, and the window the screen is shown in over
// a run loop on the manual clock, with the document lock the screen's jobs run under.
template<class Backbone> class ScreenParts : public ::testing::Test {
protected:
    uitest::BundleApp app;
    uitest::RecordingHost sink;
    Backbone backbone {};
    CPX3UIManager manager { &app };
    host::RunLoop loop { host::ClockMode::Manual };
    CViewRuntime runtime { loop };
    CViewWindow window { runtime };
    CDocumentLock lock;
    PXiPhone_CanvasView* screen { nullptr };
    std::unique_ptr<CNavigationController> stack;
};

class ScreenFixture : public ScreenParts<ScreenBackbone> {
protected:
    explicit ScreenFixture(float scale = 1)
        : m_scale(scale)
    {
    }
    void SetUp() override
    {
        ASSERT_EQ(kResultOK, app.InitResources());
        ASSERT_EQ(kResultOK, RegisterScreenClasses());
        window.SetFrame(MakeRect(0, 0, 1024, 768));
        auto made = std::make_unique<PXiPhone_CanvasView>(&manager, &lock, nullptr, m_scale);
        screen = made.get();
        stack = ShowPaintingScreen(window, std::move(made));
        ASSERT_TRUE(screen->LayoutProblems().empty()) << screen->LayoutProblems();
        ASSERT_TRUE(sink.reports.empty()) << sink.reports.front().text;
    }
    void TearDown() override
    {
        // A save still running ends before the screen and the lock go.
        loop.WaitForBackgroundWork();
        loop.RunPending();
        stack.reset();
    }
    // Moves the clock and runs what falls due, then what was posted.
    void Advance(double seconds)
    {
        loop.AdvanceBy(seconds);
        loop.RunPending();
    }
    // One tap at a view's centre, through the window's touch routing.
    void Tap(CView* view) { TapCentre(window, view, &window); }
    std::vector<uitest::Report> Alerts() const
    {
        std::vector<uitest::Report> out;
        for (const uitest::Report& report : sink.reports) {
            if (report.alert)
                out.push_back(report);
        }
        return out;
    }

    float m_scale;
};

} // namespace screentest
