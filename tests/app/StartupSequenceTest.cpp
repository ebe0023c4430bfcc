#include <app/CHCRApp.h>
#include <foundation/ResultCode.h>

#include <app/CAppWindow.h>
#include <app/CHCRBackdrop.h>
#include <app/CMacWindow.h>
#include <app/CUIManagerHost.h>
#include <app/VantorMainViewBase.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <host/HostHeadless.h>
#include <resources/ResourceIds.h>
#include <tests/app/StartupTestSupport.h>
#include <tests/app/UIManagerStandIn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// An interface manager whose initialisation fails.
class FailingUIManager : public CUIManagerStandIn {
public:
    int32_t Initialise() override { return 1; }
};

// A main window that records the display states asked of it.
class RecordingWindow : public CAppWindow {
public:
    int32_t SetDisplayState(int32_t state, const vCRPoint& point, int32_t flag) override
    {
        states.push_back(state);
        points.push_back(point);
        return CAppWindow::SetDisplayState(state, point, flag);
    }
    std::vector<int32_t> states;
    std::vector<vCRPoint> points;
};

// An interface manager that has a settings store (when told so) and counts the writes asked of it.
class SettingsUIManager : public CUIManagerStandIn {
public:
    bool HasSettingsStore() const override { return store; }
    int32_t WriteSettingsFile(int32_t) override
    {
        ++writes;
        return kResultOK;
    }
    bool store { false };
    int32_t writes { 0 };
};

class SeqApp : public StartupApp {
public:
    CAppWindow* NewWindow() override { return PXNew<RecordingWindow>(); }
    CUIManagerHost* CreateUIManager() override
    {
        if (settings)
            return settings;
        return failInitialise ? PXNew<FailingUIManager>() : CHCRApp::CreateUIManager();
    }
    bool failInitialise { false };
    SettingsUIManager* settings { nullptr }; // handed over to the application when set
};

// The application on a headless screen, with the main view controller registered as the launch handler
// records it, and the fake upper libraries installed.
class StartRig {
public:
    explicit StartRig(host::Screen screen = host::Screen::Tablet(2))
        : display(screen)
        , controller(&display.Loop(), display.GetScreen().Bounds())
    {
        display.RootView().AddSubview(controller.GetView());
        SetMainViewController(&controller);
        app.SetStartHost(&startHost);
    }
    ~StartRig()
    {
        if (CMacWindow* main = GetMainWindow()) {
            EXPECT_EQ(kResultOK, main->Close());
        }
        SetMainViewController(nullptr);
    }
    StartRig(const StartRig&) = delete;
    StartRig& operator=(const StartRig&) = delete;

    std::string RestartPath()
    {
        vCString path;
        EXPECT_TRUE(app.GetRestartPaintingPath(path));
        return path.ToUTF8();
    }

    SeqApp app;
    FakeStartHost startHost;
    host::HeadlessDisplay display;
    VantorMainViewBase controller;
};

} // namespace

TEST(StartUp, TheFirstPaintingIsSizedFromTheScreen)
{
    struct Case {
        host::Screen screen;
        vCPoint painting;
        int32_t largerSide;
    };
    const Case cases[] = {
        { { 1024, 768, 2 }, { 1024, 768 }, 2048 },
        { { 640, 960, 1 }, { 640, 960 }, 960 },
        { { 320, 240, 1 }, { 400, 300 }, 320 },
    };
    for (const Case& c : cases) {
        StartRig rig(c.screen);
        ASSERT_EQ(rig.app.StartUp(), kResultOK);
        ASSERT_EQ(rig.startHost.newPaintings.size(), 1u);
        EXPECT_EQ(rig.startHost.newPaintings[0], c.painting);
        EXPECT_EQ(rig.app.GetLargerScreenSide(), c.largerSide);
        EXPECT_EQ(GetLargerScreenSideValue(), c.largerSide);
    }
}

TEST(StartUp, ShowsTheMainBackdropAndWiresTheMessageTargets)
{
    StartRig rig;
    ASSERT_EQ(rig.app.StartUp(), kResultOK);
    EXPECT_EQ(rig.app.GetStartState(), 2);
    EXPECT_TRUE(rig.app.IsRunning());
    CMacWindow* main = GetMainWindow();
    ASSERT_NE(main, nullptr);
    auto* backdrop = dynamic_cast<CHCRBackdrop*>(main->GetRoot());
    ASSERT_NE(backdrop, nullptr);
    // The whole screen in pixels, the canvas area found and laid out, the interface manager's main
    // backdrop, and the two global targets.
    EXPECT_EQ(backdrop->GetWidth(), 2048);
    EXPECT_EQ(backdrop->GetHeight(), 1536);
    EXPECT_NE(backdrop->GetCanvasArea(), nullptr);
    EXPECT_EQ(rig.app.IsBackdropReady(), 1);
    EXPECT_EQ(rig.app.GetUIManager()->GetMainBackdrop(), backdrop);
    EXPECT_EQ(GetUITarget(), rig.app.GetUIManager());
    EXPECT_EQ(GetBackboneTarget(), rig.app.GetBackbone());
    // The compositor is held for the length of start-up, then the whole painting is composited.
    EXPECT_EQ(rig.startHost.suspensions, (std::vector<int32_t> { 1, 0 }));
    EXPECT_EQ(rig.startHost.backbone->Count(ResourceIds::kMsgLayerStackChanged), 1);
    EXPECT_EQ(rig.startHost.backbone->Count(ResourceIds::kMsgFitView), 1);
}

TEST(StartUp, TheRestartPaintingIsOpenedWhenItExists)
{
    for (bool exists : { false, true }) {
        StartRig rig;
        const std::string restart = rig.RestartPath();
        EXPECT_NE(restart.find("/state/"), std::string::npos) << restart;
        if (exists) {
            ASSERT_TRUE(WriteWholeFile(restart, "painting"));
        }
        ASSERT_EQ(rig.app.StartUp(), kResultOK);
        ASSERT_EQ(rig.startHost.opened.size(), exists ? 1u : 0u);
        if (exists) {
            EXPECT_EQ(rig.startHost.opened[0].ToUTF8(), restart);
        }
    }
}

// A restart painting that exists but cannot be read is told once by its name, kept where it is, and
// the start goes on; a missing or whole one tells nothing.
TEST(StartUp, ARestartPaintingThatCannotBeReadIsToldOnceByName)
{
    struct Case {
        const char* what;
        bool exists;
        int32_t openResult;
        size_t told;
    };
    const Case cases[] = {
        { "absent", false, kResultEndOfData, 0 },
        { "whole", true, kResultOK, 0 },
        { "damaged", true, kResultEndOfData, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartRig rig;
        const std::string restart = rig.RestartPath();
        if (c.exists) {
            ASSERT_TRUE(WriteWholeFile(restart, "painting"));
        }
        rig.startHost.openResult = c.openResult;
        ASSERT_EQ(rig.app.StartUp(), kResultOK);
        std::vector<std::string> told;
        for (const std::string& alert : rig.app.GetErrorReporter().Alerts())
            if (alert.find(restart) != std::string::npos)
                told.push_back(alert);
        ASSERT_EQ(told.size(), c.told);
        if (c.told) {
            EXPECT_NE(told[0].find("a new painting"), std::string::npos) << told[0];
            EXPECT_EQ(ReadWholeFile(restart), "painting");
        }
    }
}

TEST(StartUp, AFailedStepLeavesNothingPointingAtTheDeletedBackdrop)
{
    struct Case {
        const char* what;
        bool makeBackbone;
        bool failInitialise;
    };
    for (const Case& c : { Case { "no backbone", false, false }, Case { "interface fails", true, true } }) {
        StartRig rig;
        rig.startHost.makeBackbone = c.makeBackbone;
        rig.app.failInitialise = c.failInitialise;
        EXPECT_EQ(rig.app.StartUp(), 24) << c.what;
        ASSERT_NE(rig.app.GetUIManager(), nullptr) << c.what;
        EXPECT_EQ(rig.app.GetUIManager()->GetMainBackdrop(), nullptr) << c.what;
        EXPECT_EQ(CBackdrop::GetMainBackdrop(), nullptr) << c.what;
        EXPECT_TRUE(!GetMainWindow() || !GetMainWindow()->GetRoot()) << c.what;
        EXPECT_EQ(rig.app.IsBackdropReady(), 0) << c.what;
        // The restart painting is never opened after a failure, and the compositor is not left held.
        EXPECT_TRUE(rig.startHost.opened.empty()) << c.what;
        EXPECT_TRUE(rig.startHost.suspensions.empty() || rig.startHost.suspensions.back() == 0) << c.what;
    }
}

TEST(RestartPainting, IsSavedOnlyWithUnsavedChanges)
{
    for (int32_t modified : { 0, 1 }) {
        StartRig rig;
        ASSERT_EQ(rig.app.StartUp(), kResultOK);
        rig.startHost.backbone->modified = modified;
        rig.app.SaveRestartPainting();
        ASSERT_EQ(rig.startHost.saved.size(), modified ? 1u : 0u);
        if (modified) {
            EXPECT_EQ(rig.startHost.saved[0].ToUTF8(), rig.RestartPath());
            EXPECT_EQ(std::filesystem::path(rig.RestartPath()).filename(), "PXRestart.ptg");
        }
    }
}

TEST(MainBackdropTitle, IsThePaintingsNameOrTheApplicationsNameWithTheVersion)
{
    StartRig rig;
    ASSERT_EQ(rig.app.StartUp(), kResultOK);
    auto* backdrop = dynamic_cast<CHCRBackdrop*>(GetMainWindow()->GetRoot());
    ASSERT_NE(backdrop, nullptr);
    // Without a description: text 200 less its last character, then text 100.
    EXPECT_EQ(kResultOK, backdrop->UpdateWindowTitle());
    std::u16string expected = rig.app.String(ResourceIds::kTextApplicationName);
    expected.pop_back();
    expected += rig.app.String(ResourceIds::kTextVersion);
    EXPECT_EQ(std::u16string(backdrop->GetLastTitle().View()), expected);
    // With one: exactly the painting's name, through the interface manager's message too.
    rig.startHost.hasDocument = true;
    rig.startHost.documentName = u"Harbour at dusk";
    rig.app.GetUIManager()->OnMessage(ResourceIds::kMsgTitleChanged, 0, 0, 0, 1);
    EXPECT_EQ(backdrop->GetLastTitle(), vCString(u"Harbour at dusk"));
}

TEST(MainBackdropWindowState, OnlyItsOwnRecordSetsTheDisplayState)
{
    StartRig rig;
    ASSERT_EQ(rig.app.StartUp(), kResultOK);
    auto* backdrop = dynamic_cast<CHCRBackdrop*>(GetMainWindow()->GetRoot());
    ASSERT_NE(backdrop, nullptr);
    struct Case {
        uint32_t tag;
        std::vector<uint8_t> bytes;
        int32_t expected;
    };
    const Case cases[] = {
        { CHCRBackdrop::kWindowStateTag, { 3, 0, 0, 0 }, 3 },
        { 0xFF003021u, { 5, 0, 0, 0 }, 3 }, // another tag changes nothing
        { CHCRBackdrop::kWindowStateTag, { 7, 0 }, 3 }, // a short record changes nothing
    };
    for (const Case& c : cases) {
        vCMemFile stream;
        for (uint8_t byte : c.bytes)
            EXPECT_EQ(kResultOK, stream.WriteUChar(byte));
        EXPECT_EQ(kResultOK, stream.Seek(0));
        EXPECT_EQ(backdrop->ReadWindowState(c.tag, &stream), kResultOK);
        EXPECT_EQ(GetMainWindow()->GetDisplayState(), c.expected) << std::hex << c.tag;
    }
}

TEST(MainBackdropWindowSize, TheToggleShrinksByATenthOrRestoresTheScreenSize)
{
    struct Case {
        const char* what;
        int32_t zoomFlag;
        vCPoint backdrop, screenSize;
        std::vector<int32_t> states;
        vCRPoint asked;
        vCPoint screenSizeAfter;
    };
    const Case cases[] = {
        { "zoomed 1000 x 700", 1, { 1000, 700 }, { 1, 1 }, { 6 }, { 900, 630 }, { 1, 1 } },
        { "zoomed 700 x 500", 1, { 700, 500 }, { 1, 1 }, { 6 }, { 640, 480 }, { 1, 1 } },
        { "not zoomed", 0, { 1000, 700 }, { 1, 1 }, { 1 }, { -1, -1 }, { 1, 1 } },
        // Wider than 1024 with a screen size that fits the work area: back to the screen size.
        { "2048 x 1536 fitting", 1, { 2048, 1536 }, { 1024, 768 }, { 6 }, { 1024, 768 }, { 1024, 768 } },
        // One that does not fit shrinks by a tenth and becomes the screen size.
        { "2048 x 1536 too large", 1, { 2048, 1536 }, { 100000, 768 }, { 6 }, { 1843, 1382 }, { 1843, 1382 } },
    };
    for (const Case& c : cases) {
        StartRig rig;
        ASSERT_EQ(rig.app.StartUp(), kResultOK);
        auto* window = dynamic_cast<RecordingWindow*>(GetMainWindow());
        ASSERT_NE(window, nullptr);
        auto* backdrop = dynamic_cast<CHCRBackdrop*>(window->GetRoot());
        window->SetZoomFlag(0);
        ASSERT_EQ(kResultOK, backdrop->SetSize(c.backdrop.x, c.backdrop.y, 0));
        window->SetZoomFlag(c.zoomFlag);
        rig.app.GetUIManager()->SetScreenSize(c.screenSize.x, c.screenSize.y);
        window->states.clear();
        window->points.clear();
        EXPECT_EQ(kResultOK, backdrop->ToggleWindowSize());
        EXPECT_EQ(window->states, c.states) << c.what;
        ASSERT_EQ(window->points.size(), 1u) << c.what;
        EXPECT_EQ(window->points[0], c.asked) << c.what;
        EXPECT_EQ(rig.app.GetUIManager()->GetScreenSize(), c.screenSizeAfter) << c.what;
    }
}

// There is no settings file yet: the interface manager's write refuses (10) instead of claiming to
// have written one, and quitting writes settings only where a settings store exists.
TEST(StartUp, SettingsAreWrittenOnlyWhereASettingsStoreExists)
{
    CUIManagerStandIn standIn;
    EXPECT_FALSE(standIn.HasSettingsStore());
    EXPECT_EQ(standIn.WriteSettingsFile(1), kResultBadFormat);

    for (const bool store : { false, true }) {
        StartRig rig;
        auto* ui = PXNew<SettingsUIManager>();
        ASSERT_NE(ui, nullptr);
        ui->store = store;
        rig.app.settings = ui;
        ASSERT_EQ(rig.app.StartUp(), kResultOK);
        ASSERT_EQ(rig.app.GetUIManager(), ui);
        rig.app.Quit();
        EXPECT_EQ(ui->writes, store ? 1 : 0) << "store " << store;
    }
}
