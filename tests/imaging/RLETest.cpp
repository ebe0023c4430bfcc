#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/CRLE.h>
#include <imaging/CRLE8.h>
#include <imaging/CRLE8Reader.h>
#include <imaging/CRLEReader.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kA = 0xFF000001u, kB = 0xFF000002u, kC = 0xFF000003u, kD = 0xFF000004u, // pixels, not a message id
    kE = 0xFF000005u, kF = 0xFF000006u, kG = 0xFF000007u, kH = 0xFF000008u; // pixels, not a message id

// Masks whose fields a test sets by hand, to read blocks that did not come from the coder.
template<typename Mask> class HandMade : public Mask {
public:
    void SetShape(int32_t width, int32_t height, bool coded)
    {
        this->m_nWidth = width;
        this->m_nHeight = height;
        this->m_bCoded = coded ? 1 : 0;
    }
};
using HandMadeRLE = HandMade<CRLE>;
using HandMadeRLE8 = HandMade<CRLE8>;

using PixelRule = uint32_t (*)(int32_t x, int32_t y);

void Paint(CImage& image, PixelRule rule)
{
    CImNav nav(&image);
    ASSERT_TRUE(nav.IsLocked());
    for (int32_t y = 0; y < nav.Height(); ++y)
        for (int32_t x = 0; x < nav.Width(); ++x)
            nav.PixelRow(y)[x] = rule(x, y);
}

void Paint8(CImage8& image, PixelRule rule)
{
    CImNav8 nav(&image);
    ASSERT_TRUE(nav.IsLocked());
    for (int32_t y = 0; y < nav.Height(); ++y)
        for (int32_t x = 0; x < nav.Width(); ++x)
            nav.PixelRow(y)[x] = static_cast<uint8_t>(rule(x, y));
}

std::vector<uint32_t> Pixels(CImage& image)
{
    CImNav nav(&image);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < nav.Height(); ++y)
        out.insert(out.end(), nav.PixelRow(y), nav.PixelRow(y) + nav.Width());
    return out;
}

std::vector<uint8_t> Bytes(CImage8& image)
{
    CImNav8 nav(&image);
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < nav.Height(); ++y)
        out.insert(out.end(), nav.PixelRow(y), nav.PixelRow(y) + nav.Width());
    return out;
}

// A 9-row image whose every row is the given pixels, coded into a block large enough for any form.
void EncodeRows(CRLE& mask, CImage& image, const std::vector<uint32_t>& row)
{
    ASSERT_EQ(image.Create(static_cast<int32_t>(row.size()), 9), kResultOK);
    CImNav nav(&image);
    for (int32_t y = 0; y < 9; ++y)
        std::copy(row.begin(), row.end(), nav.PixelRow(y));
    ASSERT_EQ(mask.SetSize(static_cast<uint32_t>(9 + 9 * 2 * row.size() + 1), 1), 1);
    ASSERT_EQ(mask.EncodeNav(nav), kResultOK);
    ASSERT_TRUE(mask.IsCoded());
}

// The words of row 0's runs.
std::vector<uint32_t> FirstRowRuns(const CRLE& mask)
{
    const uint32_t* data = mask.GetData();
    return std::vector<uint32_t>(data + data[0], data + data[1]);
}

// Bilinear reference on plain pixels: edge pixels repeat outward, as the readers clamp.
uint32_t ClampedBilerp(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, int32_t x, int32_t upper,
    int32_t lower, uint32_t fx, uint32_t fy)
{
    auto at = [&](int32_t column, int32_t row) {
        column = std::clamp(column, 0, width - 1);
        row = std::clamp(row, 0, height - 1);
        return pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)];
    };
    return CPixel::Bilerp(at(x, upper), at(x + 1, upper), at(x, lower), at(x + 1, lower), fx, fy);
}

// Fixtures for the round trips. Transparent pixels are 0 so that every fixture must come back exact.
struct Fixture {
    const char* name;
    int32_t width;
    int32_t height;
    PixelRule rule;
    bool compresses; // for the 32-bit image
};

uint32_t AllTransparent(int32_t, int32_t)
{
    return 0;
}
uint32_t AllOpaque(int32_t, int32_t)
{
    return 0xFF336699u;
}
uint32_t VerticalStripes(int32_t x, int32_t)
{
    return (x / 3) % 2 ? 0xFFFF0000u : 0x8000FF00u;
}
uint32_t HorizontalStripes(int32_t, int32_t y)
{
    return y % 2 ? 0xFFFFFFFFu : 0u;
}
uint32_t SinglePixel(int32_t x, int32_t y)
{
    return x == 4 && y == 5 ? 0xFF123456u : 0u;
}
uint32_t Noise(int32_t x, int32_t y)
{
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return (h & 0x10u) ? 0u : (h | 0xFF000000u);
}
uint32_t Blobs(int32_t x, int32_t y)
{
    // Flat areas with a few literals: ovals of colour on transparency.
    const int32_t dx = x - 20, dy = y - 12;
    if (dx * dx + 3 * dy * dy < 200)
        return 0xFF000000u | static_cast<uint32_t>((x * 7) & 0xF0);
    return x % 17 == 0 ? 0x40FFFFFFu : 0u;
}
// 100 x 100: each row a repeat of k white pixels, then 100 - k distinct opaque pixels. The coded form
// takes 100 (table) + sum (2 + 100 - k + 1) + 1 = 10401 - sum k words; k is 24 on every row except
// row 0, where it is 26 (7,999 words, compressed) or 25 (8,000 words, kept raw).
template<int32_t kFirstRow> uint32_t ThresholdRule(int32_t x, int32_t y)
{
    const int32_t k = y == 0 ? kFirstRow : 24;
    if (x < k)
        return 0xFFFFFFFFu;
    return 0xFF000000u | static_cast<uint32_t>(y * 1000 + x);
}

const Fixture kFixtures[] = {
    { "all transparent", 40, 30, AllTransparent, true },
    { "all opaque", 40, 30, AllOpaque, true },
    { "vertical stripes", 40, 30, VerticalStripes, true },
    { "horizontal stripes", 40, 30, HorizontalStripes, true },
    { "single pixel", 9, 9, SinglePixel, true },
    { "width 8 never coded", 8, 40, AllOpaque, false },
    { "width 9", 9, 40, AllOpaque, true },
    { "width 10", 10, 40, AllOpaque, true },
    { "height 8 never coded", 40, 8, AllOpaque, false },
    { "one row", 300, 1, AllOpaque, false },
    { "noise", 37, 23, Noise, false },
    { "blobs", 45, 25, Blobs, true },
    { "7,999 words of 8,000", 100, 100, ThresholdRule<26>, true },
    { "8,000 words of 8,000", 100, 100, ThresholdRule<25>, false },
};

} // namespace

// Run layouts of hand-checked rows, word by word.
TEST(RLETest, RunChoiceFollowsTheWorkedExamples)
{
    CImage image;
    CRLE mask;

    EncodeRows(mask, image, { kA, kB, kB, kC, kD, kE, kF, kG, kH });
    EXPECT_EQ(
        FirstRowRuns(mask), (std::vector<uint32_t> { 0x80000002u, kA, kB, 0x80000007u, kB, kC, kD, kE, kF, kG, kH }));

    EncodeRows(mask, image, { kA, kB, kB, kB, kC, kD, kE, kF, kG });
    EXPECT_EQ(
        FirstRowRuns(mask), (std::vector<uint32_t> { 0x80000002u, kA, kB, 2u, kB, 0x80000005u, kC, kD, kE, kF, kG }));

    // Transparent pixels with different colour bits: one repeat run keeping the first pixel's word.
    EncodeRows(mask, image, { 0x00112233u, 0x00445566u, 0x00778899u, 0x00AABBCCu, 0, 1, 2, 3, 4 });
    EXPECT_EQ(FirstRowRuns(mask), (std::vector<uint32_t> { 9u, 0x00112233u }));
    CRLECursor cursor;
    mask.SeekTo(cursor, 0, 0);
    for (int32_t x = 0; x < 9; ++x)
        EXPECT_EQ(mask.ReadPixel(cursor), 0x00112233u) << x;

    // The last column is always a literal of 1.
    EncodeRows(mask, image, { kA, kA, kA, kA, kA, kA, kA, kA, kB });
    EXPECT_EQ(FirstRowRuns(mask), (std::vector<uint32_t> { 8u, kA, 0x80000001u, kB }));
}

TEST(RLETest, MeasureAndThresholdFollowTheWorkedExamples)
{
    // 9 x 9 of one colour: 9 offsets, nine repeat runs and the spare word.
    CImage flat(9, 9);
    Paint(flat, AllOpaque);
    EXPECT_EQ(CRLE::MeasureImage(&flat), 28u);
    CRLE mask;
    ASSERT_EQ(mask.BuildFromImage(&flat), kResultOK);
    EXPECT_TRUE(mask.IsCoded());
    EXPECT_EQ(mask.GetCount(), 28u);
    EXPECT_EQ(mask.GetData()[27], 0u);

    CImage narrow(8, 100);
    Paint(narrow, AllOpaque);
    EXPECT_EQ(CRLE::MeasureImage(&narrow), 800u);
    ASSERT_EQ(mask.BuildFromImage(&narrow), kResultOK);
    EXPECT_FALSE(mask.IsCoded());
    EXPECT_EQ(mask.GetCount(), 800u);

    CImage below(100, 100), at(100, 100);
    Paint(below, ThresholdRule<26>);
    Paint(at, ThresholdRule<25>);
    EXPECT_EQ(CRLE::MeasureImage(&below), 7999u);
    EXPECT_EQ(CRLE::MeasureImage(&at), 8000u);

    // A locked navigator that is not 32-bit is refused; an unlocked one reports 5.
    CImage8 bytes(20, 20);
    CImNavBase byteNav(&bytes, nullptr);
    EXPECT_EQ(mask.BuildFromNav(byteNav), kResultBadArgument);
    CImage empty;
    CImNavBase unlocked(&empty, nullptr);
    EXPECT_EQ(mask.BuildFromNav(unlocked), kResultOutOfMemory);
    EXPECT_EQ(mask.BuildFromImage(&empty), kResultOutOfMemory);

    // A block smaller than the measure makes EncodeNav fail with 6 and leave the mask uncoded.
    CImNavBase flatNav(&flat, nullptr);
    ASSERT_EQ(mask.SetSize(27, 1), 1);
    EXPECT_EQ(mask.EncodeNav(flatNav), kResultBadArgument);
    EXPECT_FALSE(mask.IsCoded());
}

TEST(RLETest, ByteMasksFollowTheWorkedExamples)
{
    // 300 equal bytes: repeat runs of 126, 126 and 48.
    CImage8 image(300, 9);
    Paint8(image, [](int32_t, int32_t) -> uint32_t { return 7; });
    CRLE8 mask;
    ASSERT_EQ(mask.BuildFromImage(&image), kResultOK);
    ASSERT_TRUE(mask.IsCoded());
    EXPECT_EQ(mask.GetCount(), 36u + 9u * 6u + 1u);
    uint32_t offset = 0;
    std::memcpy(&offset, mask.GetData() + 4, 4);
    EXPECT_EQ(offset, 42u);
    const std::vector<uint8_t> row(mask.GetData() + 36, mask.GetData() + 42);
    EXPECT_EQ(row, (std::vector<uint8_t> { 126, 7, 126, 7, 48, 7 }));

    // 300 bytes that never repeat: literals of 126, 126 and 48 (headers 0xFE, 0xFE, 0xB0).
    Paint8(image, [](int32_t x, int32_t) -> uint32_t { return static_cast<uint32_t>(x % 2); });
    ASSERT_EQ(mask.SetSize(4 * 9 + 9 * 310, 1), 1);
    CImNav8 nav(&image);
    ASSERT_EQ(mask.EncodeNav(nav), kResultOK);
    const uint8_t* data = mask.GetData();
    EXPECT_EQ(data[36], 0xFE);
    EXPECT_EQ(data[36 + 127], 0xFE);
    EXPECT_EQ(data[36 + 254], 0xB0);

    // Sides under 9 are never coded.
    CImage8 small(8, 1000);
    EXPECT_EQ(CRLE8::MeasureImage(&small), 8000u);
    EXPECT_EQ(small.Compress(), kResultOK);
    EXPECT_FALSE(small.IsCompressed());
}

TEST(RLETest, SeekIntoALiteralReadsOnAcrossRuns)
{
    CImage image;
    CRLE mask;
    // Literal (A, B), literal (B, C .. H); a seek to column 5 sits inside the second literal.
    EncodeRows(mask, image, { kA, kB, kB, kC, kD, kE, kF, kG, kH });
    CRLECursor cursor;
    mask.SeekTo(cursor, 6, 4);
    EXPECT_EQ(mask.ReadPixel(cursor), kF);
    EXPECT_EQ(mask.ReadPixel(cursor), kG);
    EXPECT_EQ(mask.ReadPixel(cursor), kH);
    // On into the next row's first run.
    EXPECT_EQ(mask.ReadPixel(cursor), kA);

    EncodeRows(mask, image, { kA, kB, kB, kB, kC, kD, kE, kF, kG });
    mask.SeekTo(cursor, 1, 0);
    EXPECT_EQ(mask.ReadPixel(cursor), kB); // end of the literal (A, B)
    EXPECT_EQ(mask.ReadPixel(cursor), kB); // the repeat of 2
    EXPECT_EQ(mask.ReadPixel(cursor), kB);
    EXPECT_EQ(mask.ReadPixel(cursor), kC);

    // After the last pixel of the last row the cursor is exhausted: zeros, never a read past the end.
    mask.SeekTo(cursor, 8, 8);
    EXPECT_EQ(mask.ReadPixel(cursor), kG);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(mask.ReadPixel(cursor), 0u);
    // Positions outside the picture leave the cursor exhausted.
    for (const vCPoint& p : { vCPoint { -1, 0 }, vCPoint { 9, 0 }, vCPoint { 0, 9 }, vCPoint { 0, -1 } }) {
        mask.SeekTo(cursor, p.x, p.y);
        EXPECT_EQ(mask.ReadPixel(cursor), 0u) << p.x << "," << p.y;
    }
}

TEST(RLETest, BilinearReadersClampAtTheEdges)
{
    CImage image(12, 10);
    Paint(image, [](int32_t x, int32_t y) -> uint32_t { return 0xFF000000u | static_cast<uint32_t>(x * 16 + y); });
    CRLE mask;
    ASSERT_EQ(mask.BuildFromImage(&image), kResultOK);
    const std::vector<uint32_t> pixels = Pixels(image);

    CRLEReader reader(mask);
    uint32_t out = 0;
    // Last column: both samples of a row are the last pixel, so fx changes nothing.
    reader.SeekTo(11, 3, 4);
    EXPECT_EQ(reader.SampleBilinear(&out, 11, 200, 0), pixels[3 * 12 + 11]);
    EXPECT_EQ(out, pixels[3 * 12 + 11]);
    // Column -1: column 0 twice.
    reader.SeekTo(-1, 0, 0);
    EXPECT_EQ(reader.SampleBilinear(&out, -1, 128, 0), pixels[0]);
    // Stepping on from -1 and from far left reads real columns, not the cursors' leftovers.
    EXPECT_EQ(reader.SampleBilinear(&out, 0, 128, 0), ClampedBilerp(pixels, 12, 10, 0, 0, 0, 128, 0));
    reader.SeekTo(-5, 2, 3);
    for (int32_t x = -4; x < 14; ++x)
        EXPECT_EQ(reader.SampleBilinear(&out, x, 77, 190), ClampedBilerp(pixels, 12, 10, x, 2, 3, 77, 190)) << x;

    CImage8 bytes(12, 10);
    Paint8(bytes, [](int32_t x, int32_t y) -> uint32_t { return static_cast<uint32_t>(x * 20 + y); });
    CRLE8 mask8;
    ASSERT_EQ(mask8.BuildFromImage(&bytes), kResultOK);
    CRLE8Reader reader8(mask8);
    reader8.SeekTo(11, 9, 9);
    EXPECT_EQ(reader8.SampleBilinear(11, 255, 255), 11 * 20 + 9);
    reader8.SeekTo(-1, 0, 0);
    EXPECT_EQ(reader8.SampleBilinear(-1, 128, 0), 0);
    // Between 0 and 20 at fx = 128: 0 + (20 x 128 + 127) / 256 = 10.
    EXPECT_EQ(reader8.SampleBilinear(0, 128, 0), 10);
}

// Every fixture, 32-bit and 8-bit: compress when the rule says so, never lock while compressed,
// decompress bit-exact; reading and sampling straight from the coded form equal the same work on the
// decompressed pixels.
TEST(RLETest, RoundTripsAndDrawingFromTheCodedForm)
{
    for (const Fixture& fixture : kFixtures) {
        SCOPED_TRACE(fixture.name);
        CImage image(fixture.width, fixture.height);
        Paint(image, fixture.rule);
        const std::vector<uint32_t> original = Pixels(image);

        ASSERT_EQ(image.Compress(), kResultOK);
        ASSERT_EQ(image.IsCompressed(), fixture.compresses);
        ASSERT_TRUE(image.IsValid());
        if (fixture.compresses) {
            ASSERT_NE(image.Mask(), nullptr);
            EXPECT_FALSE(image.HasBuffer());
            EXPECT_FALSE(CImNav(&image).IsLocked());
            EXPECT_EQ(image.Compress(), kResultOK); // already compressed: nothing happens
            const CRLE& mask = *image.Mask();
            // The whole picture read in row order from (0, 0), without further seeks.
            CRLECursor cursor;
            mask.SeekTo(cursor, 0, 0);
            for (size_t i = 0; i < original.size(); ++i)
                ASSERT_EQ(mask.ReadPixel(cursor), original[i]) << i;
            // An enlarged drawing (0.625 source pixels per destination pixel, 16.16) through the
            // bilinear reader, row by row, against the same sampling of the plain pixels.
            const int32_t step = 0xA000;
            for (int32_t dy = 0; dy < fixture.height; ++dy) {
                const int32_t sy = dy * 0x13000 / 2;
                CRLEReader reader(mask);
                reader.SeekTo(-1, sy >> 16, (sy >> 16) + 1);
                for (int32_t dx = 0, sx = 0; sx >> 16 < fixture.width; ++dx, sx += step) {
                    const uint32_t fx = (sx >> 8) & 255, fy = (sy >> 8) & 255;
                    uint32_t out = 0;
                    ASSERT_EQ(reader.SampleBilinear(&out, sx >> 16, fx, fy),
                        ClampedBilerp(
                            original, fixture.width, fixture.height, sx >> 16, sy >> 16, (sy >> 16) + 1, fx, fy))
                        << dx << "," << dy;
                }
            }
        }
        ASSERT_EQ(image.Decompress(), kResultOK);
        EXPECT_FALSE(image.IsCompressed());
        EXPECT_EQ(image.Mask(), nullptr);
        EXPECT_EQ(Pixels(image), original);

        // The same picture as bytes (the low byte of each pixel).
        CImage8 bytes(fixture.width, fixture.height);
        Paint8(bytes, fixture.rule);
        const std::vector<uint8_t> originalBytes = Bytes(bytes);
        ASSERT_EQ(bytes.Compress(), kResultOK);
        const bool byteCompressed = bytes.IsCompressed();
        if (fixture.width < 9 || fixture.height < 9) {
            EXPECT_FALSE(byteCompressed);
        }
        if (byteCompressed) {
            const CRLE8& mask = *bytes.Mask();
            CRLECursor cursor;
            for (int32_t y = 0; y < fixture.height; ++y) {
                const int32_t x0 = (y * 5) % fixture.width;
                mask.SeekTo(cursor, x0, y);
                for (int32_t x = x0; x < fixture.width; ++x)
                    ASSERT_EQ(mask.ReadByte(cursor), originalBytes[static_cast<size_t>(y * fixture.width + x)]);
            }
            CRLE8Reader reader(mask);
            CImage8 plain(fixture.width, fixture.height);
            Paint8(plain, fixture.rule);
            CImNav8 nav(&plain);
            for (int32_t y = 0; y + 1 < fixture.height; y += 3) {
                reader.SeekTo(0, y, y + 1);
                for (int32_t x = 0; x + 1 < fixture.width; ++x) {
                    // Inside the area the navigator's sampler and the reader agree.
                    const int32_t sx = (x << 16) | 0x5A00, sy = (y << 16) | 0xC300;
                    ASSERT_EQ(reader.SampleBilinear(x, 0x5A, 0xC3), nav.SampleBilinear(sx, sy)) << x << "," << y;
                }
            }
        }
        ASSERT_EQ(bytes.Decompress(), kResultOK);
        EXPECT_FALSE(bytes.IsCompressed());
        EXPECT_EQ(Bytes(bytes), originalBytes);
    }
}

TEST(RLETest, ChannelMasksCodeOneByteOfEachPixel)
{
    CImage image(30, 12);
    Paint(image, [](int32_t x, int32_t y) -> uint32_t {
        return (x < 15 ? 0xFF000000u : 0x10000000u) | static_cast<uint32_t>(y << 8) | 0x00AA00BBu;
    });
    struct Case {
        RLEChannel channel;
        uint32_t shift;
    };
    for (const Case& c : { Case { RLEChannel::Alpha, 24 }, Case { RLEChannel::Green, 8 } }) {
        CRLE8 mask;
        ASSERT_EQ(mask.BuildFromImageChannel(&image, c.channel), kResultOK);
        EXPECT_TRUE(mask.IsCoded());
        CImNav nav(&image);
        EXPECT_EQ(CRLE8::MeasureNavChannel(nav, c.channel), mask.GetCount());
        CRLECursor cursor;
        mask.SeekTo(cursor, 0, 0);
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 30; ++x)
                ASSERT_EQ(mask.ReadByte(cursor), static_cast<uint8_t>(nav.PixelRow(y)[x] >> c.shift)) << x << "," << y;
    }
    // An 8-bit navigator is not a channel source.
    CImage8 bytes(20, 20);
    CRLE8 mask;
    CImNavBase byteNav(&bytes, nullptr);
    EXPECT_EQ(mask.BuildFromNavChannel(byteNav, RLEChannel::Alpha), kResultBadArgument);
}

// Aligned images stay as they are; creating, clearing or freeing a compressed image drops its mask
// (the leak checker sees a mask that is not deleted).
TEST(RLETest, ImageLifecycleAroundTheMask)
{
    CImage aligned(40, 40, RowAlignment::Aligned);
    EXPECT_EQ(aligned.Compress(), kResultOK);
    EXPECT_FALSE(aligned.IsCompressed());
    EXPECT_TRUE(aligned.HasBuffer());
    EXPECT_EQ(aligned.Decompress(), kResultOK);

    CImage image(40, 40);
    EXPECT_EQ(image.Decompress(), kResultOK); // not compressed: nothing to do
    EXPECT_TRUE(image.HasBuffer());

    ASSERT_EQ(image.Compress(), kResultOK);
    ASSERT_TRUE(image.IsCompressed());
    EXPECT_EQ(image.Clear(), kResultOK);
    EXPECT_FALSE(image.IsCompressed());
    EXPECT_TRUE(image.HasBuffer());

    ASSERT_EQ(image.Compress(), kResultOK);
    ASSERT_TRUE(image.IsCompressed());
    EXPECT_EQ(image.Create(20, 20), kResultOK);
    EXPECT_FALSE(image.IsCompressed());

    ASSERT_EQ(image.Compress(), kResultOK);
    image.FreePixels();
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.Mask(), nullptr);
    EXPECT_EQ(image.Compress(), kResultOK); // nothing to compress
    EXPECT_FALSE(image.IsCompressed());

    CImage8 bytes(40, 40);
    ASSERT_EQ(bytes.Compress(), kResultOK);
    ASSERT_TRUE(bytes.IsCompressed());
    EXPECT_EQ(bytes.SetSize(40, 40), kResultOK);
    EXPECT_FALSE(bytes.IsCompressed());
    ASSERT_EQ(bytes.Compress(), kResultOK);
    // The destructor deletes the mask of a compressed image.
}

// Blocks that did not come from the coder: every offset, run length and index is checked, so reading
// them gives zeros where the data runs out and never touches memory past the block (the address
// sanitizer would report it).
TEST(RLETest, DamagedBlocksNeverReadPastTheirEnd)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        int32_t width;
        int32_t height;
        bool coded;
    };
    const Case cases[] = {
        { "offset beyond the block", { 1000, 3, 2, kA, 0 }, 9, 2, true },
        { "literal longer than the block", { 2, 3, 0x80000100u, kA, kB }, 9, 2, true },
        { "huge literal length", { 2, 2, 0xFFFFFFFFu, kA }, 9, 2, true },
        { "zero-length runs", { 2, 2, 0, kA, 0x80000000u, kB }, 9, 2, true },
        { "repeat without its pixel", { 2, 2, 9 }, 9, 2, true },
        { "runs short of the row", { 2, 4, 2, kA, 3, kB, 0 }, 9, 2, true },
        { "table longer than the block", { 5, 5 }, 9, 40, true },
        { "raw block shorter than the picture", { kA, kB, kC }, 9, 9, false },
        { "empty block", {}, 9, 9, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandMadeRLE mask;
        if (!c.words.empty()) {
            ASSERT_EQ(mask.SetSize(static_cast<uint32_t>(c.words.size()), 0), 1);
            std::memcpy(mask.GetData(), c.words.data(), c.words.size() * sizeof(uint32_t));
        }
        mask.SetShape(c.width, c.height, c.coded);
        CRLECursor cursor;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                mask.SeekTo(cursor, x, y);
                for (int32_t i = 0; i < 2 * c.width; ++i)
                    mask.ReadPixel(cursor);
            }
        CRLEReader reader(mask);
        uint32_t out = 0;
        for (int32_t y = -1; y <= c.height; ++y) {
            reader.SeekTo(-1, y, y + 1);
            for (int32_t x = -1; x <= c.width; ++x)
                reader.SampleBilinear(&out, x, 100, 100);
        }

        // The same words as bytes in an 8-bit mask.
        HandMadeRLE8 bytes;
        const size_t byteCount = c.words.size() * sizeof(uint32_t);
        if (byteCount) {
            ASSERT_EQ(bytes.SetSize(static_cast<uint32_t>(byteCount), 0), 1);
            std::memcpy(bytes.GetData(), c.words.data(), byteCount);
        }
        bytes.SetShape(c.width, c.height, c.coded);
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                bytes.SeekTo(cursor, x, y);
                for (int32_t i = 0; i < 2 * c.width; ++i)
                    bytes.ReadByte(cursor);
            }
        CRLE8Reader reader8(bytes);
        for (int32_t y = -1; y <= c.height; ++y) {
            reader8.SeekTo(-1, y, y + 1);
            for (int32_t x = -1; x <= c.width; ++x)
                reader8.SampleBilinear(x, 100, 100);
        }
    }

    // A literal that claims more pixels than the block holds reads its real pixels, then zeros.
    HandMadeRLE mask;
    const uint32_t words[] = { 1, 0x80000100u, kA, kB };
    ASSERT_EQ(mask.SetSize(4, 0), 1);
    std::memcpy(mask.GetData(), words, sizeof(words));
    mask.SetShape(300, 1, true);
    CRLECursor cursor;
    mask.SeekTo(cursor, 0, 0);
    EXPECT_EQ(mask.ReadPixel(cursor), kA);
    EXPECT_EQ(mask.ReadPixel(cursor), kB);
    EXPECT_EQ(mask.ReadPixel(cursor), 0u);
    mask.SeekTo(cursor, 200, 0);
    EXPECT_EQ(mask.ReadPixel(cursor), 0u);
}
