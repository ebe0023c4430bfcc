#pragma once

#include <cstdint>

// Shows the cursor for the length of a block: construction shows it when it was hidden, destruction
// hides it again only in that case. Does nothing without an application.
// Threads: main thread. Ownership: a local object of the block it guards.
class CursorShownGuard {
public:
    CursorShownGuard();
    ~CursorShownGuard();
    CursorShownGuard(const CursorShownGuard&) = delete;
    CursorShownGuard& operator=(const CursorShownGuard&) = delete;

private:
    int32_t m_wasVisible { 1 };
};
