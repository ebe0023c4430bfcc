// The gallery's quick preview reader over small documents built byte by byte from the format: sizes,
// thumbnails against full-size composites, the earlier format's paper colour, and files that are cut
// short or lie about their chunk sizes.

#include <document/GalleryPreview.h>

#include <foundation/CMemBlock.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>

#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

using namespace gallery_preview;

// Copies the value as it lies in memory, so the bytes follow the host's order. The explicit length
// keeps zero bytes, which a C string constructor would stop at.
std::string U32(uint32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

std::string I64(int64_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 8);
}

// The size field counts the payload alone, so a whole chunk takes 12 bytes more than its payload.
// The cut test below relies on this when it adds up chunk ends.
std::string Chunk(uint32_t tag, const std::string& payload)
{
    return U32(tag) + I64(static_cast<int64_t>(payload.size())) + payload;
}

// Adds no terminator, so a caller that wants one appends two zero bytes itself.
std::string Utf16(std::u16string_view text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// The two header lines and the version word; line 2 names the producer.
std::string Header(const std::string& producer)
{
    // The space before the first line break belongs to the line. No chunk framing surrounds these
    // lines or the version word; the first chunk starts right behind them.
    return std::string("Corvid Atelier Project file. \r\n") + producer + "\r\n" + U32(0x30000);
}

// The painting-information block as the memory stream writes it: the name, a 16-bit terminator, the size.
std::string InfoBlock(int32_t width, int32_t height, std::u16string_view name = u"Still life")
{
    // With the default name of 10 characters the block is 20 + 2 + 8 = 30 bytes. The name has no
    // length field, so a reader has to work out where the size begins.
    return Utf16(name) + std::string(2, '\0') + U32(static_cast<uint32_t>(width)) + U32(static_cast<uint32_t>(height));
}

// A PNG of one colour (0xAARRGGBB).
std::string Png(int32_t width, int32_t height, uint32_t colour)
{
    CImage image;
    EXPECT_EQ(image.Create(width, height), kResultOK);
    {
        // The navigator lives in a scope of its own and is gone before the image is encoded.
        CImNav nav(&image);
        nav.Fill(&colour);
    }
    CMemBlock block;
    EXPECT_EQ(WriteImageToMemBlock(&block, &image, vCString(u"PNG"), nullptr), kResultOK);
    return std::string(reinterpret_cast<const char*>(block.GetData()), block.GetCount());
}

// Gives the pixel in the same 0xAARRGGBB form that Png takes. The position is not checked, so it
// must lie inside the image.
uint32_t PixelAt(CImage* image, int32_t x, int32_t y)
{
    CImNav nav(image);
    return nav.PixelRow(y)[x];
}

std::string BlockBytes(const CMemBlock& block)
{
    return std::string(reinterpret_cast<const char*>(block.GetData()), block.GetCount());
}

// Whether position lies within 40 bytes after or 16 bytes before one of the boundaries.
bool NearAny(size_t position, std::initializer_list<size_t> boundaries)
{
    // The 16 is added to the position rather than taken from the boundary, because these are
    // unsigned: with boundary 0 a subtraction would wrap to a huge number and no position would
    // match.
    for (size_t boundary : boundaries)
        if (position + 16 >= boundary && position <= boundary + 40)
            return true;
    return false;
}

// The thumbnail is red and the full-size composite green, so one pixel of a drawn preview tells
// which picture it came from.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;

// Encodes the two pictures afresh for each test and writes documents into a temporary directory.
// The image file types are registered before the first Png call, which names its format as PNG,
// and are cleared again afterwards so that no registration is left for later tests.
class DocumentPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearRegisteredFileTypes();
        EXPECT_EQ(kResultOK, RegisterImageFileTypes());
        m_thumbnail = Png(200, 133, kRed);
        m_fullSize = Png(1200, 800, kGreen);
    }
    void TearDown() override { ClearRegisteredFileTypes(); }

    // Returns the path in the string type the readers take. Tests call it in loops with one file
    // name, so each round reads the bytes just written.
    vCString Write(const std::string& name, const std::string& bytes)
    {
        EXPECT_TRUE(WriteWholeFile(m_dir.File(name), bytes));
        vCString path;
        EXPECT_EQ(kResultOK, path.SetFromUTF8(m_dir.File(name)));
        return path;
    }

    // A current-format painting of 1200 x 800 as the writer lays it out: information, thumbnail,
    // full-size composite, recording marker, then a tool chunk.
    std::string CurrentDocument(int32_t width = 1200, int32_t height = 800) const
    {
        // The width and height go into the information block alone; the pictures stay 200 x 133
        // and 1200 x 800. A test can therefore claim a painting of 32000 x 32000 without making a
        // picture of that size.
        return Header("Pinxora 2") + Chunk(kTagPaintingInfo, InfoBlock(width, height))
            + Chunk(kTagThumbnail, m_thumbnail) + Chunk(kTagFullSizeImage, m_fullSize)
            + Chunk(kTagRecordingMarker, U32(1)) + Chunk(0xFF003082, U32(4900) + std::string(20, 'x'));
    }

    TempDir m_dir;
    std::string m_thumbnail, m_fullSize;
};

TEST_F(DocumentPreviewTest, SmallRequestsUseTheThumbnailLargerOnesTheFullSizeComposite)
{
    vCString path = Write("current.ptg", CurrentDocument());
    struct Case {
        float width, height;
        bool fullSize;
        int32_t drawnWidth, drawnHeight;
        uint32_t colour;
    };
    // The drawn size keeps the picture's proportions and drops fractions. For 512 x 512 the width
    // decides: 800 * 512 / 1200 = 341.3, so 341. For 2000 x 400 the height decides: 1200 * 400 /
    // 800 = 600.
    const Case cases[] = {
        { 100.0f, 100.0f, false, 100, 66, kRed },
        { 256.9f, 500.0f, false, 200, 133, kRed }, // 256 as an integer: still the thumbnail, never enlarged
        { 512.0f, 512.0f, true, 512, 341, kGreen },
        { 2000.0f, 400.0f, true, 600, 400, kGreen },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        vCRPoint size {};
        // A value that no chunk here holds, so finding it unchanged below shows that the reader
        // left the colour alone.
        uint32_t paper = 0x12345678u;
        uint32_t marker = 0;
        CMemBlock block;
        EXPECT_EQ(ReadPaintingPreview(path, c.width, c.height, &size, &paper, &block, &marker), kResultOK);
        EXPECT_EQ(size.x, 1200.0f);
        EXPECT_EQ(size.y, 800.0f);
        EXPECT_EQ(paper, 0x12345678u) << "a current document carries no paper colour chunk";
        EXPECT_EQ(marker, 1u) << "the marker after the full-size composite is found either way";
        EXPECT_EQ(BlockBytes(block), c.fullSize ? m_fullSize : m_thumbnail);

        vCPoint drawn {};
        // The callback captures nothing and reaches the local variable through the context
        // pointer, which must stay valid until the draw call returns.
        auto remember = [](void* context, CImage*, const vCPoint& fitted) { *static_cast<vCPoint*>(context) = fitted; };
        CImage* image = DrawPaintingPreview(path, c.width, c.height, &size, &marker, remember, &drawn);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Width(), c.drawnWidth);
        EXPECT_EQ(image->Height(), c.drawnHeight);
        EXPECT_EQ(drawn.x, c.drawnWidth);
        EXPECT_EQ(drawn.y, c.drawnHeight);
        EXPECT_EQ(PixelAt(image, c.drawnWidth / 2, c.drawnHeight / 2), c.colour);
        // The drawn image belongs to the caller, who has to release it.
        PXDelete(image);
    }
}

TEST_F(DocumentPreviewTest, PaintingsLargerThanAnyPaintingReportTheirSizeAndGiveNoPreview)
{
    // The limit is 32000 for each side by itself: 32001 x 900 is refused although it has far fewer
    // pixels than 32000 x 32000, which passes.
    struct Case {
        int32_t width, height;
        int32_t result;
    };
    // Tablet paintings (2048 x 1536) and every size up to the canvas's limit are previewed.
    const Case cases[] = { { 32001, 900, kResultOutOfMemory }, { 900, 32001, kResultOutOfMemory },
        { 2048, 1536, kResultOK }, { 1536, 2048, kResultOK }, { 32000, 32000, kResultOK } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width * 10000 + c.height);
        vCString path = Write("large.ptg", CurrentDocument(c.width, c.height));
        vCRPoint size {};
        CMemBlock block;
        // The 7 is no marker any document here holds; it must survive a refused read, which shows
        // that the walk never got to the marker chunk.
        uint32_t marker = 7;
        EXPECT_EQ(ReadPaintingPreview(path, 100.0f, 100.0f, &size, nullptr, &block, &marker), c.result);
        // The size is filled in even when the read is refused, so a caller can still show it
        // beside the failure.
        EXPECT_EQ(size.x, static_cast<float>(c.width));
        EXPECT_EQ(size.y, static_cast<float>(c.height));
        EXPECT_EQ(block.GetCount() != 0, c.result == kResultOK);
        EXPECT_EQ(marker, c.result == kResultOK ? 1u : 7u);
        CImage* image = DrawPaintingPreview(path, 100.0f, 100.0f, nullptr, nullptr);
        EXPECT_EQ(image != nullptr, c.result == kResultOK);
        PXDelete(image);

        // The information-only reader has no limit, and ReadPaintingInfo reports no failure.
        vCRPoint info {};
        EXPECT_EQ(ReadPaintingInfoFromFile(path, &info), kResultOK);
        EXPECT_EQ(info.x, static_cast<float>(c.width));
        CMemBlock unlimited;
        EXPECT_EQ(ReadPaintingInfo(path, &unlimited, nullptr), kResultOK);
        // Without a requested size this reader picks the full-size composite. Over the limit it
        // still returns kResultOK and leaves the block empty, so a caller has to look at the block
        // and not at the result.
        EXPECT_EQ(BlockBytes(unlimited), c.result == kResultOK ? m_fullSize : std::string());
    }
}

TEST_F(DocumentPreviewTest, EarlierFormatsPreviewTheirLayerImageOverTheirPaperColour)
{
    // Half-transparent blue over the stored paper colour; the paper chunk comes before the picture.
    const uint32_t paper = 0xFFC08040u;
    // The alpha of 0x80 lets the paper show through, so the drawn pixel depends on both the
    // picture and the stored colour.
    const std::string picture = Png(40, 20, 0x800000FFu);
    for (const char* producer : { "Pinxora", "Huecrate" }) {
        SCOPED_TRACE(producer);
        std::string bytes = Header(producer) + Chunk(kTagPaintingInfo, InfoBlock(40, 20))
            + Chunk(kTagPaperColour, U32(paper)) + Chunk(kTagThumbnail, Png(4, 4, kRed)) // not this format's
            + Chunk(kTagLayerColourImage, picture);
        vCString path = Write("earlier.ptg", bytes);
        uint32_t colour = kDefaultPaperColour;
        CMemBlock block;
        EXPECT_EQ(ReadPaintingPreview(path, 1000.0f, 1000.0f, nullptr, &colour, &block, nullptr), kResultOK);
        EXPECT_EQ(colour, paper);
        EXPECT_EQ(BlockBytes(block), picture);

        CImage* image = DrawPaintingPreview(path, 100.0f, 100.0f, nullptr, nullptr);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Width(), 40);
        // Source-over: alpha 128 of blue over opaque (C0, 80, 40): c = (cs * 128 + cp * 127) / 255.
        const uint32_t expected = 0xFF000000u | ((0xC0u * 127 + 127) / 255) << 16 | ((0x80u * 127 + 127) / 255) << 8
            | ((0xFFu * 128 + 0x40u * 127 + 127) / 255);
        // The added 127 rounds to the nearest value. Red is (192 * 127 + 127) / 255 = 96, green 64
        // and blue (255 * 128 + 64 * 127 + 127) / 255 = 160, which makes 0xFF6040A0.
        EXPECT_EQ(PixelAt(image, 5, 5), expected);
        PXDelete(image);
    }
}

TEST_F(DocumentPreviewTest, OtherFilesGiveNoPreviewAndNoFailure)
{
    // These chunks are well formed, so in the cases that use them the header alone is what keeps
    // the preview away.
    const std::string body = Chunk(kTagPaintingInfo, InfoBlock(300, 200)) + Chunk(kTagThumbnail, m_thumbnail);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        { "another producer", Header("Corvid 9") + body },
        { "a longer line 2 of the earlier kind", Header("Pinxora 3") + body }, // read as "Pinxora": misaligned
        { "a wrong first line", "Corvid Atelier Project file! \r\nPinxora 2\r\n" + U32(0x30000) + body },
        { "too short for a producer", "Corvid Atelier Project file. \r\nPinx" },
        { "empty", "" },
        { "a PNG", m_thumbnail },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vCString path = Write("other.ptg", c.bytes);
        // The size starts at -1, which no painting has, to show that the readers leave it
        // untouched for such files. Their result is kResultOK, so the untouched values are the
        // sign that nothing was found.
        vCRPoint size { -1.0f, -1.0f };
        CMemBlock block;
        EXPECT_EQ(ReadPaintingPreview(path, 100.0f, 100.0f, &size, nullptr, &block, nullptr), kResultOK);
        EXPECT_EQ(block.GetCount(), 0u);
        EXPECT_EQ(ReadPaintingInfoFromFile(path, &size), kResultOK);
        EXPECT_EQ(size.x, -1.0f);
        EXPECT_EQ(DrawPaintingPreview(path, 100.0f, 100.0f, nullptr, nullptr), nullptr);
    }
    vCRPoint size { -1.0f, -1.0f };
    // A file that is not there counts as one without a preview, not as a failure.
    EXPECT_EQ(
        ReadPaintingPreview(vCString(u"/no/such/painting.ptg"), 1, 1, &size, nullptr, nullptr, nullptr), kResultOK);
    EXPECT_EQ(ReadPaintingPreview(vCString(), 1, 1, &size, nullptr, nullptr, nullptr), kResultOK);
    EXPECT_EQ(size.x, -1.0f);
}

TEST_F(DocumentPreviewTest, TheInformationBlockTakesBothNameFormsAndRefusesNamesRunningIntoTheSize)
{
    struct Case {
        const char* name;
        std::string block;
        float width; // -1: refused
    };
    // A terminator puts the size right behind it, even with fields following. Without one the size
    // is the last 8 bytes, and what precedes it must be whole 16-bit units. In the second case the
    // upper half of 641 is itself a zero unit, which must not be taken for the end of the name.
    const Case cases[] = {
        { "terminated name", InfoBlock(640, 480), 640.0f },
        { "name without terminator", Utf16(u"Sea") + U32(641) + U32(480), 641.0f },
        { "no name", U32(642) + U32(480), 642.0f },
        { "terminated, fields after it", Utf16(u"Sea") + std::string(2, '\0') + U32(643) + U32(480) + "ab", 643.0f },
        { "odd bytes and no terminator", "S" + U32(644) + U32(480), -1.0f },
        { "too short for the size", std::string(6, 'x'), -1.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document ends after its information chunk, so the size has to be readable without
        // any picture.
        vCString path = Write("info.ptg", Header("Pinxora 2") + Chunk(kTagPaintingInfo, c.block));
        vCRPoint size { -1.0f, -1.0f };
        EXPECT_EQ(ReadPaintingInfoFromFile(path, &size), kResultOK);
        EXPECT_EQ(size.x, c.width);
        if (c.width > 0) {
            EXPECT_EQ(size.y, 480.0f);
        }
    }
}

TEST_F(DocumentPreviewTest, ChunkSizesAreCheckedAgainstTheFileAndCutFilesNeverReadPastTheEnd)
{
    // A zero or oversized size ends the walk before the thumbnail.
    for (int64_t badSize : { int64_t { 0 }, int64_t { -12 }, int64_t { 1 } << 40, int64_t { 60 } }) {
        SCOPED_TRACE(badSize);
        std::string bytes = Header("Pinxora 2") + U32(0xFF003082) + I64(badSize) + std::string(40, 'x')
            + Chunk(kTagThumbnail, m_thumbnail);
        vCString path = Write("bad.ptg", bytes);
        CMemBlock block;
        EXPECT_EQ(ReadPaintingPreview(path, 100.0f, 100.0f, nullptr, nullptr, &block, nullptr), kResultOK);
        EXPECT_EQ(block.GetCount(), 0u);
    }

    // Every cut of a whole document: the preview is either the whole thumbnail or nothing, and a cut
    // inside the full-size composite that a large request wants gives nothing at all (a file that ends
    // with the thumbnail gives the thumbnail).
    const std::string whole = CurrentDocument(300, 200);
    // Both ends are offsets from the start of the file, found by adding up the parts in the order
    // CurrentDocument writes them.
    const size_t thumbnailEnd = Header("Pinxora 2").size() + Chunk(kTagPaintingInfo, InfoBlock(300, 200)).size()
        + Chunk(kTagThumbnail, m_thumbnail).size();
    const size_t fullSizeEnd = thumbnailEnd + Chunk(kTagFullSizeImage, m_fullSize).size();
    // Each cut writes a file and reads it twice, so the loop moves 29 bytes at a time and goes
    // byte by byte close to the chunk ends, where the expected answer changes.
    for (size_t cut = 0; cut <= whole.size(); cut += NearAny(cut, { 0, thumbnailEnd, fullSizeEnd }) ? 1 : 29) {
        vCString path = Write("cut.ptg", whole.substr(0, cut));
        CMemBlock small, large;
        ASSERT_EQ(ReadPaintingPreview(path, 100.0f, 100.0f, nullptr, nullptr, &small, nullptr), kResultOK);
        ASSERT_EQ(ReadPaintingPreview(path, 900.0f, 900.0f, nullptr, nullptr, &large, nullptr), kResultOK);
        // The small request needs nothing behind the thumbnail, so damage further on does not
        // matter to it.
        ASSERT_EQ(BlockBytes(small), cut >= thumbnailEnd ? m_thumbnail : std::string()) << cut;
        // The large request falls back to the thumbnail when the file ends exactly there. One more
        // byte begins a chunk that is incomplete, and the answer is then an empty block until the
        // composite is whole.
        ASSERT_EQ(
            BlockBytes(large), cut >= fullSizeEnd ? m_fullSize : (cut == thumbnailEnd ? m_thumbnail : std::string()))
            << cut;
    }
}

} // namespace
