#pragma once

#include <ui/views/CTableView.h>
#include <ui/views/CViewController.h>
#include <ui/views/CViewRuntime.h>

#include <foundation/vCString.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CActivityIndicator;
class CButton;
class CDocumentLock;
class CPlatformServices;
class CPX3UIManager;
class CTextField;
class PXiPhone_GalleryView;

// The gallery's table: it lets a tap select a row while the table edits (the gallery keeps it in edit
// mode, so that every row shows its delete control), and it hands a sideways swipe across a row to the
// gallery, which renames that row.
// Threads: main thread only. Ownership: the gallery's view.
class PXiPhone_GalleryViewTable : public CTableView {
public:
    static constexpr int32_t kSwipeDistance = 40;

    PXiPhone_GalleryView* gallery { nullptr };

    void TouchesBegan(vCPoint point) override;
    void TouchesEnded(vCPoint point) override;

protected:
    void TappedAt(vCPoint point) override;

private:
    vCPoint m_start {};
};

// The gallery: the paintings of the documents folder, one row each ("*.ptg" in any case; folders and
// hidden files are passed over), titled without the extension, with the stored preview fitted into
// 64 x 96 and the file's date. A painting whose file cannot be read shows the bundle's "Broken
// Painting". The painting screen pushes it with a flip; every way out flips back.
//
// What it does with the rows: the detail button (or doPaintSelected) opens a painting on a background
// job under the document lock (the idle loop held off engine work, touches ignored, a covering pane
// with a spinner), saves the restart painting, then flips back; the open painting opens by flipping
// back at once. A swipe across a row renames it through a name pane: the typed name, trimmed, becomes
// one unique file name in the documents folder (never a path, never a hidden file); a change of case
// alone is no rename; renaming the open painting renames it in the engine too. The new-painting sheet
// (list 150855) opens the new-painting screen (a painting from a canvas preset), makes a painting from a
// picture of the photo list (the Pictures and paintings folders and files dropped on the window, fitted
// into 960 x 960), or duplicates the selected painting (the copy is selected). The delete control removes a painting's
// file; deleting the open painting first puts the painter on a blank painting of its size and paper, so
// that no later save writes the deleted file again. The export button is enabled exactly when a row is selected and
// hands the selected painting to the export handler the program gives.
//
// Every failure (a file that cannot be moved, copied, deleted or opened, a picture that cannot be read)
// is told to the painter and changes no row; exports without a handler refuse with an alert.
//
// Threads: main thread, except the open job's work on its background thread (the open and the restart
// save through the engine, under the document lock); its completion comes back through the main queue.
// Ownership: the navigation stack; the interface manager, the document lock and the platform services
// are not owned and outlive it.
class PXiPhone_GalleryView : public CViewController, private CTableViewDataSource, private CTableViewDelegate {
public:
    static constexpr uint32_t kNewSheetTag = 0x6E657770; // 'newp'
    static constexpr int32_t kPreviewWidth = 64;
    static constexpr int32_t kPreviewHeight = 96;
    static constexpr int32_t kRowHeight = 104;
    static constexpr int32_t kPhotoSide = 960;
    static constexpr double kPickerDismissDelay = 0.1;
    static constexpr const char* kRowIdentifier = "Cell";
    using ExportHandler = std::function<void(const std::string& paintingPath, const std::string& title)>;

    // manager: the interface manager (null: the engine operations do nothing). lock: the document lock
    // the open runs under (null: opening refuses). services: the photo list (null: it finds no pictures).
    PXiPhone_GalleryView(CPX3UIManager* manager, CDocumentLock* lock, CPlatformServices* services);
    ~PXiPhone_GalleryView() override;

    // What the export button does with the selected painting (its full path and its title); without
    // one the export button refuses.
    void SetExportHandler(ExportHandler handler) { m_exportHandler = std::move(handler); }
    // What makes the new-painting screen the sheet's first entry pushes; without one it is made here at
    // screen scale 1.
    void SetNewFileFactory(std::function<std::unique_ptr<CViewController>()> factory)
    {
        m_makeNewFile = std::move(factory);
    }
    // For the window test: a line when the gallery has appeared (the paintings listed, the selected row,
    // where each row's detail button is) and for each open, rename, duplicate and delete (empty says
    // nothing).
    void SetReport(std::function<void(const std::string&)> report) { m_report = std::move(report); }

    // --- The outlets (null until the view is loaded). ---
    CButton* bBack { nullptr };
    CButton* bExport { nullptr };
    CButton* bHelp { nullptr };
    CButton* bNew { nullptr };
    PXiPhone_GalleryViewTable* tvTable { nullptr };
    CView* loadPane { nullptr };
    CActivityIndicator* loadInd { nullptr };
    CView* namePane { nullptr };
    CTextField* nameEdit { nullptr };

    // The listed file names, row i being entry i.
    const std::vector<vCString>& filePaths() const { return m_filePaths; }
    int32_t rowToEdit() const { return m_rowToEdit; }
    // The new-painting sheet's entries (text, id) as last offered.
    const std::vector<std::pair<vCString, uint32_t>>& NewList() const { return m_newList; }

    // --- The operations. ---
    void loadFilePaths();
    int32_t indexOfCurrentLoadedPainting() const;
    void updateButtonStates();
    void doPaintSelected();
    void doPaintItemAtRow(int32_t row);
    void doBack();
    void doHelp();
    void doNewFileSelector();
    // What a tap on the new-painting sheet's button index does.
    void newSheetClicked(int32_t buttonIndex);
    void doDuplicateCurrentPainting();
    void doFileExportSelector();
    // A swipe across the table at a point of its content.
    void handleSwipeFrom(vCPoint contentPoint);
    void doLongTouchRenameForRow(IndexPath path);
    bool textFieldShouldReturn();
    // The photo list's picture at path made into a new painting (a regular file decoded within the load
    // budget, fitted into 960 x 960, never enlarged), then the gallery flips back. 0, or the failure's
    // result (told to the painter).
    int32_t newPaintingFromPicture(const std::string& path);
    // Opens the painting of that file name in the documents folder on the caller's thread, without the
    // loading pane, then flips back. 0 or the open's failure (told to the painter).
    int32_t doBackgroundFileLoadWithPath(const vCString& fileName);

    void ViewDidLoad() override;
    void ViewWillAppear(bool animated) override;
    void ViewDidAppear(bool animated) override;

    // The name key by which two painting names are the same painting: blanks trimmed, a final ".ptg"
    // (any case) dropped, blanks trimmed again.
    static vCString NameKey(const vCString& name);
    static bool KeysMatch(const vCString& a, const vCString& b);

protected:
    CView* LoadView() override;

private:
    int32_t NumberOfRows(CTableView& table, int32_t section) override;
    CTableViewCell* CellForRow(CTableView& table, IndexPath path) override;
    void CommitEditingStyle(CTableView& table, EditingStyle style, IndexPath path) override;
    int32_t HeightForRow(CTableView&, IndexPath) override { return kRowHeight; }
    void DidSelectRow(CTableView& table, IndexPath path) override;
    void AccessoryButtonTapped(CTableView& table, IndexPath path) override;

    // The documents folder with its trailing '/', or false.
    static bool DocumentsFolder(vCString& out);
    // The open painting's name (the engine's description), or empty.
    vCString CurrentPaintingName() const;
    int32_t SelectedIndex() const;
    void FlipBack();
    void ShowLoadPane();
    void StartBackgroundLoad();
    void LoadDone(int32_t openResult, int32_t restartResult, bool opened);
    void CloseNamePane(bool reload);
    // After the list was read again while the name pane is open: the pane follows the painting it names
    // (edited, its file name before) to its new row, and closes when that painting is gone.
    void FollowEditedRow(const vCString& edited);
    // The file name of the row the name pane edits (empty when it lies outside the list).
    vCString EditedName() const
    {
        const bool listed = m_rowToEdit >= 0 && m_rowToEdit < static_cast<int32_t>(m_filePaths.size());
        return listed ? m_filePaths[static_cast<size_t>(m_rowToEdit)] : vCString();
    }
    // Deletes the file of the row that lists name, and the row.
    void DeleteRowFile(const vCString& name);
    // Deleting the open painting: a blank painting of its size and paper replaces it (and becomes the
    // restart painting) on a document job; only when that worked does its file go.
    void ReplaceOpenPaintingThenDelete(const vCString& name);
    // Renames row rowToEdit to what the name field holds; false when nothing changed.
    bool RenameRow(const vCString& typed);
    void ShowNewFileScreen();
    void ShowPhotoList();
    void Report(const std::string& line);

    CPX3UIManager* m_manager;
    CDocumentLock* m_lock;
    CPlatformServices* m_services;
    std::vector<vCString> m_filePaths;
    int32_t m_rowToEdit { -1 };
    std::vector<std::pair<vCString, uint32_t>> m_newList;
    ExportHandler m_exportHandler;
    std::function<std::unique_ptr<CViewController>()> m_makeNewFile;
    std::function<void(const std::string&)> m_report;
    CViewRuntime::InteractionToken m_ignoreToken { 0 };
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};
