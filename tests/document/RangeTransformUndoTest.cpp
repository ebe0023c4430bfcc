// A group's and every layer's on-canvas transform applied through the overlay's callback into a real
// undo history: undo brings every layer back byte for byte, redo the transformed painting; an apply
// that fails part-way is reported and its undo brings back the layers it changed.

#include "UndoStepsSupport.h"

#include <canvas/LayerTransformHost.h>
#include <tests/canvas/LayerTransformTestSupport.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using undosteps::Cell;
using undosteps::Describe;
using undosteps::Painting;

// A paint layer whose cell transform fails, as one that runs out of memory part-way through a range.
class FailingLayer : public CLayer {
public:
    int32_t TransformCells(const LayerTransformRecord&, const vCPoint&) override { return kResultOutOfMemory; }
};

void PaintCells(CLayer* layer, const vCRect& rect, const PaintCell& cell)
{
    CPaintCellNav nav(layer->GetCellMap(), nullptr);
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            nav.WriteCellAt(x, y, &cell);
}

TEST(RangeTransformUndo, UndoAndRedoComeBackByteForByte)
{
    struct Case {
        const char* what;
        int64_t index;
        bool failing; // the lower member fails its transform
        int32_t result;
    };
    const Case cases[] = {
        { "a group", 4, false, kResultOK },
        { "every layer", -1, false, kResultOK },
        { "a group failing part-way", 4, true, kResultOutOfMemory },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Painting p(48, 40);
        // The canvas's hosts as far as a transform needs them: the stand-in overlay.
        transformtest::FakeHost overlay;
        overlay.canvas = { 48, 40 };
        p.m_canvas.SetHosts({ .layerTransforms = &overlay });
        // From the bottom up: paint, group end, two paint members, group start.
        p.Stroke({ 2, 2, 12, 9 }, Cell(0xFF102030, 500, 4, 1));
        ASSERT_EQ(p.Stack()->CreateLayer(1, kLayerTypeGroupEnd), kResultOK);
        if (c.failing) {
            auto* layer = new FailingLayer;
            ASSERT_EQ(layer->SetSize(48, 40), 0);
            ASSERT_EQ(p.Stack()->GetLayers().InsertAt(2, layer), kResultOK);
        } else {
            ASSERT_EQ(p.Stack()->CreateLayer(2, kLayerTypePaint), kResultOK);
        }
        ASSERT_EQ(p.Stack()->CreateLayer(3, kLayerTypePaint), kResultOK);
        ASSERT_EQ(p.Stack()->CreateLayer(4, kLayerTypeGroupOpen), kResultOK);
        p.Stack()->Normalise();
        PaintCells(p.PaintLayer(2), { 10, 10, 20, 16 }, Cell(0xFFC02010, 1200, 6, 3));
        PaintCells(p.PaintLayer(3), { 25, 5, 31, 30 }, Cell(0x802040C0, 300, 2, 0));
        const std::string before = Describe(p.m_canvas);

        const auto word = static_cast<PXMsgWord>(c.index);
        ASSERT_EQ(
            p.Stack()->OnMessage(ResourceIds::kMsgLayerStartTransform, 0, word, c.index < 0 ? word : 0, 1), kResultOK);
        CXFormInfo record = overlay.started;
        ASSERT_NE(overlay.callback, nullptr);
        (void)overlay.callback(overlay.target, 0, 0, &record, 0);
        record.fRotation = 0.25f;
        record.ptPosition = { 3, -2 };
        (void)overlay.callback(overlay.target, 0, 0, &record, 3);
        EXPECT_EQ(overlay.callback(overlay.target, 0, 0, &record, 11), c.result);
        const std::string after = Describe(p.m_canvas);
        EXPECT_NE(after, before);

        ASSERT_TRUE(p.m_history.CanUndo());
        EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
        EXPECT_EQ(Describe(p.m_canvas), before) << "undo brings back every layer";
        if (!c.failing) {
            EXPECT_EQ(p.m_history.UndoRedo(false), kResultOK);
            EXPECT_EQ(Describe(p.m_canvas), after) << "redo brings back the transformed painting";
        }
        p.m_canvas.SetHosts({});
    }
}

} // namespace
