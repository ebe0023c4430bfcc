#pragma once

#include <foundation/CTimer.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCString.h>

// A stand-in for the application object in tests of the libraries below the application: it answers
// every service with the quiet value (running, cursor shown, no pools, no thread pool, scale 1, empty
// folders) and registers itself as the global application while it lives. Tests derive from it and
// override what they observe or supply.
class StandInApp : public vCAppServices {
public:
    StandInApp() { SetGlobalApp(this); }
    ~StandInApp() override
    {
        if (GetGlobalApp() == this)
            SetGlobalApp(nullptr);
    }

    int32_t BroadcastMessage(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord) override { return 0; }
    int32_t IsRunning() override { return 1; }
    void StartRunning() override { }
    void StopRunning() override { }
    int32_t PushCursorState() override { return 0; }
    void PopCursorState() override { }
    int32_t GetPointerShape() override { return 0; }
    void SetPointerShape(int32_t) override { }
    int32_t IsCursorVisible() override { return 1; }
    void ShowCursor() override { }
    void HideCursor() override { }
    void HideAllCursors() override { }
    int32_t IsWidgetCursorVisible() override { return 0; }
    void ShowWidgetCursor() override { }
    CResourcePool* GetResourcePool(int32_t) override { return nullptr; }
    const CTimer& GetStartTimer() const override { return m_startTimer; }
    CThreadPool* GetThreadPool() const override { return nullptr; }
    float GetScreenScale() const override { return 1.0f; }
    vCRRect GetMainScreenBounds() const override { return {}; }
    const vCString& GetBaseFolder() const override { return baseFolder; }
    const vCString& GetAltBaseFolder() const override { return altBaseFolder; }

    vCString baseFolder;
    vCString altBaseFolder;

private:
    CTimer m_startTimer;
};
