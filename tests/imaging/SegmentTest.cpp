/*
 * Tests straight segments in three ways: clipping the two ends to a rectangle, marking the parts
 * of a widget that a segment touches, and drawing a two-colour line into an image. Clipping is
 * checked on the returned coordinates, marking through a recording widget whose rectangles are
 * read afterwards, and drawing by reading pixels back through CImNav. Rectangles are half-open:
 * left and top belong to them, right and bottom do not. Each test builds its own inputs, so the
 * tests can run in any order.
 */
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/SegmentDrawing.h>

#include <foundation/ResultCode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Stands in for a widget: records what InvalidateSegment marks.
struct RecordingWidget {
    int32_t width { 200 };
    int32_t height { 200 };
    std::vector<vCRect> rects;
    int32_t updates { 0 };
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    int32_t InvalidateRect(const vCRect& rect, int32_t redraw)
    {
        // Strips must be marked without asking for a redraw; the redraw is counted separately in
        // Update.
        EXPECT_EQ(redraw, 0);
        rects.push_back(rect);
        return 0;
    }
    int32_t Update()
    {
        ++updates;
        return 0;
    }
};

// The half-open test gives a point on the shared edge of two adjoining strips to just one of them,
// so touching strips leave no gap.
bool Covers(const std::vector<vCRect>& rects, float x, float y)
{
    for (const vCRect& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

} // namespace

TEST(SegmentTest, Clipping)
{
    const vCRect rect { 0, 0, 10, 10 };
    struct Case {
        const char* name;
        float in[4];
        int32_t result;
        float out[4];
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A clipped end stops at right - 1 or bottom - 1, here 9. The segment past a corner follows y
    // = x - 12, so at x = 9 it is at y = -3 and misses, although its ends are not both beyond the
    // same edge.
    const Case cases[] = {
        { "inside", { 1, 2, 8, 7 }, kResultOK, { 1, 2, 8, 7 } },
        { "on right - 1 and bottom - 1", { 9, 9, 0, 0 }, kResultOK, { 9, 9, 0, 0 } },
        { "left of the rect", { -5, 1, -1, 8 }, kResultNotFound, { -5, 1, -1, 8 } },
        { "past the right edge", { 9.5f, 1, 12, 8 }, kResultNotFound, { 9.5f, 1, 12, 8 } },
        { "across horizontally", { -10, 5, 20, 5 }, kResultOK, { 0, 5, 9, 5 } },
        { "across vertically", { 4, 20, 4, -3 }, kResultOK, { 4, 9, 4, 0 } },
        { "diagonal through a corner", { -1, -1, 11, 11 }, kResultOK, { 0, 0, 9, 9 } },
        { "past a corner", { 8, -4, 14, 2 }, kResultNotFound, { 0, 0, 0, 0 } },
        { "not a number", { nan, 1, 5, 5 }, kResultNotFound, { nan, 1, 5, 5 } },
    };
    for (const Case& c : cases) {
        // The clip function writes through its pointers, so it gets a copy of the constant case.
        float v[4] = { c.in[0], c.in[1], c.in[2], c.in[3] };
        ASSERT_EQ(ClipSegmentToRect(&v[0], &v[1], &v[2], &v[3], rect), c.result) << c.name;
        // The out values of a rejected case are not compared; only its result code counts.
        if (c.result != kResultOK)
            continue;
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_NEAR(v[i], c.out[i], 1e-4f) << c.name << " " << i;
    }
}

TEST(SegmentTest, InvalidationStrips)
{
    RecordingWidget widget;
    float p0[2] = { 20.0f, 30.0f };
    float p1[2] = { 20.0f + 70.710678f, 30.0f + 70.710678f }; // 100 pixels at 45 degrees
    InvalidateSegment(p0, p1, 3.0f, &widget, 1);
    EXPECT_EQ(widget.updates, 1);
    ASSERT_GE(widget.rects.size(), 4u);
    // The last strip is left out because it may be shorter: 70.7 pixels per axis leave about 10.7
    // after three strips of 20. At 45 degrees either axis may count as the major one, hence the
    // min and max.
    for (size_t i = 0; i + 1 < widget.rects.size(); ++i) {
        const vCRect& r = widget.rects[i];
        // 20 pixels along the major axis, about 20 + 5 across.
        EXPECT_EQ(std::min(r.right - r.left, r.bottom - r.top), 20) << i;
        EXPECT_NEAR(std::max(r.right - r.left, r.bottom - r.top), 25, 2) << i;
    }
    // Each step moves about 0.7 pixels along each axis, so even a one-pixel gap between strips
    // would be hit.
    for (float t = 0.0f; t <= 1.0f; t += 0.01f)
        EXPECT_TRUE(Covers(widget.rects, 20.0f + 70.7f * t, 30.0f + 70.7f * t)) << t;

    // Along an axis: one strip.
    RecordingWidget axis;
    float a0[2] = { 10.0f, 50.0f };
    float a1[2] = { 150.0f, 50.0f };
    InvalidateSegment(a0, a1, 3.0f, &axis, 0);
    ASSERT_EQ(axis.rects.size(), 1u);
    EXPECT_EQ(axis.updates, 0);
    // The bounds are minimums, so a larger strip also passes. Vertically they are the line's y of
    // 50 less and plus the width of 3.
    EXPECT_LE(axis.rects[0].left, 9);
    EXPECT_GE(axis.rects[0].right, 152);
    EXPECT_LE(axis.rects[0].top, 47);
    EXPECT_GE(axis.rects[0].bottom, 53);

    // Outside the widget, or of length 0: nothing marked, the redraw still runs.
    RecordingWidget none;
    float o0[2] = { -50.0f, -50.0f };
    float o1[2] = { -10.0f, -20.0f };
    InvalidateSegment(o0, o1, 3.0f, &none, 1);
    float z0[2] = { 5.0f, 5.0f };
    float z1[2] = { 5.0f, 5.0f };
    InvalidateSegment(z0, z1, 3.0f, &none, 1);
    EXPECT_TRUE(none.rects.empty());
    EXPECT_EQ(none.updates, 2);
    // A null widget must simply be tolerated. The cast supplies the widget type, which a bare
    // nullptr could not.
    InvalidateSegment(z0, z1, 3.0f, static_cast<RecordingWidget*>(nullptr), 1);
}

// A horizontal dashed line: pixels 0..7 take colour B, 8..15 colour A, and so on; the rows beside it
// get no coverage.
TEST(SegmentTest, DashedLineSwitchesColourEvery8Pixels)
{
    CImage image(40, 3);
    const uint32_t a = 0xFFFF0000u;
    const uint32_t b = 0xFF0000FFu;
    float p0[2] = { 0.0f, 1.0f };
    float p1[2] = { 39.0f, 1.0f };
    const vCRect rect { 0, 0, 40, 3 };
    ASSERT_EQ(DrawLineSegmentToImage(&a, &b, p0, p1, rect, &image), kResultOK);
    CImNav nav(&image);
    for (int32_t x = 0; x < 40; ++x) {
        // For example, x = 7 gives 0 and colour B, x = 8 gives 1 and colour A, and the last pixel,
        // 39, gives 4 and B again.
        EXPECT_EQ(nav.PixelRow(1)[x], (x / 8) % 2 == 0 ? b : a) << x;
        EXPECT_EQ(nav.PixelRow(0)[x], 0u) << x;
        EXPECT_EQ(nav.PixelRow(2)[x], 0u) << x;
    }
}

TEST(SegmentTest, DiagonalAndDegenerateLines)
{
    // Both colours are equal, so the dash pattern cannot affect the coverage checks.
    const uint32_t a = 0xFFFFFFFFu;
    const uint32_t b = 0xFFFFFFFFu;
    const vCRect rect { 0, 0, 16, 16 };
    {
        CImage image(16, 16);
        float p0[2] = { 0.0f, 0.0f };
        float p1[2] = { 15.0f, 15.0f };
        ASSERT_EQ(DrawLineSegmentToImage(&a, &b, p0, p1, rect, &image), kResultOK);
        CImNav nav(&image);
        for (int32_t i = 0; i < 16; ++i)
            EXPECT_EQ(nav.PixelRow(i)[i], 0xFFFFFFFFu) << i; // full coverage on the line
        EXPECT_EQ(nav.PixelRow(0)[8], 0u); // far from it nothing
    }
    {
        CImage image(16, 16);
        float p0[2] = { 30.0f, 3.0f };
        float p1[2] = { 40.0f, 9.0f };
        EXPECT_EQ(DrawLineSegmentToImage(&a, &b, p0, p1, rect, &image), kResultNotFound);
        float q0[2] = { 5.0f, 5.0f };
        float q1[2] = { 5.0f, 5.0f };
        // A segment of length 0 counts as success, unlike the one above that lies wholly right of
        // the rectangle.
        EXPECT_EQ(DrawLineSegmentToImage(&a, &b, q0, q1, rect, &image), kResultOK);
        // Each end fits in a float, but their difference of 6e38 exceeds the float maximum of
        // about 3.4e38 and becomes infinite.
        const float huge = 3.0e38f;
        float h0[2] = { -huge, 4.0f };
        float h1[2] = { huge, 4.5f };
        EXPECT_EQ(DrawLineSegmentToImage(&a, &b, h0, h1, rect, &image), kResultOK);
        CImNav nav(&image);
        // Read after all three calls, this shows that the zero-length segment left no dot at its
        // own position.
        EXPECT_EQ(nav.PixelRow(5)[5], 0u);
    }
}
