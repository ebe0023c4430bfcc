/*
 * Checks the resource compiler from source text to finished files, comparing ids, header lines,
 * messages and bytes with exact values. The header tests pass the parser's nodes to an id table,
 * which either refuses a definition or turns the table into C++ constants. The driver tests run
 * whole command lines in a temporary folder, where output files, exit code and error text are
 * judged together. The bundle tests then read compiled files back through the application's own
 * readers. The one that opens the built bundle needs PINXORA_BUNDLE and fails without it.
 */
#include <tests/buildtools/PxrcTestHelpers.h>

#include <buildtools/pxrc/PxrcDriver.h>
#include <buildtools/pxrc/ResourceDumper.h>
#include <foundation/CResourceFile.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCResourceObject.h>
#include <foundation/vCString.h>
#include <foundation/vCStringTable.h>
#include <host/HostText.h>
#include <resources/ResourceIds.h>

#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

// The generated header and the table agree, and the code can use the ids as constants.
static_assert(ResourceIds::kTextProductName == 3000000285u);
// Properties are numbered in the same range as texts: 100 becomes 3000000000 + 100. A mismatch in
// this group stops the build of the test rather than failing at run time.
static_assert(ResourceIds::kPropSize == 3000000100u);
static_assert(ResourceIds::kChunkToolInputEffects == 0xFF004500u);
static_assert(ResourceIds::kTextLanguageStringFile == vCStringTable::kInterfaceTextBase + 203);
static_assert(ResourceIds::kCmdAutoDetectLanguage == 0xB2DFA120u);

// The answer is empty when the variable is not set, so a caller has to check it before building
// paths from it.
std::string Bundle()
{
    // PINXORA_BUNDLE names the folder that holds "AppResources", as the application reads it.
    const char* bundle = std::getenv("PINXORA_BUNDLE");
    return bundle ? std::string(bundle) + "/AppResources" : "";
}

// Loads the whole string table of a file and answers the text stored under the id. The callers
// treat an answer starting with "%%" as a text that was not found.
std::u16string Lookup(const std::string& file, uint32_t id)
{
    vCFile stream;
    // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void. After a
    // failed open or read the lookup still runs, and the failure is reported with the file's name.
    EXPECT_EQ(stream.Open(std::string_view(file), vCFile::kModeRead), 0) << file;
    vCStringTable table;
    EXPECT_EQ(table.ReadFromStream(&stream, 1), 0) << file;
    vCString out;
    vCStringTable::GetString(out, table, id, 0);
    // The text is copied into a string of its own, since the view refers to a local that is gone
    // after the return.
    return std::u16string(out.View());
}

// A text's number is added to 3000000000, so text 7 is written as 3000000007 with its short number
// in a comment. A command is given as the full id and written in decimal: 0xB2DFA040 is
// 3001000000. A resource number stays as it is. The comment in the table's first line must be
// skipped by the parser.
TEST(PxrcIdHeader, GeneratedFromTheTable)
{
    CSourceParser parser;
    std::vector<SourceNode> nodes;
    ASSERT_TRUE(parser.ParseText("define TextOpen text 7 // a comment\n"
                                 "define CmdNew command 0xB2DFA040\n"
                                 "define ResLogo resource 12\n",
        "ids.txt", nodes));
    CIdTable ids;
    ASSERT_TRUE(ids.Collect(nodes)) << ids.Error();
    std::string header = ids.GenerateHeader();
    EXPECT_NE(header.find("#pragma once"), std::string::npos);
    EXPECT_NE(header.find("namespace ResourceIds {"), std::string::npos);
    EXPECT_NE(header.find("constexpr uint32_t kTextOpen = 3000000007u; // text 7\n"), std::string::npos) << header;
    EXPECT_NE(header.find("constexpr uint32_t kCmdNew = 3001000000u;\n"), std::string::npos) << header;
    EXPECT_NE(header.find("constexpr uint32_t kResLogo = 12u;\n"), std::string::npos) << header;
    // Texts come before commands, commands before resources, whatever the order in the table.
    EXPECT_LT(header.find("kTextOpen"), header.find("kCmdNew"));
    EXPECT_LT(header.find("kCmdNew"), header.find("kResLogo"));
}

// The table lists the kinds in the reverse of the order the header must have, so a header that
// merely kept the table's order would fail. Messages and chunk tags are written in hexadecimal,
// tools in decimal, and a property like a text, including the "text 100" comment.
TEST(PxrcIdHeader, ToolPropertiesToolsMessagesAndChunkTags)
{
    CSourceParser parser;
    std::vector<SourceNode> nodes;
    ASSERT_TRUE(parser.ParseText("define ChunkEffects chunk 0xFF004500\n"
                                 "define MsgList message 0xFF001070\n"
                                 "define ToolPen tool 4904\n"
                                 "define PropSize property 100\n",
        "ids.txt", nodes));
    CIdTable ids;
    ASSERT_TRUE(ids.Collect(nodes)) << ids.Error();
    // Has to stop the test when the name is missing, because the next line reads through the
    // pointer.
    ASSERT_NE(ids.Find("PropSize"), nullptr);
    EXPECT_EQ(ids.Find("PropSize")->value, 3000000100u);
    const std::string header = ids.GenerateHeader();
    EXPECT_NE(header.find("constexpr uint32_t kPropSize = 3000000100u; // text 100\n"), std::string::npos) << header;
    EXPECT_NE(header.find("constexpr uint32_t kToolPen = 4904u;\n"), std::string::npos) << header;
    EXPECT_NE(header.find("constexpr uint32_t kMsgList = 0xFF001070u;\n"), std::string::npos) << header;
    EXPECT_NE(header.find("constexpr uint32_t kChunkEffects = 0xFF004500u;\n"), std::string::npos) << header;
    // A name that is not found gives npos, the largest position, which would pass on the
    // right-hand side. The order checks therefore rely on the presence checks above.
    EXPECT_LT(header.find("kPropSize"), header.find("kToolPen"));
    EXPECT_LT(header.find("kToolPen"), header.find("kMsgList"));
    EXPECT_LT(header.find("kMsgList"), header.find("kChunkEffects"));
}

TEST(PxrcIdHeader, MalformedDefinitionsAreRefused)
{
    struct Case {
        const char* table;
        const char* message;
    };
    const Case cases[] = {
        { "define A text 1\ndefine A text 2", "'A' is already defined at ids.txt:1:1" },
        { "define A text 1294967296", "text number out of range" },
        { "define A text -1", "text number out of range" },
        { "define A resource 4294967296", "id out of range" },
        { "define A colour 1", "unknown kind 'colour'" },
        { "define A text", "write define NAME" },
        { "define A.b text 1", "not a name the C++ header can hold" },
        { "define A text 1 { }", "write define NAME" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        CSourceParser parser;
        std::vector<SourceNode> nodes;
        // Each table must parse, which shows that the refusal below comes from the id table and
        // not from the grammar.
        ASSERT_TRUE(parser.ParseText(c.table, "ids.txt", nodes)) << parser.Error();
        // A new table for each case: they all define A, so a shared one could report a duplicate
        // instead of the expected error.
        CIdTable ids;
        EXPECT_FALSE(ids.Collect(nodes));
        EXPECT_NE(ids.Error().find(c.message), std::string::npos) << ids.Error();
    }
}

// Takes one string through compile, dump and header, then goes through the refusals. The out and
// gen folders are not made here, so the driver has to create them itself.
TEST(PxrcDriver, CompilesDumpsAndWritesTheHeader)
{
    TempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.File("ids.txt"), "define TextProductName text 285\n"));
    ASSERT_TRUE(WriteWholeFile(dir.File("en.vsf.pxr"), "strings { string TextProductName \"Pinxora 2\" }\n"));
    CPxrcDriver driver;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(
        driver.Run({ "--ids", dir.File("ids.txt"), dir.File("en.vsf.pxr"), "-o", dir.File("out/en.vsf") }, out, err), 0)
        << err.str();
    // The file holds the full id 3000000285, not the 285 written in the table, followed by a zero
    // word, an empty line and the text.
    EXPECT_EQ(ReadWholeFile(dir.File("out/en.vsf")), Word(3000000285u) + Word(0) + Line(u"") + Line(u"Pinxora 2"));
    // No temporary file may stay beside the finished output.
    EXPECT_FALSE(std::filesystem::exists(dir.File("out/en.vsf.tmp")));

    // The dump is given the id table so that it can add the name TextProductName after the number.
    ASSERT_EQ(driver.Run({ "--dump", dir.File("out/en.vsf"), "--ids", dir.File("ids.txt") }, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("string 3000000285 \"Pinxora 2\" // TextProductName"), std::string::npos) << out.str();

    ASSERT_EQ(driver.Run({ "--header", dir.File("gen/ResourceIds.h"), dir.File("ids.txt") }, out, err), 0) << err.str();
    EXPECT_NE(ReadWholeFile(dir.File("gen/ResourceIds.h")).find("kTextProductName = 3000000285u"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* message;
    };
    // A chunk header alone: the tag "text" with its letters reversed and a size of 100, with no
    // payload behind it. The file is 8 bytes long, so the promised size runs past its end.
    ASSERT_TRUE(WriteWholeFile(dir.File("cut.vrf"), std::string("txet", 4) + Word(100)));
    // Exit code 2 means the command line itself is wrong and the usage is printed; 1 means the
    // command was understood but failed. In the last case both files are bad, and the message
    // shows that the id table is the one reported.
    const Case cases[] = {
        { {}, 2, "usage:" },
        { { "--bogus" }, 2, "usage:" },
        { { dir.File("en.vsf.pxr") }, 2, "usage:" },
        { { "--dump" }, 2, "usage:" },
        { { dir.File("en.vsf.pxr"), "-o", dir.File("x.bin") }, 1,
            "the output is a .vrf, .vsf or .prs file (result 6)" },
        { { dir.File("en.vsf.pxr"), "-o", dir.File("x.vsf") }, 1,
            "'TextProductName' is not in the id table (result 6)" },
        { { dir.File("en.vsf.pxr"), "-o", dir.File("x.vrf"), "--ids", dir.File("ids.txt") }, 1, "cannot make a .vrf" },
        { { "--dump", dir.File("cut.vrf") }, 1, "cut.vrf: offset 0: chunk of size 100 runs past the end" },
        { { "--dump", dir.File("missing.vrf") }, 1, "missing.vrf: cannot be read (result 14)" },
        { { "--ids", dir.File("en.vsf.pxr"), "--dump", dir.File("cut.vrf") }, 1, "an id table holds only 'define'" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Separate streams for each case, so a message left by an earlier run cannot satisfy a
        // later check.
        std::ostringstream caseOut;
        std::ostringstream caseErr;
        EXPECT_EQ(driver.Run(c.args, caseOut, caseErr), c.exit);
        EXPECT_NE(caseErr.str().find(c.message), std::string::npos) << caseErr.str();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.vrf")));
}

// An 'icon' takes one of our drawings as the build rasterised it, from the folder --images names:
// <name>.png at scale 1, <name>@2x.png at scale 2, stored like any image file. Without the folder, at
// another scale, named with a path or missing, the source is refused and nothing is written.
TEST(PxrcDriver, IconsAreTheRasterisedDrawingsOfTheImagesFolder)
{
    TempDir dir;
    // The two contents differ in both bytes and length, so taking the wrong scale's file would
    // show in the comparison below.
    const std::string one = FakePNG() + "one";
    const std::string two = FakePNG() + "two!";
    std::filesystem::create_directories(dir.File("images"));
    ASSERT_TRUE(WriteWholeFile(dir.File("images/Pic.png"), one));
    ASSERT_TRUE(WriteWholeFile(dir.File("images/Pic@2x.png"), two));
    ASSERT_TRUE(WriteWholeFile(dir.File("res.vrf.pxr"),
        "resources {\n image 9 \"Pic\" { icon \"Pic\" 1 }\n image 0 \"Pic@2x\" { icon \"Pic\" 2 }\n}\n"));
    CPxrcDriver driver;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(
        driver.Run({ "--images", dir.File("images"), dir.File("res.vrf.pxr"), "-o", dir.File("res.vrf") }, out, err), 0)
        << err.str();
    // A chunk's size leaves out its own tag and size word: 4 for the id, the name, 4 for the byte
    // count, then the picture. A name takes a four-byte word plus two bytes a character, so "Pic"
    // needs 4 + 3 * 2 = 10 and "Pic@2x" 4 + 6 * 2 = 16.
    const std::string expected = std::string("gami", 4) + Word(4 + 10 + 4 + static_cast<uint32_t>(one.size())) + Word(9)
        + Line(u"Pic") + Word(static_cast<uint32_t>(one.size())) + one + std::string("gami", 4)
        + Word(4 + 16 + 4 + static_cast<uint32_t>(two.size())) + Word(0) + Line(u"Pic@2x")
        + Word(static_cast<uint32_t>(two.size())) + two;
    EXPECT_EQ(ReadWholeFile(dir.File("res.vrf")), expected);

    struct Case {
        const char* statement;
        bool withFolder;
        const char* message;
    };
    // The path in the third case would lead to a picture that exists, so it is refused for its
    // form and not for a missing file. In the last case the icon already counts as the picture's
    // one source, so adding a file is an error.
    const Case cases[] = {
        { "icon \"Pic\" 1", false, "needs the folder of the rasterised drawings" },
        { "icon \"Pic\" 3", true, "rasterised at scale 1 or 2" },
        { "icon \"../images/Pic\" 1", true, "named by its drawing's name alone" },
        { "icon \"Gone\" 2", true, "Gone@2x.png: cannot be read (result 14)" },
        { "icon \"Pic\" 1; file \"x.png\"", true, "give either one 'file' or 'bytes' lines" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        ASSERT_TRUE(WriteWholeFile(
            dir.File("bad.vrf.pxr"), std::string("resources { image 9 \"Pic\" { ") + c.statement + " } }\n"));
        std::vector<std::string> args { dir.File("bad.vrf.pxr"), "-o", dir.File("bad.vrf") };
        // The option goes in front of the source, and only the first case runs without it.
        if (c.withFolder)
            args.insert(args.begin(), { "--images", dir.File("images") });
        std::ostringstream caseOut;
        std::ostringstream caseErr;
        // Each of these is a failed compile, hence 1; the same option on a dump is a wrong command
        // line and gives 2 below.
        EXPECT_EQ(driver.Run(args, caseOut, caseErr), 1);
        EXPECT_NE(caseErr.str().find(c.message), std::string::npos) << caseErr.str();
        EXPECT_FALSE(std::filesystem::exists(dir.File("bad.vrf")));
    }
    // The folder is a compile option only.
    EXPECT_EQ(driver.Run({ "--images", dir.File("images"), "--dump", dir.File("res.vrf") }, out, err), 2);
}

// Follows the chain of names the files hold: the immutable strings give the name of the language
// file, which is then opened in folder EN. After that each compiled string and resource file in
// the bundle is dumped to prove it can be read to its end.
TEST(PxrcBundle, StartUpFilesLoadThroughTheEngineReaders)
{
    const std::string bundle = Bundle();
    ASSERT_FALSE(bundle.empty()) << "PINXORA_BUNDLE is not set";
    const std::string resources = bundle + "/Resources";

    // The immutable strings name the language's string file; the English one is in folder EN.
    const std::u16string stringFile
        = Lookup(resources + "/Languages/ImmutableStrings.vsf", ResourceIds::kTextLanguageStringFile);
    EXPECT_EQ(stringFile, u"Strings.vsf");
    // Only the presence of the text is checked here, not its wording.
    EXPECT_EQ(Lookup(resources + "/Languages/ImmutableStrings.vsf", ResourceIds::kTextLanguageChoiceFile).substr(0, 2)
            == u"%%",
        false);
    const std::string english = resources + "/Languages/EN/" + host::UTF16ToUTF8(stringFile);
    EXPECT_EQ(Lookup(english, vCStringTable::kInterfaceTextBase + 285), u"Pinxora 2");
    EXPECT_EQ(Lookup(resources + "/version.vsf", ResourceIds::kTextVersion).substr(0, 2) == u"%%", false);
    // Every result a command can fail with has its message (text 59 + r).
    for (uint32_t r = 1; r <= 31; ++r)
        EXPECT_NE(Lookup(english, vCStringTable::kInterfaceTextBase + 59 + r).substr(0, 2), u"%%") << r;

    // The language list reads the display name straight from the file under its key.
    vCFile stream;
    // Opened as a plain stream, since this lookup searches the file by key without loading a table
    // first.
    ASSERT_EQ(stream.Open(std::string_view(english), vCFile::kModeRead), 0);
    vCString name;
    vCString key;
    ASSERT_EQ(kResultOK, key.SetFromUTF8("PX3_StringFileLanguage"));
    vCStringTable::LookupKeyInStream(name, &stream, key, 0);
    EXPECT_EQ(std::u16string(name.View()), u"English");

    // The resource file carries version 3, and every file of the bundle reads back cleanly.
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(bundle)) {
        std::string path = entry.path().string();
        bool vrf = entry.path().extension() == ".vrf";
        if (!vrf && entry.path().extension() != ".vsf")
            continue;
        // Only .vrf and .vsf files are counted, so adding or removing one means changing the
        // number expected after the loop.
        ++files;
        std::string bytes;
        ASSERT_EQ(ReadFileBytes(path, bytes), 0) << path;
        CResourceDumper dumper;
        std::string text;
        // The dumper serves as a checker here: its text is thrown away, and only success or its
        // error matters.
        EXPECT_TRUE(vrf ? dumper.DumpResourceFile(bytes, text) : dumper.DumpStringFile(bytes, text))
            << path << ": " << dumper.Error();
        if (entry.path().filename() == "system_iPad.vrf") {
            // The version chunk has to be the very first: reversed tag, size 4, value 3, which
            // makes 12 bytes.
            EXPECT_EQ(bytes.substr(0, 12), std::string("srev", 4) + Word(4) + Word(3));
        }
    }
    // The start-up files, the version, the English strings, the interface manager's command texts and
    // command-id resource, the painting screen's layout, the colour picker's, the help screens'
    // layouts and pages, the layers screen's, the tracing screen's and the new-painting screen's.
    EXPECT_EQ(files, 12);
    const std::u16string commandTexts
        = Lookup(resources + "/Languages/ImmutableStrings.vsf", ResourceIds::kTextCommandTextFile);
    EXPECT_TRUE(std::filesystem::exists(resources + "/Languages/EN/" + host::UTF16ToUTF8(commandTexts)));

    // The same version is read again through the engine's reader, which must agree with the raw
    // bytes compared above.
    CResourceFile system;
    vCString path;
    ASSERT_EQ(kResultOK, path.SetFromUTF8(resources + "/system_iPad.vrf"));
    ASSERT_EQ(system.Open(path), 0);
    EXPECT_EQ(system.GetVersion(), 3u);
}

// Compiles a small source and reads it back from memory. Locating a chunk leaves the stream at its
// payload, behind the id and name, so the reads that follow a lookup must come before the next
// one.
TEST(PxrcBundle, CompiledResourcesAreFoundByTheEngineIndex)
{
    CompileOutcome out = CompileResources(R"(resources {
        version 3
        text 7 "logo" "Hello"
        textlist 8 "tools" { entry 3000000007 1 }
        image 9 "logo" { bytes "89504E470D0A1A0A" }
    })");
    ASSERT_TRUE(out.ok) << out.error;
    vCMemFile stream;
    ASSERT_EQ(stream.WriteBytes(out.bytes.data(), static_cast<int32_t>(out.bytes.size())), 0);
    // Declared after the stream it is attached to, so it is destroyed first and the stream
    // outlives it.
    CResourceFile file;
    ASSERT_EQ(file.Attach(&stream), kResultOK);
    EXPECT_EQ(file.GetVersion(), 3u);
    // The text, the list and the image are indexed; the version chunk is not counted. It still
    // takes up the first 4 + 4 + 4 bytes, which is why the text chunk is found at offset 12.
    ASSERT_EQ(file.Index().GetCount(), 3);
    EXPECT_EQ(file.Index().FindOffsetByID(7), 12);

    // The text chunk's payload reads back with the memory stream's string reader.
    vCResourceObject text;
    ASSERT_EQ(file.LocateByID(&text, 'text', 7), kResultOK);
    EXPECT_EQ(std::u16string(text.GetName().View()), u"logo");
    vCString value;
    ASSERT_EQ(stream.ReadString(value), 0);
    EXPECT_EQ(std::u16string(value.View()), u"Hello");

    // The list's header and its version-3 entry.
    vCResourceObject list;
    ASSERT_EQ(file.LocateByID(&list, 'txlt', 8), kResultOK);
    // The first word is read only to get past it and is not checked. The last two are the entry as
    // written in the source, 3000000007 and 1.
    uint32_t words[4] = {};
    for (uint32_t& word : words)
        ASSERT_EQ(stream.ReadULong(&word), 0);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(words[2], 3000000007u);
    EXPECT_EQ(words[3], 1u);

    vCString name;
    ASSERT_EQ(kResultOK, name.SetFromUTF8("logo"));
    vCResourceObject image;
    // The text chunk is also named "logo", so the lookup has to match the type as well as the
    // name; id 9 proves it found the image.
    ASSERT_EQ(file.LocateByName(&image, 'imag', name), kResultOK);
    EXPECT_EQ(image.GetID(), 9u);
    // The image loader reads the file's byte count, then the file.
    uint32_t count = 0;
    ASSERT_EQ(stream.ReadULong(&count), 0);
    // The 16 hexadecimal digits in the source make 8 bytes, the first of them 0x89.
    EXPECT_EQ(count, 8u);
    uint8_t signature = 0;
    ASSERT_EQ(stream.ReadUChar(&signature), 0);
    EXPECT_EQ(signature, 0x89);
}

} // namespace
