// The view's arithmetic: zoom and rotation clamps, the zoom ladder, the two mappings at every ladder
// step and rotation, zooming about a pivot, clamping into the widget, the shadow and the strips a
// rotated painting invalidates.

#include <canvas/CanvasViewGeometry.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The tests check the view functions in two ways: against tables of worked values, and by
// properties that must hold over many inputs, such as mapping a point there and back. The mappings
// take a CanvasViewState with size, zoom, rotation, flips and view rectangle, while the rectangle
// functions take those values directly. Rotation is counted in whole turns, and the view rectangle
// is the unturned one, which is then turned about its centre. InsideTurned works out the turned
// shape on its own, so the strips are judged by separate arithmetic. The tests share no state, so
// their order does not matter.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(CanvasViewGeometry, ZoomIsAlwaysLimitedIntoItsRange)
{
    // The fallback counts only when the zoom is NaN, and it is limited too: NaN with fallback 0
    // gives the minimum, and NaN with NaN gives 1. Infinities are treated as ordinary values
    // beyond the range.
    const struct {
        float zoom, fallback, expected;
    } cases[] = {
        { 0.3f, 1.0f, 0.3f },
        { 0.0f, 1.0f, kViewZoomMin },
        { -2.0f, 1.0f, kViewZoomMin },
        { -kInf, 1.0f, kViewZoomMin },
        { 20.0f, 1.0f, kViewZoomMax },
        { kInf, 1.0f, kViewZoomMax },
        { kNaN, 2.0f, 2.0f },
        { kNaN, 0.0f, kViewZoomMin },
        { kNaN, kNaN, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampViewZoom(c.zoom, c.fallback), c.expected) << c.zoom << " / " << c.fallback;
}

TEST(CanvasViewGeometry, RotationIsKeptInsideOneTurn)
{
    // -1e-9 is the hard case: adding one turn gives 1.0f after float rounding, which is already
    // outside the half-open range and has to become 0.
    const struct {
        float turns, expected;
    } cases[] = { { -0.25f, 0.75f }, { 1.0f, 0.0f }, { 2.5f, 0.5f }, { 0.125f, 0.125f }, { -1e-9f, 0.0f },
        { kNaN, 0.0f }, { kInf, 0.0f } };
    for (const auto& c : cases) {
        float r = NormaliseViewTurns(c.turns);
        EXPECT_EQ(r, c.expected) << c.turns;
        EXPECT_TRUE(r >= 0.0f && r < 1.0f) << c.turns;
    }
}

TEST(CanvasViewGeometry, ZoomLadderSteps)
{
    // A zoom between two steps goes to the nearest one in the chosen direction, so 0.3 leads to
    // 0.5 or 0.25. Zooming in ends at 8, though 10 is a valid zoom from which stepping out leads
    // back to 8.
    const struct {
        float zoom;
        int32_t zoomIn;
        bool found;
        float expected;
    } cases[] = {
        { 0.3f, 1, true, 0.5f },
        { 0.3f, 0, true, 0.25f },
        { 1.0f, 1, true, 2.0f },
        { 1.0f, 0, true, 0.75f },
        { 8.0f, 1, false, 0 },
        { 9.5f, 1, false, 0 },
        { 10.0f, 0, true, 8.0f },
        { 0.05f, 0, false, 0 },
        { 0.01f, 1, true, 0.05f },
    };
    for (const auto& c : cases) {
        // No step has the value -1, so a step reported as found without being written would fail
        // the comparison.
        float out = -1.0f;
        EXPECT_EQ(NextZoomStep(c.zoom, c.zoomIn, out), c.found) << c.zoom << " in " << c.zoomIn;
        if (c.found) {
            EXPECT_EQ(out, c.expected) << c.zoom << " in " << c.zoomIn;
        }
    }
}

TEST(CanvasViewGeometry, CanvasToViewKnownPoints)
{
    CanvasViewState s;
    s.width = 100;
    s.height = 50;
    s.view = { 10, 20, 110, 70 };
    // Zoom 1, no turn: a plain shift by the view rectangle's corner.
    vCRPoint p = MapCanvasToView(s, { 5, 5 });
    EXPECT_FLOAT_EQ(p.x, 15.0f);
    EXPECT_FLOAT_EQ(p.y, 25.0f);
    // Zoom 2 over a rectangle of twice the size.
    s.zoom = 2.0f;
    s.view = { 0, 0, 200, 100 };
    p = MapCanvasToView(s, { 5, 5 });
    EXPECT_FLOAT_EQ(p.x, 10.0f);
    EXPECT_FLOAT_EQ(p.y, 10.0f);
    // A quarter turn about the centre (100, 50): the corner (0, 0) goes to (150, -50).
    s.rotation = 0.25f;
    // From the centre the corner lies at (-100, -50). With y pointing down the turn takes (dx, dy)
    // to (-dy, dx), here (50, -100), and adding the centre gives (150, -50).
    p = MapCanvasToView(s, { 0, 0 });
    EXPECT_NEAR(p.x, 150.0f, 1e-3);
    EXPECT_NEAR(p.y, -50.0f, 1e-3);
    // Mirroring uses the size itself: x = 0 mirrors to x = width.
    s.rotation = 0.0f;
    s.flipH = 1;
    // Mirrored x is 100, which zoom 2 takes to 200. Mirroring at width - 1 would give 198 and
    // shift the picture by one painting pixel.
    p = MapCanvasToView(s, { 0, 0 });
    EXPECT_FLOAT_EQ(p.x, 200.0f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
}

TEST(CanvasViewGeometry, MappingsInvertEachOtherAtEveryZoomStepAndRotation)
{
    const float zooms[] = { 0.05f, 0.1f, 0.25f, 0.5f, 0.75f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 10.0f };
    const float turns[] = { 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f };
    const vCRPoint points[] = { { 0, 0 }, { 317, 12 }, { 639.5f, 479 }, { 100.25f, 300.75f } };
    const vCPoint origin { 37, -12 };
    for (float z : zooms) {
        for (float t : turns) {
            // Bit 0 is the horizontal flip and bit 1 the vertical one, so 0 to 3 run through the
            // four combinations.
            for (int flips = 0; flips < 4; ++flips) {
                CanvasViewState s;
                s.width = 640;
                s.height = 480;
                s.zoom = z;
                s.rotation = t;
                s.flipH = flips & 1;
                s.flipV = flips >> 1;
                // Zoom and rectangle are separate fields that have to agree, so the rectangle is
                // given the size of the zoomed painting: at 0.05, 640x480 becomes 32x24.
                s.view = { -50, 25, -50 + static_cast<int32_t>(std::lround(640 * z)),
                    25 + static_cast<int32_t>(std::lround(480 * z)) };
                for (vCRPoint p : points) {
                    vCRPoint v = MapCanvasToView(s, p);
                    // The backdrop space differs from the widget's by the widget's origin.
                    v.x += origin.x;
                    v.y += origin.y;
                    vCRPoint back = MapViewToCanvas(s, origin, v);
                    // An error in view pixels is divided by the zoom on the way back, so the
                    // allowance grows as the zoom falls: 0.041 at zoom 0.05, but 0.0012 at zoom
                    // 10.
                    const float tolerance = 2e-3f / z + 1e-3f;
                    EXPECT_NEAR(back.x, p.x, tolerance) << z << " " << t << " " << flips;
                    EXPECT_NEAR(back.y, p.y, tolerance) << z << " " << t << " " << flips;
                }
            }
        }
    }
}

TEST(CanvasViewGeometry, ABadZoomInTheStateNeverDivides)
{
    // The state is filled in directly, without ClampViewZoom, so the mappings have to cope with
    // these values themselves. The results need only be finite; no particular point is required.
    for (float z : { 0.0f, -1.0f, kNaN }) {
        CanvasViewState s;
        s.width = 10;
        s.height = 10;
        s.zoom = z;
        s.view = { 0, 0, 10, 10 };
        vCRPoint p = MapViewToCanvas(s, { 0, 0 }, { 5, 5 });
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << z;
        p = MapCanvasToView(s, { 5, 5 });
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << z;
    }
}

TEST(CanvasViewGeometry, ZoomKeepsThePivotPointOrTheCentre)
{
    const vCRect view { 100, 100, 300, 300 };
    const vCPoint inside { 150, 150 };
    const vCPoint outside { 500, 20 };
    // With the pivot inside, its distance of 50 from the left edge doubles to 100, so left becomes
    // 150 - 100 = 50. Otherwise the centre 200 is kept: at 0.3333 the side of 66.66 rounds to 67,
    // and the left edge goes from 166.5 to 167. The empty rectangle does not contain the pivot, so
    // it grows about its own centre 100.
    const struct {
        const char* what;
        vCRect view;
        float zoom;
        const vCPoint* pivot;
        vCRect expected;
    } cases[] = {
        { "pivot inside keeps its painting point", view, 2.0f, &inside, { 50, 50, 450, 450 } },
        { "pivot outside keeps the centre", view, 2.0f, &outside, { 0, 0, 400, 400 } },
        { "no pivot keeps the centre", view, 0.5f, nullptr, { 150, 150, 250, 250 } },
        { "odd sizes round half away", view, 0.3333f, nullptr, { 167, 167, 234, 234 } },
        { "an empty rectangle never divides", { 100, 100, 100, 100 }, 2.0f, &inside, { -100, -100, 300, 300 } },
        { "zoom 0 is limited to the lowest step", view, 0.0f, nullptr, { 195, 195, 205, 205 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZoomedViewRect(c.view, 200, 200, c.zoom, c.pivot), c.expected) << c.what;

    // The painting point under the pivot stays under it: (150 - 100) / 1 = (150 - 50) / 2.
    vCRect r = ZoomedViewRect(view, 200, 200, 2.0f, &inside);
    EXPECT_EQ((inside.x - view.left) * 2, inside.x - r.left);
}

TEST(CanvasViewGeometry, ClampKeepsHalfTheWidgetOrTheWholePaintingCovered)
{
    // Each axis is limited on its own. A painting smaller than the widget stays wholly inside; a
    // larger one must cover at least half of it, so its left edge stops at 500 and its right edge
    // at 500 from the other side. In the last case the turned box is 200x400 about (1100, 100),
    // spanning 1000 to 1200 and -100 to 300. It must move by -200 and +100, and that shift is
    // applied to the unturned rectangle.
    const struct {
        const char* what;
        vCRect view;
        float rotation;
        vCRect expected;
    } cases[] = {
        { "small painting pushed right stops at the right edge", { 900, 0, 1100, 200 }, 0, { 800, 0, 1000, 200 } },
        { "small painting pushed left stops at the left edge", { -50, 0, 150, 200 }, 0, { 0, 0, 200, 200 } },
        { "small painting pushed down", { 0, 950, 200, 1150 }, 0, { 0, 800, 200, 1000 } },
        { "large painting keeps half covered", { 600, 0, 2100, 1500 }, 0, { 500, 0, 2000, 1500 } },
        { "large painting to the left", { -1200, -300, 300, 1200 }, 0, { -1000, -300, 500, 1200 } },
        { "inside stays", { 100, 100, 300, 300 }, 0, { 100, 100, 300, 300 } },
        { "quarter turn uses the turned box", { 900, 0, 1300, 200 }, 0.25f, { 700, 100, 1100, 300 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampViewRectToWidget(c.view, c.rotation, 1000, 1000), c.expected) << c.what;
}

TEST(CanvasViewGeometry, ShadowRectangleFollowsTheTurnedOffset)
{
    EXPECT_EQ(ShadowMargin(4.0f), 9);
    EXPECT_EQ(ShadowMargin(0.0f), 0);
    const vCRect view { 0, 0, 100, 100 };
    // The rectangle is moved by the offset and then grown by the margin on each side: 0 + 2 - 9 =
    // -7 and 100 + 2 + 9 = 111.
    EXPECT_EQ(ShadowRectFor(view, 0.0f, { 2, 2 }, 4.0f), (vCRect { -7, -7, 111, 111 }));
    // A quarter turn turns the offset by -90 degrees: (2, 2) becomes (2, -2).
    EXPECT_EQ(ShadowRectFor(view, 0.25f, { 2, 2 }, 4.0f), (vCRect { -7, -11, 111, 107 }));
    EXPECT_EQ(ShadowRectFor(view, 0.0f, { 2, 2 }, 0.0f), (vCRect { 2, 2, 102, 102 }));
}

TEST(CanvasViewGeometry, ShadowProfilesFallOffGaussianAtBothEnds)
{
    // 118 is the width of the shadow rectangle above, from -7 to 111.
    std::vector<uint32_t> h(118);
    BuildShadowProfile(h.data(), 118, 4.0f, 65536);
    // n = 14 entries at each end, s = 3.5 / 14: the outermost is round(e^(-(0.25 x 13)^2 / 2) x 65536).
    EXPECT_EQ(h[13], 65536u);
    EXPECT_EQ(h[0], static_cast<uint32_t>(std::llround(std::exp(-0.5 * 3.25 * 3.25) * 65536)));
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(h[i], h[117 - i]) << i;
    for (int i = 1; i < 14; ++i)
        EXPECT_LT(h[i - 1], h[i]) << i;
    for (int i = 14; i < 104; ++i)
        ASSERT_EQ(h[i], 65536u) << i;

    // A short profile: k = ceil(5 / 2) = 3 entries per end overlap in the middle.
    std::vector<uint32_t> shortOne(5);
    BuildShadowProfile(shortOne.data(), 5, 4.0f, 24672);
    // Entry 2 is the innermost entry of both ends, where the factor is 1, so the overlap does not
    // darken or weaken the middle.
    EXPECT_EQ(shortOne[2], 24672u);
    EXPECT_EQ(shortOne[0], shortOne[4]);
    EXPECT_LT(shortOne[0], shortOne[1]);

    // Width 0: no falling ends, every entry full.
    std::vector<uint32_t> flat(7);
    BuildShadowProfile(flat.data(), 7, 0.0f, 24672);
    for (uint32_t v : flat)
        EXPECT_EQ(v, 24672u);
}

// Whether (x, y) lies inside the convex quad a rectangle becomes when turned about its centre.
bool InsideTurned(const vCRect& r, float turns, double x, double y)
{
    const double a = 2.0 * 3.14159265358979323846 * static_cast<double>(turns);
    // For the rectangle tested here the edge sums are 400 and 300, so the shift loses nothing and
    // the centre is exactly (200, 150).
    const double cx = (r.left + r.right) >> 1;
    const double cy = (r.top + r.bottom) >> 1;
    // Turn the point back and test it against the rectangle.
    const double dx = x - cx;
    const double dy = y - cy;
    // Turning the point by the opposite angle allows a plain comparison with the upright rectangle
    // instead of a test against four slanted edges.
    const double ux = cx + dx * std::cos(-a) - dy * std::sin(-a);
    const double uy = cy + dx * std::sin(-a) + dy * std::cos(-a);
    // The rotation helpers read a sine table: allow for its rounding.
    constexpr double e = 1e-3;
    return ux >= r.left - e && ux <= r.right + e && uy >= r.top - e && uy <= r.bottom + e;
}

TEST(CanvasViewGeometry, StripsCoverTheTurnedRectangleOuterAndStayInsideInner)
{
    const vCRect r { 100, 100, 300, 200 };
    // Without a turn the rectangle is its own single strip. The temporary vector lives until the
    // end of the full expression, so the buffer stays valid during the call.
    EXPECT_EQ(ViewRectStrips(r, 0.0f, 1000, 1, std::vector<vCRect>(10).data()), 1);
    for (float turns : { 0.05f, 0.125f, 0.3f, 0.5f, 0.8f }) {
        // The call passes no capacity, so ViewRectStrips itself must keep within the ten entries a
        // caller provides.
        vCRect outer[10];
        vCRect inner[10];
        const int32_t nOuter = ViewRectStrips(r, turns, 1000, 1, outer);
        const int32_t nInner = ViewRectStrips(r, turns, 1000, 0, inner);
        EXPECT_GT(nOuter, 0);
        EXPECT_GT(nInner, 0);
        EXPECT_LE(nOuter, 10);
        // The corners lie about 112 from the centre (200, 150), so at any angle the shape stays
        // within 88 to 312 across and 38 to 262 down, and the 400x400 scan takes in all of it.
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 400; ++x) {
                const double px = x + 0.5;
                const double py = y + 0.5;
                bool inOuter = false;
                // Strips are half-open: the left and top edges belong to them, the right and
                // bottom ones do not.
                for (int i = 0; i < nOuter; ++i)
                    inOuter |= x >= outer[i].left && x < outer[i].right && y >= outer[i].top && y < outer[i].bottom;
                bool inInner = false;
                for (int i = 0; i < nInner; ++i)
                    inInner |= x >= inner[i].left && x < inner[i].right && y >= inner[i].top && y < inner[i].bottom;
                // The two sets are held to different rules. An outer strip must cover each pixel
                // whose centre is inside, while a pixel of an inner strip must have all four
                // corners inside.
                if (InsideTurned(r, turns, px, py)) {
                    ASSERT_TRUE(inOuter) << turns << " misses " << x << "," << y;
                }
                if (inInner) {
                    // Inner strips never reach outside the turned rectangle.
                    ASSERT_TRUE(InsideTurned(r, turns, x, y) && InsideTurned(r, turns, x + 1, y + 1)
                        && InsideTurned(r, turns, x + 1, y) && InsideTurned(r, turns, x, y + 1))
                        << turns << " inner leaks at " << x << "," << y;
                }
            }
        }
    }
    // The widget's height limits the strips.
    vCRect clipped[10];
    // The limit of 150 runs through the centre of the turned rectangle, so its lower half has to
    // be cut off.
    const int32_t n = ViewRectStrips(r, 0.125f, 150, 1, clipped);
    for (int i = 0; i < n; ++i)
        EXPECT_LE(clipped[i].bottom, 150);
}

TEST(CanvasViewGeometry, RotatedInvalidBoxBoundsTheTurnedRectangle)
{
    const vCRect view { 0, 0, 200, 100 };
    // Half a turn about (100, 50) maps {10, 10, 20, 20} onto {180, 80, 190, 90}.
    // Each side may land one pixel apart where the half-pixel margin meets the sine table's rounding.
    auto near = [](const vCRect& a, const vCRect& b) {
        return std::abs(a.left - b.left) <= 1 && std::abs(a.top - b.top) <= 1 && std::abs(a.right - b.right) <= 1
            && std::abs(a.bottom - b.bottom) <= 1;
    };
    // The exact far edges are 190 and 90. The expected ones are a pixel larger for the margin, so
    // 190 to 192 and 90 to 92 pass.
    EXPECT_TRUE(near(RotatedInvalidBox({ 10, 10, 20, 20 }, view, 0.5f, 1000, 1000), { 180, 80, 191, 91 }));
    // Limited to the widget.
    const vCRect clipped = RotatedInvalidBox({ 10, 10, 20, 20 }, view, 0.5f, 185, 85);
    EXPECT_TRUE(near(clipped, { 180, 80, 184, 84 }));
    // The tolerance above would let 185 through, so the limit of one less than the widget's size
    // is checked exactly here.
    EXPECT_LE(clipped.right, 184);
    EXPECT_LE(clipped.bottom, 84);
}

} // namespace
