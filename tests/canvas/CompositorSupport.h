#pragma once

// Scenes for the compositor tests: a canvas whose layer stack is built by hand (the group words set as
// the stack would set them), a compositor whose paper is given by the test, a backbone that answers
// the brush colour, and golden images under tests/canvas/golden.

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/CPX3Renderer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CTransitTile.h>

#include <foundation/CPixel.h>
#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <resources/ResourceIds.h>
#include <tests/support/GoldenPNG.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace comptest {

// A compositor whose paper comes from the test instead of the layer stack.
class TestRenderer : public CPX3Renderer {
public:
    SPaper paper;

protected:
    void ReadPaper(CCanvas*, SPaper* out) override { *out = paper; }
};

// Answers the backbone's brush queries: seven floats R, G, B, H, L, S, A and the metallic value.
class BrushBackbone : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t) override
    {
        if (id == ResourceIds::kMsgForegroundColour) {
            float* out = reinterpret_cast<float*>(data);
            for (int32_t i = 0; i < 7; ++i)
                out[i] = colour[i];
            return 0;
        }
        if (id == ResourceIds::kMsgMetallicValue) {
            *reinterpret_cast<float*>(data) = metallic;
            return 0;
        }
        return 0;
    }
    float colour[7] { 0.8f, 0.2f, 0.1f, 0, 0, 0, 1.0f };
    float metallic { 0.5f };
};

// A test with the brush backbone as the message target: the process's threading switch and worker count
// are kept at the start and put back at the end, so that a test may change them.
class BackboneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_threading = g_fThreading;
        m_workers = g_nWorkerCount;
        SetBackboneTarget(&m_backbone);
    }
    void TearDown() override
    {
        SetBackboneTarget(nullptr);
        g_fThreading = m_threading;
        g_nWorkerCount = m_workers;
    }

    BrushBackbone m_backbone;
    int32_t m_threading { 1 };
    int32_t m_workers { 1 };
};

using CellFunction = std::function<bool(int32_t x, int32_t y, PaintCell* cell)>;

// A canvas of w x h with a stack built bottom up.
class Scene {
public:
    Scene(int32_t w, int32_t h)
        : width(w)
        , height(h)
    {
        EXPECT_EQ(canvas.Init(), kResultOK);
        EXPECT_EQ(canvas.SetCanvasSize(w, h), kResultOK);
        renderer.paper.nColour = 0xFFF0E8D0u;
        renderer.paper.fOpacity = 1.0f;
        renderer.SetLighting(0);
    }

    LayerArray& Layers() { return canvas.GetLayerManager()->GetLayers(); }

    // A paint layer whose cells the function fills (false: no paint there); its index.
    int32_t AddPaint(int32_t mode, float opacity, const CellFunction& fill, int32_t parent = -1)
    {
        auto* layer = new CLayer;
        layer->SetType(kLayerTypePaint);
        EXPECT_EQ(layer->SetSize(width, height), 0);
        layer->SetBlendMode(mode);
        layer->SetOpacity(opacity);
        {
            CPaintCellNav nav(layer->GetCellMap(), nullptr);
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    PaintCell cell {};
                    if (fill(x, y, &cell))
                        nav.WriteCellAt(x, y, &cell);
                }
            }
        }
        return Push(layer, parent);
    }

    // A group end marker (its header's index given) and a group start.
    int32_t AddGroupEnd(int32_t header, int32_t parent = -1)
    {
        auto* marker = new CLayerBase;
        marker->SetType(kLayerTypeGroupEnd);
        EXPECT_EQ(kResultOK, marker->SetSize(width, height));
        int32_t index = Push(marker, parent);
        LayerGroupState state { 0, 0, 0, header, 1.0f, 1, 1 };
        marker->SetGroupState(&state);
        return index;
    }
    int32_t AddGroupStart(int32_t mode, float opacity, int32_t parent = -1)
    {
        auto* marker = new CLayerBase;
        marker->SetType(kLayerTypeGroupOpen);
        EXPECT_EQ(kResultOK, marker->SetSize(width, height));
        marker->SetBlendMode(mode);
        marker->SetOpacity(opacity);
        return Push(marker, parent);
    }

    CLayer* Paint(int32_t index) { return dynamic_cast<CLayer*>(Layers()[index]); }

    int32_t Composite(int32_t layerSelect = -2, int32_t whole = 1, int32_t opaquePaper = 0, int32_t includeBelow = 0,
        PaintCell* sample = nullptr)
    {
        return renderer.Composite(
            canvas.GetCompositeImage(), &canvas, whole, opaquePaper, layerSelect, sample, includeBelow);
    }

    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> out;
        CImNav nav(canvas.GetCompositeImage());
        for (int32_t y = 0; y < nav.Height(); ++y)
            out.insert(out.end(), nav.PixelRow(y), nav.PixelRow(y) + nav.Width());
        return out;
    }
    uint32_t At(int32_t x, int32_t y)
    {
        CImNav nav(canvas.GetCompositeImage());
        return nav.PixelRow(y)[x];
    }

    int32_t width;
    int32_t height;
    CCanvas canvas;
    TestRenderer renderer;

private:
    int32_t Push(CLayerBase* layer, int32_t parent)
    {
        EXPECT_EQ(Layers().Add(layer), 0);
        if (parent >= 0) {
            LayerGroupState state { 0, 0, 1, parent, 1.0f, 1, 1 };
            layer->SetGroupState(&state);
        }
        return Layers().GetCount() - 1;
    }
};

// Small golden images: tests/canvas/golden/<name>.png holds a picture this code composited once and a
// test checked against the formulas; compared pixel for pixel (alpha included, tolerance 0). With
// PX_UPDATE_GOLDEN=1 the file is written instead.
inline std::string GoldenPath(const char* name)
{
    const char* data = std::getenv("PX_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/../canvas/golden/" + name + ".png";
}

inline ::testing::AssertionResult MatchesGolden(
    const std::vector<uint32_t>& mine, int32_t w, int32_t h, const char* name)
{
    return goldenpng::MatchesFile(mine, w, h, GoldenPath(name), name, "composited");
}

} // namespace comptest
