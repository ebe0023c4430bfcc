/*
 * Draws into tiny images through CDrawContext and reads single pixels back to check blending,
 * clipping and coverage. Each context is built on a shared image that the test keeps, so results
 * are read from that image with no step to fetch them. Settings stay in the context until changed
 * or restored, which is why the tests bracket temporary ones with SaveState and RestoreState. The
 * same class also draws into an 8-bit image, where only coverage is kept.
 */
#include <ui/views/CDrawContext.h>

#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>

#include <tests/support/ImagePixels.h>

#include <gtest/gtest.h>

namespace {

ViewImage Filled(int32_t width, int32_t height, uint32_t colour)
{
    ViewImage image = AdoptViewImage(PXNew<CImage>(width, height));
    CImNav nav(image.get());
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            nav.PixelRow(y)[x] = colour;
    return image;
}

// The height is the byte count divided by the width, so the bytes must fill whole rows and the
// width must not be zero. Four bytes at width 2 make a 2 x 2 mask, and byte 3 lands in row 1,
// column 1.
std::shared_ptr<CImage8> Mask(std::initializer_list<uint8_t> bytes, int32_t width)
{
    // Memory from PXNew has to go back through PXDelete, so the shared pointer carries its own
    // deleter.
    auto mask = std::shared_ptr<CImage8>(
        PXNew<CImage8>(width, static_cast<int32_t>(bytes.size()) / width), [](CImage8* m) { PXDelete(m); });
    CImNav8 nav(mask.get());
    int32_t i = 0;
    for (uint8_t b : bytes) {
        nav.PixelRow(i / width)[i % width] = b;
        ++i;
    }
    return mask;
}

} // namespace

TEST(DrawContext, DrawsIntoTheSharedPixelsWithBlendAndAlpha)
{
    ViewImage image = Filled(4, 2, 0xFFFFFFFFu);
    // Kept only to compare addresses at the end; it is never read through.
    const uint32_t* before = CImNav(image.get()).PixelRow(0);
    CDrawContext context(image);
    struct Case {
        const char* what;
        DrawBlend blend;
        float alpha;
        uint32_t colour;
        uint32_t expected; // over opaque white
    };
    const Case cases[] = {
        { "normal", DrawBlend::Normal, 1.0f, 0xFF102030u, 0xFF102030u },
        { "half alpha", DrawBlend::Normal, 0.5f, 0xFF000000u, 0xFF7F7F7Fu }, // black at alpha 128 over white
        { "multiply", DrawBlend::Multiply, 1.0f, 0xFF804020u, 0xFF804020u }, // times white: unchanged
        { "clear", DrawBlend::Normal, 1.0f, 0x00000000u, 0xFFFFFFFFu },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from white again, since the expected values hold only over that
        // colour.
        CImNav(image.get()).PixelRow(0)[0] = 0xFFFFFFFFu;
        context.SaveState();
        context.SetBlend(c.blend);
        context.SetGlobalAlpha(c.alpha);
        context.SetFillColour(c.colour);
        context.FillRect(MakeRect(0, 0, 1, 1));
        context.RestoreState();
        EXPECT_EQ(At32(*image, 0, 0), c.expected);
    }
    // Multiply of two colours: each channel c1 c2 / 255.
    CImNav(image.get()).PixelRow(0)[1] = 0xFF808080u;
    context.SetBlend(DrawBlend::Multiply);
    context.SetFillColour(0xFFFF4000u);
    context.FillRect(MakeRect(1, 0, 1, 1));
    // Red is 255 x 128 / 255 = 128 (80), green 64 x 128 / 255 = 32 (20), and blue is 0.
    EXPECT_EQ(At32(*image, 1, 0), 0xFF802000u);
    EXPECT_EQ(CImNav(image.get()).PixelRow(0), before); // the same pixels, never a copy
}

TEST(DrawContext, ClipToMaskWeightsAndRestoreLiftsIt)
{
    ViewImage image = Filled(4, 2, 0xFF000000u);
    CDrawContext context(image);
    // Set before SaveState, so white is still the fill colour after RestoreState.
    context.SetFillColour(0xFFFFFFFFu);
    context.SaveState();
    // The mask of 2 x 1 is stretched over 4 x 2, so each byte governs two columns. Columns 1 and
    // 2, read below, lie on either side of the border.
    context.ClipToMask(MakeRect(0, 0, 4, 2), Mask({ 255, 0 }, 2)); // left half drawn, right not
    context.FillRect(MakeRect(-5, -5, 20, 20));
    EXPECT_EQ(At32(*image, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(At32(*image, 2, 1), 0xFF000000u);
    // Without this the mask would still block the right half, and the next fill could not reach
    // the pixel at 3,0.
    context.RestoreState();
    context.ClipToMask(MakeRect(2, 0, 2, 1), nullptr); // a rectangle alone
    context.FillRect(MakeRect(0, 0, 4, 2));
    EXPECT_EQ(At32(*image, 3, 0), 0xFFFFFFFFu);
    EXPECT_EQ(At32(*image, 3, 1), 0xFF000000u);
}

TEST(DrawContext, AlphaOnlyContextTakesAnImagesCoverage)
{
    // The alpha of an image, as a hit test's mask is made: draw it into a cleared 8-bit context.
    ViewImage picture = Filled(2, 2, 0x00000000u);
    {
        CImNav nav(picture.get());
        // Alpha 80 differs from the colour bytes 40, so reading 80 back proves that the alpha was
        // taken and not a colour channel.
        nav.PixelRow(0)[1] = 0x80404040u;
        nav.PixelRow(1)[0] = 0xFFFFFFFFu;
    }
    auto alpha = Mask({ 0, 0, 0, 0 }, 2);
    CDrawContext context(alpha);
    EXPECT_TRUE(context.IsAlphaOnly());
    context.DrawImage(MakeRect(0, 0, 2, 2), *picture);
    CImNav8 nav(alpha.get());
    EXPECT_EQ(nav.PixelRow(0)[0], 0);
    EXPECT_EQ(nav.PixelRow(0)[1], 0x80);
    EXPECT_EQ(nav.PixelRow(1)[0], 0xFF);
}
