#include <document/DocumentNames.h>

#include <app/CMacWindow.h>
#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <document/PaintingDocument.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFileTypeInfo.h>
#include <imaging/CImage.h>
#include <widgets/CBackdrop.h>

#include <foundation/ErrorHooks.h>
#include <foundation/FileSystemOps.h>
#include <foundation/PathStrings.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCFile.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCString.h>
#include <foundation/vCStringTable.h>
#include <host/HostFileSystem.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <string>

using namespace document_names;

namespace {

const vCString& NameBlanks()
{
    static const vCString blanks(u"\t \r\n");
    return blanks;
}

bool EndsWithNoCase(const vCString& text, const char16_t* ending)
{
    vCString tail(ending);
    return text.Length() >= tail.Length() && text.Right(tail.Length()).CompareNoCase(tail) == 0;
}

// The folder's path with its trailing '/', or false when it cannot be had.
bool FolderPath(PaintingFolder folder, vCString& out)
{
    vCFolderRef ref;
    if (folder == PaintingFolder::Caches)
        (void)GetCachesFolderPath(ref); // always 0: the folder's validity tells
    else
        (void)GetDocumentsFolderPath(ref); // always 0: the folder's validity tells
    if (!ref.IsValid())
        return false;
    out = ref.GetStoredPath();
    return true;
}

// The document's folder (with its trailing '/') and base name, the backup stem of "Sea_GenB.ptg"
// being "Sea_GenB" (BackupPath) or, with stripBackup, "Sea" (the document the backups belong to).
void SplitDocumentPath(const vCString& path, vCString& folder, vCString& base, bool stripBackup)
{
    GetPathFolder(folder, path);
    GetPathBaseName(base, path);
    if (stripBackup && base.Length() >= 5 && base.Right(5).Left(4).CompareNoCase(vCString(u"_Gen")) == 0)
        base = base.Left(base.Length() - 5);
}

vCString BackupName(const vCString& folder, const vCString& base, int32_t generation)
{
    vCString name = folder;
    name += base;
    (void)name.AppendChars(u"_Gen"); // as with +=: short of memory the text stays as it was
    const char16_t letter[2] = { static_cast<char16_t>(u'A' + generation - 1), 0 };
    (void)name.AppendChars(letter); // as with +=: short of memory the text stays as it was
    (void)name.AppendChars(kExtension); // as with +=: short of memory the text stays as it was
    return name;
}

// Removes the backup file at path; anything else of that name (a folder) is left alone.
void RemoveBackupFile(const vCString& path)
{
    std::string hostPath;
    if (ToHostPath(path, hostPath) && host::IsRegularFile(hostPath))
        (void)host::RemoveFile(hostPath);
}

// The interface text of id (its field) from the application's string table; empty when there is none.
vCString InterfaceText(uint32_t id, int32_t field = 0)
{
    vCString text;
    vCAppServices* app = GetGlobalApp();
    if (vCStringTable* table = app ? app->GetStringTable() : nullptr)
        vCStringTable::GetString(text, *table, id, field);
    if (text.Length() >= 2 && text[0] == u'%' && text[1] == u'%')
        text.Free();
    return text;
}

} // namespace

namespace document_names {

int32_t BackupPath(const vCString& documentPath, int32_t generation, vCString& out)
{
    if (documentPath.IsEmpty() || generation < 1 || generation > kMaxBackupGenerations)
        return kResultBadArgument;
    vCString folder, base;
    SplitDocumentPath(documentPath, folder, base, false);
    out = BackupName(folder, base, generation);
    return kResultOK;
}

int32_t BackUpDocumentFile(const vCString& path, int32_t generations)
{
    if (generations < 0)
        return kResultBadArgument;
    if (generations > kMaxBackupGenerations)
        generations = kMaxBackupGenerations;
    if (generations == 0 || path.IsEmpty() || !FileExistsAtPath(path))
        return kResultOK;
    vCString folder, base;
    SplitDocumentPath(path, folder, base, false);
    // The oldest kept generation gives way; every younger one moves up a letter onto a free name, so a
    // move that finds its target taken leaves both files as they are.
    RemoveBackupFile(BackupName(folder, base, generations));
    for (int32_t g = generations; g >= 2; --g)
        MoveFileAtPath(BackupName(folder, base, g - 1), BackupName(folder, base, g));
    // The document itself is copied, never moved: until the save replaces it whole it stays in place.
    vCString newest = BackupName(folder, base, 1);
    if (FileExistsAtPath(newest))
        return kResultOK;
    return CopyFileAtPath(path, newest, 1) ? kResultOK : kResultEndOfData;
}

int32_t CountDocumentBackups(const vCString& path)
{
    if (path.IsEmpty())
        return 0;
    vCString folder, base;
    SplitDocumentPath(path, folder, base, true);
    int32_t count = 0;
    while (count < kMaxBackupGenerations && FileExistsAtPath(BackupName(folder, base, count + 1)))
        ++count;
    return count;
}

} // namespace document_names

int32_t MakeUniquePaintingName(vCString& out, const vCString& proposed)
{
    vCString folder;
    if (!FolderPath(PaintingFolder::Documents, folder)) {
        out = vCString(kUntitled);
        return kResultOK;
    }
    vCString base = vCString::TrimmedCopy(proposed, NameBlanks());
    if (EndsWithNoCase(base, kExtension)) {
        base = base.Left(base.Length() - 4);
        base.Trim(NameBlanks());
    }
    int32_t counter = 0;
    if (!proposed.IsEmpty()) {
        int32_t underscore = -1;
        for (int32_t i = base.Length() - 1; i >= 0; --i) {
            if (base[i] == u'_') {
                underscore = i;
                break;
            }
        }
        int32_t digits = underscore < 0 ? 0 : base.Length() - underscore - 1;
        vCString number = digits > 0 ? base.Right(digits) : vCString();
        if (digits >= 1 && digits <= 3 && number.IsInteger()) {
            counter = number.ToInteger() + 1;
            if (counter < 0)
                counter = 0;
            base = base.Left(underscore);
        }
    }
    // A name of blanks only is no name: it is named as an empty proposal would be.
    if (base.IsEmpty()) {
        base = InterfaceText(kTextUntitledPainting);
        if (base.IsEmpty())
            base = vCString(kUntitled);
    }
    for (; counter < kMaxNameCounter; ++counter) {
        vCString candidate = base;
        if (counter >= 1) {
            vCString digits(u"00");
            digits.AppendInteger(counter);
            (void)candidate.AppendChars(u"_"); // as with +=: short of memory the text stays as it was
            candidate += digits.Right(3);
        }
        (void)candidate.AppendChars(kExtension); // as with +=: short of memory the text stays as it was
        // A name from outside stays one file name in the documents folder.
        vCString component;
        if (MakeComponentName(candidate, component) != kResultOK)
            break;
        if (!FileExistsAtPath(vCString::Concat(folder, component))) {
            out = component;
            return kResultOK;
        }
    }
    out = vCString(kUntitled);
    return kResultOK;
}

namespace {

// The marker file's path in the caches folder, or false without that folder.
bool MarkerPath(vCString& out)
{
    if (!FolderPath(PaintingFolder::Caches, out))
        return false;
    (void)out.AppendChars(kMarkerFileName); // as with +=: short of memory the text stays as it was
    return true;
}

// Tells the painter that the marker at path exists but could not be read, so the gallery is taken as
// not saved. The text's two fields go around the name; without the text an English one stands in.
void TellUnreadMarker(int32_t code, const vCString& path)
{
    vCString before = InterfaceText(ResourceIds::kTextGallerySavedUnread, 0);
    vCString after = InterfaceText(ResourceIds::kTextGallerySavedUnread, 1);
    if (before.IsEmpty() || after.IsEmpty()) {
        before = u"The gallery's saved mark in ";
        after = u" could not be read; the gallery is taken as not saved.";
    }
    vCString message = vCString::Concat(before, path);
    message += after;
    ReportFailure(code, message);
}

// Reads the marker's saved word from file into saved: kResultOK with saved untouched when the chunk
// is of another kind or size, the read's failure when the file is cut short.
int32_t ReadMarkerChunk(vCFile& file, int32_t& saved)
{
    uint32_t tag = 0;
    int64_t size = 0;
    if (int32_t result = file.ReadULong(&tag))
        return result;
    if (int32_t result = file.ReadInt64(&size))
        return result;
    if (tag != kTagGallerySaved || size != 4)
        return kResultBadArgument;
    bool value = false;
    if (int32_t result = file.ReadBool(&value))
        return result;
    saved = value ? 1 : 0;
    return kResultOK;
}

} // namespace

int32_t WriteGallerySavedMarker()
{
    int32_t saved = 0;
    vCCmdTarget sender;
    sender.QueryBackbone(ResourceIds::kMsgGallerySaved, 0, reinterpret_cast<PXMsgWord>(&saved), 0);
    vCString path;
    if (!MarkerPath(path))
        return kResultEndOfData;
    // The file is replaced whole when it closes, and only when every write succeeded.
    vCFile file;
    int32_t result = file.Open(path, vCFile::kModeWrite);
    if (!result)
        result = file.WriteULong(kTagGallerySaved);
    if (!result)
        result = file.WriteInt64(4);
    if (!result)
        result = file.WriteLong(saved);
    int32_t closed = file.Close();
    return result ? result : closed;
}

int32_t ReadGallerySavedMarker()
{
    vCCmdTarget sender;
    int32_t saved = 0;
    sender.NotifyBackbone(ResourceIds::kMsgGallerySaved, 0, reinterpret_cast<PXMsgWord>(&saved), 0);
    vCString path;
    if (!MarkerPath(path))
        return kResultEndOfData;
    // A missing marker is a gallery never saved; one that exists but cannot be read is told, once for
    // this read, and the gallery is taken as not saved.
    vCFile file;
    if (int32_t result = file.Open(path, vCFile::kModeRead)) {
        std::string hostPath;
        if (ToHostPath(path, hostPath) && host::Exists(hostPath))
            TellUnreadMarker(result, path);
        return result;
    }
    int32_t result = ReadMarkerChunk(file, saved);
    if (result) {
        TellUnreadMarker(result, path);
        // A chunk of another kind or size is passed over, as a file of a later version may hold one.
        return result == kResultBadArgument ? kResultOK : result;
    }
    sender.NotifyBackbone(ResourceIds::kMsgGallerySaved, 0, reinterpret_cast<PXMsgWord>(&saved), 0);
    return kResultOK;
}

namespace {

// The document name the backbone's open description carries; empty when there is no backbone.
vCString CurrentDocumentName()
{
    CProjectInfo* current = nullptr;
    vCCmdTarget sender;
    sender.QueryBackbone(ResourceIds::kMsgDocumentInfo, 0, reinterpret_cast<PXMsgWord>(&current), 0);
    return current ? current->sName : vCString();
}

// The file name in folder for a painting name from outside: ".ptg" added when missing, then made one
// file name. False when nothing usable is left.
bool PaintingFilePath(const vCString& folder, const vCString& name, vCString& out)
{
    vCString fileName = name;
    if (!EndsWithNoCase(fileName, kExtension))
        (void)fileName.AppendChars(kExtension); // as with +=: short of memory the text stays as it was
    vCString component;
    if (MakeComponentName(fileName, component) != kResultOK)
        return false;
    out = vCString::Concat(folder, component);
    return true;
}

CCanvas* QueryCanvas()
{
    CCanvas* canvas = nullptr;
    vCCmdTarget sender;
    sender.QueryBackbone(ResourceIds::kMsgCurrentCanvas, 0, reinterpret_cast<PXMsgWord>(&canvas), 0);
    return canvas;
}

} // namespace

int32_t SavePaintingAs(const vCString& name, PaintingFolder folder)
{
    vCString folderPath;
    if (!FolderPath(folder, folderPath))
        return kResultEndOfData;
    CProjectInfo request;
    if (!PaintingFilePath(folderPath, name, request.sPath))
        return kResultBadArgument;
    request.sName = CurrentDocumentName();
    request.nViewState = folder == PaintingFolder::Caches ? 1u : 0u;
    vCCmdTarget sender;
    int32_t result = sender.NotifyBackbone(ResourceIds::kMsgSave, 0, reinterpret_cast<PXMsgWord>(&request), 0);
    // 2 is a save that had nothing to write, not a failure.
    if (result == kResultNotFound)
        result = kResultOK;
    if (result)
        return result;
    if (folder == PaintingFolder::Documents) {
        int32_t saved = 1;
        sender.NotifyBackbone(ResourceIds::kMsgGallerySaved, 0, reinterpret_cast<PXMsgWord>(&saved), 0);
    }
    return kResultOK;
}

int32_t SaveRestartPaintingDocument()
{
    CProjectInfo request;
    vCFRef restart;
    if (int32_t result = GetRestartPaintingPath(restart))
        return result;
    restart.GetPath(request.sPath);
    request.sName = CurrentDocumentName();
    request.nViewState = 1;
    vCCmdTarget sender;
    int32_t result = sender.NotifyBackbone(ResourceIds::kMsgSave, 0, reinterpret_cast<PXMsgWord>(&request), 0);
    return result == kResultNotFound ? kResultOK : result;
}

int32_t OpenPaintingFromGallery(const vCString& name)
{
    vCString folderPath;
    if (!FolderPath(PaintingFolder::Documents, folderPath))
        return kResultEndOfData;
    CProjectInfo request;
    if (!PaintingFilePath(folderPath, name, request.sPath))
        return kResultBadArgument;
    vCCmdTarget sender;
    // A painting that did not open leaves the open one as it was: nothing after the open applies.
    if (int32_t result = sender.NotifyBackbone(ResourceIds::kMsgOpen, 0, reinterpret_cast<PXMsgWord>(&request), 0))
        return result;
    if (QueryCanvas()) {
        CProjectInfo* current = nullptr;
        sender.QueryBackbone(ResourceIds::kMsgDocumentInfo, 0, reinterpret_cast<PXMsgWord>(&current), 0);
        if (current)
            current->sName = name;
    }
    if (CMacWindow* window = GetMainWindow()) {
        // The painting is open either way: a failed redraw is reported by the update itself and leaves
        // only a stale area that the next full draw repaints.
        if (CBackdrop* root = window->GetRoot())
            (void)root->InvalidateFrame(1);
    }
    sender.NotifyBackbone(ResourceIds::kMsgPaintingChanged, 0, 0, 0);
    int32_t saved = 1;
    sender.NotifyBackbone(ResourceIds::kMsgGallerySaved, 0, reinterpret_cast<PXMsgWord>(&saved), 0);
    return kResultOK;
}

int32_t ImportPhotoAsPainting(CImage* image, float resolution)
{
    if (!image || !image->HasBuffer() || image->Width() <= 0 || image->Height() <= 0)
        return kResultEndOfData;
    if (!QueryCanvas())
        return kResultEndOfData;
    CProjectInfo description;
    description.nWidth = std::clamp(image->Width(), 50, 2000);
    description.nHeight = std::clamp(image->Height(), 50, 2000);
    // Making a unique name cannot fail.
    (void)MakeUniquePaintingName(description.sName, vCString(kUntitled));
    description.fResolution = resolution;
    vCCmdTarget sender;
    sender.NotifyUI(ResourceIds::kMsgCreatingDocument, 0, 0, 0);
    // FIXME: the main window's redraw hold is raised here and lowered at the end once widgets have one.
    int32_t result
        = sender.NotifyBackbone(ResourceIds::kMsgNewPainting, 0, reinterpret_cast<PXMsgWord>(&description), 0);
    if (!result)
        result = sender.NotifyBackbone(ResourceIds::kMsgPlaceImage, 0, reinterpret_cast<PXMsgWord>(image), 0);
    if (!result)
        result = sender.NotifyBackbone(ResourceIds::kMsgLayerStackChanged, 0, 0, 1);
    return result;
}

int32_t ExportCanvasImage(CCanvas* canvas, const vCFRef* path)
{
    if (!canvas)
        return kResultBadArgument;
    if (!path || !path->IsValid()) {
        // Choosing a file needs the content-location manager, which this platform never has.
        return kResultCreateFailure;
    }
    vCFile file;
    int32_t result = file.Open(path, vCFile::kModeWrite);
    if (result == kResultNotFound)
        return kResultOK;
    if (result)
        return result;
    // The type comes from the file name's own extension: a dot in a folder's name says nothing of it.
    vCString full;
    vCString extension;
    path->GetPath(full);
    GetPathExtension(extension, full);
    result = canvas->ExportComposite(&file, extension.IsEmpty() ? 0 : FindTypeIDByExtension2(extension));
    // A failed export leaves the file that was there: the new one replaces it only when complete.
    if (result) {
        (void)file.Abandon(); // abandoning discards the file whatever the result
        return result;
    }
    return file.Close();
}

int32_t BackUpBeforeSave(CProjectInfo* request, int32_t generations)
{
    if (!request)
        return kResultBadArgument;
    return BackUpDocumentFile(request->sPath, generations);
}

int32_t CountBackupGenerations(CProjectInfo* request)
{
    if (!request)
        return kResultBadArgument;
    request->nUnits = static_cast<uint32_t>(CountDocumentBackups(request->sPath));
    return kResultOK;
}

int32_t GetBackupGenerationLimit(CProjectInfo*)
{
    return kBackupGenerationLimit;
}
