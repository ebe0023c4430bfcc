// The compositor's bands on the thread pool give the same pixels as one band on the calling thread, for
// 1, 2, 4 and 8 workers, whole and dirty-span composites, with every part of the picture in play:
// paper relief and grain, groups (isolated and pass-through), dissolve, a stroke in progress and the
// lighting with its reflection map. A paged-out layer (hidden layers are paged out) is paged in before
// the bands start. A band's rows laid by another band's job, a few at a time, give the same pixels
// too. Run under ThreadSanitizer (label concurrency).

#include "../CompositorSupport.h"

#include <canvas/LayerBlendPair.h>

#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <host/HostFolders.h>
#include <imaging/CImNav8.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using comptest::Scene;

constexpr int32_t kWidth = 300;
constexpr int32_t kHeight = 200;

class CompositorThreadTest : public comptest::BackboneTest {
protected:
    void SetUp() override
    {
        host::SetHomeOverride(m_home.Path());
        BackboneTest::SetUp();
        CThreadPool::SetAppPool(&m_pool);
        BuildPictures();
    }
    void TearDown() override
    {
        CThreadPool::SetAppPool(nullptr);
        BackboneTest::TearDown();
        host::SetHomeOverride("");
    }

    void BuildPictures()
    {
        EXPECT_EQ(kResultOK, m_relief.SetSize(17, 13));
        CImNav8 relief(&m_relief);
        for (int32_t y = 0; y < 13; ++y)
            for (int32_t x = 0; x < 17; ++x)
                relief.PixelRow(y)[x] = static_cast<uint8_t>((x * 29 + y * 71) % 256);
        EXPECT_EQ(kResultOK, m_lightMap.SetSize(32, 32));
        CImNav8 map(&m_lightMap);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x)
                map.PixelRow(y)[x] = static_cast<uint8_t>((x * 7 + y * 5) % 256);
        EXPECT_EQ(kResultOK, m_grain.SetSize(9, 7));
        CImNav grain(&m_grain);
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 9; ++x)
                grain.PixelRow(y)[x]
                    = CPixel::Pack(static_cast<uint32_t>(25 * x), 200, static_cast<uint32_t>(30 * y), 90);
    }

    // Bottom up: a base layer; an isolated group (overlay, 0.7) of a dissolve layer and a layer with a
    // stroke in progress; a pass-through group (0.6) of a multiply layer; a layer on top.
    void Build(Scene& scene)
    {
        scene.renderer.SetLighting(1);
        scene.renderer.SetLightMap(&m_lightMap);
        scene.renderer.paper.fShine = 0.3f;
        scene.renderer.paper.fReflect = 0.2f;
        scene.renderer.paper.fDepth = -0.4f;
        scene.renderer.paper.fScale = 0.7f;
        scene.renderer.paper.pRelief = &m_relief;
        scene.renderer.paper.pGrain = &m_grain;
        scene.renderer.paper.fGrainScale = 0.6f;
        scene.renderer.paper.fGrainStrength = 0.8f;
        scene.AddPaint(0, 1.0f, [](int32_t x, int32_t y, PaintCell* c) {
            c->colour = CPixel::Pack(static_cast<uint32_t>((x + y) % 256), static_cast<uint32_t>(x % 256), 90,
                static_cast<uint32_t>(y % 256));
            c->thickness = static_cast<uint16_t>((x * 13 + y * 7) % 3000);
            c->sheen = static_cast<uint8_t>(x % 256);
            c->metal = static_cast<uint8_t>(y);
            return (x / 7 + y / 5) % 3 != 0;
        });
        scene.AddGroupEnd(4);
        int32_t dissolve = scene.AddPaint(
            9, 0.8f,
            [](int32_t x, int32_t y, PaintCell* c) {
                c->colour = 0xA0E04010u;
                c->thickness = 1500;
                return x > 40 && x < 260 && y > 30;
            },
            4);
        (void)dissolve;
        int32_t stroke = scene.AddPaint(
            0, 1.0f,
            [](int32_t x, int32_t y, PaintCell* c) {
                c->colour = 0xFF2050A0u;
                c->thickness = 800;
                c->metal = 30;
                return y < 120 && x > 100;
            },
            4);
        scene.AddGroupStart(10, 0.7f);
        scene.AddGroupEnd(7);
        scene.AddPaint(
            7, 1.0f,
            [](int32_t x, int32_t y, PaintCell* c) {
                c->colour = 0xFF80C0FFu;
                c->thickness = static_cast<uint16_t>(x * 20);
                return (x - 150) * (x - 150) + (y - 100) * (y - 100) < 4900;
            },
            7);
        scene.AddGroupStart(26, 0.6f);
        scene.AddPaint(0, 0.5f, [](int32_t x, int32_t y, PaintCell* c) {
            c->colour = 0xFFFFFF00u;
            c->thickness = 2500;
            return y > 150 && x % 20 < 10;
        });
        // The stroke in progress: coverage rising across two tiles of the stroke layer.
        CPaintCellMap* map = scene.Paint(stroke)->GetCellMap();
        for (int32_t tile : { 0, 1, 3, 4 }) {
            CTransitTile* transit = map->GetTransitTile(tile, 0);
            ASSERT_NE(transit, nullptr);
            void* pixels = nullptr;
            ASSERT_EQ(transit->LockPixels(&pixels), kResultOK);
            auto* values = static_cast<uint16_t*>(pixels);
            for (int32_t i = 0; i < 128 * 128; ++i)
                values[i] = static_cast<uint16_t>((i * 97 + tile * 1000) % 65536);
            EXPECT_EQ(kResultOK, transit->UnlockPixels());
        }
        map->SetCommitOpacity(0.8f);
        SelectLayerBlendProc(&map->Blend(), 7, kLayerOverGammaOpaque);
    }

    std::vector<uint32_t> Run(Scene& scene, int32_t threading, int32_t workers, int32_t layerSelect, int32_t whole)
    {
        g_fThreading = threading;
        g_nWorkerCount = workers;
        if (!whole) {
            scene.canvas.AddDirtyRect(vCRect { 20, 10, 290, 60 });
            scene.canvas.AddDirtyRect(vCRect { 100, 100, 101, 199 });
            scene.canvas.AddDirtySpan(150, 0, 299);
        }
        EXPECT_EQ(scene.Composite(layerSelect, whole), kResultOK);
        if (!whole)
            scene.canvas.ResetDirtySpans();
        return scene.Pixels();
    }

    TempDir m_home;
    CThreadPool m_pool { 20 };
    CImage8 m_relief;
    CImage8 m_lightMap;
    CImage m_grain;
};

TEST_F(CompositorThreadTest, EveryWorkerCountGivesTheSamePixels)
{
    struct Case {
        const char* name;
        int32_t layerSelect;
        int32_t whole;
    };
    const Case cases[] = {
        { "display composite", -1, 1 },
        { "plain composite", -2, 1 },
        { "dirty spans", -1, 0 },
        { "isolated layer in its group", 3, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene reference(kWidth, kHeight);
        Build(reference);
        if (!c.whole)
            Run(reference, 0, 1, c.layerSelect, 1);
        const std::vector<uint32_t> expected = Run(reference, 0, 1, c.layerSelect, c.whole);
        for (int32_t workers : { 1, 2, 4, 8 }) {
            Scene scene(kWidth, kHeight);
            Build(scene);
            if (!c.whole)
                Run(scene, 0, 1, c.layerSelect, 1);
            EXPECT_EQ(Run(scene, 1, workers, c.layerSelect, c.whole), expected) << workers << " workers";
            // Again with the band records of the first run.
            EXPECT_EQ(Run(scene, 1, workers, c.layerSelect, c.whole), expected) << workers << " workers, again";
        }
    }
}

// With the pool's batch clock running, each band's job runs on the calling thread as it is posted: the
// first job lays its own band's rows, then takes every other band's rows from their ends, a few at a
// time and out of order, with its own scratch and group rows; the jobs posted after it find nothing
// left. Lit, every run of rows taken gathers the heights of the rows beside it.
TEST_F(CompositorThreadTest, BandsLaidAFewRowsAtATimeByAnotherJobGiveTheSamePixels)
{
    struct Case {
        const char* name;
        int32_t layerSelect;
        int32_t whole;
        int32_t lit;
    };
    const Case cases[] = {
        { "display composite", -1, 1, 1 },
        { "plain composite unlit", -2, 1, 0 },
        { "dirty spans", -1, 0, 1 },
        { "isolated layer in its group", 3, 1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene reference(kWidth, kHeight);
        Build(reference);
        reference.renderer.SetLighting(c.lit);
        if (!c.whole)
            Run(reference, 0, 1, c.layerSelect, 1);
        const std::vector<uint32_t> expected = Run(reference, 0, 1, c.layerSelect, c.whole);
        for (int32_t workers : { 2, 3, 8 }) {
            Scene scene(kWidth, kHeight);
            Build(scene);
            scene.renderer.SetLighting(c.lit);
            if (!c.whole)
                Run(scene, 0, 1, c.layerSelect, 1);
            m_pool.StartBatchClock();
            const std::vector<uint32_t> taken = Run(scene, 1, workers, c.layerSelect, c.whole);
            (void)m_pool.StopBatchClock();
            EXPECT_EQ(taken, expected) << workers << " workers";
        }
    }
}

// A layer whose cells end above the picture's last row (as a layer left short would) is laid or left
// out the same way whatever rows a band holds: the bands on the pool give the one band's pixels.
TEST_F(CompositorThreadTest, ALayerShorterThanThePictureGivesTheSamePixelsOnEveryWorkerCount)
{
    const auto build = [](Scene& scene) {
        scene.AddPaint(0, 1.0f, [](int32_t x, int32_t y, PaintCell* c) {
            c->colour = CPixel::Pack(static_cast<uint32_t>(x % 256), 120, static_cast<uint32_t>(y), 255);
            c->thickness = 900;
            return true;
        });
        const int32_t shortLayer = scene.AddPaint(0, 1.0f, [](int32_t, int32_t, PaintCell*) { return false; });
        CLayer* layer = scene.Paint(shortLayer);
        ASSERT_EQ(layer->SetSize(kWidth, kHeight - 60), kResultOK);
        CPaintCellNav nav(layer->GetCellMap(), nullptr);
        PaintCell cell {};
        cell.colour = 0xFF3060C0u;
        cell.thickness = 400;
        for (int32_t y = 0; y < kHeight - 60; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                nav.WriteCellAt(x, y, &cell);
    };
    Scene reference(kWidth, kHeight);
    build(reference);
    const std::vector<uint32_t> expected = Run(reference, 0, 1, -2, 1);
    for (int32_t workers : { 2, 4, 8 }) {
        Scene scene(kWidth, kHeight);
        build(scene);
        EXPECT_EQ(Run(scene, 1, workers, -2, 1), expected) << workers << " workers";
    }
}

TEST_F(CompositorThreadTest, PagedOutLayersArePagedInBeforeTheBandsStart)
{
    Scene reference(kWidth, kHeight);
    Build(reference);
    const std::vector<uint32_t> visible = Run(reference, 0, 1, -2, 1);
    const std::vector<uint32_t> isolated = Run(reference, 0, 1, 6, 1);
    for (int32_t workers : { 2, 8 }) {
        Scene scene(kWidth, kHeight);
        Build(scene);
        // A shown layer that was paged out, and a hidden one that is isolated.
        ASSERT_EQ(scene.Layers()[0]->PageOutCells(), kResultOK);
        ASSERT_EQ(scene.Layers()[0]->IsPagedIn(), 0);
        EXPECT_EQ(Run(scene, 1, workers, -2, 1), visible) << workers;
        LayerGroupState hidden { 0, 0, 1, 7, 1.0f, 1, 0 };
        scene.Layers()[6]->SetGroupState(&hidden);
        ASSERT_EQ(scene.Layers()[6]->PageOutCells(), kResultOK);
        EXPECT_EQ(Run(scene, 1, workers, 6, 1), isolated) << workers;
    }
}

} // namespace
