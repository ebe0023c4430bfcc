// The display's pixels: which resampling a zoom takes, the straight copy, box reduction and smoothed
// bilinear with mirroring, the tinted background and the shadow outside the painting, and the rotated
// routine against the axis-aligned one.

#include <canvas/CanvasDisplayDraw.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kBackground = 0x00405060;
constexpr uint32_t kSentinel = 0x12345678;

uint32_t& Px(CImage& image, int32_t x, int32_t y)
{
    uint32_t* base = nullptr;
    EXPECT_EQ(kResultOK, image.LockPixels(reinterpret_cast<void**>(&base)));
    return base[static_cast<ptrdiff_t>(y) * image.RowPixels() + x];
}

void FillImage(CImage& image, uint32_t value)
{
    CImNav nav(&image, nullptr);
    nav.Fill(&value);
}

// A composite whose pixels all differ: opaque, red = x x 40, green = y x 40, blue = 7.
void PaintRamp(CImage& image)
{
    for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t x = 0; x < image.Width(); ++x)
            Px(image, x, y) = CPixel::Pack(255, static_cast<uint32_t>(x * 40), static_cast<uint32_t>(y * 40), 7);
}

CanvasDisplaySource SourceFor(CImage& composite, vCRect view, float zoom)
{
    CanvasDisplaySource s;
    s.composite = &composite;
    s.view.view = view;
    s.view.zoom = zoom;
    s.view.width = composite.Width();
    s.view.height = composite.Height();
    s.backgroundColour = kBackground;
    return s;
}

TEST(CanvasDisplayDraw, ZoomChoosesTheResampling)
{
    const struct {
        float zoom;
        DisplaySampling expected;
    } cases[] = {
        { 1.0f, DisplaySampling::Copy },
        { 0.5f, DisplaySampling::BoxReduce },
        { 0.5001f, DisplaySampling::BoxReduce },
        { 0.5002f, DisplaySampling::Bilinear },
        { 0.05f, DisplaySampling::BoxReduce },
        { 0.99f, DisplaySampling::Bilinear },
        { 2.0f, DisplaySampling::Bilinear },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseDisplaySampling(c.zoom), c.expected) << c.zoom;
}

TEST(CanvasDisplayDraw, SmoothstepWeights)
{
    const struct {
        uint32_t f, expected;
    } cases[] = { { 0, 0 }, { 0x8000, 128 }, { 0xFFFF, 255 }, { 0x4000, 40 }, { 0xC000, 216 } };
    for (const auto& c : cases)
        EXPECT_EQ(SmoothstepWeight(c.f), c.expected) << c.f;
}

TEST(CanvasDisplayDraw, ZoomOneCopiesMirroredAsAskedAndFillsTheRest)
{
    CImage composite(4, 3);
    PaintRamp(composite);
    for (int flips = 0; flips < 4; ++flips) {
        CImage dest(10, 8);
        FillImage(dest, kSentinel);
        CanvasDisplaySource s = SourceFor(composite, { 3, 2, 7, 5 }, 1.0f);
        s.view.flipH = flips & 1;
        s.view.flipV = flips >> 1;
        ASSERT_EQ(DrawDisplayAxisAligned(s, { 0, 0, 10, 8 }, &dest), kResultOK);
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 10; ++x) {
                const bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
                if (!inside) {
                    ASSERT_EQ(Px(dest, x, y), kBackground | 0xFF000000u) << x << "," << y;
                    continue;
                }
                int32_t sx = x - 3;
                int32_t sy = y - 2;
                if (s.view.flipH)
                    sx = 3 - sx;
                if (s.view.flipV)
                    sy = 2 - sy;
                ASSERT_EQ(Px(dest, x, y), Px(composite, sx, sy)) << flips << ": " << x << "," << y;
            }
        }
    }
}

TEST(CanvasDisplayDraw, AViewCoveringTheRectangleLeavesNoBackground)
{
    CImage composite(8, 8);
    PaintRamp(composite);
    CImage dest(4, 4);
    FillImage(dest, kSentinel);
    CanvasDisplaySource s = SourceFor(composite, { -2, -2, 6, 6 }, 1.0f);
    ASSERT_EQ(DrawDisplayRect(s, { 0, 0, 4, 4 }, &dest), kResultOK);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(Px(dest, x, y), Px(composite, x + 2, y + 2));
}

TEST(CanvasDisplayDraw, BoxReductionAveragesBlocks)
{
    // 4 x 2 composite at zoom 0.5: each view pixel is the integer mean of a 2 x 2 block, alpha 255.
    CImage composite(4, 2);
    const uint32_t pixels[2][4]
        = { { 0x80000000, 0xFF030303, 0xFF0A1420, 0xFF000000 }, { 0xFF010101, 0xFF020202, 0xFF000000, 0xFF000000 } };
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            Px(composite, x, y) = pixels[y][x];
    const uint32_t left = CPixel::Pack(255, 6 / 4, 6 / 4, 6 / 4);
    const uint32_t right = CPixel::Pack(255, 0x0A / 4, 0x14 / 4, 0x20 / 4);
    for (int flipH = 0; flipH < 2; ++flipH) {
        CImage dest(2, 1);
        CanvasDisplaySource s = SourceFor(composite, { 0, 0, 2, 1 }, 0.5f);
        s.view.flipH = flipH;
        ASSERT_EQ(DrawDisplayAxisAligned(s, { 0, 0, 2, 1 }, &dest), kResultOK);
        EXPECT_EQ(Px(dest, 0, 0), flipH ? right : left) << flipH;
        EXPECT_EQ(Px(dest, 1, 0), flipH ? left : right) << flipH;
    }
}

// A view box-reduced from a level of rows averages only the rows that are multiples of the level, also
// mirrored; a box cut short by the painting's edge that holds none of them takes the level's row before it.
TEST(CanvasDisplayDraw, BoxReductionFromALevelReadsOnlyItsRows)
{
    const struct {
        float zoom;
        int32_t level;
    } levels[] = { { 0.5f, 2 }, { 0.5001f, 1 }, { 0.26f, 2 }, { 0.25f, 4 }, { 0.2f, 4 }, { 0.1f, 8 }, { 0.001f, 64 } };
    for (const auto& c : levels)
        EXPECT_EQ(DisplayLevelRows(c.zoom), c.level) << c.zoom;
    EXPECT_EQ(DisplayLevelRows(1.0f), 1);
    EXPECT_EQ(DisplayLevelRows(0.75f), 1);

    // One column of 26 rows, grey y x 9, at zoom 0.2 (boxes of five rows) from level 4; every other row
    // holds a mark that must never be read.
    CImage composite(1, 26);
    for (int32_t y = 0; y < 26; ++y)
        Px(composite, 0, y) = y % 4 == 0 ? CPixel::Pack(255, 9u * y, 9u * y, 9u * y) : 0xFFFFFFFFu;
    const auto grey = [](uint32_t v) { return CPixel::Pack(255, v, v, v); };
    // Boxes [0, 5) [5, 10) [10, 15) [15, 20) [20, 25) [25, 26): rows 0, 4 | 8 | 12 | 16 | 20, 24 | cut: 24.
    const uint32_t down[6] = { grey(18), grey(72), grey(108), grey(144), grey(198), grey(216) };
    // Mirrored: boxes [21, 26) [16, 21) [11, 16) [6, 11) [1, 6) [0, 1): rows 24 | 16, 20 | 12 | 8 | 4 | 0.
    const uint32_t up[6] = { grey(216), grey(162), grey(108), grey(72), grey(36), grey(0) };
    for (int flipV = 0; flipV < 2; ++flipV) {
        CImage dest(1, 6);
        FillImage(dest, kSentinel);
        CanvasDisplaySource s = SourceFor(composite, { 0, 0, 1, 6 }, 0.2f);
        s.view.flipV = flipV;
        s.levelRows = 4;
        ASSERT_EQ(DrawDisplayAxisAligned(s, { 0, 0, 1, 6 }, &dest), kResultOK);
        for (int32_t y = 0; y < 6; ++y)
            EXPECT_EQ(Px(dest, 0, y), flipV ? up[y] : down[y]) << "flip " << flipV << " row " << y;
    }
}

TEST(CanvasDisplayDraw, BilinearZoomInBlendsAndRepeatsTheLastColumn)
{
    // 2 x 1 composite black then white at zoom 2: positions 0, 0.5, 1.0, 1.5 in canvas pixels.
    CImage composite(2, 1);
    Px(composite, 0, 0) = 0xFF000000;
    Px(composite, 1, 0) = 0xFFFFFFFF;
    CImage dest(4, 2);
    CanvasDisplaySource s = SourceFor(composite, { 0, 0, 4, 2 }, 2.0f);
    ASSERT_EQ(DrawDisplayAxisAligned(s, { 0, 0, 4, 2 }, &dest), kResultOK);
    // Weight 0, 128 (smoothstep of one half), then 255 from position 1 on: past the last pair the
    // last column repeats at weight 255.
    auto grey = [](uint32_t w) { return CPixel::LerpChannel(0, 255, w); };
    const uint32_t expected[4] = { 0xFF000000, CPixel::Pack(255, grey(128), grey(128), grey(128)),
        CPixel::Pack(255, grey(255), grey(255), grey(255)), CPixel::Pack(255, grey(255), grey(255), grey(255)) };
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(Px(dest, x, 0), expected[x]) << x;
        EXPECT_EQ(Px(dest, x, 1), expected[x]) << "one row: " << x;
    }
    // Mirrored, the white column comes first.
    s.view.flipH = 1;
    ASSERT_EQ(DrawDisplayAxisAligned(s, { 0, 0, 4, 2 }, &dest), kResultOK);
    EXPECT_EQ(Px(dest, 0, 0), expected[3]);
    EXPECT_EQ(Px(dest, 3, 0), expected[0]);
}

TEST(CanvasDisplayDraw, BackgroundTextureTintsTheColourFromTheImageOrigin)
{
    // Texels: alpha 0, alpha 255 with channel 127, alpha 128 with channel 127.
    CImage texture(3, 1);
    Px(texture, 0, 0) = 0x00000000;
    Px(texture, 1, 0) = 0xFF7F7F7F;
    Px(texture, 2, 0) = 0x807F7F7F;
    CImage composite(1, 1);
    CImage dest(6, 1);
    CanvasDisplaySource s = SourceFor(composite, { 100, 100, 101, 101 }, 1.0f);
    s.backgroundColour = 0x00C8C8C8; // 200
    s.backgroundTexture = &texture;
    // Local pixel x lies at image pixel x + 1.
    dest.SetOrigin({ 1, 0 });
    ASSERT_EQ(DrawDisplayBackground(s, { -1, 0, 5, 1 }, &dest), kResultOK);
    dest.SetOrigin({ 0, 0 });
    // m = (200 x 128) >> 8 = 100; alpha 128: 200 + ((100 - 200) x 128 >> 8) = 150.
    const uint32_t expected[3] = { 0xFFC8C8C8, 0xFF646464, 0xFF969696 };
    for (int32_t x = 0; x < 6; ++x)
        EXPECT_EQ(Px(dest, x, 0), expected[x % 3]) << x;
}

TEST(CanvasDisplayDraw, ShadowDarkensOnlyOutsideThePainting)
{
    CImage composite(40, 40);
    PaintRamp(composite);
    const vCRect view { 10, 10, 50, 50 };
    const vCRect shadowRect = ShadowRectFor(view, 0.0f, { 2, 2 }, 4.0f);
    std::vector<uint32_t> h(static_cast<size_t>(shadowRect.Width()));
    std::vector<uint32_t> v(static_cast<size_t>(shadowRect.Height()));
    BuildShadowProfile(h.data(), shadowRect.Width(), 4.0f, 65536);
    BuildShadowProfile(v.data(), shadowRect.Height(), 4.0f, 0x60u * 257u);
    CImage dest(80, 80);
    CanvasDisplaySource s = SourceFor(composite, view, 1.0f);
    s.shadowRect = shadowRect;
    s.shadowH = h.data();
    s.shadowHCount = static_cast<int32_t>(h.size());
    s.shadowV = v.data();
    s.shadowVCount = static_cast<int32_t>(v.size());
    ASSERT_EQ(DrawDisplayAxisAligned(s, { 0, 0, 80, 80 }, &dest), kResultOK);
    // Inside: the painting, untouched by the shadow.
    EXPECT_EQ(Px(dest, 10, 10), Px(composite, 0, 0));
    EXPECT_EQ(Px(dest, 49, 30), Px(composite, 39, 20));
    // Right of the painting, mid height: the vertical profile is full (0x60 x 257), the horizontal one
    // falls off: alpha = (h x v) >> 24.
    for (int32_t x : { 50, 53, 57 }) {
        const uint32_t alpha
            = static_cast<uint32_t>((uint64_t { h[static_cast<size_t>(x - shadowRect.left)] } * (0x60u * 257u)) >> 24);
        uint32_t expected = kBackground | 0xFF000000u;
        CPixel::MixColour(expected, alpha, 0x60000000);
        EXPECT_EQ(Px(dest, x, 30), expected) << x;
    }
    EXPECT_NE(Px(dest, 50, 30), kBackground | 0xFF000000u);
    EXPECT_LT(CPixel::R(Px(dest, 50, 30)), CPixel::R(Px(dest, 57, 30))) << "the shadow fades outward";
    // Far away and on the side away from the offset: the plain background.
    EXPECT_EQ(Px(dest, 70, 70), kBackground | 0xFF000000u);
    EXPECT_EQ(Px(dest, 0, 0), kBackground | 0xFF000000u);
}

TEST(CanvasDisplayDraw, HalfTurnMatchesTheMirroredCopy)
{
    CImage composite(6, 4);
    PaintRamp(composite);
    const vCRect view { 2, 3, 8, 7 };
    for (float zoomTurn : { 0.5f }) {
        CImage turned(12, 10);
        CImage mirrored(12, 10);
        CanvasDisplaySource s = SourceFor(composite, view, 1.0f);
        s.view.rotation = zoomTurn;
        ASSERT_EQ(DrawDisplayRect(s, { 0, 0, 12, 10 }, &turned), kResultOK);
        s.view.rotation = 0.0f;
        s.view.flipH = 1;
        s.view.flipV = 1;
        ASSERT_EQ(DrawDisplayRect(s, { 0, 0, 12, 10 }, &mirrored), kResultOK);
        for (int32_t y = view.top; y < view.bottom; ++y)
            for (int32_t x = view.left; x < view.right; ++x)
                ASSERT_EQ(Px(turned, x, y), Px(mirrored, x, y)) << x << "," << y;
        // Outside the painting the rotated routine shows the background too.
        EXPECT_EQ(Px(turned, 0, 0), kBackground | 0xFF000000u);
        EXPECT_EQ(Px(turned, 11, 9), kBackground | 0xFF000000u);
    }
}

TEST(CanvasDisplayDraw, QuarterTurnOfASquareLandsOnPixels)
{
    CImage composite(4, 4);
    PaintRamp(composite);
    CImage dest(4, 4);
    CanvasDisplaySource s = SourceFor(composite, { 0, 0, 4, 4 }, 1.0f);
    s.view.rotation = 0.25f;
    ASSERT_EQ(DrawDisplayRect(s, { 0, 0, 4, 4 }, &dest), kResultOK);
    // Turned a quarter clockwise on screen (y down): canvas (x, y) shows at view (3 - y, x).
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(Px(dest, 3 - y, x), Px(composite, x, y)) << x << "," << y;
}

TEST(CanvasDisplayDraw, RotatedTransparencyShowsTheBackgroundThroughThePainting)
{
    CImage composite(4, 4);
    FillImage(composite, 0x00FFFFFF);
    Px(composite, 1, 1) = 0x80FFFFFF;
    CImage dest(4, 4);
    CanvasDisplaySource s = SourceFor(composite, { 0, 0, 4, 4 }, 1.0f);
    s.view.rotation = 0.5f;
    ASSERT_EQ(DrawDisplayRect(s, { 0, 0, 4, 4 }, &dest), kResultOK);
    EXPECT_EQ(Px(dest, 0, 0), kBackground | 0xFF000000u);
    uint32_t expected = kBackground | 0xFF000000u;
    CPixel::MixColour(expected, 0x80, 0x80FFFFFF);
    EXPECT_EQ(Px(dest, 2, 2), expected);
}

TEST(CanvasDisplayDraw, RotatedZoomOutAveragesByAlpha)
{
    // A 4 x 4 composite at zoom 0.5 and half a turn: each view pixel averages a 2 x 2 block.
    CImage composite(4, 4);
    FillImage(composite, 0xFF000000);
    Px(composite, 0, 0) = 0xFFFFFFFF;
    Px(composite, 1, 0) = 0x00FFFFFF; // transparent: no weight in the colour
    CImage dest(2, 2);
    CanvasDisplaySource s = SourceFor(composite, { 0, 0, 2, 2 }, 0.5f);
    s.view.rotation = 0.5f;
    ASSERT_EQ(DrawDisplayRect(s, { 0, 0, 2, 2 }, &dest), kResultOK);
    // The top-left block lands bottom right: colour (255 + 0 + 0) / 3, alpha 765 / 4 = 191, over the
    // background.
    uint32_t expected = kBackground | 0xFF000000u;
    CPixel::MixColour(expected, 191, CPixel::Pack(191, 85, 85, 85));
    EXPECT_EQ(Px(dest, 1, 1), expected);
    EXPECT_EQ(Px(dest, 0, 0), 0xFF000000u);
}

TEST(CanvasDisplayDraw, HiddenDrawsOnlyTheBackgroundAndNoCompositeDrawsNothing)
{
    CImage composite(4, 4);
    PaintRamp(composite);
    CImage dest(4, 4);
    FillImage(dest, kSentinel);
    CanvasDisplaySource s = SourceFor(composite, { 0, 0, 4, 4 }, 1.0f);
    s.hidden = 1;
    ASSERT_EQ(DrawDisplayRect(s, { 0, 0, 4, 4 }, &dest), kResultOK);
    EXPECT_EQ(Px(dest, 1, 1), kBackground | 0xFF000000u);

    FillImage(dest, kSentinel);
    s.composite = nullptr;
    EXPECT_EQ(DrawDisplayRect(s, { 0, 0, 4, 4 }, &dest), kResultOK);
    EXPECT_EQ(Px(dest, 1, 1), kSentinel);
}

TEST(CanvasDisplayDraw, RectanglesOutsideTheImageAreCut)
{
    CImage composite(4, 4);
    PaintRamp(composite);
    CImage dest(4, 4);
    FillImage(dest, kSentinel);
    CanvasDisplaySource s = SourceFor(composite, { 0, 0, 4, 4 }, 2.0f);
    EXPECT_EQ(DrawDisplayRect(s, { -10, -10, 2, 20 }, &dest), kResultOK);
    EXPECT_NE(Px(dest, 1, 3), kSentinel);
    EXPECT_EQ(Px(dest, 2, 0), kSentinel);
    s.view.rotation = 0.3f;
    EXPECT_EQ(DrawDisplayRect(s, { 50, 50, 60, 60 }, &dest), kResultOK);
}

} // namespace
