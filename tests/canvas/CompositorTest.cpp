// The compositor against the formulas: paper colour, every blend mode, groups (isolated and
// pass-through), isolating a layer, the checkerboard, the stroke preview, the band split and the dirty
// spans; small golden images keep the pictures from drifting.

#include "CompositorSupport.h"

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayerManager.h>
#include <canvas/CompositeCellRows.h>
#include <canvas/LayerBlendModeNumbers.h>
#include <canvas/LayerBlendPair.h>
#include <canvas/LayerCompositeStep.h>

#include <foundation/CThreadPool.h>
#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using comptest::Scene;

// The layer's source pixel for the destination: q = (colour >> 8) op256, none below 2^24.
bool TopPixel(uint32_t colour, int32_t op256, uint32_t* top)
{
    uint64_t q = static_cast<uint64_t>(colour >> 8) * static_cast<uint64_t>(op256);
    if (q < (uint64_t { 1 } << 24))
        return false;
    *top = (static_cast<uint32_t>(q >> 24) << 24) | (colour & 0xFFFFFFu);
    return true;
}

void Blend(int32_t mode, uint32_t* dst, uint32_t top, int32_t width, int32_t y, int32_t index, int32_t x)
{
    LayerBlendPair pair;
    InitLayerBlendPair(&pair);
    SelectLayerBlendProc(&pair, mode, kLayerOverGamma);
    LayerBlendPixel(&pair, dst, dst, &top, &GetGammaTables(), DissolvePosition(width, y, index, x));
}

// The cell a layer holds at (x, y), empty where it holds none.
PaintCell CellOf(CLayer* layer, int32_t x, int32_t y)
{
    CPaintCellNav nav(layer->GetCellMap(), nullptr);
    PaintCell* cell = nav.SeekCell(x, y);
    return cell ? *cell : PaintCell {};
}

// Composites the layers [first, last] of the scene over row y of dst in their modes at multiplier m.
void ReferenceLayers(Scene& scene, int32_t first, int32_t last, int32_t y, std::vector<uint32_t>& row, float m)
{
    for (int32_t i = first; i <= last; ++i) {
        CLayer* layer = scene.Paint(i);
        int32_t op256 = LayerWeight(layer->GetOpacity(), m);
        for (int32_t x = 0; x < scene.width; ++x) {
            uint32_t top;
            if (TopPixel(CellOf(layer, x, y).colour, op256, &top))
                Blend(layer->GetBlendMode(), &row[static_cast<size_t>(x)], top, scene.width, y, i, x);
        }
    }
}

uint32_t FlatPaper(uint32_t colour, float opacity)
{
    uint32_t k = static_cast<uint32_t>(RoundHalfAway(opacity * 255.0f));
    return ((((colour >> 8) * (k + 1)) >> 24) << 24) | (colour & 0xFFFFFFu);
}

// Each shown layer of the scene's first `layers` laid in turn over the flat paper, row by row: the
// picture a composite of them must give.
std::vector<uint32_t> LayersLaidInTurn(Scene& scene, int32_t layers, const std::vector<bool>& hidden)
{
    std::vector<uint32_t> picture;
    for (int32_t y = 0; y < scene.height; ++y) {
        std::vector<uint32_t> row(static_cast<size_t>(scene.width), FlatPaper(scene.renderer.paper.nColour, 1.0f));
        for (int32_t i = 0; i < layers; ++i) {
            if (!hidden[static_cast<size_t>(i)])
                ReferenceLayers(scene, i, i, y, row, 1.0f);
        }
        picture.insert(picture.end(), row.begin(), row.end());
    }
    return picture;
}

// Whether the composite holds the picture's pixels in columns x0..x1-1 of rows y0..y1-1.
::testing::AssertionResult PixelsAre(
    Scene& scene, const std::vector<uint32_t>& picture, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t want = picture[static_cast<size_t>(y * scene.width + x)];
            if (scene.At(x, y) != want)
                return ::testing::AssertionFailure() << std::hex << scene.At(x, y) << " at " << std::dec << x << ", "
                                                     << y << " where the layers laid in turn give " << std::hex << want;
        }
    }
    return ::testing::AssertionSuccess();
}

// The scene composited whole on a pool of `workers` bands' jobs, over an image first filled with another
// colour; the band records it used go to *bands where given.
int32_t CompositeOnPool(Scene& scene, int32_t workers, int32_t* bands = nullptr)
{
    uint32_t garbage = 0x12345678u;
    CThreadPool pool(workers);
    CThreadPool::SetAppPool(&pool);
    g_fThreading = 1;
    g_nWorkerCount = workers;
    CImNav(scene.canvas.GetCompositeImage()).Fill(&garbage);
    const int32_t result = scene.Composite();
    if (bands)
        *bands = scene.renderer.GetBandRecordCount();
    g_fThreading = 0;
    CThreadPool::SetAppPool(nullptr);
    return result;
}

// The composite whole on one band, whole on a pool of `workers` bands' jobs, and over the dirty
// rectangle (the image first filled with another colour) each gives the picture's pixels there; the
// pool's band records go to *bands where given.
void ExpectCompositesGive(
    Scene& scene, const std::vector<uint32_t>& picture, int32_t workers, const vCRect& dirty, int32_t* bands = nullptr)
{
    ASSERT_EQ(scene.Composite(), kResultOK);
    EXPECT_TRUE(PixelsAre(scene, picture, 0, scene.width, 0, scene.height));
    ASSERT_EQ(CompositeOnPool(scene, workers, bands), kResultOK);
    EXPECT_TRUE(PixelsAre(scene, picture, 0, scene.width, 0, scene.height));
    uint32_t garbage = 0x12345678u;
    CImNav(scene.canvas.GetCompositeImage()).Fill(&garbage);
    scene.canvas.AddDirtyRect(dirty);
    ASSERT_EQ(scene.Composite(-2, 0), kResultOK);
    EXPECT_TRUE(PixelsAre(scene, picture, dirty.left, dirty.right, dirty.top, dirty.bottom));
}

// A hash of a cell's position and its layer that the stack tests draw their cells' kinds, alphas and
// colours from.
uint32_t CellHash(int32_t x, int32_t y, int32_t layer)
{
    uint32_t h = (static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u
                     ^ static_cast<uint32_t>(layer) * 83492791u)
        * 2654435761u;
    return h ^ (h >> 15);
}

// One band on the calling thread.
class CompositorTest : public comptest::BackboneTest {
protected:
    void SetUp() override
    {
        BackboneTest::SetUp();
        g_fThreading = 0;
    }
};

TEST_F(CompositorTest, EveryBlendModeOverThePaperFollowsItsRule)
{
    // A base layer under one layer per mode value 0..27, layer i + 1 painting column i only.
    Scene scene(28, 6);
    scene.AddPaint(0, 1.0f, [](int32_t x, int32_t y, PaintCell* c) {
        c->colour = CPixel::Pack(y < 3 ? 255 : 150, static_cast<uint32_t>(x * 9), static_cast<uint32_t>(y * 40), 128);
        return true;
    });
    for (int32_t mode = 0; mode < 28; ++mode) {
        scene.AddPaint(mode, 0.75f, [mode](int32_t x, int32_t y, PaintCell* c) {
            c->colour = CPixel::Pack(static_cast<uint32_t>(90 + y * 30), 200, static_cast<uint32_t>(y * 50), 60);
            return x == mode;
        });
    }
    ASSERT_EQ(scene.Composite(), kResultOK);
    for (int32_t y = 0; y < scene.height; ++y) {
        std::vector<uint32_t> row(static_cast<size_t>(scene.width), FlatPaper(scene.renderer.paper.nColour, 1.0f));
        ReferenceLayers(scene, 0, 28, y, row, 1.0f);
        for (int32_t x = 0; x < scene.width; ++x)
            ASSERT_EQ(scene.At(x, y), row[static_cast<size_t>(x)]) << "mode " << x << " row " << y;
    }
    EXPECT_TRUE(comptest::MatchesGolden(scene.Pixels(), scene.width, scene.height, "modes"));
}

// Bottom up: a base layer; an isolated group (difference, 0.6) of a normal and a multiply layer; a
// pass-through group (0.5) of a screen and a normal layer.
Scene& GroupScene(Scene& scene)
{
    scene.AddPaint(0, 1.0f, [](int32_t x, int32_t y, PaintCell* c) {
        c->colour = CPixel::Pack(255, static_cast<uint32_t>(x * 15), 90, static_cast<uint32_t>(y * 30));
        return true;
    });
    scene.AddGroupEnd(4);
    scene.AddPaint(
        0, 1.0f,
        [](int32_t x, int32_t, PaintCell* c) {
            c->colour = 0xC8E02020u;
            return x < 10;
        },
        4);
    scene.AddPaint(
        7, 1.0f,
        [](int32_t x, int32_t, PaintCell* c) {
            c->colour = 0xFF4080C0u;
            return x >= 6;
        },
        4);
    scene.AddGroupStart(13, 0.6f);
    scene.AddGroupEnd(8);
    scene.AddPaint(
        8, 0.8f,
        [](int32_t, int32_t y, PaintCell* c) {
            c->colour = 0xFF30A050u;
            return y < 4;
        },
        8);
    scene.AddPaint(
        0, 1.0f,
        [](int32_t x, int32_t y, PaintCell* c) {
            c->colour = 0xB4FFD000u;
            return y >= 2 && x % 3 != 0;
        },
        8);
    scene.AddGroupStart(26, 0.5f);
    return scene;
}

TEST_F(CompositorTest, GroupsCompositeThroughTheirBufferOrPassThroughAtTheirOpacity)
{
    Scene scene(16, 8);
    GroupScene(scene);
    ASSERT_EQ(scene.Composite(), kResultOK);
    for (int32_t y = 0; y < scene.height; ++y) {
        std::vector<uint32_t> row(static_cast<size_t>(scene.width), FlatPaper(scene.renderer.paper.nColour, 1.0f));
        ReferenceLayers(scene, 0, 0, y, row, 1.0f);
        // The isolated group: its members into a cleared buffer, folded in its own mode at 0.6.
        std::vector<uint32_t> buffer(static_cast<size_t>(scene.width), 0u);
        ReferenceLayers(scene, 2, 3, y, buffer, 1.0f);
        for (int32_t x = 0; x < scene.width; ++x) {
            uint32_t top;
            if (TopPixel(buffer[static_cast<size_t>(x)], LayerWeight(0.6f, 1.0f), &top))
                Blend(13, &row[static_cast<size_t>(x)], top, scene.width, y, 4, x);
        }
        // The pass-through group: its members straight onto the row at half their opacity.
        ReferenceLayers(scene, 6, 7, y, row, 0.5f);
        for (int32_t x = 0; x < scene.width; ++x)
            ASSERT_EQ(scene.At(x, y), row[static_cast<size_t>(x)]) << x << ", " << y;
    }
    EXPECT_TRUE(comptest::MatchesGolden(scene.Pixels(), scene.width, scene.height, "groups"));
}

TEST_F(CompositorTest, AStackBuiltByTheLayerManagerCompositesLikeTheHandBuiltOne)
{
    Scene hand(16, 8);
    GroupScene(hand);
    ASSERT_EQ(hand.Composite(), kResultOK);

    CCanvas canvas;
    ASSERT_EQ(canvas.Init(), kResultOK);
    ASSERT_EQ(canvas.SetCanvasSize(16, 8), kResultOK);
    CLayerManager* stack = canvas.GetLayerManager();
    for (int32_t i = 0; i < hand.Layers().GetCount(); ++i) {
        CLayerBase* model = hand.Layers()[i];
        ASSERT_EQ(stack->CreateLayer(i, static_cast<uint32_t>(model->GetType())), kResultOK);
        CLayerBase* layer = stack->GetLayers()[i];
        layer->SetBlendMode(model->GetBlendMode());
        layer->SetOpacity(model->GetOpacity());
        if (auto* paint = dynamic_cast<CLayer*>(layer)) {
            ASSERT_EQ(paint->GetCellMap()->CopyFrom(hand.Paint(i)->GetCellMap()), kResultOK);
        }
    }
    stack->Normalise();
    CCanvasPresetInfo paper;
    paper.nColour = hand.renderer.paper.nColour;
    paper.nOpacity = 255;
    stack->AccessCanvasPaper(&paper, true);
    CPX3Renderer renderer;
    renderer.SetLighting(0);
    ASSERT_EQ(renderer.Composite(canvas.GetCompositeImage(), &canvas, 1, 0, -2, nullptr, 0), kResultOK);
    CImNav nav(canvas.GetCompositeImage());
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(nav.PixelRow(y)[x], hand.At(x, y)) << x << ", " << y;
}

TEST_F(CompositorTest, IsolatingALayerCopiesItUnblendedThroughItsGroups)
{
    struct Case {
        const char* name;
        int32_t includeBelow;
        bool hidden;
        bool throughGroup; // the group's opacity applies (its end marker is visited)
    };
    const Case cases[] = {
        { "with the layers below", 1, false, true },
        { "alone", 0, false, false },
        { "hidden, with the layers below", 1, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(16, 8);
        GroupScene(scene);
        if (c.hidden) {
            LayerGroupState state { 0, 0, 1, 4, 1.0f, 1, 0 };
            scene.Layers()[3]->SetGroupState(&state);
        }
        ASSERT_EQ(scene.Composite(3, 1, 0, c.includeBelow), kResultOK);
        for (int32_t y = 0; y < scene.height; ++y) {
            for (int32_t x = 0; x < scene.width; ++x) {
                uint32_t expected = 0;
                uint32_t p;
                if (TopPixel(CellOf(scene.Paint(3), x, y).colour, 256, &p)) {
                    expected = p;
                    if (c.throughGroup && !TopPixel(p, LayerWeight(0.6f, 1.0f), &expected))
                        expected = 0;
                }
                ASSERT_EQ(scene.At(x, y), expected) << x << ", " << y;
            }
        }
    }
}

TEST_F(CompositorTest, HiddenAndTransparentLayersAreSkipped)
{
    Scene scene(8, 4);
    scene.AddPaint(0, 0.0f, [](int32_t, int32_t, PaintCell* c) {
        c->colour = 0xFF0000FFu;
        return true;
    });
    int32_t hidden = scene.AddPaint(0, 1.0f, [](int32_t, int32_t, PaintCell* c) {
        c->colour = 0xFF00FF00u;
        return true;
    });
    LayerGroupState invisible { 0, 0, 0, -1, 1.0f, 1, 0 };
    scene.Layers()[hidden]->SetGroupState(&invisible);
    int32_t faded = scene.AddPaint(0, 1.0f, [](int32_t, int32_t, PaintCell* c) {
        c->colour = 0xFFFF0000u;
        return true;
    });
    LayerGroupState zero { 0, 0, 0, -1, 0.0f, 1, 1 };
    scene.Layers()[faded]->SetGroupState(&zero);
    ASSERT_EQ(scene.Composite(), kResultOK);
    for (uint32_t pixel : scene.Pixels())
        EXPECT_EQ(pixel, FlatPaper(scene.renderer.paper.nColour, 1.0f));
}

TEST_F(CompositorTest, ClearPaperShowsTheCheckerboardUnderTheDisplayComposite)
{
    Scene scene(24, 20);
    scene.renderer.paper.fOpacity = 0.0f;
    scene.AddPaint(0, 1.0f, [](int32_t x, int32_t y, PaintCell* c) {
        c->colour = x < 8 ? 0xFF3366CCu : 0x64CC3333u;
        return y >= 10 && x < 16;
    });
    ASSERT_EQ(scene.Composite(-1), kResultOK);
    for (int32_t y = 0; y < scene.height; ++y) {
        for (int32_t x = 0; x < scene.width; ++x) {
            const uint32_t checker = ((x + 12) ^ (y + 10)) & 8 ? 0xFFF0F0F0u : 0xFFE0E0E0u;
            uint32_t expected = checker;
            if (y >= 10 && x < 16) {
                uint32_t pixel = FlatPaper(scene.renderer.paper.nColour, 0.0f);
                Blend(0, &pixel, x < 8 ? 0xFF3366CCu : 0x64CC3333u, scene.width, y, 0, x);
                expected = MixColourOverKeepAlpha(checker, pixel);
            }
            ASSERT_EQ(scene.At(x, y), expected) << x << ", " << y;
        }
    }
    EXPECT_EQ(scene.At(0, 0), 0xFFE0E0E0u);
    EXPECT_EQ(scene.At(4, 2), 0xFFF0F0F0u);
    // Without the display flag the clear paper stays clear.
    ASSERT_EQ(scene.Composite(-2), kResultOK);
    EXPECT_EQ(scene.At(0, 0), FlatPaper(scene.renderer.paper.nColour, 0.0f));
}

// A layer with a stroke in progress: transit values rising along row 1.
struct StrokeScene {
    StrokeScene(const float* curve)
        : scene(16, 3)
    {
        index = scene.AddPaint(0, 1.0f, [](int32_t x, int32_t, PaintCell* c) {
            c->colour = 0xFF2040A0u;
            c->metal = 10;
            c->sheen = 20;
            return x < 8;
        });
        CPaintCellMap* map = scene.Paint(index)->GetCellMap();
        CTransitTile* tile = map->GetTransitTile(0, 0);
        EXPECT_NE(tile, nullptr);
        void* pixels = nullptr;
        EXPECT_EQ(tile->LockPixels(&pixels), kResultOK);
        auto* values = static_cast<uint16_t*>(pixels);
        for (int32_t x = 0; x < 16; ++x)
            values[128 + x] = static_cast<uint16_t>(x * 4369); // 0 .. 65535 along row 1
        EXPECT_EQ(kResultOK, tile->UnlockPixels());
        map->SetCommitOpacity(0.9f);
        map->SetCommitCurve(curve ? 1 : 0, curve);
        SelectLayerBlendProc(&map->Blend(), 0, kLayerOverGammaOpaque);
    }
    Scene scene;
    int32_t index { 0 };
};

TEST_F(CompositorTest, AStrokeInProgressShowsAsTheCommitWouldLayIt)
{
    StrokeScene stroke(nullptr);
    Scene& scene = stroke.scene;
    ASSERT_EQ(scene.Composite(), kResultOK);
    CPaintCellMap* map = scene.Paint(stroke.index)->GetCellMap();
    // Brush: round(0.8, 0.2, 0.1 x 255) = 204, 51, 26; alpha 255.
    const uint32_t brush = 0x00CC331Au;
    for (int32_t x = 0; x < scene.width; ++x) {
        PaintCell cell = CellOf(scene.Paint(stroke.index), x, 1);
        const int32_t t = map->CommitWeight(static_cast<uint32_t>(x * 4369));
        uint32_t expected = FlatPaper(scene.renderer.paper.nColour, 1.0f);
        uint32_t colour = cell.colour;
        if (t > 0) {
            const uint32_t deposit = ((255u * static_cast<uint32_t>(t)) >> 8 << 24) | brush;
            uint32_t bottom = colour;
            LayerBlendPixel(
                &map->Blend(), &colour, &bottom, &deposit, &GetGammaTables(), static_cast<uint32_t>(scene.width + x));
        }
        uint32_t top;
        if (TopPixel(colour, 256, &top))
            Blend(0, &expected, top, scene.width, 1, stroke.index, x);
        EXPECT_EQ(scene.At(x, 1), expected) << x;
    }
    EXPECT_TRUE(comptest::MatchesGolden(scene.Pixels(), scene.width, scene.height, "stroke"));

    // With the envelope's threshold at half, coverage up to half shows nothing of the stroke.
    const float curve[5] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    StrokeScene shaped(curve);
    ASSERT_EQ(shaped.scene.Composite(), kResultOK);
    Scene plain(16, 3);
    plain.AddPaint(0, 1.0f, [](int32_t x, int32_t, PaintCell* c) {
        c->colour = 0xFF2040A0u;
        c->metal = 10;
        c->sheen = 20;
        return x < 8;
    });
    ASSERT_EQ(plain.Composite(), kResultOK);
    for (int32_t x = 0; x < 16; ++x) {
        if (x * 4369 <= 32767)
            EXPECT_EQ(shaped.scene.At(x, 1), plain.At(x, 1)) << x;
        else
            EXPECT_NE(shaped.scene.At(x, 1), plain.At(x, 1)) << x;
    }
}

TEST_F(CompositorTest, RowsSplitIntoWholeBandsOfAtLeastEightRows)
{
    struct Case {
        int32_t y0, y1, workers;
        std::vector<int32_t> counts;
    };
    const Case cases[] = {
        { 0, 599, 2, { 151, 151, 151, 147 } }, // J = 5, R = 600 / 4 + 1
        { 0, 99, 4, { 15, 15, 15, 15, 15, 15, 10 } }, // J = min(9, 8) = 8, R = 100 / 7 + 1
        { 10, 25, 8, { 8, 8 } }, // R at least 8
        { 3, 1000, 20, { 143, 143, 143, 143, 143, 143, 140 } },
    };
    for (const Case& c : cases) {
        int32_t first[8];
        int32_t counts[8];
        const int32_t bands = CPX3Renderer::SplitRows(c.y0, c.y1, c.workers, first, counts);
        ASSERT_EQ(bands, static_cast<int32_t>(c.counts.size())) << c.y1 << " / " << c.workers;
        int32_t y = c.y0;
        for (int32_t i = 0; i < bands; ++i) {
            EXPECT_EQ(first[i], y);
            EXPECT_EQ(counts[i], c.counts[static_cast<size_t>(i)]);
            y += counts[i];
        }
        EXPECT_EQ(y, c.y1 + 1);
    }
}

TEST_F(CompositorTest, SmallRangesOneWorkerOrThreadingOffRunInOneBand)
{
    CThreadPool pool(8);
    CThreadPool::SetAppPool(&pool);
    // The band records made: 2 x workers + 1 (at most 8), the workers cut to one per 8192 pixels.
    struct Case {
        int32_t threading, workers, width, rows, bands;
    };
    const Case cases[] = {
        { 1, 4, 1024, 8, 1 }, { 1, 1, 1024, 40, 1 }, { 0, 4, 1024, 40, 1 }, { 1, 2, 2048, 9, 5 }, { 1, 4, 1024, 40, 8 },
        { 1, 8, 12, 40, 1 }, // a small area: handing bands over would cost more than the pixels
        { 1, 8, 204, 40, 1 }, // 8160 pixels: still one worker's
        { 1, 8, 512, 40, 5 }, // 20480 pixels: two workers' worth
    };
    for (const Case& c : cases) {
        Scene scene(c.width, c.rows);
        scene.AddPaint(0, 1.0f, [](int32_t, int32_t, PaintCell* cell) {
            cell->colour = 0xFF808080u;
            return true;
        });
        g_fThreading = c.threading;
        g_nWorkerCount = c.workers;
        ASSERT_EQ(scene.Composite(), kResultOK);
        EXPECT_EQ(scene.renderer.GetBandRecordCount(), c.bands)
            << c.threading << " " << c.workers << " " << c.width << " x " << c.rows;
    }
    g_fThreading = 0;
    CThreadPool::SetAppPool(nullptr);
}

TEST_F(CompositorTest, DirtySpansRecompositeOnlyTheirPixels)
{
    for (int32_t lighting : { 0, 1 }) {
        SCOPED_TRACE(lighting);
        Scene scene(40, 30);
        scene.renderer.SetLighting(lighting);
        scene.AddPaint(0, 0.9f, [](int32_t x, int32_t y, PaintCell* c) {
            c->colour = CPixel::Pack(200, static_cast<uint32_t>(x * 6), static_cast<uint32_t>(y * 8), 77);
            c->thickness = static_cast<uint16_t>((x * 37 + y * 91) % 4000);
            c->sheen = static_cast<uint8_t>(x * 5);
            return (x + y) % 5 != 0;
        });
        ASSERT_EQ(scene.Composite(), kResultOK);
        const std::vector<uint32_t> whole = scene.Pixels();
        {
            CImNav nav(scene.canvas.GetCompositeImage());
            uint32_t garbage = 0x12345678u;
            nav.Fill(&garbage);
        }
        scene.canvas.AddDirtyRect(vCRect { 5, 0, 12, 4 });
        scene.canvas.AddDirtySpan(17, 0, 39);
        scene.canvas.AddDirtySpan(29, 30, 31);
        ASSERT_EQ(scene.Composite(-2, 0), kResultOK);
        for (int32_t y = 0; y < scene.height; ++y) {
            for (int32_t x = 0; x < scene.width; ++x) {
                const bool dirty = (y < 4 && x >= 5 && x < 12) || y == 17 || (y == 29 && (x == 30 || x == 31));
                const uint32_t expected = dirty ? whole[static_cast<size_t>(y * scene.width + x)] : 0x12345678u;
                ASSERT_EQ(scene.At(x, y), expected) << x << ", " << y;
            }
        }
    }
}

TEST_F(CompositorTest, RowsReadAcrossTilesAndPastMissingTiles)
{
    // Three tiles across and two down, the middle column of tiles never painted (or painted too) and
    // holes inside the painted tiles; opaque cells over opaque paper show their own colour, holes and the
    // missing tiles the paper. A dirty span that starts and ends inside tiles and crosses the middle
    // ones gives the whole composite's pixels, lit or not.
    constexpr uint32_t kPaper = 0xFFF0E8D0u;
    for (const bool middleMissing : { true, false }) {
        SCOPED_TRACE(middleMissing ? "the middle tiles missing" : "every tile painted");
        auto painted
            = [&](int32_t x, int32_t y) { return (!middleMissing || (x >> 7) != 1) && (x * 7 + y * 3) % 5 != 0; };
        auto colour = [](int32_t x, int32_t y) {
            return CPixel::Pack(255, static_cast<uint32_t>(x & 0xFF), static_cast<uint32_t>(y & 0xFF),
                static_cast<uint32_t>((x * 3 + y) & 0xFF));
        };
        for (int32_t lighting : { 0, 1 }) {
            SCOPED_TRACE(lighting);
            Scene scene(300, 140);
            scene.renderer.paper.nColour = kPaper;
            scene.renderer.SetLighting(lighting);
            scene.AddPaint(0, 1.0f, [&](int32_t x, int32_t y, PaintCell* c) {
                c->colour = colour(x, y);
                c->thickness = static_cast<uint16_t>((x * 37 + y * 91) % 4000);
                c->sheen = static_cast<uint8_t>(x * 5);
                c->metal = static_cast<uint8_t>(y * 3);
                return painted(x, y);
            });
            ASSERT_EQ(scene.Paint(0)->GetCellMap()->LoadTile(1) == nullptr, middleMissing);
            ASSERT_EQ(scene.Composite(), kResultOK);
            const std::vector<uint32_t> whole = scene.Pixels();
            for (int32_t y = 0; y < scene.height && !lighting; ++y) {
                for (int32_t x = 0; x < scene.width; ++x)
                    ASSERT_EQ(whole[static_cast<size_t>(y * scene.width + x)], painted(x, y) ? colour(x, y) : kPaper)
                        << x << ", " << y;
            }
            {
                CImNav nav(scene.canvas.GetCompositeImage());
                uint32_t garbage = 0x12345678u;
                nav.Fill(&garbage);
            }
            scene.canvas.AddDirtyRect(vCRect { 100, 120, 271, 136 });
            ASSERT_EQ(scene.Composite(-2, 0), kResultOK);
            for (int32_t y = 0; y < scene.height; ++y) {
                for (int32_t x = 0; x < scene.width; ++x) {
                    const bool dirty = y >= 120 && y < 136 && x >= 100 && x < 271;
                    const uint32_t expected = dirty ? whole[static_cast<size_t>(y * scene.width + x)] : 0x12345678u;
                    ASSERT_EQ(scene.At(x, y), expected) << x << ", " << y;
                }
            }
        }
    }
}

// A layer's opaque cell laid by the plain over at the full weight hides every layer below it: the over
// of an opaque top gives the same bits whatever lies below. Every opaque top (all 2^24 colours) goes
// over bottoms of every alpha, each channel of the top meeting every value of the bottom's, in the
// compositor's variant, in both row forms and straight from cells; each must give what the over gives on
// an opaque black bottom.
TEST_F(CompositorTest, AnOpaqueTopGivesTheSameBitsOverEveryBottom)
{
    const GammaTables* tables = &GetGammaTables();
    constexpr int32_t kCount = 65536;
    std::vector<uint32_t> top(kCount), bottom(kCount), reference(kCount), got(kCount);
    std::vector<PaintCell> cells(kCount);
    LayerBlendPair pair;
    InitLayerBlendPair(&pair);
    SelectLayerBlendProc(&pair, kLayerBlendNormal, kLayerOverGamma);
    for (uint32_t r = 0; r < 256; ++r) {
        for (uint32_t k = 0; k < kCount; ++k) {
            const uint32_t g = k >> 8, b = k & 0xFFu;
            top[k] = CPixel::Pack(255, r, g, b);
            bottom[k] = CPixel::Pack((r + g + b) & 0xFFu, b, b, g);
            cells[k] = PaintCell { top[k], 0, 0, 0 };
        }
        std::fill(reference.begin(), reference.end(), 0xFF000000u);
        LayerBlendRowIn(SimdForms::Baseline, &pair, reference.data(), reference.data(), top.data(), kCount, tables, 0);
        for (const SimdForms forms : { SimdForms::Baseline, SimdForms::AVX2 }) {
            LayerBlendRowIn(forms, &pair, got.data(), bottom.data(), top.data(), kCount, tables, 0);
            ASSERT_EQ(got, reference) << "red " << r << " forms " << (forms == SimdForms::AVX2);
        }
        got = bottom;
        const int32_t laid = LayerOverCellsRow(&pair, got.data(), cells.data(), kCount, 256, tables);
        LayerBlendRow(&pair, got.data() + laid, got.data() + laid, top.data() + laid, kCount - laid, tables, 0);
        ASSERT_EQ(got, reference) << "red " << r << " from cells, laid " << laid;
    }
}

TEST_F(CompositorTest, OpaqueRunsHideOnlyUnderFullVisibleNormalLayers)
{
    // Ten layers, bottom up, of clear, opaque and partly covering cells, some with opaque blocks over
    // whole tiles' runs (three tiles across: 0-127, 128-255, 256-299). Only the full, visible, normal (0
    // or 26) layers' opaque cells may hide what lies below: the block of layer 8 over rows 0-39 of the
    // first tiles, with one cell of alpha 254 in row 20 (that run must be laid whole), and of layer 6 over
    // the last tiles' rows 8-47 (its middle tiles missing). The blocks at 0.99, of a hidden layer and of
    // screen must hide nothing; dissolve and multiply lie under covers and keep their positions. The
    // composite, whole on one band and on the pool and over a dirty span from inside a tile, is the visible
    // layers laid one by one.
    struct Layer {
        int32_t mode;
        float opacity;
        bool hidden;
        int32_t blockTile, blockFrom, blockTo;
    };
    const Layer layers[] = { { 0, 1.0f, false, -1, 0, 0 }, { 7, 1.0f, false, -1, 0, 0 }, { 0, 1.0f, false, 2, 0, 63 },
        { 9, 1.0f, false, -1, 0, 0 }, { 0, 0.99f, false, 1, 0, 63 }, { 0, 1.0f, true, 0, 0, 63 },
        { 0, 1.0f, false, 2, 8, 47 }, { 8, 1.0f, false, 1, 0, 63 }, { 26, 1.0f, false, 0, 0, 39 },
        { 7, 0.6f, false, -1, 0, 0 } };
    constexpr int32_t kLayers = 10;
    Scene scene(300, 64);
    for (int32_t i = 0; i < kLayers; ++i) {
        const Layer layer = layers[i];
        const int32_t index = scene.AddPaint(layer.mode, layer.opacity, [i, layer](int32_t x, int32_t y, PaintCell* c) {
            const uint32_t h = CellHash(x, y, i);
            const bool block = (x >> 7) == layer.blockTile && y >= layer.blockFrom && y <= layer.blockTo;
            const uint32_t kind = block ? 1u : h & 3u;
            uint32_t alpha = kind == 1 ? 255u : (kind == 2 ? 254u : 1u + (h >> 8) % 254u);
            if (i == 8 && x == 77 && y == 20)
                alpha = 254;
            c->colour = (alpha << 24) | ((h * 2246822519u) & 0xFFFFFFu);
            return (i != 6 || (x >> 7) != 1) && (kind != 0 || (h & 4u) != 0);
        });
        if (layer.hidden) {
            LayerGroupState invisible { 0, 0, 0, -1, 1.0f, 1, 0 };
            scene.Layers()[index]->SetGroupState(&invisible);
        }
    }
    ASSERT_EQ(scene.Paint(6)->GetCellMap()->LoadTile(1), nullptr);
    std::vector<bool> hidden;
    for (const Layer& layer : layers)
        hidden.push_back(layer.hidden);
    const std::vector<uint32_t> expected = LayersLaidInTurn(scene, kLayers, hidden);
    int32_t bands = 0;
    ExpectCompositesGive(scene, expected, 8, vCRect { 37, 3, 290, 50 }, &bands);
    EXPECT_GT(bands, 1);
}

TEST_F(CompositorTest, ALayerAtANegativeWeightMovesTheSampledLightAwayFromItsCells)
{
    // Rows of two whole tiles, which the plain over lays whole: at a weight below 0 it adds no
    // colour, and the light words still move (away from the layer's cells, the walk's own products).
    struct Case {
        float opacity;
        int32_t op256;
    };
    for (const Case& c : { Case { 0.5f, 128 }, Case { -0.5f, -128 } }) {
        SCOPED_TRACE(c.opacity);
        Scene scene(256, 3);
        PaintCell under {}, over {};
        under.colour = 0xFF112233u;
        under.metal = 77;
        over.colour = 0xFF445566u;
        over.metal = 200;
        scene.AddPaint(0, 1.0f, [&under](int32_t, int32_t, PaintCell* cell) {
            *cell = under;
            return true;
        });
        scene.AddPaint(0, c.opacity, [&over](int32_t, int32_t, PaintCell* cell) {
            *cell = over;
            return true;
        });
        scene.canvas.AddDirtySpan(1, 0, 255);
        PaintCell sample {};
        ASSERT_EQ(scene.Composite(-2, 0, 0, 0, &sample), kResultOK);
        // The opaque layer below sets the reflect byte to its metal whatever the paper's.
        const uint32_t below = compositerows::LightWordToward<int64_t>(0, under, 256);
        ASSERT_EQ(below & 0xFFu, 77u);
        EXPECT_EQ(sample.metal, compositerows::LightWordToward<int64_t>(below, over, c.op256) & 0xFFu);
        EXPECT_NE(sample.metal, 77);
        if (c.op256 < 0)
            EXPECT_EQ(sample.colour, 0xFF112233u);
    }
}

TEST_F(CompositorTest, AStackOfNormalLayersCompositesAsTheLayersLaidOneByOne)
{
    // Eighteen normal layers (modes 0 and 26) of clear, opaque and partly covering cells over three tiles
    // across (0-127, 128-255, 256-299: the last sixteen-pixel group cut short), at the full weight and at
    // 0.6, one hidden and one at opacity 0: the unlit composite lays such rows as one stack, which must
    // give the layers laid one by one, on one band and on the pool. With one layer's middle tiles missing
    // (its rows laid layer by layer) and over a dirty span from inside a tile, the same; and again once
    // the layers' weights have changed.
    constexpr int32_t kLayers = 18;
    for (const bool missing : { false, true }) {
        SCOPED_TRACE(missing ? "a layer's middle tiles missing" : "every tile present");
        Scene scene(300, 40);
        std::vector<bool> hidden(kLayers, false);
        for (int32_t i = 0; i < kLayers; ++i) {
            const int32_t mode = i % 3 == 1 ? layermodes::kNormalToo : kLayerBlendNormal;
            const float opacity = i == 11 ? 0.0f : (i % 4 == 2 ? 0.6f : 1.0f);
            const int32_t index = scene.AddPaint(mode, opacity, [i, missing](int32_t x, int32_t y, PaintCell* c) {
                const uint32_t h = CellHash(x, y, i);
                const uint32_t kind = h & 3u;
                const uint32_t alpha = kind == 1 ? 255u : 1u + (h >> 8) % 254u;
                c->colour = (alpha << 24) | ((h * 2246822519u) & 0xFFFFFFu);
                return (!missing || i != 5 || (x >> 7) != 1) && kind != 0;
            });
            if (i == 7) {
                LayerGroupState invisible { 0, 0, 0, -1, 1.0f, 1, 0 };
                scene.Layers()[index]->SetGroupState(&invisible);
                hidden[static_cast<size_t>(i)] = true;
            }
        }
        ASSERT_EQ(scene.Paint(5)->GetCellMap()->LoadTile(1) == nullptr, missing);
        const std::vector<uint32_t> expected = LayersLaidInTurn(scene, kLayers, hidden);
        ExpectCompositesGive(scene, expected, 4, vCRect { 37, 3, 290, 30 });
        // The next composite takes the layers as they are then: new weights, a layer shown at opacity 0
        // and one at opacity 0 shown again.
        scene.Layers()[3]->SetOpacity(0.35f);
        scene.Layers()[0]->SetOpacity(0.0f);
        scene.Layers()[11]->SetOpacity(1.0f);
        const std::vector<uint32_t> changed = LayersLaidInTurn(scene, kLayers, hidden);
        ASSERT_NE(changed, expected);
        ASSERT_EQ(scene.Composite(), kResultOK);
        EXPECT_TRUE(PixelsAre(scene, changed, 0, scene.width, 0, scene.height));
        ASSERT_EQ(CompositeOnPool(scene, 4), kResultOK);
        EXPECT_TRUE(PixelsAre(scene, changed, 0, scene.width, 0, scene.height));
    }
}

TEST_F(CompositorTest, SuspendedSampledAndRefusedComposites)
{
    Scene scene(6, 4);
    scene.AddPaint(0, 1.0f, [](int32_t x, int32_t, PaintCell* c) {
        c->colour = 0xFF112233u;
        c->metal = 77;
        return x >= 2;
    });
    {
        CImNav nav(scene.canvas.GetCompositeImage());
        uint32_t mark = 0xABCDEF01u;
        nav.Fill(&mark);
    }
    scene.renderer.SetSuspended(1);
    EXPECT_EQ(scene.Composite(), kResultOK);
    EXPECT_EQ(scene.At(0, 0), 0xABCDEF01u);
    scene.renderer.SetSuspended(0);

    // Lighting off, the sample takes each row's first span pixel and its reflect byte.
    scene.canvas.AddDirtySpan(2, 3, 5);
    PaintCell sample {};
    ASSERT_EQ(scene.Composite(-2, 0, 0, 0, &sample), kResultOK);
    EXPECT_EQ(sample.colour, scene.At(3, 2));
    EXPECT_EQ(sample.colour, 0xFF112233u);
    EXPECT_EQ(sample.metal, 77);

    EXPECT_EQ(scene.renderer.Composite(nullptr, &scene.canvas, 1, 0, -2, nullptr, 0), kResultBadArgument);
    CImage empty;
    EXPECT_EQ(scene.renderer.Composite(&empty, &scene.canvas, 1, 0, -2, nullptr, 0), kResultOutOfMemory);
}

} // namespace
