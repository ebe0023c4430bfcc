// The popup menu's pages: rows without the separators but with a divider after each run of them,
// check marks and disclosure indicators, disabled rows that cannot be chosen, sub-menu pages that grow
// the popover but never shrink it, and the choice or dismissal handed back to the menu manager; both as
// trees built here and as the real menu manager builds and shows them from its lists.
#include <screens/MenuPopupController.h>

#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <tests/ui/managers/UIManagerTestSupport.h>
#include <tests/ui/views/ViewScene.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CLabel.h>
#include <ui/views/CModalView.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CTableViewCell.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace uitest;

namespace {

constexpr const char16_t* kSeparator = u"-";

// A handler of the popup's choice: it takes every chosen item and notes it.
class ChoiceHandler : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord, int32_t) override
    {
        if (id == ResourceIds::kMsgMenuItemChosen)
            chosen.push_back({ static_cast<int32_t>(sender), static_cast<uint32_t>(data) });
        return 2;
    }
    std::vector<std::pair<int32_t, uint32_t>> chosen;
};

CPX3MenuItem Item(const char16_t* text, uint32_t command = 0, std::vector<CPX3MenuItem> sub = {})
{
    CPX3MenuItem item;
    item.m_sText = vCString(text);
    item.m_nCommandID = command;
    item.m_nMenuID = 7;
    item.m_subMenu = std::move(sub);
    return item;
}

class MenuPopup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kResultOK, app.InitResources());
        scene.window.SetFrame(MakeRect(0, 0, 1024, 768));
    }
    // Shows root's sub-menu as the manager would (its rows 44 high).
    void Show(const CPX3MenuItem& root)
    {
        ASSERT_EQ(
            popup.ShowMenu(root, vCString(u"Menu"), vCPoint { 240, 44 * static_cast<int32_t>(root.m_subMenu.size()) }),
            kResultOK);
        scene.Advance(0.1);
    }
    MenuPopupPage& Top() { return *dynamic_cast<MenuPopupPage*>(popup.Navigation()->TopViewController()); }
    CTableViewCell* Cell(int32_t row) { return Top().Table()->CellForRow(IndexPath { 0, row }); }
    bool HasDivider(int32_t row)
    {
        CView* divider = Cell(row)->ViewWithTag(MenuPopupController::kDividerTag);
        return divider && divider->Alpha() == 1.0f;
    }
    void TapRow(int32_t row)
    {
        CTableViewCell* cell = Cell(row);
        scene.Tap(cell->ConvertTo(vCPoint { 100, 20 }, &scene.window));
        scene.Advance(0.1);
    }

    // Shows a list through the menu manager, which has this popup show it: the checked ids supplied
    // by the caller (as the transform overlay supplies them) and the disabled ids.
    int32_t ShowThroughManager(const std::vector<CPX3MenuEntry>& list, vCCmdTarget* handler,
        const std::vector<uint32_t>& checked = {}, const std::vector<uint32_t>& disabled = {})
    {
        menus.SetPresenter(&popup);
        menus.SetLoader([this](int32_t, const vCString& name, std::vector<CPX3MenuEntry>* out, int32_t* found) {
            const auto it = named.find(std::u16string(name.View()));
            if (it == named.end())
                return kResultNotFound;
            *out = it->second.second;
            *found = it->second.first;
            return kResultOK;
        });
        CPX3MenuInfo info;
        info.m_pList = &list;
        info.m_nMenuId = -1;
        info.m_pCheckedIds = &checked;
        info.m_pDisabledIds = &disabled;
        info.m_bStatesSupplied = 1;
        const int32_t result = menus.ShowPopupMenu(&info, handler);
        scene.Advance(0.1);
        return result;
    }

    BundleApp app;
    RecordingHost sink;
    RecordingBackbone backbone;
    CPX3UIManager manager { &app };
    CPX3MenuManager menus { &manager };
    ViewScene scene;
    MenuPopupController popup { scene.window, menus, vCString(kSeparator) };
    // The menus the manager's loader finds by name: their ids and entries.
    std::map<std::u16string, std::pair<int32_t, std::vector<CPX3MenuEntry>>> named;
};

// A separator as the manager's callers write it: the separator entry's id (the text does not matter).
CPX3MenuEntry Separator()
{
    return { vCString(), static_cast<int32_t>(ResourceIds::kMenuSeparator) };
}

CPX3MenuEntry Entry(const char16_t* text, int32_t id)
{
    return { vCString(text), id };
}

} // namespace

TEST_F(MenuPopup, SeparatorsAreNoRowsButPutOneDividerOnTheNextRow)
{
    struct Case {
        std::vector<const char16_t*> entries;
        std::vector<bool> dividers;
    };
    const Case cases[] = {
        { { u"A", kSeparator, u"B", u"C" }, { false, true, false } },
        { { kSeparator, u"A", u"B" }, { true, false } },
        { { u"A", kSeparator, kSeparator, u"B" }, { false, true } },
        { { u"A", u"B", kSeparator }, { false, false } },
    };
    for (const Case& c : cases) {
        CPX3MenuItem root = Item(u"root");
        for (const char16_t* text : c.entries)
            root.m_subMenu.push_back(Item(text, 1));
        Show(root);
        ASSERT_EQ(Top().RowCount(), static_cast<int32_t>(c.dividers.size()));
        for (size_t row = 0; row < c.dividers.size(); ++row)
            EXPECT_EQ(HasDivider(static_cast<int32_t>(row)), c.dividers[row]) << row;
    }
}

TEST_F(MenuPopup, MarksFollowTheEntryAndADisabledEntryCannotBeChosen)
{
    ChoiceHandler handler;
    CPX3MenuItem root = Item(u"root");
    root.m_subMenu
        = { Item(u"Plain", 11), Item(u"Checked", 12), Item(u"Opens", 13, { Item(u"Inner", 14) }), Item(u"Off", 15) };
    root.m_subMenu[1].m_bChecked = true;
    root.m_subMenu[2].m_bChecked = true; // a sub-menu's indicator wins over the check
    root.m_subMenu[3].m_bDisabled = true;
    for (CPX3MenuItem& item : root.m_subMenu)
        item.m_pHandler = &handler;
    Show(root);
    EXPECT_EQ(Cell(0)->Accessory(), CellAccessory::None);
    EXPECT_EQ(Cell(1)->Accessory(), CellAccessory::Checkmark);
    EXPECT_EQ(Cell(2)->Accessory(), CellAccessory::DisclosureIndicator);
    EXPECT_EQ(Cell(3)->TextLabel()->Alpha(), 0.4f);
    EXPECT_EQ(Cell(0)->TextLabel()->Alpha(), 1.0f);

    TapRow(3);
    EXPECT_TRUE(handler.chosen.empty());
    ASSERT_NE(popup.Popover(), nullptr);
    TapRow(1);
    EXPECT_EQ(handler.chosen, (std::vector<std::pair<int32_t, uint32_t>> { { 7, 12u } }));
    EXPECT_EQ(popup.Popover(), nullptr); // chosen: the popup closes
    EXPECT_FALSE(menus.IsShown());
}

TEST_F(MenuPopup, ASubMenuPageGrowsThePopoverButNeverShrinksIt)
{
    CPX3MenuItem root = Item(u"root");
    std::vector<CPX3MenuItem> tall;
    for (int i = 0; i < 5; ++i)
        tall.push_back(Item(u"Row", 20));
    root.m_subMenu = { Item(u"Short", 0, { Item(u"One", 21) }), Item(u"Tall", 0, tall) };
    Show(root);
    EXPECT_EQ(popup.ContentSize(), vCPoint({ 240, 88 }));
    TapRow(0);
    EXPECT_EQ(Top().RowCount(), 1);
    EXPECT_EQ(popup.ContentSize(), vCPoint({ 240, 88 })); // one row keeps the parent's height
    ASSERT_TRUE(popup.Navigation()->Pop(NavigationAnimation::None));
    TapRow(1);
    EXPECT_EQ(Top().RowCount(), 5);
    EXPECT_EQ(popup.ContentSize(), vCPoint({ 240, 220 }));
    EXPECT_EQ(Top().Title(), vCString(u"Tall"));

    // A touch outside closes the popup and the manager hears it.
    CModalTestDriver driver(scene.window);
    EXPECT_TRUE(driver.DismissOutside());
    EXPECT_EQ(popup.Popover(), nullptr);
    EXPECT_FALSE(menus.IsShown());
}

TEST_F(MenuPopup, TheManagersSeparatorsBecomeDividersOnTheRowAfterThem)
{
    // The manager drops separator entries from the rows it hands over; the page still draws the
    // divider above the row that followed them.
    const CPX3MenuEntry S = Separator();
    struct Case {
        std::vector<CPX3MenuEntry> list;
        std::vector<bool> dividers;
    };
    const Case cases[] = {
        { { Entry(u"A", 1), S, Entry(u"B", 2), Entry(u"C", 3) }, { false, true, false } },
        { { Entry(u"A", 1), S, S, Entry(u"B", 2) }, { false, true } },
        { { S, Entry(u"A", 1), Entry(u"B", 2) }, { true, false } },
        { { Entry(u"A", 1), Entry(u"B", 2), S }, { false, false } },
        { { Entry(u"A", 1), Entry(u"B", 2) }, { false, false } },
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ShowThroughManager(c.list, nullptr), kResultOK);
        ASSERT_EQ(Top().RowCount(), static_cast<int32_t>(c.dividers.size()));
        for (size_t row = 0; row < c.dividers.size(); ++row)
            EXPECT_EQ(HasDivider(static_cast<int32_t>(row)), c.dividers[row])
                << c.list.size() << " entries, row " << row;
    }
    // A reused cell that carried a divider loses it on a row without one.
    ASSERT_EQ(ShowThroughManager({ S, Entry(u"A", 1), Entry(u"B", 2), S, Entry(u"C", 3), Entry(u"D", 4) }, nullptr),
        kResultOK);
    for (int32_t row = 0; row < 4; ++row)
        EXPECT_EQ(HasDivider(row), row == 0 || row == 2) << row;
}

TEST_F(MenuPopup, TheManagersPopupMarksChecksDisabledRowsAndSubMenusThatOnlyGrowIt)
{
    const CPX3MenuEntry S = Separator();
    named[u"Few"] = { 5001, { Entry(u"Only", 21) } };
    named[u"Many"] = { 5002,
        { S, Entry(u"M1", 31), Entry(u"M2", 32), Entry(u"M3", 33), S, Entry(u"M4", 34), Entry(u"M5", 35),
            Entry(u"M6", 36) } };
    ChoiceHandler handler;
    ASSERT_EQ(ShowThroughManager({ Entry(u"Apply", 11), S, Entry(u"Mirror", 12), Entry(u"Off", 13),
                                     Entry(u"Few>Few", 14), S, Entry(u"Many>Many", 15) },
                  &handler, { 12, 14 }, { 13 }),
        kResultOK);
    ASSERT_EQ(Top().RowCount(), 5);
    EXPECT_EQ(popup.ContentSize(), vCPoint({ 240, 5 * 44 }));
    struct Row {
        CellAccessory accessory;
        float textAlpha;
        bool divider;
    };
    const Row rows[] = {
        { CellAccessory::None, 1.0f, false },
        { CellAccessory::Checkmark, 1.0f, true },
        { CellAccessory::None, 0.4f, false },
        { CellAccessory::DisclosureIndicator, 1.0f, false }, // checked, but it opens a sub-menu
        { CellAccessory::DisclosureIndicator, 1.0f, true },
    };
    for (int32_t row = 0; row < 5; ++row) {
        EXPECT_EQ(Cell(row)->Accessory(), rows[row].accessory) << row;
        EXPECT_EQ(Cell(row)->TextLabel()->Alpha(), rows[row].textAlpha) << row;
        EXPECT_EQ(HasDivider(row), rows[row].divider) << row;
    }

    TapRow(2); // disabled: nothing happens
    EXPECT_TRUE(handler.chosen.empty());
    EXPECT_TRUE(menus.IsShown());

    TapRow(3); // one row keeps the popover's height
    EXPECT_EQ(Top().RowCount(), 1);
    EXPECT_EQ(popup.ContentSize(), vCPoint({ 240, 5 * 44 }));
    ASSERT_TRUE(popup.Navigation()->Pop(NavigationAnimation::None));
    TapRow(4); // six rows grow it, with the sub-menu's own dividers
    EXPECT_EQ(Top().RowCount(), 6);
    EXPECT_EQ(popup.ContentSize(), vCPoint({ 240, 6 * 44 }));
    for (int32_t row = 0; row < 6; ++row)
        EXPECT_EQ(HasDivider(row), row == 0 || row == 3) << row;
    ASSERT_TRUE(popup.Navigation()->Pop(NavigationAnimation::None));
    EXPECT_EQ(popup.ContentSize(), vCPoint({ 240, 6 * 44 })); // back on the first page: never shrinks

    TapRow(4);
    TapRow(1);
    EXPECT_EQ(handler.chosen, (std::vector<std::pair<int32_t, uint32_t>> { { 5002, 32u } }));
    EXPECT_EQ(popup.Popover(), nullptr);
    EXPECT_FALSE(menus.IsShown());
}

TEST_F(MenuPopup, APopupThatAChoiceShowsStaysShown)
{
    // The handler answers a choice by showing a further popup (as a dialog's picture button does):
    // closing the popup the choice came from must not close that one, nor make the manager forget it.
    class ChainingHandler : public vCCmdTarget {
    public:
        explicit ChainingHandler(CPX3MenuManager& menus)
            : m_menus(menus)
        {
        }
        int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t) override
        {
            if (id != ResourceIds::kMsgMenuItemChosen)
                return 0;
            chosen.push_back(static_cast<uint32_t>(data));
            if (data == 1) {
                CPX3MenuInfo info;
                info.m_pList = &next;
                shownResult = m_menus.ShowPopupMenu(&info, this);
            }
            return 2;
        }
        std::vector<CPX3MenuEntry> next { Entry(u"Next", 2), Entry(u"Other", 3) };
        std::vector<uint32_t> chosen;
        int32_t shownResult { -1 };

    private:
        CPX3MenuManager& m_menus;
    };
    ChainingHandler handler(menus);
    ASSERT_EQ(ShowThroughManager({ Entry(u"Chain", 1) }, &handler), kResultOK);
    TapRow(0);
    EXPECT_EQ(handler.shownResult, kResultOK);
    ASSERT_NE(popup.Popover(), nullptr);
    EXPECT_TRUE(menus.IsShown());
    ASSERT_EQ(Top().RowCount(), 2);
    EXPECT_EQ(Top().EntryForRow(0, nullptr)->m_sText, vCString(u"Next"));
    TapRow(0);
    EXPECT_EQ(handler.chosen, (std::vector<uint32_t> { 1, 2 }));
    EXPECT_EQ(popup.Popover(), nullptr);
    EXPECT_FALSE(menus.IsShown());
}
