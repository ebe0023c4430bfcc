#pragma once

#include <app/CMessageHub.h>
#include <foundation/CResourceFile.h>
#include <foundation/CResourcePool.h>
#include <foundation/CSoundVoice.h>
#include <foundation/CThreadPool.h>
#include <foundation/CTimer.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCFile.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>
#include <foundation/vCStringTable.h>
#include <widgets/CText.h>

#include <cstdint>
#include <functional>
#include <mutex>

class CAppWindow;
class CBackdrop;
class CPenInput;
class CWindowBase;

// The portable core of the one application object. It is built before the entry point runs, lives
// until the process ends and is reached everywhere through the global application pointer, which its
// constructor sets and its destructor clears. It owns the read-only resources (the resource file with
// its chunk index, the string table, six resource pools), the message hub, the thread pool, the pen
// input, the running, quit and start-state words and the cursor bookkeeping; it runs the idle tick and
// the broadcasts, makes the main window, and declares the platform hooks that portable code calls
// unconditionally. The platform layer (CAppMac) and the painting application (CHCRApp) derive from it.
// Threads: main thread only, except GetThreadPool and GetStartTimer (any thread; both are fixed once
// constructed) and RunJob / RunHandlerJob (any thread; they only hand work to the pool). The
// constructor records the constructing thread as the main thread. One lock: RequestIdleIn may be called on
// any thread.
// Ownership: one static instance for the whole process; it owns its resource files, string table, pools
// (and their objects), the hub (not the listeners), the thread pool and the pen input. Windows, the two
// global message targets and the hub's listeners are owned elsewhere.
class CAppBase : public vCAppServices {
public:
    static constexpr uint32_t kDefaultAppCode = 0x3F3F3F3F; // "????"
    // The most workers the application pool has, however many processors there are; it has one per
    // processor up to that.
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
    // Quits at the start of the next idle tick: for code running inside a window's own operation, which
    // must not have its window deleted under it (Quit closes every window at once).
    void RequestQuit() { m_quitPending = 1; }
    int32_t IsQuitPending() const { return m_quitPending; }

    virtual uint32_t GetAppCode();
    virtual void SetAppCode(uint32_t code);

    // Keys and pointer. The base answers no key down; the platform layer (CAppMac) answers the modifier
    // keys from the keyboard.
    virtual int32_t IsKeyDown(int32_t key);
    virtual int32_t IsShiftDown();
    virtual int32_t IsCommandDown();
    virtual int32_t IsAltDown();
    virtual int32_t IsControlDown();
    virtual void GetPointerPosition(vCPoint& out);
    // Stores the point; always 0.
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
    [[nodiscard]] int32_t BroadcastMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra) override;
    // 0, 6 for null, 5 when the hub cannot grow.
    [[nodiscard]] virtual int32_t AddMessageListener(vCCmdTarget* target);
    virtual void RemoveMessageListener(vCCmdTarget* target);
    [[nodiscard]] virtual int32_t PostToListeners(uint32_t id, PXMsgWord a, PXMsgWord b, PXMsgWord c);

    // One idle tick: a quit that RequestQuit left pending happens first (and the tick ends with 0); 2
    // while the application is not running; else the application's own idle work (OnAppIdle) and then
    // every listed window's heartbeat, in list order, as long as the main window exists. The first
    // non-zero result ends the tick and is returned; else 0. The argument is unused.
    [[nodiscard]] virtual int32_t OnIdle(PXMsgWord arg);
    // The application's own idle work; 0 here.
    [[nodiscard]] virtual int32_t OnAppIdle();
    // Asks for an idle tick within seconds, for work that falls due without any input (a sample the
    // stroke holds back until its time): the handler the platform's idle pacing installed schedules
    // one. Nothing happens without a handler (tests that tick by hand). Any thread.
    void RequestIdleIn(double seconds);
    // Installs the handler (null removes it); it may be called on any thread. Main thread.
    void SetIdleRequestHandler(std::function<void(double)> handler);
    // The input clock in seconds: the time through which the platform has handed its input over, by
    // the events' own times (host::MainInputTime). It stands still while the program is busy, so that
    // a finger held still is timed by what the input shows, not by the program's clock. Negative
    // without a screen. Main thread.
    double GetInputTime() const;
    // One idle tick with 2 taken as 0 (the platform layer's run loop pumps events itself).
    [[nodiscard]] virtual int32_t PumpEvents();
    // Lets the screen catch up after a change; 0 (nothing is pending on this platform).
    [[nodiscard]] virtual int32_t ProcessPendingEvents();
    // The event loop of platforms that have none of their own; 0 here.
    [[nodiscard]] virtual int32_t Run();
    // Called between steps of long work on the main thread; nothing to do on this platform.
    static void YieldToSystem() { }

    // Runs fn(arg) (or fn(context, arg)) on the thread pool without waiting: at once on the calling
    // thread when the threading switch is off; 22 without a pool; 5 when the job cannot be made; else 0.
    [[nodiscard]] virtual int32_t RunJob(CThreadPool::JobFunction fn, uintptr_t arg);
    [[nodiscard]] virtual int32_t RunHandlerJob(CThreadPool::HandlerFunction fn, void* context, uintptr_t arg);

    // Adds the window to the global window list (add non-zero) or removes every entry of it, scanning
    // from the end; 0, or 5 when the list cannot grow.
    [[nodiscard]] static int32_t RegisterWindow(CWindowBase* window, int32_t add);

    // Opens the resource file named by the resource folder and file names (a missing file is no error:
    // 0, the application runs without resources), indexes it, and loads the string file named by the
    // resource folder and string file names into the string table, replacing texts already there (a
    // missing string file is no error either). 0, or the index's or the string load's result.
    [[nodiscard]] virtual int32_t InitResources();

    // Quit and suspend hooks: 2 (not handled), 0, 0.
    [[nodiscard]] virtual int32_t OnCloseRequest();
    [[nodiscard]] virtual int32_t OnSuspend();
    [[nodiscard]] virtual int32_t OnResume();
    // Start hooks of the start sequence; 0.
    [[nodiscard]] virtual int32_t OnStart(const vCString& text);
    [[nodiscard]] virtual int32_t OnStartFailed();
    // The failure report hook of the application; 0.
    virtual int32_t ReportError(int32_t code, const vCString& message);

    // Mouse buttons: the raw button states, never down on this platform.
    virtual int32_t IsLeftButtonDown();
    virtual int32_t IsMiddleButtonDown();
    virtual int32_t IsRightButtonDown();
    // The colour of the screen at a pixel: opaque black here. GetPixelUnderPointer asks at the pointer.
    virtual uint32_t GetScreenPixel(int32_t x, int32_t y);
    virtual uint32_t GetPixelUnderPointer();
    // Moves the widget cursor to the pointer when there is a main window and tracking is on.
    virtual void UpdateCursorPosition();
    // The clipboard: 2 (not done) and 0 with the text left empty on this platform.
    [[nodiscard]] virtual int32_t SetClipboardText(const vCString& text);
    [[nodiscard]] virtual int32_t GetClipboardText(vCString& out);

    // Sets the process-wide worker count and starts the pen input (once; a second call keeps it): 0, 5
    // when the pen input cannot be made, or the result of opening it.
    [[nodiscard]] virtual int32_t StartServices();
    [[nodiscard]] virtual int32_t StopServices();
    // The number of processors the system has active.
    virtual int32_t GetProcessorCount();

    // Services.
    CResourcePool* GetResourcePool(int32_t pool) override;
    const CTimer& GetStartTimer() const override { return m_startTimer; }
    CThreadPool* GetThreadPool() const override { return m_pThreadPool; }
    // 1.0 here; the platform layer reads the main screen's.
    float GetScreenScale() const override;
    // The main screen's bounds in points (host::MainScreen); all 0 without a main screen.
    vCRRect GetMainScreenBounds() const override;
    const vCString& GetBaseFolder() const override { return m_baseFolder; }
    const vCString& GetAltBaseFolder() const override { return m_altBaseFolder; }

    // The resource file of the application, its string table, and the pen input (null before
    // StartServices).
    CResourceFile* GetResourceFile() override { return &m_resources; }
    vCStringTable* GetStringTable() override { return &m_stringTable; }
    CPenInput* GetPenInput() const { return m_pPenInput; }

    int32_t GetStartState() const { return m_startState; }
    const vCString& GetResourceFolderName() const { return m_resourceFolderName; }
    const vCString& GetResourceFileName() const { return m_resourceFileName; }
    const vCString& GetStringFileName() const { return m_stringFileName; }

    // The base folder of resource-relative paths: the bundle path, "/AppResources" and exactly one
    // trailing '/' (none is added when the text already ends with one). 0, or 5 out of memory.
    [[nodiscard]] static int32_t MakeBaseFolder(const vCString& bundlePath, vCString& out);

    // A new window of the application's class (null without memory).
    virtual CAppWindow* NewWindow();
    // Makes a window (NewWindow; 5 without one), binds it to the registered main view controller and
    // records it as the main window (on this platform every window made here is the main window),
    // attaches root (keeping no old size), sizes it to width x height pixels, or when either is below 1
    // to the root's size, or when the root has none to the main view's frame in pixels; then lays the
    // root out (LayoutContent). A layout failure lets the root go again and is returned; otherwise the
    // root may draw (EnableDrawing), is drawn whole and the window is shown. 0 or a result code; 6 for
    // a null root.
    [[nodiscard]] virtual int32_t CreateWindow(CBackdrop* root, int32_t width, int32_t height);
    [[nodiscard]] virtual int32_t CreateMainWindow(CBackdrop* root, int32_t width, int32_t height);

    // The voices of every playing sound; they play through the device the program gives the list.
    CSoundVoiceList* GetSoundVoices() override { return &m_soundVoices; }

protected:
    // A new window (NewWindow) bound to the registered main view controller and recorded as the main
    // window; null without memory.
    CAppWindow* NewMainWindow();

    uint32_t m_appCode { kDefaultAppCode };
    int32_t m_running { 0 };
    int32_t m_quitRequested { 0 };
    // Set by RequestQuit; the next OnIdle quits.
    int32_t m_quitPending { 0 };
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
    // The open resource file (kept open: loaders seek in it) and its index; the string table.
    vCFile m_resourceFile;
    CResourceFile m_resources;
    vCStringTable m_stringTable;
    // A second resource file for the font code; nothing opens it in this system.
    vCFile m_secondFile;
    CResourceFile m_secondResources;
    CResourcePool m_pools[kResourcePoolCount];
    CMessageHub m_messageHub;
    CSoundVoiceList m_soundVoices;
    // Owned; null until StartServices makes it.
    CPenInput* m_pPenInput { nullptr };
    // Owned; null until the thread pool exists (see the constructor).
    CThreadPool* m_pThreadPool { nullptr };
    vCPoint m_pointerPosition;
    // The idle request handler, guarded by m_idleRequestMutex (RequestIdleIn may come from any thread).
    std::mutex m_idleRequestMutex;
    std::function<void(double)> m_idleRequest;
};
