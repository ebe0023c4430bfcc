// Layout of CWidget: the size and position setters, CWidget::Layout and the move-by-copy path.

#include <widgets/CWidget.h>

#include <foundation/ResultCode.h>
#include <widgets/WidgetRects.h>

using namespace WidgetRects;

int32_t CWidget::SetSize(int32_t width, int32_t height, int32_t redraw)
{
    m_positioner.width = static_cast<float>(width);
    m_positioner.height = static_cast<float>(height);
    m_positioner.widthRelative = 0;
    m_positioner.heightRelative = 0;
    m_positioner.widthFill = 0;
    m_positioner.heightFill = 0;
    return ResizeAndMark(redraw);
}

int32_t CWidget::ResizeAndMark(int32_t redraw)
{
    int32_t result = Layout(0);
    if (result == 0)
        result = InvalidateExtent(0);
    return RedrawIfAsked(redraw, result);
}

int32_t CWidget::SetSizePt(const vCPoint& size, int32_t redraw)
{
    return SetSize(size.x, size.y, redraw);
}

int32_t CWidget::SetWidth(int32_t width, int32_t redraw)
{
    m_positioner.width = static_cast<float>(width);
    m_positioner.widthRelative = 0;
    m_positioner.widthFill = 0;
    return ResizeAndMark(redraw);
}

int32_t CWidget::SetHeight(int32_t height, int32_t redraw)
{
    m_positioner.height = static_cast<float>(height);
    m_positioner.heightRelative = 0;
    m_positioner.heightFill = 0;
    return ResizeAndMark(redraw);
}

int32_t CWidget::SetPosition(int32_t x, int32_t y, int32_t redraw)
{
    // The from-right, from-bottom and anchor flags stay: a widget measured from the right keeps being so.
    m_positioner.x = static_cast<float>(x);
    m_positioner.y = static_cast<float>(y);
    m_positioner.xRelative = 0;
    m_positioner.yRelative = 0;
    m_positioner.xCentred = 0;
    m_positioner.yCentred = 0;
    return Layout(redraw);
}

int32_t CWidget::SetPositionPt(const vCPoint& point, int32_t redraw)
{
    return SetPosition(point.x, point.y, redraw);
}

int32_t CWidget::SetX(int32_t x, int32_t redraw)
{
    m_positioner.x = static_cast<float>(x);
    m_positioner.xRelative = 0;
    m_positioner.xCentred = 0;
    return Layout(redraw);
}

int32_t CWidget::SetY(int32_t y, int32_t redraw)
{
    m_positioner.y = static_cast<float>(y);
    m_positioner.yRelative = 0;
    m_positioner.yCentred = 0;
    return Layout(redraw);
}

int32_t CWidget::MoveBy(int32_t dx, int32_t dy, int32_t redraw)
{
    m_positioner.x = static_cast<float>(m_frame.left + dx);
    m_positioner.y = static_cast<float>(m_frame.top + dy);
    m_positioner.xRelative = 0;
    m_positioner.yRelative = 0;
    m_positioner.xCentred = 0;
    m_positioner.yCentred = 0;
    return Layout(redraw);
}

int32_t CWidget::MoveByPt(const vCPoint& delta, int32_t redraw)
{
    return MoveBy(delta.x, delta.y, redraw);
}

int32_t CWidget::Layout(int32_t redraw)
{
    int32_t pw = m_parent ? m_parent->GetWidth() : 0;
    int32_t ph = m_parent ? m_parent->GetHeight() : 0;
    vCRect frame;
    // A root is positioned by absolute pixels only; with any relative or edge flag it stays put.
    if (!m_positioner.ComputeFrame(m_parent != nullptr, pw, ph, m_siprFlag, frame))
        return 0;

    if (frame == m_frame)
        return RedrawIfAsked(redraw);

    vCRect oldFrame = m_frame;
    vCRect oldExtent = m_extent;
    bool sameSize = frame.Width() == oldFrame.Width() && frame.Height() == oldFrame.Height();
    bool plain = IsPlain();

    // A plain container marks only where its descendants draw, before and after the move.
    if (m_visible && plain) {
        if (int32_t r = InvalidateAll(0))
            return r;
    }
    if (int32_t r = TakeFrame(frame, oldFrame, sameSize))
        return r;
    if (m_visible && plain) {
        if (int32_t r = InvalidateAll(0))
            return r;
    }
    if (m_visible) {
        if (int32_t r = InvalidateMove(oldFrame, oldExtent, frame, sameSize, plain))
            return r;
    }

    if (int32_t r = PrepareDraw())
        return r;
    return RedrawIfAsked(redraw);
}

int32_t CWidget::TakeFrame(const vCRect& frame, const vCRect& oldFrame, bool sameSize)
{
    m_frame = frame;
    if (sameSize) {
        m_extent = Offset(m_extent, frame.left - oldFrame.left, frame.top - oldFrame.top);
        return 0;
    }
    m_extent = frame;
    if (int32_t r = RebuildImage())
        return r;
    if (int32_t r = RebuildEffects())
        return r;
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        if (int32_t r = m_children[i]->Layout(0))
            return r;
    }
    return 0;
}

int32_t CWidget::InvalidateMove(
    const vCRect& oldFrame, const vCRect& oldExtent, const vCRect& frame, bool sameSize, bool plain)
{
    if (m_moveByCopyFlag && sameSize) {
        if (int32_t r = MoveByCopy(oldFrame, frame))
            return r;
        // The copy moves the frame's pixels; what the effects draw around it is redrawn.
        CRegion rest;
        if (rest.AddRect(oldExtent) || rest.AddRect(m_extent) || rest.SubtractRect(oldFrame)
            || rest.SubtractRect(frame))
            return kResultOutOfMemory;
        for (int32_t i = 0; i < rest.GetCount(); ++i) {
            if (int32_t r = InvalidateParentRect(rest.GetRect(i), 0))
                return r;
        }
    } else if (!plain) {
        if (!IsEmpty(oldExtent)) {
            if (int32_t r = InvalidateParentRect(oldExtent, 0))
                return r;
        }
        if (!IsEmpty(m_extent)) {
            if (int32_t r = InvalidateParentRect(m_extent, 0))
                return r;
        }
    }
    if (!IsEmpty(oldFrame)) {
        if (int32_t r = NotifyEffectsOfArea(this, oldFrame))
            return r;
    }
    if (!IsEmpty(frame)) {
        if (int32_t r = NotifyEffectsOfArea(this, frame))
            return r;
    }
    return 0;
}

int32_t CWidget::RebuildImage()
{
    return 0;
}

int32_t CWidget::PrepareDraw()
{
    return 0;
}

// --- Move by copy. ---

int32_t CWidget::MoveByCopy(const vCRect& oldFrame, const vCRect& newFrame)
{
    if (!m_parent)
        return 0;
    vCPoint offset { newFrame.left - oldFrame.left, newFrame.top - oldFrame.top };
    return CopyMovedArea(offset, oldFrame);
}

int32_t CWidget::CopyMovedArea(const vCPoint& offset, const vCRect& region)
{
    if (!m_parent)
        return 0;
    vCRect bounds { 0, 0, m_parent->GetWidth(), m_parent->GetHeight() };

    // S: the source clipped to the parent, moved to its destination and clipped again.
    CRegion copy;
    vCRect s = Intersect(region, bounds);
    if (!IsEmpty(s)) {
        s = Intersect(Offset(s, offset.x, offset.y), bounds);
        if (!IsEmpty(s) && copy.AddRect(s))
            return kResultOutOfMemory;
    }

    // Neither destinations nor sources under widgets in front of this one may be copied.
    CRegion covering;
    if (int32_t r = CollectCoveringAreas(covering, vCPoint {}))
        return r;
    if (copy.SubtractRegion(covering))
        return kResultOutOfMemory;
    copy.Offset({ -offset.x, -offset.y });
    if (copy.SubtractRegion(covering))
        return kResultOutOfMemory;
    if (int32_t r = CopyRegionInBackdrop(copy, offset))
        return r;

    // Everything of the old and new areas that the copy did not fill is redrawn.
    CRegion rest;
    if (rest.AddRect(Offset(region, offset.x, offset.y)) || rest.AddRect(region))
        return kResultOutOfMemory;
    copy.Offset(offset);
    if (rest.SubtractRegion(copy))
        return kResultOutOfMemory;
    for (int32_t i = 0; i < rest.GetCount(); ++i) {
        if (int32_t r = InvalidateParentRect(rest.GetRect(i), 0))
            return r;
    }
    return 0;
}

int32_t CWidget::CollectCoveringAreas(CRegion& region, const vCPoint& offset)
{
    // Walk up: at each level, the siblings in front of the widget on the way, brought into this
    // widget's parent space.
    const CWidget* widget = this;
    vCPoint shift = offset; // from widget's parent space to this widget's parent space, plus offset
    while (widget->m_parent) {
        const CWidget* parent = widget->m_parent;
        int32_t index = parent->IndexOfChild(widget);
        for (int32_t i = 0; i < index; ++i) {
            const CWidget* sibling = parent->m_children[i];
            if (!sibling->m_visible)
                continue;
            if (sibling->IsPlain()) {
                for (int32_t k = 0; k < sibling->m_children.GetCount(); ++k) {
                    const CWidget* inner = sibling->m_children[k];
                    if (!inner->m_visible)
                        continue;
                    vCRect r = Offset(inner->m_frame, sibling->m_frame.left + shift.x, sibling->m_frame.top + shift.y);
                    if (region.AddRect(r))
                        return kResultOutOfMemory;
                }
            } else {
                if (region.AddRect(Offset(sibling->m_extent, shift.x, shift.y)))
                    return kResultOutOfMemory;
            }
        }
        // The grandparent's space is the parent's space moved by the parent's top-left.
        shift.x -= parent->m_frame.left;
        shift.y -= parent->m_frame.top;
        widget = parent;
    }
    return 0;
}

int32_t CWidget::CopyRegionInBackdrop(const CRegion& region, const vCPoint& offset)
{
    CWidget* root = GetRoot();
    if (!root->AsBackdrop() || !m_parent)
        return 0;
    vCArray<vCRect> pending;
    if (region.CopyRectsTo(pending))
        return kResultOutOfMemory;
    // Copies run in an order where no copy overwrites a source still to be copied.
    while (pending.GetCount() > 0) {
        int32_t pick = -1;
        for (int32_t i = 0; i < pending.GetCount() && pick < 0; ++i) {
            vCRect destination = Offset(pending[i], offset.x, offset.y);
            bool clear = true;
            for (int32_t k = 0; k < pending.GetCount() && clear; ++k) {
                if (k != i && Meets(destination, pending[k]))
                    clear = false;
            }
            if (clear)
                pick = i;
        }
        if (pick < 0) {
            // No safe order exists (the copies overlap in a cycle): the remaining destinations are redrawn
            // instead of copied.
            for (int32_t i = 0; i < pending.GetCount(); ++i) {
                if (int32_t r = InvalidateParentRect(Offset(pending[i], offset.x, offset.y), 0))
                    return r;
            }
            return 0;
        }
        vCRect r = pending[pick];
        pending.RemoveAt(pick);
        m_parent->LocalToBackdropRect(r);
        if (int32_t result = root->QueueCopy(r, offset))
            return result;
    }
    return 0;
}

int32_t CWidget::QueueCopy(const vCRect&, const vCPoint&)
{
    return 0;
}
