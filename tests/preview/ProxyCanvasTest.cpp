// The preview canvas: a sample stroke of every tool and the paper sample drawn on a canvas of its own,
// with everything a sample changes of the tool and of the process put back, nothing reaching the
// painting, and the sample stroke cut short after its time limit (on the manual clock).

#include <preview/CProxyCanvas.h>

#include <app/CPenInput.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPX3Renderer.h>
#include <canvas/CPaintCellNav.h>
#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <resources/ResourceIds.h>
#include <tests/preview/PreviewTestSupport.h>
#include <tests/support/ManualClock.h>
#include <tests/support/PrivateHomeFixture.h>
#include <tools/CAirBrushNew.h>
#include <tools/CChalkNew.h>
#include <tools/CCrayonNew.h>
#include <tools/CEraserNew.h>
#include <tools/CFillTool.h>
#include <tools/CGlitterGun.h>
#include <tools/CGloopPen.h>
#include <tools/CInkPen.h>
#include <tools/COilPaintNew.h>
#include <tools/CPaintRoller.h>
#include <tools/CPaletteKnifeNew.h>
#include <tools/CPenNew.h>
#include <tools/CPencilNew.h>
#include <tools/CSampleTool.h>
#include <tools/CSelectionTool.h>
#include <tools/CTubeNew.h>
#include <tools/CWaterColour.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The backbone's colour record, metallic value and current tool, as the tools and the preview reach
// them.
class Backbone : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t set) override
    {
        changes += set != 0;
        auto* floats = reinterpret_cast<float*>(data);
        if (!data)
            return 0;
        if (id == ResourceIds::kMsgForegroundColour) {
            if (set)
                std::memcpy(colour, floats, sizeof(colour));
            else
                std::memcpy(floats, colour, sizeof(colour));
        } else if (id == ResourceIds::kMsgForegroundColour + 1 && set) {
            std::memcpy(colour, floats, 3 * sizeof(float));
        } else if (id == ResourceIds::kMsgForegroundColour + 3 && set) {
            colour[6] = floats[0];
        } else if (id == ResourceIds::kMsgMetallicValue) {
            if (set)
                metallic = floats[0];
            else
                floats[0] = metallic;
        } else if (id == ResourceIds::kMsgCurrentTool && !set) {
            *reinterpret_cast<CToolBase**>(data) = tool;
        }
        return 0;
    }
    float colour[7] { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.9f };
    float metallic { 0.4f };
    CToolBase* tool { nullptr };
    int32_t changes { 0 };
};

// The interface target, counting what reaches it.
class CountingTarget : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t) override
    {
        ++messages;
        return 0;
    }
    int32_t messages { 0 };
};

class ProxyCanvas : public homefixture::PrivateHomeFixture {
protected:
    void SetUp() override
    {
        PrivateHomeFixture::SetUp();
        SetBackboneTarget(&m_backbone);
        ASSERT_NO_FATAL_FAILURE(previewtest::StartPreview(m_renderer, m_preview));
        m_savedCurve = GetPressureCurveA();
        SetPressureCurveA(0.37f);
        m_renderer.SetLighting(1);
    }
    void TearDown() override
    {
        SetPressureCurveA(m_savedCurve);
        SetBackboneTarget(nullptr);
        PrivateHomeFixture::TearDown();
    }
    CLayer* SampleLayer() { return dynamic_cast<CLayer*>(m_preview.GetLayerManager()->GetLayers()[0]); }
    bool SampleHasPaint()
    {
        const vCRect r = SampleLayer()->GetPaintedBounds(nullptr);
        return r.left >= 0 && r.left < r.right;
    }
    // What a sample must give back as it found it.
    struct State {
        std::vector<float> colour;
        float metallic;
        float curve;
        int32_t lighting;
        int32_t headReversed;
        int32_t usage;
        RandomState random;
        bool operator==(const State& o) const
        {
            return colour == o.colour && metallic == o.metallic && curve == o.curve && lighting == o.lighting
                && headReversed == o.headReversed && usage == o.usage && random.z == o.random.z
                && random.w == o.random.w;
        }
    };
    State Snapshot(CToolBase* tool)
    {
        return State { std::vector<float>(m_backbone.colour, m_backbone.colour + 7), m_backbone.metallic,
            GetPressureCurveA(), m_renderer.GetLighting(), tool ? tool->GetHeadReversed() : 0,
            tool ? tool->GetUsageAmount() : 0, tool ? tool->GetRandomState() : RandomState { 0, 0 } };
    }

    Backbone m_backbone;
    CPX3Renderer m_renderer;
    CProxyCanvas m_preview { &m_renderer };
    float m_savedCurve { 0.5f };
};

using ToolMaker = std::function<std::unique_ptr<CToolBase>()>;
template<typename T> ToolMaker Make()
{
    return [] { return std::unique_ptr<CToolBase>(std::make_unique<T>()); };
}

// Every tool draws its sample through the preview (those without a size draw nothing), and after each
// the backbone's colour and metallic value, the pen curve, the lighting switch and the tool's head
// flip, pattern offset and random state are as they were.
TEST_F(ProxyCanvas, EveryToolsSampleAndEverySavedStateComesBack)
{
    struct Case {
        const char* name;
        ToolMaker make;
        bool paints;
    };
    // The glitter and the gloop pen lay nothing within a sample's few points at their defaults.
    const Case cases[] = {
        { "oil brush", Make<COilPaintNew>(), true },
        { "pencil", Make<CPencilNew>(), true },
        { "pastel", Make<CCrayonNew>(), true },
        { "chalk", Make<CChalkNew>(), true },
        { "pen", Make<CPenNew>(), true },
        { "palette knife", Make<CPaletteKnifeNew>(), true },
        { "eraser", Make<CEraserNew>(), true },
        { "paint tube", Make<CTubeNew>(), true },
        { "sampler", Make<CSampleTool>(), false },
        { "glitter", Make<CGlitterGun>(), false },
        { "airbrush", Make<CAirBrushNew>(), true },
        { "paint roller", Make<CPaintRoller>(), true },
        { "watercolour", Make<CWaterColour>(), true },
        { "ink pen", Make<CInkPen>(), true },
        { "gloop pen", Make<CGloopPen>(), false },
        { "fill", Make<CFillTool>(), false },
        { "selection", Make<CSelectionTool>(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CToolBase> tool = c.make();
        tool->ResetToDefaults();
        tool->SetRandomState(RandomState { 77, 5 });
        tool->SetUsageAmount(123);
        tool->SetHeadReversed(0);
        m_backbone.tool = tool.get();
        ASSERT_EQ(m_preview.OnMessage(ResourceIds::kMsgSelectTool, 0, 0, 0, 1), kResultOK);
        ASSERT_EQ(m_preview.GetPreviewTool(), tool.get());
        const State before = Snapshot(tool.get());
        EXPECT_EQ(m_preview.RenderSampleStroke(), kResultOK);
        EXPECT_EQ(SampleHasPaint(), c.paints);
        EXPECT_TRUE(Snapshot(tool.get()) == before);
        ASSERT_EQ(m_preview.OnMessage(ResourceIds::kMsgForgetTool, 0, 0, 0, 1), kResultOK);
        EXPECT_EQ(m_preview.GetPreviewTool(), nullptr);
    }
}

// The pencil's sample is black; the eraser's ground is the sample colour darkened, alpha 110; the
// knife's ridge peaks at 16 in row 15.
TEST_F(ProxyCanvas, TheSampleGroundsAndColours)
{
    CPencilNew pencil;
    pencil.ResetToDefaults();
    m_preview.SetPreviewTool(&pencil);
    ASSERT_EQ(m_preview.RenderSampleStroke(), kResultOK);
    {
        CPaintCellNav nav(SampleLayer()->GetCellMap(), nullptr);
        uint32_t darkest = 0xFFFFFFu;
        for (int32_t y = 0; y < nav.Height(); ++y)
            for (int32_t x = 0; x < nav.Width(); ++x)
                if (const PaintCell* cell = nav.SeekCell(x, y); cell && cell->Alpha() > 0)
                    darkest = std::min(darkest, cell->colour & 0xFFFFFFu);
        EXPECT_EQ(darkest, 0u) << std::hex << darkest;
    }

    CEraserNew eraser;
    m_preview.SetPreviewTool(&eraser);
    m_preview.PrepareSampleLayer();
    {
        CPaintCellNav ground(SampleLayer()->GetCellMap(), nullptr);
        EXPECT_EQ(ground.SeekCell(5, 100)->Alpha(), 110u);
    }
    CPaletteKnifeNew knife;
    m_preview.SetPreviewTool(&knife);
    m_preview.PrepareSampleLayer();
    CPaintCellNav ridge(SampleLayer()->GetCellMap(), nullptr);
    EXPECT_EQ(ridge.SeekCell(3, 15)->thickness, 16);
    EXPECT_EQ(ridge.SeekCell(3, 0)->thickness, 0);
    EXPECT_TRUE(ridge.SeekCell(3, 40)->IsEmpty());
}

// The brush-size dab of each tool the tool picker offers: a tap at the centre of the preview that
// marks the centre cell (the eraser takes the ground away there), drawn with the painting's tool
// object, which gives back everything the dab changed; the fill has no size and draws nothing.
TEST_F(ProxyCanvas, TheBrushSizeDabOfEachPhoneTool)
{
    enum class Mark { Paint, Erase, None };
    struct Case {
        const char* name;
        ToolMaker make;
        Mark mark;
    };
    const Case cases[] = {
        { "oil brush", Make<COilPaintNew>(), Mark::Paint },
        { "palette knife", Make<CPaletteKnifeNew>(), Mark::None },
        { "paint tube", Make<CTubeNew>(), Mark::Paint },
        { "fill", Make<CFillTool>(), Mark::None },
        { "pencil", Make<CPencilNew>(), Mark::Paint },
        { "ink pen", Make<CInkPen>(), Mark::Paint },
        { "pastel", Make<CCrayonNew>(), Mark::Paint },
        { "eraser", Make<CEraserNew>(), Mark::Erase },
    };
    const int32_t cx = m_preview.GetWidth() / 2, cy = m_preview.GetHeight() / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CToolBase> tool = c.make();
        tool->ResetToDefaults();
        tool->SetSize(0.5f);
        tool->SetRandomState(RandomState { 77, 5 });
        tool->SetUsageAmount(123);
        m_preview.SetPreviewTool(tool.get());
        const State before = Snapshot(tool.get());
        ASSERT_EQ(m_preview.RenderBrushSizePreview(0), kResultOK);
        EXPECT_TRUE(Snapshot(tool.get()) == before);
        EXPECT_EQ(tool->HasDeferredEnd(), 0);
        CPaintCellNav nav(SampleLayer()->GetCellMap(), nullptr);
        const uint32_t centre = nav.SeekCell(cx, cy) ? nav.SeekCell(cx, cy)->Alpha() : 0u;
        switch (c.mark) {
        case Mark::Paint:
            EXPECT_GT(centre, 0u);
            EXPECT_TRUE(nav.SeekCell(0, 0) == nullptr || nav.SeekCell(0, 0)->IsEmpty()) << "one dab, not a stroke";
            break;
        case Mark::Erase:
            EXPECT_LT(centre, 110u);
            EXPECT_EQ(nav.SeekCell(0, 0)->Alpha(), 110u) << "the ground stays around the dab";
            break;
        case Mark::None:
            EXPECT_EQ(centre, 0u);
            break;
        }
    }
}

// The dab's width follows the size setting; a tool without a size, or none, leaves no earlier dab in
// the picture; without layers nothing is drawn.
TEST_F(ProxyCanvas, TheBrushSizeDabFollowsTheSize)
{
    COilPaintNew brush;
    brush.ResetToDefaults();
    m_preview.SetPreviewTool(&brush);
    int32_t widths[2] = {};
    const float sizes[2] = { 0.1f, 0.6f };
    for (int32_t i = 0; i < 2; ++i) {
        brush.SetSize(sizes[i]);
        ASSERT_EQ(m_preview.RenderBrushSizePreview(1), kResultOK);
        const vCRect r = SampleLayer()->GetPaintedBounds(nullptr);
        widths[i] = r.right - r.left;
    }
    EXPECT_GT(widths[0], 0);
    EXPECT_GT(widths[1], 2 * widths[0]);

    CFillTool fill;
    m_preview.SetPreviewTool(&fill);
    EXPECT_EQ(m_preview.RenderBrushSizePreview(0), kResultOK);
    EXPECT_FALSE(SampleHasPaint());
    brush.SetSize(0.3f);
    m_preview.SetPreviewTool(&brush);
    ASSERT_EQ(m_preview.RenderBrushSizePreview(0), kResultOK);
    m_preview.SetPreviewTool(nullptr);
    EXPECT_EQ(m_preview.RenderBrushSizePreview(0), kResultOK);
    EXPECT_FALSE(SampleHasPaint());

    CProxyCanvas bare(&m_renderer);
    ASSERT_EQ(bare.Init(), kResultOK);
    bare.SetPreviewTool(&brush);
    EXPECT_EQ(bare.RenderBrushSizePreview(0), kResultOK);
}

// A tool whose AddLiveStrokePoint takes ms milliseconds of the manual clock: after 200 ms the sample
// skips its remaining middle points and ends.
class SlowPencil : public CPencilNew {
public:
    int32_t AddLiveStrokePoint(CCanvas* canvas, SStrokeTarget* target, CStrokePoint* sample, int32_t live) override
    {
        ++calls;
        clock->AdvanceMs(ms);
        return CPencilNew::AddLiveStrokePoint(canvas, target, sample, live);
    }
    ManualClock* clock { nullptr };
    uint32_t ms { 0 };
    int32_t calls { 0 };
};

// The interface's notices: id, sender and data of each.
class Interface : public vCCmdTarget {
public:
    Interface() { SetUITarget(this); }
    ~Interface() override { SetUITarget(nullptr); }
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord, int32_t) override
    {
        if (id == ResourceIds::kMsgSampleStrokeDrawn)
            notices.push_back({ sender, data });
        return 0;
    }
    std::vector<std::pair<PXMsgWord, PXMsgWord>> notices;
};

// Each sample drawn is told to the interface, with 1 as data when the time limit cut it short.
TEST_F(ProxyCanvas, TheSampleStrokeStopsAfterItsTimeLimit)
{
    struct Case {
        uint32_t ms;
        int32_t calls;
        int32_t skipped;
    };
    ManualClock clock(5000);
    ClockScope scope(&clock);
    Interface ui;
    // The first point, then middle points until 200 ms have passed since it.
    for (const Case& c : { Case { 0, 6, 0 }, Case { 70, 4, 1 }, Case { 120, 3, 1 }, Case { 250, 2, 1 } }) {
        SCOPED_TRACE(c.ms);
        SlowPencil pencil;
        pencil.clock = &clock;
        pencil.ms = c.ms;
        m_preview.SetPreviewTool(&pencil);
        int32_t skipped = -1;
        EXPECT_EQ(m_preview.RenderSampleStroke(&skipped), kResultOK);
        EXPECT_EQ(pencil.calls, c.calls);
        EXPECT_EQ(skipped, c.skipped);
        EXPECT_EQ(pencil.HasDeferredEnd(), 0) << "the sample's stroke ends at once";
        ASSERT_EQ(ui.notices.size(), 1u);
        EXPECT_EQ(ui.notices[0].first, reinterpret_cast<PXMsgWord>(&m_preview));
        EXPECT_EQ(ui.notices[0].second, c.skipped);
        ui.notices.clear();
    }
}

// The painting's canvas, whose hosts count what reaches its undo history and its recording.
class PaintingHost : public CCanvasCompositorHost, public CCanvasUndoHost, public CCanvasScriptHost {
public:
    CPX3Renderer* GetCompositor() override { return compositor; }
    CPX3Renderer* compositor { nullptr };
    void SaveBlocksBeforeChange(const vCRect*, SStrokeTarget*) override { ++reached; }
    void BeginStep(int32_t, int32_t, int32_t) override { ++reached; }
    int32_t RecordStrokeBegin(const CStrokePoint&, CToolBase*) override
    {
        ++reached;
        return kResultOK;
    }
    int32_t reached { 0 };
};

// The painting's stroke waiting for its end: the sample refuses (the end is the painting's and stays
// pending, to be finished into the painting); once it is finished the sample draws. Nothing of a
// sample reaches the painting's cells, undo or recording.
TEST_F(ProxyCanvas, NothingOfASampleReachesThePainting)
{
    PaintingHost host;
    host.compositor = &m_renderer;
    CCanvas painting({ .compositor = &host, .undo = &host, .script = &host });
    ASSERT_EQ(painting.Init(), kResultOK);
    CProjectInfo project;
    project.nWidth = 64;
    project.nHeight = 48;
    ASSERT_EQ(painting.NewPainting(&project), kResultOK);
    auto* layer = dynamic_cast<CLayer*>(painting.GetLayerManager()->GetLayers()[0]);
    CPaintCellNav cells(layer->GetCellMap(), nullptr);
    CImNav8 relief(painting.GetFlatReliefMap(), nullptr);
    SStrokeTarget target;
    target.layer = layer;
    target.cells = &cells;
    target.grain = &relief;

    CPencilNew pencil;
    pencil.ResetToDefaults();
    CStrokePoint a { 10, 10, 1.0f, 1.0f, 0, 0, 0, 1.0f, 0 };
    CStrokePoint b { 40, 30, 1.0f, 1.0f, 0, 0, 0, 1.0f, 0 };
    ASSERT_EQ(pencil.BeginStroke(&painting, &target, &a), kResultOK);
    ASSERT_EQ(pencil.AddLiveStrokePoint(&painting, &target, &b, 1), kResultOK);
    ASSERT_EQ(pencil.EndStroke(&painting, &target, &b), kResultOK);
    ASSERT_EQ(pencil.HasDeferredEnd(), 1);
    const int32_t reached = host.reached;

    m_preview.SetPreviewTool(&pencil);
    EXPECT_EQ(m_preview.RenderSampleStroke(), kResultUnavailable);
    EXPECT_EQ(m_preview.RenderBrushSizePreview(0), kResultUnavailable);
    EXPECT_EQ(pencil.HasDeferredEnd(), 1) << "the painting's end is still to come";
    EXPECT_FALSE(SampleHasPaint());

    ASSERT_EQ(pencil.ProcessFinalSample(&painting, &target, pencil.GetLatestSample()), kResultOK);
    ASSERT_EQ(pencil.FinishStroke(&painting, &target), kResultOK);
    const vCRect painted = layer->GetPaintedBounds(nullptr);
    ASSERT_LT(painted.left, painted.right) << "the painting's stroke is complete";
    const int32_t afterEnd = host.reached;
    EXPECT_GE(afterEnd, reached);
    EXPECT_EQ(m_preview.RenderSampleStroke(), kResultOK);
    EXPECT_TRUE(SampleHasPaint());
    EXPECT_EQ(m_preview.RenderBrushSizePreview(0), kResultOK);
    EXPECT_TRUE(SampleHasPaint());
    EXPECT_EQ(host.reached, afterEnd) << "the sample reached the painting's history or recording";
    const vCRect still = layer->GetPaintedBounds(nullptr);
    EXPECT_EQ(still.left, painted.left);
    EXPECT_EQ(still.bottom, painted.bottom);
}

// The paper sample: a pastel stroke in the given colour over the paper, drawn by a pastel of its own;
// the colour, the curve and the lighting come back, nothing of the backbone is set and the interface
// hears nothing of it (a document job draws it off the main thread). A preset's paper leaves the lighting switch as it
// was.
TEST_F(ProxyCanvas, ThePaperSample)
{
    const State before = Snapshot(nullptr);
    CountingTarget ui;
    SetUITarget(&ui);
    m_backbone.changes = 0;
    EXPECT_EQ(m_preview.RenderPaperSample({ 104.0f, 0.0f }, CProxyCanvas::kPaperSampleColour, GetPressureCurveB()),
        kResultOK);
    SetUITarget(nullptr);
    EXPECT_TRUE(SampleHasPaint());
    EXPECT_TRUE(Snapshot(nullptr) == before);
    EXPECT_EQ(m_backbone.changes, 0);
    EXPECT_EQ(ui.messages, 0);

    CCanvasPresetInfo paper;
    m_preview.AccessCanvasPaper(&paper, false);
    paper.nCompositorFlag = 0;
    m_preview.AccessCanvasPaper(&paper, true);
    EXPECT_EQ(m_renderer.GetLighting(), 1);
}

// The sample pressure through the pen curve: below the curve's middle the linear rule, above it the
// capped one.
TEST(ProxyCanvasPressure, FollowsThePenCurve)
{
    struct Case {
        float q, f, a, b, expected;
    };
    const Case cases[] = {
        { 1.0f, 1.0f, 0.25f, 0.5f, 1.0f * (1.2f * 0.25f + 0.05f) },
        { 0.8f, 0.5f, 0.5f, 0.5f, 0.8f * 0.5f * 0.65f },
        { 1.2f, 1.0f, 1.0f, 0.5f, 1.0f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CProxyCanvas::SamplePressure(c.q, c.f, c.a, c.b), c.expected, 1e-6f);
}

} // namespace
