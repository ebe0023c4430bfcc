#pragma once

#include <ui/views/CView.h>

class CScrollView;

// What a scroll view tells its delegate, in the order the platform tells it.
class CScrollViewDelegate {
public:
    virtual ~CScrollViewDelegate() = default;
    virtual void ScrollViewDidScroll(CScrollView&) { }
    virtual void ScrollViewWillBeginDragging(CScrollView&) { }
    virtual void ScrollViewDidEndDragging(CScrollView&, bool /*willDecelerate*/) { }
    virtual void ScrollViewDidEndDecelerating(CScrollView&) { }
    virtual void ScrollViewDidEndScrollingAnimation(CScrollView&) { }
};

// A view onto a larger content: the content view (where callers put what scrolls) is moved by the
// content offset, which stays within 0 .. content size - bounds. A drag of more than kDragSlop points
// scrolls; with paging on, the release settles on the nearest page (a page is the bounds' size) over
// kSettleSeconds, then the delegate hears that deceleration ended. A touch that never dragged is a tap,
// handed to TappedAt. Touches from subviews that do not take them arrive here as their next responder.
// Threads: main thread only. Ownership: as every view; owns its content view; the delegate is not owned.
class CScrollView : public CView {
public:
    static constexpr uint32_t kType = 'scrl';
    static constexpr int32_t kDragSlop = 10;
    static constexpr double kSettleSeconds = 0.3;

    CScrollView();

    CView* ContentView() const { return m_content; }
    vCPoint ContentSize() const { return m_contentSize; }
    void SetContentSize(vCPoint size);
    vCPoint ContentOffset() const { return m_offset; }
    // Clamped into the scrollable range; tells the delegate of the scroll. Animated: over kSettleSeconds
    // on the window's clock, ending with ScrollViewDidEndScrollingAnimation.
    void SetContentOffset(vCPoint offset, bool animated);
    // Scrolls the least distance that shows rect (content space), as far as it fits.
    void ScrollRectToVisible(const vCRect& rect, bool animated);
    void SetPagingEnabled(bool paging) { m_paging = paging; }
    bool IsPagingEnabled() const { return m_paging; }
    void SetScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    void SetDelegate(CScrollViewDelegate* delegate) { m_delegate = delegate; }
    bool IsDragging() const { return m_dragging; }
    // The content rectangle shown now (content space).
    vCRect VisibleRect() const;

    void TouchesBegan(vCPoint point) override;
    void TouchesMoved(vCPoint point) override;
    void TouchesEnded(vCPoint point) override;
    void TouchesCancelled(vCPoint point) override;
    void LayoutSubviews() override;

protected:
    // A touch that ended without dragging, at a point of this view; nothing here.
    virtual void TappedAt(vCPoint) { }
    // Called after every change of the offset; tells the delegate here.
    virtual void DidScroll();
    vCPoint Clamped(vCPoint offset) const;

private:
    void MoveContent(bool animated, bool settling);

    CView* m_content { nullptr };
    CScrollViewDelegate* m_delegate { nullptr };
    vCPoint m_contentSize;
    vCPoint m_offset;
    vCPoint m_touchStart;
    vCPoint m_offsetAtStart;
    bool m_touching { false };
    bool m_dragging { false };
    bool m_paging { false };
    bool m_scrollEnabled { true };
};
