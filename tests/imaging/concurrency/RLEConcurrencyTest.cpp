#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/CRLE.h>
#include <imaging/CRLE8.h>
#include <imaging/CRLE8Reader.h>
#include <imaging/CRLEReader.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

constexpr int32_t kThreads = 8;
constexpr int32_t kSide = 64;

uint32_t Picture(int32_t x, int32_t y)
{
    // Flat bands with a sprinkling of single pixels: both run kinds, in every row.
    if ((x * 7 + y * 3) % 23 == 0)
        return 0xFF000000u | static_cast<uint32_t>(x * 1024 + y);
    if (x < 20)
        return 0;
    return y < 32 ? 0xFF204060u : 0x80C0A080u;
}

// Draws the whole mask enlarged 2x into band t of target: rows copied straight from the coded form
// for the even destination rows, bilinear samples for the odd ones. Every thread reads the same mask.
void DrawBand(const CRLE& mask, CImage& target, int32_t t)
{
    const int32_t rows = kSide * 2 / kThreads;
    vCRect band { 0, t * rows, kSide * 2, (t + 1) * rows };
    CImNav nav(&target, &band);
    ASSERT_TRUE(nav.IsLocked());
    CRLECursor cursor;
    for (int32_t dy = 0; dy < nav.Height(); ++dy) {
        const int32_t y = t * rows + dy;
        uint32_t* out = nav.PixelRow(dy);
        if (y % 2 == 0) {
            mask.SeekTo(cursor, 0, y / 2);
            for (int32_t x = 0; x < kSide; ++x)
                out[2 * x] = out[2 * x + 1] = mask.ReadPixel(cursor);
        } else {
            CRLEReader reader(mask);
            reader.SeekTo(0, y / 2, y / 2 + 1);
            for (int32_t dx = 0; dx < 2 * kSide; ++dx)
                reader.SampleBilinear(&out[dx], dx / 2, (dx % 2) * 128, 128);
        }
    }
}

void DrawBand8(const CRLE8& mask, CImage8& target, int32_t t)
{
    const int32_t rows = kSide / kThreads;
    vCRect band { 0, t * rows, kSide, (t + 1) * rows };
    CImNav8 nav(&target, &band);
    ASSERT_TRUE(nav.IsLocked());
    CRLE8Reader reader(mask);
    for (int32_t dy = 0; dy < nav.Height(); ++dy) {
        const int32_t y = t * rows + dy;
        reader.SeekTo(0, y, y + 1);
        for (int32_t x = 0; x < kSide; ++x)
            nav.PixelRow(dy)[x] = reader.SampleBilinear(x, 64, 192);
    }
}

} // namespace

// Pool threads (stickers, tools) draw from one compressed image's mask at once. Each reader keeps its
// own cursor, so under ThreadSanitizer nothing is written to the shared mask, and every band equals
// the same drawing done on one thread.
TEST(RLEConcurrencyTest, ManyThreadsDrawFromOneMask)
{
    CImage source(kSide, kSide);
    {
        CImNav nav(&source);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                nav.PixelRow(y)[x] = Picture(x, y);
    }
    ASSERT_EQ(source.Compress(), kResultOK);
    ASSERT_TRUE(source.IsCompressed());
    const CRLE& mask = *source.Mask();

    CImage expected(kSide * 2, kSide * 2);
    for (int32_t t = 0; t < kThreads; ++t)
        DrawBand(mask, expected, t);

    CImage target(kSide * 2, kSide * 2);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &mask, &target] {
            for (int32_t round = 0; round < 20; ++round)
                DrawBand(mask, target, t);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    CImNav got(&target), want(&expected);
    for (int32_t y = 0; y < got.Height(); ++y)
        for (int32_t x = 0; x < got.Width(); ++x)
            ASSERT_EQ(got.PixelRow(y)[x], want.PixelRow(y)[x]) << x << "," << y;
}

TEST(RLEConcurrencyTest, ManyThreadsSampleOneByteMask)
{
    CImage8 source(kSide, kSide);
    {
        CImNav8 nav(&source);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                nav.PixelRow(y)[x] = static_cast<uint8_t>(Picture(x, y) >> 24);
    }
    ASSERT_EQ(source.Compress(), kResultOK);
    ASSERT_TRUE(source.IsCompressed());
    const CRLE8& mask = *source.Mask();

    CImage8 expected(kSide, kSide);
    for (int32_t t = 0; t < kThreads; ++t)
        DrawBand8(mask, expected, t);

    CImage8 target(kSide, kSide);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &mask, &target] {
            for (int32_t round = 0; round < 20; ++round)
                DrawBand8(mask, target, t);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    CImNav8 got(&target), want(&expected);
    for (int32_t y = 0; y < got.Height(); ++y)
        for (int32_t x = 0; x < got.Width(); ++x)
            ASSERT_EQ(got.PixelRow(y)[x], want.PixelRow(y)[x]) << x << "," << y;
}
