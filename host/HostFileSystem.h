#pragma once

#include <host/HostFile.h>

#include <cstdint>
#include <string>
#include <vector>

// The file system operations the engine's file and folder references rest on. Paths are UTF-8 and
// passed to the system as they are (no separator conversion, no '~' expansion). Symbolic links are
// followed when a path is tested or read, never when something is removed: removing a link removes the
// link, not what it points to.
// Threads: any thread; nothing here keeps state. Two threads working on the same files are not
// coordinated.
namespace host {

// One entry of a folder listing.
struct FolderEntry {
    std::string name; // the entry's name, without the folder's path
    bool isFolder { false }; // a folder, or a link to one
};

// Something (a file, a folder, a device...) exists at the path.
bool Exists(const std::string& path);
// A folder exists at the path.
bool IsFolder(const std::string& path);
// A regular file exists at the path.
bool IsRegularFile(const std::string& path);
// The length of the file at the path.
HostError FileSize(const std::string& path, int64_t& size);
// When the file or folder at the path was last changed, in seconds since 1970 (UTC).
HostError ModificationTime(const std::string& path, int64_t& seconds);

// Copies the regular file source to target, which must not exist yet (AlreadyExists; nothing is
// touched then). The data is streamed through a fixed buffer, holes of sparse files are kept, and the
// target gets the source's permission bits; the copy and its folder entry are synced before it returns.
// A copy that fails removes the partial target.
HostError CopyFile(const std::string& source, const std::string& target);
// Moves or renames a file or folder; the target must not exist yet (AlreadyExists). A file moves across
// devices by copying it into a temporary file beside the target, syncing it and renaming it to the
// target, and only then removing the source, so a failure or a stop part way leaves the source whole
// (and the target missing or complete). A folder moves across devices the same way: its tree is copied
// into a temporary folder beside the target, synced, renamed to the target, and only then is the source
// removed (links are moved as links; a device, pipe or socket inside refuses the move: BadArgument). Other
// entries cannot move across devices (IOError).
HostError Move(const std::string& source, const std::string& target);

// Removes a file (or a link, or another non-folder entry). NotFound when nothing is there; IsFolder for
// a folder.
HostError RemoveFile(const std::string& path);
// Removes a folder with everything in it, or a single file. Links inside are removed, never followed.
// NotFound when nothing is there. A failure part way leaves what could not be removed.
HostError RemoveTree(const std::string& path);

// Creates the folder and every missing folder above it. Folders made on the way get mode 0777 less the
// umask; the last one gets mode (less the umask). A folder already there is success and keeps its mode;
// a file in the way is NotFolder.
HostError CreateFolders(const std::string& path, uint32_t mode = 0777);
// The entries of a folder, without "." and "..", sorted by name (byte order) so that every run lists
// them alike. NotFound for a missing folder, NotFolder for a file.
HostError ListFolder(const std::string& path, std::vector<FolderEntry>& entries);
// Creates an empty file when nothing is at the path. An existing file is left as it is (None); a
// folder there is IsFolder.
HostError CreateEmptyFile(const std::string& path);

// The absolute path with every link, "." and ".." resolved; the path must exist.
HostError CanonicalPath(const std::string& path, std::string& canonical);
// The running program's own file, absolute; empty when the system cannot tell.
std::string ExecutablePath();

namespace detail {
    // The entries of the open folder dirFd, without "." and "..", sorted; dirFd stays open. For the
    // host's own file services, which work through folder descriptors so that no link on the way counts.
    HostError FolderEntryNames(int dirFd, std::vector<std::string>& names);
    // Removes everything in the open folder dirFd (links removed, never followed); dirFd stays open.
    HostError RemoveFolderContents(int dirFd);
    // No process with this id runs, as far as this process can see (a process of another user runs).
    bool ProcessIsGone(long pid);
} // namespace detail

} // namespace host
