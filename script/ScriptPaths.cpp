#include <script/ScriptPaths.h>

#include <foundation/FileSystemOps.h>
#include <foundation/vCFile.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCString.h>

#include <mutex>

namespace ScriptPaths {

namespace {

    struct Allowed {
        std::mutex mutex;
        std::vector<Text> folders;
    };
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
            if (get(folder) == 0) {
                folder.GetPath(path);
                if (!path.IsEmpty())
                    out.push_back(FromV(path));
            }
        }
    }

    bool Inside(const Text& path, Text folder)
    {
        if (folder.empty())
            return false;
        if (folder.back() != u'/')
            folder.push_back(u'/');
        return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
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
    while (start <= path.size()) {
        size_t end = path.find(u'/', start);
        if (end == Text::npos)
            end = path.size();
        if (path.compare(start, end - start, u"..") == 0)
            return 6;
        start = end + 1;
    }
    std::vector<Text> folders;
    {
        std::lock_guard lock(AllowedFolders().mutex);
        folders = AllowedFolders().folders;
    }
    ProgramFolders(folders);
    for (const Text& folder : folders) {
        if (Inside(path, folder)) {
            out = path;
            return 0;
        }
    }
    return 6;
}

int32_t FreshName(const Text& path, Text& out)
{
    size_t slash = path.rfind(u'/');
    size_t dot = path.rfind(u'.');
    if (dot == Text::npos || (slash != Text::npos && dot < slash))
        dot = path.size();
    for (int n = 2; n <= 1000; ++n) {
        std::string number = " " + std::to_string(n);
        Text candidate = path.substr(0, dot) + Text(number.begin(), number.end()) + path.substr(dot);
        if (!FileExistsAtPath(ToV(candidate))) {
            out = std::move(candidate);
            return 0;
        }
    }
    return 14;
}

int32_t ReadConfinedFile(const Text& path, std::string& bytes)
{
    Text confined;
    if (Confine(path, confined))
        return 6;
    vCFile file;
    int32_t status = file.Open(ToV(confined), vCFile::kModeRead);
    if (status)
        return status;
    int64_t length = file.GetLength();
    constexpr int64_t kLargest = 64 << 20;
    if (length < 0 || length > kLargest) {
        (void)file.Close(); // read-only: nothing to lose
        return 6;
    }
    bytes.resize(static_cast<size_t>(length));
    status = length ? file.ReadExact(bytes.data(), static_cast<int32_t>(length)) : 0;
    (void)file.Close(); // read-only: nothing to lose
    return status;
}

} // namespace ScriptPaths
