#include <buildtools/pxrc/ResourceDumper.h>
#include <tests/buildtools/PxrcTestHelpers.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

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
    const std::string root = Real('xpos', 10) + Real('ypos', 20) + Real('xsiz', 200) + Real('ysiz', 100) + Word('vsbl')
        + Word(1) + Word('hier') + Word(2) + Units(u"Label ") + Units(std::u16string(1, u'\0')) + Word('txwg')
        + Units(u"Knob ") + Units(std::u16string(1, u'\0')) + Word('wdgt');
    const std::string label
        = Real('xpos', 0) + Real('ypos', 0) + Real('xsiz', 40) + Real('ysiz', 12) + Word('opac') + Word(128);
    const std::string knob = Word('lbdn') + Word(1);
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
    EXPECT_NE(text.find("child 'txwg' \"Label\""), std::string::npos) << text;
    EXPECT_NE(text.find("visible 1"), std::string::npos) << text;
    EXPECT_NE(text.find("value 'lbdn' 1"), std::string::npos) << text;
    CompileOutcome second = CompileResources(text);
    ASSERT_TRUE(second.ok) << second.error << "\n" << text;
    EXPECT_EQ(second.bytes, first.bytes);
}

TEST(WidgetCompileTest, BlocksTheStatementCannotWriteStayRawAndRoundTrip)
{
    // A user-data string, an unknown tag, a block size that disagrees with the chunk, two lists in a row.
    const std::string blocks[] = {
        Word('usrd') + Units(u"1|int|5 ") + Units(std::u16string(1, u'\0')),
        Word('zzzz') + Word(1),
        Word('hier') + Word(1) + Units(u"A ") + Units(std::u16string(1, u'\0')) + Word('wdgt') + Word('hier') + Word(0),
    };
    std::string file;
    uint32_t id = 1;
    for (const std::string& block : blocks)
        file += Chunk('wdgt', id++, u"W", block);
    file += Chunk('wdgt', id, u"Short", Word('vsbl')); // a value cut short
    CResourceDumper dumper;
    std::string text;
    ASSERT_TRUE(dumper.DumpResourceFile(file, text)) << dumper.Error();
    EXPECT_EQ(text.find("widget "), std::string::npos) << text;
    CompileOutcome again = CompileResources(text);
    ASSERT_TRUE(again.ok) << again.error << "\n" << text;
    EXPECT_EQ(again.bytes, file);
}

TEST(WidgetCompileTest, MalformedWidgetsAreRefused)
{
    const char* const cases[] = {
        "resources { widget 'wdgt' 1 \"\" { } }",
        "resources { widget 1 \"W\" { } }",
        "resources { widget 'wdgt' 1 \"W\" { frame 1 2 3 } }",
        "resources { widget 'wdgt' 1 \"W\" { colour 3 } }",
        "resources { widget 'wdgt' 1 \"W\" { children { text 1 \"a\" \"b\" } } }",
        "resources { widget 'wdgt' 1 \"W\" { value 7 1 } }",
    };
    for (const char* source : cases)
        EXPECT_FALSE(CompileResources(source).ok) << source;
}

} // namespace
