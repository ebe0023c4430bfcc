#pragma once

#include <foundation/vCCmdTarget.h>

class CPX3UIManager;
class CWidget;

// The base of every interface object that hears the interface manager's broadcast: the managers, the
// panes and the painting screen's receiver. Constructing one registers it with the interface manager
// (the application's, or the one given); destroying it unregisters it, so the manager never calls an
// object that is gone. An object made while there is no interface manager keeps a null manager and
// hears nothing. A manager destroyed first lets go of its objects (their manager becomes null).
// Threads: main thread only. Owned by whoever made it (the interface manager owns its managers).
class CPX3UIBaseObject : public vCCmdTarget {
public:
    // Registers with the application's interface manager when it has one.
    CPX3UIBaseObject();
    // Registers with this manager (null: none).
    explicit CPX3UIBaseObject(CPX3UIManager* manager);
    ~CPX3UIBaseObject() override;
    CPX3UIBaseObject(const CPX3UIBaseObject&) = delete;
    CPX3UIBaseObject& operator=(const CPX3UIBaseObject&) = delete;

    // A broadcast message: 0 lets the broadcast go on, 2 stops it. The base answers 0.
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    // The object's root widget (panes answer theirs); null by default.
    virtual CWidget* GetRootWidget() { return nullptr; }

    CPX3UIManager* GetManager() const { return m_pManager; }

private:
    friend class CPX3UIManager;
    void Register(CPX3UIManager* manager);

    CPX3UIManager* m_pManager { nullptr };
};
