// The painting screen's script menu in the whole application on a headless screen: the toolbar's
// Scripts button shows the menu manager's popup of the bundle's script menu, and its rows run the
// script commands through the interface manager, as a painter's taps do.
#include <screens/MenuPopupController.h>
#include <screens/PXiPhone_CanvasView.h>
#include <screens/PaintingScreenStack.h>
#include <screens/ScreenClasses.h>

#include <resources/ResourceIds.h>
#include <ui/managers/CPX3MenuManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/CScriptRecordHost.h>
#include <ui/views/CButton.h>
#include <ui/views/CLabel.h>
#include <ui/views/CMainViewWindow.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CViewWindow.h>

#include <tests/backbone/WholeSessionSupport.h>
#include <tests/screens/PaintingScreenSession.h>
#include <tests/screens/ScreenFixture.h>
#include <tests/support/TempDir.h>
#include <tests/ui/views/LabelFit.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace wholeapp;
using screentest::ButtonTitled;

namespace {

// A script player that notes each time the painter asks to load a script.
class CountingPlayer : public CScriptPlayHost {
public:
    int32_t LoadScript() override
    {
        ++loads;
        return kResultOK;
    }
    int loads { 0 };
};

// The whole application with the painting screen and the program's popup menus.
class ScriptMenuSession : public PaintingScreenSession {
public:
    explicit ScriptMenuSession(const std::string& home)
        : PaintingScreenSession(home, false)
    {
        if (result != kResultOK)
            return;
        if (!manager || !manager->GetMenuManager())
            return;
        vCString separator;
        manager->GetCommandText(ResourceIds::kMenuSeparator, separator);
        popups = std::make_unique<MenuPopupController>(*views.Window(), *manager->GetMenuManager(), separator);
        popups->SetReport([this](const std::string& line) { said.push_back(line); });
        manager->GetMenuManager()->SetPresenter(popups.get());
        manager->SetScriptPlayer(&player);
        ShowPainting();
    }
    ~ScriptMenuSession()
    {
        if (manager) {
            manager->SetScriptPlayer(nullptr);
            if (manager->GetMenuManager())
                manager->GetMenuManager()->SetPresenter(nullptr);
        }
        stack.reset(); // before the views, which go before the main window closes
        popups.reset();
    }
    // The toolbar's Scripts button tapped: the script menu's popup shows. False when it cannot be.
    bool ShowScriptMenu()
    {
        CButton* scripts = popups ? ButtonTitled(painting->View(), "Scripts") : nullptr;
        if (result != kResultOK || !scripts)
            return false;
        screentest::TapCentre(*views.Window(), scripts, nullptr);
        Pass(0.5);
        return true;
    }
    // A tap at a window point, as a finger gives it.
    void TapAt(vCPoint point)
    {
        (void)views.Window()->SendTouch(TouchPhase::Began, point);
        (void)views.Window()->SendTouch(TouchPhase::Ended, point);
        Pass(0.5);
    }

    std::unique_ptr<MenuPopupController> popups;
    std::vector<std::string> said;
    CountingPlayer player;
};

void CollectLabels(CView* view, std::vector<CLabel*>& labels)
{
    if (auto* label = dynamic_cast<CLabel*>(view); label && !label->Text().IsEmpty())
        labels.push_back(label);
    for (int32_t i = 0; i < view->SubviewCount(); ++i)
        CollectLabels(view->SubviewAt(i), labels);
}

// Where the popup said a row is ("'Text' at X Y"), or false.
bool RowCentre(const std::string& shown, const std::string& text, vCPoint& at)
{
    const size_t found = shown.find("'" + text + "' at ");
    if (found == std::string::npos)
        return false;
    int x = 0;
    int y = 0;
    if (std::sscanf(shown.c_str() + found + text.size() + 6, "%d %d", &x, &y) != 2)
        return false;
    at = { x, y };
    return true;
}

TEST(ScriptMenu, TheToolbarsScriptsButtonShowsTheMenuAndLoadScriptAsksForAScript)
{
    TempDir home;
    ScriptMenuSession session(home.Path());
    ASSERT_TRUE(session.ShowScriptMenu());
    ASSERT_FALSE(session.said.empty());
    const std::string shown = session.said.back();
    EXPECT_EQ(shown.rfind("shown 'Scripting Commands': 3 rows; ", 0), 0u) << shown;
    vCPoint record {};
    vCPoint load {};
    EXPECT_TRUE(RowCentre(shown, "Record Script", record)) << shown;
    ASSERT_TRUE(RowCentre(shown, "Load Script", load)) << shown;
    EXPECT_EQ(session.player.loads, 0);
    session.TapAt(load);
    EXPECT_EQ(session.player.loads, 1);
    EXPECT_EQ(session.said.back(), "closed");
    EXPECT_EQ(session.popups->Popover(), nullptr);
}

TEST(ScriptMenu, ThePopupsTitleAndRowsAreShownWhole)
{
    TempDir home;
    ScriptMenuSession session(home.Path());
    ASSERT_TRUE(session.ShowScriptMenu());
    CNavigationController* navigation = session.popups->Navigation();
    ASSERT_NE(navigation, nullptr);
    CLabel* title = navigation->BarTitle();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Text().ToUTF8(), "Scripting Commands");
    EXPECT_EQ(labelfit::TextWhole(*title), "");
    // What the window test reads: the bar's title as shown.
    ASSERT_FALSE(session.said.empty());
    const std::string shown = session.said.back();
    EXPECT_TRUE(shown.ends_with("; title shown 'Scripting Commands'")) << shown;
    // The rows: every label of the page, whole.
    std::vector<CLabel*> labels;
    CollectLabels(navigation->TopViewController()->View(), labels);
    EXPECT_GE(labels.size(), 2u);
    for (CLabel* label : labels)
        EXPECT_EQ(labelfit::TextWhole(*label), "");
}

} // namespace
