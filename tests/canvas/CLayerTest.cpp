// The paint layer's own operations: paper settings, grain copies, cell flags, coverage masks, copies
// between layers, paging through visibility and row compositing.

#include "LayerTestSupport.h"

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/LayerBlendPair.h>

#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <resources/ResourceIds.h>

#include <gtest/gtest.h>

namespace {

using layertest::LayerFixture;
using layertest::PaintCellAt;

// What a layer in mode 0 gives: normal over in the variant that combines the alphas.
uint32_t Over(uint32_t bottom, uint32_t top)
{
    // The expected colours come from the blend routine and gamma tables themselves, so the tests
    // below check which pixels and weights a layer passes on, not the blend arithmetic.
    uint32_t out = 0;
    LayerOverGamma(&out, &bottom, &top, &GetGammaTables());
    return out;
}

TEST(PaintLayer, GrainScaleCurveAndInverse)
{
    // The five points fit 0.5 + 2s² up to the middle and 4s² above it: 0.25 gives 0.5 + 0.125 =
    // 0.625 and 0.75 gives 4 x 0.5625 = 2.25. Both halves meet at s = 0.5 with a scale of 1.
    const struct {
        float s, g;
    } cases[] = { { 0.0f, 0.5f }, { 0.25f, 0.625f }, { 0.5f, 1.0f }, { 0.75f, 2.25f }, { 1.0f, 4.0f } };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(CLayer::GrainScale(c.s), c.g) << c.s;
        // The same pairs are read backwards, so the inverse has to hold on both halves of the
        // curve and at the point where they meet; it is compared with a tolerance, not bit for
        // bit.
        EXPECT_NEAR(CLayer::GrainScaleInverse(c.g), c.s, 1e-6) << c.s;
    }
}

TEST_F(LayerFixture, PaperSettingsGetAndSet)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(8, 8), 0);
    CImage8 grain(4, 4);
    CCanvasPresetInfo in;
    in.fScale = 0.8f;
    in.fDepth = -0.25f;
    in.pGrain = &grain;
    // The settings travel as a pointer packed into the message word, so the struct has to stay
    // alive until OnMessage returns.
    EXPECT_EQ(layer.OnMessage(ResourceIds::kMsgPaperSettings, 0, reinterpret_cast<PXMsgWord>(&in), 0, 1), 0);
    CCanvasPresetInfo out;
    // A second argument of 0 reads the settings out of the layer. The call with 1 at the end of
    // the test takes the other direction and accepts a null pointer without an error.
    EXPECT_EQ(layer.AccessPaperSettings(&out, 0), kResultOK);
    EXPECT_EQ(out.nColour, 0u);
    EXPECT_EQ(out.nOpacity, 0);
    EXPECT_EQ(out.fShine, 0.0f);
    EXPECT_EQ(out.fReflect, 0.0f);
    EXPECT_EQ(out.fScale, 0.8f);
    EXPECT_EQ(out.fDepth, -0.25f);
    EXPECT_EQ(out.pGrain, layer.GetPaperGrain()) << "the layer's own grain, not a copy";
    // Setting the grain copies the image, which is why a local CImage8 can be passed in. Reading
    // it back lends the layer's own pointer, so the reader must not delete it.
    EXPECT_NE(out.pGrain, &grain);
    EXPECT_EQ(layer.AccessPaperSettings(nullptr, 1), kResultOK);
}

TEST_F(LayerFixture, FlagsOnlyOnPaintedCells)
{
    CLayer layer;
    // A width of 200 needs two tiles across, 0 to 127 and 128 to 199. All three cells lie in the
    // first, so tile 1 is still missing when the flags are set.
    ASSERT_EQ(layer.SetSize(200, 10), 0);
    PaintCellAt(layer, 2, 2, PaintCell { 0x80FFFFFFu, 0, 0, 0 });
    PaintCellAt(layer, 3, 2, PaintCell { 0x00000000u, 9, 0, 0 }); // thickness only: painted
    PaintCellAt(layer, 4, 2, PaintCell { 0x00FFFFFFu, 0, 0, 0 }); // colour without alpha: empty
    const int32_t tiles = layer.GetCellMap()->TileCount();
    ASSERT_EQ(layer.MarkPaintedCells(), kResultOK);
    auto cells = layertest::AllCells(layer);
    // Cells come back row by row, so (2, 2) is at 2 * 200 + 2. A cell counts as painted when its
    // alpha or its thickness is not zero; colour bits alone are not enough.
    EXPECT_EQ(cells[2 * 200 + 2].Flag(), 1u);
    EXPECT_EQ(cells[2 * 200 + 3].Flag(), 1u);
    EXPECT_EQ(cells[2 * 200 + 4].Flag(), 0u);
    // TileCount gives the size of the grid, whether or not its tiles exist, so only LoadTile can
    // show that marking left the missing tile missing.
    EXPECT_EQ(layer.GetCellMap()->LoadTile(1), nullptr) << "no tile is made";
    EXPECT_EQ(layer.GetCellMap()->TileCount(), tiles);
    ASSERT_EQ(layer.ClearCellFlags(), kResultOK);
    // AllCells returns a snapshot, so the cells must be read again to see the cleared flags. The
    // colour check shows that clearing touches nothing but the flag.
    cells = layertest::AllCells(layer);
    EXPECT_EQ(cells[2 * 200 + 2].Flag(), 0u);
    EXPECT_EQ(cells[2 * 200 + 2].colour, 0x80FFFFFFu);
}

TEST_F(LayerFixture, CoverageMaskOfOneCell)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(64, 64), 0);
    vCPoint offset { -1, -1 };
    // With no paint there is no box to cover, so the result is null and callers have to test for
    // it before using the mask.
    EXPECT_EQ(layer.MakeCoverageMask(2, &offset), nullptr) << "nothing painted";
    PaintCellAt(layer, 10, 20, PaintCell { 0x9A112233u, 0, 0, 0 });
    // The mask is the paint's bounding box grown by the margin on each side: one cell with margin
    // 2 gives 1 + 2 x 2 = 5 pixels each way. The offset is the layer position of the mask's
    // corner, (10 - 2, 20 - 2) = (8, 18).
    CImage8* mask = layer.MakeCoverageMask(2, &offset);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->Width(), 5);
    EXPECT_EQ(mask->Height(), 5);
    EXPECT_EQ(offset, (vCPoint { 8, 18 }));
    {
        // Only the centre carries the cell's alpha, 0x9A, and the margin stays 0. The inner block
        // ends the navigator before the mask it reads is deleted.
        CImNav8 nav(mask);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 5; ++x)
                EXPECT_EQ(nav.PixelRow(y)[x], x == 2 && y == 2 ? 0x9A : 0) << x << "," << y;
    }
    // The caller owns the returned mask and has to delete it.
    delete mask;
}

TEST_F(LayerFixture, CopyFromTakesEverythingButTheName)
{
    CLayer source;
    ASSERT_EQ(source.SetSize(40, 30), 0);
    // This is the last cell of a 40 x 30 layer, with every field set, so a copy that stops short
    // or drops a field shows up in the comparison.
    PaintCellAt(source, 39, 29, PaintCell { 0xFF010203u, 4, 6, 8 });
    source.SetOpacity(0.25f);
    source.SetBlendMode(7);
    source.SetBumpBlend(2);
    source.SetLocked(1);
    source.SetExtraFlag(1);
    source.SetPaperDepth(0.9f);
    source.SetName(vCString(u"source"));
    CImage8 grain(3, 3);
    source.SetPaperGrain(&grain);

    CLayer target;
    // The target gets a name of its own first; otherwise the last check could not tell a kept name
    // from an empty one.
    target.SetName(vCString(u"target"));
    ASSERT_EQ(target.CopyFrom(&source), kResultOK);
    EXPECT_EQ(target.GetWidth(), 40);
    EXPECT_EQ(layertest::AllCells(target), layertest::AllCells(source));
    EXPECT_EQ(target.GetOpacity(), 0.25f);
    EXPECT_EQ(target.GetBlendMode(), 7);
    EXPECT_EQ(target.GetBumpBlend(), 2);
    // CopyFrom takes the lock along, whereas CopyInto, tested next, leaves the paint lock behind.
    EXPECT_EQ(target.IsLocked(), 1);
    EXPECT_EQ(target.GetExtraFlag(), 1);
    EXPECT_EQ(target.GetPaperDepth(), 0.9f);
    ASSERT_NE(target.GetPaperGrain(), nullptr);
    // Each layer ends up with a separate grain image, so changing or freeing one cannot affect the
    // other.
    EXPECT_NE(target.GetPaperGrain(), source.GetPaperGrain());
    EXPECT_TRUE(target.GetName() == vCString(u"target"));

    // A text layer is refused on either side of the copy, as the source as well as the target.
    CLayer text;
    text.SetType(kLayerTypeText);
    EXPECT_EQ(target.CopyFrom(&text), kResultBadArgument);
    EXPECT_EQ(text.CopyFrom(&source), kResultBadArgument);
}

TEST_F(LayerFixture, CopyIntoMovesTheGrain)
{
    CLayer source;
    ASSERT_EQ(source.SetSize(20, 20), 0);
    PaintCellAt(source, 5, 5, PaintCell { 0xFF00FF00u, 0, 0, 0 });
    CImage8 grain(3, 3);
    source.SetPaperGrain(&grain);
    source.SetVisible(0);
    source.SetPaintLocked(1);
    // The flag is static and so shared by all layers. It is raised here so that the 0 read after
    // the copy shows that it was cleared on the way.
    CLayer::SetPreviewRefresh(1);
    CLayer target;
    ASSERT_EQ(source.CopyInto(&target), kResultOK);
    // The grain changes hands instead of being duplicated: the source is left without one, so code
    // that goes on using the source must not expect its grain to be there.
    EXPECT_EQ(source.GetPaperGrain(), nullptr);
    EXPECT_NE(target.GetPaperGrain(), nullptr);
    EXPECT_EQ(target.IsVisible(), 0);
    EXPECT_EQ(target.IsPaintLocked(), 0) << "locks are not copied";
    EXPECT_EQ(CLayer::GetPreviewRefresh(), 0);
    // Hiding the source paged its cells out; showing it brings them back before the two layers are
    // compared.
    source.SetVisible(1);
    EXPECT_EQ(layertest::AllCells(target), layertest::AllCells(source));
}

TEST_F(LayerFixture, VisibilityPagesTheCells)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(16, 16), 0);
    PaintCellAt(layer, 1, 1, PaintCell { 0xFF0000FFu, 0, 0, 0 });
    EXPECT_EQ(layer.IsPagedIn(), 1);
    layer.SetVisible(0);
    EXPECT_EQ(layer.IsPagedIn(), 0);
    // The same state is applied twice. The first time the layer is already paged out; the second
    // time, after SetVisible(1) has paged it in, it pages the cells out again. Paging therefore
    // follows the latest call, and the order of these lines matters.
    LayerGroupState hiddenGroup { 0, 0, 1, 4, 1.0f, 1, 0 };
    layer.SetGroupState(&hiddenGroup);
    layer.SetVisible(1);
    EXPECT_EQ(layer.IsPagedIn(), 1) << "SetVisible(1) pages in even inside a hidden group";
    layer.SetGroupState(&hiddenGroup);
    EXPECT_EQ(layer.IsPagedIn(), 0);
    LayerGroupState shown { 0, 0, 0, -1, 1.0f, 1, 1 };
    layer.SetGroupState(&shown);
    EXPECT_EQ(layer.IsPagedIn(), 1);
    // Index 17 is cell (1, 1) in a layer 16 wide. Its colour has survived being paged out and in
    // twice.
    EXPECT_EQ(layertest::AllCells(layer)[17].colour, 0xFF0000FFu);
}

TEST_F(LayerFixture, CompositeOntoWeighsTheCellsByOpacity)
{
    CLayer layer;
    // A width of 300 spans three tiles. Paint in columns 1, 2 and 260 leaves the middle one,
    // columns 128 to 255, missing, so the walk has to step over a gap and still land on the right
    // column.
    ASSERT_EQ(layer.SetSize(300, 4), 0);
    PaintCellAt(layer, 1, 2, PaintCell { 0xFFC08040u, 0, 0, 0 });
    PaintCellAt(layer, 2, 2, PaintCell { 0x01FFFFFFu, 0, 0, 0 });
    PaintCellAt(layer, 260, 2, PaintCell { 0xFF000000u, 0, 0, 0 });
    layer.SetOpacity(0.5f);
    uint32_t row[300];
    for (uint32_t& p : row)
        p = 0xFF808080u;
    layer.CompositeOnto(0, 0, 300, 2, row, 1.0f);
    EXPECT_EQ(row[1], Over(0xFF808080u, 0x7FC08040u)) << "(255 x 128) >> 8 = 127";
    EXPECT_EQ(row[2], 0xFF808080u) << "alpha (1 x 128) >> 8 = 0 is skipped";
    EXPECT_EQ(row[260], Over(0xFF808080u, 0x7F000000u)) << "past a missing tile";
    EXPECT_EQ(row[0], 0xFF808080u);

    // Word 0 is column x0; columns past the width are left alone.
    uint32_t part[4] = { 1, 2, 3, 4 };
    layer.SetOpacity(1.0f);
    // The row buffer starts at column 259, so the painted column 260 falls on word 260 - 259 = 1.
    // At full weight its opaque black replaces the 2, while the words under empty cells keep their
    // values.
    layer.CompositeOnto(0, 259, 263, 2, part, 1.0f);
    EXPECT_EQ(part[1], 0xFF000000u);
    EXPECT_EQ(part[0], 1u);
    EXPECT_EQ(part[3], 4u);

    const struct {
        const char* why;
        float opacity;
        float multiplier;
        int32_t visible;
        float effectiveOpacity;
        int32_t y;
    } nothing[] = {
        { "zero opacity", 0.0f, 1.0f, 1, 1.0f, 2 },
        { "zero multiplier", 1.0f, 0.0f, 1, 1.0f, 2 },
        { "hidden", 1.0f, 1.0f, 0, 1.0f, 2 },
        { "group opacity 0", 1.0f, 1.0f, 1, 0.0f, 2 },
        { "row below", 1.0f, 1.0f, 1, 1.0f, 8 },
        { "row above", 1.0f, 1.0f, 1, 1.0f, -1 },
    };
    // Each case changes one value of a setup that would otherwise draw, so a failure points to a
    // single cause. Column 1 is opaque white in every row and the buffer starts at 0, so any
    // drawing at all would show.
    for (const auto& c : nothing) {
        CLayer l;
        ASSERT_EQ(l.SetSize(8, 8), 0);
        for (int32_t y = 0; y < 8; ++y)
            PaintCellAt(l, 1, y, PaintCell { 0xFFFFFFFFu, 0, 0, 0 });
        l.SetOpacity(c.opacity);
        // Hiding comes after painting because it pages the cells out.
        l.SetVisible(c.visible);
        LayerGroupState state { 0, 0, 0, -1, c.effectiveOpacity, 1, 1 };
        l.SetGroupState(&state);
        uint32_t r[8] = {};
        l.CompositeOnto(0, 0, 8, c.y, r, c.multiplier);
        EXPECT_EQ(r[1], 0u) << c.why;
    }
}

} // namespace

namespace {

// A paint layer composites its cells in every blend mode exactly as one blend call per pixel with the
// layer's weight folded into the cell's alpha and the pixel's own dissolve position; the modes that draw
// like others (23, 24, 25 like 8, 17, 7; 26 like 0) give the same rows.
TEST_F(LayerFixture, CompositeOntoInEveryMode)
{
    const uint32_t bottoms[] = { 0xFF000000u, 0xFFFFFFFFu, 0xFF80C040u, 0x80402010u, 0x00000000u, 0xFF123456u };
    const uint32_t tops[] = { 0xFFFF0000u, 0x80FFFFFFu, 0xFF7F7F7Fu, 0x40102030u, 0xFFC0C0C0u, 0x01FFFFFFu };
    // One row covers all 36 pairs: column x has top x / 6 over bottom x % 6, so column 8 puts top
    // 1 over bottom 2.
    constexpr int32_t kWidth = 6 * 6;
    // Index and row are both non-zero so that each contributes to the dissolve position; with 0 a
    // missing term would go unnoticed.
    constexpr int32_t kIndex = 3;
    constexpr int32_t kRow = 1;
    CLayer layer;
    ASSERT_EQ(layer.SetSize(kWidth, 2), 0);
    for (int32_t t = 0; t < 6; ++t)
        for (int32_t b = 0; b < 6; ++b)
            PaintCellAt(layer, t * 6 + b, kRow, PaintCell { tops[t], 0, 0, 0 });
    layer.SetOpacity(0.75f);
    const uint32_t a = 192; // round(0.75 x 256)
    std::vector<std::vector<uint32_t>> rows(28);
    for (int32_t mode = 0; mode <= 27; ++mode) {
        layer.SetBlendMode(mode);
        std::vector<uint32_t> row(kWidth);
        for (int32_t x = 0; x < kWidth; ++x)
            row[static_cast<size_t>(x)] = bottoms[x % 6];
        layer.CompositeOnto(kIndex, 0, kWidth, kRow, row.data(), 1.0f);
        LayerBlendPair pair;
        InitLayerBlendPair(&pair);
        SelectLayerBlendProc(&pair, mode, kLayerOverGamma);
        for (int32_t x = 0; x < kWidth; ++x) {
            uint32_t p = tops[x / 6];
            // The weight multiplies alpha and the upper colour bytes together, so colour can carry
            // into the alpha. For 0x01FFFFFF, 0x01FFFF x 192 = 25165632 is above 2^24 and the
            // pixel draws with alpha 1, although (1 x 192) >> 8 alone would be 0.
            uint32_t q = a * (p >> 8);
            uint32_t expected = bottoms[x % 6];
            // Below 2^24 the weighted alpha is 0, and the pixel keeps its bottom colour in every
            // mode.
            if (q >= (1u << 24)) {
                uint32_t source = ((q >> 24) << 24) | (p & 0xFFFFFFu);
                // The last argument is the pixel's dissolve position: row start, a multiple of the
                // layer index, and column. It is summed in unsigned arithmetic, so it wraps around
                // instead of overflowing.
                LayerBlendPixel(&pair, &expected, &expected, &source, &GetGammaTables(),
                    static_cast<uint32_t>(kWidth * kRow) + kIndex * 0x9E3779B9u + static_cast<uint32_t>(x));
            }
            EXPECT_EQ(row[static_cast<size_t>(x)], expected) << "mode " << mode << " column " << x;
        }
        rows[static_cast<size_t>(mode)] = row;
    }
    EXPECT_EQ(rows[23], rows[8]);
    EXPECT_EQ(rows[24], rows[17]);
    EXPECT_EQ(rows[25], rows[7]);
    EXPECT_EQ(rows[26], rows[0]);
    EXPECT_NE(rows[7], rows[0]) << "the modes are really selected";
}

} // namespace

namespace {

TEST_F(LayerFixture, ImprintPaperGrain)
{
    const PaintCell opaque { 0xFE808080u, 10, 0x11, 7 };
    // A layer with one missing tile changes nothing.
    {
        CLayer layer;
        // Columns 128 to 139 belong to a second tile that is never painted. The call still returns
        // kResultOK, so the result code does not tell whether anything was imprinted.
        ASSERT_EQ(layer.SetSize(140, 8), 0);
        for (int32_t x = 0; x < 128; ++x)
            for (int32_t y = 0; y < 8; ++y)
                PaintCellAt(layer, x, y, opaque);
        const auto before = layertest::AllCells(layer);
        EXPECT_EQ(layer.ImprintPaperGrain(500), kResultOK);
        EXPECT_EQ(layertest::AllCells(layer), before);
    }
    // Without a grain every thickness rises to the base.
    CLayer layer;
    ASSERT_EQ(layer.SetSize(8, 8), 0);
    for (int32_t x = 0; x < 8; ++x)
        for (int32_t y = 0; y < 8; ++y)
            PaintCellAt(layer, x, y, opaque);
    EXPECT_EQ(layer.ImprintPaperGrain(500), kResultOK);
    // The imprint overwrites sheen and metal as well: 0x11 and 7 are replaced by the same values
    // in every cell.
    for (const PaintCell& cell : layertest::AllCells(layer)) {
        EXPECT_EQ(cell.thickness, 500);
        EXPECT_EQ(cell.sheen, 251);
        EXPECT_EQ(cell.metal, 0);
    }
    // A flat grain of value v at depth 0.5 (D = 256): t = b + ((255 D) >> 8) - ((v D) >> 8) when 255 is
    // the largest value; a uniform grain gives b itself.
    CImage8 grain(4, 4);
    {
        // One peak of 255 in the corner and 55 elsewhere make it visible where each grain pixel
        // lands.
        CImNav8 nav(&grain);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                nav.PixelRow(y)[x] = x == 0 && y == 0 ? 255 : 55;
    }
    CLayer grained;
    ASSERT_EQ(grained.SetSize(8, 8), 0);
    for (int32_t x = 0; x < 8; ++x)
        for (int32_t y = 0; y < 8; ++y)
            PaintCellAt(grained, x, y, opaque);
    grained.SetPaperGrain(&grain);
    grained.SetPaperScale(0.5f); // one grain pixel per cell
    EXPECT_EQ(grained.ImprintPaperGrain(100), kResultOK);
    const auto cells = layertest::AllCells(grained);
    // Origin (4 - 8) / 2 = -2: cell (2, 2) samples grain (0, 0), the peak: t = 100 + 255 - 255.
    EXPECT_EQ(cells[2 * 8 + 2].thickness, 100);
    // Cell (0, 0) lies 2 past the origin and samples grain (2, 2), which is 55, so t = 100 + 255 -
    // 55 = 300. The depth is never set here, so these numbers rest on the layer's default.
    EXPECT_EQ(cells[0].thickness, 100 + 255 - 55);
    // A paint-locked layer ignores the imprint but reports kResultOK; the base of 9000 would have
    // changed every cell.
    grained.SetPaintLocked(1);
    EXPECT_EQ(grained.ImprintPaperGrain(9000), kResultOK);
    EXPECT_EQ(layertest::AllCells(grained), cells);
}

// An inverted grain (negative depth) imprints the grain counted from the other side: the same cells as
// the grain image inverted (255 - v) at the positive depth (one grain pixel per cell, wrapping around).
TEST_F(LayerFixture, InvertedGrainImprintsTheGrainFromTheOtherSide)
{
    const PaintCell opaque { 0xFF408020u, 40, 0x20, 3 };
    // The layer is 9 x 7, not a multiple of 5 x 3, so the grain repeats and is cut off part-way
    // through a tile.
    CImage8 grain(5, 3), inverse(5, 3);
    {
        CImNav8 g(&grain), i(&inverse);
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                const uint8_t v = static_cast<uint8_t>((x * 53 + y * 97 + 11) % 256);
                g.PixelRow(y)[x] = v;
                i.PixelRow(y)[x] = static_cast<uint8_t>(255 - v);
            }
        }
    }
    // Each run builds a fresh layer, so no imprint starts from cells that an earlier one has
    // changed. Only the image and the depth differ between runs.
    auto imprint = [&](CImage8* image, float depth) {
        CLayer layer;
        EXPECT_EQ(layer.SetSize(9, 7), 0);
        for (int32_t x = 0; x < 9; ++x)
            for (int32_t y = 0; y < 7; ++y)
                PaintCellAt(layer, x, y, opaque);
        layer.SetPaperGrain(image);
        layer.SetPaperScale(0.5f);
        // A shifted origin checks that turning the grain over leaves its position alone.
        layer.SetPaperOffset(1.0f, -2.0f);
        layer.SetPaperDepth(depth);
        EXPECT_EQ(layer.ImprintPaperGrain(200), kResultOK);
        return layertest::AllCells(layer);
    };
    const auto inverted = imprint(&grain, -0.7f);
    EXPECT_EQ(inverted, imprint(&inverse, 0.7f));
    EXPECT_NE(inverted, imprint(&grain, 0.7f)) << "the grain is turned, not ignored";
    // Two imprints that were both flat at the base of 200 would also be equal, so at least one
    // cell has to stand above it.
    bool raised = false;
    for (const PaintCell& cell : inverted)
        raised = raised || cell.thickness > 200;
    EXPECT_TRUE(raised) << "an inverted grain is imprinted";
}

} // namespace
