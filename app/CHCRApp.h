#pragma once

#include <app/AppErrorReporter.h>
#include <app/CApp.h>
#include <app/CBackboneBase.h>
#include <foundation/vCArray.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCString.h>
#include <resources/ResourceIds.h>

#include <cstdint>

class CAppStartHost;
class CTransformOverlayHost;
class CBackdrop;
class CHCRBackdrop;
class CTextList;
class CUIManagerHost;
class vCFRef;

// The larger side of the screen in pixels: 1440 until start-up reads the screen. The view glue reads it
// to size picked photos.
int32_t GetLargerScreenSideValue();
void SetLargerScreenSideValue(int32_t side);

// The painting application's application object. It loads the bundle's resources: the resource file
// "system_iPad.vrf", the immutable strings (texts that do not depend on the language, among them the
// file names of the language files), the chosen language's strings and the version strings. The
// language is the stored choice (a file in the caches folder named by immutable text 201), else the
// system's first preferred language, else English, and always one whose folder exists under
// "Resources:Languages"; the same folders feed the language menu.
// Threads: main thread only; no locks.
// Ownership: the one application object of the program (built before the entry point, never by library
// code). It owns the backbone and the interface manager (both made at start-up) and the language-folder
// references.
class CHCRApp : public CApp {
public:
    // The four bytes "AXNP", in memory order.
    static constexpr uint32_t kAppCode = 0x504E5841;
    // Immutable texts 201 and 203: the file name of a stored language choice, and of a language's
    // string file. The ids come from the one id table the resources are compiled from.
    static constexpr uint32_t kTextLanguageChoiceFile = ResourceIds::kTextLanguageChoiceFile;
    static constexpr uint32_t kTextLanguageStringFile = ResourceIds::kTextLanguageStringFile;
    // Interface texts of the language menu (the interface manager's table): the automatic choice and the
    // entry between it and the languages.
    static constexpr uint32_t kTextAutoDetectLanguage = ResourceIds::kCmdAutoDetectLanguage;
    static constexpr uint32_t kTextLanguageSeparator = ResourceIds::kMenuSeparator;
    static constexpr int32_t kDefaultLargerScreenSide = 1440;
    // Interface texts of start-up and the services.
    static constexpr uint32_t kTextAppTitle = ResourceIds::kTextWindowTitle;
    static constexpr uint32_t kTextBackdropName = ResourceIds::kTextApplicationName;
    static constexpr uint32_t kTextFirstPaintingName = ResourceIds::kTextUntitledPainting;
    static constexpr uint32_t kTextSavePromptFailed = ResourceIds::kTextSavePromptFailed;
    static constexpr uint32_t kTextSettingsWriteFailed = ResourceIds::kTextSettingsWriteFailed;
    // The title of the message for result code r is text 59 + r.
    static constexpr uint32_t kTextErrorTitleBase = ResourceIds::kTextCommandResult1 - 1;
    static constexpr int32_t kRecentSeparatorId = static_cast<int32_t>(0xB2D05E0Eu);
    static constexpr int32_t kFirstRecentFileId = 268;
    // The temporary-name alphabet: 32 characters without I, O, 0 and 1.
    static constexpr const char* kTempNameAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

    CHCRApp();
    ~CHCRApp() override;

    // Before the main window exists a broadcast reaches nobody and answers 0.
    [[nodiscard]] int32_t BroadcastMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra) override;
    // The backbone's idle work when there is a backbone, else 0.
    [[nodiscard]] int32_t OnAppIdle() override;
    // As the application's, but while it is stopped (a document job or a modal loop holds it) the
    // backbone still answers the messages other threads wait on, so a job that saves, opens or makes a
    // painting through the backbone cannot wait forever on the idle call it holds off.
    [[nodiscard]] int32_t OnIdle(PXMsgWord arg) override;

    // The resource file "system_iPad.vrf", the immutable strings (not replacing), the language choice,
    // the base loading (resource file, index, the language's strings) and the version strings (replacing).
    // 0; 24 when the immutable or version strings cannot be read or the language cannot be chosen (the
    // reason goes to the error log); or the base loading's result.
    [[nodiscard]] int32_t InitResources() override;
    // Lists the language folders, chooses the language code and names its string file; 0, 6 without
    // text 203, 24 when the languages folder cannot be had, or a listing error. With no language folder
    // the code and the string file name stay as they were (0).
    [[nodiscard]] int32_t ChooseLanguage();
    // Points the reference at "Resources:Languages:" + the language code: 0 when the folder exists, 24
    // when not, 6 without a reference or a language code.
    [[nodiscard]] int32_t GetLanguageFolder(vCFolderRef* folder);
    // Fills the list with the language menu: the automatic choice, then (after a separator when the list
    // already holds an entry) every language whose string file names itself, with the folder's position
    // as its id. 0; 6 without a list or without text 203.
    [[nodiscard]] int32_t BuildLanguageList(CTextList* list);

    const vCString& GetLanguageCode() const { return m_languageCode; }
    const vCArray<vCFolderRef*>& GetLanguageFolders() const { return m_languageFolders; }
    CBackboneBase* GetBackbone() const { return m_pBackbone; }
    // Takes ownership of the backbone (made with PXNew); a backbone held before is deleted first.
    void SetBackbone(CBackboneBase* backbone);
    CUIManagerHost* GetUIManager() const { return m_pUIManager; }
    int32_t GetLargerScreenSide() const { return m_largerScreenSide; }
    int32_t IsBackdropReady() const { return m_backdropReady; }
    void SetBackdropReady(int32_t ready) { m_backdropReady = ready; }

    // Whether a text looked up in a string table is missing: it then begins with "%%".
    static bool IsMissingText(const vCString& text);

    // --- Start-up and the restart painting (CHCRApp_Startup.cpp). ---
    // The whole start-up: resources and services, the interface manager, the main backdrop from the
    // resource "Pinxora", the backbone, the message targets, the main window with a first painting
    // sized to the screen, then the restart painting. 0 or the failing step's code (24 for a missing
    // object); a failed start leaves nothing pointing at a deleted backdrop.
    [[nodiscard]] virtual int32_t StartUp();
    // Opens the main window around the backdrop after starting a first painting: 0, 5 without a
    // window, 24 without a backdrop, or the backdrop's layout code.
    [[nodiscard]] int32_t OpenMainWindow(CHCRBackdrop* backdrop);
    // Opens the restart painting once the backdrop is laid out: 0, or 16 when its folder is unknown.
    [[nodiscard]] int32_t OpenRestartPainting();
    // Saves the current painting as the restart painting when it has unsaved changes; a failed save is
    // told to the painter (stderr and an alert) and leaves the previous restart painting as it was.
    void SaveRestartPainting();
    // The same save in three steps, for a caller that runs the writing as a document job: on the main
    // thread PrepareRestartSave writes the gallery's marker and gives the path to save to (false: there
    // is nothing to save, and the result is 0); WriteRestartPainting writes it (on the job's thread);
    // back on the main thread FinishRestartSave keeps the result and tells a failure.
    [[nodiscard]] bool PrepareRestartSave(vCString& path);
    [[nodiscard]] int32_t WriteRestartPainting(const vCString& path);
    void FinishRestartSave(int32_t result);
    // The result of the last restart save: 0 when it succeeded or there was nothing to save, else the
    // failure's code (the painting's changes are then kept nowhere).
    int32_t GetRestartSaveResult() const { return m_restartSaveResult; }
    // The error hooks' behaviour, installed at start-up (stderr lines, alerts).
    AppErrorReporter& GetErrorReporter() { return m_errorReporter; }
    // The restart painting's path; false when its folder cannot be had.
    virtual bool GetRestartPaintingPath(vCString& out);
    // What start-up needs of the libraries above this one; not owned (null: start-up fails at the
    // backbone step).
    void SetStartHost(CAppStartHost* startHost) { m_pStartHost = startHost; }
    CAppStartHost* GetStartHost() const { return m_pStartHost; }
    // The on-canvas transform overlay the main backdrop attaches to its overlay area (not owned; null:
    // none, and the area stays empty). The program hands it in before start-up and takes it back
    // (null) after the window is gone.
    void SetTransformOverlay(CTransformOverlayHost* overlay) { m_pTransformOverlay = overlay; }
    CTransformOverlayHost* GetTransformOverlay() const { return m_pTransformOverlay; }

    // --- Services and life-cycle hooks (CHCRApp_Services.cpp). ---
    // Asks to save a modified painting (the save prompt command); when that ran, the quit stops there.
    // Then the settings file, the interface manager's shut-down and the platform quit.
    void Quit() override;
    [[nodiscard]] int32_t OnCloseRequest() override;
    [[nodiscard]] int32_t OnSuspend() override;
    [[nodiscard]] int32_t OnResume() override;
    [[nodiscard]] int32_t StartServices() override;
    // The pen input goes, a modified painting is saved as the restart painting, then the platform quit.
    // 0 or the save's result.
    [[nodiscard]] int32_t StopServices() override;
    // Tells the painter of a failed command: a line on stderr and an alert (ReportFailure).
    int32_t ReportError(int32_t code, const vCString& message) override;
    // Points ref at a new file in the private scratch folder whose name is prefix + "_" + six letters +
    // ".tmp", created empty and exclusively (so no other process or earlier call has it): 0, or 24 when
    // the scratch folder cannot be had or 100 names in a row are taken.
    [[nodiscard]] int32_t MakeTempFileName(const vCString& prefix, vCFRef& ref);
    // Deletes the file named by ref when it lies directly in the scratch folder: 0; 6 for any other
    // file (nothing is deleted), or the deletion's code.
    [[nodiscard]] int32_t DeleteTempFile(const vCFRef& ref);
    // The name part a counter value gives: "_" and six letters, the first from the lowest five bits.
    static vCString TempNamePart(uint32_t counter);
    [[nodiscard]] int32_t SetTitleFromString(uint32_t id);
    // Fills the recent-files menu; the number of recent files (0 without a list).
    int32_t BuildFileMenuList(CTextList* list);
    int32_t GetExtraMenuItemCount() { return 0; }
    int32_t IgnoreCommand() { return 0; }
    // 0 for the commands the painting application does not offer, 1 for every other id.
    static int32_t IsCommandAvailable(uint32_t command);
    // The interface manager; owned.
    void SetUIManager(CUIManagerHost* manager);
    // The interface manager start-up makes: the start host's (null without a start host).
    virtual CUIManagerHost* CreateUIManager();
    // The private scratch folder of temporary names; false when it cannot be had.
    virtual bool GetScratchFolder(vCString& out);

protected:
    // Where resource failures are reported: the error-log hook.
    virtual void LogFailure(int32_t code, const vCString& message);
    // A text of the interface manager's command texts; the missing-text answer while there is no
    // interface manager.
    virtual void GetInterfaceText(uint32_t id, vCString& out);
    // A text of the application's string table, field 0.
    void GetString(uint32_t id, vCString& out);
    // The folder where the language choice is stored: the application's caches folder. 0 when found.
    [[nodiscard]] virtual int32_t GetCachesFolder(vCFolderRef& folder);

private:
    // The language choice file in the caches folder; false without its name or the folder.
    bool LanguageChoicePath(vCFRef& path);
    // The stored language choice, or empty. A choice file that exists but cannot be read is noted for
    // TellUnreadLanguageChoice.
    vCString ReadStoredLanguage();
    // Tells the painter, once, that the stored language choice was passed over and names its file.
    void TellUnreadLanguageChoice();
    void DeleteLanguageFolders();
    // Lets go of a backdrop start-up made: every pointer to it is cleared first, then it is deleted.
    void DiscardBackdrop(CHCRBackdrop* backdrop);
    // Whether the backbone answers that the painting has unsaved changes.
    bool IsPaintingModified();
    // Runs the save prompt; true when it ran (the quit or close then stops).
    bool RunSavePrompt();
    void WriteSettings(bool reportErrors);

    // Owned; null until the start sequence makes them (the interface manager, the backbone through the
    // start host, which the program installs and keeps).
    CBackboneBase* m_pBackbone { nullptr };
    CUIManagerHost* m_pUIManager { nullptr };
    CAppStartHost* m_pStartHost { nullptr };
    CTransformOverlayHost* m_pTransformOverlay { nullptr };
    AppErrorReporter m_errorReporter;
    int32_t m_restartSaveResult { 0 };
    vCString m_languageCode;
    // The language choice file passed over as damaged (unreadable, or naming no language the bundle
    // has); empty when there is none to tell.
    vCString m_unreadLanguageFile;
    // Owned references, one per sub-folder of "Resources:Languages" in listing order.
    vCArray<vCFolderRef*> m_languageFolders;
    int32_t m_backdropReady { 0 };
    // Not owned. Nothing attaches a title backdrop in this system; the main window's start sequence and
    // the window-title service hand it the title when there is one, so it stays null until then.
    [[maybe_unused]] CBackdrop* m_pTitleBackdrop { nullptr };
    // Raised and lowered by the interface manager around its content-file chooser and menus; nothing
    // reads it before that code exists.
    [[maybe_unused]] int32_t m_nestingCount { 0 };
    vCFolderRef m_tempFolder;
    // The temporary-name counter: 97 x the millisecond clock at the first name, then one per name.
    uint32_t m_tempCounter { 0 };
    bool m_tempCounterSet { false };
    int32_t m_largerScreenSide { kDefaultLargerScreenSide };
};
