// The canvas's message set with its answers: the view's values read and set, the half turn, scrolling,
// the point mappings, the recomposite of a changed rectangle, render requests, the scaled composite,
// tool selection, a deferred stroke end finished before an undo, the background colour, the colour at
// a point, the zoom steps, and a new painting with its retry at the size every device can hold.

#include "CanvasMessageTestSupport.h"

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CanvasViewGeometry.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>

#include <cmath>

namespace {

using namespace canvasmsgtest;

// Messages carry addresses as plain words. The cast also drops const, so a pointer into a const
// table may be passed, but a handler must then only read through it. The object has to outlive the
// call, which it does here because OnMessage is called directly on locals.
template<typename T> PXMsgWord W(T* p)
{
    return reinterpret_cast<PXMsgWord>(p);
}

class CanvasMessage : public CanvasInputFixture {
protected:
    // Sends with the last argument 1, the form in which the canvas takes a value from data or is
    // told of an event. Query differs only in that last argument.
    int32_t Notice(uint32_t id, PXMsgWord data, PXMsgWord sender = 0)
    {
        return m_canvas.OnMessage(id, sender, data, 0, 1);
    }
    // Sends with the last argument 0, the form in which the canvas writes its answer to the
    // address in data. Mixing up the two helpers would set a value where the test means to read
    // one.
    int32_t Query(uint32_t id, PXMsgWord data, PXMsgWord sender = 0)
    {
        return m_canvas.OnMessage(id, sender, data, 0, 0);
    }
};

TEST_F(CanvasMessage, TheViewsValuesAreReadAndSetAndEveryChangeIsAnnouncedFirst)
{
    MakePainting(200, 150);
    struct FloatCase {
        uint32_t id;
        float set, read;
    };
    // Each row is set with a notice and read back with a query. The rotation is counted in turns:
    // 1.25 loses a whole turn and gives 0.25, and -0.25 gains one and gives 0.75. These fractions
    // are exact in binary, so they can be compared without a tolerance.
    const FloatCase floats[] = {
        { ResourceIds::kMsgZoom, 2.5f, 2.5f }, // zoom
        { ResourceIds::kMsgZoom, 0.0f, kViewZoomMin }, // limited
        { ResourceIds::kMsgRotation, 1.25f, 0.25f }, // rotation, kept within a turn
        { ResourceIds::kMsgRotation, -0.25f, 0.75f },
    };
    for (const FloatCase& c : floats) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " " << c.set);
        // Cleared for each row, so that the first recorded message belongs to this change alone.
        m_chain.sent.clear();
        float value = c.set;
        EXPECT_EQ(Notice(c.id, W(&value)), 0);
        // An assertion rather than an expectation, because front() on an empty list is undefined.
        ASSERT_FALSE(m_chain.sent.empty());
        EXPECT_EQ(m_chain.sent.front().id, ResourceIds::kMsgViewReset);
        // Starts at a value that no row expects, so a query that writes nothing is noticed.
        float read = -1.0f;
        EXPECT_EQ(Query(c.id, W(&read)), 0);
        EXPECT_EQ(read, c.read);
    }
    struct IntCase {
        uint32_t id;
        int32_t set;
        // The getter is held as a member pointer, so the state is checked directly as well as
        // through the query. A set and a query that were wrong in the same way would otherwise
        // agree.
        int32_t (CCanvas::*get)() const;
        int32_t announced; // view-reset notices sent by the change
    };
    // The flips alter the picture and send one view reset each; the wheel setting changes no view
    // and sends none. The horizontal flip is set and then cleared, so both directions are covered.
    const IntCase ints[] = {
        { ResourceIds::kMsgFlipH, 1, &CCanvas::GetFlipH, 1 },
        { ResourceIds::kMsgFlipV, 1, &CCanvas::GetFlipV, 1 },
        { ResourceIds::kMsgFlipH, 0, &CCanvas::GetFlipH, 1 },
        { ResourceIds::kMsgWheelPans, 0, &CCanvas::GetWheelPans, 0 },
        { ResourceIds::kMsgWheelPans, 1, &CCanvas::GetWheelPans, 0 },
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " " << c.set);
        m_chain.sent.clear();
        int32_t value = c.set;
        EXPECT_EQ(Notice(c.id, W(&value)), 0);
        EXPECT_EQ((m_canvas.*c.get)(), c.set);
        EXPECT_EQ(m_chain.Count(ResourceIds::kMsgViewReset), c.announced);
        int32_t read = -1;
        EXPECT_EQ(Query(c.id, W(&read)), 0);
        EXPECT_EQ(read, c.set);
    }

    // The origin keeps the size; the selection follows the move on the view's backdrop.
    m_canvas.SetZoom(1.0f, 0);
    // The float rows left the zoom at its minimum, so it went back to 1 above. The 200 x 150
    // painting then spans 120 + 200 = 320 and 90 + 150 = 240.
    vCPoint to { 120, 90 };
    EXPECT_EQ(Notice(ResourceIds::kMsgViewOrigin, W(&to)), 0);
    EXPECT_EQ(m_canvas.GetViewRect(), (vCRect { 120, 90, 320, 240 }));
    // The whole list is compared, so the move has synced exactly once, and the zoom, rotation and
    // flip changes before it have added no entry.
    EXPECT_EQ(m_host.synced, (std::vector<CBackdrop*> { m_tree.root }));
    vCPoint read { 0, 0 };
    EXPECT_EQ(Query(ResourceIds::kMsgViewOrigin, W(&read)), 0);
    EXPECT_EQ(read, (vCPoint { 120, 90 }));
    // Scrolling by a displacement.
    int32_t by[2] = { -20, 5 };
    // The displacement is added to the present origin: 120 - 20 = 100 and 90 + 5 = 95, with the
    // size unchanged.
    EXPECT_EQ(Notice(ResourceIds::kMsgScrollBy, W(by)), 0);
    EXPECT_EQ(m_canvas.GetViewRect(), (vCRect { 100, 95, 300, 245 }));
}

TEST_F(CanvasMessage, AHalfTurnTwiceReturnsTheView)
{
    MakePainting(200, 150);
    m_canvas.SetViewRotation(0.3f, 0);
    // Each pass adds half a turn to the result of the one before: 0.3 + 0.5 = 0.8, then 0.8 + 0.5
    // = 1.3, which is kept within a turn as 0.3.
    const float expected[] = { 0.8f, 0.3f };
    for (float turns : expected) {
        m_chain.sent.clear();
        EXPECT_EQ(Notice(ResourceIds::kMsgHalfTurn, 0), 0);
        // The sums are rounded in float, so a small tolerance is needed here, unlike the exact
        // fractions used in the rotation rows above.
        EXPECT_NEAR(m_canvas.GetViewRotation(), turns, 1e-6f);
        // Each half turn sends a pair of view-change messages, with data 0 first and 1 second. The
        // comparison fixes both their number and their order.
        EXPECT_EQ(m_chain.DataOf(ResourceIds::kMsgViewChange), (std::vector<PXMsgWord> { 0, 1 }));
    }
}

TEST_F(CanvasMessage, PointsMapBetweenTheViewAndThePainting)
{
    MakePainting(200, 150);
    // The point is converted in place, so the second message starts from the first one's result.
    // The painting's corner shows at (100, 75) at zoom 1, hence 150 - 100 = 50 and 100 - 75 = 25.
    vCRPoint p { 150.0f, 100.0f };
    EXPECT_EQ(Notice(ResourceIds::kMsgViewToCanvas, W(&p)), 0);
    EXPECT_EQ(p, (vCRPoint { 50.0f, 25.0f }));
    EXPECT_EQ(Notice(ResourceIds::kMsgCanvasToView, W(&p)), 0);
    EXPECT_EQ(p, (vCRPoint { 150.0f, 100.0f }));
}

TEST_F(CanvasMessage, TheCanvasAnswersWithItselfAndEndsThePaneNoticeUnlessItsDataIs1)
{
    MakePainting(200, 150);
    CCanvas* answer = nullptr;
    EXPECT_EQ(Query(ResourceIds::kMsgCurrentCanvas, W(&answer)), 0);
    EXPECT_EQ(answer, &m_canvas);
    // Sent as a notice, the same id must leave the pointer alone; only the query form writes the
    // canvas's address.
    CCanvas* untouched = nullptr;
    EXPECT_EQ(Notice(ResourceIds::kMsgCurrentCanvas, W(&untouched)), 0);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(Notice(ResourceIds::kMsgPaneHiding, 0), 0);
}

TEST_F(CanvasMessage, AChangedRectangleIsCutToThePaintingRecompositedAndReported)
{
    MakePainting(200, 150);
    CLayer* top = static_cast<CLayer*>(m_canvas.GetLayerManager()->GetLayers()[1]);
    // Its address serves as a sender that matches no layer. The canvas can only compare it with
    // the stack's entries, since there is no layer object behind it to use.
    int32_t stranger = 0;
    struct Case {
        const char* name;
        vCRect rect;
        PXMsgWord sender;
        int32_t composites;
        int32_t reported; // notices of the changed layer's index
        vCRect layerDirty;
    };
    // The first rectangle misses the 200 x 150 painting, so nothing is composited, yet the layer's
    // index is still reported. The second is cut from { -10, 140, 50, 200 } to { 0, 140, 50, 150
    // }. The third is composited, but without a known layer there is no index to report.
    const Case cases[] = {
        { "outside", { 300, 300, 400, 400 }, W(top), 0, 1, {} },
        { "across the corner", { -10, 140, 50, 200 }, W(top), 1, 1, { 0, 140, 50, 150 } },
        { "sender not a layer of the stack", { 10, 10, 20, 20 }, W(&stranger), 1, 0, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The layer and canvas are shared by all rows, so marks from the previous row must go
        // before this one is judged.
        top->ClearDirtyRect();
        m_canvas.AddDirtySpan(5, 3, 7); // an earlier change, which the message resets
        // The renderer's counter runs on through the whole test, so only the difference over one
        // message counts.
        const int32_t composites = m_renderer.composites;
        m_chain.sent.clear();
        EXPECT_EQ(m_canvas.OnMessage(ResourceIds::kMsgDirtyRect, c.sender, W(&c.rect), 0, 1), 0);
        EXPECT_EQ(m_renderer.composites - composites, c.composites);
        // The reset of the earlier span on row 5 is checked only where no composite ran, as that
        // is the case in which nothing should be left marked.
        if (c.composites == 0) {
            EXPECT_EQ(m_canvas.GetRowSpanStarts()[5], CCanvas::kCleanStart);
            EXPECT_EQ(m_canvas.GetDirtyFirstRow(), CCanvas::kCleanStart);
        }
        EXPECT_EQ(m_chain.Count(ResourceIds::kMsgStrokeEnded), c.reported);
        if (c.reported) {
            // The data is the index of the layer that sent the message; top was taken from index
            // 1.
            EXPECT_EQ(m_chain.DataOf(ResourceIds::kMsgStrokeEnded).front(), 1);
        }
        // Rows with an empty expected rectangle have right at 0 and skip this check. For the
        // others the layer's dirty area may be larger than the cut rectangle. The allowance of 1
        // accepts right and bottom edges counted either way, so 49 or 50 passes for a right edge
        // of 50.
        if (c.layerDirty.right > 0) {
            const vCRect d = top->GetDirtyRect();
            EXPECT_LE(d.left, c.layerDirty.left);
            EXPECT_LE(d.top, c.layerDirty.top);
            EXPECT_GE(d.right, c.layerDirty.right - 1);
            EXPECT_GE(d.bottom, c.layerDirty.bottom - 1);
        }
    }
}

TEST_F(CanvasMessage, ARenderRequestGetsAnImageOfThePaintingAndMarksEveryRowDirty)
{
    MakePainting(200, 150);
    // The image pointer starts null and is filled in by the handler, so the assertion below shows
    // that an image was really made.
    CCanvasLayerRenderRequest request { 0, nullptr, 1 };
    EXPECT_EQ(Notice(ResourceIds::kMsgRenderLayer, W(&request)), 0);
    ASSERT_NE(request.pImage, nullptr);
    // Frees the image when the test's scope ends, whichever way it is left. It is declared after
    // the null check, so it holds a real image.
    struct Owner {
        CImage* image;
        ~Owner() { PXDelete(image); } // the sender owns the image
    } owner { request.pImage };
    EXPECT_EQ(request.pImage->Width(), 200);
    EXPECT_EQ(request.pImage->Height(), 150);
    EXPECT_EQ(m_canvas.GetDirtyFirstRow(), 0);
    // The last row and column are inclusive: 150 rows end at 149 and 200 columns at 199. The spans
    // of single rows follow the same rule.
    EXPECT_EQ(m_canvas.GetDirtyLastRow(), 149);
    EXPECT_EQ(m_canvas.GetDirtyFirstColumn(), 0);
    EXPECT_EQ(m_canvas.GetDirtyLastColumn(), 199);
    for (int32_t y : { 0, 75, 149 }) {
        EXPECT_EQ(m_canvas.GetRowSpanStarts()[y], 0);
        EXPECT_EQ(m_canvas.GetRowSpanEnds()[y], 199);
    }
}

TEST_F(CanvasMessage, TheCompositeIsScaledIntoAGivenImage)
{
    MakePainting(200, 150);
    // Exactly half the painting in each direction, so composite pixel (60, 40) corresponds to
    // scaled pixel (30, 20).
    CImage half(100, 75);
    EXPECT_EQ(Notice(ResourceIds::kMsgScaledComposite, W(&half)), 0);
    // The red square of the bottom layer covers [25, 100) x [18, 75) of the painting.
    uint32_t composite = 0;
    uint32_t scaled = 0;
    {
        CImNav src(m_canvas.GetCompositeImage(), nullptr);
        // The row comes first and the column second. The point lies well inside the one-coloured
        // square, so blending with neighbours while scaling cannot change its colour.
        composite = src.PixelRow(40)[60];
        CImNav dst(&half, nullptr);
        scaled = dst.PixelRow(20)[30];
    }
    EXPECT_EQ(scaled, composite);
    // An image without pixels is passed on untouched.
    CImage empty;
    EXPECT_EQ(Notice(ResourceIds::kMsgScaledComposite, W(&empty)), 0);
    EXPECT_FALSE(empty.HasBuffer());
}

TEST_F(CanvasMessage, AnImageBecomesANewCurrentLayerAndAnEmptyOneIsNoFailure)
{
    MakePainting(200, 150);
    // The bottom layer is made current so that the new one must go in at index 1, between the two
    // existing layers. With the top layer current, an insert above it could not be told from an
    // append.
    m_canvas.GetLayerManager()->SetCurrentLayer(0);
    // An opaque 20 x 10 image: a third layer, above the current one, the image centred on it; the
    // painting was marked changed first and the new layer announced after (the engine owns the image).
    CImage* image = PXNew<CImage>();
    ASSERT_EQ(image->Create(20, 10), 0);
    {
        CImNav nav(image, nullptr);
        const uint32_t opaque = 0xFF2040A0u;
        nav.Fill(&opaque);
    }
    EXPECT_EQ(Notice(ResourceIds::kMsgImportImage, W(image)), 0);
    CLayerManager* stack = m_canvas.GetLayerManager();
    ASSERT_EQ(stack->GetCount(), 3);
    EXPECT_EQ(stack->GetCurrent(), 1);
    const vCRect painted = static_cast<CLayer*>(stack->GetLayers()[1])->GetPaintedBounds(nullptr);
    // Centring a 20 x 10 image on 200 x 150 gives left (200 - 20) / 2 = 90 and top (150 - 10) / 2
    // = 70.
    EXPECT_EQ(painted, (vCRect { 90, 70, 110, 80 }));
    const std::vector<uint32_t> ids = Ids(m_chain);
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids.front(), ResourceIds::kMsgPaintingChanged);
    EXPECT_EQ(m_chain.Count(ResourceIds::kMsgLayerEndTransform), 1);
    // The announcement carries the new layer's index, which is also the current one now.
    EXPECT_EQ(m_chain.DataOf(ResourceIds::kMsgLayerEndTransform).front(), 1);
    // A wholly transparent image adds nothing and answers 0 (the engine took it); one without pixels is
    // refused with 6 and stays the sender's.
    CImage* clear = PXNew<CImage>();
    ASSERT_EQ(clear->Create(20, 10), 0);
    {
        CImNav nav(clear, nullptr);
        const uint32_t transparent = 0;
        nav.Fill(&transparent);
    }
    m_chain.sent.clear();
    EXPECT_EQ(Notice(ResourceIds::kMsgImportImage, W(clear)), 0);
    EXPECT_EQ(stack->GetCount(), 3);
    EXPECT_EQ(m_chain.Count(ResourceIds::kMsgLayerEndTransform), 0);
    // On the stack on purpose: a refused image stays with its sender, so the engine must not free
    // it.
    CImage empty;
    EXPECT_EQ(Notice(ResourceIds::kMsgImportImage, W(&empty)), 6);
    EXPECT_EQ(stack->GetCount(), 3);
}

TEST_F(CanvasMessage, TheCanvasTakesTheBackbonesToolAndAnnouncesABrushSelection)
{
    MakePainting(200, 150);
    CToolBase* brush = ToolTag(1);
    CToolBase* selection = ToolTag(2);
    m_host.ids[brush] = 4900;
    m_host.ids[selection] = 4922;
    struct Case {
        CToolBase* tool;
        int32_t subMode;
        int32_t announced;
    };
    // The announcement needs both the selection tool and sub-mode 5. The first two rows each lack
    // one of these, and the third has both.
    const Case cases[] = { { brush, 5, 0 }, { selection, 0, 0 }, { selection, 5, 1 } };
    for (const Case& c : cases) {
        m_chain.currentTool = c.tool;
        m_host.subMode = c.subMode;
        m_ui.sent.clear();
        // The id in the message stays 4900 in every row, yet the canvas ends up with the tool set
        // in m_chain. The tool therefore comes from the backbone and not from the message's data.
        EXPECT_EQ(Notice(ResourceIds::kMsgSelectTool, 4900), 0);
        EXPECT_EQ(m_canvas.GetCurrentTool(), c.tool);
        EXPECT_EQ(m_ui.Count(ResourceIds::kMsgBeginChange), c.announced);
    }
    EXPECT_EQ(Notice(ResourceIds::kMsgForgetTool, 0), 0);
    EXPECT_EQ(m_canvas.GetCurrentTool(), nullptr);
}

// The touch-stroke driver's heartbeat, counted.
class CountingStrokes : public CCanvasTouchStrokes {
public:
    int32_t LeftDown(CCanvas*, CWidget*, intptr_t*, vCPoint) override { return 0; }
    int32_t LeftUp(CCanvas*, CWidget*, intptr_t*, vCPoint) override { return 0; }
    int32_t MouseMove(CCanvas*, CWidget*, intptr_t*, vCPoint) override { return 0; }
    // The comma expression counts the call and then returns 0, the same answer as the other
    // overrides.
    int32_t Heartbeat(CCanvas*, CWidget*) override { return ++heartbeats, 0; }
    int32_t PrepareLayerForTool(CCanvas*, CToolBase*, intptr_t*, vCPoint*) override { return 0; }
    int32_t SampleUnderPointer(CCanvas*) override { return 0; }
    void GetSamplerSettings(CCanvas*, int32_t*, int32_t*) override { }
    int32_t heartbeats { 0 };
};

TEST_F(CanvasMessage, ADeferredStrokeEndIsFinishedBeforeAnUndoStarts)
{
    MakePainting(200, 150);
    CountingStrokes strokes;
    m_host.strokes = &strokes;
    struct Case {
        CToolBase* strokeTool;
        int32_t deferred;
        int32_t finished;
    };
    // Finishing needs both a stroke tool and a deferred end. Either one alone leaves the heartbeat
    // uncalled and nothing cleared; together they give one heartbeat and one cleared entry.
    const Case cases[] = { { nullptr, 1, 0 }, { ToolTag(3), 0, 0 }, { ToolTag(3), 1, 1 } };
    for (const Case& c : cases) {
        m_canvas.SetStrokeTool(c.strokeTool);
        m_host.deferredEnd = c.deferred;
        m_host.cleared.clear();
        strokes.heartbeats = 0;
        EXPECT_EQ(Notice(ResourceIds::kMsgReplayStarts, 0), 0);
        EXPECT_EQ(strokes.heartbeats, c.finished);
        EXPECT_EQ(static_cast<int32_t>(m_host.cleared.size()), c.finished);
    }
    // The driver is a local while the host belongs to the fixture, so the pointer is taken back
    // before strokes goes out of scope.
    m_canvas.SetStrokeTool(nullptr);
    m_host.strokes = nullptr;
}

TEST_F(CanvasMessage, TheBackgroundColourAndTheColourAtAPoint)
{
    MakePainting(200, 150);
    uint32_t colour = 0xFF112233u;
    EXPECT_EQ(Notice(ResourceIds::kMsgBackground, W(&colour)), 0);
    EXPECT_EQ(m_tree.root->GetFillColour(), 0xFF112233u);
    uint32_t read = 0;
    EXPECT_EQ(Query(ResourceIds::kMsgBackground, W(&read)), 0);
    EXPECT_EQ(read, 0xFF112233u);

    // Inside the painting: the composite; outside: the screen's pixel where the point would show.
    ASSERT_EQ(kResultOK, m_tree.root->InvalidateRect({ 0, 0, kTreeWidth, kTreeHeight }, 0));
    ASSERT_EQ(kResultOK, m_tree.root->Update());
    struct Case {
        vCPoint canvasPoint;
        vCPoint screen;
        bool fromComposite;
    };
    // With the painting's corner at (100, 75), each screen point is the canvas point plus that
    // offset: (60, 40) shows at (160, 115), and (-30, -30) at (70, 45).
    const Case cases[] = {
        { { 60, 40 }, { 160, 115 }, true }, { { -30, -30 }, { 70, 45 }, false },
        { { 199, 149 }, { 299, 224 }, false }, // the last column and row are not sampled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.canvasPoint.x << "," << c.canvasPoint.y);
        uint32_t at = 0;
        // This message uses both words as addresses: the sender slot points to the canvas point,
        // and data receives the colour.
        EXPECT_EQ(m_canvas.OnMessage(ResourceIds::kMsgColourAtPoint, W(&c.canvasPoint), W(&at), 0, 0), 0);
        if (c.fromComposite) {
            PaintCell sample {};
            m_renderer.SampleComposite(&sample, m_canvas.GetCompositeImage(), &m_canvas,
                static_cast<float>(c.canvasPoint.x), static_cast<float>(c.canvasPoint.y), 0, 1);
            EXPECT_EQ(at, sample.colour);
        } else {
            EXPECT_EQ(at, m_tree.root->GetPixelAt(c.screen));
        }
    }
    // Where the view widget is not what shows at the point, the screen's pixel answers even inside the
    // painting.
    ASSERT_EQ(kResultOK, m_tree.view->SetVisible(0, 0));
    ASSERT_EQ(kResultOK, m_tree.root->InvalidateRect({ 0, 0, kTreeWidth, kTreeHeight }, 0));
    ASSERT_EQ(kResultOK, m_tree.root->Update());
    const vCPoint inside { 60, 40 };
    uint32_t hidden = 0;
    EXPECT_EQ(m_canvas.OnMessage(ResourceIds::kMsgColourAtPoint, W(&inside), W(&hidden), 0, 0), 0);
    EXPECT_EQ(hidden, m_tree.root->GetPixelAt({ 160, 115 }));
    // The top byte is forced to FF before comparing, so only the colour channels of the screen
    // pixel count.
    EXPECT_EQ(hidden | 0xFF000000u, 0xFF112233u);
    // Shown again before the next check, so that the missing compositor is the only thing that
    // differs from the first row of the table.
    EXPECT_EQ(kResultOK, m_tree.view->SetVisible(1, 0));
    // Without a compositor: opaque black.
    m_host.compositor = nullptr;
    const vCPoint p { 60, 40 };
    uint32_t at = 0;
    EXPECT_EQ(m_canvas.OnMessage(ResourceIds::kMsgColourAtPoint, W(&p), W(&at), 0, 0), 0);
    EXPECT_EQ(at, 0xFF000000u);
    m_host.compositor = &m_renderer;
}

TEST_F(CanvasMessage, ZoomStepsAndTheFitGoThroughTheCanvassOwnHandler)
{
    MakePainting(200, 150);
    m_canvas.SetZoom(1.0f, 0);
    EXPECT_EQ(Notice(ResourceIds::kMsgZoomIn, 0), 0);
    const float zoomedIn = m_canvas.GetZoom();
    EXPECT_GT(zoomedIn, 1.0f);
    // The view's size follows the zoom, rounded to whole pixels from the painting's width of 200.
    EXPECT_EQ(m_canvas.GetViewRect().Width(), static_cast<int32_t>(std::lround(200 * zoomedIn)));
    EXPECT_EQ(m_chain.sent.front().id, ResourceIds::kMsgViewReset);
    EXPECT_EQ(Notice(ResourceIds::kMsgZoomOut, 0), 0);
    // One step out must undo one step in exactly, with no rounding left over, so the comparison
    // has no tolerance.
    EXPECT_EQ(m_canvas.GetZoom(), 1.0f);

    // The fit needs the main window's backdrop.
    CBackdrop::SetMainBackdrop(nullptr);
    EXPECT_EQ(Notice(ResourceIds::kMsgFitView, 0), 0);
    EXPECT_EQ(m_canvas.GetZoom(), 1.0f);
    CBackdrop::SetMainBackdrop(m_tree.root);
    EXPECT_EQ(Notice(ResourceIds::kMsgFitView, 0), 0);
    // A landscape painting is fitted as the upright screen would show it turned: 300 / 200.
    EXPECT_EQ(m_canvas.GetZoom(), 1.5f);
}

// A canvas whose new painting fails with a given code for sizes above a limit, counting the attempts.
class FailingCanvas : public InputCanvas {
public:
    // Stands in for the real creation when the message handler calls it. The size is recorded
    // before the outcome is decided, so failed attempts are counted too. A maxArea of 0 makes
    // every size with an area fail.
    int32_t NewPainting(CProjectInfo* request) override
    {
        attempts.push_back({ request->nWidth, request->nHeight });
        const bool large = request->nWidth * request->nHeight > maxArea;
        return large ? failure : 0;
    }
    std::vector<vCPoint> attempts;
    int32_t maxArea { 0 };
    int32_t failure { 0 };
};

TEST(CanvasNewPaintingMessage, AFailureForMemoryIsRetriedOnceAtTheSizeEveryDeviceHolds)
{
    struct Case {
        vCPoint size;
        int32_t maxArea; // largest area that succeeds
        int32_t failure;
        int32_t result;
        std::vector<vCPoint> attempts;
    };
    // A limit of 800 * 600 = 480000 lets the retry pass, as only larger areas fail; 801 x 600 =
    // 480600 is just over it. A painting already at 800 x 600 has nothing smaller to try, and a
    // bad argument is no memory failure, so both stop after one attempt. If the retry fails too,
    // its code is returned.
    const Case cases[] = {
        { { 4000, 3000 }, 800 * 600, kResultOutOfMemory, 0, { { 4000, 3000 }, { 800, 600 } } },
        { { 4000, 3000 }, 800 * 600, kResultCreateFailure, 0, { { 4000, 3000 }, { 800, 600 } } },
        { { 801, 600 }, 800 * 600, kResultOutOfMemory, 0, { { 801, 600 }, { 800, 600 } } },
        { { 4000, 3000 }, 0, kResultOutOfMemory, kResultOutOfMemory, { { 4000, 3000 }, { 800, 600 } } },
        { { 800, 600 }, 0, kResultOutOfMemory, kResultOutOfMemory, { { 800, 600 } } },
        { { 4000, 3000 }, 0, kResultBadArgument, kResultBadArgument, { { 4000, 3000 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.x << "x" << c.size.y << " fails with " << c.failure);
        canvastest::WidgetTree tree(400, 300, { 0, 0, 400, 300 });
        // Declared after the tree, so it is destroyed first, while the widget it is attached to
        // still exists. A new canvas for each row also starts with an empty list of attempts.
        FailingCanvas canvas;
        ASSERT_EQ(canvas.Init(), kResultOK);
        ASSERT_EQ(canvas.AttachToWidget(tree.view), kResultOK);
        canvas.maxArea = c.maxArea;
        canvas.failure = c.failure;
        ChainTarget backbone;
        backbone.canvas = &canvas;
        SetBackboneTarget(&backbone);
        CProjectInfo request;
        request.nWidth = c.size.x;
        request.nHeight = c.size.y;
        EXPECT_EQ(canvas.OnMessage(ResourceIds::kMsgNewPainting, 0, W(&request), 0, 1), c.result);
        // The backbone is a local of this pass, so it is unregistered before the assertion below,
        // which could leave the function early.
        SetBackboneTarget(nullptr);
        // Stops here if the counts differ, since the loop indexes both lists by the expected
        // length.
        ASSERT_EQ(canvas.attempts.size(), c.attempts.size());
        for (size_t i = 0; i < c.attempts.size(); ++i)
            EXPECT_EQ(canvas.attempts[i], c.attempts[i]) << i;
        // Every attempt announced the change of the view first.
        EXPECT_EQ(backbone.Count(ResourceIds::kMsgViewReset), static_cast<int32_t>(c.attempts.size()));
    }
}

} // namespace
