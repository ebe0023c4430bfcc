/*
 * Runs the application's start, event loop and quit, and answers questions about the screen, keys,
 * clipboard and system language through the host functions. RunStartSequence takes resources,
 * services and the start hook in that order, while Run processes events until a pass gives a
 * non-zero result or Quit has set the shared quit flag. A failed start, Quit and the end of Run
 * all clear the idle flag. The language methods form a chain from preferred text to table index to
 * the code that CHCRApp matches against its language folders.
 */
#include <app/CAppMac.h>

#include <app/AppKeyInput.h>
#include <app/CMacWindow.h>
#include <app/CWindowBase.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <host/HostDisplay.h>
#include <host/HostLocale.h>
#include <host/HostScreen.h>
#include <host/HostText.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

struct LanguageRow {
    int32_t index;
    const char16_t* text;
};

// Preferred-language texts in the order they are compared; indexes 10 to 14 have none.
constexpr LanguageRow kLanguageTexts[] = {
    { 0, u"en" },
    { 0, u"eng" },
    { 1, u"fr" },
    { 1, u"fre" },
    { 1, u"fra" },
    { 2, u"de" },
    { 2, u"ger" },
    { 2, u"deu" },
    { 3, u"it" },
    { 3, u"ita" },
    { 4, u"es" },
    { 4, u"spa" },
    { 5, u"nl" },
    { 5, u"dut" },
    { 5, u"nld" },
    { 6, u"ru" },
    { 6, u"rus" },
    { 7, u"zh" },
    { 7, u"zho" },
    { 7, u"chi" },
    { 7, u"zh-hans" },
    { 8, u"zh-hant" },
    { 9, u"ja" },
    { 9, u"jpn" },
    { 15, u"ko" },
};

// The position is the language index, so the order must agree with kLanguageTexts: "ja" gives 9,
// and entry 9 is "JA".
constexpr const char16_t* kLanguageCodes[CAppMac::kLanguageCount] = {
    u"EN",
    u"FR",
    u"DE",
    u"IT",
    u"ES",
    u"NL",
    u"RU",
    u"SCN",
    u"CN",
    u"JA",
    u"ES",
    u"TR",
    u"PT",
    u"PB",
    u"ESLA",
    u"KO",
};

} // namespace

CAppMac::CAppMac()
{
    if (std::optional<host::Screen> screen = host::MainScreen())
        m_screenScale = screen->scale;
}

float CAppMac::GetScreenScale() const
{
    // Asked anew at each call, so a screen registered after construction counts; the stored scale
    // is only the fallback.
    if (std::optional<host::Screen> screen = host::MainScreen())
        return screen->scale;
    return m_screenScale;
}

CAppMac::~CAppMac() = default;

int32_t CAppMac::RunStartSequence(const vCString& startText)
{
    int32_t r = InitResources();
    if (r == 0)
        r = StartServices();
    // The start hook has not run yet, so there is no window to close here and OnStartFailed is not
    // called.
    if (r) {
        ReportErrorCode(r);
        SetIdleThreadRunning(0);
        return r;
    }
    // Set before the hook runs: 1 means the start is under way, 2 that it succeeded.
    m_startState = 1;
    r = OnStart(startText);
    if (r == 0) {
        m_startState = 2;
        return kResultOK;
    }
    ReportErrorCode(r);
    SetIdleThreadRunning(0);
    if (CMacWindow* main = GetMainWindow()) {
        main->Close();
        SetMainWindow(nullptr);
    }
    r = OnStartFailed();
    if (r)
        ReportErrorCode(r);
    return r;
}

void CAppMac::Quit()
{
    m_quitRequested = 1;
    // Closing deletes the window, which takes itself off the list: read by index from the end, and
    // re-check the length at every step in case a window closed others.
    vCArray<CWindowBase*>& windows = GetWindowList();
    // With three windows, if closing index 2 also closes another, the count drops to 1: index 1 is
    // skipped and index 0 is still closed.
    for (int32_t i = windows.GetCount() - 1; i >= 0; --i) {
        if (i < windows.GetCount())
            windows[i]->Close();
    }
    SetIdleThreadRunning(0);
}

void CAppMac::SetSystemCursorVisible(int32_t) { }

int32_t CAppMac::IsKeyDown(int32_t key)
{
    return GetAppKeyInput()->IsKeyDown(key);
}

int32_t CAppMac::SetClipboardText(const vCString& text)
{
    std::string utf8;
    // Converted before the display is looked for, so a lone surrogate gives the bad-argument code
    // even without a display.
    if (!host::UTF16ToUTF8Strict(text.View(), utf8))
        return kResultBadArgument;
    if (!host::MainScreen())
        return kResultNotFound;
    std::string error;
    if (host::SetMainClipboardText(utf8, &error))
        return kResultOK;
    std::fprintf(stderr, "pinxora: the clipboard did not take the text: %s\n", error.c_str());
    return kResultFailure;
}

int32_t CAppMac::GetClipboardText(vCString& out)
{
    const std::optional<std::string> held = host::MainClipboardText();
    std::u16string text;
    // Bytes that are not UTF-8 are no text this program can take: nothing to paste.
    if (!held || !host::UTF8ToUTF16Strict(*held, text) || text.empty())
        return kResultNotFound;
    return out.SetFromCFString(text);
}

int32_t CAppMac::PumpEvents()
{
    return kResultOK;
}

int32_t CAppMac::Run()
{
    int32_t result = 0;
    while (!m_quitRequested) {
        result = ProcessPendingEvents();
        if (result)
            break;
    }
    SetIdleThreadRunning(0);
    // The quit flag outranks the loop's result: if the pass that set it also gave non-zero, the
    // answer is still 0.
    if (m_quitRequested) {
        OnPreQuit();
        return kResultOK;
    }
    return result;
}

int32_t CAppMac::RestoreMainWindow()
{
    return 1;
}

int32_t CAppMac::LeaveRestoredMode()
{
    return 1;
}

void CAppMac::ToggleRestoredMode()
{
    // The hooks' answers decide the mode: with the 1 both give here it goes 0, 1, 0, while an
    // override of LeaveRestoredMode that answers 0 keeps it at 1.
    if (m_restoredMode == 0)
        m_restoredMode = RestoreMainWindow();
    else
        m_restoredMode = !LeaveRestoredMode();
}

int32_t CAppMac::GetSystemLanguage()
{
    vCString preferred;
    if (!GetPreferredLanguage(preferred))
        return kLanguageNone;
    return LanguageIndexFor(preferred);
}

bool CAppMac::GetPreferredLanguage(vCString& out)
{
    std::string preferred = host::PreferredLanguage();
    if (preferred.empty())
        return false;
    return out.SetFromUTF8(preferred) == kResultOK;
}

int32_t CAppMac::LanguageIndexFor(const vCString& preferred)
{
    vCString text(preferred);
    // Cut before the first '_' unless the text starts with it: en_GB is "en".
    for (int32_t i = 1; i < text.Length(); ++i) {
        if (text[i] == u'_') {
            text = text.Left(i);
            break;
        }
    }
    text.MakeLower();
    if (text.IsEmpty())
        return kLanguageNone;
    // Whole texts are compared, and a hyphen is not cut: "zh-Hant" becomes "zh-hant" and gives 8,
    // not the 7 of "zh".
    for (const LanguageRow& row : kLanguageTexts) {
        if (text == vCString(row.text))
            return row.index;
    }
    return kLanguageNone;
}

const char16_t* CAppMac::LanguageCodeFor(int32_t index)
{
    // Lets the -1 of GetSystemLanguage be passed straight in; CHCRApp::ChooseLanguage turns the
    // null into "EN".
    if (index < 0 || index >= kLanguageCount)
        return nullptr;
    return kLanguageCodes[index];
}
