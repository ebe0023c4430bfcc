#pragma once

#include <host/HostGraphics.h>
#include <host/HostGraphicsTypes.h>
#include <host/HostTouch.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace host {

// A rectangle of the screen with its own coordinates, drawing and touches, in a tree of views: the
// platform layer's stand-in for the tablet's views. Geometry follows the tablet's rules: the bounds
// are the view's own coordinate space (origin and size, in points), the centre places the middle of
// the bounds in the superview, and the transform turns and scales the view about that centre; the
// frame is derived from them. A view draws its own content, clipped to its bounds, through Draw, then
// its subviews draw over it in order (the last subview is in front); subviews are not clipped to
// their superview. Changes mark screen areas dirty in the tree's root, which a display redraws when it
// next presents.
// Threads: main thread only.
// Ownership: views do not own each other. Whoever creates a view owns it; destroying a view takes it
// out of its superview and leaves its subviews without a superview, and touches that landed on it are
// no longer delivered.
class View {
public:
    View();
    explicit View(const Rect& frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The bounding box of the transformed bounds in the superview's coordinates.
    Rect Frame() const;
    // Sets the centre to the rectangle's middle and the bounds' size to its size (the bounds' origin is
    // kept); a negative width or height is turned around first.
    void SetFrame(const Rect& frame);
    Rect Bounds() const { return m_bounds; }
    // A new size grows or shrinks the view about its centre; a new origin scrolls its content.
    void SetBounds(const Rect& bounds);
    Point Center() const { return m_center; }
    void SetCenter(const Point& center);
    const Affine& Transform() const { return m_transform; }
    // Applied about the centre; the frame then becomes the bounding box of the turned view.
    void SetTransform(const Affine& transform);
    // Maps this view's coordinates into its superview's (the screen's for a root).
    Affine TransformToSuperview() const;

    // 0..1 (clamped). A view below 0.01 is not hit by touches; one at 0 is not drawn.
    float Alpha() const { return m_alpha; }
    void SetAlpha(float alpha);
    // A hidden view and its subviews are neither drawn nor hit.
    bool IsHidden() const { return m_hidden; }
    void SetHidden(bool hidden);
    // Off: neither the view nor its subviews are hit by touches.
    bool IsUserInteractionEnabled() const { return m_userInteraction; }
    void SetUserInteractionEnabled(bool enabled) { m_userInteraction = enabled; }
    // Off: while a finger is down on the view, further fingers that land on it are dropped. On by default.
    bool IsMultipleTouchEnabled() const { return m_multipleTouch; }
    void SetMultipleTouchEnabled(bool enabled) { m_multipleTouch = enabled; }
    // A number the owner chooses; ViewWithTag finds the view by it.
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    // This view or the first descendant (depth first, back to front) with the tag; null when none.
    View* ViewWithTag(int tag);
    // Painted over the bounds before Draw; alpha 0 (the default) paints nothing.
    Color BackgroundColor() const { return m_background; }
    void SetBackgroundColor(const Color& color);

    View* Superview() const { return m_superview; }
    // Back to front.
    const std::vector<View*>& Subviews() const { return m_subviews; }
    // Puts view in front of the other subviews, taking it from its old superview first. A view that is
    // already a subview here moves to the front. False and nothing done for null, this view, or one of
    // this view's ancestors (that would make a loop).
    bool AddSubview(View* view);
    // As AddSubview, at index (clamped to the count) in back-to-front order.
    bool InsertSubview(View* view, size_t index);
    void RemoveFromSuperview();
    // Reorders one of this view's subviews; does nothing for any other view.
    void BringSubviewToFront(View* view);
    void SendSubviewToBack(View* view);
    // True for the view itself and its descendants.
    bool IsDescendantOf(const View* view) const;
    // The top of this view's tree (the view itself when it has no superview).
    View* Root();

    // The frontmost visible, touchable view under point (in this view's coordinates): null when this
    // view is hidden, below alpha 0.01, has user interaction off, or PointInside says no; otherwise the
    // deepest subview that takes the point, tried front to back, or this view.
    virtual View* HitTest(const Point& point);
    // Whether the point (this view's coordinates) lies in the bounds; views with other shapes, or that
    // let touches through, override it.
    virtual bool PointInside(const Point& point) const;

    // Point conversion between the coordinates of this view and of view, through the transforms of
    // both trees; null means the screen (the coordinates above the root). Views in different trees
    // meet in screen coordinates.
    Point ConvertPointTo(const Point& point, const View* view) const;
    Point ConvertPointFrom(const Point& point, const View* view) const;
    // The bounding box of the converted rectangle.
    Rect ConvertRectTo(const Rect& rect, const View* view) const;
    Rect ConvertRectFrom(const Rect& rect, const View* view) const;

    // Marks the view's content (or the rectangle of it, in its coordinates) to be drawn again.
    void SetNeedsDisplay();
    void SetNeedsDisplayInRect(const Rect& rect);
    // On a root: the screen area (points) marked dirty since the last TakeDirtyScreenArea, as one
    // bounding rectangle; empty when nothing changed.
    Rect DirtyScreenArea() const { return m_dirtyScreen; }
    Rect TakeDirtyScreenArea();

    // Paints the view's content. gc's transform maps this view's coordinates to the pixels, its clip is
    // the view's bounds narrowed to the area being redrawn, and dirty is that area's bounding box (in
    // this view's coordinates). The base paints nothing.
    virtual void Draw(GraphicsContext& gc, const Rect& dirty);
    // Composites the view and its subviews into gc, whose transform maps the superview's coordinates
    // (the screen's for a root) to the pixels. Displays call it on their root.
    void DrawHierarchy(GraphicsContext& gc);

    // Touch delivery: the touches of the set changed in this way; event holds every touch down. The
    // base passes the call to the superview (the platform's responder chain), so a view that takes no
    // interest in touches lets its superview see them.
    virtual void TouchesBegan(const TouchSet& touches, const TouchEvent& event);
    virtual void TouchesMoved(const TouchSet& touches, const TouchEvent& event);
    virtual void TouchesEnded(const TouchSet& touches, const TouchEvent& event);
    virtual void TouchesCancelled(const TouchSet& touches, const TouchEvent& event);

    // The view's life token: holds this view until it is destroyed, then null. Touches keep it so a
    // destroyed view is never called.
    const std::shared_ptr<View*>& LifeToken() const { return m_life; }

private:
    // Adds the screen area covered by this view and its subviews to the root's dirty area.
    void InvalidateSubtree();
    Rect SubtreeScreenArea() const;
    // The bounding box of the view's bounds and its subtree's, in the view's own coordinates.
    Rect SubtreeLocalArea() const;
    void AddDirtyScreenArea(const Rect& area);
    void Detach();
    Affine TransformToScreen() const;

    Rect m_bounds;
    Point m_center;
    Affine m_transform;
    float m_alpha { 1 };
    bool m_hidden { false };
    bool m_userInteraction { true };
    bool m_multipleTouch { true };
    int m_tag { 0 };
    Color m_background { 0, 0, 0, 0 };
    View* m_superview { nullptr };
    std::vector<View*> m_subviews;
    Rect m_dirtyScreen; // roots only
    std::shared_ptr<View*> m_life;
};

} // namespace host
