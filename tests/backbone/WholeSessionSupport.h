#pragma once

// One start of the whole painting application on a headless screen, for tests that drive it as a
// person would: a 2048 x 1536 pixel screen (the tablet at scale 2), its main view controller, the
// application object with the compiled bundle and the backbone's start-up side. The home folder is the
// caller's, so it can outlive starts.

#include <app/CHCRApp.h>
#include <app/CMacWindow.h>
#include <app/VantorMainViewBase.h>
#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFolderRef.h>
#include <host/HostFolders.h>
#include <host/HostHeadless.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CPX3StartHost.h>

#include <tests/support/WaitFor.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace wholeapp {

// The idle thread's tick, as the tests let time pass.
constexpr double kTick = 0.04;

// The application object on a private home folder, with the bundle the build compiled.
class WholeApp : public CHCRApp {
public:
    explicit WholeApp(const std::string& home)
    {
        host::SetHomeOverride(home);
        if (const char* bundle = std::getenv("PINXORA_BUNDLE")) {
            vCString path;
            EXPECT_EQ(kResultOK, path.SetFromUTF8(bundle));
            EXPECT_EQ(kResultOK, MakeBaseFolder(path, m_baseFolder));
        }
    }
    ~WholeApp() override { host::SetHomeOverride(""); }
};

class WholeSession {
public:
    // stickers (may be null; it must outlive the session): the painting's sticker part, as the program
    // hands it to the start host.
    explicit WholeSession(const std::string& home, CPaintingStickers* stickers = nullptr)
        : app(home)
        , display(host::Screen::Tablet(2))
        , controller(&display.Loop(), display.GetScreen().Bounds())
    {
        display.RootView().AddSubview(controller.GetView());
        SetMainViewController(&controller);
        startHost.SetPaintingStickers(stickers);
        app.SetStartHost(&startHost);
        result = app.StartUp();
    }
    ~WholeSession()
    {
        if (CMacWindow* main = GetMainWindow()) {
            EXPECT_EQ(kResultOK, main->Close());
        }
        SetMainViewController(nullptr);
    }
    WholeSession(const WholeSession&) = delete;
    WholeSession& operator=(const WholeSession&) = delete;

    CHCRBackbone* Backbone() { return dynamic_cast<CHCRBackbone*>(app.GetBackbone()); }
    CCanvas* Canvas() { return Backbone() ? Backbone()->GetCanvas() : nullptr; }
    // Time passes with the idle ticks the idle thread would queue.
    void Wait(double seconds)
    {
        for (double t = 0; t < seconds; t += kTick) {
            display.AdvanceTime(kTick);
            EXPECT_EQ(kResultOK, app.OnIdle(0));
        }
    }
    // The backbone once the first 99 ms have passed (presses on the canvas are dropped until then), so a
    // finger paints; null, with the failure, when the application did not start.
    CHCRBackbone* ReadyForFingers()
    {
        EXPECT_EQ(result, 0) << "the application did not start";
        if (result != 0)
            return nullptr;
        Wait(0.2);
        return Backbone();
    }
    // A finger drawn from a to b in ten moves (points), then time for the stroke's end to finish.
    void Stroke(host::Point a, host::Point b)
    {
        display.Down(1, a);
        for (int i = 1; i <= 10; ++i) {
            Wait(kTick);
            display.Move(1, { a.x + (b.x - a.x) * i / 10, a.y + (b.y - a.y) * i / 10 });
        }
        display.Up(1, b);
        Wait(0.2);
        WaitForStrokeEnd();
    }
    // The stroke's end may still be finishing on the workers on a loaded machine, and the lift's end is
    // rendered by a later idle tick once the backlog of points is drawn: ticks until the canvas has closed
    // the stroke and its tool holds no end, whatever the time that takes.
    void WaitForStrokeEnd()
    {
        auto strokeOpen = [this] {
            CCanvas* canvas = Canvas();
            if (!canvas)
                return false;
            CToolBase* tool = canvas->GetStrokeSession().m_pStrokeTool;
            return canvas->IsStrokeActive() || (tool && tool->HasDeferredEnd());
        };
        EXPECT_TRUE(testwait::Until([&] { return !strokeOpen(); }, [this] { Wait(kTick); }))
            << "the stroke never closed";
    }
    // Runs the main loop as the program's idle calls do (the backbone runs a document job's messages on
    // this thread) until done holds, whatever the time that takes; false when it never held.
    template<class Done> bool RunLoopUntil(Done&& done)
    {
        return testwait::Until(std::forward<Done>(done), [this] {
            (void)app.OnIdle(0);
            display.Loop().RunPending();
        });
    }
    // Three fingers swiped 60 points to the left within a second: undo.
    void SwipeUndo()
    {
        display.Down({ { 1, { 500, 300 } }, { 2, { 560, 300 } }, { 3, { 620, 300 } } });
        for (int i = 1; i <= 4; ++i) {
            Wait(kTick);
            display.Move(
                { { 1, { 500.0f - 15 * i, 300 } }, { 2, { 560.0f - 15 * i, 300 } }, { 3, { 620.0f - 15 * i, 300 } } });
        }
        display.Up({ { 1, { 440, 300 } }, { 2, { 500, 300 } }, { 3, { 560, 300 } } });
        Wait(0.2);
    }
    // The painting's modified flag as the backbone answers it (-1 when it does not answer).
    int32_t Modified()
    {
        int32_t modified = -1;
        EXPECT_EQ(kResultOK,
            Backbone()->OnMessage(ResourceIds::kMsgModifiedFlag, 0, reinterpret_cast<PXMsgWord>(&modified), 0, 0));
        return modified;
    }
    // The paintings folder of the home (made when missing), ending in its separator.
    static std::string PaintingsFolder()
    {
        vCFolderRef paintings;
        EXPECT_EQ(ResolveContentFolder(FileLocation::kPaintings, &paintings, 1), kResultOK);
        vCString path;
        paintings.GetPath(path);
        return path.ToUTF8();
    }
    // Whether any layer of the painting holds paint.
    bool PaintingHasPaint()
    {
        CLayerManager* layers = Canvas()->GetLayerManager();
        for (int32_t i = 0; i < layers->GetCount(); ++i) {
            if (CLayerBase* layer = layers->GetLayerAt(i); layer && !layer->IsEmpty())
                return true;
        }
        return false;
    }
    // The painting as the screen shows it: the canvas's composite, every row's bytes.
    std::vector<uint8_t> Composite()
    {
        CImage* image = Canvas()->GetCompositeImage();
        void* pixels = nullptr;
        if (!image || image->LockPixels(&pixels) != kResultOK || !pixels)
            return {};
        const auto* bytes = static_cast<const uint8_t*>(pixels);
        std::vector<uint8_t> out(bytes, bytes + static_cast<size_t>(image->RowBytes()) * image->Height());
        (void)image->UnlockPixels(); // a lock taken above is always released
        return out;
    }

    WholeApp app;
    CPX3StartHost startHost;
    host::HeadlessDisplay display;
    VantorMainViewBase controller;
    int32_t result { -1 };
};

// Selects each tool by its id through the backbone's message, drags a stroke across the painting with
// it (each 100 points lower than the last) and undoes it: the stroke must change the composite and the
// undo must bring it back.
inline void PaintAndUndoEachToolById(WholeSession& session, std::initializer_list<int32_t> ids)
{
    CHCRBackbone* backbone = session.Backbone();
    ASSERT_NE(backbone, nullptr);
    float y = 250;
    for (int32_t id : ids) {
        SCOPED_TRACE(id);
        ASSERT_EQ(kResultOK, backbone->OnMessage(ResourceIds::kMsgSelectTool, 0, id, 0, 1));
        ASSERT_NE(backbone->GetCurrentTool(), nullptr);
        EXPECT_EQ(backbone->GetCurrentTool()->GetToolID(), id);
        const std::vector<uint8_t> before = session.Composite();
        ASSERT_FALSE(before.empty());
        session.Stroke({ 300, y }, { 700, y + 60 });
        EXPECT_TRUE(session.Composite() != before) << "the stroke painted nothing";
        ASSERT_EQ(kResultOK, backbone->OnMessage(ResourceIds::kMsgUndo, 0, 0, 0, 1));
        session.Wait(0.2);
        EXPECT_TRUE(session.Composite() == before) << "undo did not take the stroke back";
        y += 100;
    }
}

} // namespace wholeapp
