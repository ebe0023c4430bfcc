// The resource compiler's statements for the second set of widget classes, the widget effects and the
// image lists: exact bytes, and dumps that compile back to the same bytes.
#include <buildtools/pxrc/ResourceDumper.h>
#include <tests/buildtools/PxrcTestHelpers.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Returns the four bytes of a float's bit pattern, since real operands are compared bit for bit:
// 7.5 is 0x40F00000 and reaches the file as 00 00 F0 40. Copying with memcpy avoids reading the
// float through a pointer of another type.
std::string Real(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return Word(bits);
}

// A string inside a payload carries one extra space before its 16-bit zero and no length word.
// "Red" is therefore five units, ten bytes.
std::string Stored(std::u16string_view text)
{
    return Units(text) + Units(u" ") + Units(std::u16string(1, u'\0'));
}

// The size word counts the id, the name line and the payload, but not the eight bytes of type and
// size before them. Image lists pass their payload straight in; widgets wrap theirs with Block
// first.
std::string Chunk(uint32_t type, uint32_t id, std::u16string_view name, const std::string& payload)
{
    std::string body = Word(id) + Line(name) + payload;
    return Word(type) + Word(static_cast<uint32_t>(body.size())) + body;
}

// Widget payloads have a second length of their own in front of the tags, inside the size that
// Chunk writes.
std::string Block(const std::string& chunks)
{
    return Word(static_cast<uint32_t>(chunks.size())) + chunks;
}

// One source for both the exact-byte test and the round trip, so an edit here must be matched in
// the expected strings below. It holds a list with and without exclusivity, a gradient with and
// without points, and properties separated by new lines as well as by semicolons.
const char* const kToolkit = R"(resources {
    imagelist 3 "Icons" {
        exclusivity 0
        entry "Red"
        entry "Blue"
    }
    masklist 4 "Masks" { entry "Ring" }
    widget 'imwg' 10 "Picture" {
        image "Red"
        imagelist "Icons"
        imageindex 1
        sharedimage 1
        sizetoimage 1
        compress 1
        shadow 0 0x00102030 7.5 8 -8 200 2 0
        glow 1 0xFFFFFF00 10 0 0 100 0 2
        cutout 2 0 1 1 1 255 1
    }
    widget 'rrwg' 11 "Panel" {
        colour 0xFFF0E0D0
        radius 8
        borderwidth 1.5
        topband 6
        bordercolour 0xFF2060A0
        roundtopleft 1
        roundbottomright 0
        border 0 0xA0FFFFFF 0xA0FFFFFF 0x80000000 0x80000000 1 0 1 0 2 1.0 255 2
        gradientfill 3 0.25 5 1 0.5 0.5 128 1 {
            point 0xFF0000FF 0.0
            point 0xFF00FF00 0.5
        }
        gradientfill 1 0 0 0 0.5 0.5 255 2
    }
    widget 'shwg' 12 "Shade" { colour 0xFF000000; faderadius -1; fadetop 1; fadebottom 0; fadeleft 1; faderight 1 }
    widget 'mkwg' 13 "Mark" { image "Ring"; colour 0xFF336699 }
}
)";

} // namespace

TEST(ToolkitCompileTest, StatementsCompileToTheirChunks)
{
    CompileOutcome outcome = CompileResources(kToolkit);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    // The first word is the exclusivity and the second the number of names. The mask list gives no
    // exclusivity, yet its first word is 1, so 1 is what an omitted value compiles to.
    const std::string icons = Word(0) + Word(2) + Stored(u"Red") + Stored(u"Blue");
    const std::string masks = Word(1) + Word(1) + Stored(u"Ring");
    // Operands are integers except the third value of each effect, which is a real even when
    // written without a point: glow's 10 becomes Real(10). The shadow's -8 is stored in two's
    // complement, 0xFFFFFFF8.
    const std::string picture = Word('imag') + Stored(u"Red") + Word('imls') + Stored(u"Icons") + Word('imlx') + Word(1)
        + Word('imsh') + Word(1) + Word('stim') + Word(1) + Word('imcm') + Word(1) + Word('shad') + Word(0)
        + Word(0x00102030) + Real(7.5f) + Word(8) + Word(static_cast<uint32_t>(-8)) + Word(200) + Word(2) + Word(0)
        + Word('glow') + Word(1) + Word(0xFFFFFF00) + Real(10) + Word(0) + Word(0) + Word(100) + Word(0) + Word(2)
        + Word('ctot') + Word(2) + Word(0) + Real(1) + Word(1) + Word(1) + Word(255) + Word(1);
    // A gradient is not stored in source order. The point count and the points come after the
    // sixth value, and the last two values of the statement follow them: 128 and 1 stand before
    // the brace in the source but after the points in the bytes. Without a point list the count is
    // 0 and 255 and 2 follow directly.
    const std::string panel = Word('colr') + Word(0xFFF0E0D0) + Word('rrad') + Real(8) + Word('rbwd') + Real(1.5f)
        + Word('rtbh') + Real(6) + Word('rbcl') + Word(0xFF2060A0) + Word('rctl') + Word(1) + Word('rcbr') + Word(0)
        + Word('brde') + Word(0) + Word(0xA0FFFFFF) + Word(0xA0FFFFFF) + Word(0x80000000) + Word(0x80000000) + Word(1)
        + Word(0) + Word(1) + Word(0) + Word(2) + Real(1) + Word(255) + Word(2) + Word('grdf') + Word(3) + Real(0.25f)
        + Word(5) + Word(1) + Real(0.5f) + Real(0.5f) + Word(2) + Word(0xFF0000FF) + Real(0) + Word(0xFF00FF00)
        + Real(0.5f) + Word(128) + Word(1) + Word('grdf') + Word(1) + Real(0) + Word(0) + Word(0) + Real(0.5f)
        + Real(0.5f) + Word(0) + Word(255) + Word(2);
    // The negative radius has to pass through as a real, not be clamped or refused.
    const std::string shade = Word('colr') + Word(0xFF000000) + Word('swrd') + Real(-1) + Word('swst') + Word(1)
        + Word('swsb') + Word(0) + Word('swsl') + Word(1) + Word('swsr') + Word(1);
    const std::string mark = Word('imag') + Stored(u"Ring") + Word('colr') + Word(0xFF336699);
    EXPECT_EQ(outcome.bytes,
        Chunk('imlt', 3, u"Icons", icons) + Chunk('iml8', 4, u"Masks", masks)
            + Chunk('imwg', 10, u"Picture", Block(picture)) + Chunk('rrwg', 11, u"Panel", Block(panel))
            + Chunk('shwg', 12, u"Shade", Block(shade)) + Chunk('mkwg', 13, u"Mark", Block(mark)));
}

TEST(ToolkitCompileTest, DumpsCompileBackToTheSameBytes)
{
    CompileOutcome first = CompileResources(kToolkit);
    ASSERT_TRUE(first.ok) << first.error;
    CResourceDumper dumper;
    std::string text;
    ASSERT_TRUE(dumper.DumpResourceFile(first.bytes, text)) << dumper.Error();
    // Raw chunks would also compile back to the same bytes, so the round trip alone would not show
    // that the dumper knows these statements.
    EXPECT_EQ(text.find("raw "), std::string::npos) << text;
    // These lines fix the dumper's own spelling, which differs from the source: cutout's 0 comes
    // back as 0x00000000 and its 1 as 1.0. The line break after the second gradientfill shows that
    // a gradient with no points is written without braces.
    for (const char* line : { "imagelist 3 \"Icons\" {", "masklist 4 \"Masks\" {", "entry \"Blue\"",
             "shadow 0 0x00102030 7.5 8 -8 200 2 0", "cutout 2 0x00000000 1.0 1 1 255 1", "bordercolour 0xFF2060A0",
             "point 0xFF00FF00 0.5", "gradientfill 1 0.0 0 0 0.5 0.5 255 2\n", "faderadius -1.0", "image \"Ring\"" })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    CompileOutcome second = CompileResources(text);
    ASSERT_TRUE(second.ok) << second.error << "\n" << text;
    EXPECT_EQ(second.bytes, first.bytes);
}

TEST(ToolkitCompileTest, ChunksTheStatementsCannotWriteStayRawAndRoundTrip)
{
    // Each block has a single defect that a statement could not reproduce: a shadow with two of
    // its eight values, a point count of -1, and a real for which there is no literal.
    const std::string blocks[] = {
        Word('shad') + Word(0) + Word(0), // cut short
        Word('grdf') + Word(0) + Real(0) + Word(0) + Word(0) + Real(0) + Real(0) + Word(0xFFFFFFFF) + Word(1)
            + Word(2), // negative point count
        Word('glow') + Word(0) + Word(0) + Word(0x7FC00000) + Word(0) + Word(0) + Word(0) + Word(0)
            + Word(0), // radius NaN
    };
    // The chunks share one file with ids 1 to 6, so the comparison at the end also covers their
    // order and their ids.
    std::string file;
    uint32_t id = 1;
    for (const std::string& block : blocks)
        file += Chunk('cowg', id++, u"W", Block(block));
    file += Chunk('imlt', id++, u"L", Word(1) + Word(2) + Stored(u"A")); // one name short
    file += Chunk('imlt', id++, u"M", Word(1) + Word(1) + Units(u"A") + Units(std::u16string(1, u'\0'))); // no space
    file += Chunk('wdgt', id++, u"P", Block(Word('brde') + Word(0))); // an effect in a plain widget
    CResourceDumper dumper;
    std::string text;
    ASSERT_TRUE(dumper.DumpResourceFile(file, text)) << dumper.Error();
    // With neither kind of statement in the text, the dumper must have fallen back to raw for the
    // whole chunk rather than write a statement that would lose bytes.
    EXPECT_EQ(text.find("widget "), std::string::npos) << text;
    EXPECT_EQ(text.find("imagelist "), std::string::npos) << text;
    CompileOutcome again = CompileResources(text);
    ASSERT_TRUE(again.ok) << again.error << "\n" << text;
    EXPECT_EQ(again.bytes, file);
}

TEST(ToolkitCompileTest, MalformedStatementsAreRefused)
{
    // The first shadow has all eight values, so only its class can be the reason for refusal;
    // likewise the border has its full thirteen and fails on the point list alone. Keep one error
    // to a case, because the loop checks only that compiling fails, not the message.
    const char* const cases[] = {
        "resources { widget 'wdgt' 1 \"W\" { shadow 0 0 7 8 8 200 0 0 } }", // effects need a colour class
        "resources { widget 'cowg' 1 \"W\" { shadow 0 0 7 8 8 200 0 } }", // one value short
        "resources { widget 'cowg' 1 \"W\" { border 0 0 0 0 0 0 0 0 0 0 1.0 255 0 { point 0 0.5 } } }",
        "resources { widget 'cowg' 1 \"W\" { gradientfill 0 0 0 0 0.5 0.5 255 0 { entry 0 0.5 } } }",
        "resources { widget 'cowg' 1 \"W\" { gradientfill 0 0 0 0 0.5 0.5 255 0 { point 0 \"a\" } } }",
        "resources { widget 'cowg' 1 \"W\" { cutout 0 0 \"r\" 1 1 255 0 } }",
        "resources { widget 'cowg' 1 \"W\" { radius 3 } }",
        "resources { widget 'rrwg' 1 \"W\" { faderadius 3 } }",
        "resources { widget 'shwg' 1 \"W\" { image \"A\" } }",
        "resources { imagelist 1 \"L\" { entry 5 } }",
        "resources { imagelist 1 \"L\" { exclusivity 1; exclusivity 0 } }",
        "resources { masklist 1 \"L\" { name \"A\" } }",
    };
    for (const char* source : cases)
        EXPECT_FALSE(CompileResources(source).ok) << source;
}
