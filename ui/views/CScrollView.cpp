/*
 * Scrolls by moving one content view: m_offset holds the scroll position and the content's frame
 * sits at its negative. Each new offset is clamped and then goes to MoveContent, which sets the
 * frame and tells the delegate. Touches record a start, drag from it and end as a tap, a stop or a
 * settling on a page.
 */
#include <ui/views/CScrollView.h>

#include <ui/views/CViewRuntime.h>

#include <foundation/Verify.h>
#include <foundation/vCMemory.h>

#include <algorithm>
#include <cstdlib>

CScrollView::CScrollView()
    : m_content(PXNew<CView>())
{
    SetType(kType);
    VERIFY(m_content && "out of memory making a scroll view");
    AddSubview(m_content);
}

void CScrollView::SetContentSize(vCPoint size)
{
    m_contentSize = vCPoint { std::max(0, size.x), std::max(0, size.y) };
    m_offset = Clamped(m_offset);
    MoveContent(false, false);
}

vCPoint CScrollView::Clamped(vCPoint offset) const
{
    // Content 1000 high in bounds of 480 allows offsets 0 to 520; content smaller than the bounds
    // allows only 0.
    const vCRect b = Bounds();
    return vCPoint { std::clamp(offset.x, 0, std::max(0, m_contentSize.x - b.Width())),
        std::clamp(offset.y, 0, std::max(0, m_contentSize.y - b.Height())) };
}

void CScrollView::SetContentOffset(vCPoint offset, bool animated)
{
    offset = Clamped(offset);
    if (offset == m_offset && !animated)
        return;
    m_offset = offset;
    MoveContent(animated, false);
}

void CScrollView::ScrollRectToVisible(const vCRect& rect, bool animated)
{
    // The top is tested after the bottom, so it wins for a rect taller than the view: height 100
    // and rect 150 to 300 give first 200, then 150.
    const vCRect b = Bounds();
    vCPoint offset = m_offset;
    if (rect.bottom > offset.y + b.Height())
        offset.y = rect.bottom - b.Height();
    if (rect.top < offset.y)
        offset.y = rect.top;
    if (rect.right > offset.x + b.Width())
        offset.x = rect.right - b.Width();
    if (rect.left < offset.x)
        offset.x = rect.left;
    SetContentOffset(offset, animated);
}

vCRect CScrollView::VisibleRect() const
{
    const vCRect b = Bounds();
    return MakeRect(m_offset.x, m_offset.y, b.Width(), b.Height());
}

void CScrollView::MoveContent(bool animated, bool settling)
{
    const vCRect target = MakeRect(-m_offset.x, -m_offset.y, std::max(m_contentSize.x, Bounds().Width()),
        std::max(m_contentSize.y, Bounds().Height()));
    CViewRuntime* runtime = animated ? Runtime() : nullptr;
    // Without a runtime the move happens at once, and a settling still reports its end.
    if (!runtime) {
        m_content->SetFrame(target);
        DidScroll();
        if (settling && m_delegate)
            m_delegate->ScrollViewDidEndDecelerating(*this);
        return;
    }
    runtime->BeginAnimations("scroll");
    runtime->SetAnimationDuration(kSettleSeconds);
    // The view may be deleted before the animation ends, so the callback tests this token before
    // touching a member.
    const std::weak_ptr<int> life = LifeToken();
    runtime->SetAnimationDidStop([this, life, settling](const std::string&, bool) {
        if (life.expired() || !m_delegate)
            return;
        if (settling)
            m_delegate->ScrollViewDidEndDecelerating(*this);
        else
            m_delegate->ScrollViewDidEndScrollingAnimation(*this);
    });
    m_content->SetFrame(target);
    runtime->CommitAnimations();
    DidScroll();
}

void CScrollView::DidScroll()
{
    if (m_delegate)
        m_delegate->ScrollViewDidScroll(*this);
}

void CScrollView::LayoutSubviews()
{
    // New bounds can shrink the range: content of 1000 at offset 520 goes back to 400 when the
    // height grows from 480 to 600.
    m_offset = Clamped(m_offset);
    MoveContent(false, false);
}

void CScrollView::TouchesBegan(vCPoint point)
{
    m_touching = true;
    m_dragging = false;
    m_touchStart = point;
    m_offsetAtStart = m_offset;
}

void CScrollView::TouchesMoved(vCPoint point)
{
    if (!m_touching || !m_scrollEnabled)
        return;
    const int32_t dx = point.x - m_touchStart.x;
    const int32_t dy = point.y - m_touchStart.y;
    if (!m_dragging) {
        if (std::abs(dx) <= kDragSlop && std::abs(dy) <= kDragSlop)
            return;
        m_dragging = true;
        if (m_delegate)
            m_delegate->ScrollViewWillBeginDragging(*this);
    }
    // Counted from the touch's start, not the last move: a finger 30 points up from offset 100
    // gives 130.
    const vCPoint offset = Clamped(vCPoint { m_offsetAtStart.x - dx, m_offsetAtStart.y - dy });
    if (!(offset == m_offset)) {
        m_offset = offset;
        MoveContent(false, false);
    }
}

void CScrollView::TouchesEnded(vCPoint point)
{
    if (!m_touching)
        return;
    m_touching = false;
    // With scrolling disabled no drag begins, so the touch ends as a tap.
    if (!m_dragging) {
        TappedAt(point);
        return;
    }
    m_dragging = false;
    if (m_delegate)
        m_delegate->ScrollViewDidEndDragging(*this, m_paging);
    if (!m_paging)
        return;
    // The nearest page: offsets rounded to whole multiples of the bounds' size.
    const vCRect b = Bounds();
    // Clamped offsets are never negative, so the division rounds down: with pages of 320, 150
    // gives 0 and 170 gives 320.
    auto nearest = [](int32_t offset, int32_t page) { return page > 0 ? (offset + page / 2) / page * page : 0; };
    m_offset = Clamped(vCPoint { nearest(m_offset.x, b.Width()), nearest(m_offset.y, b.Height()) });
    MoveContent(true, true);
}

void CScrollView::TouchesCancelled(vCPoint)
{
    m_touching = false;
    m_dragging = false;
}
