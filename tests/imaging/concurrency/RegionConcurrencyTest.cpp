#include <imaging/CRegion.h>

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace {

// A fixed sequence of adds (which cut pieces), subtracts and offsets from one seed; returns the members.
std::vector<vCRect> RunSequence(uint32_t seed)
{
    std::mt19937 random(seed);
    auto value = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    CRegion region;
    for (int step = 0; step < 3000; ++step) {
        int left = value(0, 200);
        int top = value(0, 200);
        vCRect r { left, top, left + value(1, 40), top + value(1, 40) };
        int op = value(0, 9);
        if (op < 6)
            EXPECT_EQ(region.AddRect(r), kResultOK);
        else if (op < 9)
            EXPECT_EQ(region.SubtractRect(r), 0);
        else if (region.GetCount() > 40)
            region.MakeEmpty();
    }
    return std::vector<vCRect>(region.Rects().begin(), region.Rects().end());
}

} // namespace

// Regions on different threads share nothing: run under ThreadSanitizer, this fails if adding a
// rectangle still went through process-wide scratch storage, and every thread's result must equal the
// same sequence run alone.
TEST(RegionConcurrencyTest, RegionsOnDifferentThreadsDoNotInterfere)
{
    constexpr int kThreads = 8;
    std::vector<std::vector<vCRect>> expected;
    for (int i = 0; i < kThreads; ++i)
        expected.push_back(RunSequence(1000u + static_cast<uint32_t>(i)));

    std::vector<std::vector<vCRect>> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([i, &results] { results[i] = RunSequence(1000u + static_cast<uint32_t>(i)); });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(results[i], expected[i]) << "thread " << i;
}
