#include <app/CHCRApp.h>

#include <app/CMacWindow.h>
#include <app/CUIManagerHost.h>
#include <app/VantorMainViewBase.h>
#include <foundation/ResultCode.h>
#include <host/HostHeadless.h>
#include <tests/app/StartupTestSupport.h>
#include <widgets/CBackdrop.h>

#include <gtest/gtest.h>

namespace {

// The fake upper libraries with a backbone initialisation and a first painting that can be made to fail.
class FailingStartHost : public FakeStartHost {
public:
    int32_t InitBackbone(CBackboneBase* backbone) override
    {
        ++initCalls;
        return initResult ? initResult : FakeStartHost::InitBackbone(backbone);
    }
    int32_t NewPainting(
        vCCmdTarget* sender, int32_t width, int32_t height, const vCString& name, int32_t units) override
    {
        const int32_t made = FakeStartHost::NewPainting(sender, width, height, name, units);
        return newPaintingResult ? newPaintingResult : made;
    }
    int32_t initResult { kResultOK };
    int32_t newPaintingResult { kResultOK };
    int32_t initCalls { 0 };
};

// The application on a headless tablet screen with the failing host installed.
class FailRig {
public:
    FailRig()
        : display(host::Screen::Tablet(2))
        , controller(&display.Loop(), display.GetScreen().Bounds())
    {
        display.RootView().AddSubview(controller.GetView());
        SetMainViewController(&controller);
        app.SetStartHost(&startHost);
    }
    ~FailRig()
    {
        if (CMacWindow* main = GetMainWindow())
            main->Close();
        SetMainViewController(nullptr);
    }
    FailRig(const FailRig&) = delete;
    FailRig& operator=(const FailRig&) = delete;

    StartupApp app;
    FailingStartHost startHost;
    host::HeadlessDisplay display;
    VantorMainViewBase controller;
};

} // namespace

// A step whose failure start-up once passed over: the backbone without its canvas and renderer, and no
// first painting to paint on. Either way the start reports the step's code and leaves nothing behind.
TEST(StartUp, ABackboneOrFirstPaintingThatFailsEndsTheStartWithItsCode)
{
    struct Case {
        const char* what;
        int32_t initResult;
        int32_t newPaintingResult;
    };
    const Case cases[] = {
        { "backbone initialisation fails", kResultOutOfMemory, kResultOK },
        { "first painting fails", kResultOK, kResultBadArgument },
    };
    for (const Case& c : cases) {
        FailRig rig;
        rig.startHost.initResult = c.initResult;
        rig.startHost.newPaintingResult = c.newPaintingResult;
        const int32_t expected = c.initResult ? c.initResult : c.newPaintingResult;
        EXPECT_EQ(rig.app.StartUp(), expected) << c.what;
        EXPECT_EQ(rig.startHost.initCalls, 1) << c.what;
        // A backbone that did not initialise is never asked for a painting.
        EXPECT_EQ(rig.startHost.newPaintings.size(), c.initResult ? 0u : 1u) << c.what;
        EXPECT_NE(rig.app.GetStartState(), 2) << c.what;
        ASSERT_NE(rig.app.GetUIManager(), nullptr) << c.what;
        EXPECT_EQ(rig.app.GetUIManager()->GetMainBackdrop(), nullptr) << c.what;
        EXPECT_EQ(CBackdrop::GetMainBackdrop(), nullptr) << c.what;
        EXPECT_TRUE(!GetMainWindow() || !GetMainWindow()->GetRoot()) << c.what;
        EXPECT_TRUE(rig.startHost.opened.empty()) << c.what;
        EXPECT_TRUE(rig.startHost.suspensions.empty() || rig.startHost.suspensions.back() == 0) << c.what;
    }
}
