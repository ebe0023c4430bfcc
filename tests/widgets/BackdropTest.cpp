/*
 * Checks what a backdrop draws by reading single pixels back: colour fills, tiled and stretched
 * images, gradients, partial redraws, suspensions and hit tests. The usual path is to size the
 * backdrop and enable drawing, mark an area dirty, call Update and compare GetPixelAt with a value
 * worked out in the test. Drawing has to be enabled first, because an invalidation before that
 * leaves the pixels untouched. Gradient tests use a table whose colours are their own indexes, so
 * a pixel shows which entry was taken.
 */
#include <widgets/CBackdrop.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CGradient.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Records what the backdrop presents.
class RecordingHost : public CBackdropHost {
public:
    // Leaving the point as it is makes view and screen coordinates the same.
    void ConvertPointFromScreen(float&, float&) override { }
    void ConvertPointToScreen(float&, float&) override { }
    // Turns position and size into edges, with right and bottom exclusive: left 2, top 3, width 3
    // and height 3 are stored as { 2, 3, 5, 6 }.
    void InvalidateViewRect(float left, float top, float width, float height) override
    {
        presented.push_back({ static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(left + width),
            static_cast<int32_t>(top + height) });
    }
    void Show(int32_t) override { }
    vCPoint GetPointerPosition() override { return { 0, 0 }; }
    std::vector<vCRect> presented;
};

// A backdrop of w x h, ready to draw.
void Prepare(CBackdrop& b, int32_t w, int32_t h)
{
    ASSERT_EQ(b.SetSize(w, h, 0), 0);
    b.EnableDrawing();
}

// Redraws the whole backdrop.
void RedrawAll(CBackdrop& b)
{
    // With 0 as the second argument the area is just marked; the drawing is left to Update, whose
    // result can then be checked. Passing 1 draws at once.
    ASSERT_EQ(kResultOK, b.InvalidateRect({ 0, 0, b.GetWidth(), b.GetHeight() }, 0));
    ASSERT_EQ(b.Update(), 0);
}

// Takes the pixels row by row, so the vector needs at least w * h entries. Callers pass the image
// on to SetFillImage and do not delete it themselves.
CImage* MakeImage(int32_t w, int32_t h, const std::vector<uint32_t>& pixels)
{
    CImage* image = PXNew<CImage>(w, h);
    CImNav nav(image);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            nav.PixelRow(y)[x] = pixels[static_cast<size_t>(y * w + x)];
    return image;
}

// A gradient whose table entry i is the colour 0xFF000000 | i, so a pixel tells its level.
CGradient* LevelGradient()
{
    CGradient* g = PXNew<CGradient>(0xFF000000u, 0xFFFFFFFFu);
    // Has to come before the loop, which overwrites the entries built here. The two colours passed
    // above therefore do not show in the result.
    g->RebuildTable();
    uint32_t* table = const_cast<uint32_t*>(g->GetTable());
    for (uint32_t i = 0; i < static_cast<uint32_t>(CGradient::kTableSize); ++i)
        table[i] = 0xFF000000u | i;
    return g;
}

// Drops the alpha and returns the table index. This holds for LevelGradient drawn at opacity 255;
// blending with the fill would mix the index with another colour.
int32_t LevelAt(const CBackdrop& b, int32_t x, int32_t y)
{
    return static_cast<int32_t>(b.GetPixelAt({ x, y }) & 0xFFFFFF);
}

// The clip is in the widget's coordinates and the image's origin moves it into image coordinates:
// with the origin at (10, 20), { 2, 3, 5, 6 } becomes { 12, 23, 15, 26 }. The colour is read
// through the context on each draw, so a test can change it between redraws.
int32_t FillHook(void* context, CWidget*, const vCRect& clip, CImage* image, uint32_t)
{
    vCRect r { clip.left + image->Origin().x, clip.top + image->Origin().y, clip.right + image->Origin().x,
        clip.bottom + image->Origin().y };
    // Limits the fill to the clip; pixels outside it must keep their old colour for the partial
    // redraw test to mean anything.
    CImNav nav(image, &r);
    nav.Fill(static_cast<const uint32_t*>(context));
    return 0;
}

} // namespace

TEST(Backdrop, NewBackdropHasTheDefaults)
{
    CBackdrop b;
    EXPECT_EQ(b.GetType(), 'bkdp');
    EXPECT_EQ(b.GetMessageMask(), 0xFFFFFFFFu);
    EXPECT_EQ(b.GetFillColour(), 0xFF303050u);
    EXPECT_EQ(b.GetOffscreenImage(), nullptr);
    EXPECT_EQ(b.IsDrawingEnabled(), 0);
    EXPECT_EQ(b.GetStamp(), 0);
    EXPECT_EQ(b.AsBackdrop(), &b);
    EXPECT_EQ(b.GetBackdrop(), &b);
    // The first size creates the offscreen image, and a later SetSize changes the image with it.
    ASSERT_EQ(b.SetSize(4, 3, 0), 0);
    EXPECT_EQ(b.IsVisible(), 1);
    EXPECT_EQ(b.GetOffscreenImage()->Width(), 4);
    EXPECT_EQ(b.SetSize(6, 5, 0), 0);
    EXPECT_EQ(b.GetOffscreenImage()->Height(), 5);
    // x 6 is one past the last column of a backdrop 6 wide; points outside read as 0.
    EXPECT_EQ(b.GetPixelAt({ 6, 0 }), 0u);
    EXPECT_EQ(b.GetPixelAt({ -1, 0 }), 0u);
}

TEST(Backdrop, ColourFillForcesOpaqueUnlessTransparent)
{
    struct Case {
        uint32_t colour;
        int32_t transparent;
        uint32_t expected;
    };
    // An opaque backdrop replaces the alpha with FF and keeps the colour. In the half-covered case
    // each channel is multiplied by 0x80 and divided by 256: FF gives 7F, 80 gives 40 and 40 gives
    // 20. With alpha 00 or FF the colour comes out unscaled.
    const Case cases[] = {
        { 0xFF303050, 0, 0xFF303050 },
        { 0x10304050, 0, 0xFF304050 },
        // Transparent: the colour keeps its alpha and half-covered pixels are premultiplied.
        { 0x80FF8040, 1, 0x807F4020 },
        { 0x00FF8040, 1, 0x00FF8040 },
        { 0xFF123456, 1, 0xFF123456 },
    };
    for (const Case& c : cases) {
        CBackdrop b;
        Prepare(b, 3, 2);
        b.SetFillColour(c.colour);
        b.SetTransparent(c.transparent);
        RedrawAll(b);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(b.GetPixelAt({ x, y }), c.expected) << std::hex << c.colour;
    }
}

TEST(Backdrop, TiledFillImageWrapsFromTheOrigin)
{
    CBackdrop b;
    // 7 x 5 is no multiple of the 3 x 2 image, so the last column and the last row cut through a
    // tile. Pixel (4, 3), for example, takes column 1 of row 1, which is px[4].
    Prepare(b, 7, 5);
    const std::vector<uint32_t> px { 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006 };
    b.SetFillImage(MakeImage(3, 2, px), 0);
    RedrawAll(b);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
            EXPECT_EQ(b.GetPixelAt({ x, y }), px[static_cast<size_t>((y % 2) * 3 + x % 3)]) << x << "," << y;
}

TEST(Backdrop, StretchedFillImageSamplesOverTheWholeImage)
{
    CBackdrop b;
    Prepare(b, 5, 4);
    const std::vector<uint32_t> px { 0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF };
    b.SetFillImage(MakeImage(2, 2, px), 1);
    RedrawAll(b);
    // 16.16 steps ((iw - 1) << 16) / width and ((ih - 1) << 16) / height, 8-bit fractions.
    const int32_t stepX = (1 << 16) / 5;
    const int32_t stepY = (1 << 16) / 4;
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            uint32_t fx = static_cast<uint32_t>((x * stepX) >> 8) & 255;
            uint32_t fy = static_cast<uint32_t>((y * stepY) >> 8) & 255;
            EXPECT_EQ(b.GetPixelAt({ x, y }), CPixel::Bilerp(px[0], px[1], px[2], px[3], fx, fy)) << x << "," << y;
        }
    }
    EXPECT_EQ(b.GetPixelAt({ 0, 0 }), px[0]);
    // Redrawing a part gives the same pixels: the stretch does not depend on the dirty rectangle.
    uint32_t before = b.GetPixelAt({ 3, 2 });
    // Draws just the pixel (3, 2). A stretch that started at the dirty rectangle would give px[0]
    // there.
    EXPECT_EQ(kResultOK, b.InvalidateRect({ 3, 2, 4, 3 }, 1));
    EXPECT_EQ(b.GetPixelAt({ 3, 2 }), before);
}

TEST(Backdrop, LinearGradientLevelsFollowTheAngle)
{
    CBackdrop b;
    Prepare(b, 100, 50);
    b.SetGradient(LevelGradient());
    // At full opacity the fill does not show through, so LevelAt reads the exact index.
    b.SetGradientOpacity(255);
    b.SetGradientAngle(0.25f);
    RedrawAll(b);
    // A quarter turn makes the gradient run along x, so the three rows agree. The level falls from
    // 4094 to 2047 in 50 columns, about 40.9 for each, which leaves 40 at column 99.
    for (int32_t y : { 0, 25, 49 }) {
        EXPECT_EQ(LevelAt(b, 0, y), 4094);
        EXPECT_EQ(LevelAt(b, 50, y), 2047);
        EXPECT_EQ(LevelAt(b, 99, y), 40);
    }
}

TEST(Backdrop, RadialGradientLevelsGrowWithDistance)
{
    CBackdrop b;
    Prepare(b, 10, 10);
    b.SetGradient(LevelGradient());
    b.SetGradientOpacity(255);
    b.SetRadialGradient(1, 0.5f, 0.5f);
    RedrawAll(b);
    // The centre is (5, 5) and the farthest corner (0, 0), at distance sqrt(50), gets the last
    // index, 4095. Pixel (9, 9) is sqrt(32) away, which is 0.8 of that and gives 3276; pixel (9,
    // 5) is 4 away and gives 2316 after rounding.
    const double scale = 4095.0 / std::sqrt(50.0);
    EXPECT_EQ(LevelAt(b, 5, 5), 0);
    EXPECT_EQ(LevelAt(b, 0, 0), 4095);
    EXPECT_EQ(LevelAt(b, 9, 9), static_cast<int32_t>(std::floor(scale * std::sqrt(32.0) + 0.5)));
    EXPECT_EQ(LevelAt(b, 9, 5), static_cast<int32_t>(std::floor(scale * 4.0 + 0.5)));
}

TEST(Backdrop, GradientLevelsOutsideTheTableAreClamped)
{
    // A 3 x 3 radial gradient centred at (0.5, 0.5) rounds its centre to (2, 2) while the farthest
    // corner distance is taken from 1.5 x 1.5, so pixel (0, 0) computes level 5460; an angle of 0.75
    // turns starts its first column just below level 0 (-1). Both must land on the table's ends.
    struct Case {
        const char* what;
        int32_t width;
        int32_t height;
        int32_t radial;
        float angle;
        vCPoint at;
        int32_t level;
    };
    // In the first case (0, 0) is sqrt(8) from the rounded centre while the far distance is
    // sqrt(4.5). The ratio is 4/3, and 4095 * 4/3 is the 5460 that has to be clamped.
    const Case cases[] = {
        { "radial corner beyond the far distance", 3, 3, 1, 0.0f, { 0, 0 }, 4095 },
        { "radial centre", 3, 3, 1, 0.0f, { 2, 2 }, 0 },
        { "linear start below 0", 4, 2, 0, 0.75f, { 0, 1 }, 0 },
    };
    for (const Case& c : cases) {
        CBackdrop b;
        Prepare(b, c.width, c.height);
        b.SetGradient(LevelGradient());
        b.SetGradientOpacity(255);
        b.SetRadialGradient(c.radial, 0.5f, 0.5f);
        b.SetGradientAngle(c.angle);
        RedrawAll(b);
        EXPECT_EQ(LevelAt(b, c.at.x, c.at.y), c.level) << c.what;
    }
}

TEST(Backdrop, GradientGeometryFromDataMayBeAnyFloat)
{
    // Centres and angles come from resource data: infinities, NaN and huge values draw with every
    // level inside the table (UBSan watches the arithmetic on the rounded centre and steps).
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int32_t radial;
        // Used for both x and y.
        float centre;
        float angle;
    };
    // 3e9 is already beyond a 32-bit integer, so a plain conversion of the centre would overflow.
    // The radial cases keep the angle at 0 and the linear ones keep an ordinary centre, so one
    // value is tested at a time.
    const Case cases[] = { { 1, nan, 0 }, { 1, inf, 0 }, { 1, -1e30f, 0 }, { 1, 3e9f, 0 }, { 0, 0.5f, nan },
        { 0, 0.5f, inf }, { 0, 0.5f, 1e30f } };
    for (const Case& c : cases) {
        CBackdrop b;
        Prepare(b, 6, 4);
        b.SetGradient(LevelGradient());
        b.SetGradientOpacity(255);
        b.SetRadialGradient(c.radial, c.centre, c.centre);
        b.SetGradientAngle(c.angle);
        RedrawAll(b);
        // LevelAt masks its result to 24 bits and cannot be negative, so the upper bound is the
        // one check needed.
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x)
                EXPECT_LE(LevelAt(b, x, y), 4095);
    }
}

TEST(Backdrop, StretchedOnePixelWideImageStaysInItsRow)
{
    // The bilinear mix takes the next column and row, which a 1-wide (or 1-high) image does not have:
    // the sample repeats the last one instead of reading the next row's first pixel or past the image
    // (the sanitizer watches the 1 x 1 case).
    struct Case {
        int32_t w;
        int32_t h;
        std::vector<uint32_t> pixels;
    };
    const Case cases[] = {
        { 1, 1, { 0xFF112233 } },
        { 1, 2, { 0xFF000000, 0xFF0000FF } },
        { 2, 1, { 0xFF000000, 0xFFFF0000 } },
    };
    for (const Case& c : cases) {
        CBackdrop b;
        Prepare(b, 4, 4);
        b.SetFillImage(MakeImage(c.w, c.h, c.pixels), 1);
        RedrawAll(b);
        // A width of 1 gives a step of 0, so each column samples column 0 with fraction 0. A width
        // of 2 gives 16384, hence the fractions 0, 64, 128 and 192.
        const int32_t stepX = ((c.w - 1) << 16) / 4;
        const int32_t stepY = ((c.h - 1) << 16) / 4;
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 4; ++x) {
                int32_t ix = (x * stepX) >> 16;
                int32_t iy = (y * stepY) >> 16;
                // Repeats the last column when there is no next one: for a width of 1 the result
                // is 0, for a width of 2 it is 1.
                int32_t ix1 = std::min(ix + 1, c.w - 1);
                int32_t iy1 = std::min(iy + 1, c.h - 1);
                auto px = [&](int32_t i, int32_t j) { return c.pixels[static_cast<size_t>(j * c.w + i)]; };
                uint32_t expected = CPixel::Bilerp(px(ix, iy), px(ix1, iy), px(ix, iy1), px(ix1, iy1),
                    static_cast<uint32_t>((x * stepX) >> 8) & 255, static_cast<uint32_t>((y * stepY) >> 8) & 255);
                EXPECT_EQ(b.GetPixelAt({ x, y }), expected) << c.w << "x" << c.h << " at " << x << "," << y;
            }
        }
    }
}

TEST(Backdrop, VerticalGradientTakesOneColourPerRow)
{
    CBackdrop b;
    Prepare(b, 4, 8);
    // The test keeps the pointer after handing the gradient over, to ask it for the expected
    // colours.
    CGradient* g = PXNew<CGradient>(0xFF000000u, 0xFFFFFFFFu);
    b.SetGradient(g);
    b.SetGradientOpacity(255);
    RedrawAll(b);
    // No angle is set, and the default runs from top to bottom: row y takes the colour at position
    // y of 8.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(b.GetPixelAt({ x, y }), g->GetColourAt(y, 8) | 0xFF000000u);
    // Without this check a gradient that came out in one flat colour could pass the loop above.
    EXPECT_NE(b.GetPixelAt({ 0, 0 }), b.GetPixelAt({ 0, 7 }));

    // Opacity 0 turns the gradient off.
    b.SetGradientOpacity(0);
    RedrawAll(b);
    // The default fill colour shows again.
    EXPECT_EQ(b.GetPixelAt({ 0, 7 }), 0xFF303050u);
}

TEST(Backdrop, UpdateRedrawsOnlyTheDirtyRegion)
{
    CBackdrop b;
    RecordingHost host;
    b.SetHost(&host);
    Prepare(b, 10, 10);
    uint32_t childColour = 0xFF00FF00;
    CWidget* child = PXNew<CWidget>();
    ASSERT_EQ(kResultOK, child->SetPosition(0, 0, 0));
    ASSERT_EQ(kResultOK, child->SetSize(10, 10, 0));
    ASSERT_EQ(kResultOK, child->SetVisible(1, 0));
    child->Hooks().SetDrawHook(&FillHook, &childColour);
    // The child covers the whole backdrop, so each pixel read below comes from FillHook and not
    // from the fill.
    ASSERT_EQ(b.AddChild(child, 0), kResultOK);
    RedrawAll(b);
    EXPECT_EQ(b.GetPixelAt({ 0, 0 }), 0xFF00FF00u);
    int32_t stamp = b.GetStamp();

    // The new colour is picked up wherever the child is drawn again, so red pixels show exactly
    // what was redrawn.
    childColour = 0xFFFF0000;
    // The full redraw was presented too and would upset the count below.
    host.presented.clear();
    EXPECT_EQ(kResultOK, b.InvalidateRect({ 2, 3, 5, 6 }, 0));
    ASSERT_EQ(b.Update(), 0);
    EXPECT_EQ(b.GetStamp(), stamp + 1);
    // Update empties the region once it has drawn it; otherwise the next update would draw the
    // same area again.
    EXPECT_EQ(b.GetDirtyRegion().GetCount(), 0);
    ASSERT_EQ(host.presented.size(), 1u);
    EXPECT_EQ(host.presented[0], (vCRect { 2, 3, 5, 6 }));
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 10; ++x) {
            // Right and bottom are exclusive, so 3 x 3 pixels change.
            bool inside = x >= 2 && x < 5 && y >= 3 && y < 6;
            EXPECT_EQ(b.GetPixelAt({ x, y }), inside ? 0xFFFF0000u : 0xFF00FF00u) << x << "," << y;
        }
    }
}

TEST(Backdrop, SuspensionsHoldTheRedraw)
{
    CBackdrop b;
    Prepare(b, 4, 4);
    RedrawAll(b);
    b.SetFillColour(0xFF010203);

    // Updates suspended: nothing drawn, the region kept.
    b.SuspendUpdates(1);
    EXPECT_EQ(kResultOK, b.InvalidateRect({ 0, 0, 4, 4 }, 1));
    // The invalidation asked for drawing at once, yet the old colour is still there.
    EXPECT_EQ(b.GetPixelAt({ 1, 1 }), 0xFF303050u);
    EXPECT_EQ(b.GetDirtyRegion().GetCount(), 1);
    b.SuspendUpdates(0);
    // One release more than there were suspensions; the state must still read 0 and later updates
    // must draw.
    b.SuspendUpdates(0);
    EXPECT_EQ(b.IsUpdateSuspended(), 0);
    // Draws the region kept during the suspension, with no new invalidation.
    ASSERT_EQ(b.Update(), 0);
    EXPECT_EQ(b.GetPixelAt({ 1, 1 }), 0xFF010203u);

    // Dirty tracking suspended: invalidations add nothing.
    b.SuspendDirtyTracking(1);
    EXPECT_EQ(kResultOK, b.InvalidateRect({ 0, 0, 4, 4 }, 0));
    EXPECT_EQ(b.GetDirtyRegion().GetCount(), 0);
    b.SuspendDirtyTracking(0);

    // Rectangles are clipped to the backdrop; empty ones are dropped.
    EXPECT_EQ(kResultOK, b.InvalidateRect({ -5, -5, 2, 2 }, 0));
    EXPECT_EQ(kResultOK, b.InvalidateRect({ 6, 6, 9, 9 }, 0));
    ASSERT_EQ(b.GetDirtyRegion().GetCount(), 1);
    EXPECT_EQ(b.GetDirtyRegion().GetRect(0), (vCRect { 0, 0, 2, 2 }));

    // RenderDirtyRegion draws and stamps but keeps the region.
    int32_t stamp = b.GetStamp();
    // Returns the new stamp. As the region is kept, a later Update would draw it again.
    EXPECT_EQ(b.RenderDirtyRegion(), stamp + 1);
    EXPECT_EQ(b.GetDirtyRegion().GetCount(), 1);
}

TEST(Backdrop, DrawingDisabledDrawsNothing)
{
    CBackdrop b;
    ASSERT_EQ(b.SetSize(2, 2, 0), 0);
    // Asks for drawing at once, but EnableDrawing has not been called, so both the pixels and the
    // stamp stay at 0.
    EXPECT_EQ(kResultOK, b.InvalidateRect({ 0, 0, 2, 2 }, 1));
    EXPECT_EQ(b.GetPixelAt({ 0, 0 }), 0u);
    EXPECT_EQ(b.GetStamp(), 0);
}

TEST(Backdrop, MovedRectanglesBecomeDirty)
{
    CBackdrop b;
    Prepare(b, 10, 10);
    // Forgets whatever sizing marked, so the moved rectangle is the one area the update can draw.
    b.ClearDirtyRegion();
    // { 1, 1, 3, 3 } moved by (4, 5) is { 5, 6, 7, 8 }, whose first pixel is (5, 6). The place it
    // came from is not marked, so (1, 1) keeps the 0 of an image not yet drawn.
    ASSERT_EQ(b.AddMovedRect({ 1, 1, 3, 3 }, { 4, 5 }), kResultOK);
    b.SetFillColour(0xFF0000FF);
    ASSERT_EQ(b.Update(), 0);
    EXPECT_EQ(b.GetPixelAt({ 5, 6 }), 0xFF0000FFu);
    EXPECT_EQ(b.GetPixelAt({ 1, 1 }), 0u);
}

TEST(Backdrop, HitTestAndShapeMask)
{
    CBackdrop b;
    b.SetTransparent(1);
    b.SetFillColour(0x40000000);
    Prepare(b, 4, 4);
    // Leaves each pixel with alpha 0x40, neither clear nor opaque, so the result of the hit test
    // can depend on the flag.
    RedrawAll(b);
    EXPECT_EQ(b.HitTest({ 1, 1 }), 1);
    b.SetOpctFlag(0x41);
    EXPECT_EQ(b.HitTest({ 1, 1 }), 0);
    b.SetOpctFlag(0x40);
    EXPECT_EQ(b.HitTest({ 1, 1 }), 1);
    // Column 4 is one past the right edge, so the point misses whatever the flag says.
    EXPECT_EQ(b.HitTest({ 4, 1 }), 0);

    // Wider but lower than the 4 x 4 backdrop: the three rows get 255 in columns 0 to 3, and
    // columns 4 and 5 stay 0.
    CImage8 mask(6, 3);
    ASSERT_EQ(b.FillShapeMask(&mask), kResultOK);
    CImNav8 nav(&mask);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(nav.RowAddress(y)[x], x < 4 ? 255 : 0) << x << "," << y;
    // A null mask is accepted and reported as success.
    EXPECT_EQ(b.FillShapeMask(nullptr), kResultOK);
}
