/*
 * Shows a menu as a popover with a stack of table pages, and carries the chosen entry back to the
 * menu manager. ShowMenu copies the menu into m_root, and the pages refer to entries inside that
 * copy. A touched row reaches its page's DidSelectRow, which calls Open for an entry with a
 * sub-menu and Choose for a leaf; both post their work to the main queue. The popover may go at
 * any time, so its life token is checked before the kept pointers to it or its holder are used.
 */
#include <screens/MenuPopupController.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <ui/views/CLabel.h>
#include <ui/views/CModalView.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CTableViewCell.h>
#include <ui/views/CViewRuntime.h>
#include <ui/views/CViewWindow.h>

#include <algorithm>

namespace {

constexpr const char* kReuseIdentifier = "MenuPopupRow";
constexpr float kDisabledAlpha = 0.4f;
constexpr float kMinimumFontSize = 9.0f;

} // namespace

// The popover's content: it holds the popup's navigation stack, and gives the stack's view back before
// the popover deletes its views, so the stack deletes its own pages and views once.
class MenuPopupHolder : public CView {
public:
    explicit MenuPopupHolder(std::unique_ptr<CNavigationController> navigation)
        : m_navigation(std::move(navigation))
    {
        AddSubview(m_navigation->View());
    }
    ~MenuPopupHolder() override
    {
        (void)m_navigation->View()->TakeFromSuperview(); // the stack owns its view
        m_navigation.reset();
    }
    CNavigationController& Navigation() { return *m_navigation; }
    void LayoutSubviews() override
    {
        m_navigation->View()->SetFrame(Bounds());
        m_navigation->LayoutContent();
    }

private:
    std::unique_ptr<CNavigationController> m_navigation;
};

MenuPopupController::MenuPopupController(CViewWindow& window, CPX3MenuManager& menus, vCString separator)
    : m_window(window)
    , m_menus(menus)
    , m_separator(std::move(separator))
{
}

MenuPopupController::~MenuPopupController()
{
    // m_alive still exists while this body runs, so a dismiss handler called from within Dismiss
    // still tells the manager; one called after the destructor finds it expired and does nothing.
    if (CModalView* popover = Popover())
        popover->Dismiss(-1);
}

CModalView* MenuPopupController::Popover() const
{
    // m_popover and m_holder are not cleared when the popover goes. The expired token is the only
    // sign of it, so both are to be used only after this check.
    return m_popoverLife.expired() ? nullptr : m_popover;
}

CNavigationController* MenuPopupController::Navigation() const
{
    return Popover() ? &m_holder->Navigation() : nullptr;
}

vCPoint MenuPopupController::ContentSize() const
{
    if (!Popover())
        return {};
    const vCRect frame = m_holder->Frame();
    return vCPoint { frame.Width(), frame.Height() - CNavigationController::kBarHeight };
}

int32_t MenuPopupController::ShowMenu(const CPX3MenuItem& root, const vCString& title, const vCPoint& size)
{
    // The earlier popup's pages refer to entries of m_root, so it is dismissed before the copy is
    // replaced.
    if (CModalView* shown = Popover())
        shown->Dismiss(-1);
    m_root = root;
    auto page = std::make_unique<MenuPopupPage>(*this, m_root);
    // The page moves into the navigation stack below; this pointer is kept to send it the
    // appearance calls and to report its rows.
    MenuPopupPage* first = page.get();
    page->SetTitle(title);
    auto navigation = std::make_unique<CNavigationController>(std::move(page));
    auto* holder = PXNew<MenuPopupHolder>(std::move(navigation));
    auto* popover = PXNew<CModalView>(ModalKind::Popover);
    if (!holder || !popover) {
        PXDelete(holder);
        PXDelete(popover);
        return kResultOutOfMemory;
    }
    // Only the height of the size asked for is used; the width is fixed, and the bar's height is
    // added on top.
    const int32_t width = CPX3MenuManager::kPopupWidth;
    popover->SetContent(holder, vCPoint { width, size.y + CNavigationController::kBarHeight });
    std::weak_ptr<int> alive = m_alive;
    popover->SetDismissHandler([this, alive](int32_t) {
        // Chosen or touched away: the manager hears that the popup went.
        if (alive.expired())
            return;
        m_menus.ClosePopup();
        if (m_report)
            m_report("closed");
    });
    // These are set before the first page appears, because its ViewDidAppear calls GrowTo, which
    // finds the popover through them.
    m_holder = holder;
    m_popover = popover;
    m_popoverLife = popover->LifeToken();
    popover->Show(m_window, m_anchorSource ? m_anchorSource() : m_anchor);
    // The stack's view gets its frame here, before ViewDidAppear fits the table to the page's
    // bounds.
    holder->LayoutSubviews();
    // The first page is shown at once, as its stack's root.
    first->ViewWillAppear(false);
    first->ViewDidAppear(false);
    if (m_report)
        m_report(ShownReport(*first, title));
    return kResultOK;
}

std::string MenuPopupController::ShownReport(MenuPopupPage& page, const vCString& title) const
{
    const int32_t rows = page.RowCount();
    std::string line = "shown '" + title.ToUTF8() + "': " + std::to_string(rows) + " rows";
    for (int32_t row = 0; row < rows; ++row) {
        CTableViewCell* cell = page.Table()->CellForRow(IndexPath { 0, row });
        const CPX3MenuItem* entry = page.EntryForRow(row, nullptr);
        if (!cell || !entry)
            continue; // scrolled out of the popover
        const vCRect bounds = cell->Bounds();
        const vCPoint centre = cell->ConvertTo(vCPoint { bounds.Width() / 2, bounds.Height() / 2 }, &m_window);
        line += "; '" + entry->m_sText.ToUTF8() + (entry->m_bDisabled ? "' (off) at " : "' at ")
            + std::to_string(centre.x) + " " + std::to_string(centre.y);
    }
    // What the bar shows of the title: the title itself when it fits, else its lines as shown.
    if (CNavigationController* navigation = Navigation()) {
        std::string shown;
        for (const vCString& part : navigation->BarTitle()->ShownLines())
            shown += part.ToUTF8();
        line += "; title shown '" + shown + "'";
    }
    return line;
}

void MenuPopupController::GrowTo(int32_t height)
{
    CModalView* popover = Popover();
    if (!popover)
        return;
    const vCPoint content = ContentSize();
    // Five rows of 44 points ask for 220. If the content shows 132 and the limit allows 220, the
    // holder becomes 220 plus the bar high; a request for 132 or less changes nothing.
    const int32_t wanted = std::min(height, CPX3MenuManager::kMaxPopupHeight);
    if (wanted <= content.y)
        return;
    m_holder->SetFrame(MakeRect(0, 0, content.x, wanted + CNavigationController::kBarHeight));
    popover->LayoutSubviews();
}

void MenuPopupController::Choose(const CPX3MenuItem& item)
{
    // The table is still handling its touch: the choice runs from the main queue, once it is done.
    const int32_t menuId = item.m_nMenuID;
    // The values are copied out, so the posted call does not depend on the item still existing.
    const uint32_t command = item.m_nCommandID;
    vCCmdTarget* handler = item.m_pHandler;
    std::weak_ptr<int> life = m_popoverLife;
    CModalView* chosenFrom = m_popover;
    // If the popover went before the queue reached this, the choice is dropped. The token is
    // checked again after the command, which may itself have closed the popover or shown another
    // in its place, and chosenFrom would then dangle.
    m_window.Runtime()->Post([this, life, chosenFrom, menuId, command, handler] {
        if (life.expired())
            return;
        (void)m_menus.OnMenuItemSelected(menuId, command, handler); // the manager tells its failures
        // Only the popup the choice came from closes: a popup the chosen command showed stays.
        if (!life.expired())
            chosenFrom->Dismiss(-1);
    });
}

void MenuPopupController::Open(const CPX3MenuItem& item)
{
    std::weak_ptr<int> life = m_popoverLife;
    // The pointer leads into m_root, which only ShowMenu replaces, after dismissing the popover
    // that this token watches.
    const CPX3MenuItem* entry = &item;
    m_window.Runtime()->Post([this, life, entry] {
        CNavigationController* navigation = life.expired() ? nullptr : Navigation();
        if (!navigation)
            return;
        auto page = std::make_unique<MenuPopupPage>(*this, *entry);
        page->SetTitle(entry->m_sText);
        (void)navigation->Push(std::move(page), NavigationAnimation::None); // refused only during a flip
    });
}

MenuPopupPage::MenuPopupPage(MenuPopupController& popup, const CPX3MenuItem& item)
    : m_popup(popup)
    , m_item(item)
{
}

CView* MenuPopupPage::LoadView()
{
    CView* root = CViewController::LoadView();
    m_table = root->AddNewSubview<CTableView>();
    m_table->SetDataSource(this);
    m_table->SetTableDelegate(this);
    return root;
}

int32_t MenuPopupPage::RowCount() const
{
    int32_t rows = 0;
    for (const CPX3MenuItem& entry : m_item.m_subMenu)
        rows += m_popup.IsSeparator(entry) ? 0 : 1;
    return rows;
}

// Walks the entries and counts those that are not separators. For A, separator, separator, B, C,
// row 1 is B with afterSeparator true, and row 2 is C with false unless C carries its own mark. A
// separator at the very start marks row 0. When null is returned, afterSeparator is left
// untouched.
const CPX3MenuItem* MenuPopupPage::EntryForRow(int32_t row, bool* afterSeparator) const
{
    bool previousSeparator = false;
    int32_t count = 0;
    for (const CPX3MenuItem& entry : m_item.m_subMenu) {
        if (m_popup.IsSeparator(entry)) {
            previousSeparator = true;
            continue;
        }
        if (count++ == row) {
            if (afterSeparator)
                *afterSeparator = previousSeparator || entry.m_bAfterSeparator;
            return &entry;
        }
        // An ordinary entry ends the effect of a separator, so only the row directly after it is
        // marked.
        previousSeparator = false;
    }
    return nullptr;
}

int32_t MenuPopupPage::NumberOfRows(CTableView&, int32_t)
{
    return RowCount();
}

CTableViewCell* MenuPopupPage::CellForRow(CTableView& table, IndexPath path)
{
    // A reused cell still carries its former row's look, so the text, accessory, divider, alpha
    // and touch setting are all set again below.
    CTableViewCell* cell = table.DequeueReusableCell(kReuseIdentifier);
    if (!cell)
        cell = PXNew<CTableViewCell>(CellStyle::Subtitle, kReuseIdentifier);
    if (!cell)
        return nullptr;
    bool afterSeparator = false;
    const CPX3MenuItem* entry = EntryForRow(path.row, &afterSeparator);
    if (!entry)
        return cell;
    cell->TextLabel()->SetText(entry->m_sText);
    cell->TextLabel()->SetShrinkToFit(true, kMinimumFontSize);
    // A sub-menu takes precedence over a check mark: an entry with both shows the disclosure
    // indicator.
    cell->SetAccessory(!entry->m_subMenu.empty() ? CellAccessory::DisclosureIndicator
            : entry->m_bChecked                  ? CellAccessory::Checkmark
                                                 : CellAccessory::None);
    // The tag finds the divider a reused cell already has, so a cell gets at most one. A row
    // without a separator hides it by alpha and keeps it for later use.
    CView* divider = cell->ViewWithTag(MenuPopupController::kDividerTag);
    if (afterSeparator) {
        if (!divider) {
            divider = cell->AddNewSubview<CView>();
            divider->SetTag(MenuPopupController::kDividerTag);
            divider->SetBackgroundColour(MenuPopupController::kDividerColour);
            divider->SetUserInteractionEnabled(false);
        }
        // The divider spans 85 percent of the page's width: 204 of 240 points.
        divider->SetFrame(MakeRect(0, 0, View()->Frame().Width() * 85 / 100, 1));
        divider->SetAlpha(1.0f);
    } else if (divider) {
        divider->SetAlpha(0.0f);
    }
    cell->TextLabel()->SetAlpha(entry->m_bDisabled ? kDisabledAlpha : 1.0f);
    cell->SetUserInteractionEnabled(!entry->m_bDisabled);
    return cell;
}

void MenuPopupPage::DidSelectRow(CTableView& table, IndexPath path)
{
    // The row is deselected at once, so it does not stay highlighted when the user comes back from
    // a sub-menu.
    table.DeselectRow(path, false);
    const CPX3MenuItem* entry = EntryForRow(path.row, nullptr);
    if (!entry || entry->m_bDisabled)
        return;
    if (!entry->m_subMenu.empty())
        m_popup.Open(*entry);
    else
        m_popup.Choose(*entry);
}

void MenuPopupPage::ViewDidAppear(bool)
{
    m_table->SetFrame(View()->Bounds());
    // GrowTo may enlarge the page's view, so the table is fitted once before, and again after to
    // take up the new height.
    m_popup.GrowTo(m_table->RowHeight() * RowCount());
    m_table->SetFrame(View()->Bounds());
}
