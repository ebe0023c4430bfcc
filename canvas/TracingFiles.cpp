#include <canvas/TracingFiles.h>

#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCArray.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCFolderRef.h>

#include <memory>

namespace {

// The program's own folders and the allowed ones, as folder references (owned by the list).
std::vector<std::unique_ptr<vCFolderRef>> AllowedFolderRefs(const std::vector<vCString>& extra)
{
    std::vector<std::unique_ptr<vCFolderRef>> out;
    using Getter = int32_t (*)(vCBasePath&);
    for (Getter get :
        { Getter(&GetDocumentsFolderPath), Getter(&GetExportsFolderPath), Getter(&GetAppSupportFolderPath) }) {
        auto folder = std::make_unique<vCFolderRef>();
        // A folder that cannot be had stays empty and is skipped below.
        (void)get(*folder);
        out.push_back(std::move(folder));
    }
    auto bundle = std::make_unique<vCFolderRef>();
    if (bundle->SetFromAppRelative(vCString(u"Resources"), 0) == kResultOK)
        out.push_back(std::move(bundle));
    for (const vCString& path : extra) {
        auto folder = std::make_unique<vCFolderRef>();
        if (!path.IsEmpty() && folder->SetPath(path) == kResultOK)
            out.push_back(std::move(folder));
    }
    return out;
}

} // namespace

int32_t OpenTracingFile(const vCString& name, const std::vector<vCString>& allowedFolders, vCFile* file)
{
    if (!file || name.IsEmpty())
        return kTracingFileMissing;
    const auto owned = AllowedFolderRefs(allowedFolders);
    vCArray<vCFolderRef*> folders { -1 };
    for (const auto& folder : owned) {
        if (!folder->GetStoredPath().IsEmpty() && folders.Add(folder.get()) != kResultOK)
            return kResultOutOfMemory;
    }
    // The reference takes the file's real path only when it lies inside one of the folders.
    vCFRef confined;
    if (confined.SetFromPathWithin(name, folders) != kResultOK)
        return kTracingFileMissing;
    return file->Open(&confined, vCFile::kModeRead);
}
