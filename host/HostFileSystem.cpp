#include <host/HostFileSystem.h>

#include <host/HostAtomicFile.h>
#include <host/HostFolders.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace host {

namespace {

    using detail::ErrorFromErrno;

    bool StatPath(const std::string& path, struct stat& info)
    {
        return !path.empty() && ::stat(path.c_str(), &info) == 0;
    }

    HostError LastError()
    {
        return ErrorFromErrno(errno);
    }

    // The status of a named path: BadArgument for an empty name, else the system's error when it fails.
    HostError StatNamed(const std::string& path, struct stat& info)
    {
        if (path.empty())
            return HostError::BadArgument;
        return ::stat(path.c_str(), &info) == 0 ? HostError::None : LastError();
    }

    int OpenRetrying(const char* path, int flags, mode_t mode = 0)
    {
        int fd;
        do {
            fd = ::open(path, flags | O_CLOEXEC, mode);
        } while (fd < 0 && errno == EINTR);
        return fd;
    }

    struct FdCloser {
        int fd;
        ~FdCloser()
        {
            if (fd >= 0)
                ::close(fd);
        }
    };

    // Opens the file a copy or move reads from and takes its status.
    HostError OpenSource(const std::string& source, FdCloser& from, struct stat& info)
    {
        from.fd = OpenRetrying(source.c_str(), O_RDONLY);
        if (from.fd < 0)
            return LastError();
        if (::fstat(from.fd, &info) != 0)
            return LastError();
        return HostError::None;
    }

    // Reads exactly count bytes at offset (short only at the end of the file) and writes them at the same
    // offset of the target. pread/pwrite keep both descriptors' offsets out of it.
    HostError CopyRange(int from, int to, int64_t offset, int64_t count, unsigned char* buffer, size_t bufferSize)
    {
        while (count > 0) {
            size_t piece = count < static_cast<int64_t>(bufferSize) ? static_cast<size_t>(count) : bufferSize;
            ssize_t got = ::pread(from, buffer, piece, static_cast<off_t>(offset));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return LastError();
            }
            if (got == 0)
                return HostError::None; // the source shrank while it was copied
            size_t done = 0;
            while (done < static_cast<size_t>(got)) {
                ssize_t put = ::pwrite(to, buffer + done, static_cast<size_t>(got) - done,
                    static_cast<off_t>(offset + static_cast<int64_t>(done)));
                if (put < 0) {
                    if (errno == EINTR)
                        continue;
                    return LastError();
                }
                if (put == 0)
                    return HostError::NoSpace;
                done += static_cast<size_t>(put);
            }
            offset += got;
            count -= got;
        }
        return HostError::None;
    }

    // Copies the data of an open source of the given size into an open, empty target. Where the file
    // system reports holes, only the data regions are copied and the target is sized at the end, so a
    // sparse file stays sparse; otherwise the whole length is copied.
    HostError CopyContents(int from, int to, int64_t size)
    {
        constexpr size_t kBufferSize = 256 * 1024;
        std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kBufferSize]);
        if (!buffer)
            return HostError::IOError;

        int64_t offset = 0;
        while (offset < size) {
            off_t data = ::lseek(from, static_cast<off_t>(offset), SEEK_DATA);
            if (data < 0) {
                if (errno == ENXIO)
                    break; // only a hole remains
                if (errno == EINVAL || errno == EOPNOTSUPP) {
                    // No hole reporting here: copy everything that is left.
                    HostError error = CopyRange(from, to, offset, size - offset, buffer.get(), kBufferSize);
                    if (error != HostError::None)
                        return error;
                    break;
                }
                return LastError();
            }
            off_t hole = ::lseek(from, data, SEEK_HOLE);
            if (hole < 0)
                return LastError();
            int64_t end = std::min<int64_t>(hole, size);
            if (data >= end)
                break;
            HostError error = CopyRange(from, to, data, end - data, buffer.get(), kBufferSize);
            if (error != HostError::None)
                return error;
            offset = end;
        }
        if (::ftruncate(to, static_cast<off_t>(size)) != 0)
            return LastError();
        return HostError::None;
    }

    // Removes the entries of the open folder dirFd, then nothing else: the caller removes the folder.
    HostError RemoveContents(int dirFd)
    {
        std::vector<std::string> names;
        HostError result = detail::FolderEntryNames(dirFd, names);
        for (const std::string& name : names) {
            struct stat info { };
            if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT && result == HostError::None)
                    result = LastError();
                continue;
            }
            if (S_ISDIR(info.st_mode)) {
                // O_NOFOLLOW: a folder swapped for a link while we work is not followed out of the tree.
                int child = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                HostError error = child < 0 ? LastError() : RemoveContents(child);
                if (error == HostError::None && ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
                    error = LastError();
                if (error != HostError::None && result == HostError::None)
                    result = error;
            } else if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT && result == HostError::None) {
                result = LastError();
            }
        }
        ::close(dirFd);
        return result;
    }

} // namespace

namespace detail {

    HostError FolderEntryNames(int dirFd, std::vector<std::string>& names)
    {
        names.clear();
        // The listing reads through a descriptor of its own, so dirFd stays open and at its place.
        int listed = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listed < 0)
            return LastError();
        DIR* dir = ::fdopendir(listed);
        if (!dir) {
            HostError error = LastError();
            ::close(listed);
            return error;
        }
        errno = 0;
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(std::move(name));
            errno = 0;
        }
        HostError error = errno != 0 ? LastError() : HostError::None;
        ::closedir(dir); // closes listed too
        std::sort(names.begin(), names.end());
        return error;
    }

    HostError RemoveFolderContents(int dirFd)
    {
        // RemoveContents closes the descriptor it is given: it gets a copy.
        const int own = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            return LastError();
        return RemoveContents(own);
    }

    bool ProcessIsGone(long pid)
    {
        // Signal 0 only asks: EPERM means a process runs under another user, ESRCH that none runs.
        if (pid <= 0 || pid > INT_MAX)
            return true;
        return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    }

} // namespace detail

bool Exists(const std::string& path)
{
    struct stat info { };
    return StatPath(path, info);
}

bool IsFolder(const std::string& path)
{
    struct stat info { };
    return StatPath(path, info) && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path)
{
    struct stat info { };
    return StatPath(path, info) && S_ISREG(info.st_mode);
}

HostError FileSize(const std::string& path, int64_t& size)
{
    struct stat info { };
    if (HostError error = StatNamed(path, info); error != HostError::None)
        return error;
    if (S_ISDIR(info.st_mode))
        return HostError::IsFolder;
    size = static_cast<int64_t>(info.st_size);
    return HostError::None;
}

HostError ModificationTime(const std::string& path, int64_t& seconds)
{
    struct stat info { };
    if (HostError error = StatNamed(path, info); error != HostError::None)
        return error;
    seconds = static_cast<int64_t>(info.st_mtime);
    return HostError::None;
}

HostError CopyFile(const std::string& source, const std::string& target)
{
    if (source.empty() || target.empty())
        return HostError::BadArgument;
    FdCloser from { -1 };
    struct stat info { };
    if (HostError error = OpenSource(source, from, info); error != HostError::None)
        return error;
    if (S_ISDIR(info.st_mode))
        return HostError::IsFolder;
    if (!S_ISREG(info.st_mode))
        return HostError::BadArgument;

    // O_EXCL makes "the target must not exist" hold even against another process creating it meanwhile.
    FdCloser to { OpenRetrying(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, info.st_mode & 07777) };
    if (to.fd < 0)
        return LastError();
    HostError error = CopyContents(from.fd, to.fd, static_cast<int64_t>(info.st_size));
    // The copy is on the disk before the caller relies on it (a copy is often a backup).
    if (error == HostError::None && ::fsync(to.fd) != 0)
        error = LastError();
    int closed = ::close(to.fd);
    to.fd = -1;
    if (error == HostError::None && closed != 0 && errno != EINTR)
        error = LastError();
    if (error == HostError::None)
        error = SyncFolder(FolderOfPath(target));
    if (error != HostError::None)
        ::unlink(target.c_str()); // we created it, so the partial file is ours to remove
    return error;
}

namespace {

    constexpr int kMaxTreeDepth = 64;

    // Copies the folder tree at source into target, a new folder made here: files are copied and
    // synced, links recreated as links, and each folder synced once its entries are in. Other entries
    // (devices, pipes, sockets) and trees deeper than kMaxTreeDepth refuse the copy (BadArgument).
    HostError CopyTreeSynced(const std::string& source, const std::string& target, mode_t mode, int depth)
    {
        if (depth > kMaxTreeDepth)
            return HostError::BadArgument;
        if (::mkdir(target.c_str(), 0700) != 0)
            return LastError();
        std::vector<FolderEntry> entries;
        HostError error = ListFolder(source, entries);
        for (size_t i = 0; error == HostError::None && i < entries.size(); ++i) {
            const std::string from = source + "/" + entries[i].name;
            const std::string to = target + "/" + entries[i].name;
            struct stat info { };
            if (::lstat(from.c_str(), &info) != 0) {
                error = LastError();
            } else if (S_ISDIR(info.st_mode)) {
                error = CopyTreeSynced(from, to, info.st_mode, depth + 1);
            } else if (S_ISREG(info.st_mode)) {
                error = CopyFile(from, to);
            } else if (S_ISLNK(info.st_mode)) {
                std::string link(PATH_MAX, '\0');
                ssize_t length = ::readlink(from.c_str(), link.data(), link.size());
                if (length < 0 || static_cast<size_t>(length) >= link.size())
                    error = length < 0 ? LastError() : HostError::BadArgument;
                else if (link.resize(static_cast<size_t>(length)); ::symlink(link.c_str(), to.c_str()) != 0)
                    error = LastError();
            } else {
                error = HostError::BadArgument;
            }
        }
        if (error == HostError::None && ::chmod(target.c_str(), mode & 07777) != 0)
            error = LastError();
        if (error == HostError::None)
            error = SyncFolder(target);
        return error;
    }

    std::string WithoutTrailingSlashes(const std::string& path)
    {
        size_t end = path.find_last_not_of('/');
        return end == std::string::npos ? path : path.substr(0, end + 1);
    }

    // Renames source to target, never over an entry that is there (AlreadyExists).
    HostError RenameNoReplace(const std::string& source, const std::string& target)
    {
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return HostError::None;
        if (errno != EINVAL && errno != ENOSYS)
            return LastError();
        // A file system without the no-replace rename: test, then rename (a small window remains).
        struct stat existing { };
        if (::lstat(target.c_str(), &existing) == 0)
            return HostError::AlreadyExists;
        return ::rename(source.c_str(), target.c_str()) == 0 ? HostError::None : LastError();
    }

    // A folder moved to another device: its tree is copied into a temporary folder beside the target and
    // synced, the temporary folder is renamed to the target (never over one that appeared there) with the
    // target's folder synced, and only then is the source removed. A failure before the removal leaves the
    // source whole and removes the partial copy; a failed removal leaves two copies, never none.
    HostError MoveFolderAcrossDevices(const std::string& sourcePath, const std::string& targetPath, mode_t mode)
    {
        const std::string source = WithoutTrailingSlashes(sourcePath);
        const std::string target = WithoutTrailingSlashes(targetPath);
        struct stat existing { };
        if (::lstat(target.c_str(), &existing) == 0)
            return HostError::AlreadyExists;
        const std::string temporary = target + ".moving-" + std::to_string(::getpid());
        HostError error = CopyTreeSynced(source, temporary, mode, 0);
        if (error == HostError::None)
            error = RenameNoReplace(temporary, target);
        if (error != HostError::None) {
            // Best effort: the partial copy is ours; the move's own error is what the caller needs.
            (void)RemoveTree(temporary);
            return error;
        }
        error = SyncFolder(FolderOfPath(target));
        if (error != HostError::None)
            return error; // the target is complete; the source stays as well
        error = RemoveTree(source);
        if (error != HostError::None)
            return error;
        return SyncFolder(FolderOfPath(source));
    }

} // namespace

// A file moved to another device: copied into a temporary file beside the target, synced, renamed to
// the target (never over a file that appeared there) with the target's folder synced, and only then is
// the source removed. A failure or a stop at any step before the removal leaves the source whole; the
// target then is either missing or complete.
HostError MoveFileAcrossDevices(const std::string& source, const std::string& target)
{
    FdCloser from { -1 };
    struct stat info { };
    if (HostError error = OpenSource(source, from, info); error != HostError::None)
        return error;
    struct stat existing { };
    if (::lstat(target.c_str(), &existing) == 0)
        return HostError::AlreadyExists;
    AtomicFileWrite write;
    HostFile to;
    HostError error = write.Begin(target, to);
    if (error != HostError::None)
        return error;
    error = to.SetMode(info.st_mode & 07777);
    if (error == HostError::None)
        error = CopyContents(from.fd, to.Descriptor(), static_cast<int64_t>(info.st_size));
    if (error != HostError::None) {
        write.Abandon(to);
        return error;
    }
    detail::ReportAtomicStep(AtomicStep::Written);
    // A failed commit keeps the source: the target is then missing, or (the folder sync failed) a
    // second copy.
    error = write.Commit(to, AtomicFileWrite::Existing::Keep);
    if (error != HostError::None)
        return error;
    if (::unlink(source.c_str()) != 0)
        return LastError(); // two copies are left, never none
    return SyncFolder(FolderOfPath(source));
}

HostError Move(const std::string& source, const std::string& target)
{
    if (source.empty() || target.empty())
        return HostError::BadArgument;
    struct stat info { };
    if (::lstat(source.c_str(), &info) != 0)
        return LastError();
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return HostError::None;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace rename: test, then rename (a small window remains).
        struct stat existing { };
        if (::lstat(target.c_str(), &existing) == 0)
            return HostError::AlreadyExists;
        if (::rename(source.c_str(), target.c_str()) == 0)
            return HostError::None;
    }
    if (errno != EXDEV)
        return LastError();
    if (S_ISDIR(info.st_mode))
        return MoveFolderAcrossDevices(source, target, info.st_mode);
    if (!S_ISREG(info.st_mode))
        return HostError::IOError;
    return MoveFileAcrossDevices(source, target);
}

HostError RemoveFile(const std::string& path)
{
    if (path.empty())
        return HostError::BadArgument;
    HostError scratchError = HostError::None;
    if (detail::RemoveScratchEntry(path, scratchError))
        return scratchError;
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0)
        return LastError();
    if (S_ISDIR(info.st_mode))
        return HostError::IsFolder;
    if (::unlink(path.c_str()) != 0)
        return LastError();
    return HostError::None;
}

HostError RemoveTree(const std::string& path)
{
    if (path.empty())
        return HostError::BadArgument;
    // A scratch file goes through the scratch folder's descriptor (the folder itself has no folders).
    HostError scratchError = HostError::None;
    if (detail::RemoveScratchEntry(path, scratchError) && scratchError != HostError::IsFolder)
        return scratchError;
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0)
        return LastError();
    if (!S_ISDIR(info.st_mode))
        return ::unlink(path.c_str()) == 0 ? HostError::None : LastError();
    int dirFd = OpenRetrying(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (dirFd < 0)
        return LastError();
    HostError error = RemoveContents(dirFd);
    if (error != HostError::None)
        return error;
    if (::rmdir(path.c_str()) != 0)
        return LastError();
    return HostError::None;
}

HostError CreateFolders(const std::string& path, uint32_t mode)
{
    if (path.empty())
        return HostError::BadArgument;
    // Every prefix that ends before a '/' is a folder on the way; the whole path is the last one.
    size_t position = 0;
    while (true) {
        size_t slash = path.find('/', position);
        bool last = slash == std::string::npos;
        std::string prefix = last ? path : path.substr(0, slash);
        position = last ? path.size() : slash + 1;
        bool lastComponent = last || path.find_first_not_of('/', position) == std::string::npos;
        if (!prefix.empty() && prefix != "." && prefix != "..") {
            mode_t folderMode = lastComponent ? static_cast<mode_t>(mode & 07777) : 0777;
            if (::mkdir(prefix.c_str(), folderMode) != 0) {
                int mkdirError = errno;
                struct stat info { };
                if (::stat(prefix.c_str(), &info) != 0)
                    return ErrorFromErrno(mkdirError);
                if (!S_ISDIR(info.st_mode))
                    return HostError::NotFolder;
            }
        }
        if (lastComponent)
            return HostError::None;
    }
}

HostError ListFolder(const std::string& path, std::vector<FolderEntry>& entries)
{
    entries.clear();
    if (path.empty())
        return HostError::BadArgument;
    int dirFd = OpenRetrying(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd < 0)
        return LastError();
    std::vector<std::string> names;
    HostError error = detail::FolderEntryNames(dirFd, names);
    if (error == HostError::None) {
        for (std::string& name : names) {
            // Links count as what they point to, as the other tests here do; a broken link is a file.
            struct stat info { };
            bool isFolder = ::fstatat(dirFd, name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode);
            entries.push_back({ std::move(name), isFolder });
        }
    }
    ::close(dirFd);
    return error; // the names come sorted
}

HostError CreateEmptyFile(const std::string& path)
{
    if (path.empty())
        return HostError::BadArgument;
    int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0)
        return ::close(fd) == 0 || errno == EINTR ? HostError::None : LastError();
    if (errno != EEXIST)
        return LastError();
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return LastError(); // a link to nothing: there is no file to keep
    return S_ISDIR(info.st_mode) ? HostError::IsFolder : HostError::None;
}

HostError CanonicalPath(const std::string& path, std::string& canonical)
{
    if (path.empty())
        return HostError::BadArgument;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return LastError();
    canonical = resolved;
    std::free(resolved);
    return HostError::None;
}

std::string ExecutablePath()
{
    std::string buffer(PATH_MAX, '\0');
    while (true) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2); // cut off: try again with more room
    }
}

} // namespace host
