#pragma once

#include <cstdio>
#include <cstdlib>

// Always-on invariant checks of the canvas library: VERIFY(cond && "how to fix the misuse") prints the
// condition with its place and aborts, in every build.
[[noreturn]] inline void CanvasVerifyFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: VERIFY(%s) failed\n", file, line, condition);
    std::abort();
}

#ifndef VERIFY
#define VERIFY(cond) ((cond) ? static_cast<void>(0) : CanvasVerifyFailed(#cond, __FILE__, __LINE__))
#endif
