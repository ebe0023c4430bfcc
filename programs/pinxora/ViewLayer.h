#pragma once

#include <foundation/vCCmdTarget.h>
#include <host/HostKeys.h>
#include <screens/CProgressPanel.h>

#include <cstdint>
#include <memory>
#include <vector>

class CFileListScreen;
class CHCRApp;
class CMainViewWindow;
class CNavigationController;
class CPlatformServices;
class CPX3DocumentJobs;
class CViewDocumentJobs;
class ProgramPreviewCanvas;
class CPX3StartHost;
class CPX3UIManager;
class CViewPromptHost;
class MenuPopupController;
class PXiPhone_GalleryExport;
class CViewTestScreen;
class CViewWindow;
namespace host {
class Display;
}

// The view layer in the program's window: the view window over the main window with the painting
// screen (its toolbar and pods; the canvas takes the fingers everywhere else), the file list and the
// prompts that the interface manager is handed (so file choices, questions and text prompts show over the
// painting), or, when the environment variable PINXORA_TEST_SCREEN is 1, the view layer's test screen
// instead, whose every step is printed on the standard output as "test screen: ..." for the window test
// to follow. Its document job saves a copy of the painting, "View test copy.ptg", into the paintings
// through the backbone, under the document lock. The engine's popup menus show as popovers that point
// at the pointer; when PINXORA_TEST_MENUS is 1 each one shown is printed as "popup: shown ..." with
// where its rows lie, and each that closes as "popup: closed" The brush-size previews of the painting
// screen render with the program's preview canvas; when PINXORA_TEST_PREVIEW is 1 each dab is printed as
// "preview: dab of tool <id>". The interface manager's opens and saves run as document jobs of the views.
// Long operations on the main thread (an open or a save that the backbone runs for a document job)
// report progress: the view layer listens to the application's progress messages, holds the display's
// input from a reporter's begin to its end (Display::BeginOperation), shows the reporter's title and
// fraction in a progress panel over the painting from its show on, and at the show and each update has
// the display answer the window once (Display::AnswerWindow), so the window is redrawn with the panel
// and keeps answering its window system while the painting is read or written. It never cancels.
// Threads: main thread. Ownership: a local of the program's window function, ended before the
// application closes its main window.
class ProgramViewLayer {
public:
    ProgramViewLayer(host::Display& display, CHCRApp& app, CPX3StartHost& startHost);
    ~ProgramViewLayer();
    ProgramViewLayer(const ProgramViewLayer&) = delete;
    ProgramViewLayer& operator=(const ProgramViewLayer&) = delete;

    // After start-up: attaches the view window, hands the interface manager the file list and the
    // prompts, and shows the test screen when asked for. A failure is told to the painter (stderr and
    // an alert); the program runs on without the views.
    void Start();
    // Before the main window closes: lets a document job still running end (answering its engine calls)
    // and runs its completion, takes the file list and the prompts back from the interface manager, then
    // takes the views away.
    void Finish();
    // The keyboard for the display: Ctrl+Z and Ctrl+Shift+Z go to the screen on top of the views (the
    // shake that undoes and redoes) while it takes them; while a text field of the views edits (a name
    // field) the keys without Ctrl and the typed text go to it; every other key to the application's
    // keyboard.
    host::KeyResponder* Keyboard() { return &m_keys; }
    // The view window that dialogs show on (null before Start or when the views could not be put up).
    CViewWindow* DialogWindow() const;
    // The document jobs the interface manager's opens and saves run as (the views' runtime under the
    // document lock); null before Start or when the views could not be put up.
    CPX3DocumentJobs* Jobs() const;
    // The desktop's services (null as the jobs are).
    CPlatformServices* Services() const;
    // The navigation stack of the painting screen and the screens pushed on it (null without it).
    CNavigationController* PaintingStack() const { return m_painting.get(); }
    // The panel that shows a long operation's progress (shown only while a reporter is).
    const CProgressPanel& ProgressView() const { return m_progress.Panel(); }

private:
    class Shortcuts : public host::KeyResponder {
    public:
        explicit Shortcuts(ProgramViewLayer& layer)
            : m_layer(layer)
        {
        }
        void KeyDown(const host::KeyInput& input) override;
        void KeyUp(const host::KeyInput& input) override;
        void TextTyped(std::u16string_view text, host::KeyModifiers modifiers) override;
        bool WantsText() override;
        void ModifiersChanged(host::KeyModifiers held) override;

    private:
        // The view window while its first responder is a text field, else null.
        CViewWindow* EditingWindow() const;

        ProgramViewLayer& m_layer;
    };

    // The application's progress messages, shown in the panel; answers 0 (no cancelling offered).
    class ProgressWatch : public vCCmdTarget {
    public:
        explicit ProgressWatch(host::Display& display)
            : m_display(display)
        {
        }
        int32_t OnCommand(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra) override;
        const CProgressPanel& Panel() const { return m_panel; }
        // The document jobs whose reporters are followed (null: none).
        void SetJobs(const CPX3DocumentJobs* jobs) { m_jobs = jobs; }
        // Ends the operations of reporters that never sent their end (none when listening stops cleanly).
        void Reset();

    private:
        host::Display& m_display;
        CProgressPanel m_panel;
        const CPX3DocumentJobs* m_jobs { nullptr };
        // The reporter the panel shows (its message sender), 0 for none; the reporters followed, begun
        // while a document job ran and not ended yet.
        PXMsgWord m_shown { 0 };
        std::vector<PXMsgWord> m_followed;
    };

    host::Display& m_display;
    CHCRApp& m_app;
    CPX3StartHost& m_startHost;
    std::unique_ptr<CMainViewWindow> m_views;
    std::unique_ptr<CViewDocumentJobs> m_jobs;
    CPX3UIManager* m_interface { nullptr };
    std::unique_ptr<CFileListScreen> m_files;
    std::unique_ptr<CViewPromptHost> m_prompts;
    std::unique_ptr<MenuPopupController> m_popups;
    std::unique_ptr<CViewTestScreen> m_screen;
    // The painting screen's preview canvas (null when it could not be made); it outlives the screen.
    std::unique_ptr<ProgramPreviewCanvas> m_preview;
    std::unique_ptr<CNavigationController> m_painting;
    // The gallery's export sheets and the exports they run; made with the painting screen.
    std::unique_ptr<PXiPhone_GalleryExport> m_exports;
    Shortcuts m_keys { *this };
    ProgressWatch m_progress { m_display };
    bool m_listening { false };
};
