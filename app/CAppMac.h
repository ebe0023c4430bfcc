#pragma once

#include <app/CAppBase.h>

#include <atomic>
#include <cstdint>
#include <string>

// The platform layer of the application object: the screen scale, the flag that lets the idle calls
// run (AppIdlePacer), the quit path that closes every window, the restored-window mode and the
// system's preferred language. On this system the preferred language comes from the locale variables
// LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG, the first that names a language.
// Threads: main thread, except the idle flag (an atomic, readable anywhere).
// Ownership: one instance for the process, as CAppBase.
class CAppMac : public CAppBase {
public:
    // Language indexes of the system language, -1 for none, and their codes.
    static constexpr int32_t kLanguageNone = -1;
    static constexpr int32_t kLanguageCount = 16;

    CAppMac();
    ~CAppMac() override;

    // Sets the quit flag, closes every window of the window list from the last to the first, and clears
    // the idle flag. (The stylus reader that would be told to stop is never started.)
    void Quit() override;
    // The portable start sequence: resources, then services; the start hook. 0 or the failing step's
    // code (given to the error-code hook, the idle calls told to end).
    [[nodiscard]] virtual int32_t RunStartSequence(const vCString& startText);
    void SetSystemCursorVisible(int32_t visible) override;
    // The modifier keys as the application's keyboard last saw them (GetAppKeyInput); 0 for other keys.
    int32_t IsKeyDown(int32_t key) override;
    // The clipboard of the display that holds the main screen (the desktop's in the window, a private
    // one headless), as UTF-8. Set: 0 when stored; 2 without a display; 6 for text that is no Unicode
    // (a lone surrogate); 1 when the desktop refuses it, the reason on stderr. Get: 0 with the text;
    // 2 when there is no text to give: no display, an empty clipboard, or text that is not UTF-8.
    [[nodiscard]] int32_t SetClipboardText(const vCString& text) override;
    [[nodiscard]] int32_t GetClipboardText(vCString& out) override;
    // The run loop of the platform drives the application: nothing to pump.
    [[nodiscard]] int32_t PumpEvents() override;
    // Until the quit flag is set, processes pending events until that gives non-zero; on the quit flag
    // calls OnPreQuit and returns 0, else returns the non-zero result. The idle flag is cleared.
    [[nodiscard]] int32_t Run() override;
    // The main screen's scale (host::MainScreen) while one is registered, else the value read when the
    // object was made (1.0 without a screen): the application object exists before any display.
    float GetScreenScale() const override;

    // The restored-window mode. RestoreMainWindow: 1 (FIXME: with window states, a main window in a
    // restorable state goes back to full size first). LeaveRestoredMode: 1.
    virtual int32_t RestoreMainWindow();
    virtual int32_t LeaveRestoredMode();
    // Mode 0: mode = RestoreMainWindow; otherwise mode = !LeaveRestoredMode.
    virtual void ToggleRestoredMode();
    virtual int32_t GetRestoredWord() const { return m_restoredWord; }
    virtual int32_t IsRestoredMode() const { return m_restoredMode; }
    virtual void SetRestoredMode(int32_t mode) { m_restoredMode = mode; }

    // The index of the first preferred system language in the language table, or -1.
    virtual int32_t GetSystemLanguage();
    // The first preferred language as the platform gives it (for example "en_GB" or "zh-Hant"); false
    // when there is none.
    virtual bool GetPreferredLanguage(vCString& out);

    // The table behind GetSystemLanguage: the index for a preferred-language text (cut before a '_'
    // that is not its first character, compared in lower case), or -1.
    static int32_t LanguageIndexFor(const vCString& preferred);
    // The language code of an index ("EN" for 0 ... "KO" for 15); null outside the table.
    static const char16_t* LanguageCodeFor(int32_t index);

    // The idle flag: idle calls run only while it is set.
    int32_t IsIdleThreadRunning() const { return m_idleThreadRunning.load(); }
    void SetIdleThreadRunning(int32_t running) { m_idleThreadRunning.store(running); }

protected:
    int32_t m_restoredWord { 0 };
    int32_t m_restoredMode { 0 };
    std::atomic<int32_t> m_idleThreadRunning { 0 };
    // The main screen's points-to-pixels factor; 1.0 without a screen that answers.
    float m_screenScale { 1.0f };
};
