/*
 * Checks the file type tables through their public calls: lookup by id, name, extension and MIME
 * type, and the type lists built from them. An id is either a small built-in number or a
 * registered one whose high 16 bits are the group and whose low bits count up from 0 in that
 * group. Registration is shared state, so the fixtures reset it around each test, and one of them
 * also registers the image types first. Most tests walk a table of cases; lookups answer 0 on
 * success and 6 when nothing matches.
 */
#include <foundation/ResultCode.h>
#include <foundation/vCFTypeList.h>
#include <foundation/vCFileTypeInfo.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Makes an owning copy, so the checks compare characters with a literal rather than comparing
// string objects or pointers.
std::u16string Text(const vCString& s)
{
    return std::u16string(s.View());
}

// Registration is process-wide: every test starts with empty groups and leaves them empty.
class FileTypeTest : public ::testing::Test {
protected:
    void SetUp() override { ClearRegisteredFileTypes(); }
    void TearDown() override { ClearRegisteredFileTypes(); }
};

class RegisteredFileTypeTest : public FileTypeTest {
protected:
    void SetUp() override
    {
        // The base must clear first: registration appends, so leftovers would shift the ids that
        // the tests expect to start at 0x10000 and 0x20000.
        FileTypeTest::SetUp();
        // A fatal failure here makes gtest skip the test body, so no test runs against half-filled
        // groups; TearDown still clears them.
        ASSERT_EQ(kResultOK, RegisterImageFileTypes());
    }
};

// Begin and end come from two separate calls, so this relies on GetTypeIDs returning the same
// underlying sequence each time, not a fresh copy.
std::vector<uint32_t> IDs(const vCFTypeList& list)
{
    return { list.GetTypeIDs().begin(), list.GetTypeIDs().end() };
}

// Sets just the id and description; the other fields keep whatever a new record starts with.
vCFileTypeInfo Record(int32_t id, const char16_t* description)
{
    vCFileTypeInfo info;
    info.m_nID = id;
    info.m_sDescription = description;
    return info;
}

} // namespace

TEST_F(FileTypeTest, BuiltInRecords)
{
    struct Case {
        int32_t id;
        const char16_t* description;
        const char16_t* extension;
        uint32_t typeCode;
    };
    const Case cases[] = {
        { 1, u"All Files (*.*)", u".*", kTypeCodeUnknown },
        { 2, u"", u"", 0 },
        { 5, u"All Image Files.", u"", 'JPEG' },
        { 8, u"Image Files Flag.", u"", 0 },
        { 9, u"Photoshop PSD (*.psd)", u".psd", '8BPS' },
        { 12, u"Pinxora Painting (*.ptg)", u".ptg", 'PXTG' },
        { 16, u"Header File (*.h)", u".h", 'TEXT' },
        { 19, u"Vantor Res File (*.vrf)", u".vrf", 'VRES' },
        { 23, u"WAV Audio (*.wav)", u".wav", '.WAV' },
        { 24, u"Last Audio File Flag.", u"", 0 },
    };
    for (const Case& c : cases) {
        // Names the failing row, which matters because the ASSERT below ends the whole test and
        // the later rows are not run.
        SCOPED_TRACE(c.id);
        vCFileTypeInfo info;
        info.m_sMIMEType = u"image/png"; // left over from an earlier lookup
        ASSERT_EQ(GetFileTypeInfo(c.id, info), 0);
        EXPECT_EQ(info.m_nID, c.id);
        EXPECT_EQ(Text(info.m_sDescription), c.description);
        EXPECT_EQ(Text(info.m_sExtension), c.extension);
        EXPECT_EQ(info.m_nTypeCode, c.typeCode);
        EXPECT_EQ(info.m_nBuiltIn, 1u);
        EXPECT_TRUE(info.m_sMIMEType.IsEmpty()) << "a built-in kind has no MIME type";
    }
}

TEST_F(FileTypeTest, IdsThatAreNotTypes)
{
    vCFileTypeInfo info;
    // A marker that is none of the ids looked up below, so a failed lookup that wrote to the
    // record would show.
    info.m_nID = 77;
    // Covers both edges of the built-in range (0 and 25) and the first id of each registered
    // group. The group ids fail here because this fixture registers nothing.
    for (int32_t id : { 0, -1, 25, 27, 0xFFFF, 0x10000, 0x20000, 0x30000, 0x7FFFFFFF }) {
        EXPECT_EQ(GetFileTypeInfo(id, info), 6) << id;
        EXPECT_EQ(info.m_nID, 77) << "a failed lookup leaves the record alone";
    }
}

TEST_F(RegisteredFileTypeTest, RegistrationFillsGroupsOneAndTwo)
{
    struct Case {
        int32_t id;
        const char16_t* description;
        const char16_t* extension;
        const char16_t* mime;
        uint32_t typeCode;
    };
    // Both groups receive the same two records in the same order; only the high part of the id
    // differs. For example, 0x20001 is group 2, position 1.
    const Case cases[] = {
        { 0x10000, u"JPEG Image", u".jpg", u"image/jpeg", 'JPEG' },
        { 0x10001, u"PNG Image", u".png", u"image/png", 0x20504E47 },
        { 0x20000, u"JPEG Image", u".jpg", u"image/jpeg", 'JPEG' },
        { 0x20001, u"PNG Image", u".png", u"image/png", 0x20504E47 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        vCFileTypeInfo info;
        ASSERT_EQ(GetFileTypeInfo(c.id, info), 0);
        EXPECT_EQ(info.m_nID, c.id);
        EXPECT_EQ(Text(info.m_sDescription), c.description);
        EXPECT_EQ(Text(info.m_sExtension), c.extension);
        EXPECT_EQ(Text(info.m_sMIMEType), c.mime);
        EXPECT_EQ(info.m_nTypeCode, c.typeCode);
        EXPECT_EQ(info.m_nBuiltIn, 0u);
    }
    vCFileTypeInfo info;
    // Position 2 is one past the end of a group of two.
    EXPECT_EQ(GetFileTypeInfo(0x10002, info), 6);
    EXPECT_EQ(GetFileTypeInfo(0x30000, info), 6) << "group 3 stays empty";
    // Group 3 exists but is empty, so it yields a list with count 0, whereas group numbers outside
    // 1 to 3 yield null.
    EXPECT_EQ(GetRegisteredFileTypes(3)->GetCount(), 0);
    EXPECT_EQ(GetRegisteredFileTypes(0), nullptr);
    EXPECT_EQ(GetRegisteredFileTypes(4), nullptr);

    // A second registration appends again, numbering on from the groups' counts.
    ASSERT_EQ(kResultOK, RegisterImageFileTypes());
    // Group 2 held positions 0 and 1, so the second JPEG and PNG land on 2 and 3.
    ASSERT_EQ(GetFileTypeInfo(0x20003, info), 0);
    EXPECT_EQ(info.m_nID, 0x20003);
    EXPECT_EQ(Text(info.m_sDescription), u"PNG Image");

    ClearRegisteredFileTypes();
    EXPECT_EQ(GetFileTypeInfo(0x10000, info), 6);
}

TEST_F(FileTypeTest, NormaliseTypeName)
{
    struct Case {
        const char16_t* input;
        const char16_t* expected;
    };
    // Names are lower-cased and known ones shortened. A whole name of "JPG" becomes "jpeg", but
    // "JPG Image" stops at "jpg", so the two do not end up equal. A name starting with "image" has
    // nothing left after the cut.
    const Case cases[] = {
        { u"Graphics Interchange Format", u"gif" },
        { u"JPG", u"jpeg" },
        { u"Portable Network Graphics", u"png" },
        { u"JPEG Image", u"jpeg" },
        { u" \tPNG\r\n Image file", u"png" }, // cut before "image", blanks trimmed
        { u"JPG Image", u"jpg" }, // after the cut nothing more is done
        { u"Image Files Flag.", u"" },
        { u"Photoshop PSD (*.psd)", u"psd" },
        { u"PHOTOSHOP", u"psd" },
        { u"Text File (*.txt)", u"text file (*.txt)" },
        { u" jpg", u" jpg" }, // only the image branch trims
        { u"", u"" },
    };
    for (const Case& c : cases) {
        vCString name(c.input);
        NormaliseTypeName(name);
        // The name was rewritten in place, so a failure message shows the normalised text, not the
        // input; the narrowing is fine for these ASCII rows.
        EXPECT_EQ(Text(name), c.expected) << std::string(name.View().begin(), name.View().end());
    }
}

TEST_F(RegisteredFileTypeTest, FindFileTypeByName)
{
    struct Case {
        const char16_t* name;
        int32_t expected; // 0: not found
    };
    // Groups 1 and 2 hold the same names, yet the expected ids come from group 2. The query "PNG"
    // finds the description "PNG Image" because both reduce to "png".
    const Case cases[] = {
        { u"PNG", 0x20001 },
        { u"PNG Image", 0x20001 },
        { u"portable network graphics", 0x20001 },
        { u"JPG", 0x20000 },
        { u"jpeg image", 0x20000 },
        { u"Photoshop", 9 },
        { u"PSD", 9 },
        { u"TIFF", 0 },
        { u"Text File (*.txt)", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + vCString::UnitLength(c.name)));
        vCFileTypeInfo info;
        int32_t result = FindFileTypeByName(c.name, info);
        if (c.expected == 0) {
            EXPECT_EQ(result, 6);
        } else {
            ASSERT_EQ(result, 0);
            EXPECT_EQ(info.m_nID, c.expected);
        }
    }
    vCFileTypeInfo info;
    ASSERT_EQ(FindFileTypeByName(u"Photoshop", info), 0);
    EXPECT_EQ(Text(info.m_sExtension), u".psd");
    EXPECT_EQ(info.m_nBuiltIn, 1u);
}

TEST_F(RegisteredFileTypeTest, FindTypeIDByExtension)
{
    struct Case {
        const char16_t* text;
        int32_t group1;
        int32_t group2;
    };
    // The two functions differ in the registered group they answer from and agree on built-in ids.
    // Case is ignored, and a bare "png" works like ".png", but "archive.tar.png" yields
    // ".tar.png", which no type lists.
    const Case cases[] = {
        { u"picture.PNG", 0x10001, 0x20001 },
        { u".png", 0x10001, 0x20001 },
        { u"png", 0x10001, 0x20001 },
        { u"Photo.JPG", 0x10000, 0x20000 },
        { u"notes.txt", 15, 15 }, // the first built-in kind that lists .txt
        { u"x.doc", 0, 0 },
        { u"scan.psd", 9, 9 },
        { u"Painting.PTG", 12, 12 },
        { u"view.h", 16, 16 },
        { u"beep.wav", 23, 23 },
        { u"res.vrf", 19, 19 },
        { u"archive.tar.png", 0, 0 }, // a file name keeps everything after its first dot
        { u"noextension", 0, 0 },
        { u"", 0, 0 },
        { u"trailing.", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + vCString::UnitLength(c.text)));
        EXPECT_EQ(FindTypeIDByExtension1(c.text), c.group1);
        EXPECT_EQ(FindTypeIDByExtension2(c.text), c.group2);
    }
    ClearRegisteredFileTypes();
    EXPECT_EQ(FindTypeIDByExtension1(u"picture.png"), 0);
    // Built-in kinds do not depend on registration, so they are still found after the clear.
    EXPECT_EQ(FindTypeIDByExtension1(u"picture.psd"), 9);
}

TEST_F(RegisteredFileTypeTest, ExtensionsOfTypes)
{
    EXPECT_EQ(Text(GetTypeExtensions(9)), u".psd");
    EXPECT_EQ(Text(GetTypeExtensions(0x10001)), u".png");
    EXPECT_TRUE(GetTypeExtensions(0).IsEmpty());
    // The query may omit the dot and differ in case from the stored ".psd".
    EXPECT_TRUE(TypeHasExtension(9, u"PSD"));
    EXPECT_TRUE(TypeHasExtension(9, u".psd"));
    EXPECT_TRUE(TypeHasExtension(15, u"txt"));
    EXPECT_FALSE(TypeHasExtension(15, u"doc"));
    EXPECT_FALSE(TypeHasExtension(2, u""));
    // An unknown id gives false rather than an error.
    EXPECT_FALSE(TypeHasExtension(99, u"psd"));

    struct Case {
        int32_t id;
        bool common;
    };
    // Both registered PNG ids count as common, but the registered JPEG of group 1 does not, so
    // being a registered image is not enough.
    const Case cases[] = { { 9, true }, { 15, false }, { 0x10001, true }, { 0x20001, true }, { 0x10000, false },
        { 12, false }, { 0, false }, { 0x30000, false } };
    for (const Case& c : cases)
        EXPECT_EQ(IsCommonImageFileType(c.id), c.common) << c.id;
}

TEST_F(RegisteredFileTypeTest, FindRegisteredTypeByMIME)
{
    vCFileTypeInfo info;
    // Both groups carry this MIME type and the group 1 id is the one returned. Matching ignores
    // case but not a trailing space, as the last row before the clear shows.
    ASSERT_EQ(FindRegisteredTypeByMIME(u"IMAGE/PNG", info), 0);
    EXPECT_EQ(info.m_nID, 0x10001);
    ASSERT_EQ(FindRegisteredTypeByMIME(u"image/jpeg", info), 0);
    EXPECT_EQ(info.m_nID, 0x10000);
    EXPECT_EQ(FindRegisteredTypeByMIME(u"", info), 6);
    EXPECT_EQ(FindRegisteredTypeByMIME(u"image/gif", info), 6);
    EXPECT_EQ(FindRegisteredTypeByMIME(u"image/png ", info), 6);
    ClearRegisteredFileTypes();
    EXPECT_EQ(FindRegisteredTypeByMIME(u"image/png", info), 6);
}

TEST_F(RegisteredFileTypeTest, TypeListGroups)
{
    struct Case {
        int32_t group;
        std::vector<uint32_t> ids;
    };
    // Adding a group id expands it into members and leaves the group id itself out: 14 becomes 15
    // and 16. The registered groups list their own records first and then built-in ids.
    const Case cases[] = {
        { 0x10000, { 0x10000, 0x10001, 9, 12 } },
        { 0x20000, { 0x20000, 0x20001, 9 } },
        { 0x30000, { 9 } },
        { 8, { 9 } },
        { 11, { 12 } },
        { 14, { 15, 16 } },
        { 18, { 19, 20 } },
        { 22, { 23 } },
    };
    for (const Case& c : cases) {
        vCFTypeList list;
        EXPECT_EQ(list.AddGroup(c.group), 0) << c.group;
        EXPECT_EQ(IDs(list), c.ids) << c.group;
    }
    vCFTypeList list;
    // Ids of single types, and ones that are no group, are refused and add nothing.
    for (int32_t id : { 0, 1, 9, 12, 24, 0x10001 })
        EXPECT_EQ(list.AddGroup(id), 6) << id;
    EXPECT_TRUE(IDs(list).empty());
    // The 9 in the middle fails the call as a whole, but 14 before it and 22 after it are still
    // expanded. A caller that sees 6 may therefore hold a partly filled list.
    EXPECT_EQ(list.AddTypes({ 14, 9, 22 }), 6);
    EXPECT_EQ(IDs(list), (std::vector<uint32_t> { 15, 16, 23 }));
}

TEST_F(RegisteredFileTypeTest, TypeListIndexOfType)
{
    vCFTypeList list;
    ASSERT_EQ(list.AddRecord(Record(300, u"TIFF Image")), kResultOK);
    ASSERT_EQ(list.AddTypes({ 14, 22 }), kResultOK); // 15, 16, 23
    struct Case {
        int32_t id;
        int32_t index;
    };
    // Positions count the list's own records first, then its ids, so 300 is at 0 and 15 at 1. Ids
    // 0, -1 and 1 give the total of 4, one past the last entry, so the result must not be used as
    // an index unchecked; other absent ids give -1.
    const Case cases[]
        = { { 300, 0 }, { 15, 1 }, { 16, 2 }, { 23, 3 }, { 0, 4 }, { -1, 4 }, { 1, 4 }, { 9, -1 }, { 301, -1 } };
    for (const Case& c : cases)
        EXPECT_EQ(list.IndexOfType(c.id), c.index) << c.id;

    vCFTypeList empty;
    // With no entries the total is 0, so here 0 does not mean that a first entry was found.
    EXPECT_EQ(empty.IndexOfType(0), 0);
    EXPECT_EQ(empty.IndexOfType(1), 0);
    EXPECT_EQ(empty.IndexOfType(15), -1);
}

TEST_F(RegisteredFileTypeTest, TypeListDescriptions)
{
    vCFTypeList list;
    ASSERT_EQ(list.AddRecord(Record(300, u"TIFF Image")), kResultOK);
    struct Case {
        int32_t id;
        const char16_t* description;
    };
    // Descriptions come back normalised. The list's own record answers for 300, while 9 and
    // 0x20001 resolve without having been added to the list.
    const Case cases[] = {
        { 300, u"tiff" },
        { 301, u"" },
        { 9, u"psd" },
        { 12, u"pinxora painting (*.ptg)" },
        { 0x20001, u"png" },
        { 0x20005, u"" },
        { 0, u"" },
        { 25, u"" },
    };
    for (const Case& c : cases) {
        // Starts non-empty so that the rows expecting an empty text prove the call clears the
        // output for unknown ids.
        vCString description(u"stale");
        list.GetTypeDescription(c.id, description);
        EXPECT_EQ(Text(description), c.description) << c.id;
    }
}

TEST_F(RegisteredFileTypeTest, TypeListFindTypeForName)
{
    vCFTypeList list;
    ASSERT_EQ(kResultOK, list.AddGroup(0x10000)); // 0x10000, 0x10001, 9, 12
    ASSERT_EQ(list.SetDefaultType(12), kResultOK);

    // Registered ids among the list's ids are not chosen by name, only built-in ones.
    EXPECT_EQ(list.FindTypeForName(u"PNG"), kResultOK);
    // A search without a match still returns kResultOK, so only the current type tells whether
    // anything was chosen.
    EXPECT_EQ(list.GetCurrentType(), 12);
    EXPECT_EQ(list.FindTypeForName(u"Photoshop"), kResultOK);
    EXPECT_EQ(list.GetCurrentType(), 9);
    EXPECT_EQ(list.FindTypeForName(u"nothing like it"), kResultOK);
    // No match keeps the last choice, 9, and does not fall back to the default of 12.
    EXPECT_EQ(list.GetCurrentType(), 9);

    // The list's own records are searched after its ids.
    ASSERT_EQ(list.AddRecord(Record(0x10001, u"PNG Image")), kResultOK);
    EXPECT_EQ(list.FindTypeForName(u"png"), kResultOK);
    EXPECT_EQ(list.GetCurrentType(), 0x10001);
    ASSERT_EQ(list.AddRecord(Record(400, u"Photoshop Document")), kResultOK);
    EXPECT_EQ(list.FindTypeForName(u"PSD"), kResultOK);
    // The current type was 0x10001 before this search, so 9 is a fresh match and not a leftover.
    EXPECT_EQ(list.GetCurrentType(), 9) << "a built-in id of the list comes before the records";
}
