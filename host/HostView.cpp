/*
 * Keeps a tree of views, each placed by a centre, bounds and a transform, and converts points and
 * rectangles by composing these up the superview chain. Changes of geometry, visibility or content
 * add to one dirty screen rectangle on the root, which TakeDirtyScreenArea hands over and resets.
 * Later subviews lie on top: drawing goes through the list forwards, hit testing backwards. The
 * links between views are plain pointers without ownership, so a view unlinks itself when
 * destroyed.
 */
#include <host/HostView.h>

#include <algorithm>

namespace host {

// The life token is a shared pointer to this view's address; holders of a copy can still read it
// after the view is gone, and then find null.
View::View()
    : m_life(std::make_shared<View*>(this))
{
}

View::View(const Rect& frame)
    : View()
{
    SetFrame(frame);
}

// The token is cleared first, so its holders already see the view as gone. Leaving the superview
// comes before the subviews are orphaned, so that the area marked dirty still includes theirs.
// Subviews are not deleted; each becomes the root of its own tree.
View::~View()
{
    *m_life = nullptr;
    RemoveFromSuperview();
    for (View* child : m_subviews)
        child->m_superview = nullptr;
}

// With bounds (0, 0, 100, 50), centre (200, 100) and no transform, the point (0, 0) goes to (-50,
// -25) and then to (150, 75). Moving the bounds origin therefore shifts the content while the view
// stays in place.
Affine View::TransformToSuperview() const
{
    // Bounds middle to the origin, then the transform, then to the centre in the superview.
    Point middle = m_bounds.Middle();
    return Affine::Translation(-middle.x, -middle.y)
        .Then(m_transform)
        .Then(Affine::Translation(m_center.x, m_center.y));
}

Affine View::TransformToScreen() const
{
    Affine t = TransformToSuperview();
    // The order matters: the view's own transform applies first, then each ancestor's outwards,
    // the root's included.
    for (const View* v = m_superview; v; v = v->m_superview)
        t = t.Then(v->TransformToSuperview());
    return t;
}

Rect View::Frame() const
{
    return TransformToSuperview().ApplyToRect(m_bounds);
}

// Sets only the centre and the bounds size; the transform and bounds origin stay, so Frame may
// read back differently while a transform is set. A negative side is flipped: x 10 with width -4
// becomes x 6 with width 4.
void View::SetFrame(const Rect& frame)
{
    Rect f = frame;
    if (f.width < 0) {
        f.x += f.width;
        f.width = -f.width;
    }
    if (f.height < 0) {
        f.y += f.height;
        f.height = -f.height;
    }
    // Marked before and after the change, since both the area left behind and the newly covered
    // one need drawing. The other geometry setters do the same.
    InvalidateSubtree();
    m_center = f.Middle();
    m_bounds.width = f.width;
    m_bounds.height = f.height;
    InvalidateSubtree();
}

void View::SetBounds(const Rect& bounds)
{
    InvalidateSubtree();
    m_bounds = bounds;
    // Unlike in SetFrame, a negative side becomes 0. The centre stays put, so without a transform
    // a width going from 100 to 120 adds 10 on either side.
    m_bounds.width = std::max(m_bounds.width, 0.0f);
    m_bounds.height = std::max(m_bounds.height, 0.0f);
    InvalidateSubtree();
}

void View::SetCenter(const Point& center)
{
    InvalidateSubtree();
    m_center = center;
    InvalidateSubtree();
}

void View::SetTransform(const Affine& transform)
{
    InvalidateSubtree();
    m_transform = transform;
    InvalidateSubtree();
}

void View::SetAlpha(float alpha)
{
    // Clamped before comparing, so setting 1.5 on an opaque view counts as no change.
    float a = std::clamp(alpha, 0.0f, 1.0f);
    if (a == m_alpha)
        return;
    m_alpha = a;
    InvalidateSubtree();
}

void View::SetHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    // Once is enough as the geometry is unchanged, and the area is measured without regard to
    // m_hidden, so it also covers a view that has just been hidden.
    InvalidateSubtree();
}

// Searches depth first, starting with this view; with duplicate tags the first one met wins.
View* View::ViewWithTag(int tag)
{
    if (m_tag == tag)
        return this;
    for (View* child : m_subviews)
        if (View* found = child->ViewWithTag(tag))
            return found;
    return nullptr;
}

void View::SetBackgroundColor(const Color& color)
{
    m_background = color;
    SetNeedsDisplay();
}

bool View::AddSubview(View* view)
{
    // The index past the end is clamped after any removal. Adding the first of three subviews
    // again passes 4, which drops to 3 and is cut to 2, the end of the remaining two.
    return InsertSubview(view, m_subviews.size() + 1);
}

bool View::InsertSubview(View* view, size_t index)
{
    // IsDescendantOf counts the view itself, so this refuses both a view put into itself and an
    // ancestor put below its descendant. Either would close a loop that the walks up the
    // superviews never leave.
    if (!view || IsDescendantOf(view))
        return false;
    if (view->m_superview) {
        // Taking it out may shift the index when it was ours and in front of the place asked for.
        view->InvalidateSubtree();
        View* old = view->m_superview;
        auto it = std::find(old->m_subviews.begin(), old->m_subviews.end(), view);
        // With subviews A, B, C, inserting A at 2 lowers the index to 1 and gives B, A, C: A still
        // lands in front of C, which was at 2.
        if (old == this && static_cast<size_t>(it - old->m_subviews.begin()) < index && index > 0)
            --index;
        old->m_subviews.erase(it);
        view->m_superview = nullptr;
    }
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->m_superview = this;
    view->InvalidateSubtree();
    return true;
}

void View::RemoveFromSuperview()
{
    if (!m_superview)
        return;
    // Must come before Detach: both the screen area and the root that collects it are found
    // through the superview.
    InvalidateSubtree();
    Detach();
}

// Needs a superview that lists this view, and marks nothing dirty itself; the caller does that
// first.
void View::Detach()
{
    auto& siblings = m_superview->m_subviews;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    m_superview = nullptr;
}

void View::BringSubviewToFront(View* view)
{
    if (view && view->m_superview == this)
        InsertSubview(view, m_subviews.size());
}

void View::SendSubviewToBack(View* view)
{
    if (view && view->m_superview == this)
        InsertSubview(view, 0);
}

bool View::IsDescendantOf(const View* view) const
{
    for (const View* v = this; v; v = v->m_superview)
        if (v == view)
            return true;
    return false;
}

View* View::Root()
{
    View* v = this;
    while (v->m_superview)
        v = v->m_superview;
    return v;
}

// The point is in this view's own bounds coordinates. A point that fails PointInside never reaches
// the subviews, even where one extends beyond the bounds.
View* View::HitTest(const Point& point)
{
    if (m_hidden || m_alpha < 0.01f || !m_userInteraction || !PointInside(point))
        return nullptr;
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        View* child = *it;
        Affine toChild = child->TransformToSuperview();
        // A view squashed flat (scale 0) covers no area.
        if (!toChild.IsInvertible())
            continue;
        if (View* hit = child->HitTest(toChild.Inverted().Apply(point)))
            return hit;
    }
    return this;
}

bool View::PointInside(const Point& point) const
{
    return m_bounds.Contains(point);
}

Point View::ConvertPointTo(const Point& point, const View* view) const
{
    Point screen = TransformToScreen().Apply(point);
    return view ? view->TransformToScreen().Inverted().Apply(screen) : screen;
}

Point View::ConvertPointFrom(const Point& point, const View* view) const
{
    Point screen = view ? view->TransformToScreen().Apply(point) : point;
    return TransformToScreen().Inverted().Apply(screen);
}

Rect View::ConvertRectTo(const Rect& rect, const View* view) const
{
    Affine t = TransformToScreen();
    // The transforms are joined first, so the rectangle is mapped once instead of by way of a
    // screen rectangle.
    if (view)
        t = t.Then(view->TransformToScreen().Inverted());
    return t.ApplyToRect(rect);
}

Rect View::ConvertRectFrom(const Rect& rect, const View* view) const
{
    Affine t = view ? view->TransformToScreen() : Affine {};
    return t.Then(TransformToScreen().Inverted()).ApplyToRect(rect);
}

void View::SetNeedsDisplay()
{
    SetNeedsDisplayInRect(m_bounds);
}

void View::SetNeedsDisplayInRect(const Rect& rect)
{
    // The rectangle is in this view's coordinates; whatever lies outside the bounds adds nothing.
    Rect inside = rect.Intersection(m_bounds);
    if (!inside.IsEmpty())
        AddDirtyScreenArea(TransformToScreen().ApplyToRect(inside));
}

// Areas are gathered on the root of the tree, so that is the view to ask. Taking the area also
// empties it.
Rect View::TakeDirtyScreenArea()
{
    Rect area = m_dirtyScreen;
    m_dirtyScreen = {};
    return area;
}

void View::AddDirtyScreenArea(const Rect& area)
{
    Root()->m_dirtyScreen = Root()->m_dirtyScreen.Union(area);
}

// Subviews are not clipped to their superview's bounds when drawn, so their areas have to be
// added.
Rect View::SubtreeScreenArea() const
{
    Rect area = TransformToScreen().ApplyToRect(m_bounds);
    for (const View* child : m_subviews)
        area = area.Union(child->SubtreeScreenArea());
    return area;
}

Rect View::SubtreeLocalArea() const
{
    Rect area = m_bounds;
    for (const View* child : m_subviews)
        area = area.Union(child->TransformToSuperview().ApplyToRect(child->SubtreeLocalArea()));
    return area;
}

void View::InvalidateSubtree()
{
    AddDirtyScreenArea(SubtreeScreenArea());
}

void View::Draw(GraphicsContext&, const Rect&) { }

void View::DrawHierarchy(GraphicsContext& gc)
{
    if (m_hidden || m_alpha <= 0)
        return;
    // Remembered so that the end can undo every save made since, including any a subview left
    // open.
    int depth = gc.SaveDepth();
    gc.Save();
    gc.ConcatTransform(TransformToSuperview());
    // A translucent view draws with its subviews into a layer that goes down once, at its alpha.
    bool layer = m_alpha < 1;
    if (layer) {
        // The layer is as large as the clip when it begins: narrow the clip to the whole device pixels
        // the subtree can reach first, so a small translucent view does not push a frame-sized
        // layer. Whole pixels, so the narrowing takes no coverage from any pixel the layer puts down;
        // under a rotation or skew the clip stays as it is.
        Affine toDevice = gc.Transform();
        if (toDevice.b == 0 && toDevice.c == 0 && toDevice.IsInvertible()) {
            Rect device = toDevice.ApplyToRect(SubtreeLocalArea()).Integral();
            gc.ClipToRect(toDevice.Inverted().ApplyToRect(device));
        }
        gc.BeginLayer();
    }
    // This inner save confines the bounds clip to the background and Draw; it is undone before the
    // subviews, which may reach outside.
    gc.Save();
    gc.ClipToRect(m_bounds);
    Rect dirty = gc.ClipBounds().Intersection(m_bounds);
    if (!dirty.IsEmpty()) {
        if (m_background.alpha > 0) {
            gc.SetFillColor(m_background);
            gc.FillRect(dirty);
        }
        int inner = gc.SaveDepth();
        Draw(gc, dirty);
        // A Draw that left saves open must not change what its siblings see.
        while (gc.SaveDepth() > inner)
            gc.Restore();
    }
    gc.Restore();
    // Drawing may add or remove views; walk a copy and skip views destroyed on the way.
    std::vector<std::shared_ptr<View*>> children;
    // The copy is made after Draw, so views added there are drawn now, while views added as the
    // subviews draw wait for the next pass. The superview check also skips those moved elsewhere
    // meanwhile.
    children.reserve(m_subviews.size());
    for (View* child : m_subviews)
        children.push_back(child->m_life);
    for (const auto& token : children)
        if (View* child = *token; child && child->m_superview == this)
            child->DrawHierarchy(gc);
    if (layer)
        gc.EndLayer(m_alpha);
    while (gc.SaveDepth() > depth)
        gc.Restore();
}

// As in the other three touch handlers, the same set and event go up unchanged, and a view without
// a superview drops them.
void View::TouchesBegan(const TouchSet& touches, const TouchEvent& event)
{
    if (m_superview)
        m_superview->TouchesBegan(touches, event);
}

void View::TouchesMoved(const TouchSet& touches, const TouchEvent& event)
{
    if (m_superview)
        m_superview->TouchesMoved(touches, event);
}

void View::TouchesEnded(const TouchSet& touches, const TouchEvent& event)
{
    if (m_superview)
        m_superview->TouchesEnded(touches, event);
}

void View::TouchesCancelled(const TouchSet& touches, const TouchEvent& event)
{
    if (m_superview)
        m_superview->TouchesCancelled(touches, event);
}

} // namespace host
