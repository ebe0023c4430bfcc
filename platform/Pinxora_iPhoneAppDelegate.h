#pragma once

#include <app/AppIdlePacer.h>
#include <foundation/vCString.h>

#include <cstdint>
#include <functional>

class CHCRApp;
class VantorMainViewBase;
namespace host {
class RunLoop;
}

// The bridge between the platform's life cycle and the engine: it starts the engine, paces the engine's
// idle tick on the main run loop (AppIdlePacer: only while something may change), saves the settings and the restart
// painting when the program leaves the foreground or ends, and takes in paintings handed to the program. On this
// platform the program's window stands for the application: "entering the background" is the window losing the focus or
// being minimised, and termination is the window closing or SIGTERM/SIGINT. The save on leaving the foreground and the
// open of a painting taken in run as document jobs when the program gives a runner (the window goes on, the engine's
// document messages are still answered on the main thread); the save at termination runs at once, after the program
// has let its jobs end. No background task is kept: there is no background time to ask for. Threads: main thread.
// Ownership: one for the program, made by the entry point; it owns the idle pacing. The application object, the run
// loop and the main view controller are the program's and outlive it.
class Pinxora_iPhoneAppDelegate {
public:
    Pinxora_iPhoneAppDelegate(CHCRApp* app, host::RunLoop* mainLoop, VantorMainViewBase* mainViewController);
    // Stops the idle calls.
    ~Pinxora_iPhoneAppDelegate();
    Pinxora_iPhoneAppDelegate(const Pinxora_iPhoneAppDelegate&) = delete;
    Pinxora_iPhoneAppDelegate& operator=(const Pinxora_iPhoneAppDelegate&) = delete;

    // Records the main view controller, starts the engine (CHCRApp::StartUp, whose result is kept but
    // changes nothing here) and the idle calls. True.
    bool DidFinishLaunching();
    // The window lost the focus or was minimised: the settings file and the restart painting are saved
    // (the painting as a document job when the program gave a runner).
    void DidEnterBackground();
    // The program ends: the idle calls stop, the restart painting saved, the application quits.
    // 0, or the failed restart save's code: the painting's last changes are then kept nowhere, and the
    // program should end with a failure status.
    [[nodiscard]] int32_t WillTerminate();
    // A painting handed to the program (a path or a file URL): a regular ".ptg" file is copied into the
    // documents folder (under a unique name when the name is taken; the original is never moved or
    // deleted); the gallery loads it when it is the top screen (SetGalleryHandOver), else it is opened
    // as the current painting, as a document job when the program gave a runner.
    // concluded, when given, runs once the hand-over has ended (refused, or the open answered: at once,
    // or later on the main thread when the open runs as a job); the GetLastHandOver values then tell
    // how. True in every case, as the platform asks.
    bool OpenURL(const vCString& url, std::function<void()> concluded = {});
    // How the delegate runs its long document work (the open of a painting taken in, the restart save
    // when the program leaves the foreground) so that the window goes on meanwhile: work on a document
    // job's thread, then done with its answer on the main thread. Without a runner (null) the work runs
    // at once. The program's runner must outlive the jobs it starts; it is taken back before it goes.
    using DocumentJobRunner = std::function<void(std::function<int32_t()> work, std::function<void(int32_t)> done)>;
    void SetDocumentJobRunner(DocumentJobRunner runner) { m_jobs = std::move(runner); }
    // Where the gallery takes a painting handed over while it is the top screen: with the copy's file
    // name (in the documents folder) it loads the painting itself, telling the painter of a failure,
    // and answers true with the load's result; false when the gallery is not showing. With it the
    // delegate neither opens the painting nor shows its note. Null (the start): there is no gallery.
    using GalleryHandOver = std::function<bool(const vCString& fileName, int32_t* result)>;
    void SetGalleryHandOver(GalleryHandOver handOver) { m_gallery = std::move(handOver); }

    // The idle calls start (the first comes with the first WakeIdle) and stop; the application's idle
    // flag is set at the start and cleared at the stop.
    void StartIdleCalls();
    void StopIdleCalls();
    bool HasIdleCalls() const { return m_idle.IsStarted(); }
    // The event loop saw input or ran posted tasks: idle calls run until things are quiet again.
    void WakeIdle() { m_idle.Wake(); }
    // Keeps the idle calls going while it answers true (a finger down, a text field taking keys).
    void SetIdleBusyCheck(std::function<bool()> busy) { m_idle.SetBusyCheck(std::move(busy)); }
    const AppIdlePacer& GetIdlePacer() const { return m_idle; }

    int32_t GetStartUpResult() const { return m_startUpResult; }
    // What the last hand-over did: the copy's path (empty when nothing was taken in or the copy was
    // removed again because it did not open), the note shown, the result (0 when the painting was taken
    // in and opened, or nothing was handed over; else the copy's or the open's failure) and, for a
    // refusal, what the painter is told.
    const vCString& GetLastHandOverPath() const { return m_lastHandOverPath; }
    const vCString& GetLastHandOverMessage() const { return m_lastHandOverMessage; }
    int32_t GetLastHandOverResult() const { return m_lastHandOverResult; }
    const vCString& GetLastHandOverRefusal() const { return m_lastHandOverRefusal; }

private:
    // Keeps a refused hand-over's result and reason and tells the painter.
    void RefuseHandOver(int32_t code, const vCString& why);
    // The open of the copy taken in answered result: a copy that did not open goes again, and the
    // failure is told unless (tell false) whoever opened it told it.
    void HandOverOpened(int32_t result, const vCString& target, bool tell);
    void BackgroundSaveTerminationState();

    CHCRApp* m_pApp;
    VantorMainViewBase* m_pMainViewController;
    AppIdlePacer m_idle;
    int32_t m_startUpResult { 0 };
    bool m_saveTerminationStateComplete { false };
    vCString m_lastHandOverPath;
    vCString m_lastHandOverMessage;
    vCString m_lastHandOverRefusal;
    int32_t m_lastHandOverResult { 0 };
    DocumentJobRunner m_jobs;
    GalleryHandOver m_gallery;
};
