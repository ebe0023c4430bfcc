#include <host/HostAtomicFile.h>

#include <host/HostFileSystem.h>
#include <host/HostFolders.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace host {

namespace {

    std::atomic<detail::AtomicStepHook> g_stepHook { nullptr };

    // A name for the temporary file that no other write of this or another process picks at the same
    // moment: the process id, a counter and the clock; exclusive creation settles the rest.
    std::string TemporaryName(const std::string& target, int attempt)
    {
        static std::atomic<unsigned> counter { 0 };
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const std::string folder = FolderOfPath(target);
        const size_t slash = target.find_last_of('/');
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".%d.%u.%ld.%d.tmp", static_cast<int>(::getpid()), counter.fetch_add(1),
            static_cast<long>(now.tv_nsec), attempt);
        return (folder == "/" ? std::string() : folder) + "/." + name + suffix;
    }

} // namespace

std::string FolderOfPath(const std::string& path)
{
    const size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return "/";
    const size_t slash = path.find_last_of('/', end);
    if (slash == std::string::npos)
        return ".";
    const size_t keep = path.find_last_not_of('/', slash);
    return keep == std::string::npos ? std::string("/") : path.substr(0, keep + 1);
}

HostError SyncFolder(const std::string& folder)
{
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return detail::ErrorFromErrno(errno);
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    // Some file systems cannot sync a folder; their entries are as safe as they get.
    HostError error
        = result != 0 && errno != EINVAL && errno != EROFS ? detail::ErrorFromErrno(errno) : HostError::None;
    ::close(fd);
    return error;
}

AtomicFileWrite::~AtomicFileWrite()
{
    if (IsActive()) {
        // A destructor has no one to tell; a temporary that stays is removed by a later start's sweep.
        (void)RemoveFile(m_temporary);
        m_temporary.clear();
    }
}

HostError AtomicFileWrite::Begin(const std::string& target, HostFile& file)
{
    (void)file.Close(); // whatever file held is given up; the write begins on a new file

    if (IsActive())
        Abandon(file);
    if (target.empty() || target.back() == '/')
        return target.empty() ? HostError::BadArgument : HostError::IsFolder;
    // Only a regular file is replaced: never a device or pipe (whose name the rename would take over),
    // and a link is kept and the file it names replaced.
    std::string resolved = target;
    struct stat info { };
    m_mode = -1;
    if (::stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return HostError::IsFolder;
        if (!S_ISREG(info.st_mode))
            return HostError::NotRegular;
        m_mode = static_cast<int>(info.st_mode & 07777);
        struct stat link { };
        if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char* real = ::realpath(target.c_str(), nullptr);
            if (!real)
                return detail::ErrorFromErrno(errno);
            resolved = real;
            std::free(real);
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = TemporaryName(resolved, attempt);
        HostError error = file.Open(temporary, HostFileAccess::Write, HostFileCreation::CreateNew);
        if (error == HostError::AlreadyExists)
            continue;
        if (error != HostError::None)
            return error;
        // Locked for its life (the lock goes with the descriptor at the close, or with the process), so
        // that RemoveStaleTemporaries leaves a write in progress alone, even one of a process it cannot
        // see. A file system without locks still saves.
        (void)::flock(file.Descriptor(), LOCK_EX | LOCK_NB);
        m_target = resolved;
        m_temporary = std::move(temporary);
        // Keeping the replaced file's permissions is best effort: a new file with the default ones
        // is still a correct save.
        if (m_mode >= 0)
            (void)file.SetMode(static_cast<uint32_t>(m_mode));
        detail::ReportAtomicStep(AtomicStep::Created);
        return HostError::None;
    }
    return HostError::AlreadyExists;
}

HostError AtomicFileWrite::Commit(HostFile& file, Existing existing)
{
    if (!IsActive() || !file.IsOpen())
        return HostError::NotOpen;
    HostError error = file.Sync();
    if (error == HostError::None) {
        detail::ReportAtomicStep(AtomicStep::Synced);
        error = file.Close();
    }
    if (error != HostError::None) {
        Abandon(file);
        return error;
    }
    detail::ReportAtomicStep(AtomicStep::Closed);
    const int renamed = existing == Existing::Replace
        ? ::rename(m_temporary.c_str(), m_target.c_str())
        : ::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_target.c_str(), RENAME_NOREPLACE);
    if (renamed != 0) {
        error = detail::ErrorFromErrno(errno);
        Abandon(file);
        return error;
    }
    detail::NoteScratchRenamed(m_temporary, m_target);
    m_temporary.clear();
    detail::ReportAtomicStep(AtomicStep::Renamed);
    error = SyncFolder(FolderOfPath(m_target));
    if (error == HostError::None)
        detail::ReportAtomicStep(AtomicStep::FolderSynced);
    return error;
}

void AtomicFileWrite::Abandon(HostFile& file)
{
    (void)file.Close(); // the temporary file is removed next: nothing written to it matters

    if (IsActive())
        (void)RemoveFile(m_temporary); // one that stays is removed by a later start's sweep
    m_temporary.clear();
}

namespace {

    // Whether name is one TemporaryName gives: "." + a target's name, then
    // ".<pid>.<counter>.<nanoseconds>.<attempt>.tmp" with decimal numbers; for a target named
    // targetName only, unless that is empty (then for any target). The process id, or 0 when the name
    // is no such temporary.
    long TemporaryProcess(const std::string& name, const std::string& targetName)
    {
        const std::string suffix = ".tmp";
        if (name.size() <= 1 + suffix.size() || name[0] != '.'
            || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            return 0;
        // The four numbers, read from the end.
        size_t end = name.size() - suffix.size();
        long pid = 0;
        for (int field = 0; field < 4; ++field) {
            const size_t dot = name.rfind('.', end - 1);
            if (dot == std::string::npos || dot == 0 || end - dot - 1 == 0 || end - dot - 1 > 19)
                return 0;
            for (size_t k = dot + 1; k < end; ++k) {
                if (name[k] < '0' || name[k] > '9')
                    return 0;
            }
            if (field == 3)
                pid = std::strtol(name.c_str() + dot + 1, nullptr, 10);
            end = dot;
        }
        const std::string target = name.substr(1, end - 1);
        if (target.empty() || (!targetName.empty() && target != targetName))
            return 0;
        return pid > 0 ? pid : 0;
    }

    // Removes the temporaries of targetName (of any target when it is empty) in folder whose process is
    // gone and that no write holds locked: regular files of the user's, never through a link.
    int RemoveStaleTemporariesOf(const std::string& folder, const std::string& targetName)
    {
        int folderFd;
        do {
            folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (folderFd < 0 && errno == EINTR);
        if (folderFd < 0)
            return 0;
        std::vector<std::string> names;
        (void)detail::FolderEntryNames(folderFd, names); // a listing cut short sweeps what it found
        int removed = 0;
        for (const std::string& name : names) {
            const long pid = TemporaryProcess(name, targetName);
            if (pid == 0 || !detail::ProcessIsGone(pid))
                continue;
            // Never through a link, never a device or a pipe (O_NONBLOCK: the open does not wait for one).
            const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            struct stat info { };
            struct stat named { };
            // A regular file of the user's that no write holds locked, still under that name.
            if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
                && ::flock(fd, LOCK_EX | LOCK_NB) == 0
                && ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == info.st_dev
                && named.st_ino == info.st_ino && ::unlinkat(folderFd, name.c_str(), 0) == 0)
                ++removed;
            ::close(fd);
        }
        ::close(folderFd);
        return removed;
    }

} // namespace

int RemoveStaleTemporaries(const std::string& target)
{
    const size_t slash = target.find_last_of('/');
    const std::string targetName = slash == std::string::npos ? target : target.substr(slash + 1);
    if (targetName.empty())
        return 0;
    return RemoveStaleTemporariesOf(FolderOfPath(target), targetName);
}

int RemoveStaleTemporariesIn(const std::string& folder)
{
    return folder.empty() ? 0 : RemoveStaleTemporariesOf(folder, std::string());
}

HostError CopyFileAtomically(const std::string& source, const std::string& target)
{
    HostFile from;
    HostError error = from.Open(source, HostFileAccess::Read, HostFileCreation::OpenExisting);
    if (error != HostError::None)
        return error;
    struct stat info { };
    if (::fstat(from.Descriptor(), &info) != 0)
        return detail::ErrorFromErrno(errno);
    if (!S_ISREG(info.st_mode))
        return S_ISDIR(info.st_mode) ? HostError::IsFolder : HostError::NotRegular;
    struct stat existing { };
    if (::lstat(target.c_str(), &existing) == 0)
        return HostError::AlreadyExists;
    AtomicFileWrite write;
    HostFile to;
    if ((error = write.Begin(target, to)) != HostError::None)
        return error;
    (void)to.SetMode(static_cast<uint32_t>(info.st_mode & 07777)); // the copy keeps the source's permissions
    constexpr size_t kPiece = size_t { 1 } << 18;
    std::vector<char> buffer(kPiece);
    for (;;) {
        size_t got = 0;
        error = from.Read(buffer.data(), buffer.size(), got);
        if (error == HostError::None && got > 0)
            error = to.Write(buffer.data(), got);
        if (error != HostError::None) {
            write.Abandon(to);
            return error;
        }
        if (got < buffer.size())
            break;
    }
    detail::ReportAtomicStep(AtomicStep::Written);
    return write.Commit(to, AtomicFileWrite::Existing::Keep);
}

HostError WriteFileAtomically(const std::string& target, const void* data, size_t size)
{
    AtomicFileWrite write;
    HostFile file;
    HostError error = write.Begin(target, file);
    if (error != HostError::None)
        return error;
    error = file.Write(data, size);
    if (error != HostError::None) {
        write.Abandon(file);
        return error;
    }
    detail::ReportAtomicStep(AtomicStep::Written);
    return write.Commit(file);
}

namespace detail {

    void SetAtomicStepHook(AtomicStepHook hook)
    {
        g_stepHook.store(hook);
    }

    void ReportAtomicStep(AtomicStep step)
    {
        if (AtomicStepHook hook = g_stepHook.load())
            hook(step);
    }

} // namespace detail

} // namespace host
