// Input of the transform widget: events carried into content space for the container's subtree, with
// the widget itself answering what the content leaves, and the two-finger gestures that pan, turn and
// zoom it.

#include <widgets/CXFormWidget.h>

#include <foundation/ResultCode.h>
#include <widgets/XFormRounding.h>

#include <algorithm>

using namespace XFormRounding;

namespace {

// The zoom follows the fingers by at most 20 % per event and stays within 0.2 .. 3.0.
constexpr float kZoomStepUp = 1.2f;
constexpr float kZoomStepDown = 0.8f;
constexpr float kGestureScaleMin = 0.2f;
constexpr float kGestureScaleMax = 3.0f;

} // namespace

int32_t CXFormWidget::OnGesture(intptr_t* handled, vCPoint, const CGestureData* data, int32_t phase)
{
    SGesture& g = m_gesture;
    const CGestureData d = data ? *data : CGestureData {};

    // Values that are not finite are left out: they would poison the state of the whole gesture.
    if (m_panGestures && IsFinite(d.dx) && IsFinite(d.dy)) {
        if (phase == 0) {
            g.lastDx = d.dx;
            g.lastDy = d.dy;
        } else if (d.dx != g.lastDx || d.dy != g.lastDy) {
            vCRPoint moved { m_pivot.x + (d.dx - g.lastDx), m_pivot.y + (d.dy - g.lastDy) };
            // A gesture step the widget cannot follow leaves the last picture; the next step or the
            // final update below tries again.
            if (SetCentre(moved, 0, 0) == kResultOK)
                (void)UpdateTransform(0);
            g.lastDx = d.dx;
            g.lastDy = d.dy;
        }
    }

    if (m_rotateGestures) {
        if (phase == 0)
            g.baseRotation = m_rotation;
        float rotation = g.baseRotation - d.rotation;
        // A step a listener vetoes keeps the old rotation; the gesture goes on.
        if (IsFinite(rotation) && rotation != m_rotation)
            (void)SetRotation(rotation, 1, 0, 0);
    }

    if (m_zoomGestures) {
        if (phase == 0) {
            g.baseScale = m_scale;
            g.previousScale = 1.0f;
        }
        float scale = IsFinite(d.scale) ? d.scale : g.previousScale;
        if (scale / g.previousScale > kZoomStepUp)
            scale = g.previousScale * kZoomStepUp;
        else if (scale / g.previousScale < kZoomStepDown)
            scale = g.previousScale * kZoomStepDown;
        g.previousScale = scale;
        float newScale = std::max(kGestureScaleMin, std::min(kGestureScaleMax, scale * g.baseScale));
        // A step refused (a listener's veto, or a pivot carried out of the usable coordinates) keeps the
        // old scale; the gesture goes on.
        if (newScale != m_scale)
            (void)SetScale(newScale, 1, 0, 0);
    }

    const int32_t result = m_transformDirty ? UpdateTransform(1) : kResultOK;
    *handled = reinterpret_cast<intptr_t>(this);
    return result;
}

int32_t CXFormWidget::HandleMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra)
{
    if (!PassesGate(kMaskMessages))
        return 0;
    const WidgetHook& hook = m_hooks.Slot(kHookMessage);
    int32_t r = hook.callback
        ? reinterpret_cast<WidgetMessageHookProc>(hook.callback)(hook.context, this, id, sender, data, extra)
        : OnCommand(id, sender, data, extra);
    if (r)
        return r;
    return m_container.HandleMessage(id, sender, data, extra);
}

CWidget* CXFormWidget::ChildAtPoint(vCPoint point)
{
    if (!m_visible || !m_active)
        return nullptr;
    vCRPoint content = LocalToContent(static_cast<float>(point.x), static_cast<float>(point.y));
    return m_container.ChildAtPoint({ RoundToInt(content.x), RoundToInt(content.y) });
}

// Keys and timers: the container first; a non-zero result or a handled word ends it, else this widget
// as a plain widget.
int32_t CXFormWidget::DispatchKeyDown(intptr_t* handled, int32_t key)
{
    if (!m_visible || !m_active)
        return 0;
    if (int32_t r = m_container.DispatchKeyDown(handled, key))
        return r;
    if (*handled)
        return 0;
    return CWidget::DispatchKeyDown(handled, key);
}

int32_t CXFormWidget::DispatchKeyUp(intptr_t* handled, int32_t key)
{
    if (!m_visible || !m_active)
        return 0;
    if (int32_t r = m_container.DispatchKeyUp(handled, key))
        return r;
    if (*handled)
        return 0;
    return CWidget::DispatchKeyUp(handled, key);
}

int32_t CXFormWidget::DispatchTimer(intptr_t* handled, intptr_t timer)
{
    if (!m_visible || !m_active)
        return 0;
    if (int32_t r = m_container.DispatchTimer(handled, timer))
        return r;
    if (*handled)
        return 0;
    return CWidget::DispatchTimer(handled, timer);
}

int32_t CXFormWidget::DispatchHeartbeat()
{
    if (!m_visible || !m_active)
        return 0;
    if (int32_t r = m_container.DispatchHeartbeat())
        return r;
    return CWidget::DispatchHeartbeat();
}

// Pointer events: the point (parent space) goes into content space for the container; what the
// content leaves goes to this widget with the unconverted point.
#define PX_XFORM_POINTER_DISPATCH(Name)                                                                                \
    int32_t CXFormWidget::Name(intptr_t* handled, vCPoint point)                                                       \
    {                                                                                                                  \
        if (!m_visible || !m_active)                                                                                   \
            return 0;                                                                                                  \
        if (int32_t r = m_container.Name(handled, ParentToContent(point)))                                             \
            return r;                                                                                                  \
        if (*handled)                                                                                                  \
            return 0;                                                                                                  \
        return CWidget::Name(handled, point);                                                                          \
    }

PX_XFORM_POINTER_DISPATCH(DispatchMouseMove)
PX_XFORM_POINTER_DISPATCH(DispatchLeftDown)
PX_XFORM_POINTER_DISPATCH(DispatchLeftUp)
PX_XFORM_POINTER_DISPATCH(DispatchMiddleDown)
PX_XFORM_POINTER_DISPATCH(DispatchMiddleUp)
PX_XFORM_POINTER_DISPATCH(DispatchRightDown)
PX_XFORM_POINTER_DISPATCH(DispatchRightUp)

#undef PX_XFORM_POINTER_DISPATCH

int32_t CXFormWidget::DispatchWheel(intptr_t* handled, vCPoint delta, vCPoint point)
{
    if (!m_visible || !m_active)
        return 0;
    if (int32_t r = m_container.DispatchWheel(handled, delta, ParentToContent(point)))
        return r;
    if (*handled)
        return 0;
    return CWidget::DispatchWheel(handled, delta, point);
}

int32_t CXFormWidget::FindWidgetAt(CWidget** result, vCPoint point)
{
    if (!m_visible || !m_active)
        return 0;
    m_container.FindWidgetAt(result, ParentToContent(point));
    if (!*result)
        CWidget::FindWidgetAt(result, point);
    return 0;
}

int32_t CXFormWidget::DispatchGesture(intptr_t* handled, vCPoint point, const CGestureData* data, int32_t phase)
{
    if (!m_visible || !m_active)
        return 0;
    // The content sees the displacement through the same inverse mapping as a point, unrounded.
    CGestureData contentData = data ? *data : CGestureData {};
    vCRPoint d = LocalToContent(contentData.dx, contentData.dy);
    contentData.dx = d.x;
    contentData.dy = d.y;
    if (int32_t r = m_container.DispatchGesture(handled, ParentToContent(point), &contentData, phase))
        return r;
    if (*handled)
        return 0;
    return CWidget::DispatchGesture(handled, point, data, phase);
}
