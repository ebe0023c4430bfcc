#pragma once

// The panes' fixture: the application over the compiled bundle with its real backbone and interface
// manager (with this library's pane factory), a headless tablet screen with the main view controller and
// the main window around a plain root backdrop, and the engine's clock standing still until the test
// moves it. Heartbeats are the idle heartbeats of every window, as the application's idle runs them.

#include <app/CAppWindow.h>
#include <app/CPaletteWindow.h>
#include <app/VantorMainViewBase.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <host/HostHeadless.h>
#include <resources/ResourceIds.h>
#include <tests/support/ManualClock.h>
#include <tests/ui/managers/ManagerHomeFixture.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/panels/CPX3PaneBase.h>
#include <ui/panels/CPX3PanelsFactory.h>
#include <widgets/CBackdrop.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace panetest {

// How many of the heard messages have the id.
inline int32_t CountOf(const std::vector<uitest::Message>& heard, uint32_t id)
{
    return static_cast<int32_t>(
        std::count_if(heard.begin(), heard.end(), [id](const uitest::Message& m) { return m.id == id; }));
}

// A target that records what it hears and answers answer (for one message id, or for all with 0).
class RecordingOwner : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        heard.push_back({ id, sender, data, extra, set });
        if (id == ResourceIds::kMsgControlPointer && data) {
            const auto* event = reinterpret_cast<const int32_t*>(data);
            kinds.push_back(event[2]);
        }
        return (answerId == 0 || answerId == id) ? answer : 0;
    }
    int32_t Count(uint32_t id) const { return CountOf(heard, id); }
    std::vector<uitest::Message> heard;
    std::vector<int32_t> kinds;
    uint32_t answerId { 0 };
    int32_t answer { 0 };
};

class PaneFixture : public uitest::ManagerHomeFixture {
protected:
    explicit PaneFixture(float scale = 1)
        : m_display(host::Screen::Tablet(scale))
        , m_controller(&m_display.Loop(), m_display.GetScreen().Bounds())
    {
    }
    void SetUp() override
    {
        uitest::ManagerHomeFixture::SetUp();
        m_display.RootView().AddSubview(m_controller.GetView());
        SetMainViewController(&m_controller);
        Start();
        manager->Panes().SetPaneFactory(&m_factory);
        auto* root = PXNew<CBackdrop>();
        ASSERT_EQ(kResultOK, app.CreateMainWindow(root, 0, 0));
        main = root;
        CBackdrop::SetMainBackdrop(root);
    }
    void TearDown() override
    {
        Stop();
        if (CMacWindow* window = GetMainWindow())
            EXPECT_EQ(kResultOK, window->Close());
        CBackdrop::SetMainBackdrop(nullptr);
        SetMainViewController(nullptr);
        uitest::ManagerHomeFixture::TearDown();
    }

    // One idle heartbeat of every window.
    void Beat()
    {
        vCArray<CWindowBase*>& windows = GetWindowList();
        for (int32_t i = 0; i < windows.GetCount(); ++i)
            (void)windows[i]->Idle(); // the panes' hooks answer 0
    }
    // Moves the clock by ms and beats once.
    void Advance(double ms)
    {
        clockUs += static_cast<uint64_t>(ms * 1000.0);
        m_clock.Set(clockUs);
        Beat();
    }

    // The backbone's canvas into canvas, and a widget the size of the main window added to it, with
    // overlay attached to the widget and told of the canvas.
    template<typename Overlay, typename Canvas> void AttachOverlay(Overlay& overlay, Canvas*& canvas, CWidget*& widget)
    {
        canvas = backbone->GetCanvas();
        ASSERT_NE(canvas, nullptr);
        widget = PXNew<CWidget>();
        ASSERT_NE(widget, nullptr);
        ASSERT_EQ(kResultOK, widget->SetSize(main->GetWidth(), main->GetHeight(), 0));
        ASSERT_EQ(kResultOK, main->AddChild(widget, 0));
        overlay.AttachToWidget(widget);
        EXPECT_EQ(0, overlay.OnMessage(ResourceIds::kMsgCanvasChanged, 0, reinterpret_cast<PXMsgWord>(canvas), 0, 1));
    }

    // The pane of that id as the manager lists it (null once retired).
    template<typename P = CPX3PaneBase> P* Listed(int32_t id)
    {
        return dynamic_cast<P*>(manager->Panes().GetPane(id, nullptr, 0, 0));
    }
    bool IsRetired(CPX3Pane* pane) const
    {
        return manager->Panes().GetPane(pane->GetPaneID(), nullptr, 0, 0) != pane
            && manager->Panes().GetRetiredPaneCount() > 0;
    }
    static float Alpha(CPX3PaneBase* pane) { return pane->GetOwnWindow()->GetAlpha(); }

    // A clock in microseconds that the fixture moves.
    class MicroClock : public vCClockSource {
    public:
        explicit MicroClock(uint64_t us)
            : m_us(us)
        {
        }
        uint64_t NowMicroseconds() override { return m_us; }
        int64_t NowSeconds() override { return static_cast<int64_t>(m_us / 1000000); }
        void Set(uint64_t us) { m_us = us; }

    private:
        uint64_t m_us { 0 };
    };

    uint64_t clockUs { 1000000 };
    MicroClock m_clock { clockUs };
    ClockScope m_scope { &m_clock };
    host::HeadlessDisplay m_display;
    VantorMainViewBase m_controller;
    CPX3PanelsFactory m_factory;
    CBackdrop* main { nullptr };
};

} // namespace panetest
