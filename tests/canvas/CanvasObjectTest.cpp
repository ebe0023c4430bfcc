/*
 * Checks a canvas's bookkeeping without a view widget: its starting state, the sizes it accepts,
 * its per-row dirty spans, and what it passes on for undo and stickers. The fixture cases build a
 * canvas on the hosts of a recording object, call the canvas, then read back its getters or the
 * recorder's lists. The recorder's compositor stays null throughout, so the expectations concern
 * state and arguments rather than rendered pixels. Init links the layer manager to the canvas,
 * while SetCanvasSize makes the composite and the row spans, so cases call whichever they depend
 * on first. The last case uses canvases without hosts to check that a refused new painting leaves
 * the stack alone.
 */
#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CPX3Renderer.h>

#include <foundation/ResultCode.h>
#include <imaging/CImage.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records what the canvas hands the backbone's undo manager.
class RecordingBackbone : public CCanvasCompositorHost, public CCanvasUndoHost {
public:
    // Fills only the compositor and undo links; the remaining hosts keep their defaults.
    SCanvasHosts Hosts() { return { .compositor = this, .undo = this }; }
    CPX3Renderer* GetCompositor() override { return compositor; }
    // Keeps the addresses, not copies, so a test can check that the very same objects came
    // through; they must outlive the comparison.
    void SaveBlocksBeforeChange(const vCRect* rect, SStrokeTarget* target) override
    {
        calls.push_back({ "save", rect, target });
    }
    void SaveBlocksBeforeChangeLocked(const vCRect* rect, SStrokeTarget* target) override
    {
        calls.push_back({ "saveLocked", rect, target });
    }
    void BeginStep(int32_t stepType, int32_t layerIndex, int32_t) override
    {
        steps.push_back({ stepType, layerIndex });
    }
    // Counts the commit before answering, so a step reported as dropped is counted as well.
    int32_t CommitStep() override
    {
        ++commits;
        return commitResult;
    }
    // The first number tags which of the four sticker calls arrived (1 added, 2 removed, 3
    // changed, 4 pair changed); the second is the layer index. The message words are dropped.
    void RecordStickerAdded(int32_t index, PXMsgWord, PXMsgWord) override { stickers.push_back({ 1, index }); }
    void RecordStickerRemoved(int32_t index, PXMsgWord, PXMsgWord) override { stickers.push_back({ 2, index }); }
    void RecordStickerChanged(int32_t index, PXMsgWord, PXMsgWord) override { stickers.push_back({ 3, index }); }
    void RecordStickerPairChanged(int32_t index, PXMsgWord, PXMsgWord, PXMsgWord) override
    {
        stickers.push_back({ 4, index });
    }

    struct Call {
        const char* kind;
        const vCRect* rect;
        SStrokeTarget* target;
    };
    struct Pair {
        int32_t a, b;
    };
    CPX3Renderer* compositor { nullptr };
    std::vector<Call> calls;
    std::vector<Pair> steps;
    std::vector<Pair> stickers;
    int32_t commits { 0 };
    int32_t commitResult { 0 };
};

// Each test gets its own recorder, so the lists start empty, and as a fixture member it outlives
// the canvases local to the test bodies.
class CanvasObjectTest : public ::testing::Test {
protected:
    RecordingBackbone m_backbone;
};

TEST_F(CanvasObjectTest, ConstructionSetsTheDefaultsAndInitMakesTheFlatReliefMap)
{
    CCanvas canvas { m_backbone.Hosts() };
    EXPECT_EQ(canvas.IsProxy(), 0);
    EXPECT_EQ(canvas.GetViewWidget(), nullptr);
    EXPECT_EQ(canvas.GetCurrentTool(), nullptr);
    EXPECT_EQ(canvas.GetWidth(), 0);
    EXPECT_EQ(canvas.GetHeight(), 0);
    EXPECT_EQ(canvas.GetZoom(), 1.0f);
    EXPECT_EQ(canvas.GetViewRotation(), 0.0f);
    EXPECT_EQ(canvas.GetCompositeImage(), nullptr);
    // First above last means no dirty rows: any real row is below 0x7FFFFFFF and above -1, so the
    // first rectangle sets both ends by plain minimum and maximum.
    EXPECT_EQ(canvas.GetDirtyFirstRow(), 0x7FFFFFFF);
    EXPECT_EQ(canvas.GetDirtyLastRow(), -1);
    EXPECT_EQ(canvas.GetSampledColour(), 0xFF000000u);
    EXPECT_EQ(canvas.GetSampledMetallic(), 0.0f);
    EXPECT_EQ(canvas.GetToolStore()->GetGrowBy(), -1);
    // The link back to the canvas is absent until Init, which the checks after it confirm.
    EXPECT_EQ(canvas.GetLayerManager()->GetCanvas(), nullptr);

    ASSERT_EQ(canvas.Init(), kResultOK);
    EXPECT_EQ(canvas.GetLayerManager()->GetCanvas(), &canvas);
    EXPECT_EQ(canvas.GetTracingManager()->GetCanvas(), &canvas);
    CImage8* relief = canvas.GetFlatReliefMap();
    ASSERT_TRUE(relief->HasBuffer());
    EXPECT_EQ(relief->Width(), 4);
    EXPECT_EQ(relief->Height(), 4);
    canvas.SetProxyFlag(1);
    EXPECT_EQ(canvas.IsProxy(), 1);
    EXPECT_EQ(canvas.GetCompositor(), nullptr);
}

TEST_F(CanvasObjectTest, CanvasSizeRefusesSidesOutOfRangeBeforeAnyAllocation)
{
    struct Case {
        int32_t w, h, result;
    };
    // The table holds both ends of the range: zero, negative and 32001 are refused, while 1 x 1 is
    // the smallest size accepted. It does not pin the exact upper limit.
    const Case cases[] = {
        { 0, 0, kResultBadArgument },
        { 0, 10, kResultBadArgument }, // one side below 1 is refused too
        { 10, -3, kResultBadArgument },
        { 32001, 5, kResultBadArgument },
        { 1, 1, kResultOK },
        { 7, 5, kResultOK },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        // A new canvas for each case, so a refused size can be seen to leave the composite, spans
        // and width as constructed.
        CCanvas canvas { m_backbone.Hosts() };
        ASSERT_EQ(canvas.Init(), kResultOK);
        EXPECT_EQ(canvas.SetCanvasSize(c.w, c.h), c.result);
        if (c.result != kResultOK) {
            EXPECT_EQ(canvas.GetCompositeImage(), nullptr);
            EXPECT_EQ(canvas.GetRowSpanStarts(), nullptr);
            EXPECT_EQ(canvas.GetWidth(), 0);
            continue;
        }
        ASSERT_NE(canvas.GetCompositeImage(), nullptr);
        EXPECT_EQ(canvas.GetCompositeImage()->Width(), c.w);
        EXPECT_EQ(canvas.GetCompositeImage()->Height(), c.h);
        // A newly sized canvas starts with every row's span empty.
        for (int32_t y = 0; y < c.h; ++y) {
            EXPECT_EQ(canvas.GetRowSpanStarts()[y], 0x7FFFFFFF);
            EXPECT_EQ(canvas.GetRowSpanEnds()[y], -1);
        }
    }
}

TEST_F(CanvasObjectTest, DirtySpansWidenAndResetOnlyTheDirtyRows)
{
    CCanvas canvas { m_backbone.Hosts() };
    ASSERT_EQ(canvas.SetCanvasSize(20, 10), kResultOK);
    // Right and bottom are exclusive, whereas the stored spans are inclusive: this rectangle marks
    // columns 3 to 7 on rows 2 and 3.
    canvas.AddDirtyRect(vCRect { 3, 2, 8, 4 });
    canvas.AddDirtyRect(vCRect { -5, 3, 2, 5 }); // cut at the left edge
    canvas.AddDirtyRect(vCRect { 15, 8, 40, 40 }); // cut at the right and bottom
    EXPECT_EQ(canvas.GetDirtyFirstRow(), 2);
    EXPECT_EQ(canvas.GetDirtyLastRow(), 9);
    EXPECT_EQ(canvas.GetDirtyFirstColumn(), 0);
    EXPECT_EQ(canvas.GetDirtyLastColumn(), 19);
    struct Row {
        int32_t y, start, end;
    };
    // Row 3 is in the first two rectangles, columns 3..7 and 0..1, and its single span becomes
    // 0..7, taking in column 2 that neither covers. Row 5 stays empty although it lies between the
    // first and last dirty rows, 2 and 9.
    const Row rows[] = { { 1, 0x7FFFFFFF, -1 }, { 2, 3, 7 }, { 3, 0, 7 }, { 4, 0, 1 }, { 5, 0x7FFFFFFF, -1 },
        { 8, 15, 19 }, { 9, 15, 19 } };
    for (const Row& r : rows) {
        EXPECT_EQ(canvas.GetRowSpanStarts()[r.y], r.start) << r.y;
        EXPECT_EQ(canvas.GetRowSpanEnds()[r.y], r.end) << r.y;
    }
    canvas.ResetDirtySpans();
    for (int32_t y = 0; y < 10; ++y) {
        EXPECT_EQ(canvas.GetRowSpanStarts()[y], 0x7FFFFFFF);
        EXPECT_EQ(canvas.GetRowSpanEnds()[y], -1);
    }
    EXPECT_EQ(canvas.GetDirtyFirstRow(), 0x7FFFFFFF);
    EXPECT_EQ(canvas.GetDirtyLastRow(), -1);
    EXPECT_EQ(canvas.GetDirtyFirstColumn(), 0x7FFFFFFF);
    EXPECT_EQ(canvas.GetDirtyLastColumn(), -1);
}

TEST_F(CanvasObjectTest, UndoForwardingSwapsTheRegionArgumentsAndClampsTheCurrentIndex)
{
    CCanvas canvas { m_backbone.Hosts() };
    ASSERT_EQ(canvas.Init(), kResultOK);
    ASSERT_EQ(canvas.SetCanvasSize(16, 16), kResultOK);
    vCRect rect { 1, 2, 3, 4 };
    // Just an address distinct from rect's, used as a tag; the recorder stores and compares it
    // without reading through it.
    auto* target = reinterpret_cast<SStrokeTarget*>(&rect + 1);
    // The canvas takes target then rectangle, the host rectangle then target; the loop below would
    // catch a mix-up.
    canvas.UndoStoreRegion(target, &rect);
    canvas.UndoStoreRegionCells(target, &rect);
    ASSERT_EQ(m_backbone.calls.size(), 2u);
    EXPECT_STREQ(m_backbone.calls[0].kind, "save");
    EXPECT_STREQ(m_backbone.calls[1].kind, "saveLocked");
    for (const RecordingBackbone::Call& call : m_backbone.calls) {
        EXPECT_EQ(call.rect, &rect);
        EXPECT_EQ(call.target, target);
    }
    // The current index is clamped into the stack before it is recorded (0 for an empty stack).
    canvas.UndoBeginStep(25);
    LayerArray& layers = canvas.GetLayerManager()->GetLayers();
    ASSERT_EQ(layers.Add(new CLayer), 0);
    ASSERT_EQ(layers.Add(new CLayer), 0);
    canvas.UndoBeginStep(0);
    // A step the undo manager dropped is the end's answer.
    m_backbone.commitResult = kResultEndOfData;
    EXPECT_EQ(canvas.UndoEndStep(), kResultEndOfData);
    ASSERT_EQ(m_backbone.steps.size(), 2u);
    EXPECT_EQ(m_backbone.steps[0].a, 25);
    EXPECT_EQ(m_backbone.steps[0].b, 0);
    EXPECT_EQ(m_backbone.steps[1].a, 0);
    EXPECT_EQ(m_backbone.steps[1].b, canvas.GetLayerManager()->GetCurrent());
    EXPECT_EQ(m_backbone.commits, 1);
}

TEST_F(CanvasObjectTest, StickerUndoPassesTheLayerIndexOrMinusOne)
{
    CCanvas canvas { m_backbone.Hosts() };
    ASSERT_EQ(canvas.Init(), kResultOK);
    ASSERT_EQ(canvas.SetCanvasSize(8, 8), kResultOK);
    LayerArray& layers = canvas.GetLayerManager()->GetLayers();
    ASSERT_EQ(layers.Add(new CLayer), 0);
    ASSERT_EQ(layers.Add(new CLayer), 0);
    CLayerBase* second = layers[1];
    // Never added to the stack, so its index lookup must give -1, the same answer as for a null
    // layer.
    CLayer stranger;
    canvas.UndoStickerAdded(second, 0, 0);
    canvas.UndoStickerRemoved(&stranger, 0, 0);
    canvas.UndoStickerChanged(layers[0], 0, 0);
    canvas.UndoStickerChangedEx(nullptr, 0, 0, 0);
    ASSERT_EQ(m_backbone.stickers.size(), 4u);
    // Pairs of call tag and layer index, in the order of the calls above.
    const RecordingBackbone::Pair expected[] = { { 1, 1 }, { 2, -1 }, { 3, 0 }, { 4, -1 } };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m_backbone.stickers[i].a, expected[i].a);
        EXPECT_EQ(m_backbone.stickers[i].b, expected[i].b);
    }
}

TEST_F(CanvasObjectTest, SymmetryPointsHoldTheOnePointAndSamplingOutsideTakesNothing)
{
    CCanvas canvas { m_backbone.Hosts() };
    vCArray<vCRPoint> out;
    // Starts with three entries so the count of 1 afterwards shows that old contents are replaced,
    // not appended to.
    EXPECT_EQ(kResultOK, out.SetSize(3));
    vCRPoint p { 2.5f, -1.0f };
    ASSERT_EQ(canvas.GetSymmetryPoints(&p, &out), kResultOK);
    ASSERT_EQ(out.GetCount(), 1);
    EXPECT_EQ(out[0].x, 2.5f);
    EXPECT_EQ(out[0].y, -1.0f);

    // The last column and row lie outside the accepted range: the sampled colour stays.
    ASSERT_EQ(canvas.SetCanvasSize(10, 10), kResultOK);
    // On a 10 x 10 canvas 9.0 is already refused on either axis, and -0.5 or -0.1 is not rounded
    // up to 0. Sampling still answers OK, so a caller can't tell a miss from the result code.
    const vCRPoint outside[] = { { 9.0f, 3.0f }, { 3.0f, 9.0f }, { -0.5f, 3.0f }, { 3.0f, -0.1f } };
    for (const vCRPoint& q : outside) {
        EXPECT_EQ(canvas.SampleColourAt(&q), kResultOK);
        EXPECT_EQ(canvas.GetSampledColour(), 0xFF000000u);
    }
}

} // namespace

namespace {

TEST(CanvasNewPaintingTest, ASideBelowOneIsRefusedBeforeTheStackOrMemoryChanges)
{
    struct Case {
        int32_t w, h;
    };
    // Covers a side that is too large as well as sides below one.
    for (const Case& c : { Case { 0, 600 }, Case { 800, 0 }, Case { -1, -1 }, Case { 40000, 10 } }) {
        CCanvas canvas;
        ASSERT_EQ(canvas.Init(), kResultOK);
        LayerArray& layers = canvas.GetLayerManager()->GetLayers();
        // One layer is put in beforehand so that clearing the stack ahead of the size check would
        // show as a changed count.
        ASSERT_EQ(layers.Add(new CLayer), 0);
        CProjectInfo request;
        request.nWidth = c.w;
        request.nHeight = c.h;
        EXPECT_EQ(canvas.NewPainting(&request), kResultBadArgument) << c.w << " x " << c.h;
        EXPECT_EQ(canvas.GetCompositeImage(), nullptr);
        EXPECT_EQ(canvas.GetRowSpanStarts(), nullptr);
        EXPECT_EQ(canvas.GetWidth(), 0);
        EXPECT_EQ(layers.GetCount(), 1);
        // The view was reset all the same.
        EXPECT_EQ(canvas.GetZoom(), 1.0f);
        EXPECT_EQ(canvas.GetViewRotation(), 0.0f);
    }
    CCanvas canvas;
    // A null request is refused even on a canvas that has not been through Init.
    EXPECT_EQ(canvas.NewPainting(nullptr), kResultBadArgument);
}

} // namespace
