// Fuzzes the user defaults' file: the input is written as the settings folder's "user-defaults" file of
// a home folder of this process's own, and a boolean default is read from it.
//
// Properties: the read answers the same twice; whatever the input holds, a line that sets the key
// appended after it decides the answer (a later line for the same key wins): on for "yes", off for "0".
// Budget: inputs above 16 KiB are skipped.
//
// Links: px_host px_testsupport

#include <host/HostFolders.h>
#include <host/HostUserDefaults.h>
#include <tests/support/TempDir.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr size_t kMaxInput = 16 * 1024;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The home folder every special folder goes under while the harness runs, made once.
const std::string& DefaultsFile()
{
    static TempDir home;
    static const std::string path = [] {
        host::SetHomeOverride(home.Path());
        const std::string file = host::UserDefaultsPath();
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
        return file;
    }();
    return path;
}

bool ReadWith(const std::string& text)
{
    std::ofstream(DefaultsFile(), std::ios::binary | std::ios::trunc) << text;
    return host::ReadUserDefaultBool("autosave_preference");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const bool first = ReadWith(input);
    Check(host::ReadUserDefaultBool("autosave_preference") == first);
    Check(ReadWith(input + "\nautosave_preference = yes\n"));
    Check(!ReadWith(input + "\nautosave_preference = 0\n"));
    return 0;
}
