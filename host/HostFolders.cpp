#include <host/HostFolders.h>

#include <host/HostFileSystem.h>

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace host {

namespace {

    struct HomeOverride {
        std::mutex mutex;
        std::string home; // guarded by mutex
    };

    HomeOverride& TheOverride()
    {
        static HomeOverride instance;
        return instance;
    }

    std::string Environment(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? std::string(value) : std::string();
    }

    // Drops trailing '/' (but keeps "/" itself).
    std::string WithoutTrailingSlash(std::string path)
    {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    }

    std::string CurrentFolder()
    {
        std::vector<char> buffer(4096);
        while (!::getcwd(buffer.data(), buffer.size())) {
            if (errno != ERANGE)
                return {};
            buffer.resize(buffer.size() * 2);
        }
        return buffer.data();
    }

    // A relative path is taken from the current folder; an absolute one is kept. Empty stays empty.
    std::string Absolute(const std::string& path)
    {
        if (path.empty() || path.front() == '/')
            return WithoutTrailingSlash(path);
        std::string current = CurrentFolder();
        if (current.empty())
            return {};
        return WithoutTrailingSlash(WithoutTrailingSlash(current) + "/" + path);
    }

    // The user's home folder: $HOME, else the password database's entry.
    std::string UserHome()
    {
        std::string home = Environment("HOME");
        if (!home.empty() && home.front() == '/')
            return WithoutTrailingSlash(home);
        std::vector<char> buffer(16384);
        struct passwd entry { };
        struct passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
            && found->pw_dir[0] == '/')
            return WithoutTrailingSlash(found->pw_dir);
        return {};
    }

    // $name when it holds an absolute path, else the user's home followed by fallback; empty when there
    // is no home.
    std::string XdgFolder(const char* name, const char* fallback)
    {
        std::string value = Environment(name);
        if (!value.empty() && value.front() == '/')
            return WithoutTrailingSlash(value);
        std::string home = UserHome();
        if (home.empty())
            return {};
        return home == "/" ? fallback : home + fallback;
    }

    std::string Join(const std::string& folder, const char* name)
    {
        std::string joined = folder;
        if (joined.empty() || joined.back() != '/')
            joined += '/';
        joined += name;
        return joined;
    }

} // namespace

void SetHomeOverride(const std::string& home)
{
    std::string absolute = Absolute(home);
    HomeOverride& state = TheOverride();
    std::lock_guard lock(state.mutex);
    state.home = absolute;
}

std::string HomeFolder()
{
    {
        HomeOverride& state = TheOverride();
        std::lock_guard lock(state.mutex);
        if (!state.home.empty())
            return state.home;
    }
    return Absolute(Environment("PINXORA_HOME"));
}

std::string SpecialFolderPath(SpecialFolder folder)
{
    std::string home = HomeFolder();
    if (!home.empty()) {
        switch (folder) {
        case SpecialFolder::Documents:
            return Join(home, "Documents");
        case SpecialFolder::Settings:
            return Join(home, "config");
        case SpecialFolder::State:
            return Join(home, "state");
        case SpecialFolder::Caches:
            return Join(home, "cache");
        case SpecialFolder::Temporary:
            return Join(home, "tmp");
        }
        return {};
    }
    switch (folder) {
    case SpecialFolder::Documents: {
        std::string data = XdgFolder("XDG_DATA_HOME", "/.local/share");
        return data.empty() ? data : Join(data, "pinxora/Documents");
    }
    case SpecialFolder::Settings: {
        std::string config = XdgFolder("XDG_CONFIG_HOME", "/.config");
        return config.empty() ? config : Join(config, "pinxora");
    }
    case SpecialFolder::State: {
        std::string state = XdgFolder("XDG_STATE_HOME", "/.local/state");
        return state.empty() ? state : Join(state, "pinxora");
    }
    case SpecialFolder::Caches: {
        std::string cache = XdgFolder("XDG_CACHE_HOME", "/.cache");
        return cache.empty() ? cache : Join(cache, "pinxora");
    }
    case SpecialFolder::Temporary: {
        std::string temporary = Environment("TMPDIR");
        return !temporary.empty() && temporary.front() == '/' ? WithoutTrailingSlash(temporary) : "/tmp";
    }
    }
    return {};
}

HostError CreateSpecialFolder(SpecialFolder folder, std::string& path)
{
    path = SpecialFolderPath(folder);
    if (path.empty())
        return HostError::NotFound;
    bool privateFolder
        = folder == SpecialFolder::Caches || (folder == SpecialFolder::Temporary && !HomeFolder().empty());
    return CreateFolders(path, privateFolder ? 0700 : 0777);
}

std::string BundleFolder()
{
    std::string bundle = Absolute(Environment("PINXORA_BUNDLE"));
    if (!bundle.empty())
        return bundle;
    std::string executable = ExecutablePath();
    return executable.empty() ? std::string() : BundleFolderForExecutable(executable);
}

std::string BundleFolderForExecutable(const std::string& executablePath)
{
    size_t slash = executablePath.rfind('/');
    if (slash == std::string::npos)
        return {};
    std::string folder = slash == 0 ? "/" : executablePath.substr(0, slash);
    if (IsFolder(Join(folder, "AppResources")))
        return folder;
    std::string shared = Join(folder, "../share/pinxora");
    if (IsFolder(Join(shared, "AppResources"))) {
        std::string canonical;
        if (CanonicalPath(shared, canonical) == HostError::None)
            return canonical;
    }
    return {};
}

} // namespace host
