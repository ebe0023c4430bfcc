// The script manager's states and their messages, the host's defaults, the recording file in the
// private scratch folder, and the binary data blocks read back from a script.

#include <script/CScriptManager.h>

#include <backbone/CHCRBackbone.h>
#include <foundation/CTimer.h>
#include <foundation/ErrorHooks.h>
#include <foundation/FileSystemOps.h>
#include <foundation/InterfaceText.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCFRef.h>
#include <foundation/vCStringTable.h>
#include <resources/ResourceIds.h>
#include <script/ScriptText.h>
#include <ui/managers/CPX3UIManager.h>

uint32_t CScriptManagerHost::MilliClock()
{
    return GetTickCountMs();
}

int32_t CScriptManagerHost::NotifyUI(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra)
{
    return NotifyUITarget(id, sender, data, extra);
}

void CScriptManagerHost::DescribePainting(CScriptHeaderInfo& header)
{
    vCCmdTarget* backbone = GetBackboneTarget();
    if (!backbone)
        return;
    CCanvas* canvas = nullptr;
    (void)backbone->OnMessage(ResourceIds::kMsgCurrentCanvas, 0, reinterpret_cast<PXMsgWord>(&canvas), 0, 0);
    if (canvas && canvas->GetWidth() > 0 && canvas->GetHeight() > 0) {
        header.nPaintingWidth = canvas->GetWidth();
        header.nPaintingHeight = canvas->GetHeight();
    }
    CProjectInfo* document = nullptr;
    (void)backbone->OnMessage(ResourceIds::kMsgDocumentInfo, 0, reinterpret_cast<PXMsgWord>(&document), 0, 0);
    if (document) {
        header.fResolution = document->fResolution;
        if (document->sName != vCString(CProjectInfo::kNoName))
            header.sPaintingName = document->sName;
    }
}

int32_t CScriptManagerHost::NotifyBackbone(uint32_t id, PXMsgWord data, PXMsgWord extra)
{
    vCCmdTarget* backbone = GetBackboneTarget();
    return backbone ? backbone->OnMessage(id, 0, data, extra, 1) : 0;
}

CToolBase* CScriptManagerHost::GetCurrentTool()
{
    vCCmdTarget* backbone = GetBackboneTarget();
    CToolBase* tool = nullptr;
    if (backbone)
        (void)backbone->OnMessage(ResourceIds::kMsgCurrentTool, 0, reinterpret_cast<PXMsgWord>(&tool), 0, 0);
    return tool;
}

void CScriptManagerHost::FinishHeldStrokeEnd()
{
    // The end renders on the canvas: a recorder called from another thread leaves it to the heartbeat.
    vCCmdTarget* backbone = GetBackboneTarget();
    if (!backbone || (GetGlobalApp() && !IsMainThread()))
        return;
    CCanvas* canvas = nullptr;
    (void)backbone->OnMessage(ResourceIds::kMsgCurrentCanvas, 0, reinterpret_cast<PXMsgWord>(&canvas), 0, 0);
    if (canvas) {
        // The end reports its own failure to the painter; the event is recorded after it either way.
        (void)canvas->FinishHeldStrokeEnd();
    }
}

vCString CScriptManagerHost::GetInterfaceText(uint32_t id)
{
    vCString text = InterfaceText(id);
    if (text.IsEmpty())
        ScriptText::AppendAscii(text, "%%String Table Error");
    return text;
}

std::string CScriptManagerHost::GetScratchFolder()
{
    vCFRef folder;
    (void)GetScratchFolderPath(folder); // always 0: the folder's validity tells
    std::string path;
    if (!folder.IsValid() || !ToHostPath(folder.GetStoredPath(), path))
        return std::string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

CScriptManager::CScriptManager(CScriptManagerHost* host)
    : m_pHost(host ? host : &m_DefaultHost)
{
    m_nNameCounter = 50u * m_pHost->MilliClock();
    m_nEventStampMs = m_pHost->MilliClock();
    m_LastPoint.x = CStrokeRecord::kUnset;
    m_LastPoint.y = CStrokeRecord::kUnset;
}

CScriptManager::~CScriptManager()
{
    m_Annotations.Stop();
    // The recording file itself stays, whole: it is swept with the scratch folder.
    CloseRecordingFile(Pending::Keep);
}

void CScriptManager::CloseRecordingFile(Pending pending)
{
    if (!m_pOutStream)
        return;
    if (pending == Pending::Keep)
        (void)m_Lines.Flush(); // best effort, as every line of a recording
    m_Lines.SetFile(nullptr);
    (void)m_pOutStream->Close(); // update mode: every line written is already in the file
    PXDelete(m_pOutStream);
    m_pOutStream = nullptr;
}

void CScriptManager::Attach(CHCRBackbone* backbone, CPX3UIManager* ui)
{
    if (backbone)
        backbone->SetScriptHost(this);
    if (ui)
        ui->SetScriptRecorder(this);
}

void CScriptManager::Detach(CHCRBackbone* backbone, CPX3UIManager* ui)
{
    if (backbone)
        backbone->SetScriptHost(nullptr);
    if (ui)
        ui->SetScriptRecorder(nullptr);
}

int32_t CScriptManager::GetStateValue()
{
    const Scope scope(*this);
    return m_nState;
}

CScriptRecordHost::State CScriptManager::GetState() const
{
    std::lock_guard<std::recursive_mutex> lock(const_cast<CScriptManager*>(this)->m_mutex);
    return static_cast<State>(m_nState);
}

int32_t CScriptManager::IsRecording()
{
    return GetStateValue() == kStateRecording ? 1 : 0;
}

void CScriptManager::Announce(int32_t state)
{
    (void)m_pHost->NotifyUI(ResourceIds::kMsgScriptState, reinterpret_cast<PXMsgWord>(this),
        static_cast<PXMsgWord>(state), 0); // a notice: the answer says nothing
}

void CScriptManager::SetState(int32_t state)
{
    const Scope scope(*this);
    if (state == m_nState)
        return;
    m_nState = state;
    Announce(state);
}

void CScriptManager::DeleteRecording()
{
    CloseRecordingFile(Pending::Drop); // the file is deleted next
    if (!m_sRecordingPath.IsEmpty()) {
        // A file that cannot be deleted is swept with the scratch folder at the next start.
        (void)DeletePathString(m_sRecordingPath);
        m_sRecordingPath.Clear();
    }
}

int32_t CScriptManager::Reset()
{
    const Scope scope(*this);
    DeleteRecording();
    (void)m_RecordedToolIds.SetSize(0); // shrinking to nothing cannot fail
    m_bFillTextureRecorded = 0;
    m_bStrokeBlockClosed = 1;
    if (m_nState != kStateIdle) {
        m_nState = kStateIdle;
        Announce(kStateIdle);
    }
    m_bEventClockRunning = 0;
    m_nResumeState = 0;
    m_nRecordingStamp = 0;
    m_nLayerImportMark = 0;
    m_bImportPlaced = 0;
    m_Header.Reset();
    (void)m_BinaryData.SetSize(0, 0); // freeing cannot fail
    m_sBinaryBlockName.Clear();
    m_nCurrentBlock = 0;
    return kResultOK;
}

int32_t CScriptManager::StopRecordingAndPlayback()
{
    const Scope scope(*this);
    if (m_bSettingsChangePending) {
        m_bSettingsChangePending = 0;
        (void)m_pHost->NotifyBackbone(ResourceIds::kMsgStrokeSettingsAtEnd, 0, 0); // a notice
    }
    switch (m_nState) {
    case kStateRecording:
        CloseOpenStrokeBlock();
        // The number of the text-editing message doubles as "the recording ended" for the backbone.
        (void)m_pHost->NotifyBackbone(ResourceIds::kMsgLayerTextEdit, 0, 0); // a notice
        SetState(kStatePaused);
        [[fallthrough]];
    case kStatePaused:
        SetState(kStateIdle);
        break;
    case kStatePlaying:
    case kStateHeld:
    case kStateStopped:
    case 6:
    case kStateWaitResume:
    case kStateWaitSample:
        m_nCurrentBlock = 0;
        (void)m_BinaryData.SetSize(0, 0); // freeing cannot fail
        SetState(kStateStopped);
        break;
    default:
        break;
    }
    return kResultOK;
}

int32_t CScriptManager::StopAndKeepRecording(const vCString& path)
{
    const Scope scope(*this);
    (void)StopRecordingAndPlayback(); // always 0
    if (!m_pOutStream || m_sRecordingPath.IsEmpty())
        return kResultCannotOpen;
    // The stroke block is closed by the stop; the lines still gathered reach the file before it is copied.
    (void)m_Lines.Flush(); // best effort, as every line of a recording
    return CopyFileAtPath(m_sRecordingPath, path, 1) ? kResultOK : kResultCreateFailure;
}

int32_t CScriptManager::RunIdleSlice()
{
    const Scope scope(*this);
    if (m_nState != kStatePlaying && m_nState != kStateHeld)
        m_Annotations.Stop();
    if (m_nState != kStatePlaying)
        return kResultOK;
    // Scripts are played by the interpreter (CScriptInterpreter, run by the window's or the headless
    // player), not by this manager: a playing state set here has nothing to run and is held.
    SetState(kStateHeld);
    return kResultBadFormat;
}

vCString CScriptManager::GetRecordingPath()
{
    const Scope scope(*this);
    return m_sRecordingPath;
}

void CScriptManager::SetFeatureFlags(uint32_t flags)
{
    const Scope scope(*this);
    m_Header.nFeatureFlags = flags;
}

bool CScriptManager::IsToolRecorded(uint32_t toolId)
{
    const Scope scope(*this);
    for (uint32_t id : m_RecordedToolIds) {
        if (id == toolId)
            return true;
    }
    return false;
}

int32_t CScriptManager::GetResumeState()
{
    const Scope scope(*this);
    return m_nResumeState;
}

bool CScriptManager::AddRecordedTool(uint32_t toolId)
{
    // Kept sorted without duplicates: the order a document stores them in.
    int32_t at = 0;
    while (at < m_RecordedToolIds.GetCount() && m_RecordedToolIds[at] < toolId)
        ++at;
    if (at < m_RecordedToolIds.GetCount() && m_RecordedToolIds[at] == toolId)
        return false;
    const int32_t count = m_RecordedToolIds.GetCount();
    if (m_RecordedToolIds.SetSize(count + 1) != kResultOK)
        return false; // out of memory: the tool is described again at its next use
    for (int32_t i = count; i > at; --i)
        m_RecordedToolIds[i] = m_RecordedToolIds[i - 1];
    m_RecordedToolIds[at] = toolId;
    return true;
}

int32_t CScriptManager::CreateRecordingFile()
{
    if (m_pOutStream)
        return kResultOK;
    const std::string folder = m_pHost->GetScratchFolder();
    if (folder.empty())
        return kResultCreateFailure;
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    vCFile* file = PXNew<vCFile>();
    if (!file)
        return kResultOutOfMemory;
    // The folder is the process's own (0700) and the file is made exclusively, so a name another
    // process planted, or a file already there, is never opened: the next name is tried instead.
    for (int32_t attempt = 0; attempt < kNameTries; ++attempt) {
        std::string path = folder + "/PXmx_";
        uint32_t value = m_nNameCounter++;
        for (int32_t i = 0; i < 6; ++i, value >>= 5)
            path += kAlphabet[value & 31u];
        path += ".tmp";
        const int32_t result = file->Open(path, vCFile::kModeCreateNew);
        if (result == kResultCannotOpen)
            continue;
        if (result) {
            PXDelete(file);
            return result;
        }
        FromHostPath(path, m_sRecordingPath);
        m_pOutStream = file;
        m_Lines.SetFile(file);
        return kResultOK;
    }
    PXDelete(file);
    return kResultCannotOpen;
}

int32_t CScriptManager::StartFreshRecording()
{
    const Scope scope(*this);
    (void)Reset(); // always 0
    if (int32_t result = CreateRecordingFile()) {
        ReportFailure(result, vCString(u"A new script recording could not be started: its file cannot be made."));
        return result;
    }
    // The header describes the painting the recording starts on, so that a player makes the same.
    m_pHost->DescribePainting(m_Header);
    WriteHeader();
    m_bEventClockRunning = 0;
    SetState(kStateRecording);
    return kResultOK;
}

void CScriptManager::WriteHeader()
{
    using ScriptText::AppendAscii;
    static constexpr const char* kLines[] = {
        "//                            Pinxora Script File.",
        "// Recorded by Pinxora: every stroke and command, to be played back on a painting.",
        "",
        "// Version Block - Script version and Pinxora version:",
        "<Version>",
        "    Pinxora Version: 1",
        "    Pinxora Build: 1",
        "    Script Version: 1",
        "</Version>",
        "",
        "// Header block - Info about the painting/person who generated this script:",
        "<Header>",
        "    // === Project data",
    };
    for (const char* text : kLines) {
        vCString line;
        AppendAscii(line, text);
        WriteLine(line);
    }
    vCString name;
    AppendAscii(name, "    Painting Name: ");
    name += ScriptText::Quoted(m_Header.sPaintingName);
    WriteLine(name);
    struct Field {
        const char* label;
        int32_t value;
    };
    const Field fields[] = { { "    Painting Width: ", m_Header.nPaintingWidth },
        { "    Painting Height: ", m_Header.nPaintingHeight }, { "    Mask Edge Map Width: ", m_Header.nPaintingWidth },
        { "    Mask Edge Map Height: ", m_Header.nPaintingHeight } };
    for (const Field& field : fields) {
        vCString line;
        AppendAscii(line, field.label);
        ScriptText::AppendInt(line, field.value);
        WriteLine(line);
    }
    vCString dpi;
    AppendAscii(dpi, "    Painting DPI: ");
    ScriptText::AppendReal(dpi, m_Header.fResolution);
    WriteLine(dpi);
    static constexpr const char* kTail[] = {
        "</Header>",
        "",
        "// Pinxora project features. Sets the startup state of the script:",
        "<StartupFeatures>",
        "    Script Startup Features: {",
        "    }    // End of Script startup feature binary data.",
        "</StartupFeatures>",
        "",
        "// Script data follows:",
        "//===========================================================================",
        "<Events>",
    };
    for (const char* text : kTail) {
        vCString line;
        AppendAscii(line, text);
        WriteLine(line);
    }
}

void CScriptManager::BeginBinaryBlock(const vCString& name)
{
    const Scope scope(*this);
    (void)m_BinaryData.SetSize(0, 0); // freeing cannot fail
    m_sBinaryBlockName = name;
    m_nCurrentBlock = 5;
}

int32_t CScriptManager::DecodeBinaryLine(vCString& line)
{
    const Scope scope(*this);
    return ScriptText::DecodeBinaryLine(line, &m_BinaryData);
}

int32_t CScriptManager::EndBinaryBlock()
{
    const Scope scope(*this);
    if (m_sBinaryBlockName == vCString(u"Audio Annotation")) {
        if (int32_t result = m_Annotations.PlayEmbedded(&m_BinaryData))
            return result;
    } else {
        // The other users of a block (tool data, images, the startup painting, stream commands) are the
        // player's, which reads its blocks itself (CScriptPlayer): refused here, the bytes kept.
        return kResultBadFormat;
    }
    (void)m_BinaryData.SetSize(0, 0); // freeing cannot fail
    m_nCurrentBlock = 0;
    return kResultOK;
}
