// The running program's CPU use while nothing happens: the painting program (the release build's
// pinxora) is started on a private X server (Xvfb, as the window test does: a real window, no screen),
// left alone until it is ready and its start has settled, then its CPU time (all its threads, from
// /proc/PID/task/*/schedstat) and its threads' wake-ups (voluntary context switches) are read over 10 s
// of nothing happening. Counters: cpu_percent (of one core) and wakeups_per_s. Figures only; nothing is
// asserted. Needs Xvfb; without it the run reports an error.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kIdleSpan = 10s;
constexpr auto kSettle = 3s; // the start's own idle calls end one second after its last activity

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls (for up to limit) until the file holds text containing what.
bool WaitForText(const fs::path& path, const std::string& what, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = ReadFile(path);
        if (!text.empty() && text.find(what) != std::string::npos)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// CPU nanoseconds and voluntary context switches of every thread of the process.
struct Usage {
    uint64_t cpuNs { 0 };
    uint64_t wakeups { 0 };
};

Usage ReadUsage(const std::string& pid)
{
    Usage usage;
    std::error_code failure;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + pid + "/task", failure)) {
        std::istringstream sched(ReadFile(task.path() / "schedstat"));
        uint64_t ns = 0;
        sched >> ns;
        usage.cpuNs += ns;
        std::istringstream status(ReadFile(task.path() / "status"));
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                usage.wakeups += std::strtoull(line.c_str() + 24, nullptr, 10);
        }
    }
    return usage;
}

std::string Quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

void BM_IdleProgram(benchmark::State& state)
{
    std::random_device seed;
    const fs::path work = fs::temp_directory_path() / ("pinxora-idle-bench-" + std::to_string(seed()));
    fs::create_directories(work / "home");
    const std::string program = PX_PINXORA_PROGRAM;
    // Background commands of a shell, each writing its process id.
    const std::string xvfb = "Xvfb -displayfd 3 -noreset -screen 0 2048x1536x24 -nolisten tcp 3>"
        + Quoted(work / "display") + " 2>/dev/null & echo $! >" + Quoted(work / "xvfb.pid");
    if (std::system(xvfb.c_str()) != 0 || !WaitForText(work / "display", "\n", 60s)) {
        state.SkipWithError("Xvfb did not start (Debian package xvfb)");
        fs::remove_all(work);
        return;
    }
    const std::string display = ":" + ReadFile(work / "display").substr(0, ReadFile(work / "display").find('\n'));
    const std::string start = "DISPLAY=" + display + " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy '" + program
        + "' --home " + Quoted(work / "home") + " >" + Quoted(work / "out") + " 2>" + Quoted(work / "err")
        + " & echo $! >" + Quoted(work / "app.pid");
    const bool started = std::system(start.c_str()) == 0 && WaitForText(work / "out", "mouse makes fingers", 120s);
    const std::string pid = ReadFile(work / "app.pid").substr(0, ReadFile(work / "app.pid").find('\n'));
    for (auto _ : state) {
        if (!started) {
            state.SkipWithError("the program did not get ready");
            break;
        }
        std::this_thread::sleep_for(kSettle);
        const Usage before = ReadUsage(pid);
        const auto from = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kIdleSpan);
        const Usage after = ReadUsage(pid);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        state.SetIterationTime(seconds);
        state.counters["cpu_percent"] = static_cast<double>(after.cpuNs - before.cpuNs) / 1e9 / seconds * 100.0;
        state.counters["wakeups_per_s"] = static_cast<double>(after.wakeups - before.wakeups) / seconds;
    }
    const std::string stop = "kill " + pid + " 2>/dev/null; kill $(cat " + Quoted(work / "xvfb.pid") + ") 2>/dev/null";
    (void)std::system(stop.c_str()); // the figures are taken; what no longer runs needs no stop
    // The program saves its restart painting as it ends; the folder goes once it has.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (fs::exists("/proc/" + pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    std::error_code failure;
    fs::remove_all(work, failure);
}

} // namespace

BENCHMARK(BM_IdleProgram)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
