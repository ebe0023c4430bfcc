#pragma once

#include <ui/views/CScrollView.h>
#include <ui/views/CTableViewCell.h>

#include <foundation/vCString.h>

#include <map>
#include <memory>
#include <vector>

class CLabel;
class CTableView;

// How rows come and go in an update: sliding in from or out to the top, collapsing into or opening from
// their middle, fading, or at once.
enum class RowAnimation { None, Fade, Top, Middle };
// Where a selected or scrolled-to row is put.
enum class ScrollPosition { None, Top, Middle, Bottom };

// Where a table's rows come from. The counts must agree with every update a table is told of.
class CTableViewDataSource {
public:
    virtual ~CTableViewDataSource() = default;
    virtual int32_t NumberOfSections(CTableView&) { return 1; }
    virtual int32_t NumberOfRows(CTableView& table, int32_t section) = 0;
    // A cell for the row: one from DequeueReusableCell when there is one, else a new one (PXNew); the
    // table takes it.
    virtual CTableViewCell* CellForRow(CTableView& table, IndexPath path) = 0;
    // An empty title gives the section no header.
    virtual vCString TitleForHeader(CTableView&, int32_t) { return vCString(); }
    virtual bool CanEditRow(CTableView&, IndexPath) { return true; }
    virtual bool CanMoveRow(CTableView&, IndexPath) { return false; }
    // The person confirmed a delete (or an insert); the data source changes its data and tells the table.
    virtual void CommitEditingStyle(CTableView&, EditingStyle, IndexPath) { }
    // The person moved a row; the table has already moved it.
    virtual void MoveRow(CTableView&, IndexPath, IndexPath) { }
};

// What a table tells and asks its delegate.
class CTableViewDelegate : public CScrollViewDelegate {
public:
    // 0 takes the table's row height.
    virtual int32_t HeightForRow(CTableView&, IndexPath) { return 0; }
    virtual void DidSelectRow(CTableView&, IndexPath) { }
    virtual void AccessoryButtonTapped(CTableView&, IndexPath) { }
    virtual EditingStyle EditingStyleForRow(CTableView&, IndexPath) { return EditingStyle::Delete; }
};

// A scrolling list of rows in sections with headers, built from a data source. Only the rows in sight
// have cells; cells that leave it go to a reuse pool by their reuse identifier.
//
// Selection: a tap selects a row (one at most) and tells the delegate; not while editing. Edit mode shows
// each editable row's delete control (a tap on it shows the row's confirmation button) and the reorder grip
// of movable rows (a drag on it moves the row, then the data source hears of it). Out of edit mode a
// horizontal swipe across an editable row (more than kSwipeDistance points, twice as much across as
// along) shows its confirmation button; any other touch hides it. A tap on the confirmation asks the data
// source to commit the delete.
//
// Updates: between BeginUpdates and EndUpdates (or alone, each its own update) the data source's changes
// are told as deleted, reloaded and moved-from rows by their old places, inserted and moved-to rows by
// their new ones. At the end the table checks every section's new count against the old one and the
// changes; a count that does not agree is refused (6): the table reloads everything instead. Rows move to
// their new places, those that go and come animate out and in over kUpdateSeconds on the window's clock.
//
// Threads: main thread only. Ownership: owns its cells, headers and reuse pool; the data source and the
// delegate are not owned and must outlive the table's use of them.
class CTableView : public CScrollView {
public:
    static constexpr uint32_t kType = 'tabl';
    static constexpr int32_t kDefaultRowHeight = 44;
    static constexpr int32_t kHeaderHeight = 22;
    static constexpr int32_t kSwipeDistance = 30;
    static constexpr double kUpdateSeconds = 0.3;

    CTableView();
    ~CTableView() override;

    void SetDataSource(CTableViewDataSource* source) { m_source = source; }
    void SetTableDelegate(CTableViewDelegate* delegate);
    int32_t RowHeight() const { return m_rowHeight; }
    void SetRowHeight(int32_t height);

    // Forgets every cell and asks the data source again.
    void ReloadData();
    // A cell from the reuse pool, made ready, or null.
    CTableViewCell* DequeueReusableCell(const std::string& identifier);
    int32_t NumberOfSections() const { return static_cast<int32_t>(m_sections.size()); }
    int32_t NumberOfRows(int32_t section) const;
    // The cell shown for a row, or null when the row is out of sight.
    CTableViewCell* CellForRow(IndexPath path) const;
    // The cells in sight, top to bottom.
    std::vector<CTableViewCell*> VisibleCells() const;
    // The row under a point of the content, or an invalid path.
    IndexPath RowAtPoint(vCPoint contentPoint) const;
    // The row's rectangle in the content.
    vCRect RectForRow(IndexPath path) const;
    void ScrollToRow(IndexPath path, ScrollPosition position, bool animated);

    void SelectRow(IndexPath path, bool animated, ScrollPosition position);
    void DeselectRow(IndexPath path, bool animated);
    // Invalid when none is selected.
    IndexPath SelectedRow() const { return m_selected; }

    bool IsEditing() const { return m_editing; }
    void SetEditing(bool editing, bool animated);
    // The row whose confirmation button shows, or an invalid path.
    IndexPath ConfirmingRow() const { return m_confirming; }

    void BeginUpdates();
    // 0, or 6 when the data source's counts do not agree with the changes (everything reloaded).
    [[nodiscard]] int32_t EndUpdates();
    void InsertRows(const std::vector<IndexPath>& paths, RowAnimation animation);
    void DeleteRows(const std::vector<IndexPath>& paths, RowAnimation animation);
    void ReloadRows(const std::vector<IndexPath>& paths, RowAnimation animation);
    void MoveRow(IndexPath from, IndexPath to);
    // The result of the last update that ended (0 or 6); for the single-change forms above.
    int32_t LastUpdateResult() const { return m_lastUpdate; }
    // Cells animating out of an update that has not ended on the clock yet.
    int32_t DepartingCellCount() const { return static_cast<int32_t>(m_departing.size()); }

    void TouchesBegan(vCPoint point) override;
    void TouchesMoved(vCPoint point) override;
    void TouchesEnded(vCPoint point) override;
    void LayoutSubviews() override;

protected:
    void TappedAt(vCPoint point) override;
    void DidScroll() override;
    // Selects the row under a tap at point (the view's coordinates) without scrolling; the row, invalid
    // (and nothing selected) when the tap is on no row.
    IndexPath SelectRowTappedAt(vCPoint point);

private:
    struct Section {
        int32_t top { 0 };
        int32_t header { 0 };
        std::vector<int32_t> rowTops; // content offsets of the rows, plus one past the last
    };
    struct Update {
        std::vector<std::pair<IndexPath, RowAnimation>> deletes, inserts, reloads;
        std::vector<std::pair<IndexPath, IndexPath>> moves;
    };

    void RebuildGeometry();
    // Gives every row in sight a cell (animating those in animatedIn from the animation given there) and
    // sends the others to the pool.
    void LayoutCells(const std::map<IndexPath, RowAnimation>* animatedIn = nullptr);
    CTableViewCell* MakeCell(IndexPath path);
    void Recycle(CTableViewCell* cell);
    void PrepareCell(CTableViewCell* cell, IndexPath path);
    void WireCell(CTableViewCell* cell);
    IndexPath PathOfCell(const CTableViewCell* cell) const;
    void SetConfirming(IndexPath path);
    void ApplyUpdate(const Update& update);
    void AnimateOut(CTableViewCell* cell, RowAnimation animation);
    void LayoutHeaders();

    CTableViewDataSource* m_source { nullptr };
    CTableViewDelegate* m_delegate { nullptr };
    int32_t m_rowHeight { kDefaultRowHeight };
    std::vector<Section> m_sections;
    std::map<IndexPath, CTableViewCell*> m_visible;
    std::map<std::string, std::vector<CTableViewCell*>> m_pool;
    std::vector<CTableViewCell*> m_departing;
    std::vector<CLabel*> m_headers;
    IndexPath m_selected;
    IndexPath m_confirming;
    bool m_editing { false };
    int32_t m_updateDepth { 0 };
    Update m_update;
    int32_t m_lastUpdate { 0 };
    // The touch: where it began, whether it became a swipe or a reorder drag, and of which row.
    vCPoint m_touchStart;
    IndexPath m_touchRow;
    bool m_swiped { false };
    bool m_sideways { false };
    bool m_reordering { false };
    bool m_rebuilding { false };
    bool m_hidConfirmation { false };
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};
