#pragma once

#include <algorithm>
#include <cmath>

// Plain geometry of the platform layer: points, sizes and rectangles in single precision (the unit of
// the tablet's views, where a point is one or two screen pixels) and a 2D affine transform. Values
// with no lock; any thread may use its own.
namespace host {

struct Point {
    float x { 0 };
    float y { 0 };

    friend bool operator==(const Point&, const Point&) = default;
    Point operator+(const Point& o) const { return { x + o.x, y + o.y }; }
    Point operator-(const Point& o) const { return { x - o.x, y - o.y }; }
};

struct Size {
    float width { 0 };
    float height { 0 };

    friend bool operator==(const Size&, const Size&) = default;
};

// An axis-aligned rectangle: origin (x, y) and a size. A rectangle with a width or height of 0 or less
// is empty.
struct Rect {
    float x { 0 };
    float y { 0 };
    float width { 0 };
    float height { 0 };

    friend bool operator==(const Rect&, const Rect&) = default;

    float MinX() const { return x; }
    float MinY() const { return y; }
    float MaxX() const { return x + width; }
    float MaxY() const { return y + height; }
    Point Origin() const { return { x, y }; }
    Point Middle() const { return { x + width / 2, y + height / 2 }; }
    bool IsEmpty() const { return !(width > 0) || !(height > 0); }

    // Half-open: the left and top edges are inside, the right and bottom edges are not.
    bool Contains(const Point& p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }

    // The common part; an empty rectangle at the origin when there is none.
    Rect Intersection(const Rect& o) const
    {
        float left = std::max(x, o.x), top = std::max(y, o.y);
        float right = std::min(MaxX(), o.MaxX()), bottom = std::min(MaxY(), o.MaxY());
        if (!(right > left) || !(bottom > top))
            return {};
        return { left, top, right - left, bottom - top };
    }
    bool Intersects(const Rect& o) const { return !Intersection(o).IsEmpty(); }

    // The smallest rectangle holding both; an empty rectangle adds nothing.
    Rect Union(const Rect& o) const
    {
        if (o.IsEmpty())
            return IsEmpty() ? Rect {} : *this;
        if (IsEmpty())
            return o;
        float left = std::min(x, o.x), top = std::min(y, o.y);
        float right = std::max(MaxX(), o.MaxX()), bottom = std::max(MaxY(), o.MaxY());
        return { left, top, right - left, bottom - top };
    }

    // The smallest rectangle with whole-number edges that holds this one.
    Rect Integral() const
    {
        if (IsEmpty())
            return {};
        float left = std::floor(x), top = std::floor(y);
        return { left, top, std::ceil(MaxX()) - left, std::ceil(MaxY()) - top };
    }
};

// x' = a x + c y + tx, y' = b x + d y + ty: the row-vector convention of the tablet's 2D drawing layer.
struct Affine {
    float a { 1 };
    float b { 0 };
    float c { 0 };
    float d { 1 };
    float tx { 0 };
    float ty { 0 };

    friend bool operator==(const Affine&, const Affine&) = default;

    static Affine Identity() { return {}; }
    static Affine Translation(float dx, float dy) { return { 1, 0, 0, 1, dx, dy }; }
    static Affine Scaling(float sx, float sy) { return { sx, 0, 0, sy, 0, 0 }; }
    // Positive angles turn from the x axis toward the y axis (clockwise on a y-down screen).
    static Affine Rotation(float radians)
    {
        float cs = std::cos(radians), sn = std::sin(radians);
        return { cs, sn, -sn, cs, 0, 0 };
    }

    bool IsIdentity() const { return *this == Affine {}; }
    bool IsInvertible() const { return a * d - b * c != 0; }

    // This transform first, then next.
    Affine Then(const Affine& next) const
    {
        return { a * next.a + b * next.c, a * next.b + b * next.d, c * next.a + d * next.c, c * next.b + d * next.d,
            tx * next.a + ty * next.c + next.tx, tx * next.b + ty * next.d + next.ty };
    }

    Point Apply(const Point& p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }

    // The inverse; a transform that cannot be inverted (determinant 0) gives itself unchanged, the
    // platform's rule.
    Affine Inverted() const
    {
        float det = a * d - b * c;
        if (det == 0)
            return *this;
        return { d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det };
    }

    // The bounding box of the transformed rectangle.
    Rect ApplyToRect(const Rect& r) const
    {
        Point p[4] = { Apply({ r.x, r.y }), Apply({ r.MaxX(), r.y }), Apply({ r.x, r.MaxY() }),
            Apply({ r.MaxX(), r.MaxY() }) };
        float left = p[0].x, right = p[0].x, top = p[0].y, bottom = p[0].y;
        for (const Point& q : p) {
            left = std::min(left, q.x);
            right = std::max(right, q.x);
            top = std::min(top, q.y);
            bottom = std::max(bottom, q.y);
        }
        return { left, top, right - left, bottom - top };
    }
};

} // namespace host
