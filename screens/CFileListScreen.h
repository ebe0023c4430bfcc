#pragma once

#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/views/CTableView.h>

#include <foundation/vCFRef.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCString.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CModalView;
class CPX3UIManager;
class CViewWindow;
class vCFTypeList;

// The program's file list: where the painter chooses a file to open or a name to save under. It shows
// over the view window as a panel with a title, a table and its buttons; the table has a section for
// each of the paintings folder, the exports folder and the user's Pictures folder (a folder that does
// not exist is left out), listing only the files of the types offered, in name order. A script to play
// (opening in the scripts location) is chosen in one section, the scripts folder's text files.
// Opening: a tap on a file chooses it; Cancel ends the choice. Saving: a first section holds the name to
// save under (the suggestion, which never names an existing file); a tap on it asks for another name in
// the text dialog, a tap on a file takes that file's name and folder. Save takes the name (with the
// offered type's extension when it has none) in the suggested folder or the tapped file's; a name that
// exists asks first whether to replace it: no shows the list again.
// The list stays up while the program runs on, so it answers the location manager later: ChooseFile
// shows it and answers kAnswerLater where the asker can wait (else it refuses with 10, not supported,
// and shows nothing), and the choice reaches CPX3FileLocationManager::AnswerChoice; a cancel answers 2.
// Threads: main thread only. Ownership: made by the program with the view window, which must outlive
// it, and handed to the location manager (which does not own it); the panel belongs to the window
// while shown and is taken away when this goes.
class CFileListScreen : public CContentFileChooser, private CTableViewDataSource, private CTableViewDelegate {
public:
    // Asks for another name to save under (initial: the name shown); answer(text) gives it, or never
    // runs when the painter leaves the name. The default opens the application's text dialog.
    using NamePrompt = std::function<void(const vCString& initial, std::function<void(const vCString&)> answer)>;

    CFileListScreen(CViewWindow& window, CPX3UIManager& manager);
    ~CFileListScreen() override;
    CFileListScreen(const CFileListScreen&) = delete;
    CFileListScreen& operator=(const CFileListScreen&) = delete;

    void SetNamePrompt(NamePrompt prompt) { m_namePrompt = std::move(prompt); }
    // Told each list shown, for the window test: "listed 'Section': 'name' at X Y; ...; 'Section': ..."
    // (each row's centre in window points).
    void SetReport(std::function<void(const std::string&)> report) { m_report = std::move(report); }

    [[nodiscard]] int32_t ChooseFile(
        uint32_t location, int32_t open, vCFRef& file, const vCFTypeList& types, int32_t* chosenType) override;

    // What is shown, for tests and the window test: whether the list is up, its table, the sections'
    // titles and the rows' texts.
    bool IsShown() const { return m_modal != nullptr; }
    CTableView* Table() const { return m_table; }
    std::vector<vCString> SectionTitles() const;
    std::vector<vCString> RowTexts(int32_t section) const;

private:
    struct Section {
        vCString title;
        vCFolderRef folder;
        std::vector<vCString> names;
    };

    // Shows the panel for the request kept; false when it cannot be made.
    bool Show();
    // Takes the panel away without an answer.
    void Hide();
    // The report line of the list just shown.
    std::string ShownReport() const;
    void ListFolders();
    bool Offered(const vCString& name) const;
    // The offered extension the name ends with (any case), or null.
    const std::pair<vCString, int32_t>* MatchingExtension(const vCString& name) const;
    // The file under name in folder, with the offered extension when the name has none; false when the
    // name is no single file name.
    bool FileFor(const vCFolderRef& folder, const vCString& name, vCFRef* file, int32_t* type) const;
    void SaveUnderName();
    void Answer(int32_t result, const vCFRef& file, int32_t type);
    int32_t FirstFolderSection() const { return m_open ? 0 : 1; }

    int32_t NumberOfSections(CTableView&) override;
    int32_t NumberOfRows(CTableView& table, int32_t section) override;
    CTableViewCell* CellForRow(CTableView& table, IndexPath path) override;
    vCString TitleForHeader(CTableView&, int32_t section) override;
    bool CanEditRow(CTableView&, IndexPath) override { return false; }
    void DidSelectRow(CTableView& table, IndexPath path) override;

    CViewWindow& m_window;
    CPX3UIManager& m_manager;
    NamePrompt m_namePrompt;
    std::function<void(const std::string&)> m_report;
    // The request: which way, where the suggestion lies, its name, the extensions offered (lower case,
    // with their dot, and the type each stands for), whether every file is offered, the type chosen.
    int32_t m_open { 1 };
    vCFolderRef m_saveFolder;
    vCString m_name;
    std::vector<std::pair<vCString, int32_t>> m_extensions;
    bool m_allFiles { false };
    // A script to play is chosen: only the scripts folder is listed.
    bool m_scripts { false };
    int32_t m_type { 0 };
    std::vector<Section> m_sections;
    CModalView* m_modal { nullptr };
    CTableView* m_table { nullptr };
    // The file tapped in an open list (section among the folders, row), taken when the panel goes.
    IndexPath m_picked;
    // The default name prompt's answer while its dialog is up.
    std::function<void(const vCString&)> m_nameAnswer;
    // Ends with this object: answers that arrive after it went (a name typed late) are dropped.
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};
