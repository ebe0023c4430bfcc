/*
 * Decides which files a script may touch and opens them. Confine compares the path's text with the
 * allowed folders, Place then has the file system resolve what passed, and ReadConfinedFile opens
 * the place that Place returns. CreateFresh starts from a place already resolved and settles on a
 * free name beside it. The list of added folders is shared by all threads behind one mutex, and
 * the program's own folders are looked up again on each check, so a folder must be allowed before
 * the path that needs it is checked.
 */
#include <script/ScriptPaths.h>

#include <foundation/FileSystemOps.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCString.h>

#include <mutex>

namespace ScriptPaths {

namespace {

    // The mutex guards folders; hold it for each read or change of the list.
    struct Allowed {
        std::mutex mutex;
        std::vector<Text> folders;
    };
    // Built on first use, which C++ makes thread-safe for a local static, so no start-up order
    // matters.
    Allowed& AllowedFolders()
    {
        static Allowed allowed;
        return allowed;
    }

    vCString ToV(const Text& text)
    {
        vCString out;
        (void)out.AssignUnits(
            text.data(), static_cast<int32_t>(text.size())); // a path too long to copy is empty and refused
        return out;
    }

    Text FromV(const vCString& text)
    {
        return Text(text.View());
    }

    // The program's own folders, each ending with "/".
    void ProgramFolders(std::vector<Text>& out)
    {
        using Getter = int32_t (*)(vCBasePath&);
        for (Getter get :
            { Getter(&GetDocumentsFolderPath), Getter(&GetExportsFolderPath), Getter(&GetAppSupportFolderPath) }) {
            vCFolderRef folder;
            vCString path;
            // A getter that fails or gives an empty path adds nothing: that folder is then simply
            // not allowed.
            if (get(folder) == 0) {
                folder.GetPath(path);
                if (!path.IsEmpty())
                    out.push_back(FromV(path));
            }
        }
    }

    // Compares whole folder names: "/a/b" holds "/a/b" and "/a/b/c" but not "/a/bc", because the
    // unit after the match must be "/".
    bool Inside(const Text& path, Text folder)
    {
        while (folder.size() > 1 && folder.back() == u'/')
            folder.pop_back();
        // An empty folder would match the start of every path.
        if (folder.empty())
            return false;
        // The root needs its own test: in "/x" the unit after the matched "/" is "x", not another
        // slash.
        return path.compare(0, folder.size(), folder) == 0
            && (path.size() == folder.size() || path[folder.size()] == u'/' || folder == u"/");
    }

    // The list is copied under the lock, which is released before the program's folders are looked
    // up, so callers walk their own copy.
    std::vector<Text> AllFolders()
    {
        std::vector<Text> folders;
        {
            std::lock_guard lock(AllowedFolders().mutex);
            folders = AllowedFolders().folders;
        }
        ProgramFolders(folders);
        return folders;
    }

    std::string Utf8(const Text& text)
    {
        return ToV(text).ToUTF8();
    }

} // namespace

void AllowFolder(const Text& folder)
{
    std::lock_guard lock(AllowedFolders().mutex);
    AllowedFolders().folders.push_back(folder);
}

void ClearAllowedFolders()
{
    std::lock_guard lock(AllowedFolders().mutex);
    AllowedFolders().folders.clear();
}

int32_t Confine(const Text& path, Text& out)
{
    if (path.empty() || path[0] != u'/' || path.find(u'\0') != Text::npos)
        return 6;
    // No ".." anywhere: a path names its file directly.
    size_t start = 0;
    // A path ending in "/" gives start equal to the size and a last, empty name, which passes.
    while (start <= path.size()) {
        size_t end = path.find(u'/', start);
        if (end == Text::npos)
            end = path.size();
        // Compares the whole name, so "/a/../b" is refused while "/a/..b" is not.
        if (path.compare(start, end - start, u"..") == 0)
            return 6;
        start = end + 1;
    }
    for (const Text& folder : AllFolders()) {
        if (Inside(path, folder)) {
            out = path;
            return 0;
        }
    }
    return 6;
}

int32_t Place(const Text& path, bool followLast, host::ConfinedPlace& place)
{
    Text confined;
    if (Confine(path, confined))
        return 6;
    std::vector<std::string> allowed;
    for (const Text& folder : AllFolders())
        allowed.push_back(Utf8(folder));
    // The text check alone can't see links, so the walk gets the same folders again and judges
    // where the path really leads.
    switch (place.Resolve(allowed, Utf8(confined), followLast)) {
    case host::HostError::None:
        return 0;
    case host::HostError::NotFound:
    case host::HostError::NotFolder:
        return 14;
    default:
        return 6;
    }
}

Text Refusal(const Text& path, int32_t status)
{
    if (status == 14)
        return path + u" : A folder on the way to this file is missing.";
    return path
        + u" : The script may not use this path (it, or a link on its way, leads outside the folders "
          u"the script may use).";
}

int32_t CreateFresh(host::ConfinedPlace& place, host::HostFile& file)
{
    const std::string name = place.Name();
    // The number goes before the last extension: "a.tar.gz" becomes "a.tar 2.gz". A name with no
    // dot, or only a leading one, gets it at the end, as in ".profile 2".
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        dot = name.size();
    for (int n = 1; n <= 1000; ++n) {
        host::ConfinedPlace candidate;
        const std::string tried = n == 1 ? name : name.substr(0, dot) + " " + std::to_string(n) + name.substr(dot);
        if (place.Sibling(tried, candidate) != host::HostError::None)
            return 14;
        // CreateNew tests the name and makes the file in one step, so no other program can take
        // the name in between.
        const host::HostError error
            = candidate.OpenFile(host::HostFileAccess::Update, host::HostFileCreation::CreateNew, file);
        if (error == host::HostError::None) {
            // The caller's place changes only on success, and then carries the name that was
            // really used.
            place = std::move(candidate);
            return 0;
        }
        if (error != host::HostError::AlreadyExists)
            return 14;
    }
    return 14;
}

int32_t ReadConfinedFile(const Text& path, std::string& bytes)
{
    host::ConfinedPlace place;
    if (int32_t status = Place(path, true, place))
        return status;
    host::HostFile file;
    if (place.OpenFile(host::HostFileAccess::Read, host::HostFileCreation::OpenExisting, file) != host::HostError::None)
        return 14;
    int64_t length = 0;
    // 64 << 20 is 67108864 bytes; a file of exactly that size is still read.
    constexpr int64_t kLargest = 64 << 20;
    if (file.Size(length) != host::HostError::None || length < 0 || length > kLargest)
        return 16; // too large to be a script or an image a script reads
    bytes.resize(static_cast<size_t>(length));
    size_t read = 0;
    if (file.Read(bytes.data(), bytes.size(), read) != host::HostError::None)
        return 23;
    // Cuts the buffer to what was read, in case the file gave fewer bytes than its size promised.
    bytes.resize(read);
    return 0;
}

} // namespace ScriptPaths
