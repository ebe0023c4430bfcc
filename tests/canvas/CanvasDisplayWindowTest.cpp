// A canvas in the main window of a headless screen: the painting shows on the screen exactly as the
// composite, in bands on the pool, straight, zoomed and turned, and a pan moves it without compositing.

#include "CanvasViewTestSupport.h"

#include <canvas/CanvasDisplayDraw.h>

#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <tests/app/WindowTestSupport.h>

#include <vector>

namespace {

using canvastest::Pixels;

class CanvasDisplayWindow : public canvastest::CanvasFixture {
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        m_savedWorkers = g_nWorkerCount.load();
        g_nWorkerCount = 4; // rectangles of 80 x 80 and more are drawn in bands
    }
    void TearDown() override
    {
        g_nWorkerCount = m_savedWorkers;
        CanvasFixture::TearDown();
    }

    // The screen, redrawn whole.
    std::vector<uint32_t> Screen(MainWindowRig& rig)
    {
        EXPECT_EQ(kResultOK, rig.root->InvalidateRect({ 0, 0, rig.root->GetWidth(), rig.root->GetHeight() }, 0));
        EXPECT_EQ(kResultOK, rig.root->Update());
        return rig.display.ReadScreen();
    }

    int32_t m_savedWorkers { 1 };
};

TEST_F(CanvasDisplayWindow, TheScreenShowsTheComposite)
{
    MainWindowRig rig;
    ASSERT_EQ(rig.result, 0);
    rig.canvas->SetObltFlag(1);
    MakePainting(300, 200);
    m_canvas.SetViewWidget(rig.canvas);
    m_canvas.SetViewOrigin(100, 150, 0);
    const int32_t width = rig.display.FrameWidth();
    const std::vector<uint32_t> composite = Pixels(m_canvas.GetCompositeImage());

    // Zoom 1: every pixel of the painting on the screen is the composite's.
    std::vector<uint32_t> screen = Screen(rig);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 300; ++x)
            ASSERT_EQ(
                screen[static_cast<size_t>((150 + y) * width + 100 + x)], composite[static_cast<size_t>(y * 300 + x)])
                << x << "," << y;
    // Around it the window's background, darkened by the shadow below and right of the painting.
    const uint32_t fill = rig.root->GetFillColour() | 0xFF000000u;
    EXPECT_EQ(screen[static_cast<size_t>(10 * width + 10)], fill);
    EXPECT_NE(screen[static_cast<size_t>((150 + 100) * width + 401)], fill);

    // Zoom 2 and a turn: the screen equals the display routine's drawing of the same view.
    m_canvas.SetZoom(2.0f, 0);
    m_canvas.SetViewRotation(0.1f, 0);
    screen = Screen(rig);
    CImage expected(rig.root->GetWidth(), rig.root->GetHeight());
    ASSERT_EQ(CCanvas::RenderRotated(&m_canvas, &rig.canvas->GetFrame(), &expected), kResultOK);
    EXPECT_EQ(screen, Pixels(&expected));

    // A pan never composites; the panned screen is the painting at its new place.
    const int32_t composites = m_renderer.composites;
    m_canvas.SetViewRotation(0.0f, 0);
    m_canvas.SetZoom(1.0f, 0);
    m_canvas.SetViewOrigin(100, 150, 0);
    Screen(rig);
    const vCPoint to { 140, 170 };
    m_canvas.ScrollViewTo(&to);
    ASSERT_EQ(kResultOK, rig.root->Update());
    screen = rig.display.ReadScreen();
    EXPECT_EQ(m_renderer.composites, composites);
    for (int32_t y = 0; y < 200; y += 7)
        for (int32_t x = 0; x < 300; x += 5)
            ASSERT_EQ(
                screen[static_cast<size_t>((170 + y) * width + 140 + x)], composite[static_cast<size_t>(y * 300 + x)])
                << x << "," << y;
    m_canvas.SetViewWidget(nullptr);
}

} // namespace
