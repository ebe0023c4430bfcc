#pragma once

#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>

#include <cstdint>

class CImage;
class CWidget;

// The four values of a two-finger gesture: the finger-distance ratio since the gesture began, the turn
// as a fraction of a full turn in [0, 1), and the movement of the fingers' centre in pixels.
struct CGestureData {
    float scale { 1.0f };
    float rotation { 0 };
    float dx { 0 };
    float dy { 0 };
};

// Hook callbacks. Each receives the hook's context and the widget, then the event's arguments, and
// returns 0 or a result that ends the dispatch. handled points at the dispatch's handled word (set to 0
// by whoever starts the dispatch at the root): a hook that consumes the event writes a non-zero value
// there, for presses and gestures the address of the widget that took it. Points are in the widget's
// local space.
using WidgetKeyHookProc = int32_t (*)(void* context, CWidget* widget, intptr_t* handled, int32_t key);
using WidgetTimerHookProc = int32_t (*)(void* context, CWidget* widget, intptr_t* handled, intptr_t timer);
using WidgetHeartbeatHookProc = int32_t (*)(void* context, CWidget* widget);
using WidgetPointHookProc = int32_t (*)(void* context, CWidget* widget, intptr_t* handled, vCPoint point);
using WidgetMessageHookProc
    = int32_t (*)(void* context, CWidget* widget, uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra);
using WidgetDrawHookProc
    = int32_t (*)(void* context, CWidget* widget, const vCRect& clip, CImage* image, uint32_t opacity);
using WidgetWheelHookProc
    = int32_t (*)(void* context, CWidget* widget, intptr_t* handled, vCPoint point, vCPoint delta);
using WidgetGestureHookProc = int32_t (*)(
    void* context, CWidget* widget, intptr_t* handled, vCPoint point, const CGestureData* data, int32_t phase);
// Pointer phases: 0 press, 1 move, 2 release.
using WidgetPointerHookProc
    = int32_t (*)(void* context, CWidget* widget, intptr_t* handled, vCPoint point, int32_t phase);
// The stored form of any hook callback; GetHook returns it and callers cast it back to the kind's type.
using WidgetHookProc = void (*)();

struct WidgetHook {
    WidgetHookProc callback { nullptr };
    void* context { nullptr };
};

// A widget's sixteen hook slots, numbered by CWidget's HookIndex: for each kind of event a callback
// and its context, which the dispatchers call instead of the widget's own handler. Installing a hook
// stores the pair and adds the hook's bits to its widget's message mask only (through AddMessageMask,
// without propagation); the ancestors' masks are set separately, by AddMessageMask with propagation or
// by the resource chunks. The draw hook adds no bits. Reached through CWidget::Hooks().
// Threads: main thread only, as its widget. Embedded in its widget; the contexts are not owned.
class CWidgetHooks {
public:
    static constexpr int32_t kSlots = 16;

    explicit CWidgetHooks(CWidget& owner)
        : m_owner(owner)
    {
    }
    CWidgetHooks(const CWidgetHooks&) = delete;
    CWidgetHooks& operator=(const CWidgetHooks&) = delete;

    void SetKeyDownHook(WidgetKeyHookProc callback, void* context);
    void SetKeyUpHook(WidgetKeyHookProc callback, void* context);
    void SetTimerHook(WidgetTimerHookProc callback, void* context);
    void SetHeartbeatHook(WidgetHeartbeatHookProc callback, void* context);
    void SetMouseMoveHook(WidgetPointHookProc callback, void* context);
    void SetLeftDownHook(WidgetPointHookProc callback, void* context);
    void SetLeftUpHook(WidgetPointHookProc callback, void* context);
    void SetMiddleDownHook(WidgetPointHookProc callback, void* context);
    void SetMiddleUpHook(WidgetPointHookProc callback, void* context);
    void SetRightDownHook(WidgetPointHookProc callback, void* context);
    void SetRightUpHook(WidgetPointHookProc callback, void* context);
    void SetMessageHook(WidgetMessageHookProc callback, void* context);
    // Adds no mask bits.
    void SetDrawHook(WidgetDrawHookProc callback, void* context);
    void SetWheelHook(WidgetWheelHookProc callback, void* context);
    void SetGestureHook(WidgetGestureHookProc callback, void* context);
    // Takes left presses (phase 0) and makes the widget the pointer capture; the root backdrop then
    // sends it phase 1 for each move and phase 2 for the release.
    void SetPointerHook(WidgetPointerHookProc callback, void* context);
    // The callback of hook n (null outside 0..15).
    WidgetHookProc GetHook(int32_t n) const;
    // The context of hook n (null outside 0..15).
    void* GetHookContext(int32_t n) const;
    // The pair in slot n (0..15) as stored, for the dispatchers.
    const WidgetHook& Slot(int32_t n) const { return m_slots[n]; }

    // Installs the same hook of slot n in the widget's subtree: nothing here or below when the widget's
    // mask lacks the slot's bits (the draw hook has none, so it is never installed this way), nothing
    // for n outside 0..15; otherwise on the widget unless skipSelf, then on every child with skipSelf 0.
    template<typename Proc> void SetHookTree(int32_t n, Proc callback, void* context, int32_t skipSelf)
    {
        SetHookTreeEntry(n, reinterpret_cast<WidgetHookProc>(callback), context, skipSelf);
    }

private:
    void SetHookEntry(int32_t n, WidgetHookProc callback, void* context, uint32_t bits);
    void SetHookTreeEntry(int32_t n, WidgetHookProc callback, void* context, int32_t skipSelf);

    CWidget& m_owner;
    WidgetHook m_slots[kSlots] {};
};
