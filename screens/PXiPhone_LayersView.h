#pragma once

#include <ui/views/CTableView.h>
#include <ui/views/CViewController.h>

#include <foundation/vCString.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CButton;
class CImage;
class CPlatformServices;
class CPX3UIManager;
class PXiPhone_LayerCell;
class PXiPhone_LayersView;
class vCMemFile;

// The layouts of the layers screen and of its rows are in this bundle file.
constexpr const char16_t* kLayersLayoutFile = u"Resources:LayersView.vrf";

// The layers screen's table; it lets a row reach its screen. Laid out by the screen's layout (class
// 'lytb').
// Threads: main thread only. Ownership: the screen's view.
class PXiPhone_LayerViewTable : public CTableView {
public:
    static constexpr uint32_t kType = 'lytb';
    PXiPhone_LayerViewTable() { SetType(kType); }
    PXiPhone_LayersView* parentView { nullptr };
};

// The layers screen's view (class 'lyrv' in its layout): the table, found by its outlet, keeps its laid-out
// top and stretches to the view's other edges whatever the window's size.
// Threads: main thread only. Ownership: its screen.
class PXiPhone_LayersRootView : public CView {
public:
    static constexpr uint32_t kType = 'lyrv';
    PXiPhone_LayersRootView() { SetType(kType); }
    void SetTable(CTableView* table) { m_table = table; }
    // Called at the end of every layout, once the table has its frame and its rows in sight.
    void SetAfterLayout(std::function<void()> after) { m_afterLayout = std::move(after); }
    void LayoutSubviews() override;

private:
    CTableView* m_table { nullptr };
    std::function<void()> m_afterLayout;
};

// The screen the painting screen pushes to manage the painting's layers: a table of layer rows,
// topmost layer first (with n layers, row r shows layer n - 1 - r). It selects the current layer, adds
// layers (new, duplicate, or from a picture of the photo list: the Pictures and paintings folders and
// files dropped on the window; there is no camera), deletes, reorders and merges them. Every change is
// made by the engine through the interface manager's commands, and the screen asks the layer stack for
// counts, properties and thumbnails; it keeps no copy of the layer list. After every change the rows
// are checked against the engine's count: an operation the engine refused (a locked layer, the last
// layer) changes no row and is told to the painter.
// Delayed calls (leaving edit mode after the last delete, the rows' merges) run on the window's clock
// after what is queued; a screen that has gone is never called (they are cancelled with it).
// Threads: main thread only. Ownership: the navigation stack; the interface manager and the platform
// services are not owned and outlive it.
class PXiPhone_LayersView : public CViewController, private CTableViewDataSource, private CTableViewDelegate {
public:
    static constexpr uint32_t kAddSheetTag = 0x6164646C; // 'addl'
    static constexpr double kDelaySeconds = 0.1;
    static constexpr const char* kRowIdentifier = "com.pinxora.layers.row";
    // The identifier of the blank row shown when a layer row cannot be built.
    static constexpr const char* kBlankRowIdentifier = "com.pinxora.layers.row.blank";

    // manager: the interface manager (null: no rows, and nothing is done). services: the photo list
    // (null: the photo entry finds no pictures). The screen and its rows are laid out by the bundle's
    // LayersView.vrf; without the rows' layout the screen shows no rows and tells the painter.
    PXiPhone_LayersView(CPX3UIManager* manager, CPlatformServices* services);
    ~PXiPhone_LayersView() override;

    // --- The outlets (null until the view is loaded). ---
    PXiPhone_LayerViewTable* tableLayers { nullptr };
    CButton* bAdd { nullptr };
    CButton* bDone { nullptr };

    CPX3UIManager* Manager() const { return m_manager; }
    // The add sheet's entries (text, id) as last offered.
    const std::vector<std::pair<vCString, uint32_t>>& AddList() const { return m_addList; }

    // --- Row and layer order. ---
    int32_t layerCount() const;
    int32_t layerIndexFromRowIndex(int32_t row) const;
    int32_t rowIndexFromLayerIndex(int32_t index) const;

    // --- The operations. ---
    void selectLayer(int32_t index, bool scroll);
    void deleteLayer(int32_t index);
    void mergeLayerDown(int32_t index);
    void mergeAllLayers();
    void updateButtonsForEditMode(int32_t count);
    // Calls call on this screen delay seconds later, unless the screen has gone by then.
    void PerformLater(std::function<void(PXiPhone_LayersView&)> call, double delay = kDelaySeconds);

    // --- The actions. ---
    void doLayerAdd();
    void doDone();
    // What a tap on the add sheet's button index does.
    void addSheetClicked(int32_t buttonIndex);
    // The photo list's picture at path made into a new layer: a regular file decoded within the load
    // budget, fitted into 960 x 960; a bad picture is told to the painter and changes nothing. Then
    // the screen goes back to the painting. 0, or the failure's result.
    int32_t addLayerFromPicture(const std::string& path);

    void SetEditing(bool editing, bool animated) override;
    void ViewDidLoad() override;
    void ViewWillAppear(bool animated) override;
    void ViewDidAppear(bool animated) override;
    void ViewWillDisappear(bool animated) override;

    // For the window test: each line the screen says (what changed, where its buttons and rows are in
    // window points, and the engine's layers when it leaves). Empty says nothing.
    void SetReport(std::function<void(const std::string&)> report) { m_report = std::move(report); }
    // Says event, the row count and where the buttons and the rows in sight are.
    void ReportRows(const std::string& event);
    // The same once the rows' update has ended on the clock (the rows stand where they are drawn).
    void ReportWhenSettled(const std::string& event);

    // Makes the row's thumbnail of layer index (64 x 96, the painting fitted inside with its aspect,
    // clear around it); null when the engine gives none.
    std::shared_ptr<CImage> MakeThumbnail(int32_t index) const;
    // The thumbnails of the layers at indices, in order, asked for in one batch: the engine rebuilds
    // their stale previews at once on its workers before it scales each.
    std::vector<std::shared_ptr<CImage>> MakeThumbnails(const std::vector<int32_t>& indices) const;
    // Where the painting lies in the 64 x 96 box: fitted with its aspect, centred (the whole box
    // without a painting).
    vCRect ThumbnailArea() const;

protected:
    CView* LoadView() override;

private:
    int32_t NumberOfRows(CTableView& table, int32_t section) override;
    CTableViewCell* CellForRow(CTableView& table, IndexPath path) override;
    bool CanEditRow(CTableView&, IndexPath) override { return layerCount() > 1; }
    bool CanMoveRow(CTableView&, IndexPath) override { return layerCount() > 1; }
    void CommitEditingStyle(CTableView&, EditingStyle style, IndexPath path) override;
    void MoveRow(CTableView&, IndexPath from, IndexPath to) override;
    int32_t HeightForRow(CTableView&, IndexPath) override;
    void DidSelectRow(CTableView& table, IndexPath path) override;
    EditingStyle EditingStyleForRow(CTableView&, IndexPath) override;

    int32_t CurrentLayer() const;
    // The engine's serial number of the layer at index (0 when there is none).
    int32_t SerialOfLayer(int32_t index) const;
    int32_t Run(uint32_t command, int32_t layer, bool managerSends);
    int32_t RunWithRecord(uint32_t command, const void* record);
    // After a new, duplicated or imported layer: its row comes in and is selected.
    void InsertCurrentRow();
    void FinishLayerMerge(int32_t index);
    void FinishMergeAll();
    // Reloads the rows when their count differs from the engine's (an operation refused or changed
    // something else); true when they had to be reloaded.
    bool MatchEngine();
    void Refused(const std::string& what);
    void ShowPhotoList();
    void FillRow(PXiPhone_LayerCell& cell, int32_t index);
    // Gives every row in sight that has none its thumbnail, all asked for in one batch.
    void FillThumbnailsInSight();

    CPX3UIManager* m_manager;
    CPlatformServices* m_services;
    std::vector<std::pair<vCString, uint32_t>> m_addList;
    std::function<void(const std::string&)> m_report;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
    // Why rows cannot be made (empty while they can): told once, then the table stays empty.
    std::string m_rowProblems;
    // The layouts file, read once when the view is loaded: each row is made from it in memory (null
    // when it could not be read; each row then reads the bundle's file).
    std::unique_ptr<vCMemFile> m_layouts;
    // From the will-appear to the did-appear, rows are filled without thumbnails: the rows in sight get
    // theirs in one batch once the table has scrolled to the current layer, and again once the view
    // has its final frame (rows filled and scrolled away meanwhile need none).
    bool m_deferThumbnails { false };
};
