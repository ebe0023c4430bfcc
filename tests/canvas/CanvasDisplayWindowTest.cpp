// A canvas in the main window of a headless screen: the painting shows on the screen exactly as the
// composite, in bands on the pool, straight, zoomed and turned, and a pan moves it without compositing.
// A painting larger than the screen is composited only where it is shown.

#include "CanvasViewTestSupport.h"

#include <canvas/CanvasDisplayDraw.h>

#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <imaging/CImNav.h>
#include <imaging/Resample.h>
#include <tests/app/WindowTestSupport.h>

#include <algorithm>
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

// A change of the whole stack makes only the shown part of a painting larger than the screen: the rest
// is composited when a pan shows it or when the whole composite is read (a scaled copy, as the saved
// previews are made), and every pixel so made equals a whole composite of the stack.
TEST_F(CanvasDisplayWindow, APaintingLargerThanTheScreenIsCompositedWhereItIsShown)
{
    MainWindowRig rig;
    ASSERT_EQ(rig.result, 0);
    rig.canvas->SetObltFlag(1);
    constexpr int32_t kW = 2000;
    constexpr int32_t kH = 1600;
    constexpr int64_t kWhole = int64_t { kW } * kH;
    MakePainting(kW, kH);
    m_canvas.SetViewWidget(rig.canvas);
    const int32_t width = rig.display.FrameWidth();
    const int32_t shownW = std::min(rig.root->GetWidth(), kW);
    const int32_t shownH = std::min(rig.root->GetHeight(), kH);
    ASSERT_LT(int64_t { shownW } * shownH, kWhole / 4) << "the screen shows too much of the painting";

    CImage reference(kW, kH);
    ASSERT_EQ(m_renderer.Composite(&reference, &m_canvas, 1, 0, -1, nullptr, 0), kResultOK);
    const std::vector<uint32_t> expected = Pixels(&reference);
    // The painting's pixels on the screen, the view's top left at canvas point (x0, y0), zoom 1.
    const auto expectShown = [&](const std::vector<uint32_t>& screen, int32_t x0, int32_t y0) {
        for (int32_t y = 0; y < shownH; y += 3)
            for (int32_t x = 0; x < shownW; x += 3)
                ASSERT_EQ(
                    screen[static_cast<size_t>(y * width + x)], expected[static_cast<size_t>((y0 + y) * kW + x0 + x)])
                    << x << "," << y;
    };

    m_canvas.SetViewOrigin(0, 0, 0);
    ASSERT_EQ(m_canvas.OnMessage(ResourceIds::kMsgLayerStackChanged, 0, 0, 0, 0), kResultOK);
    expectShown(Screen(rig), 0, 0);
    const int64_t unshown = m_canvas.StaleCompositePixels();
    EXPECT_GT(unshown, kWhole / 2) << "the part of the painting off the screen was composited";

    // The far corner comes into view: it is composited now and shows the stack.
    m_canvas.SetViewOrigin(shownW - kW, shownH - kH, 0);
    expectShown(Screen(rig), kW - shownW, kH - shownH);
    EXPECT_LT(m_canvas.StaleCompositePixels(), unshown);
    EXPECT_GT(m_canvas.StaleCompositePixels(), 0) << "the parts never shown were composited";

    // A scaled copy reads the whole composite: it is completed first.
    CImage scaled(kW / 4, kH / 4);
    CImage scaledReference(kW / 4, kH / 4);
    ASSERT_EQ(ScaleImage(&scaledReference, &reference, ResampleFilter::Box), kResultOK);
    ASSERT_EQ(m_canvas.OnMessage(ResourceIds::kMsgScaledComposite, 0, PXMsgWord(&scaled), 0, 0), kResultOK);
    EXPECT_EQ(m_canvas.StaleCompositePixels(), 0);
    EXPECT_TRUE(Pixels(&scaled) == Pixels(&scaledReference));
    EXPECT_TRUE(Pixels(m_canvas.GetCompositeImage()) == expected);
    m_canvas.SetViewWidget(nullptr);
}

// A painting shown whole at a small zoom is composited only in the level of rows that zoom draws from:
// the first frame makes those rows (each as a whole composite has it) and no other, and the screen is
// exactly the level drawn from a complete composite. Zooming in to 0.5 makes the finer level where it
// is shown, zoom 1 the rest of what is shown, and a scaled copy completes the whole.
TEST_F(CanvasDisplayWindow, ASmallZoomCompositesOnlyTheLevelOfRowsItDraws)
{
    MainWindowRig rig;
    ASSERT_EQ(rig.result, 0);
    rig.canvas->SetObltFlag(1);
    constexpr int32_t kW = 2000;
    constexpr int32_t kH = 1600;
    MakePainting(kW, kH);
    m_canvas.SetViewWidget(rig.canvas);
    CImage reference(kW, kH);
    ASSERT_EQ(m_renderer.Composite(&reference, &m_canvas, 1, 0, -1, nullptr, 0), kResultOK);
    const std::vector<uint32_t> expected = Pixels(&reference);

    // Zoom 0.2 shows the whole painting; a view pixel spans five rows, so the level is one row in four.
    constexpr float kFit = 0.2f;
    ASSERT_EQ(DisplayLevelRows(kFit), 4);
    ASSERT_LE(static_cast<int32_t>(kW * kFit) + 10, rig.root->GetWidth());
    ASSERT_LE(static_cast<int32_t>(kH * kFit) + 10, rig.root->GetHeight());
    m_canvas.SetZoom(kFit, 0);
    m_canvas.SetViewOrigin(10, 10, 0);
    // A mark in every pixel shows which ones the frames composite.
    constexpr uint32_t kUnmade = 0x12345678u;
    {
        CImNav nav(m_canvas.GetCompositeImage());
        ASSERT_TRUE(nav.IsLocked());
        for (int32_t y = 0; y < kH; ++y)
            std::fill(nav.PixelRow(y), nav.PixelRow(y) + kW, kUnmade);
    }
    ASSERT_EQ(m_canvas.OnMessage(ResourceIds::kMsgLayerStackChanged, 0, 0, 0, 0), kResultOK);
    // The composite's pixels in rows of the level (every row: 1) are the whole composite's within the
    // canvas rectangle shown, and every other pixel is still unmade.
    const auto expectLevel = [&](int32_t level, const vCRect& shown) {
        const std::vector<uint32_t> made = Pixels(m_canvas.GetCompositeImage());
        for (int32_t y = 0; y < kH; ++y) {
            const bool levelRow = y % level == 0 && y >= shown.top && y < shown.bottom;
            for (int32_t x = y % 5; x < kW; x += 5) {
                const size_t i = static_cast<size_t>(y) * kW + static_cast<size_t>(x);
                if (levelRow && x >= shown.left && x < shown.right) {
                    ASSERT_EQ(made[i], expected[i]) << "level " << level << " at " << x << "," << y;
                } else if (!levelRow) {
                    ASSERT_TRUE(made[i] == kUnmade || made[i] == expected[i]) << x << "," << y;
                }
            }
        }
    };

    const std::vector<uint32_t> screen = Screen(rig);
    expectLevel(4, vCRect { 0, 0, kW, kH });
    int64_t unmadeRows = 0;
    const std::vector<uint32_t> made = Pixels(m_canvas.GetCompositeImage());
    for (int32_t y = 0; y < kH; ++y)
        unmadeRows += made[static_cast<size_t>(y) * kW + kW / 2] == kUnmade ? 1 : 0;
    EXPECT_EQ(unmadeRows, kH - (kH + 3) / 4) << "the first frame composited rows it does not draw from";
    // The screen is the level drawn from a complete composite.
    {
        CImNav nav(m_canvas.GetCompositeImage());
        ASSERT_TRUE(nav.IsLocked());
        for (int32_t y = 0; y < kH; ++y)
            std::copy(expected.begin() + static_cast<ptrdiff_t>(y) * kW,
                expected.begin() + static_cast<ptrdiff_t>(y + 1) * kW, nav.PixelRow(y));
    }
    CImage drawn(rig.root->GetWidth(), rig.root->GetHeight());
    ASSERT_EQ(CCanvas::RenderAxisAligned(&m_canvas, &rig.canvas->GetFrame(), &drawn), kResultOK);
    EXPECT_TRUE(screen == rig.display.ReadScreen());
    const std::vector<uint32_t> level = Pixels(&drawn);
    const int32_t width = rig.display.FrameWidth();
    for (int32_t y = 0; y < rig.root->GetHeight(); ++y)
        for (int32_t x = 0; x < rig.root->GetWidth(); ++x)
            ASSERT_EQ(
                screen[static_cast<size_t>(y * width + x)], level[static_cast<size_t>(y * rig.root->GetWidth() + x)])
                << x << "," << y;

    // Back to the level-only composite, then nearer: zoom 0.5 draws from one row in two where it shows.
    {
        CImNav nav(m_canvas.GetCompositeImage());
        ASSERT_TRUE(nav.IsLocked());
        for (int32_t y = 0; y < kH; ++y) {
            if (y % 4 != 0)
                std::fill(nav.PixelRow(y), nav.PixelRow(y) + kW, kUnmade);
        }
    }
    m_canvas.SetZoom(0.5f, 0);
    m_canvas.SetViewOrigin(0, 0, 0);
    Screen(rig);
    const vCRect half = m_canvas.ShownCanvasRect(rig.canvas->GetFrame());
    ASSERT_LT(half.bottom, kH);
    expectLevel(2, half);
    m_canvas.SetZoom(1.0f, 0);
    const std::vector<uint32_t> whole = Screen(rig);
    const vCRect full = m_canvas.ShownCanvasRect(rig.canvas->GetFrame());
    expectLevel(1, full);
    EXPECT_GT(m_canvas.StaleCompositePixels(), 0) << "the parts never shown were composited";

    // A scaled copy reads the whole composite: it is completed first, each row as a whole composite has it.
    CImage scaled(kW / 4, kH / 4);
    ASSERT_EQ(m_canvas.OnMessage(ResourceIds::kMsgScaledComposite, 0, PXMsgWord(&scaled), 0, 0), kResultOK);
    EXPECT_EQ(m_canvas.StaleCompositePixels(), 0);
    EXPECT_TRUE(Pixels(m_canvas.GetCompositeImage()) == expected);
    m_canvas.SetViewWidget(nullptr);
}

} // namespace
