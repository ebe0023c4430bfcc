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
#include <ui/managers/CScriptRecordHost.h>
#include <ui/managers/CategoryCommands.h>
#include <ui/managers/CommandTable.h>
#include <widgets/CBackdrop.h>

#include <algorithm>
#include <cmath>

namespace {

// Puts an address into a message word, with nothing copied. Callers pass the addresses of their
// own locals, both for answers to be written into and for values to be read from, so whoever
// receives the word must be finished with it before the call returns.
PXMsgWord Word(const void* pointer)
{
    return reinterpret_cast<PXMsgWord>(pointer);
}

// Gives the second word of a layer number sent as two words: the sign extension of the first.
// Layer 3 travels as (3, 0) and layer -1 as (-1, -1), so a receiver that joins the words still
// sees a negative number.
PXMsgWord SignOf(int32_t value)
{
    return value < 0 ? static_cast<PXMsgWord>(-1) : 0;
}

// Treats every value but zero as on, so 0.5 turns to 0 just as 1 does. The result is exactly 0 or
// 1, whatever the query wrote.
float Flip(float value)
{
    return value == 0.0f ? 1.0f : 0.0f;
}

// The same rule for states kept as integers: 0 gives 1, and 1, 2 or -1 give 0. A bitwise
// complement would not do, since ~1 is -2 and would still count as on.
int32_t Flip(int32_t value)
{
    return value == 0 ? 1 : 0;
}

// The panes the panel toggles show.
struct PaneToggle {
    uint32_t command;
    int32_t pane;
    // Chooses who is handed to ShowPane as the pane's target: this manager when true, the sender
    // of the command when false.
    bool ownedByManager;
};
// Searched by command in ExecuteMenuCommand, so a new panel toggle needs just a row here. The
// order of the rows does not matter as long as no command appears twice; the first match wins.
constexpr PaneToggle kPaneToggles[] = {
    { ResourceIds::kCmdToggleSwatchPanel, 119001, false },
    { ResourceIds::kCmdToggleTracePanel, 118601, false },
    { ResourceIds::kCmdToggleSettingsPanel, 112151, false },
    { ResourceIds::kCmdTogglePresetsPanel, 112160, false },
    { ResourceIds::kCmdToggleRefsPanel, 124200, false },
    { ResourceIds::kCmdToggleToolPicker, 109200, true },
    { ResourceIds::kCmdToggleColourPicker, 122300, true },
};
// Not in the table above because it is no toggle: kCmdCreateNewPreset shows it after checking the
// current tool, and passes 0 where the toggles pass 1.
constexpr int32_t kPaneAddPreset = 128200;

// The layer-property toggles: the query of the state and the parameter command that sets it.
struct LayerToggle {
    uint32_t command;
    // Must accept the address of a LayerValueRecord with nIndex filled in, and answer in value.f.
    uint32_t message;
    // Receives that same record after the value was flipped, so query and setter have to agree on
    // its layout and on value.f as the member in use.
    uint32_t param;
};
// Every row runs through the same query, flip and set steps in ExecuteMenuCommand. A property
// whose state is not a float in the record cannot be added here.
constexpr LayerToggle kLayerToggles[] = {
    { ResourceIds::kCmdToggleLayerVisibility, ResourceIds::kMsgLayerVisibility,
        ResourceIds::kParamToggleSpecificLayerVisible },
    { ResourceIds::kCmdToggleLayerLock, ResourceIds::kMsgLayerLocked, ResourceIds::kParamToggleSpecificLayerLocked },
    { ResourceIds::kCmdTogglePaintLock, ResourceIds::kMsgLayerPaintLock,
        ResourceIds::kParamSetSpecificLayerPaintLocked },
    { ResourceIds::kCmdTogglePositionLock, ResourceIds::kMsgLayerPositionLock,
        ResourceIds::kParamSetSpecificLayerPosLocked },
    { ResourceIds::kCmdToggleLockAll, ResourceIds::kMsgLayerLockAll, ResourceIds::kParamSetSpecificLayerLockAll },
};

// Layer commands whose argument is the target layer.
struct LayerCommand {
    uint32_t command;
    uint32_t param;
};
// The argument comes from TargetLayer, so these act on the popup's layer when there is one. The
// opacity and name rows also send just the layer; no new value goes with them.
constexpr LayerCommand kLayerCommands[] = {
    { ResourceIds::kCmdDeleteLayer, ResourceIds::kParamDeleteSpecificLayer },
    { ResourceIds::kCmdClearLayer, ResourceIds::kParamClearSpecificLayer },
    { ResourceIds::kCmdDuplicateLayer, ResourceIds::kParamDuplicateSpecificLayer },
    { ResourceIds::kCmdExportLayer, ResourceIds::kParamExportSpecificLayerLayer },
    { ResourceIds::kCmdExportLayerToChannels, ResourceIds::kParamExportSpecificLayerToChannels },
    { ResourceIds::kCmdTransformLayer, ResourceIds::kParamTransformSpecificLayer },
    { ResourceIds::kCmdMergeLayerDown, ResourceIds::kParamMergeSpecificLayerDown },
    { ResourceIds::kCmdEditPaperSettings, ResourceIds::kParamLayerPaperSettingsForLayer },
    { ResourceIds::kCmdCloseLayerGroup, ResourceIds::kParamCloseSpecificLayerGroup },
    { ResourceIds::kCmdSetLayerOpacity, ResourceIds::kParamSetSpecificLayerOpacity },
    { ResourceIds::kCmdSetLayerName, ResourceIds::kParamSetSpecificLayerName },
};

// Commands that send one notice without data and are recorded.
struct PlainNotice {
    uint32_t command;
    uint32_t message;
};
// Each row goes out with this manager as the sender and both data words 0. Undo and redo are kept
// out because they name the command's own sender instead. The two zoom rows pass through Recorded
// like the others, but RecordMenuCommand drops them.
constexpr PlainNotice kPlainNotices[] = {
    { ResourceIds::kCmdMergeAllLayers, ResourceIds::kMsgLayerMergeAll },
    { ResourceIds::kCmdCanvasZoomIn, ResourceIds::kMsgZoomIn },
    { ResourceIds::kCmdCanvasZoomOut, ResourceIds::kMsgZoomOut },
    { ResourceIds::kCmdCanvasResetAll, ResourceIds::kMsgFitView },
    { ResourceIds::kCmdDeselectAll, ResourceIds::kMsgDeselectAll },
    { ResourceIds::kCmdSelectAll, ResourceIds::kMsgSelectAll },
    { ResourceIds::kCmdInvertSelection, ResourceIds::kMsgInvertSelection },
    { ResourceIds::kCmdSelectLayerContents, ResourceIds::kMsgSelectLayerContents },
};

// The tracing scale commands' modes, in id order.
constexpr uint32_t kTraceScaleModes[] = { 3, 0, 4, 1, 2 };

// The swatch sort keys of the commands "... By Name, R, B, G, H, L, S" in that order: each sorts by
// the channel it names.
constexpr int32_t kSortKeys[] = { CPX3SwatchManager::kSortName, CPX3SwatchManager::kSortRed,
    CPX3SwatchManager::kSortBlue, CPX3SwatchManager::kSortGreen, CPX3SwatchManager::kSortHue,
    CPX3SwatchManager::kSortLightness, CPX3SwatchManager::kSortSaturation };

// Bounds the size-up commands alone; the size-down commands check just the lower end.
constexpr float kMaxToolSize = 5.0f;
// The backdrop colour that kCmdSetBackgroundColour falls back on when the colour query is not
// answered.
constexpr uint32_t kDefaultBackground = 0xFF535353u;
constexpr int32_t kCleanBrushMode = 4;

// x rounded half away from zero.
int32_t RoundHalfAway(float x)
{
    // std::round ignores the current rounding mode: 2.5 gives 3 and -2.5 gives -3. The rounded
    // value has to fit an int32_t, as the cast is undefined beyond that range.
    return static_cast<int32_t>(std::round(x));
}

} // namespace

// The mode is the distance from the first picker command, so the picker ids must stay consecutive
// and in the order of the modes: the first gives 0, the one after it 1. A command outside the
// range gives -1.
int32_t CPX3UIManager::PickerModeForCommand(uint32_t command)
{
    return command >= ResourceIds::kCmdUseHLSPicker && command <= ResourceIds::kCmdUseTintTonePicker
        ? static_cast<int32_t>(command - ResourceIds::kCmdUseHLSPicker)
        : -1;
}

// Starts from 0, so a query without an answer reads as layer 0 and not as "no layer". A negative
// result can come only from the answer itself, which RedoLastFilter checks for.
int32_t CPX3UIManager::CurrentLayer()
{
    int32_t layer = 0;
    (void)QueryBackbone(ResourceIds::kMsgLayerCurrent, Word(this), Word(&layer), 0); // 0 when unanswered
    return layer;
}

// A layer popup may have been opened on a layer that is not the current one. With popupLayer 3 and
// current layer 5 the command acts on 3. The test is against -1 and not for zero, because 0 is a
// layer of its own.
int32_t CPX3UIManager::TargetLayer()
{
    return m_prompts.popupLayer != -1 ? m_prompts.popupLayer : CurrentLayer();
}

// Writes the command's name into the script, and does so only while a recorder exists and is in
// its Recording state. Zooming in and out is left out of scripts here, in one place, whichever
// path the command took.
void CPX3UIManager::RecordMenuCommand(uint32_t command)
{
    if (command == ResourceIds::kCmdCanvasZoomIn || command == ResourceIds::kCmdCanvasZoomOut)
        return;
    if (m_recording.GetRecorder() && m_recording.GetRecorder()->GetState() == CScriptRecordHost::State::Recording)
        m_recording.GetRecorder()->RecordMenuCommand(GetCommandName(command));
}

// Takes the result of an action that has already run, since the argument is evaluated before the
// call. A failed action is passed on unrecorded, so a script holds just the steps that succeeded.
int32_t CPX3UIManager::Recorded(uint32_t command, int32_t result)
{
    if (result != kResultOK)
        return result;
    RecordMenuCommand(command);
    return kResultOK;
}

// Tries undo and redo, then the tables, then the id ranges, then the group methods, and stops at
// the first that knows the command. Actions sent straight to the backbone are wrapped in Recorded
// where they belong in a script; parameter commands return their own result without being recorded
// here. An id that nobody knows counts as success.
int32_t CPX3UIManager::ExecuteMenuCommand(uint32_t command, vCCmdTarget* sender)
{
    const PXMsgWord self = Word(this);
    // Kept apart from self because some messages name the control that sent the command and others
    // name this manager. It is 0 when there is no sender.
    const PXMsgWord from = Word(sender);
    auto param = [&](uint32_t id, PXMsgWord a, PXMsgWord b) { return ExecuteParamCommand(id, a, b, sender); };
    // For parameter commands that take a layer: sends the number and its sign as the two words, so
    // that a negative layer survives the trip.
    auto layerParam
        = [&](uint32_t id, int32_t layer) { return param(id, static_cast<PXMsgWord>(layer), SignOf(layer)); };

    if (command == ResourceIds::kCmdUndo || command == ResourceIds::kCmdRedo)
        return Recorded(command,
            NotifyBackbone(
                command == ResourceIds::kCmdUndo ? ResourceIds::kMsgUndo : ResourceIds::kMsgRedo, from, 0, 0));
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
        // One record serves both calls. The query fills value.f for the layer in nIndex, the value
        // is flipped in place, and the same address goes to the setter: a locked layer answers 1,
        // and 0 is sent back.
        LayerValueRecord record;
        record.nIndex = TargetLayer();
        // Has to be set before the query, because its result is ignored and an unanswered query
        // leaves the record as it was.
        record.value.f = 0.0f;
        (void)QueryBackbone(toggle.message, self, Word(&record), 0); // unanswered: off, so the toggle sets it
        record.value.f = Flip(record.value.f);
        return param(toggle.param, Word(&record), 0);
    }
    for (const PaneToggle& toggle : kPaneToggles) {
        // The result of ShowPane is dropped, so a panel toggle always reports success.
        if (toggle.command == command) {
            (void)m_panes.ShowPane(toggle.pane, 0, 0, toggle.ownedByManager ? this : sender, 1, 1, 0); // always 0
            return kResultOK;
        }
    }
    // Relies on the tool ids lying together between these two. A tool command added outside the
    // range would fall through to the groups below.
    if (command >= ResourceIds::kCmdOilBrush && command <= ResourceIds::kCmdCloner) {
        // These two are answered with success before the tool lookup, so they leave the selected
        // tool alone.
        if (command == ResourceIds::kCmdRotate || command == ResourceIds::kCmdScale)
            return kResultOK;
        const int32_t tool = ToolTypeFromCommand(command);
        // The negative result is caught before the cast, which would otherwise turn it into a huge
        // tool number.
        return tool < 0 ? kResultBadArgument : param(ResourceIds::kParamToolSelect, static_cast<PXMsgWord>(tool), 0);
    }
    // The range test already rules out the -1 of PickerModeForCommand, so the cast is given a real
    // mode.
    if (command >= ResourceIds::kCmdUseHLSPicker && command <= ResourceIds::kCmdUseTintTonePicker)
        return param(ResourceIds::kParamColourPickerSetMode, static_cast<PXMsgWord>(PickerModeForCommand(command)), 0);
    // The distance from the first id indexes kTraceScaleModes, which has five entries, so the
    // range may not span more than five ids. The first command gives index 0 and mode 3, the
    // second index 1 and mode 0.
    if (command >= ResourceIds::kCmdSetNoTracingScale && command <= ResourceIds::kCmdSetOutsideFitTracingScale)
        return param(
            ResourceIds::kParamSetTraceScaleMode, kTraceScaleModes[command - ResourceIds::kCmdSetNoTracingScale], 0);
    if ((command >= ResourceIds::kCmdSortGlobalByName && command <= ResourceIds::kCmdSortGlobalByS)
        || (command >= ResourceIds::kCmdSortLocalByName && command <= ResourceIds::kCmdSortLocalByS)) {
        if (!m_managers.swatches)
            return kResultOK;
        // One comparison tells the lists apart, which holds only while the global sort ids lie
        // below the local ones.
        const bool local = command >= ResourceIds::kCmdSortLocalByName;
        // Both ranges use the same order of keys, so the offset is taken from the start of the
        // command's own range. The third command of either range has offset 2 and sorts by
        // kSortBlue.
        const int32_t key
            = kSortKeys[command - (local ? ResourceIds::kCmdSortLocalByName : ResourceIds::kCmdSortGlobalByName)];
        return m_managers.swatches->SortSwatches(
            key, 1, local ? CPX3SwatchManager::kLocal : CPX3SwatchManager::kGlobal, 1);
    }
    // The ids between these two go to the swatch manager unchanged, and it tells them apart
    // itself. Without a swatch manager the command does nothing and succeeds.
    if (command >= ResourceIds::kCmdImportSwatchFromCollection
        && command <= ResourceIds::kCmdAddLocalSwatchFromCollection)
        return m_managers.swatches ? m_managers.swatches->CollectionCommand(command, nullptr) : kResultOK;

    // Each group answers nullopt for a command that is not its own, and the next one is asked. As
    // a command belongs to a single group, the order here does not change the outcome.
    for (auto group : { &CPX3UIManager::ExecuteFileAndLayerCommand, &CPX3UIManager::ExecuteToolAndViewCommand,
             &CPX3UIManager::ExecutePresetAndEditCommand, &CPX3UIManager::ExecuteSwatchCommand,
             &CPX3UIManager::ExecuteTracingAndAppCommand }) {
        // Tests whether there is an answer, not what it is: an error code ends the search just as
        // kResultOK does, and reaches the caller unchanged.
        if (std::optional<int32_t> done = (this->*group)(command, sender))
            return *done;
    }
    // Category heads, separators, commands without a body on this platform (reference images,
    // stencils from disk, help pages, cursor styles, content folders, ...) and ids without a row
    // do nothing.
    return kResultOK;
}

// The script, file and layer commands. Nothing for a command of another group.
std::optional<int32_t> CPX3UIManager::ExecuteFileAndLayerCommand(uint32_t command, vCCmdTarget* sender)
{
    const PXMsgWord self = Word(this);
    auto param = [&](uint32_t id, PXMsgWord a, PXMsgWord b) { return ExecuteParamCommand(id, a, b, sender); };
    auto layerParam
        = [&](uint32_t id, int32_t layer) { return param(id, static_cast<PXMsgWord>(layer), SignOf(layer)); };
    switch (command) {
    case ResourceIds::kCmdRecordScript:
        // Without a script recorder there is nothing to record into.
        return m_recording.GetRecorder() ? m_recording.GetRecorder()->StartRecording() : kResultUnavailable;
    case ResourceIds::kCmdLoadScript:
        // Scripts play only where the program hands over a player (the window).
        return m_scripts.player ? m_scripts.player->LoadScript() : kResultBadFormat;
    case ResourceIds::kCmdStopScript:
        return StopScript();
    // Both words are 0, so no file is named to the load command.
    case ResourceIds::kCmdFileOpen:
        return param(ResourceIds::kParamLoadSpecificFile, 0, 0);
    case ResourceIds::kCmdFileSave:
    case ResourceIds::kCmdFileSaveAs:
        // The painter's saves write in a document job: the window goes on during a long save.
        return SavePainting(command == ResourceIds::kCmdFileSaveAs ? 1 : 0, nullptr, {}, DocumentWork::AsJob);
    case ResourceIds::kCmdFileImport:
        return ImportFile(0, nullptr);
    case ResourceIds::kCmdFileExport:
        return ExportImageFile();
    // Printing and its preferences share one message; the first data word tells them apart, 0 for
    // printing and 1 for the preferences.
    case ResourceIds::kCmdFilePrint:
    case ResourceIds::kCmdFilePrintPreferences:
        return NotifyBackbone(ResourceIds::kMsgPrint, self, command == ResourceIds::kCmdFilePrint ? 0 : 1, 0);
    case ResourceIds::kCmdClearRecentFileList:
        return NotifyBackbone(ResourceIds::kMsgRecentClear, self, 0, 0);
    case ResourceIds::kCmdAddNewLayer:
        return Recorded(command,
            NotifyBackbone(ResourceIds::kMsgLayerAdd, self, static_cast<PXMsgWord>(-1), static_cast<PXMsgWord>(-1)));
    // Uses the same message as a new layer, but with the words (2, 0) in place of (-1, -1).
    case ResourceIds::kCmdAddLayerGroup:
        return Recorded(command, NotifyBackbone(ResourceIds::kMsgLayerAdd, self, 2, 0));
    // Shares its parameter command with kCmdTransformLayer. Here -1 stands where that one sends a
    // layer number, with the matching sign in the second word.
    case ResourceIds::kCmdTransformAllLayers:
        return param(ResourceIds::kParamTransformSpecificLayer, static_cast<PXMsgWord>(-1), static_cast<PXMsgWord>(-1));
    // Asks for the current layer directly, so the layer of an open popup has no influence here.
    case ResourceIds::kCmdRevealCurrentLayer:
        return layerParam(ResourceIds::kParamRevealSpecificLayer, CurrentLayer());
    // Counts from the target layer: with a popup on layer 3 the next layer is 4, even if the
    // current layer is 7.
    case ResourceIds::kCmdSelectNextLayer:
        return layerParam(ResourceIds::kParamSelectSpecificLayer, TargetLayer() + 1);
    case ResourceIds::kCmdSelectPreviousLayer:
        return layerParam(ResourceIds::kParamSelectSpecificLayer, TargetLayer() - 1);
    default:
        return std::nullopt;
    }
}

// The tool reset, tool size and pressure, view reset and lighting commands. Nothing for a command of another group.
std::optional<int32_t> CPX3UIManager::ExecuteToolAndViewCommand(uint32_t command, vCCmdTarget* sender)
{
    const PXMsgWord self = Word(this);
    auto param = [&](uint32_t id, PXMsgWord a, PXMsgWord b) { return ExecuteParamCommand(id, a, b, sender); };
    switch (command) {
    // Two notices make up one reset. The second goes out only if the first succeeded, and the
    // command is recorded once, after both have.
    case ResourceIds::kCmdResetCurrentTool: {
        const int32_t r = NotifyBackbone(ResourceIds::kMsgResetToolDefaults, self, 0, 0);
        if (r)
            return r;
        return Recorded(command, NotifyBackbone(ResourceIds::kMsgStrokeSettingsAtEnd, self, 0, 0));
    }
    case ResourceIds::kCmdToolSizeUp1:
    case ResourceIds::kCmdToolSizeUp10:
    case ResourceIds::kCmdToolSizeDown1:
    case ResourceIds::kCmdToolSizeDown10: {
        float size = 0.0f;
        (void)QueryBackbone(ResourceIds::kMsgToolSize, self, Word(&size), 0); // 0 when unanswered
        // The names count in hundredths: "1" is a step of 0.01 and "10" a step of 0.1.
        const float step
            = (command == ResourceIds::kCmdToolSizeUp1 || command == ResourceIds::kCmdToolSizeDown1) ? 0.01f : 0.1f;
        if (command == ResourceIds::kCmdToolSizeUp1 || command == ResourceIds::kCmdToolSizeUp10) {
            // Stops at the maximum: 4.95 with a step of 0.1 gives 5 and not 5.05.
            size = std::min(kMaxToolSize, size + step);
        } else {
            size -= step;
            // Written as "not greater than zero" so that a NaN ends up as 0 too, which size < 0
            // would let through. A size of 0.05 less 0.1 also becomes 0.
            if (!(size > 0.0f))
                size = 0.0f;
        }
        return param(ResourceIds::kParamSetSpecificToolSize, Word(&size), 0);
    }
    case ResourceIds::kCmdToolPressureUp1:
    case ResourceIds::kCmdToolPressureUp10:
    case ResourceIds::kCmdToolPressureDown1:
    case ResourceIds::kCmdToolPressureDown10: {
        // The first member names the property asked for and has to be set before the query; the
        // answer arrives in value, which starts at 0.
        CToolPropertyValue pressure { ResourceIds::kPropSecondSetting, 0.0f };
        (void)QueryBackbone(ResourceIds::kMsgProperty, self, Word(&pressure), 0); // 0 when unanswered
        float step = (command == ResourceIds::kCmdToolPressureUp1 || command == ResourceIds::kCmdToolPressureDown1)
            ? 0.01f
            : 0.1f;
        if (command == ResourceIds::kCmdToolPressureDown1 || command == ResourceIds::kCmdToolPressureDown10)
            step = -step;
        // Keeps the pressure within 0 to 1 for both directions, since a step down is just a
        // negative step: 0.95 plus 0.1 gives 1, and 0.05 less 0.1 gives 0.
        float value = std::min(1.0f, pressure.value + step);
        if (!(value > 0.0f))
            value = 0.0f;
        return param(ResourceIds::kParamSetSpecificToolPressure, Word(&value), 0);
    }
    case ResourceIds::kCmdCanvasResetScale: {
        float zoom = 1.0f;
        ViewChangeBracket(0);
        // The result is held back until the closing bracket has been sent. Returning at once on
        // failure would leave the view change open for its listeners.
        const int32_t r = param(ResourceIds::kParamCanvasSetZoomLevel, Word(&zoom), 0);
        ViewChangeBracket(1);
        return r;
    }
    // Goes to the backbone directly and not through a parameter command, so it records itself,
    // after the bracket is closed and only if the rotation was accepted.
    case ResourceIds::kCmdCanvasResetRotation: {
        float angle = 0.0f;
        ViewChangeBracket(0);
        const int32_t r = NotifyBackbone(ResourceIds::kMsgRotation, self, Word(&angle), 0);
        ViewChangeBracket(1);
        return Recorded(command, r);
    }
    case ResourceIds::kCmdCanvasResetPosition:
        return ResetCanvasPosition();
    case ResourceIds::kCmdCanvasToggleLighting: {
        int32_t state = 0;
        (void)QueryBackbone(ResourceIds::kMsgLighting, self, Word(&state), 0); // unanswered: off
        state = Flip(state);
        return param(ResourceIds::kParamSetCanvasLightingState, Word(&state), 0);
    }
    default:
        return std::nullopt;
    }
}

// The category and preset, background, edit, panel, picker and blending commands. Nothing for a command of another
// group.
std::optional<int32_t> CPX3UIManager::ExecutePresetAndEditCommand(uint32_t command, vCCmdTarget* sender)
{
    const PXMsgWord self = Word(this);
    auto param = [&](uint32_t id, PXMsgWord a, PXMsgWord b) { return ExecuteParamCommand(id, a, b, sender); };
    if (IsCategoryCommand(command)) {
        (void)AddCategory(command, 0, vCString()); // failures are told where they happen
        return kResultOK;
    }
    switch (command) {
    case ResourceIds::kCmdAddCanvasPreset:
        return param(ResourceIds::kParamAddCanvasPresetForCategory, 0, 0);
    case ResourceIds::kCmdSetBackgroundColour: {
        // The default is filled in first and the query writes over it, so an unanswered query
        // still gives a defined colour.
        uint32_t colour = kDefaultBackground;
        (void)QueryBackbone(ResourceIds::kMsgForegroundColour + 4, self, Word(&colour), 0); // default stays
        if (m_pBackdrop) {
            m_pBackdrop->SetFillColour(colour);
            (void)m_pBackdrop->InvalidateFrame(1); // a failed redraw leaves a stale area the next draw repaints
        }
        return kResultOK;
    }
    case ResourceIds::kCmdCut:
    case ResourceIds::kCmdCopy: {
        // Cut and copy work on the current layer, not on the one a popup was opened for.
        const int32_t layer = CurrentLayer();
        return Recorded(command,
            NotifyBackbone(
                command == ResourceIds::kCmdCut ? ResourceIds::kMsgLayerRefused2b : ResourceIds::kMsgLayerRefused2a,
                self, static_cast<PXMsgWord>(layer), SignOf(layer)));
    }
    // Paste and crop name no sender at all: the word is 0, neither this manager nor the control.
    case ResourceIds::kCmdPaste:
        return Recorded(command, NotifyBackbone(ResourceIds::kMsgLayerRefused5, 0, 0, 0));
    case ResourceIds::kCmdCropToSelection:
        return Recorded(command, NotifyBackbone(ResourceIds::kMsgCropToSelection, 0, 0, 0));
    case ResourceIds::kCmdRedoLastFilter:
        return RedoLastFilter(command);
    case ResourceIds::kCmdToggleClearCanvasMode: {
        // The new state is the opposite of the present "hide all" state. Without a panel state
        // manager there is nothing to ask, and the mode is turned on.
        int32_t on = m_managers.panelStates ? Flip(m_managers.panelStates->GetHideAll()) : 1;
        (void)ExecuteCommand(ResourceIds::kParamSetClearCanvas, Word(&on), 0, nullptr, 0); // reported by the dispatcher
        return kResultOK;
    }
    case ResourceIds::kCmdResetGlobalPanelScale:
    case ResourceIds::kCmdResetGlobalPanelRotation: {
        // The neutral value of each: a factor of 1 for the scale, an angle of 0 for the rotation.
        float value = command == ResourceIds::kCmdResetGlobalPanelScale ? 1.0f : 0.0f;
        return param(command == ResourceIds::kCmdResetGlobalPanelScale ? ResourceIds::kParamSetGlobalPanelScale
                                                                       : ResourceIds::kParamSetGlobalPanelRotation,
            Word(&value), 0);
    }
    case ResourceIds::kCmdLoadCustomColourPicker:
        return LoadCustomPicker(nullptr);
    case ResourceIds::kCmdToggleRealBlending: {
        int32_t state = 0;
        (void)QueryBackbone(ResourceIds::kMsgRealMixMode, self, Word(&state), 0); // unanswered: off
        state = Flip(state);
        return param(ResourceIds::kParamSetRealBlendState, Word(&state), 0);
    }
    default:
        return std::nullopt;
    }
}

// The swatch commands. Nothing for a command of another group.
std::optional<int32_t> CPX3UIManager::ExecuteSwatchCommand(uint32_t command, vCCmdTarget* sender)
{
    const PXMsgWord self = Word(this);
    const PXMsgWord from = Word(sender);
    switch (command) {
    case ResourceIds::kCmdAddCurrentColourAsGlobalSwatch:
    case ResourceIds::kCmdAddCurrentColourAsLocalSwatch:
        return AddCurrentColourAsSwatch(command, from);
    case ResourceIds::kCmdImportGlobalSwatches:
    case ResourceIds::kCmdImportLocalSwatches:
    case ResourceIds::kCmdAppendGlobalSwatches:
    case ResourceIds::kCmdAppendLocalSwatches:
        if (m_managers.swatches) {
            // Four commands reduce to two flags, list and replace. Appending to the local list,
            // for example, calls ImportSwatches with 1 for the list and 0 for replace.
            const bool local
                = command == ResourceIds::kCmdImportLocalSwatches || command == ResourceIds::kCmdAppendLocalSwatches;
            const bool replace
                = command == ResourceIds::kCmdImportGlobalSwatches || command == ResourceIds::kCmdImportLocalSwatches;
            // Failures are told to the painter by the swatch manager.
            (void)m_managers.swatches->ImportSwatches(local ? 1 : 0, nullptr, replace ? 1 : 0);
        }
        return kResultOK;
    case ResourceIds::kCmdExportGlobalSwatches:
    case ResourceIds::kCmdExportLocalSwatches:
    case ResourceIds::kCmdAddGlobalSwatchesToCollection:
    case ResourceIds::kCmdAddLocalSwatchesToCollection: {
        const int32_t list = (command == ResourceIds::kCmdExportLocalSwatches
                                 || command == ResourceIds::kCmdAddLocalSwatchesToCollection)
            ? 1
            : 0;
        // A missing manager or an empty list ends the command quietly with success, so neither an
        // export nor a collection is started with no swatches.
        if (!m_managers.swatches || m_managers.swatches->GetSwatchCount(list) < 1)
            return kResultOK;
        if (command == ResourceIds::kCmdExportGlobalSwatches || command == ResourceIds::kCmdExportLocalSwatches)
            return m_managers.swatches->ExportSwatches(list, nullptr);
        return m_managers.swatches->AddSwatchesToCollection(list);
    }
    case ResourceIds::kCmdClearGlobalSwatches:
    case ResourceIds::kCmdClearLocalSwatches:
        if (m_managers.swatches)
            (void)m_managers.swatches->RemoveSwatches(
                -1, command == ResourceIds::kCmdClearLocalSwatches ? 1 : 0, 1); // always 0
        return kResultOK;
    case ResourceIds::kCmdShowSwatchesWithNames:
    case ResourceIds::kCmdShowSwatchesWithoutNames: {
        // The present state is asked of this manager's own OnMessage and not of the backbone. It
        // matters just for "With Names": chosen twice in a row, it shows the names and then hides
        // them again.
        int32_t shown = 0;
        (void)OnMessage(ResourceIds::kMsgOptionSwatchNames, self, Word(&shown), 0, 0); // always 0
        // "With Names" turns the names over; "Without Names" turns them off.
        shown = command == ResourceIds::kCmdShowSwatchesWithNames ? Flip(shown) : 0;
        return ExecuteParamCommand(ResourceIds::kParamSetSwatchDisplayMode, Word(&shown), 0, nullptr);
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
    case ResourceIds::kCmdToggleAutoTrace:
    case ResourceIds::kCmdToggleTraceVisibility: {
        int32_t state = 0;
        // Unlike the layer and lighting toggles, these do not assume "off" when the query fails:
        // its code is returned and nothing is set.
        if (int32_t r = QueryBackbone(command == ResourceIds::kCmdToggleAutoTrace ? ResourceIds::kMsgTracingAuto
                                                                                  : ResourceIds::kMsgTracingVisible,
                self, Word(&state), 0))
            return r;
        state = Flip(state);
        return param(command == ResourceIds::kCmdToggleAutoTrace ? ResourceIds::kParamSetAutoTrace
                                                                 : ResourceIds::kParamSetTraceVisibility,
            Word(&state), 0);
    }
    case ResourceIds::kCmdLoadTracingImage:
        return LoadTraceImageFromStream(nullptr);
    case ResourceIds::kCmdClearTracingImage:
        return Recorded(command, NotifyBackbone(ResourceIds::kMsgNoTracing, from, 0, 0));
    case ResourceIds::kCmdConvertTracingImageToPaint: {
        // The tracing image is converted into the current layer; a popup's layer is not
        // considered.
        const int32_t layer = CurrentLayer();
        return Recorded(command,
            NotifyBackbone(ResourceIds::kMsgConvertTracing, from, static_cast<PXMsgWord>(layer), SignOf(layer)));
    }
    // Sets the scale to 0.5 and then the offset to (0, 0). If the scale is refused the offset
    // stays untouched, and the command is recorded only when both were accepted.
    case ResourceIds::kCmdResetTracingScale: {
        float scale = 0.5f;
        int32_t r = NotifyBackbone(ResourceIds::kMsgTracingScale, self, Word(&scale), 0);
        if (r)
            return r;
        vCPoint offset { 0, 0 };
        return Recorded(command, NotifyBackbone(ResourceIds::kMsgTracingOffset, self, Word(&offset), 0));
    }
    case ResourceIds::kCmdHideAllStencils:
    case ResourceIds::kCmdShowAllStencils: {
        // Kept in a variable because the parameter command receives the address of the state, not
        // the state itself.
        int32_t visible = command == ResourceIds::kCmdShowAllStencils ? 1 : 0;
        return param(ResourceIds::kParamSetStencilsVisibility, Word(&visible), 0);
    }
    case ResourceIds::kCmdRemoveAllStencils:
        return param(ResourceIds::kParamRemoveSpecificStencil, 0, 0);
    case ResourceIds::kCmdCreateRuler:
        return param(ResourceIds::kParamCreateRulerAtPoint, 0, 0);
    case ResourceIds::kCmdCreateNewPreset: {
        CToolBase* tool = nullptr;
        (void)QueryBackbone(ResourceIds::kMsgCurrentTool, self, Word(&tool), 0); // null when unanswered
        // Without a tool, or with one that does not paint, the pane stays away and the command
        // still succeeds.
        if (tool && tool->IsPaintingTool())
            (void)m_panes.ShowPane(kPaneAddPreset, 0, 0, sender, 0, 1, 0); // always 0
        return kResultOK;
    }
    // The cleaning notice goes out before the colour is sent to the tool. The second call alone
    // decides the result and whether the command is recorded.
    case ResourceIds::kCmdCleanBrush: {
        (void)OnMessage(ResourceIds::kMsgCleanBrushNotice, self, kCleanBrushMode, 0, 1); // always 0
        return Recorded(command, NotifyBackbone(ResourceIds::kMsgColourToTool, self, 0, 0));
    }
    case ResourceIds::kCmdCloseApplication:
        if (CHCRApp* app = App())
            app->Quit();
        return kResultOK;
    case ResourceIds::kCmdAutoDetectLanguage:
        return App() ? App()->IgnoreCommand() : kResultOK;
    case ResourceIds::kCmdToggleCanvasPane:
        return ToggleCanvasPane();
    case ResourceIds::kCmdToggleWindowSize: {
        // The cast gives null both when there is no backdrop and when it is of another class; in
        // either case the command does nothing and succeeds.
        auto* backdrop = dynamic_cast<CHCRBackdrop*>(m_pBackdrop);
        return backdrop ? backdrop->ToggleWindowSize() : kResultOK;
    }
    case ResourceIds::kCmdManagePresets:
        // The folder is shown by the desktop's file browser; a failure is told by the preset manager.
        return m_managers.presets ? m_managers.presets->ShowUserPresetFolder() : kResultOK;
    default:
        return std::nullopt;
    }
}

// Flips the closed state kept by the pane manager and then tells the painting screen. The message
// carries the opposite of that state: 0 when the panes are now closed, 1 when they are open.
int32_t CPX3UIManager::ToggleCanvasPane()
{
    // Closing first puts away the pane waiting to be hidden; the painting screen closes its canvas
    // panes and opens again the ones it closed.
    const bool closed = m_panes.ToggleCanvasPanesClosed();
    if (closed)
        (void)m_panes.HidePendingPane(0); // always 0
    (void)OnMessage(ResourceIds::kMsgCanvasPanes, Word(this), closed ? 0 : 1, 0, 1); // always 0
    return kResultOK;
}

// Call with 0 before a view change and with 1 after it, on failure too. The notices are nested:
// the view change opens first and closes last, with the size change inside it. The closing size
// notice uses the same message id as the opening one, told apart by its word of 1.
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

// Centres the canvas in the backdrop at the present zoom. If the document cannot be described, the
// view still goes to (0, 0) inside a complete bracket; the query's error is returned afterwards
// and nothing is recorded.
int32_t CPX3UIManager::ResetCanvasPosition()
{
    const PXMsgWord self = Word(this);
    float zoom = 1.0f;
    (void)QueryBackbone(ResourceIds::kMsgZoom, self, Word(&zoom), 0); // 1 when unanswered
    // The query writes a pointer to the document's description here. It is only read and is not
    // released by this method.
    CProjectInfo* info = nullptr;
    const int32_t described = QueryBackbone(ResourceIds::kMsgDocumentInfo, self, Word(&info), 0);
    vCPoint offset { 0, 0 };
    if (described == kResultOK && info) {
        const int32_t width = m_pBackdrop ? m_pBackdrop->GetWidth() : 0;
        const int32_t height = m_pBackdrop ? m_pBackdrop->GetHeight() : 0;
        // Half the space left over on each side: a backdrop 1000 wide and a canvas of 800 at zoom
        // 0.5 leave 600, so x is 300. A canvas larger than the backdrop gives a negative offset.
        // The division is on integers and drops the half towards zero, so 601 gives 300 and -601
        // gives -300.
        offset.x = RoundHalfAway(static_cast<float>(width) - static_cast<float>(info->nWidth) * zoom) / 2;
        offset.y = RoundHalfAway(static_cast<float>(height) - static_cast<float>(info->nHeight) * zoom) / 2;
    }
    ViewChangeBracket(0);
    (void)NotifyBackbone(ResourceIds::kMsgViewOrigin, self, Word(&offset), 0); // the view tells a refusal
    ViewChangeBracket(1);
    if (described != kResultOK)
        return described;
    RecordMenuCommand(ResourceIds::kCmdCanvasResetPosition);
    return kResultOK;
}

// Sends the redo notice only for a layer number of 0 or more. With a negative one nothing is sent,
// yet the command is recorded and succeeds.
int32_t CPX3UIManager::RedoLastFilter(uint32_t command)
{
    const int32_t layer = CurrentLayer();
    if (layer >= 0) {
        // Passed by address as a plain block, so the order and widths of the members are part of
        // the message: the layer in 64 bits, then two 32-bit values.
        struct {
            int64_t layer;
            int32_t selection;
            int32_t filter;
        } record { layer, -1, 0 };
        (void)QueryBackbone(ResourceIds::kMsgSelectionState, Word(this), Word(&record.filter), 0); // 0 unanswered
        if (int32_t r = NotifyBackbone(ResourceIds::kMsgFilterRedo, Word(this), Word(&record), 0)) {
            // The failure is reported here as well as returned, and the return skips the recording
            // below.
            ReportErrorCode(r);
            return r;
        }
    }
    RecordMenuCommand(command);
    return kResultOK;
}

// Reads the current colour, adds it to the chosen list and announces the new entry. Each of the
// first two steps ends the command with its own code if it fails, so the announcement follows a
// real addition.
int32_t CPX3UIManager::AddCurrentColourAsSwatch(uint32_t command, PXMsgWord from)
{
    if (!m_managers.swatches) {
        RecordMenuCommand(ResourceIds::kCmdAddCurrentColourAsGlobalSwatch);
        return kResultOK;
    }
    uint32_t colour = 0;
    // Leaving here keeps the starting value 0 from being added as if it were the painter's colour.
    if (int32_t r = QueryBackbone(ResourceIds::kMsgForegroundColour + 4, Word(this), Word(&colour), 0))
        return r;
    const int32_t list = command == ResourceIds::kCmdAddCurrentColourAsLocalSwatch ? CPX3SwatchManager::kLocal
                                                                                   : CPX3SwatchManager::kGlobal;
    int32_t id = -1;
    if (int32_t r = m_managers.swatches->AddSwatchTo(list, &colour, nullptr, 1, &id))
        return r;
    // Adding returns an id, but the notice speaks of a position in the list, so the id is looked
    // up first. The notice names this manager when the command had no sender.
    int32_t index = -1;
    (void)m_managers.swatches->FindSwatch(id, &index); // the swatch was just added: it is found
    (void)OnMessage(ResourceIds::kMsgSwatchIndexAdded, from ? from : Word(this), static_cast<PXMsgWord>(index), 0, 1);
    return kResultOK;
}
