/*
 * Checks how widget statements turn into resource chunks and how those chunks turn back into text.
 * Source text is compiled and its bytes are compared with strings built by hand from tags, reals
 * and stored strings; the dumper then writes the bytes as text, which must compile to the same
 * bytes again. Chunks that a statement could not reproduce exactly are built directly and have to
 * come back as raw ones. Further tables list sources that must fail to compile. An expected string
 * follows the order of its source, so the two have to be edited together.
 */
#include <buildtools/pxrc/ResourceDumper.h>
#include <tests/buildtools/PxrcTestHelpers.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Writes a property tag together with its float value, as most real properties here are one such
// pair. The unnamed namespace keeps this apart from the one-argument Real of another test file.
std::string Real(uint32_t tag, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return Word(tag) + Word(bits);
}

std::string Chunk(uint32_t type, uint32_t id, std::u16string_view name, const std::string& block)
{
    std::string body = Word(id) + Line(name) + Word(static_cast<uint32_t>(block.size())) + block;
    return Word(type) + Word(static_cast<uint32_t>(body.size())) + body;
}

// The children are nested in the source but become chunks of their own. The Knob sets its property
// by tag through value, the form for an integer tag without naming a property statement.
const char* const kTree = R"(resources {
    widget 'wdgt' 1 "Root" {
        frame 10 20 200 100
        visible 1
        children {
            widget 'txwg' 2 "Label" {
                frame 0 0 40 12
                opacity 128
            }
            widget 'wdgt' 3 "Knob" { value 'lbdn' 1 }
        }
    }
}
)";

TEST(WidgetCompileTest, NestedWidgetsCompileToTheirChunksInOrder)
{
    CompileOutcome outcome = CompileResources(kTree);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    // A frame becomes four separate reals although the source gives whole numbers. The 'hier' list
    // holds a count and then the name and class of each child; the ids are not stored in it, so a
    // parent refers to its children by name and class.
    const std::string root = Real('xpos', 10) + Real('ypos', 20) + Real('xsiz', 200) + Real('ysiz', 100) + Word('vsbl')
        + Word(1) + Word('hier') + Word(2) + Units(u"Label ") + Units(std::u16string(1, u'\0')) + Word('txwg')
        + Units(u"Knob ") + Units(std::u16string(1, u'\0')) + Word('wdgt');
    const std::string label
        = Real('xpos', 0) + Real('ypos', 0) + Real('xsiz', 40) + Real('ysiz', 12) + Word('opac') + Word(128);
    const std::string knob = Word('lbdn') + Word(1);
    // The parent's chunk comes first and its children follow in source order, which is also the
    // order of its 'hier' list.
    EXPECT_EQ(outcome.bytes,
        Chunk('wdgt', 1, u"Root", root) + Chunk('txwg', 2, u"Label", label) + Chunk('wdgt', 3, u"Knob", knob));
}

TEST(WidgetCompileTest, DumpCompilesBackToTheSameBytes)
{
    CompileOutcome first = CompileResources(kTree);
    ASSERT_TRUE(first.ok) << first.error;
    CResourceDumper dumper;
    std::string text;
    ASSERT_TRUE(dumper.DumpResourceFile(first.bytes, text)) << dumper.Error();
    // Widgets read back as widget statements, their children as references to the chunks after them.
    EXPECT_NE(text.find("widget 'wdgt' 1 \"Root\" {"), std::string::npos) << text;
    // The child's own chunk is dumped separately, so the parent must only refer to it. A nested
    // widget here would produce the chunk twice on recompiling.
    EXPECT_NE(text.find("child 'txwg' \"Label\""), std::string::npos) << text;
    EXPECT_NE(text.find("visible 1"), std::string::npos) << text;
    EXPECT_NE(text.find("value 'lbdn' 1"), std::string::npos) << text;
    CompileOutcome second = CompileResources(text);
    ASSERT_TRUE(second.ok) << second.error << "\n" << text;
    EXPECT_EQ(second.bytes, first.bytes);
}

TEST(WidgetCompileTest, BlocksTheStatementCannotWriteStayRawAndRoundTrip)
{
    // A string without the extra character the compiler stores, an unknown tag, a block size that
    // disagrees with the chunk, two lists in a row.
    const std::string blocks[] = {
        Word('usrd') + Units(u"1|int|5") + Units(std::u16string(1, u'\0')),
        Word('zzzz') + Word(1),
        Word('hier') + Word(1) + Units(u"A ") + Units(std::u16string(1, u'\0')) + Word('wdgt') + Word('hier') + Word(0),
    };
    // The three blocks take ids 1 to 3 and the last chunk takes 4, all in one file, so the final
    // comparison also checks order and ids.
    std::string file;
    uint32_t id = 1;
    for (const std::string& block : blocks)
        file += Chunk('wdgt', id++, u"W", block);
    file += Chunk('wdgt', id, u"Short", Word('vsbl')); // a value cut short
    CResourceDumper dumper;
    std::string text;
    ASSERT_TRUE(dumper.DumpResourceFile(file, text)) << dumper.Error();
    // A statement would change the bytes: the first string is seven units and a zero, 16 bytes,
    // while the compiler would store it with a space in 18.
    EXPECT_EQ(text.find("widget "), std::string::npos) << text;
    CompileOutcome again = CompileResources(text);
    ASSERT_TRUE(again.ok) << again.error << "\n" << text;
    EXPECT_EQ(again.bytes, file);
}

// A stored string of widget data: the units, the extra space and a 16-bit 0.
std::string Stored(std::u16string_view text)
{
    return Units(text) + Units(u" ") + Units(std::u16string(1, u'\0'));
}

// Some tags are set twice on purpose: angle and real 'gran', cursor and string 'curs', and colour
// and value 'colr' in the Swatch. Both entries have to survive, in source order.
const char* const kBackdrop = R"(resources {
    widget 'bkdp' 7 "Main" {
        frame 0 0 640 480
        shown 0
        colour 0xFF303050
        fillimage "Paper"
        gradient "Dusk"
        gradientopacity 200
        angle 0.125
        radial 1
        centre 0.25 -1.5e-3
        cursor "Arrow" 3 -2
        defaultcursor "Arrow"
        fullscreen 1
        real 'gran' 2
        string 'curs' "Pen|3.9,-2.7"
        children {
            widget 'cowg' 8 "Swatch" { colour 0x80FF0000; value 'colr' 7 }
            widget 'fmwg' 9 "Frame" { colour 0xFF00FF00; framecolour 0xFF0000FF }
        }
    }
}
)";

TEST(WidgetCompileTest, BackdropColourAndFrameWidgetPropertiesCompileToTheirChunks)
{
    CompileOutcome outcome = CompileResources(kBackdrop);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    // Statements do not map one to one onto tags. The centre pair splits into 'grcx' and 'grcy',
    // while cursor joins its name and two numbers into one string, "Arrow|3,-2".
    const std::string main = Real('xpos', 0) + Real('ypos', 0) + Real('xsiz', 640) + Real('ysiz', 480) + Word('bshw')
        + Word(0) + Word('colr') + Word(0xFF303050) + Word('imag') + Stored(u"Paper") + Word('grad') + Stored(u"Dusk")
        + Word('grop') + Word(200) + Real('gran', 0.125f) + Word('grac') + Word(1) + Real('grcx', 0.25f)
        + Real('grcy', -1.5e-3f) + Word('curs') + Stored(u"Arrow|3,-2") + Word('dcur') + Stored(u"Arrow") + Word('fscr')
        + Word(1) + Real('gran', 2) + Word('curs') + Stored(u"Pen|3.9,-2.7") + Word('hier') + Word(2)
        + Stored(u"Swatch") + Word('cowg') + Stored(u"Frame") + Word('fmwg');
    // The second 'colr' neither replaces the first nor is merged with it.
    const std::string swatch = Word('colr') + Word(0x80FF0000) + Word('colr') + Word(7);
    const std::string frame = Word('colr') + Word(0xFF00FF00) + Word('frcl') + Word(0xFF0000FF);
    EXPECT_EQ(outcome.bytes,
        Chunk('bkdp', 7, u"Main", main) + Chunk('cowg', 8, u"Swatch", swatch) + Chunk('fmwg', 9, u"Frame", frame));
}

TEST(WidgetCompileTest, BackdropsDumpAsStatementsAndCompileBack)
{
    CompileOutcome first = CompileResources(kBackdrop);
    ASSERT_TRUE(first.ok) << first.error;
    CResourceDumper dumper;
    std::string text;
    ASSERT_TRUE(dumper.DumpResourceFile(first.bytes, text)) << dumper.Error();
    // The dumper picks the named statement wherever it gives the same bytes, so real 'gran' 2
    // comes back as angle 2.0 and -1.5e-3 as -0.0015. The Pen string stays a string because cursor
    // takes whole numbers only.
    for (const char* line : { "widget 'bkdp' 7 \"Main\" {", "frame 0 0 640 480", "colour 0xFF303050",
             "fillimage \"Paper\"", "angle 0.125", "centre 0.25 -0.0015", "cursor \"Arrow\" 3 -2",
             "string 'curs' \"Pen|3.9,-2.7\"", "angle 2.0", "framecolour 0xFF0000FF", "child 'fmwg' \"Frame\"" })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    CompileOutcome second = CompileResources(text);
    ASSERT_TRUE(second.ok) << second.error << "\n" << text;
    EXPECT_EQ(second.bytes, first.bytes);

    // Floats that no literal writes back keep their bits; a frame that is not whole pixels (or holds
    // -0.0) is written tag by tag; cursor entries that the cursor statement would write differently stay
    // strings.
    const std::string odd = Real('xpos', -0.0f) + Real('ypos', 0) + Real('xsiz', 1.5f) + Real('ysiz', 2) + Word('gran')
        + Word(0x7FC00000) + Word('grcx') + Word(0x7F800000) + Real('grcy', 1e-45f) + Word('curs') + Stored(u"A|+3,4")
        + Word('curs') + Stored(u"A|3,04") + Word('curs') + Stored(u"|1,2") + Word('usrd') + Stored(u"2|real|0.5");
    const std::string file = Chunk('bkdp', 1, u"Odd", odd);
    // The same text variable is used again, and the dump must replace its old contents; otherwise
    // recompiling would also yield the earlier backdrop's chunks.
    ASSERT_TRUE(dumper.DumpResourceFile(file, text)) << dumper.Error();
    EXPECT_EQ(text.find("raw "), std::string::npos) << text;
    // One fractional size is enough to rule out the frame statement, and a whole-number 0 would
    // lose the sign bit of the -0.0 in 'xpos'.
    EXPECT_NE(text.find("real 'xsiz' 1.5"), std::string::npos) << text;
    // NaN has no literal, so its bits are written as an integer: 0x7FC00000 is 2143289344.
    EXPECT_NE(text.find("value 'gran' 2143289344"), std::string::npos) << text;
    // The cursor statement would write this entry back as "A|3,4" and drop the plus sign. In the
    // same way "3,04" would lose its zero, and an empty name is refused.
    EXPECT_NE(text.find("string 'curs' \"A|+3,4\""), std::string::npos) << text;
    CompileOutcome back = CompileResources(text);
    ASSERT_TRUE(back.ok) << back.error << "\n" << text;
    EXPECT_EQ(back.bytes, file);

    // A class's tags are known only in its own blocks: 'imag' in a colour widget stays raw.
    const std::string alien = Chunk('cowg', 2, u"Alien", Word('imag') + Stored(u"Paper"));
    // The same tag and string in a 'bkdp' block would be read as a fillimage.
    ASSERT_TRUE(dumper.DumpResourceFile(alien, text)) << dumper.Error();
    EXPECT_NE(text.find("raw 'cowg'"), std::string::npos) << text;
}

TEST(WidgetCompileTest, MalformedWidgetsAreRefused)
{
    // Each source breaks one rule: an empty name, a missing class, a property of another class, a
    // child that is no widget, or a value of the wrong kind. Range matters too: 4294967296 is
    // 2^32, one more than 32 bits can hold, and 1e50 is beyond the largest float, about 3.4e38. A
    // bar in a cursor name would clash with the bar that separates the name from its numbers.
    const char* const cases[] = {
        "resources { widget 'wdgt' 1 \"\" { } }",
        "resources { widget 1 \"W\" { } }",
        "resources { widget 'wdgt' 1 \"W\" { frame 1 2 3 } }",
        "resources { widget 'wdgt' 1 \"W\" { colour 3 } }",
        "resources { widget 'wdgt' 1 \"W\" { children { text 1 \"a\" \"b\" } } }",
        "resources { widget 'wdgt' 1 \"W\" { value 7 1 } }",
        "resources { widget 'wdgt' 1 \"W\" { fillimage \"P\" } }",
        "resources { widget 'cowg' 1 \"W\" { framecolour 1 } }",
        "resources { widget 'cowg' 1 \"W\" { centre 0.5 0.5 } }",
        "resources { widget 'bkdp' 1 \"W\" { cursor \"A|B\" 1 2 } }",
        "resources { widget 'bkdp' 1 \"W\" { cursor \"\" 1 2 } }",
        "resources { widget 'bkdp' 1 \"W\" { cursor \"A\" 1.5 2 } }",
        "resources { widget 'bkdp' 1 \"W\" { cursor \"A\" 1 4294967296 } }",
        "resources { widget 'bkdp' 1 \"W\" { angle 1e50 } }",
        "resources { widget 'bkdp' 1 \"W\" { angle \"0.5\" } }",
        "resources { widget 'bkdp' 1 \"W\" { angle 1.2.3 } }",
        "resources { widget 'bkdp' 1 \"W\" { angle 1e } }",
        "resources { widget 'bkdp' 1 \"W\" { colour 0.5 } }",
        "resources { widget 'bkdp' 1 \"W\" { string 'usrd' 5 } }",
    };
    for (const char* source : cases)
        EXPECT_FALSE(CompileResources(source).ok) << source;
}

} // namespace

// The text id 3000000285 is above 2147483647, so it only survives if it is handled as unsigned.
// The italic value 2 shows that such switches are stored as given, not reduced to 0 or 1.
const char* const kTextWidgets = R"(resources {
    widget 'txwg' 4 "Title" {
        frame 10 10 120 24
        colour 0xFFFFFFFF
        font "DejaVu Sans"
        pixelsize 15.5
        pointsize 12
        bold 1
        italic 2
        underline 0
        justify "centre"
        text "Layers"
        textid 3000000285 1
        list "Choices"
        listindex 2
        autosize 0
        wrap 1
    }
    widget 'tewg' 5 "Name" {
        textcolour 0xFF102030
        text "Untitled"
        textid 7 0
    }
}
)";

TEST(WidgetCompileTest, TextWidgetPropertiesCompileToTheirChunksAndDumpBack)
{
    CompileOutcome first = CompileResources(kTextWidgets);
    ASSERT_TRUE(first.ok) << first.error;
    // The two sizes go to different tags, pixelsize to 'fsiz' and pointsize to 'fpsz', and neither
    // is converted into the other. A textid takes two words after its tag, and justify is stored
    // as a string, not as a number.
    const std::string title = Real('xpos', 10) + Real('ypos', 10) + Real('xsiz', 120) + Real('ysiz', 24) + Word('colr')
        + Word(0xFFFFFFFF) + Word('font') + Stored(u"DejaVu Sans") + Real('fsiz', 15.5f) + Real('fpsz', 12)
        + Word('fbld') + Word(1) + Word('fita') + Word(2) + Word('fudl') + Word(0) + Word('fjst') + Stored(u"centre")
        + Word('text') + Stored(u"Layers") + Word('tex+') + Word(3000000285u) + Word(1) + Word('txls')
        + Stored(u"Choices") + Word('txlx') + Word(2) + Word('txsz') + Word(0) + Word('txwr') + Word(1);
    const std::string name
        = Word('txcl') + Word(0xFF102030) + Word('text') + Stored(u"Untitled") + Word('tex+') + Word(7) + Word(0);
    EXPECT_EQ(first.bytes, Chunk('txwg', 4, u"Title", title) + Chunk('tewg', 5, u"Name", name));

    CResourceDumper dumper;
    std::string text;
    ASSERT_TRUE(dumper.DumpResourceFile(first.bytes, text)) << dumper.Error();
    // Needed besides the byte comparison, since raw chunks would pass that one as well.
    EXPECT_EQ(text.find("raw "), std::string::npos) << text;
    for (const char* line : { "font \"DejaVu Sans\"", "pixelsize 15.5", "pointsize 12.0", "justify \"centre\"",
             "textid 3000000285 1", "list \"Choices\"", "wrap 1", "textcolour 0xFF102030", "textid 7 0" })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    CompileOutcome second = CompileResources(text);
    ASSERT_TRUE(second.ok) << second.error << "\n" << text;
    EXPECT_EQ(second.bytes, first.bytes);

    // Each class keeps its own tags: wrapping is the text widget's, the text colour the text-edit
    // widget's; a 'tex+' cut short stays raw.
    for (const char* source : { "resources { widget 'tewg' 1 \"E\" { wrap 1 } }",
             "resources { widget 'txwg' 1 \"T\" { textcolour 0xFF000000 } }",
             "resources { widget 'cowg' 1 \"C\" { textid 1 0 } }",
             "resources { widget 'txwg' 1 \"T\" { textid 1 } }" }) {
        // The first three fail because of the widget's class; the last has the right class but
        // lacks the second number of textid.
        CompileOutcome refused = CompileResources(source);
        EXPECT_FALSE(refused.ok) << source;
    }
    // The tag needs two words and the block ends after one, so reading on would run past the
    // block.
    const std::string cut = Chunk('txwg', 1, u"Cut", Word('tex+') + Word(5));
    ASSERT_TRUE(dumper.DumpResourceFile(cut, text)) << dumper.Error();
    EXPECT_NE(text.find("raw 'txwg'"), std::string::npos) << text;
    CompileOutcome back = CompileResources(text);
    ASSERT_TRUE(back.ok) << back.error;
    // Equality also shows that the dump replaced the longer text left from the first part of the
    // test.
    EXPECT_EQ(back.bytes, cut);
}
