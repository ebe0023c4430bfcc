// Places inside allowed folders, found through real links in a temporary folder: links that lead out are
// refused wherever they stand, links that stay inside are walked, and what was checked is what is acted
// on even after a folder on the way is swapped for a link.

#include <host/HostConfinedPlace.h>

#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace host;

namespace {

// allowed/ (the one allowed folder) and outside/ beside it, with links from one to the other.
struct Tree {
    TempDir dir;
    std::string allowed = dir.File("allowed");
    std::string outside = dir.File("outside");
    std::vector<std::string> folders { allowed };

    Tree()
    {
        namespace fs = std::filesystem;
        fs::create_directories(allowed + "/sub/deep");
        fs::create_directories(outside + "/tree/inner");
        EXPECT_TRUE(WriteWholeFile(outside + "/secret.txt", "secret"));
        EXPECT_TRUE(WriteWholeFile(allowed + "/sub/mine.txt", "mine"));
        EXPECT_TRUE(WriteWholeFile(allowed + "/plain.txt", "plain"));
        fs::create_directory_symlink(outside, allowed + "/linkdir"); // a link to a folder outside
        fs::create_symlink(outside + "/secret.txt", allowed + "/linkfile"); // a link to a file outside
        fs::create_directory_symlink("../..", allowed + "/sub/up"); // ".." through a link
        fs::create_directory_symlink("sub", allowed + "/inner"); // a link that stays inside
        fs::create_symlink(allowed + "/sub/mine.txt", allowed + "/absinner"); // an absolute one inside
        fs::create_symlink("loop", allowed + "/loop");
    }
};

} // namespace

TEST(ConfinedPlace, LinksThatLeadOutAreRefusedAndOnesThatStayInAreWalked)
{
    Tree tree;
    const std::string& a = tree.allowed;
    struct Case {
        std::string path;
        bool followLast;
        HostError error;
        std::string name; // the place's name when found
    };
    const Case cases[] = {
        { a + "/linkdir/new.png", false, HostError::AccessDenied, "" },
        { a + "/linkdir/tree/inner/x", false, HostError::AccessDenied, "" }, // a link in the middle
        { a + "/linkfile", true, HostError::AccessDenied, "" },
        { a + "/linkfile", false, HostError::None, "linkfile" }, // the link itself, to remove or move
        { a + "/linkdir", true, HostError::AccessDenied, "" },
        { a + "/sub/up/outside/secret.txt", true, HostError::AccessDenied, "" },
        { a + "/sub/up/outside/secret.txt", false, HostError::AccessDenied, "" },
        { a + "/inner/mine.txt", true, HostError::None, "mine.txt" },
        { a + "/absinner", true, HostError::None, "mine.txt" },
        { a + "/inner", true, HostError::None, "sub" },
        { a + "/sub/deep/../mine.txt", true, HostError::None, "mine.txt" },
        { a + "/../outside/secret.txt", true, HostError::AccessDenied, "" },
        { tree.outside + "/secret.txt", true, HostError::AccessDenied, "" },
        { a + "/missing/x.txt", false, HostError::NotFound, "" },
        { a + "/plain.txt/x.txt", false, HostError::NotFolder, "" },
        { a + "/loop", true, HostError::BadArgument, "" },
        { "relative/x.txt", false, HostError::BadArgument, "" },
        { a + "/.", false, HostError::None, "" },
        { a + "//", false, HostError::None, "" },
        { a, false, HostError::None, "" },
    };
    for (const Case& c : cases) {
        ConfinedPlace place;
        EXPECT_EQ(place.Resolve(tree.folders, c.path, c.followLast), c.error) << c.path << " " << c.followLast;
        EXPECT_EQ(place.IsValid(), c.error == HostError::None) << c.path;
        if (c.error == HostError::None) {
            EXPECT_EQ(place.Name(), c.name) << c.path;
            EXPECT_EQ(place.IsAllowedFolder(), c.name.empty()) << c.path;
        }
    }
}

// The place holds the folder it checked: a folder on the way swapped for a link to the outside after the
// check changes nothing, and a link put at the name itself is never followed.
TEST(ConfinedPlace, ALinkSwappedInAfterTheCheckIsNotFollowed)
{
    namespace fs = std::filesystem;
    Tree tree;
    ConfinedPlace place;
    ASSERT_EQ(place.Resolve(tree.folders, tree.allowed + "/sub/new.txt", false), HostError::None);
    fs::rename(tree.allowed + "/sub", tree.allowed + "/moved");
    fs::create_directory_symlink(tree.outside, tree.allowed + "/sub");
    HostFile file;
    ASSERT_EQ(place.OpenFile(HostFileAccess::Write, HostFileCreation::CreateNew, file), HostError::None);
    ASSERT_EQ(file.Write("new", 3), HostError::None);
    ASSERT_EQ(file.Close(), HostError::None);
    EXPECT_EQ(ReadWholeFile(tree.allowed + "/moved/new.txt"), "new");
    EXPECT_FALSE(fs::exists(tree.outside + "/new.txt"));

    ConfinedPlace mine;
    ASSERT_EQ(place.Sibling("mine.txt", mine), HostError::None);
    EXPECT_EQ(mine.RemoveFile(), HostError::None);
    EXPECT_FALSE(fs::exists(tree.allowed + "/moved/mine.txt"));

    // The name checked as a plain file becomes a link to the outside before the open.
    ConfinedPlace plain;
    ASSERT_EQ(plain.Resolve(tree.folders, tree.allowed + "/plain.txt", true), HostError::None);
    fs::remove(tree.allowed + "/plain.txt");
    fs::create_symlink(tree.outside + "/secret.txt", tree.allowed + "/plain.txt");
    for (HostFileCreation creation : { HostFileCreation::OpenExisting, HostFileCreation::CreateOrTruncate }) {
        EXPECT_EQ(plain.OpenFile(HostFileAccess::Update, creation, file), HostError::AccessDenied);
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(ReadWholeFile(tree.outside + "/secret.txt"), "secret");
}

// Removing takes files and links only, never a folder or an allowed folder; moving never replaces.
TEST(ConfinedPlace, RemovesFilesOnlyAndMovesOnlyToAFreeName)
{
    namespace fs = std::filesystem;
    Tree tree;
    const auto at = [&](const std::string& path, bool follow = false) {
        ConfinedPlace place;
        EXPECT_EQ(place.Resolve(tree.folders, path, follow), HostError::None) << path;
        return place;
    };
    EXPECT_EQ(at(tree.allowed + "/.").RemoveFile(), HostError::AccessDenied);
    EXPECT_EQ(at(tree.allowed + "/sub").RemoveFile(), HostError::IsFolder);
    EXPECT_EQ(at(tree.allowed + "/sub").Kind(), EntryKind::Folder);
    EXPECT_EQ(at(tree.allowed + "/linkfile").Kind(), EntryKind::Link);
    EXPECT_EQ(at(tree.allowed + "/linkfile").RemoveFile(), HostError::None);
    EXPECT_EQ(ReadWholeFile(tree.outside + "/secret.txt"), "secret");
    EXPECT_EQ(at(tree.allowed + "/gone.txt").RemoveFile(), HostError::NotFound);

    EXPECT_EQ(at(tree.allowed + "/plain.txt").MoveTo(at(tree.allowed + "/sub/mine.txt")), HostError::AlreadyExists);
    EXPECT_EQ(ReadWholeFile(tree.allowed + "/sub/mine.txt"), "mine");
    EXPECT_EQ(ReadWholeFile(tree.allowed + "/plain.txt"), "plain");
    EXPECT_EQ(at(tree.allowed + "/plain.txt").MoveTo(at(tree.allowed + "/sub/plain.txt")), HostError::None);
    EXPECT_EQ(ReadWholeFile(tree.allowed + "/sub/plain.txt"), "plain");
    EXPECT_EQ(at(tree.allowed + "/.").MoveTo(at(tree.allowed + "/sub/all")), HostError::AccessDenied);
    EXPECT_TRUE(fs::exists(tree.allowed + "/sub/deep"));
}
