// An image imported as a new layer of the stack, and an image laid into the current layer by the
// placement modes.

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <tests/canvas/LayerManagerTestSupport.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A w x h image on the heap (the import takes it over): opaque with red 10 x and green 10 y, or
// wholly transparent.
CImage* MakeImage(int32_t w, int32_t h, bool transparent = false)
{
    CImage* image = PXNew<CImage>();
    if (!image || image->Create(w, h) != kResultOK)
        return image;
    CImNav nav(image);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x)
            nav.PixelRow(y)[x] = transparent
                ? 0u
                : Pack(255, static_cast<uint32_t>(10 * x) & 0xFF, static_cast<uint32_t>(10 * y) & 0xFF, 0);
    }
    return image;
}

// The undo log that also keeps the layer-image steps the import records.
class ImportUndoLog : public lmtest::UndoLog {
public:
    int32_t RecordLayerImage(CLayerBase* layer, int32_t index) override
    {
        EXPECT_NE(layer, nullptr);
        return Keep("image", index);
    }
};

class LayerImport : public lmtest::StackFixture {
protected:
    void SetUp() override
    {
        lmtest::StackFixture::SetUp();
        stack.SetUndoRecorder(&imageUndo);
    }
    CLayer* Layer(int32_t index) { return dynamic_cast<CLayer*>(stack.GetLayers()[index]); }
    uint32_t ColourAt(int32_t index, int32_t x, int32_t y)
    {
        CPaintCellNav nav(Layer(index)->GetCellMap(), nullptr);
        const PaintCell* cell = nav.SeekCell(x, y);
        return cell ? cell->colour : 0u;
    }
    // The painted bounds of the layer as "left top right bottom" (all -1 when nothing is painted).
    std::string Bounds(int32_t index)
    {
        const vCRect r = Layer(index)->GetPaintedBounds(nullptr);
        return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " "
            + std::to_string(r.bottom);
    }

    ImportUndoLog imageUndo;
};

} // namespace

TEST_F(LayerImport, AnImageOfThePaintingsSizeBecomesANewCurrentLayerCellForCell)
{
    Build("pp", 0);
    CImage* image = MakeImage(16, 16);
    ASSERT_EQ(stack.ImportImageAsLayer(image), kResultOK);
    // Above the current layer, made current, recorded once for undo.
    EXPECT_EQ(Types(), "ppp");
    EXPECT_EQ(stack.GetCurrent(), 1);
    EXPECT_EQ(imageUndo.calls, std::vector<std::string> { "image 1" });
    EXPECT_TRUE(Layer(1)->IsVisible());
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(ColourAt(1, x, y), Pack(255, 10 * x, 10 * y, 0)) << x << "," << y;
    }
    EXPECT_EQ(Bounds(0), "-1 -1 -1 -1"); // the layers around are untouched
    EXPECT_EQ(Bounds(2), "-1 -1 -1 -1");
}

TEST_F(LayerImport, ASmallerImageIsCentredAtItsSizeALargerOneFittedIntoThePainting)
{
    Build("p", 0);
    // 4 x 2 lands at (6, 7), pixel for cell.
    ASSERT_EQ(stack.ImportImageAsLayer(MakeImage(4, 2)), kResultOK);
    EXPECT_EQ(Bounds(1), "6 7 10 9");
    EXPECT_EQ(ColourAt(1, 6, 7), Pack(255, 0, 0, 0));
    EXPECT_EQ(ColourAt(1, 9, 8), Pack(255, 30, 10, 0));
    // 32 x 16 is scaled to 16 x 8 and centred: rows 4 to 11.
    ASSERT_EQ(stack.ImportImageAsLayer(MakeImage(32, 16)), kResultOK);
    EXPECT_EQ(Types(), "ppp");
    EXPECT_EQ(stack.GetCurrent(), 2);
    EXPECT_EQ(Bounds(2), "0 4 16 12");
}

TEST_F(LayerImport, AnImageWithoutPaintOrWithoutPixelsLeavesTheStackAsItWas)
{
    struct Case {
        const char* name;
        CImage* image;
        int32_t expected;
    };
    const Case cases[] = {
        { "fully transparent", MakeImage(16, 16, true), kResultNotFound },
        { "transparent and smaller", MakeImage(3, 5, true), kResultNotFound },
        { "no pixels", PXNew<CImage>(), kResultBadArgument },
        { "no image", nullptr, kResultBadArgument },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build("pp", 1);
        EXPECT_EQ(stack.ImportImageAsLayer(c.image), c.expected);
        EXPECT_EQ(Types(), "pp");
        EXPECT_EQ(stack.GetCurrent(), 1);
        EXPECT_TRUE(imageUndo.calls.empty());
        // A refused image stays the caller's; a taken one (2) was deleted by the import.
        if (c.expected == kResultBadArgument)
            PXDelete(c.image);
        imageUndo.calls.clear();
    }
}

TEST_F(LayerImport, ThePlacementModesOfAnImageOfAnotherSize)
{
    struct Case {
        int32_t mode;
        int32_t w;
        int32_t h;
        const char* bounds;
    };
    const Case cases[] = {
        { CLayerManager::kPlaceStretched, 8, 4, "0 0 16 16" }, { CLayerManager::kPlaceFitted, 8, 4, "0 4 16 12" },
        { CLayerManager::kPlaceFitted, 2, 4, "4 0 12 16" }, { CLayerManager::kPlaceCovering, 8, 4, "0 0 16 16" },
        { CLayerManager::kPlaceCentred, 8, 4, "4 6 12 10" },
        { CLayerManager::kPlaceCentred, 40, 2, "0 7 16 9" }, // clipped at both sides
        { CLayerManager::kPlaceTiled, 3, 3, "0 0 16 16" },
        { 9, 8, 4, "-1 -1 -1 -1" }, // an unknown mode leaves the layer empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", " << c.w << " x " << c.h);
        Build("p", 0);
        // Paint that was there before is replaced, not kept under the image.
        CImage* before = MakeImage(16, 16);
        ASSERT_EQ(stack.FillLayerFromImage(before, CLayerManager::kPlaceStretched), kResultOK);
        PXDelete(before);
        CImage* image = MakeImage(c.w, c.h);
        EXPECT_EQ(stack.FillLayerFromImage(image, c.mode), kResultOK);
        EXPECT_EQ(Bounds(0), c.bounds);
        PXDelete(image);
    }
    // Centred, the pixels land unscaled: a 40-wide image shows its columns 12 to 27.
    Build("p", 0);
    CImage* wide = MakeImage(40, 2);
    ASSERT_EQ(stack.FillLayerFromImage(wide, CLayerManager::kPlaceCentred), kResultOK);
    EXPECT_EQ(ColourAt(0, 0, 7), Pack(255, 120, 0, 0));
    EXPECT_EQ(ColourAt(0, 15, 8), Pack(255, 270 & 0xFF, 10, 0));
    PXDelete(wide);
}

TEST_F(LayerImport, OnlyAnUnlockedPaintLayerIsFilled)
{
    CImage* image = MakeImage(4, 4);
    Build("pc", 1);
    EXPECT_EQ(stack.FillLayerFromImage(image, CLayerManager::kPlaceStretched), kResultBadArgument);
    Build("p", 0);
    stack.GetLayers()[0]->SetPaintLocked(1);
    // The refusal answers with the interface's reply to the lock notice; the notice is what counts.
    (void)stack.FillLayerFromImage(image, CLayerManager::kPlaceStretched);
    EXPECT_EQ(notices.Ids(), std::vector<uint32_t> { ResourceIds::kMsgLayerLockedNotice });
    EXPECT_EQ(Bounds(0), "-1 -1 -1 -1");
    // Without an image there is nothing to do.
    stack.GetLayers()[0]->SetPaintLocked(0);
    EXPECT_EQ(stack.FillLayerFromImage(nullptr, CLayerManager::kPlaceStretched), kResultOK);
    EXPECT_EQ(Bounds(0), "-1 -1 -1 -1");
    PXDelete(image);
}

namespace {

// A 3 x 2 image: opaque red, green and a transparent pixel above half-transparent blue, white and
// black.
CImage* MakeSmallImage()
{
    CImage* image = PXNew<CImage>();
    EXPECT_EQ(image->Create(3, 2), kResultOK);
    const uint32_t pixels[2][3] = { { 0xFFFF0000u, 0xFF00FF00u, 0u }, { 0x800000FFu, 0xFFFFFFFFu, 0xFF000000u } };
    CImNav nav(image);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            nav.PixelRow(y)[x] = pixels[y][x];
    return image;
}

// The cells of a layer as rows of letters: '.' an empty cell without thickness, '#' an opaque cell and
// '+' a partly covered one, both with the image's thickness, '!' any other cell.
std::string CoverageRows(CLayer* layer)
{
    std::string out;
    CPaintCellNav nav(layer->GetCellMap(), nullptr);
    for (int32_t y = 0; y < nav.Height(); ++y) {
        for (int32_t x = 0; x < nav.Width(); ++x) {
            const PaintCell* cell = nav.SeekCell(x, y);
            const uint32_t alpha = cell ? cell->Alpha() : 0;
            const int32_t thickness = cell ? cell->thickness : 0;
            char c = '!';
            if (alpha == 0 && thickness == 0)
                c = '.';
            else if (alpha == 255 && thickness == CLayerManager::kImageThickness)
                c = '#';
            else if (alpha > 0 && thickness == CLayerManager::kImageThickness)
                c = '+';
            out += c;
        }
        out += '\n';
    }
    return out;
}

} // namespace

// An image fill with the thickness step in the five placements on an 8 x 4 layer: every cell the image
// covers holds paint with the image's thickness, every other cell stays empty; the fill of the image
// message (0xFF000037) is a stretched one with the thickness.
TEST_F(LayerImport, ImageFillsWithThicknessInEveryPlacement)
{
    struct Case {
        int32_t mode;
        const char* rows;
    };
    const Case cases[] = {
        // The transparent pixel and the half-covered one shade their neighbours when scaled.
        { CLayerManager::kPlaceStretched, "#####++.\n#####++.\n++++#+++\n++++####\n" },
        { CLayerManager::kPlaceFitted, ".####+..\n.####+..\n.+++#++.\n.+++###.\n" },
        // At this size the covering scale crops nothing.
        { CLayerManager::kPlaceCovering, "#####++.\n#####++.\n++++#+++\n++++####\n" },
        { CLayerManager::kPlaceCentred, "........\n..##....\n..+##...\n........\n" },
        { CLayerManager::kPlaceTiled, "##.##.##\n+##+##+#\n##.##.##\n+##+##+#\n" },
    };
    CLayerManager small;
    small.SetNoticeHost(&notices);
    CProjectInfo project;
    project.nWidth = 8;
    project.nHeight = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(small.NewDocument(&project), kResultOK);
        CImage* image = MakeSmallImage();
        ASSERT_EQ(small.FillLayerFromImage(image, c.mode, true), kResultOK);
        EXPECT_EQ(CoverageRows(dynamic_cast<CLayer*>(small.GetLayers()[0])), c.rows);
        PXDelete(image);
    }
    ASSERT_EQ(small.NewDocument(&project), kResultOK);
    notices.notices.clear();
    CImage* image = MakeSmallImage();
    ASSERT_EQ(small.OnMessage(ResourceIds::kMsgPlaceImage, 0, reinterpret_cast<PXMsgWord>(image), 0, 1), kResultOK);
    EXPECT_EQ(CoverageRows(dynamic_cast<CLayer*>(small.GetLayers()[0])), cases[0].rows);
    EXPECT_EQ(notices.Ids().front(), ResourceIds::kMsgPaintingChanged);
    PXDelete(image);
}

// An image of the layer's size replaces the paint under it: every cell ends with the image's colour
// and the thickness of the step alone, whatever it held before.
TEST_F(LayerImport, TheThicknessStepReplacesThickPaint)
{
    Build("p", 0);
    CLayer* layer = Layer(0);
    const uint16_t before[] = { 0, 100, 65500, 65535 };
    for (int32_t x = 0; x < 4; ++x) {
        PaintCell cell {};
        cell.colour = 0xFF808080u;
        cell.thickness = before[x];
        CPaintCellNav(layer->GetCellMap(), nullptr).WriteCellAt(x, 0, &cell);
    }
    CImage* image = MakeImage(16, 16);
    ASSERT_EQ(stack.FillLayerFromImage(image, CLayerManager::kPlaceStretched, true), kResultOK);
    PXDelete(image);
    CPaintCellNav nav(layer->GetCellMap(), nullptr);
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(nav.SeekCell(x, 0)->thickness, CLayerManager::kImageThickness) << x;
        EXPECT_EQ(nav.SeekCell(x, 0)->colour, Pack(255, static_cast<uint32_t>(10 * x), 0, 0)) << x;
    }
    EXPECT_EQ(nav.SeekCell(5, 5)->thickness, CLayerManager::kImageThickness);
}
