#include <foundation/FileSystemOps.h>

#include <foundation/PathStrings.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFPath.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFRelative.h>
#include <foundation/vCFileDlg.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStream.h>

#include <host/HostAtomicFile.h>
#include <host/HostFileSystem.h>
#include <host/HostFolders.h>
#include <host/HostHelpers.h>
#include <host/HostText.h>

#include <cstdint>
#include <vector>

namespace {

// Streams are copied in pieces of at most this many bytes.
constexpr int64_t kCopyPieceSize = 262144;

// Deeper trees than this are taken for a loop of folder links and not copied.
constexpr int kMaxCopyDepth = 64;

// The folder above a host path ("" for a bare name, "/" below the root).
std::string HostParent(const std::string& path)
{
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return "/";
    size_t slash = path.find_last_of('/', end);
    if (slash == std::string::npos)
        return ".";
    size_t keep = path.find_last_not_of('/', slash);
    return keep == std::string::npos ? std::string("/") : path.substr(0, keep + 1);
}

bool CopyTree(const std::string& source, const std::string& target, int depth)
{
    if (depth > kMaxCopyDepth)
        return false;
    if (host::IsRegularFile(source))
        return host::CopyFile(source, target) == host::HostError::None;
    if (!host::IsFolder(source))
        return false;
    std::vector<host::FolderEntry> entries;
    if (host::ListFolder(source, entries) != host::HostError::None)
        return false;
    if (host::Exists(target) || host::CreateFolders(target) != host::HostError::None)
        return false;
    for (const host::FolderEntry& entry : entries) {
        if (!CopyTree(source + "/" + entry.name, target + "/" + entry.name, depth + 1))
            return false;
    }
    return true;
}

void SetSpecialFolder(host::SpecialFolder which, vCBasePath& folder)
{
    std::string path;
    if (host::CreateSpecialFolder(which, path) != host::HostError::None || path.empty())
        return;
    vCString text;
    FromHostPath(path, text);
    // A failed store (short of memory) leaves the folder unchanged, as when the folder cannot be had.
    (void)folder.SetPath(text);
}

} // namespace

bool ToHostPath(const vCString& path, std::string& out)
{
    out.clear();
    return !path.View().empty() && host::UTF16ToUTF8Strict(path.View(), out);
}

void FromHostPath(std::string_view path, vCString& out)
{
    std::u16string text = host::UTF8ToUTF16(path);
    // Short of memory the path is emptied: an empty path names nothing, the old text a wrong file.
    if (out.AssignUnits(text.data(), static_cast<int32_t>(text.size())))
        out.Clear();
}

bool FileExistsAtPath(const vCString& path)
{
    std::string host;
    return ToHostPath(path, host) && host::Exists(host);
}

bool CreateFolderAtPath(const vCString& path)
{
    std::string host;
    if (!ToHostPath(path, host))
        return false;
    if (host::Exists(host))
        return true;
    return host::CreateFolders(host) == host::HostError::None;
}

bool DeleteAtPath(const vCString& path)
{
    std::string host;
    if (!ToHostPath(path, host))
        return false;
    // Never the root folder, however it is written.
    if (host.find_first_not_of('/') == std::string::npos)
        return false;
    host::HostError error = host::RemoveTree(host);
    return error == host::HostError::None || error == host::HostError::NotFound;
}

namespace {

// Both paths in host form, with the source there and nothing yet under the target's name.
bool HostSourceAndFreeTarget(const vCString& source, const vCString& target, std::string& from, std::string& to)
{
    if (!ToHostPath(source, from) || !ToHostPath(target, to))
        return false;
    return !host::Exists(to) && host::Exists(from);
}

} // namespace

bool CopyFileAtPath(const vCString& source, const vCString& target, int32_t noOverwrite, bool* noSpace)
{
    if (noSpace)
        *noSpace = false;
    // The copy never replaces a target, so noOverwrite changes nothing here.
    (void)noOverwrite;
    std::string from;
    std::string to;
    if (!HostSourceAndFreeTarget(source, target, from, to))
        return false;
    if (host::IsRegularFile(from)) {
        // Through a temporary file beside the target: a copy cut off part way never stands under the
        // target's name (the temporary is swept at a later start).
        const host::HostError error = host::CopyFileAtomically(from, to);
        if (noSpace)
            *noSpace = error == host::HostError::NoSpace;
        return error == host::HostError::None;
    }
    // A folder: the target's parent must be there, as for a file.
    if (!host::IsFolder(from) || !host::IsFolder(HostParent(to)))
        return false;
    if (CopyTree(from, to, 0))
        return true;
    // The copy has failed already; a partial copy that cannot be removed does not change the answer.
    (void)host::RemoveTree(to);
    return false;
}

bool MoveFileAtPath(const vCString& source, const vCString& target)
{
    std::string from;
    std::string to;
    if (!HostSourceAndFreeTarget(source, target, from, to))
        return false;
    return host::Move(from, to) == host::HostError::None;
}

bool ListFolderAtPath(const vCString& path, vCArray<vCString>& names, vCArray<int32_t>& folderFlags)
{
    std::string host;
    std::vector<host::FolderEntry> entries;
    if (!ToHostPath(path, host) || host::ListFolder(host, entries) != host::HostError::None)
        return false;
    int32_t first = names.GetCount();
    int32_t firstFlag = folderFlags.GetCount();
    for (const host::FolderEntry& entry : entries) {
        vCString name;
        FromHostPath(entry.name, name);
        if (names.Add(name) || folderFlags.Add(entry.isFolder ? 1 : 0)) {
            names.Truncate(first);
            folderFlags.Truncate(firstFlag);
            return false;
        }
    }
    return true;
}

bool FolderIsEmptyAtPath(const vCString& path)
{
    std::string host;
    if (!ToHostPath(path, host) || !host::IsFolder(host))
        return true;
    std::vector<host::FolderEntry> entries;
    if (host::ListFolder(host, entries) != host::HostError::None)
        return false;
    return entries.empty();
}

int32_t ShowFolderAtPath(const vCString& path, const vCString&)
{
    std::string folder;
    if (!ToHostPath(path, folder) || !host::IsFolder(folder))
        return kResultNotFound;
    const std::string opener = host::FindProgram("xdg-open", host::ProcessSearchPath());
    if (opener.empty())
        return kResultUnavailable;
    // The path is one argument of the opener, never read by a shell.
    return host::RunHelper(opener, { folder }).Succeeded() ? kResultOK : kResultCreateFailure;
}

int32_t FileRefExists(const vCBasePath& file)
{
    vCString full;
    file.GetPath(full);
    return !full.IsEmpty() && FileExistsAtPath(full) ? 1 : 0;
}

int32_t RelativeRefExists(const vCFRelative& file)
{
    return FileRefExists(file);
}

int32_t FolderRefExists(const vCFolderRef& folder)
{
    const vCString& path = folder.GetStoredPath();
    return !path.IsEmpty() && FileExistsAtPath(path) ? 1 : 0;
}

int32_t RelativePathExists(const vCString& relative, int32_t baseSelector)
{
    vCFRelative file(relative, baseSelector);
    return RelativeRefExists(file);
}

int32_t DeletePathString(const vCString& path)
{
    if (path.IsEmpty())
        return kResultBadArgument;
    return DeleteAtPath(path) ? kResultOK : kResultEndOfData;
}

int32_t FolderIsEmpty(const vCFolderRef& folder)
{
    vCString path = folder.GetStoredPath();
    path.ReplaceChar(u':', u'/');
    return FolderIsEmptyAtPath(path) ? 1 : 0;
}

int32_t GetDocumentsFolderPath(vCBasePath& folder)
{
    SetSpecialFolder(host::SpecialFolder::Documents, folder);
    return kResultOK;
}

int32_t GetAppSupportFolderPath(vCBasePath& folder)
{
    SetSpecialFolder(host::SpecialFolder::Settings, folder);
    return kResultOK;
}

int32_t GetExportsFolderPath(vCBasePath& folder)
{
    const std::string path = host::UserExportsFolder();
    if (path.empty() || host::CreateFolders(path, 0777) != host::HostError::None)
        return kResultOK;
    vCString text;
    FromHostPath(path, text);
    // A failed store (short of memory) leaves the folder unchanged, as when the folder cannot be had.
    (void)folder.SetPath(text);
    return kResultOK;
}

int32_t GetCachesFolderPath(vCBasePath& folder)
{
    SetSpecialFolder(host::SpecialFolder::State, folder);
    return kResultOK;
}

int32_t GetScratchFolderPath(vCBasePath& folder)
{
    std::string path;
    if (host::OpenScratchFolder(path) != host::HostError::None || path.empty())
        return kResultOK;
    vCString text;
    FromHostPath(path, text);
    // A failed store (short of memory) leaves the folder unchanged, as when the folder cannot be had.
    (void)folder.SetPath(text);
    return kResultOK;
}

std::string ScratchFolderProblem()
{
    std::string path;
    std::string problem;
    if (host::OpenScratchFolder(path, &problem) == host::HostError::None)
        return {};
    return problem.empty() ? std::string("there is no folder for scratch files (no home folder)") : problem;
}

int32_t RemoveStaleSessionFiles()
{
    int32_t removed = host::RemoveStaleScratchFolders();
    for (RestartPaintingCopy copy : { RestartPaintingCopy::Current, RestartPaintingCopy::Old }) {
        vCFRef restart;
        std::string path;
        if (GetRestartPaintingPath(restart, copy) == kResultOK && ToHostPath(restart.GetStoredPath(), path))
            removed += host::RemoveStaleTemporaries(path);
    }
    // Copies and saves into the paintings folder that a kill cut off.
    const std::string documents = host::SpecialFolderPath(host::SpecialFolder::Documents);
    if (!documents.empty())
        removed += host::RemoveStaleTemporariesIn(documents);
    return removed;
}

const char16_t* RestartPaintingFileName(RestartPaintingCopy copy)
{
    return copy == RestartPaintingCopy::Old ? u"PXRestart_Old.ptg" : u"PXRestart.ptg";
}

int32_t GetRestartPaintingPath(vCBasePath& file, RestartPaintingCopy copy)
{
    std::string folder;
    if (host::CreateSpecialFolder(host::SpecialFolder::State, folder) != host::HostError::None || folder.empty())
        return kResultCreateFailure;
    if (folder.back() != '/')
        folder += '/';
    vCString path;
    FromHostPath(folder, path);
    path += vCString(RestartPaintingFileName(copy));
    return file.SetPath(path);
}

int32_t GetUnavailableFolderPath(vCBasePath& folder)
{
    (void)folder;
    return kResultOK;
}

int32_t ChooseFileToOpen(vCFPath& path, const vCFTypeList* filter)
{
    vCString text;
    path.GetFullPath(text);
    vCFileDlg dialog;
    if (int32_t result = dialog.RunOpen(text, filter))
        return result;
    if (text.IsEmpty())
        return kResultBadArgument;
    if (int32_t result = path.SetFullPath(text))
        return result;
    return path.IsValid() ? kResultOK : kResultBadArgument;
}

int32_t ChooseFileToSave(vCFPath& path, const vCFTypeList* filter)
{
    vCFileDlg dialog;
    if (int32_t result = dialog.RunSave(path, filter))
        return result;
    return path.IsValid() ? kResultOK : kResultBadArgument;
}

int32_t CopyStream(vCStream* source, vCStream* target)
{
    if (!source || !target)
        return kResultBadArgument;
    int64_t size = source->GetSize();
    if (int32_t result = source->Rewind())
        return result;
    void* buffer = nullptr;
    int64_t bufferSize = 0;
    int64_t taken = 0;
    int32_t result = kResultOK;
    // Stops once size bytes are taken, even when the source claims more data than it said it had.
    while (!source->IsEOF() && taken < size) {
        int64_t piece = size - taken < kCopyPieceSize ? size - taken : kCopyPieceSize;
        if (piece != bufferSize) {
            void* grown = PXRealloc(buffer, static_cast<size_t>(piece));
            if (!grown) {
                result = kResultOutOfMemory;
                break;
            }
            buffer = grown;
            bufferSize = piece;
        }
        // An exact read: a source shorter than its size must not pass stale buffer bytes on.
        result = source->ReadExact(buffer, static_cast<int32_t>(piece));
        if (result)
            break;
        result = target->WriteBytes(buffer, static_cast<int32_t>(piece));
        if (result)
            break;
        taken += piece;
    }
    PXFree(buffer);
    return result;
}
