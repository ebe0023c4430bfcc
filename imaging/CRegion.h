#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCBaseObject.h>
#include <foundation/vCGeometry.h>

#include <cstdint>

// A dirty area: a set of pairwise disjoint, non-empty rectangles (right and bottom exclusive) with
// their bounding rectangle. Widgets collect what they must redraw in regions and the backdrop redraws
// them rectangle by rectangle; since no two members overlap, each pixel is drawn once. Neighbouring
// rectangles are never merged.
// Threads: a region is used by one thread at a time. Different regions may be changed on different
// threads at once: every operation works only on the region's own storage (the pieces list that
// AddRect cuts into belongs to the region, not to the process).
// Ownership: the region owns its arrays; it is a value held by a widget, layer or local variable.
class CRegion : public vCBaseObject {
public:
    CRegion();
    virtual ~CRegion();
    CRegion(const CRegion&) = delete;
    CRegion& operator=(const CRegion&) = delete;

    // Zero bounds and no rectangles; the storage is freed.
    void MakeEmpty();

    // Adds the part of r not covered yet. Empty rectangles are ignored. 0, or 5 when out of memory
    // (the region is then left unchanged).
    [[nodiscard]] int32_t AddRect(const vCRect& r);
    // AddRect of each of other's rectangles in order; stops at the first failure and returns it.
    [[nodiscard]] int32_t AddRegion(const CRegion& other);
    // Removes r from the region. 0, or 5 when out of memory (the region is then left unchanged).
    [[nodiscard]] int32_t SubtractRect(const vCRect& r);
    // Removes each of other's rectangles in order. 0, or 5 when out of memory.
    [[nodiscard]] int32_t SubtractRegion(const CRegion& other);
    // Clips the region to r. 1 when something remains, else 0. An empty r leaves the region as it is
    // and gives 0.
    int32_t IntersectRect(const vCRect& r);
    // Moves the bounds and every rectangle by d; an empty region is left as it is.
    void Offset(const vCPoint& d);
    // Makes out a copy of the rectangles in order. 0, or 5 when out of memory.
    [[nodiscard]] int32_t CopyRectsTo(vCArray<vCRect>& out) const;

    const vCRect& Bounds() const { return m_bounds; }
    int32_t GetCount() const { return m_rects.GetCount(); }
    // Clamped access: an index past the end reads the last rectangle, an empty region gives zeros.
    vCRect GetRect(int32_t index) const;
    const vCArray<vCRect>& Rects() const { return m_rects; }

    // A rectangle without pixels: zero or negative width or height.
    static bool IsEmptyRect(const vCRect& r) { return r.left >= r.right || r.top >= r.bottom; }

private:
    [[nodiscard]] int32_t SubtractOne(const vCRect& r, bool* changed);
    void RecomputeBounds();

    vCRect m_bounds;
    vCArray<vCRect> m_rects { -1 };
    // The pieces of a rectangle being added, kept between calls so that adding does not allocate once
    // the list has grown.
    vCArray<vCRect> m_pieces { -1 };
};
