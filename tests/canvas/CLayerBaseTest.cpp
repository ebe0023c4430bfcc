// The layer base and the paint layer: defaults, locks, group state, band records and the group
// markers' row compositing.

#include "LayerTestSupport.h"

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/LayerBlendPair.h>

#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>
#include <imaging/CImage8.h>
#include <resources/ResourceIds.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using layertest::LayerFixture;

// What a layer in mode 0 gives: normal over in the variant that combines the alphas.
uint32_t Over(uint32_t bottom, uint32_t top)
{
    // Blends a single pixel with the real row function instead of a fixed colour. A test using it
    // therefore checks which blend was chosen and what alpha went into it, not the gamma
    // arithmetic itself.
    uint32_t out = 0;
    LayerOverGamma(&out, &bottom, &top, &GetGammaTables());
    return out;
}

TEST(LayerBase, DefaultsOfEveryKind)
{
    CLayerBase marker;
    // A plain base layer starts with a type that is none of the layer kinds, so callers have to
    // set one before using it as a marker.
    EXPECT_EQ(marker.GetType(), -1);
    EXPECT_EQ(marker.GetOpacity(), 1.0f);
    EXPECT_EQ(marker.IsVisible(), 1);
    EXPECT_EQ(marker.GetBlendMode(), 0);
    EXPECT_EQ(marker.GetBumpBlend(), 0);
    EXPECT_TRUE(marker.GetName().IsEmpty());
    EXPECT_EQ(marker.IsAnyLockSet(), 0);
    EXPECT_EQ(marker.GetParentGroup(), -1);
    EXPECT_EQ(marker.GetEffectiveOpacity(), 1.0f);
    EXPECT_EQ(marker.IsEffectivelyVisible(), 1);
    EXPECT_EQ(marker.GetFreshFlag(), 0);
    EXPECT_EQ(marker.GetWidth(), 0);
    EXPECT_EQ(marker.IsEmpty(), 1);
    EXPECT_EQ(marker.BandRecordCount(), 0);
    // The answer is 2 even though the layer has no size and the second argument is null.
    EXPECT_EQ(marker.HitTestPoint(vCRPoint { 1, 1 }, nullptr), 2);

    CLayer paint;
    EXPECT_EQ(paint.GetType(), kLayerTypePaint);
    EXPECT_EQ(paint.GetPaperDepth(), 0.5f);
    EXPECT_EQ(paint.GetPaperScale(), 0.5f);
    EXPECT_EQ(paint.GetPaperGrain(), nullptr);
    EXPECT_EQ(paint.GetChunkTag(), 0xFF003086u);
    EXPECT_EQ(paint.IsEmpty(), 1);
    EXPECT_EQ(paint.HasExtraCells(), 0);
}

// Both classes draw from one counter, advanced once for each object built. The test compares
// differences because layers made by earlier tests have already used up numbers, and nothing may
// create a layer between these three lines.
TEST(LayerBase, SerialNumbersCountUp)
{
    CLayerBase first;
    CLayer second;
    CLayerBase third;
    EXPECT_EQ(second.GetSerialNumber(), first.GetSerialNumber() + 1);
    EXPECT_EQ(third.GetSerialNumber(), first.GetSerialNumber() + 2);
}

TEST(LayerBase, ContentLayersByType)
{
    // Only types 0, 4 and 5 count as content. The values -1 and 6 lie just outside the range, so
    // an unknown type must answer 0.
    const struct {
        int32_t type;
        int32_t content;
    } cases[] = { { 0, 1 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 1 }, { 5, 1 }, { -1, 0 }, { 6, 0 } };
    for (const auto& c : cases) {
        CLayerBase layer;
        layer.SetType(c.type);
        EXPECT_EQ(layer.IsContentLayer(), c.content) << "type " << c.type;
    }
}

TEST(LayerBase, AnyLockAnswersEachLock)
{
    // Calls the setters through member pointers, with a new layer for each one, so that a lock
    // left from the previous round cannot produce the answer.
    void (CLayerBase::*setters[])(int32_t) = { &CLayerBase::SetLocked, &CLayerBase::SetPaintLocked,
        &CLayerBase::SetPositionLocked, &CLayerBase::SetLockAll };
    for (auto setter : setters) {
        CLayerBase layer;
        (layer.*setter)(1);
        EXPECT_EQ(layer.IsAnyLockSet(), 1);
    }
    CLayerBase layer;
    layer.SetExtraFlag(1);
    EXPECT_EQ(layer.IsAnyLockSet(), 0) << "the extra flag is no lock";
}

TEST(LayerBase, GroupStateRoundTrips)
{
    CLayerBase layer;
    layer.SetType(kLayerTypeGroupClosed);
    // The leading word 77 and the type 99 are decoys that must not be taken over. The other fields
    // have values that can be told apart on the way out.
    LayerGroupState in { 77, 99, 2, 5, 0.25f, 0, 1 };
    layer.SetGroupState(&in);
    // The 1234 is put in beforehand so that a write to the leading word would show.
    LayerGroupState out { 1234, 0, 0, 0, 0.0f, 0, 0 };
    layer.GetGroupState(&out);
    EXPECT_EQ(out.nLeading, 1234) << "the leading word is neither read nor written";
    EXPECT_EQ(out.nType, kLayerTypeGroupClosed) << "the type comes from the layer, not the record";
    EXPECT_EQ(out.nDepth, 2);
    EXPECT_EQ(out.nParent, 5);
    EXPECT_EQ(out.fEffectiveOpacity, 0.25f);
    EXPECT_EQ(out.bShown, 0);
    EXPECT_EQ(out.bEffectivelyVisible, 1);
    EXPECT_EQ(layer.GetParentGroup(), 5);
}

TEST(LayerBase, MarkerCopyFromPaintLayerIsRefused)
{
    CLayerBase marker;
    marker.SetType(kLayerTypeGroupOpen);
    marker.SetOpacity(0.3f);
    CLayer paint;
    paint.SetOpacity(0.9f);
    // The refusal has to come before anything is copied, which the unchanged opacity confirms.
    EXPECT_EQ(marker.CopyFrom(&paint), kResultBadArgument);
    EXPECT_EQ(marker.GetOpacity(), 0.3f);

    // A layer of the same kind is accepted. Size, opacity, blend mode, locks and the extra flag
    // are taken over, while the name remains the target's own.
    CLayerBase other;
    other.SetType(kLayerTypeGroupOpen);
    EXPECT_EQ(kResultOK, other.SetSize(30, 20));
    other.SetOpacity(0.5f);
    other.SetBlendMode(26);
    other.SetPositionLocked(1);
    other.SetExtraFlag(1);
    other.SetName(vCString(u"other"));
    EXPECT_EQ(marker.CopyFrom(&other), kResultOK);
    EXPECT_EQ(marker.GetWidth(), 30);
    EXPECT_EQ(marker.GetOpacity(), 0.5f);
    EXPECT_EQ(marker.GetBlendMode(), 26);
    EXPECT_EQ(marker.IsPositionLocked(), 1);
    EXPECT_EQ(marker.GetExtraFlag(), 1);
    EXPECT_TRUE(marker.GetName().IsEmpty()) << "the name stays";
}

TEST(LayerBase, BandRecordsGrowOncePerBandAndAreReused)
{
    CLayerBase layer;
    EXPECT_EQ(kResultOK, layer.SetSize(40, 10));
    // Asking for band 5 first creates all records up to it, 0 to 5, hence the count of six. The
    // new row is zeroed and as wide as the layer.
    uint32_t* row5 = layer.GetBandRow(5);
    ASSERT_NE(row5, nullptr);
    EXPECT_EQ(layer.BandRecordCount(), 6);
    for (int32_t x = 0; x < 40; ++x)
        EXPECT_EQ(row5[x], 0u);
    // Writes the last of the 40 columns, so the next two checks show that neither the buffer nor
    // its contents change on a second request.
    row5[39] = 0x12345678u;
    EXPECT_EQ(layer.GetBandRow(5), row5) << "a record of the right size is reused";
    EXPECT_EQ(layer.GetBandRow(5)[39], 0x12345678u);

    // A wider layer gets wider rows; the band's own record grows.
    EXPECT_EQ(kResultOK, layer.SetSize(300, 10));
    // Pointers fetched before the layer was widened must not be used any more, since the record
    // may have moved when it grew. The write to column 299 touches the last pixel of the new
    // width.
    uint32_t* wider = layer.GetBandRow(5);
    ASSERT_NE(wider, nullptr);
    wider[299] = 1;

    // Records sized ahead on the calling thread serve band jobs without growing.
    CLayerBase prepared;
    EXPECT_EQ(kResultOK, prepared.SetSize(64, 8));
    // Growing the record list while several jobs ask for rows would not be thread-safe, so the
    // records are made beforehand, one for each band.
    ASSERT_EQ(prepared.EnsureBandRecords(8), kResultOK);
    EXPECT_EQ(prepared.BandRecordCount(), 8);
    // All eight rows are fetched before any is checked again, which shows that a later request
    // does not move an earlier band's row.
    uint32_t* rows[8];
    for (int32_t b = 0; b < 8; ++b)
        rows[b] = prepared.GetBandRow(b);
    for (int32_t b = 0; b < 8; ++b)
        EXPECT_EQ(prepared.GetBandRow(b), rows[b]);

    // Links are kept per band: setting band 2 leaves band 3 without one.
    uint32_t outer[4] {};
    layer.SetBandLink(outer, 2);
    EXPECT_EQ(layer.GetBandLink(2), outer);
    EXPECT_EQ(layer.GetBandLink(3), nullptr);
}

// A group of one paint layer between its end marker (index 0) and start marker (index 2), composited
// over an opaque row of the outer stack.
class GroupRow : public ::testing::Test {
protected:
    // Rows are composited from index 0 upwards, so the end marker is met first and opens the
    // group, and the start marker closes it. The end marker finds its start through the parent
    // index 2 in its group state. The slot between them stays null because Run writes the content
    // itself.
    void SetUp() override
    {
        m_end.SetType(kLayerTypeGroupEnd);
        m_start.SetType(kLayerTypeGroupOpen);
        EXPECT_EQ(kResultOK, m_end.SetSize(kWidth, 1));
        EXPECT_EQ(kResultOK, m_start.SetSize(kWidth, 1));
        LayerGroupState state { 0, 0, 0, 2, 1.0f, 1, 1 };
        m_end.SetGroupState(&state);
        m_layers[0] = &m_end;
        m_layers[1] = nullptr;
        m_layers[2] = &m_start;
        for (uint32_t& p : m_outer)
            p = 0xFF204060u;
    }
    // Runs the group end, writes content into the group row, runs the group start; the row in force
    // afterwards and the multiplier.
    uint32_t* Run(uint32_t content, float* multiplier)
    {
        // The row pointer is passed by address because the end marker may switch it to the group's
        // own buffer. Content written through it then stays out of m_outer until the start marker
        // blends it in and sets the pointer back.
        uint32_t* row = m_outer;
        m_end.CompositeGroupMarkerRow(0, m_layers, 3, 0, 0, kWidth, 0, &row, multiplier);
        // Only column 1 gets content; the zeros in the other columns stand for transparent group
        // pixels.
        for (int32_t x = 0; x < kWidth; ++x)
            row[x] = x == 1 ? content : 0u;
        m_start.CompositeGroupMarkerRow(0, m_layers, 3, 2, 0, kWidth, 0, &row, multiplier);
        return row;
    }

    static constexpr int32_t kWidth = 4;
    CLayerBase m_end;
    CLayerBase m_start;
    CLayerBase* m_layers[3];
    uint32_t m_outer[kWidth];
};

TEST_F(GroupRow, GroupContentCompositesBackThroughTheStart)
{
    float m = 1.0f;
    // The opacity belongs to the start marker and is applied once to the finished group row. It
    // scales the alpha alone: 0xFF becomes 0x7F while the colour C08000 stays as it was.
    m_start.SetOpacity(0.5f);
    uint32_t* row = Run(0xFFC08000u, &m);
    EXPECT_EQ(row, m_outer) << "the outer row is restored";
    // a = 128: alpha (128 x 0xFFC080) >> 24 = 127.
    EXPECT_EQ(m_outer[1], Over(0xFF204060u, 0x7FC08000u));
    EXPECT_EQ(m_outer[0], 0xFF204060u) << "transparent group columns are skipped";
}

TEST_F(GroupRow, HiddenOrZeroOpacityStartDropsTheGroup)
{
    for (int32_t hidden = 0; hidden < 2; ++hidden) {
        SetUp();
        float m = 1.0f;
        if (hidden)
            m_start.SetVisible(0);
        else
            m_start.SetOpacity(0.0f);
        // Opaque white would show clearly against 0xFF204060 if any of the group reached the outer
        // row.
        uint32_t* row = Run(0xFFFFFFFFu, &m);
        EXPECT_EQ(row, m_outer);
        for (uint32_t p : m_outer)
            EXPECT_EQ(p, 0xFF204060u);
    }
}

TEST_F(GroupRow, PassThroughMultipliesAndRestores)
{
    m_start.SetBlendMode(kBlendPassThrough);
    m_start.SetOpacity(0.5f);
    // The multiplier carries opacity into the content of a pass-through group, since there is no
    // group row to scale afterwards. The end marker makes it 0.8 x 0.5 = 0.4, and the start marker
    // has to bring back 0.8 for the layers above.
    float m = 0.8f;
    uint32_t* row = m_outer;
    m_end.CompositeGroupMarkerRow(0, m_layers, 3, 0, 0, kWidth, 0, &row, &m);
    EXPECT_EQ(row, m_outer) << "pass-through content composites into the outer row";
    EXPECT_FLOAT_EQ(m, 0.4f);
    m_start.CompositeGroupMarkerRow(0, m_layers, 3, 2, 0, kWidth, 0, &row, &m);
    EXPECT_FLOAT_EQ(m, 0.8f);
    EXPECT_EQ(row, m_outer);
}

TEST_F(GroupRow, EndMarkerWithoutAValidParentDoesNothing)
{
    // With three entries in the stack, -1 means no parent, 3 is one past the last index, and 1 is
    // in range but its slot is null. In all three cases the row pointer must stay on the outer
    // row.
    const int32_t parents[] = { -1, 3, 1 };
    for (int32_t parent : parents) {
        LayerGroupState state { 0, 0, 0, parent, 1.0f, 1, 1 };
        m_end.SetGroupState(&state);
        float m = 1.0f;
        uint32_t* row = m_outer;
        m_end.CompositeGroupMarkerRow(0, m_layers, 3, 0, 0, kWidth, 0, &row, &m);
        EXPECT_EQ(row, m_outer) << "parent " << parent;
    }
}

// --- Locks. ---

TEST_F(LayerFixture, LocksRefuseWithTheNotice)
{
    const PaintCell cell { 0xFF102030u, 5, 0, 0 };
    struct Case {
        const char* operation;
        bool paintLock; // refused by the paint lock (always by lock all)
        // Captureless lambdas convert to this plain function pointer. The second layer is there
        // for CopyFrom; the other operations ignore it.
        int32_t (*run)(CLayer&, CLayer&);
    };
    const Case cases[] = {
        { "Clear", true, [](CLayer& l, CLayer&) { return l.Clear(); } },
        { "ClearCellFlags", true, [](CLayer& l, CLayer&) { return l.ClearCellFlags(); } },
        { "MarkPaintedCells", true, [](CLayer& l, CLayer&) { return l.MarkPaintedCells(); } },
        { "CopyFrom", true, [](CLayer& l, CLayer& o) { return l.CopyFrom(&o); } },
        { "AccessPaperSettings set", true,
            [](CLayer& l, CLayer&) {
                CCanvasPresetInfo info;
                return l.AccessPaperSettings(&info, 1);
            } },
    };
    for (const Case& c : cases) {
        for (int32_t lockAll = 0; lockAll < 2; ++lockAll) {
            CLayer layer;
            ASSERT_EQ(layer.SetSize(16, 16), 0);
            // Gives the layer a painted cell, so that an operation that went ahead would have
            // something to change.
            layertest::PaintCellAt(layer, 3, 4, cell);
            // The different size makes a copy that slipped through visible, as the width would
            // turn from 16 to 20.
            CLayer other;
            ASSERT_EQ(other.SetSize(20, 20), 0);
            if (lockAll)
                layer.SetLockAll(1);
            else
                layer.SetPaintLocked(1);
            // Taken after the lock is set and just before the operation, so that the comparison
            // covers the operation alone.
            const auto before = layertest::AllCells(layer);
            m_ui.ids.clear();
            // A refusal is no error to the caller: the result is still 0, and the notice is the
            // only sign that nothing was done.
            EXPECT_EQ(c.run(layer, other), 0) << c.operation;
            EXPECT_EQ(m_ui.Count(ResourceIds::kMsgLayerLockedNotice), 1) << c.operation << " lockAll " << lockAll;
            EXPECT_EQ(layer.GetWidth(), 16) << c.operation;
            EXPECT_EQ(layertest::AllCells(layer), before) << c.operation;
            EXPECT_EQ(layer.GetPaperDepth(), 0.5f) << c.operation;
        }
    }
}

TEST_F(LayerFixture, TransparencyAndPositionLocksRefuseNoCellChange)
{
    CLayer layer;
    ASSERT_EQ(layer.SetSize(16, 16), 0);
    layertest::PaintCellAt(layer, 1, 1, PaintCell { 0xFF000000u, 0, 0, 0 });
    // These two locks leave the cells open to change, so both calls must go through without a
    // notice and the layer ends up empty.
    layer.SetLocked(1);
    layer.SetPositionLocked(1);
    EXPECT_EQ(layer.MarkPaintedCells(), kResultOK);
    EXPECT_EQ(layer.Clear(), kResultOK);
    EXPECT_EQ(m_ui.Count(ResourceIds::kMsgLayerLockedNotice), 0);
    EXPECT_EQ(layer.IsEmpty(), 1);
}

TEST_F(LayerFixture, GrainIsRefusedOnlyByLockAll)
{
    CImage8 grain(8, 8);
    ASSERT_TRUE(grain.IsValid());
    CLayer layer;
    // The paint lock is set first and stays on to the end, so each change of grain that succeeds
    // below does so in spite of it.
    layer.SetPaintLocked(1);
    layer.SetPaperGrain(&grain);
    ASSERT_NE(layer.GetPaperGrain(), nullptr);
    EXPECT_NE(layer.GetPaperGrain(), &grain) << "the layer keeps a copy";
    CImage8* own = layer.GetPaperGrain();
    // Passing the layer its own grain must not free that image before copying from it, so the
    // pointer has to remain the same.
    layer.SetPaperGrain(own);
    EXPECT_EQ(layer.GetPaperGrain(), own) << "its own grain again does nothing";
    layer.SetLockAll(1);
    layer.SetPaperGrain(nullptr);
    EXPECT_EQ(layer.GetPaperGrain(), own);
    // A count of one covers the whole test so far, so the calls made under the paint lock gave no
    // notice either.
    EXPECT_EQ(m_ui.Count(ResourceIds::kMsgLayerLockedNotice), 1);
    layer.SetLockAll(0);
    // Null removes the grain once lock all is off again.
    layer.SetPaperGrain(nullptr);
    EXPECT_EQ(layer.GetPaperGrain(), nullptr);
}

} // namespace
