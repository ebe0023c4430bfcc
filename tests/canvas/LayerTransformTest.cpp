// Cells that follow the painting and the user: the resize (shifted or stretched), the quarter turn, the
// layer transform in its translation, general and quadrilateral forms, the paper grain after a resize,
// and the interactive transform's start, previews and commit through the overlay startHost.

#include "LayerTestSupport.h"

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CanvasHosts.h>
#include <canvas/LayerGeometry.h>
#include <canvas/LayerTransformHost.h>

#include <tests/canvas/LayerTransformTestSupport.h>
#include <tests/support/ManualClock.h>

#include <gtest/gtest.h>

#include <cmath>
#include <foundation/ResultCode.h>
#include <memory>
#include <resources/ResourceIds.h>
#include <string>
#include <vector>

namespace {

using layertest::AllCells;
using layertest::LayerFixture;
using layertest::MessageLog;
using layertest::PaintCellAt;
using transformtest::FakeHost;

PaintCell CellAt(CPaintCellMap& map, int32_t x, int32_t y)
{
    CPaintCellNav nav(&map, nullptr);
    const PaintCell* cell = nav.SeekCell(x, y);
    return cell ? *cell : PaintCell {};
}

void Put(CPaintCellMap& map, int32_t x, int32_t y, const PaintCell& cell)
{
    CPaintCellNav nav(&map, nullptr);
    nav.WriteCellAt(x, y, &cell);
}

// A distinct opaque cell per position, with thickness, sheen and metal of its own.
PaintCell Marked(int32_t x, int32_t y)
{
    return PaintCell { 0xFF000000u | static_cast<uint32_t>(x * 7 % 256) << 16
            | static_cast<uint32_t>(y * 11 % 256) << 8,
        static_cast<uint16_t>(x + 100 * y), static_cast<uint8_t>((x * 2) & 0xFE), static_cast<uint8_t>(y) };
}

void FillMarked(CPaintCellMap& map)
{
    for (int32_t y = 0; y < map.Height(); ++y)
        for (int32_t x = 0; x < map.Width(); ++x)
            Put(map, x, y, Marked(x, y));
}

// Every cell of the map the same.
void FillWith(CPaintCellMap& map, const PaintCell& cell)
{
    for (int32_t y = 0; y < map.Height(); ++y)
        for (int32_t x = 0; x < map.Width(); ++x)
            Put(map, x, y, cell);
}

PaintingResizeRecord ResizeTo(
    int32_t w, int32_t h, int32_t stretch = 0, int32_t ox = 0, int32_t oy = 0, int32_t type = 0)
{
    PaintingResizeRecord r;
    r.nWidth = w;
    r.nHeight = h;
    r.nStretch = stretch;
    r.nOffsetX = ox;
    r.nOffsetY = oy;
    r.nStretchType = type;
    return r;
}

using CellGeometry = LayerFixture;

TEST_F(CellGeometry, ResizeWithoutStretchShiftsAndClips)
{
    struct Case {
        const char* what;
        int32_t w, h, ox, oy;
    };
    const Case cases[] = {
        { "grow in place", 12, 9, 0, 0 },
        { "grow and move", 16, 12, 10, 5 },
        { "shrink and move up-left", 6, 4, -3, -2 },
        { "moved out of sight", 9, 6, 20, 0 },
    };
    for (const Case& c : cases) {
        CPaintCellMap map;
        ASSERT_EQ(map.SetSize(8, 6), 0);
        FillMarked(map);
        ASSERT_EQ(map.Resize(ResizeTo(c.w, c.h, 0, c.ox, c.oy)), 0) << c.what;
        ASSERT_EQ(map.Width(), c.w);
        ASSERT_EQ(map.Height(), c.h);
        for (int32_t y = 0; y < c.h; ++y) {
            for (int32_t x = 0; x < c.w; ++x) {
                const int32_t sx = x - c.ox, sy = y - c.oy;
                const PaintCell expected = sx >= 0 && sy >= 0 && sx < 8 && sy < 6 ? Marked(sx, sy) : PaintCell {};
                ASSERT_EQ(CellAt(map, x, y), expected) << c.what << " at " << x << "," << y;
            }
        }
    }
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(8, 6), 0);
    FillMarked(map);
    EXPECT_EQ(map.Resize(ResizeTo(-1, 6)), kResultBadArgument);
    EXPECT_EQ(map.Width(), 8) << "a refused resize changes nothing";
    // A map that was never sized takes the new size; turning it swaps the sides.
    CPaintCellMap fresh;
    EXPECT_EQ(fresh.Resize(ResizeTo(7, 3)), kResultOK);
    EXPECT_EQ(fresh.Width(), 7);
    CPaintCellMap unsized;
    EXPECT_EQ(unsized.Rotate90(1), kResultOK);
    EXPECT_EQ(unsized.Transform(LayerTransformRecord {}, 5, 4, nullptr), kResultOK);
    EXPECT_EQ(unsized.Height(), 4);
    // The same size is no resize: an offset alone moves nothing.
    EXPECT_EQ(map.Resize(ResizeTo(8, 6, 0, 3, 3)), kResultOK);
    EXPECT_EQ(CellAt(map, 1, 1), Marked(1, 1));
}

TEST_F(CellGeometry, StretchBoxAveragesOrSamples)
{
    // Half the size: each cell averages a 2 x 2 block. Alpha 255 and 51 average to 153; the colour is
    // alpha-weighted: red (255 x 255 + 0 x 51) / 306 = 212; thickness (10 + 30 + 50 + 70) / 4 = 40; sheen
    // (4 + 8 + 12 + 16) / 4 = 10; flags 2 of 4 is no majority; metal (1 + 2 + 3 + 6) / 4 = 3.
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(4, 2), 0);
    Put(map, 0, 0, PaintCell { 0xFFFF0000, 10, 4 | 1, 1 });
    Put(map, 1, 0, PaintCell { 0x330000FF, 30, 8, 2 });
    Put(map, 0, 1, PaintCell { 0xFFFF0000, 50, 12 | 1, 3 });
    Put(map, 1, 1, PaintCell { 0x330000FF, 70, 16, 6 });
    ASSERT_EQ(map.Resize(ResizeTo(2, 1, 1)), kResultOK);
    EXPECT_EQ(CellAt(map, 0, 0), (PaintCell { 0x99D4002A, 40, 10, 3 }));
    EXPECT_EQ(CellAt(map, 1, 0), PaintCell {}) << "an empty block stays empty";

    // Smaller by less than two samples bilinearly: smoothstep fractions unless the stretch type is linear.
    auto shrink = [](int32_t to, int32_t type) {
        CPaintCellMap m;
        EXPECT_EQ(m.SetSize(12, 1), 0);
        for (int32_t x = 0; x < 12; ++x)
            Put(m, x, 0, PaintCell { 0xFF000000u | static_cast<uint32_t>(x * 20) << 16, 0, 0, 0 });
        EXPECT_EQ(m.Resize(ResizeTo(to, 1, 1, 0, 0, type)), kResultOK);
        std::vector<uint32_t> reds;
        for (int32_t x = 0; x < to; ++x)
            reds.push_back((CellAt(m, x, 0).colour >> 16) & 255);
        return reds;
    };
    // Step 1.5: column c samples 0.5 + 1.5 c, whole cells or halves, the same in both.
    EXPECT_EQ(shrink(8, 1), shrink(8, 0));
    EXPECT_EQ(shrink(8, 1)[0], 10u);
    EXPECT_EQ(shrink(8, 1)[1], 40u);
    // Step 4/3: column 0 samples at 1/3 (21845 in 16.16): linear fraction 85 moves 0 toward 20 by 7,
    // smoothstep 66 by 5.
    EXPECT_EQ(shrink(9, 1)[0], 7u);
    EXPECT_EQ(shrink(9, 0)[0], 5u);
}

TEST_F(CellGeometry, QuarterTurns)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(300, 200), 0);
    Put(map, 0, 0, Marked(1, 2));
    Put(map, 299, 199, Marked(3, 4));
    Put(map, 130, 5, Marked(5, 6));
    ASSERT_EQ(map.Rotate90(1), kResultOK);
    EXPECT_EQ(map.Width(), 200);
    EXPECT_EQ(map.Height(), 300);
    EXPECT_EQ(CellAt(map, 199, 0), Marked(1, 2)) << "(x, y) -> (H - 1 - y, x)";
    EXPECT_EQ(CellAt(map, 0, 299), Marked(3, 4));
    EXPECT_EQ(CellAt(map, 194, 130), Marked(5, 6));
    ASSERT_EQ(map.Rotate90(0), kResultOK);
    EXPECT_EQ(CellAt(map, 0, 0), Marked(1, 2)) << "counter-clockwise undoes clockwise";

    // Four clockwise turns give back the same cells; a paged-out map turns and stays paged out.
    CPaintCellMap small;
    ASSERT_EQ(small.SetSize(5, 3), 0);
    FillMarked(small);
    ASSERT_EQ(small.PageOut(), kResultOK);
    for (int32_t k = 0; k < 4; ++k)
        ASSERT_EQ(small.Rotate90(1), kResultOK);
    EXPECT_TRUE(small.IsPagedOut());
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(CellAt(small, x, y), Marked(x, y));
}

// A backbone that answers the snapping question.
class SnapAnswer : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t) override
    {
        if (id == ResourceIds::kMsgSnapTranslation && data)
            *reinterpret_cast<int32_t*>(data) = snap;
        return 0;
    }
    int32_t snap { 1 };
};

TEST_F(CellGeometry, TranslationMixesOrSnaps)
{
    SnapAnswer backbone;
    SetBackboneTarget(&backbone);
    auto translate = [](float ox, float oy) {
        CPaintCellMap map;
        EXPECT_EQ(map.SetSize(4, 1), 0);
        for (int32_t x = 0; x < 4; ++x)
            Put(map, x, 0, PaintCell { 0xFF000000u | static_cast<uint32_t>(x * 40) << 16, 0, 0, 0 });
        LayerTransformRecord record;
        record.fOffsetX = ox;
        record.fOffsetY = oy;
        EXPECT_EQ(map.Transform(record, 4, 1, nullptr), kResultOK);
        std::vector<uint32_t> cells;
        for (int32_t x = 0; x < 4; ++x)
            cells.push_back(CellAt(map, x, 0).colour);
        return cells;
    };
    backbone.snap = 0;
    // Half a cell to the right: each cell is the equal mix of its left neighbour and itself; the first
    // mixes with nothing (alpha halves).
    std::vector<uint32_t> half = translate(0.5f, 0.0f);
    EXPECT_EQ(half[1], 0xFF140000u);
    EXPECT_EQ(half[2], 0xFF3C0000u);
    EXPECT_EQ(half[0] >> 24, 0x80u);
    // Snapping rounds the source position to whole cells.
    backbone.snap = 1;
    EXPECT_EQ(translate(1.0f, 0.0f), (std::vector<uint32_t> { 0, 0xFF000000, 0xFF280000, 0xFF500000 }));
    EXPECT_EQ(translate(-0.5f, 0.0f), (std::vector<uint32_t> { 0xFF280000, 0xFF500000, 0xFF780000, 0 }));
    SetBackboneTarget(nullptr);
}

TEST_F(CellGeometry, GeneralTransformTurnsFlipsAndShrinks)
{
    struct Case {
        const char* what;
        float rotation, sx, sy;
        int32_t flipX, flipY;
        int32_t (*mapX)(int32_t, int32_t);
        int32_t (*mapY)(int32_t, int32_t);
    };
    const Case cases[] = {
        { "half turn", 0.5f, 1, 1, 0, 0, [](int32_t x, int32_t) { return 3 - x; },
            [](int32_t, int32_t y) { return 3 - y; } },
        { "flip x", 0.0f, 1, 1, 1, 0, [](int32_t x, int32_t) { return 3 - x; }, [](int32_t, int32_t y) { return y; } },
        { "quarter turn", 0.25f, 1, 1, 0, 0, [](int32_t, int32_t y) { return y; },
            [](int32_t x, int32_t) { return 3 - x; } },
    };
    for (const Case& c : cases) {
        CPaintCellMap map;
        ASSERT_EQ(map.SetSize(4, 4), 0);
        FillMarked(map);
        LayerTransformRecord record;
        record.fRotation = c.rotation;
        record.fScaleX = c.sx;
        record.fScaleY = c.sy;
        record.nFlipX = c.flipX;
        record.nFlipY = c.flipY;
        ASSERT_EQ(map.Transform(record, 4, 4, nullptr), kResultOK);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(CellAt(map, x, y), Marked(c.mapX(x, y), c.mapY(x, y))) << c.what << " at " << x << "," << y;
    }

    // Half the scale: steps of two cells average two by two samples, and the painted area halves.
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(8, 8), 0);
    FillWith(map, PaintCell { 0xFFFFFFFF, 100, 0, 0 });
    LayerTransformRecord record;
    record.fScaleX = 0.5f;
    record.fScaleY = 0.5f;
    ASSERT_EQ(map.Transform(record, 8, 8, nullptr), kResultOK);
    vCRect bounds;
    map.GetPaintBounds(&bounds, nullptr);
    EXPECT_EQ(bounds.left, 2);
    EXPECT_EQ(bounds.right, 6);
    EXPECT_EQ(CellAt(map, 3, 3), (PaintCell { 0xFFFFFFFF, 100, 0, 0 }));
}

TEST_F(CellGeometry, QuadrilateralLeavesTheUncoveredAreaEmpty)
{
    for (int32_t mode : { LayerTransformRecord::kModeBilinearQuad, LayerTransformRecord::kModePerspectiveQuad }) {
        CPaintCellMap map;
        ASSERT_EQ(map.SetSize(8, 8), 0);
        FillWith(map, PaintCell { 0xFF00FF00, 7, 0, 0 });
        LayerTransformRecord record;
        record.nMode = mode;
        // The whole layer squeezed into the left half.
        record.aQuad[0] = { 0, 0 };
        record.aQuad[1] = { 4, 0 };
        record.aQuad[2] = { 4, 8 };
        record.aQuad[3] = { 0, 8 };
        record.aSource[2] = 8;
        record.aSource[3] = 8;
        ASSERT_EQ(map.Transform(record, 8, 8, nullptr), kResultOK);
        // Inside the quad every footprint lies in the source (the last column and row of the quad reach
        // the source's far edge and are left out); beyond it nothing is.
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                const PaintCell cell = CellAt(map, x, y);
                if (x < 3 && y < 7) {
                    EXPECT_EQ(cell, (PaintCell { 0xFF00FF00, 7, 0, 0 })) << mode << " at " << x << "," << y;
                } else if (x >= 4) {
                    EXPECT_TRUE(cell.IsEmpty()) << mode << " at " << x << "," << y;
                }
            }
        }
    }
}

using LayerGeometryOps = LayerFixture;

TEST_F(LayerGeometryOps, ResizeTurnAndPaper)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(10, 6), 0);
    PaintCellAt(layer, 2, 1, Marked(1, 1));
    ASSERT_EQ(layer.Resize(ResizeTo(20, 12, 0, 3, 4)), kResultOK);
    EXPECT_EQ(layer.GetSize(), (vCPoint { 20, 12 }));
    EXPECT_EQ(AllCells(layer)[5 * 20 + 5], Marked(1, 1));
    EXPECT_EQ(layer.Resize(ResizeTo(-3, 12)), kResultBadArgument);

    ASSERT_EQ(layer.Rotate90(1), kResultOK);
    EXPECT_EQ(layer.GetSize(), (vCPoint { 12, 20 }));
    EXPECT_EQ(layer.GetDirtyRect().right, 12);
    EXPECT_EQ(layer.GetDirtyRect().bottom, 20);

    struct Case {
        const char* what;
        PaintingResizeRecord record;
        vCPoint oldSize;
        float scale;
        vCRPoint offset;
        float expectedScale;
        vCRPoint expectedOffset;
    };
    const Case cases[] = {
        { "grow by 100 around the painting", ResizeTo(900, 600), { 800, 600 }, 0.5f, { 0, 0 }, 0.5f, { -50, 0 } },
        { "grow, painting placed at (10, 20)", ResizeTo(900, 700, 0, 10, 20), { 800, 600 }, 0.5f, { 1, 1 }, 0.5f,
            { -39, -29 } },
        // g(0.5) = 1 doubled is 2, and g(s) = 2 at s = sqrt(0.5).
        { "scaled to twice the size", ResizeTo(1600, 1200, 1), { 800, 600 }, 0.5f, { 0, 0 }, std::sqrt(0.5f),
            { -400, -300 } },
        // A quarter of g(0.5) is 0.25, held at the floor 0.5, which is g(0).
        { "scaled to a quarter", ResizeTo(200, 150, 1), { 800, 600 }, 0.5f, { 0, 0 }, 0.0f, { 300, 225 } },
    };
    for (const Case& c : cases) {
        CLayer paper;
        paper.SetPaperScale(c.scale);
        paper.SetPaperOffset(c.offset.x, c.offset.y);
        paper.AdjustPaperForResize(c.record, c.oldSize);
        EXPECT_FLOAT_EQ(paper.GetPaperScale(), c.expectedScale) << c.what;
        EXPECT_FLOAT_EQ(paper.GetPaperOffset().x, c.expectedOffset.x) << c.what;
        EXPECT_FLOAT_EQ(paper.GetPaperOffset().y, c.expectedOffset.y) << c.what;
    }
}

// Records the backbone's messages and answers the distortion question.
class Backbone : public MessageLog {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        if (id == ResourceIds::kMsgLayerTransformMode && data)
            *reinterpret_cast<int32_t*>(data) = distort;
        if (id == ResourceIds::kMsgCurrentTool && data)
            *reinterpret_cast<CToolBase**>(data) = tool;
        if (id == ResourceIds::kMsgLayerEndTransform)
            endData.push_back(data);
        const int32_t logged = MessageLog::OnMessage(id, sender, data, extra, set);
        // As the backbone, the end of a transform goes on to the canvas.
        if (id == ResourceIds::kMsgLayerEndTransform && route)
            return route->OnMessage(id, sender, data, extra, set);
        return logged;
    }
    int32_t distort { 0 };
    std::vector<PXMsgWord> endData;
    vCCmdTarget* route { nullptr };
    CToolBase* tool { nullptr };
};

class InteractiveTransform : public LayerFixture {
protected:
    void SetUp() override
    {
        LayerFixture::SetUp();
        SetBackboneTarget(&m_backbone);
    }
    void TearDown() override
    {
        SetBackboneTarget(nullptr);
        LayerFixture::TearDown();
    }
    Backbone m_backbone;
    FakeHost m_host;
};

// Given no transform host (a canvas whose host has no overlay, as in the program today) a transform
// cannot start: the start refuses (10) and changes no cell, and no layer kind claims success. The cell
// transform itself needs no overlay (undo and recordings replay it).
TEST_F(LayerFixture, WithoutTheOverlayATransformRefusesAndChangesNothing)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(4, 4), 0);
    PaintCellAt(layer, 1, 1, Marked(2, 2));
    const auto before = AllCells(layer);
    LayerTransformRecord record;
    record.fRotation = 0.25f;
    EXPECT_EQ(layer.Transform(nullptr), kResultBadFormat);
    EXPECT_EQ(layer.HitTestPoint({ 1, 1 }, nullptr), kResultBadFormat) << "a press on paint starts the transform";
    EXPECT_EQ(AllCells(layer), before);
    CLayerBase base;
    EXPECT_EQ(base.Transform(nullptr), kResultBadFormat);
}

TEST_F(InteractiveTransform, HitTestAndStart)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(100, 80), 0);
    EXPECT_EQ(layer.HitTestPoint({ 10, 10 }, &m_host), 2) << "a transparent cell";
    EXPECT_EQ(layer.HitTestPoint({ -1, 10 }, &m_host), 2);
    EXPECT_EQ(layer.Transform(&m_host), kResultOK);
    EXPECT_EQ(m_host.starts, 0) << "nothing painted: nothing to transform";

    PaintCellAt(layer, 10, 10, Marked(1, 1));
    PaintCellAt(layer, 20, 30, Marked(1, 1));
    layer.SetPositionLocked(1);
    layer.HitTestPoint({ 10.2f, 9.8f }, &m_host);
    EXPECT_EQ(m_ui.Count(ResourceIds::kMsgLayerLockedNotice), 1);
    EXPECT_EQ(m_host.starts, 0);
    layer.SetPositionLocked(0);

    m_host.state.ptScale = { 2.0f, 0.5f };
    m_backbone.distort = 1;
    EXPECT_EQ(layer.HitTestPoint({ 10, 10 }, &m_host), 0);
    ASSERT_EQ(m_host.starts, 1);
    EXPECT_EQ(m_host.started.nFlags, 103u);
    EXPECT_EQ(m_host.started.rBounds.left, 10.0f);
    EXPECT_EQ(m_host.started.rBounds.bottom, 31.0f);
    EXPECT_EQ(m_host.started.ptScale, (vCRPoint { 2.0f, 0.5f }));
    EXPECT_EQ(m_host.userValue, 3);
    EXPECT_EQ(m_host.target, &layer);
    EXPECT_EQ(m_ui.Count(ResourceIds::kMsgBeginChange), 1);

    // A painted area 300 pixels wider than the canvas is cut by 150 on each side; a layer larger than
    // the canvas is centred on it.
    CLayer wide;
    ASSERT_EQ(wide.SetSize(500, 80), 0);
    PaintCellAt(wide, 50, 5, Marked(1, 1));
    PaintCellAt(wide, 449, 5, Marked(1, 1));
    m_backbone.distort = 0;
    EXPECT_EQ(wide.Transform(&m_host), kResultOK);
    EXPECT_EQ(m_host.started.nFlags, 47u);
    EXPECT_EQ(m_host.started.rBounds.left, 50.0f + 150.0f - 200.0f);
    EXPECT_EQ(m_host.started.rBounds.right, 450.0f - 150.0f - 200.0f);
}

TEST_F(InteractiveTransform, PreviewsAreSpacedAndCommitIsOnce)
{
    ManualClock clock(100000);
    ClockScope scope(&clock);
    CLayer layer;
    ASSERT_EQ(layer.SetSize(100, 80), 0);
    PaintCellAt(layer, 12, 12, Marked(1, 1));
    ASSERT_EQ(layer.Transform(&m_host), kResultOK);
    CXFormInfo record;
    record.nFlags = 47;
    record.rBounds = { 10, 10, 20, 20 };
    EXPECT_EQ(kResultOK, CLayer::OnTransformUpdate(&layer, 3, 0, &record, 0));
    const int32_t first = m_host.previews;
    EXPECT_EQ(first, 1) << "the start shows the record";
    EXPECT_EQ(record.nFlags, 47u) << "affine mode: the edge-handle bit";

    record.ptPosition = { 5, 0 };
    clock.AdvanceMs(20);
    EXPECT_EQ(kResultOK, CLayer::OnTransformUpdate(&layer, 3, 0, &record, 3));
    EXPECT_EQ(m_host.previews, first) << "20 ms after the last preview: skipped";
    clock.AdvanceMs(31);
    EXPECT_EQ(kResultOK, CLayer::OnTransformUpdate(&layer, 3, 0, &record, 3));
    EXPECT_EQ(m_host.previews, first + 1) << "51 ms: previewed";
    EXPECT_EQ(m_host.state.ptCentre, (vCRPoint { 20, 15 }));
    clock.AdvanceMs(100);
    EXPECT_EQ(kResultOK, CLayer::OnTransformUpdate(&layer, 3, 0, &record, 3));
    EXPECT_EQ(m_host.previews, first + 1) << "nothing changed: nothing to preview";

    // Apply, then let go: the backbone is asked to apply once.
    EXPECT_EQ(kResultOK, CLayer::OnTransformUpdate(&layer, 3, 0, &record, 11));
    EXPECT_EQ(kResultOK, CLayer::OnTransformUpdate(&layer, 3, 0, &record, 1));
    EXPECT_EQ(m_backbone.endData, (std::vector<PXMsgWord> { 1 }));

    // Cancel, then let go: dropped, never applied.
    m_backbone.endData.clear();
    EXPECT_EQ(kResultOK, CLayer::OnTransformUpdate(&layer, 3, 0, &record, 0));
    EXPECT_EQ(kResultOK, CLayer::OnTransformUpdate(&layer, 3, 0, &record, 10));
    EXPECT_EQ(kResultOK, CLayer::OnTransformUpdate(&layer, 3, 0, &record, 1));
    EXPECT_EQ(m_backbone.endData, (std::vector<PXMsgWord> { 0 }));

    // With distortion allowed the record switches to quad mode.
    m_backbone.distort = 1;
    EXPECT_EQ(kResultOK, CLayer::OnTransformUpdate(&layer, 3, 0, &record, 0));
    EXPECT_EQ(record.nFlags, 103u);
}

// Each layer previews through the host of the canvas that started its transform and keeps its own
// preview clock, so two canvases transforming at once never mix their state; a layer that goes while
// it may be the overlay's target tells its host.
TEST_F(InteractiveTransform, EachTransformKeepsItsOwnHostAndState)
{
    ManualClock clock(100000);
    ClockScope scope(&clock);
    FakeHost other;
    CLayer first;
    auto second = std::make_unique<CLayer>();
    for (CLayer* layer : { &first, second.get() }) {
        ASSERT_EQ(layer->SetSize(100, 80), 0);
        PaintCellAt(*layer, 12, 12, Marked(1, 1));
    }
    ASSERT_EQ(first.Transform(&m_host), kResultOK);
    ASSERT_EQ(second->Transform(&other), kResultOK);
    EXPECT_EQ(m_host.starts, 1);
    EXPECT_EQ(other.starts, 1);

    CXFormInfo record;
    record.nFlags = 47;
    record.rBounds = { 10, 10, 20, 20 };
    EXPECT_EQ(kResultOK, CLayer::OnTransformUpdate(&first, 3, 0, &record, 0));
    EXPECT_EQ(m_host.previews, 1);
    // The other layer's last preview lies 51 ms back on its own clock, not 0 ms back on the first's.
    clock.AdvanceMs(51);
    EXPECT_EQ(kResultOK, CLayer::OnTransformUpdate(second.get(), 3, 0, &record, 0));
    EXPECT_EQ(other.previews, 1);
    EXPECT_EQ(m_host.previews, 1) << "the other canvas's preview never reaches this host";
    // Applying the first does not mark the second as done.
    EXPECT_EQ(kResultOK, CLayer::OnTransformUpdate(&first, 3, 0, &record, 11));
    EXPECT_EQ(kResultOK, CLayer::OnTransformUpdate(second.get(), 3, 0, &record, 11));
    EXPECT_EQ(m_backbone.endData, (std::vector<PXMsgWord> { 1, 1 }));

    CLayer* gone = second.get();
    second.reset();
    EXPECT_EQ(other.dropped, (std::vector<CLayerBase*> { gone }));
    EXPECT_TRUE(m_host.dropped.empty());
}

// A record from a recording or an undo file that maps nothing sound is refused with 16 before any cell
// changes: not a number, infinite, a zero or vanishing scale, an unknown mode, a quadrilateral folded
// onto a line or a source rectangle without area.
TEST_F(InteractiveTransform, UnsoundRecordsAreRefusedAndChangeNothing)
{
    auto normal = [](void (*edit)(LayerTransformRecord&)) {
        LayerTransformRecord r;
        edit(r);
        return r;
    };
    auto quad = [](int32_t mode, void (*edit)(LayerTransformRecord&)) {
        LayerTransformRecord r;
        r.nMode = mode;
        r.aQuad[0] = { 0, 0 };
        r.aQuad[1] = { 6, 0 };
        r.aQuad[2] = { 6, 6 };
        r.aQuad[3] = { 0, 6 };
        r.aSource[2] = 6;
        r.aSource[3] = 6;
        edit(r);
        return r;
    };
    struct Case {
        const char* what;
        LayerTransformRecord record;
    };
    const Case cases[] = {
        { "NaN rotation", normal([](LayerTransformRecord& r) { r.fRotation = std::nanf(""); }) },
        { "infinite offset", normal([](LayerTransformRecord& r) { r.fOffsetX = INFINITY; }) },
        { "NaN scale", normal([](LayerTransformRecord& r) { r.fScaleY = std::nanf(""); }) },
        { "zero scale", normal([](LayerTransformRecord& r) { r.fScaleX = 0.0f; }) },
        { "vanishing scale", normal([](LayerTransformRecord& r) { r.fScaleY = -1e-9f; }) },
        { "offset far beyond any painting", normal([](LayerTransformRecord& r) { r.fOffsetY = 3e9f; }) },
        { "unknown mode", normal([](LayerTransformRecord& r) { r.nMode = 7; }) },
        { "NaN corner", quad(1, [](LayerTransformRecord& r) { r.aQuad[2].x = std::nanf(""); }) },
        { "quad on a line",
            quad(2,
                [](LayerTransformRecord& r) {
                    for (int32_t k = 0; k < 4; ++k)
                        r.aQuad[k] = { static_cast<float>(k), static_cast<float>(2 * k) };
                }) },
        { "source without width", quad(1, [](LayerTransformRecord& r) { r.aSource[2] = 0.0f; }) },
        { "infinite source", quad(2, [](LayerTransformRecord& r) { r.aSource[3] = INFINITY; }) },
    };
    CLayer layer;
    ASSERT_EQ(layer.SetSize(6, 6), 0);
    PaintCellAt(layer, 1, 2, Marked(2, 3));
    PaintCellAt(layer, 4, 4, Marked(1, 1));
    const auto before = AllCells(layer);
    for (const Case& c : cases) {
        EXPECT_FALSE(IsSoundTransform(c.record)) << c.what;
        EXPECT_EQ(layer.TransformCells(c.record, { 6, 6 }), kResultEndOfData) << c.what;
        EXPECT_EQ(AllCells(layer), before) << c.what;
    }
    // The same shapes made sound are taken.
    EXPECT_TRUE(IsSoundTransform(normal([](LayerTransformRecord& r) { r.fScaleX = -0.5f; })));
    EXPECT_TRUE(IsSoundTransform(quad(2, [](LayerTransformRecord&) {})));
}

TEST_F(InteractiveTransform, TransformCellsRespectsLocksAndPaging)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(4, 4), 0);
    PaintCellAt(layer, 0, 0, Marked(2, 2));
    LayerTransformRecord record;
    record.fRotation = 0.5f;
    layer.SetLockAll(1);
    EXPECT_EQ(kResultOK, layer.TransformCells(record, { 4, 4 }));
    EXPECT_EQ(m_ui.Count(ResourceIds::kMsgLayerLockedNotice), 1);
    EXPECT_EQ(AllCells(layer)[0], Marked(2, 2)) << "refused: unchanged";
    layer.SetLockAll(0);

    ASSERT_EQ(layer.PageOutCells(), kResultOK);
    ASSERT_EQ(layer.TransformCells(record, { 4, 4 }), kResultOK);
    EXPECT_EQ(layer.IsPagedIn(), 0) << "paged out before, paged out after";
    EXPECT_EQ(AllCells(layer)[15], Marked(2, 2));
}

// A painting whose canvas is handed the stand-in transform host: the layer stack starts transforms
// through its own canvas, never through anything process-wide.
class CanvasTransform : public InteractiveTransform {
protected:
    class Host : public CCanvasToolHost {
    public:
        int32_t GetToolId(CToolBase*) override { return toolId; }
        int32_t toolId { 0 };
    };
    void SetUp() override
    {
        InteractiveTransform::SetUp();
        ASSERT_EQ(m_canvas.Init(), kResultOK);
        ASSERT_EQ(m_canvas.SetCanvasSize(20, 20), kResultOK);
        m_canvas.SetHosts({ .tools = &m_canvasHost, .layerTransforms = &m_host });
        // Three paint layers; 0 and 1 painted at (5, 5), 2 blank.
        for (int32_t i = 0; i < 3; ++i) {
            auto* layer = new CLayer;
            ASSERT_EQ(layer->SetSize(20, 20), 0);
            if (i < 2)
                PaintCellAt(*layer, 5, 5, Marked(1, 1));
            ASSERT_EQ(Stack()->GetLayers().Add(layer), kResultOK);
        }
    }
    void TearDown() override
    {
        m_canvas.SetHosts({});
        InteractiveTransform::TearDown();
    }
    CLayerManager* Stack() { return m_canvas.GetLayerManager(); }
    CLayerBase* Layer(int32_t i) { return Stack()->GetLayers()[static_cast<uint32_t>(i)]; }
    int32_t Start(int64_t index)
    {
        const auto word = static_cast<PXMsgWord>(index);
        return Stack()->OnMessage(ResourceIds::kMsgLayerStartTransform, 0, word, index < 0 ? word : 0, 1);
    }
    Host m_canvasHost;
    CCanvas m_canvas;
};

// The move tool picks, from the top down, the first layer that takes the point: a blank layer and a
// position-locked one are passed over; the chosen one becomes current and its transform starts
// through the canvas's host. A point no layer takes picks nothing and starts nothing.
TEST_F(CanvasTransform, TheMoveToolPicksTheTopLayerThatTakesThePoint)
{
    Layer(1)->SetPositionLocked(1);
    EXPECT_EQ(Stack()->PickLayerAtPoint({ 5, 5 }, true), kResultOK);
    EXPECT_EQ(m_host.starts, 1);
    EXPECT_EQ(m_host.target, Layer(0));
    EXPECT_EQ(m_backbone.Count(ResourceIds::kMsgLayerCurrent), 1);

    Layer(1)->SetPositionLocked(0);
    EXPECT_EQ(Stack()->PickLayerAtPoint({ 5, 5 }, true), kResultOK);
    EXPECT_EQ(m_host.target, Layer(1));

    EXPECT_EQ(Stack()->PickLayerAtPoint({ 15, 15 }, true), kResultNotFound);
    EXPECT_EQ(m_host.starts, 2);
    EXPECT_EQ(m_backbone.Count(ResourceIds::kMsgLayerCurrent), 2);

    // Without search the current layer is offered the point; a blank one has nothing to move.
    Stack()->SetCurrentLayer(2);
    EXPECT_EQ(Stack()->PickLayerAtPoint({ 5, 5 }, false), kResultOK);
    EXPECT_EQ(m_host.starts, 2);
    Stack()->SetCurrentLayer(0);
    EXPECT_EQ(Stack()->PickLayerAtPoint({ 15, 15 }, false), kResultOK);
    EXPECT_EQ(m_host.starts, 3) << "the current layer moves wherever the finger lands";
}

// The start message: a locked layer refuses and says so; a painted layer starts its transform; a blank
// one shows no overlay; all layers start the stack's own transform, a group without painted members
// shows no overlay; a canvas whose host has no overlay refuses.
TEST_F(CanvasTransform, TheStartMessageRefusesLocksAndBlankRanges)
{
    Layer(0)->SetLockAll(1);
    EXPECT_EQ(Start(0), kResultOK);
    EXPECT_EQ(m_ui.Count(ResourceIds::kMsgLayerLockedNotice), 1);
    EXPECT_EQ(m_host.starts, 0);

    EXPECT_EQ(Start(2), kResultOK);
    EXPECT_EQ(m_host.starts, 0) << "a blank layer: no overlay";

    EXPECT_EQ(Start(1), kResultOK);
    EXPECT_EQ(m_host.starts, 1);
    EXPECT_EQ(m_host.target, Layer(1));

    EXPECT_EQ(Start(-1), kResultOK);
    EXPECT_EQ(m_host.starts, 2);
    EXPECT_EQ(m_host.target, Stack()) << "every layer: the stack is the overlay's target";
    ASSERT_EQ(Stack()->CreateLayer(3, kLayerTypeGroupOpen), kResultOK);
    for (int32_t i = 0; i < Stack()->GetCount(); ++i) {
        if (Layer(i)->GetType() == kLayerTypeGroupOpen) {
            EXPECT_EQ(Start(i), kResultOK);
        }
    }
    EXPECT_EQ(m_host.starts, 2) << "a group without painted members: no overlay";

    m_canvas.SetHosts({ .tools = &m_canvasHost });
    EXPECT_EQ(Start(1), kResultBadFormat);
    EXPECT_EQ(Start(-1), kResultBadFormat);
    EXPECT_EQ(m_host.starts, 2);
}

} // namespace

namespace {

// A transform of a row of three distinct cells, (4, 5) to (6, 5) of layer 1 (bounds {4, 5, 7, 6},
// centred on cell (5, 5), far from the layer's centre), driven as the overlay drives its target: start,
// one change, then an end. The backbone hands the end back to the canvas, as the program's does.
class TransformEnd : public CanvasTransform {
protected:
    void SetUp() override
    {
        CanvasTransform::SetUp();
        m_backbone.route = &m_canvas;
        Repaint();
    }
    // Layer 1 holds the row alone again and the messages seen so far are forgotten.
    void Repaint()
    {
        Paint()->GetCellMap()->Clear();
        for (int32_t x = 4; x <= 6; ++x)
            PaintCellAt(*Paint(), x, 5, Marked(x, 5));
        m_backbone.ids.clear();
        m_backbone.endData.clear();
        // The compositor shows no transform after an end.
        m_host.state = LayerPreviewTransform {};
    }
    void TearDown() override
    {
        m_backbone.route = nullptr;
        CanvasTransform::TearDown();
    }
    CLayer* Paint() { return static_cast<CLayer*>(Layer(1)); }
    // Starts the transform of layer 1 and sends the overlay's record after change.
    template<typename Change> void StartAndChange(Change change)
    {
        ASSERT_EQ(Start(1), kResultOK);
        ASSERT_EQ(m_host.target, Layer(1));
        m_record = m_host.started;
        Notify(0);
        change(m_record);
        Notify(3);
    }
    void Notify(int32_t code) { (void)m_host.callback(m_host.target, 1, 0, &m_record, code); }
    // The cells of layer 1 with the three cells moved to where says.
    std::vector<PaintCell> Expected(const vCPoint (&where)[3])
    {
        std::vector<PaintCell> cells(20 * 20);
        for (int32_t k = 0; k < 3; ++k)
            cells[static_cast<size_t>(where[k].y * 20 + where[k].x)] = Marked(4 + k, 5);
        return cells;
    }
    std::vector<PaintCell> Untouched() { return Expected({ { 4, 5 }, { 5, 5 }, { 6, 5 } }); }
    // The painted cells of a 20 x 20 layer as "x,y:k" (k the row cell it holds, ? for any other cell).
    static std::string Where(const std::vector<PaintCell>& cells)
    {
        std::string out;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (cells[i].IsEmpty())
                continue;
            char k = '?';
            for (int32_t j = 0; j < 3; ++j)
                k = cells[i] == Marked(4 + j, 5) ? static_cast<char>('0' + j) : k;
            out += std::to_string(i % 20) + "," + std::to_string(i / 20) + ":" + k + " ";
        }
        return out;
    }
    CXFormInfo m_record;
};

// What the overlay shows is what the cells become: its record (bounds mirrored, scaled and turned about
// their own centre, moved by the position; or the free corners) is applied to the cells once, at the
// first end; the overlay's closing notice after it changes nothing more.
TEST_F(TransformEnd, AnAppliedRecordLeavesTheCellsWhereTheOverlayShowedThem)
{
    struct Case {
        const char* what;
        int32_t distort;
        void (*change)(CXFormInfo&);
        vCPoint where[3];
    };
    const Case cases[] = {
        { "moved by (3, -2)", 0,
            [](CXFormInfo& r) {
                r.ptPosition = { 3, -2 };
            },
            { { 7, 3 }, { 8, 3 }, { 9, 3 } } },
        { "a quarter turn about the bounds' centre", 0, [](CXFormInfo& r) { r.fRotation = 0.25f; },
            { { 5, 4 }, { 5, 5 }, { 5, 6 } } },
        { "mirrored across", 0, [](CXFormInfo& r) { r.nMirrorH = 1; }, { { 6, 5 }, { 5, 5 }, { 4, 5 } } },
        { "turned, mirrored and moved", 0,
            [](CXFormInfo& r) {
                r.fRotation = -0.25f;
                r.nMirrorH = 1;
                r.ptPosition = { 2, 2 };
            },
            { { 7, 6 }, { 7, 7 }, { 7, 8 } } },
        { "free corners moved by (2, 0)", 1,
            [](CXFormInfo& r) {
                for (vCRPoint& p : r.aCorners)
                    p.x += 2.0f;
            },
            { { 6, 5 }, { 7, 5 }, { 8, 5 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Repaint();
        m_backbone.distort = c.distort;
        StartAndChange(c.change);
        EXPECT_EQ(AllCells(*Paint()), Untouched()) << "a change only previews";
        const int32_t changed = m_backbone.Count(ResourceIds::kMsgPaintingChanged);
        Notify(11);
        EXPECT_EQ(Where(AllCells(*Paint())), Where(Expected(c.where)));
        EXPECT_EQ(m_backbone.Count(ResourceIds::kMsgPaintingChanged), changed + 1);
        EXPECT_EQ(m_backbone.Count(ResourceIds::kMsgLayerStackChanged), 1);
        Notify(1);
        EXPECT_EQ(AllCells(*Paint()), Expected(c.where)) << "applied once";
        EXPECT_EQ(m_backbone.endData, (std::vector<PXMsgWord> { 1 }));
    }
}

// Every way a transform can end without moving the cells leaves every cell as it was, and ends the
// transform; the answers to the question before a text or sticker layer is transformed apply (2),
// rasterise and apply (1, a paint layer has nothing to rasterise) or cancel (0); any other answer leaves
// the transform running, and the next tool that is not a transform tool applies it.
TEST_F(TransformEnd, CancelsAnswersAndToolChanges)
{
    const auto moveBy3 = [](CXFormInfo& r) { r.ptPosition = { 3, 0 }; };
    const vCPoint moved[3] { { 7, 5 }, { 8, 5 }, { 9, 5 } };
    auto answer = [this](int64_t a) {
        return m_canvas.OnMessage(ResourceIds::kMsgConfirmDistortAnswer, 0, static_cast<PXMsgWord>(a), 0, 1);
    };
    auto chooseTool = [this](int32_t id) {
        m_canvasHost.toolId = id;
        m_backbone.tool = reinterpret_cast<CToolBase*>(&m_canvasHost);
        EXPECT_EQ(m_canvas.OnMessage(ResourceIds::kMsgSelectTool, 0, static_cast<PXMsgWord>(id), 0, 1), kResultOK);
        // The stand-in tool is no tool: the canvas forgets it at once.
        EXPECT_EQ(m_canvas.OnMessage(ResourceIds::kMsgForgetTool, 0, 0, 0, 1), kResultOK);
    };

    StartAndChange(moveBy3);
    Notify(10);
    EXPECT_EQ(AllCells(*Paint()), Untouched()) << "cancelled by the overlay";
    EXPECT_EQ(Paint()->IsTransformRunning(), 0);
    EXPECT_EQ(m_backbone.Count(ResourceIds::kMsgLayerStackChanged), 1) << "the preview's area is composited again";
    Notify(1);
    EXPECT_EQ(AllCells(*Paint()), Untouched()) << "the let-go after a cancel applies nothing";

    struct Case {
        int64_t answer;
        bool applied;
    };
    for (const Case& c : { Case { 0, false }, Case { 2, true }, Case { 1, true } }) {
        SCOPED_TRACE(c.answer);
        Repaint();
        StartAndChange(moveBy3);
        EXPECT_EQ(answer(c.answer), kResultOK);
        EXPECT_EQ(AllCells(*Paint()), c.applied ? Expected(moved) : Untouched());
        EXPECT_EQ(Paint()->IsTransformRunning(), 0);
    }

    Repaint();
    StartAndChange(moveBy3);
    EXPECT_EQ(answer(7), kResultOK);
    chooseTool(ResourceIds::kToolRotate);
    EXPECT_EQ(AllCells(*Paint()), Untouched()) << "no answer and a transform tool: still running";
    EXPECT_EQ(Paint()->IsTransformRunning(), 1);
    chooseTool(ResourceIds::kToolPen);
    EXPECT_EQ(AllCells(*Paint()), Expected(moved)) << "another tool applies it";
    EXPECT_EQ(Paint()->IsTransformRunning(), 0);

    // A layer locked while its transform runs refuses the apply and keeps its cells.
    Repaint();
    StartAndChange(moveBy3);
    Paint()->SetPositionLocked(1);
    const int32_t refusals = m_ui.Count(ResourceIds::kMsgLayerLockedNotice);
    Notify(11);
    EXPECT_EQ(AllCells(*Paint()), Untouched());
    EXPECT_EQ(m_ui.Count(ResourceIds::kMsgLayerLockedNotice), refusals + 1);
}

} // namespace
