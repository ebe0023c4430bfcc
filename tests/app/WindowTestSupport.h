#pragma once

#include <app/CApp.h>
#include <app/CAppWindow.h>
#include <app/CPenInput.h>
#include <app/VantorMainViewBase.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <host/HostHeadless.h>
#include <widgets/CBackdrop.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// One event as a widget hook (or the root's three-finger handler) received it, with what the touch glue
// had set when it arrived.
struct RecordedEvent {
    std::string kind; // down, move, up, middle-down, middle-up, right-down, right-up, gesture, three
    vCPoint point; // in the receiving widget's space
    int32_t phase { 0 };
    CGestureData data;
    vCPoint pointer; // the application's pointer position
    CPenSample pen; // the pen input's current sample
};

using EventLog = std::vector<RecordedEvent>;

// The kinds in order, gestures with their phase ("gesture0", "three1").
inline std::vector<std::string> Kinds(const EventLog& log)
{
    std::vector<std::string> kinds;
    for (const RecordedEvent& e : log)
        kinds.push_back(e.kind == "gesture" || e.kind == "three" ? e.kind + std::to_string(e.phase) : e.kind);
    return kinds;
}

inline void Record(EventLog* log, const char* kind, vCPoint point, int32_t phase, const CGestureData* data)
{
    RecordedEvent e;
    e.kind = kind;
    e.point = point;
    e.phase = phase;
    if (data)
        e.data = *data;
    if (auto* app = dynamic_cast<CAppBase*>(GetGlobalApp()))
        app->GetPointerPosition(e.pointer);
    if (CPenInput* pen = GetPenInput())
        e.pen = pen->GetSample();
    log->push_back(e);
}

// A root backdrop that records the three-finger gestures the window hands it.
class RecordingBackdrop : public CBackdrop {
public:
    explicit RecordingBackdrop(EventLog* log)
        : m_log(log)
    {
    }
    [[nodiscard]] int32_t OnThreeFingerGesture(vCPoint point, const CGestureData* data, int32_t phase) override
    {
        Record(m_log, "three", point, phase, data);
        return 0;
    }

private:
    EventLog* m_log;
};

// Hooks of the widget that plays the canvas: every pointer and gesture event is recorded; gesture starts
// are taken so the later phases come back.
namespace window_test_hooks {
#define PX_RECORD_POINT_HOOK(Name, kind)                                                                               \
    inline int32_t Name(void* context, CWidget*, intptr_t*, vCPoint point)                                             \
    {                                                                                                                  \
        Record(static_cast<EventLog*>(context), kind, point, 0, nullptr);                                              \
        return 0;                                                                                                      \
    }
PX_RECORD_POINT_HOOK(Down, "down")
PX_RECORD_POINT_HOOK(Move, "move")
PX_RECORD_POINT_HOOK(Up, "up")
PX_RECORD_POINT_HOOK(MiddleDown, "middle-down")
PX_RECORD_POINT_HOOK(MiddleUp, "middle-up")
PX_RECORD_POINT_HOOK(RightDown, "right-down")
PX_RECORD_POINT_HOOK(RightUp, "right-up")
#undef PX_RECORD_POINT_HOOK

inline int32_t Gesture(
    void* context, CWidget* widget, intptr_t* handled, vCPoint point, const CGestureData* data, int32_t phase)
{
    Record(static_cast<EventLog*>(context), "gesture", point, phase, data);
    if (phase == 0)
        *handled = reinterpret_cast<intptr_t>(widget);
    return 0;
}
} // namespace window_test_hooks

// The painting application's set-up in small: the application object with its pen input, a headless
// tablet screen, the main view controller whose view fills it, and the main window around a recording
// root backdrop with one child (the "canvas") that covers it and records every pointer and gesture
// event.
// Threads: the test's thread. Ownership: everything here; the main window is closed on destruction.
class MainWindowRig {
public:
    explicit MainWindowRig(float scale = 1)
        : display(host::Screen::Tablet(scale))
        , controller(&display.Loop(), display.GetScreen().Bounds())
    {
        EXPECT_EQ(kResultOK, app.StartServices());
        display.RootView().AddSubview(controller.GetView());
        SetMainViewController(&controller);
        root = PXNew<RecordingBackdrop>(&log);
        canvas = PXNew<CWidget>();
        EXPECT_EQ(kResultOK, canvas->SetVisible(1, 0));
        canvas->SetOpctFlag(1);
        canvas->AddMessageMask(0xFFFFFFFFu, 0);
        EXPECT_EQ(kResultOK, root->AddChild(canvas, 0));
        result = app.CreateMainWindow(root, 0, 0);
        EXPECT_EQ(kResultOK, canvas->SetPosition(0, 0, 0));
        EXPECT_EQ(kResultOK, canvas->SetSize(root->GetWidth(), root->GetHeight(), 0));
        using namespace window_test_hooks;
        canvas->Hooks().SetLeftDownHook(&Down, &log);
        canvas->Hooks().SetMouseMoveHook(&Move, &log);
        canvas->Hooks().SetLeftUpHook(&Up, &log);
        canvas->Hooks().SetMiddleDownHook(&MiddleDown, &log);
        canvas->Hooks().SetMiddleUpHook(&MiddleUp, &log);
        canvas->Hooks().SetRightDownHook(&RightDown, &log);
        canvas->Hooks().SetRightUpHook(&RightUp, &log);
        canvas->Hooks().SetGestureHook(&Gesture, &log);
    }
    ~MainWindowRig()
    {
        if (CMacWindow* main = GetMainWindow()) {
            EXPECT_EQ(kResultOK, main->Close());
        }
        SetMainViewController(nullptr);
        CWidget::SetGestureTarget(nullptr);
        CWidget::SetPointerCapture(nullptr);
    }
    MainWindowRig(const MainWindowRig&) = delete;
    MainWindowRig& operator=(const MainWindowRig&) = delete;

    VantorView* View() { return controller.GetView(); }
    CMacWindow* Window() { return GetMainWindow(); }

    CApp app;
    host::HeadlessDisplay display;
    VantorMainViewBase controller;
    EventLog log;
    RecordingBackdrop* root { nullptr };
    CWidget* canvas { nullptr };
    int32_t result { -1 };
};
