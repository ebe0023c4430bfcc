#include <host/HostFolders.h>

#include <host/HostFileSystem.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <fstream>
#include <map>
#include <mutex>
#include <utility>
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

namespace {

    // The value of key in a user-dirs file: a line key="value", where value is "$HOME/rest" or an
    // absolute path (the only forms that file allows). Empty when absent or of another form.
    std::string UserDirsValue(const std::string& file, const std::string& key, const std::string& home)
    {
        std::ifstream in(file);
        std::string line;
        const std::string prefix = key + "=\"";
        while (std::getline(in, line)) {
            if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 1 || line.back() != '"')
                continue;
            const std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
            if (value.compare(0, 6, "$HOME/") == 0 && !home.empty())
                return WithoutTrailingSlash(home + value.substr(5));
            if (!value.empty() && value.front() == '/')
                return WithoutTrailingSlash(value);
        }
        return {};
    }

} // namespace

namespace {

    // A user folder of the XDG user-dirs standard: home/homeName under a home folder (tests), else the
    // variable when it is absolute, else its line in the user-dirs file, else the user's home followed by
    // fallbackName. Empty when there is no home.
    std::string UserDirsFolder(const char* variable, const char* homeName, const char* fallbackName)
    {
        std::string home = HomeFolder();
        if (!home.empty())
            return Join(home, homeName);
        std::string value = Environment(variable);
        if (!value.empty() && value.front() == '/')
            return WithoutTrailingSlash(value);
        std::string user = UserHome();
        if (user.empty())
            return {};
        std::string config = XdgFolder("XDG_CONFIG_HOME", "/.config");
        if (std::string listed = UserDirsValue(Join(config, "user-dirs.dirs"), variable, user); !listed.empty())
            return listed;
        return Join(user, fallbackName);
    }

} // namespace

std::string UserPicturesFolder()
{
    return UserDirsFolder("XDG_PICTURES_DIR", "Pictures", "Pictures");
}

std::string UserExportsFolder()
{
    // Under a home folder "UserDocuments" stands for the user's documents, apart from the program's own
    // documents folder (home/Documents).
    std::string documents = UserDirsFolder("XDG_DOCUMENTS_DIR", "UserDocuments", "Documents");
    return documents.empty() ? documents : Join(documents, "Exports");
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

// --- The private scratch folder. ---

namespace {

    constexpr char kSessionPrefix[] = "session.";

    int OpenAt(int folderFd, const char* name, int flags, mode_t mode = 0)
    {
        int fd;
        do {
            fd = ::openat(folderFd, name, flags | O_CLOEXEC, mode);
        } while (fd < 0 && errno == EINTR);
        return fd;
    }

    struct FileId {
        dev_t device { 0 };
        ino_t inode { 0 };
        bool operator==(const FileId&) const = default;
    };

    FileId IdOf(const struct stat& info)
    {
        return { info.st_dev, info.st_ino };
    }

    // What keeps a folder from counting as private; empty when it is private.
    std::string PrivacyProblem(const struct stat& info)
    {
        char text[160];
        if (!S_ISDIR(info.st_mode))
            return "it is not a folder";
        if (info.st_uid != ::geteuid()) {
            std::snprintf(
                text, sizeof text, "it belongs to user %lu, not to you", static_cast<unsigned long>(info.st_uid));
            return text;
        }
        if ((info.st_mode & 077) != 0) {
            std::snprintf(
                text, sizeof text, "others may use it (mode %04o)", static_cast<unsigned>(info.st_mode & 07777));
            return text;
        }
        return {};
    }

    // Opens the caches folder at path (made 0700 when missing) when it is private; else -1 with the
    // problem told.
    int OpenPrivateCaches(const std::string& path, std::string& problem)
    {
        // A link or a file in the way is reported by the open below, which refuses it.
        (void)CreateFolders(path, 0700);
        int fd = OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (fd < 0) {
            problem = errno == ELOOP || errno == ENOTDIR ? "it is a link or a file, not a folder of its own"
                                                         : HostErrorName(detail::ErrorFromErrno(errno));
            return -1;
        }
        struct stat info { };
        if (::fstat(fd, &info) != 0)
            problem = HostErrorName(detail::ErrorFromErrno(errno));
        else
            problem = PrivacyProblem(info);
        if (!problem.empty()) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // The process id in a folder's name made as prefix + "<pid>" or prefix + "<pid>.<n>" (a session
    // folder's "session.<pid>"); 0 when the name is not one.
    long SessionProcess(const std::string& name, std::string_view prefix = kSessionPrefix)
    {
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            return 0;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        long pid = 0;
        auto [end, error] = std::from_chars(first, last, pid);
        if (error != std::errc() || end == first || pid <= 0)
            return 0;
        if (end != last) {
            long n = 0;
            if (*end != '.' || end + 1 == last)
                return 0;
            auto [tail, tailError] = std::from_chars(end + 1, last, n);
            if (tailError != std::errc() || tail != last)
                return 0;
        }
        return pid;
    }

    // The session folders of this process and the scratch files made in them: one per caches folder
    // asked for (the program has one; tests change the home folder). A session stays open, locked and
    // remembered while its folder exists, so files made in it can be reopened after the home folder
    // changed and came back; one whose folder was removed (a test's home) is given up.
    // Threads: any; m_mutex guards everything. A function-local static, so its descriptors stay open to
    // the process's end.
    class ScratchSession {
    public:
        HostError Open(std::string& path, std::string* problem)
        {
            std::lock_guard lock(m_mutex);
            path.clear();
            const std::string caches = SpecialFolderPath(SpecialFolder::Caches);
            if (caches.empty())
                return HostError::NotFound;
            DropRemoved();
            for (const Session& session : m_sessions) {
                if (session.cachesPath == caches) {
                    path = session.path;
                    return HostError::None;
                }
            }
            std::string why;
            int cachesFd = OpenPrivateCaches(caches, why);
            if (cachesFd < 0) {
                if (problem)
                    *problem = caches + ": the scratch folder is not used because " + why
                        + "; remove it, or make it a folder of yours with mode 0700 (chmod 700)";
                return HostError::AccessDenied;
            }
            const std::string base = kSessionPrefix + std::to_string(static_cast<long>(::getpid()));
            for (int attempt = 0; attempt < 100; ++attempt) {
                const std::string name = attempt == 0 ? base : base + "." + std::to_string(attempt);
                int fd = OpenSession(cachesFd, name);
                if (fd < 0)
                    continue;
                // A folder left by a killed process that had this id: what it holds is no one's.
                (void)detail::RemoveFolderContents(fd); // what cannot go stays; new names never meet it
                m_sessions.push_back({ caches, caches + "/" + name, fd, {} });
                ::close(cachesFd);
                path = m_sessions.back().path;
                return HostError::None;
            }
            ::close(cachesFd);
            if (problem)
                *problem = caches + ": no session folder of this process could be made in it";
            return HostError::IOError;
        }

        // Removes every session folder of this process with what it holds (a clean exit); the number
        // removed. A folder whose name now names something else is only given up.
        int RemoveAll()
        {
            std::lock_guard lock(m_mutex);
            int removed = 0;
            for (const Session& session : m_sessions) {
                (void)detail::RemoveFolderContents(session.fd); // what cannot go keeps the folder
                const size_t slash = session.path.rfind('/');
                const std::string name = session.path.substr(slash + 1);
                int cachesFd = OpenAt(AT_FDCWD, session.cachesPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
                struct stat info { };
                struct stat named { };
                if (cachesFd >= 0 && ::fstat(session.fd, &info) == 0
                    && ::fstatat(cachesFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && IdOf(named) == IdOf(info)
                    && ::unlinkat(cachesFd, name.c_str(), AT_REMOVEDIR) == 0)
                    ++removed;
                if (cachesFd >= 0)
                    ::close(cachesFd);
                ::close(session.fd);
            }
            m_sessions.clear();
            return removed;
        }

        bool OpenEntry(const std::string& path, int flags, int& fd, HostError& error)
        {
            std::lock_guard lock(m_mutex);
            std::string name;
            Session* session = SessionOf(path, name);
            if (!session)
                return false;
            fd = -1;
            const auto known = session->files.find(name);
            struct stat info { };
            if (known == session->files.end()) {
                // Only a new file: a name this process did not make here is not opened.
                if (!(flags & O_CREAT)) {
                    error = ::fstatat(session->fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
                        ? HostError::AccessDenied
                        : HostError::NotFound;
                    return true;
                }
                fd = OpenAt(session->fd, name.c_str(), flags | O_EXCL | O_NOFOLLOW, 0600);
                if (fd < 0) {
                    error = errno != EEXIST ? detail::ErrorFromErrno(errno)
                        : (flags & O_EXCL)  ? HostError::AlreadyExists
                                            : HostError::AccessDenied;
                    return true;
                }
                if (::fstat(fd, &info) != 0) {
                    error = detail::ErrorFromErrno(errno);
                    ::close(fd);
                    fd = -1;
                    return true;
                }
                session->files[name] = IdOf(info);
                error = HostError::None;
                return true;
            }
            if (flags & O_EXCL) {
                error = HostError::AlreadyExists;
                return true;
            }
            fd = OpenAt(session->fd, name.c_str(), (flags & ~O_CREAT) | O_NOFOLLOW);
            if (fd < 0) {
                error = errno == ELOOP ? HostError::AccessDenied : detail::ErrorFromErrno(errno);
                return true;
            }
            // The file made here has one name; a hard link to another file has another inode, or more
            // names than one when it is ours.
            if (::fstat(fd, &info) != 0 || !(IdOf(info) == known->second) || !S_ISREG(info.st_mode)
                || info.st_nlink != 1) {
                // Another file in its place (or a device): it is not ours to read or write.
                ::close(fd);
                fd = -1;
                error = HostError::AccessDenied;
                return true;
            }
            error = HostError::None;
            return true;
        }

        bool RemoveEntry(const std::string& path, HostError& error)
        {
            std::lock_guard lock(m_mutex);
            std::string name;
            Session* session = SessionOf(path, name);
            if (!session)
                return false;
            session->files.erase(name);
            struct stat info { };
            if (::fstatat(session->fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                error = detail::ErrorFromErrno(errno);
            else if (S_ISDIR(info.st_mode))
                error = HostError::IsFolder;
            else
                error = ::unlinkat(session->fd, name.c_str(), 0) == 0 ? HostError::None : detail::ErrorFromErrno(errno);
            return true;
        }

        void Renamed(const std::string& from, const std::string& to)
        {
            std::lock_guard lock(m_mutex);
            std::string fromName, toName;
            Session* source = SessionOf(from, fromName);
            Session* target = SessionOf(to, toName);
            if (target)
                target->files.erase(toName);
            if (!source || !target)
                return;
            const auto known = source->files.find(fromName);
            if (known == source->files.end())
                return;
            const FileId id = known->second;
            source->files.erase(known);
            target->files[toName] = id;
        }

    private:
        struct Session {
            std::string cachesPath; // the caches folder the session lies in
            std::string path; // the session folder
            int fd { -1 }; // the session folder, locked
            std::map<std::string, FileId> files; // the scratch files made in it, by name
        };

        // Makes (or takes over) the session folder name in the caches folder and locks it; -1 when it
        // is held by a running process or is no private folder of ours.
        static int OpenSession(int cachesFd, const std::string& name)
        {
            if (::mkdirat(cachesFd, name.c_str(), 0700) != 0 && errno != EEXIST)
                return -1;
            int fd = OpenAt(cachesFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (fd < 0)
                return -1;
            struct stat info { };
            struct stat named { };
            // Locked, and still the folder under that name (a sweep of another start may have removed
            // it between the make and the lock).
            if (::fstat(fd, &info) != 0 || !PrivacyProblem(info).empty() || ::flock(fd, LOCK_EX | LOCK_NB) != 0
                || ::fstatat(cachesFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0
                || !(IdOf(named) == IdOf(info))) {
                ::close(fd);
                return -1;
            }
            return fd;
        }

        // The session whose folder path lies directly in, with the entry's name.
        Session* SessionOf(const std::string& path, std::string& name)
        {
            for (Session& session : m_sessions) {
                const std::string& folder = session.path;
                if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0
                    || path[folder.size()] != '/')
                    continue;
                name = path.substr(folder.size() + 1);
                if (name.find('/') == std::string::npos && name != "." && name != "..")
                    return &session;
            }
            return nullptr;
        }

        // Gives up the sessions whose folders were removed (a test's home went): their files went too.
        void DropRemoved()
        {
            std::erase_if(m_sessions, [](const Session& session) {
                struct stat info { };
                if (::fstat(session.fd, &info) == 0 && info.st_nlink > 0)
                    return false;
                ::close(session.fd);
                return true;
            });
        }

        std::mutex m_mutex;
        std::vector<Session> m_sessions;
    };

    ScratchSession& TheScratchSession()
    {
        static ScratchSession session;
        return session;
    }

} // namespace

HostError OpenScratchFolder(std::string& path, std::string* problem)
{
    return TheScratchSession().Open(path, problem);
}

int RemoveOwnScratchFolders()
{
    return TheScratchSession().RemoveAll();
}

namespace {

    // Removes the folders in the folder open at parentFd that are named as a run's own (prefix, process id,
    // ...) of a process that is gone: only a private folder of the user's that no run holds (the lock tells
    // a folder still in use by a process this one cannot see, in another namespace), still under that
    // name. A running process's folder stays: a live id may also be a new process that reuses a killed
    // one's id, and its folder is swept by a later start. Returns how many went.
    int RemoveStaleFoldersIn(int parentFd, std::string_view prefix)
    {
        std::vector<std::string> names;
        (void)detail::FolderEntryNames(parentFd, names); // a listing cut short sweeps what it found
        int removed = 0;
        for (const std::string& name : names) {
            const long pid = SessionProcess(name, prefix);
            if (pid == 0 || !detail::ProcessIsGone(pid))
                continue;
            const int fd = OpenAt(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (fd < 0)
                continue;
            struct stat folder { };
            struct stat named { };
            if (::fstat(fd, &folder) == 0 && PrivacyProblem(folder).empty() && ::flock(fd, LOCK_EX | LOCK_NB) == 0
                && ::fstatat(parentFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && IdOf(named) == IdOf(folder)
                && detail::RemoveFolderContents(fd) == HostError::None
                && ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0)
                ++removed;
            ::close(fd);
        }
        return removed;
    }

} // namespace

int RemoveStaleScratchFolders()
{
    const std::string caches = SpecialFolderPath(SpecialFolder::Caches);
    if (caches.empty())
        return 0;
    int cachesFd = OpenAt(AT_FDCWD, caches.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (cachesFd < 0)
        return 0;
    struct stat info { };
    if (::fstat(cachesFd, &info) != 0 || !PrivacyProblem(info).empty()) {
        ::close(cachesFd);
        return 0;
    }
    const int removed = RemoveStaleFoldersIn(cachesFd, kSessionPrefix);
    ::close(cachesFd);
    return removed;
}

RunFolder::RunFolder(const std::string& prefix)
{
    std::string parent;
    if (prefix.empty() || prefix.find('/') != std::string::npos
        || CreateSpecialFolder(SpecialFolder::Temporary, parent) != HostError::None || parent.empty())
        return;
    const int parentFd = OpenAt(AT_FDCWD, parent.c_str(), O_RDONLY | O_DIRECTORY);
    if (parentFd < 0)
        return;
    static std::atomic<unsigned> counter { 0 };
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const std::string name
            = prefix + std::to_string(static_cast<long>(::getpid())) + "." + std::to_string(counter.fetch_add(1));
        if (::mkdirat(parentFd, name.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        const int fd = OpenAt(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            m_path = (parent == "/" ? std::string() : parent) + "/" + name;
            break;
        }
        if (fd >= 0)
            ::close(fd);
        (void)::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
        break;
    }
    ::close(parentFd);
}

RunFolder::~RunFolder()
{
    if (m_fd < 0)
        return;
    // What cannot be removed now stays, unlocked, for a later run's sweep.
    if (detail::RemoveFolderContents(m_fd) == HostError::None)
        (void)::rmdir(m_path.c_str());
    ::close(m_fd);
}

int RemoveStaleRunFolders(const std::string& prefix)
{
    const std::string parent = SpecialFolderPath(SpecialFolder::Temporary);
    if (prefix.empty() || parent.empty())
        return 0;
    const int parentFd = OpenAt(AT_FDCWD, parent.c_str(), O_RDONLY | O_DIRECTORY);
    if (parentFd < 0)
        return 0;
    const int removed = RemoveStaleFoldersIn(parentFd, prefix);
    ::close(parentFd);
    return removed;
}

namespace detail {

    bool OpenScratchEntry(const std::string& path, int flags, int& fd, HostError& error)
    {
        return TheScratchSession().OpenEntry(path, flags, fd, error);
    }

    bool RemoveScratchEntry(const std::string& path, HostError& error)
    {
        return TheScratchSession().RemoveEntry(path, error);
    }

    void NoteScratchRenamed(const std::string& from, const std::string& to)
    {
        TheScratchSession().Renamed(from, to);
    }

} // namespace detail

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
