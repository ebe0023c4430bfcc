#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// What went wrong in a file or folder operation; None is success. The engine above turns these into
// its own result codes, so the kinds are only as fine as its callers need to tell apart.
enum class [[nodiscard]] HostError {
    None = 0,
    NotOpen, // the file object holds no open file
    BadArgument, // an empty path, a negative offset or size, an unknown mode
    NotFound, // nothing at the path, or a folder on the way is missing
    AlreadyExists, // the target exists and the operation does not replace
    IsFolder, // a file operation met a folder
    NotFolder, // a folder operation met a file
    AccessDenied,
    NoSpace, // the device or a quota is full
    NotRegular, // a device, pipe or socket where a file to read was expected
    IOError, // any other failure reported by the system
};

// A short English name for the error ("no space left"), for messages and test output.
const char* HostErrorName(HostError error);

namespace detail {
    // The error for a system error number; shared by the host file services only.
    HostError ErrorFromErrno(int errorNumber);
}

// How HostFile::Open reaches the file.
enum class HostFileAccess {
    Read, // read only
    Update, // read and write
    Write, // write only
};

// What HostFile::Open does about the file's existence and contents.
enum class HostFileCreation {
    OpenExisting, // a missing file is NotFound
    OpenOrCreate, // a missing file is created empty; an existing one keeps its contents
    CreateOrTruncate, // a missing file is created; an existing one is cut to 0 bytes
    CreateNew, // the file must not exist yet (AlreadyExists otherwise); it is created empty
};

// One piece of memory of a gathered write or a scattered read.
struct HostFilePiece {
    void* data;
    size_t bytes;
};

// One open file of the file system, read and written at the system's file offset (the object keeps no
// position or buffer of its own). Paths are UTF-8. Offsets and sizes are 64-bit throughout, so files
// of 4 GB and more work. Folders are never opened as files (IsFolder).
// Threads: one thread uses an object at a time; different objects may be used on different threads.
// Owned by its creator (usually a file stream or a local); the destructor closes the file.
class HostFile {
public:
    HostFile() = default;
    ~HostFile();
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    HostFile(HostFile&& other) noexcept;
    HostFile& operator=(HostFile&& other) noexcept;

    // Closes any open file first. Files created here get mode 0666 less the process's umask, except in
    // the private scratch folder (OpenScratchFolder), whose files are made 0600 through the folder's
    // descriptor and reopened only through it, never through a link and only as the file made there
    // (AccessDenied for anything put in its place). The open
    // never blocks (a pipe without a writer, say), and only regular files are opened for reading or
    // updating (NotRegular), so a name from outside cannot make a reader wait for ever or read a device
    // without end; a device may still be opened for writing.
    HostError Open(const std::string& path, HostFileAccess access, HostFileCreation creation);
    // Opens the entry name (one name, no '/') of the open folder folderFd, as Open does, never through a
    // link: a link at the name is AccessDenied. For the host's confined places (HostConfinedPlace.h).
    HostError OpenAt(int folderFd, const std::string& name, HostFileAccess access, HostFileCreation creation);
    // Releases the file. Reports a failure the system only detects at close (a delayed write error);
    // the object is closed afterwards either way. Closing a closed object is None.
    HostError Close();
    bool IsOpen() const { return m_fd >= 0; }
    // The system's descriptor of the open file (-1 when closed), for the host's own file services.
    int Descriptor() const { return m_fd; }

    // Reads up to byteCount bytes at the offset into buffer and sets bytesRead. Reading stops early only
    // at the end of the file: bytesRead < byteCount with None means the end was reached (0 when the
    // offset was already at or past it). A failure reports its error; bytesRead then counts the bytes
    // that did arrive, and the offset has moved past them.
    HostError Read(void* buffer, size_t byteCount, size_t& bytesRead);
    // Writes all byteCount bytes at the offset, retrying after interrupted and partial writes. Anything
    // less is a failure (NoSpace for a full device), never a silent success.
    HostError Write(const void* buffer, size_t byteCount);

    // Writes the pieces one after another as one run of bytes starting at offset, in as few system calls
    // as the system allows, retrying after interrupted and partial writes; the file offset does not move.
    // Anything less than every byte is a failure, as with Write.
    HostError WriteGathered(int64_t offset, const HostFilePiece* pieces, size_t count);
    // Reads the run of bytes starting at offset into the pieces one after another, likewise; the file
    // offset does not move. bytesRead counts what arrived: less than the pieces' total with None means
    // the file ended first.
    HostError ReadScattered(int64_t offset, const HostFilePiece* pieces, size_t count, size_t& bytesRead);

    // The file offset; -1 when no file is open.
    int64_t Offset() const;
    // Moves the offset; a position past the end is allowed (a later write leaves a hole).
    HostError Seek(int64_t offset);
    // Moves the offset to the end and reports it through endOffset when given.
    HostError SeekToEnd(int64_t* endOffset = nullptr);
    // Cuts or extends (with zero bytes) the file to size; the offset does not move.
    HostError Truncate(int64_t size);
    // Forces the file's data and size to storage (fsync).
    HostError Sync();
    // Sets the file's permission bits (chmod).
    HostError SetMode(uint32_t mode);
    // The file's current length in bytes.
    HostError Size(int64_t& size) const;

private:
    // Takes fd (opened without blocking) as the object's file when it is a file this access may use.
    HostError Adopt(int fd, HostFileAccess access);

    int m_fd { -1 };
};

} // namespace host
