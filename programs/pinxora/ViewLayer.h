#pragma once

#include <host/HostKeys.h>

#include <memory>

class CFileListScreen;
class CHCRApp;
class CMainViewWindow;
class CNavigationController;
class CPlatformServices;
class CPX3DocumentJobs;
class CViewDocumentJobs;
class ProgramPreviewCanvas;
class CPX3StartSeam;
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
// Threads: main thread. Ownership: a local of the program's window function, ended before the
// application closes its main window.
class ProgramViewLayer {
public:
    ProgramViewLayer(host::Display& display, CHCRApp& app, CPX3StartSeam& seam);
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
    // shake that undoes and redoes) while it takes them, every other key to the application's keyboard.
    host::KeyResponder* Keyboard() { return &m_keys; }
    // The view window that dialogs show on (null before Start or when the views could not be put up).
    CViewWindow* DialogWindow() const;
    // The document jobs the interface manager's opens and saves run as (the views' runtime under the
    // document lock); null before Start or when the views could not be put up.
    CPX3DocumentJobs* Jobs() const;
    // The desktop's services (null as the jobs are).
    CPlatformServices* Services() const;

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
        ProgramViewLayer& m_layer;
    };

    host::Display& m_display;
    CHCRApp& m_app;
    CPX3StartSeam& m_seam;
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
};
