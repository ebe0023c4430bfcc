// The painting's size: the sizes the canvas accepts, a quarter turn and a resize with their notices and
// undo records, and a new painting centred in the canvas area with its tracing image.

#include "CanvasMessageTestSupport.h"

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/LayerUndoHost.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <tests/support/TempDir.h>

#include <cmath>

namespace {

using namespace canvasmsgtest;

// These tests take a canvas through size changes, quarter turns, resizes and new paintings, and
// compare its state with what a set of recorders caught. m_chain and m_ui hold the notices sent,
// and this recorder stands in for the undo system and keeps just the values the tests compare.
// CanvasSize connects it for the length of a test, and CanvasNewPainting adds a canvas area and an
// attached view on top. The recorders keep adding up, so a test clears them right before the step
// it wants to measure.
class RecordingSizeUndo : public CLayerUndoRecorder {
public:
    int32_t RecordCanvasResize(const LayerArray* layers, const LayerResizeRecord* record, vCProgress*) override
    {
        // -1 marks a null argument, which keeps a missing layer list apart from an empty one with
        // count 0.
        resizes.push_back({ layers ? layers->GetCount() : -1, record ? record->newWidth : -1 });
        return 0;
    }
    int32_t RecordRotate90(int32_t direction) override
    {
        turns.push_back(direction);
        return 0;
    }
    std::vector<std::pair<int32_t, int32_t>> resizes; // layer count, new width
    std::vector<int32_t> turns;
};

class CanvasSize : public CanvasInputFixture {
protected:
    void SetUp() override
    {
        CanvasInputFixture::SetUp();
        m_canvas.GetLayerManager()->SetUndoRecorder(&m_undo);
    }
    void TearDown() override
    {
        // m_undo belongs to this class and is destroyed before the inherited canvas, so a recorder
        // left connected would be a dangling pointer while the canvas is torn down.
        m_canvas.GetLayerManager()->SetUndoRecorder(nullptr);
        CanvasInputFixture::TearDown();
    }
    RecordingSizeUndo m_undo;
};

TEST_F(CanvasSize, ASizeNeedsBothSidesFrom1ToTheLargestAndARefusalChangesNothing)
{
    MakePainting(64, 48);
    struct Case {
        int32_t w, h;
        int32_t result;
    };
    // The cases run in order on one canvas, so the four refusals are measured against 64x48, and
    // 30x20 follows on from 1x1.
    const Case cases[] = {
        { 0, 0, kResultBadArgument },
        { -5, 10, kResultBadArgument },
        { 10, 0, kResultBadArgument }, // one side below 1 would make an image without rows
        { CCanvas::kMaxSide + 1, 10, kResultBadArgument },
        { 1, 1, kResultOK },
        { 30, 20, kResultOK },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const int32_t w = m_canvas.GetWidth();
        const int32_t h = m_canvas.GetHeight();
        // The pointer itself is kept for the comparison: a refusal must leave the same image in
        // place, not build another of equal size.
        CImage* image = m_canvas.GetCompositeImage();
        EXPECT_EQ(m_canvas.SetCanvasSize(c.w, c.h), c.result);
        if (c.result != kResultOK) {
            EXPECT_EQ(m_canvas.GetWidth(), w);
            EXPECT_EQ(m_canvas.GetHeight(), h);
            EXPECT_EQ(m_canvas.GetCompositeImage(), image);
            continue;
        }
        ASSERT_NE(m_canvas.GetCompositeImage(), nullptr);
        EXPECT_EQ(m_canvas.GetCompositeImage()->Width(), c.w);
        EXPECT_EQ(m_canvas.GetCompositeImage()->Height(), c.h);
        // For 30x20 this is row 19, while the case before had a single row, so the span tables
        // must have followed the new height and start out clean.
        EXPECT_EQ(m_canvas.GetRowSpanStarts()[c.h - 1], CCanvas::kCleanStart);
        EXPECT_EQ(m_canvas.GetRowSpanEnds()[c.h - 1], CCanvas::kCleanEnd);
    }
}

TEST_F(CanvasSize, AQuarterTurnSwapsTheSidesKeepsTheZoomAndRecordsItsDirection)
{
    MakePainting(80, 60);
    struct Case {
        int32_t direction;
        int32_t recordUndo;
        int32_t turningWord; // the interface's notice data
    };
    // The notice carries the opposite of the direction: 0 announces 1, and 1 announces 0. The
    // first case makes 60x80 out of 80x60 and the second turns that back.
    const Case cases[] = { { 0, 1, 1 }, { 1, 0, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        // Set again for each case, because the turn puts the rotation back to 0. Neither value is
        // a default, so a kept zoom and a reset rotation both show.
        m_canvas.SetZoom(0.5f, 0);
        m_canvas.SetViewRotation(0.3f, 0);
        const int32_t w = m_canvas.GetWidth();
        const int32_t h = m_canvas.GetHeight();
        // Cleared after the view is set up, so that just the notices and records of the turn
        // itself are compared.
        m_chain.sent.clear();
        m_ui.sent.clear();
        m_undo.turns.clear();
        EXPECT_EQ(m_canvas.RotatePainting90(c.direction, c.recordUndo), kResultOK);
        EXPECT_EQ(m_canvas.GetWidth(), h);
        EXPECT_EQ(m_canvas.GetHeight(), w);
        EXPECT_EQ(m_canvas.GetCompositeImage()->Width(), h);
        EXPECT_EQ(m_canvas.GetViewRotation(), 0.0f);
        EXPECT_EQ(m_canvas.GetZoom(), 0.5f);
        // The view rectangle takes the new sides at the kept zoom: 80x60 becomes 60x80, which at
        // 0.5 covers 30x40.
        EXPECT_EQ(m_canvas.GetViewRect().Width(), h / 2);
        EXPECT_EQ(m_canvas.GetViewRect().Height(), w / 2);
        auto* layer = static_cast<CLayer*>(m_canvas.GetLayerManager()->GetLayers()[0]);
        EXPECT_EQ(layer->GetCellMap()->Width(), h);
        EXPECT_EQ(m_undo.turns, c.recordUndo ? std::vector<int32_t> { c.direction } : std::vector<int32_t> {});
        // Announced before, finished and recomposited after.
        std::vector<uint32_t> ids;
        // Other notices may come in between; the filter checks the order of these three kinds
        // without depending on the rest.
        for (const Sent& s : m_chain.sent)
            if (s.id == ResourceIds::kMsgViewChange || s.id == ResourceIds::kMsgViewReset
                || s.id == ResourceIds::kMsgLayerStackChanged)
                ids.push_back(s.id);
        EXPECT_EQ(ids,
            (std::vector<uint32_t> { ResourceIds::kMsgViewChange, ResourceIds::kMsgViewReset,
                ResourceIds::kMsgViewChange, ResourceIds::kMsgLayerStackChanged }));
        // This has to be an assertion that ends the test, since front() on an empty list is
        // undefined.
        ASSERT_EQ(m_ui.Count(ResourceIds::kMsgTurning), 1);
        EXPECT_EQ(m_ui.DataOf(ResourceIds::kMsgTurning).front(), c.turningWord);
    }
}

TEST_F(CanvasSize, AResizeRecordsTheLayersBeforeOnlyWhenAskedAndAnEmptyStackIsLeftAlone)
{
    MakePainting(80, 60);
    LayerResizeRecord record;
    record.newWidth = 100;
    record.newHeight = 50;
    EXPECT_EQ(m_canvas.ResizePainting(&record, 1), kResultOK);
    EXPECT_EQ(m_canvas.GetWidth(), 100);
    EXPECT_EQ(m_canvas.GetHeight(), 50);
    // Two layers were in the stack when the step was recorded, and the recorder was handed the
    // record with the new width.
    EXPECT_EQ(m_undo.resizes, (std::vector<std::pair<int32_t, int32_t>> { { 2, 100 } }));
    // The notice data is the address of the caller's own record, not a copy, so a receiver can use
    // it only while that record lives.
    EXPECT_EQ(
        m_ui.DataOf(ResourceIds::kMsgResizing), (std::vector<PXMsgWord> { reinterpret_cast<PXMsgWord>(&record) }));
    // The view-change notice comes twice, with 0 to open the change and 1 to close it.
    EXPECT_EQ(m_chain.DataOf(ResourceIds::kMsgViewChange), (std::vector<PXMsgWord> { 0, 1 }));
    EXPECT_EQ(m_chain.Count(ResourceIds::kMsgLayerStackChanged), 1);
    // Undo replays a resize without recording a new step.
    record.newWidth = 80;
    record.newHeight = 60;
    EXPECT_EQ(m_canvas.ResizePainting(&record, 0), kResultOK);
    // The list was not cleared, so the one entry is still that of the first resize.
    EXPECT_EQ(m_undo.resizes.size(), 1u);
    EXPECT_EQ(m_canvas.GetWidth(), 80);

    // Without layers neither operation does anything or tells anyone.
    InputCanvas empty;
    empty.SetHosts(m_host.Hosts());
    empty.GetLayerManager()->SetUndoRecorder(&m_undo);
    ASSERT_EQ(empty.Init(), kResultOK);
    // The canvas gets a size but no layers, which is the state both operations must ignore.
    ASSERT_EQ(empty.SetCanvasSize(30, 20), kResultOK);
    m_chain.sent.clear();
    m_ui.sent.clear();
    EXPECT_EQ(empty.ResizePainting(&record, 1), kResultOK);
    EXPECT_EQ(empty.RotatePainting90(0, 1), kResultOK);
    // The resize would have given a width of 80 and the turn one of 20, so 30 shows that neither
    // took place.
    EXPECT_EQ(empty.GetWidth(), 30);
    EXPECT_TRUE(m_chain.sent.empty());
    EXPECT_TRUE(m_ui.sent.empty());
    EXPECT_EQ(m_undo.turns.size(), 0u);
}

class CanvasNewPainting : public CanvasSize {
protected:
    // A canvas area (resource id 5) in the main backdrop and the canvas's view widget.
    void SetUp() override
    {
        CanvasSize::SetUp();
        m_area = PXNew<CWidget>();
        m_area->SetID(5);
        ASSERT_EQ(kResultOK, m_tree.root->AddChild(m_area, 0));
        // A 300x220 area at (50, 40) has its centre at (50 + 150, 40 + 110) = (200, 150), the
        // point the expected view rectangle is worked out from.
        ASSERT_EQ(kResultOK, m_area->SetPosition(50, 40, 0));
        ASSERT_EQ(kResultOK, m_area->SetSize(300, 220, 0));
        CBackdrop::SetMainBackdrop(m_tree.root);
        ASSERT_EQ(m_canvas.Init(), kResultOK);
        ASSERT_EQ(m_canvas.AttachToWidget(m_tree.view), kResultOK);
    }
    CWidget* m_area { nullptr };
    TempDir m_dir;
};

TEST_F(CanvasNewPainting, ANewPaintingIsCentredInTheCanvasAreaAtZoom1AndComposited)
{
    // A zoom and rotation away from the defaults, so that the reset by NewPainting can be seen.
    m_canvas.SetZoom(3.0f, 0);
    m_canvas.SetViewRotation(0.5f, 0);
    CProjectInfo request;
    request.nWidth = 100;
    request.nHeight = 60;
    const int32_t composites = m_renderer.composites;
    EXPECT_EQ(m_canvas.NewPainting(&request), kResultOK);
    // Centre of the area (200, 150) less the area's corner less half the painting.
    EXPECT_EQ(m_canvas.GetViewRect(), (vCRect { 100, 80, 200, 140 }));
    EXPECT_EQ(m_canvas.GetZoom(), 1.0f);
    EXPECT_EQ(m_canvas.GetViewRotation(), 0.0f);
    EXPECT_EQ(m_canvas.GetLayerManager()->GetCount(), 1);
    ASSERT_NE(m_canvas.GetCompositeImage(), nullptr);
    EXPECT_EQ(m_canvas.GetCompositeImage()->Width(), 100);
    EXPECT_EQ(m_renderer.composites, composites + 1);
    EXPECT_EQ(m_canvas.GetTracingManager()->GetScalingMode(), 1);
    EXPECT_EQ(m_host.transformsEnded, 1);
    EXPECT_EQ(m_chain.Count(ResourceIds::kMsgNoTracing), 1); // no tracing image

    // Sides below 1 are refused after the view was reset; the painting keeps its size.
    request.nWidth = 0;
    request.nHeight = 0;
    EXPECT_EQ(m_canvas.NewPainting(&request), kResultBadArgument);
    EXPECT_EQ(m_canvas.GetWidth(), 100);
}

TEST_F(CanvasNewPainting, TheTracingImageIsLoadedThroughTheBackboneOrForgottenWhenItCannotBeRead)
{
    const std::string readable = m_dir.File("trace.png");
    // The content does not matter here, because the load notice is answered by m_chain and the
    // canvas succeeds without a real image in the file.
    ASSERT_TRUE(WriteWholeFile(readable, "not really an image"));
    struct Case {
        const char* name;
        std::string path;
        int32_t loadAnswer;
        int32_t result;
        int32_t loads, shows, none;
        // Whether the request still holds its path afterwards.
        bool pathKept;
        int32_t composited;
    };
    // A failed load hands its answer on as the result and stops before the image is shown or
    // composited. A missing file sends no notice but keeps its path, while a directory, which
    // exists but cannot be read as a file, has its path cleared from the request.
    const Case cases[] = {
        { "readable", readable, 0, 0, 1, 1, 0, true, 1 },
        { "the load fails", readable, 3, 3, 1, 0, 0, true, 0 },
        { "missing", m_dir.File("missing.png"), 0, 0, 0, 0, 0, true, 1 },
        { "exists but cannot be read", m_dir.Path(), 0, 0, 0, 0, 0, false, 1 },
        { "none", "", 0, 0, 0, 0, 1, true, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProjectInfo request;
        request.nWidth = 40;
        request.nHeight = 30;
        EXPECT_EQ(kResultOK, request.sTracingImagePath.SetFromUTF8(c.path));
        m_chain.sent.clear();
        // Written for each case, so the failing answer 3 does not carry over into the next one.
        m_chain.answers[ResourceIds::kMsgLoadTracing] = c.loadAnswer;
        const int32_t composites = m_renderer.composites;
        EXPECT_EQ(m_canvas.NewPainting(&request), c.result);
        EXPECT_EQ(m_chain.Count(ResourceIds::kMsgLoadTracing), c.loads);
        EXPECT_EQ(m_chain.Count(ResourceIds::kMsgTracingVisible), c.shows);
        EXPECT_EQ(m_chain.Count(ResourceIds::kMsgNoTracing), c.none);
        if (c.shows) {
            EXPECT_EQ(m_chain.DataOf(ResourceIds::kMsgTracingVisible).front(), 1);
        }
        // A path that was empty before the call is empty after it as well, whatever pathKept says.
        EXPECT_EQ(request.sTracingImagePath.IsEmpty(), !c.pathKept || c.path.empty());
        EXPECT_EQ(m_renderer.composites - composites, c.composited);
    }
    // A preview canvas leaves the tracing image alone.
    m_chain.sent.clear();
    // A request that names no tracing image otherwise sends kMsgNoTracing once; with the flag set
    // it must stay silent.
    m_canvas.SetProxyFlag(1);
    CProjectInfo request;
    request.nWidth = 40;
    request.nHeight = 30;
    EXPECT_EQ(m_canvas.NewPainting(&request), kResultOK);
    EXPECT_EQ(m_chain.Count(ResourceIds::kMsgNoTracing), 0);
}

} // namespace
