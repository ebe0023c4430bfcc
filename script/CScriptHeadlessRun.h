#pragma once

#include <script/CScriptBackboneHost.h>
#include <script/CScriptInterpreter.h>
#include <script/CScriptPlayer.h>

#include <cstdint>
#include <string>

class CHCRBackbone;

// Playback reaches the painting of a running backbone: its canvas and its current tool.
// Threads: main thread. Owned by whoever plays; the backbone outlives it.
class CBackbonePlaybackTarget : public CScriptPlaybackTarget {
public:
    explicit CBackbonePlaybackTarget(CHCRBackbone* backbone)
        : m_pBackbone(backbone)
    {
    }
    CCanvas* GetCanvas() override;
    CToolBase* GetCurrentTool() override;
    // The process's interface manager (the interface message target).
    CPX3UIManager* GetInterface() override;
    bool IsHeadless() override { return m_bHeadless; }
    int32_t LoadStartingPainting(vCStream* document, int64_t length, float scale) override;
    void SetHeadless(bool headless) { m_bHeadless = headless; }
    CHCRBackbone* GetBackbone() const { return m_pBackbone; }

private:
    CHCRBackbone* m_pBackbone;
    bool m_bHeadless { false };
};

// A script played to its end without a window: slices run back to back on a virtual clock (a Wait
// moves the clock on instead of pausing), messages and script errors go to stderr with the file and
// the line, the events drive the backbone's painting through a CScriptPlayer, and the value functions
// ask the backbone (CScriptBackboneHost); the question box and the file dialogs are refused.
// Threads: main thread. A local of whoever plays; the backbone outlives it.
class CScriptHeadlessRun : public CScriptBackboneHost {
public:
    // Results of Play: the script ran to its end, it failed (reported), or it was no script.
    enum class Outcome { Done, ScriptError, NotAScript };
    // The statements of loops and function calls (text read again) that end a script that would run
    // for ever, as a script error: at about a microsecond a statement, a few seconds of work. A
    // recording, read once from top to bottom, never reaches it however long it is.
    static constexpr int64_t kDefaultStatementLimit = 2'000'000;
    static constexpr size_t kMaxReportBytes = 1 << 20;

    explicit CScriptHeadlessRun(CHCRBackbone* backbone);
    ~CScriptHeadlessRun() override;
    CScriptHeadlessRun(const CScriptHeadlessRun&) = delete;
    CScriptHeadlessRun& operator=(const CScriptHeadlessRun&) = delete;

    // Seeds the script's random generator and the random state of every tool (before Play): the
    // scattering a hand-written stroke without its own seeds gives then follows the seed.
    void SetSeed(uint32_t seed) { m_nSeed = seed, m_bSeeded = true; }
    void SetStatementLimit(int64_t limit) { m_nStatementLimit = limit; }
    // Keeps the reports off stderr (they are still gathered); for the fuzzer.
    void SetQuiet(bool quiet) { m_bQuiet = quiet; }
    // Plays the script file's bytes (UTF-8 or UTF-16, LF or CR LF); path names it in reports.
    Outcome Play(const std::string& bytes, const std::u16string& path);
    // The milliseconds the script's waits add up to (its own length when it is a recording).
    uint64_t GetScriptMs() const { return m_nNow; }
    // Every message and report the script gave, in order, as UTF-8 lines.
    const std::string& GetReports() const { return m_sReports; }

    // --- CScriptInterpreterHost. ---
    void ShowMessage(const Text& text, const Text& title) override;
    uint32_t MilliClock() override { return static_cast<uint32_t>(m_nNow); }

private:
    // Composites the area the played strokes left stale; a failure is reported.
    void ShowPlayedPicture();

    CBackbonePlaybackTarget m_Target;
    CScriptInterpreter m_Interpreter;
    CScriptPlayer m_Player;
    uint64_t m_nNow { 0 };
    uint32_t m_nSeed { 0 };
    bool m_bSeeded { false };
    bool m_bQuiet { false };
    int64_t m_nStatementLimit { kDefaultStatementLimit };
    std::string m_sReports;
};
