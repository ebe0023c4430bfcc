#pragma once

// The whole painting application on the headless tablet screen (scale 2) with the program's view layer
// over it, as the window runs it: the painting screen and the screens it opens, the program's keyboard
// as the display's key responder, the sticker part the program hands the start host. Fingers, keys and typed text go in
// through the display; time passes in ticks that run the due timers, the posted tasks and the idle call.

#include <programs/pinxora/ViewLayer.h>
#include <screens/ScreenClasses.h>
#include <tests/backbone/WholeSessionSupport.h>
#include <tests/support/TempDir.h>
#include <tests/support/WaitFor.h>
#include <ui/stickers/CStickerManager.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CView.h>
#include <ui/views/CViewController.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace viewlayertest {

class ViewLayerSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(session.result, kResultOK);
        ASSERT_EQ(RegisterScreenClasses(), kResultOK);
        views.Start();
        ASSERT_NE(views.PaintingStack(), nullptr);
        session.display.SetKeyResponder(views.Keyboard());
    }
    void TearDown() override
    {
        session.display.SetKeyResponder(nullptr);
        views.Finish();
    }

    // One tick of the window's loop: the clock moves, due timers and posted tasks run, the idle call,
    // and the platform's text input follows the focus.
    void Tick()
    {
        session.display.AdvanceTime(wholeapp::kTick);
        session.display.Loop().RunPending();
        (void)session.app.OnIdle(0);
        session.display.UpdateTextInput();
    }
    void Pass(double seconds)
    {
        for (double t = 0; t < seconds; t += wholeapp::kTick)
            Tick();
    }
    // Ticks until done holds (a screen shown once a document job has ended, say), giving background
    // work its turn between them, whatever the time that takes; false when it never held.
    bool PassUntil(const std::function<bool()>& done)
    {
        return testwait::Until(done, [this] { Tick(); });
    }
    template<class Screen> Screen* Top() const
    {
        return dynamic_cast<Screen*>(views.PaintingStack()->TopViewController());
    }
    // A point of a view (its own coordinates) on the screen, in the display's points.
    host::Point OnScreen(CView* view, vCPoint point) const
    {
        const vCPoint at = view->ConvertTo(point, nullptr);
        const float scale = session.display.GetScreen().scale;
        return { static_cast<float>(at.x) / scale, static_cast<float>(at.y) / scale };
    }
    host::Point CentreOnScreen(CView* view) const
    {
        const vCRect b = view->Bounds();
        return OnScreen(view, vCPoint { b.Width() / 2, b.Height() / 2 });
    }
    // A finger's tap at a view's centre.
    void Tap(CView* view)
    {
        const host::Point at = CentreOnScreen(view);
        session.display.Down(1, at);
        Tick();
        session.display.Up(1, at);
        Tick();
    }
    // A finger drawn across a view from its centre by dx points of the screen, in five moves.
    void Swipe(CView* view, float dx)
    {
        const host::Point from = CentreOnScreen(view);
        session.display.Down(1, from);
        for (int i = 1; i <= 5; ++i) {
            Tick();
            session.display.Move(1, { from.x + dx * static_cast<float>(i) / 5, from.y });
        }
        session.display.Up(1, { from.x + dx, from.y });
        Tick();
    }
    // The frame's pixels under a view (presented first), rows packed.
    std::vector<uint32_t> PixelsOf(CView* view)
    {
        const std::vector<uint32_t> frame = session.display.ReadScreen();
        const float scale = session.display.GetScreen().scale;
        const vCRect b = view->Bounds();
        const host::Point from = OnScreen(view, vCPoint { 0, 0 });
        const host::Point to = OnScreen(view, vCPoint { b.Width(), b.Height() });
        const int width = session.display.FrameWidth();
        const int height = session.display.FrameHeight();
        std::vector<uint32_t> out;
        for (int y = std::max(0, static_cast<int>(from.y * scale));
             y < std::min(height, static_cast<int>(to.y * scale)); ++y) {
            for (int x = std::max(0, static_cast<int>(from.x * scale));
                 x < std::min(width, static_cast<int>(to.x * scale)); ++x)
                out.push_back(frame[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
        }
        return out;
    }
    // Whether the screen shows a view as a drawing of the whole window afresh would: false when a
    // change of the view never reached the frame.
    bool ShownAsDrawn(CView* view)
    {
        const std::vector<uint32_t> shown = PixelsOf(view);
        CWidget* root = view;
        while (root->GetParent())
            root = root->GetParent();
        EXPECT_EQ(root->InvalidateRect(vCRect { 0, 0, root->GetWidth(), root->GetHeight() }, 0), kResultOK);
        Tick();
        return !shown.empty() && PixelsOf(view) == shown;
    }
    void Press(int32_t key, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            session.display.PressKey(key);
    }

    TempDir home;
    // The painting's sticker part, as the program hands it to the start host (it outlives the session).
    CStickerManager stickers;
    wholeapp::WholeSession session { home.Path(), &stickers };
    ProgramViewLayer views { session.display, session.app, session.startHost };
};

} // namespace viewlayertest
