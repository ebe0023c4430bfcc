#pragma once

#include <ui/managers/CPX3MenuManager.h>
#include <ui/views/CTableView.h>
#include <ui/views/CViewController.h>

#include <foundation/vCGeometry.h>

#include <functional>
#include <memory>
#include <string>

class CModalView;
class CNavigationController;
class CViewWindow;
class MenuPopupHolder;
class MenuPopupPage;

// The popup menus of the engine's menu manager, shown on the view layer: a popover holding a navigation
// stack of table pages, 240 points wide. A page lists the entries of one item's sub-menu: separator
// entries (those whose text is the separator text) are not rows, but the row after one carries a thin
// divider (two separators in a row give one divider), as does a row the menu manager marked as
// following separators it dropped; an entry with a sub-menu shows a disclosure
// indicator and opens a further page, a checked leaf a check mark; a disabled entry is dimmed and
// cannot be chosen. Choosing a leaf hands it to the menu manager, which runs it, and closes the
// popover; a touch outside closes it too. A page that needs more rows than the popover shows grows it
// (up to the manager's highest popup) when it appears; a page never shrinks it.
// Threads: main thread only. Ownership: made by whoever builds the screens; the window and the menu
// manager are not owned and outlive it. The popover and its pages belong to the window while shown.
class MenuPopupController : public CPX3MenuPresenter {
public:
    // The divider's tag ("div ") and colour.
    static constexpr int32_t kDividerTag = 0x64697620;
    static constexpr uint32_t kDividerColour = 0xFF80808Fu;

    // separator: the text that marks separator entries (the menu manager's separator command text).
    MenuPopupController(CViewWindow& window, CPX3MenuManager& menus, vCString separator);
    ~MenuPopupController() override;
    MenuPopupController(const MenuPopupController&) = delete;
    MenuPopupController& operator=(const MenuPopupController&) = delete;

    // Where the next popup points from (window points), or, when a source is set, where it says at the
    // moment the popup shows (the program's: a 2 x 2 point box at the pointer).
    void SetAnchor(const vCRect& anchor) { m_anchor = anchor; }
    void SetAnchorSource(std::function<vCRect()> source) { m_anchorSource = std::move(source); }
    // Told each popup shown ("shown 'Title': N rows; 'Row' at X Y; ...", the centres of the rows on
    // screen in window points, a disabled row as "'Row' (off) at X Y") and each that closes ("closed");
    // for the program's window test.
    void SetReport(std::function<void(const std::string&)> report) { m_report = std::move(report); }
    [[nodiscard]] int32_t ShowMenu(const CPX3MenuItem& root, const vCString& title, const vCPoint& size) override;

    // While a popup is shown: its popover and its navigation stack; else null.
    CModalView* Popover() const;
    CNavigationController* Navigation() const;
    // The popover's content size (the pages' area under the bar).
    vCPoint ContentSize() const;

    // What the pages call.
    bool IsSeparator(const CPX3MenuItem& item) const { return item.m_sText == m_separator; }
    void GrowTo(int32_t height);
    void Choose(const CPX3MenuItem& item);
    void Open(const CPX3MenuItem& item);

private:
    // The report line of a popup just shown.
    std::string ShownReport(MenuPopupPage& page, const vCString& title) const;

    CViewWindow& m_window;
    CPX3MenuManager& m_menus;
    vCString m_separator;
    vCRect m_anchor {};
    std::function<vCRect()> m_anchorSource;
    std::function<void(const std::string&)> m_report;
    CPX3MenuItem m_root;
    MenuPopupHolder* m_holder { nullptr };
    CModalView* m_popover { nullptr };
    std::weak_ptr<int> m_popoverLife;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

// One page of a popup: the rows of one item's sub-menu.
// Threads: main thread only. Ownership: the popup's navigation stack.
class MenuPopupPage : public CViewController, public CTableViewDataSource, public CTableViewDelegate {
public:
    MenuPopupPage(MenuPopupController& popup, const CPX3MenuItem& item);

    CTableView* Table() const { return m_table; }
    // The number of rows: the entries that are not separators.
    int32_t RowCount() const;
    // Row n's entry, and whether the entry just before it is a separator; null past the last row.
    const CPX3MenuItem* EntryForRow(int32_t row, bool* afterSeparator) const;

    int32_t NumberOfRows(CTableView& table, int32_t section) override;
    CTableViewCell* CellForRow(CTableView& table, IndexPath path) override;
    bool CanEditRow(CTableView&, IndexPath) override { return false; }
    void DidSelectRow(CTableView& table, IndexPath path) override;
    EditingStyle EditingStyleForRow(CTableView&, IndexPath) override { return EditingStyle::None; }
    void ViewDidAppear(bool animated) override;

protected:
    CView* LoadView() override;

private:
    MenuPopupController& m_popup;
    const CPX3MenuItem& m_item;
    CTableView* m_table { nullptr };
};
