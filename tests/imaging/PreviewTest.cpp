/*
 * Checks how vCPXPtgIO finds the preview picture inside a project document, and what it answers
 * when the document is cut short or inconsistent. The helpers build a document as a byte string: a
 * header, then chunks of tag, length and payload, with small PNGs as the pictures. The fixture
 * copies that string into a memory stream, lets the reader fill an image and checks that the
 * stream kept its size, after which the tests compare result codes and pixels. Image file types
 * are registered before each test and cleared after it, so no test depends on what another left
 * behind.
 */
#include <imaging/vCPXPtgIO.h>

#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/ImageCodec.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The rewind matters because writing leaves the position at the end, where a reader would find
// nothing. A failed ASSERT here leaves only this helper, not the test that called it.
void Fill(vCMemFile& stream, const std::string& bytes)
{
    ASSERT_EQ(stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())), kResultOK);
    ASSERT_EQ(stream.Rewind(), kResultOK);
}

// Returns a reference, so the tests both read and set pixels through it. Coordinates are not
// checked, so callers confirm the width first. EXPECT is used because ASSERT needs a function that
// returns void.
uint32_t& Pixel(CImage& image, int32_t x, int32_t y)
{
    void* pixels = nullptr;
    EXPECT_EQ(kResultOK, image.LockPixels(&pixels));
    // RowBytes counts bytes, so the row is stepped on a byte pointer and only then indexed as
    // 32-bit pixels.
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * image.RowBytes())[x];
}

uint8_t Grey(CImage8& image, int32_t x, int32_t y)
{
    void* pixels = nullptr;
    EXPECT_EQ(kResultOK, image.LockPixels(&pixels));
    return (static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * image.RowBytes())[x];
}

// Writes the low byte first whatever the host's byte order: 7 in 4 bytes becomes 07 00 00 00. The
// zero bytes stay in the string because each one is appended as a character.
void PutLE(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// For "Pinxora 2" this gives 29 bytes of signature, 2 of line break, 11 of producer line and 4 of
// version, so the first chunk starts at byte 46.
std::string Header(const std::string& producer)
{
    // Appended rather than joined with operator+, which GCC 12 takes for a copy out of bounds.
    std::string out = vCPXPtgIO::kSignature;
    out.append("\r\n").append(producer).append("\r\n");
    PutLE(out, 7, 4); // format version
    return out;
}

// The length field counts the payload alone, not the 12 bytes of tag and length before it.
std::string Chunk(uint32_t tag, const std::string& payload)
{
    std::string out;
    PutLE(out, tag, 4);
    PutLE(out, payload.size(), 8);
    return out + payload;
}

// Lets the length field disagree with the payload that really follows. A negative length keeps its
// two's complement bits, so -5 is stored as FB followed by seven FF bytes.
std::string ChunkWithLength(uint32_t tag, int64_t length, const std::string& payload)
{
    std::string out;
    PutLE(out, tag, 4);
    PutLE(out, static_cast<uint64_t>(length), 8);
    return out + payload;
}

// The low byte goes first, so 0xFF204080 is stored as 80 40 20 FF, with the alpha in the last
// byte.
std::string Paper(uint32_t colour)
{
    std::string out;
    PutLE(out, colour, 4);
    return Chunk(vCPXPtgIO::kTagPaperColour, out);
}

// The previews the tests embed: 2 x 1 PNGs (transparent, then opaque red; or other pixels).
std::string Png(uint32_t left, uint32_t right)
{
    CImage image(2, 1);
    Pixel(image, 0, 0) = left;
    Pixel(image, 1, 0) = right;
    vCMemFile stream;
    EXPECT_EQ(WriteImageToStream(&stream, &image, vCString(u"PNG"), nullptr), kResultOK);
    // The bytes are copied out here because the stream that owns them ends with this function. The
    // explicit size is needed since a PNG contains zero bytes.
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<size_t>(stream.GetSize()));
}

// Pixels are written as alpha, red, green, blue from the high byte down, so kHalfGreen has alpha
// 0x80.
const uint32_t kRed = 0xFFFF0000u;
const uint32_t kBlue = 0xFF0000FFu;
const uint32_t kHalfGreen = 0x8000FF00u;
// A value that none of the preview pictures contains; finding it again proves that an image was
// left alone.
const uint32_t kOther = 0xDEADBEEFu;

class PreviewTest : public ::testing::Test {
protected:
    // Clearing first gives the same starting point even if something was registered earlier in the
    // process. If registration fails, the ASSERT keeps the test body from running.
    void SetUp() override
    {
        ClearRegisteredFileTypes();
        ASSERT_EQ(kResultOK, RegisterImageFileTypes());
    }
    void TearDown() override { ClearRegisteredFileTypes(); }

    // ReadPreview on a memory stream holding bytes; the stream's size must not change (no seek past
    // the end may grow it).
    int32_t Read(const std::string& bytes, CImageBase& image)
    {
        vCMemFile stream;
        Fill(stream, bytes);
        vCPXPtgIO reader;
        const int32_t result = reader.ReadPreview(&stream, &image);
        EXPECT_EQ(stream.GetSize(), static_cast<int64_t>(bytes.size()));
        return result;
    }
};

// A positive result is the generation. With -2 the start is not accepted as a document, which
// includes a bare signature with nothing after it; with -1 the signature and line break are there
// but the producer is unknown or the header stops too early.
TEST_F(PreviewTest, HeaderGenerations)
{
    const std::string signature = vCPXPtgIO::kSignature;
    struct Case {
        const char* name;
        std::string bytes;
        int32_t generation;
        // Written as signature, line break, producer line and version word. The failing cases hold
        // 0 here, which is not compared.
        int64_t position; // after ReadFileVersion, when it succeeds
    };
    const Case cases[] = {
        { "signature only", signature, -2, 0 },
        { "not a document", std::string(40, 'x'), -2, 0 },
        { "signature off by one", "Corvid Atelier Project file! \r\nPinxora 2\r\n1234", -2, 0 },
        { "generation 2", Header("Pinxora 2"), 2, 29 + 2 + 11 + 4 },
        { "generation 1", Header("Pinxora"), 1, 29 + 2 + 9 + 4 },
        { "older producer", Header("Huecrate"), 1, 29 + 2 + 10 + 4 },
        // A longer producer starting "Pinxora" is generation 1, positioned 9 bytes after its start
        // (then past the four bytes read as the version).
        { "longer producer", Header("Pinxora 1.5 beta"), 1, 29 + 2 + 9 + 4 },
        { "unknown producer", Header("Painterly"), -1, 0 },
        { "producer cut short", signature + "\r\nPinx", -1, 0 },
        { "no version word", signature + "\r\nPinxora 2\r\n", -1, 0 },
    };
    for (const Case& c : cases) {
        vCMemFile stream;
        Fill(stream, c.bytes);
        EXPECT_EQ(IsProjectFileStream(&stream), c.generation > 0) << c.name;
        // The probe must put the position back, because ReadFileVersion on the next line starts
        // from wherever the stream stands.
        EXPECT_EQ(stream.Tell(), 0) << c.name;
        EXPECT_EQ(vCPXPtgIO::ReadFileVersion(&stream), c.generation) << c.name;
        if (c.generation > 0) {
            EXPECT_EQ(stream.Tell(), c.position) << c.name;
        }
        EXPECT_EQ(stream.GetSize(), static_cast<int64_t>(c.bytes.size())) << c.name;
    }
    EXPECT_EQ(vCPXPtgIO::ReadFileVersion(nullptr), -2);
}

// Where the preview is found and whether it is laid over the paper colour.
TEST_F(PreviewTest, PreviewIsFoundByGenerationAndLaidOverThePaper)
{
    // The transparent left pixel shows whether paper was laid underneath, while the opaque red
    // right pixel must come out the same either way.
    const std::string transparentRed = Png(0, kRed);
    // Placed in chunks that the reader should pass over; a blue right pixel in the result means
    // the wrong chunk was taken.
    const std::string otherPicture = Png(kBlue, kBlue);
    const uint32_t white = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        std::string document;
        uint32_t left;
        uint32_t right;
    };
    // Paper is applied only when the preview chunk is reached without a group before it, and paper
    // with alpha 0 counts as none. In the last case alpha 0x80 leaves 255 - 128 = 127 parts of the
    // white, so red and blue become 0x7F while green stays 0xFF.
    const Case cases[] = {
        { "generation 2, preview chunk reached directly, white paper",
            Header("Pinxora 2") + Chunk(1, "xyz") + Paper(white) + Chunk(vCPXPtgIO::kTagPreview2, transparentRed),
            white, kRed },
        { "generation 2, no paper", Header("Pinxora 2") + Chunk(vCPXPtgIO::kTagPreview2, transparentRed), 0, kRed },
        { "generation 2, transparent paper",
            Header("Pinxora 2") + Paper(0x00FFFFFFu) + Chunk(vCPXPtgIO::kTagPreview2, transparentRed), 0, kRed },
        { "generation 2, group followed by the preview chunk: its payload, without the paper",
            Header("Pinxora 2") + Paper(white) + Chunk(vCPXPtgIO::kTagPreviewGroup, otherPicture)
                + Chunk(vCPXPtgIO::kTagPreview2, transparentRed),
            0, kRed },
        { "generation 2, group followed by another chunk: the group's own payload",
            Header("Pinxora 2") + Paper(white) + Chunk(vCPXPtgIO::kTagPreviewGroup, transparentRed) + Chunk(5, "abcd"),
            0, kRed },
        { "generation 2, group as the last chunk: its own payload",
            Header("Pinxora 2") + Chunk(vCPXPtgIO::kTagPreviewGroup, transparentRed), 0, kRed },
        { "generation 2 skips the first generation's tag",
            Header("Pinxora 2") + Chunk(vCPXPtgIO::kTagPreview1, otherPicture)
                + Chunk(vCPXPtgIO::kTagPreview2, transparentRed),
            0, kRed },
        { "generation 1, blue paper",
            Header("Huecrate") + Paper(kBlue) + Chunk(vCPXPtgIO::kTagPreview1, transparentRed), kBlue, kRed },
        { "generation 1 skips the second generation's tags",
            Header("Pinxora") + Chunk(vCPXPtgIO::kTagPreviewGroup, otherPicture)
                + Chunk(vCPXPtgIO::kTagPreview2, otherPicture) + Chunk(vCPXPtgIO::kTagPreview1, transparentRed),
            0, kRed },
        { "half-transparent green over white paper",
            Header("Pinxora 2") + Paper(white) + Chunk(vCPXPtgIO::kTagPreview2, Png(kHalfGreen, kHalfGreen)),
            0xFF7FFF7Fu, 0xFF7FFF7Fu },
    };
    for (const Case& c : cases) {
        CImage image;
        ASSERT_EQ(Read(c.document, image), kResultOK) << c.name;
        // A document without a usable preview also returns kResultOK, so the width is what shows
        // that a picture was read. It also has to hold before column 1 is touched.
        ASSERT_EQ(image.Width(), 2) << c.name;
        EXPECT_EQ(Pixel(image, 0, 0), c.left) << c.name;
        EXPECT_EQ(Pixel(image, 1, 0), c.right) << c.name;
    }
}

TEST_F(PreviewTest, HalfTransparentPreviewOverPaperMatchesBlendOver)
{
    // Red, green and blue all differ, so a swapped channel would change the result.
    const uint32_t paper = 0xFF204080u;
    const std::string document
        = Header("Pinxora 2") + Paper(paper) + Chunk(vCPXPtgIO::kTagPreview2, Png(kHalfGreen, 0x40FF00FFu));
    CImage image;
    ASSERT_EQ(Read(document, image), kResultOK);
    // What the plain decoder gives for the preview, composited over the paper.
    CImage preview;
    vCMemFile stream;
    Fill(stream, Png(kHalfGreen, 0x40FF00FFu));
    ASSERT_EQ(DecodeImageFromStream(&stream, &preview), kResultOK);
    for (int32_t x = 0; x < 2; ++x) {
        // BlendOver works in place: the value starts as the paper and ends as the composite.
        uint32_t expected = paper;
        CPixel::BlendOver(expected, CPixel::A(Pixel(preview, x, 0)), Pixel(preview, x, 0));
        EXPECT_EQ(Pixel(image, x, 0), expected);
    }
}

// An 8-bit target receives the mean of red, green and blue of the preview over the opaque paper; without
// paper it receives the decoder's grey.
TEST_F(PreviewTest, GreyTargetsReceiveTheMeanOverOpaquePaper)
{
    // The paper passed on is 0x01406080. Alpha 1 is enough to make it count, and it is then
    // treated as fully opaque, so the left pixel is (64 + 96 + 128) / 3 = 96.
    const uint32_t paper = 0x00406080u; // alpha 0 in the file would mean no paper: use 0x01
    const std::string document
        = Header("Pinxora 2") + Paper(paper | 0x01000000u) + Chunk(vCPXPtgIO::kTagPreview2, Png(0, kRed));
    CImage8 grey;
    ASSERT_EQ(Read(document, grey), kResultOK);
    ASSERT_EQ(grey.Width(), 2);
    EXPECT_EQ(Grey(grey, 0, 0), (0x40 + 0x60 + 0x80) / 3); // the paper shows through
    // Red gives 85 by the mean but 77 by the decoder's grey below, so the two paths cannot be
    // mistaken for each other.
    EXPECT_EQ(Grey(grey, 1, 0), 255 / 3); // opaque red

    CImage8 plain;
    ASSERT_EQ(Read(Header("Pinxora 2") + Chunk(vCPXPtgIO::kTagPreview2, Png(0, kRed)), plain), kResultOK);
    EXPECT_EQ(Grey(plain, 0, 0), 0);
    EXPECT_EQ(Grey(plain, 1, 0), 77); // the Rec. 601 luma of red
}

// Inconsistent chunk lists end the walk quietly with 0 and the image untouched; what is not a
// document, or not a picture, gives 16.
TEST_F(PreviewTest, MalformedDocumentsAreRefusedOrEndQuietly)
{
    const std::string preview = Chunk(vCPXPtgIO::kTagPreview2, Png(0, kRed));
    const std::string head = Header("Pinxora 2");
    struct Case {
        const char* name;
        std::string document;
        int32_t expected;
    };
    // The length is checked against the bytes after the chunk header. Length 12 with 3 bytes of
    // payload would fit if measured from the chunk's start, where 15 bytes remain, yet it must end
    // the walk. A preview whose length runs past the end is never decoded and gives 0, whereas a
    // shortened PNG with a matching length reaches the decoder and gives 16.
    const Case cases[] = {
        { "no chunks", head, kResultOK },
        { "only chunk of length 0", head + ChunkWithLength(1, 0, ""), kResultOK },
        { "negative length", head + ChunkWithLength(1, -5, "abcde") + preview, kResultOK },
        { "length past the end", head + ChunkWithLength(1, 1000, "abc") + preview, kResultOK },
        { "length past the end by the header's size", head + ChunkWithLength(1, 12, "abc"), kResultOK },
        { "huge length", head + ChunkWithLength(1, INT64_MAX, "abc"), kResultOK },
        { "preview cut short", head + ChunkWithLength(vCPXPtgIO::kTagPreview2, 500, Png(0, kRed).substr(0, 40)),
            kResultOK },
        { "trailing partial header", head + std::string(7, '\x01'), kResultOK },
        { "bad chunk after a group",
            head + Chunk(vCPXPtgIO::kTagPreviewGroup, Png(0, kRed)) + ChunkWithLength(1, 0, ""), kResultOK },
        { "paper chunk too short", head + Chunk(vCPXPtgIO::kTagPaperColour, "\xFF"), kResultOK },
        { "not a document", std::string("GIF89a") + std::string(60, '\0'), kResultEndOfData },
        { "unknown producer", Header("Painterly") + preview, kResultEndOfData },
        { "preview that is no picture", head + Chunk(vCPXPtgIO::kTagPreview2, "not a picture at all"),
            kResultEndOfData },
        { "preview that is a damaged PNG", head + Chunk(vCPXPtgIO::kTagPreview2, Png(0, kRed).substr(0, 50)),
            kResultEndOfData },
        // A document nested as the preview is not opened again.
        { "nested document", head + Chunk(vCPXPtgIO::kTagPreview2, head + preview), kResultEndOfData },
    };
    for (const Case& c : cases) {
        // The size 3 x 3 differs from the 2 x 1 previews, so either the width or the centre pixel
        // reveals a change.
        CImage image(3, 3);
        Pixel(image, 1, 1) = kOther;
        EXPECT_EQ(Read(c.document, image), c.expected) << c.name;
        // The image is compared only after a quiet end; nothing is required of its contents after
        // an error.
        if (c.expected == kResultOK) {
            EXPECT_EQ(image.Width(), 3) << c.name;
            EXPECT_EQ(Pixel(image, 1, 1), kOther) << c.name;
        }
    }

    CImage image;
    vCMemFile stream;
    Fill(stream, head + preview);
    vCPXPtgIO reader;
    EXPECT_EQ(reader.ReadPreview(&stream, nullptr), kResultBadArgument);
    EXPECT_EQ(reader.ReadPreview(nullptr, &image), kResultBadArgument);
    // The arguments are valid here, so the refusal concerns writing as such.
    EXPECT_EQ(reader.WriteImage(&stream, &image), kResultBadFormat);
}

// Every prefix of a document gives 0 (no preview yet, image untouched, or the whole preview) or 16.
TEST_F(PreviewTest, TruncatedDocumentsNeverCrash)
{
    // Group and preview both have a red right pixel, so the check below holds whichever of them a
    // cut leaves as the result.
    const std::string document = Header("Pinxora 2") + Chunk(9, "abcdefgh") + Paper(0xFFFFFFFFu)
        + Chunk(vCPXPtgIO::kTagPreviewGroup, Png(kRed, kRed)) + Chunk(vCPXPtgIO::kTagPreview2, Png(0, kRed));
    // The bounds take in the empty stream as well as the complete document.
    for (size_t cut = 0; cut <= document.size(); ++cut) {
        CImage image(3, 3);
        const int32_t result = Read(document.substr(0, cut), image);
        ASSERT_TRUE(result == kResultOK || result == kResultEndOfData) << "cut at " << cut;
        if (result == kResultOK && image.Width() != 3) {
            ASSERT_EQ(image.Width(), 2) << "cut at " << cut;
            EXPECT_EQ(Pixel(image, 1, 0), kRed) << "cut at " << cut;
        }
    }
}

// The image decoder recognises documents and hands them to the preview reader.
TEST_F(PreviewTest, TheImageDecoderShowsADocumentAsItsPreview)
{
    const std::string document
        = Header("Pinxora 2") + Paper(0xFFFFFFFFu) + Chunk(vCPXPtgIO::kTagPreview2, Png(0, kRed));
    vCMemFile stream;
    // Two foreign bytes in front make the document start at offset 2, so recognising and decoding
    // must work from the current position and not from the start of the stream.
    Fill(stream, "ab" + document);
    ASSERT_EQ(stream.Seek(2), kResultOK);
    EXPECT_EQ(ImageTypeOfStream(&stream), kFileTypePainting);
    EXPECT_TRUE(IsImageStream(&stream));
    // The decode below relies on this: both probes have to leave the stream at the document's
    // first byte.
    EXPECT_EQ(stream.Tell(), 2);
    CImage image;
    ASSERT_EQ(DecodeImageFromStream(&stream, &image), kResultOK);
    ASSERT_EQ(image.Width(), 2);
    EXPECT_EQ(Pixel(image, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(image, 1, 0), kRed);
}

} // namespace
