#pragma once

// A painting of 80 x 60 in the canvas's view, with the backbone's chain played by a recording target
// that hands every message on to the canvas, and a host that plays the transform overlay, the recorder
// and the command line's folders for the tracing image; pictures made pixel by pixel.

#include "CanvasMessageTestSupport.h"

#include <canvas/CTracingManager.h>
#include <canvas/LayerTransformHost.h>

#include <functional>
#include <string>
#include <vector>

namespace tracingtest {

// The host: the overlay keeps what it was started with and the targets it was told to drop.
class TracingHost : public canvasmsgtest::FakeHost {
public:
    void StartTransform(CXFormInfo* record, XFormApplyProc proc, void* target, int64_t) override
    {
        ++starts;
        started = *record;
        callback = proc;
        this->target = target;
    }
    void DropTarget(void* target) override { dropped.push_back(target); }
    void RecordTracingXForm(vCPoint offset, float scale) override
    {
        recordedOffsets.push_back(offset);
        recordedScales.push_back(scale);
    }
    void GetAllowedFolders(std::vector<vCString>* out) override
    {
        for (const std::string& folder : allowedFolders) {
            vCString text;
            EXPECT_EQ(kResultOK, text.SetFromUTF8(folder));
            out->push_back(text);
        }
    }

    int32_t starts { 0 };
    CXFormInfo started {};
    XFormApplyProc callback { nullptr };
    void* target { nullptr };
    std::vector<void*> dropped;
    std::vector<vCPoint> recordedOffsets;
    std::vector<float> recordedScales;
    std::vector<std::string> allowedFolders;
};

// The chain that also keeps the three floats of every colour notice (their data does not outlive it).
class ColourChain : public canvasmsgtest::ChainTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        if (id == ResourceIds::kMsgForegroundColour + 1 && set && data) {
            const auto* rgb = reinterpret_cast<const float*>(data);
            colours.push_back({ rgb[0], rgb[1], rgb[2] });
        }
        return ChainTarget::OnMessage(id, sender, data, extra, set);
    }
    std::vector<std::vector<float>> colours;
};

// A picture of w x h (made with new, as the tracing image's holder takes it) with pixel(x, y).
inline CImage* MakePicture(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& pixel)
{
    auto* image = new CImage;
    EXPECT_EQ(kResultOK, image->SetSize(w, h));
    CImNav nav(image);
    EXPECT_TRUE(nav.IsLocked());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            nav.PixelRow(y)[x] = pixel(x, y);
    return image;
}

class TracingFixture : public ::testing::Test {
protected:
    static constexpr int32_t kTreeWidth = 400;
    static constexpr int32_t kTreeHeight = 300;
    static constexpr int32_t kWidth = 80;
    static constexpr int32_t kHeight = 60;
    // The painting's top-left corner in the view at zoom 1.
    static constexpr int32_t kLeft = (kTreeWidth - kWidth) / 2;
    static constexpr int32_t kTop = (kTreeHeight - kHeight) / 2;

    void SetUp() override
    {
        ASSERT_EQ(canvasmsgtest::WireInputCanvas(m_host, m_renderer, m_canvas, m_chain, m_ui), kResultOK);
        ASSERT_EQ(m_canvas.Init(), kResultOK);
        ASSERT_EQ(m_canvas.SetCanvasSize(kWidth, kHeight), kResultOK);
        auto* layer = new CLayer;
        ASSERT_EQ(layer->SetSize(kWidth, kHeight), 0);
        EXPECT_EQ(kResultOK, m_canvas.GetLayerManager()->GetLayers().Add(layer));
        CBackdrop::SetMainBackdrop(m_tree.root);
        ASSERT_EQ(m_canvas.AttachToWidget(m_tree.view), kResultOK);
        m_canvas.SetViewOrigin(kLeft, kTop, 0);
        m_chain.sent.clear();
    }
    void TearDown() override
    {
        // The manager goes before the host's records are read by anyone else.
        m_canvas.GetTracingManager()->Reset();
        CBackdrop::SetMainBackdrop(nullptr);
        SetBackboneTarget(nullptr);
        SetUITarget(nullptr);
    }

    CTracingManager& Tracing() { return *m_canvas.GetTracingManager(); }
    // A message to the canvas as the backbone hands it on.
    int32_t Send(uint32_t id, PXMsgWord data, int32_t set = 1, PXMsgWord extra = 0)
    {
        return m_canvas.OnMessage(id, 0, data, extra, set);
    }
    template<typename T> int32_t Set(uint32_t id, T value) { return Send(id, reinterpret_cast<PXMsgWord>(&value)); }
    // Installs the picture (the canvas's manager takes it).
    void Install(CImage* image)
    {
        ASSERT_EQ(Send(ResourceIds::kMsgTracingImage, reinterpret_cast<PXMsgWord>(image)), 1);
    }

    TracingHost m_host;
    canvastest::CountingRenderer m_renderer;
    canvastest::WidgetTree m_tree { kTreeWidth, kTreeHeight, { 0, 0, kTreeWidth, kTreeHeight } };
    canvasmsgtest::InputCanvas m_canvas;
    ColourChain m_chain;
    canvasmsgtest::ChainTarget m_ui;
};

} // namespace tracingtest
