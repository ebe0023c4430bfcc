#pragma once

#include <host/HostFile.h>

#include <string>
#include <vector>

// A place (a folder and a name in it) inside one of a set of allowed folders, found the way the file
// system itself finds it and held by the folder's descriptor, so that what is checked is what is
// acted on. The path is walked from the allowed folder down one name at a time, every folder opened
// from the one before it and never through a link; a link met on the way is read and its target
// walked in turn (an absolute target must name an allowed folder again, ".." may not climb above
// one), so a link that leads out of the allowed folders is refused wherever it stands. After that no
// name is looked up again: a folder on the way swapped for a link later changes nothing, and the
// operations below never follow a link at the place's own name.
// Threads: one thread uses an object at a time. Owned by its caller (a local); the destructor closes
// the folder.
namespace host {

// What a name in a folder is, a link not followed.
enum class EntryKind { None, File, Folder, Link, Other };

class ConfinedPlace {
public:
    ConfinedPlace() = default;
    ~ConfinedPlace();
    ConfinedPlace(const ConfinedPlace&) = delete;
    ConfinedPlace& operator=(const ConfinedPlace&) = delete;
    ConfinedPlace(ConfinedPlace&& other) noexcept;
    ConfinedPlace& operator=(ConfinedPlace&& other) noexcept;

    // Finds the place of an absolute UTF-8 path inside the allowed folders (absolute paths; each may
    // itself be reached through links, which the painter chose). With followLast a link at the last
    // name is followed as well (to read or write what it names); without, the place is the link itself
    // (to remove or move it). AccessDenied when the path, or a link on the way, leads outside every
    // allowed folder; NotFound when a folder on the way is missing; NotFolder when a file stands where
    // a folder should; BadArgument for a relative path or a loop of links.
    HostError Resolve(const std::vector<std::string>& allowed, const std::string& path, bool followLast);

    bool IsValid() const { return m_folder >= 0; }
    // The place is an allowed folder itself ("A", "A/", "A/." ...): it has no name in a folder.
    bool IsAllowedFolder() const { return IsValid() && m_name.empty(); }
    const std::string& Name() const { return m_name; }
    // The same folder with another name (one name, no '/').
    HostError Sibling(const std::string& name, ConfinedPlace& out) const;

    // What the name is, a link not followed (an allowed folder itself is a Folder).
    EntryKind Kind() const;
    // Opens the file at the place (AccessDenied for a link there, IsFolder for a folder).
    HostError OpenFile(HostFileAccess access, HostFileCreation creation, HostFile& file) const;
    // Removes the file or link at the place; IsFolder for a folder (a folder and its tree are never
    // removed here), AccessDenied for an allowed folder itself, NotFound when nothing is there.
    HostError RemoveFile() const;
    // Moves the entry at the place to target, which must be free (AlreadyExists, nothing moved): the
    // check and the move are one step of the file system. An allowed folder never moves (AccessDenied).
    HostError MoveTo(const ConfinedPlace& target) const;
    // A path that reaches the place through the folder's descriptor (the system's per-process
    // descriptor folder), for code that can only open files by name; valid while this object lives.
    // Empty when the system offers no such folder.
    std::string DescriptorPath() const;

private:
    int m_folder { -1 };
    std::string m_name;
};

// A path that reaches the open file itself through its descriptor, for code that can only open files
// by name (a sound stream, say); valid while file stays open. Empty when the system offers no such path.
std::string DescriptorPathOf(const HostFile& file);

} // namespace host
