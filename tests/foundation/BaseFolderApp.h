#pragma once

#include <foundation/CTimer.h>
#include <foundation/FileSystemOps.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCString.h>

#include <string>

// A stand-in application object for the path tests: it only answers the two base folders (the tests
// set them) and registers itself as the global application while it lives.
class BaseFolderApp : public vCAppServices {
public:
    BaseFolderApp() { SetGlobalApp(this); }
    ~BaseFolderApp() override { SetGlobalApp(nullptr); }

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

// A string from UTF-8 text, and back, for tables of paths and readable failures.
inline vCString PathText(const std::string& text)
{
    vCString s;
    FromHostPath(text, s);
    return s;
}

inline std::string Utf8(const vCString& text)
{
    std::string out;
    ToHostPath(text, out);
    return out;
}
