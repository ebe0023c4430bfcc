/*
 * Builds a navigation stack inside a given window, with a table of named rows as its root screen,
 * and reports what happens as lines of text. The constructor makes the root screen, hands its
 * ownership to the stack and keeps a plain pointer to it. The screens report as they appear, and
 * the table calls back for rows, deletions and taps. The list of names is the table's only data,
 * so a change edits the names first and tells the table second.
 */
#include <ui/views/CViewTestScreen.h>

#include <ui/views/CButton.h>
#include <ui/views/CDocumentLock.h>
#include <ui/views/CLabel.h>
#include <ui/views/CModalView.h>
#include <ui/views/CTableView.h>
#include <ui/views/CViewRuntime.h>
#include <ui/views/CViewWindow.h>

#include <foundation/Verify.h>
#include <foundation/vCMemory.h>

#include <string>
#include <vector>

namespace {

vCString Text(const std::string& utf8)
{
    vCString text;
    (void)text.SetFromUTF8(utf8); // short of memory the text is empty; the screen still works
    return text;
}

// "x y": the middle of view in the window's points, where a driver taps it.
std::string WindowPoint(const CView& view, const CView* window)
{
    // The middle is taken in the view's own space: a view of 200 by 40 gives 100, 20 before the
    // conversion to the window.
    const vCRect b = view.Bounds();
    const vCPoint p = view.ConvertTo(vCPoint { b.Width() / 2, b.Height() / 2 }, window);
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

} // namespace

// A page pushed for one row: its name in the middle.
class CViewTestScreen::PageScreen : public CViewController {
public:
    PageScreen(const std::string& name, CViewTestScreen& owner)
        : m_owner(owner)
        , m_name(name)
    {
        SetTitle(Text(name));
    }
    void ViewDidAppear(bool) override
    {
        // Without a navigation controller or a back button the line ends in "-", so its form stays
        // the same for a script.
        CNavigationController* navigation = NavigationController();
        const CButton* back = navigation ? navigation->BackButton() : nullptr;
        m_owner.Say("page shown: " + m_name + "; back at " + (back ? WindowPoint(*back, &m_owner.m_window) : "-"));
    }

protected:
    CView* LoadView() override
    {
        CView* view = CViewController::LoadView();
        view->SetBackgroundColour(0xFFF2F2F7u);
        auto* label = view->AddNewSubview<CLabel>();
        label->SetAlignment(TextAlignment::Centre);
        label->SetText(Text(m_name));
        label->SetFrame(MakeRect(0, 100, 1024, 40));
        return view;
    }

private:
    CViewTestScreen& m_owner;
    std::string m_name;
};

// The root screen: the table of rows and the sheet.
class CViewTestScreen::RowsScreen : public CViewController, public CTableViewDataSource, public CTableViewDelegate {
public:
    explicit RowsScreen(CViewTestScreen& owner)
        : m_owner(owner)
    {
        SetTitle(u"Rows");
        // Names count from 1 but row indexes from 0: index 0 holds "Row 1" and index 39 "Row 40",
        // so the next new name is "Row 41".
        for (int32_t i = 1; i <= kInitialRows; ++i)
            m_names.push_back("Row " + std::to_string(i));
        m_nextRow = kInitialRows + 1;
        auto* sheet = PXNew<CButton>();
        VERIFY(sheet && "out of memory making the test screen");
        sheet->SetTitle(u"Sheet", ControlState::Normal);
        sheet->AddAction(kControlTouchUpInside, [this](CControl& button, uint32_t) { ShowSheet(button); });
        SetRightBarButton(sheet);
    }

    void Say(const std::string& line) { m_owner.Say(line); }
    CTableView* Table() const { return m_table; }
    // The job is looked at when a sheet is built, so a sheet already on screen keeps the buttons
    // it has.
    void SetJob(CDocumentLock* lock, Job job)
    {
        m_lock = lock;
        m_job = std::move(job);
    }

    // --- The screen. ---
    void ViewDidAppear(bool) override
    {
        // Row 2 is index 1. Its part of the line is left out when the table is not loaded yet or
        // has no cell for that row.
        std::string line = "rows shown: " + std::to_string(m_names.size()) + " rows; sheet at "
            + (RightBarButton() ? WindowPoint(*RightBarButton(), &m_owner.m_window) : "-");
        // Where the second row and its delete confirmation sit, for a driver that swipes it away.
        if (const CTableViewCell* cell = m_table ? m_table->CellForRow(IndexPath { 0, 1 }) : nullptr)
            line += "; row 2 at " + WindowPoint(*cell, &m_owner.m_window) + ", its delete at "
                + WindowPoint(*cell->ConfirmButton(), &m_owner.m_window);
        Say(line);
    }

    // --- The table's rows. ---
    int32_t NumberOfRows(CTableView&, int32_t) override { return static_cast<int32_t>(m_names.size()); }
    CTableViewCell* CellForRow(CTableView& table, IndexPath path) override
    {
        CTableViewCell* cell = table.DequeueReusableCell("row");
        if (!cell) {
            cell = PXNew<CTableViewCell>(CellStyle::Default, "row");
            VERIFY(cell && "out of memory making a row of the test screen");
        }
        // A reused cell may still carry another row's text, so text and accessory are set for new
        // and reused cells alike.
        cell->TextLabel()->SetText(Text(m_names[static_cast<size_t>(path.row)]));
        cell->SetAccessory(CellAccessory::DisclosureIndicator);
        return cell;
    }
    void CommitEditingStyle(CTableView& table, EditingStyle style, IndexPath path) override
    {
        if (style != EditingStyle::Delete || path.row < 0 || path.row >= static_cast<int32_t>(m_names.size()))
            return;
        // Copied before the erase because the report still needs it. The names shrink before
        // DeleteRows, so NumberOfRows already gives the new count if the table asks: deleting one
        // of 40 leaves 39.
        const std::string name = m_names[static_cast<size_t>(path.row)];
        m_names.erase(m_names.begin() + path.row);
        table.DeleteRows({ path }, RowAnimation::Fade);
        Say("deleted: " + name + ", " + std::to_string(m_names.size()) + " rows (update result "
            + std::to_string(table.LastUpdateResult()) + ")");
    }

    // --- What the table tells. ---
    void DidSelectRow(CTableView& table, IndexPath path) override
    {
        // Done before the checks, so the row does not stay selected even when no page is pushed.
        table.DeselectRow(path, false);
        CNavigationController* navigation = NavigationController();
        if (!navigation || path.row >= static_cast<int32_t>(m_names.size()))
            return;
        // The page keeps its own copy of the name, so later changes to the rows do not touch it.
        if (!navigation->Push(std::make_unique<PageScreen>(m_names[static_cast<size_t>(path.row)], m_owner),
                NavigationAnimation::Flip))
            Say("push refused");
    }
    void ScrollViewDidEndDragging(CScrollView& view, bool) override
    {
        // The content offset is the top of the visible part, so the row under it is the top one.
        // The report counts from 1: index 11 is told as row 12.
        const IndexPath top = m_table->RowAtPoint(vCPoint { 1, view.ContentOffset().y });
        Say("scrolled: top row " + std::to_string(top.row + 1) + " of " + std::to_string(m_names.size()));
    }

protected:
    CView* LoadView() override
    {
        // The table is the screen's whole view. m_table stays null until this has run. The data
        // source is set before ReloadData, which needs it to find the rows.
        auto* table = PXNew<CTableView>();
        VERIFY(table && "out of memory making the test screen's table");
        m_table = table;
        table->SetBackgroundColour(0xFFFFFFFFu);
        table->SetDataSource(this);
        table->SetTableDelegate(this);
        table->ReloadData();
        return table;
    }

private:
    enum SheetButton : int32_t { kAddRow = 0, kRunJob = 1 };

    void ShowSheet(CControl& anchor)
    {
        auto* sheet = PXNew<CModalView>(ModalKind::Sheet);
        VERIFY(sheet && "out of memory making the test screen's sheet");
        sheet->SetTitle(u"Rows");
        std::vector<std::string> titles { "Add a row" };
        if (m_job)
            titles.push_back("Run a document job");
        titles.push_back("Cancel");
        for (const std::string& title : titles)
            (void)sheet->AddButton(Text(title)); // the index is the position in titles
        // Cancel is last: index 1 without a job, 2 with one. Index 1 can therefore mean either the
        // job or cancel, which is why the handler checks both before it runs the job.
        const int32_t cancel = static_cast<int32_t>(titles.size()) - 1;
        sheet->SetCancelButtonIndex(cancel);
        // The handler may run after this method has returned, so it holds copies of titles and
        // cancel. It reports the answer before acting on it, so "sheet answered" comes before
        // "added". An index outside the titles is told as "none" and starts nothing.
        sheet->SetDismissHandler([this, titles, cancel](int32_t index) {
            Say("sheet answered: "
                + (index >= 0 && index < static_cast<int32_t>(titles.size()) ? titles[static_cast<size_t>(index)]
                                                                             : "none"));
            if (index == kAddRow)
                AddRow();
            else if (index == kRunJob && index != cancel)
                RunJob();
        });
        // Show is given the anchor's rectangle in window space: the corner is converted, the size
        // is taken as it is.
        const vCPoint corner = anchor.ConvertTo(vCPoint { 0, 0 }, &m_owner.m_window);
        sheet->Show(m_owner.m_window, MakeRect(corner.x, corner.y, anchor.Bounds().Width(), anchor.Bounds().Height()));
        std::string line = "sheet shown:";
        // Read after Show, since the places are wanted in the window. Button i matches titles[i]
        // because one button was added per title, in order.
        for (int32_t i = 0; i < sheet->ButtonCount(); ++i)
            line += " '" + titles[static_cast<size_t>(i)] + "' at " + WindowPoint(*sheet->Button(i), &m_owner.m_window)
                + ";";
        Say(line);
    }

    void AddRow()
    {
        // The counter only goes up, so a deleted row's name is not given out again. The first row
        // added is "Row 41" at index 0, making 41 rows if none was deleted.
        m_names.insert(m_names.begin(), "Row " + std::to_string(m_nextRow++));
        m_table->InsertRows({ IndexPath { 0, 0 } }, RowAnimation::Top);
        Say("added: " + m_names.front() + ", " + std::to_string(m_names.size()) + " rows (update result "
            + std::to_string(m_table->LastUpdateResult()) + ")");
    }

    void RunJob()
    {
        CViewRuntime* runtime = m_table->Runtime();
        if (!runtime || !m_lock)
            return;
        // Both closures share this string: the job writes its result and the completion reads it,
        // so it lives until the last of them is gone. The job is copied too, so a later SetJob
        // does not change a run already started.
        auto line = std::make_shared<std::string>();
        m_lock->RunJob(
            *runtime, [job = m_job, line] { *line = job(); }, [this, line] { Say("job done: " + *line); });
    }

    CViewTestScreen& m_owner;
    std::vector<std::string> m_names;
    int32_t m_nextRow { 1 };
    CTableView* m_table { nullptr };
    CDocumentLock* m_lock { nullptr };
    Job m_job;
};

CViewTestScreen::CViewTestScreen(CViewWindow& window, Report report)
    : m_window(window)
    , m_report(std::move(report))
{
    auto rows = std::make_unique<RowsScreen>(*this);
    // Taken before the move below, which leaves rows empty.
    m_rows = rows.get();
    m_navigation = std::make_unique<CNavigationController>(std::move(rows));
    CView* view = m_navigation->View();
    window.AddSubview(view);
    view->SetFrame(window.Bounds());
    window.SetMotionHandler([this](Motion motion) { m_navigation->SendMotion(motion); });
    // The root screen is shown at once, as the stack's first screen.
    m_rows->ViewWillAppear(false);
    // Comes last because it reports window points, which need the view to be in the window with
    // its frame set.
    m_rows->ViewDidAppear(false);
}

CViewTestScreen::~CViewTestScreen()
{
    // The handler captured this object, so it has to go before the object does.
    m_window.SetMotionHandler(nullptr);
    if (m_navigation->IsViewLoaded())
        (void)m_navigation->View()->TakeFromSuperview(); // the stack owns its view, not the window
}

void CViewTestScreen::Say(const std::string& line)
{
    // Calling an empty std::function throws, so without a report function the line is dropped.
    if (m_report)
        m_report(line);
}

void CViewTestScreen::SetDocumentJob(CDocumentLock* lock, Job job)
{
    m_rows->SetJob(lock, std::move(job));
}

CTableView* CViewTestScreen::Table() const
{
    return m_rows->Table();
}
