#include <imaging/Blur.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage.h>
#include <imaging/CImage16.h>

#include <foundation/CThreadPool.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

std::vector<uint32_t> RandomWords(int32_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> words;
    for (int32_t i = 0; i < count; ++i)
        words.push_back(static_cast<uint32_t>(random()));
    return words;
}

void Store(CImage& image, const std::vector<uint32_t>& words)
{
    CImNav nav(&image);
    for (int32_t y = 0; y < nav.Height(); ++y)
        for (int32_t x = 0; x < nav.Width(); ++x)
            nav.PixelRow(y)[x] = words[static_cast<size_t>(y) * nav.Width() + x];
}

std::vector<uint32_t> Load(CImage& image)
{
    CImNav nav(&image);
    std::vector<uint32_t> words;
    for (int32_t y = 0; y < nav.Height(); ++y)
        words.insert(words.end(), nav.PixelRow(y), nav.PixelRow(y) + nav.Width());
    return words;
}

std::vector<uint32_t> BlurredCopy(const std::vector<uint32_t>& words, int32_t width, int32_t height, float radius)
{
    CImage image(width, height);
    Store(image, words);
    CImNav nav(&image);
    EXPECT_EQ(BlurNavBothHalves(&nav, radius), 1u);
    nav.Release();
    return Load(image);
}

// The application's pool for the test, with the switches restored afterwards.
class BlurConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_threading = g_fThreading;
        m_workers = g_nWorkerCount;
        CThreadPool::SetAppPool(&m_pool);
    }
    void TearDown() override
    {
        CThreadPool::SetAppPool(nullptr);
        g_fThreading = m_threading;
        g_nWorkerCount = m_workers;
    }

    CThreadPool m_pool { 20 };

private:
    int32_t m_threading { 1 };
    int32_t m_workers { 1 };
};

} // namespace

// Bands on 1, 2, 4 and 8 workers give the same pixels as the unthreaded blur.
TEST_F(BlurConcurrencyTest, EveryWorkerCountGivesTheSamePixels)
{
    constexpr int32_t kWidth = 203;
    constexpr int32_t kHeight = 97;
    const std::vector<uint32_t> words = RandomWords(kWidth * kHeight, 5);
    for (float radius : { 1.0f, 4.5f, 30.0f }) {
        g_fThreading = 0;
        const std::vector<uint32_t> expected = BlurredCopy(words, kWidth, kHeight, radius);
        g_fThreading = 1;
        for (int32_t workers : { 1, 2, 4, 8 }) {
            g_nWorkerCount = workers;
            EXPECT_EQ(BlurredCopy(words, kWidth, kHeight, radius), expected) << workers << " workers, r " << radius;
        }
    }
}

// Tools and stickers blur from several threads at once, each on its own image: every call keeps its
// own band records and line buffers, so under ThreadSanitizer nothing is shared and each result
// equals the same blur done alone.
TEST_F(BlurConcurrencyTest, SimultaneousBlursDoNotShareState)
{
    constexpr int32_t kCallers = 4;
    constexpr int32_t kSide = 64;
    g_fThreading = 1;
    g_nWorkerCount = 4;
    std::vector<std::vector<uint32_t>> inputs;
    std::vector<std::vector<uint32_t>> expected;
    for (int32_t i = 0; i < kCallers; ++i) {
        inputs.push_back(RandomWords(kSide * (kSide + i), 100u + static_cast<uint32_t>(i)));
        expected.push_back(BlurredCopy(inputs[i], kSide, kSide + i, 3.0f + static_cast<float>(i)));
    }
    std::vector<std::vector<uint32_t>> results(kCallers);
    std::vector<std::thread> threads;
    for (int32_t i = 0; i < kCallers; ++i)
        threads.emplace_back([i, &inputs, &results] {
            for (int32_t round = 0; round < 5; ++round)
                results[i] = BlurredCopy(inputs[i], kSide, kSide + i, 3.0f + static_cast<float>(i));
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int32_t i = 0; i < kCallers; ++i)
        EXPECT_EQ(results[i], expected[i]) << "caller " << i;

    // 16-bit images from a pool job of their own, the way sticker jobs blur.
    CImage16 image(40, 40);
    {
        CImNav16 nav(&image);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x)
                nav.PixelRow(y)[x] = static_cast<uint16_t>(x * 1000 + y);
    }
    std::thread sticker([&image] { EXPECT_EQ(BlurImage16(&image, 2.0f), 1u); });
    sticker.join();
}
