// The paint layer's preview: the checkerboard, the box and bilinear rebuilds, rebuilding only the
// stale rectangle, the preview size, and the box rebuild against the cells summed one by one over
// varied layers, alone and in a stack.

#include "LayerCommandSupport.h"
#include "LayerTestSupport.h"
#include "PreviewBatchSupport.h"

#include <canvas/CLayer.h>
#include <widgets/CImWidget.h>

#include <canvas/CLayerManager.h>
#include <canvas/LayerMessages.h>
#include <foundation/CPixel.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage16.h>

#include <resources/ResourceIds.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

namespace {

// The box filter taken straight from its definition over a plain copy of the cells, block by block,
// over the checkerboard: the pixels of rect (row by row) that the preview must hold.
std::vector<uint32_t> BoxReference(CLayer& layer, const vCRect& rect, vCRPoint extent)
{
    const std::vector<PaintCell> cells = layertest::AllCells(layer);
    const int64_t w = layer.GetWidth();
    const int64_t h = layer.GetHeight();
    const CImage* image = layer.GetImage();
    const double xScale = static_cast<double>(image->Width()) / static_cast<double>(extent.x);
    const double yScale = static_cast<double>(image->Height()) / static_cast<double>(extent.y);
    const int64_t stepX = RoundHalfAway(65536.0 / xScale);
    const int64_t stepY = RoundHalfAway(65536.0 / yScale);
    const int64_t ox = RoundHalfAway(static_cast<double>(extent.x) / 2.0 - static_cast<double>(w >> 1));
    const int64_t oy = RoundHalfAway(static_cast<double>(extent.y) / 2.0 - static_cast<double>(h >> 1));
    std::vector<uint32_t> out;
    for (int64_t py = rect.top; py < rect.bottom; ++py) {
        const int64_t row = py - rect.top;
        const int64_t y0 = oy + ((stepY * rect.top) >> 16) + ((row * stepY) >> 16);
        const int64_t y1 = oy + ((stepY * rect.top) >> 16) + (((row + 1) * stepY) >> 16);
        for (int64_t px = rect.left; px < rect.right; ++px) {
            const int64_t c = px - rect.left;
            const int64_t x0 = ox + ((stepX * rect.left) >> 16) + ((c * stepX) >> 16);
            const int64_t x1 = ox + ((stepX * rect.left) >> 16) + (((c + 1) * stepX) >> 16);
            uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
            for (int64_t y = std::max<int64_t>(y0, 0); y < std::min(y1, h); ++y) {
                for (int64_t x = std::max<int64_t>(x0, 0); x < std::min(x1, w); ++x) {
                    const PaintCell& cell = cells[static_cast<size_t>(y * w + x)];
                    ++n;
                    a += cell.Alpha();
                    r += cell.Alpha() * CPixel::R(cell.colour);
                    g += cell.Alpha() * CPixel::G(cell.colour);
                    b += cell.Alpha() * CPixel::B(cell.colour);
                }
            }
            uint32_t colour = a == 0 || n == 0
                ? 0
                : CPixel::Pack(static_cast<uint32_t>(a / n), static_cast<uint32_t>(r / a), static_cast<uint32_t>(g / a),
                    static_cast<uint32_t>(b / a));
            const int32_t s = CLayer::kCheckerSize;
            const int64_t cx = (px + image->Width() / 2) % (2 * s);
            const int64_t cy = (py + image->Height() / 2) % (2 * s);
            uint32_t pixel = (cx >= s) == (cy >= s) ? CLayer::kCheckerDark : CLayer::kCheckerLight;
            CPixel::BlendOverKeepAlpha(pixel, colour);
            out.push_back(pixel);
        }
    }
    return out;
}

constexpr uint32_t kMarker = 0x12345678u;

void FillWithMarker(CLayer& layer)
{
    CImNav(layer.GetImage()).Fill(&kMarker);
}

std::vector<uint32_t> PreviewPixels(CLayer& layer, const vCRect& rect)
{
    std::vector<uint32_t> out;
    CImNav nav(layer.GetImage());
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            out.push_back(nav.PixelRow(y)[x]);
    return out;
}

// What a test layer holds: nothing, a few cells in scattered tiles (one tile made and emptied again),
// every cell opaque, or every cell at a varied alpha (some 0 with a colour left in the cell).
enum class Paint { Empty, Sparse, Opaque, Translucent };

void PaintLayer(CLayer& layer, Paint paint, uint32_t seed)
{
    uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    CPaintCellNav nav(layer.GetCellMap(), nullptr);
    const int32_t w = layer.GetWidth();
    const int32_t h = layer.GetHeight();
    switch (paint) {
    case Paint::Empty:
        break;
    case Paint::Sparse: {
        // Scattered cells in the first tile, a strip ending at the first tile column's right edge
        // beside a tile that is missing, and a tile that exists but holds only empty cells.
        for (int32_t i = 0; i < 40; ++i) {
            const PaintCell cell { (0x30u + next() % 0xD0u) << 24 | (next() & 0xFFFFFFu), 7, 0, 0 };
            nav.WriteCellAt(static_cast<int32_t>(next() % 128u), static_cast<int32_t>(next() % 128u), &cell);
        }
        for (int32_t y = 130; y < std::min(h, 170); ++y) {
            for (int32_t x = 96; x < 128; ++x) {
                const PaintCell cell { 0xFF000000u | (next() & 0xFFFFFFu), 0, 0, 0 };
                nav.WriteCellAt(x, y, &cell);
            }
        }
        const PaintCell paintCell { 0xFF000000u, 0, 0, 0 };
        const PaintCell emptyCell {};
        nav.WriteCellAt(w - 1, 0, &paintCell);
        nav.WriteCellAt(w - 1, 0, &emptyCell);
        break;
    }
    case Paint::Opaque:
    case Paint::Translucent:
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t v = next();
                const uint32_t alpha = paint == Paint::Opaque ? 0xFFu : (v >> 24) % 5 == 0 ? 0u : v >> 24;
                const PaintCell cell { alpha << 24 | (v & 0xFFFFFFu), 1, 0, 0 };
                nav.WriteCellAt(x, y, &cell);
            }
        }
        break;
    }
}

// The box rebuild gives what the cells summed one by one give, over empty, sparse, opaque and
// translucent layers; sizes that end inside a tile and odd widths (the block grid shifts by a cell);
// an extent larger and smaller than the layer (blocks reaching past the map on every side); a
// rectangle inside the preview (the rest left as it was); and a layer whose cells are paged out.
TEST_F(LayerPreview, BoxRebuildMatchesTheCellsSummedOneByOne)
{
    struct Case {
        const char* name;
        int32_t width, height, previewWidth, previewHeight;
        vCRPoint extent;
        vCRect rect;
        Paint paint;
        bool pagedOut;
    };
    const Case cases[] = {
        { "empty", 300, 200, 64, 96, { 300, 200 }, { 0, 0, 64, 96 }, Paint::Empty, false },
        { "sparse", 300, 200, 64, 96, { 300, 200 }, { 0, 0, 64, 96 }, Paint::Sparse, false },
        { "opaque, odd size", 515, 389, 40, 30, { 515, 389 }, { 0, 0, 40, 30 }, Paint::Opaque, false },
        { "translucent", 300, 200, 64, 96, { 300, 200 }, { 0, 0, 64, 96 }, Paint::Translucent, false },
        { "larger extent", 300, 200, 64, 48, { 420, 290 }, { 0, 0, 64, 48 }, Paint::Translucent, false },
        { "smaller extent", 300, 200, 64, 48, { 190, 110 }, { 0, 0, 64, 48 }, Paint::Translucent, false },
        { "rectangle", 300, 200, 64, 96, { 300, 200 }, { 5, 7, 40, 60 }, Paint::Translucent, false },
        { "paged out", 300, 200, 64, 96, { 300, 200 }, { 0, 0, 64, 96 }, Paint::Sparse, true },
    };
    uint32_t seed = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLayer::SetPreviewSize(c.previewWidth, c.previewHeight);
        CLayer layer;
        ASSERT_EQ(layer.SetSize(c.width, c.height), kResultOK);
        PaintLayer(layer, c.paint, seed += 17);
        const std::vector<uint32_t> expected = BoxReference(layer, c.rect, c.extent);
        // Every pixel starts as a marker, so a pixel outside the rectangle that changes shows.
        FillWithMarker(layer);
        const vCRect whole { 0, 0, c.previewWidth, c.previewHeight };
        if (c.pagedOut)
            ASSERT_EQ(layer.PageOutCells(), kResultOK);
        ASSERT_EQ(layer.UpdateImageFromCells(c.rect, c.extent, nullptr, nullptr), kResultOK);
        if (c.pagedOut)
            EXPECT_FALSE(layer.IsPagedIn()) << "the walk leaves the cells paged out again";
        EXPECT_EQ(PreviewPixels(layer, c.rect), expected);
        const std::vector<uint32_t> all = PreviewPixels(layer, whole);
        const auto markers = std::count(all.begin(), all.end(), kMarker);
        EXPECT_EQ(markers, whole.Width() * whole.Height() - c.rect.Width() * c.rect.Height());
    }
}

// A new preview size marks every paint layer of the stack stale as a whole, rebuilding none; the
// thumbnail asked for next rebuilds just that layer's preview, as the cells give it, inside groups as
// outside, and a group marker's thumbnail does nothing.
TEST_F(LayerPreview, NewSizeLeavesEachLayerToItsNextThumbnail)
{
    CLayerManager manager;
    const char letters[] = { 'P', 'G', 'P', 'P', 'E', 'P' };
    ASSERT_NO_FATAL_FAILURE(previewbatch::AddLetteredLayers(manager, letters, 300, 200));
    std::vector<int32_t> paintIndices;
    for (int32_t i = 0; i < manager.GetLayers().GetCount(); ++i) {
        if (auto* paint = dynamic_cast<CLayer*>(manager.GetLayers()[i])) {
            PaintLayer(*paint, i % 2 ? Paint::Translucent : Paint::Sparse, 100u + static_cast<uint32_t>(i));
            paint->SetFreshFlag(i == 0);
            paintIndices.push_back(i);
        }
    }
    auto paintAt = [&manager](int32_t i) { return dynamic_cast<CLayer*>(manager.GetLayers()[i]); };

    int32_t size[2] = { 40, 30 };
    ASSERT_EQ(manager.OnMessage(ResourceIds::kMsgLayerImageSize, 0, reinterpret_cast<PXMsgWord>(size), 0, 1), 0);
    for (int32_t i : paintIndices) {
        CLayer* paint = paintAt(i);
        EXPECT_EQ(paint->GetImage()->Width(), 40) << i;
        EXPECT_EQ(paint->GetDirtyRect().right, 300) << i << ": the whole layer is stale";
        EXPECT_EQ(paint->GetDirtyRect().bottom, 200) << i;
        EXPECT_EQ(paint->GetFreshFlag(), i == 0 ? 1 : 0) << i << ": the fresh flag is kept";
        FillWithMarker(*paint);
    }

    const vCRect whole { 0, 0, 40, 30 };
    for (int32_t i = 0; i < manager.GetLayers().GetCount(); ++i) {
        CImWidget widget;
        ASSERT_EQ(widget.SetSize(40, 30, 0), kResultOK);
        CThumbnailRequest request;
        request.widget = &widget;
        LayerThumbnailRecord record { &request, i };
        ASSERT_EQ(manager.OnMessage(ResourceIds::kMsgLayerThumbnail, 0, reinterpret_cast<PXMsgWord>(&record), 0, 0), 0);
        for (int32_t j : paintIndices) {
            CLayer* paint = paintAt(j);
            const std::vector<uint32_t> pixels = PreviewPixels(*paint, whole);
            if (j > i) {
                EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kMarker), 40 * 30)
                    << j << " is not rebuilt before its thumbnail is asked for";
                continue;
            }
            EXPECT_EQ(pixels, BoxReference(*paint, whole, vCRPoint { 300, 200 })) << j;
            EXPECT_EQ(paint->GetDirtyRect().right, paint->GetDirtyRect().left) << j;
        }
    }
}

} // namespace

namespace {

// Thumbnails asked for in one batch give the previews and the thumbnails that the same requests give
// one at a time, with the stale previews rebuilt on the main thread alone and on a pool of four: over
// box and bilinear previews, previews stale as a whole and in a patch, paged-out layers, a group's
// markers, the current layer (-1) and a layer asked for twice. The layer left out stays stale.
TEST_F(LayerPreview, ABatchOfThumbnailsGivesWhatTheyGiveOneAtATime)
{
    using namespace previewbatch;
    const StackCase cases[] = {
        { 300, 200, 40, 30, Stale::Whole, false },
        { 300, 200, 40, 30, Stale::Whole, true },
        { 300, 200, 40, 30, Stale::Patch, true },
        { 47, 37, 40, 30, Stale::Whole, false },
        { 47, 37, 40, 30, Stale::Patch, false },
        { 300, 200, 40, 30, Stale::Opened, true },
        { 47, 37, 40, 30, Stale::Opened, false },
    };
    const std::vector<int32_t> batch = { 7, 6, 5, 4, 3, 2, 1, -1, 5 };
    for (const StackCase& c : cases) {
        for (int32_t workers : { 1, 4 }) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " stale " << StaleName(c.stale)
                                            << " paged out " << c.pageOut << ", " << workers << " workers");
            CLayerManager single;
            CLayerManager batched;
            BuildStack(single, c);
            BuildStack(batched, c);
            const auto expected = OneAtATime(single, batch, 20, 30);
            std::vector<std::vector<uint32_t>> got;
            {
                ScopedWorkers pool(workers);
                got = InOneBatch(batched, batch, 20, 30);
            }
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_EQ(got[i], expected[i]) << "thumbnail " << i << " (layer " << batch[i] << ")";
            for (int32_t i : { 2, 5 }) // asked for: made whether the preview waited or was stale
                EXPECT_EQ(PaintAt(batched, i)->IsPreviewPending(), 0) << i;
            if (c.stale == Stale::Opened)
                EXPECT_EQ(PaintAt(batched, 0)->IsPreviewPending(), 1) << "layer 0, not asked for, is not made";
            for (int32_t i = 0; i < kEntries; ++i) {
                CLayer* paint = PaintAt(batched, i);
                if (!paint)
                    continue;
                EXPECT_EQ(ImagePixels(paint->GetImage()), ImagePixels(PaintAt(single, i)->GetImage()))
                    << "preview " << i;
                EXPECT_EQ(paint->GetFreshFlag(), i % 3 == 0 ? 1 : 0) << "the fresh flag of " << i << " is kept";
                EXPECT_EQ(paint->IsPagedIn(), c.pageOut && (i == 3 || i == 6) ? 0 : 1) << i;
            }
            if (c.stale != Stale::Patch)
                EXPECT_FALSE(IsEmptyRect(PaintAt(batched, 0)->GetDirtyRect()))
                    << "layer 0, not asked for, is left to its own thumbnail";
        }
    }
}

} // namespace
