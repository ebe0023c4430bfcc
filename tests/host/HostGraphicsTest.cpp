#include <host/HostGraphics.h>
#include <host/HostPNG.h>

#include <gtest/gtest.h>
#include <tests/support/TempDir.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using host::BlendMode;
using host::Color;
using host::GraphicsContext;
using host::ImageData;
using host::PixelFormat;
using host::Rect;

namespace {

uint32_t Channel(uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

// A small premultiplied bitmap with its context.
struct Bitmap {
    int width;
    int height;
    std::vector<uint32_t> pixels;
    std::unique_ptr<GraphicsContext> gc;

    Bitmap(int w, int h, uint32_t fill = 0)
        : width(w)
        , height(h)
        , pixels(static_cast<size_t>(w) * h, fill)
        , gc(GraphicsContext::ForPixels(pixels.data(), w, h, w * 4, PixelFormat::Premultiplied32))
    {
    }
    uint32_t At(int x, int y)
    {
        gc->Flush();
        return pixels[static_cast<size_t>(y) * width + x];
    }
};

// Every channel of a within tolerance of b.
::testing::AssertionResult Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>(Channel(a, shift)) - static_cast<int>(Channel(b, shift))) > tolerance) {
            char text[40];
            std::snprintf(text, sizeof text, "0x%08X vs 0x%08X", a, b);
            return ::testing::AssertionFailure() << text;
        }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(HostGraphics, PremultiplyRoundTripsWithinStatedError)
{
    // Every (alpha, colour) pair: straight -> premultiplied -> straight comes back within
    // ceil(127.5 / a), and a valid premultiplied pixel survives the other way round unchanged.
    for (uint32_t a = 0; a < 256; ++a) {
        int bound = a == 0 ? 0 : static_cast<int>(std::ceil(127.5 / a));
        for (uint32_t c = 0; c < 256; ++c) {
            uint32_t straight = a << 24 | c << 16 | c << 8 | (255 - c);
            uint32_t premul = host::PremultiplyPixel(straight);
            ASSERT_EQ(Channel(premul, 24), a);
            ASSERT_EQ(Channel(premul, 16), (c * a + 127) / 255) << "a " << a << " c " << c;
            uint32_t back = host::UnpremultiplyPixel(premul);
            if (a == 0) {
                ASSERT_EQ(back, 0u);
            } else {
                ASSERT_TRUE(Near(back, straight, bound)) << "a " << a << " c " << c;
            }
            if (c <= a) {
                uint32_t valid = a << 24 | c << 16 | c << 8 | c;
                ASSERT_EQ(host::PremultiplyPixel(host::UnpremultiplyPixel(valid)), valid) << "a " << a << " c " << c;
            }
        }
    }
    // The buffer forms convert in place.
    uint32_t row[3] = { 0x80FF0000u, 0xFF123456u, 0x00FFFFFFu };
    host::PremultiplyPixels(row, row, 3);
    EXPECT_EQ(row[0], 0x80800000u);
    EXPECT_EQ(row[1], 0xFF123456u);
    EXPECT_EQ(row[2], 0u);
    host::UnpremultiplyPixels(row, row, 3);
    EXPECT_EQ(row[0], 0x80FF0000u);
}

TEST(HostGraphics, RefusesContextsItCannotDrawInto)
{
    std::vector<uint32_t> pixels(16);
    struct Case {
        void* pixels;
        int width, height, rowBytes;
        PixelFormat format;
    };
    const Case cases[] = {
        { pixels.data(), 4, 4, 16, PixelFormat::Straight32 }, // straight pixels are converted by their owner
        { pixels.data(), 4, 4, 16, PixelFormat::Gray8 }, { nullptr, 4, 4, 16, PixelFormat::Premultiplied32 },
        { pixels.data(), 0, 4, 16, PixelFormat::Premultiplied32 },
        { pixels.data(), 4, 4, 12, PixelFormat::Premultiplied32 }, // row too short
        { pixels.data(), 3, 4, 3, PixelFormat::Alpha8 }, // stride not a multiple of 4
        { reinterpret_cast<uint8_t*>(pixels.data()) + 1, 3, 4, 4, PixelFormat::Alpha8 }, // misaligned
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(GraphicsContext::ForPixels(c.pixels, c.width, c.height, c.rowBytes, c.format, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    EXPECT_NE(GraphicsContext::ForPixels(pixels.data(), 4, 4, 16, PixelFormat::Alpha8), nullptr);
}

TEST(HostGraphics, FillsBlendAndClipToRectangles)
{
    Bitmap b(8, 8, 0xFF0000FFu); // opaque blue
    b.gc->SetFillColor({ 1, 0, 0, 0.5f });
    b.gc->FillRect({ 0, 0, 4, 8 });
    EXPECT_TRUE(Near(b.At(1, 1), 0xFF80007Fu, 1)); // half red over blue
    b.gc->SetBlendMode(BlendMode::Copy);
    b.gc->FillRect({ 4, 0, 2, 8 });
    EXPECT_TRUE(Near(b.At(4, 1), 0x80800000u, 1)); // copied: half-transparent red, premultiplied
    EXPECT_EQ(b.At(6, 1), 0xFF0000FFu); // copy touches only the rectangle
    b.gc->SetBlendMode(BlendMode::SourceOver);

    // Save, clip, transform; restore brings the whole state back.
    b.gc->Save();
    b.gc->ClipToRect({ 0, 0, 8, 2 });
    b.gc->Translate(6, 0);
    b.gc->SetFillColor({ 0, 1, 0, 1 });
    b.gc->FillRect({ 0, 0, 2, 8 });
    b.gc->Restore();
    EXPECT_EQ(b.At(7, 1), 0xFF00FF00u);
    EXPECT_EQ(b.At(7, 2), 0xFF0000FFu); // outside the clip
    EXPECT_EQ(b.gc->SaveDepth(), 0);
    b.gc->FillRect({ 7, 7, 1, 1 }); // the fill colour came back too: half red
    EXPECT_TRUE(Near(b.At(7, 7), 0xFF80007Fu, 1));
    b.gc->Restore(); // unmatched: nothing happens

    b.gc->SetAlpha(0.5f);
    b.gc->SetFillColor({ 1, 1, 1, 1 });
    b.gc->FillRect({ 6, 4, 1, 1 });
    EXPECT_TRUE(Near(b.At(6, 4), 0xFF7F7FFFu, 1));
    b.gc->ClearRect({ 6, 5, 1, 1 });
    EXPECT_EQ(b.At(6, 5), 0u);
}

TEST(HostGraphics, TransformsComposeInDrawingOrder)
{
    Bitmap b(8, 8);
    b.gc->Translate(4, 4);
    b.gc->Scale(2, 2);
    b.gc->Rotate(static_cast<float>(M_PI / 2)); // a quarter turn: x toward y
    host::Point p = b.gc->Transform().Apply({ 1, 0 });
    EXPECT_NEAR(p.x, 4, 1e-5);
    EXPECT_NEAR(p.y, 6, 1e-5);
    b.gc->SetFillColor({ 1, 1, 1, 1 });
    b.gc->FillRect({ 0, 0, 1, 1 }); // lands on x 2..4, y 4..6
    EXPECT_EQ(b.At(2, 4), 0xFFFFFFFFu);
    EXPECT_EQ(b.At(3, 5), 0xFFFFFFFFu);
    EXPECT_EQ(b.At(4, 4), 0u);
    EXPECT_EQ(b.At(2, 6), 0u);
}

TEST(HostGraphics, DrawsImagesOfEveryLayoutScaledAndFlipped)
{
    // A 2 x 2 image: top row red, green; bottom row blue, white (straight, half alpha in one pixel).
    const uint32_t straight[4] = { 0xFFFF0000u, 0xFF00FF00u, 0x800000FFu, 0xFFFFFFFFu };
    {
        Bitmap b(4, 4);
        b.gc->DrawImage({ straight, 2, 2, 8, PixelFormat::Straight32 }, { 0, 0, 4, 4 });
        EXPECT_EQ(b.At(0, 0), 0xFFFF0000u);
        EXPECT_EQ(b.At(1, 1), 0xFFFF0000u); // nearest: each pixel became 2 x 2
        EXPECT_EQ(b.At(3, 0), 0xFF00FF00u);
        EXPECT_EQ(b.At(0, 3), 0x80000080u); // premultiplied on the way
        EXPECT_EQ(b.At(3, 3), 0xFFFFFFFFu);
        EXPECT_EQ(straight[2], 0x800000FFu); // the caller's pixels are untouched
    }
    {
        // Rows laid bottom up land the first row at the bottom, as a flipped drawing layer expects.
        Bitmap b(2, 2);
        uint32_t premul[4] = { 0xFFFF0000u, 0xFF00FF00u, 0x80000080u, 0xFFFFFFFFu };
        b.gc->DrawImage({ premul, 2, 2, 8, PixelFormat::Premultiplied32 }, { 0, 0, 2, 2 }, host::ImageFilter::Nearest,
            host::ImageRows::BottomUp);
        EXPECT_EQ(b.At(0, 1), 0xFFFF0000u);
        EXPECT_EQ(b.At(0, 0), 0x80000080u);
        // The engine's way: flip the context and draw bottom up: the image stands upright again.
        Bitmap c(2, 2);
        c.gc->Translate(0, 2);
        c.gc->Scale(1, -1);
        c.gc->DrawImage({ premul, 2, 2, 8, PixelFormat::Premultiplied32 }, { 0, 0, 2, 2 }, host::ImageFilter::Nearest,
            host::ImageRows::BottomUp);
        EXPECT_EQ(c.At(0, 0), 0xFFFF0000u);
        EXPECT_EQ(c.At(1, 1), 0xFFFFFFFFu);
    }
    {
        // 8-bit images with packed rows of odd width (copied, since the drawing library wants 4-byte
        // strides): grey draws opaque, coverage draws the fill colour.
        const uint8_t grey[6] = { 0, 128, 255, 10, 20, 30 };
        Bitmap b(3, 2);
        b.gc->DrawImage({ grey, 3, 2, 3, PixelFormat::Gray8 }, { 0, 0, 3, 2 });
        EXPECT_EQ(b.At(1, 0), 0xFF808080u);
        EXPECT_EQ(b.At(2, 1), 0xFF1E1E1Eu);
        b.gc->SetFillColor({ 1, 0, 0, 1 });
        b.gc->SetBlendMode(BlendMode::Copy);
        b.gc->DrawImage({ grey, 3, 2, 3, PixelFormat::Alpha8 }, { 0, 0, 3, 2 });
        EXPECT_EQ(b.At(0, 0), 0u);
        EXPECT_EQ(b.At(1, 0), 0x80800000u);
        EXPECT_EQ(b.At(2, 0), 0xFFFF0000u);
    }
    {
        // Bilinear scaling blends neighbours; bad images draw nothing.
        Bitmap b(4, 1);
        const uint32_t two[2] = { 0xFF000000u, 0xFFFFFFFFu };
        b.gc->DrawImage({ two, 2, 1, 8, PixelFormat::Premultiplied32 }, { 0, 0, 4, 1 }, host::ImageFilter::Bilinear);
        EXPECT_EQ(b.At(0, 0), 0xFF000000u); // the edge pixel is padded, not faded
        EXPECT_TRUE(Near(b.At(1, 0), 0xFF404040u, 2));
        EXPECT_TRUE(Near(b.At(2, 0), 0xFFBFBFBFu, 2));
        Bitmap c(2, 1);
        c.gc->DrawImage({ nullptr, 2, 1, 8, PixelFormat::Premultiplied32 }, { 0, 0, 2, 1 });
        c.gc->DrawImage({ two, 2, 1, 4, PixelFormat::Premultiplied32 }, { 0, 0, 2, 1 }); // row too short
        c.gc->DrawImage({ two, 2, 1, 8, PixelFormat::Premultiplied32 }, { 0, 0, 0, 1 }); // empty destination
        EXPECT_EQ(c.At(0, 0), 0u);
        EXPECT_EQ(c.At(1, 0), 0u);
    }
}

TEST(HostGraphics, MaskClipsScaleCoverageAndNest)
{
    // A mask at 1:1 gives its coverage exactly: 0, 64, 128, 255 of white over black.
    const uint8_t ramp[4] = { 0, 64, 128, 255 };
    Bitmap b(4, 2, 0xFF000000u);
    b.gc->Save();
    b.gc->ClipToMask({ 0, 0, 4, 1 }, { ramp, 4, 1, 4, PixelFormat::Alpha8 });
    b.gc->SetFillColor({ 1, 1, 1, 1 });
    b.gc->FillRect({ 0, 0, 4, 2 });
    b.gc->Restore();
    EXPECT_EQ(b.At(0, 0), 0xFF000000u);
    EXPECT_TRUE(Near(b.At(1, 0), 0xFF404040u, 1));
    EXPECT_TRUE(Near(b.At(2, 0), 0xFF808080u, 1));
    EXPECT_EQ(b.At(3, 0), 0xFFFFFFFFu);
    EXPECT_EQ(b.At(3, 1), 0xFF000000u); // below the mask's rectangle
    // After Restore the mask is gone.
    b.gc->SetFillColor({ 1, 0, 0, 1 });
    b.gc->FillRect({ 0, 0, 1, 1 });
    EXPECT_EQ(b.At(0, 0), 0xFFFF0000u);

    // A second mask multiplies with the first; copy under a mask blends by the coverage, only inside
    // the shape; outside the mask's rectangle nothing is drawn.
    const uint8_t half[1] = { 128 };
    Bitmap c(4, 1, 0xFF0000FFu);
    c.gc->ClipToMask({ 0, 0, 2, 1 }, { half, 1, 1, 4, PixelFormat::Gray8 }); // one sample stretched
    c.gc->ClipToMask({ 0, 0, 4, 1 }, { half, 1, 1, 4, PixelFormat::Alpha8 });
    c.gc->SetBlendMode(BlendMode::Copy);
    c.gc->SetFillColor({ 1, 0, 0, 1 });
    c.gc->FillRect({ 1, 0, 3, 1 });
    EXPECT_EQ(c.At(0, 0), 0xFF0000FFu); // outside the shape
    EXPECT_TRUE(Near(c.At(1, 0), 0xFF4000BFu, 2)); // a quarter red
    EXPECT_EQ(c.At(2, 0), 0xFF0000FFu); // outside the first mask's rectangle

    // An unreadable mask clips everything away.
    Bitmap d(2, 1);
    d.gc->ClipToMask({ 0, 0, 2, 1 }, { nullptr, 1, 1, 4, PixelFormat::Alpha8 });
    d.gc->SetFillColor({ 1, 1, 1, 1 });
    d.gc->FillRect({ 0, 0, 2, 1 });
    EXPECT_EQ(d.At(0, 0), 0u);
}

TEST(HostGraphics, LayersPutDownTheirContentOnceAtTheirAlpha)
{
    Bitmap b(2, 1, 0xFF000000u);
    b.gc->BeginLayer();
    b.gc->SetFillColor({ 1, 1, 1, 1 });
    b.gc->FillRect({ 0, 0, 2, 1 });
    b.gc->SetFillColor({ 1, 0, 0, 1 });
    b.gc->FillRect({ 1, 0, 1, 1 }); // overlapping: inside the layer red replaces white
    b.gc->Save(); // left open: EndLayer unwinds it
    b.gc->EndLayer(0.5f);
    EXPECT_EQ(b.gc->SaveDepth(), 0);
    EXPECT_TRUE(Near(b.At(0, 0), 0xFF808080u, 1));
    EXPECT_TRUE(Near(b.At(1, 0), 0xFF800000u, 1));
    b.gc->EndLayer(1); // none open: nothing happens
}

TEST(HostGraphics, WritesPNGFilesAndRefusesBadOnes)
{
    std::vector<uint32_t> pixels { 0xFFFF0000u, 0x80000080u };
    TempDir dir;
    std::string error;
    EXPECT_FALSE(host::WritePremultipliedPNG(dir.File("missing/x.png"), pixels.data(), 2, 1, 8, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(host::WritePremultipliedPNG(dir.File("short.png"), pixels.data(), 2, 1, 4)); // row too short
    ASSERT_TRUE(host::WritePremultipliedPNG(dir.File("ok.png"), pixels.data(), 2, 1, 8, &error)) << error;
    std::string bytes = ReadWholeFile(dir.File("ok.png"));
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");

    // Rows with padding between them; the file holds the pixels unpremultiplied (alpha 0 as 0).
    struct Target final : host::DecodeTarget {
        uint8_t* PrepareRows(int32_t width, int32_t height, int32_t* rowBytes) override
        {
            pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
            *rowBytes = width * 4;
            return reinterpret_cast<uint8_t*>(pixels.data());
        }
        std::vector<uint32_t> pixels;
    };
    const std::vector<uint32_t> padded { 0xFFFF0000u, 0x80000080u, 0xDEADBEEFu, 0x00000000u, 0x40102030u, 0 };
    ASSERT_TRUE(host::WritePremultipliedPNG(dir.File("padded.png"), padded.data(), 2, 2, 12, &error)) << error;
    bytes = ReadWholeFile(dir.File("padded.png"));
    Target decoded;
    ASSERT_EQ(host::DecodePNG(
                  reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), host::CodecPixels::ARGB32, 16, decoded),
        host::CodecError::None);
    const std::vector<uint32_t> expected { 0xFFFF0000u, 0x800000FFu, 0x00000000u, 0x404080BFu };
    EXPECT_EQ(decoded.pixels, expected);
}

TEST(HostGraphics, StraightPicturesOfOneSizeDrawnInTurnEachShowTheirOwnPixels)
{
    // The context converts straight-alpha pictures into one kept surface; a second picture of the same
    // size, and the first one changed, must not show what was converted before.
    Bitmap bitmap(4, 2);
    std::vector<uint32_t> first(4, 0xFFFF0000u), second(4, 0x800000FFu);
    ImageData a { first.data(), 4, 1, 16, PixelFormat::Straight32 };
    ImageData b { second.data(), 4, 1, 16, PixelFormat::Straight32 };
    bitmap.gc->SetBlendMode(BlendMode::Copy);
    bitmap.gc->DrawImage(a, { 0, 0, 4, 1 });
    bitmap.gc->DrawImage(b, { 0, 1, 4, 1 });
    EXPECT_EQ(bitmap.At(2, 0), 0xFFFF0000u);
    EXPECT_TRUE(Near(bitmap.At(2, 1), 0x80000080u, 1));
    first[2] = 0xFF00FF00u;
    bitmap.gc->DrawImage(a, { 0, 0, 4, 1 });
    EXPECT_EQ(bitmap.At(2, 0), 0xFF00FF00u);
    EXPECT_EQ(bitmap.At(1, 0), 0xFFFF0000u);
}

TEST(HostGraphics, DeferredBlackGivesThePixelsOfAFillFirst)
{
    // Every drawing after ClearToOpaqueBlack must leave the pixels a black fill followed by the same
    // drawing leaves, whether it copies over the black (1:1 images reaching exactly the black area, an
    // opaque fill) or writes the black first (everything else). Outside the area nothing may change:
    // both bitmaps start with a pattern there.
    constexpr int kW = 16, kH = 12;
    const Rect area { 2, 1, 10, 8 };
    // Premultiplied pixels of every kind: opaque, translucent, transparent, and colour above alpha.
    auto picture = [](int w, int h) {
        std::vector<uint32_t> p(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t a = (x + y) % 4 == 0 ? 255u : (x * 37u + y * 91u) % 256u;
                uint32_t c = (x * 53u + y * 17u) % (a + 1);
                p[static_cast<size_t>(y) * w + x] = a << 24 | c << 16 | (a - c) << 8 | (c / 2);
            }
        p[3] = 0x40FF8000u; // colour above alpha
        return p;
    };
    const std::vector<uint32_t> fits = picture(10, 8), whole = picture(kW, kH), small = picture(5, 4);
    std::vector<uint8_t> grey(10 * 8);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<uint8_t>(i * 29);
    const uint8_t ramp[4] = { 0, 90, 200, 255 };
    const ImageData premul { fits.data(), 10, 8, 40, PixelFormat::Premultiplied32 };
    const ImageData straight { fits.data(), 10, 8, 40, PixelFormat::Straight32 };
    const ImageData large { whole.data(), kW, kH, kW * 4, PixelFormat::Premultiplied32 };

    struct Case {
        const char* name;
        std::function<void(GraphicsContext&)> draw;
    };
    const Case cases[] = {
        { "premultiplied 1:1", [&](GraphicsContext& gc) { gc.DrawImage(premul, area); } },
        { "straight 1:1", [&](GraphicsContext& gc) { gc.DrawImage(straight, area); } },
        { "grey 1:1",
            [&](GraphicsContext& gc) {
                gc.DrawImage({ grey.data(), 10, 8, 10, PixelFormat::Gray8 }, area);
            } },
        { "coverage 1:1",
            [&](GraphicsContext& gc) {
                gc.SetFillColor({ 1, 0.5f, 0, 0.75f });
                gc.DrawImage({ grey.data(), 10, 8, 10, PixelFormat::Alpha8 }, area);
            } },
        { "flipped context, rows bottom up (the engine's way)",
            [&](GraphicsContext& gc) {
                gc.Translate(0, kH);
                gc.Scale(1, -1);
                gc.DrawImage(premul, { 2, 3, 10, 8 }, host::ImageFilter::Nearest, host::ImageRows::BottomUp);
            } },
        { "flipped context, rows top down",
            [&](GraphicsContext& gc) {
                gc.Translate(0, kH);
                gc.Scale(1, -1);
                gc.DrawImage(premul, { 2, 3, 10, 8 });
            } },
        { "larger image cut by the clip",
            [&](GraphicsContext& gc) {
                gc.DrawImage(large, { 0, 0, kW, kH });
            } },
        { "bilinear 1:1",
            [&](GraphicsContext& gc) {
                gc.DrawImage(large, { 0, 0, kW, kH }, host::ImageFilter::Bilinear);
            } },
        { "smooth 1:1", [&](GraphicsContext& gc) { gc.DrawImage(premul, area, host::ImageFilter::Smooth); } },
        { "scaled up",
            [&](GraphicsContext& gc) {
                gc.DrawImage({ small.data(), 5, 4, 20, PixelFormat::Premultiplied32 }, area);
            } },
        { "half a pixel off",
            [&](GraphicsContext& gc) {
                gc.DrawImage(premul, { 2.5f, 1, 10, 8 });
            } },
        { "part of the area",
            [&](GraphicsContext& gc) {
                gc.DrawImage(premul, { 2, 1, 5, 8 });
            } },
        { "the clip narrower than the area",
            [&](GraphicsContext& gc) {
                gc.ClipToRect({ 3, 1, 9, 8 });
                gc.DrawImage(large, { 0, 0, kW, kH });
            } },
        { "at half alpha",
            [&](GraphicsContext& gc) {
                gc.SetAlpha(0.5f);
                gc.DrawImage(premul, area);
            } },
        { "copy mode",
            [&](GraphicsContext& gc) {
                gc.SetBlendMode(BlendMode::Copy);
                gc.DrawImage(premul, area);
            } },
        { "under a mask",
            [&](GraphicsContext& gc) {
                gc.ClipToMask(area, { ramp, 4, 1, 4, PixelFormat::Alpha8 });
                gc.DrawImage(premul, area);
            } },
        { "turned a quarter",
            [&](GraphicsContext& gc) {
                gc.Translate(kW / 2.0f, kH / 2.0f);
                gc.Rotate(1.5707964f);
                gc.Translate(-kW / 2.0f, -kH / 2.0f);
                gc.DrawImage(large, { 0, 0, kW, kH });
            } },
        { "opaque fill over the area",
            [&](GraphicsContext& gc) {
                gc.SetFillColor({ 0.2f, 0.4f, 0.6f, 1 });
                gc.FillRect({ 1, 0, 12, 10 });
                gc.DrawImage(premul, area);
            } },
        { "translucent fill",
            [&](GraphicsContext& gc) {
                gc.SetFillColor({ 0.2f, 0.4f, 0.6f, 0.5f });
                gc.FillRect({ 1, 0, 12, 10 });
            } },
        { "opaque fill over part",
            [&](GraphicsContext& gc) {
                gc.SetFillColor({ 1, 1, 1, 1 });
                gc.FillRect({ 2, 1, 4, 4 });
            } },
        { "a layer first",
            [&](GraphicsContext& gc) {
                gc.BeginLayer();
                gc.DrawImage(premul, area);
                gc.EndLayer(0.5f);
            } },
        { "two images in turn",
            [&](GraphicsContext& gc) {
                gc.DrawImage(premul, area);
                gc.DrawImage(straight, { 4, 2, 10, 8 });
            } },
        { "a clear first",
            [&](GraphicsContext& gc) {
                gc.ClearRect({ 4, 4, 2, 2 });
            } },
        { "nothing drawn", [](GraphicsContext&) {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap deferred(kW, kH), filled(kW, kH);
        for (size_t i = 0; i < deferred.pixels.size(); ++i)
            deferred.pixels[i] = filled.pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x10305u);
        deferred.gc->ClipToRect(area);
        deferred.gc->ClearToOpaqueBlack(area);
        filled.gc->ClipToRect(area);
        filled.gc->SetBlendMode(BlendMode::Copy);
        filled.gc->SetFillColor({ 0, 0, 0, 1 });
        filled.gc->FillRect(area);
        filled.gc->SetBlendMode(BlendMode::SourceOver);
        c.draw(*deferred.gc);
        c.draw(*filled.gc);
        deferred.gc->Flush();
        filled.gc->Flush();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(
                    deferred.pixels[static_cast<size_t>(y) * kW + x], filled.pixels[static_cast<size_t>(y) * kW + x])
                    << "at " << x << ", " << y;
    }

    // The black also goes in when the context ends without a Flush, and inside a layer at once.
    std::vector<uint32_t> pixels(4, 0xFFFFFFFFu);
    GraphicsContext::ForPixels(pixels.data(), 2, 2, 8, PixelFormat::Premultiplied32)
        ->ClearToOpaqueBlack({ 0, 0, 2, 1 });
    EXPECT_EQ(pixels, (std::vector<uint32_t> { 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu }));
    Bitmap layered(2, 1, 0xFFFFFFFFu);
    layered.gc->BeginLayer();
    layered.gc->ClearToOpaqueBlack({ 0, 0, 1, 1 });
    layered.gc->EndLayer(1);
    EXPECT_EQ(layered.At(0, 0), 0xFF000000u);
    EXPECT_EQ(layered.At(1, 0), 0xFFFFFFFFu);
}

TEST(HostGraphics, StraightPicturesCopiedOverBlackArePremultipliedExactly)
{
    // Every (colour, alpha) pair through the copy over black, against PremultiplyPixel made opaque.
    // 259 columns, so the last few pixels of each row take the path for a row's remainder.
    constexpr int kW = 259, kH = 256;
    std::vector<uint32_t> straight(static_cast<size_t>(kW) * kH);
    for (int a = 0; a < kH; ++a)
        for (int x = 0; x < kW; ++x) {
            uint32_t c = static_cast<uint32_t>(x) & 0xFF;
            straight[static_cast<size_t>(a) * kW + x]
                = static_cast<uint32_t>(a) << 24 | c << 16 | (c ^ 0x5Au) << 8 | (255 - c);
        }
    Bitmap b(kW, kH);
    b.gc->ClearToOpaqueBlack({ 0, 0, kW, kH });
    b.gc->DrawImage({ straight.data(), kW, kH, kW * 4, PixelFormat::Straight32 }, { 0, 0, kW, kH });
    b.gc->Flush();
    for (size_t i = 0; i < straight.size(); ++i)
        ASSERT_EQ(b.pixels[i], host::PremultiplyPixel(straight[i]) | 0xFF000000u) << std::hex << straight[i];
}
