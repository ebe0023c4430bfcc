#pragma once

#include <host/HostFile.h>

#include <cstddef>
#include <string>

namespace host {

// The steps of an atomic whole-file write, in order; tests stop a process between them.
enum class AtomicStep {
    Created, // the temporary file exists beside the target, empty
    Written, // the bytes are in the temporary file (reported by WriteFileAtomically and CopyFileAtomically)
    Synced, // the temporary file's data is on storage
    Closed, // the temporary file is closed
    Renamed, // the temporary file has replaced the target
    FolderSynced, // the folder's new entry is on storage
};

// Writes a whole file so that the target holds its old contents or its new ones, never a mix and never
// nothing: the bytes go to a temporary file beside the target (same folder, so the same device),
// created exclusively (never an existing file, never through a link), which is synced to storage,
// closed and then renamed over the target; the folder is synced last so that the new name survives a
// power cut. On any failure before the rename the target is untouched and the temporary file removed.
// A target that is a link keeps the link: the file it names is replaced. Only a regular file is ever
// replaced: a folder there is IsFolder, a device, pipe or socket NotRegular.
// The new file keeps the permission bits of the file it replaces (0666 less the umask for a new one).
// Threads: one thread uses an object at a time. Owned by the code that saves (a file stream or a local);
// the destructor abandons a write that was begun and not committed.
class AtomicFileWrite {
public:
    AtomicFileWrite() = default;
    ~AtomicFileWrite();
    AtomicFileWrite(const AtomicFileWrite&) = delete;
    AtomicFileWrite& operator=(const AtomicFileWrite&) = delete;

    // Creates the temporary file for target and opens file on it for writing (file is closed first).
    // NotFound when the target's folder is missing, IsFolder when the target is a folder.
    HostError Begin(const std::string& target, HostFile& file);
    // Whether Commit may replace a file at the target.
    enum class Existing { Replace, Keep };
    // Syncs and closes file, renames the temporary file over the target and syncs the folder. On a
    // failure before the rename the write is abandoned; after it (the folder sync) the new file stays.
    // With Existing::Keep a file that appeared at the target meanwhile is not replaced (AlreadyExists).
    HostError Commit(HostFile& file, Existing existing = Existing::Replace);
    // Closes file and removes the temporary file; the target is untouched. Nothing when not begun.
    void Abandon(HostFile& file);

    bool IsActive() const { return !m_temporary.empty(); }
    const std::string& Target() const { return m_target; }
    const std::string& TemporaryPath() const { return m_temporary; }

private:
    std::string m_target;
    std::string m_temporary;
    int m_mode { -1 }; // the replaced file's permission bits, or -1 for a new file
};

// Removes the temporary files that writes to target cut off by a kill left beside it: entries of its
// folder named exactly as this class names target's temporaries (".<name>.<pid>.<n>.<n>.<n>.tmp"),
// regular files of the user's (never through a link), whose process is gone and that no write holds
// locked (a write keeps its temporary locked from Begin to the end). The number removed.
int RemoveStaleTemporaries(const std::string& target);
// The same for every target in folder: every temporary file named as this class names them, whose
// process is gone and that no write holds locked. The number removed.
int RemoveStaleTemporariesIn(const std::string& folder);

// Copies the regular file at source to target, which must not exist, through AtomicFileWrite: the copy
// appears at target whole or not at all (a process killed part way leaves only its temporary file,
// which RemoveStaleTemporariesIn sweeps). The copy keeps the source's permission bits. AlreadyExists
// when something is at target (also when it appeared during the copy), IsFolder or NotRegular for a
// source that is no regular file.
HostError CopyFileAtomically(const std::string& source, const std::string& target);

// Writes size bytes as the whole new contents of the file at target through AtomicFileWrite.
HostError WriteFileAtomically(const std::string& target, const void* data, size_t size);

// Syncs the folder's entries to storage (after a file in it was created, renamed or removed).
HostError SyncFolder(const std::string& folder);

// The folder part of a path ("." for a bare name, "/" for a name in the root).
std::string FolderOfPath(const std::string& path);

namespace detail {
    // A hook called after each step of every atomic write in this process; null (the default) for none.
    // Only tests set it, in a child process that they stop at a step.
    using AtomicStepHook = void (*)(AtomicStep step);
    void SetAtomicStepHook(AtomicStepHook hook);
    void ReportAtomicStep(AtomicStep step);
} // namespace detail

} // namespace host
