#include <host/HostView.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using host::Affine;
using host::Point;
using host::Rect;
using host::View;

namespace {

void ExpectPoint(const Point& p, float x, float y)
{
    EXPECT_NEAR(p.x, x, 1e-4) << "y " << p.y;
    EXPECT_NEAR(p.y, y, 1e-4) << "x " << p.x;
}

// A view that lets touches through, as an overlay does.
class PassThroughView : public View {
public:
    using View::View;
    bool PointInside(const Point&) const override { return false; }
};

} // namespace

TEST(HostView, GeometryFollowsCentreBoundsAndTransform)
{
    View v({ 10, 20, 100, 50 });
    EXPECT_EQ(v.Frame(), (Rect { 10, 20, 100, 50 }));
    EXPECT_EQ(v.Center(), (Point { 60, 45 }));
    EXPECT_EQ(v.Bounds(), (Rect { 0, 0, 100, 50 }));

    // A bounds size change grows about the centre; a bounds origin scrolls the content, not the frame.
    v.SetBounds({ 5, 5, 120, 50 });
    EXPECT_EQ(v.Frame(), (Rect { 0, 20, 120, 50 }));
    ExpectPoint(v.ConvertPointTo({ 5, 5 }, nullptr), 0, 20);

    // A negative frame is turned around; the frame keeps the bounds' origin.
    v.SetFrame({ 110, 70, -100, -50 });
    EXPECT_EQ(v.Frame(), (Rect { 10, 20, 100, 50 }));
    EXPECT_EQ(v.Bounds(), (Rect { 5, 5, 100, 50 }));

    // A quarter turn about the centre: the frame is the bounding box of the turned view.
    View t({ 0, 0, 100, 50 });
    t.SetTransform(Affine::Rotation(static_cast<float>(M_PI / 2)));
    Rect f = t.Frame();
    EXPECT_NEAR(f.x, 25, 1e-4);
    EXPECT_NEAR(f.y, -25, 1e-4);
    EXPECT_NEAR(f.width, 50, 1e-4);
    EXPECT_NEAR(f.height, 100, 1e-4);
    EXPECT_EQ(t.Center(), (Point { 50, 25 }));

    v.SetAlpha(3);
    EXPECT_EQ(v.Alpha(), 1);
    v.SetAlpha(-1);
    EXPECT_EQ(v.Alpha(), 0);
}

TEST(HostView, TreeOperationsKeepOrderAndRefuseLoops)
{
    View root({ 0, 0, 100, 100 }), a, b, c, other;
    EXPECT_TRUE(root.AddSubview(&a));
    EXPECT_TRUE(root.AddSubview(&b));
    EXPECT_TRUE(root.AddSubview(&c));
    EXPECT_EQ(root.Subviews(), (std::vector<View*> { &a, &b, &c }));

    root.BringSubviewToFront(&a);
    EXPECT_EQ(root.Subviews(), (std::vector<View*> { &b, &c, &a }));
    root.SendSubviewToBack(&a);
    EXPECT_EQ(root.Subviews(), (std::vector<View*> { &a, &b, &c }));
    root.BringSubviewToFront(&other); // not a subview: nothing
    EXPECT_EQ(root.Subviews().size(), 3u);
    EXPECT_TRUE(root.AddSubview(&a)); // again: moves to the front
    EXPECT_EQ(root.Subviews(), (std::vector<View*> { &b, &c, &a }));
    EXPECT_TRUE(root.InsertSubview(&a, 1));
    EXPECT_EQ(root.Subviews(), (std::vector<View*> { &b, &a, &c }));
    EXPECT_TRUE(root.InsertSubview(&other, 99)); // clamped to the end
    EXPECT_EQ(root.Subviews().back(), &other);

    // Moving to another superview takes the view out of the old one.
    EXPECT_TRUE(a.AddSubview(&b));
    EXPECT_EQ(b.Superview(), &a);
    EXPECT_EQ(root.Subviews(), (std::vector<View*> { &a, &c, &other }));
    EXPECT_TRUE(b.IsDescendantOf(&root));
    EXPECT_EQ(b.Root(), &root);

    // Loops and nonsense are refused.
    EXPECT_FALSE(b.AddSubview(&root));
    EXPECT_FALSE(b.AddSubview(&b));
    EXPECT_FALSE(b.AddSubview(nullptr));

    b.SetTag(7);
    EXPECT_EQ(root.ViewWithTag(7), &b);
    EXPECT_EQ(root.ViewWithTag(8), nullptr);

    b.RemoveFromSuperview();
    EXPECT_EQ(b.Superview(), nullptr);
    EXPECT_TRUE(a.Subviews().empty());

    // Destroying a view takes it out of its superview and orphans its subviews.
    View leaf;
    std::shared_ptr<View*> token;
    {
        View middle;
        root.AddSubview(&middle);
        middle.AddSubview(&leaf);
        token = middle.LifeToken();
        EXPECT_EQ(*token, &middle);
    }
    EXPECT_EQ(*token, nullptr);
    EXPECT_EQ(leaf.Superview(), nullptr);
    EXPECT_EQ(root.Subviews(), (std::vector<View*> { &a, &c, &other }));
}

TEST(HostView, HitTestingFindsTheFrontmostTouchableView)
{
    View root({ 0, 0, 200, 200 });
    View back({ 0, 0, 100, 100 }), front({ 50, 50, 100, 100 }), inner({ 10, 10, 20, 20 });
    PassThroughView overlay({ 0, 0, 200, 200 });
    root.AddSubview(&back);
    root.AddSubview(&front);
    front.AddSubview(&inner);
    root.AddSubview(&overlay);

    struct Case {
        Point at;
        View* expected;
    };
    const Case cases[] = {
        { { 20, 20 }, &back },
        { { 55, 55 }, &front }, // front is in front of back where they overlap
        { { 65, 65 }, &inner },
        { { 80, 80 }, &front }, // inner's right edge (x 30 in front) is outside: half-open
        { { 150, 150 }, &root }, // the far corner of front is outside: (100, 100) in front
        { { 160, 20 }, &root },
        { { 250, 20 }, nullptr },
    };
    for (const Case& c : cases)
        EXPECT_EQ(root.HitTest(c.at), c.expected) << c.at.x << ", " << c.at.y;
    EXPECT_EQ(root.HitTest({ 149.9f, 149.9f }), &front);

    // Hidden, transparent or non-interactive views and their subviews are skipped.
    front.SetHidden(true);
    EXPECT_EQ(root.HitTest({ 65, 65 }), &back);
    front.SetHidden(false);
    front.SetAlpha(0.005f);
    EXPECT_EQ(root.HitTest({ 65, 65 }), &back);
    front.SetAlpha(0.01f);
    EXPECT_EQ(root.HitTest({ 65, 65 }), &inner);
    front.SetUserInteractionEnabled(false);
    EXPECT_EQ(root.HitTest({ 65, 65 }), &back);
    front.SetUserInteractionEnabled(true);

    // Hit testing follows transforms; a view scaled to nothing is never hit.
    front.SetTransform(Affine::Scaling(0.5f, 0.5f)); // now covers 75..125
    EXPECT_EQ(root.HitTest({ 60, 60 }), &back);
    EXPECT_EQ(root.HitTest({ 120, 120 }), &front);
    front.SetTransform(Affine::Scaling(0, 0));
    EXPECT_EQ(root.HitTest({ 100, 100 }), &root);
}

TEST(HostView, ConvertsPointsBetweenViewsThroughTransforms)
{
    View root({ 0, 0, 400, 400 });
    View a({ 100, 100, 200, 100 }), b({ 20, 10, 40, 40 });
    root.AddSubview(&a);
    a.AddSubview(&b);
    ExpectPoint(b.ConvertPointTo({ 0, 0 }, &root), 120, 110);
    ExpectPoint(b.ConvertPointTo({ 0, 0 }, nullptr), 120, 110);
    ExpectPoint(root.ConvertPointTo({ 120, 110 }, &b), 0, 0);
    ExpectPoint(b.ConvertPointFrom({ 120, 110 }, &root), 0, 0);
    ExpectPoint(a.ConvertPointFrom({ 5, 5 }, &b), 25, 15);

    // Turn a by a quarter about its centre (200, 150): its (0, 0) corner goes to (250, 50).
    a.SetTransform(Affine::Rotation(static_cast<float>(M_PI / 2)));
    ExpectPoint(a.ConvertPointTo({ 0, 0 }, nullptr), 250, 50);
    ExpectPoint(a.ConvertPointFrom({ 250, 50 }, nullptr), 0, 0);
    Point there = b.ConvertPointTo({ 3, 4 }, &root);
    ExpectPoint(b.ConvertPointFrom(there, &root), 3, 4);
    Rect r = a.ConvertRectTo({ 0, 0, 200, 100 }, nullptr);
    EXPECT_NEAR(r.x, 150, 1e-3);
    EXPECT_NEAR(r.y, 50, 1e-3);
    EXPECT_NEAR(r.width, 100, 1e-3);
    EXPECT_NEAR(r.height, 200, 1e-3);

    // Views in different trees meet in screen coordinates.
    View lone({ 10, 10, 10, 10 });
    ExpectPoint(lone.ConvertPointTo({ 0, 0 }, &root), 10, 10);
}

TEST(HostView, InvalidationCollectsScreenAreasInTheRoot)
{
    View root({ 0, 0, 300, 300 });
    View a({ 100, 100, 50, 50 }), b({ 10, 10, 20, 20 });
    root.AddSubview(&a);
    a.AddSubview(&b);
    root.TakeDirtyScreenArea();
    EXPECT_TRUE(root.DirtyScreenArea().IsEmpty());

    b.SetNeedsDisplayInRect({ 5, 5, 10, 100 }); // clipped to b's bounds
    EXPECT_EQ(root.TakeDirtyScreenArea(), (Rect { 115, 115, 10, 15 }));
    b.SetNeedsDisplay();
    a.SetNeedsDisplayInRect({ 0, 0, 1, 1 });
    EXPECT_EQ(root.TakeDirtyScreenArea(), (Rect { 100, 100, 30, 30 }));

    // Moving a view dirties where it was and where it is, with its subviews.
    a.SetCenter({ 225, 125 });
    EXPECT_EQ(root.TakeDirtyScreenArea(), (Rect { 100, 100, 150, 50 }));
    // Hiding, showing, fading, reordering and removing dirty the view's area too.
    a.SetHidden(true);
    EXPECT_EQ(root.TakeDirtyScreenArea(), (Rect { 200, 100, 50, 50 }));
    a.SetHidden(true); // no change: nothing
    EXPECT_TRUE(root.DirtyScreenArea().IsEmpty());
    a.SetAlpha(0.5f);
    EXPECT_FALSE(root.TakeDirtyScreenArea().IsEmpty());
    root.SendSubviewToBack(&a);
    EXPECT_FALSE(root.TakeDirtyScreenArea().IsEmpty());
    a.RemoveFromSuperview();
    EXPECT_EQ(root.TakeDirtyScreenArea(), (Rect { 200, 100, 50, 50 }));
    // Detached, a's changes collect in a itself, its own root.
    b.SetNeedsDisplay();
    EXPECT_TRUE(root.DirtyScreenArea().IsEmpty());
    EXPECT_FALSE(a.DirtyScreenArea().IsEmpty());
}

TEST(HostView, TouchHandlersPassUnwantedTouchesToTheSuperview)
{
    struct Recorder : View {
        int began = 0, moved = 0, ended = 0, cancelled = 0;
        void TouchesBegan(const host::TouchSet&, const host::TouchEvent&) override { ++began; }
        void TouchesMoved(const host::TouchSet&, const host::TouchEvent&) override { ++moved; }
        void TouchesEnded(const host::TouchSet&, const host::TouchEvent&) override { ++ended; }
        void TouchesCancelled(const host::TouchSet&, const host::TouchEvent&) override { ++cancelled; }
    };
    Recorder parent;
    View child;
    parent.AddSubview(&child);
    host::TouchSet none;
    host::TouchEvent event;
    child.TouchesBegan(none, event);
    child.TouchesMoved(none, event);
    child.TouchesEnded(none, event);
    child.TouchesCancelled(none, event);
    EXPECT_EQ(parent.began + parent.moved + parent.ended + parent.cancelled, 4);
    View orphan;
    orphan.TouchesBegan(none, event); // no superview: dropped
}
