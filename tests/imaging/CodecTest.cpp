#include <imaging/ImageCodec.h>

#include <imaging/CImNav.h>
#include <imaging/CImNavBase.h>
#include <imaging/CImage.h>
#include <imaging/CImage16.h>
#include <imaging/CImage8.h>
#include <imaging/PNGRowFilters.h>
#include <imaging/vCPXPtgIO.h>

#include <foundation/CMemBlock.h>
#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCResIndex.h>
#include <foundation/vCString.h>
#include <host/HostJPEG.h>
#include <host/HostPNG.h>

#include <tests/support/ResourceFileWriter.h>
#include <tests/support/TempDir.h>
#include <tests/support/WorkerPoolScope.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- Small helpers ---------------------------------------------------------------------------------

void Fill(vCMemFile& stream, const std::string& bytes)
{
    ASSERT_EQ(stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())), kResultOK);
    ASSERT_EQ(stream.Rewind(), kResultOK);
}

std::string Contents(vCMemFile& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<size_t>(stream.GetSize()));
}

uint32_t& Pixel(CImage& image, int32_t x, int32_t y)
{
    void* pixels = nullptr;
    EXPECT_EQ(kResultOK, image.LockPixels(&pixels));
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * image.RowBytes())[x];
}

uint8_t& Grey(CImage8& image, int32_t x, int32_t y)
{
    void* pixels = nullptr;
    EXPECT_EQ(kResultOK, image.LockPixels(&pixels));
    return (static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * image.RowBytes())[x];
}

std::string Encode(CImageBase& image, const char16_t* type, const int32_t* quality = nullptr)
{
    vCMemFile stream;
    EXPECT_EQ(WriteImageToStream(&stream, &image, vCString(type), quality), kResultOK);
    return Contents(stream);
}

int32_t Decode(const std::string& bytes, CImageBase& image)
{
    vCMemFile stream;
    Fill(stream, bytes);
    return DecodeImageFromStream(&stream, &image);
}

// The platform's premultiplied round trip of one channel (see DecodeImageFromStream).
uint32_t RoundTrip(uint32_t c, uint32_t a)
{
    return a == 0 ? 0 : (c * a + 127) / 255 * 255 / a;
}

// A stream that is not a memory stream (kind 1, as a file stream), so decoding takes the sequential
// path that reads as the decoder asks. It forwards to a memory stream inside.
class SequentialStream : public vCStream {
public:
    explicit SequentialStream(const std::string& bytes)
        : vCStream(kKindFile)
    {
        Fill(m_data, bytes);
    }
    int32_t ReadLong(int32_t* v) override { return m_data.ReadLong(v); }
    int32_t ReadChar(int8_t* v) override { return m_data.ReadChar(v); }
    int32_t ReadShort(int16_t* v) override { return m_data.ReadShort(v); }
    int32_t ReadInt64(int64_t* v) override { return m_data.ReadInt64(v); }
    int32_t ReadUChar(uint8_t* v) override { return m_data.ReadUChar(v); }
    int32_t ReadUShort(uint16_t* v) override { return m_data.ReadUShort(v); }
    int32_t ReadULong(uint32_t* v) override { return m_data.ReadULong(v); }
    int32_t ReadUInt64(uint64_t* v) override { return m_data.ReadUInt64(v); }
    int32_t ReadFloat(float* v) override { return m_data.ReadFloat(v); }
    int32_t ReadDouble(double* v) override { return m_data.ReadDouble(v); }
    int32_t ReadBool(bool* v) override { return m_data.ReadBool(v); }
    int32_t ReadString8(vCString& s) override { return m_data.ReadString8(s); }
    int32_t ReadString(vCString& s) override { return m_data.ReadString(s); }
    int32_t ReadTextLine(vCString& s) override { return m_data.ReadTextLine(s); }
    int32_t ReadBytes(void* d, int32_t n) override
    {
        ++m_reads;
        return m_data.ReadBytes(d, n);
    }
    int32_t WriteLong(int32_t v) override { return m_data.WriteLong(v); }
    int32_t WriteChar(int8_t v) override { return m_data.WriteChar(v); }
    int32_t WriteShort(int16_t v) override { return m_data.WriteShort(v); }
    int32_t WriteInt64(int64_t v) override { return m_data.WriteInt64(v); }
    int32_t WriteUChar(uint8_t v) override { return m_data.WriteUChar(v); }
    int32_t WriteUShort(uint16_t v) override { return m_data.WriteUShort(v); }
    int32_t WriteULong(uint32_t v) override { return m_data.WriteULong(v); }
    int32_t WriteUInt64(uint64_t v) override { return m_data.WriteUInt64(v); }
    int32_t WriteFloat(float v) override { return m_data.WriteFloat(v); }
    int32_t WriteDouble(double v) override { return m_data.WriteDouble(v); }
    int32_t WriteBool(bool v) override { return m_data.WriteBool(v); }
    int32_t WriteString8(const vCString& s, int32_t n) override { return m_data.WriteString8(s, n); }
    int32_t WriteString(const vCString& s, int32_t n) override { return m_data.WriteString(s, n); }
    int32_t WriteBytes(const void* s, int32_t n) override { return m_data.WriteBytes(s, n); }
    int32_t WriteFromStream(vCStream* s, int64_t o, int64_t c) override { return m_data.WriteFromStream(s, o, c); }
    int32_t Rewind() override { return m_data.Rewind(); }
    int32_t SeekToEnd() override { return m_data.SeekToEnd(); }
    int32_t GetPosition(uint32_t* p) override { return m_data.GetPosition(p); }
    int32_t GetPosition64(int64_t* p) override { return m_data.GetPosition64(p); }
    int64_t Tell() override { return m_data.Tell(); }
    int32_t Seek(int64_t p) override { return m_data.Seek(p); }
    int32_t SetSize(int64_t s) override { return m_data.SetSize(s); }
    int32_t IsEOF() override { return m_data.IsEOF(); }
    int64_t GetSize() override { return m_data.GetSize(); }

    int32_t Reads() const { return m_reads; }

private:
    vCMemFile m_data;
    int32_t m_reads { 0 };
};

// ---- A minimal PNG writer for pictures our encoder does not make ------------------------------------
// Chunks with their CRCs, the pixel data in stored (uncompressed) deflate blocks.

uint32_t Crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBE32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

std::string PngChunk(const char* type, const std::string& data)
{
    std::string out;
    PutBE32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    PutBE32(out, Crc32(body));
    return out;
}

std::string StoredZlib(const std::string& raw)
{
    std::string out = "\x78\x01";
    size_t offset = 0;
    do {
        const size_t n = std::min<size_t>(raw.size() - offset, 65535);
        const bool last = offset + n == raw.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(~n & 0xFF);
        out += static_cast<char>((~n >> 8) & 0xFF);
        out.append(raw, offset, n);
        offset += n;
    } while (offset < raw.size());
    uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBE32(out, (b << 16) | a);
    return out;
}

struct PngLayout {
    uint32_t width;
    uint32_t height;
    uint8_t bitDepth;
    uint8_t colourType; // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    uint8_t interlace { 0 };
    std::string extraChunks {}; // PLTE, tRNS... before the data
};

// rows: the unfiltered scanlines of the picture (or of each Adam7 pass in order), without filter bytes.
std::string MakePng(const PngLayout& layout, const std::vector<std::string>& rows)
{
    std::string header;
    PutBE32(header, layout.width);
    PutBE32(header, layout.height);
    header += static_cast<char>(layout.bitDepth);
    header += static_cast<char>(layout.colourType);
    header += '\0';
    header += '\0';
    header += static_cast<char>(layout.interlace);
    std::string raw;
    for (const std::string& row : rows)
        raw += '\0' + row;
    return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) + layout.extraChunks
        + PngChunk("IDAT", StoredZlib(raw)) + PngChunk("IEND", "");
}

class CodecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearRegisteredFileTypes();
        ASSERT_EQ(kResultOK, RegisterImageFileTypes());
    }
    void TearDown() override { ClearRegisteredFileTypes(); }
};

// A smooth picture with every channel varied, opaque or with the given alpha.
void Paint(CImage& image, int32_t width, int32_t height, uint32_t alpha = 255)
{
    ASSERT_EQ(image.SetSize(width, height), kResultOK);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            Pixel(image, x, y) = CPixel::Pack(alpha, static_cast<uint32_t>(x * 255 / std::max(1, width - 1)),
                static_cast<uint32_t>(y * 255 / std::max(1, height - 1)),
                static_cast<uint32_t>((x * 4 + y * 3) & 0xFF));
}

// ---- Round trips ------------------------------------------------------------------------------------

TEST_F(CodecTest, PngRoundTripIsExactForOpaqueAndTransparentPixels)
{
    CImage image;
    Paint(image, 7, 5);
    Pixel(image, 0, 0) = 0; // transparent black stays as it is
    Pixel(image, 6, 4) = 0xFF000000u;
    const std::string png = Encode(image, u"PNG");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1A\n"), 0);

    CImage decoded;
    ASSERT_EQ(Decode(png, decoded), kResultOK);
    ASSERT_EQ(decoded.Width(), 7);
    ASSERT_EQ(decoded.Height(), 5);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
            EXPECT_EQ(Pixel(decoded, x, y), Pixel(image, x, y)) << x << "," << y;
}

// Every colour value at every alpha comes back as the platform's premultiplied drawing leaves it:
// stored as round(c * a / 255), divided back truncating.
TEST_F(CodecTest, PngDecodingFollowsThePremultipliedRoundTrip)
{
    CImage image;
    ASSERT_EQ(image.SetSize(256, 256), kResultOK);
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c)
            Pixel(image, static_cast<int32_t>(c), static_cast<int32_t>(a)) = CPixel::Pack(a, c, 255 - c, c / 2);
    CImage decoded;
    ASSERT_EQ(Decode(Encode(image, u"PNG"), decoded), kResultOK);
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c) {
            const uint32_t expected
                = a == 0 ? 0 : CPixel::Pack(a, RoundTrip(c, a), RoundTrip(255 - c, a), RoundTrip(c / 2, a));
            ASSERT_EQ(Pixel(decoded, static_cast<int32_t>(c), static_cast<int32_t>(a)), expected) << c << " at " << a;
        }
    // Alpha 128 and premultiplied red 64 (from straight 127 or 128) give red 127.
    EXPECT_EQ(CPixel::R(Pixel(decoded, 128, 128)), 127u);
    EXPECT_EQ(CPixel::R(Pixel(decoded, 127, 128)), 127u);
}

TEST_F(CodecTest, JpegRoundTripStaysWithinTheStatedError)
{
    struct Case {
        int32_t quality;
        int32_t maxError; // per channel, on a smooth picture (chroma is subsampled 2 x 2 at any quality)
    };
    const Case cases[] = { { 85, 12 }, { 100, 8 } };
    CImage image;
    Paint(image, 32, 24);
    for (const Case& c : cases) {
        const std::string jpeg = Encode(image, u"JPEG", &c.quality);
        ASSERT_GT(jpeg.size(), 2u);
        EXPECT_EQ(static_cast<uint8_t>(jpeg[0]), 0xFF);
        EXPECT_EQ(static_cast<uint8_t>(jpeg[1]), 0xD8);
        CImage decoded;
        ASSERT_EQ(Decode(jpeg, decoded), kResultOK);
        ASSERT_EQ(decoded.Width(), 32);
        ASSERT_EQ(decoded.Height(), 24);
        int32_t worst = 0;
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                const uint32_t p = Pixel(decoded, x, y), q = Pixel(image, x, y);
                EXPECT_EQ(CPixel::A(p), 255u);
                for (int shift = 0; shift < 24; shift += 8)
                    worst = std::max(worst,
                        std::abs(
                            static_cast<int32_t>((p >> shift) & 0xFF) - static_cast<int32_t>((q >> shift) & 0xFF)));
            }
        EXPECT_LE(worst, c.maxError) << "quality " << c.quality;
    }
}

// A null quality and DefaultImageQuality (85) give the same file; other qualities give other files.
TEST_F(CodecTest, JpegDefaultQualityIs85)
{
    EXPECT_EQ(DefaultImageQuality, 85);
    CImage image;
    Paint(image, 32, 24);
    const int32_t q85 = 85, q30 = 30;
    const std::string byDefault = Encode(image, u"JPEG Image");
    EXPECT_EQ(byDefault, Encode(image, u"JPEG", &DefaultImageQuality));
    EXPECT_EQ(byDefault, Encode(image, u"JPEG", &q85));
    EXPECT_NE(byDefault, Encode(image, u"JPEG", &q30));
    EXPECT_LT(Encode(image, u"JPEG", &q30).size(), byDefault.size());
}

// 8-bit images: grey PNGs round trip exactly; grey JPEGs within a small error; colour pictures decode
// to the Rec. 601 luma laid over black.
TEST_F(CodecTest, GreyImagesEncodeAndDecodeAsGrey)
{
    CImage8 grey;
    ASSERT_EQ(grey.SetSize(9, 4), kResultOK);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 9; ++x)
            Grey(grey, x, y) = static_cast<uint8_t>(x * 31 + y * 3);

    CImage8 back;
    ASSERT_EQ(Decode(Encode(grey, u"PNG"), back), kResultOK);
    ASSERT_EQ(back.Width(), 9);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 9; ++x)
            EXPECT_EQ(Grey(back, x, y), Grey(grey, x, y));

    CImage8 fromJpeg;
    ASSERT_EQ(Decode(Encode(grey, u"JPEG"), fromJpeg), kResultOK);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 9; ++x)
            EXPECT_NEAR(Grey(fromJpeg, x, y), Grey(grey, x, y), 10);

    // A grey PNG read into a 32-bit image gives opaque grey pixels.
    CImage colour;
    ASSERT_EQ(Decode(Encode(grey, u"PNG"), colour), kResultOK);
    const uint32_t g = Grey(grey, 3, 2);
    EXPECT_EQ(Pixel(colour, 3, 2), CPixel::Pack(255, g, g, g));

    struct Case {
        uint32_t pixel;
        uint8_t expected;
    };
    const Case cases[] = {
        { 0xFFFF0000u, 77 }, // (77 * 255 + 128) >> 8
        { 0xFF00FF00u, 149 },
        { 0xFF0000FFu, 29 },
        { 0xFFFFFFFFu, 255 },
        { 0xFF808080u, 128 },
        { 0x80FFFFFFu, 128 }, // white at half alpha over black
        { 0x00FFFFFFu, 0 },
    };
    CImage picture;
    ASSERT_EQ(picture.SetSize(static_cast<int32_t>(std::size(cases)), 1), kResultOK);
    for (size_t i = 0; i < std::size(cases); ++i)
        Pixel(picture, static_cast<int32_t>(i), 0) = cases[i].pixel;
    CImage8 luma;
    ASSERT_EQ(Decode(Encode(picture, u"PNG"), luma), kResultOK);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Grey(luma, static_cast<int32_t>(i), 0), cases[i].expected) << std::hex << cases[i].pixel;
}

// Forms our encoder never writes: palettes with transparency, 16-bit and grey channels, no alpha,
// Adam7 interlacing.
TEST_F(CodecTest, PngFormsDecodeToStraightArgb)
{
    struct Case {
        const char* name;
        PngLayout layout;
        std::vector<std::string> rows;
        std::vector<uint32_t> expected; // row by row
    };
    const std::string palette = PngChunk("PLTE", std::string("\xFF\x00\x00\x00\x00\xFF\x10\x20\x30", 9));
    const std::string paletteAlpha = PngChunk("tRNS", std::string("\xFF\x00", 2));
    const Case cases[] = {
        { "palette with tRNS", { 3, 1, 8, 3, 0, palette + paletteAlpha }, { std::string("\x00\x01\x02", 3) },
            { 0xFFFF0000u, 0x00000000u, 0xFF102030u } },
        { "RGB 8", { 2, 1, 8, 2 }, { std::string("\x01\x02\x03\xFA\xFB\xFC", 6) }, { 0xFF010203u, 0xFFFAFBFCu } },
        { "grey 16", { 2, 1, 16, 0 }, { std::string("\x12\x34\xFF\xFF", 4) }, { 0xFF121212u, 0xFFFFFFFFu } },
        { "grey + alpha", { 2, 1, 8, 4 }, { std::string("\x40\xFF\xC8\x00", 4) }, { 0xFF404040u, 0 } },
        { "RGBA 16", { 1, 1, 16, 6 }, { std::string("\xAB\xCD\x00\x00\x80\x00\xFF\xFF", 8) }, { 0xFFAB0080u } },
        { "grey 1 bit", { 3, 1, 1, 0 }, { std::string("\xA0", 1) }, { 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu } },
        // 2 x 2 interlaced grey: pass 1 holds (0,0), pass 6 (1,0), pass 7 row 1 ((0,1) and (1,1)).
        { "interlaced", { 2, 2, 8, 0, 1 }, { "\x10", "\x20", std::string("\x30\x40", 2) },
            { 0xFF101010u, 0xFF202020u, 0xFF303030u, 0xFF404040u } },
        // Translucent pixels take the premultiplied round trip (16, 32, 48 at alpha 128 give 15, 31, 47),
        // also from a transparency chunk and once the last pass of an interlaced picture is in.
        { "palette with translucent tRNS",
            { 2, 1, 8, 3, 0, palette + PngChunk("tRNS", std::string("\xFF\x00\x80", 3)) },
            { std::string("\x02\x00", 2) }, { 0x800F1F2Fu, 0xFFFF0000u } },
        { "interlaced RGBA", { 2, 2, 8, 6, 1 },
            { std::string("\x10\x20\x30\x80", 4), std::string("\x40\x40\x40\xFF", 4),
                std::string("\x30\x30\x30\x80\x50\x60\x70\x00", 8) },
            { 0x800F1F2Fu, 0xFF404040u, 0x802F2F2Fu, 0u } },
    };
    for (const Case& c : cases) {
        CImage image;
        ASSERT_EQ(Decode(MakePng(c.layout, c.rows), image), kResultOK) << c.name;
        ASSERT_EQ(image.Width(), static_cast<int32_t>(c.layout.width)) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const auto x = static_cast<int32_t>(i % c.layout.width), y = static_cast<int32_t>(i / c.layout.width);
            EXPECT_EQ(Pixel(image, x, y), c.expected[i]) << c.name << " pixel " << i;
        }
    }
    // The interlaced picture into an 8-bit image.
    CImage8 grey;
    ASSERT_EQ(Decode(MakePng(cases[6].layout, cases[6].rows), grey), kResultOK);
    EXPECT_EQ(Grey(grey, 0, 0), 0x10);
    EXPECT_EQ(Grey(grey, 1, 1), 0x40);
}

// The decoder writes every pixel of an image it sizes itself; the padding at the ends of aligned rows,
// which it does not write, is zero whatever the memory held before.
TEST_F(CodecTest, DecodedAlignedRowsHaveZeroPadding)
{
    CImage8 grey;
    ASSERT_EQ(grey.SetSize(9, 4), kResultOK);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 9; ++x)
            Grey(grey, x, y) = static_cast<uint8_t>(200 + x);
    const std::string png = Encode(grey, u"PNG");
    for (int round = 0; round < 4; ++round) {
        CImage8 aligned;
        ASSERT_EQ(aligned.CreateAligned(9, 4), kResultOK);
        ASSERT_EQ(aligned.RowBytes(), 12);
        ASSERT_EQ(Decode(png, aligned), kResultOK);
        ASSERT_TRUE(aligned.HasAlignedRows());
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 9; ++x)
                EXPECT_EQ(Grey(aligned, x, y), 200 + x);
            for (int32_t x = 9; x < 12; ++x)
                EXPECT_EQ(Grey(aligned, x, y), 0) << "padding at " << x << "," << y;
        }
    }
}

// Pictures of one size decoded into the same image again and again (each decode writes into the pixels
// the one before replaced) give each picture's own pixels; a decode of that size that fails on the way
// leaves the image as it was, and the next one is whole again.
TEST_F(CodecTest, RepeatedDecodesIntoOneImageGiveEachPictureWhole)
{
    auto pixelsOf = [](CImage& image) {
        std::vector<uint32_t> all;
        for (int32_t y = 0; y < image.Height(); ++y)
            for (int32_t x = 0; x < image.Width(); ++x)
                all.push_back(Pixel(image, x, y));
        return all;
    };
    for (const char16_t* type : { u"PNG", u"JPEG" }) {
        std::string bytes[3];
        std::vector<uint32_t> expected[3];
        for (uint32_t k = 0; k < 3; ++k) {
            CImage picture;
            Paint(picture, 23, 17);
            for (int32_t y = 0; y < 17; ++y)
                for (int32_t x = 0; x < 23; ++x)
                    Pixel(picture, x, y) ^= k * 0x00405080u;
            bytes[k] = Encode(picture, type);
            CImage fresh;
            ASSERT_EQ(Decode(bytes[k], fresh), kResultOK);
            expected[k] = pixelsOf(fresh);
        }
        CImage image;
        for (int32_t round = 0; round < 8; ++round) {
            const size_t k = static_cast<size_t>(round % 3);
            if (round == 5) {
                const std::vector<uint32_t> before = pixelsOf(image);
                EXPECT_EQ(Decode(bytes[k].substr(0, bytes[k].size() / 2), image), kResultEndOfData);
                EXPECT_EQ(pixelsOf(image), before) << "a failed decode changed the image";
                continue;
            }
            ASSERT_EQ(Decode(bytes[k], image), kResultOK);
            EXPECT_EQ(pixelsOf(image), expected[k]) << "round " << round;
        }
    }
    // A grey image with padded rows: the padding of a reused buffer is cleared, even where it was written.
    CImage8 grey;
    ASSERT_EQ(grey.SetSize(9, 4), kResultOK);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 9; ++x)
            Grey(grey, x, y) = static_cast<uint8_t>(100 + x + y);
    const std::string png = Encode(grey, u"PNG");
    CImage8 aligned;
    ASSERT_EQ(aligned.CreateAligned(9, 4), kResultOK);
    for (int32_t round = 0; round < 3; ++round) {
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 9; x < 12; ++x)
                Grey(aligned, x, y) = 0xAB;
        ASSERT_EQ(Decode(png, aligned), kResultOK);
        ASSERT_TRUE(aligned.HasAlignedRows());
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 9; ++x)
                EXPECT_EQ(Grey(aligned, x, y), 100 + x + y);
            for (int32_t x = 9; x < 12; ++x)
                EXPECT_EQ(Grey(aligned, x, y), 0) << "padding at " << x << "," << y << " in round " << round;
        }
    }
}

// ---- Recognising -----------------------------------------------------------------------------------

TEST_F(CodecTest, FormatIsRecognisedByTheFirstBytesAndThePositionIsKept)
{
    vCFileTypeInfo jpeg, png;
    ASSERT_EQ(FindRegisteredTypeByMIME(vCString(u"image/jpeg"), jpeg), kResultOK);
    ASSERT_EQ(FindRegisteredTypeByMIME(vCString(u"image/png"), png), kResultOK);
    struct Case {
        std::string bytes;
        int32_t type;
        int32_t decoded; // DecodeImageFromStream
    };
    const Case cases[] = {
        { std::string("\xFF\xD8\xFF\xE0", 4), jpeg.m_nID, kResultEndOfData },
        { std::string("\x89PNG", 4), png.m_nID, kResultEndOfData },
        { std::string("\x00PNG\r\n", 6), png.m_nID, kResultEndOfData }, // byte 0 is not examined
        { std::string("\xFF\xD8\xFF", 3), 0, kResultEndOfData }, // fewer than 4 bytes
        { "GIF89a", 0, kResultEndOfData },
        { "", 0, kResultEndOfData },
    };
    for (const Case& c : cases) {
        vCMemFile stream;
        Fill(stream, "xy" + c.bytes);
        ASSERT_EQ(stream.Seek(2), kResultOK);
        EXPECT_EQ(ImageTypeOfStream(&stream), c.type) << c.bytes;
        EXPECT_EQ(IsImageStream(&stream), c.type != 0) << c.bytes;
        EXPECT_EQ(stream.Tell(), 2);
        CImage image;
        EXPECT_EQ(DecodeImageFromStream(&stream, &image), c.decoded) << c.bytes;
        EXPECT_EQ(image.Width(), 0);
    }

    // Without registered types nothing is recognised, but pictures still decode by their bytes.
    CImage8 mask(3, 3);
    const std::string png8 = Encode(mask, u"PNG");
    ClearRegisteredFileTypes();
    vCMemFile stream;
    Fill(stream, png8);
    EXPECT_EQ(ImageTypeOfStream(&stream), 0);
    CImage decoded;
    EXPECT_EQ(DecodeImageFromStream(&stream, &decoded), kResultOK);
    EXPECT_EQ(decoded.Width(), 3);
}

TEST_F(CodecTest, DecodingStartsAtTheStreamPositionAndReadsFromNonMemoryStreams)
{
    CImage image;
    Paint(image, 10, 6);
    for (const char16_t* type : { u"PNG", u"JPEG" }) {
        const std::string bytes = Encode(image, type);
        CImage fromMemory;
        vCMemFile memory;
        Fill(memory, "prefix" + bytes);
        ASSERT_EQ(memory.Seek(6), kResultOK);
        ASSERT_EQ(DecodeImageFromStream(&memory, &fromMemory), kResultOK);

        SequentialStream sequential("prefix" + bytes);
        ASSERT_EQ(sequential.Seek(6), kResultOK);
        CImage fromStream;
        ASSERT_EQ(ReadImageFromStream(&sequential, &fromStream), kResultOK);
        EXPECT_GT(sequential.Reads(), 1);
        ASSERT_EQ(fromStream.Width(), 10);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 10; ++x)
                ASSERT_EQ(Pixel(fromStream, x, y), Pixel(fromMemory, x, y));

        CImage8 grey;
        SequentialStream again("prefix" + bytes);
        ASSERT_EQ(again.Seek(6), kResultOK);
        EXPECT_EQ(ReadImage8FromStream(&again, &grey), kResultOK);
        EXPECT_EQ(grey.Width(), 10);
    }
}

TEST_F(CodecTest, FilesAreDecodedThroughFileReferences)
{
    TempDir folder;
    CImage image;
    Paint(image, 12, 5);
    const std::string jpeg = Encode(image, u"JPEG");
    ASSERT_TRUE(WriteWholeFile(folder.File("picture.jpg"), jpeg));
    ASSERT_TRUE(WriteWholeFile(folder.File("cut.jpg"), jpeg.substr(0, jpeg.size() - 10)));

    struct Case {
        std::string path;
        int32_t expected;
        int32_t width;
    };
    const Case cases[] = {
        { folder.File("picture.jpg"), kResultOK, 12 },
        { folder.File("cut.jpg"), kResultEndOfData, 0 }, // a failed decode leaves the image as it was
        { folder.File("missing.png"), kResultCannotOpen, 0 },
        { "", kResultBadArgument, 0 },
    };
    for (const Case& c : cases) {
        vCString path;
        path = std::u16string(c.path.begin(), c.path.end()).c_str();
        vCFRef file(path);
        CImage decoded;
        EXPECT_EQ(ReadImageFromFileRef(&file, &decoded), c.expected) << c.path;
        EXPECT_EQ(decoded.Width(), c.width) << c.path;
    }
    EXPECT_EQ(ReadImageFromFileRef(nullptr, &image), kResultBadArgument);
}

// Image resources: a 32-bit byte count and the encoded picture, found by ID or name, with or without
// the file's index.
TEST_F(CodecTest, ImagesLoadFromResourceFiles)
{
    CImage picture;
    Paint(picture, 4, 3);
    const std::string png = Encode(picture, u"PNG");
    auto payload = [](const std::string& bytes, int32_t count) {
        std::string out(4, '\0');
        std::memcpy(out.data(), &count, 4);
        return out + bytes;
    };
    ResourceFileWriter writer;
    writer.AddVersion(2);
    writer.AddResource('imag', 10, u"Brush", payload(png, static_cast<int32_t>(png.size())));
    writer.AddResource('grad', 11, u"Other", "xxxx");
    writer.AddResource('imag', 13, u"Not a picture", payload("GIF89a", 6));
    writer.AddResource('imag', 14, u"Negative count", payload(png, -1));
    // The last resource: its count runs past the end of the file.
    writer.AddResource('imag', 12, u"Long count", payload(png, static_cast<int32_t>(png.size()) + 100));
    vCMemFile stream;
    Fill(stream, writer.BytesAsString());
    vCResIndex index;
    ASSERT_EQ(index.Build(&stream), kResultOK);

    for (const vCResIndex* withIndex : std::array<const vCResIndex*, 2> { nullptr, &index }) {
        struct Case {
            uint32_t id;
            int32_t expected;
        };
        const Case cases[] = { { 10, kResultOK }, { 11, kResultUnavailable }, { 12, kResultEndOfData },
            { 13, kResultEndOfData }, { 14, kResultEndOfData }, { 99, kResultUnavailable } };
        for (const Case& c : cases) {
            ASSERT_EQ(stream.Rewind(), kResultOK);
            CImage image;
            EXPECT_EQ(LoadImageResource(&image, c.id, &stream, withIndex), c.expected) << c.id;
            if (c.expected == kResultOK) {
                EXPECT_EQ(image.GetID(), c.id);
                ASSERT_EQ(image.Width(), 4);
                EXPECT_EQ(Pixel(image, 3, 2), Pixel(picture, 3, 2));
            }
        }
        CImage8 grey;
        EXPECT_EQ(LoadImageResourceByName(&grey, vCString(u"Brush"), &stream, withIndex), kResultOK);
        EXPECT_EQ(grey.Width(), 4);
        EXPECT_EQ(grey.GetID(), 10u);
        EXPECT_EQ(LoadImageResourceByName(&grey, vCString(u"Missing"), &stream, withIndex), kResultUnavailable);
    }

    // 16-bit images load nothing and report success.
    CImage16 amounts(2, 2);
    EXPECT_EQ(LoadImageResource(&amounts, 10, &stream, &index), kResultOK);
    EXPECT_EQ(amounts.Width(), 2);
    CImage image;
    EXPECT_EQ(LoadImageResource(&image, 10, nullptr, nullptr), kResultBadArgument);
    EXPECT_EQ(stream.GetSize(), static_cast<int64_t>(writer.Bytes().size()));
}

// ---- Unsafe input ----------------------------------------------------------------------------------

// Sides above kMaxDecodeSide are refused before the image is sized.
TEST_F(CodecTest, PicturesAboveTheSideLimitAreRefusedBeforeAllocating)
{
    const std::string row(kMaxDecodeSide, '\x7F');
    struct Case {
        uint32_t width;
        uint32_t height;
        int32_t expected;
    };
    const Case cases[] = {
        { kMaxDecodeSide + 1, 1, kResultEndOfData },
        { 1, kMaxDecodeSide + 1, kResultEndOfData },
        { 0x7FFFFFFF, 0x7FFFFFFF, kResultEndOfData },
        { kMaxDecodeSide, 1, kResultOK },
    };
    for (const Case& c : cases) {
        // Only the header matters for the refused ones; the accepted one has its one grey row.
        const std::string png
            = MakePng({ c.width, c.height, 8, 0 }, { row.substr(0, std::min<size_t>(c.width, row.size())) });
        CImage8 image(2, 2);
        EXPECT_EQ(Decode(png, image), c.expected) << c.width << " x " << c.height;
        EXPECT_EQ(image.Width(), c.expected == kResultOK ? static_cast<int32_t>(c.width) : 2);
    }

    // JPEG: a picture one pixel wider than the limit, made by our own encoder.
    for (int32_t width : { kMaxDecodeSide + 1, kMaxDecodeSide }) {
        CImage8 wide(width, 1);
        const std::string jpeg = Encode(wide, u"JPEG");
        CImage8 image(2, 2);
        EXPECT_EQ(Decode(jpeg, image), width > kMaxDecodeSide ? kResultEndOfData : kResultOK);
        EXPECT_EQ(image.Width(), width > kMaxDecodeSide ? 2 : width);
    }
}

// Counts the decoders' requests for rows and gives none.
class RowCounter final : public host::DecodeTarget {
public:
    uint8_t* PrepareRows(int32_t, int32_t, int32_t*) override
    {
        ++requests;
        return nullptr;
    }
    int32_t requests { 0 };
};

// A painting document of the second generation whose preview chunk holds picture.
std::string Document(const std::string& picture)
{
    std::string out = std::string(vCPXPtgIO::kSignature) + "\r\nPinxora 2\r\n";
    auto put = [&out](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(7, 4);
    put(vCPXPtgIO::kTagPreview2, 4);
    put(picture.size(), 8);
    return out + picture;
}

// The index of the first marker FF code in a JPEG file.
size_t FindMarker(const std::string& jpeg, unsigned char code)
{
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == code)
            return i;
    }
    return std::string::npos;
}

// A header of a few bytes that announces a huge picture is refused before the decoder asks for its
// rows: beyond the load budget it is too large, within it the data is too short to hold it. A JPEG
// whose scan data is missing or broken is corrupt, not a grey picture. Every failure leaves the image
// as it was.
TEST_F(CodecTest, AnnouncedSizesBeyondTheBudgetOrTheDataAreRefusedAndLeaveTheImage)
{
    CImage8 small(8, 8);
    const std::string jpeg8 = Encode(small, u"JPEG");
    const size_t sof = FindMarker(jpeg8, 0xC0);
    const size_t sos = FindMarker(jpeg8, 0xDA);
    ASSERT_NE(sof, std::string::npos);
    ASSERT_NE(sos, std::string::npos);
    auto sized = [&](uint32_t side) {
        std::string bytes = jpeg8;
        for (size_t at : { sof + 5, sof + 7 }) {
            bytes[at] = static_cast<char>(side >> 8);
            bytes[at + 1] = static_cast<char>(side & 0xFF);
        }
        return bytes;
    };
    const size_t sosLength
        = (static_cast<unsigned char>(jpeg8[sos + 2]) << 8) | static_cast<unsigned char>(jpeg8[sos + 3]);
    const std::string noScanData = jpeg8.substr(0, sos + 2 + sosLength) + "\xFF\xD9";
    std::string brokenScan = jpeg8;
    brokenScan[sos + 2 + sosLength] = '\xFF';
    brokenScan[sos + 2 + sosLength + 1] = '\xD0';

    struct Case {
        const char* name;
        std::string bytes;
        host::CodecError error; // from the decoder itself, on a target that gives no rows
    };
    const Case cases[] = {
        { "PNG 16384 x 16384, no data", MakePng({ 16384, 16384, 8, 6 }, {}), host::CodecError::TooLarge },
        { "PNG 8192 x 8192 (the whole budget), one row", MakePng({ 8192, 8192, 8, 6 }, { std::string(8192 * 4, 'x') }),
            host::CodecError::BadData },
        { "PNG 4096 x 4096 grey, no data", MakePng({ 4096, 4096, 8, 0 }, {}), host::CodecError::BadData },
        { "JPEG 16384 x 16384", sized(16384), host::CodecError::BadData },
        { "JPEG 2048 x 2048", sized(2048), host::CodecError::BadData },
        { "JPEG without scan data", noScanData, host::CodecError::None },
        { "JPEG with a restart marker in its scan", brokenScan, host::CodecError::None },
        { "document whose preview announces 16384 x 16384", Document(MakePng({ 16384, 16384, 8, 6 }, {})),
            host::CodecError::None },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool png = c.bytes[1] == 'P' || c.bytes[0] == 'C';
        RowCounter counter;
        const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const host::CodecError error = png
            ? host::DecodePNG(data, c.bytes.size(), host::CodecPixels::Grey8, kMaxDecodeSide, counter)
            : host::DecodeJPEG(data, c.bytes.size(), host::CodecPixels::Grey8, kMaxDecodeSide, counter);
        if (c.error != host::CodecError::None) {
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(counter.requests, 0);
        }
        for (bool sequential : { false, true }) {
            CImage8 image(3, 2);
            Grey(image, 1, 1) = 77;
            int32_t result;
            if (sequential) {
                SequentialStream stream(c.bytes);
                result = DecodeImageFromStream(&stream, &image);
            } else {
                result = Decode(c.bytes, image);
            }
            EXPECT_EQ(result, kResultEndOfData);
            EXPECT_EQ(image.Width(), 3);
            EXPECT_EQ(image.Height(), 2);
            EXPECT_EQ(Grey(image, 1, 1), 77);
        }
    }
    CImage8 image;
    EXPECT_EQ(Decode(jpeg8, image), kResultOK) << "the file the cases were made from is whole";
}

// Every prefix of a PNG and of a JPEG file, and the files with any one byte spoiled, give a code and
// never a crash. Cuts before the last pixel data give 16; the picture is whole when a cut gives 0.
TEST_F(CodecTest, TruncatedAndCorruptDataGiveACode)
{
    CImage image;
    Paint(image, 16, 16, 255);
    Pixel(image, 3, 3) = 0x80102030u;
    for (const char16_t* type : { u"PNG", u"JPEG" }) {
        const std::string bytes = Encode(image, type);
        CImage whole;
        ASSERT_EQ(Decode(bytes, whole), kResultOK);
        // A PNG is whole once its data chunk is (the 12-byte end chunk may be missing); a JPEG once its
        // last scan is (the 2-byte end marker may be missing).
        const size_t lastData = bytes.size() - (type[0] == u'P' ? 12 : 2);
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            for (bool sequential : { false, true }) {
                CImage decoded;
                int32_t result;
                if (sequential) {
                    SequentialStream stream(bytes.substr(0, cut));
                    result = DecodeImageFromStream(&stream, &decoded);
                } else {
                    result = Decode(bytes.substr(0, cut), decoded);
                }
                if (cut < lastData) {
                    ASSERT_EQ(result, kResultEndOfData) << "cut at " << cut;
                } else {
                    ASSERT_TRUE(result == kResultOK || result == kResultEndOfData) << "cut at " << cut;
                }
                if (result == kResultOK) {
                    EXPECT_EQ(std::memcmp(&Pixel(decoded, 0, 0), &Pixel(whole, 0, 0), 16 * 16 * 4), 0);
                }
            }
        }
        for (size_t at = 0; at < bytes.size(); ++at) {
            for (char spoil : { '\xFF', '\x00', '\x5A' }) {
                std::string corrupt = bytes;
                corrupt[at] = spoil;
                CImage decoded;
                CImage8 grey;
                const int32_t result = Decode(corrupt, decoded);
                ASSERT_TRUE(result == kResultOK || result == kResultEndOfData) << "byte " << at;
                const int32_t greyResult = Decode(corrupt, grey);
                ASSERT_TRUE(greyResult == kResultOK || greyResult == kResultEndOfData) << "byte " << at;
            }
        }
    }
}

// ---- Encoding and its errors --------------------------------------------------------------------------

TEST_F(CodecTest, EncodingErrorsGiveTheirCodesAndWriteNothing)
{
    CImage image;
    Paint(image, 4, 4);
    vCFileTypeInfo painting, png, gif;
    ASSERT_EQ(GetFileTypeInfo(kFileTypePainting, painting), kResultOK);
    ASSERT_EQ(FindFileTypeByName(vCString(u"PNG"), png), kResultOK);
    gif = png;
    gif.m_nTypeCode = 'GIFf';
    CImage compressed(16, 16);
    const uint32_t grey = 0xFF808080u;
    CImNav(&compressed).Fill(&grey);
    ASSERT_EQ(compressed.Compress(), kResultOK);
    ASSERT_TRUE(compressed.IsCompressed());
    CImage empty;
    CImage16 sixteen(4, 4);

    vCMemFile stream;
    EXPECT_EQ(EncodeImageToStream(&stream, &image, &painting, nullptr), kResultBadArgument);
    EXPECT_EQ(EncodeImageToStream(&stream, &image, &gif, nullptr), kResultEndOfData);
    EXPECT_EQ(EncodeImageToStream(&stream, &empty, &png, nullptr), kResultOutOfMemory);
    EXPECT_EQ(EncodeImageToStream(&stream, &sixteen, &png, nullptr), kResultBadArgument);
    EXPECT_EQ(EncodeImageToStream(&stream, nullptr, &png, nullptr), kResultBadArgument);
    EXPECT_EQ(EncodeImageToStream(nullptr, &image, &png, nullptr), kResultBadArgument);
    EXPECT_EQ(EncodeImageToStream(&stream, &image, nullptr, nullptr), kResultBadArgument);
    EXPECT_EQ(WriteImageToStream(&stream, &compressed, vCString(u"PNG"), nullptr), kResultBadArgument);
    EXPECT_EQ(WriteImageToStream(&stream, &image, vCString(u"Targa"), nullptr), kResultBadArgument);
    EXPECT_EQ(WriteImageToStreamById(&stream, &compressed, png.m_nID, nullptr), kResultBadArgument);
    EXPECT_EQ(EncodeImageToStream(&stream, &compressed, &png, nullptr), kResultOutOfMemory); // no pixels to lock
    EXPECT_EQ(WriteImageToStreamById(&stream, &image, 0x10000 + 50, nullptr), kResultBadArgument);
    EXPECT_EQ(stream.GetSize(), 0);

    EXPECT_EQ(WriteImageToStreamById(&stream, &image, png.m_nID, nullptr), kResultOK);
    EXPECT_EQ(Contents(stream), Encode(image, u"PNG"));

    // Decoding into a compressed image of the same size replaces its compressed form.
    CImage picture;
    Paint(picture, 16, 16);
    ASSERT_EQ(Decode(Encode(picture, u"PNG"), compressed), kResultOK);
    EXPECT_FALSE(compressed.IsCompressed());
    EXPECT_EQ(Pixel(compressed, 15, 15), Pixel(picture, 15, 15));
}

// The platform encoder's own bytes for a picture's pixels.
std::string PlatformPng(CImageBase& image)
{
    CImNavBase nav(&image, nullptr);
    std::string bytes;
    const host::ByteWriter sink { [](void* to, const uint8_t* b, size_t n) {
                                     static_cast<std::string*>(to)->append(reinterpret_cast<const char*>(b), n);
                                     return true;
                                 },
        &bytes };
    const host::CodecPixels form = image.BitsPerPixel() == 8 ? host::CodecPixels::Grey8 : host::CodecPixels::ARGB32;
    EXPECT_EQ(
        host::EncodePNG(nav.Pixels(), nav.Width(), nav.Height(), nav.RowBytes(), form, sink), host::CodecError::None);
    return bytes;
}

// A value of every bit pattern from x, y and a seed.
uint32_t Noise(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t v = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^ seed;
    v ^= v >> 13;
    v *= 0x5BD1E995u;
    return v ^ (v >> 15);
}

// PNGs are written with their rows filtered on the workers, a slab at a time, and deflated after: the
// bytes are the platform encoder's own, for pictures that pick every filter (noise, gradients each
// filter predicts exactly, flat and transparent areas where filters tie, stripes), widths of one pixel
// and single rows, rows padded in memory, grey pictures, one filtered in several slabs, sizes either side
// of the small-picture bound, on one worker and on four.
TEST_F(CodecTest, PngBytesAreThePlatformEncodersWhereverTheRowsAreFiltered)
{
    using Paint32 = uint32_t (*)(int32_t x, int32_t y);
    struct Case {
        const char* what;
        int32_t width;
        int32_t height;
        Paint32 paint; // null: a grey picture of the noise's low byte
    };
    const Case cases[] = {
        { "noise, every alpha", 301, 97, [](int32_t x, int32_t y) { return Noise(x, y, 1); } },
        { "smooth, just above the small bound", 64, 64,
            [](int32_t x, int32_t y) { return CPixel::Pack(255, x * 4, y * 4, (x * 4 + y * 3) & 0xFF); } },
        { "smooth, just below it", 63, 64,
            [](int32_t x, int32_t y) { return CPixel::Pack(255, x * 4, y * 4, (x * 4 + y * 3) & 0xFF); } },
        { "transparent", 2048, 40, [](int32_t, int32_t) { return 0u; } },
        { "rows of one colour", 257, 90, [](int32_t, int32_t y) { return Noise(0, y, 2) | 0xFF000000u; } },
        { "columns of one colour", 257, 90, [](int32_t x, int32_t) { return Noise(x, 0, 3); } },
        { "planes (average and Paeth)", 199, 120,
            [](int32_t x, int32_t y) {
                return CPixel::Pack(static_cast<uint32_t>(x + y) & 0xFF, static_cast<uint32_t>(3 * x - y) & 0xFF,
                    static_cast<uint32_t>(x / 2 + y / 3) & 0xFF, static_cast<uint32_t>(x * y) & 0xFF);
            } },
        { "noisy stripes", 131, 150, [](int32_t x, int32_t y) { return (x / 3) % 2 ? Noise(x, y, 4) : 0xFF102030u; } },
        { "one pixel wide", 1, 5000, [](int32_t x, int32_t y) { return Noise(x, y / 7, 5); } },
        { "one row", 5000, 1, [](int32_t x, int32_t y) { return Noise(x / 5, y, 6); } },
        // Each pixel half the one before: averaging would predict it exactly, were it tried.
        { "one row halving", 5000, 1,
            [](int32_t x, int32_t) {
                const uint32_t v = 255u >> (x % 9);
                return CPixel::Pack(v, v, v, v);
            } },
        { "one pixel wide halving", 1, 5000,
            [](int32_t, int32_t y) {
                const uint32_t v = 255u >> (y % 9);
                return CPixel::Pack(v, v, v, v);
            } },
        { "several slabs", 1100, 1000, [](int32_t x, int32_t y) { return (x + y) % 97 < 40 ? Noise(x, y, 7) : 0u; } },
        { "grey noise", 203, 100, nullptr },
    };
    for (int32_t workers : { 1, 4 }) {
        WorkerPoolScope pool(4, workers);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << workers << " workers");
            std::string ours;
            std::string platform;
            if (c.paint) {
                CImage image;
                ASSERT_EQ(image.SetSize(c.width, c.height), kResultOK);
                for (int32_t y = 0; y < c.height; ++y)
                    for (int32_t x = 0; x < c.width; ++x)
                        Pixel(image, x, y) = c.paint(x, y);
                ours = Encode(image, u"PNG");
                platform = PlatformPng(image);
            } else {
                CImage8 grey;
                ASSERT_EQ(grey.SetSize(c.width, c.height), kResultOK);
                for (int32_t y = 0; y < c.height; ++y)
                    for (int32_t x = 0; x < c.width; ++x)
                        Grey(grey, x, y) = static_cast<uint8_t>(Noise(x, y, 8) % 7 == 0 ? 0 : Noise(x, y, 9));
                ours = Encode(grey, u"PNG");
                platform = PlatformPng(grey);
            }
            ASSERT_FALSE(platform.empty());
            EXPECT_TRUE(ours == platform) << ours.size() << " bytes against " << platform.size();
        }
    }
}

// The filtered writer refuses what it cannot write as the platform encoder does: a picture small enough
// for the encoder to size its window to it, a filter type it does not know, rows that do not come.
TEST_F(CodecTest, FilteredPngWriterRefusesWhatItCannotWriteAlike)
{
    std::vector<uint8_t> rows(static_cast<size_t>(101 * 4 + 1) * 50, 0);
    struct Source {
        std::vector<uint8_t>* rows;
        int32_t count;
        static const uint8_t* Next(void* context, int32_t* n)
        {
            auto* source = static_cast<Source*>(context);
            *n = source->count;
            return source->count > 0 ? source->rows->data() : nullptr;
        }
    };
    std::string out;
    const host::ByteWriter sink { [](void* to, const uint8_t* b, size_t n) {
                                     static_cast<std::string*>(to)->append(reinterpret_cast<const char*>(b), n);
                                     return true;
                                 },
        &out };
    Source whole { &rows, 50 };
    const host::FilteredRows all { Source::Next, &whole };
    EXPECT_EQ(host::EncodeFilteredPNG(101, 40, host::CodecPixels::ARGB32, all, sink), host::CodecError::BadData);
    EXPECT_EQ(host::EncodeFilteredPNG(101, 50, host::CodecPixels::ARGB32, all, sink), host::CodecError::None);
    rows[static_cast<size_t>(101 * 4 + 1) * 7] = 5;
    EXPECT_EQ(host::EncodeFilteredPNG(101, 50, host::CodecPixels::ARGB32, all, sink), host::CodecError::BadData);
    Source none { &rows, 0 };
    EXPECT_EQ(
        host::EncodeFilteredPNG(101, 50, host::CodecPixels::ARGB32, host::FilteredRows { Source::Next, &none }, sink),
        host::CodecError::OutOfMemory);
}

// Whether two images hold the same pixels.
bool SamePixels(CImage& a, CImage& b)
{
    CImNavBase na(&a, nullptr);
    CImNavBase nb(&b, nullptr);
    if (na.Width() != nb.Width() || na.Height() != nb.Height())
        return false;
    for (int32_t y = 0; y < na.Height(); ++y) {
        if (std::memcmp(na.Pixels() + static_cast<ptrdiff_t>(y) * na.RowBytes(),
                nb.Pixels() + static_cast<ptrdiff_t>(y) * nb.RowBytes(), static_cast<size_t>(na.Width()) * 4)
            != 0)
            return false;
    }
    return true;
}

// The filtered rows of a picture, handed to a PNG writer slabRows at a time.
struct FilteredSource {
    std::vector<uint8_t> rows;
    int64_t rowBytes { 0 };
    int32_t height { 0 };
    int32_t slabRows { 0 };
    int32_t done { 0 };

    FilteredSource(CImageBase& image, int32_t slab)
        : slabRows(slab)
    {
        CImNavBase nav(&image, nullptr);
        const host::CodecPixels form = image.BitsPerPixel() == 8 ? host::CodecPixels::Grey8 : host::CodecPixels::ARGB32;
        rowBytes = FilteredPNGRowBytes(nav.Width(), form);
        height = nav.Height();
        rows.resize(static_cast<size_t>(rowBytes * height));
        EXPECT_EQ(
            FilterPNGRows(nav.Pixels(), nav.Width(), height, nav.RowBytes(), form, 0, height, rows.data()), kResultOK);
    }
    host::FilteredRows Rows()
    {
        done = 0;
        return host::FilteredRows { Next, this };
    }
    static const uint8_t* Next(void* context, int32_t* n)
    {
        auto* source = static_cast<FilteredSource*>(context);
        *n = std::min(source->slabRows, source->height - source->done);
        const uint8_t* slab = source->rows.data() + source->rowBytes * source->done;
        source->done += *n;
        return slab;
    }
};

// Large pictures are deflated in bands on the workers, each band primed with the 32 KiB of rows before
// it: wherever the bands and the slabs the rows come in are cut (across rows, either side of the
// window's size, one row a slab), the PNG decodes to the platform encoder's pixels, the bytes are the
// same on one worker and on four, a picture in one band is the platform encoder's bytes exactly, and
// matches reaching back across a cut keep the data as small as one stream keeps it. A picture past the
// banded bound is written so by the image writer, on every worker count alike.
TEST_F(CodecTest, PngBandsDecodeToThePlatformEncodersPixelsWhereverTheyAreCut)
{
    CImage noise;
    ASSERT_EQ(noise.SetSize(301, 97), kResultOK);
    CImage repeating; // rows repeating every eight, so that most of the data are matches reaching back
    ASSERT_EQ(repeating.SetSize(301, 97), kResultOK);
    CImage8 grey;
    ASSERT_EQ(grey.SetSize(203, 100), kResultOK);
    for (int32_t y = 0; y < 100; ++y) {
        for (int32_t x = 0; x < 301; ++x) {
            if (y < 97) {
                Pixel(noise, x, y) = Noise(x, y, 11);
                Pixel(repeating, x, y) = Noise(x, y % 8, 12) | 0xFF000000u;
            }
            if (x < 203)
                Grey(grey, x, y) = static_cast<uint8_t>(Noise(x, y, 13));
        }
    }
    struct Picture {
        const char* what;
        CImageBase* image;
    };
    const Picture pictures[] = { { "noise", &noise }, { "repeating rows", &repeating }, { "grey", &grey } };
    for (const Picture& picture : pictures) {
        const std::string platform = PlatformPng(*picture.image);
        CImage expected;
        ASSERT_EQ(Decode(platform, expected), kResultOK);
        // Slabs of rows and bands of bytes; a band of 0 stands for one band of all the rows.
        const std::pair<int32_t, int64_t> cuts[] = { { 1000, 1000 }, { 1000, 32767 }, { 1000, 32768 }, { 1000, 32769 },
            { 7, 100003 }, { 7, 1000 }, { 1, 1000 }, { 1000, 0 } };
        for (const auto& [slab, bandOrAll] : cuts) {
            FilteredSource source(*picture.image, slab);
            const int64_t total = source.rowBytes * source.height;
            const int64_t band = bandOrAll > 0 ? bandOrAll : total;
            {
                SCOPED_TRACE(testing::Message() << picture.what << ", slabs of " << slab << " rows, bands of " << band);
                std::string bytes[2];
                for (const int32_t workers : { 1, 4 }) {
                    WorkerPoolScope pool(4, workers);
                    std::string& out = bytes[workers == 1 ? 0 : 1];
                    const host::ByteWriter sink { [](void* to, const uint8_t* b, size_t n) {
                                                     static_cast<std::string*>(to)->append(
                                                         reinterpret_cast<const char*>(b), n);
                                                     return true;
                                                 },
                        &out };
                    ASSERT_EQ(
                        host::EncodeFilteredPNGInBands(picture.image->Width(), picture.image->Height(),
                            picture.image->BitsPerPixel() == 8 ? host::CodecPixels::Grey8 : host::CodecPixels::ARGB32,
                            source.Rows(), sink, band, PNGWorkerJobs()),
                        host::CodecError::None);
                }
                EXPECT_TRUE(bytes[0] == bytes[1]) << "the bytes differ between one worker and four";
                CImage decoded;
                ASSERT_EQ(Decode(bytes[0], decoded), kResultOK);
                EXPECT_TRUE(SamePixels(decoded, expected));
                if (slab >= source.height && band >= total)
                    EXPECT_TRUE(bytes[0] == platform) << "one band is not the platform encoder's bytes";
                const int64_t runs = (total + band - 1) / band + (source.height + slab - 1) / slab;
                EXPECT_LE(static_cast<int64_t>(bytes[0].size()), static_cast<int64_t>(platform.size()) + 200 * runs);
            }
        }
    }
    // Past the bound, through the image writer: rows of noise between smooth ones.
    CImage large;
    const int32_t side = 1500;
    ASSERT_GT(int64_t { side } * (4 * side + 1), host::kBandedPNGBytes);
    ASSERT_EQ(large.SetSize(side, side), kResultOK);
    CImNavBase nav(&large, nullptr);
    for (int32_t y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(nav.Pixels() + static_cast<ptrdiff_t>(y) * nav.RowBytes());
        for (int32_t x = 0; x < side; ++x)
            row[x] = (y / 16) % 8 == 0 ? Noise(x, y, 14) : CPixel::Pack(255, x & 0xFF, y & 0xFF, 9);
    }
    std::string written[2];
    for (const int32_t workers : { 1, 4 }) {
        WorkerPoolScope pool(4, workers);
        written[workers == 1 ? 0 : 1] = Encode(large, u"PNG");
    }
    EXPECT_TRUE(written[0] == written[1]) << "the bytes differ between one worker and four";
    CImage decoded;
    CImage expected;
    ASSERT_EQ(Decode(written[1], decoded), kResultOK);
    ASSERT_EQ(Decode(PlatformPng(large), expected), kResultOK);
    EXPECT_TRUE(SamePixels(decoded, expected));
}

// The banded writer refuses what the serial one refuses, and band sizes it cannot cut by; a sink that
// stops taking bytes ends it with a write failure, on one worker and on four.
TEST_F(CodecTest, BandedPngWriterRefusesWhatItCannotWrite)
{
    constexpr int32_t kWidth = 101;
    constexpr int32_t kHeight = 50;
    constexpr size_t kRowBytes = kWidth * 4 + 1;
    struct Source {
        std::vector<uint8_t> rows;
        int32_t count;
        static const uint8_t* Next(void* context, int32_t* n)
        {
            auto* source = static_cast<Source*>(context);
            *n = source->count;
            return source->count > 0 ? source->rows.data() : nullptr;
        }
    };
    struct Sink {
        size_t room; // bytes taken before it fails
        size_t taken { 0 };
        static bool Write(void* context, const uint8_t*, size_t n)
        {
            auto* sink = static_cast<Sink*>(context);
            if (n > sink->room - sink->taken)
                return false;
            sink->taken += n;
            return true;
        }
    };
    // The whole PNG's size, so that a sink can fail at its last byte.
    Source whole { std::vector<uint8_t>(kRowBytes * kHeight, 0), kHeight };
    Sink all { SIZE_MAX };
    ASSERT_EQ(host::EncodeFilteredPNGInBands(kWidth, kHeight, host::CodecPixels::ARGB32,
                  host::FilteredRows { Source::Next, &whole }, host::ByteWriter { Sink::Write, &all }, 1000),
        host::CodecError::None);
    ASSERT_GT(all.taken, size_t { 33 + 12 + 12 + 8 }) << "the header, one data chunk and the end";
    struct Case {
        const char* what;
        int32_t height;
        int32_t slabRows; // 0: no rows come
        size_t badFilterRow; // a row whose filter type is 5 (past the last row: none)
        int64_t band;
        size_t room;
        host::CodecError answer;
    };
    const Case cases[] = {
        { "small enough for the serial encoder's own window", 40, 40, 99, 1000, SIZE_MAX, host::CodecError::BadData },
        { "no band size", kHeight, kHeight, 99, 0, SIZE_MAX, host::CodecError::BadData },
        { "a band past the largest", kHeight, kHeight, 99, host::kMaxDeflateBandBytes + 1, SIZE_MAX,
            host::CodecError::BadData },
        { "a filter type past Paeth", kHeight, kHeight, 31, 1000, SIZE_MAX, host::CodecError::BadData },
        { "rows that do not come", kHeight, 0, 99, 1000, SIZE_MAX, host::CodecError::OutOfMemory },
        { "a sink that fills in the header", kHeight, kHeight, 99, 1000, 20, host::CodecError::WriteFailed },
        { "a sink that fills in the data", kHeight, kHeight, 99, 1000, 33 + 8 + 2, host::CodecError::WriteFailed },
        { "a sink that fills at the end", kHeight, kHeight, 99, 1000, all.taken - 1, host::CodecError::WriteFailed },
        { "written", kHeight, kHeight, 99, 1000, SIZE_MAX, host::CodecError::None },
    };
    for (const int32_t workers : { 1, 4 }) {
        WorkerPoolScope pool(4, workers);
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << k.what << ", " << workers << " workers");
            Source source { std::vector<uint8_t>(kRowBytes * kHeight, 0), k.slabRows };
            if (k.badFilterRow < static_cast<size_t>(kHeight))
                source.rows[kRowBytes * k.badFilterRow] = 5;
            Sink sink { k.room };
            EXPECT_EQ(host::EncodeFilteredPNGInBands(kWidth, k.height, host::CodecPixels::ARGB32,
                          host::FilteredRows { Source::Next, &source }, host::ByteWriter { Sink::Write, &sink }, k.band,
                          PNGWorkerJobs()),
                k.answer);
        }
    }
}

TEST_F(CodecTest, MemBlocksHoldExactlyTheEncodedBytes)
{
    CImage image;
    Paint(image, 5, 5);
    CMemBlock block;
    ASSERT_EQ(WriteImageToMemBlock(&block, &image, vCString(u"PNG"), nullptr), kResultOK);
    const std::string png = Encode(image, u"PNG");
    ASSERT_EQ(block.GetCount(), png.size());
    EXPECT_EQ(std::memcmp(block.GetData(), png.data(), png.size()), 0);

    CImage decoded;
    ASSERT_EQ(ReadImageFromMemBlock(&block, &decoded), kResultOK);
    EXPECT_EQ(Pixel(decoded, 4, 4), Pixel(image, 4, 4));
    CImage8 grey;
    ASSERT_EQ(ReadImage8FromMemBlock(&block, &grey), kResultOK);
    EXPECT_EQ(grey.Width(), 5);
    EXPECT_EQ(ReadImageFromMemBlock(nullptr, &decoded), kResultBadArgument);
    EXPECT_EQ(WriteImageToMemBlock(nullptr, &image, vCString(u"PNG"), nullptr), kResultBadArgument);

    // A second write replaces the block's contents.
    CImage small;
    Paint(small, 1, 1);
    ASSERT_EQ(WriteImageToMemBlock(&block, &small, vCString(u"PNG"), nullptr), kResultOK);
    EXPECT_EQ(block.GetCount(), Encode(small, u"PNG").size());
}

TEST_F(CodecTest, ImageChunkSizeIsTheEncodedLength)
{
    CImage image;
    Paint(image, 6, 3);
    vCMemFile stream;
    ASSERT_EQ(stream.WriteULong(0xAABBCCDDu), kResultOK);
    ASSERT_EQ(WriteImageChunk(&stream, 'pict', &image, vCString(u"JPEG")), kResultOK);
    const std::string jpeg = Encode(image, u"JPEG");
    EXPECT_EQ(stream.Tell(), stream.GetSize());
    EXPECT_EQ(stream.GetSize(), 4 + 12 + static_cast<int64_t>(jpeg.size()));
    ASSERT_EQ(stream.Seek(4), kResultOK);
    uint32_t tag = 0;
    int64_t size = 0;
    ASSERT_EQ(stream.ReadULong(&tag), kResultOK);
    ASSERT_EQ(stream.ReadInt64(&size), kResultOK);
    EXPECT_EQ(tag, static_cast<uint32_t>('pict'));
    EXPECT_EQ(size, static_cast<int64_t>(jpeg.size()));
    EXPECT_EQ(Contents(stream).substr(16), jpeg);

    EXPECT_EQ(WriteImageChunk(nullptr, 'pict', &image, vCString(u"PNG")), kResultBadArgument);
    EXPECT_EQ(WriteImageChunk(&stream, 'pict', &image, vCString(u"Targa")), kResultBadArgument);
}

TEST_F(CodecTest, StreamProviderReadsNoMoreThanRemains)
{
    vCMemFile stream;
    Fill(stream, "abcdef");
    ASSERT_EQ(stream.Seek(4), kResultOK);
    char buffer[8] = {};
    EXPECT_EQ(StreamProviderGetBytes(&stream, buffer, 8), 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(StreamProviderGetBytes(&stream, buffer, 8), 0);
    EXPECT_EQ(StreamProviderGetBytes(nullptr, buffer, 8), 0);
}

} // namespace
