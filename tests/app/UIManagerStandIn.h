#pragma once

#include <app/CUIManagerHost.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <widgets/CBackdrop.h>

// An interface manager for the application's own tests (the real one lies in a library above): it
// keeps the screen size and the main backdrop and hands every message on to that backdrop; it has no
// settings store, so the settings write refuses (10). Of the commands it runs only "Undo" and "Redo",
// as the backbone's undo and redo notices; every other command answers 2 (not done). Announcing the
// current tool selects the oil brush. Threads: main thread. Owned by the application object.
class CUIManagerStandIn : public CUIManagerHost {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        return m_pMainBackdrop ? m_pMainBackdrop->OnMessage(id, sender, data, extra, set) : 0;
    }
    int32_t ExecuteCommand(uint32_t command, PXMsgWord, PXMsgWord, vCCmdTarget* sender, int32_t) override
    {
        const PXMsgWord from = reinterpret_cast<PXMsgWord>(sender);
        if (command == ResourceIds::kCmdUndo)
            return NotifyBackbone(ResourceIds::kMsgUndo, from, 0, 0);
        if (command == ResourceIds::kCmdRedo)
            return NotifyBackbone(ResourceIds::kMsgRedo, from, 0, 0);
        return kResultNotFound;
    }
    void DeleteRetiredPanes() override { }
    vCPoint GetScreenSize() const override { return m_screenSize; }
    void SetScreenSize(int32_t width, int32_t height) override { m_screenSize = { width, height }; }
    bool HasSettingsStore() const override { return false; }
    void SetMainBackdrop(CBackdrop* backdrop) override { m_pMainBackdrop = backdrop; }
    CBackdrop* GetMainBackdrop() const override { return m_pMainBackdrop; }
    int32_t Initialise() override { return kResultOK; }
    int32_t PostInitialise() override { return kResultOK; }
    int32_t AnnounceCurrentTool() override
    {
        NotifyBackbone(ResourceIds::kMsgSelectTool, reinterpret_cast<PXMsgWord>(this), 4900, 0);
        return kResultOK;
    }
    int32_t WriteSettingsFile(int32_t) override { return kResultBadFormat; }
    void ClearSettingsWrittenOnce() override { }
    void Shutdown() override { }
    int32_t GetCurrentUnits() const override { return 0; }

private:
    vCPoint m_screenSize;
    CBackdrop* m_pMainBackdrop { nullptr };
};
