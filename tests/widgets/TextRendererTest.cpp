#include <widgets/CTextRenderer.h>

#include <foundation/CResourcePool.h>
#include <foundation/ResultCode.h>
#include <host/HostFont.h>
#include <host/HostPNG.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <tests/widgets/TextTestSupport.h>
#include <widgets/vCFont.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Layout numbers below come from the test font's own tables: 2048 units per em, ascender 1901,
// descender 483, no line gap; advances 'l' 569, space 651, 'H' 1540, 'N' 1532, 'e' 1260, 'g' 1300.

namespace {

constexpr double kUnitsPerEm = 2048.0;
constexpr double kNaturalLine = (1901.0 + 483.0) / kUnitsPerEm; // line height per pixel of size

// A renderer laying out in the test font at a pixel size.
void UseTestFont(CTextRenderer& renderer, int32_t pixelSize)
{
    renderer.m_fontName = vCString(kTestFontName);
    renderer.m_pixelSize = pixelSize;
}

int32_t Pixel(CImage8& image, int32_t x, int32_t y)
{
    CImNav8 nav(&image);
    return nav.IsLocked() ? nav.PixelRow(y)[x] : -1;
}

void FillImage(CImage8& image, uint8_t value)
{
    CImNav8 nav(&image);
    ASSERT_TRUE(nav.IsLocked());
    nav.Fill(value);
}

} // namespace

class TextRendererTest : public ::testing::Test {
protected:
    FontApp app;
};

TEST_F(TextRendererTest, PrepareFontFindsThePooledFontAndSpacesLinesByOnePointTwo)
{
    CTextRenderer renderer;
    UseTestFont(renderer, 20);
    ASSERT_EQ(renderer.PrepareFont(), kResultOK);
    ASSERT_NE(renderer.m_font, nullptr);
    EXPECT_FALSE(renderer.m_font->IsFallback());
    EXPECT_EQ(std::u16string(renderer.m_font->GetFullName().View()), u"DejaVu Sans");
    // The font's own platform font is 1.2 times the size, and so its line height.
    EXPECT_EQ(renderer.m_font->GetPlatformFont()->GetSize(), 24.0f);
    EXPECT_EQ(renderer.m_font->GetPointSize(), -1.0f);
    EXPECT_NEAR(renderer.m_lineHeight, 24.0 * kNaturalLine, 1e-4);

    // Point sizes apply while the pixel size is 0.
    renderer.m_pixelSize = 0;
    renderer.m_pointSize = 10.0f;
    ASSERT_EQ(renderer.PrepareFont(), kResultOK);
    EXPECT_EQ(renderer.m_font->GetPixelSize(), -1);
    EXPECT_NEAR(renderer.m_lineHeight, 12.0 * kNaturalLine, 1e-4);
}

TEST_F(TextRendererTest, MeasureTextRoundsTheWidthUp)
{
    // round(w + 0.5): an exact integer width still gains a pixel.
    struct Case {
        const char16_t* text;
        int32_t pixelSize;
        int32_t expected;
    };
    const Case cases[] = {
        { u"", 16, 0 }, { u"l", 16, 5 }, // 4.4453125
        { u"eg", 8, 11 }, // 10.0 exactly
        { u"HN", 16, 25 }, // 24.0 exactly
        { u"ll ", 16, 9 }, // 8.890625: the trailing space does not count
        { u"l\nHN", 16, 25 }, // the widest line
    };
    for (const Case& c : cases) {
        CTextRenderer renderer;
        UseTestFont(renderer, c.pixelSize);
        EXPECT_EQ(renderer.MeasureText(vCString(c.text)), c.expected) << std::u16string(c.text).size();
    }
}

TEST_F(TextRendererTest, MeasureHeightCountsLinesTimesTheFontLineHeight)
{
    CTextRenderer renderer;
    UseTestFont(renderer, 10);
    const double line = 12.0 * kNaturalLine; // 13.96875
    struct Case {
        const char16_t* text;
        int32_t wrap;
        int32_t width;
        int32_t lines;
    };
    const Case cases[] = {
        { u"", 0, 100, 0 }, { u"ll ll", 0, 5, 1 }, // no wrap: the width is not used
        { u"a\nb", 0, 100, 2 }, { u"a\r\nb", 0, 100, 2 }, // CR LF is one line end
        { u"a\n", 0, 100, 1 }, // no empty last line
        { u"ll ll", 1, 100, 1 }, { u"ll ll", 1, 12, 2 }, // breaks at the space
        { u"llllll", 1, 6, 3 }, // a word wider than the width breaks between characters (2.78 each)
    };
    for (const Case& c : cases) {
        renderer.m_wrap = c.wrap;
        EXPECT_EQ(renderer.MeasureHeight(vCString(c.text), c.width), CTextRenderer::RoundHalfAway(c.lines * line))
            << std::u16string(c.text).size() << " wrap " << c.wrap;
    }
}

TEST_F(TextRendererTest, DrawTextWithResizeSizesTheImageToTheText)
{
    CTextRenderer renderer;
    UseTestFont(renderer, 16);
    CImage8 image(4, 4);
    ASSERT_EQ(renderer.DrawText(vCString(u"HN\nl"), &image, 1), kResultOK);
    EXPECT_EQ(image.Width(), 25);
    EXPECT_EQ(image.Height(), CTextRenderer::RoundHalfAway(2 * 19.2 * kNaturalLine)); // 44.7 -> 45

    // The drawing is coverage: solid under the stems, zero in the gap below the last line's ink.
    int32_t maximum = 0;
    for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t x = 0; x < image.Width(); ++x)
            maximum = std::max(maximum, Pixel(image, x, y));
    EXPECT_EQ(maximum, 255);
    EXPECT_EQ(Pixel(image, 24, 44), 0);
}

TEST_F(TextRendererTest, EmptyTextClearsTheWholeImageWithOrWithoutResize)
{
    for (int32_t resize : { 0, 1 }) {
        CTextRenderer renderer;
        UseTestFont(renderer, 16);
        renderer.m_position = { 3.0f, 3.0f };
        CImage8 image(6, 5);
        FillImage(image, 9);
        ASSERT_EQ(renderer.DrawText(vCString(), &image, resize), kResultOK);
        EXPECT_EQ(image.Width(), 6);
        EXPECT_EQ(image.Height(), 5);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x)
                ASSERT_EQ(Pixel(image, x, y), 0) << x << "," << y;
    }
}

TEST_F(TextRendererTest, PositionClearsFromTheRoundedCornerAndIsKept)
{
    CTextRenderer renderer;
    UseTestFont(renderer, 16);
    CImage8 image(8, 6);
    FillImage(image, 7);
    // A space draws no ink, so only the clearing shows: from round(2.5) = 3 and round(-0.5) = -1, the
    // rectangle of the image's size clipped to the image.
    ASSERT_EQ(renderer.DrawTextAt(vCString(u" "), &image, { 2.5f, -0.5f }), kResultOK);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(Pixel(image, x, y), (x >= 3 && y <= 4) ? 0 : 7) << x << "," << y;

    // A later DrawText draws at the same place.
    EXPECT_EQ(renderer.m_position, (vCRPoint { 2.5f, -0.5f }));
    FillImage(image, 7);
    ASSERT_EQ(renderer.DrawText(vCString(u" "), &image, 0), kResultOK);
    EXPECT_EQ(Pixel(image, 2, 0), 7);
    EXPECT_EQ(Pixel(image, 3, 0), 0);
}

TEST_F(TextRendererTest, DrawingLaysWhiteOverWhatIsOutsideTheClearedRectangle)
{
    CTextRenderer renderer;
    UseTestFont(renderer, 40);
    CImage8 plain(40, 50);
    ASSERT_EQ(renderer.DrawText(vCString(u"l"), &plain, 0), kResultOK);
    // The same text 10 rows lower over grey: the cleared rectangle starts at row 10, so the grey above
    // it stays.
    CImage8 grey(40, 50);
    FillImage(grey, 100);
    renderer.m_position = { 0.0f, 10.0f };
    ASSERT_EQ(renderer.DrawText(vCString(u"l"), &grey, 0), kResultOK);
    EXPECT_EQ(Pixel(grey, 0, 0), 100);
    EXPECT_EQ(Pixel(grey, 0, 9), 100);
    // The same glyph, 10 rows lower: v' = v + ((255 - v) x c + 127) / 255 over 0 is c itself.
    for (int32_t y = 10; y < 50; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(Pixel(grey, x, y), Pixel(plain, x, y - 10)) << x << "," << y;
}

TEST_F(TextRendererTest, ImageWithoutPixelsGivesFive)
{
    CTextRenderer renderer;
    UseTestFont(renderer, 16);
    CImage8 image;
    EXPECT_EQ(renderer.DrawText(vCString(u"l"), &image, 0), 5);
    EXPECT_EQ(renderer.DrawText(vCString(u"l"), nullptr, 0), kResultOK);
}

TEST_F(TextRendererTest, GetCharOffsetsWritesLengthPlusOneRoundedOffsets)
{
    CTextRenderer renderer;
    UseTestFont(renderer, 16);
    int32_t offsets[5] = { -9, -9, -9, -9, -9 };
    ASSERT_EQ(renderer.GetCharOffsets(vCString(u"ll "), offsets), kResultOK);
    // 4.4453125, 8.890625, 13.9765625
    EXPECT_EQ(offsets[0], 0);
    EXPECT_EQ(offsets[1], 4);
    EXPECT_EQ(offsets[2], 9);
    EXPECT_EQ(offsets[3], 14);
    EXPECT_EQ(offsets[4], -9);

    int32_t untouched[2] = { -9, -9 };
    EXPECT_EQ(renderer.GetCharOffsets(vCString(), untouched), kResultOK);
    EXPECT_EQ(untouched[0], -9);
}

TEST_F(TextRendererTest, FindLineBreakRules)
{
    // At 16 pixels 'l' is 4.4453125 wide and a space 5.0859375: "ll ll" has the rounded offsets
    // 0, 4, 9, 14, 18, 23. The limit is the width minus 2.
    struct Case {
        const char16_t* text;
        int32_t maxWidth;
        int32_t expected;
        const char* why;
    };
    const Case cases[] = {
        { u"ll ll", 100, 5, "fits: the index of its NUL" },
        { u"ll\nll", 100, 2, "fits up to its line feed" },
        { u"ll\rll", 100, 2, "fits up to its carriage return" },
        { u"ll", 11, 1, "exactly the limit (9) does not fit whole" },
        { u"ll", 12, 2, "one pixel more fits" },
        { u"ll ll", 17, 3, "after the space, at the first letter of the second word" },
        { u"llllll", 12, 2, "no break character: before the first character reaching the limit" },
        { u"llllll", 5, 0, "not even the first character fits" },
        { u"", 10, 0, "empty" },
    };
    for (const Case& c : cases) {
        CTextRenderer renderer;
        UseTestFont(renderer, 16);
        std::u16string buffer(c.text);
        EXPECT_EQ(renderer.FindLineBreak(buffer.data(), c.maxWidth), c.expected) << c.why;
        EXPECT_EQ(buffer, std::u16string(c.text)) << "the text is given back unchanged";
    }
}

TEST_F(TextRendererTest, FindLineBreakCarriesTheBestBreakIntoTheNextChunk)
{
    // 70 characters: 60 'l', a space, 3 'l' (the first chunk of 64, its break after index 60), then 6 'l'.
    std::u16string text(60, u'l');
    text += u' ';
    text += std::u16string(9, u'l');
    ASSERT_EQ(text.size(), 70u);
    CTextRenderer renderer;
    UseTestFont(renderer, 16);
    int32_t offsets[65] {};
    ASSERT_EQ(renderer.GetCharOffsets(vCString(text.substr(0, 64).c_str()), offsets), kResultOK);
    int32_t first = offsets[64];
    // The first chunk fits; in the second, two more letters (4, 9) fit and the third (13) does not.
    int32_t maxWidth = first + 2 + 10;
    EXPECT_EQ(renderer.FindLineBreak(text.data(), maxWidth), 61);
}

// Renders "Ag" at 24 pixels, sized to the text, and compares it with the golden image (an 8-bit grey PNG)
// within 2 per pixel: a newer FreeType may round a few edge pixels differently. With PX_WRITE_GOLDEN set
// the golden is written instead.
TEST_F(TextRendererTest, DrawingMatchesTheGoldenImage)
{
    CTextRenderer renderer;
    UseTestFont(renderer, 24);
    CImage8 image(4, 4);
    ASSERT_EQ(renderer.DrawText(vCString(u"Ag"), &image, 1), kResultOK);
    CImNav8 nav(&image);
    ASSERT_TRUE(nav.IsLocked());
    const char* data = std::getenv("PX_TEST_DATA");
    ASSERT_NE(data, nullptr) << "PX_TEST_DATA is not set (run through ctest)";
    const std::string path = std::string(data) + "/widgets/text-Ag-24.png";

    if (std::getenv("PX_WRITE_GOLDEN")) {
        std::ofstream out(path, std::ios::binary);
        host::ByteWriter sink { [](void* context, const uint8_t* bytes, size_t n) {
                                   static_cast<std::ofstream*>(context)->write(
                                       reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
                                   return true;
                               },
            &out };
        ASSERT_EQ(host::EncodePNG(
                      nav.RowAddress(0), nav.Width(), nav.Height(), nav.RowBytes(), host::CodecPixels::Grey8, sink),
            host::CodecError::None);
        GTEST_SKIP() << "wrote " << path;
    }

    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    struct Target final : host::DecodeTarget {
        uint8_t* PrepareRows(int32_t w, int32_t h, int32_t* rowBytes) override
        {
            width = w;
            height = h;
            pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
            *rowBytes = w;
            return pixels.data();
        }
        int32_t width { 0 };
        int32_t height { 0 };
        std::vector<uint8_t> pixels;
    } golden;
    ASSERT_EQ(host::DecodePNG(png.data(), png.size(), host::CodecPixels::Grey8, 64, golden), host::CodecError::None)
        << path;
    ASSERT_EQ(golden.width, image.Width());
    ASSERT_EQ(golden.height, image.Height());
    int32_t worst = 0;
    for (int32_t y = 0; y < golden.height; ++y)
        for (int32_t x = 0; x < golden.width; ++x)
            worst = std::max(worst,
                std::abs(nav.PixelRow(y)[x]
                    - golden.pixels[static_cast<size_t>(y) * static_cast<size_t>(golden.width)
                        + static_cast<size_t>(x)]));
    EXPECT_LE(worst, 2);
}

// --- Fonts. ---

class FontTest : public ::testing::Test {
protected:
    FontApp app;
    CResourcePool& Pool() { return app.pools[vCFont::kFontPool]; }
};

TEST_F(FontTest, SizeChangesCopyThePlatformFontOnlyWhenSizeOrScaleDiffer)
{
    vCFont* font = nullptr;
    ASSERT_EQ(vCFont::FindOrLoadByName(font, vCString(kTestFontName)), kResultOK);
    ASSERT_EQ(font->SetPointSize(16.0f, 1.0f), kResultOK);
    const host::Font* first = font->GetPlatformFont();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSize(), 16.0f * 1.2f);
    ASSERT_EQ(font->SetPointSize(16.0f, 1.0f), kResultOK);
    EXPECT_EQ(font->GetPlatformFont(), first) << "same size and scale: no new copy";
    ASSERT_EQ(font->SetPointSize(16.0f, 2.0f), kResultOK);
    EXPECT_NE(font->GetPlatformFont(), first) << "another scale makes a new copy";

    ASSERT_EQ(font->SetPixelSize(20, 1.0f), kResultOK);
    EXPECT_EQ(font->GetPointSize(), -1.0f);
    EXPECT_EQ(font->GetPixelSize(), 20);
    EXPECT_EQ(font->GetPlatformFont()->GetSize(), 24.0f);
}

TEST_F(FontTest, ChunkReadingBoundsTheCountByTheChunk)
{
    std::vector<uint8_t> bytes = ReadTestFontBytes();
    ResourceFileWriter writer;
    writer.AddResource('font', 2, u"Empty", FontPayload({}));
    // A count of 1000 bytes in a chunk that holds 8 of them; more chunks follow, so the stream itself
    // would have had the bytes.
    Bytes lying = FontPayload({ 1, 2, 3, 4, 5, 6, 7, 8 });
    lying[0] = 0xE8;
    lying[1] = 0x03;
    writer.AddResource('font', 3, u"Lying", lying);
    writer.AddResource('text', 4, u"after", Bytes(2000, 0x41));
    writer.AddResource('font', 5, u"Short", Bytes { 1, 0 });
    writer.AddResource('text', 6, u"next", Bytes(8, 0x41));
    BytesStream file(writer.Bytes());

    vCFont font;
    // Each read starts its scan at the top of the file.
    auto read = [&](const char16_t* name, vCStream* stream) {
        if (stream) {
            EXPECT_EQ(kResultOK, stream->Seek(0));
        }
        return font.GetFromResByName(vCString(name), stream, nullptr);
    };
    EXPECT_EQ(read(u"Lying", file.Get()), 16);
    EXPECT_EQ(font.GetFontBytes().GetCount(), 0u);
    EXPECT_EQ(read(u"Short", file.Get()), 16) << "a count cut by the chunk end";
    EXPECT_EQ(read(u"Empty", file.Get()), 0);
    EXPECT_EQ(font.GetFontBytes().GetCount(), 0u);
    EXPECT_EQ(read(u"Missing", file.Get()), 22);
    // Fonts are read from a file the application never opens.
    EXPECT_EQ(read(u"Empty", nullptr), 17);
}

TEST_F(FontTest, ReadingClearsBytesPlatformFontAndSizesFirst)
{
    vCFont* font = nullptr;
    ASSERT_EQ(vCFont::FindOrLoadByName(font, vCString(kTestFontName)), kResultOK);
    ASSERT_EQ(font->SetPixelSize(12, 1.0f), kResultOK);
    ASSERT_NE(font->GetPlatformFont(), nullptr);
    ResourceFileWriter writer;
    writer.AddResource('font', 2, u"Empty", FontPayload({}));
    BytesStream file(writer.Bytes());
    ASSERT_EQ(font->GetFromResByName(vCString(u"Empty"), file.Get(), nullptr), kResultOK);
    EXPECT_EQ(font->GetPlatformFont(), nullptr);
    EXPECT_EQ(font->GetFontBytes().GetCount(), 0u);
    EXPECT_EQ(font->GetPixelSize(), -1);
    EXPECT_EQ(font->GetPointSize(), -1.0f);
    // Without a platform font a size cannot be set.
    EXPECT_EQ(font->SetPixelSize(14, 1.0f), 24);
}

TEST_F(FontTest, UnreadableBytesKeepThePlatformFontTheFontHad)
{
    ResourceFileWriter writer;
    writer.AddResource('font', 2, u"Junk", FontPayload({ 'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't' }));
    BytesStream file(writer.Bytes());
    ASSERT_EQ(vCFont::LoadFromResByName(vCString(u"Junk"), file.Get(), nullptr), kResultOK);
    vCFont* font = nullptr;
    ASSERT_EQ(vCFont::FindOrLoadByName(font, vCString(u"Junk")), kResultOK);
    EXPECT_FALSE(font->IsFallback());
    EXPECT_EQ(font->GetPlatformFont(), nullptr);
    EXPECT_EQ(font->SetPointSize(16.0f, 1.0f), 24);
    // A renderer asking for it gets the font's result instead of drawing with nothing.
    CTextRenderer renderer;
    renderer.m_fontName = vCString(u"Junk");
    CImage8 image(4, 4);
    EXPECT_EQ(renderer.DrawText(vCString(u"x"), &image, 1), 24);
    EXPECT_EQ(renderer.MeasureText(vCString(u"x")), 24);
}

TEST_F(FontTest, OneFallbackIsKeptPerNameAskedFor)
{
    int32_t before = Pool().GetCount();
    vCFont* first = nullptr;
    vCFont* second = nullptr;
    ASSERT_EQ(vCFont::FindOrLoadByName(first, vCString(u"No Such Family")), kResultOK);
    ASSERT_EQ(vCFont::FindOrLoadByName(second, vCString(u"No Such Family")), kResultOK);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->IsFallback());
    EXPECT_EQ(std::u16string(first->GetFullName().View()), u"Helvetica");
    EXPECT_TRUE(first->GetName().IsEmpty()) << "a fallback has no resource name";
    ASSERT_NE(first->GetPlatformFont(), nullptr);

    vCFont* other = nullptr;
    ASSERT_EQ(vCFont::FindOrLoadByName(other, vCString(u"Another Missing")), kResultOK);
    EXPECT_NE(other, first);
    // A renderer looking its font up before every drawing adds nothing more.
    CTextRenderer renderer;
    renderer.m_fontName = vCString(u"No Such Family");
    for (int i = 0; i < 5; ++i)
        renderer.MeasureText(vCString(u"abc"));
    EXPECT_EQ(Pool().GetCount(), before + 2);
}

TEST(FontNoApp, WithoutAnApplicationNothingIsFound)
{
    vCFont* font = reinterpret_cast<vCFont*>(1);
    EXPECT_EQ(vCFont::FindOrLoadByName(font, vCString(u"DejaVu Sans")), 24);
    EXPECT_EQ(font, nullptr);
    vCFont reader;
    EXPECT_EQ(reader.GetFromRes(1, nullptr, nullptr), 6);
}
