#include <host/HostFile.h>

#include <host/HostFolders.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit so that files of 4 GB and more work");

namespace host {

const char* HostErrorName(HostError error)
{
    switch (error) {
    case HostError::None:
        return "no error";
    case HostError::NotOpen:
        return "no open file";
    case HostError::BadArgument:
        return "bad argument";
    case HostError::NotFound:
        return "not found";
    case HostError::AlreadyExists:
        return "already exists";
    case HostError::IsFolder:
        return "is a folder";
    case HostError::NotFolder:
        return "not a folder";
    case HostError::AccessDenied:
        return "access denied";
    case HostError::NoSpace:
        return "no space left";
    case HostError::NotRegular:
        return "not a regular file";
    case HostError::IOError:
        return "input/output error";
    }
    return "unknown error";
}

namespace detail {

    HostError ErrorFromErrno(int errorNumber)
    {
        switch (errorNumber) {
        case 0:
            return HostError::IOError; // a failure without a reason is still a failure
        case ENOENT:
            return HostError::NotFound;
        case EEXIST:
        case ENOTEMPTY:
            return HostError::AlreadyExists;
        case EISDIR:
            return HostError::IsFolder;
        case ENOTDIR:
            return HostError::NotFolder;
        case EACCES:
        case EPERM:
        case EROFS:
            return HostError::AccessDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return HostError::NoSpace;
        case EINVAL:
        case ENAMETOOLONG:
            return HostError::BadArgument;
        default:
            return HostError::IOError;
        }
    }

} // namespace detail

HostFile::~HostFile()
{
    // A destructor has no one to tell; callers that care close explicitly first.
    (void)Close();
}

HostFile::HostFile(HostFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

HostFile& HostFile::operator=(HostFile&& other) noexcept
{
    if (this != &other) {
        // The file given up is replaced either way; its late close error has no one to go to.
        (void)Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

namespace {

    // The open flags for an access and a creation; BadArgument for an unknown one or a read-only
    // handle that asks to truncate (a caller's mistake).
    HostError OpenFlags(HostFileAccess access, HostFileCreation creation, int& flags)
    {
        flags = O_CLOEXEC | O_NONBLOCK;
        switch (access) {
        case HostFileAccess::Read:
            flags |= O_RDONLY;
            break;
        case HostFileAccess::Update:
            flags |= O_RDWR;
            break;
        case HostFileAccess::Write:
            flags |= O_WRONLY;
            break;
        default:
            return HostError::BadArgument;
        }
        switch (creation) {
        case HostFileCreation::OpenExisting:
            break;
        case HostFileCreation::OpenOrCreate:
            flags |= O_CREAT;
            break;
        case HostFileCreation::CreateOrTruncate:
            flags |= O_CREAT | O_TRUNC;
            break;
        case HostFileCreation::CreateNew:
            // O_EXCL already refuses an existing link; O_NOFOLLOW says so to every reader.
            flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
            break;
        default:
            return HostError::BadArgument;
        }
        return (flags & O_TRUNC) && access == HostFileAccess::Read ? HostError::BadArgument : HostError::None;
    }

} // namespace

HostError HostFile::Open(const std::string& path, HostFileAccess access, HostFileCreation creation)
{
    // Opening replaces whatever the object held; a failure closing that does not concern this file.
    (void)Close();
    if (path.empty())
        return HostError::BadArgument;
    int flags = 0;
    if (HostError error = OpenFlags(access, creation, flags); error != HostError::None)
        return error;

    int fd = -1;
    HostError scratchError = HostError::None;
    if (detail::OpenScratchEntry(path, flags, fd, scratchError)) {
        // A scratch file: opened through the private folder's descriptor, only as the file made there.
        if (scratchError != HostError::None)
            return scratchError;
    } else {
        do {
            fd = ::open(path.c_str(), flags, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return detail::ErrorFromErrno(errno);
    }
    return Adopt(fd, access);
}

HostError HostFile::OpenAt(int folderFd, const std::string& name, HostFileAccess access, HostFileCreation creation)
{
    (void)Close(); // as Open: whatever the object held is given up
    if (name.empty() || name.find('/') != std::string::npos || folderFd < 0)
        return HostError::BadArgument;
    int flags = 0;
    if (HostError error = OpenFlags(access, creation, flags); error != HostError::None)
        return error;
    int fd = -1;
    do {
        fd = ::openat(folderFd, name.c_str(), flags | O_NOFOLLOW, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == ELOOP ? HostError::AccessDenied : detail::ErrorFromErrno(errno);
    return Adopt(fd, access);
}

HostError HostFile::Adopt(int fd, HostFileAccess access)
{
    // A read-only open of a folder succeeds on this system; refuse it here so that no caller mistakes a
    // folder for an empty or unreadable file.
    struct stat info { };
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        HostError error = S_ISDIR(info.st_mode) ? HostError::IsFolder : detail::ErrorFromErrno(errno);
        ::close(fd);
        return error;
    }
    if (!S_ISREG(info.st_mode) && access != HostFileAccess::Write) {
        ::close(fd);
        return HostError::NotRegular;
    }
    // The open did not block; reads and writes do, as a file's always do.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        HostError error = detail::ErrorFromErrno(errno);
        ::close(fd);
        return error;
    }
    m_fd = fd;
    return HostError::None;
}

HostError HostFile::Close()
{
    if (m_fd < 0)
        return HostError::None;
    int fd = std::exchange(m_fd, -1);
    // close is not retried after EINTR: on this system the descriptor is gone either way.
    if (::close(fd) != 0 && errno != EINTR)
        return detail::ErrorFromErrno(errno);
    return HostError::None;
}

HostError HostFile::Read(void* buffer, size_t byteCount, size_t& bytesRead)
{
    bytesRead = 0;
    if (m_fd < 0)
        return HostError::NotOpen;
    if (byteCount > 0 && !buffer)
        return HostError::BadArgument;
    auto* out = static_cast<unsigned char*>(buffer);
    while (bytesRead < byteCount) {
        ssize_t got = ::read(m_fd, out + bytesRead, byteCount - bytesRead);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return detail::ErrorFromErrno(errno);
        }
        if (got == 0)
            break; // the end of the file
        bytesRead += static_cast<size_t>(got);
    }
    return HostError::None;
}

HostError HostFile::Write(const void* buffer, size_t byteCount)
{
    if (m_fd < 0)
        return HostError::NotOpen;
    if (byteCount > 0 && !buffer)
        return HostError::BadArgument;
    const auto* in = static_cast<const unsigned char*>(buffer);
    size_t written = 0;
    while (written < byteCount) {
        ssize_t put = ::write(m_fd, in + written, byteCount - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return detail::ErrorFromErrno(errno);
        }
        // A write that takes nothing and reports no error would loop for ever; treat it as a full device.
        if (put == 0)
            return HostError::NoSpace;
        written += static_cast<size_t>(put);
    }
    return HostError::None;
}

namespace {

    // Moves a gathered transfer on by done bytes: the fully done pieces are skipped, the first partly done
    // one starts later. pieces and count describe what is left.
    void AdvancePieces(iovec*& pieces, size_t& count, size_t done)
    {
        while (count > 0 && done >= pieces->iov_len) {
            done -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0 && done > 0) {
            pieces->iov_base = static_cast<unsigned char*>(pieces->iov_base) + done;
            pieces->iov_len -= done;
        }
    }

    // A transfer of pieces at offset through pwritev or preadv (transfer), at most IOV_MAX pieces per
    // call, until every byte has moved, the file ends (reading: None with fewer bytes) or an error comes;
    // moved counts the bytes.
    template<typename Transfer>
    HostError TransferPieces(
        int64_t offset, const HostFilePiece* pieces, size_t count, bool reading, size_t& moved, Transfer&& transfer)
    {
        moved = 0;
        if (offset < 0 || (count > 0 && !pieces))
            return HostError::BadArgument;
        std::vector<iovec> list;
        list.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            if (pieces[i].bytes == 0)
                continue;
            if (!pieces[i].data)
                return HostError::BadArgument;
            list.push_back(iovec { pieces[i].data, pieces[i].bytes });
        }
        iovec* next = list.data();
        size_t left = list.size();
        while (left > 0) {
            const int batch = static_cast<int>(std::min<size_t>(left, IOV_MAX));
            const ssize_t done = transfer(next, batch, static_cast<off_t>(offset + static_cast<int64_t>(moved)));
            if (done < 0) {
                if (errno == EINTR)
                    continue;
                return detail::ErrorFromErrno(errno);
            }
            // Nothing moved with bytes left: the end of the file for a read, a full device for a write.
            if (done == 0)
                return reading ? HostError::None : HostError::NoSpace;
            moved += static_cast<size_t>(done);
            AdvancePieces(next, left, static_cast<size_t>(done));
        }
        return HostError::None;
    }

} // namespace

HostError HostFile::WriteGathered(int64_t offset, const HostFilePiece* pieces, size_t count)
{
    if (m_fd < 0)
        return HostError::NotOpen;
    size_t moved = 0;
    return TransferPieces(offset, pieces, count, false, moved,
        [this](const iovec* list, int n, off_t at) { return ::pwritev(m_fd, list, n, at); });
}

HostError HostFile::ReadScattered(int64_t offset, const HostFilePiece* pieces, size_t count, size_t& bytesRead)
{
    bytesRead = 0;
    if (m_fd < 0)
        return HostError::NotOpen;
    return TransferPieces(offset, pieces, count, true, bytesRead,
        [this](const iovec* list, int n, off_t at) { return ::preadv(m_fd, list, n, at); });
}

int64_t HostFile::Offset() const
{
    if (m_fd < 0)
        return -1;
    off_t offset = ::lseek(m_fd, 0, SEEK_CUR);
    return offset < 0 ? -1 : static_cast<int64_t>(offset);
}

HostError HostFile::Seek(int64_t offset)
{
    if (m_fd < 0)
        return HostError::NotOpen;
    if (offset < 0)
        return HostError::BadArgument;
    if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        return detail::ErrorFromErrno(errno);
    return HostError::None;
}

HostError HostFile::SeekToEnd(int64_t* endOffset)
{
    if (m_fd < 0)
        return HostError::NotOpen;
    off_t end = ::lseek(m_fd, 0, SEEK_END);
    if (end < 0)
        return detail::ErrorFromErrno(errno);
    if (endOffset)
        *endOffset = static_cast<int64_t>(end);
    return HostError::None;
}

HostError HostFile::Truncate(int64_t size)
{
    if (m_fd < 0)
        return HostError::NotOpen;
    if (size < 0)
        return HostError::BadArgument;
    int result;
    do {
        result = ::ftruncate(m_fd, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return detail::ErrorFromErrno(errno);
    return HostError::None;
}

HostError HostFile::Sync()
{
    if (m_fd < 0)
        return HostError::NotOpen;
    int result;
    do {
        result = ::fsync(m_fd);
    } while (result != 0 && errno == EINTR);
    // Devices and pipes cannot be synced; there is nothing of theirs to lose.
    if (result != 0 && errno != EINVAL && errno != EROFS)
        return detail::ErrorFromErrno(errno);
    return HostError::None;
}

HostError HostFile::SetMode(uint32_t mode)
{
    if (m_fd < 0)
        return HostError::NotOpen;
    if (::fchmod(m_fd, static_cast<mode_t>(mode & 07777)) != 0)
        return detail::ErrorFromErrno(errno);
    return HostError::None;
}

HostError HostFile::Size(int64_t& size) const
{
    if (m_fd < 0)
        return HostError::NotOpen;
    struct stat info { };
    if (::fstat(m_fd, &info) != 0)
        return detail::ErrorFromErrno(errno);
    size = static_cast<int64_t>(info.st_size);
    return HostError::None;
}

} // namespace host
