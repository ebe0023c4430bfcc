// The transform widget's data, setters, frame recomputation and coordinate conversions, and its
// content container.

#include <widgets/CXFormWidget.h>

#include <foundation/CPixel.h>
#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <widgets/CWidgetEffectBase.h>
#include <widgets/WidgetRects.h>
#include <widgets/XFormRounding.h>

#include <algorithm>
#include <cmath>

using namespace WidgetRects;
using namespace XFormRounding;

namespace {

// The limit is inclusive and holds on both sides of zero. NaN and infinities are refused, so a
// value that passes can be rounded to a whole pixel or stored as a pivot or anchor offset.
bool IsUsableCoordinate(float v)
{
    return IsFinite(v) && std::fabs(v) <= CXFormWidget::kCoordinateLimit;
}

} // namespace

// --- The container. ---

CXFormWidget::CXFWContainer::CXFWContainer(CXFormWidget* owner)
    : m_owner(owner)
{
    m_messageMask = 0xFFFFFFFFu;
    m_colour = 0x00FFFFFFu;
    (void)SetVisible(1, 0); // showing cannot fail
}

CXFormWidget::CXFWContainer::~CXFWContainer() = default;

// With propagate 0 the bits stay on the container. Otherwise the owner gets them too, with
// propagate 1, so that the request goes on from there.
void CXFormWidget::CXFWContainer::AddMessageMask(uint32_t bits, int32_t propagate)
{
    m_messageMask |= bits;
    if (propagate)
        m_owner->AddMessageMask(bits, 1);
}

CBackdrop* CXFormWidget::CXFWContainer::GetBackdrop()
{
    return m_owner->GetBackdrop();
}

// The parent space here is the owner's own local space, not that of the owner's parent. The centre
// of the content lands on the pivot: with content 200 x 100, scale 2, no rotation and a local
// pivot of (150, 80), the point (110, 60) lies (10, 10) from the centre and becomes (170, 100).
void CXFormWidget::CXFWContainer::LocalToParent(vCPoint& point) const
{
    // P + (k (c dx - s dy), k (s dx + c dy)) with (dx, dy) = point - (W/2, H/2), rounded.
    float c, s;
    m_owner->RotationCosSin(c, s);
    float k = m_owner->m_scale;
    vCRPoint p = m_owner->LocalPivot();
    float dx = static_cast<float>(point.x) - static_cast<float>(GetWidth()) / 2.0f;
    float dy = static_cast<float>(point.y) - static_cast<float>(GetHeight()) / 2.0f;
    point.x = RoundToInt(p.x + k * (c * dx - s * dy));
    point.y = RoundToInt(p.y + k * (s * dx + c * dy));
}

// Gives the upright box around the turned rectangle, so under rotation it can cover more than the
// content does. For content 200 x 100 at scale 1, a quarter turn and a local pivot of (100, 100),
// the rectangle (0, 0, 200, 100) becomes (50, 0, 150, 200).
void CXFormWidget::CXFWContainer::LocalToParentRect(vCRect& rect) const
{
    vCRPoint q[4];
    m_owner->QuadFromContentRect(static_cast<float>(rect.left), static_cast<float>(rect.top),
        static_cast<float>(rect.right), static_cast<float>(rect.bottom), q);
    float minX = q[0].x, maxX = q[0].x, minY = q[0].y, maxY = q[0].y;
    for (const vCRPoint& v : q) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    rect = { RoundToInt(minX), RoundToInt(minY), RoundToInt(maxX), RoundToInt(maxY) };
}

// Undoes LocalToParent through LocalToContent. Both directions round to whole pixels, so a round
// trip need not return the exact point.
void CXFormWidget::CXFWContainer::ParentToLocal(vCPoint& point) const
{
    vCRPoint content = m_owner->LocalToContent(static_cast<float>(point.x), static_cast<float>(point.y));
    point = { RoundToInt(content.x), RoundToInt(content.y) };
}

void CXFormWidget::CXFWContainer::ParentToLocalRect(vCRect& rect) const
{
    rect = Offset(rect, -m_frame.left, -m_frame.top);
}

// The owner's step comes first, because ParentToLocal expects a point in the owner's local space.
// LocalToWindow runs the same two steps in the opposite order, and the backdrop pair follows the
// same pattern.
void CXFormWidget::CXFWContainer::WindowToLocal(vCPoint& point)
{
    m_owner->WindowToLocal(point);
    ParentToLocal(point);
}

void CXFormWidget::CXFWContainer::WindowToLocalRect(vCRect& rect)
{
    m_owner->WindowToLocalRect(rect);
    ParentToLocalRect(rect);
}

void CXFormWidget::CXFWContainer::LocalToWindow(vCPoint& point)
{
    LocalToParent(point);
    m_owner->LocalToWindow(point);
}

void CXFormWidget::CXFWContainer::LocalToWindowRect(vCRect& rect)
{
    LocalToParentRect(rect);
    m_owner->LocalToWindowRect(rect);
}

void CXFormWidget::CXFWContainer::BackdropToLocal(vCPoint& point) const
{
    m_owner->BackdropToLocal(point);
    ParentToLocal(point);
}

void CXFormWidget::CXFWContainer::BackdropToLocalRect(vCRect& rect) const
{
    m_owner->BackdropToLocalRect(rect);
    ParentToLocalRect(rect);
}

void CXFormWidget::CXFWContainer::LocalToBackdrop(vCPoint& point) const
{
    LocalToParent(point);
    m_owner->LocalToBackdrop(point);
}

void CXFormWidget::CXFWContainer::LocalToBackdropRect(vCRect& rect) const
{
    LocalToParentRect(rect);
    m_owner->LocalToBackdropRect(rect);
}

// Content damage is collected in the owner's m_contentDirty instead of being passed up as a
// rectangle of the owner's parent. A rectangle that misses the clip adds nothing, yet a requested
// redraw still runs, since earlier damage may be waiting.
int32_t CXFormWidget::CXFWContainer::AddContentDirty(const vCRect& rect, const vCRect& clip, int32_t redraw)
{
    vCRect r = Intersect(rect, clip);
    if (!IsEmpty(r)) {
        if (int32_t result = m_owner->m_contentDirty.AddRect(r))
            return result;
    }
    if (redraw)
        return m_owner->Update();
    return kResultOK;
}

int32_t CXFormWidget::CXFWContainer::InvalidateRect(const vCRect& rect, int32_t redraw)
{
    return AddContentDirty(rect, LocalExtent(), redraw);
}

int32_t CXFormWidget::CXFWContainer::InvalidateParentRect(const vCRect& rect, int32_t redraw)
{
    return AddContentDirty(rect, m_frame, redraw);
}

int32_t CXFormWidget::CXFWContainer::InvalidateFrameRect(const vCRect& rect, int32_t redraw)
{
    return AddContentDirty(rect, m_frame, redraw);
}

int32_t CXFormWidget::CXFWContainer::Update()
{
    return m_owner->Update();
}

int32_t CXFormWidget::CXFWContainer::HitTest(vCPoint)
{
    return 0;
}

CWidget* CXFormWidget::CXFWContainer::GetSearchParent() const
{
    return m_owner;
}

// The container remembers which of its children leads to the focus, then names itself as the focus
// child to the owner. The widget that really has the focus is passed on unchanged.
void CXFormWidget::CXFWContainer::SetFocusChild(CWidget* child, CWidget* focusWidget, int32_t notify)
{
    m_focusChild = child;
    m_owner->SetFocusChild(this, focusWidget, notify);
}

// --- The transform widget. ---

CXFormWidget::CXFormWidget()
    : m_container(this)
{
    SetType(kType);
    m_colour = 0x00FFFFFFu;
    m_messageMask = 0xFFFFFFFFu;
}

CXFormWidget::~CXFormWidget()
{
    // The content subtree goes first, while the dirty region its last invalidations reach still lives.
    m_container.DeleteChildren();
}

// m_rotation counts whole turns, so 0.25 is a quarter turn. It takes the x axis (1, 0) to (0, 1),
// which is clockwise on screen as y grows downwards. The angle is worked out in double and
// narrowed at the end.
void CXFormWidget::RotationCosSin(float& c, float& s) const
{
    double a = static_cast<double>(m_rotation) * kTwoPi;
    c = static_cast<float>(std::cos(a));
    s = static_cast<float>(std::sin(a));
}

// m_pivot is kept in the parent's space, so it has to be brought into the widget's own: a pivot of
// (300, 200) with the frame at (250, 160) gives (50, 40). The result changes whenever the frame
// moves, so it is computed afresh and not stored.
vCRPoint CXFormWidget::LocalPivot() const
{
    return { m_pivot.x - static_cast<float>(m_frame.left), m_pivot.y - static_cast<float>(m_frame.top) };
}

// The division needs a scale other than zero, which ScaleFloor provides for in the setters. With
// content 200 x 100, scale 2, no rotation and a local pivot of (150, 80), the point (170, 100) is
// (20, 20) from the pivot, (10, 10) after scaling, and so (110, 60) in the content.
vCRPoint CXFormWidget::LocalToContent(float x, float y) const
{
    // (W/2 + (c rx + s ry) / k, H/2 + (-s rx + c ry) / k) with (rx, ry) = (x, y) - P: the turn by -a,
    // whose cosine and sine are taken directly.
    double a = -static_cast<double>(m_rotation) * kTwoPi;
    float ci = static_cast<float>(std::cos(a));
    float si = static_cast<float>(std::sin(a));
    vCRPoint p = LocalPivot();
    float rx = x - p.x;
    float ry = y - p.y;
    float halfW = static_cast<float>(m_container.GetWidth()) / 2.0f;
    float halfH = static_cast<float>(m_container.GetHeight()) / 2.0f;
    return { halfW + (ci * rx - si * ry) / m_scale, halfH + (si * rx + ci * ry) / m_scale };
}

// Starts in the space of this widget's parent, hence the frame's top-left is taken off first. The
// container's ParentToLocal starts one step further in, in the widget's own space.
vCPoint CXFormWidget::ParentToContent(vCPoint point) const
{
    vCRPoint content
        = LocalToContent(static_cast<float>(point.x - m_frame.left), static_cast<float>(point.y - m_frame.top));
    return { RoundToInt(content.x), RoundToInt(content.y) };
}

// The corners run top-left, top-right, bottom-right, bottom-left and are left unrounded in the
// widget's local space. TransformedOutline does the same turn and scale but puts its corners in
// the parent's space.
void CXFormWidget::QuadFromContentRect(float left, float top, float right, float bottom, vCRPoint out[4]) const
{
    float c, s;
    RotationCosSin(c, s);
    float k = m_scale;
    vCRPoint p = LocalPivot();
    float halfW = static_cast<float>(m_container.GetWidth()) / 2.0f;
    float halfH = static_cast<float>(m_container.GetHeight()) / 2.0f;
    const vCRPoint corners[4] = { { left, top }, { right, top }, { right, bottom }, { left, bottom } };
    for (int32_t i = 0; i < 4; ++i) {
        float dx = corners[i].x - halfW;
        float dy = corners[i].y - halfH;
        out[i] = { p.x + k * (c * dx - s * dy), p.y + k * (s * dx + c * dy) };
    }
}

// The receiver gets the address of this call's own copy of the value: writing through it does not
// alter what the setter stores, and the pointer is dead once the call returns. The setters treat a
// non-zero result as a veto and hand it to their caller.
int32_t CXFormWidget::NotifyChanging(uint32_t id, float value)
{
    return NotifyUI(id, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&value), 0);
}

// Keeps the longer side of the content at 20 pixels or more: content 400 x 300 gives 0.05. Small
// content is enlarged by it, as a longer side of 10 gives 2. Empty content gets 0.001, which keeps
// the scale above zero for the division in LocalToContent.
float CXFormWidget::ScaleFloor() const
{
    int32_t larger = std::max(m_container.GetWidth(), m_container.GetHeight());
    return larger > 0 ? 20.0f / static_cast<float>(larger) : 0.001f;
}

// Without recompute the new values are stored but the frame and picture stay as they are until a
// later UpdateTransform. That lets a caller change scale, rotation and centre in turn and pay for
// one rendering, by asking for recompute on the last call.
int32_t CXFormWidget::FinishChange(int32_t recompute, int32_t redraw)
{
    if (recompute)
        return UpdateTransform(redraw);
    if (redraw)
        (void)Update(); // a failed redraw is reported where it fails; the next full draw repaints the area
    return kResultOK;
}

int32_t CXFormWidget::SetContentSize(int32_t w, int32_t h, int32_t redraw)
{
    // The same size leaves pivot, scale and rotation alone. A new size resets all three, so the
    // view the user had is lost.
    if (m_container.GetWidth() == w && m_container.GetHeight() == h) {
        if (redraw)
            (void)Update(); // a failed redraw is reported where it fails; the next full draw repaints the area
        return kResultOK;
    }
    // The container must have its new size before the scale is worked out, because both the width
    // fit and ScaleFloor read it. No redraw is asked for here, as the transform is still the old
    // one.
    if (int32_t r = m_container.SetSize(w, h, 0))
        return r;
    // The pivot goes to the middle of the frame in the parent's space, on a whole pixel: edges 10
    // and 111 give 60.
    m_pivot = { static_cast<float>((m_frame.left + m_frame.right) >> 1),
        static_cast<float>((m_frame.top + m_frame.bottom) >> 1) };

    // Fit the width; an empty frame or content keeps scale 1, and the floor holds as in SetScale.
    float scale = 1.0f;
    if (GetWidth() != 0 && GetHeight() != 0 && m_container.GetWidth() > 0)
        scale = static_cast<float>(GetWidth()) / static_cast<float>(m_container.GetWidth());
    // A frame 400 wide with content 800 x 600 gives 0.5, well above the floor of 0.025.
    scale = std::max(scale, ScaleFloor());
    if (int32_t r = NotifyChanging(kMsgScaleChanging, scale))
        return r;
    m_scale = scale;

    // The rotation reads kRotationPending while its notification is out; a veto puts the old one back.
    float oldRotation = m_rotation;
    m_rotation = kRotationPending;
    // Forces a new rendering even when the outline comes out at the same size and place.
    m_transformDirty = 1;
    if (int32_t r = NotifyChanging(kMsgRotationChanging, 0.0f)) {
        m_rotation = oldRotation;
        return r;
    }
    m_rotation = 0.0f;

    if (int32_t r = UpdateTransform(redraw))
        return r;
    if (redraw)
        (void)Update(); // a failed redraw is reported where it fails; the next full draw repaints the area
    return kResultOK;
}

int32_t CXFormWidget::SetRotation(float r, int32_t aboutAnchor, int32_t recompute, int32_t redraw)
{
    if (!IsFinite(r))
        return kResultBadArgument;
    // Brings the turn into the range from 0 up to but not including 1. Truncation keeps the sign,
    // so -1.25 becomes -0.25 here and 0.75 below, while 1.25 becomes 0.25.
    r -= std::trunc(r);
    if (r < 0.0f)
        r += 1.0f;
    // A tiny negative value plus 1 rounds to 1 in single precision: that is a whole turn.
    if (r >= 1.0f)
        r = 0.0f;

    // An unchanged rotation sends no notification, but FinishChange still runs, so changes stored
    // earlier without recompute take effect.
    if (r != m_rotation) {
        m_transformDirty = 1;
        if (aboutAnchor) {
            // F = pivot + anchor stays fixed; the anchor offset turns by d = (r - old) x 2pi.
            double d = (static_cast<double>(r) - static_cast<double>(m_rotation)) * kTwoPi;
            float cd = static_cast<float>(std::cos(d));
            float sd = static_cast<float>(std::sin(d));
            // The fixed point has to be taken before the offset is overwritten. With pivot (100,
            // 100), offset (50, 0) and a turn from 0 to 0.25, the fixed point is (150, 100), the
            // offset becomes (0, 50) and the pivot (150, 50).
            vCRPoint f { m_pivot.x + m_anchorOffset.x, m_pivot.y + m_anchorOffset.y };
            vCRPoint o = m_anchorOffset;
            m_anchorOffset = { o.x * cd - o.y * sd, o.x * sd + o.y * cd };
            m_pivot = { f.x - m_anchorOffset.x, f.y - m_anchorOffset.y };
        }
        // The listener is sent the rotation already brought into range, while m_rotation still
        // holds the old one. It is replaced once no veto has come back.
        if (int32_t veto = NotifyChanging(kMsgRotationChanging, r))
            return veto;
        m_rotation = r;
    }
    return FinishChange(recompute, redraw);
}

int32_t CXFormWidget::SetScale(float scale, int32_t aboutAnchor, int32_t recompute, int32_t redraw)
{
    if (!IsFinite(scale))
        return kResultBadArgument;
    // Zero and negative scales end up at the floor too. Clamping before the comparison means that
    // asking for less while already at the floor counts as no change.
    scale = std::max(scale, ScaleFloor());

    if (scale != m_scale) {
        if (aboutAnchor) {
            // F = pivot + anchor stays fixed while the offset scales by new / old; the pivot is then
            // rounded to whole pixels and the offset takes up the difference. A scale that would carry
            // the pivot out of the usable coordinates is refused before anything changes.
            float f = scale / m_scale;
            // From scale 1 to 2 with pivot (100, 100) and offset (10.25, 0), the fixed point is
            // (110.25, 100), the offset doubles to (20.5, 0) and the pivot falls at (89.75, 100).
            // It is rounded to 90, the offset becomes 20.25, and their sum is still 110.25.
            vCRPoint fixed { m_pivot.x + m_anchorOffset.x, m_pivot.y + m_anchorOffset.y };
            vCRPoint offset { m_anchorOffset.x * f, m_anchorOffset.y * f };
            vCRPoint pivot { fixed.x - offset.x, fixed.y - offset.y };
            if (!IsUsableCoordinate(pivot.x) || !IsUsableCoordinate(pivot.y))
                return kResultBadArgument;
            vCRPoint rounded { static_cast<float>(RoundToInt(pivot.x)), static_cast<float>(RoundToInt(pivot.y)) };
            m_anchorOffset = { offset.x + (pivot.x - rounded.x), offset.y + (pivot.y - rounded.y) };
            m_pivot = rounded;
        }
        m_transformDirty = 1;
        if (int32_t veto = NotifyChanging(kMsgScaleChanging, scale))
            return veto;
        m_scale = scale;
    }
    return FinishChange(recompute, redraw);
}

int32_t CXFormWidget::SetCentre(const vCRPoint& point, int32_t recompute, int32_t redraw)
{
    if (!IsUsableCoordinate(point.x) || !IsUsableCoordinate(point.y))
        return kResultBadArgument;
    // The anchor offset is kept, so the point that later turns and scalings hold fixed moves along
    // with the pivot. m_transformDirty is not set: if the frame keeps its size, the existing
    // picture is moved instead of rendered again.
    m_pivot = point;
    return FinishChange(recompute, redraw);
}

int32_t CXFormWidget::SetAnchorOffset(const vCRPoint& offset)
{
    if (!IsUsableCoordinate(offset.x) || !IsUsableCoordinate(offset.y))
        return kResultBadArgument;
    // Needs no recompute, because the offset has no part in the current outline. It matters to the
    // next SetRotation or SetScale about the anchor.
    m_anchorOffset = offset;
    return kResultOK;
}

void CXFormWidget::SetGestureFlags(int32_t pan, int32_t zoom, int32_t rotate)
{
    m_panGestures = pan;
    m_zoomGestures = zoom;
    m_rotateGestures = rotate;
}

vCRect CXFormWidget::TransformedOutline(vCRPoint quad[4]) const
{
    // The content frame grown by one pixel, about its centre, through the transform into the parent's
    // space: pivot + (k (c dx - s dy), k (s dx + c dy)).
    const vCRect& cf = m_container.GetFrame();
    float cx = static_cast<float>(cf.left + cf.right) / 2.0f;
    float cy = static_cast<float>(cf.top + cf.bottom) / 2.0f;
    // The margin is added in content pixels before scaling, so it grows and shrinks with the
    // scale.
    float l = static_cast<float>(cf.left - 1) - cx, t = static_cast<float>(cf.top - 1) - cy;
    float r = static_cast<float>(cf.right + 1) - cx, b = static_cast<float>(cf.bottom + 1) - cy;
    const vCRPoint corners[4] = { { l, t }, { r, t }, { r, b }, { l, b } };
    float c, s;
    RotationCosSin(c, s);
    float k = m_scale;
    for (int32_t i = 0; i < 4; ++i) {
        float dx = corners[i].x, dy = corners[i].y;
        quad[i] = { m_pivot.x + k * (c * dx - s * dy), m_pivot.y + k * (s * dx + c * dy) };
    }
    float minX = quad[0].x, maxX = quad[0].x, minY = quad[0].y, maxY = quad[0].y;
    for (int32_t i = 0; i < 4; ++i) {
        minX = std::min(minX, quad[i].x);
        maxX = std::max(maxX, quad[i].x);
        minY = std::min(minY, quad[i].y);
        maxY = std::max(maxY, quad[i].y);
    }
    // The added pixels make up for truncation and leave a border around the turned corners.
    // Content 100 x 100 at scale 1, unrotated, with the pivot at (150, 150), has corners from 99
    // to 201 and gives a frame from 98 to 203, so the frame is 105 wide, not 100.
    return { TruncToInt(minX) - 1, TruncToInt(minY) - 1, TruncToInt(maxX) + 2, TruncToInt(maxY) + 2 };
}

// Without an image the answer is false, which makes UpdateTransform treat the frame as resized.
bool CXFormWidget::ImageMatches(const vCRect& frame) const
{
    return m_image && m_image->Width() == frame.Width() && m_image->Height() == frame.Height();
}

int32_t CXFormWidget::MoveToFrame(const vCRect& frame, bool resized, bool moved, EffectsSetAside& aside)
{
    // Hidden for the moment, so that resizing and moving mark nothing dirty.
    int32_t wasVisible = m_visible;
    m_visible = 0;
    int32_t result = kResultOK;
    if (resized) {
        // All twelve effect slots are emptied before SetSize, since the layout it starts calls
        // RebuildEffects before the new picture has been rendered. The caller holds the pointers
        // in aside and must give them back through PutEffectsBack, on failure as well.
        for (int32_t g = 0; g < 3; ++g) {
            for (int32_t i = 0; i < 4; ++i) {
                aside.effects[g][i] = m_effects.Group(g)[i];
                m_effects.Group(g)[i] = nullptr;
            }
        }
        aside.off = true;
        m_transformDirty = 1;
        result = SetSize(frame.Width(), frame.Height(), 0);
        // Layout returns early when the frame is already the wanted one, so an image left
        // unmatched by an earlier failure would not be rebuilt by SetSize. This call covers that
        // case.
        if (result == kResultOK && !ImageMatches(frame))
            result = RebuildImage();
    }
    if (result == kResultOK && moved)
        result = SetPositionPt({ frame.left, frame.top }, 0);
    // Reached on failure too, so an error cannot leave the widget hidden.
    m_visible = wasVisible;
    return result;
}

// Does nothing unless effects were set aside, so a plain move can call it as well, and clearing
// the flag makes a second call do nothing.
void CXFormWidget::PutEffectsBack(EffectsSetAside& aside)
{
    if (!aside.off)
        return;
    for (int32_t g = 0; g < 3; ++g) {
        for (int32_t i = 0; i < 4; ++i)
            m_effects.Group(g)[i] = aside.effects[g][i];
    }
    aside.off = false;
}

int32_t CXFormWidget::UpdateTransform(int32_t redraw)
{
    vCRPoint quad[4];
    const vCRect frame = TransformedOutline(quad);
    // An image that does not match the frame (a resize that failed before) counts as a size change.
    const bool resized = frame.Width() != m_frame.Width() || frame.Height() != m_frame.Height() || !ImageMatches(frame);
    const bool moved = frame.left != m_frame.left || frame.top != m_frame.top;
    EffectsSetAside aside;
    int32_t result = MoveToFrame(frame, resized, moved, aside);
    // m_transformDirty is cleared only at the end of a full update, so after an early return a
    // pending rendering is tried again next time.
    if (result != kResultOK) {
        PutEffectsBack(aside);
        return result;
    }

    // A move without a change of size, scale or rotation skips this block and keeps its picture.
    // Skipping it cannot strand the effects, because setting them aside also sets
    // m_transformDirty.
    if (m_transformDirty) {
        // A frame of the same size keeps its old picture, which the new outline may not cover.
        if (!resized && m_image)
            result = m_image->Clear();
        const vCRect& content = m_container.GetFrame();
        if (result == kResultOK)
            result = RenderTransformed(content, 0);
        // Comes before the result is checked, so that a failed rendering does not lose the
        // effects.
        PutEffectsBack(aside);
        if (result != kResultOK)
            return result;
        if (int32_t r2 = Refresh(0))
            return r2;
    }

    vCRPoint newQuad[4];
    // With effects the area to mark is the whole extent, since they may draw beyond the turned
    // content. Without them the turned quad is enough and marks less than its bounding box would.
    if (m_effects.HasAny()) {
        newQuad[0] = { static_cast<float>(m_extent.left), static_cast<float>(m_extent.top) };
        newQuad[1] = { static_cast<float>(m_extent.right), static_cast<float>(m_extent.top) };
        newQuad[2] = { static_cast<float>(m_extent.right), static_cast<float>(m_extent.bottom) };
        newQuad[3] = { static_cast<float>(m_extent.left), static_cast<float>(m_extent.bottom) };
    } else {
        std::copy(quad, quad + 4, newQuad);
    }
    // MoveToFrame marked nothing while the widget was hidden, so both places are marked here: the
    // quad remembered from the last update, to uncover what lay behind, and the new one.
    if (resized || moved) {
        InvalidateQuad(m_lastQuad);
        InvalidateQuad(newQuad);
    }
    if (redraw)
        (void)Update(); // a failed redraw is reported where it fails; the next full draw repaints the area
    m_transformDirty = 0;
    // Remembered for the next update, which has to mark this place once the widget leaves it.
    std::copy(newQuad, newQuad + 4, m_lastQuad);
    return kResultOK;
}

// --- Child operations: the content subtree is the container's. ---

int32_t CXFormWidget::AddChild(CWidget* child, int32_t redraw)
{
    // Children hang under the container, so their coordinates are content coordinates and the
    // transform applies to them all.
    return m_container.AddChild(child, redraw);
}

int32_t CXFormWidget::InsertChild(CWidget* child, int32_t index, int32_t redraw)
{
    return m_container.InsertChild(child, index, redraw);
}

CWidget* CXFormWidget::FindChildByName(const vCString& name)
{
    // The widget answers for itself before the content is searched, so it wins over a content
    // widget of the same name. FindByID works the same way.
    if (GetName() == name)
        return this;
    return m_container.FindChildByName(name);
}

CWidget* CXFormWidget::FindByID(uint32_t id)
{
    if (GetID() == id)
        return this;
    return m_container.FindByID(id);
}

int32_t CXFormWidget::IndexOfChild(const CWidget* child) const
{
    return m_container.IndexOfChild(child);
}

CWidget* CXFormWidget::GetFocusChild() const
{
    return m_container.GetFocusChild();
}

int32_t CXFormWidget::TakeFocus(int32_t notify)
{
    return m_container.TakeFocus(notify);
}

int32_t CXFormWidget::RequestFocus(int32_t notify)
{
    return m_container.RequestFocus(notify);
}

int32_t CXFormWidget::GetChildCount() const
{
    // Count, index and access all go to the container's list, so an index from IndexOfChild fits
    // GetChild and RemoveChildAt.
    return m_container.GetChildCount();
}

CWidget* CXFormWidget::GetChild(int32_t index) const
{
    return m_container.GetChild(index);
}

int32_t CXFormWidget::RemoveChild(CWidget* child, int32_t)
{
    // The caller's redraw argument is ignored here and the container is told to redraw, unlike in
    // the other removal methods, which pass it on.
    return m_container.RemoveChild(child, 1);
}

int32_t CXFormWidget::RemoveChildAt(int32_t index, int32_t redraw)
{
    return m_container.RemoveChildAt(index, redraw);
}

int32_t CXFormWidget::RemoveChildByName(const vCString& name, int32_t redraw)
{
    return m_container.RemoveChildByName(name, redraw);
}

int32_t CXFormWidget::RemoveChildByID(uint32_t id, int32_t redraw)
{
    return m_container.RemoveChildByID(id, redraw);
}

int32_t CXFormWidget::RemoveAllChildren(int32_t redraw)
{
    return m_container.RemoveAllChildren(redraw);
}

int32_t CXFormWidget::UnlinkChild(CWidget* child, int32_t redraw)
{
    return m_container.UnlinkChild(child, redraw);
}

int32_t CXFormWidget::UnlinkChildAt(int32_t index, int32_t redraw)
{
    return m_container.UnlinkChildAt(index, redraw);
}

int32_t CXFormWidget::CountWidgets() const
{
    return m_container.CountWidgets();
}
