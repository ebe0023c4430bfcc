// The menu commands: the entries of popup menus, toolbar buttons and lists. Most translate the choice
// into a message to the backbone, a parameter command with a computed argument, or a call on one of
// the interface's managers.
#include <ui/managers/CPX3UIManager.h>

#include <app/CHCRApp.h>
#include <app/CHCRBackdrop.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/LayerMessages.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3PanelStateManager.h>
#include <ui/managers/CPX3PresetManager.h>
#include <ui/managers/CPX3SwatchManager.h>
#include <ui/managers/CScriptRecordSeam.h>
#include <ui/managers/CommandTable.h>
#include <widgets/CBackdrop.h>

#include <algorithm>
#include <cmath>

namespace {

PXMsgWord Word(const void* pointer)
{
    return reinterpret_cast<PXMsgWord>(pointer);
}

PXMsgWord SignOf(int32_t value)
{
    return value < 0 ? static_cast<PXMsgWord>(-1) : 0;
}

float Flip(float value)
{
    return value == 0.0f ? 1.0f : 0.0f;
}

int32_t Flip(int32_t value)
{
    return value == 0 ? 1 : 0;
}

// The menu commands' own ids, in table order.
enum : uint32_t {
    kFileOpen = 0xB2DFA043u,
    kFileSave = 0xB2DFA044u,
    kFileSaveAs = 0xB2DFA045u,
    kFileImport = 0xB2DFA046u,
    kFileExport = 0xB2DFA047u,
    kFilePrint = 0xB2DFA048u,
    kFilePrintSettings = 0xB2DFA049u,
    kClearRecentFiles = 0xB2DFA04Au,
    kAddNewLayer = 0xB2DFA053u,
    kDeleteLayer = 0xB2DFA054u,
    kClearLayer = 0xB2DFA055u,
    kDuplicateLayer = 0xB2DFA056u,
    kExportLayer = 0xB2DFA057u,
    kExportLayerToChannels = 0xB2DFA058u,
    kTransformLayer = 0xB2DFA059u,
    kTransformAllLayers = 0xB2DFA05Au,
    kMergeLayerDown = 0xB2DFA05Cu,
    kMergeAllLayers = 0xB2DFA05Du,
    kEditPaperSettings = 0xB2DFA05Eu,
    kCloseLayerGroup = 0xB2DFA060u,
    kAddLayerGroup = 0xB2DFA061u,
    kRevealCurrentLayer = 0xB2DFA062u,
    kSetLayerOpacity = 0xB2DFA063u,
    kSetLayerName = 0xB2DFA064u,
    kSelectNextLayer = 0xB2DFA065u,
    kSelectPreviousLayer = 0xB2DFA066u,
    kToggleLayerVisibility = 0xB2DFA067u,
    kToggleLayerLock = 0xB2DFA068u,
    kTogglePaintLock = 0xB2DFA069u,
    kTogglePositionLock = 0xB2DFA06Au,
    kToggleLockAll = 0xB2DFA06Bu,
    kResetCurrentTool = 0xB2DFA06Du,
    kFirstSelectTool = 0xB2DFA06Eu,
    kRotate = 0xB2DFA080u,
    kScale = 0xB2DFA081u,
    kLastSelectTool = 0xB2DFA084u,
    kToolSizeUp1 = 0xB2DFA085u,
    kToolSizeUp10 = 0xB2DFA086u,
    kToolSizeDown1 = 0xB2DFA087u,
    kToolSizeDown10 = 0xB2DFA088u,
    kPressureUp1 = 0xB2DFA089u,
    kPressureUp10 = 0xB2DFA08Au,
    kPressureDown1 = 0xB2DFA08Bu,
    kPressureDown10 = 0xB2DFA08Cu,
    kZoomIn = 0xB2DFA08Eu,
    kZoomOut = 0xB2DFA08Fu,
    kResetScale = 0xB2DFA090u,
    kResetRotation = 0xB2DFA091u,
    kResetPosition = 0xB2DFA092u,
    kResetAll = 0xB2DFA093u,
    kToggleLighting = 0xB2DFA094u,
    kAddCanvasPresetCategory = 0xB2DFA095u,
    kAddPaperGrainCategory = 0xB2DFA096u,
    kAddCanvasPreset = 0xB2DFA097u,
    kSetBackgroundColour = 0xB2DFA09Au,
    kCut = 0xB2DFA09Eu,
    kCopy = 0xB2DFA09Fu,
    kPaste = 0xB2DFA0A0u,
    kCropToSelection = 0xB2DFA0A1u,
    kToggleCanvasPane = 0xB2DFA0ACu,
    kToggleClearCanvas = 0xB2DFA0AEu,
    kToggleSwatchPanel = 0xB2DFA0B0u,
    kToggleTracePanel = 0xB2DFA0B1u,
    kToggleSettingsPanel = 0xB2DFA0B2u,
    kTogglePresetsPanel = 0xB2DFA0B3u,
    kToggleRefsPanel = 0xB2DFA0B4u,
    kResetPanelScale = 0xB2DFA0BCu,
    kResetPanelRotation = 0xB2DFA0BDu,
    kToggleToolPicker = 0xB2DFA0BEu,
    kToggleColourPicker = 0xB2DFA0BFu,
    kFirstPickerMode = 0xB2DFA0C3u,
    kLastPickerMode = 0xB2DFA0C9u,
    kLoadCustomPicker = 0xB2DFA0CAu,
    kToggleRealBlending = 0xB2DFA0CCu,
    kAddCustomPickerCategory = 0xB2DFA0CDu,
    kAddGlobalSwatch = 0xB2DFA0CFu,
    kAddLocalSwatch = 0xB2DFA0D0u,
    kImportGlobalSwatches = 0xB2DFA0D1u,
    kImportLocalSwatches = 0xB2DFA0D2u,
    kExportGlobalSwatches = 0xB2DFA0D3u,
    kExportLocalSwatches = 0xB2DFA0D4u,
    kAppendGlobalSwatches = 0xB2DFA0D5u,
    kAppendLocalSwatches = 0xB2DFA0D6u,
    kClearGlobalSwatches = 0xB2DFA0D7u,
    kClearLocalSwatches = 0xB2DFA0D8u,
    kShowSwatchNames = 0xB2DFA0D9u,
    kHideSwatchNames = 0xB2DFA0DAu,
    kFirstSwatchCollection = 0xB2DFA0DBu,
    kLastSwatchCollection = 0xB2DFA0DEu,
    kAddSwatchCategory = 0xB2DFA0DFu,
    kAddGlobalToCollection = 0xB2DFA0E0u,
    kAddLocalToCollection = 0xB2DFA0E1u,
    kFirstGlobalSort = 0xB2DFA0E3u,
    kLastGlobalSort = 0xB2DFA0E9u,
    kFirstLocalSort = 0xB2DFA0EBu,
    kLastLocalSort = 0xB2DFA0F1u,
    kToggleAutoTrace = 0xB2DFA0F3u,
    kToggleTraceVisibility = 0xB2DFA0F4u,
    kLoadTracingImage = 0xB2DFA0F5u,
    kClearTracingImage = 0xB2DFA0F6u,
    kConvertTracing = 0xB2DFA0F7u,
    kResetTracingScale = 0xB2DFA0F8u,
    kFirstTraceScale = 0xB2DFA0F9u,
    kLastTraceScale = 0xB2DFA0FDu,
    kHideStencils = 0xB2DFA102u,
    kShowStencils = 0xB2DFA103u,
    kRemoveStencils = 0xB2DFA104u,
    kCreateRuler = 0xB2DFA105u,
    kCreatePreset = 0xB2DFA10Bu,
    kAddPresetCategory = 0xB2DFA10Cu,
    kCleanBrush = 0xB2DFA110u,
    kCloseApplication = 0xB2DFA111u,
    kDeselectAll = 0xB2DFA118u,
    kSelectAll = 0xB2DFA119u,
    kInvertSelection = 0xB2DFA11Au,
    kSelectLayerContents = 0xB2DFA11Bu,
    kToggleWindowSize = 0xB2DFA11Eu,
    kAutoDetectLanguage = 0xB2DFA120u,
    kRedoLastFilter = 0xB2DFA122u,
    kManagePresets = 0xB2DFA130u,
};

// The parameter commands the menu commands run.
enum : uint32_t {
    kParamTransformLayer = 0xB2DFA16Au,
    kParamCloseGroup = 0xB2DFA16Bu,
    kParamRevealLayer = 0xB2DFA16Du,
    kParamDeleteLayer = 0xB2DFA16Eu,
    kParamClearLayer = 0xB2DFA16Fu,
    kParamExportLayer = 0xB2DFA170u,
    kParamExportChannels = 0xB2DFA171u,
    kParamMergeDown = 0xB2DFA173u,
    kParamDuplicate = 0xB2DFA175u,
    kParamPaperSettings = 0xB2DFA177u,
    kParamSelectLayer = 0xB2DFA178u,
    kParamLayerOpacity = 0xB2DFA179u,
    kParamLayerName = 0xB2DFA17Au,
    kParamVisible = 0xB2DFA17Bu,
    kParamLocked = 0xB2DFA17Cu,
    kParamPaintLocked = 0xB2DFA181u,
    kParamPosLocked = 0xB2DFA182u,
    kParamLockAll = 0xB2DFA183u,
    kParamToolSelect = 0xB2DFA185u,
    kParamToolSize = 0xB2DFA186u,
    kParamToolPressure = 0xB2DFA187u,
    kParamZoom = 0xB2DFA189u,
    kParamLighting = 0xB2DFA18Bu,
    kParamAddCanvasPreset = 0xB2DFA18Du,
    kParamLoadSpecificFile = 0xB2DFA18Eu,
    kParamClearCanvas = 0xB2DFA192u,
    kParamPanelScale = 0xB2DFA198u,
    kParamPanelRotation = 0xB2DFA199u,
    kParamPickerMode = 0xB2DFA1A0u,
    kParamRealBlend = 0xB2DFA1A3u,
    kParamSwatchDisplay = 0xB2DFA1A6u,
    kParamAutoTrace = 0xB2DFA1A7u,
    kParamTraceVisibility = 0xB2DFA1A8u,
    kParamTraceScaleMode = 0xB2DFA1A9u,
    kParamStencilsVisibility = 0xB2DFA1ABu,
    kParamRemoveStencil = 0xB2DFA1ACu,
    kParamCreateRuler = 0xB2DFA1ADu,
};

// The panes the panel toggles show.
struct PaneToggle {
    uint32_t command;
    int32_t pane;
    bool ownedByManager;
};
constexpr PaneToggle kPaneToggles[] = {
    { kToggleSwatchPanel, 119001, false },
    { kToggleTracePanel, 118601, false },
    { kToggleSettingsPanel, 112151, false },
    { kTogglePresetsPanel, 112160, false },
    { kToggleRefsPanel, 124200, false },
    { kToggleToolPicker, 109200, true },
    { kToggleColourPicker, 122300, true },
};
constexpr int32_t kPaneAddPreset = 128200;

// The layer-property toggles: the query of the state and the parameter command that sets it.
struct LayerToggle {
    uint32_t command;
    uint32_t message;
    uint32_t param;
};
constexpr LayerToggle kLayerToggles[] = {
    { kToggleLayerVisibility, ResourceIds::kMsgLayerVisibility, kParamVisible },
    { kToggleLayerLock, ResourceIds::kMsgLayerLocked, kParamLocked },
    { kTogglePaintLock, ResourceIds::kMsgLayerPaintLock, kParamPaintLocked },
    { kTogglePositionLock, ResourceIds::kMsgLayerPositionLock, kParamPosLocked },
    { kToggleLockAll, ResourceIds::kMsgLayerLockAll, kParamLockAll },
};

// Layer commands whose argument is the target layer.
struct LayerCommand {
    uint32_t command;
    uint32_t param;
};
constexpr LayerCommand kLayerCommands[] = {
    { kDeleteLayer, kParamDeleteLayer },
    { kClearLayer, kParamClearLayer },
    { kDuplicateLayer, kParamDuplicate },
    { kExportLayer, kParamExportLayer },
    { kExportLayerToChannels, kParamExportChannels },
    { kTransformLayer, kParamTransformLayer },
    { kMergeLayerDown, kParamMergeDown },
    { kEditPaperSettings, kParamPaperSettings },
    { kCloseLayerGroup, kParamCloseGroup },
    { kSetLayerOpacity, kParamLayerOpacity },
    { kSetLayerName, kParamLayerName },
};

// Commands that send one notice without data and are recorded.
struct PlainNotice {
    uint32_t command;
    uint32_t message;
};
constexpr PlainNotice kPlainNotices[] = {
    { kMergeAllLayers, ResourceIds::kMsgLayerMergeAll },
    { kZoomIn, ResourceIds::kMsgZoomIn },
    { kZoomOut, ResourceIds::kMsgZoomOut },
    { kResetAll, ResourceIds::kMsgFitView },
    { kDeselectAll, ResourceIds::kMsgDeselectAll },
    { kSelectAll, ResourceIds::kMsgSelectAll },
    { kInvertSelection, ResourceIds::kMsgInvertSelection },
    { kSelectLayerContents, ResourceIds::kMsgSelectLayerContents },
};

// The tracing scale commands' modes, in id order.
constexpr uint32_t kTraceScaleModes[] = { 3, 0, 4, 1, 2 };

// The swatch sort keys of the commands "... By Name, R, B, G, H, L, S" in that order: each sorts by
// the channel it names.
constexpr int32_t kSortKeys[] = { CPX3SwatchManager::kSortName, CPX3SwatchManager::kSortRed,
    CPX3SwatchManager::kSortBlue, CPX3SwatchManager::kSortGreen, CPX3SwatchManager::kSortHue,
    CPX3SwatchManager::kSortLightness, CPX3SwatchManager::kSortSaturation };

constexpr float kMaxToolSize = 5.0f;
constexpr uint32_t kDefaultBackground = 0xFF535353u;
constexpr int32_t kCleanBrushMode = 4;

// x rounded half away from zero.
int32_t RoundHalfAway(float x)
{
    return static_cast<int32_t>(std::round(x));
}

} // namespace

int32_t CPX3UIManager::PickerModeForCommand(uint32_t command)
{
    return command >= kFirstPickerMode && command <= kLastPickerMode ? static_cast<int32_t>(command - kFirstPickerMode)
                                                                     : -1;
}

int32_t CPX3UIManager::CurrentLayer()
{
    int32_t layer = 0;
    (void)QueryBackbone(ResourceIds::kMsgLayerCurrent, Word(this), Word(&layer), 0); // 0 when unanswered
    return layer;
}

int32_t CPX3UIManager::TargetLayer()
{
    return m_popupLayer != -1 ? m_popupLayer : CurrentLayer();
}

void CPX3UIManager::RecordMenuCommand(uint32_t command)
{
    if (command == kZoomIn || command == kZoomOut)
        return;
    if (m_pScriptRecorder && m_pScriptRecorder->GetState() == CScriptRecordSeam::State::Recording)
        m_pScriptRecorder->RecordMenuCommand(GetCommandName(command));
}

int32_t CPX3UIManager::Recorded(uint32_t command, int32_t result)
{
    if (result != kResultOK)
        return result;
    RecordMenuCommand(command);
    return kResultOK;
}

int32_t CPX3UIManager::ExecuteMenuCommand(uint32_t command, vCCmdTarget* sender)
{
    const PXMsgWord self = Word(this);
    const PXMsgWord from = Word(sender);
    auto param = [&](uint32_t id, PXMsgWord a, PXMsgWord b) { return ExecuteParamCommand(id, a, b, sender); };
    auto layerParam
        = [&](uint32_t id, int32_t layer) { return param(id, static_cast<PXMsgWord>(layer), SignOf(layer)); };

    if (command == kCmdUndo || command == kCmdRedo)
        return Recorded(
            command, NotifyBackbone(command == kCmdUndo ? ResourceIds::kMsgUndo : ResourceIds::kMsgRedo, from, 0, 0));
    for (const PlainNotice& notice : kPlainNotices) {
        if (notice.command == command)
            return Recorded(command, NotifyBackbone(notice.message, self, 0, 0));
    }
    for (const LayerCommand& entry : kLayerCommands) {
        if (entry.command == command)
            return layerParam(entry.param, TargetLayer());
    }
    for (const LayerToggle& toggle : kLayerToggles) {
        if (toggle.command != command)
            continue;
        LayerValueRecord record;
        record.nIndex = TargetLayer();
        record.value.f = 0.0f;
        (void)QueryBackbone(toggle.message, self, Word(&record), 0); // unanswered: off, so the toggle sets it
        record.value.f = Flip(record.value.f);
        return param(toggle.param, Word(&record), 0);
    }
    for (const PaneToggle& toggle : kPaneToggles) {
        if (toggle.command == command) {
            (void)ShowPane(toggle.pane, 0, 0, toggle.ownedByManager ? this : sender, 1, 1, 0); // always 0
            return kResultOK;
        }
    }
    if (command >= kFirstSelectTool && command <= kLastSelectTool) {
        if (command == kRotate || command == kScale)
            return kResultOK;
        const int32_t tool = ToolTypeFromCommand(command);
        return tool < 0 ? kResultBadArgument : param(kParamToolSelect, static_cast<PXMsgWord>(tool), 0);
    }
    if (command >= kFirstPickerMode && command <= kLastPickerMode)
        return param(kParamPickerMode, static_cast<PXMsgWord>(PickerModeForCommand(command)), 0);
    if (command >= kFirstTraceScale && command <= kLastTraceScale)
        return param(kParamTraceScaleMode, kTraceScaleModes[command - kFirstTraceScale], 0);
    if ((command >= kFirstGlobalSort && command <= kLastGlobalSort)
        || (command >= kFirstLocalSort && command <= kLastLocalSort)) {
        if (!m_pSwatches)
            return kResultOK;
        const bool local = command >= kFirstLocalSort;
        const int32_t key = kSortKeys[command - (local ? kFirstLocalSort : kFirstGlobalSort)];
        return m_pSwatches->SortSwatches(key, 1, local ? CPX3SwatchManager::kLocal : CPX3SwatchManager::kGlobal, 1);
    }
    if (command >= kFirstSwatchCollection && command <= kLastSwatchCollection)
        return m_pSwatches ? m_pSwatches->CollectionCommand(command, nullptr) : kResultOK;

    for (auto group : { &CPX3UIManager::ExecuteFileLayerAndToolCommand,
             &CPX3UIManager::ExecutePresetEditAndSwatchCommand, &CPX3UIManager::ExecuteTracingAndAppCommand }) {
        if (std::optional<int32_t> done = (this->*group)(command, sender))
            return *done;
    }
    // Category heads, separators, commands without a body on this platform (reference images,
    // stencils from disk, help pages, cursor styles, content folders, ...) and ids without a row
    // do nothing.
    return kResultOK;
}

// The script, file, layer, tool size and pressure, view reset and lighting commands. Nothing for a command of another
// group.
std::optional<int32_t> CPX3UIManager::ExecuteFileLayerAndToolCommand(uint32_t command, vCCmdTarget* sender)
{
    const PXMsgWord self = Word(this);
    auto param = [&](uint32_t id, PXMsgWord a, PXMsgWord b) { return ExecuteParamCommand(id, a, b, sender); };
    auto layerParam
        = [&](uint32_t id, int32_t layer) { return param(id, static_cast<PXMsgWord>(layer), SignOf(layer)); };
    switch (command) {
    case ResourceIds::kCmdRecordScript:
        // Without a script recorder there is nothing to record into.
        return m_pScriptRecorder ? m_pScriptRecorder->StartRecording() : kResultUnavailable;
    case ResourceIds::kCmdLoadScript:
        // Scripts play only where the program hands over a player (the window).
        return m_pScriptPlayer ? m_pScriptPlayer->LoadScript() : kResultBadFormat;
    case ResourceIds::kCmdStopScript:
        return StopScript();
    case kFileOpen:
        return param(kParamLoadSpecificFile, 0, 0);
    case kFileSave:
    case kFileSaveAs:
        // The painter's saves write in a document job: the window goes on during a long save.
        return SavePainting(command == kFileSaveAs ? 1 : 0, nullptr, {}, DocumentWork::AsJob);
    case kFileImport:
        return ImportFile(0, nullptr);
    case kFileExport:
        return ExportImageFile();
    case kFilePrint:
    case kFilePrintSettings:
        return NotifyBackbone(ResourceIds::kMsgPrint, self, command == kFilePrint ? 0 : 1, 0);
    case kClearRecentFiles:
        return NotifyBackbone(ResourceIds::kMsgRecentClear, self, 0, 0);
    case kAddNewLayer:
        return Recorded(command,
            NotifyBackbone(ResourceIds::kMsgLayerAdd, self, static_cast<PXMsgWord>(-1), static_cast<PXMsgWord>(-1)));
    case kAddLayerGroup:
        return Recorded(command, NotifyBackbone(ResourceIds::kMsgLayerAdd, self, 2, 0));
    case kTransformAllLayers:
        return param(kParamTransformLayer, static_cast<PXMsgWord>(-1), static_cast<PXMsgWord>(-1));
    case kRevealCurrentLayer:
        return layerParam(kParamRevealLayer, CurrentLayer());
    case kSelectNextLayer:
        return layerParam(kParamSelectLayer, TargetLayer() + 1);
    case kSelectPreviousLayer:
        return layerParam(kParamSelectLayer, TargetLayer() - 1);
    case kResetCurrentTool: {
        const int32_t r = NotifyBackbone(ResourceIds::kMsgResetToolDefaults, self, 0, 0);
        if (r)
            return r;
        return Recorded(command, NotifyBackbone(ResourceIds::kMsgStrokeSettingsAtEnd, self, 0, 0));
    }
    case kToolSizeUp1:
    case kToolSizeUp10:
    case kToolSizeDown1:
    case kToolSizeDown10: {
        float size = 0.0f;
        (void)QueryBackbone(ResourceIds::kMsgToolSize, self, Word(&size), 0); // 0 when unanswered
        const float step = (command == kToolSizeUp1 || command == kToolSizeDown1) ? 0.01f : 0.1f;
        if (command == kToolSizeUp1 || command == kToolSizeUp10) {
            size = std::min(kMaxToolSize, size + step);
        } else {
            size -= step;
            if (!(size > 0.0f))
                size = 0.0f;
        }
        return param(kParamToolSize, Word(&size), 0);
    }
    case kPressureUp1:
    case kPressureUp10:
    case kPressureDown1:
    case kPressureDown10: {
        CToolPropertyValue pressure { ResourceIds::kPropSecondSetting, 0.0f };
        (void)QueryBackbone(ResourceIds::kMsgProperty, self, Word(&pressure), 0); // 0 when unanswered
        float step = (command == kPressureUp1 || command == kPressureDown1) ? 0.01f : 0.1f;
        if (command == kPressureDown1 || command == kPressureDown10)
            step = -step;
        float value = std::min(1.0f, pressure.value + step);
        if (!(value > 0.0f))
            value = 0.0f;
        return param(kParamToolPressure, Word(&value), 0);
    }
    case kResetScale: {
        float zoom = 1.0f;
        ViewChangeBracket(0);
        const int32_t r = param(kParamZoom, Word(&zoom), 0);
        ViewChangeBracket(1);
        return r;
    }
    case kResetRotation: {
        float angle = 0.0f;
        ViewChangeBracket(0);
        const int32_t r = NotifyBackbone(ResourceIds::kMsgRotation, self, Word(&angle), 0);
        ViewChangeBracket(1);
        return Recorded(command, r);
    }
    case kResetPosition:
        return ResetCanvasPosition();
    case kToggleLighting: {
        int32_t state = 0;
        (void)QueryBackbone(ResourceIds::kMsgLighting, self, Word(&state), 0); // unanswered: off
        state = Flip(state);
        return param(kParamLighting, Word(&state), 0);
    }
    default:
        return std::nullopt;
    }
}

// The category and preset, background, edit, panel, picker, blending and swatch commands. Nothing for a command of
// another group.
std::optional<int32_t> CPX3UIManager::ExecutePresetEditAndSwatchCommand(uint32_t command, vCCmdTarget* sender)
{
    const PXMsgWord self = Word(this);
    const PXMsgWord from = Word(sender);
    auto param = [&](uint32_t id, PXMsgWord a, PXMsgWord b) { return ExecuteParamCommand(id, a, b, sender); };
    switch (command) {
    case kAddCanvasPresetCategory:
    case kAddPaperGrainCategory:
    case kAddCustomPickerCategory:
    case kAddSwatchCategory:
    case kAddPresetCategory:
        (void)AddCategory(command, 0, vCString()); // failures are told where they happen
        return kResultOK;
    case kAddCanvasPreset:
        return param(kParamAddCanvasPreset, 0, 0);
    case kSetBackgroundColour: {
        uint32_t colour = kDefaultBackground;
        (void)QueryBackbone(ResourceIds::kMsgForegroundColour + 4, self, Word(&colour), 0); // default stays
        if (m_pBackdrop) {
            m_pBackdrop->SetFillColour(colour);
            (void)m_pBackdrop->InvalidateFrame(1); // a failed redraw leaves a stale area the next draw repaints
        }
        return kResultOK;
    }
    case kCut:
    case kCopy: {
        const int32_t layer = CurrentLayer();
        return Recorded(command,
            NotifyBackbone(command == kCut ? ResourceIds::kMsgLayerRefused2b : ResourceIds::kMsgLayerRefused2a, self,
                static_cast<PXMsgWord>(layer), SignOf(layer)));
    }
    case kPaste:
        return Recorded(command, NotifyBackbone(ResourceIds::kMsgLayerRefused5, 0, 0, 0));
    case kCropToSelection:
        return Recorded(command, NotifyBackbone(ResourceIds::kMsgCropToSelection, 0, 0, 0));
    case kRedoLastFilter:
        return RedoLastFilter(command);
    case kToggleClearCanvas: {
        int32_t on = m_pPanelStates ? Flip(m_pPanelStates->GetHideAll()) : 1;
        (void)ExecuteCommand(kParamClearCanvas, Word(&on), 0, nullptr, 0); // reported by the dispatcher
        return kResultOK;
    }
    case kResetPanelScale:
    case kResetPanelRotation: {
        float value = command == kResetPanelScale ? 1.0f : 0.0f;
        return param(command == kResetPanelScale ? kParamPanelScale : kParamPanelRotation, Word(&value), 0);
    }
    case kLoadCustomPicker:
        return LoadCustomPicker(nullptr);
    case kToggleRealBlending: {
        int32_t state = 0;
        (void)QueryBackbone(ResourceIds::kMsgRealMixMode, self, Word(&state), 0); // unanswered: off
        state = Flip(state);
        return param(kParamRealBlend, Word(&state), 0);
    }
    case kAddGlobalSwatch:
    case kAddLocalSwatch:
        return AddCurrentColourAsSwatch(command, from);
    case kImportGlobalSwatches:
    case kImportLocalSwatches:
    case kAppendGlobalSwatches:
    case kAppendLocalSwatches:
        if (m_pSwatches) {
            const bool local = command == kImportLocalSwatches || command == kAppendLocalSwatches;
            const bool replace = command == kImportGlobalSwatches || command == kImportLocalSwatches;
            // Failures are told to the painter by the swatch manager.
            (void)m_pSwatches->ImportSwatches(local ? 1 : 0, nullptr, replace ? 1 : 0);
        }
        return kResultOK;
    case kExportGlobalSwatches:
    case kExportLocalSwatches:
    case kAddGlobalToCollection:
    case kAddLocalToCollection: {
        const int32_t list = (command == kExportLocalSwatches || command == kAddLocalToCollection) ? 1 : 0;
        if (!m_pSwatches || m_pSwatches->GetSwatchCount(list) < 1)
            return kResultOK;
        if (command == kExportGlobalSwatches || command == kExportLocalSwatches)
            return m_pSwatches->ExportSwatches(list, nullptr);
        return m_pSwatches->AddSwatchesToCollection(list);
    }
    case kClearGlobalSwatches:
    case kClearLocalSwatches:
        if (m_pSwatches)
            (void)m_pSwatches->RemoveSwatches(-1, command == kClearLocalSwatches ? 1 : 0, 1); // always 0
        return kResultOK;
    case kShowSwatchNames:
    case kHideSwatchNames: {
        int32_t shown = 0;
        (void)OnMessage(ResourceIds::kMsgOptionSwatchNames, self, Word(&shown), 0, 0); // always 0
        // "With Names" turns the names over; "Without Names" turns them off.
        shown = command == kShowSwatchNames ? Flip(shown) : 0;
        return ExecuteParamCommand(kParamSwatchDisplay, Word(&shown), 0, nullptr);
    }
    default:
        return std::nullopt;
    }
}

// The tracing, stencil, ruler, preset, brush, language, pane, window and application commands. Nothing for a command of
// another group.
std::optional<int32_t> CPX3UIManager::ExecuteTracingAndAppCommand(uint32_t command, vCCmdTarget* sender)
{
    const PXMsgWord self = Word(this);
    const PXMsgWord from = Word(sender);
    auto param = [&](uint32_t id, PXMsgWord a, PXMsgWord b) { return ExecuteParamCommand(id, a, b, sender); };
    switch (command) {
    case kToggleAutoTrace:
    case kToggleTraceVisibility: {
        int32_t state = 0;
        if (int32_t r = QueryBackbone(
                command == kToggleAutoTrace ? ResourceIds::kMsgTracingAuto : ResourceIds::kMsgTracingVisible, self,
                Word(&state), 0))
            return r;
        state = Flip(state);
        return param(command == kToggleAutoTrace ? kParamAutoTrace : kParamTraceVisibility, Word(&state), 0);
    }
    case kLoadTracingImage:
        return LoadTraceImageFromStream(nullptr);
    case kClearTracingImage:
        return Recorded(command, NotifyBackbone(ResourceIds::kMsgNoTracing, from, 0, 0));
    case kConvertTracing: {
        const int32_t layer = CurrentLayer();
        return Recorded(command,
            NotifyBackbone(ResourceIds::kMsgConvertTracing, from, static_cast<PXMsgWord>(layer), SignOf(layer)));
    }
    case kResetTracingScale: {
        float scale = 0.5f;
        int32_t r = NotifyBackbone(ResourceIds::kMsgTracingScale, self, Word(&scale), 0);
        if (r)
            return r;
        vCPoint offset { 0, 0 };
        return Recorded(command, NotifyBackbone(ResourceIds::kMsgTracingOffset, self, Word(&offset), 0));
    }
    case kHideStencils:
    case kShowStencils: {
        int32_t visible = command == kShowStencils ? 1 : 0;
        return param(kParamStencilsVisibility, Word(&visible), 0);
    }
    case kRemoveStencils:
        return param(kParamRemoveStencil, 0, 0);
    case kCreateRuler:
        return param(kParamCreateRuler, 0, 0);
    case kCreatePreset: {
        CToolBase* tool = nullptr;
        (void)QueryBackbone(ResourceIds::kMsgCurrentTool, self, Word(&tool), 0); // null when unanswered
        if (tool && tool->IsPaintingTool())
            (void)ShowPane(kPaneAddPreset, 0, 0, sender, 0, 1, 0); // always 0
        return kResultOK;
    }
    case kCleanBrush: {
        (void)OnMessage(ResourceIds::kMsgCleanBrushNotice, self, kCleanBrushMode, 0, 1); // always 0
        return Recorded(command, NotifyBackbone(ResourceIds::kMsgColourToTool, self, 0, 0));
    }
    case kCloseApplication:
        if (CHCRApp* app = App())
            app->Quit();
        return kResultOK;
    case kAutoDetectLanguage:
        return App() ? App()->IgnoreCommand() : kResultOK;
    case kToggleCanvasPane:
        return ToggleCanvasPane();
    case kToggleWindowSize: {
        auto* backdrop = dynamic_cast<CHCRBackdrop*>(m_pBackdrop);
        return backdrop ? backdrop->ToggleWindowSize() : kResultOK;
    }
    case kManagePresets:
        // The folder is shown by the desktop's file browser; a failure is told by the preset manager.
        return m_pPresets ? m_pPresets->ShowUserPresetFolder() : kResultOK;
    default:
        return std::nullopt;
    }
}

int32_t CPX3UIManager::ToggleCanvasPane()
{
    // Closing first puts away the pane waiting to be hidden; the painting screen closes its canvas
    // panes and opens again the ones it closed.
    m_canvasUIClosed = !m_canvasUIClosed;
    if (m_canvasUIClosed)
        (void)HidePendingPane(0); // always 0
    (void)OnMessage(ResourceIds::kMsgCanvasPanes, Word(this), m_canvasUIClosed ? 0 : 1, 0, 1); // always 0
    return kResultOK;
}

void CPX3UIManager::ViewChangeBracket(int32_t after)
{
    const PXMsgWord self = Word(this);
    // The notices only bracket the change; their answers do not stop it.
    if (!after) {
        (void)NotifyBackbone(ResourceIds::kMsgViewChange, self, 0, 0);
        (void)OnMessage(ResourceIds::kMsgSizeChangeStarts, self, 0, 0, 1);
    } else {
        (void)OnMessage(ResourceIds::kMsgSizeChangeStarts, self, 1, 0, 1);
        (void)NotifyBackbone(ResourceIds::kMsgViewChange, self, 1, 0);
    }
}

int32_t CPX3UIManager::ResetCanvasPosition()
{
    const PXMsgWord self = Word(this);
    float zoom = 1.0f;
    (void)QueryBackbone(ResourceIds::kMsgZoom, self, Word(&zoom), 0); // 1 when unanswered
    CProjectInfo* info = nullptr;
    const int32_t described = QueryBackbone(ResourceIds::kMsgDocumentInfo, self, Word(&info), 0);
    vCPoint offset { 0, 0 };
    if (described == kResultOK && info) {
        const int32_t width = m_pBackdrop ? m_pBackdrop->GetWidth() : 0;
        const int32_t height = m_pBackdrop ? m_pBackdrop->GetHeight() : 0;
        offset.x = RoundHalfAway(static_cast<float>(width) - static_cast<float>(info->nWidth) * zoom) / 2;
        offset.y = RoundHalfAway(static_cast<float>(height) - static_cast<float>(info->nHeight) * zoom) / 2;
    }
    ViewChangeBracket(0);
    (void)NotifyBackbone(ResourceIds::kMsgViewOrigin, self, Word(&offset), 0); // the view tells a refusal
    ViewChangeBracket(1);
    if (described != kResultOK)
        return described;
    RecordMenuCommand(kResetPosition);
    return kResultOK;
}

int32_t CPX3UIManager::RedoLastFilter(uint32_t command)
{
    const int32_t layer = CurrentLayer();
    if (layer >= 0) {
        struct {
            int64_t layer;
            int32_t selection;
            int32_t filter;
        } record { layer, -1, 0 };
        (void)QueryBackbone(ResourceIds::kMsgSelectionState, Word(this), Word(&record.filter), 0); // 0 unanswered
        if (int32_t r = NotifyBackbone(ResourceIds::kMsgFilterRedo, Word(this), Word(&record), 0)) {
            ReportErrorCode(r);
            return r;
        }
    }
    RecordMenuCommand(command);
    return kResultOK;
}

int32_t CPX3UIManager::AddCurrentColourAsSwatch(uint32_t command, PXMsgWord from)
{
    if (!m_pSwatches) {
        RecordMenuCommand(kAddGlobalSwatch);
        return kResultOK;
    }
    uint32_t colour = 0;
    if (int32_t r = QueryBackbone(ResourceIds::kMsgForegroundColour + 4, Word(this), Word(&colour), 0))
        return r;
    const int32_t list = command == kAddLocalSwatch ? CPX3SwatchManager::kLocal : CPX3SwatchManager::kGlobal;
    int32_t id = -1;
    if (int32_t r = m_pSwatches->AddSwatchTo(list, &colour, nullptr, 1, &id))
        return r;
    int32_t index = -1;
    (void)m_pSwatches->FindSwatch(id, &index); // the swatch was just added: it is found
    (void)OnMessage(ResourceIds::kMsgSwatchIndexAdded, from ? from : Word(this), static_cast<PXMsgWord>(index), 0, 1);
    return kResultOK;
}
