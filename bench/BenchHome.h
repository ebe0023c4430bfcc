#pragma once

#include <host/HostFolders.h>

#include <filesystem>
#include <string>

namespace bench {

// An empty folder of the benchmark's own under the system's temporary folder (whatever an earlier run
// left there removed), made the home folder, so that whatever the program keeps stays inside it.
inline std::string FreshHomeFolder(const char* name)
{
    const std::string home = std::filesystem::temp_directory_path().string() + "/" + name;
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    host::SetHomeOverride(home);
    return home;
}

} // namespace bench
