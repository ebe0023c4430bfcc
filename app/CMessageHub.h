#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCCmdTarget.h>

#include <cstdint>

// The listeners of broadcast messages, in registration order. A broadcast offers the message to each
// listener's OnCommand in turn and stops at the first non-zero answer. The same target may be
// registered more than once; the hub does not own its listeners.
// Threads: main thread only; no locks.
// Ownership: a member of the application object; listeners remove themselves before they go.
class CMessageHub : public vCCmdTarget {
public:
    CMessageHub() = default;
    ~CMessageHub() override = default;
    CMessageHub(const CMessageHub&) = delete;
    CMessageHub& operator=(const CMessageHub&) = delete;

    // Offers the message to the listeners; the first non-zero answer, else 0. The number of listeners
    // is taken when the broadcast starts and entries are read by index; when listeners remove
    // themselves (or others) meanwhile the walk also stops at the end of the list, so every call goes
    // to a listener that is still registered.
    [[nodiscard]] int32_t OnCommand(uint32_t id, PXMsgWord a, PXMsgWord b, PXMsgWord c) override;

    // Appends the target; 0, 6 for null, 5 when the list cannot grow.
    [[nodiscard]] int32_t AddListener(vCCmdTarget* target);
    // Removes the first entry equal to the target; nothing when it is absent.
    void RemoveListener(vCCmdTarget* target);
    int32_t GetListenerCount() const { return m_listeners.GetCount(); }
    // Forgets every listener.
    void RemoveAll() { m_listeners.Truncate(0); }

private:
    vCArray<vCCmdTarget*> m_listeners;
};
