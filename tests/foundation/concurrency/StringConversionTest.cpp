#include <foundation/ResultCode.h>
#include <foundation/vCString.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// Each thread converts its own strings to 8-bit text over and over while the others do the same; a
// conversion buffer shared between threads would hand one thread another thread's text.
TEST(StringConversion, ConcurrentThreadsEachGetTheirOwnText)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::atomic<int> mismatches { 0 };
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;
    std::vector<uintptr_t> buffers(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &mismatches, &ready, &buffers] {
            // Different lengths per thread, with a MacRoman character, so a torn or foreign text shows.
            std::string expected
                = "thread " + std::to_string(t) + " caf\x8E " + std::string(static_cast<size_t>(t) * 37, 'x');
            vCString text;
            if (text.SetFromCString(expected.c_str()) != kResultOK)
                ++mismatches;
            vCString number;
            // Taken before the start line, where every thread is still alive.
            buffers[static_cast<size_t>(t)] = reinterpret_cast<uintptr_t>(text.ToCString());
            ++ready;
            while (ready.load() < kThreads) { }
            for (int round = 0; round < kRounds; ++round) {
                const char* converted = text.ToCString();
                if (converted != expected)
                    ++mismatches;
                if (number.SetFromFloat(static_cast<float>(t) + 0.5f, 1) != kResultOK)
                    ++mismatches;
                if (std::string(number.ToCString()) != std::to_string(t) + ".5")
                    ++mismatches;
                // The first text stays valid until this thread converts again.
                const char* again = text.ToCString();
                std::this_thread::yield();
                if (again != expected)
                    ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    for (int a = 0; a < kThreads; ++a) {
        for (int b = a + 1; b < kThreads; ++b)
            EXPECT_NE(buffers[static_cast<size_t>(a)], buffers[static_cast<size_t>(b)]) << "threads share a buffer";
    }
}
