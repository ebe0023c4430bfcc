#pragma once

#include <app/CMessageHub.h>
#include <foundation/CResourcePool.h>
#include <foundation/CTimer.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>

#include <cstdint>

class CThreadPool;

// The portable core of the one application object. It is built before the entry point runs, lives
// until the process ends and is reached everywhere through the global application pointer, which its
// constructor sets and its destructor clears. It owns the read-only resources (six resource pools so
// far), the message hub, the thread pool, the running, quit and start-state words and the cursor
// bookkeeping, and it declares the platform hooks that portable code calls unconditionally; the
// platform layer and the painting application derive from it.
// Threads: main thread only, except GetThreadPool and GetStartTimer (any thread; both are fixed once
// constructed). The constructor records the constructing thread as the main thread. No locks.
// Ownership: one static instance for the whole process; it owns its pools (and their objects), the hub
// (not the listeners) and the thread pool. The two global message targets are owned elsewhere.
class CAppBase : public vCAppServices {
public:
    static constexpr uint32_t kDefaultAppCode = 0x3F3F3F3F; // "????"
    static constexpr int32_t kMaxWorkers = 20;
    // Key codes of the modifier queries.
    static constexpr int32_t kKeyShift = 129;
    static constexpr int32_t kKeyControl = 130;
    static constexpr int32_t kKeyAlt = 131;
    static constexpr int32_t kKeyCommand = 133;

    CAppBase();
    ~CAppBase() override;
    CAppBase(const CAppBase&) = delete;
    CAppBase& operator=(const CAppBase&) = delete;

    // Quitting.
    virtual void OnPreQuit();
    virtual int32_t IsQuitRequested();
    virtual void Quit();

    virtual uint32_t GetAppCode();
    virtual void SetAppCode(uint32_t code);

    // Keys and pointer; no keys are ever down on this platform.
    virtual int32_t IsKeyDown(int32_t key);
    virtual int32_t IsShiftDown();
    virtual int32_t IsCommandDown();
    virtual int32_t IsAltDown();
    virtual int32_t IsControlDown();
    virtual void GetPointerPosition(vCPoint& out);
    virtual int32_t SetPointerPosition(const vCPoint& point);

    // Cursor bookkeeping (the interface's part of it).
    int32_t PushCursorState() override;
    void PopCursorState() override;
    void HideAllCursors() override;
    void HideCursor() override;
    void ShowCursor() override;
    int32_t IsCursorVisible() override;
    virtual void HideWidgetCursor();
    void ShowWidgetCursor() override;
    int32_t IsWidgetCursorVisible() override;
    int32_t GetPointerShape() override;
    void SetPointerShape(int32_t shape) override;
    virtual void DisableCursorTracking();
    virtual void EnableCursorTracking();
    // The platform's system cursor; nothing to show or hide on this platform.
    virtual void SetSystemCursorVisible(int32_t visible);

    int32_t IsRunning() override;
    void StartRunning() override;
    void StopRunning() override;

    // Broadcasts: the application's own OnCommand, then the hub's listeners, then the main window's
    // widget tree; the first non-zero answer stops the walk.
    int32_t BroadcastMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra) override;
    // 0, 6 for null, 5 when the hub cannot grow.
    virtual int32_t AddMessageListener(vCCmdTarget* target);
    virtual void RemoveMessageListener(vCCmdTarget* target);
    virtual int32_t PostToListeners(uint32_t id, PXMsgWord a, PXMsgWord b, PXMsgWord c);

    // Sets the process-wide worker count and starts the pen input; 0, or 5 when the pen input cannot be
    // made.
    virtual int32_t StartServices();
    virtual int32_t StopServices();
    // The number of processors the system has active.
    virtual int32_t GetProcessorCount();

    // Services.
    CResourcePool* GetResourcePool(int32_t pool) override;
    const CTimer& GetStartTimer() const override { return m_startTimer; }
    CThreadPool* GetThreadPool() const override { return m_pThreadPool; }
    float GetScreenScale() const override;
    vCRRect GetMainScreenBounds() const override;
    const vCString& GetBaseFolder() const override { return m_baseFolder; }
    const vCString& GetAltBaseFolder() const override { return m_altBaseFolder; }

    int32_t GetStartState() const { return m_startState; }
    const vCString& GetResourceFolderName() const { return m_resourceFolderName; }
    const vCString& GetResourceFileName() const { return m_resourceFileName; }
    const vCString& GetStringFileName() const { return m_stringFileName; }

    // The base folder of resource-relative paths: the bundle path, "/AppResources" and exactly one
    // trailing '/' (none is added when the text already ends with one). 0, or 5 out of memory.
    static int32_t MakeBaseFolder(const vCString& bundlePath, vCString& out);

    // FIXME: still to come with the rest of the application object: the window list and main window,
    // OnIdle / OnAppIdle, RunJob / RunHandlerJob over the thread pool, InitResources with the resource
    // file, its index and the string table, the sound voices, the pen input, the clipboard, screen-pixel
    // and restored-window hooks, Run, CreateWindow / NewWindow, ReportError and the remaining hooks.

protected:
    uint32_t m_appCode { kDefaultAppCode };
    int32_t m_running { 0 };
    int32_t m_quitRequested { 0 };
    // 0 constructed, 1 while the start sequence runs, 2 once start-up has succeeded.
    int32_t m_startState { 0 };
    CTimer m_startTimer;
    int32_t m_savedCursorVisible { 1 };
    int32_t m_savedWidgetCursorVisible { 0 };
    int32_t m_systemCursorHidden { 0 };
    int32_t m_cursorStatePushed { 0 };
    int32_t m_cursorTracking { 1 };
    vCString m_baseFolder;
    vCString m_altBaseFolder;
    vCString m_resourceFolderName;
    vCString m_resourceFileName;
    vCString m_stringFileName;
    // FIXME: the resource file (vCFile), the string table (vCStringTable), the resource index
    // (vCResIndex), and the second file and index go here.
    CResourcePool m_pools[kResourcePoolCount];
    CMessageHub m_messageHub;
    // FIXME: the sound voices (CSoundVoiceList) and the pen input (CPenInput*, owned) go here.
    // Owned; null until the thread pool exists (see the constructor).
    CThreadPool* m_pThreadPool { nullptr };
    vCPoint m_pointerPosition;
};
