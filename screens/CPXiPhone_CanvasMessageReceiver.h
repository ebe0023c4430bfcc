#pragma once

#include <ui/managers/CPX3UIBaseObject.h>

#include <functional>
#include <memory>
#include <thread>

class CViewRuntime;
class PXiPhone_CanvasView;

// The one path by which the engine speaks to the painting screen: an interface object of the interface
// manager that picks thirteen messages out of its broadcast and turns each into one operation of the
// screen (a finger dragging over the canvas, the stroke's end, the tool changed, a tool property changed,
// a colour sampled, sampling ended, the undo history changed, the brush-sizing gesture, the view scale
// shown or hidden, the colour changed, the toolbar shown or hidden, the canvas panes closed or opened,
// the script recorder's state changed). It changes no engine state and answers 0 to every message, so
// the broadcast always goes on.
//
// The values a message points to are read when it arrives. The screen is called on the main thread: a
// message raised on another thread (during a background job) is handed to the main queue with its
// values, and reaches the screen there, in order, unless the receiver is gone by then.
// Threads: any thread may deliver a message; the screen is called on the main thread only.
// Ownership: owned by the painting screen, which it does not own; registered with the manager given
// while it lives.
class CPXiPhone_CanvasMessageReceiver : public CPX3UIBaseObject {
public:
    explicit CPXiPhone_CanvasMessageReceiver(CPX3UIManager* manager);
    ~CPXiPhone_CanvasMessageReceiver() override;

    // The screen to call (null: every message is ignored) and the runtime whose main queue takes the
    // messages of other threads. Set on the main thread, where the receiver was made.
    void SetScreen(PXiPhone_CanvasView* screen, CViewRuntime* runtime);
    PXiPhone_CanvasView* Screen() const { return m_screen; }

    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;

private:
    // Calls the screen now on the main thread, else from the main queue.
    void OnMain(std::function<void(PXiPhone_CanvasView&)> call);
    // The table of the messages taken and their bodies (CPXiPhone_CanvasMessageReceiver.cpp).
    struct ScreenMessages;

    PXiPhone_CanvasView* m_screen { nullptr };
    CViewRuntime* m_runtime { nullptr };
    std::thread::id m_mainThread { std::this_thread::get_id() };
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};
