// The text layer: what it refuses and leaves untouched, the rasterising copy into a paint layer, and
// the ownership of its text object (its records: TextLayerRecordTest.cpp).

#include "LayerTestSupport.h"

#include <canvas/CTextLayer.h>
#include <canvas/LayerGeometry.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>

#include <gtest/gtest.h>

namespace {

using layertest::LayerFixture;
using layertest::PaintCellAt;

// Reports its own destruction through a counter that belongs to the test, which shows when a layer
// deletes a text it was given. The counter has to outlive every instance, since the destructor
// writes to it.
struct CountedText : CLayerText {
    explicit CountedText(int32_t* deleted)
        : pDeleted(deleted)
    {
    }
    ~CountedText() override { ++*pDeleted; }
    int32_t* pDeleted;
};

TEST_F(LayerFixture, TextLayerLeavesItsPixelsAsTheyAre)
{
    CTextLayer layer;
    EXPECT_EQ(layer.GetType(), kLayerTypeText);
    EXPECT_EQ(layer.IsContentLayer(), 1);
    ASSERT_EQ(layer.SetSize(30, 20), 0);
    PaintCellAt(layer, 3, 4, PaintCell { 0xFF102030u, 1, 2, 3 });
    // The cell painted above differs from zero in its colour and in its three other values, so
    // losing any of them would show against this snapshot.
    const auto before = layertest::AllCells(layer);

    PaintingResizeRecord resize;
    resize.nWidth = 60;
    resize.nHeight = 40;
    resize.nStretch = 1;
    // The result says success although nothing is resized or turned, so only the size and cell
    // checks at the end prove that the layer was left alone.
    EXPECT_EQ(layer.Resize(resize), kResultOK);
    EXPECT_EQ(layer.Rotate90(1), kResultOK);
    // A text layer has no transform of its own yet: refused, nothing moved.
    EXPECT_EQ(layer.Transform(nullptr), kResultBadFormat);
    EXPECT_EQ(layer.TransformCells(LayerTransformRecord {}, vCPoint { 60, 40 }), kResultBadFormat);
    CLayer other;
    // The source has the layer's own size, so a difference in size cannot be what keeps the copy
    // from happening.
    ASSERT_EQ(other.SetSize(30, 20), 0);
    EXPECT_EQ(layer.CopyFrom(&other), kResultOK);
    EXPECT_EQ(layer.GetWidth(), 30);
    EXPECT_EQ(layer.GetHeight(), 20);
    EXPECT_EQ(layertest::AllCells(layer), before);
    EXPECT_TRUE(m_ui.ids.empty());
}

TEST_F(LayerFixture, TextLayerNeverTakesAMoveAndSaysWhyWhenLocked)
{
    const struct {
        // Only the lock on everything and the position lock raise the notice; the paint lock alone
        // does not, and all three together still raise one.
        int32_t lockAll, positionLock, paintLock, notices;
    } cases[] = { { 0, 0, 0, 0 }, { 0, 0, 1, 0 }, { 0, 1, 0, 1 }, { 1, 0, 0, 1 }, { 1, 1, 1, 1 } };
    for (const auto& c : cases) {
        CTextLayer layer;
        ASSERT_EQ(layer.SetSize(8, 8), 0);
        layer.SetLockAll(c.lockAll);
        layer.SetPositionLocked(c.positionLock);
        layer.SetPaintLocked(c.paintLock);
        // The recorded notices pile up across calls and cases, so they are emptied before each
        // call that is counted.
        m_ui.ids.clear();
        // The answer is 2 whether locked or not; the notice is what tells the cases apart.
        EXPECT_EQ(layer.HitTestPoint(vCRPoint { 2.0f, 2.0f }, nullptr), 2);
        EXPECT_EQ(m_ui.Count(ResourceIds::kMsgLayerLockedNotice), c.notices)
            << c.lockAll << c.positionLock << c.paintLock;
        m_ui.ids.clear();
        // A lock refuses with its notice; unlocked, the missing transform refuses (10).
        EXPECT_EQ(c.notices ? kResultOK : kResultBadFormat, layer.Transform(nullptr));
        EXPECT_EQ(m_ui.Count(ResourceIds::kMsgLayerLockedNotice), c.notices) << "transform";
    }
}

TEST_F(LayerFixture, TextLayerClearsOnlyWithoutThePaintLocks)
{
    const struct {
        int32_t lockAll, paintLock;
        bool cleared;
    } cases[] = { { 0, 0, true }, { 0, 1, false }, { 1, 0, false } };
    for (const auto& c : cases) {
        CTextLayer layer;
        ASSERT_EQ(layer.SetSize(8, 8), 0);
        PaintCellAt(layer, 1, 1, PaintCell { 0xFF0000FFu, 0, 0, 0 });
        layer.SetLockAll(c.lockAll);
        layer.SetPaintLocked(c.paintLock);
        m_ui.ids.clear();
        // Clear reports success even when a lock stops it, so the emptiness check and the notice
        // count carry the test.
        EXPECT_EQ(kResultOK, layer.Clear());
        EXPECT_EQ(layer.IsEmpty() != 0, c.cleared) << c.lockAll << c.paintLock;
        EXPECT_EQ(m_ui.Count(ResourceIds::kMsgLayerLockedNotice), c.cleared ? 0 : 1);
    }
}

TEST_F(LayerFixture, TextLayerRasterisesIntoAPaintLayer)
{
    CTextLayer layer;
    ASSERT_EQ(layer.SetSize(16, 16), 0);
    PaintCellAt(layer, 7, 9, PaintCell { 0xFF00FF00u, 5, 0, 0 });
    // No size is set on the target: the copy has to bring the 16 x 16 cells with it.
    CLayer target;
    ASSERT_EQ(layer.CopyInto(&target), kResultOK);
    EXPECT_EQ(target.GetType(), kLayerTypePaint);
    EXPECT_EQ(layertest::AllCells(target), layertest::AllCells(layer));
}

TEST_F(LayerFixture, TextLayerOwnsItsText)
{
    // Stands outside the inner block because the layer deletes its last text when that block
    // closes, taking the count from 1 to 2.
    int32_t deleted = 0;
    {
        CTextLayer layer;
        layer.SetText(new CountedText(&deleted));
        layer.SetText(new CountedText(&deleted));
        EXPECT_EQ(deleted, 1) << "replacing the text deletes the one held before";
        // Deleting the held text before storing the new one would leave the layer with a dangling
        // pointer here.
        layer.SetText(layer.GetText());
        EXPECT_EQ(deleted, 1) << "handing back the same text keeps it";
    }
    EXPECT_EQ(deleted, 2);
}

} // namespace
