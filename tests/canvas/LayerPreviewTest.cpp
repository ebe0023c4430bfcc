// The paint layer's preview: the checkerboard, the box and bilinear rebuilds, rebuilding only the
// stale rectangle, and the preview size.

#include "LayerTestSupport.h"

#include <canvas/CLayer.h>
#include <widgets/CImWidget.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage16.h>

#include <gtest/gtest.h>

namespace {

using layertest::PaintCellAt;

// Every test sets the process-wide preview size it needs and clears it again.
class LayerPreview : public layertest::LayerFixture {
protected:
    void TearDown() override
    {
        CLayer::SetPreviewSize(0, 0);
        LayerFixture::TearDown();
    }
    static uint32_t Pixel(CLayer& layer, int32_t x, int32_t y)
    {
        CImNav nav(layer.GetImage());
        return nav.PixelRow(y)[x];
    }
    static uint32_t CheckerAt(CLayer& layer, int32_t x, int32_t y)
    {
        const int32_t s = CLayer::kCheckerSize;
        int32_t cx = (x + layer.GetImage()->Width() / 2) % (2 * s);
        int32_t cy = (y + layer.GetImage()->Height() / 2) % (2 * s);
        return (cx >= s) == (cy >= s) ? CLayer::kCheckerDark : CLayer::kCheckerLight;
    }
};

TEST_F(LayerPreview, TransparentLayerIsAPureCheckerboard)
{
    CLayer::SetPreviewSize(64, 48);
    CLayer layer;
    ASSERT_EQ(layer.SetSize(1024, 768), 0);
    ASSERT_EQ(layer.UpdateWholePreview(vCRPoint { 1024, 768 }), kResultOK);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(Pixel(layer, x, y), CheckerAt(layer, x, y)) << x << "," << y;
    EXPECT_EQ(Pixel(layer, 0, 0), CLayer::kCheckerDark);
    EXPECT_EQ(Pixel(layer, 4, 0), CLayer::kCheckerLight);
}

TEST_F(LayerPreview, BoxFilterAveragesTheBlock)
{
    // 1024 x 768 in 64 x 48: 16 cells per pixel, the box filter.
    CLayer::SetPreviewSize(64, 48);
    CLayer layer;
    ASSERT_EQ(layer.SetSize(1024, 768), 0);
    // Pixel (2, 1) covers cells 32..47 x 16..31: half of them opaque red, half transparent.
    for (int32_t y = 16; y < 32; ++y)
        for (int32_t x = 32; x < 40; ++x)
            PaintCellAt(layer, x, y, PaintCell { 0xFFFF0000u, 0, 0, 0 });
    layer.SetFreshFlag(1);
    ASSERT_EQ(layer.UpdateWholePreview(vCRPoint { 1024, 768 }), kResultOK);
    EXPECT_EQ(layer.GetFreshFlag(), 0);
    uint32_t expected = CheckerAt(layer, 2, 1);
    CPixel::BlendOverKeepAlpha(expected, 0x7FFF0000u); // alpha 255 x 128 / 256 cells
    EXPECT_EQ(Pixel(layer, 2, 1), expected);
    EXPECT_EQ(Pixel(layer, 3, 1), CheckerAt(layer, 3, 1));
}

TEST_F(LayerPreview, SameSizeIsBilinearAndExact)
{
    CLayer::SetPreviewSize(40, 30);
    CLayer layer;
    ASSERT_EQ(layer.SetSize(40, 30), 0);
    PaintCellAt(layer, 7, 9, PaintCell { 0xFF10A0F0u, 0, 0, 0 });
    PaintCellAt(layer, 8, 9, PaintCell { 0x80204080u, 0, 0, 0 });
    ASSERT_EQ(layer.UpdateWholePreview(vCRPoint { 40, 30 }), kResultOK);
    uint32_t a = CheckerAt(layer, 7, 9);
    CPixel::BlendOverKeepAlpha(a, 0xFF10A0F0u);
    uint32_t b = CheckerAt(layer, 8, 9);
    CPixel::BlendOverKeepAlpha(b, 0x80204080u);
    EXPECT_EQ(Pixel(layer, 7, 9), a);
    EXPECT_EQ(Pixel(layer, 8, 9), b);
    EXPECT_EQ(Pixel(layer, 9, 9), CheckerAt(layer, 9, 9));
}

TEST_F(LayerPreview, RebuildTouchesOnlyTheRectangle)
{
    CLayer::SetPreviewSize(64, 48);
    CLayer layer;
    ASSERT_EQ(layer.SetSize(64, 48), 0);
    ASSERT_EQ(layer.UpdateWholePreview(vCRPoint { 64, 48 }), kResultOK);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            PaintCellAt(layer, x, y, PaintCell { 0xFF000000u, 0, 0, 0 });
    ASSERT_EQ(layer.UpdateImageFromCells(vCRect { 10, 5, 12, 8 }, vCRPoint { 64, 48 }, nullptr, nullptr), kResultOK);
    for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            bool inside = x >= 10 && x < 12 && y >= 5 && y < 8;
            ASSERT_EQ(Pixel(layer, x, y), inside ? 0xFF000000u : CheckerAt(layer, x, y)) << x << "," << y;
        }
    }
}

TEST_F(LayerPreview, SizeFollowsThePreviewSizeOnceSet)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(100, 50), 0);
    EXPECT_EQ(layer.GetImage()->Width(), 0) << "no preview size yet";
    CLayer::SetPreviewSize(32, 16);
    ASSERT_EQ(layer.SetSize(120, 60), 0);
    EXPECT_EQ(layer.GetImage()->Width(), 32);
    EXPECT_EQ(layer.GetDirtyRect().right, 120) << "a new preview size makes the whole layer stale";
    CLayer::SetPreviewSize(0, 10);
    ASSERT_EQ(layer.SetSize(100, 50), 0);
    EXPECT_EQ(layer.GetImage()->Width(), 32) << "a side below 1 leaves the image as it was";
}

TEST_F(LayerPreview, CoverageCrossFadesTowardTheOtherLayer)
{
    const uint32_t mine = 0xFF2040C0u;
    const uint32_t theirs = 0xC0E08010u;
    auto over = [](uint32_t checker, uint32_t colour) {
        CPixel::BlendOverKeepAlpha(checker, colour);
        return checker;
    };
    // Same size (bilinear, exact at cell centres) and 64 cells on a 16-pixel preview (box).
    for (int32_t box = 0; box < 2; ++box) {
        const int32_t cells = box ? 64 : 16;
        const int32_t scale = cells / 16;
        CLayer::SetPreviewSize(16, 16);
        CLayer layer;
        CLayer other;
        ASSERT_EQ(layer.SetSize(cells, cells), 0);
        ASSERT_EQ(other.SetSize(cells, cells), 0);
        CImage16 coverage(cells, cells);
        CImNav16 nav(&coverage);
        for (int32_t y = 0; y < cells; ++y)
            for (int32_t x = 0; x < cells; ++x)
                nav.PixelRow(y)[x] = 0;
        // Pixel 1: both layers, full coverage; 2: both, half coverage (low byte 0x80: 128, w 129);
        // 3: only this layer, full; 4: only the other, full; 5: both, no coverage.
        const struct {
            int32_t pixel;
            bool me, them;
            uint16_t value;
        } cases[] = { { 1, true, true, 0xFFFF }, { 2, true, true, 0x0080 }, { 3, true, false, 0xFF00 },
            { 4, false, true, 0x00FF }, { 5, true, true, 0 } };
        for (const auto& c : cases) {
            for (int32_t y = 0; y < scale; ++y) {
                for (int32_t x = c.pixel * scale; x < (c.pixel + 1) * scale; ++x) {
                    if (c.me)
                        PaintCellAt(layer, x, y, PaintCell { mine, 0, 0, 0 });
                    if (c.them)
                        PaintCellAt(other, x, y, PaintCell { theirs, 0, 0, 0 });
                    nav.PixelRow(y)[x] = c.value;
                }
            }
        }
        ASSERT_EQ(layer.UpdateImageFromCells(vCRect { 0, 0, 16, 16 },
                      vCRPoint { static_cast<float>(cells), static_cast<float>(cells) }, &coverage, &other),
            0);
        uint32_t half = 0;
        CPixel::Lerp(half, mine, theirs, 129);
        EXPECT_EQ(Pixel(layer, 1, 0), over(CheckerAt(layer, 1, 0), theirs)) << "box " << box;
        EXPECT_EQ(Pixel(layer, 2, 0), over(CheckerAt(layer, 2, 0), half)) << "box " << box;
        EXPECT_EQ(Pixel(layer, 3, 0), CheckerAt(layer, 3, 0)) << "box " << box;
        EXPECT_EQ(Pixel(layer, 4, 0), over(CheckerAt(layer, 4, 0), theirs)) << "box " << box;
        EXPECT_EQ(Pixel(layer, 5, 0), over(CheckerAt(layer, 5, 0), mine)) << "box " << box;
    }
}

TEST_F(LayerPreview, DirtyRectanglesGrowToTheUnion)
{
    CLayer layer;
    layer.AddDirtyRect(vCRect { 5, 5, 10, 10 });
    layer.AddDirtyRect(vCRect { 2, 7, 6, 20 });
    EXPECT_EQ(layer.GetDirtyRect().left, 2);
    EXPECT_EQ(layer.GetDirtyRect().top, 5);
    EXPECT_EQ(layer.GetDirtyRect().right, 10);
    EXPECT_EQ(layer.GetDirtyRect().bottom, 20);
    layer.ClearDirtyRect();
    layer.AddDirtyRect(vCRect { 1, 1, 2, 2 });
    EXPECT_EQ(layer.GetDirtyRect().left, 1);
    EXPECT_EQ(layer.GetDirtyRect().right, 2);
}

} // namespace

namespace {

// The thumbnail: the dirty preview rebuilt from the cells and scaled into the panel widget's image;
// the dirty rectangle is used up, and a widget without an image is left alone.
TEST_F(LayerPreview, ThumbnailScalesThePreviewIntoTheWidgetImage)
{
    CLayer::SetPreviewSize(64, 48);
    CLayer layer;
    ASSERT_EQ(layer.SetSize(64, 48), 0);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            PaintCellAt(layer, x, y, PaintCell { 0xFF00FF00u, 0, 0, 0 });

    CImWidget noImage;
    CThumbnailRequest request;
    request.widget = &noImage;
    request.fullRefresh = 1;
    EXPECT_EQ(layer.RenderThumbnail(request, vCRPoint { 64, 48 }), kResultOK);

    CImWidget panel;
    ASSERT_EQ(panel.SetImage(PXNew<CImage>(32, 24), 1, 0), kResultOK);
    request.widget = &panel;
    layer.AddDirtyRect(vCRect { 0, 0, 64, 48 });
    ASSERT_EQ(layer.RenderThumbnail(request, vCRPoint { 64, 48 }), kResultOK);
    CImNav thumbnail(panel.GetImage());
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 32; ++x)
            ASSERT_EQ(thumbnail.PixelRow(y)[x], 0xFF00FF00u) << x << "," << y;
    EXPECT_EQ(layer.GetDirtyRect().right, layer.GetDirtyRect().left);
}

} // namespace
