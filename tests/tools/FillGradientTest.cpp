// The fill tool's gradient and texture fills: the five gradient shapes and the taps' default lines
// against an independent double-precision version of the formulas, reversed, under opacity 0 and the
// transparency lock; the texture laid texel for texel, mirrored, and the one-row texture that once
// divided by zero; the bands on four workers.

#include "FillTestSupport.h"

#include <canvas/LayerBlendPair.h>
#include <canvas/PaintCell.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImNav.h>
#include <tests/support/WorkerPoolScope.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

using filltest::FillPainting;
using filltest::RampGradient;

namespace {

double RoundAway(double v)
{
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// The gradient parameter of cell (x, y) for a line from s to e, written from the shapes' definitions:
// linear, the projection onto the line over its length; radial, the distance from s over the length;
// angle, the turn from the line's direction measured about s; reflected, the linear one mirrored at s;
// diamond, the sum of the distances along and across the line over the length.
double ReferenceT(int32_t shape, double x, double y, double sx, double sy, double ex, double ey)
{
    const double dx = ex - sx, dy = ey - sy, length = std::hypot(dx, dy);
    const double along = ((x - sx) * dx + (y - sy) * dy) / length; // signed distance along the line
    const double across = ((x - sx) * dy - (y - sy) * dx) / length; // signed distance across it
    switch (shape) {
    case CFillTool::kLinear:
        return along / length;
    case CFillTool::kRadial:
        return std::hypot(x - sx, y - sy) / length;
    case CFillTool::kAngle: {
        // The angle of s - p, in turns, offset so that the line's own direction is a whole turn.
        const double turns
            = std::atan2(sy - y, sx - x) / (2 * std::numbers::pi) + std::atan2(dx, dy) / (2 * std::numbers::pi) + 1.25;
        return turns - std::floor(turns);
    }
    case CFillTool::kReflected:
        return std::fabs(along) / length;
    default:
        return (std::fabs(along) + std::fabs(across)) / length;
    }
}

// The colour the ramp gradient gives at t with the opacity, as a CPixel word.
uint32_t ReferenceColour(double t, bool reverse, double opacity)
{
    float rgba[4];
    RampGradient().EvaluateAt(rgba, static_cast<float>(t), reverse ? 1 : 0);
    auto byte = [](double v) { return static_cast<uint32_t>(RoundAway(255.0 * v)); };
    return (byte(static_cast<double>(rgba[3]) * opacity) << 24) | (byte(rgba[0]) << 16) | (byte(rgba[1]) << 8)
        | byte(rgba[2]);
}

// Whether two CPixel words lie within one step in every channel.
bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t d = static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF);
        if (d > 1 || d < -1)
            return false;
    }
    return true;
}

std::unique_ptr<CFillTool> GradientTool(int32_t shape, int32_t reverse = 0)
{
    auto tool = std::make_unique<CFillTool>();
    tool->ReinitialiseProperties();
    tool->SetFillType(CFillTool::kGradientFill);
    tool->SetGradientShape(shape);
    tool->SetGradientReverse(reverse);
    return tool;
}

} // namespace

TEST(FillGradient, EveryShapeMatchesTheReferenceForADragAndATap)
{
    // The angle shape has a seam where t wraps from 1 to 0; a cell within rounding of it may fall on
    // either side, so cells where the reference lies that close to the seam are not compared.
    constexpr int32_t kW = 24, kH = 16;
    struct Line {
        const char* what;
        vCRPoint start, end;
        double sx, sy, ex, ey; // the line the fill is expected to use
    };
    const Line lines[] = {
        { "drag", { 3.4f, 4.0f }, { 19.6f, 12.0f }, 3, 4, 20, 12 },
        // A tap takes a default line: for the linear and reflected shapes down the middle of the
        // painting; for the others from the tap, half of width + height long, straight down.
        { "tap", { 5.0f, 6.0f }, { 5.0f, 6.0f }, 0, 0, 0, 0 },
    };
    RampGradient gradient;
    for (const Line& line : lines) {
        for (int32_t shape = 0; shape < CFillTool::kShapeCount; ++shape) {
            for (const int32_t reverse : { 0, 1 }) {
                SCOPED_TRACE(
                    std::string(line.what) + " shape " + std::to_string(shape) + " reverse " + std::to_string(reverse));
                double sx = line.sx, sy = line.sy, ex = line.ex, ey = line.ey;
                if (line.start.x == line.end.x && line.start.y == line.end.y) {
                    if (shape == CFillTool::kLinear || shape == CFillTool::kReflected) {
                        sx = ex = kW / 2.0;
                        sy = 0;
                        ey = kH;
                    } else {
                        sx = ex = line.start.x;
                        sy = line.start.y;
                        ey = sy + (kW + kH) / 2.0;
                    }
                }
                std::vector<PaintCell> runs[2];
                for (std::vector<PaintCell>& cells : runs) { // twice in a row, the same cells
                    FillPainting painting(kW, kH);
                    painting.host.gradient = &gradient;
                    auto tool = GradientTool(shape, reverse);
                    ASSERT_EQ(painting.Drag(*tool, line.start, line.end), kResultOK);
                    cells = painting.Cells();
                }
                EXPECT_TRUE(runs[0] == runs[1]);
                for (int32_t y = 0; y < kH; ++y) {
                    for (int32_t x = 0; x < kW; ++x) {
                        const double t = ReferenceT(shape, x, y, sx, sy, ex, ey);
                        if (shape == CFillTool::kAngle && (t < 1e-6 || t > 1 - 1e-6))
                            continue;
                        const PaintCell& cell = runs[0][static_cast<size_t>(y * kW + x)];
                        const uint32_t expected = ReferenceColour(t, reverse != 0, 1.0);
                        ASSERT_TRUE(Near(cell.colour, expected)) << x << "," << y << " t " << t << std::hex << " got "
                                                                 << cell.colour << " want " << expected;
                    }
                }
            }
        }
    }
}

TEST(FillGradient, OpacityZeroAndTheTransparencyLock)
{
    RampGradient gradient;
    // Opacity 0 changes nothing.
    {
        FillPainting painting(8, 6);
        painting.Draw({ "..ww", "w..w" });
        const std::vector<PaintCell> before = painting.Cells();
        painting.host.gradient = &gradient;
        auto tool = GradientTool(CFillTool::kRadial);
        ASSERT_EQ(tool->SetProperty(ResourceIds::kPropBlendOpacity, 0.0f), kResultOK);
        ASSERT_EQ(painting.Drag(*tool, { 0, 0 }, { 7, 5 }), kResultOK);
        EXPECT_TRUE(painting.Cells() == before);
    }
    // Under the lock, transparent cells stay transparent and painted cells keep their alpha.
    {
        FillPainting painting(8, 2);
        painting.Draw({ "..ww..a.", "w..w...." });
        const std::vector<PaintCell> before = painting.Cells();
        painting.layer.layer.SetLocked(1);
        painting.host.gradient = &gradient;
        auto tool = GradientTool(CFillTool::kLinear);
        ASSERT_EQ(painting.Drag(*tool, { 0, 0 }, { 7, 0 }), kResultOK);
        const std::vector<PaintCell> after = painting.Cells();
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].Alpha(), before[i].Alpha()) << i;
            if (before[i].Alpha() == 0)
                EXPECT_TRUE(after[i] == before[i]) << i;
            else
                EXPECT_NE(after[i].colour & 0xFFFFFFu, before[i].colour & 0xFFFFFFu) << i;
        }
    }
}

TEST(FillGradient, NothingToLayPaintsNothing)
{
    // No gradient, or the texture fill without a texture: the painting stays as it was.
    for (const int32_t type : { CFillTool::kGradientFill, CFillTool::kTextureFill }) {
        FillPainting painting(6, 4);
        painting.Draw({ "w.w" });
        const std::vector<PaintCell> before = painting.Cells();
        CFillTool tool;
        tool.SetFillType(type);
        ASSERT_EQ(painting.Drag(tool, { 0, 0 }, { 5, 3 }), kResultOK);
        EXPECT_TRUE(painting.Cells() == before) << type;
    }
}

namespace {

// A small texture of distinct opaque colours: texel (x, y) = 0xFF000000 | x << 16 | y << 8 | 0x40.
struct TextureImage {
    TextureImage(int32_t w, int32_t h)
        : image(w, h)
    {
        CImNav nav(&image, nullptr);
        for (int32_t y = 0; y < h; ++y) {
            uint32_t* row = nav.PixelRow(y);
            for (int32_t x = 0; x < w; ++x)
                row[x] = Texel(x, y);
        }
    }
    static uint32_t Texel(int32_t x, int32_t y)
    {
        return 0xFF000040u | (static_cast<uint32_t>(x * 40) << 16) | (static_cast<uint32_t>(y * 40) << 8);
    }
    CImage image;
};

} // namespace

TEST(FillTexture, TexelForTexelAndMirrored)
{
    // At scale 1 (the default setting) a drag straight down lays texel (x, y) on cell (x, y) relative
    // to the drag's start, wrapping; the flips mirror across and along the line.
    constexpr int32_t kW = 12, kH = 9, kTW = 5, kTH = 4;
    TextureImage texture(kTW, kTH);
    struct Case {
        int32_t flipX, flipY;
    };
    for (const Case c : { Case { 0, 0 }, Case { 1, 0 }, Case { 0, 1 }, Case { 1, 1 } }) {
        SCOPED_TRACE(std::to_string(c.flipX) + " " + std::to_string(c.flipY));
        FillPainting painting(kW, kH);
        painting.host.texture = &texture.image;
        CFillTool tool;
        tool.SetFillType(CFillTool::kTextureFill);
        tool.SetTextureFlips(c.flipX, c.flipY);
        ASSERT_EQ(painting.Drag(tool, { 2, 1 }, { 2, 7 }), kResultOK);
        const std::vector<PaintCell> cells = painting.Cells();
        auto wrap = [](int32_t v, int32_t n) { return ((v % n) + n) % n; };
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                int32_t across = x - 2, along = y - 1;
                if (c.flipX)
                    across = kTW - 1 - across;
                if (c.flipY)
                    along = kTH - 1 - along;
                ASSERT_EQ(cells[static_cast<size_t>(y * kW + x)].colour,
                    TextureImage::Texel(wrap(across, kTW), wrap(along, kTH)))
                    << x << "," << y;
            }
        }
    }
}

TEST(FillTexture, AOneRowTextureNeverDividesByZero)
{
    // A tap with a one-row texture has a line of length 0 and paints nothing; a drag with the scale
    // taken from the drag repeats the one row.
    TextureImage texture(4, 1);
    {
        FillPainting painting(6, 4);
        painting.host.texture = &texture.image;
        CFillTool tool;
        tool.SetFillType(CFillTool::kTextureFill);
        ASSERT_EQ(painting.Tap(tool, 1, 1), kResultOK);
        for (const PaintCell& cell : painting.Cells())
            EXPECT_TRUE(cell.IsEmpty());
    }
    {
        FillPainting painting(6, 4);
        painting.host.texture = &texture.image;
        CFillTool tool;
        tool.SetFillType(CFillTool::kTextureFill);
        tool.SetTextureScale(0, 0.5f);
        ASSERT_EQ(painting.Drag(tool, { 0, 0 }, { 0, 3 }), kResultOK);
        const std::vector<PaintCell> cells = painting.Cells();
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 6; ++x)
                EXPECT_EQ(cells[static_cast<size_t>(y * 6 + x)].Alpha(), 255u) << x << "," << y;
        }
    }
}

TEST(FillGradientBands, FortyRowsOnFourWorkersAreThreeBands)
{
    // Bands of at least 16 rows, at most 8 of them: 40 rows give 16, 16 and 8; the cells equal the
    // ones painted on the calling thread alone.
    RampGradient gradient;
    std::vector<PaintCell> cells[2];
    for (const int32_t workers : { 1, 4 }) {
        WorkerPoolScope pool(4, workers);
        FillPainting painting(8, 40);
        painting.host.gradient = &gradient;
        auto tool = GradientTool(CFillTool::kDiamond);
        ASSERT_EQ(painting.Drag(*tool, { 1, 2 }, { 6, 30 }), kResultOK);
        cells[workers == 1 ? 0 : 1] = painting.Cells();
        if (workers == 4) {
            ASSERT_EQ(tool->GetBandJobCount(), 8);
            const int32_t expected[][2] = { { 0, 16 }, { 16, 32 }, { 32, 40 } };
            for (int32_t k = 0; k < 3; ++k) {
                EXPECT_EQ(tool->GetBandJob(k).band.top, expected[k][0]) << k;
                EXPECT_EQ(tool->GetBandJob(k).band.bottom, expected[k][1]) << k;
            }
        } else {
            EXPECT_EQ(tool->GetBandJobCount(), 0) << "one band on the calling thread";
        }
    }
    EXPECT_TRUE(cells[0] == cells[1]);
}

namespace {

// A gradient with an opaque-less stretch and channels beyond 0..1: A = 0 below u = 0.2, then
// (u - 0.2) x 1.25; R = 1.3 u - 0.1 (below 0 near the start, above 1 near the end); G = 1 - u;
// B = 0.5 + 0.5 sin(9 u). Bytes are held to 0..255 after rounding.
class BandedGradient : public CFillGradient {
public:
    void EvaluateAt(float* rgba, float t, int32_t reverse) const override
    {
        float u = !(t > 0) ? 0 : (t > 1.0f ? 1.0f : t);
        if (reverse)
            u = 1.0f - u;
        rgba[0] = 1.3f * u - 0.1f;
        rgba[1] = 1.0f - u;
        rgba[2] = 0.5f + 0.5f * std::sin(9.0f * u);
        rgba[3] = u < 0.2f ? 0.0f : (u - 0.2f) * 1.25f;
    }
};

// Cells of every kind before the fill: empty ones, and paint of varied colour, coverage (1..255),
// thickness, sheen with and without the wet flag, and metal, from a small hash of the position.
void DrawVariedCells(FillPainting& painting)
{
    filltest::DrawHashedCells(painting, [](uint32_t h, PaintCell* cell) {
        if (h % 5 == 0)
            return false;
        const uint32_t alpha = 1 + (h >> 8) % 255;
        *cell = { (alpha << 24) | ((h & 0xFFFFFFu) ^ 0x5A3C96u), static_cast<uint16_t>((h >> 3) % 2000),
            static_cast<uint8_t>(h >> 16), static_cast<uint8_t>(h >> 24) };
        return true;
    });
}

// round(v), half away from zero.
int32_t RoundHalfAway(float v)
{
    const double d = v;
    return static_cast<int32_t>(d < 0 ? -std::floor(-d + 0.5) : std::floor(d + 0.5));
}

// v moved toward target by (|target - v| a + 127) >> 8.
int32_t Toward(int32_t v, int32_t target, int32_t a)
{
    const int32_t step = ((target > v ? target - v : v - target) * a + 127) >> 8;
    return target > v ? v + step : v - step;
}

// The tool's blend mode set through its settings block (the fourth 4-byte value), which takes any mode
// by number without the interface's list of mode names.
void SetBlendMode(CFillTool& tool, int32_t mode)
{
    vCMemFile settings;
    ASSERT_EQ(tool.WriteToolSettings(&settings), kResultOK);
    const int32_t length = static_cast<int32_t>(settings.GetSize());
    ASSERT_GE(length, 16);
    std::memcpy(settings.Data() + 12, &mode, 4);
    ASSERT_EQ(settings.Rewind(), kResultOK);
    ASSERT_EQ(tool.ReadToolSettings(&settings, length), kResultOK);
}

struct FillCase {
    int32_t shape;
    int32_t reverse;
    float opacity;
    bool locked;
    int32_t blendMode;
};

// The fill of the whole painting along s -> e (whole pixels) cell by cell, from the formulas: t of the
// shape in double precision, the gradient at (float) t, the colour's bytes, then the cell's thickness,
// colour through the layer blend (over variant 2, the cell's position as y x width + x), metal, sheen
// and wet flag.
std::vector<PaintCell> ReferenceFill(std::vector<PaintCell> cells, int32_t width, const CFillGradient& gradient,
    const FillCase& c, double sx, double sy, double ex, double ey, float metallic)
{
    const double dx = ex - sx, dy = ey - sy, l2 = dx * dx + dy * dy, length = std::sqrt(l2);
    const int32_t metal = RoundHalfAway(254.0f * metallic);
    const int32_t sheen = 150 + ((metal * 105) >> 8);
    LayerBlendPair blend;
    InitLayerBlendPair(&blend);
    SelectLayerBlendProc(&blend, c.blendMode, kLayerOverGamma);
    for (size_t i = 0; i < cells.size(); ++i) {
        PaintCell& cell = cells[i];
        const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(width));
        const int32_t y = static_cast<int32_t>(i / static_cast<size_t>(width));
        if (c.locked && cell.Alpha() == 0)
            continue;
        const double rx = sx - x, ry = sy - y;
        const double u = dx * (x - sx) + dy * (y - sy);
        const double w = dx * ry - dy * rx;
        double t = u / l2;
        if (c.shape == CFillTool::kRadial)
            t = std::sqrt(rx * rx + ry * ry) / length;
        else if (c.shape == CFillTool::kAngle)
            t = std::fmod(
                std::atan2(dx, dy) / (2.0 * std::numbers::pi) + 1.25 + std::atan2(ry, rx) / (2.0 * std::numbers::pi),
                1.0);
        else if (c.shape == CFillTool::kReflected)
            t = std::fabs(u) / l2;
        else if (c.shape == CFillTool::kDiamond)
            t = (std::fabs(w) + std::fabs(u)) / l2;
        float rgba[4];
        gradient.EvaluateAt(rgba, static_cast<float>(t), c.reverse);
        auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(RoundHalfAway(v), 0, 255)); };
        const uint32_t colour = (byte(255.0f * rgba[3] * c.opacity) << 24) | (byte(255.0f * rgba[0]) << 16)
            | (byte(255.0f * rgba[1]) << 8) | byte(255.0f * rgba[2]);
        const int32_t a = static_cast<int32_t>(colour >> 24);
        if (a == 0)
            continue;
        const int32_t before = static_cast<int32_t>(cell.Alpha());
        int32_t thickness = (cell.thickness * (256 - a)) >> 8;
        thickness = std::min(thickness, before * thickness / a);
        cell.thickness = static_cast<uint16_t>(thickness);
        uint32_t out = 0;
        LayerBlendPixel(&blend, &out, &cell.colour, &colour, &GetGammaTables(), static_cast<uint32_t>(y * width + x));
        cell.colour = c.locked ? (cell.colour & 0xFF000000u) | (out & 0xFFFFFFu) : out;
        cell.metal = static_cast<uint8_t>(Toward(cell.metal, metal, a));
        const uint8_t flag = a <= 128 ? (cell.sheen & 1) : 0;
        cell.sheen = static_cast<uint8_t>((Toward(cell.sheen & 0xFE, sheen, a) & 0xFE) | flag);
    }
    return cells;
}

} // namespace

TEST(FillGradient, RowsEqualTheCellByCellFormulasBitForBit)
{
    // A painting wider than one 128-cell tile and of odd size, over cells of every kind, filled along a
    // slanted line: every cell equals the cell-by-cell formulas exactly, on the calling thread and in
    // bands on four workers.
    constexpr int32_t kW = 133, kH = 37;
    const FillCase cases[] = {
        { CFillTool::kLinear, 0, 1.0f, false, kLayerBlendNormal },
        { CFillTool::kLinear, 1, 0.6f, false, kLayerBlendNormal },
        { CFillTool::kRadial, 0, 1.0f, false, kLayerBlendNormal },
        { CFillTool::kAngle, 1, 0.8f, false, kLayerBlendNormal },
        { CFillTool::kReflected, 0, 1.0f, true, kLayerBlendNormal },
        { CFillTool::kDiamond, 0, 0.3f, false, kLayerBlendNormal },
        // Dissolve decides by the cell's position, so the row's positions must be the cells' own.
        { CFillTool::kLinear, 0, 0.7f, false, kLayerBlendDissolveMode },
        { CFillTool::kRadial, 1, 1.0f, true, 7 /* multiply */ },
    };
    RampGradient ramp;
    BandedGradient banded;
    const CFillGradient* gradients[] = { &ramp, &banded };
    for (const CFillGradient* gradient : gradients) {
        for (const FillCase& c : cases) {
            for (const int32_t workers : { 1, 4 }) {
                SCOPED_TRACE("gradient " + std::to_string(gradient == &ramp ? 0 : 1) + " shape "
                    + std::to_string(c.shape) + " mode " + std::to_string(c.blendMode) + " workers "
                    + std::to_string(workers));
                WorkerPoolScope pool(4, workers);
                FillPainting painting(kW, kH);
                painting.backbone.metallic = 0.4f;
                DrawVariedCells(painting);
                if (c.locked)
                    painting.layer.layer.SetLocked(1);
                const std::vector<PaintCell> before = painting.Cells();
                painting.host.gradient = gradient;
                auto tool = GradientTool(c.shape, c.reverse);
                ASSERT_EQ(tool->SetProperty(ResourceIds::kPropBlendOpacity, c.opacity), kResultOK);
                SetBlendMode(*tool, c.blendMode);
                ASSERT_EQ(tool->GetBlendMode(), c.blendMode);
                ASSERT_EQ(painting.Drag(*tool, { 5.4f, 3.0f }, { 120.6f, 30.2f }), kResultOK);
                const std::vector<PaintCell> expected
                    = ReferenceFill(before, kW, *gradient, c, 5, 3, 121, 30, painting.backbone.metallic);
                const std::vector<PaintCell> after = painting.Cells();
                ASSERT_EQ(after.size(), expected.size());
                size_t differing = 0, first = after.size();
                for (size_t i = 0; i < after.size(); ++i) {
                    if (!(after[i] == expected[i])) {
                        ++differing;
                        first = std::min(first, i);
                    }
                }
                EXPECT_EQ(differing, 0u) << "first at " << first % kW << "," << first / kW;
                EXPECT_FALSE(after == before) << "the fill painted something";
            }
        }
    }
}
