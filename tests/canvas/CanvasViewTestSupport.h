#pragma once

// A canvas with a small painted stack, a compositor reached through the backbone host, and optionally a
// widget tree (root backdrop with an offscreen image and the canvas's view widget) for the view,
// display and recomposite tests.

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CPX3Renderer.h>
#include <canvas/CPaintCellNav.h>
#include <foundation/ResultCode.h>

#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <tests/support/CompositorBackbone.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace canvastest {

// A compositor that counts its composites (each reads the paper once, on the calling thread).
class CountingRenderer : public CPX3Renderer {
public:
    int32_t composites { 0 };

protected:
    void ReadPaper(CCanvas* canvas, SPaper* paper) override
    {
        ++composites;
        CPX3Renderer::ReadPaper(canvas, paper);
    }
};

// The canvas with its view widget settable (attaching is the touch code's).
class TestCanvas : public CCanvas {
public:
    void SetViewWidget(CWidget* widget)
    {
        m_pViewWidget = widget;
        if (widget)
            widget->Hooks().SetDrawHook(&CCanvas::DrawHook, this);
    }
    void SetFlips(int32_t h, int32_t v)
    {
        m_bFlipH = h;
        m_bFlipV = v;
    }
    void SetViewGesture(int32_t on) { m_bViewGesture = on; }
    const vCRect& ShadowRect() const { return m_rShadow; }
    const vCRect& ViewBounds() const { return m_rViewBounds; }
};

// Records the messages sent to it; answers 0. With a canvas, applies the zoom (0xFF001066) and origin
// (0xFF003023) notices as the canvas's own handler does.
class MessageTarget : public vCCmdTarget {
public:
    struct Message {
        uint32_t id;
        PXMsgWord data;
        float value;
    };
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t set) override
    {
        float value = 0.0f;
        if ((id == ResourceIds::kMsgZoom || id == ResourceIds::kMsgRotation) && data)
            value = *reinterpret_cast<const float*>(data);
        messages.push_back({ id, data, value });
        if (canvas && set && id == ResourceIds::kMsgZoom && data)
            canvas->SetZoom(value, 0);
        if (canvas && set && id == ResourceIds::kMsgViewOrigin && data) {
            const vCPoint* p = reinterpret_cast<const vCPoint*>(data);
            canvas->SetViewOrigin(p->x, p->y, 0);
            canvas->ClampViewToWidget(0);
        }
        return 0;
    }
    int32_t Count(uint32_t id) const
    {
        int32_t n = 0;
        for (const Message& m : messages)
            n += m.id == id ? 1 : 0;
        return n;
    }
    std::vector<Message> messages;
    CCanvas* canvas { nullptr };
};

inline PaintCell Cell(uint32_t colour, uint16_t thickness = 0)
{
    PaintCell c {};
    c.colour = colour;
    c.thickness = thickness;
    return c;
}

// Fills a rectangle of the layer's cells.
inline void PaintRect(CLayer& layer, const vCRect& r, const PaintCell& cell)
{
    CPaintCellNav nav(layer.GetCellMap(), nullptr);
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            nav.WriteCellAt(x, y, &cell);
}

inline std::vector<uint32_t> Pixels(CImage* image, const vCRect* rect = nullptr)
{
    std::vector<uint32_t> out;
    CImNav nav(image, rect);
    for (int32_t y = 0; y < nav.Height(); ++y)
        out.insert(out.end(), nav.PixelRow(y), nav.PixelRow(y) + nav.Width());
    return out;
}

// A canvas of w x h with two paint layers (a red square below, a half-transparent blue bar above with
// some thickness), its compositor installed, and no widgets.
class CanvasFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_backbone.compositor = &m_renderer;
        m_canvas.SetHosts({ .compositor = &m_backbone });
        ASSERT_EQ(m_renderer.Init(), kResultOK);
    }
    void TearDown() override
    {
        SetBackboneTarget(nullptr);
        SetUITarget(nullptr);
    }

    // The painting and its first composite.
    void MakePainting(int32_t w, int32_t h)
    {
        ASSERT_EQ(m_canvas.Init(), kResultOK);
        ASSERT_EQ(m_canvas.SetCanvasSize(w, h), kResultOK);
        auto* bottom = new CLayer;
        auto* top = new CLayer;
        ASSERT_EQ(bottom->SetSize(w, h), 0);
        ASSERT_EQ(top->SetSize(w, h), 0);
        PaintRect(*bottom, { w / 8, h / 8, w / 2, h / 2 }, Cell(0xFFC02010));
        PaintRect(*top, { 0, h / 3, w, h / 3 + h / 6 + 1 }, Cell(0x802040E0, 3000));
        EXPECT_EQ(kResultOK, m_canvas.GetLayerManager()->GetLayers().Add(bottom));
        EXPECT_EQ(kResultOK, m_canvas.GetLayerManager()->GetLayers().Add(top));
        m_bottom = bottom;
        m_top = top;
        ASSERT_EQ(m_renderer.Composite(m_canvas.GetCompositeImage(), &m_canvas, 1, 0, -1, nullptr, 0), kResultOK);
    }

    CompositorBackbone m_backbone;
    CountingRenderer m_renderer;
    TestCanvas m_canvas;
    CLayer* m_bottom { nullptr };
    CLayer* m_top { nullptr };
};

// A root backdrop of w x h with an offscreen image and the canvas's view widget covering it.
struct WidgetTree {
    WidgetTree(int32_t w, int32_t h, const vCRect& viewFrame)
    {
        root = PXNew<CBackdrop>();
        EXPECT_EQ(kResultOK, root->SetSize(w, h, 0));
        root->EnableDrawing();
        root->SetFillColour(0xFF304050);
        view = PXNew<CWidget>();
        EXPECT_EQ(kResultOK, view->SetVisible(1, 0));
        view->SetObltFlag(1);
        EXPECT_EQ(kResultOK, root->AddChild(view, 0));
        EXPECT_EQ(kResultOK, view->SetPosition(viewFrame.left, viewFrame.top, 0));
        EXPECT_EQ(kResultOK, view->SetSize(viewFrame.Width(), viewFrame.Height(), 0));
    }
    ~WidgetTree() { PXDelete(root); }
    WidgetTree(const WidgetTree&) = delete;
    WidgetTree& operator=(const WidgetTree&) = delete;

    CBackdrop* root { nullptr };
    CWidget* view { nullptr };
};

} // namespace canvastest
