/*
 * Shows a data source's rows in a scrolling view while holding cells only for the rows in sight.
 * RebuildGeometry asks for counts and heights and stores where rows start; LayoutCells compares
 * that with the visible rectangle, recycles cells that went out and fetches cells for rows that
 * came in. A cell the table holds is in m_visible, in the reuse pool, or leaving in an animation.
 * Row changes gather between BeginUpdates and EndUpdates and are checked against the source's new
 * counts, so the source must change its data before the update ends.
 */
#include <ui/views/CTableView.h>

#include <ui/views/CButton.h>
#include <ui/views/CLabel.h>
#include <ui/views/CViewRuntime.h>

#include <foundation/ResultCode.h>
#include <foundation/Verify.h>
#include <foundation/vCMemory.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>

namespace {

// The user value slot that marks a cell whose controls the table has wired.
constexpr uint32_t kWiredSlot = 7;

} // namespace

CTableView::CTableView()
{
    SetType(kType);
}

CTableView::~CTableView()
{
    // Cells in sight and departing ones are subviews and go with the view tree; the pool's are detached.
    for (auto& [identifier, cells] : m_pool) {
        // Recycle took these out of the view tree, so no parent will delete them.
        for (CTableViewCell* cell : cells)
            PXDelete(cell);
    }
}

void CTableView::SetTableDelegate(CTableViewDelegate* delegate)
{
    m_delegate = delegate;
    // The scroll view keeps its own delegate pointer; both must name the same object, or scrolling
    // and row events would go to different places.
    SetDelegate(delegate);
}

void CTableView::SetRowHeight(int32_t height)
{
    // At least 1, so that rows falling back on this height have distinct tops. A new height shifts
    // the rows below, hence the full reload.
    m_rowHeight = std::max(1, height);
    ReloadData();
}

int32_t CTableView::NumberOfRows(int32_t section) const
{
    if (section < 0 || section >= NumberOfSections())
        return 0;
    // rowTops holds one entry more than there are rows, the bottom of the last one, so a section
    // without rows has size 1 and gives 0.
    return static_cast<int32_t>(m_sections[static_cast<size_t>(section)].rowTops.size()) - 1;
}

void CTableView::ReloadData()
{
    // Cells go to the pool before the layout below, so the data source can dequeue them again for
    // the new rows.
    for (auto& [path, cell] : m_visible)
        Recycle(cell);
    m_visible.clear();
    m_confirming = IndexPath {};
    RebuildGeometry();
    // The selection survives a reload by its path, not by its content. A section that no longer
    // exists counts 0 rows, so a selection in it is dropped too.
    if (m_selected.IsValid() && m_selected.row >= NumberOfRows(m_selected.section))
        m_selected = IndexPath {};
    LayoutCells();
}

void CTableView::RebuildGeometry()
{
    // Lays the sections out from y = 0 downwards. Without headers, rows of heights 40 and 60 give
    // the tops 0, 40, 100, and the next section starts at 100. Without a source the table has no
    // sections.
    m_sections.clear();
    const int32_t sections = m_source ? std::max(0, m_source->NumberOfSections(*this)) : 0;
    int32_t y = 0;
    for (int32_t s = 0; s < sections; ++s) {
        Section section;
        section.top = y;
        // An empty title gives the section no header and no space for one.
        section.header = m_source->TitleForHeader(*this, s).IsEmpty() ? 0 : kHeaderHeight;
        y += section.header;
        const int32_t rows = std::max(0, m_source->NumberOfRows(*this, s));
        section.rowTops.reserve(static_cast<size_t>(rows) + 1);
        for (int32_t r = 0; r < rows; ++r) {
            section.rowTops.push_back(y);
            const int32_t asked = m_delegate ? m_delegate->HeightForRow(*this, IndexPath { s, r }) : 0;
            // A height of zero or less from the delegate means the table's own row height.
            y += asked > 0 ? asked : m_rowHeight;
        }
        section.rowTops.push_back(y);
        m_sections.push_back(std::move(section));
    }
    // The new size may move the offset; the cells follow when the caller lays them out.
    m_rebuilding = true;
    // While m_rebuilding is set, DidScroll does not lay out cells: m_visible may still hold the
    // paths from before the rebuild. The content is as wide as the view, which leaves no room to
    // scroll sideways.
    SetContentSize(vCPoint { Bounds().Width(), y });
    m_rebuilding = false;
    LayoutHeaders();
}

void CTableView::LayoutHeaders()
{
    // Headers are few enough to exist for the whole table; they are made anew with the geometry
    // and are not pooled like cells.
    for (CLabel* header : m_headers)
        header->RemoveFromSuperview();
    m_headers.clear();
    for (int32_t s = 0; s < NumberOfSections(); ++s) {
        const Section& section = m_sections[static_cast<size_t>(s)];
        if (!section.header)
            continue;
        auto* label = PXNew<CLabel>();
        VERIFY(label && "out of memory making a section header");
        label->SetBackgroundColour(0xFFE8E8E8u);
        label->SetFrame(MakeRect(0, section.top, Bounds().Width(), section.header));
        label->SetText(m_source->TitleForHeader(*this, s));
        ContentView()->AddSubview(label);
        m_headers.push_back(label);
    }
}

vCRect CTableView::RectForRow(IndexPath path) const
{
    // A path outside the current geometry gives an empty rectangle, which keeps the indexing below
    // in range.
    if (!path.IsValid() || path.section >= NumberOfSections() || path.row >= NumberOfRows(path.section))
        return vCRect {};
    const auto& tops = m_sections[static_cast<size_t>(path.section)].rowTops;
    const auto r = static_cast<size_t>(path.row);
    // The extra last entry of rowTops makes r + 1 valid for the last row as well.
    return vCRect { 0, tops[r], Bounds().Width(), tops[r + 1] };
}

IndexPath CTableView::RowAtPoint(vCPoint contentPoint) const
{
    for (int32_t s = 0; s < NumberOfSections(); ++s) {
        const auto& tops = m_sections[static_cast<size_t>(s)].rowTops;
        // A point on a header lies before its section's first top, so it matches no row. The
        // horizontal position is not looked at.
        if (tops.size() < 2 || contentPoint.y < tops.front() || contentPoint.y >= tops.back())
            continue;
        // Finds the first top beyond the point and steps back one. With tops 0, 40, 100, y = 40
        // finds index 2 and gives row 1, so a shared edge belongs to the lower row.
        const auto it = std::upper_bound(tops.begin(), tops.end(), contentPoint.y);
        return IndexPath { s, static_cast<int32_t>(it - tops.begin()) - 1 };
    }
    return IndexPath {};
}

CTableViewCell* CTableView::CellForRow(IndexPath path) const
{
    const auto it = m_visible.find(path);
    return it == m_visible.end() ? nullptr : it->second;
}

std::vector<CTableViewCell*> CTableView::VisibleCells() const
{
    std::vector<CTableViewCell*> cells;
    for (const auto& [path, cell] : m_visible)
        cells.push_back(cell);
    return cells;
}

IndexPath CTableView::PathOfCell(const CTableViewCell* cell) const
{
    // Searched by pointer, because a cell does not keep one path: reuse and updates move it to
    // other rows.
    for (const auto& [path, shown] : m_visible) {
        if (shown == cell)
            return path;
    }
    return IndexPath {};
}

CTableViewCell* CTableView::DequeueReusableCell(const std::string& identifier)
{
    auto it = m_pool.find(identifier);
    if (it == m_pool.end() || it->second.empty())
        return nullptr;
    // Leaving the pool ends the table's hold on the cell until the data source returns it from
    // CellForRow.
    CTableViewCell* cell = it->second.back();
    it->second.pop_back();
    cell->PrepareForReuse();
    return cell;
}

void CTableView::Recycle(CTableViewCell* cell)
{
    (void)cell->TakeFromSuperview(); // the table keeps owning it
    // A cell without an identifier could not be found again, so it is deleted. Callers must drop
    // their own pointer to the cell, as it may be gone after this call.
    if (cell->ReuseIdentifier().empty()) {
        PXDelete(cell);
        return;
    }
    m_pool[cell->ReuseIdentifier()].push_back(cell);
}

void CTableView::WireCell(CTableViewCell* cell)
{
    // Cells come back through the pool; wiring one a second time would run its actions twice for
    // one tap.
    if (cell->UserData().GetUserValue(kWiredSlot))
        return;
    (void)cell->UserData().SetUserValue(kWiredSlot, 1); // slot 7 exists: always stored
    // The actions capture the cell and look its path up when tapped, since the row it shows can
    // change after wiring. A second tap on the same delete control hides the confirmation.
    cell->DeleteControl()->AddAction(kControlTouchUpInside, [this, cell](CControl&, uint32_t) {
        const IndexPath path = PathOfCell(cell);
        SetConfirming(m_confirming == path ? IndexPath {} : path);
    });
    cell->ConfirmButton()->AddAction(kControlTouchUpInside, [this, cell](CControl&, uint32_t) {
        // The path is read before the source commits, because the commit may update the table and
        // take this cell off its row.
        const IndexPath path = PathOfCell(cell);
        SetConfirming(IndexPath {});
        if (path.IsValid() && m_source)
            m_source->CommitEditingStyle(*this, EditingStyle::Delete, path);
    });
    cell->AccessoryButton()->AddAction(kControlTouchUpInside, [this, cell](CControl&, uint32_t) {
        const IndexPath path = PathOfCell(cell);
        if (path.IsValid() && m_delegate)
            m_delegate->AccessoryButtonTapped(*this, path);
    });
}

void CTableView::PrepareCell(CTableViewCell* cell, IndexPath path)
{
    // Brings the cell in line with the table's state for this row. A cell from the pool may still
    // show the selection, edit controls or confirmation of the row it had before.
    cell->SetSelected(path == m_selected);
    const bool deleting = m_editing && m_source->CanEditRow(*this, path)
        && (!m_delegate || m_delegate->EditingStyleForRow(*this, path) == EditingStyle::Delete);
    const bool moving = m_editing && m_source->CanMoveRow(*this, path);
    cell->ShowEditControls(deleting, moving);
    cell->ShowConfirmation(path == m_confirming);
    cell->LayoutSubviews();
}

CTableViewCell* CTableView::MakeCell(IndexPath path)
{
    CTableViewCell* cell = m_source->CellForRow(*this, path);
    VERIFY(cell && "CellForRow must give a cell");
    // The data source may hand over a cell that still sits in a view; it is detached before
    // joining the content view.
    if (cell->GetParent())
        (void)cell->TakeFromSuperview();
    WireCell(cell);
    ContentView()->AddSubview(cell);
    return cell;
}

void CTableView::LayoutCells(const std::map<IndexPath, RowAnimation>* animatedIn)
{
    if (!m_source)
        return;
    const vCRect visible = VisibleRect();
    std::set<IndexPath> wanted;
    for (int32_t s = 0; s < NumberOfSections(); ++s) {
        const auto& tops = m_sections[static_cast<size_t>(s)].rowTops;
        // The first row whose bottom lies below the visible top, then on while rows start above its bottom.
        auto it = std::upper_bound(tops.begin(), tops.end(), visible.top);
        // When the visible top is above the section's first row, the step back gives -1 and is
        // raised to 0. With tops 0, 40, 100 and 50 to 90 visible, it starts at row 1 and ends
        // there; a section wholly above starts at its last entry and adds nothing.
        for (int32_t r = std::max(0, static_cast<int32_t>(it - tops.begin()) - 1);
             r + 1 < static_cast<int32_t>(tops.size()) && tops[static_cast<size_t>(r)] < visible.bottom; ++r)
            wanted.insert(IndexPath { s, r });
    }
    // Cells out of sight are recycled before new ones are asked for, so the data source can
    // dequeue them in this same pass.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        Recycle(it->second);
        it = m_visible.erase(it);
    }
    for (const IndexPath& path : wanted) {
        const vCRect rect = RectForRow(path);
        auto found = m_visible.find(path);
        if (found != m_visible.end()) {
            // The path may be the same while the row's place is not, after an update or a change
            // of width.
            found->second->SetFrame(rect);
            PrepareCell(found->second, path);
            continue;
        }
        CTableViewCell* cell = MakeCell(path);
        m_visible[path] = cell;
        // Only a row without a cell gets an entry animation; a cell already in sight takes the
        // branch above.
        const RowAnimation in = animatedIn && animatedIn->count(path) ? animatedIn->at(path) : RowAnimation::None;
        // A row that comes in starts from where its animation starts; the open block moves it home.
        const int32_t h = rect.Height();
        // For a row at 100 to 140, Top starts at 60 to 100 and Middle starts as an empty strip at
        // 120.
        if (in == RowAnimation::Top)
            cell->ShowFrame(vCRect { rect.left, rect.top - h, rect.right, rect.top });
        else if (in == RowAnimation::Middle)
            cell->ShowFrame(vCRect { rect.left, rect.top + h / 2, rect.right, rect.top + h / 2 });
        else
            cell->ShowFrame(rect);
        if (in == RowAnimation::Fade)
            cell->ShowAlpha(0.0f);
        cell->SetFrame(rect);
        // Also restores a pooled cell that faded out earlier and still has alpha 0.
        cell->SetAlpha(1.0f);
        PrepareCell(cell, path);
    }
}

void CTableView::ScrollToRow(IndexPath path, ScrollPosition position, bool animated)
{
    const vCRect rect = RectForRow(path);
    const int32_t height = Bounds().Height();
    vCPoint offset = ContentOffset();
    switch (position) {
    case ScrollPosition::None:
        ScrollRectToVisible(rect, animated);
        return;
    case ScrollPosition::Top:
        offset.y = rect.top;
        break;
    case ScrollPosition::Middle:
        // Centres the row: top 400 and height 40 in a view 200 high give 400 - 80 = 320.
        // SetContentOffset clamps the result near the ends of the content.
        offset.y = rect.top - (height - rect.Height()) / 2;
        break;
    case ScrollPosition::Bottom:
        offset.y = rect.bottom - height;
        break;
    }
    SetContentOffset(offset, animated);
}

void CTableView::SelectRow(IndexPath path, bool animated, ScrollPosition position)
{
    // The old cell is found through m_selected, so this must come before the assignment. The
    // delegate is not told here; TappedAt does that for taps.
    if (CTableViewCell* old = CellForRow(m_selected))
        old->SetSelected(false);
    // A path outside the table clears the selection.
    m_selected = path.IsValid() && path.section < NumberOfSections() && path.row < NumberOfRows(path.section)
        ? path
        : IndexPath {};
    if (!m_selected.IsValid())
        return;
    if (position != ScrollPosition::None || animated)
        ScrollToRow(m_selected, position, animated);
    // Looked up after scrolling, which may have brought the row in or recycled cells. A row still
    // out of sight gets its mark from PrepareCell when it appears.
    if (CTableViewCell* cell = CellForRow(m_selected))
        cell->SetSelected(true);
}

void CTableView::DeselectRow(IndexPath path, bool)
{
    // Deselecting a row that is not the selected one leaves the selection as it is.
    if (path != m_selected)
        return;
    if (CTableViewCell* cell = CellForRow(m_selected))
        cell->SetSelected(false);
    m_selected = IndexPath {};
}

void CTableView::SetEditing(bool editing, bool)
{
    m_editing = editing;
    // Cleared before the cells are prepared, so they drop any open confirmation along with the
    // change of mode.
    m_confirming = IndexPath {};
    for (auto& [path, cell] : m_visible)
        PrepareCell(cell, path);
}

void CTableView::SetConfirming(IndexPath path)
{
    // At most one row shows its confirmation, so the old one closes first. An invalid path finds
    // no cell and just closes it.
    if (CTableViewCell* old = CellForRow(m_confirming))
        old->ShowConfirmation(false);
    m_confirming = path;
    if (CTableViewCell* cell = CellForRow(path))
        cell->ShowConfirmation(true);
}

// --- Updates. ---

void CTableView::BeginUpdates()
{
    // Calls nest, and only the outermost one starts an empty batch; inner ones add to it.
    if (m_updateDepth++ == 0)
        m_update = Update {};
}

int32_t CTableView::EndUpdates()
{
    VERIFY(m_updateDepth > 0 && "EndUpdates without BeginUpdates");
    // An inner call returns success before anything is checked. The batch's real result comes from
    // the outermost call and stays in m_lastUpdate.
    if (--m_updateDepth > 0)
        return kResultOK;
    // Moved out first, so that changes made by a callback during the work below start a batch of
    // their own.
    const Update update = std::move(m_update);
    m_update = Update {};
    // The counts the data source gives now must be the old ones with the changes applied.
    bool agrees = m_source && m_source->NumberOfSections(*this) == NumberOfSections();
    for (int32_t s = 0; agrees && s < NumberOfSections(); ++s) {
        // NumberOfRows still gives the old counts here, since the geometry has not been rebuilt,
        // while the source already gives the new ones. Five old rows with two deletes and one
        // insert must now be 4.
        auto inOld = [&](const IndexPath& p) { return p.section == s && p.row < NumberOfRows(s); };
        int32_t expected = NumberOfRows(s);
        const int32_t now = m_source->NumberOfRows(*this, s);
        for (const auto& [p, a] : update.deletes)
            expected -= p.section == s ? 1 : 0;
        for (const auto& [p, a] : update.inserts)
            expected += p.section == s ? 1 : 0;
        for (const auto& [from, to] : update.moves)
            expected += (to.section == s ? 1 : 0) - (from.section == s ? 1 : 0);
        for (const auto& [p, a] : update.deletes)
            agrees = agrees && (p.section != s || inOld(p));
        for (const auto& [p, a] : update.reloads)
            agrees = agrees && (p.section != s || inOld(p));
        // Inserts name places after the update and are held against the new count; deletes and
        // reloads name old rows.
        for (const auto& [p, a] : update.inserts)
            agrees = agrees && (p.section != s || p.row < now);
        agrees = agrees && expected == now;
    }
    if (!agrees) {
        // Changes that do not add up cannot be animated, so the table starts over from the
        // source's present data.
        ReloadData();
        m_lastUpdate = kResultBadArgument;
        return m_lastUpdate;
    }
    ApplyUpdate(update);
    m_lastUpdate = kResultOK;
    return m_lastUpdate;
}

void CTableView::ApplyUpdate(const Update& update)
{
    // Where each old row goes: deleted and moved-from rows leave their sections, inserted and moved-to
    // rows take their new places, the rest fill the remaining places in their old order.
    std::map<IndexPath, RowAnimation> deleted(update.deletes.begin(), update.deletes.end());
    std::map<IndexPath, RowAnimation> reloaded(update.reloads.begin(), update.reloads.end());
    std::map<IndexPath, IndexPath> newPlace;
    std::set<IndexPath> taken;
    for (const auto& [p, a] : update.inserts)
        taken.insert(p);
    for (const auto& [from, to] : update.moves) {
        newPlace[from] = to;
        taken.insert(to);
    }
    for (int32_t s = 0; s < NumberOfSections(); ++s) {
        // Runs on the old geometry. With four rows, row 1 deleted and one inserted at 0, old row 0
        // goes to 1, row 2 stays at 2 and row 3 stays at 3.
        int32_t next = 0;
        for (int32_t r = 0; r < NumberOfRows(s); ++r) {
            const IndexPath old { s, r };
            if (deleted.count(old) || newPlace.count(old))
                continue;
            while (taken.count(IndexPath { s, next }))
                ++next;
            newPlace[old] = IndexPath { s, next++ };
        }
    }
    std::map<IndexPath, CTableViewCell*> kept;
    std::vector<std::pair<CTableViewCell*, RowAnimation>> leaving;
    // A reloaded row gives up its cell, and LayoutCells asks the source for a new one at its new
    // place. The two cross-fade unless None was asked for.
    for (auto& [path, cell] : m_visible) {
        if (auto d = deleted.find(path); d != deleted.end())
            leaving.emplace_back(cell, d->second);
        else if (auto r = reloaded.find(path); r != reloaded.end())
            leaving.emplace_back(cell, r->second == RowAnimation::None ? RowAnimation::None : RowAnimation::Fade);
        else
            kept[newPlace.at(path)] = cell;
    }
    m_visible = std::move(kept);
    // The selection follows its row to the new place and ends when that row is deleted.
    m_selected = deleted.count(m_selected) || !m_selected.IsValid() ? IndexPath {} : newPlace.at(m_selected);
    m_confirming = IndexPath {};
    std::map<IndexPath, RowAnimation> comingIn(update.inserts.begin(), update.inserts.end());
    for (const auto& [p, a] : update.reloads)
        comingIn[newPlace.at(p)] = a == RowAnimation::None ? RowAnimation::None : RowAnimation::Fade;

    bool animate = false;
    for (const auto& entry : { update.deletes, update.inserts, update.reloads }) {
        for (const auto& [p, a] : entry)
            animate = animate || a != RowAnimation::None;
    }
    animate = animate || !update.moves.empty();
    CViewRuntime* runtime = animate ? Runtime() : nullptr;
    // The block opens before the geometry and the cells change, so that the frames set below are
    // animated. Without a runtime the changes take effect at once.
    if (runtime) {
        runtime->BeginAnimations("table update");
        runtime->SetAnimationDuration(kUpdateSeconds);
    }
    RebuildGeometry();
    std::vector<CTableViewCell*> departing;
    for (auto& [cell, animation] : leaving) {
        // Recycled before LayoutCells runs, so these cells can serve the rows coming in.
        if (!runtime || animation == RowAnimation::None) {
            Recycle(cell);
            continue;
        }
        AnimateOut(cell, animation);
        departing.push_back(cell);
        // A departing cell is in neither m_visible nor the pool, so layout and dequeuing leave it
        // alone until its animation stops.
        m_departing.push_back(cell);
    }
    LayoutCells(&comingIn);
    if (!runtime)
        return;
    // The animation may stop after the table is destroyed; the weak pointer has expired by then,
    // and neither this nor the cells are touched.
    const std::weak_ptr<int> alive = m_alive;
    runtime->SetAnimationDidStop([this, alive, departing](const std::string&, bool) {
        if (alive.expired())
            return;
        for (CTableViewCell* cell : departing) {
            m_departing.erase(std::remove(m_departing.begin(), m_departing.end(), cell), m_departing.end());
            // Undoes the hiding that AnimateOut may have done, since the pool hands the cell out
            // again.
            cell->SetHidden(false);
            Recycle(cell);
        }
    });
    runtime->CommitAnimations();
}

void CTableView::AnimateOut(CTableViewCell* cell, RowAnimation animation)
{
    // Behind the other rows, so those moving into its place cover it. Its target comes from its
    // old frame: a row at 100 to 140 slides to 60 to 100 for Top, or closes to a line at 120 for
    // Middle.
    ContentView()->SendSubviewToBack(cell);
    const vCRect f = cell->Frame();
    switch (animation) {
    case RowAnimation::Fade:
        cell->SetAlpha(0.0f);
        break;
    case RowAnimation::Top:
        cell->SetFrame(vCRect { f.left, f.top - f.Height(), f.right, f.top });
        break;
    case RowAnimation::Middle:
        cell->SetFrame(vCRect { f.left, f.top + f.Height() / 2, f.right, f.top + f.Height() / 2 });
        break;
    case RowAnimation::None:
        cell->SetHidden(true);
        break;
    }
}

void CTableView::InsertRows(const std::vector<IndexPath>& paths, RowAnimation animation)
{
    // Alone, this is a batch of one change, checked and applied at once. Inside an open
    // BeginUpdates it only queues, and the outer EndUpdates applies it. The paths are places after
    // the update.
    BeginUpdates();
    for (const IndexPath& p : paths)
        m_update.inserts.emplace_back(p, animation);
    (void)EndUpdates(); // the result stays in LastUpdateResult
}

void CTableView::DeleteRows(const std::vector<IndexPath>& paths, RowAnimation animation)
{
    // The paths are rows as numbered before the update, even when the same batch also inserts.
    BeginUpdates();
    for (const IndexPath& p : paths)
        m_update.deletes.emplace_back(p, animation);
    (void)EndUpdates(); // the result stays in LastUpdateResult
}

void CTableView::ReloadRows(const std::vector<IndexPath>& paths, RowAnimation animation)
{
    // The paths are old row numbers; a reloaded row that other changes shift is reloaded at its
    // new place.
    BeginUpdates();
    for (const IndexPath& p : paths)
        m_update.reloads.emplace_back(p, animation);
    (void)EndUpdates(); // the result stays in LastUpdateResult
}

void CTableView::MoveRow(IndexPath from, IndexPath to)
{
    // The source row is numbered before the update and the target after it. A move makes the batch
    // animate by itself.
    BeginUpdates();
    m_update.moves.emplace_back(from, to);
    (void)EndUpdates(); // the result stays in LastUpdateResult
}

// --- Touches. ---

void CTableView::TouchesBegan(vCPoint point)
{
    const vCPoint offset = ContentOffset();
    m_touchStart = point;
    // The touch is in view space, and adding the offset gives content space: y = 30 with the table
    // scrolled by 200 looks for the row at 230.
    m_touchRow = RowAtPoint(vCPoint { point.x + offset.x, point.y + offset.y });
    m_swiped = false;
    m_sideways = false;
    m_hidConfirmation = false;
    m_reordering = false;
    // A drag starts a reorder only in edit mode and on a visible reorder control; the scroll view
    // is then not told of the touch, so the table stays still.
    if (CTableViewCell* cell = CellForRow(m_touchRow); cell && m_editing && !cell->ReorderControl()->IsHidden()) {
        const vCPoint inCell = cell->ConvertFrom(point, this);
        m_reordering = RectContains(cell->ReorderControl()->Frame(), inCell);
    }
    // A touch while a confirmation is open closes it. The flag keeps the same touch from also
    // selecting a row or opening another confirmation.
    if (m_confirming.IsValid() && !m_reordering) {
        SetConfirming(IndexPath {});
        m_hidConfirmation = true;
    }
    if (!m_reordering)
        CScrollView::TouchesBegan(point);
}

void CTableView::TouchesMoved(vCPoint point)
{
    if (m_reordering || m_swiped)
        return;
    const int32_t dx = point.x - m_touchStart.x;
    const int32_t dy = point.y - m_touchStart.y;
    // A table scrolls only up and down: a sideways move never scrolls it, and past the swipe distance it
    // shows the row's delete confirmation (out of edit mode, for a row that can be deleted).
    if (!IsDragging() && std::abs(dx) > 2 * std::abs(dy)) {
        // Stays set for the rest of the touch. Within the slop the touch can still end as a tap.
        m_sideways = m_sideways || std::abs(dx) > kDragSlop;
        if (std::abs(dx) > kSwipeDistance && !m_editing && !m_hidConfirmation && m_touchRow.IsValid() && m_source
            && m_source->CanEditRow(*this, m_touchRow)
            && (!m_delegate || m_delegate->EditingStyleForRow(*this, m_touchRow) == EditingStyle::Delete)) {
            m_swiped = true;
            // Ends the scroll view's part in the touch, so the swipe finishes as neither a drag
            // nor a tap.
            CScrollView::TouchesCancelled(point);
            SetConfirming(m_touchRow);
        }
        return;
    }
    CScrollView::TouchesMoved(point);
}

void CTableView::TouchesEnded(vCPoint point)
{
    if (m_swiped)
        return;
    if (m_sideways && !IsDragging()) {
        CScrollView::TouchesCancelled(point); // a sideways move is no tap
        return;
    }
    if (!m_reordering) {
        CScrollView::TouchesEnded(point);
        return;
    }
    m_reordering = false;
    // The row moves only on release; the drop point picks the target in content space.
    const vCPoint offset = ContentOffset();
    IndexPath to = RowAtPoint(vCPoint { point.x + offset.x, point.y + offset.y });
    if (!to.IsValid()) {
        // Dropped past the rows: the first row when above them, else the last.
        const bool above = point.y + offset.y < 0;
        const int32_t s = above ? 0 : NumberOfSections() - 1;
        to = IndexPath { s, above ? 0 : std::max(0, NumberOfRows(s) - 1) };
    }
    const IndexPath from = m_touchRow;
    if (to == from || !m_source->CanMoveRow(*this, from))
        return;
    // The source moves its data first, because MoveRow ends an update that checks the table
    // against the source's counts.
    m_source->MoveRow(*this, from, to);
    MoveRow(from, to);
}

void CTableView::TappedAt(vCPoint point)
{
    // In edit mode, or when the touch closed a confirmation, a tap selects nothing and the
    // delegate hears nothing.
    if (m_hidConfirmation || m_editing)
        return;
    const IndexPath row = SelectRowTappedAt(point);
    if (row.IsValid() && m_delegate)
        m_delegate->DidSelectRow(*this, row);
}

IndexPath CTableView::SelectRowTappedAt(vCPoint point)
{
    const vCPoint offset = ContentOffset();
    const IndexPath row = RowAtPoint(vCPoint { point.x + offset.x, point.y + offset.y });
    // A tap on a header or below the rows leaves the current selection in place.
    if (row.IsValid())
        SelectRow(row, false, ScrollPosition::None);
    return row;
}

void CTableView::DidScroll()
{
    // The delegate hears of the scroll before the cells are laid out for the new offset.
    CScrollView::DidScroll();
    if (!m_rebuilding)
        LayoutCells();
}

void CTableView::LayoutSubviews()
{
    CScrollView::LayoutSubviews();
    if (!m_source)
        return;
    // Row rectangles, headers and the content size use the bounds' width, so a new size needs new
    // geometry before the cells are placed. The delegate is asked for the row heights again.
    RebuildGeometry();
    LayoutCells();
}
