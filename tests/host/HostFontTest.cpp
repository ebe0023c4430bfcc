/*
 * Checks font metrics, line breaking, caret positions and drawing with one known font, so that
 * expected widths can be worked out by hand as units * 16 / 2048. The fixture reads the font file,
 * creates a base font without a size from it and then a copy at size 16, which the layout and
 * drawing tests use. The last test needs no known font and runs without the fixture.
 */
#include <host/HostFont.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// Layout in DejaVu Sans (fonts-dejavu-core), loaded by path: 2048 units per em, ascender 1901,
// descender 483, no line gap; 'l' advances 569 units, a space 651.

namespace {

// Fonts are released through Font::Destroy, so a plain delete must not be used on them.
struct FontDeleter {
    void operator()(host::Font* font) const { host::Font::Destroy(font); }
};
using FontPtr = std::unique_ptr<host::Font, FontDeleter>;

class HostFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << "fonts-dejavu-core is not installed";
        base.reset(host::Font::CreateFromData(bytes.data(), bytes.size()));
        ASSERT_NE(base, nullptr);
        font.reset(base->CopyWithSize(16.0f));
        ASSERT_NE(font, nullptr);
    }
    // Declared before the fonts and therefore destroyed after them, so the data outlives both.
    std::vector<uint8_t> bytes;
    FontPtr base;
    FontPtr font;
};

} // namespace

TEST_F(HostFontTest, MetricsScaleWithTheSize)
{
    EXPECT_EQ(std::u16string(base->GetFullName()), u"DejaVu Sans");
    // A font made straight from data has size 0 until CopyWithSize gives it one.
    EXPECT_EQ(base->GetSize(), 0.0f);
    EXPECT_FLOAT_EQ(font->GetAscent(), 1901.0f * 16 / 2048);
    EXPECT_FLOAT_EQ(font->GetDescent(), 483.0f * 16 / 2048);
    EXPECT_EQ(font->GetLeading(), 0.0f);
}

TEST_F(HostFontTest, LinesEndAtLineEndsAndWrapAtSpaces)
{
    struct Case {
        const char16_t* text;
        float width;
        // Start and end of each line, counted in UTF-16 units, with the end not included.
        std::vector<std::pair<int32_t, int32_t>> lines;
    };
    const float unbounded = 3.4028235e38f;
    const Case cases[] = {
        { u"", unbounded, {} }, { u"ll", unbounded, { { 0, 2 } } }, { u"ll\n", unbounded, { { 0, 2 } } },
        { u"ll\r\nl\rl\n\nl", unbounded, { { 0, 2 }, { 4, 5 }, { 6, 7 }, { 8, 8 }, { 9, 10 } } },
        { u"ll ll", 10.0f, { { 0, 3 }, { 3, 5 } } }, // the space stays on the first line, hanging
        { u"lllll", 10.0f, { { 0, 2 }, { 2, 4 }, { 4, 5 } } }, // a word too wide breaks between characters
        { u"lllll", 1.0f, { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 4, 5 } } }, // at least one each
    };
    for (const Case& c : cases) {
        std::vector<host::TextLine> lines = host::LayoutLines(*font, c.text, c.width);
        std::vector<std::pair<int32_t, int32_t>> got;
        for (const host::TextLine& line : lines)
            got.emplace_back(line.start, line.end);
        EXPECT_EQ(got, c.lines) << std::u16string(c.text).size() << " at " << c.width;
    }
    // Widths leave trailing spaces out.
    EXPECT_FLOAT_EQ(host::SuggestWidth(*font, u"ll  ", unbounded), 2 * 569.0f * 16 / 2048);
}

TEST_F(HostFontTest, CaretOffsetsGiveEveryPosition)
{
    std::vector<float> offsets = host::CaretOffsets(*font, u"l\tl\n");
    // Four characters have five caret positions, the one before the first included.
    ASSERT_EQ(offsets.size(), 5u);
    const float l = 569.0f * 16 / 2048;
    const float space = 651.0f * 16 / 2048;
    EXPECT_FLOAT_EQ(offsets[1], l);
    EXPECT_FLOAT_EQ(offsets[2], l + space) << "a tab counts as a space";
    EXPECT_FLOAT_EQ(offsets[3], 2 * l + space);
    EXPECT_FLOAT_EQ(offsets[4], 2 * l + space) << "a line feed has no width";
}

TEST_F(HostFontTest, DrawingLaysWhiteOverTheTarget)
{
    // One byte for each pixel, 40 wide and 30 high, all zero so that any ink stands out.
    std::vector<uint8_t> pixels(40 * 30, 0);
    host::DrawTextFrame(*font, u"l", 2.0f, 3.0f, 40.0f, 30.0f, { pixels.data(), 40, 30, 40 });
    int32_t ink = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if (pixels[static_cast<size_t>(y * 40 + x)]) {
                ++ink;
                // The stem of 'l' lies within its advance, between the frame's top and the baseline.
                EXPECT_GE(x, 2);
                EXPECT_LT(x, 2 + 5);
                EXPECT_GE(y, 3);
                EXPECT_LE(y, 3 + 15);
            }
    EXPECT_GT(ink, 10);
    // A frame lower than one line draws nothing.
    std::vector<uint8_t> none(40 * 30, 0);
    // A line needs (1901 + 483) * 16 / 2048 = 18.625, just more than the 18 given here.
    host::DrawTextFrame(*font, u"l", 0.0f, 0.0f, 40.0f, 18.0f, { none.data(), 40, 30, 40 });
    EXPECT_EQ(none, std::vector<uint8_t>(40 * 30, 0));
}

TEST(HostFont, FamiliesAreMatchedAndJunkIsRefused)
{
    FontPtr missing(host::Font::CreateByFamily(u"No Such Family Anywhere"));
    ASSERT_NE(missing, nullptr) << "fontconfig matches some installed font for any family";
    EXPECT_FALSE(missing->GetFullName().empty());
    const uint8_t junk[] = { 'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't' };
    // Bad or empty data gives a null pointer, which callers have to check for.
    EXPECT_EQ(host::Font::CreateFromData(junk, sizeof junk), nullptr);
    EXPECT_EQ(host::Font::CreateFromData(nullptr, 0), nullptr);
}
