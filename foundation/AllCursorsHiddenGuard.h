#pragma once

#include <cstdint>

// Hides the cursor and the widget cursor for the length of a block; destruction shows the cursor when
// it was visible before, otherwise the widget cursor when that was. Does nothing without an application.
// Threads: main thread. Ownership: a local object of the block it guards.
class AllCursorsHiddenGuard {
public:
    AllCursorsHiddenGuard();
    ~AllCursorsHiddenGuard();
    AllCursorsHiddenGuard(const AllCursorsHiddenGuard&) = delete;
    AllCursorsHiddenGuard& operator=(const AllCursorsHiddenGuard&) = delete;

private:
    int32_t m_cursorWasVisible { 0 };
    int32_t m_widgetCursorWasVisible { 0 };
};
