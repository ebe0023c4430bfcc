#include <backbone/CHCRBackbone.h>

#include <app/CAppBase.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPX3Renderer.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>
#include <host/HostUserDefaults.h>
#include <resources/ResourceIds.h>
#include <tools/CAirBrushNew.h>
#include <tools/CChalkNew.h>
#include <tools/CCrayonNew.h>
#include <tools/CEraserNew.h>
#include <tools/CFillTool.h>
#include <tools/CGlitterGun.h>
#include <tools/CGloopPen.h>
#include <tools/CInkPen.h>
#include <tools/COilPaintNew.h>
#include <tools/CPaintRoller.h>
#include <tools/CPaletteKnifeNew.h>
#include <tools/CPenNew.h>
#include <tools/CPencilNew.h>
#include <tools/CSampleTool.h>
#include <tools/CSelectionTool.h>
#include <tools/CTextTool.h>
#include <tools/CToolBase.h>
#include <tools/CTransToolBase.h>
#include <tools/CTubeNew.h>
#include <tools/CWaterColour.h>

#include <iterator>

namespace {

// The notices the script recorder turns into command events.
bool IsRecorderMessage(uint32_t id)
{
    return id == ResourceIds::kMsgForegroundChanged || id == ResourceIds::kMsgMetallicValue
        || id == ResourceIds::kMsgProperty || id == ResourceIds::kMsgToolWeight
        || id == ResourceIds::kMsgAutoCleanChanged;
}

// Besides the document's changes, the commands that must find the last stroke complete: a stroke end
// its tool still holds for the canvas's heartbeat is finished before another tool is chosen or the
// colour or a tool setting changes, so the end is rendered with what the stroke had, and a recording
// (which writes each command after the stroke it follows) holds the stroke as it was painted.
bool FollowsTheStroke(uint32_t id)
{
    return id == ResourceIds::kMsgSelectTool || id == ResourceIds::kMsgColourRecord
        || (id >= ResourceIds::kMsgForegroundColour && id <= ResourceIds::kMsgForegroundColour + 9)
        || IsRecorderMessage(id);
}

template<typename T> CToolBase* MakeTool()
{
    return PXNew<T>();
}

// The factory's one table: a row per tool id, null where the tool's class does not exist yet.
struct SToolRow {
    int32_t nToolID;
    CToolBase* (*make)();
};

constexpr SToolRow kToolRows[] = {
    { 4900, &MakeTool<COilPaintNew> }, { 4901, &MakeTool<CPencilNew> }, { 4902, &MakeTool<CCrayonNew> },
    { 4903, &MakeTool<CChalkNew> }, { 4904, &MakeTool<CPenNew> }, { 4905, &MakeTool<CPaletteKnifeNew> },
    { 4906, &MakeTool<CEraserNew> }, { 4907, nullptr }, // the smudge tool: never made
    { 4908, &MakeTool<CTubeNew> }, // the paint tube
    { 4909, &MakeTool<CSampleTool> }, // the colour sampler
    { 4910, &MakeTool<CMoveTool> }, { 4911, &MakeTool<CRotateTool> }, { 4912, &MakeTool<CZoomTool> },
    { 4913, &MakeTool<CGlitterGun> }, // the glitter
    { 4914, &MakeTool<CAirBrushNew> }, // the airbrush
    { 4915, &MakeTool<CPaintRoller> }, { 4916, &MakeTool<CWaterColour> }, { 4917, &MakeTool<CInkPen> }, // the ink pen
    { 4918, &MakeTool<CGloopPen> }, // the gloop pen
    { 4919, &MakeTool<CTextTool> }, { 4920, nullptr }, // the sticker spray: made by the painting's stickers
    { 4921, &MakeTool<CFillTool> }, // the fill tool
    { 4922, &MakeTool<CSelectionTool> }, // the selection tool
};
static_assert(std::size(kToolRows) == static_cast<size_t>(CHCRBackbone::kToolLast - CHCRBackbone::kToolFirst + 1));

// The order in which Init makes the tool set.
constexpr int32_t kInitTools[] = { 4900, 4901, 4902, 4903, 4904, 4905, 4906, 4913, 4908, 4910, 4911, 4912, 4909, 4914,
    4915, 4916, 4917, 4918, 4919, 4920, 4921, 4922 };

CAppBase* GetApp()
{
    return dynamic_cast<CAppBase*>(GetGlobalApp());
}

void ReportError(int32_t code, const char16_t* message)
{
    if (CAppBase* app = GetApp())
        app->ReportError(code, vCString(message));
}

} // namespace

// A message posted by a thread other than the main thread: the message, and its answer once the main
// thread ran it (or refused it). Shared by the poster and the queue; the poster frees it.
struct CHCRBackbone::SPosted {
    uint32_t id;
    PXMsgWord sender, data, extra;
    int32_t set;
    int32_t result { 0 };
    bool done { false };
    std::mutex mutex;
    std::condition_variable answered;
};

CHCRBackbone::CHCRBackbone()
{
    SetColourFloatsFromPacked(&m_Colour.Foreground, 0xFFC6FF00u);
    m_Colour.Second.A = 1.0f;
    CToolBase::GetBrushFalloffTable();
    SetBackboneTarget(this);
}

CHCRBackbone::~CHCRBackbone()
{
    // No message may reach a backbone that is going: the global target goes first, and anything the
    // owned objects send while they go ends at the torn-down flag.
    if (GetBackboneTarget() == this)
        SetBackboneTarget(nullptr);
    m_bTornDown = 1;
    RefusePostedMessages();
    // The history's files go with the document; it must not keep the canvas that goes next.
    m_UndoWiring.Detach(m_pCanvas);
    m_UndoHistory.Close();
    PXDelete(m_pCanvas);
    m_pCanvas = nullptr;
    PXDelete(m_pRenderer);
    m_pRenderer = nullptr;
    m_pCurrentTool = nullptr;
    for (CToolBase* tool : m_aTools)
        PXDelete(tool);
    m_aTools.Truncate(0);
}

int32_t CHCRBackbone::Init()
{
    // The script manager needs no folder made here: it makes its recording files in the process's
    // scratch folder when a recording starts. The gradient and texture-fill managers are the interface
    // manager's (SetFillHost).
    if (m_pCanvas) {
        m_UndoWiring.Detach(m_pCanvas);
        m_UndoHistory.Close();
        PXDelete(m_pCanvas);
        m_pCanvas = nullptr;
        NotifyBackbone(ResourceIds::kMsgCanvasChanged, 0, 0, 0);
    }
    m_pCanvas = NewCanvas();
    if (!m_pCanvas) {
        ReportError(kResultCreateFailure, u"Failed to create the canvas object.");
        return kResultCreateFailure;
    }
    UpdateCanvasHosts();
    if (int32_t result = m_pCanvas->Init()) {
        ReportError(result, u"Failed to initialise the canvas object.");
        return result;
    }
    NotifyBackbone(ResourceIds::kMsgCanvasChanged, 0, reinterpret_cast<PXMsgWord>(m_pCanvas), 0);
    // The layer stack's changes reach the painting's history (the canvas's own undo calls reach it
    // through the host).
    m_UndoWiring.Attach(m_pCanvas);
    if (int32_t result = CreateRenderer()) {
        ReportError(result, u"Failed to select the standard renderer.");
        return kResultCreateFailure;
    }
    for (int32_t toolId : kInitTools) {
        CToolBase* tool = AddTool(toolId);
        if (tool && toolId == kToolEraser)
            m_pCanvas->SetSecondTool(tool);
    }
    return kResultOK;
}

CCanvas* CHCRBackbone::NewCanvas()
{
    return PXNew<CCanvas>(MakeCanvasHosts());
}

int32_t CHCRBackbone::CreateRenderer()
{
    PXDelete(m_pRenderer);
    m_pRenderer = PXNew<CPX3Renderer>();
    if (!m_pRenderer)
        return kResultOutOfMemory;
    int32_t result = m_pRenderer->Init();
    if (!result)
        result = OnMessage(ResourceIds::kMsgLayerStackChanged, reinterpret_cast<PXMsgWord>(this), 0, 0, 0);
    if (result) {
        PXDelete(m_pRenderer);
        m_pRenderer = nullptr;
    }
    return result;
}

CToolBase* CHCRBackbone::CreateTool(int32_t toolId)
{
    if (toolId < kToolFirst || toolId > kToolLast || toolId == kToolSmudge)
        return nullptr;
    const SToolRow& row = kToolRows[toolId - kToolFirst];
    VERIFY(row.nToolID == toolId && "the factory's table holds one row per tool id in order");
    CToolBase* tool = nullptr;
    if (row.make)
        tool = row.make();
    else if (toolId == ResourceIds::kToolStickerSpray && m_pStickers)
        tool = m_pStickers->MakeStickerSpray();
    if (tool)
        tool->ReinitialiseProperties();
    return tool;
}

CToolBase* CHCRBackbone::AddTool(int32_t toolId)
{
    CToolBase* tool = CreateTool(toolId);
    if (!tool)
        return nullptr;
    if (AppendTool(tool)) {
        // Nothing would own a tool the list cannot hold.
        PXDelete(tool);
        return nullptr;
    }
    // The canvas lists the tool; it does not own it. A canvas list short of memory leaves the tool
    // owned and usable here; the canvas then only cannot look it up by id.
    if (m_pCanvas)
        (void)m_pCanvas->GetToolStore()->Add(tool);
    return tool;
}

int32_t CHCRBackbone::AppendTool(CToolBase* tool)
{
    return m_aTools.Add(tool);
}

void CHCRBackbone::RunToolIdle(CToolBase* tool)
{
    // The idle work carries on whatever the tool's hook answers: a failure goes to the error hook.
    if (tool) {
        if (int32_t r = tool->IdleTick())
            ReportErrorCode(r);
    }
}

int32_t CHCRBackbone::DeselectTool(CToolBase* tool)
{
    return tool ? tool->OnDeselect() : 0;
}

uint32_t CHCRBackbone::SecondsOnAutosaveTimer() const
{
    return static_cast<uint32_t>(GetTimeOfDaySeconds()) - static_cast<uint32_t>(m_AutosaveTimer.GetStartTime());
}

bool CHCRBackbone::ReadAutosavePreference()
{
    return host::ReadUserDefaultBool("autosave_preference");
}

int32_t CHCRBackbone::DoIdleWork()
{
    RunPostedMessages();
    // A script plays from its player's timer in the window's run loop (the interpreter's slices), so
    // the idle work has no playback slice to run first.
    if (SecondsOnAutosaveTimer() > kAutosaveSeconds) {
        if (!m_nModified)
            return kResultOK;
        m_AutosaveTimer.Restart();
        if (!ReadAutosavePreference())
            return kResultOK;
    }
    if (m_pCurrentTool)
        RunToolIdle(m_pCurrentTool);
    return kResultOK;
}

bool CHCRBackbone::ChangesDocument(uint32_t id)
{
    switch (id) {
    case ResourceIds::kMsgNewPainting:
    case ResourceIds::kMsgSave:
    case ResourceIds::kMsgOpen:
    case ResourceIds::kMsgUndo:
    case ResourceIds::kMsgRedo:
    case ResourceIds::kMsgResize:
    case ResourceIds::kMsgRecoverRestart:
    case ResourceIds::kMsgRotate:
    case ResourceIds::kMsgExport:
        return true;
    default:
        return false;
    }
}

int32_t CHCRBackbone::PostAndWait(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    SPosted* posted = PXNew<SPosted>();
    if (!posted)
        return kResultOutOfMemory;
    posted->id = id;
    posted->sender = sender;
    posted->data = data;
    posted->extra = extra;
    posted->set = set;
    {
        std::lock_guard<std::mutex> lock(m_postMutex);
        if (m_bTornDown || m_aPosted.Add(posted)) {
            PXDelete(posted);
            return m_bTornDown ? kResultUnavailable : kResultOutOfMemory;
        }
    }
    // The idle calls sleep while nothing happens: the next one is asked for at once.
    if (CAppBase* app = GetApp())
        app->RequestIdleIn(0);
    int32_t result;
    {
        std::unique_lock<std::mutex> lock(posted->mutex);
        posted->answered.wait(lock, [posted] { return posted->done; });
        result = posted->result;
    }
    PXDelete(posted);
    return result;
}

void CHCRBackbone::RunPostedMessages()
{
    for (;;) {
        SPosted* posted = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_postMutex);
            if (m_aPosted.GetCount() == 0)
                return;
            posted = m_aPosted[0];
            m_aPosted.RemoveAt(0);
        }
        int32_t result = HandleMessage(posted->id, posted->sender, posted->data, posted->extra, posted->set);
        std::lock_guard<std::mutex> lock(posted->mutex);
        posted->result = result;
        posted->done = true;
        posted->answered.notify_one();
    }
}

int32_t CHCRBackbone::GetPostedCount()
{
    std::lock_guard<std::mutex> lock(m_postMutex);
    return m_aPosted.GetCount();
}

void CHCRBackbone::RefusePostedMessages()
{
    std::lock_guard<std::mutex> lock(m_postMutex);
    for (SPosted* posted : m_aPosted) {
        std::lock_guard<std::mutex> answerLock(posted->mutex);
        posted->result = kResultUnavailable;
        posted->done = true;
        posted->answered.notify_one();
    }
    m_aPosted.Truncate(0);
}

int32_t CHCRBackbone::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    if (m_bTornDown)
        return kResultUnavailable;
    if (ChangesDocument(id) && GetApp() && !IsMainThread())
        return PostAndWait(id, sender, data, extra, set);
    return HandleMessage(id, sender, data, extra, set);
}

void CHCRBackbone::SetScriptHost(CBackboneScriptHost* link)
{
    m_pScriptHost = link;
    UpdateCanvasHosts();
    if (m_pCanvas)
        m_pCanvas->GetLayerManager()->SetScriptRecorder(link ? link->GetLayerRecorder() : nullptr);
}

void CHCRBackbone::SetFillHost(CBackboneFillHost* link)
{
    m_pFillHost = link;
    UpdateCanvasHosts();
}

void CHCRBackbone::SetPaintingStickers(CPaintingStickers* stickers)
{
    m_pStickers = stickers;
    UpdateCanvasHosts();
}

SCanvasHosts CHCRBackbone::MakeCanvasHosts()
{
    return SCanvasHosts {
        .compositor = &m_CanvasHost,
        .undo = &m_UndoHost,
        .tools = &m_ToolHost,
        .script = m_pScriptHost,
        .zoom = &m_ZoomPreview,
        .ui = &m_CanvasHost,
        .overlay = m_pOverlay,
        .layerTransforms = m_CanvasHost.GetLayerTransforms(m_pCanvas),
        .stickers = m_pStickers,
        .fill = m_pFillHost ? &m_CanvasHost : nullptr,
        .symmetry = nullptr,
    };
}

void CHCRBackbone::UpdateCanvasHosts()
{
    if (m_pCanvas)
        m_pCanvas->SetHosts(MakeCanvasHosts());
}

void CHCRBackbone::SetTransformOverlay(CTransformOverlayHost* overlay)
{
    m_pOverlay = overlay;
    UpdateCanvasHosts();
    if (overlay) {
        // The canvas-made notice went out before the overlay arrived.
        (void)overlay->OnOverlayMessage(ResourceIds::kMsgCanvasChanged, reinterpret_cast<PXMsgWord>(this),
            reinterpret_cast<PXMsgWord>(m_pCanvas), 0, 1); // a notice: the overlay answers 0
    }
}

int32_t CHCRBackbone::Forward(
    uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set, int32_t result)
{
    CAppBase* app = GetApp();
    if (m_bTornDown || (app && app->IsQuitRequested()))
        return result;
    // Each receiver is read when its turn comes: an earlier receiver may have changed which tool is
    // current. The transform overlay comes first; the gradient and texture-fill managers follow the
    // tool, the stickers the compositor. The script recorder hears a notice after all of them
    // (HandleMessage).
    if (m_pOverlay) {
        if (int32_t answer = m_pOverlay->OnOverlayMessage(id, sender, data, extra, set))
            return answer;
    }
    if (m_pCanvas) {
        if (int32_t answer = m_pCanvas->OnMessage(id, sender, data, extra, set))
            return answer;
    }
    if (m_pRenderer) {
        if (int32_t answer = m_pRenderer->OnMessage(id, sender, data, extra, set))
            return answer;
    }
    if (m_pStickers) {
        if (int32_t answer = m_pStickers->OnStickerMessage(m_pCanvas, id, sender, data, extra, set))
            return answer;
    }
    if (m_pCurrentTool) {
        if (int32_t answer = m_pCurrentTool->OnMessage(id, sender, data, extra, set))
            return answer;
    }
    if (m_pFillHost) {
        if (int32_t answer = m_pFillHost->OnFillMessage(id, sender, data, extra, set))
            return answer;
    }
    if (set) {
        if (int32_t answer = NotifyUI(id, sender, data, extra))
            return answer;
    }
    return result;
}

int32_t CHCRBackbone::HandleMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    int32_t result = 0;
    if (set && m_pCanvas && (FollowsTheStroke(id) || ChangesDocument(id)) && (!GetApp() || IsMainThread())) {
        // The end reports its own failure to the painter; the command goes on.
        (void)m_pCanvas->FinishHeldStrokeEnd();
    }
    if (HandleToolMessage(id, data, extra, set, &result) || HandleColourMessage(id, sender, data, set, &result)
        || HandleSettingsMessage(id, data, set, &result) || HandleDocumentMessage(id, data, extra, set, &result))
        return result;
    const int32_t answer = Forward(id, sender, data, extra, set, result);
    // The script recorder comes last and turns some notices into command events; its answer is
    // always 0. The foreground notice reaches it with the colour record, whatever its sender passed.
    if (m_pScriptHost && set && IsRecorderMessage(id) && !m_bTornDown) {
        const PXMsgWord recorded
            = id == ResourceIds::kMsgForegroundChanged ? reinterpret_cast<PXMsgWord>(&m_Colour) : data;
        m_pScriptHost->PassMessage(id, sender, recorded, extra, set);
    }
    return answer;
}
