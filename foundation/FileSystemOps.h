#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCString.h>

#include <cstdint>
#include <string>
#include <string_view>

class vCBasePath;
class vCFPath;
class vCFRelative;
class vCFTypeList;
class vCFolderRef;
class vCStream;

// The file-system operations on path objects, and the few primitives under them through which the
// engine reaches the file system. Results are the engine's codes: a failed deletion is 16, a failed
// copy or move 6, a folder that cannot be created 24; a path that is empty is refused (6) and never
// taken for the root folder.
// Threads: any thread, including the background threads that save and load paintings; nothing here
// keeps state. Two threads working on the same files are not coordinated.

// --- Path texts for the system: UTF-8. ---

// The path as UTF-8; false for an empty path or one holding a lone surrogate (it names no file).
bool ToHostPath(const vCString& path, std::string& out);
// A UTF-8 path from the system as a string; each ill-formed UTF-8 subsequence becomes U+FFFD. Not
// normalised: the text must name the same file again.
void FromHostPath(std::string_view path, vCString& out);

// --- Primitives. Each answers true or false; paths are full paths with '/' separators. ---

// A file or folder exists at the path.
bool FileExistsAtPath(const vCString& path);
// True when something already exists at the path (nothing is created then) or the folder and every
// missing folder above it were created.
bool CreateFolderAtPath(const vCString& path);
// True when nothing exists at the path or the item (a file, or a folder with everything in it) was
// removed. An empty path and the root folder are refused (false).
bool DeleteAtPath(const vCString& path);
// Copies a file, or a folder with everything in it, to target, which must not exist (false then,
// whatever noOverwrite says); false when the source does not exist or the copy fails, and a partial
// copy is removed again.
// noSpace, when given, is set to whether the copy failed because the disk (or a quota) is full.
bool CopyFileAtPath(const vCString& source, const vCString& target, int32_t noOverwrite, bool* noSpace = nullptr);
// Moves or renames; false when the target exists, the source does not, or the move fails.
bool MoveFileAtPath(const vCString& source, const vCString& target);
// The entries of a folder, sorted by name: their names and 1 for a sub-folder, 0 otherwise. False
// with nothing appended when the path is not an existing folder or the arrays cannot grow.
bool ListFolderAtPath(const vCString& path, vCArray<vCString>& names, vCArray<int32_t>& folderFlags);
// True when nothing exists at the path, when it is a file, or when the folder has no entries.
bool FolderIsEmptyAtPath(const vCString& path);
// Shows the folder in the desktop's file browser: the desktop's opener (xdg-open) runs with the folder
// as its one argument (never through a shell) and is waited for. 0 when it did; 2 when the path is no
// existing folder; 22 when no opener is installed; 24 when the opener failed. second is not used.
[[nodiscard]] int32_t ShowFolderAtPath(const vCString& path, const vCString& second);

// --- Operations on path objects (on their full path, GetPath). ---

// 1 when the path is not empty and a file or folder exists there, else 0.
int32_t FileRefExists(const vCBasePath& file);
// The same for a relative path's resolved full path.
int32_t RelativeRefExists(const vCFRelative& file);
// 1 when the folder's stored path is not empty and something exists there.
int32_t FolderRefExists(const vCFolderRef& folder);
// Builds a relative path from the text and selector and tests its full path.
int32_t RelativePathExists(const vCString& relative, int32_t baseSelector);
// Removes what is at the path: 0 when nothing is there afterwards, 16 when the removal fails, 6 for an
// empty path.
[[nodiscard]] int32_t DeletePathString(const vCString& path);
// 1 when the folder is missing, is a file or has no entries (':' in its path counts as '/').
int32_t FolderIsEmpty(const vCFolderRef& folder);

// Copies the whole of source (from its start) to target's position, in pieces of at most 262,144
// bytes through one heap buffer: 0, or the first failing read's or write's result (16 when source
// holds fewer bytes than its size said, 6 for a null stream, 5 without memory).
[[nodiscard]] int32_t CopyStream(vCStream* source, vCStream* target);

// --- Special folders. Each sets the object (normally a folder reference) through its SetPath, so a
// folder reference gets its trailing '/'; the folder is created when missing (the scratch folder
// private to the user). When the folder cannot be had the object is left unchanged. Always 0. ---

[[nodiscard]] int32_t GetDocumentsFolderPath(vCBasePath& folder);
[[nodiscard]] int32_t GetAppSupportFolderPath(vCBasePath& folder);
// The folder the painter's exported and shared files go to ("Exports" in the user's documents folder).
[[nodiscard]] int32_t GetExportsFolderPath(vCBasePath& folder);
// The application's caches folder: what the program keeps across launches and cannot make again (the
// restart painting, the language choice, the gallery and preset markers). On this system that is the
// state folder ($XDG_STATE_HOME/pinxora, or home/state under the one home folder), never ~/.cache,
// which a user may empty at any time.
[[nodiscard]] int32_t GetCachesFolderPath(vCBasePath& folder);
// This process's private scratch folder (a session folder of its own inside $XDG_CACHE_HOME/pinxora,
// or home/cache, created 0700): paged-out cells, undo steps and other temporary files that may be
// thrown away whenever the program is not running. Files made in it are 0600 and reopened only as the
// files made there. The folder is left invalid (always 0: the folder's validity tells) when the caches
// folder is not private to the user; ScratchFolderProblem says why.
[[nodiscard]] int32_t GetScratchFolderPath(vCBasePath& folder);
// Why the scratch folder cannot be used, as a sentence for the painter ("PATH: the scratch folder is
// not used because others may use it (mode 0777); ..."); empty when it can.
std::string ScratchFolderProblem();
// At start: removes what killed sessions left behind: their scratch folders (whose process is gone and
// that no process holds), the temporary files of restart-painting saves they did not finish and those
// of copies and saves into the paintings folder. A running second instance's files stay. The number of folders and
// files removed.
int32_t RemoveStaleSessionFiles();

// --- The restart painting: the one place every caller takes its path from. ---

// The restart painting, saved when the program leaves the foreground or ends, and the old copy that
// the restart recovery keeps it as once it has been brought back.
enum class RestartPaintingCopy {
    Current, // "PXRestart.ptg"
    Old, // "PXRestart_Old.ptg"
};
// The restart painting's file name without a folder ("PXRestart.ptg" or "PXRestart_Old.ptg").
const char16_t* RestartPaintingFileName(RestartPaintingCopy copy);
// Sets file (normally a file reference) through its SetPath to the caches folder's path (see
// GetCachesFolderPath, created when missing) followed by the file name: 0. 24 with file unchanged when
// the folder cannot be had.
[[nodiscard]] int32_t GetRestartPaintingPath(vCBasePath& file, RestartPaintingCopy copy = RestartPaintingCopy::Current);
// A special folder this platform does not have: the object is left unchanged; 0.
[[nodiscard]] int32_t GetUnavailableFolderPath(vCBasePath& folder);

// --- Choosing files. The dialogs choose nothing on this platform. ---

// Runs the open dialog on a copy of the path's full text: its non-zero result is returned; an empty
// text afterwards gives 6; otherwise the text is stored (SetFullPath) and the result is 0 when the path
// is valid, else 6.
[[nodiscard]] int32_t ChooseFileToOpen(vCFPath& path, const vCFTypeList* filter);
// Runs the save dialog on the path: its non-zero result is returned; otherwise 0 when the path is
// valid, else 6.
[[nodiscard]] int32_t ChooseFileToSave(vCFPath& path, const vCFTypeList* filter);
