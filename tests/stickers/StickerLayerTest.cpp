// The sticker layer: its cells are its instances composited in order, and stay so through edits,
// resizes, quarter turns, mirrors and the layer's record in painting documents.

#include "StickerTestSupport.h"

#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>

#include <canvas/CPaintCellNav.h>
#include <canvas/LayerGeometry.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage16.h>

#include <stickers/CStickerLayer.h>
#include <stickers/StickerRecords.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using stickertest::MakeTwoStickerSheet;
using stickertest::Pixels;
using stickertest::Placement;

// The fixture gives each test a fresh sheet of two stickers, a source that finds sheets for the
// layer and a layer of 64 by 48. The main check sets Cells, read from the layer, against Expected,
// which blends the instances' images anew, so a cell left over from an earlier edit shows up as a
// difference.
class StickerLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list gets a plain pointer while m_sheet keeps the ownership. The layers look up a
        // stored sheet identifier through this list, so a sheet must be in it before a record that
        // names it is read.
        m_sources.sheets.push_back(m_sheet.get());
        ASSERT_EQ(m_layer.SetSize(64, 48), kResultOK);
    }

    // The cells' colours, row by row (0 for a missing cell).
    static std::vector<uint32_t> Cells(CStickerLayer& layer) { return stickertest::CellColours(layer); }

    // The instances' rendered images composited in list order over empty cells, as the layer must.
    static std::vector<uint32_t> Expected(CStickerLayer& layer)
    {
        const int32_t w = layer.GetWidth(), h = layer.GetHeight();
        // Starts at 0, the value Cells gives for a cell that does not exist, so untouched places
        // compare equal whether or not the layer has made a cell there.
        std::vector<uint32_t> out(static_cast<size_t>(w * h), 0);
        for (int32_t i = 0; i < layer.InstanceCount(); ++i) {
            SStickerInstance* instance = layer.InstanceAt(i);
            const auto pixels = Pixels(instance->pRendered);
            const vCRect& b = instance->rBounds;
            // The loops are clipped to the layer because the bounds may hang over its edges. The
            // index into the image still counts from the unclipped corner: with b.top at -5, layer
            // row 0 reads image row 5.
            for (int32_t y = std::max(b.top, 0); y < std::min(b.bottom, h); ++y)
                for (int32_t x = std::max(b.left, 0); x < std::min(b.right, w); ++x) {
                    const uint32_t p = pixels[static_cast<size_t>((y - b.top) * (b.right - b.left) + (x - b.left))];
                    // Pixels of alpha 0 are passed over, so transparent parts of a later sticker
                    // leave the cells beneath as they are. The blend uses the gamma tables, and
                    // the comparison is exact, so the layer has to blend in the same way.
                    if (p >> 24)
                        CPixel::BlendOverGamma(out[static_cast<size_t>(y * w + x)], p, &GetGammaTables());
                }
        }
        return out;
    }

    // Reports the first difference instead of printing two whole vectors. The index runs row by
    // row: on a layer 64 wide, cell 200 is at x = 8, y = 3, since 3 x 64 + 8 = 200.
    static ::testing::AssertionResult SameCells(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        if (a.size() != b.size())
            return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i])
                return ::testing::AssertionFailure() << "cell " << i << ": " << std::hex << a[i] << " and " << b[i];
        return ::testing::AssertionSuccess();
    }

    // The order of these members matters. The layer is built last, from the address of m_sources,
    // and members are destroyed in reverse, so the sources and the sheet outlive the layer that
    // uses them.
    std::unique_ptr<CStickerSheet> m_sheet { MakeTwoStickerSheet() };
    stickertest::ListSheetSource m_sources;
    CStickerLayer m_layer { nullptr, &m_sources };
};

// Walks one layer through insert, move, change and remove, comparing all cells after each step.
// Because the state carries over, the indices in the later calls depend on the moves before them.
TEST_F(StickerLayerTest, CellsAreTheOrderedCompositeThroughEdits)
{
    SStickerPlacement a = Placement(*m_sheet, 0, 20.0f, 20.0f);
    // At size 30 the 4 x 4 sticker is drawn with a factor of 30 / 8 = 3.75, so 15 x 15 around (20,
    // 20). The other sticker's centre is only 10 columns and 4 rows away, so the two overlap and
    // their order shows in the cells.
    a.fSize = 30.0f;
    SStickerPlacement b = Placement(*m_sheet, 1, 30.0f, 24.0f);
    b.fSize = 30.0f;
    b.fRotation = 0.1f;
    b.fOpacity = 0.7f;
    vCRect changed {};
    ASSERT_EQ(m_layer.InsertInstance(a, 0, &changed), kResultOK);
    EXPECT_EQ(changed, m_layer.InstanceAt(0)->rBounds);
    ASSERT_EQ(m_layer.InsertInstance(b, 1, nullptr), kResultOK);
    EXPECT_TRUE(SameCells(Cells(m_layer), Expected(m_layer))) << "b over a";
    // After this move b is at index 0 and a at index 1. The calls below rely on it: SetInstance at
    // 0 changes b, and RemoveInstance at 1 removes a.
    ASSERT_EQ(m_layer.MoveInstance(1, 0, nullptr), kResultOK);
    EXPECT_TRUE(SameCells(Cells(m_layer), Expected(m_layer))) << "a over b";
    b.fX = 50.0f;
    ASSERT_EQ(m_layer.SetInstance(b, 0, nullptr), kResultOK);
    EXPECT_TRUE(SameCells(Cells(m_layer), Expected(m_layer))) << "b moved away";
    ASSERT_EQ(m_layer.RemoveInstance(1, nullptr), kResultOK);
    EXPECT_TRUE(SameCells(Cells(m_layer), Expected(m_layer))) << "a removed";
    // One instance is left here, so index 3 is out of range and must be refused with a result
    // code.
    EXPECT_EQ(m_layer.RemoveInstance(3, nullptr), kResultBadArgument);
    // A sticker half off the layer changes only cells inside it.
    ASSERT_EQ(m_layer.InsertInstance(Placement(*m_sheet, 0, 62.0f, 2.0f), 1, nullptr), kResultOK);
    // The sticker is 50 x 50 around (62, 2), so it begins near row 2 - 25 = -23. The instance
    // keeps that negative top in its bounds; the cut to the layer happens only when cells are
    // written.
    EXPECT_LT(m_layer.InstanceAt(1)->rBounds.top, 0);
    EXPECT_TRUE(SameCells(Cells(m_layer), Expected(m_layer))) << "clipped";
    ASSERT_EQ(m_layer.Clear(), kResultOK);
    EXPECT_EQ(m_layer.InstanceCount(), 0);
    // Clear has to take the paint away along with the list; an empty list over cells that still
    // hold colour would fail here.
    EXPECT_EQ(m_layer.GetCellMap()->HasNoPaint(), 1);
}

TEST_F(StickerLayerTest, ResizeScalesOrMovesTheStickers)
{
    ASSERT_EQ(m_layer.SetSize(1000, 800), kResultOK);
    ASSERT_EQ(m_layer.InsertInstance(Placement(*m_sheet, 0, 750.0f, 200.0f), 0, nullptr), kResultOK);
    ASSERT_EQ(m_layer.InsertInstance(Placement(*m_sheet, 1, 900.0f, 700.0f), 1, nullptr), kResultOK);
    // Both sides are halved, so each position is multiplied by 0.5: 750 becomes 375 and 200
    // becomes 100. The scale goes from 1 to 0.5 as well, which keeps the sticker the same size in
    // proportion to the layer.
    PaintingResizeRecord stretch;
    stretch.nWidth = 500;
    stretch.nHeight = 400;
    stretch.nStretch = 1;
    ASSERT_EQ(m_layer.Resize(stretch), kResultOK);
    EXPECT_EQ(m_layer.GetWidth(), 500);
    EXPECT_FLOAT_EQ(m_layer.InstanceAt(0)->placement.fX, 375.0f);
    EXPECT_FLOAT_EQ(m_layer.InstanceAt(0)->placement.fY, 100.0f);
    EXPECT_FLOAT_EQ(m_layer.InstanceAt(0)->placement.fScale, 0.5f);
    // Without stretching the stickers move by the offset; one left wholly outside is removed.
    PaintingResizeRecord shift;
    shift.nWidth = 400;
    shift.nHeight = 300;
    // Sticker 0 moves from x = 375 to 325 and keeps its scale. Sticker 1 was at (450, 350) after
    // the stretch and goes to (400, 350), which is 50 rows below the new height of 300, too far
    // for its 50 pixel wide drawing to reach the layer.
    shift.nOffsetX = -50;
    shift.nOffsetY = 0;
    ASSERT_EQ(m_layer.Resize(shift), kResultOK);
    // An ASSERT, because the lines below read index 0 and expect the surviving sticker there.
    ASSERT_EQ(m_layer.InstanceCount(), 1);
    EXPECT_FLOAT_EQ(m_layer.InstanceAt(0)->placement.fX, 325.0f);
    // Compares the cells after both resizes, so stickers must be drawn again from their new
    // placements; merely scaling or shifting the old cells would not give the same colours.
    EXPECT_TRUE(SameCells(Cells(m_layer), Expected(m_layer)));
}

TEST_F(StickerLayerTest, QuarterTurnsAndMirrorsKeepEachStickerInPlace)
{
    // A 40 x 20 layer: a sticker at (10, 5) lies at (15, 10) after a clockwise quarter turn (the
    // picture's top-left corner goes to the top right) and at (5, 30) after an anticlockwise one.
    struct Case {
        int32_t direction;
        float x, y, rotation;
    };
    // Clockwise, (x, y) goes to (height - y, x): (20 - 5, 10) = (15, 10). Anticlockwise it goes to
    // (y, width - x): (5, 40 - 10) = (5, 30). The stored rotation grows anticlockwise, so a
    // clockwise turn takes 0.25 off, and 0 - 0.25 wraps to 0.75.
    for (const Case& c : { Case { 1, 15.0f, 10.0f, 0.75f }, Case { 0, 5.0f, 30.0f, 0.25f } }) {
        CStickerLayer layer(nullptr, &m_sources);
        ASSERT_EQ(layer.SetSize(40, 20), kResultOK);
        SStickerPlacement p = Placement(*m_sheet, 0, 10.0f, 5.0f);
        // Size 8 equals the width of the sheet's largest sticker, so the factor is 1 and the 4 x 4
        // sticker is drawn 4 x 4, small enough for a layer only 20 pixels high.
        p.fSize = 8.0f;
        ASSERT_EQ(layer.InsertInstance(p, 0, nullptr), kResultOK);
        ASSERT_EQ(layer.Rotate90(c.direction), kResultOK);
        EXPECT_EQ(layer.GetWidth(), 20);
        EXPECT_EQ(layer.GetHeight(), 40);
        EXPECT_NEAR(layer.InstanceAt(0)->placement.fX, c.x, 1e-4) << c.direction;
        EXPECT_NEAR(layer.InstanceAt(0)->placement.fY, c.y, 1e-4) << c.direction;
        EXPECT_NEAR(layer.InstanceAt(0)->placement.fRotation, c.rotation, 1e-6) << c.direction;
        EXPECT_TRUE(SameCells(Cells(layer), Expected(layer)));
    }
    // Mirroring: rotation 0.25 becomes 0.75 with the flip toggled; rotation 0 stays 0.
    SStickerPlacement turned = Placement(*m_sheet, 1, 10.0f, 10.0f);
    turned.fRotation = 0.25f;
    ASSERT_EQ(m_layer.InsertInstance(turned, 0, nullptr), kResultOK);
    ASSERT_EQ(m_layer.InsertInstance(Placement(*m_sheet, 0, 40.0f, 10.0f), 1, nullptr), kResultOK);
    LayerTransformRecord mirror;
    mirror.nFlipX = 1;
    // The mirror runs across the given width: x = 10 becomes 64 - 10 = 54. The rotation r becomes
    // 1 - r, so 0.25 gives 0.75, while 0 would give 1 and has to wrap back to 0, the case the
    // second instance covers.
    ASSERT_EQ(m_layer.TransformCells(mirror, vCPoint { 64, 48 }), kResultOK);
    EXPECT_FLOAT_EQ(m_layer.InstanceAt(0)->placement.fRotation, 0.75f);
    EXPECT_EQ(m_layer.InstanceAt(0)->placement.nHorizontalFlip, 1);
    EXPECT_FLOAT_EQ(m_layer.InstanceAt(0)->placement.fX, 54.0f);
    EXPECT_FLOAT_EQ(m_layer.InstanceAt(1)->placement.fRotation, 0.0f);
    EXPECT_TRUE(SameCells(Cells(m_layer), Expected(m_layer)));
    // The position lock refuses a transform and changes nothing.
    m_layer.SetPositionLocked(1);
    (void)m_layer.TransformCells(mirror, vCPoint { 64, 48 }); // the refusal's notice result
    // A second mirror would bring x back to 64 - 54 = 10, so a value still at 54 shows that the
    // locked layer was not transformed.
    EXPECT_FLOAT_EQ(m_layer.InstanceAt(0)->placement.fX, 54.0f);
}

TEST_F(StickerLayerTest, CopyTakesOnlyStickerLayers)
{
    ASSERT_EQ(m_layer.InsertInstance(Placement(*m_sheet, 1, 20.0f, 20.0f), 0, nullptr), kResultOK);
    CStickerLayer copy(nullptr, &m_sources);
    // The copy was given no size of its own. The equal cell vectors below show that it takes over
    // the source's cells, and with them their number, as well as its instances.
    ASSERT_EQ(copy.CopyFrom(&m_layer), kResultOK);
    ASSERT_EQ(copy.InstanceCount(), 1);
    EXPECT_EQ(Cells(copy), Cells(m_layer));
    // The plain layer has the same size as the sticker layer, so its size cannot be the reason for
    // the refusal. The copy must also keep the instance it already had.
    CLayer paint;
    ASSERT_EQ(paint.SetSize(64, 48), kResultOK);
    EXPECT_EQ(copy.CopyFrom(&paint), kResultBadArgument);
    EXPECT_EQ(copy.InstanceCount(), 1);
}

// --- The layer's record. ---

class StickerLayerRecordTest : public StickerLayerTest {
protected:
    // The layer record of layer as our writer makes it.
    static std::vector<uint8_t> Record(CStickerLayer& layer)
    {
        vCMemFile stream;
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(layer.WriteToStream(&stream, 0, 0, nullptr, nullptr), kResultOK);
        return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.GetSize());
    }
    int32_t ReadInto(CStickerLayer& layer, const std::vector<uint8_t>& bytes)
    {
        vCMemFile stream;
        EXPECT_EQ(stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())), kResultOK);
        // Writing leaves the position at the end of the stream, so it must go back to 0 before the
        // read. The result of the read is returned and not checked here, because the tests of
        // damaged records expect a failure.
        EXPECT_EQ(stream.Seek(0), kResultOK);
        return layer.ReadFromStream(&stream, stream.GetSize(), nullptr);
    }
};

TEST_F(StickerLayerRecordTest, InstancesRoundTripWithEveryProperty)
{
    // The values differ from the defaults and lie inside the ranges that reading enforces, such as
    // offsets within -20 to 20, so a lost item shows as a default and no value is changed by being
    // held to its range.
    SStickerPlacement p = Placement(*m_sheet, 1, 21.5f, 17.25f);
    p.fScale = 1.5f;
    p.fRotation = 0.3f;
    p.fSize = 40.0f;
    p.fHue = -0.2f;
    p.fLightness = 0.1f;
    p.fSaturation = 0.3f;
    p.fOpacity = 0.8f;
    p.nHorizontalFlip = 1;
    p.nShadowColour = 0x80102030u;
    p.fShadowSoftness = 5.0f;
    p.nShadowOffsetX = -3;
    p.nShadowOffsetY = 4;
    ASSERT_EQ(m_layer.InsertInstance(p, 0, nullptr), kResultOK);
    ASSERT_EQ(m_layer.InsertInstance(Placement(*m_sheet, 0, 40.0f, 30.0f), 1, nullptr), kResultOK);
    const auto bytes = Record(m_layer);
    CStickerLayer read(nullptr, &m_sources);
    ASSERT_EQ(read.SetSize(64, 48), kResultOK);
    ASSERT_EQ(ReadInto(read, bytes), kResultOK);
    ASSERT_EQ(read.InstanceCount(), 2);
    // The comparison is byte for byte and covers the sheet handle too. The record names the sheet
    // by its identifier, so the handles agree only if the reading layer finds the same sheet
    // through m_sources.
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(
            std::memcmp(&read.InstanceAt(i)->placement, &m_layer.InstanceAt(i)->placement, sizeof(SStickerPlacement)),
            0)
            << i;
    EXPECT_EQ(Cells(read), Cells(m_layer));
    // Writing what was read must give the same bytes, so repeated loading and saving does not make
    // a document drift.
    EXPECT_EQ(Record(read), bytes);

    // A layer without instances writes no instance chunk, and reading it empties a layer.
    CStickerLayer empty(nullptr, &m_sources);
    ASSERT_EQ(empty.SetSize(64, 48), kResultOK);
    const auto emptyBytes = Record(empty);
    EXPECT_EQ(
        std::search(emptyBytes.begin(), emptyBytes.end(), bytes.begin() + 12, bytes.begin() + 12) - emptyBytes.begin(),
        0);
    // The layer still holds two instances from the read above, so this shows that a record without
    // an instance chunk replaces the list and does not leave it alone.
    ASSERT_EQ(ReadInto(read, emptyBytes), kResultOK);
    EXPECT_EQ(read.InstanceCount(), 0);
    EXPECT_EQ(read.GetCellMap()->HasNoPaint(), 1);
}

// An instance chunk holding one record of the given items, inside a sticker layer record written by
// our writer for an empty layer.
std::vector<uint8_t> RecordWithItems(
    CStickerLayer& layer, const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& items)
{
    // Built from the inside out: the instance record is finished in a stream of its own, then its
    // bytes become the payload of the instances chunk, which sits in the sticker group. Each value
    // set by BeginGroupChunk has to go to the matching EndGroupChunk on the same stream.
    vCMemFile record;
    int64_t size = 0;
    EXPECT_EQ(BeginGroupChunk(&record, CStickerLayer::kTagInstance, &size), kResultOK);
    for (const auto& [tag, payload] : items) {
        // The head carries the length of the payload, which is what lets a reader step over an
        // item whose tag it does not know.
        EXPECT_EQ(WriteStickerRecordHead(&record, tag, payload.size()), kResultOK);
        EXPECT_EQ(record.WriteBytes(payload.data(), static_cast<int32_t>(payload.size())), kResultOK);
    }
    EXPECT_EQ(EndGroupChunk(&record, size), kResultOK);
    vCMemFile stream;
    int64_t outer = 0;
    EXPECT_EQ(BeginGroupChunk(&stream, CStickerLayer::kChunkSticker, &outer), kResultOK);
    EXPECT_EQ(
        WriteBytesChunk(&stream, CStickerLayer::kChunkInstances, record.Data(), static_cast<int32_t>(record.GetSize())),
        kResultOK);
    EXPECT_EQ(EndGroupChunk(&stream, outer), kResultOK);
    (void)layer;
    return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.GetSize());
}

// Lays the values end to end in memory order as an item's payload, so Value<int32_t>({ 30, -40 })
// gives 8 bytes.
template<typename T> std::vector<uint8_t> Value(std::initializer_list<T> values)
{
    // Sized first and copied into: GCC 12 at -O3 takes an insert of a value's bytes for an overflow.
    std::vector<uint8_t> out(values.size() * sizeof(T));
    size_t at = 0;
    for (T v : values) {
        std::memcpy(out.data() + at, &v, sizeof(T));
        at += sizeof(T);
    }
    return out;
}

// Each case stores one or two raw items beside the sheet identifier, reads them and compares the
// whole placement, so an item that also disturbs some other field fails its case.
TEST_F(StickerLayerRecordTest, StoredValuesAreHeldToTheirRanges)
{
    const std::vector<uint8_t> sheetId(m_sheet->Identifier(), m_sheet->Identifier() + 16);
    const auto items = [&](std::vector<std::pair<uint32_t, std::vector<uint8_t>>> extra) {
        // The sheet identifier goes in front of the case's own items. The index cases need it,
        // since the largest allowed index comes from the number of stickers in the sheet.
        extra.insert(extra.begin(), { 0xFF003C83u, sheetId });
        return extra;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> items;
        float loadScale;
        // Takes the default placement and returns it with the expected changes. A plain function
        // pointer is enough because the lambdas below capture nothing.
        SStickerPlacement (*expect)(SStickerPlacement);
    };
    const Case cases[] = {
        { "scale 5000 reads as 1000", items({ { 0xFF003C87u, Value<float>({ 5000.0f }) } }), 1.0f,
            [](SStickerPlacement p) {
                p.fScale = 1000.0f;
                return p;
            } },
        { "rotation -0.25 reads as 0.75", items({ { 0xFF003C88u, Value<float>({ -0.25f }) } }), 1.0f,
            [](SStickerPlacement p) {
                p.fRotation = 0.75f;
                return p;
            } },
        { "offset (30, -40) reads as (20, -20)", items({ { 0xFF003CC3u, Value<int32_t>({ 30, -40 }) } }), 1.0f,
            [](SStickerPlacement p) {
                // Each axis is held to -20..20 on its own: 30 is cut to 20 and -40 to -20.
                p.nShadowOffsetX = 20;
                p.nShadowOffsetY = -20;
                return p;
            } },
        { "softness 0.1 reads as 0.5", items({ { 0xFF003CC2u, Value<float>({ 0.1f }) } }), 1.0f,
            [](SStickerPlacement p) {
                p.fShadowSoftness = 0.5f;
                return p;
            } },
        { "opacity -1 reads as 0", items({ { 0xFF003C8Cu, Value<float>({ -1.0f }) } }), 1.0f,
            [](SStickerPlacement p) {
                // The case after next needs no change at all: opacity 3 is cut to 1, which is
                // already the default.
                p.fOpacity = 0.0f;
                return p;
            } },
        { "opacity 3 reads as 1", items({ { 0xFF003C8Cu, Value<float>({ 3.0f }) } }), 1.0f,
            [](SStickerPlacement p) { return p; } },
        { "size 100 at load scale 0.5", items({ { 0xFF003C8Du, Value<float>({ 100.0f }) } }), 0.5f,
            [](SStickerPlacement p) {
                // The size is in pixels, so it follows the scale the document is loaded at: 100 x
                // 0.5 = 50.
                p.fSize = 50.0f;
                return p;
            } },
        { "index 7 of 2 stickers reads as 1", items({ { 0xFF003C90u, Value<int32_t>({ 7 }) } }), 1.0f,
            [](SStickerPlacement p) {
                // An index past the end goes to the last sticker, 2 - 1 = 1, instead of being
                // dropped.
                p.nStickerIndex = 1;
                return p;
            } },
        { "grid row 0, column 1 gives index 1",
            items({ { 0xFF003C85u, Value<int32_t>({ 0 }) }, { 0xFF003C86u, Value<int32_t>({ 1 }) } }), 1.0f,
            [](SStickerPlacement p) {
                // Here the sticker is named by two items, a row and a column, in place of one
                // index. In row 0 the index is simply the column.
                p.nStickerIndex = 1;
                return p;
            } },
        { "a flip of 5 reads as 1, unknown items are skipped",
            items({ { 0xFF003C8Eu, Value<int32_t>({ 5 }) }, { 0xFF003C99u, Value<int32_t>({ 1, 2, 3 }) } }), 1.0f,
            [](SStickerPlacement p) {
                // The unknown item has a payload of 12 bytes. The read can only succeed if it is
                // skipped by its stored length.
                p.nHorizontalFlip = 1;
                return p;
            } },
    };
    for (const Case& c : cases) {
        CStickerLayer read(nullptr, &m_sources);
        ASSERT_EQ(read.SetSize(64, 48), kResultOK);
        vCMemFile stream;
        const auto bytes = RecordWithItems(read, c.items);
        ASSERT_EQ(stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())), kResultOK);
        ASSERT_EQ(stream.Seek(0), kResultOK);
        ChunkHeader head;
        // ReadRecord starts behind the chunk's header and is told its size, so the header is read
        // here first. This route is used instead of ReadInto because the load scale is passed in
        // the context.
        ASSERT_EQ(ReadChunkHeader(&stream, &head), kResultOK);
        LayerReadContext context;
        context.loadScale = c.loadScale;
        ASSERT_EQ(read.ReadRecord(&stream, head.size, nullptr, context), kResultOK) << c.name;
        ASSERT_EQ(read.InstanceCount(), 1) << c.name;
        SStickerPlacement base;
        InitStickerPlacement(&base);
        // The defaults plus the handle of the sheet that the identifier must resolve to; nothing
        // else may differ apart from what the case changes.
        base.nSheet = m_sheet->Handle();
        const SStickerPlacement expected = c.expect(base);
        EXPECT_EQ(std::memcmp(&read.InstanceAt(0)->placement, &expected, sizeof expected), 0) << c.name;
    }
}

TEST_F(StickerLayerRecordTest, DamagedChunksLeaveTheLayerAsItWas)
{
    ASSERT_EQ(m_layer.InsertInstance(Placement(*m_sheet, 0, 20.0f, 20.0f), 0, nullptr), kResultOK);
    const auto before = Cells(m_layer);
    const auto good = Record(m_layer);
    // Find the instance chunk: the tag 0xFF003C81 in the record.
    const uint8_t tag[4] = { 0x81, 0x3C, 0x00, 0xFF };
    // Chunk and record heads are 12 bytes: a tag of 4 and a length of 8, low byte first. So at +
    // 12 is the first byte of the instance record's tag, at + 12 + 4 the low byte of its length,
    // and at + 12 + 12 + 4 the low byte of the first item's length.
    const auto at = static_cast<size_t>(std::search(good.begin(), good.end(), tag, tag + 4) - good.begin());
    // If the tag were not found, the offset would be the size of the record and the damage below
    // would be written past its end.
    ASSERT_LT(at, good.size());
    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
    };
    const Case cases[] = {
        { "instance record with another tag", at + 12, 0x55 },
        { "instance record longer than its chunk", at + 12 + 4, 0xF0 },
        { "item longer than its record", at + 12 + 12 + 4, 0xF0 },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> damaged = good;
        damaged[c.offset] = c.value;
        CStickerLayer read(nullptr, &m_sources);
        ASSERT_EQ(read.SetSize(64, 48), kResultOK);
        // The reading layer starts with the same sticker as m_layer, so the cells in before are
        // also what it must still show once the read has failed.
        ASSERT_EQ(read.InsertInstance(Placement(*m_sheet, 0, 20.0f, 20.0f), 0, nullptr), kResultOK);
        EXPECT_EQ(ReadInto(read, damaged), kResultEndOfData) << c.name;
        EXPECT_EQ(read.InstanceCount(), 1) << c.name;
        EXPECT_EQ(Cells(read), before) << c.name;
    }
}

TEST_F(StickerLayerRecordTest, UnknownSheetsStayAsEmptyInstances)
{
    ASSERT_EQ(m_layer.InsertInstance(Placement(*m_sheet, 0, 20.0f, 20.0f), 0, nullptr), kResultOK);
    const auto bytes = Record(m_layer);
    // The sheet itself is still alive, but this source does not list it. The layer must go by its
    // own source and so cannot find it.
    stickertest::ListSheetSource none;
    CStickerLayer read(nullptr, &none);
    ASSERT_EQ(read.SetSize(64, 48), kResultOK);
    ASSERT_EQ(ReadInto(read, bytes), kResultOK);
    ASSERT_EQ(read.InstanceCount(), 1);
    // The instance stays in the list with handle 0 and no image, so the number of instances is
    // kept even though nothing is drawn.
    EXPECT_EQ(read.InstanceAt(0)->placement.nSheet, 0u);
    EXPECT_EQ(read.InstanceAt(0)->pRendered, nullptr);
    EXPECT_EQ(read.GetCellMap()->HasNoPaint(), 1);
    // Written back as a record without items.
    const auto back = Record(read);
    // The tag 0xFF003C82 with its low byte first, followed by a length of 0 in 8 bytes: an
    // instance record that holds no items.
    const uint8_t empty[12] = { 0x82, 0x3C, 0x00, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_NE(std::search(back.begin(), back.end(), empty, empty + 12), back.end());
}

// A read record renders its stickers into the cells and leaves the preview to its first reader, which
// gets the preview the read used to make at once.
TEST_F(StickerLayerRecordTest, AReadRecordLeavesThePreviewToItsFirstReader)
{
    ASSERT_EQ(m_layer.InsertInstance(Placement(*m_sheet, 0, 20.0f, 20.0f), 0, nullptr), kResultOK);
    ASSERT_EQ(m_layer.InsertInstance(Placement(*m_sheet, 1, 41.0f, 27.0f), 1, nullptr), kResultOK);
    const auto bytes = Record(m_layer);
    // The size is set on the class and not on one layer, so it also reaches layers in other tests
    // until it is put back to 0 by 0 below.
    CLayer::SetPreviewSize(40, 30);
    CStickerLayer eager(nullptr, &m_sources);
    CStickerLayer lazy(nullptr, &m_sources);
    for (CStickerLayer* layer : { &eager, &lazy }) {
        ASSERT_EQ(layer->SetSize(64, 48), kResultOK);
        ASSERT_EQ(ReadInto(*layer, bytes), kResultOK);
        EXPECT_EQ(layer->IsPreviewPending(), 1);
    }
    // One layer has its preview made by an explicit call, the other by the first GetImage. Both
    // read the same bytes, so their images must be equal pixel by pixel.
    ASSERT_EQ(eager.UpdateWholePreview(vCRPoint { 64.0f, 48.0f }), kResultOK);
    const auto expected = Pixels(eager.GetImage());
    const auto got = Pixels(lazy.GetImage());
    // Put back before the checks that follow, because a failing ASSERT leaves the test at once and
    // would otherwise leave the size set.
    CLayer::SetPreviewSize(0, 0);
    EXPECT_EQ(lazy.IsPreviewPending(), 0);
    ASSERT_EQ(got.size(), 40u * 30u);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(lazy.GetCellMap()->HasNoPaint(), 0) << "the stickers were rendered into the cells";
}

TEST_F(StickerLayerRecordTest, ASelectionKeepsTheInstancesWhoseRoundedCentreIsSelected)
{
    // Centres at (10.4, 10), (10.5, 10) (rounds to 11), (30, 30) and (50, 40).
    const float centres[4][2] = { { 10.4f, 10.0f }, { 10.5f, 10.0f }, { 30.0f, 30.0f }, { 50.0f, 40.0f } };
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_EQ(m_layer.InsertInstance(Placement(*m_sheet, 0, centres[i][0], centres[i][1]), i, nullptr), kResultOK);
    // The mask's bounds are the pixels whose high byte is not 0xFF; inside them a negative value (as a
    // signed 16-bit number) is not selected either.
    auto mask = [](auto selected) {
        // Builds a mask of the layer's size from a function of the position, so each case can
        // state its selection as a condition on x and y.
        auto image = std::make_unique<CImage16>(64, 48);
        CImNav16 nav(image.get());
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x)
                nav.PixelRow(y)[x] = selected(x, y);
        return image;
    };
    struct Case {
        const char* name;
        std::unique_ptr<CImage16> mask;
        // The x of each centre is different, so the list of kept values tells which instances were
        // written and in what order.
        std::vector<float> keptX;
    };
    Case cases[] = {
        { "no mask", nullptr, { 10.4f, 10.5f, 30.0f, 50.0f } },
        { "columns 0..10 and rows 0..31",
            mask([](int32_t x, int32_t y) { return static_cast<uint16_t>(x <= 10 && y < 32 ? 0x0000 : 0xFFFF); }),
            { 10.4f } },
        { "a negative value inside the bounds", mask([](int32_t x, int32_t y) {
             // The centre (30, 30) lies inside the bounds but holds 0x8000, which is -32768 as a
             // signed number, so it is left out. The first two centres read 0x1234 and stay; the
             // one at x = 50 reads 0xFFFF and is outside.
             return static_cast<uint16_t>(x == 30 && y == 30 ? 0x8000 : (x < 40 ? 0x1234 : 0xFFFF));
         }),
            { 10.4f, 10.5f } },
        { "nothing selected", mask([](int32_t, int32_t) { return static_cast<uint16_t>(0xFFFF); }), {} },
    };
    for (Case& c : cases) {
        vCMemFile stream;
        // The selection acts while writing. The layer keeps its four instances, so every case
        // starts from the same list, and the result is seen by reading the bytes into a fresh
        // layer.
        ASSERT_EQ(m_layer.WriteToStream(&stream, 0, 0, c.mask.get(), nullptr), kResultOK) << c.name;
        const std::vector<uint8_t> bytes(stream.Data(), stream.Data() + stream.GetSize());
        CStickerLayer read(nullptr, &m_sources);
        ASSERT_EQ(read.SetSize(64, 48), kResultOK);
        ASSERT_EQ(ReadInto(read, bytes), kResultOK) << c.name;
        std::vector<float> kept;
        for (int32_t i = 0; i < read.InstanceCount(); ++i)
            kept.push_back(read.InstanceAt(i)->placement.fX);
        EXPECT_EQ(kept, c.keptX) << c.name;
    }
}

TEST_F(StickerLayerTest, DeletedSheetLeavesTheCellsAndReadsNoFreedMemory)
{
    // A sheet of the test's own, so that it can be deleted while the instance still holds its
    // handle; the fixture's sheet stays alive.
    auto sheet = MakeTwoStickerSheet();
    ASSERT_EQ(m_layer.InsertInstance(Placement(*sheet, 1, 20.0f, 20.0f), 0, nullptr), kResultOK);
    const auto cells = Cells(m_layer);
    sheet.reset();
    // Re-rendering everything cannot reach the sheet: the instance keeps its image and says so.
    EXPECT_EQ(m_layer.Rotate90(1), kResultUnavailable);
    // The turn in the other direction brings the layer back to its first orientation, so its cells
    // can be compared one by one with those taken before.
    ASSERT_EQ(m_layer.Rotate90(0), kResultUnavailable);
    EXPECT_EQ(Cells(m_layer), cells);
    vCMemFile stream;
    // Saving must still succeed with a handle that no longer resolves.
    EXPECT_EQ(m_layer.WriteToStream(&stream, 0, 0, nullptr, nullptr), kResultOK);
}

} // namespace

namespace {

// Replays each kind of record in both directions. The flag is true for undo and false for redo,
// and each block starts from the state the one before it left behind.
TEST_F(StickerLayerTest, UndoRecordsReplayBothWays)
{
    SStickerPlacement a = Placement(*m_sheet, 0, 20.0f, 20.0f);
    SStickerPlacement b = Placement(*m_sheet, 1, 40.0f, 25.0f);
    ASSERT_EQ(m_layer.InsertInstance(a, 0, nullptr), kResultOK);
    ASSERT_EQ(m_layer.InsertInstance(b, 1, nullptr), kResultOK);
    const auto both = Cells(m_layer);

    // Changed: the record holds the old placement; undo swaps it in, redo swaps the edit back.
    SStickerPlacement edited = b;
    edited.fX = 10.0f;
    ASSERT_EQ(m_layer.SetInstance(edited, 1, nullptr), kResultOK);
    const auto afterEdit = Cells(m_layer);
    SStickerUndoRecord changed { 1, b };
    // The record is handed over as raw bytes and is written to as well: ApplyStickerRecord swaps
    // the stored placement with the layer's. The same bytes therefore serve the redo, and undo and
    // redo have to alternate.
    auto* bytes = reinterpret_cast<uint8_t*>(&changed);
    vCRect area {};
    ASSERT_EQ(m_layer.ApplyStickerRecord(CStickerUndoTarget::kChanged, true, bytes, &area), kResultOK);
    ASSERT_EQ(m_layer.RenderStickerArea(area), kResultOK);
    EXPECT_FLOAT_EQ(m_layer.InstanceAt(1)->placement.fX, 40.0f);
    // After the undo the layer has x = 40 and the record holds the edit's x = 10, ready for the
    // redo.
    EXPECT_FLOAT_EQ(changed.placement.fX, 10.0f);
    EXPECT_TRUE(SameCells(Cells(m_layer), both));
    ASSERT_EQ(m_layer.ApplyStickerRecord(CStickerUndoTarget::kChanged, false, bytes, &area), kResultOK);
    EXPECT_TRUE(SameCells(Cells(m_layer), afterEdit));

    // Added: undo removes the instance at the index, redo puts the recorded placement back.
    SStickerUndoRecord added { 1, edited };
    bytes = reinterpret_cast<uint8_t*>(&added);
    ASSERT_EQ(m_layer.ApplyStickerRecord(CStickerUndoTarget::kAdded, true, bytes, &area), kResultOK);
    EXPECT_EQ(m_layer.InstanceCount(), 1);
    ASSERT_EQ(m_layer.ApplyStickerRecord(CStickerUndoTarget::kAdded, false, bytes, &area), kResultOK);
    EXPECT_TRUE(SameCells(Cells(m_layer), afterEdit));

    // Reordered from 0 to 1: redo moves a over b, undo moves it back.
    SStickerPairUndoRecord reordered { 0, a, 1 };
    bytes = reinterpret_cast<uint8_t*>(&reordered);
    ASSERT_EQ(m_layer.ApplyStickerRecord(CStickerUndoTarget::kReordered, false, bytes, &area), kResultOK);
    EXPECT_FLOAT_EQ(m_layer.InstanceAt(1)->placement.fX, 20.0f);
    ASSERT_EQ(m_layer.ApplyStickerRecord(CStickerUndoTarget::kReordered, true, bytes, &area), kResultOK);
    EXPECT_FLOAT_EQ(m_layer.InstanceAt(0)->placement.fX, 20.0f);
    EXPECT_TRUE(SameCells(Cells(m_layer), Expected(m_layer)));

    // The layer has two instances, so index 9 in a record must be refused before anything is
    // swapped.
    SStickerUndoRecord outside { 9, a };
    EXPECT_EQ(
        m_layer.ApplyStickerRecord(CStickerUndoTarget::kChanged, true, reinterpret_cast<uint8_t*>(&outside), &area),
        kResultBadArgument);
}

} // namespace
