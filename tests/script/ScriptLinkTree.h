#pragma once

// A folder scripts may use beside one they may not, joined by real symbolic links, for the tests that
// show a script cannot reach the outside through a link. The outside's files and folders are listed
// with their contents so that a test can tell that nothing there changed.

#include <script/ScriptPaths.h>
#include <tests/support/TempDir.h>

#include <filesystem>
#include <map>
#include <string>

struct ScriptLinkTree {
    TempDir dir;
    std::string allowed = dir.File("allowed");
    std::string outside = dir.File("outside");

    ScriptLinkTree()
    {
        namespace fs = std::filesystem;
        fs::create_directories(allowed + "/sub");
        fs::create_directories(outside + "/tree/inner");
        (void)WriteWholeFile(outside + "/secret.txt", "secret");
        (void)WriteWholeFile(outside + "/tree/inner/deep.txt", "deep");
        (void)WriteWholeFile(outside + "/other.txt", "int global_reached = 1\n");
        (void)WriteWholeFile(outside + "/noise.wav", "RIFF");
        (void)WriteWholeFile(allowed + "/sub/mine.txt", "mine");
        (void)WriteWholeFile(allowed + "/plain.txt", "plain");
        fs::create_directory_symlink(outside, allowed + "/linkdir"); // a folder outside
        fs::create_symlink(outside + "/secret.txt", allowed + "/linkfile"); // a file outside
        fs::create_directory_symlink("../..", allowed + "/sub/up"); // ".." through a link
        fs::create_directory_symlink("sub", allowed + "/inner"); // a link that stays inside
        ScriptPaths::AllowFolder(std::u16string(allowed.begin(), allowed.end()));
    }
    ~ScriptLinkTree() { ScriptPaths::ClearAllowedFolders(); }
    ScriptLinkTree(const ScriptLinkTree&) = delete;
    ScriptLinkTree& operator=(const ScriptLinkTree&) = delete;

    // Every entry of the outside folder with its contents ("/" for a folder).
    std::map<std::string, std::string> Outside() const
    {
        std::map<std::string, std::string> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(outside))
            entries[entry.path().string()] = entry.is_directory() ? "/" : ReadWholeFile(entry.path().string());
        return entries;
    }
};
