#pragma once

// A canvas attached to a view widget in a small widget tree, with the backbone's forwarding chain played
// by a target that records every notice and query and hands it on to the canvas, and a recording host
// for what lies above the canvas (the script manager, the zoom preview, the command executor, stickers,
// the transform overlay, the tool words and the touch-stroke driver).

#include "CanvasViewTestSupport.h"

#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace canvasmsgtest {

// The canvas with the stroke state the tests set.
class InputCanvas : public canvastest::TestCanvas {
public:
    void SetIdle(int32_t idle) { m_Stroke.m_bIdle = idle; }
    void SetStrokeTool(CToolBase* tool) { m_Stroke.m_pStrokeTool = tool; }
    int32_t TwoFingerTap() const { return m_bTwoFingerTap; }
};

struct Sent {
    uint32_t id;
    PXMsgWord sender;
    PXMsgWord data;
    PXMsgWord extra;
    int32_t set;
    float value; // the float at data for the zoom and rotation messages, the readout
    int32_t viewGesture; // the canvas's view gesture flag when it was sent
    int32_t twoFingerTap;
};

// Records what it is sent; a canned answer for an id ends there, everything else goes to the canvas's
// handler as the backbone's chain would hand it on (the canvas is the chain here). Query 0xFF0010FF
// answers the current tool.
class ChainTarget : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        Sent s { id, sender, data, extra, set, 0.0f, 0, 0 };
        if ((id == ResourceIds::kMsgZoom || id == ResourceIds::kMsgRotation || id == ResourceIds::kMsgZoomReadout)
            && data)
            s.value = *reinterpret_cast<const float*>(data);
        if (canvas) {
            s.viewGesture = canvas->IsViewGesture();
            s.twoFingerTap = canvas->TwoFingerTap();
        }
        sent.push_back(s);
        if (id == ResourceIds::kMsgCurrentTool && !set && data) {
            *reinterpret_cast<CToolBase**>(data) = currentTool;
            return 0;
        }
        if (auto it = answers.find(id); it != answers.end())
            return it->second;
        return (forward && canvas) ? canvas->OnMessage(id, sender, data, extra, set) : 0;
    }
    int32_t Count(uint32_t id) const
    {
        int32_t n = 0;
        for (const Sent& s : sent)
            n += s.id == id ? 1 : 0;
        return n;
    }
    std::vector<PXMsgWord> DataOf(uint32_t id) const
    {
        std::vector<PXMsgWord> out;
        for (const Sent& s : sent)
            if (s.id == id)
                out.push_back(s.data);
        return out;
    }
    std::vector<Sent> sent;
    std::map<uint32_t, int32_t> answers;
    InputCanvas* canvas { nullptr };
    CToolBase* currentTool { nullptr };
    bool forward { true };
};

// The canvas's hosts as the tests play them: the fixture's compositor, and recording stand-ins for the
// script manager, the zoom preview, the command executor, stickers, the transform overlay and the tool
// words (tools are tags here: the canvas never touches a tool itself, it asks these words).
class FakeHost : public CompositorBackbone,
                 public CCanvasScriptHost,
                 public CCanvasZoomHost,
                 public CCanvasInterfaceHost,
                 public CTransformOverlayHost,
                 public CCanvasStickerHost,
                 public CCanvasToolHost {
public:
    SCanvasHosts Hosts()
    {
        return { .compositor = this,
            .tools = this,
            .script = this,
            .zoom = this,
            .ui = this,
            .overlay = this,
            .stickers = this };
    }

    int32_t GetScriptState() override { return scriptState; }
    void StartZoomPreview(CImage* composite, float radians, vCRPoint offset, float scale) override
    {
        calls.push_back("start");
        startImage = composite;
        startRadians = radians;
        lastOffset = offset;
        lastScale = scale;
    }
    void ContinueZoomPreview(vCRPoint offset, float scale) override
    {
        calls.push_back("continue");
        lastOffset = offset;
        lastScale = scale;
    }
    void EndZoomPreview() override { calls.push_back("end"); }
    int32_t ExecuteCommand(uint32_t commandId, PXMsgWord) override
    {
        commands.push_back(commandId);
        return 0;
    }
    int32_t IsOverlaySender(PXMsgWord sender) override { return sender != 0 && sender == overlay; }
    void EndCurrentTransform(int32_t) override { ++transformsEnded; }
    int32_t HitStickerInstance(CLayerBase*, vCRPoint p) override
    {
        hitPoint = p;
        return stickerHit;
    }
    int32_t OpenStickerInstance(CCanvas*, CLayerBase*, int32_t layerIndex, int32_t instance) override
    {
        opened.push_back({ layerIndex, instance });
        return openAnswer;
    }

    int32_t scriptState { kScriptIdle };
    std::vector<std::string> calls;
    CImage* startImage { nullptr };
    float startRadians { -1 };
    vCRPoint lastOffset { 0, 0 };
    float lastScale { 0 };
    std::vector<uint32_t> commands;
    PXMsgWord overlay { 0 };
    int32_t transformsEnded { 0 };
    int32_t stickerHit { -1 };
    vCRPoint hitPoint { 0, 0 };
    std::vector<std::pair<int32_t, int32_t>> opened;
    int32_t openAnswer { 0 };

    CCanvasTouchStrokes* GetTouchStrokes() override { return strokes; }
    CCanvasTouchStrokes* strokes { nullptr };

    int32_t GetOrientation() override { return 0; }
    int32_t IsOverlayShowing() override { return overlayShowing; }
    void ShowOverlay(int32_t show, int32_t) override { shown.push_back(show); }
    void RefreshOverlay() override { ++refreshes; }
    CWidget* GetOverlayWidget() override { return nullptr; }
    void AttachOverlay(CWidget*, CImage*, CImage*) override { }
    int32_t OnOverlayMessage(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t) override { return 0; }
    void StartTransform(CXFormInfo*, XFormApplyProc, void*, int64_t) override { }
    void EndTransform(void*, int32_t) override { }
    void DropTarget(void*) override { }
    void RecordCanvasTransform(CCanvas*) override { ++recorded; }

    int32_t overlayShowing { 0 };
    std::vector<int32_t> shown;
    int32_t refreshes { 0 };
    int32_t recorded { 0 };

    int32_t GetToolId(CToolBase* tool) override { return ids.count(tool) ? ids[tool] : 0; }
    int32_t HasDeferredEnd(CToolBase*) override { return deferredEnd; }
    void ClearPendingPoint(CToolBase* tool) override { cleared.push_back(tool); }
    int32_t GetSelectionSubMode(CToolBase*) override { return subMode; }
    void SyncCanvasSelection(CCanvas*, CBackdrop* backdrop) override { synced.push_back(backdrop); }

    std::map<CToolBase*, int32_t> ids;
    int32_t deferredEnd { 0 };
    std::vector<CToolBase*> cleared;
    int32_t subMode { 0 };
    std::vector<CBackdrop*> synced;
};

// A tag standing for a tool object.
inline CToolBase* ToolTag(int32_t n)
{
    static char tags[8];
    return reinterpret_cast<CToolBase*>(&tags[n]);
}

// Wires a fixture's canvas as the program does: host's compositor is renderer, the canvas takes host's
// links, the backbone chain and the interface target (which does not pass messages on) lead to the
// canvas and are installed. renderer's Init answer.
template<typename Host>
[[nodiscard]] int32_t WireInputCanvas(
    Host& host, canvastest::CountingRenderer& renderer, InputCanvas& canvas, ChainTarget& chain, ChainTarget& ui)
{
    host.compositor = &renderer;
    canvas.SetHosts(host.Hosts());
    const int32_t result = renderer.Init();
    chain.canvas = &canvas;
    ui.canvas = &canvas;
    ui.forward = false;
    SetBackboneTarget(&chain);
    SetUITarget(&ui);
    return result;
}

// A painting of w x h with two paint layers and its first composite, its view widget in a 400 x 300 tree
// that is the main backdrop, the painting centred there at zoom 1, and every host installed.
class CanvasInputFixture : public ::testing::Test {
protected:
    static constexpr int32_t kTreeWidth = 400;
    static constexpr int32_t kTreeHeight = 300;

    void SetUp() override { ASSERT_EQ(WireInputCanvas(m_host, m_renderer, m_canvas, m_chain, m_ui), kResultOK); }
    void TearDown() override
    {
        CBackdrop::SetMainBackdrop(nullptr);
        SetBackboneTarget(nullptr);
        SetUITarget(nullptr);
    }

    void MakePainting(int32_t w, int32_t h)
    {
        ASSERT_EQ(m_canvas.Init(), kResultOK);
        ASSERT_EQ(m_canvas.SetCanvasSize(w, h), kResultOK);
        for (int32_t i = 0; i < 2; ++i) {
            auto* layer = new CLayer;
            ASSERT_EQ(layer->SetSize(w, h), 0);
            EXPECT_EQ(kResultOK, m_canvas.GetLayerManager()->GetLayers().Add(layer));
        }
        auto* bottom = static_cast<CLayer*>(m_canvas.GetLayerManager()->GetLayers()[0]);
        canvastest::PaintRect(*bottom, { w / 8, h / 8, w / 2, h / 2 }, canvastest::Cell(0xFFC02010));
        CBackdrop::SetMainBackdrop(m_tree.root);
        ASSERT_EQ(m_canvas.AttachToWidget(m_tree.view), kResultOK);
        m_canvas.SetViewOrigin((kTreeWidth - w) / 2, (kTreeHeight - h) / 2, 0);
        m_chain.sent.clear();
        m_ui.sent.clear();
    }

    // Ids in the order they were sent to a target.
    static std::vector<uint32_t> Ids(const ChainTarget& target)
    {
        std::vector<uint32_t> ids;
        for (const Sent& s : target.sent)
            ids.push_back(s.id);
        return ids;
    }

    FakeHost m_host;
    canvastest::CountingRenderer m_renderer;
    canvastest::WidgetTree m_tree { kTreeWidth, kTreeHeight, { 0, 0, kTreeWidth, kTreeHeight } };
    InputCanvas m_canvas;
    ChainTarget m_chain;
    ChainTarget m_ui;
};

} // namespace canvasmsgtest
