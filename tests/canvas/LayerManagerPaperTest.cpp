/*
 * Checks how the layer manager keeps, stores and changes the paper under a painting: colour,
 * shine, scale, the canvas grain and the separate coloured paper with a grain of its own. Values
 * go in through records, settings items, blocks or messages, and come back through getters, query
 * messages or the bytes of a written block. The tests share the fixture's stack and its notice and
 * undo logs, so a log is cleared before a step whose entries are counted afresh. Cases that need a
 * canvas size or a compositor build a CanvasStack, which reports into the same logs. Blocks are
 * assembled or cut by hand where a damaged, partial or exact layout matters.
 */
#include <canvas/CLayerManager.h>
#include <foundation/ResultCode.h>

#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CColouredPaperInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CPX3Renderer.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <resources/ResourceIds.h>
#include <tests/canvas/LayerManagerTestSupport.h>
#include <tests/support/CompositorBackbone.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using lmtest::Notice;
using lmtest::Utf8;

namespace {

// Square root of 0.5, the slider position expected where the scale factor f becomes 2. The
// expected values in these tests fit f(s) = 4 * s * s with a floor of 0.5, and 4 * 0.5 = 2.
constexpr float kRootHalf = 0.70710678f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Little-endian bytes as the block format lays them out, written by hand.
class Bytes {
public:
    // Appends the low byte first whatever the byte order of the host, and returns the object so
    // that calls chain: 0xFF003E02 becomes 02 3E 00 FF.
    Bytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& U64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Copies the bit pattern with memcpy, since reading a float through an integer pointer is
    // undefined, then takes the integer path so that the byte order matches.
    Bytes& F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    // An item is a 4-byte tag, an 8-byte payload length and the payload, here 12 + 4 = 16 bytes.
    // The value's type picks the overload, so an integer needs its u suffix: a plain int converts
    // equally well to both and would not compile.
    Bytes& Item(uint32_t tag, float f) { return U32(tag).U64(4).F32(f); }
    Bytes& Item(uint32_t tag, uint32_t v) { return U32(tag).U64(4).U32(v); }
    std::vector<uint8_t> data;
};

// Rewinds first because writing leaves the position behind the last byte. An empty file skips the
// read, as an empty vector may have no data pointer to offer.
std::vector<uint8_t> StreamBytes(vCMemFile& file)
{
    std::vector<uint8_t> out(static_cast<size_t>(file.GetSize()));
    EXPECT_EQ(kResultOK, file.Rewind());
    if (!out.empty()) {
        EXPECT_EQ(kResultOK, file.ReadBytes(out.data(), static_cast<int32_t>(out.size())));
    }
    return out;
}

// Returns the stream rewound, so a reader starts at byte 0 and Tell() afterwards gives the number
// of bytes it consumed.
std::unique_ptr<vCMemFile> StreamOf(const std::vector<uint8_t>& bytes)
{
    auto file = std::make_unique<vCMemFile>();
    if (!bytes.empty()) {
        EXPECT_EQ(kResultOK, file->WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())));
    }
    EXPECT_EQ(kResultOK, file->Rewind());
    return file;
}

// A grain whose every pixel differs, so that a round trip shows in the pixels.
std::unique_ptr<CImage8> Grain8(int32_t w, int32_t h)
{
    auto image = std::make_unique<CImage8>(w, h);
    void* pixels = nullptr;
    // Rows are addressed through RowBytes(), which may be larger than the width. In the 6 x 5
    // grain the largest value is 5 * 13 + 4 * 7 = 93; in larger grains the cast wraps at 256.
    if (image->LockPixels(&pixels) == 0 && pixels) {
        auto* p = static_cast<uint8_t*>(pixels);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                p[y * image->RowBytes() + x] = static_cast<uint8_t>(x * 13 + y * 7);
        EXPECT_EQ(kResultOK, image->UnlockPixels());
    }
    return image;
}

std::unique_ptr<CImage> Grain32(int32_t w, int32_t h)
{
    auto image = std::make_unique<CImage>(w, h);
    void* pixels = nullptr;
    // The varying part must stay below bit 24 to leave the opaque alpha alone. For 100 x 30, the
    // largest grain made here, it reaches 99 * 977 + 29 * 31 = 97622.
    if (image->LockPixels(&pixels) == 0 && pixels) {
        auto* p = static_cast<uint8_t*>(pixels);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(p + y * image->RowBytes())[x]
                    = 0xFF000000u | static_cast<uint32_t>(x * 977 + y * 31);
        EXPECT_EQ(kResultOK, image->UnlockPixels());
    }
    return image;
}

// Holds the grains that the records point at. The records carry raw pointers, so a grain has to
// live at least until the call that takes the record returns.
class LayerManagerPaperTest : public lmtest::StackFixture {
protected:
    // Grain images are stored as PNG.
    void SetUp() override
    {
        lmtest::StackFixture::SetUp();
        // Emptied before registering, so the test starts with the image types alone, whatever was
        // registered earlier. TearDown empties the list again before the base fixture goes.
        ClearRegisteredFileTypes();
        EXPECT_EQ(kResultOK, RegisterImageFileTypes());
    }
    void TearDown() override
    {
        ClearRegisteredFileTypes();
        lmtest::StackFixture::TearDown();
    }

    // Gives the stack a full set of paper values, both grains and an offset.
    void FillPaper()
    {
        m_grain = Grain8(6, 5);
        m_colourGrain = Grain32(7, 3);
        CColouredPaperInfo paper;
        paper.pGrain = m_colourGrain.get();
        paper.fScale = 0.3f;
        paper.ptOffset = vCRPoint { 1.5f, -2.0f };
        paper.fStrength = 0.6f;
        CCanvasPresetInfo record = lmtest::FullPaperRecord(u"Cold press");
        record.pGrain = m_grain.get();
        record.pPaperInfo = &paper;
        // The record points at the local paper, so that pointer is good only during this call. The
        // canvas grain offset is not set here and follows separately through SetOffset.
        stack.AccessCanvasPaper(&record, true);
        SetOffset(stack, vCRPoint { 3.5f, -2.0f });
    }

    // Sets the offset the way a block does, by feeding the payload of one offset item: two floats,
    // 8 bytes, without tag and length. The function returns void because ASSERT_EQ needs that; a
    // failed assertion leaves this helper, not the calling test.
    static void SetOffset(CLayerManager& target, const vCRPoint& offset)
    {
        vCMemFile item;
        EXPECT_EQ(kResultOK, item.WriteRPoint(&offset));
        EXPECT_EQ(kResultOK, item.Rewind());
        ASSERT_EQ(target.ReadCanvasSettingsItem(&item, CLayerManager::kItemOffset, 8), kResultOK);
    }

    // Returns the complete settings block of the given stack, its 12-byte header included.
    // withImages decides whether the canvas grain goes along; the coloured paper's grain is
    // written either way.
    std::vector<uint8_t> Written(CLayerManager& from, bool withImages)
    {
        vCMemFile file;
        EXPECT_EQ(from.WriteCanvasSettings(&file, withImages), kResultOK);
        return StreamBytes(file);
    }

    std::unique_ptr<CImage8> m_grain;
    std::unique_ptr<CImage> m_colourGrain;
};

TEST_F(LayerManagerPaperTest, TheBlockIsLaidOutItemByItem)
{
    Build("p");
    CCanvasPresetInfo record = lmtest::FullPaperRecord(u"Ab");
    stack.AccessCanvasPaper(&record, true);
    SetOffset(stack, vCRPoint { 3.5f, -2.0f });

    // Items must follow in exactly this order. The seven scalar items take 7 * 16 = 112 bytes, the
    // offset 12 + 8 = 20 and the name 12 + 10 = 22, so the block's payload is 154 bytes. Opacity
    // is stored as a fraction: 51 of 255 is 0.2.
    Bytes items;
    items.Item(0xFF003E02u, 0xFF112233u)
        .Item(0xFF003E03u, 0.25f)
        .Item(0xFF003E04u, 0.5f)
        .Item(0xFF003E05u, 51.0f / 255.0f)
        .Item(0xFF003E06u, -0.5f)
        .Item(0xFF003E07u, 0.125f)
        .Item(0xFF003E08u, 1u)
        .U32(0xFF003E0Au)
        .U64(8)
        .F32(3.5f)
        .F32(-2.0f);
    // The name as a memory stream writes a string: its units, CR LF and a terminator.
    items.U32(0xFF003E0Bu).U64(10).data.insert(items.data.end(), { 'A', 0, 'b', 0, '\r', 0, '\n', 0, 0, 0 });
    // The block has the same header shape as an item, and its length counts the items without the
    // 12 header bytes.
    Bytes block;
    block.U32(0xFF003E00u).U64(items.data.size());
    block.data.insert(block.data.end(), items.data.begin(), items.data.end());

    EXPECT_EQ(Written(stack, true), block.data) << "no grain: no image items";
}

TEST_F(LayerManagerPaperTest, TheBlockRoundTripsByteForByte)
{
    Build("p");
    FillPaper();
    for (bool withImages : { true, false }) {
        SCOPED_TRACE(withImages);
        std::vector<uint8_t> first = Written(stack, withImages);
        // A bare manager without canvas or layers, so the values checked below can only be its
        // defaults or come from the block.
        CLayerManager reader;
        reader.SetNoticeHost(&notices);
        auto in = StreamOf(first);
        ASSERT_EQ(reader.ReadCanvasSettings(in.get()), kResultOK);
        // The reader must stop exactly behind the block, since more data may follow it in a
        // stream.
        EXPECT_EQ(in->Tell(), static_cast<int64_t>(first.size()));

        EXPECT_EQ(reader.GetPaperColour(), 0xFF112233u);
        EXPECT_FLOAT_EQ(reader.GetPaperShine(), 0.25f);
        EXPECT_FLOAT_EQ(reader.GetPaperReflect(), 0.5f);
        EXPECT_FLOAT_EQ(reader.GetPaperOpacity(), 0.2f);
        EXPECT_FLOAT_EQ(reader.GetPaperDepth(), -0.5f);
        EXPECT_FLOAT_EQ(reader.GetPaperScale(), 0.125f);
        EXPECT_EQ(reader.GetPaperFlag(), 1);
        EXPECT_EQ(Utf8(reader.GetPaperName()), "Cold press");
        EXPECT_EQ(reader.GetGrainOffset(), (vCRPoint { 3.5f, -2.0f }));
        EXPECT_EQ(reader.GetGrainOffsetRead(), 1);
        const CColouredPaperInfo& paper = reader.GetPaperInfo();
        EXPECT_FLOAT_EQ(paper.fScale, 0.3f);
        EXPECT_EQ(paper.ptOffset, (vCRPoint { 1.5f, -2.0f }));
        EXPECT_FLOAT_EQ(paper.fStrength, 0.6f);
        // The coloured paper keeps its grain even without images; the canvas grain does not.
        ASSERT_NE(paper.pGrain, nullptr);
        EXPECT_EQ(paper.pGrain->Width(), 7);
        EXPECT_EQ(reader.GetPaperGrain() != nullptr, withImages);

        // Writing the loaded values again must give the same bytes. This also covers what the
        // getters above do not look at, such as the pixels inside the stored grains.
        EXPECT_EQ(Written(reader, withImages), first);
    }
}

TEST_F(LayerManagerPaperTest, LoadScaleAdjustsScalesAndOffsetsOnce)
{
    Build("p");
    CColouredPaperInfo paper;
    paper.fScale = 0.5f;
    paper.ptOffset = vCRPoint { 2.0f, 3.0f };
    paper.pGrain = nullptr;
    stack.AccessPaperSettings(&paper, true, true);
    SetOffset(stack, vCRPoint { 10.0f, -4.0f });
    // The coloured paper chunk is only written with a grain.
    m_colourGrain = Grain32(4, 4);
    paper.pGrain = m_colourGrain.get();
    stack.AccessPaperSettings(&paper, true, true);
    // The block is written without images, yet the coloured paper's scale and offset still travel
    // in it because that paper now has a grain.
    std::vector<uint8_t> bytes = Written(stack, false);

    struct Case {
        float loadScale, scale, paperScale;
        vCRPoint offset, paperOffset;
    };
    // Offsets are multiplied by the load scale, while a scale is turned into its factor f,
    // multiplied and turned back into a slider position. At 0.25 the offset (10, -4) becomes (2.5,
    // -1), and f(0.5) = 1 becomes 0.25, which is raised to 0.5 and so gives slider 0.
    const Case cases[] = {
        { 1.0f, 0.5f, 0.5f, { 10.0f, -4.0f }, { 2.0f, 3.0f } },
        // f(0.5) = 1, twice that is 2: sqrt(0.5).
        { 2.0f, kRootHalf, kRootHalf, { 20.0f, -8.0f }, { 4.0f, 6.0f } },
        // Half the size: f never drops below 0.5, which is slider position 0.
        { 0.25f, 0.0f, 0.0f, { 2.5f, -1.0f }, { 0.5f, 0.75f } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loadScale);
        CLayerManager reader;
        // Has to be set before the read, because the values are adjusted while they are loaded.
        reader.SetReaderState(true, c.loadScale);
        auto in = StreamOf(bytes);
        ASSERT_EQ(reader.ReadCanvasSettings(in.get()), kResultOK);
        // Scales pass through a square root and are compared with a tolerance. The offsets can be
        // compared exactly, as the load scales are powers of two.
        EXPECT_NEAR(reader.GetPaperScale(), c.scale, 1e-6);
        EXPECT_NEAR(reader.GetPaperInfo().fScale, c.paperScale, 1e-6);
        EXPECT_EQ(reader.GetGrainOffset(), c.offset);
        EXPECT_EQ(reader.GetPaperInfo().ptOffset, c.paperOffset);
    }
}

TEST_F(LayerManagerPaperTest, DamagedBlocksGive16AndLeaveTheStreamAtTheBlockEnd)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t result;
        int64_t endsAt; // -1: not checked
    };
    // Declares 19 bytes, one less than the least a block may hold, and really supplies all 19.
    // Only the declared length can cause the refusal.
    Bytes shortBlock;
    shortBlock.U32(0xFF003E00u).U64(19).data.resize(12 + 19, 0);
    // Declares 40 bytes while a single 16-byte item follows.
    Bytes longBlock;
    longBlock.U32(0xFF003E00u).U64(40).Item(0xFF003E03u, 0.5f);
    // The block holds 32 bytes: one good item of 16, then a 12-byte item header with 4 bytes left.
    // That item claims 5, one past the block's end. The four bytes appended next keep the stream
    // long enough, so the block's end is the limit that counts, and the reader must stop at 12 +
    // 32 = 44.
    Bytes overrun;
    overrun.U32(0xFF003E00u).U64(32).Item(0xFF003E03u, 0.5f).U32(0xFF003E04u).U64(5).U32(0);
    overrun.U32(0xDEADBEEFu); // bytes after the block
    // Ends after the tag, so the 8-byte length cannot be read.
    Bytes torn;
    torn.U32(0xFF003E00u);
    const Case cases[] = {
        { "shorter than 20", shortBlock.data, 16, -1 },
        { "longer than the stream", longBlock.data, 16, -1 },
        { "an item past the block's end", overrun.data, 16, 12 + 32 },
        { "no length", torn.data, 16, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLayerManager reader;
        auto in = StreamOf(c.bytes);
        EXPECT_EQ(reader.ReadCanvasSettings(in.get()), c.result);
        // The position is checked only where the block's end lies inside the stream; the other
        // cases carry -1.
        if (c.endsAt >= 0) {
            EXPECT_EQ(in->Tell(), c.endsAt);
        }
    }
}

TEST_F(LayerManagerPaperTest, ItemsThatCannotBeReadAreSkippedAndTheRestLoads)
{
    Bytes items;
    // Six bytes that are no PNG stand in the grain item. The chained calls return items itself and
    // are evaluated before the arguments, so end() already lies behind the new header.
    items.U32(0xFF003E01u).U64(6).data.insert(items.data.end(), { 'n', 'o', 't', 'p', 'n', 'g' });
    items.U32(0xFF003E02u).U64(2).data.insert(items.data.end(), { 1, 2 }); // too short for a colour
    items.U32(0xFF003E09u).U64(4).U32(7); // neither written nor read
    // The good item comes last, so it loads only if the reader steps over each bad one by its
    // declared length.
    items.Item(0xFF003E03u, 0.75f);
    Bytes block;
    block.U32(0xFF003E00u).U64(items.data.size());
    block.data.insert(block.data.end(), items.data.begin(), items.data.end());
    CLayerManager reader;
    auto in = StreamOf(block.data);
    ASSERT_EQ(reader.ReadCanvasSettings(in.get()), kResultOK);
    EXPECT_EQ(reader.GetPaperGrain(), nullptr);
    // The colour a manager starts with; the two-byte item must leave it as it was, not half
    // overwritten.
    EXPECT_EQ(reader.GetPaperColour(), 0xFFFFFFFAu);
    EXPECT_FLOAT_EQ(reader.GetPaperShine(), 0.75f);
    EXPECT_EQ(in->Tell(), static_cast<int64_t>(block.data.size()));
}

TEST_F(LayerManagerPaperTest, PaperValuesStayInRangeOnEveryPath)
{
    Build("p");
    struct Case {
        int32_t opacity;
        float shine, reflect, scale, strength;
        float expectOpacity, expectShine, expectReflect, expectScale, expectStrength;
    };
    // The rows are above the range, below it, not a number, and inside it. NaN compares false with
    // both limits, so a clamp that tests only for too small and too large would let it through;
    // the expected result is 0. The integer opacity is limited to 0 to 255 and divided by 255, so
    // 300 gives 1 and 128 gives about 0.502.
    const Case cases[] = {
        { 300, 1.5f, 2.0f, 3.0f, 4.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
        { -5, -0.5f, -1.0f, -1.0f, -2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { 128, kNaN, kNaN, kNaN, kNaN, 128.0f / 255.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { 255, 0.4f, 0.6f, 0.8f, 0.2f, 1.0f, 0.4f, 0.6f, 0.8f, 0.2f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        CColouredPaperInfo paper;
        paper.fStrength = c.strength;
        CCanvasPresetInfo record;
        record.nOpacity = c.opacity;
        record.fShine = c.shine;
        record.fReflect = c.reflect;
        record.fScale = c.scale;
        record.pPaperInfo = &paper;

        // Setting the record, making a painting from it, reading its values from a block.
        stack.AccessCanvasPaper(&record, true);
        // Shared by the two paths that take the whole record, so both are held to the same
        // expected values.
        auto check = [&](const CLayerManager& m) {
            EXPECT_FLOAT_EQ(m.GetPaperOpacity(), c.expectOpacity);
            EXPECT_FLOAT_EQ(m.GetPaperShine(), c.expectShine);
            EXPECT_FLOAT_EQ(m.GetPaperReflect(), c.expectReflect);
            EXPECT_FLOAT_EQ(m.GetPaperScale(), c.expectScale);
            EXPECT_FLOAT_EQ(m.GetPaperInfo().fStrength, c.expectStrength);
        };
        check(stack);
        CProjectInfo project { 4, 4, &record };
        // A new manager that never saw AccessCanvasPaper: its values can only come from the record
        // that the project carries.
        CLayerManager fresh;
        fresh.SetNoticeHost(&notices);
        ASSERT_EQ(fresh.NewDocument(&project), kResultOK);
        check(fresh);

        Bytes items;
        // In a block the opacity is already a fraction, so the out-of-range inputs arrive as 300 /
        // 255, about 1.18, and -5 / 255, and have to be limited after reading.
        items.Item(0xFF003E03u, c.shine)
            .Item(0xFF003E04u, c.reflect)
            .Item(0xFF003E05u, static_cast<float>(c.opacity) / 255.0f)
            .Item(0xFF003E07u, c.scale);
        Bytes block;
        block.U32(0xFF003E00u).U64(items.data.size());
        block.data.insert(block.data.end(), items.data.begin(), items.data.end());
        auto in = StreamOf(block.data);
        ASSERT_EQ(fresh.ReadCanvasSettings(in.get()), kResultOK);
        EXPECT_FLOAT_EQ(fresh.GetPaperShine(), c.expectShine);
        EXPECT_FLOAT_EQ(fresh.GetPaperReflect(), c.expectReflect);
        EXPECT_FLOAT_EQ(fresh.GetPaperOpacity(), c.expectOpacity);
        EXPECT_FLOAT_EQ(fresh.GetPaperScale(), c.expectScale);

        // The strength through both coloured-paper messages.
        float strength = c.strength;
        // The message word carries the address of the value, which must therefore live through the
        // call. The last argument is 1 for a command and 0 for a query.
        EXPECT_EQ(stack.OnMessage(ResourceIds::kMsgPaperStrength, 0, reinterpret_cast<PXMsgWord>(&strength), 0, 1), 0);
        EXPECT_FLOAT_EQ(stack.GetPaperInfo().fStrength, c.expectStrength);
        paper.fStrength = c.strength;
        EXPECT_EQ(stack.OnMessage(ResourceIds::kMsgPaperInfo, 0, reinterpret_cast<PXMsgWord>(&paper), 0, 1), 0);
        EXPECT_FLOAT_EQ(stack.GetPaperInfo().fStrength, c.expectStrength);
    }
}

TEST_F(LayerManagerPaperTest, TheScaledGrainFollowsTheColouredPaperScale)
{
    struct Case {
        int32_t w, h;
        float scale;
        int32_t scaledW, scaledH; // 0: none
    };
    // At scale 0 the factor is 0.5, so 100 x 30 shrinks to 50 x 15. For 3 x 9 the halves 1.5 and
    // 4.5 are raised to 5, then the width is cut back to the grain's own 3. No scaled copy exists
    // at 0.01 or 0.5.
    const Case cases[] = {
        { 100, 30, 0.0f, 50, 15 }, { 100, 30, 0.01f, 0, 0 }, { 100, 30, 0.5f, 0, 0 },
        { 8, 8, 0.0f, 5, 5 }, // never smaller than 5
        { 3, 9, 0.0f, 3, 5 }, // nor larger than the grain
    };
    Build("p");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.scale));
        // This deletes the previous round's grain while the stack still has its paper set, which
        // works because the stack holds a copy, as checked at the end of the loop.
        m_colourGrain = Grain32(c.w, c.h);
        CColouredPaperInfo paper;
        paper.pGrain = m_colourGrain.get();
        paper.fScale = c.scale;
        stack.AccessPaperSettings(&paper, true, true);
        CImage* scaled = stack.GetScaledGrain();
        if (c.scaledW == 0) {
            EXPECT_EQ(scaled, nullptr);
        } else {
            ASSERT_NE(scaled, nullptr);
            EXPECT_EQ(scaled->Width(), c.scaledW);
            EXPECT_EQ(scaled->Height(), c.scaledH);
        }
        EXPECT_NE(stack.GetPaperInfo().pGrain, m_colourGrain.get()) << "the grain is copied";
    }
    // A scale message rebuilds it.
    float zero = 0.0f;
    // The last case left a 3 x 9 grain, so a scaled width of 50 can only come from this new one.
    m_colourGrain = Grain32(100, 30);
    ASSERT_EQ(
        stack.OnMessage(ResourceIds::kMsgPaperGrain, 0, reinterpret_cast<PXMsgWord>(m_colourGrain.get()), 0, 1), 0);
    ASSERT_EQ(stack.OnMessage(ResourceIds::kMsgPaperScale, 0, reinterpret_cast<PXMsgWord>(&zero), 0, 1), 0);
    ASSERT_NE(stack.GetScaledGrain(), nullptr);
    EXPECT_EQ(stack.GetScaledGrain()->Width(), 50);
}

TEST_F(LayerManagerPaperTest, ResizingMovesAndRescalesThePaper)
{
    struct Case {
        LayerResizeRecord record;
        vCRPoint offset;
        float scale, paperScale;
    };
    // The old size is 100 x 80. Cropping to 60 x 50 moves the offset by (100 - 60) / 2 + 4 = 24
    // and (80 - 50) / 2 - 6 = 9. When scaling, the 4 and -6 are ignored: half the size moves it by
    // 25 and 20, twice the size by -50 and -40. The offset itself is not multiplied. Doubling f(1)
    // = 4 gives 8 and slider sqrt(2), so this path does not limit the scale to 1.
    const Case cases[] = {
        // Crop or extend: the offset plus half the change of size.
        { { 60, 50, 0, 0, 0, 4, -6 }, { 1.0f + 24.0f, 2.0f + 9.0f }, 0.5f, 1.0f },
        // Scaled to half: f(0.5) = 1 halves to the floor 0.5 (slider 0); f(1) = 4 halves to 2.
        { { 50, 40, 0, 0, 1, 4, -6 }, { 1.0f + 25.0f, 2.0f + 20.0f }, 0.0f, kRootHalf },
        // Scaled to twice the size.
        { { 200, 160, 0, 0, 1, 0, 0 }, { 1.0f - 50.0f, 2.0f - 40.0f }, kRootHalf, std::sqrt(2.0f) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.record.newWidth) + (c.record.scaled ? " scaled" : " cropped"));
        // Group markers and paint layers, whose cells resize with them.
        Build("eopp");
        // Offset and coloured paper are set anew in each round, because the resize before has
        // moved them.
        SetOffset(stack, vCRPoint { 1.0f, 2.0f });
        CColouredPaperInfo paper;
        paper.fScale = 1.0f;
        paper.ptOffset = vCRPoint { 1.0f, 2.0f };
        stack.AccessPaperSettings(&paper, true, false);
        // The old size comes from the caller, and the expected shifts are worked out from it, not
        // from the size the layers have.
        vCPoint old { 100, 80 };
        ASSERT_EQ(stack.ResizeLayers(&c.record, &old), kResultOK);
        EXPECT_EQ(stack.GetGrainOffset(), c.offset);
        EXPECT_EQ(stack.GetPaperInfo().ptOffset, c.offset);
        EXPECT_NEAR(stack.GetPaperScale(), c.scale, 1e-6);
        EXPECT_NEAR(stack.GetPaperInfo().fScale, c.paperScale, 1e-6);
        for (CLayerBase* layer : stack.GetLayers())
            EXPECT_EQ(layer->GetSize(), (vCPoint { c.record.newWidth, c.record.newHeight }));
    }
    EXPECT_EQ(stack.ResizeLayers(nullptr, nullptr), kResultBadArgument);

    // A quarter turn turns every layer and leaves the paper where it was.
    Build("eo");
    // Width and height differ so that the turn shows as a swap from 10 x 20 to 20 x 10.
    for (CLayerBase* layer : stack.GetLayers())
        ASSERT_EQ(layer->SetSize(10, 20), 0);
    const vCRPoint offset = stack.GetGrainOffset();
    ASSERT_EQ(stack.RotateLayers90(1), kResultOK);
    for (CLayerBase* layer : stack.GetLayers())
        EXPECT_EQ(layer->GetSize(), (vCPoint { 20, 10 }));
    EXPECT_EQ(stack.GetGrainOffset(), offset);
}

// Records what the stack writes into a script.
class ScriptLog : public CLayerScriptRecorder {
public:
    int32_t IsRecording() override { return recording; }
    // Logs the index and the grain flag only. Index -1 stands for the canvas paper, so its entry
    // reads "paper -1 1", while a change to layer 1 reads "paper 1 0".
    int32_t RecordPaperChange(int32_t index, const CCanvasPresetInfo*, int32_t grainChanged) override
    {
        calls.push_back("paper " + std::to_string(index) + " " + std::to_string(grainChanged));
        return 0;
    }
    int32_t recording { 1 };
    std::vector<std::string> calls;
};

// The stack of a canvas of w x h with a compositor, its notices and recorders those of the fixture.
class CanvasStack {
public:
    // The compositor goes into the backbone before the canvas receives it as host, and the hosts
    // are set before Init. Both logs are borrowed and have to outlive this object.
    CanvasStack(int32_t w, int32_t h, lmtest::NoticeLog* notices, lmtest::UndoLog* undo)
    {
        backbone.compositor = &compositor;
        canvas.SetHosts({ .compositor = &backbone });
        EXPECT_EQ(canvas.Init(), kResultOK);
        EXPECT_EQ(canvas.SetCanvasSize(w, h), kResultOK);
        stack().SetNoticeHost(notices);
        stack().SetUndoRecorder(undo);
    }
    CLayerManager& stack() { return *canvas.GetLayerManager(); }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // canvas goes while the backbone and compositor it points at still exist.
    CPX3Renderer compositor;
    CompositorBackbone backbone;
    CCanvas canvas;
};

TEST_F(LayerManagerPaperTest, PaperSettingsMessageForTheCanvas)
{
    CanvasStack host(8, 8, &notices, &undo);
    // Hides the fixture's stack of the same name; everything below acts on the canvas's own
    // manager.
    CLayerManager& stack = host.stack();
    CProjectInfo project { 8, 8, nullptr };
    ASSERT_EQ(stack.NewDocument(&project), kResultOK);
    m_grain = Grain8(4, 4);
    stack.SetPaperGrain(m_grain.get());
    ScriptLog script;
    stack.SetScriptRecorder(&script);
    // Starts with lighting off, so that the query has a 0 to report and the command below visibly
    // switches it to 1.
    host.compositor.SetLighting(0);
    notices.notices.clear();

    // Query: the canvas form (-1 in both words) copies the paper out, with the lighting switch.
    CCanvasPresetInfo out;
    // The index is passed as 0xFFFFFFFF here and as -1 in the command. Where a message word has 64
    // bits these are different values, and both must mean the canvas.
    ASSERT_EQ(stack.OnMessage(ResourceIds::kMsgPaperSettings, reinterpret_cast<PXMsgWord>(&out), 0xFFFFFFFF, -1, 0), 0);
    EXPECT_EQ(out.nColour, 0xFFFFFFFAu);
    EXPECT_EQ(out.nOpacity, 255);
    EXPECT_FLOAT_EQ(out.fShine, 0.3f);
    // The query hands out the stack's own grain pointer, not a copy, so the receiver must not
    // delete it.
    EXPECT_EQ(out.pGrain, stack.GetPaperGrain());
    EXPECT_EQ(out.nCompositorFlag, 0);
    EXPECT_TRUE(script.calls.empty());
    EXPECT_TRUE(notices.notices.empty());

    // Command: recorded into the script, applied, then the two notices.
    CCanvasPresetInfo in;
    in.fShine = 0.9f;
    in.nCompositorFlag = 1;
    ASSERT_EQ(stack.OnMessage(ResourceIds::kMsgPaperSettings, reinterpret_cast<PXMsgWord>(&in), -1, -1, 1), 0);
    EXPECT_FLOAT_EQ(stack.GetPaperShine(), 0.9f);
    EXPECT_NE(stack.GetPaperGrain(), nullptr) << "a record without grain keeps the grain";
    EXPECT_EQ(host.compositor.GetLighting(), 1);
    EXPECT_EQ(script.calls, (std::vector<std::string> { "paper -1 1" }));
    EXPECT_EQ(notices.notices,
        (std::vector<Notice> { { LayerNoticeRoute::Backbone, ResourceIds::kMsgLayerStackChanged, 0, 0, 1 },
            { LayerNoticeRoute::Backbone, ResourceIds::kMsgPaintingChanged, 0, 0, 1 } }));
    // Changing the canvas paper through this message leaves no undo step, unlike the same message
    // sent for a layer.
    EXPECT_TRUE(undo.calls.empty());

    // A preview canvas writes nothing into the script.
    host.canvas.SetProxyFlag(1);
    script.calls.clear();
    ASSERT_EQ(stack.OnMessage(ResourceIds::kMsgPaperSettings, reinterpret_cast<PXMsgWord>(&in), -1, -1, 1), 0);
    EXPECT_TRUE(script.calls.empty());
}

TEST_F(LayerManagerPaperTest, TheCanvasSizesNewLayersAndCentresAGrainWithoutOffset)
{
    CanvasStack host(800, 600, &notices, &undo);
    CLayerManager& stack = host.stack();
    ASSERT_EQ(stack.CreateLayer(0, kLayerTypePaint), kResultOK);
    ASSERT_EQ(stack.CreateLayer(1, kLayerTypeGroupEnd), kResultOK);
    for (CLayerBase* layer : stack.GetLayers())
        EXPECT_EQ(layer->GetSize(), (vCPoint { 800, 600 }));

    // A 512 x 512 grain read without an offset item: (512 - 800) / 2 = -144 and (512 - 600) / 2 = -44,
    // wrapped into the grain.
    m_grain = Grain8(512, 512);
    stack.SetPaperGrain(m_grain.get());
    std::vector<uint8_t> withOffset = Written(stack, true);
    // The same block without its offset item (tag 0xFF003E0A and 8 bytes of payload).
    std::vector<uint8_t> withoutOffset = withOffset;
    // The offset item's header as stored, low bytes first: the tag 0xFF003E0A and the length 8.
    // Searching for all 12 bytes makes a chance match inside the grain's data unlikely.
    const uint8_t offsetTag[] = { 0x0A, 0x3E, 0x00, 0xFF, 8, 0, 0, 0, 0, 0, 0, 0 };
    auto at = std::search(withoutOffset.begin(), withoutOffset.end(), std::begin(offsetTag), std::end(offsetTag));
    ASSERT_NE(at, withoutOffset.end());
    withoutOffset.erase(at, at + 20);
    // The block's own length must shrink with the removed 20 bytes, or it would claim more than
    // the stream holds and be refused. It sits behind the 4-byte tag, in bytes 4 to 11, and does
    // not count the 12-byte header.
    uint64_t length = withoutOffset.size() - 12;
    for (int i = 0; i < 8; ++i)
        withoutOffset[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));

    // A value that differs from the expected result, so an offset merely left over from before the
    // read would show.
    SetOffset(stack, vCRPoint { 9.0f, 9.0f });
    auto in = StreamOf(withoutOffset);
    ASSERT_EQ(stack.ReadCanvasSettings(in.get()), kResultOK);
    // Wrapping adds the grain size to the negative values: -144 + 512 = 368 and -44 + 512 = 468.
    EXPECT_EQ(stack.GetGrainOffset(), (vCRPoint { 368.0f, 468.0f }));
    EXPECT_EQ(stack.GetGrainOffsetRead(), 0);
    auto again = StreamOf(withOffset);
    ASSERT_EQ(stack.ReadCanvasSettings(again.get()), kResultOK);
    EXPECT_EQ(stack.GetGrainOffset(), (vCRPoint { 0.0f, 0.0f })) << "the stored offset wins";
}

TEST_F(LayerManagerPaperTest, PaperSettingsMessageForALayer)
{
    Build("pp");
    ScriptLog script;
    stack.SetScriptRecorder(&script);
    auto* layer = static_cast<CLayer*>(stack.GetLayers()[1]);

    CCanvasPresetInfo in;
    in.fScale = 0.25f;
    in.fDepth = 0.75f;
    // For a layer the first index word is its position and the second is 0, where the canvas form
    // has -1.
    ASSERT_EQ(stack.OnMessage(ResourceIds::kMsgPaperSettings, reinterpret_cast<PXMsgWord>(&in), 1, 0, 1), 0);
    EXPECT_FLOAT_EQ(layer->GetPaperScale(), 0.25f);
    EXPECT_FLOAT_EQ(layer->GetPaperDepth(), 0.75f);
    EXPECT_EQ(undo.calls, (std::vector<std::string> { "snapshot 1" }));
    EXPECT_EQ(script.calls, (std::vector<std::string> { "paper 1 0" }));
    EXPECT_EQ(notices.Ids(), (std::vector<uint32_t> { ResourceIds::kMsgPaintingChanged }));

    CCanvasPresetInfo out;
    ASSERT_EQ(stack.OnMessage(ResourceIds::kMsgPaperSettings, reinterpret_cast<PXMsgWord>(&out), 1, 0, 0), 0);
    EXPECT_FLOAT_EQ(out.fScale, 0.25f);
    EXPECT_FLOAT_EQ(out.fDepth, 0.75f);

    // A locked layer refuses before anything is recorded.
    layer->SetPaintLocked(1);
    undo.calls.clear();
    script.calls.clear();
    notices.notices.clear();
    in.fScale = 0.9f;
    // The refusal still answers kResultOK here, so it shows only in the unchanged scale, the empty
    // logs and the lock notice.
    EXPECT_EQ(kResultOK, stack.OnMessage(ResourceIds::kMsgPaperSettings, reinterpret_cast<PXMsgWord>(&in), 1, 0, 1));
    EXPECT_FLOAT_EQ(layer->GetPaperScale(), 0.25f);
    EXPECT_TRUE(script.calls.empty());
    EXPECT_TRUE(undo.calls.empty());
    EXPECT_EQ(notices.Ids(), (std::vector<uint32_t> { ResourceIds::kMsgLayerLockedNotice }));

    // Indices outside the stack.
    for (PXMsgWord index : { PXMsgWord { 2 }, PXMsgWord { -2 } })
        EXPECT_EQ(stack.OnMessage(
                      ResourceIds::kMsgPaperSettings, reinterpret_cast<PXMsgWord>(&out), index, index < 0 ? -1 : 0, 0),
            6);
}

TEST_F(LayerManagerPaperTest, ColouredPaperMessagesRecordTheOldPaperFirst)
{
    Build("p");
    m_colourGrain = Grain32(10, 10);
    struct Case {
        uint32_t id;
        const char* undoCall;
    };
    float scale = 0.75f;
    vCRPoint offset { 5.0f, 6.0f };
    float strength = 0.5f;
    CColouredPaperInfo whole;
    whole.fScale = 0.25f;
    // The order matters, since each message starts from the paper the previous one left. The last
    // record has no grain and so also clears the one set by the first.
    const std::pair<uint32_t, PXMsgWord> messages[] = {
        { ResourceIds::kMsgPaperGrain, reinterpret_cast<PXMsgWord>(m_colourGrain.get()) },
        { ResourceIds::kMsgPaperScale, reinterpret_cast<PXMsgWord>(&scale) },
        { ResourceIds::kMsgPaperOffset, reinterpret_cast<PXMsgWord>(&offset) },
        { ResourceIds::kMsgPaperStrength, reinterpret_cast<PXMsgWord>(&strength) },
        { ResourceIds::kMsgPaperInfo, reinterpret_cast<PXMsgWord>(&whole) },
    };
    for (const auto& [id, data] : messages) {
        notices.notices.clear();
        ASSERT_EQ(stack.OnMessage(id, 0, data, 0, 1), 0) << std::hex << id;
        EXPECT_EQ(notices.notices,
            (std::vector<Notice> { { LayerNoticeRoute::Backbone, ResourceIds::kMsgLayerStackChanged, 0, 0, 1 } }));
    }
    // The number is 1 for the two messages that can replace the grain, the grain itself and the
    // whole record, and 0 for those that change a single value.
    EXPECT_EQ(undo.calls, (std::vector<std::string> { "paper 1", "paper 0", "paper 0", "paper 0", "paper 1" }));
    // Each step saw the paper as it was before its own change.
    ASSERT_EQ(undo.paperBefore.size(), 5u);
    EXPECT_EQ(undo.paperBefore[0].pGrain, nullptr);
    EXPECT_FLOAT_EQ(undo.paperBefore[1].fScale, 0.5f);
    EXPECT_EQ(undo.paperBefore[2].ptOffset, (vCRPoint { 0.0f, 0.0f }));
    EXPECT_FLOAT_EQ(undo.paperBefore[3].fStrength, 1.0f);
    // This is the 0.75 set by the second message, while the entries before it still show starting
    // values.
    EXPECT_FLOAT_EQ(undo.paperBefore[4].fScale, 0.75f);
    EXPECT_FLOAT_EQ(stack.GetPaperInfo().fScale, 0.25f);
    EXPECT_EQ(stack.GetPaperInfo().pGrain, nullptr) << "the whole record replaces the grain";

    // Queries write the values; applying a record without an undo step.
    float readScale = -1.0f;
    // The variable starts at -1, outside the slider range, so a query that writes nothing would be
    // noticed.
    ASSERT_EQ(stack.OnMessage(ResourceIds::kMsgPaperScale, 0, reinterpret_cast<PXMsgWord>(&readScale), 0, 0), 0);
    EXPECT_FLOAT_EQ(readScale, 0.25f);
    CColouredPaperInfo apply;
    apply.fScale = 0.125f;
    undo.calls.clear();
    // This message takes its record in the first word, while the other coloured-paper messages
    // here take their data in the second.
    ASSERT_EQ(stack.OnMessage(ResourceIds::kMsgPaperApply, reinterpret_cast<PXMsgWord>(&apply), 0, 0, 1), 0);
    EXPECT_FLOAT_EQ(stack.GetPaperInfo().fScale, 0.125f);
    EXPECT_TRUE(undo.calls.empty());
    // A null record does nothing.
    EXPECT_EQ(stack.OnMessage(ResourceIds::kMsgPaperScale, 0, 0, 0, 1), 0);
    EXPECT_TRUE(undo.calls.empty());
}

TEST_F(LayerManagerPaperTest, TheColouredPaperChunkReadsItsOwnRecord)
{
    m_colourGrain = Grain32(5, 4);
    CColouredPaperInfo paper;
    paper.pGrain = m_colourGrain.get();
    paper.fScale = 12.0f; // above the range a reader keeps
    paper.ptOffset = vCRPoint { -1.0f, 2.5f };
    paper.fStrength = 0.25f;
    vCMemFile file;
    ASSERT_EQ(paper.WriteChunk(&file, 1), kResultOK);
    std::vector<uint8_t> bytes = StreamBytes(file);
    ASSERT_GE(bytes.size(), 12u);
    // The top byte is widened to unsigned before the shift, because 0xFF moved up by 24 does not
    // fit a signed int.
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24, 0xFF004400u);

    // From its header (the header is stepped into) and from its payload.
    for (bool atHeader : { true, false }) {
        SCOPED_TRACE(atHeader);
        auto in = StreamOf(bytes);
        if (!atHeader) {
            ASSERT_EQ(kResultOK, in->Seek(12));
        }
        CColouredPaperInfo back;
        // The length covers what lies ahead of the stream position: the whole chunk when it starts
        // at the header, 12 bytes less when it starts at the payload.
        ASSERT_EQ(back.ReadChunk(in.get(), static_cast<int64_t>(bytes.size()) - (atHeader ? 0 : 12)), kResultOK);
        ASSERT_NE(back.pGrain, nullptr);
        EXPECT_EQ(back.pGrain->Width(), 5);
        // Writing keeps the 12 as it is; the limit of 10 takes effect on reading.
        EXPECT_FLOAT_EQ(back.fScale, 10.0f);
        EXPECT_EQ(back.ptOffset, (vCRPoint { -1.0f, 2.5f }));
        EXPECT_FLOAT_EQ(back.fStrength, 0.25f);
        EXPECT_EQ(in->Tell(), static_cast<int64_t>(bytes.size()));
        // A record does not delete its grain when it goes out of scope, since elsewhere it points
        // at grains the fixture owns. The one created by ReadChunk has to be released by hand.
        back.ReleaseGrain();
    }
    CColouredPaperInfo shortOne;
    auto in = StreamOf(bytes);
    // 19 is one byte below the smallest accepted length, and the next call asks for one byte more
    // than the stream holds; both are refused with 16.
    EXPECT_EQ(shortOne.ReadChunk(in.get(), 19), 16);
    EXPECT_EQ(shortOne.ReadChunk(in.get(), static_cast<int64_t>(bytes.size()) + 1), 16);
}

} // namespace
