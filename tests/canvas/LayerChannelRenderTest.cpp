// A layer's four planes for an export (colour over the paper, height, sheen, metal), plain and lit with
// the paper grain, asked of the canvas with its image message.

#include "LayerTestSupport.h"

#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <resources/ResourceIds.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using layertest::LayerFixture;
using layertest::PaintCellAt;

// 130 x 2: the cells at x >= 128 lie in a tile that never exists.
constexpr int32_t kW = 130;
constexpr int32_t kH = 2;
constexpr uint32_t kPaper = 0xFF102030u;
const PaintCell kA { 0xFF204060u, 1000, 0x81, 9 };
const PaintCell kB { 0x80FF0000u, 300, 0x40, 200 };
// The thickest paint there is: its height, 255 x 65535, times 255 in the stretch passes 32 bits.
const PaintCell kThickest { 0xFF000000u, 65535, 0, 0 };

struct Planes {
    CImage colour;
    CImage8 height, sheen, metal;
    LayerChannelImages images { &colour, &height, &sheen, &metal };
};

struct Expected {
    int32_t x, y;
    uint32_t colour;
    int32_t height, sheen, metal;
};

uint32_t Over(uint32_t background, const PaintCell& cell)
{
    CPixel::BlendOver(background, cell.Alpha(), cell.colour);
    return background;
}

class LayerChannelRender_ : public LayerFixture {
protected:
    void SetUp() override
    {
        LayerFixture::SetUp();
        ASSERT_EQ(m_canvas.Init(), kResultOK);
        ASSERT_EQ(m_canvas.SetCanvasSize(kW, kH), kResultOK);
        CCanvasPresetInfo paper;
        paper.nColour = kPaper;
        paper.fShine = 0.4f; // sheen background 102
        paper.fReflect = 0.2f; // metal background 51
        m_canvas.GetLayerManager()->AccessCanvasPaper(&paper, true);
        // Layer 0: plain paint with the thickest cell; layer 1: paint over a grain of its own.
        for (int32_t i = 0; i < 2; ++i) {
            auto* layer = new CLayer;
            ASSERT_EQ(layer->SetSize(kW, kH), 0);
            PaintCellAt(*layer, 0, 0, kA);
            PaintCellAt(*layer, 1, 0, kB);
            ASSERT_EQ(m_canvas.GetLayerManager()->GetLayers().Add(layer), kResultOK);
        }
        PaintCellAt(*Layer(0), 0, 1, kThickest);
        // Two grain pixels, 10 and 210, one per cell (scale 0.5), depth 0.5 (s = 256): even columns
        // sample 10 (the lowest, no height), odd ones 210 (255 x 200 more height).
        CImage8 grain(2, 1);
        {
            CImNav8 nav(&grain);
            nav.PixelRow(0)[0] = 10;
            nav.PixelRow(0)[1] = 210;
        }
        Layer(1)->SetPaperGrain(&grain);
    }
    CLayer* Layer(int32_t i) { return static_cast<CLayer*>(m_canvas.GetLayerManager()->GetLayers()[i]); }
    int32_t Render(int32_t index, int32_t lit, Planes& planes)
    {
        LayerChannelRender record { index, &planes.images, lit };
        return m_canvas.OnMessage(ResourceIds::kMsgCanvasImage, 0, reinterpret_cast<PXMsgWord>(&record), 0, 1);
    }
    void ExpectPlanes(Planes& planes, const Expected* cases, size_t n)
    {
        ASSERT_EQ(planes.colour.Width(), kW);
        ASSERT_EQ(planes.metal.Height(), kH);
        CImNav colour(&planes.colour);
        CImNav8 height(&planes.height), sheen(&planes.sheen), metal(&planes.metal);
        for (size_t i = 0; i < n; ++i) {
            const Expected& e = cases[i];
            SCOPED_TRACE(testing::Message() << "cell " << e.x << ", " << e.y);
            EXPECT_EQ(colour.PixelRow(e.y)[e.x], e.colour);
            EXPECT_EQ(height.PixelRow(e.y)[e.x], e.height);
            EXPECT_EQ(sheen.PixelRow(e.y)[e.x], e.sheen);
            EXPECT_EQ(metal.PixelRow(e.y)[e.x], e.metal);
        }
    }
    CCanvas m_canvas;
};

// Plain: the paint over the paper's colour without its alpha; height alpha x thickness stretched
// between the lowest and the highest (the thickest paint at 255, a cell of 1000 at 255000 x 255 /
// 16711425 = 3); the cells' own sheen and metal; where no tile exists, the paper colour alone.
TEST_F(LayerChannelRender_, PlainPlanes)
{
    Planes planes;
    ASSERT_EQ(Render(0, 0, planes), kResultOK);
    const uint32_t clear = kPaper & 0x00FFFFFFu;
    const Expected cases[] = {
        { 0, 0, kA.colour, 3, 0x80, 9 }, { 1, 0, Over(clear, kB), 0, 0x40, 200 }, { 0, 1, kThickest.colour, 255, 0, 0 },
        { 5, 1, clear, 0, 0, 0 }, // an empty cell of a tile
        { 129, 1, clear, 0, 0, 0 }, // no tile
    };
    ExpectPlanes(planes, cases, std::size(cases));
}

// Lit with the layer's grain: the paper's colour with its alpha behind the paint; height = thickness
// x 255 + 255 (gs - 10), stretched (the 1000 cell at 255, 300 beside it on 210 at 127, bare 210 at 51,
// in a missing tile too); sheen and metal from the paper's 102 and 51 toward the cell's by its alpha.
TEST_F(LayerChannelRender_, LitPlanesWithGrain)
{
    Planes planes;
    ASSERT_EQ(Render(1, 1, planes), kResultOK);
    const Expected cases[] = {
        { 0, 0, kA.colour, 255, 128, 9 },
        { 1, 0, Over(kPaper, kB), 127, 83, 126 },
        { 2, 1, kPaper, 0, 102, 51 },
        { 3, 1, kPaper, 51, 102, 51 },
        { 128, 0, kPaper, 0, 102, 51 },
        { 129, 1, kPaper, 51, 102, 51 },
    };
    ExpectPlanes(planes, cases, std::size(cases));

    // An inverted grain (negative depth) counts the grain from the other side: the odd columns now
    // lie lowest and the even ones 255 x 200 higher.
    Layer(1)->SetPaperDepth(-0.5f);
    Planes inverted;
    ASSERT_EQ(Render(1, 1, inverted), kResultOK);
    CImNav8 height(&inverted.height);
    EXPECT_EQ(height.PixelRow(1)[3], 0);
    EXPECT_GT(height.PixelRow(1)[2], 0);
    EXPECT_EQ(height.PixelRow(1)[2], height.PixelRow(1)[128]);
}

TEST_F(LayerChannelRender_, RefusalsEndTheMessageWithTheirCode)
{
    Planes planes;
    EXPECT_EQ(Render(2, 0, planes), kResultBadArgument) << "no such layer";
    EXPECT_EQ(Render(-1, 0, planes), kResultBadArgument);
    planes.images.sheen = nullptr;
    EXPECT_EQ(Render(0, 0, planes), kResultBadArgument) << "an image missing";
    ASSERT_EQ(m_canvas.GetLayerManager()->CreateLayer(2, kLayerTypeGroupOpen), kResultOK);
    Planes group;
    EXPECT_EQ(Render(2, 0, group), kResultBadArgument) << "a group marker has no planes";
}

} // namespace
