#pragma once

#include <host/HostRunLoop.h>
#include <script/CScriptBackboneHost.h>
#include <script/CScriptHeadlessRun.h>
#include <script/CScriptInterpreter.h>
#include <script/CScriptPlayer.h>
#include <ui/managers/CScriptRecordHost.h>

#include <memory>
#include <string>

class CHCRApp;
class CViewWindow;
namespace host {
class Display;
}

// Scripts in the painting window. "Load Script" lets the painter choose a script file in the scripts
// folder, where recordings are kept (the interface manager's file list offers only the scripts there),
// and plays it: slices of the interpreter run
// from a timer of the window's run loop, and the script's events drive the painting through the
// backbone as a painter would. The built-ins that ask the program are answered by the backbone host;
// besides, messages and script errors go to stderr and an alert, YesNoBox shows the view layer's
// yes/no dialog and the script waits for the answer, and a mouse wait ends at the next pointer event
// (the pen input's sample moves). The file dialogs of file variables show the program's file list
// (the interface manager's file locations) and the script waits for the painter's choice, as for
// YesNoBox; a list that goes without a choice answers "nothing chosen".
// Threads: main thread. Owned by the program's window function; handed to the interface manager
// (SetScriptPlayer) and taken back before it goes. The display and the application outlive it.
class CScriptWindowPlayer : public CScriptPlayHost, private CScriptBackboneHost {
public:
    CScriptWindowPlayer(host::Display& display, CHCRApp& app);
    ~CScriptWindowPlayer() override;
    CScriptWindowPlayer(const CScriptWindowPlayer&) = delete;
    CScriptWindowPlayer& operator=(const CScriptWindowPlayer&) = delete;

    // Where questions, messages and failures show (null: questions are refused, messages and failures
    // are the application's alerts only).
    void SetDialogWindow(CViewWindow* window) { m_pWindow = window; }
    // Lets the painter choose among the scripts folder's scripts and plays the choice.
    [[nodiscard]] int32_t LoadScript() override;
    bool IsPlaying() const override { return m_timer != 0; }
    void StopPlaying() override { Stop(); }
    // On stderr and in an alert in the dialog window; false without one.
    bool Tell(const vCString& title, const vCString& text, int32_t code) override;
    // Plays the script file at path (UTF-8): 0, or the failure (told to the painter).
    [[nodiscard]] int32_t Play(const std::string& path);
    // Ends a script that plays, and its sounds.
    void Stop();

private:
    // --- CScriptInterpreterHost. ---
    void ShowMessage(const Text& text, const Text& title) override;
    bool AskYesNo(const Text& text, const Text& title) override;
    bool HasPointer() override { return true; }
    // Waits and slice budgets run on the window's run-loop clock.
    uint32_t MilliClock() override;
    int32_t AskQuestion(const Text& question, bool& yes, Text& why) override;
    int32_t ChooseFile(FileDialog kind, const Text& suggested, Text& path, Text& why) override;

    int32_t Choose();
    void Tick();
    // A failure: on stderr and in an alert in the dialog window, or the application's failure report
    // without one.
    void Tell(int32_t code, const std::string& message);

    host::Display& m_display;
    CHCRApp& m_app;
    CViewWindow* m_pWindow { nullptr };
    CBackbonePlaybackTarget m_Target;
    CScriptInterpreter m_Interpreter;
    CScriptPlayer m_Player;
    host::TaskId m_timer { 0 };
    // The pen's sample when a mouse wait began; the wait ends when it moves.
    bool m_bWaitArmed { false };
    // A file dialog of the script waits for the file list's answer.
    bool m_bFileAsked { false };
    float m_waitSample[3] { 0, 0, 0 };
    // Answers of a dialog that outlives the player are dropped.
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};
