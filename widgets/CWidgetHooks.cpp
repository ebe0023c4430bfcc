/*
 * Stores hook callbacks with their contexts and raises the owner's message mask to match. The
 * typed setters and the subtree walk both end in SetHookEntry, which writes the slot and then adds
 * the bits that kSlotBits gives for it. The order of that table must therefore follow CWidget's
 * hook numbers.
 */
#include <widgets/CWidgetHooks.h>

#include <widgets/CWidget.h>

namespace {

// The mask bits each slot's setter adds, by slot.
constexpr uint32_t kSlotBits[CWidgetHooks::kSlots] = { CWidget::kMaskKey, CWidget::kMaskKey, CWidget::kMaskTimer,
    CWidget::kMaskHeartbeat, CWidget::kMaskPointerMove, CWidget::kMaskLeft, CWidget::kMaskLeft, CWidget::kMaskMiddle,
    CWidget::kMaskMiddle, CWidget::kMaskRight, CWidget::kMaskRight, CWidget::kMaskMessages, 0, CWidget::kMaskWheel,
    CWidget::kMaskGesture, CWidget::kMaskPointerHook };

} // namespace

// The index is not checked here: the setters pass constants and SetHookTreeEntry checks its own.
// Storing a null callback empties the slot but still adds the bits, as this function never removes
// any.
void CWidgetHooks::SetHookEntry(int32_t n, WidgetHookProc callback, void* context, uint32_t bits)
{
    m_slots[n].callback = callback;
    m_slots[n].context = context;
    if (bits)
        m_owner.AddMessageMask(bits, 0);
}

// Each callback is stored as one common function pointer type. It must be cast back to its exact
// type before it is called, since calling through another type is undefined.
#define PX_WIDGET_HOOK_SETTER(Name, Proc, Index)                                                                       \
    void CWidgetHooks::Name(Proc callback, void* context)                                                              \
    {                                                                                                                  \
        SetHookEntry(Index, reinterpret_cast<WidgetHookProc>(callback), context, kSlotBits[Index]);                    \
    }

// Each Proc must match the setter's declaration in the class. Down and up hooks of the keys, and
// of each button, add the same mask bits.
PX_WIDGET_HOOK_SETTER(SetKeyDownHook, WidgetKeyHookProc, CWidget::kHookKeyDown)
PX_WIDGET_HOOK_SETTER(SetKeyUpHook, WidgetKeyHookProc, CWidget::kHookKeyUp)
PX_WIDGET_HOOK_SETTER(SetTimerHook, WidgetTimerHookProc, CWidget::kHookTimer)
PX_WIDGET_HOOK_SETTER(SetHeartbeatHook, WidgetHeartbeatHookProc, CWidget::kHookHeartbeat)
PX_WIDGET_HOOK_SETTER(SetMouseMoveHook, WidgetPointHookProc, CWidget::kHookMouseMove)
PX_WIDGET_HOOK_SETTER(SetLeftDownHook, WidgetPointHookProc, CWidget::kHookLeftDown)
PX_WIDGET_HOOK_SETTER(SetLeftUpHook, WidgetPointHookProc, CWidget::kHookLeftUp)
PX_WIDGET_HOOK_SETTER(SetMiddleDownHook, WidgetPointHookProc, CWidget::kHookMiddleDown)
PX_WIDGET_HOOK_SETTER(SetMiddleUpHook, WidgetPointHookProc, CWidget::kHookMiddleUp)
PX_WIDGET_HOOK_SETTER(SetRightDownHook, WidgetPointHookProc, CWidget::kHookRightDown)
PX_WIDGET_HOOK_SETTER(SetRightUpHook, WidgetPointHookProc, CWidget::kHookRightUp)
PX_WIDGET_HOOK_SETTER(SetMessageHook, WidgetMessageHookProc, CWidget::kHookMessage)
PX_WIDGET_HOOK_SETTER(SetDrawHook, WidgetDrawHookProc, CWidget::kHookDraw)
PX_WIDGET_HOOK_SETTER(SetWheelHook, WidgetWheelHookProc, CWidget::kHookWheel)
PX_WIDGET_HOOK_SETTER(SetGestureHook, WidgetGestureHookProc, CWidget::kHookGesture)
PX_WIDGET_HOOK_SETTER(SetPointerHook, WidgetPointerHookProc, CWidget::kHookPointer)

#undef PX_WIDGET_HOOK_SETTER

WidgetHookProc CWidgetHooks::GetHook(int32_t n) const
{
    // Slot indexes the array directly; this getter accepts any number.
    if (n < 0 || n >= kSlots)
        return nullptr;
    return m_slots[n].callback;
}

void* CWidgetHooks::GetHookContext(int32_t n) const
{
    if (n < 0 || n >= kSlots)
        return nullptr;
    return m_slots[n].context;
}

void CWidgetHooks::SetHookTreeEntry(int32_t n, WidgetHookProc callback, void* context, int32_t skipSelf)
{
    if (n < 0 || n >= kSlots)
        return;
    const uint32_t bits = kSlotBits[n];
    // A widget without the bits ends the walk for its whole branch, even if a widget below it has
    // them. For the draw slot bits is 0, so the test always returns.
    if ((m_owner.m_messageMask & bits) == 0)
        return;
    // The mask was tested before this call, so bits added here cannot let a widget pass its own
    // test.
    if (!skipSelf)
        SetHookEntry(n, callback, context, bits);
    // The widget's own child array, not GetChild's answer: the walk does not enter a transform widget's
    // content, whose children GetChild hands out.
    for (int32_t i = 0; i < m_owner.m_children.GetCount(); ++i)
        m_owner.m_children[i]->m_hooks.SetHookTreeEntry(n, callback, context, 0);
}
