#pragma once

#include <cstdint>
#include <functional>

// Runs code in a child process of this one, for tests that must watch a failure the process cannot
// survive or undo: a disk that fills (a file-size limit), a save stopped between two steps (the child
// kills itself). The child is a fork: it sees the parent's memory as it was and shares its files.
// Threads: any thread; the call waits for the child. The child runs only the given code and leaves
// with its result, without running the parent's exit handlers.
namespace host {

struct ChildOutcome {
    bool exited { false }; // the child returned from its code (exitCode holds the result)
    int exitCode { -1 };
    int signal { 0 }; // the signal that ended it, when it did not exit
};

// Runs body in a child; fileSizeLimit >= 0 caps every file the child writes at that many bytes (writes
// past it fail as on a full disk instead of ending the child). An outcome with signal -1 when the
// child could not be started.
ChildOutcome RunInChildProcess(const std::function<int()>& body, int64_t fileSizeLimit = -1);

// This process's id, for names of files that only this process uses.
int64_t CurrentProcessId();

// Ends this process at once with SIGKILL, as a power cut or the system's memory killer would: no
// destructor, handler or buffer flush runs.
[[noreturn]] void KillThisProcess();

} // namespace host
