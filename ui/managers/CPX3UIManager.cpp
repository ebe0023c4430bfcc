#include <ui/managers/CPX3UIManager.h>

#include <app/CHCRApp.h>
#include <backbone/CHCRBackbone.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemory.h>
#include <foundation/vCResIndex.h>
#include <foundation/vCStringTable.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3CanvasPresetManager.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CPX3FillManagers.h>
#include <ui/managers/CPX3MenuManager.h>
#include <ui/managers/CPX3Pane.h>
#include <ui/managers/CPX3PanelStateManager.h>
#include <ui/managers/CPX3PersistencyManager.h>
#include <ui/managers/CPX3PresetManager.h>
#include <ui/managers/CPX3SwatchManager.h>
#include <ui/managers/CPX3UIBaseObject.h>
#include <ui/managers/CScriptRecordHost.h>
#include <widgets/CBackdrop.h>

#include <cmath>

namespace {

constexpr const char16_t* kCommandIdFile = u"Resources:CommandID_iPad.vrf";
// Shut-down ends at most this many modal loops (a backdrop that will not leave cannot hang the quit).
constexpr int32_t kMaxModalEnds = 100;

} // namespace

void CPX3UIManager::PXDeleteTable::operator()(vCStringTable* table) const
{
    PXDelete(table);
}

CPX3UIManager::CPX3UIManager(CHCRApp* app)
    : m_pApp(app)
    , m_panes(*this)
{
}

CPX3UIManager::~CPX3UIManager()
{
    // The panes and the managers go first (each unregisters itself). Objects still registered outlive
    // the manager: they are told, so that they never reach it again.
    m_panes.DeletePanes();
    // The backbone may outlive the manager: it lets go of the fill managers before they go.
    if (m_managers.fills) {
        CHCRApp* app = App();
        if (auto* backbone = app ? dynamic_cast<CHCRBackbone*>(app->GetBackbone()) : nullptr;
            backbone && backbone->GetFillHost() == m_managers.fills.get())
            backbone->SetFillHost(nullptr);
        m_managers.fills.reset();
    }
    if (m_managers.swatches) {
        CHCRApp* app = App();
        if (auto* backbone = app ? dynamic_cast<CHCRBackbone*>(app->GetBackbone()) : nullptr;
            backbone && backbone->GetSwatchHost() == m_managers.swatches.get())
            backbone->SetSwatchHost(nullptr);
        m_managers.swatches.reset();
    }
    m_managers.panelStates.reset();
    m_managers.persistency.reset();
    m_managers.fileLocations.reset();
    m_managers.menus.reset();
    for (int32_t i = 0; i < m_uiObjects.Count(); ++i) {
        CPX3UIBaseObject* object = m_uiObjects.At(i);
        if (object && object->m_pManager == this)
            object->m_pManager = nullptr;
    }
    // The file closes with its member; a read-only file has nothing to lose at close.
    (void)m_commands.idFile.Close();
}

CHCRApp* CPX3UIManager::App() const
{
    return m_pApp ? m_pApp : dynamic_cast<CHCRApp*>(GetGlobalApp());
}

vCString CPX3UIManager::AppText(uint32_t id) const
{
    vCString text;
    if (CHCRApp* app = App())
        vCStringTable::GetString(text, *app->GetStringTable(), id, 0);
    else
        text = vCStringTable::kErrorText;
    return text;
}

void CPX3UIManager::GetCommandText(uint32_t id, vCString& out) const
{
    if (m_commands.texts)
        vCStringTable::GetString(out, *m_commands.texts, id, 0);
    else
        out = vCStringTable::kErrorText;
}

void CPX3UIManager::ReportStartFailure(uint32_t textId, int32_t code) const
{
    ReportFailure(code, AppText(textId));
}

int32_t CPX3UIManager::Initialise()
{
    CHCRApp* app = App();
    // The title cannot fail to be set (it goes nowhere without a title backdrop).
    if (app)
        (void)app->SetTitleFromString(kTextStartingTitle);
    if (int32_t r = LoadCommandResources())
        return r;
    if (InitialiseSettings())
        return kResultCreateFailure;
    if (CreateManagers())
        return kResultCreateFailure;
    if (app)
        (void)app->SetTitleFromString(0xFFFFFFFFu);
    // The main view fills the main screen: its bounds in pixels are the screen's points times the scale.
    const float scale = app ? app->GetScreenScale() : 1.0f;
    const vCRRect screen = app ? app->GetMainScreenBounds() : vCRRect {};
    m_panes.BuildPaneAnchors({ 0, 0, static_cast<int32_t>((screen.right - screen.left) * scale),
                                 static_cast<int32_t>((screen.bottom - screen.top) * scale) },
        scale);
    return kResultOK;
}

int32_t CPX3UIManager::LoadCommandResources()
{
    CHCRApp* app = App();
    const vCString name = AppText(kTextCommandTextFile);
    if (!app || CHCRApp::IsMissingText(name)) {
        ReportStartFailure(kTextCommandResourcesFailed, kResultCreateFailure);
        return kResultBadArgument;
    }
    vCFolderRef folder;
    if (app->GetLanguageFolder(&folder)) {
        ReportStartFailure(kTextCommandResourcesFailed, kResultCreateFailure);
        return kResultCreateFailure;
    }
    // The name is taken as one file name in the language folder, never as a path out of it.
    vCString path;
    if (vCFRef* file = folder.NewFileRefForName(name)) {
        file->GetPath(path);
        PXDelete(file);
    }
    vCFile stream;
    if (path.IsEmpty() || stream.Open(path, vCFile::kModeRead)) {
        ReportStartFailure(kTextCommandResourcesFailed, kResultEndOfData);
        return kResultEndOfData;
    }
    m_commands.texts.reset(vCStringTable::CreateFromStream(&stream, 0));
    if (!m_commands.texts) {
        ReportStartFailure(kTextCommandResourcesFailed, kResultCreateFailure);
        return kResultCreateFailure;
    }
    if (vCFile::OpenAppRelative(&m_commands.idFile, vCString(kCommandIdFile), vCFile::kModeRead, 0)) {
        ReportStartFailure(kTextCommandIdFileFailed, kResultCreateFailure);
        return kResultEndOfData;
    }
    // A damaged index is no start-up failure: the menus built from it are then empty.
    m_commands.idIndex = std::make_unique<vCResIndex>();
    if (int32_t r = m_commands.idIndex->Build(&m_commands.idFile)) {
        LogError(r, AppText(kTextCommandIdFileFailed));
        m_commands.idIndex.reset();
    }
    return kResultOK;
}

int32_t CPX3UIManager::InitialiseSettings()
{
    // A missing settings file leaves the defaults; a damaged one is told to the painter and leaves them
    // too.
    m_managers.persistency = std::make_unique<CPX3PersistencyManager>(this);
    if (m_managers.persistency->Initialise())
        return kResultCreateFailure;
    (void)ReadInterfaceSettings(vCString()); // its failures are told as they happen
    return kResultOK;
}

int32_t CPX3UIManager::CreateManagers()
{
    m_managers.menus = std::make_unique<CPX3MenuManager>(this);
    m_managers.panelStates = std::make_unique<CPX3PanelStateManager>(this);
    if (m_managers.panelStates->Initialise())
        return kResultCreateFailure;
    m_managers.presets = std::make_unique<CPX3PresetManager>(this);
    if (m_managers.presets->Initialise())
        return kResultCreateFailure;
    m_managers.canvasPresets = std::make_unique<CPX3CanvasPresetManager>(this);
    // Without the bundle's canvas folders the manager keeps no collections; new paintings still work.
    (void)m_managers.canvasPresets->Initialise();
    m_managers.swatches = std::make_unique<CPX3SwatchManager>(this);
    if (m_managers.swatches->Initialise())
        return kResultCreateFailure;
    m_managers.fileLocations = std::make_unique<CPX3FileLocationManager>();
    // The fill tool's gradient and texture live as long as the interface; the backbone reaches them
    // through its link.
    m_managers.fills = std::make_unique<CPX3FillManagers>();
    (void)m_managers.fills->Initialise(this); // always 0: without gradient folders no gradient files are listed
    m_managers.fills->SetScriptRecorder(m_recording.GetRecorder());
    CHCRApp* app = App();
    if (auto* backbone = app ? dynamic_cast<CHCRBackbone*>(app->GetBackbone()) : nullptr) {
        backbone->SetFillHost(m_managers.fills.get());
        // An opened painting's local swatches go to the swatch manager.
        backbone->SetSwatchHost(m_managers.swatches.get());
    }
    return kResultOK;
}

void CPX3UIManager::SetScriptRecorder(CScriptRecordHost* recorder)
{
    m_recording.SetRecorder(recorder);
    if (m_managers.fills)
        m_managers.fills->SetScriptRecorder(recorder);
}

int32_t CPX3UIManager::AnnounceCurrentTool()
{
    return NotifyBackbone(
        ResourceIds::kMsgSelectTool, reinterpret_cast<PXMsgWord>(this), m_currentToolId, m_currentToolId < 0 ? -1 : 0);
}

void CPX3UIManager::Shutdown()
{
    if (m_closed)
        return;
    for (int32_t i = 0; i < kMaxModalEnds && m_pBackdrop; ++i) {
        CBackdrop* top = CBackdrop::GetTopModalBackdrop();
        if (!top)
            break;
        top->PopModal();
    }
    if (m_recording.GetRecorder())
        m_recording.GetRecorder()->StopAll();
    // A notice to the interface target: every interface object hears that the interface closes.
    (void)OnMessage(ResourceIds::kMsgInterfaceClosing, reinterpret_cast<PXMsgWord>(this), 0, 0, 1);
    m_panes.DeletePanes();
    m_closed = 1;
}

int32_t CPX3UIManager::RegisterUIObject(CPX3UIBaseObject* object)
{
    return m_uiObjects.Register(object);
}

int32_t CPX3UIManager::UnregisterUIObject(CPX3UIBaseObject* object)
{
    return m_uiObjects.Unregister(object);
}
