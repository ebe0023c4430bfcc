// The painting application's life-cycle hooks and small services: quitting with the save prompt, the
// settings file, error reports, temporary file names in the private scratch folder, the window title,
// the recent-files menu and the commands this platform does not offer.
#include <app/CHCRApp.h>

#include <app/CAppStartHost.h>
#include <app/CPenInput.h>
#include <app/CUIManagerHost.h>
#include <foundation/AllCursorsHiddenGuard.h>
#include <foundation/CTimer.h>
#include <foundation/CursorShownGuard.h>
#include <foundation/ErrorHooks.h>
#include <foundation/FileSystemOps.h>
#include <foundation/PauseRunningGuard.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemory.h>
#include <resources/ResourceIds.h>
#include <widgets/CTextList.h>

#include <algorithm>
#include <iterator>

namespace {

constexpr int32_t kResultNotHandled = 2;
constexpr int32_t kResultStartFailure = 24;
constexpr int32_t kTempNameTries = 100;

// Commands the painting application does not offer, sorted for the search.
constexpr uint32_t kUnofferedCommands[] = {
    ResourceIds::kCmdExportLayer,
    ResourceIds::kCmdExportLayerToChannels,
    ResourceIds::kCmdMakeStencilFromLayer,
    ResourceIds::kCmdEditPaperSettings,
    ResourceIds::kCmdCloseLayerGroup,
    ResourceIds::kCmdAddLayerGroup,
    ResourceIds::kCmdRevealCurrentLayer,
    ResourceIds::kCmdSetLayerName,
    ResourceIds::kCmdAddCurrentColourAsLocalSwatch,
    ResourceIds::kCmdImportGlobalSwatches,
    ResourceIds::kCmdImportLocalSwatches,
    ResourceIds::kCmdExportGlobalSwatches,
    ResourceIds::kCmdExportLocalSwatches,
    ResourceIds::kCmdAppendGlobalSwatches,
    ResourceIds::kCmdAppendLocalSwatches,
    ResourceIds::kCmdShowSwatchesWithNames,
    ResourceIds::kCmdShowSwatchesWithoutNames,
    ResourceIds::kCmdSortGlobalByName,
    ResourceIds::kMenuLocalSwatchSorting,
    ResourceIds::kCmdSortLocalByName,
    ResourceIds::kCmdSortLocalByR,
    ResourceIds::kCmdSortLocalByB,
    ResourceIds::kCmdSortLocalByG,
    ResourceIds::kCmdSortLocalByH,
    ResourceIds::kCmdSortLocalByL,
    ResourceIds::kCmdSortLocalByS,
    ResourceIds::kCmdCloseApplication,
    ResourceIds::kCmdInstallPackageFile,
    ResourceIds::kCmdCreatePackageFile,
    ResourceIds::kParamSetInkServices,
    0xB2DFA1CF, // ids outside the command table
    0xB2DFA1D2,
    0xB2DFA1D3,
    0xB2DFA1FC,
};
static_assert(std::is_sorted(std::begin(kUnofferedCommands), std::end(kUnofferedCommands)));

PXMsgWord Word(const void* pointer)
{
    return reinterpret_cast<PXMsgWord>(pointer);
}

// The recent-file query's record: the index asked for and the path the backbone writes.
struct SRecentFileQuery {
    int32_t nIndex;
    vCString sPath;
};

const vCString& Blanks()
{
    static const vCString blanks(u" \t\r\n");
    return blanks;
}

// The last component of a path.
vCString LastComponent(const vCString& path)
{
    int32_t slash = -1;
    for (int32_t i = 0; i < path.Length(); ++i) {
        if (path[i] == u'/' || path[i] == u':')
            slash = i;
    }
    return path.Mid(slash + 1, path.Length() - slash - 1);
}

} // namespace

void CHCRApp::SetUIManager(CUIManagerHost* manager)
{
    if (manager == m_pUIManager)
        return;
    if (GetUITarget() == m_pUIManager)
        SetUITarget(nullptr);
    CUIManagerHost* old = m_pUIManager;
    m_pUIManager = manager;
    PXDelete(old);
}

CUIManagerHost* CHCRApp::CreateUIManager()
{
    return m_pStartHost ? m_pStartHost->CreateUIManager() : nullptr;
}

bool CHCRApp::RunSavePrompt()
{
    if (!m_pUIManager)
        return false;
    if (m_pUIManager->ExecuteCommand(ResourceIds::kParamShowSavePrompt, 0, 0, this, 1) == 0)
        return true;
    vCString message;
    GetString(kTextSavePromptFailed, message);
    ReportError(kResultBadArgument, message);
    return false;
}

void CHCRApp::WriteSettings(bool reportErrors)
{
    // Without a settings store there is nothing to write (and the write would refuse).
    if (!m_pUIManager || !m_pUIManager->HasSettingsStore())
        return;
    if (int32_t r = m_pUIManager->WriteSettingsFile(1); r && reportErrors) {
        vCString message;
        GetString(kTextSettingsWriteFailed, message);
        ReportError(r, message);
    }
}

void CHCRApp::Quit()
{
    if (IsPaintingModified() && RunSavePrompt())
        return;
    WriteSettings(true);
    if (m_pUIManager)
        m_pUIManager->Shutdown();
    CAppMac::Quit();
}

int32_t CHCRApp::OnCloseRequest()
{
    if (!IsPaintingModified())
        return kResultNotHandled;
    return RunSavePrompt() ? kResultOK : kResultNotHandled;
}

int32_t CHCRApp::OnSuspend()
{
    WriteSettings(false);
    Quit();
    return kResultOK;
}

int32_t CHCRApp::OnResume()
{
    if (m_pUIManager)
        m_pUIManager->NoteUserInteraction(1);
    return PumpEvents();
}

int32_t CHCRApp::StartServices()
{
    const int32_t r = CAppMac::StartServices();
    // Both pen-input switches are on whenever there is a pen input: this runs before the interface reads
    // the settings file, whose two pen records then set the interface manager's option words (nothing
    // else reads the switches).
    int32_t first = GetPenInput() ? 1 : 0;
    int32_t second = GetPenInput() ? 1 : 0;
    NotifyBackbone(ResourceIds::kMsgPenSwitchFirst, Word(this), Word(&first), 0);
    NotifyBackbone(ResourceIds::kMsgPenSwitchSecond, Word(this), Word(&second), 0);
    return r;
}

int32_t CHCRApp::StopServices()
{
    if (m_pPenInput) {
        m_pPenInput->Close();
        PXDelete(m_pPenInput);
        m_pPenInput = nullptr;
    }
    vCString path;
    int32_t saved = kResultOK;
    if (IsPaintingModified() && m_pStartHost && GetRestartPaintingPath(path))
        saved = m_pStartHost->SavePainting(this, path);
    if (saved)
        ReportFailure(saved, vCString(u"The painting could not be kept as the restart painting."));
    m_restartSaveResult = saved;
    // The application quits whether or not the restart painting could be saved; the caller learns which.
    CAppMac::Quit();
    return saved;
}

int32_t CHCRApp::ReportError(int32_t code, const vCString& message)
{
    AllCursorsHiddenGuard hidden;
    CursorShownGuard shown;
    PauseRunningGuard paused;
    ReportFailure(code, message);
    return kResultOK;
}

vCString CHCRApp::TempNamePart(uint32_t counter)
{
    char16_t name[8] = { u'_' };
    for (int k = 0; k < 6; ++k)
        name[1 + k] = static_cast<char16_t>(kTempNameAlphabet[(counter >> (5 * k)) & 31]);
    return vCString(name);
}

bool CHCRApp::GetScratchFolder(vCString& out)
{
    vCFolderRef scratch;
    (void)GetScratchFolderPath(scratch); // always 0: the folder's validity, checked below, tells
    if (!scratch.IsValid())
        return false;
    scratch.GetPath(out);
    if (out.IsEmpty())
        return false;
    if (out[out.Length() - 1] != u'/')
        out += vCString(u"/");
    return true;
}

int32_t CHCRApp::MakeTempFileName(const vCString& prefix, vCFRef& ref)
{
    if (!m_tempCounterSet) {
        m_tempCounter = 97u * GetTickCountMs();
        m_tempCounterSet = true;
    }
    vCString folder;
    if (!GetScratchFolder(folder))
        return kResultStartFailure;
    for (int32_t i = 0; i < kTempNameTries; ++i) {
        vCString path = folder;
        path += prefix;
        path += TempNamePart(m_tempCounter);
        path += vCString(u".tmp");
        ++m_tempCounter;
        // Exclusive creation: a name that exists (or a link planted under it) is never taken over.
        vCFile file;
        if (file.Open(path, vCFile::kModeCreateNew) == kResultOK) {
            (void)file.Close(); // an empty new file: nothing was written that could be lost
            return ref.SetFullPath(path);
        }
    }
    return kResultStartFailure;
}

int32_t CHCRApp::DeleteTempFile(const vCFRef& ref)
{
    vCString folder, path;
    if (!GetScratchFolder(folder))
        return kResultBadArgument;
    ref.GetPath(path);
    // Only a name directly inside the scratch folder: no sub-folder, no way out of it.
    if (path.Length() <= folder.Length() || !(path.Left(folder.Length()) == folder))
        return kResultBadArgument;
    const vCString name = path.Mid(folder.Length(), path.Length() - folder.Length());
    if (name == vCString(u".") || name == vCString(u".."))
        return kResultBadArgument;
    for (int32_t i = 0; i < name.Length(); ++i) {
        if (name[i] == u'/')
            return kResultBadArgument;
    }
    return DeleteAtPath(path) ? kResultOK : kResultNotFound;
}

int32_t CHCRApp::SetTitleFromString(uint32_t id)
{
    vCString title;
    if (id != 0xFFFFFFFFu) {
        GetString(id, title);
        if (IsMissingText(title))
            title = vCString();
    }
    // No title backdrop is attached in this system; the title goes nowhere else.
    (void)title;
    // The run loop processes pending events again and stops on a failure, so it is not lost here.
    (void)ProcessPendingEvents();
    return kResultOK;
}

int32_t CHCRApp::BuildFileMenuList(CTextList* list)
{
    if (!list)
        return 0;
    int32_t count = 0;
    QueryBackbone(ResourceIds::kMsgRecentCount, Word(this), Word(&count), 0);
    list->RemoveAll();
    for (int32_t i = 0; i < count; ++i) {
        SRecentFileQuery query { i, vCString() };
        QueryBackbone(ResourceIds::kMsgRecentEntry, Word(this), Word(&query), 0);
        vCString name = LastComponent(query.sPath);
        name.TrimLeft(Blanks());
        name.TrimRight(Blanks());
        // Short of memory an entry is left off the menu; the count stays the number of recent files.
        if (!name.IsEmpty())
            (void)list->AddEntry(name, kFirstRecentFileId + i);
    }
    vCString text;
    if (count >= 1) {
        GetInterfaceText(ResourceIds::kMenuSeparator, text);
        (void)list->AddEntry(text, kRecentSeparatorId);
    }
    GetInterfaceText(ResourceIds::kCmdClearRecentFileList, text);
    (void)list->AddEntry(text, static_cast<int32_t>(ResourceIds::kCmdClearRecentFileList));
    return count;
}

int32_t CHCRApp::IsCommandAvailable(uint32_t command)
{
    return std::binary_search(std::begin(kUnofferedCommands), std::end(kUnofferedCommands), command) ? 0 : 1;
}
