#include <ui/stickers/CStickerManager.h>

#include <foundation/ErrorHooks.h>
#include <foundation/InterfaceText.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCProgress.h>
#include <foundation/vCStream.h>
#include <foundation/vCStringTable.h>

#include <imaging/CImage.h>

#include <canvas/CPX3Renderer.h>

#include <app/CHCRApp.h>

#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CPX3ResourceCollection.h>
#include <ui/managers/CPX3UIManager.h>

#include <stickers/CStickerSheet.h>
#include <stickers/StickerSheetTable.h>

#include <resources/ResourceIds.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

PXMsgWord Word(const void* p)
{
    return reinterpret_cast<PXMsgWord>(p);
}

bool IsZero(const uint8_t identifier[16])
{
    for (int32_t i = 0; i < 16; ++i) {
        if (identifier[i] != 0)
            return false;
    }
    return true;
}

// The window title while the library is read (text 139), or the plain title again (-1).
void ShowScanTitle(bool scanning)
{
    if (auto* app = dynamic_cast<CHCRApp*>(GetGlobalApp()))
        (void)app->SetTitleFromString(scanning ? ResourceIds::kTextStickerScanTitle : 0xFFFFFFFFu); // always 0
}

// A sheet file that cannot be read: logged with the file's path, and the scan goes on without it.
void LogDamagedSheet(int32_t code, const vCString& path)
{
    vCString text = InterfaceTextFieldIfAny(ResourceIds::kTextStickerSheetDamaged, 0);
    if (text.Length() == 0)
        text = vCString(u"A sticker sheet file is damaged and was left out: ");
    text += path;
    LogError(code, text);
}

// Every pixel of image mixed with the tint's colour by the tint's alpha, its own alpha kept.
void TintKeepingAlpha(CImage& image, uint32_t tint)
{
    void* pixels = nullptr;
    if (image.LockPixels(&pixels) != kResultOK || !pixels)
        return;
    for (int32_t y = 0; y < image.Height(); ++y) {
        auto* row
            = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<int64_t>(y) * image.RowBytes());
        for (int32_t x = 0; x < image.Width(); ++x)
            row[x] = MixColourOverKeepAlpha(row[x], tint);
    }
    (void)image.UnlockPixels(); // nothing to undo for images in memory
}

} // namespace

CStickerManager::CStickerManager() = default;

CStickerManager::~CStickerManager()
{
    // A library sheet the document list names is the library's; the painting part deletes only its own.
    for (CStickerSheet* sheet : m_library)
        delete sheet;
    m_library.Truncate(0);
}

// --- Attaching. ---

int32_t CStickerManager::AttachSheetLibrary(CPX3UIManager* ui)
{
    vCFolderRef builtIn;
    if (int32_t result = ResolveBuiltInContentFolder(kSheetLocation, &builtIn, 0))
        return result;
    vCFolderRef user;
    (void)ResolveContentFolder(kSheetLocation, &user, 1); // without a user folder only the built-in sheets list
    return AttachSheetLibrary(builtIn, user, ui);
}

int32_t CStickerManager::AttachSheetLibrary(const vCFolderRef& builtIn, const vCFolderRef& user, CPX3UIManager* ui)
{
    std::unique_ptr<CPX3ResourceCollection> collection(new (std::nothrow) CPX3ResourceCollection());
    if (!collection)
        return kResultOutOfMemory;
    // Only sheet files are items: the header is all the filter reads.
    collection->SetItemFilter(
        [](vCStream* stream, CPX3ResourceCategory*) -> int32_t { return CStickerSheet::IsSheetFileStream(stream); });
    if (int32_t result = collection->Initialise(0, this, &builtIn, &user, 0, kSettingsTag, ui))
        return result;
    m_pCollection = std::move(collection);
    m_bScanned = 0;
    return kResultOK;
}

// --- The library. ---

int32_t CStickerManager::LibraryCount() const
{
    std::lock_guard<std::mutex> lock(m_libraryLock);
    return m_library.GetCount();
}

CStickerSheet* CStickerManager::LibrarySheetAt(int32_t index) const
{
    std::lock_guard<std::mutex> lock(m_libraryLock);
    return index >= 0 && index < m_library.GetCount() ? m_library[index] : nullptr;
}

int32_t CStickerManager::LibraryIndexOf(const CStickerSheet* sheet) const
{
    std::lock_guard<std::mutex> lock(m_libraryLock);
    for (int32_t i = 0; i < m_library.GetCount(); ++i) {
        if (m_library[i] == sheet)
            return i;
    }
    return -1;
}

CStickerSheet* CStickerManager::FindLibrarySheet(const uint8_t identifier[16])
{
    std::lock_guard<std::mutex> lock(m_libraryLock);
    for (CStickerSheet* sheet : m_library) {
        if (std::memcmp(sheet->Identifier(), identifier, 16) == 0)
            return sheet;
    }
    return nullptr;
}

CStickerSheet* CStickerManager::FindSheet(const uint8_t identifier[16])
{
    if (CStickerSheet* sheet = FindDocumentSheet(identifier))
        return sheet;
    CStickerSheet* sheet = FindLibrarySheet(identifier);
    // What the painting uses of the library is a document sheet from now on (written with the painting,
    // kept across a rescan).
    if (sheet)
        (void)AddDocumentSheet(sheet, false); // short of memory the sheet stays the library's only
    return sheet;
}

CStickerSheet* CStickerManager::QuerySheet(int32_t* index, const uint8_t identifier[16])
{
    if (IsZero(identifier))
        return LibrarySheetAt(*index);
    CStickerSheet* sheet = FindSheet(identifier);
    *index = sheet ? LibraryIndexOf(sheet) : -1;
    return sheet;
}

void CStickerManager::EnsureScanned()
{
    if (!m_bScanned)
        (void)ScanSheets(); // always 0
}

int32_t CStickerManager::ScanSheets()
{
    vCProgress progress(100, vCString(), 1);
    ShowScanTitle(true);
    {
        // The library starts again; its sheets the painting uses stay, owned by the document list now.
        std::lock_guard<std::mutex> lock(m_libraryLock);
        for (CStickerSheet* sheet : m_library) {
            if (FindDocumentSheet(sheet->Identifier()) == sheet)
                OwnDocumentSheet(sheet);
            else
                delete sheet;
        }
        m_library.Truncate(0);
    }
    const int32_t documentSheets = SheetCount();
    if (!m_pCollection) {
        m_bScanned = 1;
        ShowScanTitle(false);
        return kResultOK;
    }
    // Files added or removed since the last scan are seen: the categories are listed again.
    (void)m_pCollection->ScanCategories(); // always 0: a missing folder only lists nothing
    const int32_t categories = m_pCollection->GetCategoryCount();
    std::vector<vCString> damaged;
    for (int32_t c = 0; c < categories; ++c) {
        CPX3ResourceCategory* category = m_pCollection->GetCategory(c);
        const int32_t items = category ? category->GetItemCount() : 0;
        for (int32_t i = 0; i < items; ++i) {
            if (const vCFRef* item = category->GetItem(i))
                LoadSheetFile(*item, category->GetItemFolder(i), damaged);
        }
        (void)progress.SetPosition((c + 1) * 100 / categories, -1); // nobody cancels the scan
    }
    TellLeftOutFiles(damaged);
    // The sticker layers draw again from the sheets that replaced the painting's copies.
    if (documentSheets > 0)
        (void)NotifyBackbone(ResourceIds::kMsgLayerRenderStickers, Word(this), 0, 0); // a notice
    m_bScanned = 1;
    ShowScanTitle(false);
    return kResultOK;
}

void CStickerManager::LoadSheetFile(const vCFRef& path, const vCFolderRef* folder, std::vector<vCString>& damaged)
{
    vCString fullPath;
    path.GetPath(fullPath);
    StickerSheetQuickInfo info;
    {
        vCFile file;
        int32_t result = file.Open(fullPath, 1);
        if (result == kResultOK)
            result = CStickerSheet::ReadQuickInfo(&file, &info);
        if (result == kResultOK && IsZero(info.identifier))
            result = kResultEndOfData; // a sheet without an identifier cannot be named by anything
        if (result != kResultOK) {
            delete info.thumbnail;
            LogDamagedSheet(result, fullPath);
            damaged.push_back(fullPath);
            return;
        }
    }
    if (FindLibrarySheet(info.identifier)) {
        // Told to the interface; the file is listed all the same.
        (void)NotifyUI(ResourceIds::kMsgStickerDuplicateSheet, Word(this), 0, 0);
    }
    auto* sheet = new (std::nothrow) CStickerSheet();
    if (!sheet) {
        delete info.thumbnail;
        return;
    }
    vCString name;
    if (folder) {
        folder->GetName(name);
        sheet->SetFolderName(name);
    }
    path.GetName(name);
    sheet->SetFileBaseName(name);
    sheet->SetIdentifier(info.identifier);
    sheet->SetSize(info.width, info.height);
    sheet->SetFilePath(fullPath);
    sheet->SetThumbnail(info.thumbnail);
    {
        std::lock_guard<std::mutex> lock(m_libraryLock);
        if (m_library.Add(sheet) != kResultOK) {
            delete sheet;
            return;
        }
    }
    CStickerSheet* old = FindDocumentSheet(info.identifier);
    if (!old || old == sheet)
        return;
    // The painting's copy gives way to the file's sheet: read in full, the sticker layers move their
    // instances over, and the handles of the copy (held by undo records too) answer the new sheet.
    if (int32_t result = sheet->EnsureLoaded()) {
        LogDamagedSheet(result, fullPath);
        damaged.push_back(fullPath);
        return; // the painting keeps its copy
    }
    (void)NotifyBackbone(ResourceIds::kMsgLayerStickerC, Word(old), Word(sheet), 0); // a notice
    const bool libraryOwnsOld = LibraryIndexOf(old) >= 0;
    // The spray's current sheet is named by a handle too, and follows.
    if (!libraryOwnsOld && OwnsDocumentSheet(old))
        StickerSheetTable::Redirect(old, sheet);
    (void)ReplaceDocumentSheet(old, sheet, false); // old is a document sheet: always true
}

// --- Messages and menus. ---

bool CStickerManager::OnLibraryMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, int32_t set, int32_t* answer)
{
    *answer = kResultOK;
    switch (id) {
    case ResourceIds::kMsgStickerSheetCount:
        if (!set && data) {
            EnsureScanned();
            *reinterpret_cast<int32_t*>(data) = LibraryCount();
        }
        return true;
    case ResourceIds::kMsgStickerSheetInfo:
        if (auto* query = reinterpret_cast<SStickerSheetInfo*>(data); !set && query)
            AnswerSheetInfo(*query);
        return true;
    case ResourceIds::kMsgStickerSheetPreview:
        if (auto* query = reinterpret_cast<SStickerSheetPreview*>(data); !set && query)
            *answer = AnswerSheetPreview(*query);
        return true;
    case ResourceIds::kMsgStickerSheetGet:
        if (auto* query = reinterpret_cast<SStickerSheetQuery*>(data))
            *answer = AnswerSheetGet(*query);
        return true;
    case ResourceIds::kMsgStickerAdd:
        // The sticker's sheet may be the library's: read it first; the placing is the manager's own.
        if (data)
            EnsureScanned();
        return false;
    case ResourceIds::kMsgStickerRescan:
        m_bScanned = 0;
        *answer = ScanSheets();
        return true;
    case ResourceIds::kMsgWriteSettings:
        if (!m_pCollection)
            return false;
        *answer = m_pCollection->WriteSettingsRecord(reinterpret_cast<vCStream*>(data));
        return true;
    case ResourceIds::kMsgMenuItemChosen:
        if (static_cast<int32_t>(sender) == kInstanceMenuId)
            return false;
        *answer = OnLibraryMenu(static_cast<int32_t>(sender), static_cast<uint32_t>(data));
        return true;
    default:
        return false;
    }
}

void CStickerManager::AnswerSheetInfo(SStickerSheetInfo& query)
{
    EnsureScanned();
    const CStickerSheet* sheet = QuerySheet(&query.nIndex, query.aIdentifier);
    if (!sheet)
        return;
    std::memcpy(query.aIdentifier, sheet->Identifier(), 16);
    query.sFolder = sheet->FolderName();
    query.sDisplayName = sheet->FileBaseName().Length() > 0 ? sheet->FileBaseName() : sheet->Name();
}

int32_t CStickerManager::AnswerSheetPreview(SStickerSheetPreview& query)
{
    EnsureScanned();
    int32_t index = query.nIndex;
    CStickerSheet* sheet = QuerySheet(&index, query.aIdentifier);
    CImage* destination = query.pDestination;
    const bool usable = destination && destination->HasBuffer() && destination->Width() > 0 && destination->Height() > 0
        && destination->BitsPerPixel() == 32;
    if (!sheet || !usable) {
        if (destination && destination->HasBuffer())
            (void)destination->Clear(); // a buffer it has is only zeroed
        return kResultOK;
    }
    std::memcpy(query.aIdentifier, sheet->Identifier(), 16);
    if (int32_t result = sheet->RenderPreview(destination, query.nStickerIndex, query.nMode))
        return result;
    if (query.nTint >= 0x1000000u)
        TintKeepingAlpha(*destination, query.nTint);
    return kResultOK;
}

int32_t CStickerManager::AnswerSheetGet(SStickerSheetQuery& query)
{
    EnsureScanned();
    int32_t index = query.nIndex;
    CStickerSheet* sheet = QuerySheet(&index, query.aIdentifier);
    query.pSheet = sheet;
    if (!sheet)
        return kResultOK;
    std::memcpy(query.aIdentifier, sheet->Identifier(), 16);
    // A sheet made in memory has no file and is whole already.
    if (!sheet->IsLoaded() && sheet->FilePath().Length() > 0)
        return sheet->EnsureLoaded();
    return kResultOK;
}

int32_t CStickerManager::OnLibraryMenu(int32_t menuId, uint32_t command)
{
    if (menuId == kLibraryMenuId) {
        if (auto* ui = dynamic_cast<CPX3UIManager*>(GetUITarget()))
            (void)ui->ExecuteCommand(command, 0, 0, nullptr, 0); // a failed command is told to the painter
        if (m_pCollection)
            (void)m_pCollection->UnloadResources(); // always 0
        return 2;
    }
    // A category menu: its id is the category's serial id + 100, its items the item index + 100. A menu
    // of no category of the collection is not the library's.
    if (!m_pCollection || !m_pCollection->GetCategoryByID(menuId - kMenuIdOffset))
        return kResultOK;
    (void)m_pCollection->SelectItem(
        menuId - kMenuIdOffset, static_cast<int32_t>(command) - kMenuIdOffset); // no selection handler: 2
    (void)m_pCollection->UnloadResources(); // always 0
    return 2;
}
