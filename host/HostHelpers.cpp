/*
 * Finds a program in a colon-separated folder list and runs it as a child process.
 * ProcessSearchPath gives a list FindProgram can take, and the path that returns suits RunHelper,
 * which blocks until the child ends. A step that fails in RunHelper returns the outcome as filled
 * so far, so its defaults stand for failure.
 */
#include <host/HostHelpers.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace host {

std::string ProcessSearchPath()
{
    const char* path = std::getenv("PATH");
    return path ? std::string(path) : std::string("/usr/bin:/bin");
}

std::string FindProgram(const std::string& program, const std::string& searchPath)
{
    if (program.empty() || program.find('/') != std::string::npos)
        return std::string();
    size_t start = 0;
    // With "/bin", end is 4 and start becomes 5, past the size of 4, which ends the loop.
    while (start <= searchPath.size()) {
        size_t end = searchPath.find(':', start);
        if (end == std::string::npos)
            end = searchPath.size();
        const std::string folder = searchPath.substr(start, end - start);
        start = end + 1;
        if (folder.empty())
            continue; // an empty entry would mean the current folder: never searched
        const std::string candidate = folder + "/" + program;
        struct stat info { };
        // Folders can pass the X_OK test too, so the regular-file test keeps them out; stat
        // follows symbolic links.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

HelperOutcome RunHelper(const std::string& programPath, const std::vector<std::string>& arguments)
{
    HelperOutcome outcome;
    std::vector<char*> argv;
    // Without a '/', rfind gives npos, and npos + 1 wraps to 0, keeping the whole string.
    std::string name = programPath.substr(programPath.rfind('/') + 1);
    argv.push_back(name.data());
    // argv holds pointers into these strings, so they must stay alive and unchanged until the
    // spawn call returns.
    std::vector<std::string> copies(arguments);
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return outcome;
    (void)posix_spawn_file_actions_addopen(
        &actions, 0, "/dev/null", O_RDONLY, 0); // input stays the parent's on failure
    pid_t pid = 0;
    const int error = posix_spawn(&pid, programPath.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return outcome;
    outcome.started = true;
    int status = 0;
    pid_t waited = 0;
    // A signal handler can interrupt the wait; retrying keeps the child from being left unreaped.
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid)
        return outcome;
    if (WIFEXITED(status)) {
        outcome.exited = true;
        outcome.exitCode = WEXITSTATUS(status);
        // posix_spawn reports a program that could not be executed as a child exiting with 127.
        outcome.started = outcome.exitCode != 127;
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

} // namespace host
