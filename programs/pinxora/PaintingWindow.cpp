// The pinxora command's window: the tablet's screen (1024 x 768 points at the display's scale) in a
// desktop window, the main window's backdrop on it, and a layer over the backdrop where strokes leave
// a trail of dots, so that touches (the mouse's fingers) can be seen reaching the engine. A two-finger
// tap (a middle click in the engine) wipes the trail; strokes and gestures are also written to the
// standard output.
#include "PaintingWindow.h"

#include <app/CAppWindow.h>
#include <app/CHCRApp.h>
#include <app/VantorMainViewBase.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <host/HostAudio.h>
#include <host/HostDisplay.h>
#include <widgets/CBackdrop.h>
#include <widgets/CCoWidget.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int32_t kMaxDots = 20000;
constexpr uint32_t kDotColour = 0xFF1B1B22;
constexpr double kIdleInterval = 0.04; // seconds between idle ticks, as the idle thread paces them

// The layer in front of the backdrop's own widgets that takes every press and keeps the dots.
// Threads: main thread. Owned by the backdrop (a child of it); the dots are its children.
class InkLayer {
public:
    explicit InkLayer(float scale)
        : m_dotSize(std::max(2, static_cast<int32_t>(std::lround(4 * scale))))
    {
    }

    // Puts the layer over the whole root, frontmost. 0 or a result code.
    int32_t Attach(CBackdrop* root)
    {
        m_layer = PXNew<CWidget>();
        if (!m_layer)
            return kResultOutOfMemory;
        m_layer->SetVisible(1, 0);
        m_layer->SetOpctFlag(1);
        m_layer->SetSize(root->GetWidth(), root->GetHeight(), 0);
        m_layer->SetLeftDownHook(&InkLayer::Down, this);
        m_layer->SetMouseMoveHook(&InkLayer::Move, this);
        m_layer->SetLeftUpHook(&InkLayer::Up, this);
        m_layer->SetMiddleDownHook(&InkLayer::Wipe, this);
        m_layer->SetRightDownHook(&InkLayer::RightClick, this);
        m_layer->SetGestureHook(&InkLayer::Gesture, this);
        return root->InsertChild(m_layer, 0, 0);
    }

private:
    static int32_t Down(void* context, CWidget*, intptr_t* handled, vCPoint point)
    {
        auto* self = static_cast<InkLayer*>(context);
        std::printf("stroke down at %d, %d\n", point.x, point.y);
        self->m_last = point;
        self->m_drawing = true;
        self->Dot(point);
        *handled = reinterpret_cast<intptr_t>(self->m_layer);
        return self->m_layer->Update();
    }

    static int32_t Move(void* context, CWidget*, intptr_t*, vCPoint point)
    {
        auto* self = static_cast<InkLayer*>(context);
        if (!self->m_drawing)
            return 0;
        // Dots every half dot along the segment from the last point, so a fast drag leaves a line.
        int32_t dx = point.x - self->m_last.x, dy = point.y - self->m_last.y;
        int32_t steps = std::max(1, static_cast<int32_t>(std::hypot(dx, dy) * 2 / self->m_dotSize));
        for (int32_t i = 1; i <= steps; ++i)
            self->Dot({ self->m_last.x + dx * i / steps, self->m_last.y + dy * i / steps });
        self->m_last = point;
        return self->m_layer->Update();
    }

    static int32_t Up(void* context, CWidget*, intptr_t*, vCPoint point)
    {
        auto* self = static_cast<InkLayer*>(context);
        std::printf("stroke up at %d, %d (%d dots)\n", point.x, point.y, self->m_layer->GetChildCount());
        self->m_drawing = false;
        return 0;
    }

    static int32_t Wipe(void* context, CWidget*, intptr_t* handled, vCPoint point)
    {
        auto* self = static_cast<InkLayer*>(context);
        std::printf("two-finger tap at %d, %d: wiped\n", point.x, point.y);
        self->m_layer->DeleteChildren();
        self->m_layer->InvalidateRect({ 0, 0, self->m_layer->GetWidth(), self->m_layer->GetHeight() }, 0);
        *handled = reinterpret_cast<intptr_t>(self->m_layer);
        return self->m_layer->Update();
    }

    static int32_t RightClick(void*, CWidget*, intptr_t*, vCPoint point)
    {
        std::printf("three-finger tap at %d, %d\n", point.x, point.y);
        return 0;
    }

    static int32_t Gesture(
        void* context, CWidget*, intptr_t* handled, vCPoint point, const CGestureData* data, int32_t phase)
    {
        auto* self = static_cast<InkLayer*>(context);
        if (phase != 1)
            std::printf("two-finger gesture %s at %d, %d: scale %.3f, rotation %.3f turn, moved %.1f, %.1f\n",
                phase == 0 ? "start" : "end", point.x, point.y, static_cast<double>(data->scale),
                static_cast<double>(data->rotation), static_cast<double>(data->dx), static_cast<double>(data->dy));
        if (phase == 0)
            *handled = reinterpret_cast<intptr_t>(self->m_layer);
        return 0;
    }

    void Dot(vCPoint centre)
    {
        if (m_layer->GetChildCount() >= kMaxDots)
            return;
        auto* dot = PXNew<CCoWidget>();
        if (!dot)
            return;
        dot->SetColour(kDotColour, 0);
        dot->SetPosition(centre.x - m_dotSize / 2, centre.y - m_dotSize / 2, 0);
        dot->SetSize(m_dotSize, m_dotSize, 0);
        dot->SetVisible(1, 0);
        if (m_layer->AddChild(dot, 0))
            PXDelete(dot);
    }

    int32_t m_dotSize;
    CWidget* m_layer { nullptr };
    vCPoint m_last;
    bool m_drawing { false };
};

// The main window's backdrop from the application's resource file, or a plain one when the bundle
// does not hold it (a missing or damaged bundle still opens the window).
CBackdrop* MakeMainBackdrop()
{
    if (CBackdrop* backdrop = CBackdrop::CreateFromResByName(vCString(u"Pinxora"), nullptr, nullptr))
        return backdrop;
    std::printf("no backdrop \"Pinxora\" in the resources: showing a plain one\n");
    return PXNew<CBackdrop>();
}

} // namespace

int RunPaintingWindow()
{
    // The interface's sounds play through SDL audio, or a null device when there is none; the device
    // outlives the application object, whose voice list plays through it.
    std::unique_ptr<host::AudioDevice> audio = host::OpenAudio();
    CHCRApp app;
    app.GetSoundVoices()->SetDevice(audio.get());
    // Without the bundle the window still opens, with nothing read from resources.
    app.InitResources();
    app.StartServices();

    host::Screen screen = host::Screen::Tablet();
    screen.scale = host::DisplayScaleFor(screen);
    std::string error;
    std::unique_ptr<host::Display> display = host::CreateSDLDisplay(screen, &error);
    if (!display) {
        std::fprintf(stderr, "pinxora: %s (result %d)\n", error.c_str(), static_cast<int>(kResultUnavailable));
        return 1;
    }
    std::printf("tablet screen %g x %g points at scale %g; the mouse makes fingers (see README.md)\n",
        static_cast<double>(screen.widthPoints), static_cast<double>(screen.heightPoints),
        static_cast<double>(screen.scale));
    std::fflush(stdout);

    VantorMainViewBase controller(&display->Loop(), display->GetScreen().Bounds());
    display->RootView().AddSubview(controller.GetView());
    SetMainViewController(&controller);

    int exitCode = 0;
    CBackdrop* backdrop = MakeMainBackdrop();
    InkLayer ink(screen.scale);
    int32_t result = backdrop ? app.CreateMainWindow(backdrop, 0, 0) : kResultOutOfMemory;
    if (result == 0)
        result = ink.Attach(backdrop);
    if (result) {
        std::fprintf(stderr, "pinxora: cannot open the main window (result %d)\n", static_cast<int>(result));
        if (!GetMainWindow() || GetMainWindow()->GetRoot() != backdrop)
            PXDelete(backdrop);
        exitCode = 1;
    } else {
        app.StartRunning();
        display->Loop().ScheduleTimer(kIdleInterval, [&app] { app.OnIdle(0); });
        display->Run();
    }
    // Closes every window (the main one with its backdrop) before the view and the screen go.
    app.Quit();
    SetMainViewController(nullptr);
    return exitCode;
}
