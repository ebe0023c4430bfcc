#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Many navigators lock one image at once from several threads, each writing its own band and reading
// a shared read-only image. Run under ThreadSanitizer, this fails if locking wrote anything into the
// image (such as its strides).
TEST(NavigatorConcurrencyTest, ManyNavigatorsLockOneImageAtOnce)
{
    constexpr int32_t kThreads = 8;
    constexpr int32_t kBand = 16;
    CImage target(64, kThreads * kBand);
    CImage8 source(64, 64);
    {
        CImNav8 nav(&source);
        for (int32_t y = 0; y < nav.Height(); ++y)
            for (int32_t x = 0; x < nav.Width(); ++x)
                nav.PixelRow(y)[x] = static_cast<uint8_t>(x + y);
    }

    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &target, &source] {
            for (int32_t round = 0; round < 50; ++round) {
                vCRect band { 0, t * kBand, 64, (t + 1) * kBand };
                CImNav nav(&target, &band);
                ASSERT_TRUE(nav.IsLocked());
                CImNav8 reader(&source);
                ASSERT_TRUE(reader.IsLocked());
                for (int32_t y = 0; y < nav.Height(); ++y)
                    for (int32_t x = 0; x < nav.Width(); ++x)
                        nav.PixelRow(y)[x] = 0xFF000000u | reader.PixelRow(y)[x] | (static_cast<uint32_t>(t) << 16);
                // A whole-image navigator too, only to lock and read the strides.
                CImNav whole(&target);
                ASSERT_EQ(whole.RowBytes(), 256);
                EXPECT_EQ(reader.SampleBilinear(1 << 16, 1 << 16), 2);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    CImNav check(&target);
    for (int32_t y = 0; y < check.Height(); ++y)
        for (int32_t x = 0; x < check.Width(); ++x) {
            uint32_t expected
                = 0xFF000000u | static_cast<uint32_t>((x + y % kBand) & 255) | (static_cast<uint32_t>(y / kBand) << 16);
            ASSERT_EQ(check.PixelRow(y)[x], expected) << x << "," << y;
        }
}
