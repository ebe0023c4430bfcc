// The interface manager's one entry point for commands: the command-start notice, the routing by id
// range to the three executors, the report of a failure, and the lookups over the command table.
#include <ui/managers/CPX3UIManager.h>

#include <app/CHCRApp.h>
#include <backbone/CHCRBackbone.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CScriptRecordHost.h>
#include <ui/managers/CommandTable.h>

#include <array>

namespace {

// The commands that only change the view: they run without the command-start notice, in the order
// they are searched. Two ranges of the tool-property id space (view settings without a table row) are
// among them.
constexpr uint32_t kViewOnlyCommands[] = {
    ResourceIds::kParamStyleSetInterfaceTintWithCol,
    ResourceIds::kParamSetSymmetryUIVisibility,
    ResourceIds::kCmdCanvasZoomIn,
    ResourceIds::kCmdCanvasZoomOut,
    ResourceIds::kCmdCanvasResetScale,
    ResourceIds::kCmdCanvasResetRotation,
    ResourceIds::kCmdCanvasResetPosition,
    ResourceIds::kCmdCanvasResetAll,
    ResourceIds::kCmdCanvasToggleLighting,
    ResourceIds::kCmdShowCanvasMover,
};
// The last range is the transform overlay's own popup entries: they change the transform in
// progress, so their choice must not first apply and end it.
constexpr uint32_t kViewOnlyPropertyRanges[][2]
    = { { 0xB2D05F0Du, 0xB2D05F14u }, { 0xB2D05F17u, 0xB2D05F1Du }, { 3000000269u, 3000000276u } };

// The commands that replace or leave the painting: their command-start notice carries data 0.
constexpr uint32_t kDocumentCommands[] = {
    ResourceIds::kCmdFileNew,
    ResourceIds::kCmdFileOpen,
    ResourceIds::kCmdFileImport,
    ResourceIds::kCmdCloseApplication,
};

// The tool of each select-tool command, indexed by the command id minus the first ("Oil Brush").
constexpr std::array<int32_t, 23> kToolOfCommand = { 4900, 4901, 4905, 4914, 4915, 4913, 4902, 4904, 4908, 4903, 4906,
    4919, 4920, 4921, 4918, 4916, 4917, 4910, 4911, 4912, 4922, 4909, 4923 };
constexpr int32_t kFirstToolId = 4900;
constexpr int32_t kToolIdCount = 24;

// The inverse: the select-tool command of each tool id 4900 to 4923; -1 for the smudge tool (4907),
// which none selects.
constexpr std::array<int32_t, kToolIdCount> MakeCommandOfTool()
{
    std::array<int32_t, kToolIdCount> commands {};
    commands.fill(-1);
    for (size_t i = 0; i < kToolOfCommand.size(); ++i)
        commands[static_cast<size_t>(kToolOfCommand[i] - kFirstToolId)]
            = static_cast<int32_t>(CommandTable::kSelectToolGroup + i);
    return commands;
}
constexpr std::array<int32_t, kToolIdCount> kCommandOfTool = MakeCommandOfTool();
static_assert(kCommandOfTool[7] == -1, "the smudge tool has no select-tool command");

// Counts the commands under way for as long as one runs.
class DepthGuard {
public:
    explicit DepthGuard(int32_t& depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int32_t& m_depth;
};

} // namespace

bool CPX3UIManager::IsViewOnlyCommand(uint32_t command)
{
    for (uint32_t id : kViewOnlyCommands) {
        if (id == command)
            return true;
    }
    for (const auto& range : kViewOnlyPropertyRanges) {
        if (command >= range[0] && command <= range[1])
            return true;
    }
    return false;
}

uint32_t CPX3UIManager::CommandResultTextId(int32_t result)
{
    if (result >= 1 && result <= 31)
        return kTextCommandResultBase + static_cast<uint32_t>(result);
    return static_cast<uint32_t>(result);
}

int32_t CPX3UIManager::NotifyCommandStart(uint32_t command)
{
    if (IsViewOnlyCommand(command))
        return kResultOK;
    PXMsgWord data = 1;
    for (uint32_t id : kDocumentCommands) {
        if (id == command)
            data = 0;
    }
    return NotifyBackbone(ResourceIds::kMsgCommandStart, reinterpret_cast<PXMsgWord>(this), data, 0);
}

int32_t CPX3UIManager::ExecuteCommand(uint32_t command, PXMsgWord a, PXMsgWord b, vCCmdTarget* sender, int32_t flag)
{
    int32_t result = kResultOK;
    {
        DepthGuard depth(m_commandDepth);
        // What the backbone does with the notice is its own; its answer does not stop the command.
        (void)NotifyCommandStart(command);
        if (command <= CommandTable::kMenuCommandsEnd)
            result = ExecuteMenuCommand(command, sender);
        else if (command > CommandTable::kParamCommandsEnd)
            result = ExecuteStreamCommand(command, reinterpret_cast<vCStream*>(a), b);
        else
            result = ExecuteParamCommand(command, a, b, sender);
    }
    if (result != kResultOK)
        ReportCommandFailure(result, flag == 0 && m_commandDepth == 0);
    return result;
}

void CPX3UIManager::ReportCommandFailure(int32_t result, bool alert) const
{
    const vCString text = AppText(CommandResultTextId(result));
    // A command that another command ran is reported by the one that ran it, and a caller that
    // reports the failure itself (flag non-zero) has its own words for it: both are only logged.
    if (alert)
        ReportFailure(result, text);
    else
        LogError(result, text);
}

int32_t CPX3UIManager::CommandIdFromName(const vCString& name)
{
    const CommandTableEntry* row = CommandTable::FindByName(name);
    return row ? static_cast<int32_t>(row->m_nCommandID) : -1;
}

vCString CPX3UIManager::GetCommandName(uint32_t command)
{
    const CommandTableEntry* row = CommandTable::FindById(command);
    return row ? vCString(row->m_pName) : vCString();
}

int32_t CPX3UIManager::GetCommandIconImageID(uint32_t command)
{
    const CommandTableEntry* row = CommandTable::FindById(command);
    return row ? static_cast<int32_t>(row->m_nIconImageID) : -1;
}

int32_t CPX3UIManager::ToolTypeFromCommand(uint32_t command)
{
    // Ids below the first wrap to large indexes and so are outside too.
    const uint32_t index = command - CommandTable::kSelectToolGroup;
    return index < kToolOfCommand.size() ? kToolOfCommand[index] : -1;
}

int32_t CPX3UIManager::CommandFromToolType(int32_t toolId)
{
    const uint32_t index = static_cast<uint32_t>(toolId) - static_cast<uint32_t>(kFirstToolId);
    return index < kCommandOfTool.size() ? kCommandOfTool[index] : -1;
}
