/*
 * Relays messages to the main backdrop and turns two commands and the tool announcement into
 * backbone notices, with the command's sender passed along as the notice's sender.
 */
#include <app/CUIManagerSeam.h>

#include <resources/ResourceIds.h>
#include <widgets/CBackdrop.h>

namespace {
// The backbone's undo and redo notices.
constexpr int32_t kOilBrush = 4900;
constexpr int32_t kResultNotDone = 2;
} // namespace

int32_t CUIManagerStandIn::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    // Answers 0 while no backdrop is set.
    return m_pMainBackdrop ? m_pMainBackdrop->OnMessage(id, sender, data, extra, set) : 0;
}

int32_t CUIManagerStandIn::ExecuteCommand(uint32_t command, PXMsgWord, PXMsgWord, vCCmdTarget* sender, int32_t)
{
    const PXMsgWord from = reinterpret_cast<PXMsgWord>(sender);
    if (command == kCmdUndo)
        return NotifyBackbone(ResourceIds::kMsgUndo, from, 0, 0);
    if (command == kCmdRedo)
        return NotifyBackbone(ResourceIds::kMsgRedo, from, 0, 0);
    return kResultNotDone;
}

int32_t CUIManagerStandIn::AnnounceCurrentTool()
{
    // The notice's result is dropped, so callers get kResultOK whatever it was.
    NotifyBackbone(ResourceIds::kMsgSelectTool, reinterpret_cast<PXMsgWord>(this), kOilBrush, 0);
    return kResultOK;
}
