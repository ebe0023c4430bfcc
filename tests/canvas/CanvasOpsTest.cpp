// Recomposite, sampling and export through the canvas: a dirty rectangle and a layer's area give the
// same pixels as a whole composite, one layer renders alone, PNG and JPEG exports at a paper opacity
// below 1 leave the display and the settings as they were, and sampling restores what it touched.

#include "CanvasViewTestSupport.h"

#include <canvas/CLayerManager.h>

#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCProgress.h>
#include <imaging/ImageCodec.h>
#include <tests/support/StandInApp.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using canvastest::Cell;
using canvastest::PaintRect;
using canvastest::Pixels;
using canvastest::WidgetTree;

class CanvasOps : public canvastest::CanvasFixture {
protected:
    // The whole display composite of the present stack, into a copy.
    std::vector<uint32_t> WholeComposite()
    {
        CImage fresh(m_canvas.GetWidth(), m_canvas.GetHeight());
        EXPECT_EQ(m_renderer.Composite(&fresh, &m_canvas, 1, 0, -1, nullptr, 0), kResultOK);
        return Pixels(&fresh);
    }
};

TEST_F(CanvasOps, RecompositingADirtyRectangleMatchesAWholeComposite)
{
    for (int32_t workers : { 1, 4 }) {
        SCOPED_TRACE(workers);
        const int32_t savedWorkers = g_nWorkerCount.load();
        g_nWorkerCount = workers;
        MakePainting(96, 80);
        WidgetTree tree(300, 300, { 0, 0, 300, 300 });
        m_canvas.SetViewWidget(tree.view);
        m_canvas.SetZoom(2.0f, 0);
        m_canvas.SetViewOrigin(10, 20, 0);
        tree.root->ClearDirtyRegion();

        // New paint in a rectangle, its spans marked as a tool marks them; paint elsewhere that nobody
        // marked stays off the composite.
        const vCRect paint { 30, 10, 70, 60 };
        PaintRect(*m_top, paint, Cell(0xFF10E020, 9000));
        PaintRect(*m_top, { 80, 70, 90, 78 }, Cell(0xFF10E020, 9000));
        m_canvas.ResetDirtySpans();
        m_canvas.AddDirtyRect(paint);
        const vCRect inclusive { paint.left, paint.top, paint.right - 1, paint.bottom - 1 };
        ASSERT_EQ(m_canvas.RecompositeAndRedraw(&inclusive, 0), kResultOK);
        m_canvas.ResetDirtySpans();
        const std::vector<uint32_t> partial = Pixels(m_canvas.GetCompositeImage());
        const std::vector<uint32_t> whole = WholeComposite();
        for (int32_t y = paint.top; y < paint.bottom; ++y)
            for (int32_t x = paint.left; x < paint.right; ++x)
                ASSERT_EQ(partial[static_cast<size_t>(y * 96 + x)], whole[static_cast<size_t>(y * 96 + x)])
                    << x << "," << y;
        // Outside the rectangle nothing was composited.
        EXPECT_NE(partial[static_cast<size_t>(74 * 96 + 85)], whole[static_cast<size_t>(74 * 96 + 85)]);

        // The view redraws the rectangle at the zoom: canvas (30..69, 10..59) at zoom 2 from (10, 20).
        EXPECT_EQ(tree.root->GetDirtyRegion().Bounds(), (vCRect { 70, 40, 150, 140 }));
        m_canvas.SetViewWidget(nullptr);
        EXPECT_EQ(kResultOK, m_canvas.GetLayerManager()->GetLayers().SetSize(0));
        delete m_bottom;
        delete m_top;
        g_nWorkerCount = savedWorkers;
    }
}

TEST_F(CanvasOps, RecompositingALayersAreaMatchesAWholeComposite)
{
    MakePainting(300, 140);
    // Paint that reaches a second tile column, then the layer's tile areas recomposited.
    PaintRect(*m_top, { 120, 20, 200, 60 }, Cell(0xFFE0E020, 500));
    ASSERT_EQ(m_canvas.RecompositeLayerArea(m_top), kResultOK);
    EXPECT_EQ(Pixels(m_canvas.GetCompositeImage()), WholeComposite());
    // A group marker has no area.
    CLayerBase marker;
    EXPECT_EQ(m_canvas.RecompositeLayerArea(&marker), kResultOK);
}

TEST_F(CanvasOps, RenderingOneLayerAlone)
{
    MakePainting(64, 48);
    // A flat layer on top: its colours are copied straight, wherever it has paint.
    auto* flat = new CLayer;
    ASSERT_EQ(flat->SetSize(64, 48), 0);
    PaintRect(*flat, { 4, 4, 20, 20 }, Cell(0xFF123456));
    flat->SetOpacity(0.25f);
    EXPECT_EQ(kResultOK, m_canvas.GetLayerManager()->GetLayers().Add(flat));
    ASSERT_EQ(m_canvas.RenderLayerComposite(2, 0, 0), kResultOK);
    std::vector<uint32_t> alone = Pixels(m_canvas.GetCompositeImage());
    EXPECT_EQ(alone[static_cast<size_t>(10 * 64 + 10)], 0xFF123456u);
    EXPECT_EQ(alone[static_cast<size_t>(30 * 64 + 40)], 0u);
    EXPECT_EQ(flat->GetOpacity(), 0.25f);

    // A layer with thickness composites alone at full opacity, then gets its settings back.
    m_top->SetOpacity(0.5f);
    m_top->SetVisible(0);
    ASSERT_EQ(m_canvas.RenderLayerComposite(1, 0, 0), kResultOK);
    EXPECT_EQ(m_top->GetOpacity(), 0.5f);
    EXPECT_EQ(m_top->IsVisible(), 0);
    alone = Pixels(m_canvas.GetCompositeImage());
    EXPECT_NE(alone[static_cast<size_t>(18 * 64 + 60)], 0u) << "the hidden layer shows when rendered alone";

    // Negative indices composite the whole stack; a group marker has no cells.
    ASSERT_EQ(m_canvas.RenderLayerComposite(-1, 0, 0), kResultOK);
    EXPECT_EQ(Pixels(m_canvas.GetCompositeImage()), WholeComposite());
    EXPECT_EQ(kResultOK, m_canvas.GetLayerManager()->GetLayers().Add(new CLayerBase));
    EXPECT_EQ(m_canvas.RenderLayerComposite(3, 0, 0), kResultFailure);

    // Into an image over a rectangle (unlit, so the colour arrives as painted), with the layer's group
    // state put back.
    m_renderer.SetLighting(0);
    CImage into(64, 48);
    LayerGroupState state;
    state.fEffectiveOpacity = 0.0f;
    state.bEffectivelyVisible = 0;
    flat->SetGroupState(&state);
    CCanvasLayerRenderRequest request { 2, &into, 0 };
    const vCRect r { 0, 0, 16, 16 };
    ASSERT_EQ(m_canvas.RenderLayerInto(&request, &r), kResultOK);
    EXPECT_EQ(Pixels(&into)[static_cast<size_t>(10 * 64 + 10)], 0xFF123456u);
    EXPECT_EQ(Pixels(&into)[static_cast<size_t>(17 * 64 + 17)], 0u) << "outside the rectangle";
    LayerGroupState back;
    flat->GetGroupState(&back);
    EXPECT_EQ(back.fEffectiveOpacity, 0.0f);
    EXPECT_EQ(back.bEffectivelyVisible, 0);
    const vCRect outside { 100, 100, 120, 120 };
    EXPECT_EQ(m_canvas.RenderLayerInto(&request, &outside), kResultOK);
}

class CanvasExport : public CanvasOps {
protected:
    void SetUp() override
    {
        CanvasOps::SetUp();
        ClearRegisteredFileTypes();
        EXPECT_EQ(kResultOK, RegisterImageFileTypes());
        const vCArray<vCFileTypeInfo>* group = GetRegisteredFileTypes(1);
        for (const vCFileTypeInfo& info : *group) {
            if (info.m_nTypeCode == kPNGTypeCode)
                m_png = info.m_nID;
            if (info.m_nTypeCode == kJPEGTypeCode)
                m_jpeg = info.m_nID;
        }
    }
    void TearDown() override
    {
        ClearRegisteredFileTypes();
        CanvasOps::TearDown();
    }
    std::vector<uint32_t> Decode(vCMemFile& stream, int32_t* width = nullptr)
    {
        CImage out;
        EXPECT_EQ(kResultOK, stream.Seek(0));
        EXPECT_EQ(ReadImageFromStream(&stream, &out), 0);
        if (width)
            *width = out.Width();
        return Pixels(&out);
    }

    int32_t m_png { 0 };
    int32_t m_jpeg { 0 };
};

TEST_F(CanvasExport, PNGKeepsTransparentPaperAndJPEGIsOpaque)
{
    MakePainting(48, 40);
    ASSERT_NE(m_png, 0);
    ASSERT_NE(m_jpeg, 0);
    m_renderer.SetLighting(0);
    m_canvas.GetLayerManager()->SetPaperOpacity(0.5f);
    ASSERT_EQ(m_renderer.Composite(m_canvas.GetCompositeImage(), &m_canvas, 1, 0, -1, nullptr, 0), kResultOK);
    const std::vector<uint32_t> display = Pixels(m_canvas.GetCompositeImage());
    // The display shows the checkerboard through the half-transparent paper (opaque pixels).
    EXPECT_EQ(display[2] >> 24, 255u);

    vCMemFile png;
    ASSERT_EQ(m_canvas.ExportComposite(&png, m_png), kResultOK);
    int32_t width = 0;
    const std::vector<uint32_t> written = Decode(png, &width);
    ASSERT_EQ(width, 48);
    // Paper only: half-transparent paper colour, no checkerboard.
    EXPECT_NEAR(static_cast<int>(written[2] >> 24), 128, 1);
    // The encoder's premultiplied round trip may take one step off each channel.
    for (uint32_t shift : { 0u, 8u, 16u })
        EXPECT_GE(static_cast<int>((written[2] >> shift) & 0xFF), 0xF8) << shift;
    // The red square is opaque paint.
    EXPECT_EQ(written[static_cast<size_t>(10 * 48 + 10)], 0xFFC02010u);

    vCMemFile jpeg;
    ASSERT_EQ(m_canvas.ExportComposite(&jpeg, m_jpeg), kResultOK);
    const std::vector<uint32_t> jpegPixels = Decode(jpeg);
    for (uint32_t p : jpegPixels)
        ASSERT_EQ(p >> 24, 255u);
    // Opaque white paper, not the grey checker.
    EXPECT_GT(static_cast<int>(jpegPixels[2] & 0xFF), 240);

    // Both leave the display composite and the paper setting as they were.
    EXPECT_EQ(Pixels(m_canvas.GetCompositeImage()), display);
    EXPECT_EQ(m_canvas.GetLayerManager()->GetPaperOpacity(), 0.5f);

    // With opaque paper the composite is written as it is.
    m_canvas.GetLayerManager()->SetPaperOpacity(1.0f);
    vCMemFile plain;
    ASSERT_EQ(m_canvas.ExportComposite(&plain, m_png), kResultOK);
    EXPECT_EQ(Decode(plain), Pixels(m_canvas.GetCompositeImage()));
    EXPECT_EQ(m_canvas.ExportComposite(nullptr, m_png), kResultBadArgument);
}

// An application that follows the export's progress report: its messages, its title, and the answer
// it gives to the report's begin.
class ExportProgressApp : public StandInApp {
public:
    ExportProgressApp() { MarkMainThread(); }
    int32_t BroadcastMessage(uint32_t id, PXMsgWord sender, PXMsgWord, PXMsgWord) override
    {
        ids.push_back(id);
        if (id != vCProgress::kMessageBegin)
            return 0;
        title = reinterpret_cast<const vCProgress*>(sender)->GetTitle().ToUTF8();
        return answer;
    }
    std::vector<uint32_t> ids;
    std::string title;
    int32_t answer { 0 };
};

// An export that composites the painting for the file shows a report titled by the export's interface
// text from begin to end; a listener that cancels it gets nothing written and the display as it was.
// Opaque paper writes the display composite as it is, without a report.
TEST_F(CanvasExport, AnExportThatCompositesShowsItsReport)
{
    MakePainting(48, 40);
    m_renderer.SetLighting(0);
    ASSERT_EQ(m_renderer.Composite(m_canvas.GetCompositeImage(), &m_canvas, 1, 0, -1, nullptr, 0), kResultOK);
    constexpr uint32_t kBegin = vCProgress::kMessageBegin, kEnd = vCProgress::kMessageEnd;
    const std::string title = CLayerManager::InterfaceText(0xB2D05E96u).ToUTF8();
    struct Case {
        const char* what;
        float paper;
        int32_t answer;
        int32_t result;
        std::vector<uint32_t> ids;
        bool written;
    };
    const Case cases[] = {
        { "half paper", 0.5f, 0, kResultOK, { kBegin, kEnd }, true },
        { "half paper, cancelled", 0.5f, kResultCancelled, kResultCancelled, { kBegin, kEnd }, false },
        { "opaque paper", 1.0f, kResultCancelled, kResultOK, {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_canvas.GetLayerManager()->SetPaperOpacity(c.paper);
        ASSERT_EQ(m_renderer.Composite(m_canvas.GetCompositeImage(), &m_canvas, 1, 0, -1, nullptr, 0), kResultOK);
        const std::vector<uint32_t> display = Pixels(m_canvas.GetCompositeImage());
        ExportProgressApp app;
        app.answer = c.answer;
        vCMemFile file;
        EXPECT_EQ(m_canvas.ExportComposite(&file, m_png), c.result);
        EXPECT_EQ(app.ids, c.ids);
        if (!c.ids.empty())
            EXPECT_EQ(app.title, title);
        EXPECT_EQ(file.GetSize() > 0, c.written);
        EXPECT_EQ(Pixels(m_canvas.GetCompositeImage()), display);
    }
}

TEST_F(CanvasOps, SamplingRestoresTheDisplayAndReturnsCells)
{
    MakePainting(40, 30);
    const std::vector<uint32_t> display = Pixels(m_canvas.GetCompositeImage());
    PaintCell out {};

    // Lit: the composite pixel at the (rounded) point, with the layers at the present state.
    m_renderer.SampleComposite(&out, m_canvas.GetCompositeImage(), &m_canvas, 10.4f, 9.6f, 0, 1);
    EXPECT_EQ(out.colour, display[static_cast<size_t>(10 * 40 + 10)]);
    EXPECT_EQ(m_renderer.GetLighting(), 1);

    // Current layer only with lighting off: the raw cell, thickness included.
    m_renderer.SampleComposite(&out, m_canvas.GetCompositeImage(), &m_canvas, 20.0f, 11.0f, 1, 0);
    // The current index 0 is the bottom layer: nothing painted there.
    EXPECT_EQ(out.colour, 0u);
    LayerArray& layers = m_canvas.GetLayerManager()->GetLayers();
    std::swap(layers[0], layers[1]);
    m_renderer.SampleComposite(&out, m_canvas.GetCompositeImage(), &m_canvas, 20.0f, 11.0f, 1, 0);
    EXPECT_EQ(out.colour, 0x802040E0u);
    EXPECT_EQ(out.thickness, 3000);
    std::swap(layers[0], layers[1]);

    // Unlit over the whole stack: the colour the compositor lays down, before lighting.
    m_renderer.SampleComposite(&out, m_canvas.GetCompositeImage(), &m_canvas, 10.0f, 5.0f, 0, 0);
    EXPECT_EQ(out.colour, 0xFFC02010u);
    EXPECT_EQ(m_renderer.GetLighting(), 1) << "the lighting switch comes back";

    // Next to the edge the point is clamped and only the block's part inside the image is touched.
    m_renderer.SampleComposite(&out, m_canvas.GetCompositeImage(), &m_canvas, -7.0f, 100.0f, 0, 1);
    EXPECT_EQ(out.colour, display[static_cast<size_t>(29 * 40 + 0)]);
    EXPECT_EQ(Pixels(m_canvas.GetCompositeImage()), display);
}

} // namespace
