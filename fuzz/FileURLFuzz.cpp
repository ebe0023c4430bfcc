// Fuzzes the readers of file URLs and names from outside. A folder of this process's own holds an
// allowed folder (files, a sub-folder, a link to a file outside it and a link to the folder above) and
// a folder outside it. The input, after a first byte that picks the URL's host form and how the folder
// is written, is appended to a file URL of the folder that holds both, so that it can name anything
// inside or outside the allowed one (../, %2E%2E, links, escapes); the same input is also taken as a
// name from outside for a file or sub-folder of the allowed folder. Nothing is printed.
//
// Properties: an accepted URL names an existing regular file whose canonical path lies strictly inside
// the allowed folder's canonical path; a name from outside becomes exactly one path component (no
// separator, not empty, "." or ".."), so the reference made from it lies directly in the folder.
// Budget: inputs above 4 KiB are skipped.
//
// Links: px_foundation

#include "FuzzSupport.h"

#include <foundation/FileSystemOps.h>
#include <foundation/PathStrings.h>
#include <foundation/ResultCode.h>
#include <foundation/vCArray.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>
#include <host/HostFileSystem.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr size_t kMaxInput = 4096;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The folder that holds "allowed" and "outside", made once; its canonical path.
const std::string& Root()
{
    static const std::string root = [] {
        namespace fs = std::filesystem;
        const char* tmp = std::getenv("TMPDIR");
        const fs::path base
            = fs::path(tmp && *tmp ? tmp : "/tmp") / ("px-fuzz-url-" + std::to_string(host::CurrentProcessId()));
        std::error_code error;
        fs::remove_all(base, error);
        fs::create_directories(base / "allowed" / "sub", error);
        fs::create_directories(base / "outside", error);
        for (const char* file : { "allowed/a.ptg", "allowed/My Painting.ptg", "allowed/sub/b.ptg", "outside/secret.ptg",
                 "allowed/\xC3\xA4.ptg" }) {
            const std::string path = (base / file).string();
            if (host::CreateEmptyFile(path) != host::HostError::None)
                std::abort(); // the harness needs its files
        }
        fs::create_symlink(base / "outside" / "secret.ptg", base / "allowed" / "out.ptg", error);
        fs::create_directory_symlink(base, base / "allowed" / "up", error);
        std::string canonical;
        if (host::CanonicalPath(base.string(), canonical) != host::HostError::None)
            std::abort();
        return canonical;
    }();
    return root;
}

void CheckURL(const vCString& url, const std::string& allowedFolder)
{
    vCString folderText;
    FromHostPath(allowedFolder + "/", folderText);
    vCFolderRef allowed(folderText);
    vCArray<vCFolderRef*> folders;
    if (folders.Add(&allowed) != kResultOK)
        return;
    vCFRef file;
    if (file.SetFromURLWithin(url, folders) != 0)
        return;
    vCString stored;
    file.GetFullPath(stored);
    std::string path;
    Check(ToHostPath(stored, path));
    std::string canonical;
    Check(host::CanonicalPath(path, canonical) == host::HostError::None && canonical == path);
    Check(host::IsRegularFile(path));
    Check(
        path.size() > allowedFolder.size() + 1 && path.compare(0, allowedFolder.size() + 1, allowedFolder + "/") == 0);
}

void CheckName(const vCString& name, const std::string& allowedFolder)
{
    vCString component;
    if (MakeComponentName(name, component) == 0) {
        const std::u16string_view view = component.View();
        Check(!view.empty() && view != u"." && view != u"..");
        Check(view.find_first_of(u"/:\\") == std::u16string_view::npos);
    }
    vCString folderText;
    FromHostPath(allowedFolder + "/", folderText);
    vCFolderRef folder(folderText);
    if (vCFRef* file = folder.NewFileRefForName(name)) {
        vCString full;
        file->GetFullPath(full);
        std::string path;
        if (ToHostPath(full, path)) {
            const std::string rest = path.substr(0, allowedFolder.size() + 1) == allowedFolder + "/"
                ? path.substr(allowedFolder.size() + 1)
                : std::string("/");
            Check(!rest.empty() && rest.find('/') == std::string::npos && rest != "." && rest != "..");
        }
        PXDelete(file);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInput)
        return 0;
    const std::string& root = Root();
    const std::string allowedFolder = root + "/allowed";
    static const char* const kHosts[] = { "file://", "file://localhost", "FILE://LocalHost", "file:" };
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string url = std::string(kHosts[data[0] & 3]) + ((data[0] & 4) ? allowedFolder : root) + "/" + rest;

    vCString text;
    if (text.SetFromUTF8(url) != 0)
        return 0;
    CheckURL(text, allowedFolder);

    vCString name;
    if (name.SetFromUTF8(rest) == 0)
        CheckName(name, allowedFolder);
    return 0;
}
