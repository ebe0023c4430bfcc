/*
 * Passes a message along a list of listeners until one answers, and adds or removes entries.
 */
#include <app/CMessageHub.h>

#include <foundation/ResultCode.h>

int32_t CMessageHub::OnCommand(uint32_t id, PXMsgWord a, PXMsgWord b, PXMsgWord c)
{
    int32_t count = m_listeners.GetCount();
    // The starting count bounds the walk if listeners are added, the fresh count if the list
    // shrinks.
    for (int32_t i = 0; i < count && i < m_listeners.GetCount(); ++i) {
        if (int32_t result = m_listeners[i]->OnCommand(id, a, b, c))
            return result;
    }
    return kResultOK;
}

int32_t CMessageHub::AddListener(vCCmdTarget* target)
{
    if (!target)
        return kResultBadArgument;
    // Add answers non-zero on failure.
    return m_listeners.Add(target) ? kResultOutOfMemory : kResultOK;
}

void CMessageHub::RemoveListener(vCCmdTarget* target)
{
    for (int32_t i = 0; i < m_listeners.GetCount(); ++i) {
        if (m_listeners[i] == target) {
            m_listeners.RemoveAt(i);
            return;
        }
    }
}
