/*
 * Checks how path text is split, joined, edited, classified and resolved. A vCFRef keeps its text
 * as given and converts separators only when a part is taken out, while a vCFRelative converts on
 * entry and joins its text to a base folder of the running app each time the path is asked for.
 * Most tests loop over a table, build a path object from the text, call one operation and compare
 * the result as UTF-8. Result codes are checked beside the text, because a refused change must
 * leave the path as it was.
 */
#include <foundation/PathStrings.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFPath.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFRelative.h>
#include <foundation/vCFolderRef.h>

#include <tests/foundation/BaseFolderApp.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PartsCase {
    const char* path;
    const char* root;
    const char* folder;
    const char* base;
    const char* ext;
    const char* fileName;
    const char* folderPath;
    bool rebuilds; // a file path that BuildPath joins back to itself (separators converted)
};

// The root of an absolute path is the separator itself, otherwise it is the first component. The
// folder part then keeps its leading separator only in the second form: "Resources" + "/Brushes/"
// + "Oil" + ".png". The extension starts at the last dot, unless that dot begins the name. With
// "c.txt" the single component is both root and file name, so joining the parts would not give it
// back.
constexpr PartsCase kParts[] = {
    { "/var/docs/Art/Sunset.ptg", "/", "var/docs/Art/", "Sunset", ".ptg", "Sunset.ptg", "/var/docs/Art/", true },
    { "Resources/Brushes/Oil.png", "Resources", "/Brushes/", "Oil", ".png", "Oil.png", "Resources/Brushes/", true },
    { "Resources:Brushes:Oil.png", "Resources", "/Brushes/", "Oil", ".png", "Oil.png", "Resources/Brushes/", true },
    { "Resources\\Brushes\\Oil.png", "Resources", "/Brushes/", "Oil", ".png", "Oil.png", "Resources/Brushes/", true },
    { "/a/b/c", "/", "a/b/", "c", "", "c", "/a/b/", true },
    { "/a/b/c.TXT", "/", "a/b/", "c", ".TXT", "c.TXT", "/a/b/", true },
    { "/a/x.tar.gz", "/", "a/", "x.tar", ".gz", "x.tar.gz", "/a/", true },
    { "/a/.hidden", "/", "a/", ".hidden", "", ".hidden", "/a/", true },
    { "/x", "/", "", "x", "", "x", "/", true },
    // A folder path: its last component is measured without the trailing separator.
    { "/a/b/", "/", "a/b", "b", "", "b", "/a/b/", false },
    { "c.txt", "c.txt", "", "c", ".txt", "c.txt", "", false },
    { "", "", "", "", "", "", "", false },
};

TEST(PathTest, TakesPathsApartAndRebuildsThem)
{
    for (const PartsCase& c : kParts) {
        SCOPED_TRACE(c.path);
        vCFRef ref(PathText(c.path));
        // The parts are read into separate strings because root, folder, base and ext are joined
        // again below.
        vCString root, folder, base, ext, name, folderPath;
        ref.GetRootPart(root);
        GetPathFolderPart(folder, PathText(c.path));
        ref.GetBaseName(base);
        ref.GetExtension(ext);
        ref.GetFileName(name);
        ref.GetFolderPath(folderPath);
        EXPECT_EQ(Utf8(root), c.root);
        EXPECT_EQ(Utf8(folder), c.folder);
        EXPECT_EQ(Utf8(base), c.base);
        EXPECT_EQ(Utf8(ext), c.ext);
        EXPECT_EQ(Utf8(name), c.fileName);
        EXPECT_EQ(Utf8(folderPath), c.folderPath);
        // The text is stored as given: only the helpers that take it apart convert separators.
        vCString stored;
        ref.GetFullPath(stored);
        EXPECT_EQ(Utf8(stored), c.path);
        if (c.rebuilds) {
            vCString rebuilt;
            vCString expected = PathText(c.path);
            // The rebuilt path has converted separators, so the input is converted as well before
            // the two are compared.
            ConvertPathSeparators(expected);
            BuildPath(rebuilt, root, folder, base, ext);
            EXPECT_EQ(Utf8(rebuilt), Utf8(expected));
        }
    }
}

TEST(PathTest, PathStringRules)
{
    struct Case {
        const char* path;
        const char* last;
        const char* withoutLast;
    };
    // A trailing separator does not count as an empty last component, so "/a/b/" ends in "b" and
    // its parent is "/a". The root is its own last component and its own parent.
    const Case cases[] = {
        { "/a/b/c.txt", "c.txt", "/a/b" },
        { "/a/b/", "b", "/a" },
        { "/a", "a", "/" },
        { "/", "/", "/" },
        { "c.txt", "c.txt", "" },
        { "a/b", "b", "a" },
        { "", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        vCString out;
        GetPathLastComponent(out, PathText(c.path));
        EXPECT_EQ(Utf8(out), c.last);
        DeleteLastPathComponent(out, PathText(c.path));
        EXPECT_EQ(Utf8(out), c.withoutLast);
    }

    struct Append {
        const char* base;
        const char* component;
        const char* expected;
    };
    // Exactly one separator ends up between two non-empty parts, and none is added when either is
    // empty. A trailing separator on the component is dropped.
    const Append appends[] = {
        { "/a", "b", "/a/b" },
        { "/a/", "b", "/a/b" },
        { "", "b", "b" },
        { "/a", "", "/a" },
        { "/", "b", "/b" },
        { "/a/", "Sets/Old/", "/a/Sets/Old" },
    };
    for (const Append& c : appends) {
        vCString out;
        // The component comes before the base in the argument list, the reverse of the order in
        // which they are joined.
        AppendPathComponent(out, PathText(c.component), PathText(c.base));
        EXPECT_EQ(Utf8(out), c.expected) << c.base << " + " << c.component;
    }

    // out may be the input itself.
    vCString path = PathText("/a/b/c.txt");
    // Reading and writing the same string works only if the folder is determined before the old
    // text is overwritten.
    GetPathFolder(path, path);
    EXPECT_EQ(Utf8(path), "/a/b/");
}

TEST(PathTest, SplitsComponents)
{
    struct Case {
        const char* path;
        std::vector<std::string> components;
    };
    // The leading separator is a component of its own. Doubled and trailing separators add no
    // empty components, and all three separator characters split.
    const Case cases[] = {
        { "/a/b", { "/", "a", "b" } },
        { "a/b", { "a", "b" } },
        { "a:b\\c.txt", { "a", "b", "c.txt" } },
        { "/a//b/", { "/", "a", "b" } },
        { "", {} },
    };
    for (const Case& c : cases) {
        vCArray<vCString> parts;
        EXPECT_EQ(SplitPathComponents(PathText(c.path), &parts), 0);
        std::vector<std::string> got;
        for (const vCString& part : parts)
            got.push_back(Utf8(part));
        EXPECT_EQ(got, c.components) << c.path;
    }
    // Without an array to fill the call reports 6 instead of writing anywhere.
    EXPECT_EQ(SplitPathComponents(PathText("/a"), nullptr), 6);
}

TEST(PathTest, BuildPathJoinsParts)
{
    struct Case {
        const char *root, *folder, *base, *ext, *expected;
    };
    // The pieces may come with or without their joining characters. "a" + "/b" gets no second
    // separator, "b." + "txt" gets one dot, "png" gains the dot it lacks, and an empty root still
    // yields a leading separator.
    const Case cases[] = {
        { "/", "var/docs/Art/", "Sunset", ".ptg", "/var/docs/Art/Sunset.ptg" },
        { "Resources", "/Brushes/", "Oil", "png", "Resources/Brushes/Oil.png" },
        { "", "", "x", "", "/x" },
        { "/", "a", "/b", "", "/a/b" },
        { "/", "a/", "b.", "txt", "/a/b.txt" },
    };
    for (const Case& c : cases) {
        vCString out;
        BuildPath(out, PathText(c.root), PathText(c.folder), PathText(c.base), PathText(c.ext));
        EXPECT_EQ(Utf8(out), c.expected);
    }
}

TEST(PathTest, PartSettersReplaceOnePart)
{
    struct Case {
        const char* path;
        int part; // 0 base name, 1 folder, 2 root
        const char* value;
        int32_t result;
        const char* expected;
    };
    // The base name runs up to the last dot, so "x.tar.gz" becomes "y.gz". The folder setter
    // replaces the whole middle part, not one level. An empty value is a bad argument, while an
    // empty path has no part to replace, and in both cases the stored text stays.
    const Case cases[] = {
        { "/var/docs/Art/Sunset.ptg", 0, "Dusk", kResultOK, "/var/docs/Art/Dusk.ptg" },
        { "/var/docs/Art/Sunset.ptg", 1, "Paintings/", kResultOK, "/Paintings/Sunset.ptg" },
        { "Resources/Brushes/Oil.png", 2, "Presets", kResultOK, "Presets/Brushes/Oil.png" },
        { "/a/x.tar.gz", 0, "y", kResultOK, "/a/y.gz" },
        { "/var/docs/Art/Sunset.ptg", 0, "", kResultBadArgument, "/var/docs/Art/Sunset.ptg" },
        { "/var/docs/Art/Sunset.ptg", 1, "", kResultBadArgument, "/var/docs/Art/Sunset.ptg" },
        { "/var/docs/Art/Sunset.ptg", 2, "", kResultBadArgument, "/var/docs/Art/Sunset.ptg" },
        { "", 0, "Dusk", kResultPathPartMissing, "" },
        { "", 1, "a/", kResultPathPartMissing, "" },
        { "", 2, "/", kResultPathPartMissing, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " <- " + c.value);
        vCFRef ref(PathText(c.path));
        vCString value = PathText(c.value);
        int32_t result = c.part == 0 ? ref.SetBaseName(value)
            : c.part == 1            ? ref.SetFolderPart(value)
                                     : ref.SetRootPart(value);
        EXPECT_EQ(result, c.result);
        vCString full;
        ref.GetFullPath(full);
        EXPECT_EQ(Utf8(full), c.expected);
    }
}

TEST(PathTest, ExtensionAndFileType)
{
    struct Case {
        const char* path;
        bool viaFileType; // SetFileType(typeId, add, ext, code) instead of SetExtensionPart(ext, add, code)
        int32_t typeId;
        int32_t add;
        const char* ext;
        uint32_t code;
        int32_t result;
        const char* expected;
        uint32_t expectedCode;
    };
    // kTypeCodeUnknown as the code means that the type is looked up from the extension: "psd"
    // gives '8BPS', while "png" has no entry and stays unknown. An explicit code wins over the
    // lookup. The extension may be given with or without its dot, and a failed call changes
    // neither path nor code.
    const Case cases[] = {
        // No extension and addIfMissing 0: the path stays, the type is still set.
        { "/a/Sunset", false, 0, 0, "psd", kTypeCodeUnknown, kResultOK, "/a/Sunset", '8BPS' },
        { "/a/Sunset", false, 0, 1, "psd", kTypeCodeUnknown, kResultOK, "/a/Sunset.psd", '8BPS' },
        { "/a/x.PTG", false, 0, 1, ".psd", kTypeCodeUnknown, kResultOK, "/a/x.psd", '8BPS' },
        { "/a/x.PTG", false, 0, 0, "png", kTypeCodeUnknown, kResultOK, "/a/x.png", kTypeCodeUnknown },
        { "/a/x.txt", false, 0, 0, "dat", 'ABCD', kResultOK, "/a/x.dat", 'ABCD' },
        { "/a/x.txt", false, 0, 0, "", 'ABCD', kResultBadArgument, "/a/x.txt", kTypeCodeUnknown },
        { "", false, 0, 1, "psd", kTypeCodeUnknown, kResultPathPartMissing, "", kTypeCodeUnknown },
        // The built-in extension of the type; an extension that differs only in case is kept.
        { "/a/x.PSD", true, kFileTypePhotoshop, 1, "", 0, kResultOK, "/a/x.PSD", '8BPS' },
        { "/a/x", true, kFileTypePainting, 1, "", 0, kResultOK, "/a/x.ptg", 'PXTG' },
        { "/a/x", true, kFileTypePainting, 0, "", 0, kResultOK, "/a/x", 'PXTG' },
        { "/a/x.txt", true, kFileTypeText, 1, ".text", 'TTTT', kResultOK, "/a/x.text", 'TTTT' },
        // Ids outside 0..25 count as 0, the unknown kind.
        { "/a/x", true, 40, 0, "", 0, kResultOK, "/a/x", kTypeCodeUnknown },
        { "", true, kFileTypePainting, 1, "", 0, kResultPathPartMissing, "", kTypeCodeUnknown },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " ext " + c.ext + " type " + std::to_string(c.typeId));
        vCFRef ref(PathText(c.path));
        int32_t result = c.viaFileType ? ref.SetFileType(c.typeId, c.add, PathText(c.ext), c.code)
                                       : ref.SetExtensionPart(PathText(c.ext), c.add, c.code);
        EXPECT_EQ(result, c.result);
        vCString full;
        ref.GetFullPath(full);
        EXPECT_EQ(Utf8(full), c.expected);
        EXPECT_EQ(ref.GetFileTypeCode(), c.expectedCode);
    }
}

TEST(PathTest, TypeCodesAndRegisteredIds)
{
    // A multi-character literal has type int, so the cast gives both sides of the comparison the
    // same unsigned type.
    EXPECT_EQ(TypeCodeForExtension(PathText("psd")), uint32_t('8BPS'));
    EXPECT_EQ(TypeCodeForExtension(PathText(".PTG")), uint32_t('PXTG'));
    EXPECT_EQ(TypeCodeForExtension(PathText("png")), kTypeCodeUnknown);
    EXPECT_EQ(TypeCodeForExtension(vCString()), kTypeCodeUnknown);

    // No code has been set on these two refs, so the id is found through the extension, regardless
    // of case.
    EXPECT_EQ(vCFRef(PathText("/a/x.psd")).GetRegisteredTypeID1(), kFileTypePhotoshop);
    EXPECT_EQ(vCFRef(PathText("/a/x.PTG")).GetRegisteredTypeID2(), kFileTypePainting);
    vCFRef bare(PathText("/a/x"));
    // With neither a code nor an extension there is nothing to look up, and the id is 0. Setting a
    // code on the same ref is then enough.
    EXPECT_EQ(bare.GetRegisteredTypeID1(), 0);
    bare.SetFileTypeCode('TEXT');
    EXPECT_EQ(bare.GetRegisteredTypeID1(), kFileTypeText); // the lowest id with that code
    EXPECT_EQ(vCFRef().GetRegisteredTypeID1(), 0);
}

TEST(PathTest, IsInsideRespectsSeparators)
{
    struct Case {
        const char* path;
        const char* other;
        int32_t inside;
    };
    // The comparison ignores case, and the folder's text must end at a separator in the path:
    // "/docs/abc" starts with "/docs/ab", but the next character is c. A path is not inside
    // itself, and an empty folder contains nothing.
    const Case cases[] = {
        { "/Docs/A/x.ptg", "/docs/a", 1 },
        { "/Docs/A/x.ptg", "/docs/a/", 1 },
        { "/docs/ab/x", "/docs/ab", 1 },
        { "/docs/abc", "/docs/ab", 0 },
        { "/docs/abc/x.ptg", "/docs/ab", 0 },
        { "/docs/a/x.ptg", "/docs/a/x.ptg", 0 },
        { "/docs", "/docs/a", 0 },
        { "/a", "/", 1 },
        { "/a", "", 0 },
    };
    for (const Case& c : cases) {
        vCFRef ref(PathText(c.path));
        vCFolderRef other(PathText(c.other));
        EXPECT_EQ(ref.IsInside(other), c.inside) << c.path << " in " << c.other;
    }

    vCString below;
    vCFRef file(PathText("/docs/a/x.ptg"));
    file.GetPathBelow(below, vCFolderRef(PathText("/docs/a/")));
    EXPECT_EQ(Utf8(below), "x.ptg");
    file.GetPathBelow(below, vCFolderRef(PathText("/docs/a/x.ptg")));
    // The path equals the folder here, so it is not inside it and nothing lies below.
    EXPECT_EQ(Utf8(below), "");
}

TEST(PathTest, NamesAndFolders)
{
    struct Case {
        const char* path;
        const char* name;
    };
    // Both the trailing separator and an extension are removed, even for a folder:
    // "/docs/Set.old/" is named "Set".
    const Case cases[] = {
        { "/var/docs/My Folder/", "My Folder" },
        { "/docs/Set.old/", "Set" },
        { "/docs/Sunset.ptg", "Sunset" },
        { "", "" },
    };
    for (const Case& c : cases) {
        vCString name;
        vCFolderRef(PathText(c.path)).GetName(name);
        EXPECT_EQ(Utf8(name), c.name) << c.path;
    }

    vCFolderRef folder;
    EXPECT_EQ(vCFRef(PathText("/a/b/c.txt")).GetFolderRef(folder), kResultOK);
    // The folder ref keeps the trailing separator.
    EXPECT_EQ(Utf8(folder.GetStoredPath()), "/a/b/");
}

TEST(PathTest, ClearAndKinds)
{
    vCFRef ref(PathText("/a/x.ptg"));
    ref.SetFileTypeCode('PXTG');
    ref.SetCreatorCode('PNXR');
    EXPECT_EQ(ref.GetKind(), vCBasePath::kKindFileRef);
    EXPECT_EQ(ref.IsValid(), 1);
    // A file ref can't create anything itself and answers with 10.
    EXPECT_EQ(ref.Create(), 10);
    // Clearing has to reset both codes along with the path, or a reused ref would report the type
    // of its previous file.
    ref.Clear();
    EXPECT_EQ(ref.IsValid(), 0);
    EXPECT_EQ(ref.GetFileTypeCode(), kTypeCodeUnknown);
    EXPECT_EQ(ref.GetCreatorCode(), kTypeCodeUnknown);
    EXPECT_EQ(vCFolderRef().GetKind(), vCBasePath::kKindFolderRef);
    EXPECT_EQ(vCFRelative().GetKind(), vCBasePath::kKindRelative);

    // Copies take the codes along.
    vCFRef source(PathText("/a/y.psd"));
    source.SetFileTypeCode('8BPS');
    vCFRef copy(source);
    EXPECT_EQ(copy.GetFileTypeCode(), uint32_t('8BPS'));
    EXPECT_EQ(Utf8(copy.GetStoredPath()), "/a/y.psd");
}

TEST(PathTest, MakeComponentNameKeepsOneComponent)
{
    struct Case {
        const char* name;
        int32_t result;
        const char* expected;
    };
    // Separators become underscores and control characters are dropped, so "../../etc/passwd"
    // turns into one harmless-looking name without any separator. Names that are empty, "." or
    // ".." after this step are refused with 6 and leave out empty. "\x01\x02" is such a case,
    // since nothing remains of it.
    const Case cases[] = {
        { "My Painting.ptg", 0, "My Painting.ptg" },
        { "a/b", 0, "a_b" },
        { "a\\b:c", 0, "a_b_c" },
        { "../../etc/passwd", 0, ".._.._etc_passwd" },
        { "tab\there", 0, "tabhere" },
        { "..", 6, "" },
        { ".", 6, "" },
        { "", 6, "" },
        { "\x01\x02", 6, "" },
    };
    for (const Case& c : cases) {
        vCString out;
        EXPECT_EQ(MakeComponentName(PathText(c.name), out), c.result) << c.name;
        EXPECT_EQ(Utf8(out), c.expected) << c.name;
    }
}

class RelativePathTest : public ::testing::Test {
protected:
    // Two different base folders show which one a selector picked. A new fixture, and with it a
    // new app object, is made for each test, so a changed base folder does not carry over.
    RelativePathTest()
    {
        app.baseFolder = PathText("/B/AppResources/");
        app.altBaseFolder = PathText("/Alt/");
    }
    BaseFolderApp app;
};

TEST_F(RelativePathTest, ResolvesAgainstTheBaseFolders)
{
    struct Case {
        const char* text;
        int32_t selector;
        const char* stored;
        const char* resolved;
    };
    // Selector 0 takes baseFolder, while 1 and 7 both take altBaseFolder. A leading separator in
    // the text does not double the one at the end of the base. Empty text resolves to an empty
    // path, not to the base folder itself.
    const Case cases[] = {
        { "Resources:Languages:ImmutableStrings.vsf", 0, "Resources/Languages/ImmutableStrings.vsf",
            "/B/AppResources/Resources/Languages/ImmutableStrings.vsf" },
        { ":Resources:x", 0, "/Resources/x", "/B/AppResources/Resources/x" },
        { "a\\b.txt", 1, "a/b.txt", "/Alt/a/b.txt" },
        { "a/b.txt", 7, "a/b.txt", "/Alt/a/b.txt" },
        { "", 0, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        vCFRelative rel(PathText(c.text), c.selector);
        EXPECT_EQ(Utf8(rel.GetStoredPath()), c.stored);
        vCString full;
        rel.GetPath(full);
        EXPECT_EQ(Utf8(full), c.resolved);
        rel.GetFullPath(full);
        EXPECT_EQ(Utf8(full), c.resolved);
    }
    EXPECT_EQ(vCFRelative().Exists(), 0);

    // SetPath converts too, and the path follows a later change of the base folder.
    vCFRelative rel;
    EXPECT_EQ(rel.SetPath(PathText("Resources:system.vrf")), kResultOK);
    // The base is changed after the path was set, so a result computed once and kept would still
    // begin with "/B/AppResources/".
    app.baseFolder = PathText("/Other/");
    vCString full;
    rel.GetPath(full);
    EXPECT_EQ(Utf8(full), "/Other/Resources/system.vrf");

    // Getters see the resolved path.
    vCString root;
    rel.GetRootPart(root);
    // The stored text starts with "Resources", so "/" can come only from the resolved path.
    EXPECT_EQ(Utf8(root), "/");
}

TEST_F(RelativePathTest, AssignmentResolvesButCopiesStayRelative)
{
    vCFRelative rel(PathText("Resources:Brushes:Oil.png"));
    rel.SetFileTypeCode('PNGf');
    vCFRef ref;
    // The ref receives the absolute path as it resolves now, and later changes of the base folder
    // no longer affect it. It still takes over the source's kind, so kKindRelative does not prove
    // that the stored text is relative.
    ref.Assign(rel);
    EXPECT_EQ(Utf8(ref.GetStoredPath()), "/B/AppResources/Resources/Brushes/Oil.png");
    EXPECT_EQ(ref.GetKind(), vCBasePath::kKindRelative);
    EXPECT_EQ(ref.GetFileTypeCode(), uint32_t('PNGf'));

    vCFRelative copy(rel);
    // Starts with selector 1, so reading 0 after the assignment proves that the selector was
    // copied along with the text.
    vCFRelative assigned(PathText("x"), 1);
    assigned = rel;
    for (const vCFRelative* r : { &copy, &assigned }) {
        EXPECT_EQ(Utf8(r->GetStoredPath()), "Resources/Brushes/Oil.png");
        EXPECT_EQ(r->GetBaseSelector(), 0);
    }

    // Part setters edit the relative text, so the path stays relative.
    EXPECT_EQ(rel.SetBaseName(PathText("Dusk")), kResultOK);
    EXPECT_EQ(Utf8(rel.GetStoredPath()), "Resources/Brushes/Dusk.png");
    vCString full;
    rel.GetPath(full);
    EXPECT_EQ(Utf8(full), "/B/AppResources/Resources/Brushes/Dusk.png");

    // The selector starts at 1 so that the reset by Clear is visible.
    vCFRelative alt(PathText("x"), 1);
    alt.Clear();
    EXPECT_EQ(alt.GetBaseSelector(), 0);
    EXPECT_EQ(alt.IsValid(), 0);
}

// Uses no fixture, so there is no app object to supply a base folder. The separators are still
// converted.
TEST(RelativePathNoAppTest, ResolvesToTheRelativeTextAlone)
{
    vCFRelative rel(PathText("Resources:x.vrf"));
    vCString full;
    rel.GetPath(full);
    EXPECT_EQ(Utf8(full), "Resources/x.vrf");
}

} // namespace
