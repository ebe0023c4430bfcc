#include <platform/PlatformHelpers.h>

#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A stored picture of w x h whose pixels say where they are: red = x, green = y, opaque.
void MakeMarked(CImage& image, int32_t w, int32_t h)
{
    ASSERT_EQ(image.Create(w, h), 0);
    CImNav nav(&image);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x)
            nav.PixelRow(y)[x] = 0xFF000000u | (static_cast<uint32_t>(x) << 16) | (static_cast<uint32_t>(y) << 8);
    }
}

uint32_t PixelAt(CImage& image, int32_t x, int32_t y)
{
    CImNav nav(&image);
    return nav.PixelRow(y)[x];
}

// The stored (x, y) that a display pixel shows.
std::pair<int32_t, int32_t> Source(uint32_t pixel)
{
    return { static_cast<int32_t>((pixel >> 16) & 0xFF), static_cast<int32_t>((pixel >> 8) & 0xFF) };
}

} // namespace

TEST(PhotoConversion, PhotosAreFittedAndOnlyQuarterTurnsSwapTheSides)
{
    struct Case {
        int32_t w, h, orientation;
        int32_t expectedW, expectedH;
    };
    const Case cases[] = {
        { 3000, 2000, 0, 960, 640 }, // upright, scaled down
        { 3000, 2000, 3, 640, 960 }, // a quarter turn: the sides swap
        { 3000, 2000, 4, 960, 640 }, // mirrored upright: no swap
        { 3000, 2000, 5, 960, 640 }, // mirrored upside down: no swap
        { 3000, 2000, 6, 640, 960 }, // mirrored quarter turns swap
        { 300, 200, 0, 300, 200 }, // never enlarged
    };
    for (const Case& c : cases) {
        CImage photo;
        ASSERT_EQ(photo.Create(c.w, c.h), 0);
        PlatformImage image { &photo, c.orientation };
        CImage out;
        EXPECT_EQ(ConvertUIImageToImage(&image, &out, 960, 960), 1);
        EXPECT_EQ(out.Width(), c.expectedW) << c.w << "x" << c.h << " o" << c.orientation;
        EXPECT_EQ(out.Height(), c.expectedH) << c.w << "x" << c.h << " o" << c.orientation;
    }
    CImage out;
    EXPECT_EQ(ConvertUIImageToImage(nullptr, &out, 960, 960), 0);
}

TEST(PhotoConversion, EveryOrientationIsDrawnUpright)
{
    // A 3 x 2 stored picture; where its top-left stored pixel (0, 0) and its top-right one (2, 0) end
    // up on display tells the turn and the mirror apart.
    struct Case {
        int32_t orientation;
        int32_t w, h;
        std::pair<int32_t, int32_t> topLeftShows, topRightShows;
    };
    const Case cases[] = {
        { 0, 3, 2, { 0, 0 }, { 2, 0 } },
        { 1, 3, 2, { 2, 1 }, { 0, 1 } },
        { 2, 2, 3, { 2, 0 }, { 2, 1 } },
        { 3, 2, 3, { 0, 1 }, { 0, 0 } },
        { 4, 3, 2, { 2, 0 }, { 0, 0 } },
        { 5, 3, 2, { 0, 1 }, { 2, 1 } },
        { 6, 2, 3, { 0, 0 }, { 0, 1 } },
        { 7, 2, 3, { 2, 1 }, { 2, 0 } },
    };
    for (const Case& c : cases) {
        CImage photo;
        MakeMarked(photo, 3, 2);
        PlatformImage image { &photo, c.orientation };
        CImage out;
        ASSERT_EQ(ConvertUIImageToImage(&image, &out, 100, 100), 1);
        ASSERT_EQ(out.Width(), c.w) << c.orientation;
        ASSERT_EQ(out.Height(), c.h) << c.orientation;
        EXPECT_EQ(Source(PixelAt(out, 0, 0)), c.topLeftShows) << c.orientation;
        EXPECT_EQ(Source(PixelAt(out, c.w - 1, 0)), c.topRightShows) << c.orientation;
    }
}

TEST(PhotoConversion, PremultipliedColoursBecomeStraight)
{
    struct Case {
        uint32_t stored, expected;
    };
    const Case cases[] = {
        { 0x80400000u, 0x807F0000u }, // 64 x 255 / 128 = 127.5, truncated
        { 0xFF402010u, 0xFF402010u }, // opaque stays
        { 0x00000000u, 0x00000000u }, // transparent stays
        { 0x01010101u, 0x01FFFFFFu },
    };
    for (const Case& c : cases) {
        CImage photo;
        ASSERT_EQ(photo.Create(1, 1), 0);
        CImNav(&photo).PixelRow(0)[0] = c.stored;
        PlatformImage image { &photo, 0 };
        CImage out;
        ASSERT_EQ(ConvertUIImageToImage(&image, &out, 10, 10), 1);
        EXPECT_EQ(PixelAt(out, 0, 0), c.expected) << std::hex << c.stored;
    }
}

TEST(PhotoConversion, APickedPhotoReachesTheCallbackInEveryCase)
{
    struct Received {
        int32_t calls { 0 };
        int32_t reason { 0 };
        int32_t w { -1 }, h { -1 };
    } received;
    auto callback = [](void* handler, int32_t reason, CImage* image) {
        auto* r = static_cast<Received*>(handler);
        ++r->calls;
        r->reason = reason;
        r->w = image ? image->Width() : -1;
        r->h = image ? image->Height() : -1;
        PXDelete(image);
    };
    CImage photo;
    ASSERT_EQ(photo.Create(3000, 2000), 0);
    PlatformImage image { &photo, 0 };
    ConvertPickedImage(&image, &received, callback, 7, 3);
    // The larger screen side (1440 before start-up) bounds both sides; the orientation given turns it.
    EXPECT_EQ(received.calls, 1);
    EXPECT_EQ(received.reason, 7);
    EXPECT_EQ(received.w, 960);
    EXPECT_EQ(received.h, 1440);
    ConvertPickedImage(nullptr, &received, callback, 8, 0);
    EXPECT_EQ(received.calls, 2);
    EXPECT_EQ(received.w, -1);
    ConvertPickedImage(&image, &received, nullptr, 9, 0);
    EXPECT_EQ(received.calls, 2);
}
