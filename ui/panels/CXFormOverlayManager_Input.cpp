// The overlay's pointer input: drags on the handles, the carry-on drag of the press that started a
// transform, the wheel and the two-finger gesture. Every change ends in CommitChanges; drags and
// gestures are framed by code 2 at their start and code 4 at their end.

#include <ui/panels/CXFormOverlayManager.h>

#include <app/CAppBase.h>
#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <foundation/MathConstants.h>
#include <foundation/Rounding.h>
#include <foundation/vCAppServices.h>
#include <widgets/CWidget.h>

#include <algorithm>
#include <cmath>

namespace {

// Measured in widget pixels: CarryOnDrag multiplies the canvas distance by the zoom before
// comparing, so at zoom 2 a move of 2.5 canvas pixels is enough.
constexpr float kCarryOnStart = 5.0f;
// The factor is 1 minus this times the wheel's delta: a delta of 100 scales by 0.9, one of -100 by
// 1.1.
constexpr float kWheelScalePerStep = 0.001f;
constexpr float kWheelMoveDivisor = 3.0f;

// Null when there is no global application or it is not a CAppBase, so callers test the result
// before using it.
CAppBase* App()
{
    return dynamic_cast<CAppBase*>(GetGlobalApp());
}

bool Finite(float v)
{
    return std::isfinite(v);
}

// Turns v about the origin. With y pointing down a positive angle runs clockwise on screen: (1, 0)
// turned by a quarter becomes (0, 1).
vCRPoint Turn(vCRPoint v, float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    return { v.x * c - v.y * s, v.x * s + v.y * c };
}

vCRPoint Add(vCRPoint a, vCRPoint b)
{
    return { a.x + b.x, a.y + b.y };
}

vCRPoint Sub(vCRPoint a, vCRPoint b)
{
    return { a.x - b.x, a.y - b.y };
}

// Shift keeps a move along its larger axis.
vCRPoint Restrict(vCRPoint d)
{
    return std::fabs(d.x) > std::fabs(d.y) ? vCRPoint { d.x, 0.0f } : vCRPoint { 0.0f, d.y };
}

vCPoint RoundPoint(vCRPoint p)
{
    return { RoundHalfAway(p.x), RoundHalfAway(p.y) };
}

bool SamePoint(vCRPoint p, vCPoint last)
{
    return p.x == static_cast<float>(last.x) && p.y == static_cast<float>(last.y);
}

// A scale from a drag or a gesture within the limits; a value that is not a number keeps the old one.
float ClampScale(float value, float old)
{
    // std::clamp would hand a NaN straight through, so it is caught first. An infinite value needs
    // no such test and ends at a limit.
    if (std::isnan(value))
        return old;
    return std::clamp(value, CXFormOverlayManager::kSmallestScale, CXFormOverlayManager::kLargestScale);
}

// Whether every corner turns the same way with some room: the quad is convex and not degenerate.
bool IsConvex(const vCRPoint q[4])
{
    // The cross product of the edges entering and leaving corner a, positive when the quad runs
    // clockwise on screen. The square (0,0), (10,0), (10,10), (0,10) gives 100 at each corner,
    // while a mirrored quad gives negative values and is refused.
    for (int32_t i = 0; i < 4; ++i) {
        const vCRPoint& c = q[(i + 3) % 4];
        const vCRPoint& a = q[i];
        const vCRPoint& b = q[(i + 1) % 4];
        const float cross = (a.x - c.x) * (b.y - a.y) - (a.y - c.y) * (b.x - a.x);
        // Written as a negated comparison so that a NaN corner fails as well.
        if (!(cross > 1.0f))
            return false;
    }
    return true;
}

// A non-null value in handled marks the event as taken; leaving it untouched lets the event go on.
void MarkTaken(intptr_t* handled, CWidget* widget)
{
    if (handled)
        *handled = reinterpret_cast<intptr_t>(widget);
}

} // namespace

bool CXFormOverlayManager::ShiftHeld() const
{
    CAppBase* app = App();
    return app && app->IsShiftDown();
}

bool CXFormOverlayManager::ShortcutHeld() const
{
    // The shortcut key of this platform is Ctrl.
    CAppBase* app = App();
    return app && app->IsControlDown();
}

int32_t CXFormOverlayManager::HeartbeatHook(void*, CWidget*)
{
    return 0;
}

// --- Drags. ---

int32_t CXFormOverlayManager::TrackPointerHook(void* context, CWidget*, intptr_t* handled, vCPoint point, int32_t phase)
{
    return static_cast<CXFormOverlayManager*>(context)->OnPointer(handled, point, phase);
}

// Phase 0 is the press, 1 a move, and other values end the drag. Moves and releases count only
// when the press found a handle, which keeps code 4 and PopModal paired with the code 2 and
// PushModal of OnPress.
int32_t CXFormOverlayManager::OnPointer(intptr_t* handled, vCPoint point, int32_t phase)
{
    if (!IsActiveForInput())
        return 0;
    if (phase == 0) {
        OnPress(handled, point);
        return 0;
    }
    if (m_drag.handle == kHandleNone)
        return 0;
    MarkTaken(handled, m_pWidget);
    TakeFocus();
    if (phase == 1) {
        const vCRPoint p = ToCanvas(point);
        // A position that is not finite must not reach the live record, so such a move is dropped
        // while the event still counts as taken.
        if (!Finite(p.x) || !Finite(p.y) || SamePoint(p, m_drag.lastPoint))
            return 0;
        OnDragMove(p);
        return 0;
    }
    NotifyChangeEnds();
    PopModal();
    return 0;
}

void CXFormOverlayManager::OnPress(intptr_t* handled, vCPoint point)
{
    m_drag.handle = HitTest(point);
    if (m_drag.handle == kHandleNone) {
        // A press outside the handles applies the transform. With the move tool it goes on to the
        // canvas (which chooses what to move next) unless the tool moves the layer that just ended.
        void* ended = m_pTarget;
        // The target hears code 11 with the final record while it is still the target; only then
        // is it let go.
        Notify(kCodeApply, &m_live);
        EndTransform(m_pTarget, 1);
        CCanvas* canvas = m_pCanvas;
        const bool moveTool = canvas && canvas->ToolHost().GetToolId(canvas->GetCurrentTool()) == kMoveToolId;
        bool take = !moveTool;
        if (moveTool && m_nMoveToolMode == 0) {
            CLayerManager* layers = canvas->GetLayerManager();
            // The pointer kept from before the end is only compared, never followed. When the
            // current layer is the one that just ended, the press stops here.
            take = ended && layers->GetLayerAt(layers->GetCurrent()) == ended;
        }
        if (take)
            MarkTaken(handled, m_pWidget);
        return;
    }
    MarkTaken(handled, m_pWidget);
    TakeFocus();
    m_drag.pressPoint = point;
    m_drag.pressCanvas = ToCanvas(point);
    // Drag steps are worked out from this copy and the total distance since the press, not from
    // the previous step, so rounding does not pile up and returning to the press point restores
    // the start values.
    m_drag.start = m_live;
    const vCRRect& b = m_live.rBounds;
    // The pivot is kept relative to the bounds' centre; startCentre is the same point in canvas
    // pixels. With bounds 0..100 by 0..50, position (10, 20) and no offset, the pivot is (10, 20)
    // and startCentre (60, 45).
    m_drag.pivot = Add(m_live.ptPosition, m_live.ptPivotOffset);
    m_drag.startCentre = Add(m_drag.pivot, { (b.left + b.right) * 0.5f, (b.top + b.bottom) * 0.5f });
    // The vector runs from the press to the centre. OnDragMove measures its angle in the same
    // direction, so the two can be subtracted.
    m_drag.startVector = Sub(m_drag.startCentre, m_drag.pressCanvas);
    m_drag.startAngle = std::atan2(m_drag.startVector.y, m_drag.startVector.x);
    m_drag.startDistance = std::hypot(m_drag.startVector.x, m_drag.startVector.y);
    PushModal();
    m_drag.lastPoint = RoundPoint(m_drag.pressCanvas);
    Notify(kCodeChangeBegins, &m_live);
}

// The rotation is in turns. When atan2 jumps from pi to -pi the result shifts by a whole turn,
// which leaves the orientation the same: from 3.0 to -3.0 radians gives about -0.955 turns, equal
// to +0.045.
float CXFormOverlayManager::DragRotation(float angle) const
{
    float r = m_drag.start.fRotation + (angle - m_drag.startAngle) / kTwoPiF;
    // Shift snaps the absolute rotation, not the change, to steps of 1/24 turn (15 degrees): 0.05
    // turns becomes 1.2 steps, rounds to 1 and gives about 0.042.
    if (ShiftHeld())
        r = static_cast<float>(RoundHalfAway(r * 24.0f)) / 24.0f;
    return r;
}

void CXFormOverlayManager::OnDragMove(vCRPoint p)
{
    const vCRPoint d = Sub(p, m_drag.pressCanvas);
    const float angle = std::atan2(m_drag.startCentre.y - p.y, m_drag.startCentre.x - p.x);
    if (m_live.nFlags & CXFormInfo::kFreeQuad)
        DragFreeQuad(p, d, angle);
    else
        DragAffine(p, d, angle);
    (void)CommitChanges(0, 1); // always 0
    m_drag.lastPoint = RoundPoint(p);
}

// The corners are the shape here, so each branch edits aCorners directly. The quad is built in a
// local copy so that a refused shape never touches the live record.
void CXFormOverlayManager::DragFreeQuad(vCRPoint, vCRPoint d, float angle)
{
    const CXFormInfo& s = m_drag.start;
    const int32_t handle = m_drag.handle;
    if (handle >= 0 && handle <= 6 && handle % 2 == 0) {
        const int32_t k = handle / 2;
        vCRPoint quad[4];
        std::copy(m_live.aCorners, m_live.aCorners + 4, quad);
        if (ShiftHeld()) {
            // A symmetric keystone: the corner and its opposite move by d, the neighbours by -d.
            const vCRPoint r = Restrict(d);
            // The remainder may be -1 when i is below k, so the test is against 0, which holds for
            // the corner and its opposite whatever the sign.
            for (int32_t i = 0; i < 4; ++i)
                quad[i] = (i - k) % 2 == 0 ? Add(s.aCorners[i], r) : Sub(s.aCorners[i], r);
        } else {
            quad[k] = Add(s.aCorners[k], d);
        }
        // A self-crossing, concave or flat quad is refused: the last valid shape stays.
        if (IsConvex(quad))
            std::copy(quad, quad + 4, m_live.aCorners);
    } else if (handle == kHandleInside && (m_live.nFlags & CXFormInfo::kMovable)) {
        const vCRPoint m = ShiftHeld() ? Restrict(d) : d;
        for (int32_t i = 0; i < 4; ++i)
            m_live.aCorners[i] = Add(s.aCorners[i], m);
        // The position moves by the same amount as the corners, so the two stay in step.
        m_live.ptPosition = Add(s.ptPosition, m);
    } else if (handle == kHandleBand && (m_live.nFlags & CXFormInfo::kRotatable)) {
        const float r = DragRotation(angle);
        // Taken from the rotation after snapping, so the corners turn by exactly the amount the
        // record reports.
        const float t = (r - s.fRotation) * kTwoPiF;
        for (int32_t i = 0; i < 4; ++i)
            m_live.aCorners[i] = Add(m_drag.startCentre, Turn(Sub(s.aCorners[i], m_drag.startCentre), t));
        m_live.fRotation = r;
    }
}

void CXFormOverlayManager::DragAffine(vCRPoint p, vCRPoint d, float angle)
{
    const CXFormInfo& s = m_drag.start;
    const int32_t handle = m_drag.handle;
    if (handle >= 0 && handle <= 7 && (m_live.nFlags & CXFormInfo::kScalable)) {
        const vCRPoint v = Sub(p, m_drag.startCentre);
        // The scale follows the pointer's distance from the centre, whatever its direction:
        // pressed at 100 and dragged to 150 gives 1.5, turning a start scale of 2 into 3. It is
        // never negative, so dragging across the centre does not mirror.
        const float k = std::hypot(v.x, v.y) / m_drag.startDistance;
        if (!Finite(k))
            return; // a press on the centre itself gives no scale
        float sx = k * s.ptScale.x, sy = k * s.ptScale.y;
        if (m_live.nFlags & CXFormInfo::kEdgeHandles) {
            // The top and bottom handles change only the height, left and right only the width;
            // corners change both.
            if (handle == 1 || handle == 5)
                sx = s.ptScale.x;
            else if (handle == 3 || handle == 7)
                sy = s.ptScale.y;
        }
        sx = ClampScale(sx, m_live.ptScale.x);
        sy = ClampScale(sy, m_live.ptScale.y);
        // The pivot stays where it was: the offset follows the scale and the position makes up for it.
        const vCRPoint offset { s.ptPivotOffset.x * sx / s.ptScale.x, s.ptPivotOffset.y * sy / s.ptScale.y };
        // A start scale of zero makes the division fail; offset and position then stay as they are
        // and only the scale is set. Otherwise, with the pivot at 50 and an offset of 10, doubling
        // the scale gives offset 20 and position 30, still adding up to 50.
        if (Finite(offset.x) && Finite(offset.y)) {
            m_live.ptPivotOffset = offset;
            m_live.ptPosition = Sub(m_drag.pivot, offset);
        }
        m_live.ptScale = { sx, sy };
    } else if (handle == kHandleInside && (m_live.nFlags & CXFormInfo::kMovable)) {
        m_live.ptPosition = Add(s.ptPosition, ShiftHeld() ? Restrict(d) : d);
    } else if (handle == kHandleBand && (m_live.nFlags & CXFormInfo::kRotatable)) {
        const float r = DragRotation(angle);
        const float t = (r - s.fRotation) * kTwoPiF;
        // Position and offset turn by the same angle, so their sum, the pivot, stays put. With
        // pivot (50, 0) and offset (10, 0), a quarter turn gives offset (0, 10) and position (50,
        // -10).
        m_live.ptPosition = Add(m_drag.pivot, Turn(Sub(s.ptPosition, m_drag.pivot), t));
        m_live.ptPivotOffset = Turn(s.ptPivotOffset, t);
        m_live.fRotation = r;
    }
}

void CXFormOverlayManager::CarryOnDrag()
{
    // The press that started the transform moves the target on until the button is released. On this
    // platform the button query answers "released" at once, so the drag ends before it begins.
    CAppBase* app = App();
    if (!app || !m_pWidget)
        return;
    auto read = [&] {
        vCPoint global;
        app->GetPointerPosition(global);
        m_pWidget->WindowToLocal(global);
        return ToCanvas(global);
    };
    const vCRPoint s = read();
    const vCRPoint startPosition = m_live.ptPosition;
    vCPoint last = RoundPoint(s);
    PushModal();
    bool begun = false;
    // The target is tested on each round because a callback or a pumped event may end the
    // transform during the loop.
    while (m_pTarget && app->IsLeftButtonDown()) {
        const vCRPoint p = read();
        if (!Finite(p.x) || !Finite(p.y) || SamePoint(p, last)
            || (!begun && std::hypot(p.x - s.x, p.y - s.y) * Zoom() < kCarryOnStart)) {
            // Events are pumped even when nothing moved, so that the loop keeps the program
            // responsive; a non-zero answer ends the drag.
            if (app->PumpEvents() != 0)
                break;
            continue;
        }
        // Code 2 waits until the threshold is passed, so a plain click sends neither code 2 nor
        // code 4. The first step then covers the whole distance from the press, threshold
        // included.
        if (!begun) {
            begun = true;
            Notify(kCodeChangeBegins, &m_live);
        }
        m_live.ptPosition = Add(startPosition, ShiftHeld() ? Restrict(Sub(p, s)) : Sub(p, s));
        (void)CommitChanges(0, 1); // always 0
        last = RoundPoint(p);
        if (app->PumpEvents() != 0)
            break;
    }
    if (begun)
        NotifyChangeEnds();
    PopModal();
}

// --- The wheel. ---

int32_t CXFormOverlayManager::WheelHook(void* context, CWidget*, intptr_t* handled, vCPoint point, vCPoint delta)
{
    static_cast<CXFormOverlayManager*>(context)->OnWheel(handled, point, delta);
    return 0;
}

void CXFormOverlayManager::OnWheel(intptr_t* handled, vCPoint point, vCPoint delta)
{
    if (!IsActiveForInput() || HitTest(point) == kHandleNone)
        return;
    MarkTaken(handled, m_pWidget);
    // The shortcut key forces scaling even where the canvas uses its wheel for panning.
    if (ShortcutHeld() || !m_pCanvas->GetWheelPans()) {
        const float f = 1.0f - kWheelScalePerStep * static_cast<float>(delta.y);
        // A delta of 1000 or more makes the factor zero or negative; the lower limit keeps the
        // scale positive. There is no upper limit here.
        const float sx = std::max(kSmallestWheelScale, m_live.ptScale.x * f);
        const float sy = std::max(kSmallestWheelScale, m_live.ptScale.y * f);
        if (sx == m_live.ptScale.x && sy == m_live.ptScale.y)
            return;
        const vCRPoint offset { m_live.ptPivotOffset.x * sx / m_live.ptScale.x,
            m_live.ptPivotOffset.y * sy / m_live.ptScale.y };
        if (Finite(offset.x) && Finite(offset.y)) {
            // The position gives up what the offset gains, so the pivot stays in place while the
            // wheel scales.
            m_live.ptPosition = Sub(m_live.ptPosition, Sub(offset, m_live.ptPivotOffset));
            m_live.ptPivotOffset = offset;
        }
        m_live.ptScale = { sx, sy };
    } else {
        // The step is in canvas pixels and does not depend on the zoom: a delta of 30 moves the
        // target by 10.
        m_live.ptPosition.x -= static_cast<float>(delta.x) / kWheelMoveDivisor;
        m_live.ptPosition.y -= static_cast<float>(delta.y) / kWheelMoveDivisor;
    }
    (void)CommitChanges(0, 1); // always 0
}

// --- Two-finger gestures. ---

int32_t CXFormOverlayManager::GestureHook(
    void* context, CWidget*, intptr_t* handled, vCPoint, const CGestureData* data, int32_t phase)
{
    static_cast<CXFormOverlayManager*>(context)->OnGesture(handled, data, phase);
    return 0;
}

// The gesture's values are totals since it began: scale and rotation are applied to the record
// saved at phase 0, the pan by its difference from the last one seen.
void CXFormOverlayManager::OnGesture(intptr_t* handled, const CGestureData* data, int32_t phase)
{
    if (!data)
        return;
    // Values that are not numbers change nothing; the gesture still begins and ends.
    const bool usable = Finite(data->scale) && Finite(data->rotation) && Finite(data->dx) && Finite(data->dy);
    vCRPoint pan = m_gesture.lastPan;
    if (usable) {
        // The pan arrives along the view's axes, so it is turned back by the view rotation and
        // divided by the zoom: 40 pixels at zoom 2 in an unturned view are 20 canvas pixels.
        pan = Turn({ data->dx, data->dy }, -ViewTurns() * kTwoPiF);
        pan = { pan.x / Zoom(), pan.y / Zoom() };
    }
    if (phase == 0) {
        TakeFocus();
        m_gesture.start = m_live;
        m_gesture.pivot = Add(m_live.ptPosition, m_live.ptPivotOffset);
        m_gesture.active = true;
        m_gesture.lastPan = usable ? pan : vCRPoint {};
        Notify(kCodeChangeBegins, &m_live);
        MarkTaken(handled, m_pWidget);
        return;
    }
    bool changed = false;
    const uint32_t flags = m_live.nFlags;
    if (usable && (pan.x != m_gesture.lastPan.x || pan.y != m_gesture.lastPan.y) && (flags & CXFormInfo::kMovable)) {
        const vCRPoint m = Sub(pan, m_gesture.lastPan);
        m_live.ptPosition = Add(m_live.ptPosition, m);
        // The saved start and the pivot move along with the pan. The rotation below computes the
        // position from them, and would otherwise throw the pan away.
        m_gesture.start.ptPosition = Add(m_gesture.start.ptPosition, m);
        m_gesture.pivot = Add(m_gesture.pivot, m);
        changed = true;
    }
    if (usable && (flags & CXFormInfo::kScalable)) {
        const vCRPoint scale { ClampScale(m_gesture.start.ptScale.x * data->scale, m_live.ptScale.x),
            ClampScale(m_gesture.start.ptScale.y * data->scale, m_live.ptScale.y) };
        if (scale.x != m_live.ptScale.x || scale.y != m_live.ptScale.y) {
            m_live.ptScale = scale;
            changed = true;
        }
    }
    if (usable && (flags & CXFormInfo::kRotatable)) {
        float r = m_gesture.start.fRotation - data->rotation;
        // Wraps the rotation into 0 up to 1: 0.1 less 0.25 gives -0.15, which becomes 0.85. A tiny
        // negative value can round up to exactly 1, which the next test turns into 0.
        r -= std::floor(r);
        if (r >= 1.0f)
            r = 0.0f;
        if (r != m_live.fRotation) {
            const float t = (r - m_gesture.start.fRotation) * kTwoPiF;
            m_live.ptPosition = Add(m_gesture.pivot, Turn(Sub(m_gesture.start.ptPosition, m_gesture.pivot), t));
            m_live.ptPivotOffset = Turn(m_gesture.start.ptPivotOffset, t);
            m_live.fRotation = r;
            changed = true;
        }
    }
    // Pan, scale and rotation of one event reach the target as a single change, sent before the
    // code 4 of the last phase.
    if (changed)
        (void)CommitChanges(0, 1); // always 0
    if (phase == 2) {
        NotifyChangeEnds();
        m_gesture.active = false;
    }
    m_gesture.lastPan = pan;
    MarkTaken(handled, m_pWidget);
}
