#pragma once

#include <app/CApp.h>
#include <app/CBackboneBase.h>
#include <foundation/vCArray.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCString.h>
#include <resources/ResourceIds.h>

#include <cstdint>

class CBackdrop;
class CPX3UIManager;
class CTextList;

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
    static constexpr uint32_t kTextLanguageSeparator = ResourceIds::kCmdLanguageSeparator;
    static constexpr int32_t kDefaultLargerScreenSide = 1440;

    CHCRApp();
    ~CHCRApp() override;

    // Before the main window exists a broadcast reaches nobody and answers 0.
    int32_t BroadcastMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra) override;
    // The backbone's idle work when there is a backbone, else 0.
    int32_t OnAppIdle() override;

    // The resource file "system_iPad.vrf", the immutable strings (not replacing), the language choice,
    // the base loading (resource file, index, the language's strings) and the version strings (replacing).
    // 0; 24 when the immutable or version strings cannot be read or the language cannot be chosen (the
    // reason goes to the error log); or the base loading's result.
    int32_t InitResources() override;
    // Lists the language folders, chooses the language code and names its string file; 0, 6 without
    // text 203, 24 when the languages folder cannot be had, or a listing error. With no language folder
    // the code and the string file name stay as they were (0).
    int32_t ChooseLanguage();
    // Points the reference at "Resources:Languages:" + the language code: 0 when the folder exists, 24
    // when not, 6 without a reference or a language code.
    int32_t GetLanguageFolder(vCFolderRef* folder);
    // Fills the list with the language menu: the automatic choice, then (after a separator when the list
    // already holds an entry) every language whose string file names itself, with the folder's position
    // as its id. 0; 6 without a list or without text 203.
    int32_t BuildLanguageList(CTextList* list);

    const vCString& GetLanguageCode() const { return m_languageCode; }
    const vCArray<vCFolderRef*>& GetLanguageFolders() const { return m_languageFolders; }
    CBackboneBase* GetBackbone() const { return m_pBackbone; }
    // Takes ownership of the backbone (made with PXNew); a backbone held before is deleted first.
    void SetBackbone(CBackboneBase* backbone);
    CPX3UIManager* GetUIManager() const { return m_pUIManager; }
    int32_t GetLargerScreenSide() const { return m_largerScreenSide; }
    int32_t IsBackdropReady() const { return m_backdropReady; }
    void SetBackdropReady(int32_t ready) { m_backdropReady = ready; }

    // Whether a text looked up in a string table is missing: it then begins with "%%".
    static bool IsMissingText(const vCString& text);

protected:
    // Where resource failures are reported: the error-log hook.
    virtual void LogFailure(int32_t code, const vCString& message);
    // A text of the interface manager's table; the missing-text answer while there is no interface
    // manager. FIXME: read the interface manager's command texts once it exists.
    virtual void GetInterfaceText(uint32_t id, vCString& out);
    // The folder where the language choice is stored: the application's caches folder. 0 when found.
    virtual int32_t GetCachesFolder(vCFolderRef& folder);

private:
    // The stored language choice, or empty.
    vCString ReadStoredLanguage();
    void DeleteLanguageFolders();

    // Owned; null until start-up makes them. FIXME: created by the start sequence with the backbone and
    // the interface manager.
    CBackboneBase* m_pBackbone { nullptr };
    CPX3UIManager* m_pUIManager { nullptr };
    vCString m_languageCode;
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
    int32_t m_largerScreenSide { kDefaultLargerScreenSide };
};
