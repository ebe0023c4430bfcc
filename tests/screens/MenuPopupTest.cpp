// The popup menu's pages: rows without the separators but with a divider after each run of them,
// check marks and disclosure indicators, disabled rows that cannot be chosen, sub-menu pages that grow
// the popover but never shrink it, and the choice or dismissal handed back to the menu manager.
#include <screens/MenuPopupController.h>

#include <foundation/ResultCode.h>
#include <tests/ui/managers/UIManagerTestSupport.h>
#include <tests/ui/views/ViewScene.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CLabel.h>
#include <ui/views/CModalView.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CTableViewCell.h>

#include <gtest/gtest.h>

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

    BundleApp app;
    RecordingSink sink;
    RecordingBackbone backbone;
    CPX3UIManager manager { &app };
    CPX3MenuManager menus { &manager };
    ViewScene scene;
    MenuPopupController popup { scene.window, menus, vCString(kSeparator) };
};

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
