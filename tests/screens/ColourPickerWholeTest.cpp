// The colour picker in the whole application with the program's view layer: a hue chosen on the ring
// reaches the screen in the lightness and saturation square and in the current colour's pip, not only
// in the engine's colour.
#include <tests/screens/ViewLayerSession.h>

#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_ColourPicker.h>
#include <screens/PXiPhone_ColourPickerPips.h>
#include <screens/PXiPhone_ColourPickerRing.h>
#include <screens/PXiPhone_ColourPickerSquare.h>
#include <screens/PXiPhone_ColourPod.h>

#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>

#include <cstdint>
#include <vector>

using namespace viewlayertest;

namespace {

constexpr uint32_t kMsgHLS = ResourceIds::kMsgForegroundColour + 2;

class ColourPickerWhole : public ViewLayerSession {
protected:
    void SetColour(float h, float l, float s)
    {
        float hls[3] = { h, l, s };
        ASSERT_EQ(session.Backbone()->OnMessage(kMsgHLS, 0, reinterpret_cast<PXMsgWord>(hls), 0, 1), kResultOK);
    }
    float Hue()
    {
        float hls[3] = { -1, -1, -1 };
        (void)session.Backbone()->OnMessage(kMsgHLS, 0, reinterpret_cast<PXMsgWord>(hls), 0, 0);
        return hls[0];
    }
    // Whether the frame's pixel at the centre of a view is mostly blue.
    bool BlueAtCentre(CView* view)
    {
        const host::Point at = CentreOnScreen(view);
        const float scale = session.display.GetScreen().scale;
        (void)session.display.ReadScreen();
        const uint32_t pixel = session.display.PixelAt(static_cast<int>(at.x * scale), static_cast<int>(at.y * scale));
        const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        return b > r + 40 && b > g + 40;
    }
};

} // namespace

TEST_F(ColourPickerWhole, AHueChosenOnTheRingRedrawsTheSquareAndThePip)
{
    auto* painting = Top<PXiPhone_CanvasView>();
    ASSERT_NE(painting, nullptr);
    SetColour(0.25f, 0.5f, 1.0f); // lime
    Pass(0.2);
    Tap(painting->podColour);
    Pass(0.5);
    auto* picker = dynamic_cast<PXiPhone_ColourPicker*>(painting->colourPicker());
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(picker->Alpha(), 0.0f);
    ASSERT_NE(picker->lsPicker, nullptr);
    ASSERT_NE(picker->hPicker, nullptr);
    ASSERT_NE(picker->colourPip, nullptr);
    EXPECT_FALSE(BlueAtCentre(picker->lsPicker));

    // A click on the ring's left side: blue.
    const vCRect ring = picker->hPicker->Bounds();
    const host::Point blue = OnScreen(picker->hPicker, vCPoint { 15, ring.Height() / 2 });
    session.display.Down(1, blue);
    Tick();
    session.display.Up(1, blue);
    Pass(0.3);
    ASSERT_NEAR(Hue(), 0.65625f, 1e-4);
    EXPECT_TRUE(BlueAtCentre(picker->lsPicker)) << "the square keeps the hue before";
    EXPECT_TRUE(BlueAtCentre(picker->colourPip)) << "the pip keeps the colour before";
    EXPECT_TRUE(ShownAsDrawn(picker->lsPicker));
    EXPECT_TRUE(ShownAsDrawn(picker->colourPip));
    EXPECT_TRUE(ShownAsDrawn(picker->hPicker));
}
