#pragma once

// The world of the palette knife's and the eraser's tests: a layer already painted in stripes (thick
// wet red, thin dry blue with metal, half-covering green without thickness, and bare stripes) over
// the brushes' striped paper, the golden strokes of each knife type and of the eraser over it, and a
// knife set up for one type.

#include "OilBrushTestSupport.h"

#include <canvas/CLayer.h>
#include <tools/CEraserNew.h>
#include <tools/CPaletteKnifeNew.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace knifetest {

using brushtest::ColourBackbone;
using brushtest::FillCells;
using brushtest::LoadTimedStroke;
using brushtest::Prepare;
using stroketest::DriveStroke;
using stroketest::StrokeCanvas;
using stroketest::StrokeLayer;
using stroketest::TimedSample;

constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 28;

// The stripe cell of column x: four stripes 5 cells wide, repeating.
inline PaintCell StripeCell(int32_t x)
{
    switch ((x / 5) % 4) {
    case 0:
        return PaintCell { 0xFFD02818u, 600, 0x81, 0 }; // thick wet red
    case 1:
        return PaintCell { 0xFF1830C0u, 40, 0x40, 64 }; // thin dry blue with metal
    case 2:
        return PaintCell { 0x8030A040u, 0, 0x20, 0 }; // half-covering green, no thickness
    default:
        return PaintCell {}; // bare
    }
}

// Paints the stripes over rows y0..y1 (y1 excluded) of the layer.
inline void PaintStripes(StrokeLayer& layer, int32_t y0 = 0, int32_t y1 = kHeight)
{
    CPaintCellNav nav(layer.layer.GetCellMap(), nullptr);
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = 0; x < layer.layer.GetCellMap()->Width(); ++x) {
            const PaintCell cell = StripeCell(x);
            nav.WriteCellAt(x, y, &cell);
        }
    }
}

// The golden cases: a knife type (or the eraser, -1) with its size, and the map's name. The large blobs
// move blobs whose boxes are 40 cells or more, which the pool splits into bands.
struct GoldenCase {
    int32_t type;
    float size;
    float blobSize;
    const char* map;
};
inline const std::vector<GoldenCase>& GoldenCases()
{
    static const std::vector<GoldenCase> cases = { { 0, 0.12f, 0.5f, "knife_flat_golden" },
        { 1, 0.12f, 0.5f, "knife_pointed_golden" }, { 2, 0.08f, 0.5f, "knife_smear_golden" },
        { 3, 0.08f, 0.5f, "knife_blur_golden" }, { 4, 0.08f, 0.5f, "knife_blobs_golden" },
        { 4, 0.5f, 1.0f, "knife_blobs_large_golden" }, { -1, 0.1f, 0.5f, "eraser_golden" } };
    return cases;
}

// The striped painting of the golden strokes: the brushes' painting (canvas, layer, backbone) with
// the striped paper and the layer painted in stripes.
class StripedPainting : public brushtest::Painting {
public:
    StripedPainting()
        : Painting(kWidth, kHeight, 0xFFD02818u, 0, 200)
    {
        backbone.metallic = 0.25f;
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                layer.grain->PixelRow(y)[x] = static_cast<uint8_t>(40 * x + 17 * y);
        layer.target.grainStep = 20000;
        PaintStripes(layer);
    }
};

// A knife of the type, as the factory hands it out, at the size.
inline void SetUpKnife(CPaletteKnifeNew& knife, int32_t type, float size, float blobSize = 0.5f)
{
    Prepare(knife);
    EXPECT_EQ(knife.SetProperty(ResourceIds::kPropKnifeType, static_cast<float>(type)), 0);
    EXPECT_EQ(knife.SetProperty(ResourceIds::kPropBlobSize, blobSize), 0);
    knife.SetSize(size);
}

// The golden strokes of one case over the striped painting: the scripted curve, then the crossing
// stroke. With painter, that tool (already set up) paints instead of a fresh one. The cells, row by
// row, or empty on a failure.
inline std::vector<PaintCell> PaintGolden(const GoldenCase& c, CToolBase* painter = nullptr)
{
    const std::vector<TimedSample> curve = LoadTimedStroke("brush_golden");
    const std::vector<TimedSample> cross = LoadTimedStroke("brush_golden_cross");
    if (curve.empty() || cross.empty())
        return {};
    StripedPainting painting;
    CPaletteKnifeNew knife;
    CEraserNew eraser;
    CToolBase* tool = painter;
    if (!tool) {
        if (c.type < 0) {
            Prepare(eraser);
            eraser.SetSize(c.size);
            tool = &eraser;
        } else {
            SetUpKnife(knife, c.type, c.size, c.blobSize);
            tool = &knife;
        }
    }
    for (const std::vector<TimedSample>* stroke : { &curve, &cross }) {
        const int32_t result = painting.Stroke(*tool, *stroke);
        EXPECT_EQ(result, 0);
        if (result != 0)
            return {};
    }
    return painting.layer.Cells();
}

} // namespace knifetest
