/*
 * Routes messages to two process-wide targets held in atomic pointers. Each send operation loads
 * the current pointer and goes through SendTo, which calls the target's virtual OnMessage with set
 * 1 for a notification and 0 for a query.
 */
#include <foundation/vCCmdTarget.h>

#include <atomic>

namespace {

// constinit makes both pointers null before any dynamic initialization runs, so a send from a
// static constructor gets 0.
constinit std::atomic<vCCmdTarget*> gUITarget { nullptr };
constinit std::atomic<vCCmdTarget*> gBackboneTarget { nullptr };

int32_t SendTo(vCCmdTarget* target, uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    // The caller loaded the pointer once, so this test and the call below use the same target even
    // if the global changes in between. Nothing here keeps the target alive.
    if (!target)
        return 0;
    return target->OnMessage(id, sender, data, extra, set);
}

} // namespace

int32_t vCCmdTarget::OnCommand(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord)
{
    return 0;
}

int32_t vCCmdTarget::OnMessage(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t)
{
    return 0;
}

int32_t vCCmdTarget::NotifyUI(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra)
{
    return SendTo(GetUITarget(), id, sender, data, extra, 1);
}

int32_t vCCmdTarget::NotifyBackbone(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra)
{
    return SendTo(GetBackboneTarget(), id, sender, data, extra, 1);
}

int32_t vCCmdTarget::QueryUI(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra)
{
    return SendTo(GetUITarget(), id, sender, data, extra, 0);
}

int32_t vCCmdTarget::QueryBackbone(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra)
{
    return SendTo(GetBackboneTarget(), id, sender, data, extra, 0);
}

void SetUITarget(vCCmdTarget* target)
{
    gUITarget.store(target, std::memory_order_release);
}

void SetBackboneTarget(vCCmdTarget* target)
{
    gBackboneTarget.store(target, std::memory_order_release);
}

vCCmdTarget* GetUITarget()
{
    return gUITarget.load(std::memory_order_acquire);
}

vCCmdTarget* GetBackboneTarget()
{
    return gBackboneTarget.load(std::memory_order_acquire);
}

int32_t NotifyUITarget(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra)
{
    return SendTo(GetUITarget(), id, sender, data, extra, 1);
}
