// The backbone's document cases: the open painting as a document (new, save, open, export, undo and
// redo, modification, size and resolution, quarter turns), the restart painting, the recent files,
// backups and the scratch folder.

#include <backbone/CHCRBackbone.h>

#include <app/CAppBase.h>
#include <canvas/CPX3Renderer.h>
#include <document/DocumentNames.h>
#include <document/PaintingDocumentReader.h>
#include <document/PaintingDocumentWriter.h>
#include <foundation/AllCursorsHiddenGuard.h>
#include <foundation/ErrorHooks.h>
#include <foundation/FileSystemOps.h>
#include <foundation/InterfaceText.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCFRef.h>
#include <foundation/vCProgress.h>
#include <foundation/vCStringTable.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>
#include <widgets/CWidget.h>

#include <algorithm>
#include <cstring>

namespace {

template<typename T> T* Word(PXMsgWord data)
{
    return reinterpret_cast<T*>(data);
}

CAppBase* App()
{
    return dynamic_cast<CAppBase*>(GetGlobalApp());
}

float LimitResolution(float value)
{
    // A value that is no number at all takes the lowest resolution rather than passing the limits.
    if (!(value >= CHCRBackbone::kMinResolution))
        return CHCRBackbone::kMinResolution;
    return std::min(value, CHCRBackbone::kMaxResolution);
}

// A side of a new or resized painting: within the document reader's bounds, so that every painting
// made can be opened again. A side below 1 is no painting (false).
bool LimitSide(int32_t* side)
{
    if (*side < 1)
        return false;
    *side = std::clamp(*side, CHCRBackbone::kMinPaintingSide, CHCRBackbone::kMaxPaintingSide);
    return true;
}

// A painting opened from the restart painting that carries the restart file's own name (kept before the
// restart copy kept the painting's name) takes the name its opener gives, else the untitled text: the
// internal file name is never a painting's name, so it is never filed in the paintings under it.
void NameRestartPainting(CProjectInfo& document, const CProjectInfo& request)
{
    vCFRef restart;
    if (GetRestartPaintingPath(restart) != kResultOK)
        return;
    vCString path;
    vCString internal;
    restart.GetPath(path);
    restart.GetBaseName(internal);
    if (path.IsEmpty() || request.sPath != path || document.sName.CompareNoCase(internal) != 0)
        return;
    document.sName = request.sName.CompareNoCase(internal) != 0 ? request.sName : vCString();
    if (document.sName.IsEmpty())
        document.sName = InterfaceText(document_names::kTextUntitledPainting);
    if (document.sName.IsEmpty())
        document.sName = vCString(document_names::kUntitled);
}

const vCString& PathBlanks()
{
    static const vCString blanks(u"\t \n\r");
    return blanks;
}

// An undo or redo that failed, told to the person as the document cases' other failures are: the
// result's own title, and a line saying what did not happen.
void ReportReplayFailure(int32_t code, bool undo)
{
    if (CAppBase* app = App())
        // The report hook only shows the failure; it has nothing to answer.
        (void)app->ReportError(
            code, vCString(undo ? u"The last change could not be undone." : u"The change could not be redone."));
}

// Every entry that names path (letter case aside) taken out of the list.
void RemovePath(vCArray<vCString>& files, const vCString& path)
{
    for (int32_t i = files.GetCount() - 1; i >= 0; --i) {
        if (files[i].CompareNoCase(path) == 0)
            files.RemoveAt(i);
    }
}

} // namespace

// --- The document writer's and reader's view of the backbone. ---

int32_t CHCRBackbone::DocumentHost::SelectTool(int32_t toolId)
{
    return m_pOwner->HandleMessage(ResourceIds::kMsgSelectTool, reinterpret_cast<PXMsgWord>(m_pOwner), toolId, 0, 1);
}

CColourFloats CHCRBackbone::DocumentHost::GetColour(Colour which)
{
    return which == Colour::Foreground ? m_pOwner->m_Colour.Foreground : m_pOwner->m_Colour.Second;
}

void CHCRBackbone::DocumentHost::SetColour(Colour which, const CColourFloats& colour)
{
    CColourFloats& target = which == Colour::Foreground ? m_pOwner->m_Colour.Foreground : m_pOwner->m_Colour.Second;
    const float alpha = target.A;
    target = colour;
    target.A = alpha;
}

void CHCRBackbone::DocumentHost::SetMetallic(float value)
{
    m_pOwner->m_Colour.fMetallic = std::clamp(value, 0.0f, 1.0f);
}

int32_t CHCRBackbone::DocumentHost::WriteStickerSheets(vCStream* stream, int32_t* written)
{
    if (!m_pOwner->m_pStickers)
        return CPaintingDocumentHost::WriteStickerSheets(stream, written);
    return m_pOwner->m_pStickers->WriteSheets(m_pOwner->m_pCanvas, stream, written);
}

int32_t CHCRBackbone::DocumentHost::ReadStickerSheets(vCStream* stream, int64_t size)
{
    if (!m_pOwner->m_pStickers)
        return CPaintingDocumentHost::ReadStickerSheets(stream, size);
    return m_pOwner->m_pStickers->ReadSheets(stream, size);
}

int32_t CHCRBackbone::DocumentHost::ReadLocalSwatches(const uint8_t* bytes, int64_t size)
{
    CBackboneSwatchHost* link = m_pOwner->m_pSwatchHost;
    return link ? link->ReadLocalSwatches(bytes, size) : CPaintingDocumentHost::ReadLocalSwatches(bytes, size);
}

int32_t CHCRBackbone::DocumentHost::NewPainting(CProjectInfo* description)
{
    return m_pOwner->HandleMessage(ResourceIds::kMsgNewPainting, reinterpret_cast<PXMsgWord>(m_pOwner),
        reinterpret_cast<PXMsgWord>(description), 0, 1);
}

int32_t CHCRBackbone::DocumentHost::GetRecordingState()
{
    CBackboneScriptHost* link = m_pOwner->m_pScriptHost;
    return link ? link->GetScriptState() : CPaintingDocumentHost::GetRecordingState();
}

int32_t CHCRBackbone::DocumentHost::WriteRecording(vCStream* stream)
{
    CBackboneScriptHost* link = m_pOwner->m_pScriptHost;
    return link ? link->WriteRecording(stream) : CPaintingDocumentHost::WriteRecording(stream);
}

int32_t CHCRBackbone::DocumentHost::ReadRecording(vCStream* stream, int64_t size)
{
    CBackboneScriptHost* link = m_pOwner->m_pScriptHost;
    return link ? link->ReadRecording(stream, size) : CPaintingDocumentHost::ReadRecording(stream, size);
}

int32_t CHCRBackbone::DocumentHost::StopRecordingForLoad()
{
    CBackboneScriptHost* link = m_pOwner->m_pScriptHost;
    return link ? link->StopRecordingForLoad() : CPaintingDocumentHost::StopRecordingForLoad();
}

int32_t CHCRBackbone::DocumentHost::ResumeRecordingAfterLoad(int32_t loadResult)
{
    CBackboneScriptHost* link = m_pOwner->m_pScriptHost;
    return link ? link->ResumeRecordingAfterLoad(loadResult)
                : CPaintingDocumentHost::ResumeRecordingAfterLoad(loadResult);
}

int32_t CHCRBackbone::SaveDocument(const CProjectInfo* request)
{
    return SavePaintingDocument(&m_DocumentHost, &m_Document, request);
}

int32_t CHCRBackbone::OpenDocument(const CProjectInfo* request)
{
    return OpenPaintingDocument(&m_DocumentHost, &m_Document, request);
}

// --- The cases. ---

void CHCRBackbone::AdoptResolution(float resolution, uint32_t units)
{
    const PXMsgWord self = reinterpret_cast<PXMsgWord>(this);
    if (resolution != m_Document.fResolution) {
        // Marks the painting changed; the change message always answers 0.
        (void)HandleMessage(ResourceIds::kMsgResolution, self, reinterpret_cast<PXMsgWord>(&resolution), 0, 1);
        m_Document.fResolution = LimitResolution(resolution);
    }
    if (units != m_Document.nUnits) {
        int32_t value = static_cast<int32_t>(units);
        // Marks the painting changed; the change message always answers 0.
        (void)HandleMessage(ResourceIds::kMsgUnits, self, reinterpret_cast<PXMsgWord>(&value), 0, 1);
        m_Document.nUnits = units;
    }
}

bool CHCRBackbone::NewPaintingCase(CProjectInfo* request, int32_t* result)
{
    if (!request || !LimitSide(&request->nWidth) || !LimitSide(&request->nHeight)) {
        *result = kResultBadArgument;
        return true;
    }
    if (m_pRenderer)
        m_pRenderer->SetLighting(1);
    request->fResolution = LimitResolution(request->fResolution);
    // A painting that cannot start keeps the description of the one that stays open: a save would
    // otherwise write one painting's cells under another's size.
    const CProjectInfo before = m_Document;
    m_Document.nWidth = request->nWidth;
    m_Document.nHeight = request->nHeight;
    if (&m_Document != request) {
        m_Document.sName = request->sName;
        m_Document.sPath = request->sPath;
    }
    AdoptResolution(request->fResolution, request->nUnits);
    for (CToolBase* tool : m_aTools)
        tool->ResetStrokeCounter();
    if (int32_t code = m_pHistory ? m_pHistory->StartDocument(m_Document.nWidth, m_Document.nHeight, m_pCanvas) : 0) {
        m_Document = before;
        *result = code;
        return true;
    }
    const PXMsgWord self = reinterpret_cast<PXMsgWord>(this);
    // The new painting's stickers start without sheets (a document read adds its own after this).
    if (m_pStickers)
        (void)m_pStickers->OnStickerMessage(m_pCanvas, ResourceIds::kMsgNewPainting, self, 0, 0, 1);
    // The tool takes the colour or keeps its own; either answer is fine here.
    (void)HandleMessage(ResourceIds::kMsgColourToTool, self, 0, 0, 1);
    NotifyUI(ResourceIds::kMsgNewPaintingMade, 0, 0, 0);
    NotifyUI(ResourceIds::kMsgNewPaintingMade2, 0, 0, 0);
    int32_t unmodified = 0;
    // Clearing the modified flag always answers 0.
    (void)HandleMessage(ResourceIds::kMsgModifiedFlag, self, reinterpret_cast<PXMsgWord>(&unmodified), 0, 1);
    NotifyUI(ResourceIds::kMsgTitleChanged, self, 0, 0);
    return false;
}

bool CHCRBackbone::SaveCase(const CProjectInfo* request, int32_t* result)
{
    int32_t code = request ? SaveDocument(request) : kResultBadArgument;
    if (code == kResultNotFound)
        return false;
    if (code) {
        // The painting keeps its modified flag: it is not saved.
        *result = code;
        return true;
    }
    int32_t unmodified = 0;
    const PXMsgWord self = reinterpret_cast<PXMsgWord>(this);
    // Clearing the modified flag always answers 0.
    (void)HandleMessage(ResourceIds::kMsgModifiedFlag, self, reinterpret_cast<PXMsgWord>(&unmodified), 0, 1);
    NotifyUI(ResourceIds::kMsgTitleChanged, self, 0, 0);
    m_AutosaveTimer.Restart();
    return false;
}

bool CHCRBackbone::OpenCase(const CProjectInfo* request, int32_t* result)
{
    if (m_pCanvas) {
        // A failed redraw is reported by the update itself and leaves only a stale area that the next
        // full draw repaints.
        if (CWidget* widget = m_pCanvas->GetViewWidget())
            (void)widget->InvalidateFrame(1);
    }
    // FIXME: the main backdrop holds its updates (CBackdrop::HoldUpdates) for the length of the open
    // once widgets have an update hold.
    int32_t code = request ? KeepPaintingBeforeOpen(*request) : kResultBadArgument;
    if (code == kResultOK)
        code = OpenDocument(request);
    // A painting that did not open leaves the open one as it was, with its modified flag: clearing it
    // would let unsaved work pass for saved.
    const PXMsgWord self = reinterpret_cast<PXMsgWord>(this);
    if (code == kResultOK) {
        NameRestartPainting(m_Document, *request);
        int32_t unmodified = 0;
        // Clearing the modified flag always answers 0.
        (void)HandleMessage(ResourceIds::kMsgModifiedFlag, self, reinterpret_cast<PXMsgWord>(&unmodified), 0, 1);
    }
    NotifyUI(ResourceIds::kMsgTitleChanged, self, 0, 0);
    *result = code;
    return false;
}

int32_t CHCRBackbone::KeepPaintingBeforeOpen(const CProjectInfo& request)
{
    if (!m_pCanvas)
        return kResultOK;
    vCFRef restart;
    vCString restartPath;
    if (GetRestartPaintingPath(restart) == kResultOK)
        restart.GetPath(restartPath);
    const bool onlyInRestart = !restartPath.IsEmpty() && m_Document.sPath == restartPath;
    if (!m_nModified && !onlyInRestart)
        return kResultOK;
    // Opening the same file again over an unchanged painting loses nothing.
    if (!m_nModified && request.sPath == m_Document.sPath)
        return kResultOK;
    vCString name;
    // Always 0: without a usable folder the name falls back to "Untitled", and the save then fails.
    (void)MakeUniquePaintingName(name, m_Document.sName);
    const int32_t code = SavePaintingAs(name, document_names::PaintingFolder::Documents);
    if (code != kResultOK) {
        if (CAppBase* app = App()) {
            vCString message(u"The open painting could not be kept in your paintings, so the other one was not "
                             u"opened: ");
            message += name;
            // The report hook only shows the failure; the refused open answers it.
            (void)app->ReportError(code, message);
        }
    }
    return code;
}

bool CHCRBackbone::UndoRedoCase(bool undo, int32_t* result)
{
    if (!m_pCanvas || m_pCanvas->IsStrokeActive() || m_pCanvas->IsViewGesture()) {
        *result = kResultOK;
        return true;
    }
    const int32_t code = m_pHistory ? m_pHistory->UndoRedo(undo) : kResultOK;
    // Marked changed after a failure too: a replay that stopped part way has changed the painting.
    // Marking the painting changed always answers 0.
    (void)HandleMessage(ResourceIds::kMsgPaintingChanged, reinterpret_cast<PXMsgWord>(this), 0, 0, 1);
    if (code != kResultOK) {
        ReportReplayFailure(code, undo);
        // The message still passes on (the interface follows whatever changed) and answers the failure.
        *result = code;
    }
    return false;
}

int32_t CHCRBackbone::TakeBackSizeChange(int32_t code, bool stepRecorded)
{
    if (CAppBase* app = App()) {
        vCString message = InterfaceText(kTextResizeFailed);
        // The report hook only shows the failure; it has nothing to answer.
        (void)app->ReportError(code, message);
    }
    // Only a step this change recorded is taken back: an older one belongs to the person's work.
    if (stepRecorded && m_pHistory) {
        vCProgress progress(100, vCString(), 1);
        // The size change's own failure is the answer; a take-back that fails too is reported as well.
        if (int32_t undone = m_pHistory->UndoRedo(true))
            ReportReplayFailure(undone, true);
    }
    NotifyUI(
        ResourceIds::kMsgNewPainting, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&m_Document), 0);
    NotifyUI(ResourceIds::kMsgViewChange, reinterpret_cast<PXMsgWord>(this), 1, 0);
    return code;
}

template<typename Change> bool CHCRBackbone::RunSizeChange(int32_t* result, Change change)
{
    NotifyUI(ResourceIds::kMsgBeginChange, 0, 0, 0);
    NotifyUI(ResourceIds::kMsgSizeChangeStarts, reinterpret_cast<PXMsgWord>(this), 0, 0);
    const int64_t markBefore = m_pHistory ? m_pHistory->StepMark() : 0;
    auto recorded = [&] { return m_pHistory && m_pHistory->StepMark() != markBefore; };
    if (int32_t code = change()) {
        *result = TakeBackSizeChange(code, recorded());
        return true;
    }
    if (int32_t code = m_pHistory ? m_pHistory->OpenStore(m_Document.nWidth, m_Document.nHeight) : 0) {
        *result = TakeBackSizeChange(code, recorded());
        return true;
    }
    NotifyUI(
        ResourceIds::kMsgNewPainting, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&m_Document), 0);
    NotifyUI(ResourceIds::kMsgSizeChanged, 0, 0, 0);
    // Marking the painting changed always answers 0.
    (void)HandleMessage(ResourceIds::kMsgPaintingChanged, reinterpret_cast<PXMsgWord>(this), 0, 0, 1);
    return false;
}

bool CHCRBackbone::ResizeCase(LayerResizeRecord* record, int32_t* result)
{
    if (!m_pCanvas)
        return false;
    if (!record || !LimitSide(&record->newWidth) || !LimitSide(&record->newHeight)) {
        *result = kResultBadArgument;
        return true;
    }
    const bool ended = RunSizeChange(result, [&]() -> int32_t {
        if (int32_t code = m_pCanvas->ResizePainting(record, 1))
            return code;
        m_Document.nWidth = record->newWidth;
        m_Document.nHeight = record->newHeight;
        // The record's third and fourth words carry the resolution (a float) and its units.
        float resolution = 0.0f;
        std::memcpy(&resolution, &record->spare1, sizeof resolution);
        resolution = LimitResolution(resolution);
        std::memcpy(&record->spare1, &resolution, sizeof resolution);
        AdoptResolution(resolution, static_cast<uint32_t>(record->spare2));
        return kResultOK;
    });
    if (!ended && m_pScriptHost && m_pScriptHost->GetScriptState() == CCanvasScriptHost::kScriptRecording)
        m_pScriptHost->RecordPaintingResize(*record, m_Document.fResolution, static_cast<int32_t>(m_Document.nUnits));
    return ended;
}

bool CHCRBackbone::RotateCase(int32_t direction, int32_t* result)
{
    if (!m_pCanvas)
        return false;
    const bool ended = RunSizeChange(result, [&]() -> int32_t {
        if (int32_t code = m_pCanvas->RotatePainting90(direction, 1))
            return code;
        std::swap(m_Document.nWidth, m_Document.nHeight);
        return kResultOK;
    });
    if (!ended && m_pScriptHost && m_pScriptHost->GetScriptState() == CCanvasScriptHost::kScriptRecording)
        m_pScriptHost->RecordPaintingRotate90(direction > 0 ? 1 : 0);
    return ended;
}

void CHCRBackbone::TrimRecentFiles()
{
    if (m_aRecentFiles.GetCount() > m_nRecentMaximum)
        m_aRecentFiles.Truncate(m_nRecentMaximum);
}

bool CHCRBackbone::RecentFileCase(uint32_t id, PXMsgWord data, int32_t set)
{
    switch (id) {
    case ResourceIds::kMsgRecentAdd: {
        vCString path = vCString::TrimmedCopy(*Word<vCString>(data), PathBlanks());
        RemovePath(m_aRecentFiles, path);
        if (m_aRecentFiles.InsertAt(0, path) == kResultOK)
            TrimRecentFiles();
        return true;
    }
    case ResourceIds::kMsgRecentRemove: {
        vCString path = vCString::TrimmedCopy(*Word<vCString>(data), PathBlanks());
        RemovePath(m_aRecentFiles, path);
        return true;
    }
    case ResourceIds::kMsgRecentCount:
        if (!set)
            *Word<int32_t>(data) = m_aRecentFiles.GetCount();
        return true;
    case ResourceIds::kMsgRecentEntry: {
        auto* entry = Word<SRecentEntry>(data);
        if (entry->nIndex >= 0 && entry->nIndex < m_aRecentFiles.GetCount())
            entry->sText = m_aRecentFiles[entry->nIndex];
        else
            entry->sText = vCString();
        return true;
    }
    case ResourceIds::kMsgRecentMaximum:
        if (set) {
            m_nRecentMaximum = std::clamp(*Word<int32_t>(data), 0, kMaxRecentMaximum);
            TrimRecentFiles();
        } else {
            *Word<int32_t>(data) = m_nRecentMaximum;
        }
        return true;
    case ResourceIds::kMsgRecentClear:
        m_aRecentFiles.Truncate(0);
        return true;
    default:
        return false;
    }
}

bool CHCRBackbone::BackupCase(uint32_t id, PXMsgWord data, int32_t set, int32_t* result)
{
    switch (id) {
    case ResourceIds::kMsgBackupGenerations:
        if (data) {
            if (set) {
                int32_t value = *Word<int32_t>(data);
                m_nBackupGenerations = value < 0 || value > document_names::kMaxBackupGenerations
                    ? document_names::kMaxBackupGenerations
                    : value;
            } else {
                *Word<int32_t>(data) = m_nBackupGenerations;
            }
        }
        return false;
    case ResourceIds::kMsgBackUp:
        *result = BackUpBeforeSave(Word<CProjectInfo>(data), m_nBackupGenerations);
        return true;
    case ResourceIds::kMsgCountBackups:
        *result = CountBackupGenerations(Word<CProjectInfo>(data));
        return true;
    case ResourceIds::kMsgBackupLimit:
        *result = GetBackupGenerationLimit(Word<CProjectInfo>(data));
        return true;
    case ResourceIds::kMsgScratchFolder:
        if (data) {
            auto* folder = Word<vCBasePath>(data);
            if (set) {
                vCString path;
                folder->GetPath(path);
                if (path.Length() > 1)
                    m_ScratchFolder.Assign(*folder);
                else
                    m_ScratchFolder.Clear();
            } else {
                folder->Assign(m_ScratchFolder);
            }
        }
        return false;
    default:
        return false;
    }
}

bool CHCRBackbone::HandleDocumentMessage(uint32_t id, PXMsgWord data, PXMsgWord extra, int32_t set, int32_t* result)
{
    if (id >= ResourceIds::kMsgRecentAdd && id <= ResourceIds::kMsgRecentClear) {
        // A message without data (and extra 0) passes on unchanged, as does any the list cannot take.
        if ((!data && extra == 0) || (!data && id != ResourceIds::kMsgRecentClear))
            return false;
        RecentFileCase(id, data, set);
        *result = kResultOK;
        return false;
    }
    switch (id) {
    case ResourceIds::kMsgNewPainting:
        if (!set)
            return false;
        return NewPaintingCase(Word<CProjectInfo>(data), result);
    case ResourceIds::kMsgSave:
        if (!set)
            return false;
        return SaveCase(Word<CProjectInfo>(data), result);
    case ResourceIds::kMsgOpen:
        if (!set)
            return false;
        return OpenCase(Word<CProjectInfo>(data), result);
    case ResourceIds::kMsgExport: {
        if (!set)
            return false;
        int32_t code = ExportCanvasImage(m_pCanvas, Word<vCFRef>(data));
        *result = code;
        return code != kResultOK;
    }
    case ResourceIds::kMsgUndo:
    case ResourceIds::kMsgRedo:
        if (!set)
            return false;
        return UndoRedoCase(id == ResourceIds::kMsgUndo, result);
    case ResourceIds::kMsgResize:
        if (!set)
            return false;
        return ResizeCase(Word<LayerResizeRecord>(data), result);
    case ResourceIds::kMsgRotate:
        if (!set)
            return false;
        return RotateCase(!data && extra == 0 ? 1 : 0, result);
    case ResourceIds::kMsgRecoverRestart: {
        if (!set)
            return false;
        int32_t code = RecoverRestartPainting(data ? 1 : 0);
        *result = code;
        return code != kResultOK;
    }
    default:
        return DocumentStateCase(id, data, set, result);
    }
}

bool CHCRBackbone::DocumentStateCase(uint32_t id, PXMsgWord data, int32_t set, int32_t* result)
{
    switch (id) {
    case ResourceIds::kMsgDocumentInfo:
        if (set) {
            *result = kResultOK;
            return true;
        }
        if (data)
            *Word<CProjectInfo*>(data) = &m_Document;
        return false;
    case ResourceIds::kMsgPaintingChanged:
        if (set) {
            m_nModified = 1;
            m_nSaved = 0;
            if (SecondsOnAutosaveTimer() > kAutosaveSeconds)
                m_AutosaveTimer.Restart();
        }
        *result = kResultOK;
        return true;
    case ResourceIds::kMsgModifiedFlag:
        if (data) {
            if (set) {
                m_nModified = *Word<int32_t>(data);
                if (m_nModified)
                    m_nSaved = 0;
            } else {
                *Word<int32_t>(data) = m_nModified;
            }
        }
        *result = kResultOK;
        return true;
    case ResourceIds::kMsgGallerySaved:
        if (data) {
            if (set)
                m_nSaved = *Word<int32_t>(data);
            else
                *Word<int32_t>(data) = m_nSaved;
        }
        return false;
    case ResourceIds::kMsgResolution:
    case ResourceIds::kMsgUnits:
        if (data)
            ResolutionOrUnitsCase(id, data, set);
        return false;
    default:
        return HistoryStateCase(id, data, set, result);
    }
}

void CHCRBackbone::ResolutionOrUnitsCase(uint32_t id, PXMsgWord data, int32_t set)
{
    if (set) {
        // Marking the painting changed always answers 0.
        (void)HandleMessage(ResourceIds::kMsgPaintingChanged, reinterpret_cast<PXMsgWord>(this), 0, 0, 1);
        if (id == ResourceIds::kMsgResolution)
            m_Document.fResolution = LimitResolution(*Word<float>(data));
        else
            m_Document.nUnits = static_cast<uint32_t>(*Word<int32_t>(data));
    } else if (id == ResourceIds::kMsgResolution) {
        *Word<float>(data) = m_Document.fResolution;
    } else {
        *Word<int32_t>(data) = static_cast<int32_t>(m_Document.nUnits);
    }
}

bool CHCRBackbone::HistoryStateCase(uint32_t id, PXMsgWord data, int32_t set, int32_t* result)
{
    switch (id) {
    case ResourceIds::kMsgCanUndo:
    case ResourceIds::kMsgCanRedo:
        if (data)
            *Word<int32_t>(data)
                = m_pHistory && (id == ResourceIds::kMsgCanUndo ? m_pHistory->CanUndo() : m_pHistory->CanRedo()) ? 1
                                                                                                                 : 0;
        return false;
    case ResourceIds::kMsgHistoryA:
    case ResourceIds::kMsgHistoryA + 1:
    case ResourceIds::kMsgHistoryA + 2:
    case ResourceIds::kMsgHistoryA + 3:
        if (m_pHistory)
            m_pHistory->HistoryQuery(static_cast<int32_t>(id - ResourceIds::kMsgHistoryA));
        return false;
    case ResourceIds::kMsgRestartExists:
        if (!set && data)
            *Word<int32_t>(data) = RestartPaintingExists();
        return false;
    default:
        return BackupCase(id, data, set, result);
    }
}

// --- The restart painting. ---

int32_t CHCRBackbone::RestartPaintingExists()
{
    vCFRef restart;
    if (GetRestartPaintingPath(restart) != kResultOK)
        return 0;
    return restart.Exists() ? 1 : 0;
}

int32_t CHCRBackbone::RecoverRestartPainting(int32_t load)
{
    vCFRef restart;
    vCFRef old;
    if (GetRestartPaintingPath(restart) != kResultOK
        || GetRestartPaintingPath(old, RestartPaintingCopy::Old) != kResultOK)
        return kResultOK;
    if (!restart.Exists())
        return kResultNotOpen;
    CProjectInfo request;
    restart.GetPath(request.sPath);
    request.sName = InterfaceText(document_names::kTextUntitledPainting);
    if (request.sName.IsEmpty())
        request.sName = vCString(document_names::kUntitled);
    AllCursorsHiddenGuard hidden;
    int32_t result = kResultOK;
    if (load)
        result = HandleMessage(
            ResourceIds::kMsgOpen, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&request), 0, 1);
    // A restart painting that did not open is kept where it is: it may be the only copy of the work.
    if (result != kResultOK)
        return result;
    m_Document.sPath = vCString();
    // Marking the painting changed always answers 0.
    (void)HandleMessage(ResourceIds::kMsgPaintingChanged, 0, 0, 0, 1);
    vCString oldPath;
    old.GetPath(oldPath);
    if (old.Exists()) {
        int32_t deleted = DeletePathString(oldPath);
        if (deleted != kResultOK) {
            vCString message = InterfaceText(kTextDeleteFailed);
            // Short of memory the report goes out with the bare text.
            (void)message.AppendChars(u" :-  ");
            message += oldPath;
            LogError(deleted, message);
            return deleted;
        }
    }
    vCString restartPath;
    restart.GetPath(restartPath);
    MoveFileAtPath(restartPath, oldPath);
    return result;
}
