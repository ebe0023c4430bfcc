// The parameter commands: commands that carry their operands (which layer, which tool, what value).
// Most forward the operands to the backbone and then write themselves into a running script recording
// as a typed command event, so that playback can repeat them by name.
#include <ui/managers/CPX3UIManager.h>

#include <app/CHCRApp.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayerBase.h>
#include <canvas/LayerMessages.h>
#include <canvas/LayerUndoHost.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/StencilHooks.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3DialogSetup.h>
#include <ui/managers/CPX3Pane.h>
#include <ui/managers/CPX3PanelStateManager.h>
#include <ui/managers/CScriptRecordHost.h>
#include <ui/managers/CommandText.h>
#include <widgets/CBackdrop.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// Packs an address into a message operand without copying what it points to. Most bodies pass a
// local this way, so the address is good only until the body returns, and a receiver must not keep
// it.
PXMsgWord Word(const void* pointer)
{
    return reinterpret_cast<PXMsgWord>(pointer);
}

// Reads the value whose address the operand carries; a null operand gives zero. T must be the type
// the caller stored, since nothing checks it: the bytes of the float 0.5 read as int32_t would
// give 1056964608.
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
// Of the three panes named here only this one is in the manager's list of creatable panes. The
// other two are in its unavailable list, so ShowPane logs an error and still answers kResultOK.
constexpr int32_t kPaneFloatingColour = 122200;
constexpr int32_t kPanePresetIcon = 128300;

// One call of a parameter command: its operands and the message its row forwards (0 for none).
struct ParamCall {
    uint32_t command;
    uint32_t message;
    // What a and b hold depends on the command: for some the value itself, such as a layer index
    // or a mode, for others the address of a value or record that belongs to the caller. Each body
    // has to read them the way its command's callers fill them.
    PXMsgWord a;
    PXMsgWord b;
    vCCmdTarget* sender;

    // Meaningful only when the first operand is the index itself. LayerPair and LayerFlag get an
    // address in the same word and must take the index from the record instead.
    int32_t Layer() const { return static_cast<int32_t>(a); }
    PXMsgWord From() const { return Word(sender); }
};

} // namespace

// The parameter commands' bodies: each row of the table names a command, the body that runs it and
// the message the body forwards to the backbone, so that the commands that differ only in their message
// share one body.
struct CPX3UIManager::ParamCommands {
    using Body = int32_t (*)(CPX3UIManager& ui, const ParamCall& call);
    // The rows are filled by position, and command and message have the same type, so swapping the
    // two in a row would still compile.
    struct Row {
        uint32_t command;
        Body body;
        uint32_t message;
    };

    static const Row kRows[];
    static const Row* Find(uint32_t command);

    // The layer commands.
    static int32_t TransformLayer(CPX3UIManager& ui, const ParamCall& call)
    {
        // The backbone's answer goes straight back to the caller, and nothing is recorded.
        return ui.NotifyBackbone(call.message, call.From(), call.a, call.b);
    }

    // "Close" opens nothing: it closes the group that holds the layer; "toggle" opens or closes the
    // layer's own group.
    static int32_t LayerGroupOpen(CPX3UIManager& ui, const ParamCall& call)
    {
        LayerGroupState state;
        // Tells the query which layer is meant. The parent and the type tested below are what the
        // query is expected to fill in.
        state.nLeading = call.Layer();
        (void)ui.QueryBackbone(ResourceIds::kMsgLayerGroupState, Word(&ui), Word(&state), 0); // unset stops below
        LayerValueRecord record;
        if (call.command == ResourceIds::kParamCloseSpecificLayerGroup) {
            // A negative parent means that the layer lies in no group, so nothing is sent and
            // nothing is recorded.
            if (state.nParent < 0)
                return kResultOK;
            // The message names the parent group while the recording below names the layer. For
            // layer 5 inside group 3 the backbone is told to close 3 and the script keeps 5, so
            // playback looks the parent up afresh.
            record.nIndex = state.nParent;
            record.value.i = 2;
        } else {
            // Only types 1 and 2 are groups that can be toggled; any other layer ends here,
            // unrecorded.
            if (state.nType != 1 && state.nType != 2)
                return kResultOK;
            record.nIndex = call.Layer();
            // The value 2 closes a group, as in the branch above. A layer of type 2 is therefore a
            // closed group and gets 1 to open it, and one of type 1 gets 2.
            record.value.i = state.nType == 2 ? 1 : 2;
        }
        (void)ui.NotifyBackbone(call.message, Word(&ui), Word(&record), 0); // refusals are told by the stack
        ui.Recording().RecordCommandUInt32(call.command, static_cast<uint32_t>(call.Layer()));
        return kResultOK;
    }

    // The message goes to the manager's own handler instead of the backbone, with the caller named
    // as sender and both operands unchanged.
    static int32_t RevealLayer(CPX3UIManager& ui, const ParamCall& call)
    {
        (void)ui.OnMessage(call.message, call.From(), call.a, call.b, 1); // the manager always answers 0
        ui.Recording().RecordCommandUInt32(call.command, static_cast<uint32_t>(call.Layer()));
        return kResultOK;
    }

    // Delete, clear, merge a group, rasterise: the layer's index goes with the message.
    static int32_t LayerNotice(CPX3UIManager& ui, const ParamCall& call)
    {
        (void)ui.NotifyBackbone(call.message, Word(&ui), call.a, call.b); // the stack tells what it refuses
        // Recorded whatever the backbone answered, so a refused command still enters the script
        // and is tried again at playback.
        ui.Recording().RecordCommandUInt32(call.command, static_cast<uint32_t>(call.Layer()));
        return kResultOK;
    }

    static int32_t ExportLayer(CPX3UIManager& ui, const ParamCall& call)
    {
        const int32_t toChannels = call.command == ResourceIds::kParamExportSpecificLayerToChannels ? 1 : 0;
        // A failure is reported here, and the caller still gets kResultOK. Exports are not written
        // to the recording by this body.
        if (int32_t r = ui.ExportLayerImage(call.Layer(), nullptr, toChannels))
            ReportFailure(r, ui.AppText(ResourceIds::kTextExportFailed));
        return kResultOK;
    }

    // Merge down (onto the layer below) or duplicate (above): a pair of the layer and its neighbour.
    static int32_t LayerWithNeighbour(CPX3UIManager& ui, const ParamCall& call)
    {
        const int32_t layer = call.Layer();
        const bool down = call.command == ResourceIds::kParamMergeSpecificLayerDown;
        // Layer 0 has nothing below it, and merging it would name layer -1 as the target. The
        // command ends before anything is sent or recorded.
        if (down && layer < 1)
            return kResultOK;
        // Merging layer 3 down pairs it with 2, and duplicating it pairs it with 4. Any command
        // other than merge down takes the duplicate path, which matters if another row is given
        // this body.
        LayerPairRecord pair { layer, 0, down ? layer - 1 : layer + 1 };
        (void)ui.NotifyBackbone(call.message, Word(&ui), Word(&pair), 0);
        ui.Recording().RecordCommandUInt32(call.command, static_cast<uint32_t>(layer));
        return kResultOK;
    }

    // Duplicate with an operation, blend modes, move: the caller's pair record goes with the message.
    static int32_t LayerPair(CPX3UIManager& ui, const ParamCall& call)
    {
        // The record is read below to write the script, so a null has to be turned away first,
        // before the backbone hears of it.
        if (!call.a)
            return kResultBadArgument;
        (void)ui.NotifyBackbone(call.message, Word(&ui), call.a, 0);
        // This is the caller's own record, read after the message has gone. Anything a receiver
        // writes into it is therefore what the script gets.
        const auto* record = reinterpret_cast<const LayerPairRecord*>(call.a);
        ui.Recording().RecordCommandLayerTwoOp(
            call.command, static_cast<uint32_t>(record->source), static_cast<uint32_t>(record->target));
        return kResultOK;
    }

    static int32_t SelectLayer(CPX3UIManager& ui, const ParamCall& call)
    {
        // This message carries the address of an index, where the LayerNotice messages carry the
        // index itself. The recording reads the operand again, so a receiver that writes to this
        // copy cannot change what is recorded.
        int32_t index = call.Layer();
        (void)ui.NotifyBackbone(call.message, Word(&ui), Word(&index), 0);
        ui.Recording().RecordCommandUInt32(call.command, static_cast<uint32_t>(call.Layer()));
        return kResultOK;
    }

    static int32_t LayerPrompt(CPX3UIManager& ui, const ParamCall& call)
    {
        // The prompt host's answer is returned as it is, and this body records nothing.
        return ui.ShowLayerPrompt(call.command, call.Layer());
    }

    // Visibility and the locks: the caller's value record goes with the message.
    static int32_t LayerFlag(CPX3UIManager& ui, const ParamCall& call)
    {
        if (!call.a)
            return kResultBadArgument;
        (void)ui.NotifyBackbone(call.message, Word(&ui), call.a, 0);
        // As in LayerPair, the caller's record is read after the message, so the script keeps what
        // the record holds once the backbone has dealt with it.
        const auto* record = reinterpret_cast<const LayerValueRecord*>(call.a);
        ui.Recording().RecordCommandLayerProp(call.command, static_cast<uint32_t>(record->nIndex), record->value.f);
        return kResultOK;
    }

    // The tool, the canvas and the tracing image.
    static int32_t ToolSelect(CPX3UIManager& ui, const ParamCall& call)
    {
        (void)ui.NotifyBackbone(call.message, Word(&ui), call.a, 0); // the backbone tells a refusal
        // Has to follow the message: RecordToolSelect asks the backbone for the current tool and
        // its size, and before the selection it would get those of the previous tool.
        ui.RecordToolSelect(static_cast<int32_t>(call.a));
        return kResultOK;
    }

    // Tool size, zoom, tracing opacity: a float the message carries.
    static int32_t RealValue(CPX3UIManager& ui, const ParamCall& call)
    {
        (void)ui.NotifyBackbone(call.message, Word(&ui), call.a, 0);
        // The message carries the address and the script the number found there. A null operand is
        // recorded as 0.
        ui.Recording().RecordCommandReal(call.command, Pointed<float>(call.a));
        return kResultOK;
    }

    static int32_t ToolPressure(CPX3UIManager& ui, const ParamCall& call)
    {
        const float given = Pointed<float>(call.a);
        // Brings the pressure into the range 0 to 1: 1.4 becomes 1 and -0.2 becomes 0. The order
        // of the arguments matters for a value that is not a number: the comparison in std::min is
        // then false and its first argument, 1, is taken.
        float value = std::min(1.0f, given);
        if (!(value > 0.0f))
            value = 0.0f;
        CToolPropertyValue property { kPressureProperty, value };
        (void)ui.NotifyBackbone(call.message, Word(&ui), Word(&property), 0);
        (void)ui.OnMessage(ResourceIds::kMsgStrokeSettingsAtEnd, Word(&ui), 0, 0, 1); // always answers 0
        // The script keeps the value as given, not the limited one. Playback comes through this
        // body again and limits it in the same way.
        ui.Recording().RecordCommandReal(call.command, given);
        return kResultOK;
    }

    static int32_t SetLanguage(CPX3UIManager& ui, const ParamCall&)
    {
        // The operands are not looked at: the application object is only told to ignore the
        // command, and without one the command succeeds and does nothing.
        return ui.App() ? ui.App()->IgnoreCommand() : kResultOK;
    }

    static int32_t CanvasColour(CPX3UIManager& ui, const ParamCall& call)
    {
        // The whole paper record is fetched, one field is changed and the record is sent back
        // under the same message. Sending a fresh record without the query would put defaults in
        // place of the other settings.
        CCanvasPresetInfo paper;
        constexpr PXMsgWord kCanvas = static_cast<PXMsgWord>(-1);
        (void)ui.QueryBackbone(call.message, Word(&paper), kCanvas, kCanvas); // defaults stay
        paper.nColour = static_cast<uint32_t>(call.a);
        (void)ui.NotifyBackbone(call.message, Word(&paper), kCanvas, kCanvas);
        // RecordCommandPixel takes an address, so the colour needs a variable of its own. It comes
        // from the operand and not from the paper record, which the backbone has just been handed.
        const uint32_t colour = static_cast<uint32_t>(call.a);
        ui.Recording().RecordCommandPixel(call.command, &colour);
        return kResultOK;
    }

    // Lighting and real blending (sent by the manager), automatic tracing (by the caller): a flag.
    static int32_t Flag(CPX3UIManager& ui, const ParamCall& call, PXMsgWord by)
    {
        (void)ui.NotifyBackbone(call.message, by, call.a, 0);
        // The backbone gets the operand as it came, an address, while the script gets the word
        // found there, or 0 for a null operand.
        ui.Recording().RecordCommandFlag(call.command, Pointed<int32_t>(call.a));
        return kResultOK;
    }
    static int32_t ManagerFlag(CPX3UIManager& ui, const ParamCall& call) { return Flag(ui, call, Word(&ui)); }
    static int32_t CallerFlag(CPX3UIManager& ui, const ParamCall& call) { return Flag(ui, call, call.From()); }

    static int32_t TraceVisibility(CPX3UIManager& ui, const ParamCall& call)
    {
        // Any value but zero counts as on and becomes 1. Unlike Flag, which passes the caller's
        // address, this body sends the number itself.
        const int32_t on = Pointed<int32_t>(call.a) != 0 ? 1 : 0;
        (void)ui.NotifyBackbone(call.message, call.From(), static_cast<PXMsgWord>(on), 0);
        ui.Recording().RecordCommandFlag(call.command, on);
        return kResultOK;
    }

    static int32_t TraceScaleMode(CPX3UIManager& ui, const ParamCall& call)
    {
        // The operand is the mode itself, but the mode message takes an address, hence the copy.
        // The notice of the change goes last, so that whoever answers it by asking for the mode
        // does so after the new one was sent.
        uint32_t mode = static_cast<uint32_t>(call.a);
        (void)ui.NotifyBackbone(ResourceIds::kMsgTracingVisible, call.From(), 1, 0); // shows the tracing image
        (void)ui.NotifyBackbone(call.message, call.From(), Word(&mode), 0);
        (void)ui.NotifyBackbone(ResourceIds::kMsgTracingModeChanged, Word(&ui), 0, 0);
        ui.Recording().RecordCommandInt32(call.command, static_cast<int32_t>(mode));
        return kResultOK;
    }

    static int32_t LoadFile(CPX3UIManager& ui, const ParamCall& call)
    {
        // The operand is the address of a file reference, passed on without a check here, null
        // included. The result of the load goes back to the caller.
        return ui.LoadSpecificFile(reinterpret_cast<const vCFRef*>(call.a));
    }

    // Metallic value, stencil removal: the operands go with the message as they came; not recorded.
    static int32_t Forward(CPX3UIManager& ui, const ParamCall& call)
    {
        (void)ui.NotifyBackbone(call.message, Word(&ui), call.a, call.b);
        return kResultOK;
    }

    // The interface.
    static int32_t ClearCanvas(CPX3UIManager& ui, const ParamCall& call)
    {
        // The operand is the address of the flag, and null reads as 0. Without a panel state
        // manager the command succeeds and does nothing.
        return ui.m_managers.panelStates ? ui.m_managers.panelStates->SetClearCanvas(Pointed<int32_t>(call.a), 1)
                                         : kResultOK;
    }

    static int32_t ShowPaneFor(CPX3UIManager& ui, const ParamCall& call)
    {
        // The command decides the pane: the two tests below replace this choice, and any other
        // command given this body would show the precise colour pane.
        int32_t pane = kPanePreciseColour;
        if (call.command == ResourceIds::kParamTriggerFloatingColour)
            pane = kPaneFloatingColour;
        else if (call.command == ResourceIds::kParamGetCustomPresetIcon)
            pane = kPanePresetIcon;
        // The operands are the position, x then y. Toggle is 0, so a pane already shown stays open
        // instead of being hidden. With creation flags of 0, CreatePane does not call SetOwner,
        // and the sender serves only as the owner argument of the create and show calls.
        return ui.Panes().ShowPane(
            pane, static_cast<int32_t>(call.a), static_cast<int32_t>(call.b), call.sender, 0, 1, 0);
    }

    // Panels keep one scale and rotation on this platform: the call changes nothing.
    static int32_t PanelScaleOrRotation(CPX3UIManager& ui, const ParamCall& call)
    {
        const float value = Pointed<float>(call.a);
        if (ui.m_managers.panelStates)
            (void)(call.command == ResourceIds::kParamSetGlobalPanelScale
                    ? ui.m_managers.panelStates->SetGlobalPanelScale(value)
                    : ui.m_managers.panelStates->SetGlobalPanelRotation(value));
        // Recorded even though nothing changes here, and also when there is no panel state
        // manager.
        ui.Recording().RecordCommandReal(call.command, value);
        return kResultOK;
    }

    static int32_t PanelSoloMode(CPX3UIManager& ui, const ParamCall& call)
    {
        if (ui.m_managers.panelStates) {
            // A sender that is missing or is not a pane gives null here, and the call below is
            // still made with it.
            auto* pane = dynamic_cast<CPX3Pane*>(call.sender);
            // Entering or leaving solo mode redraws; its answer is always 0.
            (void)(call.a == 1 ? ui.m_managers.panelStates->BeginSoloMode(pane, 1)
                               : ui.m_managers.panelStates->EndSoloMode(pane, 1));
        }
        // Only the number is kept, not the pane, so at playback the pane again depends on who
        // sends the command. Exactly 1 enters solo mode; every other value leaves it.
        ui.Recording().RecordCommandInt32(call.command, static_cast<int32_t>(call.a));
        return kResultOK;
    }

    static int32_t PickerMode(CPX3UIManager& ui, const ParamCall& call)
    {
        // The mode must be stored before the message goes, because the message carries the address
        // of the stored word. In the other order the receivers would read the previous mode.
        ui.m_options.SetPickerMode(static_cast<uint32_t>(call.a));
        (void)ui.OnMessage(call.message, Word(&ui), Word(ui.m_options.PickerModeWord()), 0, 1); // always 0
        ui.Recording().RecordCommandInt32(call.command, static_cast<int32_t>(call.a));
        return kResultOK;
    }

    static int32_t CustomPickerFromImage(CPX3UIManager& ui, const ParamCall& call)
    {
        (void)ui.OnMessage(call.message, Word(&ui), call.a, call.b, 1); // always 0
        return kResultOK;
    }

    static int32_t SwatchDisplay(CPX3UIManager& ui, const ParamCall& call)
    {
        // The message goes out before the option is stored, the reverse of PickerMode, and carries
        // the address of this copy. A receiver that writes to it changes what is then stored and
        // recorded, but not the caller's word.
        int32_t value = Pointed<int32_t>(call.a);
        (void)ui.OnMessage(call.message, Word(&ui), Word(&value), 0, 1); // always 0
        ui.m_options.SetSwatchNamesShown(value);
        ui.Recording().RecordCommandInt32(call.command, value);
        return kResultOK;
    }

    static int32_t InterfaceTint(CPX3UIManager& ui, const ParamCall& call)
    {
        // Recorded before the message is sent, because the backbone's answer is returned directly.
        // A tint it refuses is therefore still in the script.
        ui.Recording().RecordCommandPixel(call.command, reinterpret_cast<const uint32_t*>(call.a));
        return ui.NotifyBackbone(call.message, Word(&ui), call.a, 0);
    }

    // Precise mode, ink services: a copy of the caller's word goes with the message; not recorded.
    static int32_t Option(CPX3UIManager& ui, const ParamCall& call)
    {
        int32_t value = Pointed<int32_t>(call.a);
        (void)ui.NotifyBackbone(call.message, Word(&ui), Word(&value), 0);
        return kResultOK;
    }

    // Stencils are not kept on this platform: the recording remembers the choice and the place kept for
    // the stencil object hears it, changing nothing.
    static int32_t StencilsVisibility(CPX3UIManager& ui, const ParamCall& call)
    {
        // The operand is the address of the flag; null is recorded as 0.
        ui.Recording().RecordCommandFlag(call.command, Pointed<int32_t>(call.a));
        vCString text;
        ui.GetCommandText(call.command, text);
        return StencilSetVisibilityStub(ui.m_pStencilObject, text, 1);
    }

    static int32_t StringPrompt(CPX3UIManager& ui, const ParamCall& call)
    {
        // The setup is tested before the host, so a null setup answers kResultBadArgument even
        // when there is no host to show it.
        if (!call.a)
            return kResultBadArgument;
        if (!ui.m_prompts.host)
            return kResultNotFound;
        return ui.m_prompts.host->ShowStringPrompt(*reinterpret_cast<const CPX3StringPromptSetup*>(call.a));
    }

    static int32_t YesNo(CPX3UIManager& ui, const ParamCall& call)
    {
        // The same order of tests as in StringPrompt: a null setup is the caller's error, and a
        // missing host is kResultNotFound.
        if (!call.a)
            return kResultBadArgument;
        if (!ui.m_prompts.host)
            return kResultNotFound;
        return ui.m_prompts.host->ShowYesNo(*reinterpret_cast<const CPX3YesNoDialogSetup*>(call.a));
    }
};

// A command gets a body by having a row here. The order of the rows is free, but a command listed
// twice would run only its first row. A message of 0 suits only bodies that never use
// call.message; one that forwards it would send message 0.
const CPX3UIManager::ParamCommands::Row CPX3UIManager::ParamCommands::kRows[] = {
    { ResourceIds::kParamTransformSpecificLayer, TransformLayer, ResourceIds::kMsgLayerStartTransform },
    { ResourceIds::kParamCloseSpecificLayerGroup, LayerGroupOpen, ResourceIds::kMsgLayerGroupOpen },
    { ResourceIds::kParamToggleSpecificLayerGroupOpen, LayerGroupOpen, ResourceIds::kMsgLayerGroupOpen },
    { ResourceIds::kParamRevealSpecificLayer, RevealLayer, ResourceIds::kMsgRevealLayerNotice },
    { ResourceIds::kParamDeleteSpecificLayer, LayerNotice, ResourceIds::kMsgLayerDelete },
    { ResourceIds::kParamClearSpecificLayer, LayerNotice, ResourceIds::kMsgLayerClear },
    { ResourceIds::kParamMergeSpecificGroup, LayerNotice, ResourceIds::kMsgLayerMergeGroup },
    { ResourceIds::kParamRasteriseSpecificLayer, LayerNotice, ResourceIds::kMsgLayerRasterise },
    { ResourceIds::kParamExportSpecificLayerLayer, ExportLayer, 0 },
    { ResourceIds::kParamExportSpecificLayerToChannels, ExportLayer, 0 },
    { ResourceIds::kParamMergeSpecificLayerDown, LayerWithNeighbour, ResourceIds::kMsgLayerMergeDown },
    { ResourceIds::kParamDuplicateSpecificLayer, LayerWithNeighbour, ResourceIds::kMsgLayerDuplicate },
    { ResourceIds::kParamDuplicateLayerWithLayerOp, LayerPair, ResourceIds::kMsgLayerDuplicate },
    { ResourceIds::kParamSetSpecificLayerBlend, LayerPair, ResourceIds::kMsgLayerBlendMode },
    { ResourceIds::kParamSetSpecificLayerBumpBlend, LayerPair, ResourceIds::kMsgLayerBumpBlendMode },
    { ResourceIds::kParamMoveSpecificLayer, LayerPair, ResourceIds::kMsgLayerMove },
    { ResourceIds::kParamSelectSpecificLayer, SelectLayer, ResourceIds::kMsgLayerCurrent },
    { ResourceIds::kParamSetSpecificLayerOpacity, LayerPrompt, 0 },
    { ResourceIds::kParamSetSpecificLayerName, LayerPrompt, 0 },
    { ResourceIds::kParamToggleSpecificLayerVisible, LayerFlag, ResourceIds::kMsgLayerVisibility },
    { ResourceIds::kParamToggleSpecificLayerLocked, LayerFlag, ResourceIds::kMsgLayerLocked },
    { ResourceIds::kParamSetSpecificLayerPaintLocked, LayerFlag, ResourceIds::kMsgLayerPaintLock },
    { ResourceIds::kParamSetSpecificLayerPosLocked, LayerFlag, ResourceIds::kMsgLayerPositionLock },
    { ResourceIds::kParamSetSpecificLayerLockAll, LayerFlag, ResourceIds::kMsgLayerLockAll },
    { ResourceIds::kParamToolSelect, ToolSelect, ResourceIds::kMsgSelectTool },
    { ResourceIds::kParamSetSpecificToolSize, RealValue, ResourceIds::kMsgToolSize },
    { ResourceIds::kParamCanvasSetZoomLevel, RealValue, ResourceIds::kMsgZoom },
    { ResourceIds::kParamSetTraceOpacityValue, RealValue, ResourceIds::kMsgTracingOpacity },
    { ResourceIds::kParamSetSpecificToolPressure, ToolPressure, ResourceIds::kMsgProperty },
    { ResourceIds::kParamSetLanguage, SetLanguage, 0 },
    { ResourceIds::kParamSetCanvasColour, CanvasColour, ResourceIds::kMsgPaperSettings },
    { ResourceIds::kParamSetCanvasLightingState, ManagerFlag, ResourceIds::kMsgLighting },
    { ResourceIds::kParamSetRealBlendState, ManagerFlag, ResourceIds::kMsgRealMixMode },
    { ResourceIds::kParamSetAutoTrace, CallerFlag, ResourceIds::kMsgTracingAuto },
    { ResourceIds::kParamSetTraceVisibility, TraceVisibility, ResourceIds::kMsgTracingVisible },
    { ResourceIds::kParamSetTraceScaleMode, TraceScaleMode, ResourceIds::kMsgTracingMode },
    { ResourceIds::kParamLoadSpecificFile, LoadFile, 0 },
    { ResourceIds::kParamSetMetallicValue, Forward, ResourceIds::kMsgMetallicValue },
    { ResourceIds::kParamSetClearCanvas, ClearCanvas, 0 },
    { ResourceIds::kParamShowPreciseColourPickerForItem, ShowPaneFor, 0 },
    { ResourceIds::kParamTriggerFloatingColour, ShowPaneFor, 0 },
    { ResourceIds::kParamGetCustomPresetIcon, ShowPaneFor, 0 },
    { ResourceIds::kParamSetGlobalPanelScale, PanelScaleOrRotation, 0 },
    { ResourceIds::kParamSetGlobalPanelRotation, PanelScaleOrRotation, 0 },
    { ResourceIds::kParamSetPanelSoloMode, PanelSoloMode, 0 },
    { ResourceIds::kParamColourPickerSetMode, PickerMode, ResourceIds::kMsgPickerModeNotice },
    { ResourceIds::kParamActivateCustomPickerFromImage, CustomPickerFromImage, ResourceIds::kMsgCustomPickerFromImage },
    { ResourceIds::kParamSetSwatchDisplayMode, SwatchDisplay, ResourceIds::kMsgOptionSwatchNames },
    { ResourceIds::kParamStyleSetInterfaceTintWithCol, InterfaceTint, ResourceIds::kMsgInterfaceTint },
    { ResourceIds::kParamSetPreciseMode, Option, ResourceIds::kMsgPreciseMode },
    { ResourceIds::kParamSetInkServices, Option, ResourceIds::kMsgPenSwitchFirst },
    { ResourceIds::kParamSetStencilsVisibility, StencilsVisibility, 0 },
    { ResourceIds::kParamRemoveSpecificStencil, Forward, ResourceIds::kMsgRemoveStencil },
    { ResourceIds::kParamShowStringPrompt, StringPrompt, 0 },
    { ResourceIds::kParamShowYesNoDialog, YesNo, 0 },
};

// Searches the rows from the top and gives the first match, or null for a command that has no row.
// The result points into the static table, so it stays valid and nobody frees it.
const CPX3UIManager::ParamCommands::Row* CPX3UIManager::ParamCommands::Find(uint32_t command)
{
    const auto found = std::find_if(
        std::begin(kRows), std::end(kRows), [command](const Row& row) { return row.command == command; });
    return found == std::end(kRows) ? nullptr : found;
}

// The entry point for commands with operands. It does not check the operands against the command,
// so the caller must pass what that command's body reads. An unknown command also answers
// kResultOK, which the caller cannot tell from success.
int32_t CPX3UIManager::ExecuteParamCommand(uint32_t command, PXMsgWord a, PXMsgWord b, vCCmdTarget* sender)
{
    const ParamCommands::Row* row = ParamCommands::Find(command);
    // Commands without a body on this platform (reference images, stencils from layers, cursor styles,
    // sticker sheets, ...) do nothing.
    if (!row)
        return kResultOK;
    // The row's message travels with the operands, which is what lets one body serve several
    // commands.
    return row->body(*this, ParamCall { command, row->message, a, b, sender });
}

// Writes one or two events: the tool chosen and then, for the listed tools, its size. Each early
// return after the first event leaves the script with the tool alone.
void CPX3UIManager::RecordToolSelect(int32_t tool)
{
    // Without a recorder in the recording state nothing is built and the backbone is not queried.
    if (!m_recording.GetRecorder() || m_recording.GetRecorder()->GetState() != CScriptRecordHost::State::Recording)
        return;
    vCString value = CommandText::ConcatInt(vCString(), tool);
    (void)value.AppendChars(u" (");
    // The tool's id is also the id of its name in the text resources. For tool 4915 the value
    // reads "4915 (", the name, then ")".
    value += AppText(static_cast<uint32_t>(tool));
    (void)value.AppendChars(u")");
    m_recording.GetRecorder()->RecordCommand(GetCommandName(ResourceIds::kParamToolSelect), vCString(u"ToolID"), value);
    // Asks which tool is current instead of relying on the argument. After a refused selection the
    // size recorded is that of the tool still in hand.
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
    // If the tool object cannot be had, the size is recorded as the query gave it, without
    // conversion.
    if (QueryBackbone(ResourceIds::kMsgCurrentTool, Word(this), Word(&currentTool), 0) == kResultOK && currentTool)
        size.value = currentTool->MapSizeOut(size.value);
    // The text is built in a fixed order: the property's id, its name in brackets, a comma and a
    // space, then the number.
    vCString prop = CommandText::FormatColourHexText(size.propertyId);
    (void)prop.AppendChars(u" (");
    prop += AppText(size.propertyId);
    (void)prop.AppendChars(u"), ");
    // Six digits when they read back as the same float, else nine: the played size must be the size.
    char digits[32];
    // The float 0.1 prints as 0.1, reads back equal and stops at six digits. The float nearest one
    // third prints as 0.333333, which reads back as a different float, so it is printed again as
    // 0.333333343. Nine digits are enough for any finite float.
    for (int precision : { 6, 9 }) {
        // The buffer is offered one char short because to_chars writes no terminator, and the line
        // after the error test adds it. Both to_chars and from_chars ignore the locale, so the
        // decimal mark is a point on every machine.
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
    // The digits are plain ASCII, so copying each char into a UTF-16 unit keeps the text intact.
    const std::string ascii(digits);
    (void)prop.AppendChars(std::u16string(ascii.begin(), ascii.end()).c_str());
    m_recording.GetRecorder()->RecordCommand(vCString(u"SetToolProperty"), vCString(u"ToolProp"), prop);
}

// Fills one request for either prompt. The layer and a code go with it, and the code tells an
// opacity prompt from a name prompt. Any command other than the opacity one asks for a name.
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
        // The layer's opacity is a fraction and the prompt shows whole percent: 0.375 gives 37.5
        // and is shown as 38, since std::round takes halves away from zero.
        request.m_sInitial
            = CommandText::ConcatInt(vCString(), static_cast<int32_t>(std::round(record.value.f * 100.0f)));
        request.m_sSuffix = vCString(u"%");
        request.m_bNumberPad = true;
        request.m_nCode = kPromptLayerOpacity;
    } else {
        vCString name;
        LayerValueRecord record;
        record.nIndex = layer;
        // The query answers by writing through this pointer, so the name has to be declared
        // outside the record and live until it is read below.
        record.value.p = &name;
        (void)QueryBackbone(ResourceIds::kMsgLayerName, Word(this), Word(&record), 0); // empty when unanswered
        request.m_sTitle = AppText(ResourceIds::kTextLayerNameTitle);
        // An unnamed layer and an unanswered query look the same here, and both start the prompt
        // with the stock text.
        request.m_sInitial = name.IsEmpty() ? AppText(ResourceIds::kTextUnnamedLayer) : name;
        request.m_nCode = kPromptLayerName;
    }
    // Tested only after the request is filled, so the queries above run even when no host can show
    // the prompt.
    if (!m_prompts.host)
        return kResultNotFound;
    return m_prompts.host->ShowTextInput(request);
}
