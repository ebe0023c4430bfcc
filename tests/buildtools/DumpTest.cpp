/*
 * Turns compiled files back into source text with CResourceDumper and lets the compiler be the
 * judge: a dump must compile to the bytes it came from. Sources are compiled first, their bytes go
 * to DumpResourceFile or DumpStringFile, and the text goes back to the compiler. Other tests
 * damage the files, by cutting them at each length or by giving single fields wrong values, and
 * check the code in Result(): kResultEndOfData when the file stops short, kResultBadFormat when
 * its contents break the format.
 */
#include <tests/buildtools/PxrcTestHelpers.h>

#include <buildtools/pxrc/ResourceDumper.h>
#include <foundation/ResultCode.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

namespace {

// A resource file with a chunk of every kind, in a given version.
std::string EveryKindSource(int version)
{
    // The entry form has to fit the version, or the source would not compile. Version 1 carries a
    // lone surrogate, 0xD800, which is no character by itself but has to survive the round trip as
    // a unit; version 3 leaves one field number out.
    std::string entries = version == 3 ? "entry 3000000007 2\n entry 3000000008"
        : version == 2                 ? "entry \"Oil \\\"brush\\\"\" 4\n entry \"\" -7"
                                       : "entry \"Oil\"\n entry \"\\u{D800}x\"";
    // Chunks may share an ID as long as kind or name differs: text 1 comes twice under two names,
    // and the two raw chunks with ID 4 differ in kind. Of the raw 'imag' chunks, the first counts
    // 10 bytes (0A000000, low byte first) and has 10, but they are no PNG; the second counts 15
    // and has 16; the third has 2 bytes, too few for a count.
    return "resources {\n"
           " text 1 \"about\" \"Pinxora — painting 😀\"\n"
           " version "
        + std::to_string(version) + "\n textlist 2 \"tools\" {\n exclusivity 1\n " + entries
        + "\n }\n"
          " image 3 \"\\u{7}pic\" { bytes \"89504E470D0A1A0A 0000000D49484452\" }\n"
          " raw 'wdgt' 4 \"Pinxora\" { bytes \"\" }\n"
          " raw '\\u{1}abc' 4 \"Pinxora\" { bytes \"00\" }\n"
          // Image chunks that are not a PNG file after its byte count stay raw.
          " raw 'imag' 5 \"jpeg\" { bytes \"0A000000 FFD8FFE000104A464946\" }\n"
          " raw 'imag' 6 \"miscounted\" { bytes \"0F000000 89504E470D0A1A0A 0000000D49484452\" }\n"
          " raw 'imag' 7 \"uncounted\" { bytes \"7879\" }\n"
          " raw 'imag' 8 \"empty\" { bytes \"\" }\n"
          " text 1 \"\" \"\"\n"
          "}\n";
}

TEST(PxrcDump, CompileDumpCompileGivesTheSameBytes)
{
    for (int version = 1; version <= 3; ++version) {
        SCOPED_TRACE(version);
        CompileOutcome first = CompileResources(EveryKindSource(version));
        ASSERT_TRUE(first.ok) << first.error;
        CResourceDumper dumper;
        std::string text;
        ASSERT_TRUE(dumper.DumpResourceFile(first.bytes, text)) << dumper.Error();
        CompileOutcome second = CompileResources(text);
        ASSERT_TRUE(second.ok) << second.error << "\n" << text;
        EXPECT_EQ(second.bytes, first.bytes) << text;
        // The bytes are equal by now, so a different text here would mean that the reused dumper
        // carried something over from its first call.
        std::string again;
        ASSERT_TRUE(dumper.DumpResourceFile(second.bytes, again));
        EXPECT_EQ(again, text);
    }

    // The four records have neither key nor value, a key alone, a value alone, and both.
    // 4294967295 is the largest value that 32 bits hold.
    CompileOutcome strings = CompileStrings(R"(strings {
        string 3000000285 "Pinxora 2"
        string 3000000202 "English" { key "PX3_StringFileLanguage" }
        string 7 "a|b||c" { value 4294967295 }
        string 8 "" { key "k"; value 1 }
    })");
    ASSERT_TRUE(strings.ok) << strings.error;
    CResourceDumper dumper;
    std::string text;
    ASSERT_TRUE(dumper.DumpStringFile(strings.bytes, text)) << dumper.Error();
    CompileOutcome again = CompileStrings(text);
    ASSERT_TRUE(again.ok) << again.error << "\n" << text;
    EXPECT_EQ(again.bytes, strings.bytes) << text;
}

TEST(PxrcDump, NamesIdsFromTheIdTableInComments)
{
    CSourceParser parser;
    std::vector<SourceNode> nodes;
    ASSERT_TRUE(parser.ParseText("define TextProductName text 285", "ids.txt", nodes));
    CIdTable ids;
    ASSERT_TRUE(ids.Collect(nodes));
    CompileOutcome out
        = CompileStrings("strings { string TextProductName \"Pinxora 2\" }", "define TextProductName text 285");
    ASSERT_TRUE(out.ok);
    // The dumper is given the table's address; ids is declared before it and so outlives it.
    CResourceDumper dumper(&ids);
    std::string text;
    ASSERT_TRUE(dumper.DumpStringFile(out.bytes, text));
    // The statement itself keeps the number and the name stands only in a comment, so the dump
    // compiles without the id table.
    EXPECT_NE(text.find("string 3000000285 \"Pinxora 2\" // TextProductName"), std::string::npos) << text;
}

// The offsets at which a compiled file may end: the starts of its chunks (or records) and its end.
std::set<size_t> ChunkBoundaries(const std::string& bytes, bool resourceFile)
{
    // Offset 0 is a boundary too: an empty file is accepted as one without chunks or records.
    std::set<size_t> ends { 0 };
    size_t at = 0;
    while (at < bytes.size()) {
        if (resourceFile) {
            // The size field follows the 4 tag bytes and does not count the 8 bytes of tag and
            // size, so a version chunk of size 4 spans 12 bytes. A chunk of odd size puts the next
            // one at an odd offset, which memcpy can read from.
            uint32_t size = 0;
            std::memcpy(&size, bytes.data() + at + 4, 4);
            at += 8 + size;
        } else {
            // A record is the id and the value (8 bytes), then the key line and the text line,
            // each walked in 2-byte units up to its CR LF. The bytes must be a whole compiled
            // file, in which both lines are closed, because the walk stops at nothing else.
            at += 8;
            for (int line = 0; line < 2; ++line) {
                while (!(bytes[at] == '\r' && bytes[at + 1] == 0 && bytes[at + 2] == '\n' && bytes[at + 3] == 0))
                    at += 2;
                at += 4;
            }
        }
        ends.insert(at);
    }
    return ends;
}

TEST(PxrcDump, FilesCutOffAtEveryOffsetAreRefusedUnlessCutBetweenChunks)
{
    struct Case {
        bool resourceFile;
        std::string bytes;
    };
    CompileOutcome resources = CompileResources(R"(resources {
        version 2
        text 1 "t" "Hi"
        textlist 2 "l" { entry "A" 5 }
        image 3 "i" { bytes "89504E470D0A1A0A00" }
    })");
    CompileOutcome strings = CompileStrings(R"(strings {
        string 1 "Hi" { key "k" }
        string 2 ""
    })");
    ASSERT_TRUE(resources.ok && strings.ok);
    const Case cases[] = { { true, resources.bytes }, { false, strings.bytes } };
    for (const Case& c : cases) {
        // The resource file's chunks of 12, 24, 36 and 31 bytes give the boundaries 0, 12, 36, 72
        // and 103; the string records of 22 and 16 bytes give 0, 22 and 38.
        std::set<size_t> boundaries = ChunkBoundaries(c.bytes, c.resourceFile);
        for (size_t length = 0; length < c.bytes.size(); ++length) {
            SCOPED_TRACE(length);
            std::string cut = c.bytes.substr(0, length);
            CResourceDumper dumper;
            std::string text;
            bool ok = c.resourceFile ? dumper.DumpResourceFile(cut, text) : dumper.DumpStringFile(cut, text);
            if (boundaries.count(length)) {
                EXPECT_TRUE(ok) << dumper.Error();
            } else {
                EXPECT_FALSE(ok);
                EXPECT_EQ(dumper.Result(), kResultEndOfData) << dumper.Error();
                EXPECT_NE(dumper.Error().find("offset "), std::string::npos);
            }
        }
    }
}

TEST(PxrcDump, MalformedFilesAreRefused)
{
    // The size is 18: ID (4), "tt" CR LF (8) and "Hi" with its 0 unit (6). The size cases below
    // put other numbers in its place.
    const std::string textChunk = std::string("txet", 4) + Word(4 + 8 + 6) + Word(1) + Line(u"tt") + Units(u"Hi")
        + Units(std::u16string(1, u'\0'));
    // The chunk is taken by value, so textChunk stays intact while bytes 4 to 7, the size field,
    // are overwritten.
    auto withSize = [](std::string chunk, uint32_t size) { return chunk.replace(4, 4, Word(size)); };
    auto version = [](uint32_t v) { return std::string("srev", 4) + Word(4) + Word(v); };
    // Wraps a payload in a text list chunk whose size is right (ID, the CR LF of an empty name,
    // payload), so that only the payload can be at fault.
    auto list = [](const std::string& payload) {
        return std::string("tlxt", 4) + Word(4 + 4 + static_cast<uint32_t>(payload.size())) + Word(2) + Line(u"")
            + payload;
    };
    struct Case {
        const char* what;
        bool resourceFile;
        std::string bytes;
        int32_t result;
    };
    // A chunk that reaches past the file, or a remainder too short to be a chunk, gives
    // kResultEndOfData; a payload that runs out inside its own chunk gives kResultBadFormat, as
    // with the list that counts 2 entries and has one. Size 7 is one below the least possible 8,
    // an ID and a bare CR LF. Size 17 also leaves the text an odd length, yet the byte left over
    // decides the code.
    const Case cases[] = {
        { "size 0", true, withSize(textChunk, 0), kResultBadFormat },
        { "size below an ID and a line break", true, withSize(textChunk, 7), kResultBadFormat },
        { "size one short: a byte is left over", true, withSize(textChunk, 17), kResultEndOfData },
        { "size one past the end", true, withSize(textChunk, 19), kResultEndOfData },
        { "size 0xFFFFFFFF", true, withSize(textChunk, 0xFFFFFFFFu), kResultEndOfData },
        { "size that ends inside the name", true, withSize(textChunk, 9) + std::string(7, 'x'), kResultBadFormat },
        { "version chunk of size 5", true, std::string("srev", 4) + Word(5) + Word(3) + "x", kResultBadFormat },
        { "two version chunks", true, version(1) + version(2), kResultBadFormat },
        { "name with a lone CR", true,
            std::string("txet", 4) + Word(4 + 6 + 2) + Word(1) + Units(u"\r") + Line(u"")
                + Units(std::u16string(1, u'\0')),
            kResultBadFormat },
        { "name with a 0 unit", true,
            std::string("txet", 4) + Word(4 + 6 + 2) + Word(1) + Line(std::u16string(1, u'\0'))
                + Units(std::u16string(1, u'\0')),
            kResultBadFormat },
        { "text without its 0 unit", true,
            std::string("txet", 4) + Word(4 + 4 + 4) + Word(1) + Line(u"") + Units(u"Hi"), kResultBadFormat },
        { "text of an odd length", true,
            std::string("txet", 4) + Word(4 + 4 + 3) + Word(1) + Line(u"") + std::string(3, '\0'), kResultBadFormat },
        { "text with a line break", true,
            std::string("txet", 4) + Word(4 + 4 + 4) + Word(1) + Line(u"") + Units(u"\n")
                + Units(std::u16string(1, u'\0')),
            kResultBadFormat },
        { "empty text payload", true, std::string("txet", 4) + Word(8) + Word(1) + Line(u""), kResultBadFormat },
        { "text list count beyond its entries", true, list(Word(0) + Word(2) + Line(u"A")), kResultBadFormat },
        { "text list with a negative count", true, list(Word(0) + Word(0xFFFFFFFFu)), kResultBadFormat },
        { "text list with bytes after its entries", true, list(Word(0) + Word(1) + Line(u"A") + "zz"),
            kResultBadFormat },
        { "text list cut inside its header", true, list(Word(0)), kResultBadFormat },
        { "text list in a version-4 file", true, version(4) + list(Word(0) + Word(0)), kResultBadFormat },
        { "version-2 entry without its id", true, version(2) + list(Word(0) + Word(1) + Line(u"A")), kResultBadFormat },
        { "version-3 entry cut short", true, version(3) + list(Word(0) + Word(1) + Word(7)), kResultBadFormat },
        { "a duplicate chunk", true, textChunk + textChunk, kResultBadFormat },
        { "a stray byte after the last chunk", true, textChunk + "x", kResultEndOfData },
        { "string record with a CR not followed by LF", false, Word(1) + Word(0) + Units(u"\rA") + Line(u"t"),
            kResultBadFormat },
        { "string record with a byte-order mark", false, Word(1) + Word(0) + Line(u"") + Line(u"\uFEFFA"),
            kResultBadFormat },
        { "string record with an odd byte at the end", false, Word(1) + Word(0) + Line(u"") + Units(u"A") + "\r",
            kResultEndOfData },
    };
    // The unchanged chunk has to dump, or the cases made from it could fail for some reason other
    // than their change.
    CResourceDumper whole;
    std::string wholeText;
    ASSERT_TRUE(whole.DumpResourceFile(textChunk, wholeText)) << whole.Error();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CResourceDumper dumper;
        std::string text;
        bool ok = c.resourceFile ? dumper.DumpResourceFile(c.bytes, text) : dumper.DumpStringFile(c.bytes, text);
        EXPECT_FALSE(ok) << text;
        EXPECT_EQ(dumper.Result(), c.result) << dumper.Error();
    }
}

// The fuzz seeds are files the project's own compiler wrote: each dumps, and the dump compiles back to
// the same bytes.
TEST(PxrcDump, TheFuzzSeedsDumpAndCompileBack)
{
    const std::filesystem::path corpus = std::filesystem::path(PX_SOURCE_DIR) / "fuzz" / "corpus" / "WidgetData";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().string());
        const std::string bytes = ReadWholeFile(entry.path().string());
        ASSERT_FALSE(bytes.empty());
        CResourceDumper dumper;
        std::string text;
        ASSERT_TRUE(dumper.DumpResourceFile(bytes, text)) << dumper.Error();
        CompileOutcome again = CompileResources(text);
        ASSERT_TRUE(again.ok) << again.error;
        // EXPECT_TRUE on the comparison reports a mismatch without printing the two binary files.
        EXPECT_TRUE(again.bytes == bytes);
        ++seeds;
    }
    // With an empty folder the loop would not run and the test would pass without checking a file;
    // the lower bound prevents that.
    EXPECT_GE(seeds, 7);
}

} // namespace
