/*
 * Exercises taking a painting file into a documents folder: which sources are accepted, what the
 * copy is called, and how the note to the user is worded. The tests that need files build a
 * Folders fixture, whose temporary directory holds both the destination and the place the files
 * come from. They write a source there, call the handover function, then check its result code,
 * the returned path and the files on disk. The path and message tests work on strings alone.
 */
#include <foundation/ResultCode.h>
#include <platform/HandOver.h>

#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns one.
vCString Text(const std::string& utf8)
{
    vCString out;
    EXPECT_EQ(kResultOK, out.SetFromUTF8(utf8));
    return out;
}

// A documents folder and a place outside it where handed-over files come from.
struct Folders {
    Folders()
    {
        std::filesystem::create_directories(documents);
        std::filesystem::create_directories(inbox);
    }
    // The folder is passed with a trailing slash, while the tests add their own slash to the plain
    // member when building expected paths.
    vCString Documents() const { return Text(documents + "/"); }

    // Must stay declared before the two paths: members are initialised in declaration order, and
    // both initialisers call dir.File.
    TempDir dir;
    std::string documents { dir.File("Documents") };
    std::string inbox { dir.File("Inbox") };
};

} // namespace

TEST(HandOver, ACopyLandsUnderItsOwnNameOrAUniqueOneAndTheOriginalStays)
{
    Folders f;
    const std::string source = f.inbox + "/Sketch.ptg";
    ASSERT_TRUE(WriteWholeFile(source, "painting one"));

    vCString target;
    ASSERT_EQ(handover::TakeIn(Text(source), f.Documents(), target), 0);
    EXPECT_EQ(target.ToUTF8(), f.documents + "/Sketch.ptg");
    EXPECT_EQ(ReadWholeFile(target.ToUTF8()), "painting one");

    // The same name again: a unique name from the base name, the first copy untouched.
    ASSERT_TRUE(WriteWholeFile(source, "painting two"));
    // target still holds the first copy's path here, so the call has to replace it.
    ASSERT_EQ(handover::TakeIn(Text(source), f.Documents(), target), 0);
    EXPECT_EQ(target.ToUTF8(), f.documents + "/Sketch_001.ptg");
    EXPECT_EQ(ReadWholeFile(target.ToUTF8()), "painting two");
    EXPECT_EQ(ReadWholeFile(f.documents + "/Sketch.ptg"), "painting one");

    // The original and its folder are never moved or deleted.
    EXPECT_EQ(ReadWholeFile(source), "painting two");
    EXPECT_TRUE(std::filesystem::is_directory(f.inbox));
}

TEST(HandOver, OnlyRegularPaintingFilesAreTakenIn)
{
    Folders f;
    ASSERT_TRUE(WriteWholeFile(f.inbox + "/notes.txt", "text"));
    std::filesystem::create_directories(f.inbox + "/Folder.ptg");
    struct Case {
        std::string source;
        int32_t expected;
    };
    const Case cases[] = {
        { f.inbox + "/notes.txt", handover::kResultNotAPainting }, // not a painting by its name
        { f.inbox + "/Folder.ptg", handover::kResultNotAPainting }, // a folder
        { f.inbox + "/Missing.ptg", handover::kResultNotAPainting }, // nothing there
        { "", handover::kResultNotAPainting },
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so that the emptiness check speaks of this call alone.
        vCString target;
        EXPECT_EQ(handover::TakeIn(Text(c.source), f.Documents(), target), c.expected) << c.source;
        EXPECT_TRUE(target.IsEmpty()) << c.source;
    }
    // A device is no regular file either, whatever its name says.
    vCString target;
    EXPECT_NE(handover::TakeIn(Text("/dev/null"), f.Documents(), target), 0);
    // Has to come before the successful copy below, which puts a file into the folder.
    EXPECT_TRUE(std::filesystem::is_empty(f.documents));
    // Without a documents folder nothing happens.
    ASSERT_TRUE(WriteWholeFile(f.inbox + "/Sketch.PTG", "painting"));
    // The next call accepts this same source, so the refusal here can only come from the empty
    // folder.
    EXPECT_EQ(handover::TakeIn(Text(f.inbox + "/Sketch.PTG"), vCString(), target), handover::kResultNoFolder);
    // The extension is compared ignoring case.
    EXPECT_EQ(handover::TakeIn(Text(f.inbox + "/Sketch.PTG"), f.Documents(), target), 0);
}

TEST(HandOver, SourcePathsAreAbsolutePathsOrSafeFileURLs)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        { "/home/u/Sketch.ptg", "/home/u/Sketch.ptg" },
        { "relative/Sketch.ptg", "" },
        { "https://example.com/Sketch.ptg", "" },
        { "file:///nowhere/../etc/Sketch.ptg", "" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(handover::SourcePath(Text(c.input)).ToUTF8(), c.expected) << c.input;
}

TEST(HandOver, UniqueNamesReplaceAnEarlierCounter)
{
    Folders f;
    ASSERT_TRUE(WriteWholeFile(f.documents + "/Sketch_001.ptg", "x"));
    struct Case {
        const char* name;
        const char* expected;
    };
    // Results carry no extension. " Sketch_001.ptg " loses its spaces, extension and counter,
    // leaving "Sketch"; 001 is taken on disk, so 002 follows. "Sketch_7" also gets 002, not 008:
    // the old number is dropped, not continued.
    const Case cases[] = {
        { "Sketch", "Sketch_002" }, { " Sketch_001.ptg ", "Sketch_002" }, { "Sketch_7", "Sketch_002" },
        { "Other", "Other_001" }, { "", "Untitled_001" },
        { "_12", "Untitled_001" }, // a name that is only a counter has nothing left
    };
    for (const Case& c : cases)
        EXPECT_EQ(handover::MakeUniquePaintingName(Text(c.name), f.Documents()).ToUTF8(), c.expected) << c.name;
}

TEST(HandOver, TheNoteNamesTheSecondNameOnlyWhenItDiffers)
{
    // Single letters show which pieces were used: names differing only in case give A, name, B, E,
    // while C, the second name and D appear only for a real difference.
    const handover::MessagePieces pieces { { u"A", u"B", u"C", u"D", u"E" } };
    EXPECT_EQ(handover::ComposeMessage(pieces, vCString(u"Sketch"), vCString(u"sketch")).ToUTF8(), "ASketchBE");
    EXPECT_EQ(handover::ComposeMessage(pieces, vCString(u"Sketch"), vCString(u"Sketch_001")).ToUTF8(),
        "ASketchBCSketch_001DE");
}
