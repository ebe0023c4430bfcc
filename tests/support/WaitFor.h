#pragma once

#include <chrono>
#include <thread>

// Waiting in a test for what a background thread or the main loop brings about (a job's completion, a
// screen shown, a stroke's end): the wait ends on the event itself, never on a count of steps that a
// slow or loaded machine can use up. The guard of real time is there only so that a fault that never
// brings the event fails the test instead of hanging it: far beyond what any working run takes, even
// under a sanitizer on a loaded machine.
namespace testwait {

inline constexpr std::chrono::seconds kGuard { 300 };

// Takes step (a tick of the loop, a run of what was posted) until done holds, letting other threads run
// between steps; false when the guard ran out first.
template<class Done, class Step> bool Until(Done&& done, Step&& step, std::chrono::seconds guard = kGuard)
{
    const auto end = std::chrono::steady_clock::now() + guard;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        step();
        std::this_thread::yield();
    }
    return true;
}

} // namespace testwait
