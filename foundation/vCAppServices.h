#pragma once

#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>

#include <cstdint>

class CResourceFile;
class CResourcePool;
class CSoundVoiceList;
class CThreadPool;
class CTimer;
class vCResourceObject;
class vCString;
class vCStringTable;

// What the framework's own code needs of the one application object, as an interface: the application
// object itself lives in a library above this one and implements it. Through it foundation code
// broadcasts messages, keeps the cursor and the running state, finds pooled resources, reads the start
// time, the thread pool, the screen and the base folders.
// Threads: main thread, except GetThreadPool and GetStartTimer, which any thread may call (the pool and
// the start timer are set up by the constructor and change no more).
// Ownership: the one instance lives for the whole process (from static initialisation to exit); the
// process-wide pointer to it (GetGlobalApp) is set by its constructor and cleared by its destructor.
class vCAppServices : public vCCmdTarget {
public:
    static constexpr int32_t kResourcePoolCount = 6;

    // Offers the message to the application, the message hub's listeners and the main window's widget
    // tree in that order; the first non-zero answer, or 0.
    [[nodiscard]] virtual int32_t BroadcastMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra) = 0;

    // Running flag: idle work is suspended while it is 0.
    virtual int32_t IsRunning() = 0;
    virtual void StartRunning() = 0;
    virtual void StopRunning() = 0;

    // Cursor bookkeeping.
    virtual int32_t PushCursorState() = 0;
    virtual void PopCursorState() = 0;
    virtual int32_t GetPointerShape() = 0;
    virtual void SetPointerShape(int32_t shape) = 0;
    virtual int32_t IsCursorVisible() = 0;
    virtual void ShowCursor() = 0;
    virtual void HideCursor() = 0;
    virtual void HideAllCursors() = 0;
    virtual int32_t IsWidgetCursorVisible() = 0;
    virtual void ShowWidgetCursor() = 0;

    // Pool 0..5, null outside that range. Pool 0 holds text lists, pool 1 shared images and masks,
    // pool 5 fonts.
    virtual CResourcePool* GetResourcePool(int32_t pool) = 0;
    // The application's resource file, open with its index once the resources are loaded; null when
    // the application keeps none. Loading a resource from a null stream reads from this file.
    virtual CResourceFile* GetResourceFile() { return nullptr; }
    // The voices of every playing sound; null when the application plays no sound.
    virtual CSoundVoiceList* GetSoundVoices() { return nullptr; }
    // The interface texts loaded at start-up; null when the application keeps none.
    virtual vCStringTable* GetStringTable() { return nullptr; }
    // The object of that name (or id) in pool 0..5; pool -1 searches pools 0 to 4 in order (never 5).
    // Null when absent.
    vCResourceObject* FindResourceByName(int32_t pool, const vCString& name);
    vCResourceObject* FindResource(int32_t pool, uint32_t id);

    // The time the application object was constructed.
    virtual const CTimer& GetStartTimer() const = 0;
    // The worker pool, or null when there is none.
    virtual CThreadPool* GetThreadPool() const = 0;

    // The main screen's points-to-pixels factor, and its bounds in points (all 0 without a main screen).
    virtual float GetScreenScale() const = 0;
    virtual vCRRect GetMainScreenBounds() const = 0;
    // The base folder of resource-relative paths (ends with '/'), and the second base folder.
    virtual const vCString& GetBaseFolder() const = 0;
    virtual const vCString& GetAltBaseFolder() const = 0;
};

// The one application object, or null before it is constructed and after it is destroyed. Process-wide
// by design: the program makes one application object at start-up (its constructor sets the pointer
// once) and keeps it to exit; per-window and per-canvas state lives in the windows and canvases.
vCAppServices* GetGlobalApp();
void SetGlobalApp(vCAppServices* app);

// Records the calling thread as the main thread (the application object does this when it is built,
// on the thread that runs start-up). IsMainThread is false everywhere until a thread is recorded.
void MarkMainThread();
bool IsMainThread();

// When the cursor is hidden, shows it and hides it again so the platform redraws it; 0.
int32_t RefreshCursor();
// The main screen in pixels: its bounds in points, truncated, times the screen scale, rounded half away
// from zero, in order. The display is ignored; without an application or a screen all four are 0.
void GetScreenRect(vCRect& out, int32_t display);
// The whole screen is the work area, and the desktop, on this platform.
void GetScreenWorkRect(vCRect& out, int32_t display);
void GetDesktopRect(vCRect& out);
// Copies of the application's base folders (empty without an application).
void GetAppBaseFolder(vCString& out);
void GetAppAltBaseFolder(vCString& out);
