#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The desktop's helper programs (the print spooler's lp, xdg-email, xdg-open): found on a search path and
// started as child processes with an argument list, never through a shell, so a name or an address that
// holds spaces, quotes or semicolons stays one argument. The child's exit status is waited for and told.
// Threads: any thread; a run waits for its child.
namespace host {

// The current process's search path (PATH), or "/usr/bin:/bin" when it is unset.
std::string ProcessSearchPath();

// The full path of program in the folders of searchPath (colon-separated; empty entries are skipped): the
// first regular file of that name that this process may execute. Empty when there is none. A program
// named with a '/' is not searched.
std::string FindProgram(const std::string& program, const std::string& searchPath);

struct HelperOutcome {
    bool started { false }; // the child was made and ran the program
    bool exited { false }; // it exited (exitCode holds its status); else a signal ended it
    int exitCode { -1 };
    int signal { 0 };
    // Whether the helper did its work: it started and exited with status 0.
    bool Succeeded() const { return started && exited && exitCode == 0; }
};

// Runs programPath with arguments (argv[0] is the program's own name), standard input from /dev/null,
// and waits for it to end. The environment is this process's.
HelperOutcome RunHelper(const std::string& programPath, const std::vector<std::string>& arguments);

} // namespace host
