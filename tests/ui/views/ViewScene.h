#pragma once

#include <ui/views/CView.h>
#include <ui/views/CViewRuntime.h>
#include <ui/views/CViewWindow.h>

#include <foundation/vCMemory.h>
#include <host/HostRunLoop.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A window of 320 x 480 points over a run loop on the manual clock: what every view test stands on.
struct ViewScene {
    ViewScene() { window.SetFrame(MakeRect(0, 0, 320, 480)); }

    // Makes a view of type T with a frame, adds it to parent (the window when null) and returns it.
    template<typename T> T* Add(vCRect frame, CView* parent = nullptr)
    {
        T* view = PXNew<T>();
        view->SetFrame(frame);
        (parent ? parent : &window)->AddSubview(view);
        return view;
    }
    // One whole touch: down at a, moved through each point of path, up at the last (or at a).
    void Tap(vCPoint a) { Touch({ a }); }
    void Touch(const std::vector<vCPoint>& path)
    {
        window.SendTouch(TouchPhase::Began, path.front());
        for (size_t i = 1; i < path.size(); ++i)
            window.SendTouch(TouchPhase::Moved, path[i]);
        window.SendTouch(TouchPhase::Ended, path.back());
    }
    // Moves the clock and runs what falls due, then what was posted.
    void Advance(double seconds)
    {
        loop.AdvanceBy(seconds);
        loop.RunPending();
    }

    std::vector<std::string> log; // first: tasks still queued when the loop dies may write to it
    host::RunLoop loop { host::ClockMode::Manual };
    CViewRuntime runtime { loop };
    CViewWindow window { runtime };
};
