/*
 * Runs a function in a forked child and turns the child's wait status into a ChildOutcome, with
 * small helpers for the process id and a sudden end. The parent blocks in RunInChildProcess until
 * the child is gone.
 */
#include <host/HostChildProcess.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace host {

ChildOutcome RunInChildProcess(const std::function<int()>& body, int64_t fileSizeLimit)
{
    ChildOutcome outcome;
    // Text still buffered at the fork would be copied into the child and written twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        outcome.signal = -1;
        return outcome;
    }
    if (child == 0) {
        if (fileSizeLimit >= 0) {
            // A write past the limit would raise SIGXFSZ; ignored, it fails with EFBIG instead.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit { static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit) };
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(125);
        }
        const int result = body();
        // _exit flushes no stdio buffers, so the child's output is written out here.
        std::fflush(nullptr);
        ::_exit(result);
    }
    int status = 0;
    pid_t waited;
    // A signal handled in the parent can interrupt the wait, which is then repeated.
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child) {
        outcome.signal = -1;
        return outcome;
    }
    if (WIFEXITED(status)) {
        // Only the low 8 bits of the result survive: 256 arrives as 0.
        outcome.exited = true;
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

int64_t CurrentProcessId()
{
    return static_cast<int64_t>(::getpid());
}

void KillThisProcess()
{
    ::kill(::getpid(), SIGKILL);
    ::_exit(137); // not reached
}

} // namespace host
