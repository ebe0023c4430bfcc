#pragma once

#include <host/HostFile.h>

#include <string>
#include <vector>

// The application's special folders on this system, and the bundle folder with the read-only resources.
//
// By default they follow the XDG base directories:
//   documents  $XDG_DATA_HOME/pinxora/Documents   (~/.local/share/pinxora/Documents)
//   settings   $XDG_CONFIG_HOME/pinxora           (~/.config/pinxora)
//   state      $XDG_STATE_HOME/pinxora            (~/.local/state/pinxora)
//   caches     $XDG_CACHE_HOME/pinxora            (~/.cache/pinxora)
//   temporary  $TMPDIR, else /tmp
// The state folder keeps what cannot be made again but is no document of the user's (the restart
// painting, the language choice, the gallery and preset markers); the caches folder only scratch files
// (paged-out cells, undo steps) that a user may throw away at any time.
// An XDG variable that is empty or not an absolute path is ignored, as that standard asks. One home
// folder can put them all under itself instead: home/Documents, home/config, home/state, home/cache and
// home/tmp.
// The home folder is the one given to SetHomeOverride (the command line's choice), else the environment
// variable PINXORA_HOME; tests always set one.
//
// Paths are UTF-8, absolute, without a trailing '/'. Threads: any thread; the override is guarded by a
// mutex of its own. The environment is read at every call, so it must not be changed while other
// threads ask.
namespace host {

enum class SpecialFolder {
    Documents, // the user's paintings and content
    Settings, // the settings file and other application support files
    State, // files kept across launches that may not be thrown away (restart painting, markers)
    Caches, // scratch files that may be thrown away; created 0700
    Temporary, // temporary files; created 0700 when it is the home folder's own
};

// Puts every special folder under home from now on; an empty text removes the override, so that
// PINXORA_HOME and the XDG variables count again. A relative home is taken from the current folder.
void SetHomeOverride(const std::string& home);
// The home folder in effect (the override, else PINXORA_HOME made absolute); empty when neither is set.
std::string HomeFolder();

// Where the folder is; nothing is created. Empty when it cannot be told (no home folder of the user).
std::string SpecialFolderPath(SpecialFolder folder);
// The folder's path in path, created first with every missing folder above it when it does not exist.
// The caches folder and the home folder's tmp are made with mode 0700 (private scratch data); the
// others with 0777 less the umask.
HostError CreateSpecialFolder(SpecialFolder folder, std::string& path);

// This process's private scratch folder, where every scratch file goes (paged-out cells, undo steps):
// "session.<process id>" inside the caches folder, made 0700 and locked for the process's life, so that
// a later start can tell the folder of a killed session (unlocked, its process gone) from that of a
// second instance that still runs (RemoveStaleScratchFolders). The caches folder is made when missing
// and is used only when it is private: a folder of its own (not a link), owned by the user, with no
// group or other permission bits. Anything else is AccessDenied with problem telling what is wrong and
// how to mend it; nothing is made or used inside it then. The folder is opened once and kept open:
// files in it are created and reopened through its descriptor only (see HostFile::Open), so a link
// planted on the way is never followed. path is set to the folder's path on success, else emptied.
// The home folder changing (tests) starts a new session folder under the new caches folder.
HostError OpenScratchFolder(std::string& path, std::string* problem = nullptr);
// Removes this process's own session folders with the scratch files in them, at a clean exit once
// nothing uses them any more; a later OpenScratchFolder makes a new one. The number of folders removed.
int RemoveOwnScratchFolders();
// Removes the session folders that killed sessions left in the caches folder, with the scratch files in
// them: only folders named as OpenScratchFolder names them, owned by the user, whose process is gone
// and that no process holds locked. Another instance's folder, and this process's own, stay. Nothing
// is touched when the caches folder is missing or not private. The number of folders removed.
int RemoveStaleScratchFolders();

// A folder of this process's own in the temporary folder, for a run that keeps every file of its own
// apart from the painter's (the headless player's home): prefix + "<process id>.<n>", made 0700 and
// locked while the object lives, so that a later run can tell the folder of a killed run (its process
// gone, unlocked) from one in use (RemoveStaleRunFolders). The temporary folder is made when missing.
// The destructor removes the folder with everything in it (never following a link). Path() is empty
// when no folder could be made. Threads: one thread uses an object. Owned by the run (a local).
class RunFolder {
public:
    explicit RunFolder(const std::string& prefix);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    int m_fd { -1 }; // the folder, locked
};
// Removes the folders that killed runs left in the temporary folder: only folders named as RunFolder
// names them with prefix, private folders of the user's, whose process is gone and that no process holds
// locked, with everything in them. A running process's folder stays. The number of folders removed.
int RemoveStaleRunFolders(const std::string& prefix);

namespace detail {
    // For the host's file services. When path names an entry directly inside this process's scratch
    // folder, opens it through the folder's descriptor with flags | O_NOFOLLOW and reports the result in
    // fd and error, and answers true; false when path lies elsewhere (the caller opens it by path). A
    // new file is made with mode 0600 and remembered by its device and inode; an existing one opens only
    // when it is the very file made there (a file or link put in its place is AccessDenied).
    bool OpenScratchEntry(const std::string& path, int flags, int& fd, HostError& error);
    // The same for removing the entry (which is then forgotten); false when path lies elsewhere.
    bool RemoveScratchEntry(const std::string& path, HostError& error);
    // A remembered scratch file renamed from one path to another in the scratch folder.
    void NoteScratchRenamed(const std::string& from, const std::string& to);
} // namespace detail

// The user's pictures folder (the photo picker lists it; the photo album lies inside it): home/Pictures
// under a home folder (tests), else $XDG_PICTURES_DIR when it is absolute, else the XDG_PICTURES_DIR
// line of the user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs, "$HOME/..." or an absolute path), else
// the user's home followed by /Pictures. Nothing is created; empty when there is no home.
std::string UserPicturesFolder();
// The folder the painter's exported and shared files go to: "Exports" in the user's documents folder
// (home/UserDocuments/Exports under a home folder, else $XDG_DOCUMENTS_DIR when it is absolute, else the
// XDG_DOCUMENTS_DIR line of the user-dirs file, else the user's home followed by /Documents). Nothing
// is created; empty when there is no home.
std::string UserExportsFolder();

// The bundle folder: the folder that holds "AppResources" with the read-only resources. It is
// PINXORA_BUNDLE when that is set, else found beside the running program (see
// BundleFolderForExecutable). Empty when there is none.
std::string BundleFolder();
// The bundle folder for a program at executablePath: its own folder when "AppResources" is there, else
// ../share/pinxora beside it (made canonical) when "AppResources" is there. Empty when neither holds it.
std::string BundleFolderForExecutable(const std::string& executablePath);

} // namespace host
