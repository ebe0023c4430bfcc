/*
 * Compiles small sources held in string literals, compares the output byte for byte with files
 * built by hand, and checks that broken sources are refused with the expected message. A source
 * goes through CompileResources, CompileStrings or CompileText, and the CompileOutcome that comes
 * back carries ok, error, result and bytes. Expected files are put together from Word (a 32-bit
 * value), Units (UTF-16 units) and Line (units closed by CR LF). The parser tests drive
 * CSourceParser directly and read its SourceNode tree or its error.
 */
#include <tests/buildtools/PxrcTestHelpers.h>

#include <buildtools/pxrc/ResourceCompiler.h>
#include <foundation/ResultCode.h>

#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(PxrcCompiler, TinyResourceFileBytes)
{
    // A resource id goes into the file as its bare number, here 7, while a text id gets 3000000000
    // added, as the text list and string file tests below show.
    CompileOutcome out = CompileResources(R"(
        // A version chunk and one text, the id by name.
        define ResLogo resource 7
        resources {
            version 3
            text ResLogo "logo" "Hi"
        }
    )");
    ASSERT_TRUE(out.ok) << out.error;
    // 'vers' is stored with its bytes reversed; size 4; version 3. The text chunk's size counts the
    // ID (4), "logo" CR LF (12) and "Hi" with its 0 unit (6).
    std::string expected = std::string("srev", 4) + Word(4) + Word(3) + std::string("txet", 4) + Word(22) + Word(7)
        + Line(u"logo") + Units(u"Hi") + Units(std::u16string(1, u'\0'));
    EXPECT_EQ(out.bytes, expected);
}

TEST(PxrcCompiler, TextListEntryFormsFollowTheFileVersion)
{
    struct Case {
        int version;
        const char* entries;
        // What follows the list's name: a word that is 0 here, the number of entries, then the
        // entries in the form of that version.
        std::string payload;
    };
    const Case cases[] = {
        // Version 1: the string with a line break that the reader drops.
        { 1, R"(entry "Oil"
                entry "")",
            Word(0) + Word(2) + Line(u"Oil") + Line(u"") },
        // Version 2: the string, then its id (negative ids are stored as their 32 bits).
        { 2, R"(entry "Oil" 12
                entry "Ink" -1)",
            Word(0) + Word(2) + Line(u"Oil") + Word(12) + Line(u"Ink") + Word(0xFFFFFFFFu) },
        // Version 3: a string-table id and a field number (0 when left out).
        { 3, R"(entry TextOpen 1
                entry TextOpen)",
            Word(0) + Word(2) + Word(3000000007u) + Word(1) + Word(3000000007u) + Word(0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::string source = "resources {\n version " + std::to_string(c.version) + "\n textlist 5 \"Tools\" {\n"
            + c.entries + "\n }\n}\n";
        // The id table is passed in each case, though only the version 3 entries look up a name in
        // it: text 7 becomes 3000000007.
        CompileOutcome out = CompileResources(source, "define TextOpen text 7");
        ASSERT_TRUE(out.ok) << out.error;
        // The size leaves out the 8 bytes of tag and size. It counts the ID (4), "Tools" CR LF
        // (14) and the payload; version 2 has a payload of 8 + 10 + 4 + 10 + 4 = 36 bytes, so its
        // size is 54.
        std::string chunk = std::string("tlxt", 4) + Word(4 + 14 + static_cast<uint32_t>(c.payload.size())) + Word(5)
            + Line(u"Tools") + c.payload;
        EXPECT_EQ(out.bytes, Units(u"") + std::string("srev", 4) + Word(4) + Word(c.version) + chunk);
    }
}

TEST(PxrcCompiler, ImageStoresThePNGFileAndRawChunksTheirBytes)
{
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("pic.png"), FakePNG()));
    std::string source = R"(
        resources {
            image 9 "pic" { file "pic.png" }
            raw 'font' 2 "" {
                bytes "01 02"
                bytes "ff"
            }
        }
    )";
    ASSERT_TRUE(WriteWholeFile(dir.File("res.pxr"), source));
    // The source's path goes along with its text, which gives the compiler the folder where
    // "pic.png" is found.
    CompileOutcome out = CompileResources(source, "", dir.File("res.pxr"));
    ASSERT_TRUE(out.ok) << out.error;
    // The image's payload is the file's byte count, then the file, as the engine's loader reads it.
    std::string expected = std::string("gami", 4) + Word(4 + 10 + 4 + 16) + Word(9) + Line(u"pic") + Word(16)
        + FakePNG() + std::string("tnof", 4) + Word(4 + 4 + 3) + Word(2) + Line(u"") + std::string("\x01\x02\xFF", 3);
    // The image size is 34: ID (4), name line (10), byte count (4) and the 16 bytes of FakePNG.
    // The raw chunk has no count in its payload: its 11 is ID (4), empty name line (4) and 3
    // bytes, the two 'bytes' statements joined in order.
    EXPECT_EQ(out.bytes, expected);
}

// The pixels of a grey PNG whose image data is in stored deflate blocks, as the compiler writes it;
// empty when the file is not of that form.
std::vector<uint8_t> StoredGreyPixels(const std::string& png, uint32_t* width, uint32_t* height)
{
    // PNG stores its numbers high byte first. Each char goes through uint8_t before it is widened,
    // since a negative char would fill the upper bits with ones.
    auto be = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24
            | static_cast<uint32_t>(static_cast<uint8_t>(png[at + 1])) << 16
            | static_cast<uint32_t>(static_cast<uint8_t>(png[at + 2])) << 8 | static_cast<uint8_t>(png[at + 3]);
    };
    // The signature (8), the IHDR length and type (8), its data (13) and its CRC (4) make 33
    // bytes, so the size test has to come first: it covers the offsets read in this condition and
    // by the two calls of be. Byte 24 is the bit depth and byte 25 the colour type, where 0 is
    // grey.
    if (png.size() < 33 || png.compare(12, 4, "IHDR") != 0 || png[24] != 8 || png[25] != 0)
        return {};
    *width = be(16);
    *height = be(20);
    // IDAT must come straight after IHDR; a file with another chunk between them is not of the
    // expected form.
    const size_t idat = 33;
    if (png.compare(idat + 4, 4, "IDAT") != 0)
        return {};
    std::string raw;
    size_t at = idat + 8 + 2; // past the zlib header
    // A stored deflate block is a header byte, a 16-bit length with its low byte first, the same
    // length inverted, and then the plain bytes. Bit 0 of the header marks the last block, so the
    // loop ends there and the checksum behind it is not read.
    for (bool last = false; !last;) {
        last = png[at] & 1;
        const size_t n
            = static_cast<uint8_t>(png[at + 1]) | static_cast<size_t>(static_cast<uint8_t>(png[at + 2])) << 8;
        // The data starts 5 bytes into the block, after the header byte and both length fields (1
        // + 2 + 2).
        raw.append(png, at + 5, n);
        at += 5 + n;
    }
    std::vector<uint8_t> pixels;
    // A row is one filter byte and then width pixels; filter 0 means that the pixels are stored as
    // they are. At width 64 a row takes 65 bytes, so the pixel at x 3, y 2 is raw[2 * 65 + 1 + 3],
    // which is raw[134].
    for (uint32_t y = 0; y < *height; ++y) {
        if (raw[y * (*width + 1)] != 0)
            return {};
        for (uint32_t x = 0; x < *width; ++x)
            pixels.push_back(static_cast<uint8_t>(raw[y * (*width + 1) + 1 + x]));
    }
    return pixels;
}

// A noise image is made by the compiler from its recipe: the same recipe gives the same bytes, the
// values span 0..255, and the picture wraps without a seam (neighbours across the edges differ no more
// than neighbours inside).
TEST(PxrcCompiler, NoiseImagesAreMadeFromTheirRecipe)
{
    const char* source = R"(resources {
        image 3 "grain" { noise 64 32; seed 11; octave 16 0.6; octave 4 0.4 }
    })";
    CompileOutcome first = CompileResources(source);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(CompileResources(source).bytes, first.bytes);
    // The PNG starts after the chunk's header, name and byte count. The source holds this one
    // image, so the rest of the output is the PNG.
    const size_t signature = first.bytes.find("\x89PNG");
    ASSERT_NE(signature, std::string::npos);
    const std::string png = first.bytes.substr(signature);
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> pixels = StoredGreyPixels(png, &width, &height);
    // Both sides start as 0, so a PNG that StoredGreyPixels turns down at its header fails here,
    // before pixels is indexed.
    ASSERT_EQ(width, 64u);
    ASSERT_EQ(height, 32u);
    ASSERT_EQ(pixels.size(), 64u * 32u);
    EXPECT_EQ(*std::min_element(pixels.begin(), pixels.end()), 0);
    EXPECT_EQ(*std::max_element(pixels.begin(), pixels.end()), 255);
    auto at = [&](uint32_t x, uint32_t y) { return static_cast<int>(pixels[(y % height) * width + (x % width)]); };
    // inside becomes the largest step between horizontal neighbours and is the bound for both
    // seams: column 63 against column 0, and row 31 against row 0.
    int inside = 0;
    int across = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x + 1 < width; ++x)
            inside = std::max(inside, std::abs(at(x + 1, y) - at(x, y)));
        across = std::max(across, std::abs(at(0, y) - at(width - 1, y)));
    }
    for (uint32_t x = 0; x < width; ++x)
        across = std::max(across, std::abs(at(x, 0) - at(x, height - 1)));
    EXPECT_LE(across, inside);

    // Only the seed differs from the first source: 12 in place of 11.
    CompileOutcome other = CompileResources(R"(resources {
        image 3 "grain" { noise 64 32; seed 12; octave 16 0.6; octave 4 0.4 }
    })");
    ASSERT_TRUE(other.ok) << other.error;
    EXPECT_NE(other.bytes, first.bytes) << "the seed picks the values";
}

TEST(PxrcCompiler, TinyStringFileBytes)
{
    CompileOutcome out = CompileStrings(R"(
        strings {
            string TextProductName "Pinxora 2"
            string 3000000202 "English" { key "PX3_StringFileLanguage"; value -2 }
        }
    )",
        "define TextProductName text 285");
    ASSERT_TRUE(out.ok) << out.error;
    // A record is the id, the value, the key line and then the text line, so the key stands before
    // the text although the source gives the text first. A value or key left out is stored as 0 or
    // an empty line. TextProductName is text 285 and becomes 3000000285, an id given as a number
    // is taken as written, and -2 is kept as 0xFFFFFFFE.
    std::string expected = Word(3000000285u) + Word(0) + Line(u"") + Line(u"Pinxora 2") + Word(3000000202u)
        + Word(0xFFFFFFFEu) + Line(u"PX3_StringFileLanguage") + Line(u"English");
    EXPECT_EQ(out.bytes, expected);
}

TEST(PxrcCompiler, SettingsFilesAreRecordsOfTagSizeAndValue)
{
    CompileOutcome out = CompileText(R"(settings {
        u32 0xFF003F85 2
        bool 0xFF003F8B 7
        float 0xFF003F8C 0.5
        float3 0xFF004240 0 1 0.25
    })",
        CResourceCompiler::OutputKind::SettingsFile, std::string());
    ASSERT_TRUE(out.ok) << out.error;
    // The size field is two words, the low one first, and counts the value alone: 4 for a single
    // value, 12 for the three of a float3.
    const auto size = [](uint32_t n) { return Word(n) + Word(0); };
    // The bool given as 7 is stored as 1. Floats are stored as their IEEE 754 bits: 0.5 is
    // 0x3F000000, 1 is 0x3F800000 and 0.25 is 0x3E800000.
    EXPECT_EQ(out.bytes,
        Word(0xFF003F85u) + size(4) + Word(2) + Word(0xFF003F8Bu) + size(4) + Word(1) + Word(0xFF003F8Cu) + size(4)
            + Word(0x3F000000u) + Word(0xFF004240u) + size(12) + Word(0) + Word(0x3F800000u) + Word(0x3E800000u));
    // In order: an unknown record kind, a missing value, a float3 with two of its three values, a
    // text where a number belongs, and a block that is not 'settings'.
    for (const char* bad : { "settings { text 1 2 }", "settings { u32 1 }", "settings { float3 1 2 3 }",
             "settings { float 1 \"x\" }", "strings { }" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(CompileText(bad, CResourceCompiler::OutputKind::SettingsFile, std::string()).ok);
    }
}

TEST(PxrcCompiler, TextsKeepUnicodeAndEscapes)
{
    // The literal is raw, so the backslashes reach the compiler and its own escapes are put to the
    // test. The emoji lies above U+FFFF and takes two UTF-16 units in the file.
    CompileOutcome out = CompileStrings(R"(strings { string 1 "Café \"ü\" \\ 😀 \u{263A}" })");
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.bytes, Word(1) + Word(0) + Line(u"") + Line(u"Café \"ü\" \\ 😀 \u263A"));
}

TEST(PxrcCompiler, FaultsInSourcesAreRefusedWithTheirPlace)
{
    struct Case {
        const char* source;
        // True compiles the source as a resource file, false as a string file.
        bool resources;
        const char* message; // a part of the expected message
    };
    // A chunk is known by its kind, ID and name together, and a repeat of all three is 'already
    // defined'; a widget nested in another's children is held against the same set as its parent.
    // Some rows sit just past a limit: noise sides of 0 and 4097, and the ID 4294967296, one more
    // than 32 bits can hold. A CR, unit 13, is refused in a name because CR LF ends the name in
    // the file.
    const Case cases[] = {
        { "resources { text Missing \"n\" \"t\" }", true, "'Missing' is not in the id table" },
        { "resources { text 1 \"n\" \"two\\nlines\" }", true, "cannot read back" },
        { "resources { text 1 \"bad\\rname\" \"t\" }", true, "resource name holds unit 13" },
        { "resources { text 1 \"n\" \"\\u{FEFF}\" }", true, "cannot read back" },
        { "resources { version 3\n version 2 }", true, "holds one version" },
        { "resources { version 3\n textlist 1 \"l\" { entry \"Oil\" } }", true, "a number or an id name" },
        { "resources { version 2\n textlist 1 \"l\" { entry \"Oil\" } }", true, "this file is version 2" },
        { "resources { version 4\n textlist 1 \"l\" { } }", true, "version 1, 2 or 3" },
        { "resources { textlist 1 \"l\" { colour 3 } }", true, "'exclusivity' and 'entry'" },
        { "resources { image 1 \"i\" { bytes \"00112233445566778899\" } }", true, "not a PNG file" },
        { "resources { image 1 \"i\" { bytes \"0g\" } }", true, "hex digits" },
        { "resources { image 1 \"i\" { bytes \"012\" } }", true, "odd number" },
        { "resources { image 1 \"i\" { file \"nowhere.png\" } }", true, "cannot be read" },
        { "resources { image 1 \"i\" }", true, "needs a 'file' or 'bytes'" },
        { "resources { image 1 \"i\" { noise 0 4; octave 1 1 } }", true, "sides are 1 to 4096" },
        { "resources { image 1 \"i\" { noise 4 4097; octave 1 1 } }", true, "sides are 1 to 4096" },
        { "resources { image 1 \"i\" { noise 4 4; octave 0 1 } }", true, "a positive weight" },
        { "resources { image 1 \"i\" { noise 4 4; octave 2 0 } }", true, "a positive weight" },
        { "resources { image 1 \"i\" { noise 4 4; octave 8 1 } }", true, "at most as many cells" },
        { "resources { image 1 \"i\" { noise 4 4; seed 3 } }", true, "at least one 'octave'" },
        { "resources { image 1 \"i\" { octave 2 1 } }", true, "needs 'noise WIDTH HEIGHT'" },
        { "resources { image 1 \"i\" { noise 4 4; octave 2 1; bytes \"00\" } }", true, "either one" },
        { "resources { image 1 \"i\" { noise 4 4; file \"a.png\" } }", true, "not two kinds" },
        { "resources { raw 'abcd' 1 \"i\" { noise 4 4 } }", true, "holds 'file' or 'bytes'" },
        { "resources { raw 'vers' 1 \"\" { bytes \"\" } }", true, "version NUMBER" },
        { "resources { text 4294967296 \"n\" \"t\" }", true, "out of range" },
        { "resources { text -1 \"n\" \"t\" }", true, "out of range" },
        { "resources { text 1 \"n\" \"t\"\n text 1 \"n\" \"u\" }", true, "already defined" },
        { "resources { widget 'wdgt' 1 \"w\" { }\n widget 'wdgt' 1 \"w\" { } }", true, "already defined" },
        { "resources { widget 'wdgt' 1 \"w\" { children { widget 'wdgt' 1 \"w\" { } } } }", true, "already defined" },
        { "resources { sound 1 \"n\" }", true, "unknown resource kind" },
        { "strings { string 1 \"t\" }", true, "cannot make a .vrf" },
        { "resources { }\nresources { }", true, "one 'resources' block" },
        { "", true, "no 'resources' block" },
        { "strings { string 1 \"t\" { key \"a\"; key \"b\" } }", false, "at most one 'key'" },
        { "strings { string 1 }", false, "string ID" },
        { "strings { text 1 \"t\" }", false, "'string ID" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        CompileOutcome out = c.resources ? CompileResources(c.source) : CompileStrings(c.source);
        EXPECT_FALSE(out.ok);
        EXPECT_NE(out.error.find(c.message), std::string::npos) << out.error;
        EXPECT_NE(out.result, 0);
    }
}

TEST(PxrcParser, SyntaxFaultsAreRefusedWithLineAndColumn)
{
    struct Case {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        { "resources {\n  text 1 \"n\" \"open\n}", "test.pxr:2:19: control character or line break" },
        { "resources {\n  text 1 \"n\" \"t\"", "test.pxr:1:11: block not closed" },
        { "resources { } }", "'}' without a block" },
        { "/* never closed", "comment not closed" },
        { "resources { text 1 'ab' }", "exactly four 8-bit characters" },
        { "resources { text 0x1G }", "bad number" },
        { "resources { text 1 \"\\q\" }", "unknown escape" },
        { "resources { text 1 \"\\u{12345}\" }", "one to four hex digits" },
        { "resources { text 1 @ }", "unexpected character '@'" },
        { "resources \"x\" { } text", "end the statement" },
        { "\"lonely\"", "a statement starts with a word" },
        { "include \"nowhere.pxr\"", "nowhere.pxr: cannot be read" },
        { "include 3", "include takes one quoted file name" },
        { "x \"\xC3\x28\"", "not valid UTF-8" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        CSourceParser parser;
        std::vector<SourceNode> nodes;
        EXPECT_FALSE(parser.ParseText(c.source, "test.pxr", nodes));
        EXPECT_NE(parser.Error().find(c.message), std::string::npos) << parser.Error();
    }
}

TEST(PxrcParser, NestedBlocksCommentsAndIncludes)
{
    TempDir dir;
    // The included file lies in a subfolder, and main.pxr names it relative to its own folder.
    std::filesystem::create_directories(dir.File("parts"));
    ASSERT_TRUE(WriteWholeFile(dir.File("parts/title.pxi"), "label \"Title\" /* inline */ { size 12 }\n"));
    ASSERT_TRUE(WriteWholeFile(dir.File("main.pxr"), R"(
        // A widget tree as later sources will write it.
        widget 'wdgt' Main "Pinxora" {
            frame 0 0 1024 768; visible 1
            children {
                include "parts/title.pxi"
                label "Body" { }
            }
        }
    )"));
    CSourceParser parser;
    std::vector<SourceNode> nodes;
    ASSERT_TRUE(parser.ParseFile(dir.File("main.pxr"), nodes)) << parser.Error();
    ASSERT_EQ(nodes.size(), 1u);
    const SourceNode& widget = nodes[0];
    EXPECT_EQ(widget.word, "widget");
    ASSERT_EQ(widget.args.size(), 3u);
    // Four characters in single quotes become one integer, equal to the C++ literal; a bare word
    // is kept in name and a quoted text in text, as UTF-16.
    EXPECT_EQ(widget.args[0].kind, SourceValue::Kind::FourCC);
    EXPECT_EQ(widget.args[0].integer, 'wdgt');
    EXPECT_EQ(widget.args[1].name, "Main");
    EXPECT_EQ(widget.args[2].text, u"Pinxora");
    // The ';' ends a statement just as a line break does, so frame, visible and children are three
    // nodes.
    ASSERT_EQ(widget.children.size(), 3u);
    EXPECT_EQ(widget.children[0].word, "frame");
    EXPECT_EQ(widget.children[0].args.size(), 4u);
    EXPECT_EQ(widget.children[1].word, "visible");
    const SourceNode& children = widget.children[2];
    // The include leaves no node of its own: the label from title.pxi stands in its place, ahead
    // of "Body".
    ASSERT_EQ(children.children.size(), 2u);
    EXPECT_EQ(children.children[0].args[0].text, u"Title");
    EXPECT_EQ(children.children[0].children[0].word, "size");
    // A node keeps the file and line it was written in, not those of the include that brought it
    // in.
    EXPECT_NE(children.children[0].where.file.find("title.pxi"), std::string::npos);
    EXPECT_EQ(children.children[0].where.line, 1);
    // An empty block adds no children, so hasBlock is what records that the braces were there.
    EXPECT_TRUE(children.children[1].hasBlock);
    EXPECT_EQ(parser.FilesRead().size(), 2u);
}

TEST(PxrcParser, IncludeCyclesAreRefused)
{
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("a.pxi"), "include \"b.pxi\"\n"));
    ASSERT_TRUE(WriteWholeFile(dir.File("b.pxi"), "x 1\ninclude \"a.pxi\"\n"));
    CSourceParser parser;
    std::vector<SourceNode> nodes;
    EXPECT_FALSE(parser.ParseFile(dir.File("a.pxi"), nodes));
    EXPECT_NE(parser.Error().find("includes itself"), std::string::npos) << parser.Error();
    EXPECT_NE(parser.Error().find("b.pxi:2:1"), std::string::npos) << parser.Error();
}

// Includes are read as regular files: a device that never ends, a pipe that nobody writes and a folder
// are refused at once instead of read without end or waited on.
TEST(PxrcParser, IncludesThatAreNoRegularFilesAreRefused)
{
    TempDir dir;
    // Opening a named pipe for reading normally blocks until some process opens it for writing, so
    // a parser that simply opened it would hang this test.
    ASSERT_EQ(std::system(("mkfifo " + dir.File("pipe.pxi")).c_str()), 0);
    std::filesystem::create_directories(dir.File("folder.pxi"));
    // Reading /dev/null gives an empty file at once, so its refusal must come from the kind of
    // file and not from its contents.
    for (const char* name : { "/dev/zero", "/dev/null", "pipe.pxi", "folder.pxi" }) {
        SCOPED_TRACE(name);
        CSourceParser parser;
        std::vector<SourceNode> nodes;
        // main.pxr is not written to disk: its path only gives the folder from which the two
        // relative names start.
        EXPECT_FALSE(parser.ParseText("include \"" + std::string(name) + "\"", dir.File("main.pxr"), nodes));
        EXPECT_NE(parser.Error().find("cannot be read"), std::string::npos) << parser.Error();
    }
}

} // namespace
