/*
 * Drives a table view with synthetic touches and a hand-moved clock, and compares what it shows
 * with a data source of plain texts. Rows is both data source and delegate. A test either changes
 * its texts and then tells the table, or touches the table and reads what the delegate calls did
 * to the texts. TableScene joins the two and lists the cells in sight. After an animated change
 * the clock must be advanced before Shown() is called, since it expects cells to have reached
 * their final frames.
 */
#include <tests/ui/views/ViewScene.h>
#include <ui/views/CButton.h>
#include <ui/views/CLabel.h>
#include <ui/views/CTableView.h>

#include <foundation/ResultCode.h>

#include <algorithm>

namespace {

// Rows as texts in sections; a delete confirmed by the person removes the row and tells the table, as
// the screens do.
class Rows : public CTableViewDataSource, public CTableViewDelegate {
public:
    // The model itself: tests edit it directly, and the table learns of an edit only through a
    // reload or an update call.
    std::vector<std::vector<std::string>> sections;
    // May be shorter than sections; a section past its end gets an empty title.
    std::vector<std::string> titles;
    bool movable { false };
    // Counts cells built rather than reused, so a test can put a bound on it.
    int made { 0 };
    std::vector<std::string> selected;

    int32_t NumberOfSections(CTableView&) override { return static_cast<int32_t>(sections.size()); }
    int32_t NumberOfRows(CTableView&, int32_t s) override
    {
        return static_cast<int32_t>(sections[static_cast<size_t>(s)].size());
    }
    CTableViewCell* CellForRow(CTableView& table, IndexPath p) override
    {
        CTableViewCell* cell = table.DequeueReusableCell("row");
        if (!cell) {
            cell = PXNew<CTableViewCell>(CellStyle::Subtitle, "row");
            ++made;
        }
        vCString text;
        EXPECT_EQ(text.SetFromUTF8(At(p)), kResultOK);
        // Set on reused cells too, as they still carry the text of the row they showed before.
        cell->TextLabel()->SetText(text);
        return cell;
    }
    vCString TitleForHeader(CTableView&, int32_t s) override
    {
        vCString text;
        if (static_cast<size_t>(s) < titles.size())
            EXPECT_EQ(text.SetFromUTF8(titles[static_cast<size_t>(s)]), kResultOK);
        return text;
    }
    bool CanMoveRow(CTableView&, IndexPath) override { return movable; }
    void CommitEditingStyle(CTableView& table, EditingStyle, IndexPath p) override
    {
        auto& rows = sections[static_cast<size_t>(p.section)];
        // The text goes before DeleteRows is called, because the table checks the data source's
        // new count against the rows it is told about.
        rows.erase(rows.begin() + p.row);
        table.DeleteRows({ p }, RowAnimation::Fade);
    }
    void MoveRow(CTableView&, IndexPath from, IndexPath to) override
    {
        // A copy, not a reference: the erase below would leave a reference from At() pointing at
        // another row or past the end.
        std::string moved = At(from);
        auto& a = sections[static_cast<size_t>(from.section)];
        a.erase(a.begin() + from.row);
        auto& b = sections[static_cast<size_t>(to.section)];
        // The target row counts places after the removal. Moving row 0 of r0, r1, r3 to row 2
        // first leaves r1, r3, then inserts r0 at the end.
        b.insert(b.begin() + to.row, moved);
    }
    void DidSelectRow(CTableView&, IndexPath p) override { selected.push_back(At(p)); }
    std::string& At(IndexPath p) { return sections[static_cast<size_t>(p.section)][static_cast<size_t>(p.row)]; }
};

std::vector<std::string> Numbered(int count, const char* prefix = "r")
{
    std::vector<std::string> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(prefix + std::to_string(i));
    return rows;
}

// A table of 320 x 220 points (five rows of 44) in the scene's window.
struct TableScene : ViewScene {
    explicit TableScene(std::vector<std::vector<std::string>> sections)
    {
        rows.sections = std::move(sections);
        table = Add<CTableView>(MakeRect(0, 0, 320, 220));
        table->SetDataSource(&rows);
        table->SetTableDelegate(&rows);
        // Comes after the texts and the data source are set, so the first load already finds the
        // rows.
        table->ReloadData();
    }
    // The texts the cells in sight show, top to bottom, and whether each sits where its row is.
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (CTableViewCell* cell : table->VisibleCells()) {
            texts.push_back(cell->TextLabel()->Text().ToUTF8());
            // The shown frame differs from the set frame while a cell is still moving, so this
            // fails in the middle of an animation.
            EXPECT_EQ(cell->ShownFrame(), cell->Frame()) << texts.back() << " is not at its place";
        }
        return texts;
    }
    // Touches are sent in window coordinates, while a button inside a cell is known only in its
    // own.
    vCPoint InWindow(CView* view, vCPoint p) { return view->ConvertTo(p, &window); }
    Rows rows;
    CTableView* table { nullptr };
};

} // namespace

TEST(Table, OnlyRowsInSightHaveCellsAndScrolledOutOnesAreReused)
{
    TableScene scene({ Numbered(1000) });
    EXPECT_EQ(scene.Shown(), (std::vector<std::string> { "r0", "r1", "r2", "r3", "r4" }));
    EXPECT_EQ(scene.table->ContentSize().y, 44000);
    scene.Touch({ { 100, 200 }, { 100, 150 }, { 100, 100 }, { 100, 0 } }); // drag up by 200 points
    EXPECT_EQ(scene.table->ContentOffset().y, 200);
    // Offset 200 shows points 200 to 420. r4 spans 176 to 220 and r9 396 to 440, so both are cut
    // by an edge and six rows need cells.
    EXPECT_EQ(scene.Shown(), (std::vector<std::string> { "r4", "r5", "r6", "r7", "r8", "r9" }));
    scene.table->ScrollToRow({ 0, 500 }, ScrollPosition::Top, false);
    EXPECT_EQ(scene.Shown().front(), "r500");
    EXPECT_LE(scene.rows.made, 7); // made once, reused since
    // Row 500 spans 22000 to 22044, so this is its last whole point.
    EXPECT_EQ(scene.table->RowAtPoint({ 5, 500 * 44 + 43 }), (IndexPath { 0, 500 }));
}

TEST(Table, UpdateBlockMovesKeptRowsAndAnimatesTheOthersOnTheClock)
{
    TableScene scene({ Numbered(6) });
    // Kept to compare by address later: the same pointer means the cell was carried over, not
    // rebuilt.
    CTableViewCell* r3 = scene.table->CellForRow({ 0, 3 });
    CTableViewCell* r2 = scene.table->CellForRow({ 0, 2 });
    scene.table->SelectRow({ 0, 3 }, false, ScrollPosition::None);
    // The data source changes: r1 goes, r4 is reloaded as R4, "new" comes in at the top, r0 moves to 2.
    auto& rows = scene.rows.sections[0];
    rows = { "new", "r2", "r0", "r3", "R4", "r5" };
    scene.table->BeginUpdates();
    // Deletes and reloads name rows as they were before the block, inserts as they are after it. A
    // move takes an old row and a new one.
    scene.table->DeleteRows({ { 0, 1 } }, RowAnimation::Middle);
    scene.table->ReloadRows({ { 0, 4 } }, RowAnimation::Fade);
    scene.table->InsertRows({ { 0, 0 } }, RowAnimation::Top);
    scene.table->MoveRow({ 0, 0 }, { 0, 2 });
    EXPECT_EQ(scene.table->EndUpdates(), kResultOK);
    EXPECT_EQ(scene.table->DepartingCellCount(), 2); // r1 and the old r4 go out on the clock
    EXPECT_EQ(scene.table->CellForRow({ 0, 3 }), r3); // a kept row keeps its cell
    EXPECT_EQ(scene.table->SelectedRow(), (IndexPath { 0, 3 })); // and its selection
    // r2 was row 2: losing r1 and r0 above it and gaining "new" puts it at row 1.
    EXPECT_EQ(scene.table->CellForRow({ 0, 1 }), r2);
    EXPECT_NE(r2->ShownFrame(), r2->Frame()); // r2 is on its way up from row 2 to row 1
    scene.Advance(CTableView::kUpdateSeconds);
    EXPECT_EQ(scene.table->DepartingCellCount(), 0);
    // r5 starts at 5 * 44 = 220, just below the table's edge, so it has no place in the list.
    EXPECT_EQ(scene.Shown(), (std::vector<std::string> { "new", "r2", "r0", "r3", "R4" }));
    EXPECT_TRUE(r3->IsSelected());
}

TEST(Table, CountsThatDisagreeWithTheUpdateAreRefusedAndReloaded)
{
    TableScene scene({ Numbered(4) });
    scene.rows.sections[0].push_back("extra"); // five rows, but the table hears of a delete
    scene.rows.sections[0].push_back("more");
    // Four known rows less one would be three, but the data source now answers six.
    scene.table->DeleteRows({ { 0, 0 } }, RowAnimation::Fade);
    EXPECT_EQ(scene.table->LastUpdateResult(), kResultBadArgument);
    EXPECT_EQ(scene.table->NumberOfRows(0), 6);
    EXPECT_EQ(scene.table->DepartingCellCount(), 0);
    EXPECT_EQ(scene.Shown(), (std::vector<std::string> { "r0", "r1", "r2", "r3", "extra" }));
    // A row outside the old rows is refused too.
    scene.rows.sections[0].pop_back();
    // The counts would agree here, six less one being five, so the row number alone causes the
    // refusal.
    scene.table->DeleteRows({ { 0, 9 } }, RowAnimation::Fade);
    EXPECT_EQ(scene.table->LastUpdateResult(), kResultBadArgument);
}

TEST(Table, SwipeLeftOrRightShowsDeleteAndTheConfirmationDeletes)
{
    for (int direction : { -1, 1 }) {
        TableScene scene({ Numbered(4) });
        // Row 1 spans 44 to 88. The path goes 60 points sideways and only 4 down, so it counts as
        // a swipe.
        scene.Touch({ { 160, 66 }, { 160 + direction * 20, 67 }, { 160 + direction * 60, 70 } });
        EXPECT_EQ(scene.table->ConfirmingRow(), (IndexPath { 0, 1 }));
        EXPECT_EQ(scene.table->ContentOffset().y, 0); // a swipe does not scroll
        EXPECT_TRUE(scene.rows.selected.empty());
        // A tap elsewhere only hides the confirmation.
        scene.Tap({ 100, 150 });
        EXPECT_FALSE(scene.table->ConfirmingRow().IsValid());
        EXPECT_TRUE(scene.rows.selected.empty());
        // Swipe again and confirm.
        scene.Touch({ { 160, 66 }, { 160 + direction * 60, 66 } });
        CTableViewCell* cell = scene.table->CellForRow({ 0, 1 });
        ASSERT_TRUE(cell->IsConfirmationShown());
        // The button leads to CommitEditingStyle, which removes the text and starts the fade.
        scene.Tap(scene.InWindow(cell->ConfirmButton(), { 5, 5 }));
        scene.Advance(CTableView::kUpdateSeconds);
        EXPECT_EQ(scene.rows.sections[0], (std::vector<std::string> { "r0", "r2", "r3" }));
        EXPECT_EQ(scene.Shown(), (std::vector<std::string> { "r0", "r2", "r3" }));
    }
}

TEST(Table, EditModeDeletesByTheControlAndReordersByTheGrip)
{
    TableScene scene({ Numbered(4) });
    // Set before editing starts, as the grips depend on the answer of CanMoveRow.
    scene.rows.movable = true;
    scene.table->SetEditing(true, false);
    CTableViewCell* cell = scene.table->CellForRow({ 0, 2 });
    ASSERT_FALSE(cell->DeleteControl()->IsHidden());
    ASSERT_FALSE(cell->ReorderControl()->IsHidden());
    scene.Tap({ 200, 2 * 44 + 20 }); // no selection while editing
    EXPECT_TRUE(scene.rows.selected.empty());
    // The control only asks; the row goes when the confirm button is tapped.
    scene.Tap(scene.InWindow(cell->DeleteControl(), { 5, 5 }));
    EXPECT_EQ(scene.table->ConfirmingRow(), (IndexPath { 0, 2 }));
    scene.Tap(scene.InWindow(cell->ConfirmButton(), { 5, 5 }));
    scene.Advance(CTableView::kUpdateSeconds);
    EXPECT_EQ(scene.rows.sections[0], (std::vector<std::string> { "r0", "r1", "r3" }));

    // Drag r0 by its grip down onto the last row.
    CTableViewCell* first = scene.table->CellForRow({ 0, 0 });
    const vCPoint grip = scene.InWindow(first->ReorderControl(), { 10, 10 });
    // Ends at 98, inside the last of the three remaining rows, which spans 88 to 132.
    scene.Touch({ grip, { grip.x, grip.y + 50 }, { grip.x, 2 * 44 + 10 } });
    scene.Advance(CTableView::kUpdateSeconds);
    EXPECT_EQ(scene.rows.sections[0], (std::vector<std::string> { "r1", "r3", "r0" }));
    EXPECT_EQ(scene.Shown(), (std::vector<std::string> { "r1", "r3", "r0" }));
    // The dragged row keeps its cell at the new place.
    EXPECT_EQ(scene.table->CellForRow({ 0, 2 }), first);
}

TEST(Table, SectionsWithHeadersAndTapSelection)
{
    TableScene scene({ Numbered(2, "a"), Numbered(2, "b") });
    scene.rows.titles = { "First", "Second" };
    // The scene's own load ran before there were titles, so the headers need another.
    scene.table->ReloadData();
    // Header 22, a0 a1, header 22, b0 b1.
    EXPECT_EQ(scene.table->RectForRow({ 1, 0 }).top, 22 + 88 + 22);
    EXPECT_FALSE(scene.table->RowAtPoint({ 5, 10 }).IsValid()); // on a header
    // Section 1's rows start at 132, so 182 falls in b1, which spans 176 to 220.
    scene.Tap({ 100, 22 + 88 + 22 + 50 });
    EXPECT_EQ(scene.rows.selected, (std::vector<std::string> { "b1" }));
    EXPECT_TRUE(scene.table->CellForRow({ 1, 1 })->IsSelected());
    scene.table->DeselectRow({ 1, 1 }, false);
    EXPECT_FALSE(scene.table->CellForRow({ 1, 1 })->IsSelected());
}
