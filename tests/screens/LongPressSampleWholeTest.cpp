// A long press on the canvas in the whole application with the program's view layer: the press becomes
// the colour sampler's, and the painting screen shows the sampled colour in its magnifier (above and to
// the left of the finger) and its drag pip (under the finger) for as long as the finger stays down, both
// following the finger as it moves, and both gone from the screen after the release.
#include <tests/screens/ViewLayerSession.h>

#include <screens/PXiPhone_CanvasView.h>

#include <canvas/CCanvas.h>
#include <resources/ResourceIds.h>
#include <ui/views/CImageView.h>

#include <cstdint>
#include <vector>

using namespace viewlayertest;

namespace {

class LongPressSample : public ViewLayerSession {
protected:
    void SetUp() override
    {
        ViewLayerSession::SetUp();
        painting = Top<PXiPhone_CanvasView>();
        ASSERT_NE(painting, nullptr);
        ASSERT_NE(painting->sampleMagnifier, nullptr);
        ASSERT_NE(painting->dragPip, nullptr);
        Pass(0.2);
    }
    // The screen's pixel at a point of the screen (points).
    uint32_t PixelAt(host::Point at)
    {
        const std::vector<uint32_t> frame = session.display.ReadScreen();
        const float scale = session.display.GetScreen().scale;
        const auto x = static_cast<size_t>(at.x * scale);
        const auto y = static_cast<size_t>(at.y * scale);
        return frame[y * static_cast<size_t>(session.display.FrameWidth()) + x] | 0xFF000000u;
    }
    // Where the magnifier's rim and swatch centre lie on the screen now (points).
    host::Point Rim() { return OnScreen(painting->sampleMagnifier, vCPoint { 0, 0 }); }
    host::Point Swatch() { return CentreOnScreen(painting->sampleMagnifier); }
    bool MagnifierShows(uint32_t colour)
    {
        return painting->sampleMagnifier->Alpha() == 1.0f && PixelAt(Rim()) == 0xFF303030u
            && PixelAt(Swatch()) == (colour | 0xFF000000u);
    }
    int32_t CurrentTool()
    {
        int32_t tool = -1;
        (void)session.Backbone()->OnMessage(
            ResourceIds::kMsgCurrentToolId, 0, reinterpret_cast<PXMsgWord>(&tool), 0, 0);
        return tool;
    }

    PXiPhone_CanvasView* painting { nullptr };
};

} // namespace

TEST_F(LongPressSample, TheMagnifierAndThePipFollowTheFingerUntilTheRelease)
{
    const int32_t tool = CurrentTool();
    const float scale = session.display.GetScreen().scale;
    const float kLeft = static_cast<float>(PXiPhone_CanvasView::kMagnifierLeft) / scale;
    const float kAbove = static_cast<float>(PXiPhone_CanvasView::kMagnifierAbove) / scale;
    const host::Point press { 400, 500 };
    const uint32_t before = PixelAt({ press.x - 50, press.y - 60 });
    EXPECT_EQ(painting->sampleMagnifier->Alpha(), 0.0f);
    session.display.Down(1, press);
    // The press turns into the sampler's once it has been held: the magnifier comes up by itself.
    ASSERT_TRUE(PassUntil([this] { return painting->sampleMagnifier->Alpha() == 1.0f; }));
    CCanvas* canvas = session.Canvas();
    ASSERT_NE(canvas, nullptr);
    const uint32_t sampled = canvas->GetSampledColour();
    // Held still: at 0.8 s and at 1.6 s the magnifier and the pip are on the screen.
    for (int i = 0; i < 2; ++i) {
        Pass(0.8);
        EXPECT_TRUE(MagnifierShows(sampled)) << i;
        EXPECT_EQ(painting->dragPip->Alpha(), 1.0f);
        EXPECT_TRUE(ShownAsDrawn(painting->sampleMagnifier));
    }
    // Above and to the left of the finger (the screen's views are laid out in the display's pixels),
    // the pip centred under it.
    EXPECT_EQ(Rim().x, press.x - kLeft);
    EXPECT_EQ(Rim().y, press.y - kAbove);
    const host::Point pip = CentreOnScreen(painting->dragPip);
    EXPECT_NEAR(pip.x, press.x, 1.0f);
    EXPECT_NEAR(pip.y, press.y, 1.0f);

    // The finger moves: both follow it.
    const host::Point moved { press.x + 150, press.y + 90 };
    for (int i = 1; i <= 5; ++i) {
        session.display.Move(1, { press.x + 30.0f * i, press.y + 18.0f * i });
        Tick();
    }
    EXPECT_EQ(Rim().x, moved.x - kLeft);
    EXPECT_EQ(Rim().y, moved.y - kAbove);
    EXPECT_TRUE(MagnifierShows(canvas->GetSampledColour()));
    EXPECT_NEAR(CentreOnScreen(painting->dragPip).x, moved.x, 1.0f);
    EXPECT_NEAR(CentreOnScreen(painting->dragPip).y, moved.y, 1.0f);
    // Where the magnifier was, the painting shows again.
    EXPECT_EQ(PixelAt({ press.x - 50, press.y - 60 }), before | 0xFF000000u);

    // Released: both go, and the tool of before the press comes back.
    const host::Point last = Rim();
    const uint32_t under = PixelAt({ last.x + 1, last.y + 1 });
    session.display.Up(1, moved);
    ASSERT_TRUE(PassUntil([this] { return painting->sampleMagnifier->Alpha() == 0.0f; }));
    Pass(0.5);
    EXPECT_EQ(painting->dragPip->Alpha(), 0.0f);
    EXPECT_NE(PixelAt(last), 0xFF303030u);
    EXPECT_NE(PixelAt({ last.x + 1, last.y + 1 }), under);
    EXPECT_EQ(CurrentTool(), tool);
}

TEST_F(LongPressSample, AQuickStrokeShowsNeither)
{
    session.Stroke({ 300, 300 }, { 500, 360 });
    Pass(0.5);
    EXPECT_EQ(painting->sampleMagnifier->Alpha(), 0.0f);
    EXPECT_EQ(painting->dragPip->Alpha(), 0.0f);
}
