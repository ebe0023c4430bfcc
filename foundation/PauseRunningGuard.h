#pragma once

#include <cstdint>

// Pauses the application's idle processing for the length of a block (a modal loop, a message box):
// construction clears the running flag, destruction sets it again only when it was set before, so
// nested guards restore it at the outermost one that found it set. Does nothing without an application.
// Threads: main thread. Ownership: a local object of the block it guards.
class PauseRunningGuard {
public:
    PauseRunningGuard();
    ~PauseRunningGuard();
    PauseRunningGuard(const PauseRunningGuard&) = delete;
    PauseRunningGuard& operator=(const PauseRunningGuard&) = delete;

private:
    int32_t m_wasRunning { 0 };
};
