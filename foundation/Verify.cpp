/*
 * Ends the process through abort, so no destructors or atexit handlers run.
 */
#include <foundation/Verify.h>

#include <cstdio>
#include <cstdlib>

void VerifyFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: VERIFY(%s) failed\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}
