// The alpha-tested button: a touch counts only where the shown image is not transparent, the mask
// follows the image set last, and a point beyond the image (the button larger than it) is a miss, never
// a read past the mask.
#include <screens/PXiPhone_AlphaButton.h>

#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <tests/ui/views/ViewScene.h>

#include <gtest/gtest.h>

namespace {

// An image w x h whose pixels are opaque where opaque(x, y) says so, transparent elsewhere.
template<typename F> ViewImage MakeImage(int32_t w, int32_t h, F opaque)
{
    ViewImage image = AdoptViewImage(PXNew<CImage>(w, h));
    CImNav nav(image.get());
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x)
            nav.PixelRow(y)[x] = opaque(x, y) ? 0xFF102030u : 0x00000000u;
    }
    return image;
}

} // namespace

TEST(AlphaButton, ATouchCountsOnlyOnTheVisiblePartsOfTheShownImage)
{
    ViewScene scene;
    auto* button = scene.Add<PXiPhone_AlphaButton>(MakeRect(10, 10, 40, 40));
    // Without an image every point inside counts.
    EXPECT_EQ(scene.window.HitTestView({ 11, 11 }), button);
    EXPECT_EQ(scene.window.HitTestView({ 49, 49 }), button);
    EXPECT_EQ(scene.window.HitTestView({ 51, 51 }), &scene.window);

    // The left half opaque: a touch on the right half falls through to the view below.
    button->SetButtonBackgroundImage(
        MakeImage(40, 40, [](int32_t x, int32_t) { return x < 20; }), ControlState::Normal);
    EXPECT_EQ(scene.window.HitTestView({ 15, 30 }), button);
    EXPECT_EQ(scene.window.HitTestView({ 45, 30 }), &scene.window);

    // A new image brings its own mask; the normal image wins over the background.
    button->SetButtonImage(MakeImage(40, 40, [](int32_t x, int32_t) { return x >= 20; }), ControlState::Normal);
    EXPECT_EQ(scene.window.HitTestView({ 15, 30 }), &scene.window);
    EXPECT_EQ(scene.window.HitTestView({ 45, 30 }), button);
}

TEST(AlphaButton, TheMaskIndexFollowsTheScaleAndStaysInsideTheImage)
{
    ViewScene scene;
    auto* button = scene.Add<PXiPhone_AlphaButton>(MakeRect(0, 0, 100, 100));
    // A 30 x 20 pixel image at scale 2: 15 x 10 points, in a button of 100 x 100 points.
    button->SetStoredImage(MakeImage(30, 20, [](int32_t, int32_t) { return true; }));
    button->SetImageScale(2);
    const size_t w = 30;
    struct Case {
        float x, y;
        bool inside;
        size_t index;
    };
    const Case cases[] = {
        { 10.5f, 3.0f, true, 21 + 6 * w }, { 0.0f, 0.0f, true, 0 }, { 14.9f, 9.9f, true, 29 + 19 * w },
        { 15.0f, 0.0f, false, 0 }, // beyond the right edge: not the next row's first byte
        { 0.0f, 10.0f, false, 0 }, // below the image
        { 60.0f, 60.0f, false, 0 }, // inside the button, far beyond the mask
    };
    for (const Case& c : cases) {
        const std::optional<size_t> index = button->MaskIndexAt(c.x, c.y);
        EXPECT_EQ(index.has_value(), c.inside) << c.x << ", " << c.y;
        if (index && c.inside) {
            EXPECT_EQ(*index, c.index) << c.x << ", " << c.y;
        }
    }
    EXPECT_EQ(scene.window.HitTestView({ 5, 5 }), button);
    EXPECT_EQ(scene.window.HitTestView({ 60, 60 }), &scene.window);
}
