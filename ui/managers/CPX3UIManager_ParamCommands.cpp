// The parameter commands: commands that carry their operands (which layer, which tool, what value).
// Most forward the operands to the backbone and then write themselves into a running script recording
// as a typed command event, so that playback can repeat them by name.
#include <ui/managers/CPX3UIManager.h>

#include <app/CHCRApp.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayerBase.h>
#include <canvas/LayerMessages.h>
#include <canvas/LayerUndoSeam.h>
#include <foundation/ResultCode.h>
#include <foundation/StencilHooks.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3DialogSetup.h>
#include <ui/managers/CPX3Pane.h>
#include <ui/managers/CPX3PanelStateManager.h>
#include <ui/managers/CScriptRecordSeam.h>
#include <ui/managers/CommandText.h>
#include <widgets/CBackdrop.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

PXMsgWord Word(const void* pointer)
{
    return reinterpret_cast<PXMsgWord>(pointer);
}

template<typename T> T Pointed(PXMsgWord a)
{
    return a ? *reinterpret_cast<const T*>(a) : T {};
}

// The pressure property that "CID_SetSpecificToolPressure" sets.
constexpr uint32_t kPressureProperty = ResourceIds::kPropSecondSetting;
// The tools whose select command also records their current value of the size property.
constexpr int32_t kToolsRecordingSize[] = { 4915, 4905, 4914, 4917, 4916, 4923 };
// The panes the parameter commands show.
constexpr int32_t kPanePreciseColour = 112181;
constexpr int32_t kPaneFloatingColour = 122200;
constexpr int32_t kPanePresetIcon = 128300;

} // namespace

int32_t CPX3UIManager::ExecuteParamCommand(uint32_t command, PXMsgWord a, PXMsgWord b, vCCmdTarget* sender)
{
    const PXMsgWord self = Word(this);
    const PXMsgWord from = Word(sender);
    const int32_t layer = static_cast<int32_t>(a);
    switch (command) {
    case ResourceIds::kParamTransformSpecificLayer:
        return NotifyBackbone(ResourceIds::kMsgLayerStartTransform, from, a, b);
    case ResourceIds::kParamCloseSpecificLayerGroup:
    case ResourceIds::kParamToggleSpecificLayerGroupOpen: {
        LayerGroupState state;
        state.nLeading = layer;
        (void)QueryBackbone(ResourceIds::kMsgLayerGroupState, self, Word(&state), 0); // unset stops below
        LayerValueRecord record;
        if (command == ResourceIds::kParamCloseSpecificLayerGroup) {
            if (state.nParent < 0)
                return kResultOK;
            record.nIndex = state.nParent;
            record.value.i = 2;
        } else {
            if (state.nType != 1 && state.nType != 2)
                return kResultOK;
            record.nIndex = layer;
            record.value.i = state.nType == 2 ? 1 : 2;
        }
        (void)NotifyBackbone(ResourceIds::kMsgLayerGroupOpen, self, Word(&record), 0); // refusals are told by the stack
        RecordCommandUInt32(command, static_cast<uint32_t>(layer));
        return kResultOK;
    }
    case ResourceIds::kParamRevealSpecificLayer:
        (void)OnMessage(ResourceIds::kMsgRevealLayerNotice, from, a, b, 1); // the manager always answers 0
        RecordCommandUInt32(command, static_cast<uint32_t>(layer));
        return kResultOK;
    case ResourceIds::kParamDeleteSpecificLayer:
    case ResourceIds::kParamClearSpecificLayer:
    case ResourceIds::kParamMergeSpecificGroup:
    case ResourceIds::kParamRasteriseSpecificLayer: {
        uint32_t message = ResourceIds::kMsgLayerDelete;
        if (command == ResourceIds::kParamClearSpecificLayer)
            message = ResourceIds::kMsgLayerClear;
        else if (command == ResourceIds::kParamMergeSpecificGroup)
            message = ResourceIds::kMsgLayerMergeGroup;
        else if (command == ResourceIds::kParamRasteriseSpecificLayer)
            message = ResourceIds::kMsgLayerRasterise;
        (void)NotifyBackbone(message, self, a, b); // the stack tells the painter what it refuses
        RecordCommandUInt32(command, static_cast<uint32_t>(layer));
        return kResultOK;
    }
    case ResourceIds::kParamExportSpecificLayerLayer:
    case ResourceIds::kParamExportSpecificLayerToChannels:
        if (int32_t r
            = ExportLayerImage(layer, nullptr, command == ResourceIds::kParamExportSpecificLayerToChannels ? 1 : 0))
            ReportFailure(r, AppText(ResourceIds::kTextExportFailed));
        return kResultOK;
    case ResourceIds::kParamMergeSpecificLayerDown:
    case ResourceIds::kParamDuplicateSpecificLayer: {
        if (command == ResourceIds::kParamMergeSpecificLayerDown && layer < 1)
            return kResultOK;
        LayerPairRecord pair { layer, 0, command == ResourceIds::kParamMergeSpecificLayerDown ? layer - 1 : layer + 1 };
        (void)NotifyBackbone(command == ResourceIds::kParamMergeSpecificLayerDown ? ResourceIds::kMsgLayerMergeDown
                                                                                  : ResourceIds::kMsgLayerDuplicate,
            self, Word(&pair), 0);
        RecordCommandUInt32(command, static_cast<uint32_t>(layer));
        return kResultOK;
    }
    case ResourceIds::kParamDuplicateLayerWithLayerOp:
    case ResourceIds::kParamSetSpecificLayerBlend:
    case ResourceIds::kParamSetSpecificLayerBumpBlend:
    case ResourceIds::kParamMoveSpecificLayer: {
        uint32_t message = ResourceIds::kMsgLayerDuplicate;
        if (command == ResourceIds::kParamSetSpecificLayerBlend)
            message = ResourceIds::kMsgLayerBlendMode;
        else if (command == ResourceIds::kParamSetSpecificLayerBumpBlend)
            message = ResourceIds::kMsgLayerBumpBlendMode;
        else if (command == ResourceIds::kParamMoveSpecificLayer)
            message = ResourceIds::kMsgLayerMove;
        if (!a)
            return kResultBadArgument;
        (void)NotifyBackbone(message, self, a, 0);
        const auto* record = reinterpret_cast<const LayerPairRecord*>(a);
        RecordCommandLayerTwoOp(command, static_cast<uint32_t>(record->source), static_cast<uint32_t>(record->target));
        return kResultOK;
    }
    case ResourceIds::kParamSelectSpecificLayer: {
        int32_t index = layer;
        (void)NotifyBackbone(ResourceIds::kMsgLayerCurrent, self, Word(&index), 0);
        RecordCommandUInt32(command, static_cast<uint32_t>(layer));
        return kResultOK;
    }
    case ResourceIds::kParamSetSpecificLayerOpacity:
    case ResourceIds::kParamSetSpecificLayerName:
        return ShowLayerPrompt(command, layer);
    case ResourceIds::kParamToggleSpecificLayerVisible:
    case ResourceIds::kParamToggleSpecificLayerLocked:
    case ResourceIds::kParamSetSpecificLayerPaintLocked:
    case ResourceIds::kParamSetSpecificLayerPosLocked:
    case ResourceIds::kParamSetSpecificLayerLockAll: {
        if (!a)
            return kResultBadArgument;
        uint32_t message = ResourceIds::kMsgLayerVisibility;
        if (command == ResourceIds::kParamToggleSpecificLayerLocked)
            message = ResourceIds::kMsgLayerLocked;
        else if (command == ResourceIds::kParamSetSpecificLayerPaintLocked)
            message = ResourceIds::kMsgLayerPaintLock;
        else if (command == ResourceIds::kParamSetSpecificLayerPosLocked)
            message = ResourceIds::kMsgLayerPositionLock;
        else if (command == ResourceIds::kParamSetSpecificLayerLockAll)
            message = ResourceIds::kMsgLayerLockAll;
        (void)NotifyBackbone(message, self, a, 0);
        const auto* record = reinterpret_cast<const LayerValueRecord*>(a);
        RecordCommandLayerProp(command, static_cast<uint32_t>(record->nIndex), record->value.f);
        return kResultOK;
    }
    case ResourceIds::kParamToolSelect:
        (void)NotifyBackbone(ResourceIds::kMsgSelectTool, self, a, 0); // the backbone tells a refusal
        RecordToolSelect(static_cast<int32_t>(a));
        return kResultOK;
    case ResourceIds::kParamSetSpecificToolSize:
    case ResourceIds::kParamCanvasSetZoomLevel:
    case ResourceIds::kParamSetTraceOpacityValue: {
        uint32_t message = ResourceIds::kMsgToolSize;
        if (command == ResourceIds::kParamCanvasSetZoomLevel)
            message = ResourceIds::kMsgZoom;
        else if (command == ResourceIds::kParamSetTraceOpacityValue)
            message = ResourceIds::kMsgTracingOpacity;
        (void)NotifyBackbone(message, self, a, 0);
        RecordCommandReal(command, Pointed<float>(a));
        return kResultOK;
    }
    case ResourceIds::kParamSetSpecificToolPressure: {
        const float given = Pointed<float>(a);
        float value = std::min(1.0f, given);
        if (!(value > 0.0f))
            value = 0.0f;
        CToolPropertyValue property { kPressureProperty, value };
        (void)NotifyBackbone(ResourceIds::kMsgProperty, self, Word(&property), 0);
        (void)OnMessage(ResourceIds::kMsgStrokeSettingsAtEnd, self, 0, 0, 1); // the manager always answers 0
        RecordCommandReal(command, given);
        return kResultOK;
    }
    case ResourceIds::kParamSetLanguage:
        return App() ? App()->IgnoreCommand() : kResultOK;
    case ResourceIds::kParamSetCanvasColour: {
        CCanvasPresetInfo paper;
        constexpr PXMsgWord kCanvas = static_cast<PXMsgWord>(-1);
        (void)QueryBackbone(ResourceIds::kMsgPaperSettings, Word(&paper), kCanvas, kCanvas); // defaults stay
        paper.nColour = static_cast<uint32_t>(a);
        (void)NotifyBackbone(ResourceIds::kMsgPaperSettings, Word(&paper), kCanvas, kCanvas);
        const uint32_t colour = static_cast<uint32_t>(a);
        RecordCommandPixel(command, &colour);
        return kResultOK;
    }
    case ResourceIds::kParamSetCanvasLightingState:
    case ResourceIds::kParamSetRealBlendState:
    case ResourceIds::kParamSetAutoTrace: {
        uint32_t message = ResourceIds::kMsgLighting;
        PXMsgWord by = self;
        if (command == ResourceIds::kParamSetRealBlendState)
            message = ResourceIds::kMsgRealMixMode;
        if (command == ResourceIds::kParamSetAutoTrace) {
            message = ResourceIds::kMsgTracingAuto;
            by = from;
        }
        (void)NotifyBackbone(message, by, a, 0);
        RecordCommandFlag(command, Pointed<int32_t>(a));
        return kResultOK;
    }
    case ResourceIds::kParamSetTraceVisibility: {
        const int32_t on = Pointed<int32_t>(a) != 0 ? 1 : 0;
        (void)NotifyBackbone(ResourceIds::kMsgTracingVisible, from, static_cast<PXMsgWord>(on), 0);
        RecordCommandFlag(command, on);
        return kResultOK;
    }
    case ResourceIds::kParamSetTraceScaleMode: {
        uint32_t mode = static_cast<uint32_t>(a);
        (void)NotifyBackbone(ResourceIds::kMsgTracingVisible, from, 1, 0); // shows the tracing image
        (void)NotifyBackbone(ResourceIds::kMsgTracingMode, from, Word(&mode), 0);
        (void)NotifyBackbone(ResourceIds::kMsgTracingModeChanged, self, 0, 0);
        RecordCommandInt32(command, static_cast<int32_t>(mode));
        return kResultOK;
    }
    case ResourceIds::kParamLoadSpecificFile:
        return LoadSpecificFile(reinterpret_cast<const vCFRef*>(a));
    case ResourceIds::kParamSetMetallicValue:
        (void)NotifyBackbone(ResourceIds::kMsgMetallicValue, self, a, b);
        return kResultOK;
    case ResourceIds::kParamSetClearCanvas:
        return m_pPanelStates ? m_pPanelStates->SetClearCanvas(Pointed<int32_t>(a), 1) : kResultOK;
    case ResourceIds::kParamShowPreciseColourPickerForItem:
    case ResourceIds::kParamTriggerFloatingColour:
    case ResourceIds::kParamGetCustomPresetIcon: {
        int32_t pane = kPanePreciseColour;
        if (command == ResourceIds::kParamTriggerFloatingColour)
            pane = kPaneFloatingColour;
        else if (command == ResourceIds::kParamGetCustomPresetIcon)
            pane = kPanePresetIcon;
        return ShowPane(pane, static_cast<int32_t>(a), static_cast<int32_t>(b), sender, 0, 1, 0);
    }
    case ResourceIds::kParamSetGlobalPanelScale:
    case ResourceIds::kParamSetGlobalPanelRotation:
        // Panels keep one scale and rotation on this platform: the call changes nothing.
        if (m_pPanelStates)
            (void)(command == ResourceIds::kParamSetGlobalPanelScale
                    ? m_pPanelStates->SetGlobalPanelScale(Pointed<float>(a))
                    : m_pPanelStates->SetGlobalPanelRotation(Pointed<float>(a)));
        RecordCommandReal(command, Pointed<float>(a));
        return kResultOK;
    case ResourceIds::kParamSetPanelSoloMode:
        if (m_pPanelStates) {
            auto* pane = dynamic_cast<CPX3Pane*>(sender);
            // Entering or leaving solo mode redraws; its answer is always 0.
            (void)(a == 1 ? m_pPanelStates->BeginSoloMode(pane, 1) : m_pPanelStates->EndSoloMode(pane, 1));
        }
        RecordCommandInt32(command, static_cast<int32_t>(a));
        return kResultOK;
    case ResourceIds::kParamColourPickerSetMode:
        m_pickerMode = static_cast<uint32_t>(a);
        (void)OnMessage(ResourceIds::kMsgPickerModeNotice, self, Word(&m_pickerMode), 0, 1); // always 0
        RecordCommandInt32(command, static_cast<int32_t>(a));
        return kResultOK;
    case ResourceIds::kParamActivateCustomPickerFromImage:
        (void)OnMessage(ResourceIds::kMsgCustomPickerFromImage, self, a, b, 1); // always 0
        return kResultOK;
    case ResourceIds::kParamSetSwatchDisplayMode: {
        int32_t value = Pointed<int32_t>(a);
        (void)OnMessage(ResourceIds::kMsgOptionSwatchNames, self, Word(&value), 0, 1); // always 0
        m_swatchNamesShown = value;
        RecordCommandInt32(command, value);
        return kResultOK;
    }
    case ResourceIds::kParamStyleSetInterfaceTintWithCol: {
        const auto* colour = reinterpret_cast<const uint32_t*>(a);
        RecordCommandPixel(command, colour);
        return NotifyBackbone(ResourceIds::kMsgInterfaceTint, self, a, 0);
    }
    case ResourceIds::kParamSetPreciseMode:
    case ResourceIds::kParamSetInkServices: {
        int32_t value = Pointed<int32_t>(a);
        (void)NotifyBackbone(command == ResourceIds::kParamSetPreciseMode ? ResourceIds::kMsgPreciseMode
                                                                          : ResourceIds::kMsgPenSwitchFirst,
            self, Word(&value), 0);
        return kResultOK;
    }
    case ResourceIds::kParamSetStencilsVisibility: {
        // Stencils are not kept on this platform: the recording remembers the choice and the place kept
        // for the stencil object hears it, changing nothing.
        RecordCommandFlag(command, Pointed<int32_t>(a));
        vCString text;
        GetCommandText(command, text);
        return StencilSetVisibilityStub(m_pStencilObject, text, 1);
    }
    case ResourceIds::kParamRemoveSpecificStencil:
        (void)NotifyBackbone(ResourceIds::kMsgRemoveStencil, self, a, b);
        return kResultOK;
    case ResourceIds::kParamShowStringPrompt:
        if (!a)
            return kResultBadArgument;
        if (!m_pPromptHost)
            return kResultNotFound;
        return m_pPromptHost->ShowStringPrompt(*reinterpret_cast<const CPX3StringPromptSetup*>(a));
    case ResourceIds::kParamShowYesNoDialog:
        if (!a)
            return kResultBadArgument;
        if (!m_pPromptHost)
            return kResultNotFound;
        return m_pPromptHost->ShowYesNo(*reinterpret_cast<const CPX3YesNoDialogSetup*>(a));
    default:
        // Commands without a body on this platform (reference images, stencils from layers, cursor
        // styles, sticker sheets, ...) do nothing.
        return kResultOK;
    }
}

void CPX3UIManager::RecordToolSelect(int32_t tool)
{
    if (!m_pScriptRecorder || m_pScriptRecorder->GetState() != CScriptRecordSeam::State::Recording)
        return;
    vCString value = CommandText::ConcatInt(vCString(), tool);
    (void)value.AppendChars(u" (");
    value += AppText(static_cast<uint32_t>(tool));
    (void)value.AppendChars(u")");
    m_pScriptRecorder->RecordCommand(GetCommandName(ResourceIds::kParamToolSelect), vCString(u"ToolID"), value);
    int32_t current = 0;
    if (QueryBackbone(ResourceIds::kMsgCurrentToolId, Word(this), Word(&current), 0) != kResultOK)
        return;
    if (std::find(std::begin(kToolsRecordingSize), std::end(kToolsRecordingSize), current)
        == std::end(kToolsRecordingSize))
        return;
    CToolPropertyValue size { ResourceIds::kPropSize, 0.0f };
    if (QueryBackbone(ResourceIds::kMsgProperty, Word(this), Word(&size), 0) != kResultOK)
        return;
    // The size on the scale scripts carry sizes in, as every other recorded size: the player converts
    // it back for these tools.
    CToolBase* currentTool = nullptr;
    if (QueryBackbone(ResourceIds::kMsgCurrentTool, Word(this), Word(&currentTool), 0) == kResultOK && currentTool)
        size.value = currentTool->MapSizeOut(size.value);
    vCString prop = CommandText::FormatColourHexText(size.propertyId);
    (void)prop.AppendChars(u" (");
    prop += AppText(size.propertyId);
    (void)prop.AppendChars(u"), ");
    // Six digits when they read back as the same float, else nine: the played size must be the size.
    char digits[32];
    for (int precision : { 6, 9 }) {
        const auto [end, error] = std::to_chars(
            digits, digits + sizeof digits - 1, static_cast<double>(size.value), std::chars_format::general, precision);
        if (error != std::errc())
            return;
        *end = '\0';
        double back = 0;
        const auto read = std::from_chars(digits, end, back);
        if (read.ec == std::errc() && static_cast<float>(back) == size.value)
            break;
    }
    const std::string ascii(digits);
    (void)prop.AppendChars(std::u16string(ascii.begin(), ascii.end()).c_str());
    m_pScriptRecorder->RecordCommand(vCString(u"SetToolProperty"), vCString(u"ToolProp"), prop);
}

int32_t CPX3UIManager::ShowLayerPrompt(uint32_t command, int32_t layer)
{
    CPX3TextInputRequest request;
    request.m_nLayer = layer;
    if (command == ResourceIds::kParamSetSpecificLayerOpacity) {
        LayerValueRecord record;
        record.nIndex = layer;
        record.value.f = 0.0f;
        (void)QueryBackbone(ResourceIds::kMsgLayerOpacity, Word(this), Word(&record), 0); // 0 when unanswered
        request.m_sTitle = AppText(ResourceIds::kTextLayerOpacityTitle);
        request.m_sInitial
            = CommandText::ConcatInt(vCString(), static_cast<int32_t>(std::round(record.value.f * 100.0f)));
        request.m_sSuffix = vCString(u"%");
        request.m_bNumberPad = true;
        request.m_nCode = kPromptLayerOpacity;
    } else {
        vCString name;
        LayerValueRecord record;
        record.nIndex = layer;
        record.value.p = &name;
        (void)QueryBackbone(ResourceIds::kMsgLayerName, Word(this), Word(&record), 0); // empty when unanswered
        request.m_sTitle = AppText(ResourceIds::kTextLayerNameTitle);
        request.m_sInitial = name.IsEmpty() ? AppText(ResourceIds::kTextUnnamedLayer) : name;
        request.m_nCode = kPromptLayerName;
    }
    if (!m_pPromptHost)
        return kResultNotFound;
    return m_pPromptHost->ShowTextInput(request);
}
