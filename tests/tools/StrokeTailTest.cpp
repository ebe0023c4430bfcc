// The live stroke's tail on the headless screen: while the finger moves, the screen shows the oil
// brush's band up to the finger, ahead of the paint the stroke's smoothed curve has laid; the painting's
// cells hold only that paint, and once the stroke has ended the screen shows the composite alone.

#include "OilTouchCanvasTestSupport.h"

#include <foundation/ResultCode.h>
#include <tools/CCrayonNew.h>
#include <tools/CEraserNew.h>
#include <tools/CPaletteKnifeNew.h>
#include <tools/CPencilNew.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int32_t kWidth = 520;
constexpr int32_t kHeight = 100;
constexpr int32_t kOriginX = 100;
constexpr int32_t kOriginY = 150;
constexpr int32_t kRow = 50;
constexpr int32_t kStartX = 40;

class StrokeTail : public touchtest::OilTouchCanvasTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(ShowOilCanvas(kWidth, kHeight, kOriginX, kOriginY)); }

    // The rightmost column on the stroke's row that differs from the paper, on the screen and in the
    // composite.
    int32_t RightOf(const std::vector<uint32_t>& pixels, int32_t stride, int32_t left, int32_t top)
    {
        const uint32_t paper = pixels[static_cast<size_t>((top + 5) * stride + left + kWidth - 1)];
        for (int32_t x = kWidth - 1; x >= 0; --x)
            if (pixels[static_cast<size_t>((top + kRow) * stride + left + x)] != paper)
                return x;
        return -1;
    }
    // The window draws what is marked for drawing, as its event loop does after each event.
    int32_t ShownRight()
    {
        EXPECT_EQ(rig.root->Update(), kResultOK);
        return RightOf(rig.display.ReadScreen(), rig.display.FrameWidth(), kOriginX, kOriginY);
    }
    int32_t CompositeRight() { return RightOf(canvastest::Pixels(canvas.GetCompositeImage()), kWidth, 0, 0); }
};

} // namespace

TEST_F(StrokeTail, TheScreenShowsTheBandUpToTheFingerAndThenOnlyThePaint)
{
    const float radius = oil.GetDisplaySize(oil.GetLatestSample()) * 0.5f;
    ASSERT_GT(radius, 4.0f);
    rig.display.Down(1, Screen(kStartX, kRow));
    // Moves of 20 pixels every 16 ms, as a quick mouse gives them: the acceptance rule holds some back.
    float x = kStartX;
    int32_t ahead = 0;
    for (int32_t i = 0; i < 20; ++i) {
        Advance(16);
        x += 20;
        rig.display.Move(1, Screen(x, kRow));
        if (i < 2)
            continue; // the stroke has started only after the press was decided
        SCOPED_TRACE(::testing::Message() << "move " << i << " to " << x);
        // The band reaches the finger with its round end; the stroke's own paint trails it.
        const int32_t shown = ShownRight();
        EXPECT_GE(static_cast<float>(shown), x + radius - 3.0f);
        EXPECT_LE(static_cast<float>(shown), x + radius + 2.0f);
        if (CompositeRight() < x)
            ++ahead;
    }
    // Without the band the screen would have trailed the finger at most moves.
    EXPECT_GE(ahead, 10);
    rig.display.Up(1, Screen(x, kRow));
    ASSERT_NO_FATAL_FAILURE(FinishEnd(oil));
    EXPECT_FALSE(canvas.HasStrokeTail());
    ASSERT_EQ(rig.root->Update(), kResultOK);
    // The screen shows the composite alone over the whole painting: no band is left behind.
    ASSERT_TRUE(
        ScreenShows(canvastest::Pixels(canvas.GetCompositeImage()), kWidth, kOriginX, kOriginY, 0, kWidth, 0, kHeight));
}

// Only the tools whose paint is a band of the current colour show one, in the colour their head
// carries, and never while a script plays or while the head carries nothing.
TEST(StrokeTailTools, TheBandIsForColourBandsOnlyAndNotInPlayback)
{
    brushtest::ColourBackbone colours { 0xFF2060A0u };
    TargetsScope targets { nullptr, &colours };
    struct Case {
        const char* name;
        std::unique_ptr<CToolBase> tool;
        bool shows;
    };
    Case cases[] = {
        { "oil brush", std::make_unique<COilPaintNew>(), true },
        { "pastel", std::make_unique<CCrayonNew>(), true },
        { "pencil", std::make_unique<CPencilNew>(), false },
        { "eraser", std::make_unique<CEraserNew>(), false },
        { "palette knife", std::make_unique<CPaletteKnifeNew>(), false },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStrokeTail tail;
        EXPECT_FALSE(c.tool->GetStrokeTail(&tail)) << "an empty head shows a band";
        c.tool->UpdateHeadColour();
        EXPECT_EQ(c.tool->GetStrokeTail(&tail), c.shows);
        if (c.shows) {
            EXPECT_GE(tail.count, 1);
            EXPECT_GT(tail.radius, 0.0f);
            EXPECT_EQ(tail.colour >> 24, 0xFFu);
            c.tool->SetPlayback(1);
            EXPECT_FALSE(c.tool->GetStrokeTail(&tail));
        }
    }
}
