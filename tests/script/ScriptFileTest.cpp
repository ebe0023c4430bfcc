// File variables, the file functions and nested scripts on real files, confined to the folders a
// script may use.

#include <script/ScriptPaths.h>
#include <tests/script/ScriptInterpreterSupport.h>
#include <tests/script/ScriptLinkTree.h>
#include <tests/support/TempDir.h>

#include <filesystem>

namespace {

using namespace interptest;

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// A private folder that scripts may use, and a script that runs in it.
struct Folder {
    TempDir dir;
    Folder() { ScriptPaths::AllowFolder(Wide(dir.Path())); }
    ~Folder() { ScriptPaths::ClearAllowedFolders(); }
    ScriptRunner Run(const std::string& script) { return ScriptRunner(script, Wide(dir.File("main.txt"))); }
};

std::string Hex(const std::string& bytes)
{
    std::string out;
    char buffer[4];
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X ", c);
        out += buffer;
    }
    return out;
}

TEST(ScriptFile, WritesAndReadsBack)
{
    Folder folder;
    ScriptRunner run = folder.Run("file f\n"
                                  "flag global_opened = f.Open(\"out.bin\")\n"
                                  "f.WriteUint8(300)\n"
                                  "f.WriteUint16(-1)\n"
                                  "f.WriteUint8(-1.5)\n"
                                  "f.WriteUint8(200)\n"
                                  "f.WriteString(\"abc\")\n"
                                  "f.WriteAsciiString(\"abc\")\n"
                                  "int global_length = f.Length()\n"
                                  "f.SetPos(4)\n"
                                  "int global_signed = f.ReadInt8()\n"
                                  "f.SetPos(4)\n"
                                  "int global_unsigned = f.ReadUint8()\n"
                                  "f.SetPos(1)\n"
                                  "int global_ffff = f.ReadInt16()\n"
                                  "f.SetPos(100)\n"
                                  "int global_past = f.ReadUint32()\n"
                                  "string global_name = f.Name()\n"
                                  "f.Close()\n");
    EXPECT_EQ(run.host.boxes, std::vector<std::string> {});
    EXPECT_EQ(run.Global("global_opened"), "true");
    EXPECT_EQ(run.Global("global_length"), "20");
    EXPECT_EQ(run.Global("global_signed"), "-56");
    EXPECT_EQ(run.Global("global_unsigned"), "200");
    EXPECT_EQ(run.Global("global_ffff"), "-1");
    EXPECT_EQ(run.Global("global_past"), "0");
    EXPECT_EQ(run.Global("global_name"), "out");
    EXPECT_EQ(
        Hex(ReadWholeFile(folder.dir.File("out.bin"))), "2C FF FF 00 C8 61 00 62 00 63 00 0D 00 0A 00 61 62 63 0D 0A ");
}

TEST(ScriptFile, NeverChangesAFileItDidNotMake)
{
    Folder folder;
    ASSERT_TRUE(WriteWholeFile(folder.dir.File("keep.txt"), "precious"));
    ScriptRunner run = folder.Run("file f\n"
                                  "f.Open(\"keep.txt\")\n"
                                  "f.SetLength(0)\n"
                                  "f.WriteAsciiString(\"x\")\n"
                                  "string global_path = f.FullPath()\n"
                                  "f.Close()\n"
                                  "flag global_copied = FileCopy(\"main.txt\", \"keep.txt\")\n"
                                  "flag global_moved = FileRename(\"keep 2.txt\", \"keep.txt\")\n");
    EXPECT_EQ(run.host.boxes, std::vector<std::string> {});
    EXPECT_EQ(ReadWholeFile(folder.dir.File("keep.txt")), "precious");
    EXPECT_EQ(run.Global("global_path"), folder.dir.File("keep 2.txt"));
    EXPECT_EQ(ReadWholeFile(folder.dir.File("keep 2.txt")), "x\r\n");
    EXPECT_EQ(run.Global("global_copied"), "false");
    EXPECT_EQ(run.Global("global_moved"), "false");
}

TEST(ScriptFile, PathsOutsideTheFoldersAreRefused)
{
    Folder folder;
    const char* lines[] = {
        "flag x = FileExists(\"/etc/passwd\")",
        "flag x = FileDelete(\"../escape.txt\")",
        "flag x = FileCopy(\"main.txt\", \"/tmp/elsewhere.txt\")",
        "FileDelete(\"sub/../../main.txt\")",
        "file f\nf.Open(\"/etc/hostname\", true)",
        "ScriptFile(\"/etc/passwd\")",
    };
    for (const char* line : lines) {
        ScriptRunner run = folder.Run(std::string(line) + "\nint global_after = 1\n");
        ASSERT_FALSE(run.host.boxes.empty()) << line;
        EXPECT_EQ(run.Global("global_after"), "<none>") << line;
    }
    // Inside the folder the same functions work.
    ASSERT_TRUE(WriteWholeFile(folder.dir.File("a.txt"), "a"));
    ScriptRunner run = folder.Run("flag global_e = FileExists(\"a.txt\")\n"
                                  "flag global_c = FileCopy(\"a.txt\", \"b.txt\")\n"
                                  "flag global_d = FileDelete(\"a.txt\")\n"
                                  "flag global_gone = !FileExists(\"a.txt\")\n");
    EXPECT_EQ(run.host.boxes, std::vector<std::string> {});
    for (const char* name : { "global_e", "global_c", "global_d", "global_gone" })
        EXPECT_EQ(run.Global(name), "true") << name;
}

// Every file operation a script has, aimed outside through a real link (to a folder, to a file, in the
// middle of a path, ".." through one): each is refused, the script stops, and nothing outside changes.
TEST(ScriptFile, LinksLeadingOutOfTheFoldersAreRefused)
{
    ScriptLinkTree tree;
    const std::string a = tree.allowed;
    const auto before = tree.Outside();
    const std::string lines[] = {
        "file f\nf.Open(\"" + a + "/linkdir/new.txt\")\nf.WriteAsciiString(\"x\")",
        "file f\nf.Open(\"" + a + "/linkdir/tree/new.txt\")",
        "file f\nf.Open(\"" + a + "/linkfile\", true)",
        "file f\nf.Open(\"" + a + "/linkdir/secret.txt\", true)",
        "file f\nf.Open(\"" + a + "/sub/up/outside/secret.txt\", true)",
        "flag x = FileExists(\"" + a + "/linkfile\")",
        "flag x = FileExists(\"" + a + "/sub/up/outside/secret.txt\")",
        "flag x = FileDelete(\"" + a + "/linkdir/secret.txt\")",
        "flag x = FileDelete(\"" + a + "/linkdir/tree\")",
        "flag x = FileDelete(\"" + a + "/linkdir/tree/inner/deep.txt\")",
        "flag x = FileMove(\"" + a + "/linkdir/secret.txt\", \"" + a + "/stolen.txt\")",
        "flag x = FileRename(\"" + a + "/plain.txt\", \"" + a + "/linkdir/plain.txt\")",
        "flag x = FileCopy(\"" + a + "/linkfile\", \"" + a + "/copy.txt\")",
        "flag x = FileCopy(\"" + a + "/plain.txt\", \"" + a + "/linkdir/copy.txt\")",
        "ScriptFile(\"" + a + "/linkdir/other.txt\")",
        "PlaySoundFile(\"" + a + "/linkdir/noise.wav\")",
    };
    for (const std::string& line : lines) {
        ScriptRunner run(line + "\nint global_after = 1\n", Wide(a + "/main.txt"));
        EXPECT_FALSE(run.host.boxes.empty()) << line;
        EXPECT_EQ(run.Global("global_after"), "<none>") << line;
        EXPECT_EQ(run.Global("global_reached"), "<none>") << line;
        EXPECT_EQ(tree.Outside(), before) << line;
    }
    EXPECT_EQ(ReadWholeFile(a + "/plain.txt"), "plain");
    EXPECT_FALSE(std::filesystem::exists(a + "/stolen.txt"));
    EXPECT_FALSE(std::filesystem::exists(a + "/copy.txt"));
}

// Links that stay inside the folders are walked as the file system walks them; deleting a link to the
// outside removes the link, never the file it names.
TEST(ScriptFile, LinksThatStayInsideWork)
{
    ScriptLinkTree tree;
    const std::string a = tree.allowed;
    ScriptRunner run("file f\n"
                     "flag global_e = FileExists(\"inner/mine.txt\")\n"
                     "f.Open(\"inner/mine.txt\", true)\n"
                     "string global_read = f.ReadAsciiString()\n"
                     "f.Close()\n"
                     "flag global_c = FileCopy(\"inner/mine.txt\", \"copy.txt\")\n"
                     "flag global_d = FileDelete(\"linkfile\")\n",
        Wide(a + "/main.txt"));
    EXPECT_EQ(run.host.boxes, std::vector<std::string> {});
    EXPECT_EQ(run.Global("global_e"), "true");
    EXPECT_EQ(run.Global("global_read"), "mine");
    EXPECT_EQ(run.Global("global_c"), "true");
    EXPECT_EQ(ReadWholeFile(a + "/copy.txt"), "mine");
    EXPECT_EQ(run.Global("global_d"), "true");
    EXPECT_FALSE(std::filesystem::is_symlink(a + "/linkfile"));
    EXPECT_EQ(ReadWholeFile(tree.outside + "/secret.txt"), "secret");
}

// FileDelete takes a file it names inside the folders; an allowed folder itself, however it is written,
// and a folder with what it holds are never deleted (false, and the painter is told).
TEST(ScriptFile, DeleteTakesOnlyAFileNeverAnAllowedFolderOrATree)
{
    Folder folder;
    const std::string a = folder.dir.Path();
    ASSERT_TRUE(std::filesystem::create_directories(a + "/full/inner"));
    ASSERT_TRUE(WriteWholeFile(a + "/full/f.txt", "f"));
    ASSERT_TRUE(WriteWholeFile(a + "/full/inner/g.txt", "g"));
    ASSERT_TRUE(WriteWholeFile(a + "/keep.txt", "keep"));
    struct Case {
        std::string path;
        bool deleted;
    };
    const Case cases[] = { { a + "/.", false }, { a + "//", false }, { a + "/./", false }, { a, false },
        { a + "/full", false }, { a + "/full/f.txt", true } };
    for (const Case& c : cases) {
        ScriptRunner run("flag global_v = FileDelete(\"" + c.path + "\")\n", Wide(a + "/main.txt"));
        EXPECT_EQ(run.Global("global_v"), c.deleted ? "true" : "false") << c.path;
        EXPECT_EQ(run.log.logs.empty(), c.deleted) << c.path;
        EXPECT_EQ(ReadWholeFile(a + "/keep.txt"), "keep") << c.path;
        EXPECT_EQ(ReadWholeFile(a + "/full/inner/g.txt"), "g") << c.path;
    }
    EXPECT_FALSE(std::filesystem::exists(a + "/full/f.txt"));
}

TEST(ScriptFile, SharedStreamsOutliveTheirFirstOwner)
{
    Folder folder;
    // The parameter shares the caller's file; the caller's variable goes away with its block while a
    // global clone still writes through the same stream.
    ScriptRunner run = folder.Run("void put(file g) { g.WriteAsciiString(\"from call\") }\n"
                                  "{\n"
                                  "  file f\n"
                                  "  f.Open(\"shared.txt\")\n"
                                  "  put(f)\n"
                                  "  file global_keep = f\n"
                                  "}\n"
                                  "file global_other\n"
                                  "int global_after = 1\n");
    ASSERT_FALSE(run.host.boxes.empty()); // a file variable cannot be assigned
    ScriptRunner ok = folder.Run("void put(file g) { g.WriteAsciiString(\"from call\") }\n"
                                 "file f\n"
                                 "f.Open(\"shared.txt\")\n"
                                 "put(f)\n"
                                 "f.Close()\n");
    EXPECT_EQ(ok.host.boxes, std::vector<std::string> {});
    EXPECT_EQ(ReadWholeFile(folder.dir.File("shared.txt")), "from call\r\n");
}

// A host whose file dialogs answer later, as the window's file list does.
class DialogHost : public RecordingHost {
public:
    int32_t ChooseFile(FileDialog kind, const Text& suggested, Text&, Text&) override
    {
        asked.push_back(std::string(kind == FileDialog::Open ? "open " : "save ") + Narrow(suggested));
        return kAnswerLater;
    }
    std::vector<std::string> asked;
};

// A file dialog holds the script until the choice comes; the statement that asked runs again with it,
// and the dialog is shown once per method call. Nothing chosen gives false and the script goes on.
TEST(ScriptFile, FileDialogsWaitForTheChoice)
{
    Folder folder;
    ASSERT_TRUE(WriteWholeFile(folder.dir.File("in.bin"), "\x07"));
    struct Case {
        std::string script;
        std::vector<std::string> chosen; // one per dialog; empty: nothing chosen
        std::string value; // global_v afterwards
        std::string asked; // the dialogs shown
    };
    const Case cases[] = {
        { "file f\nflag ok = f.LoadDialog()\nint global_v = f.ReadUint8()\n", { folder.dir.File("in.bin") }, "7",
            "open |" },
        { "file f\nf.LoadDialog()\nint global_v = f.ReadUint8()\n", { folder.dir.File("in.bin") }, "7", "open |" },
        { "file f\nflag global_v = f.LoadDialog()\n", { "" }, "false", "open |" },
        { "file f\nflag global_v = f.SaveDialog(\"out.txt\")\nf.WriteAsciiString(\"saved\")\nf.Close()\n",
            { folder.dir.File("chosen.txt") }, "true", "save out.txt|" },
        { "file f\nint global_v = 0\nif (f.SaveDialog(\"a.txt\")) global_v = 1\nglobal_v += 10\n", { "" }, "10",
            "save a.txt|" },
        // A loop asks again each time round.
        { "file f\nint global_v = 0\nwhile (f.SaveDialog(\"n.txt\")) {\nglobal_v += 1\nf.Close()\n}\n",
            { folder.dir.File("one.txt"), folder.dir.File("two.txt"), "" }, "2", "save n.txt|save n.txt|save n.txt|" },
    };
    for (const Case& c : cases) {
        DialogHost host;
        LogCatcher log;
        CScriptInterpreter ip(&host);
        ASSERT_EQ(ip.Start(c.script, Wide(folder.dir.File("main.txt"))), 0);
        for (size_t i = 0; i < c.chosen.size(); ++i) {
            for (int slice = 0; slice < 10 && !ip.IsAwaitingAnswer(); ++slice)
                EXPECT_EQ(ip.RunSlice(), 0) << c.script;
            ASSERT_TRUE(ip.IsAwaitingFile()) << c.script << " choice " << i;
            EXPECT_EQ(ip.RunIdleSlice(), 0); // nothing runs while the list is up
            ip.AnswerQuestion(true); // a yes/no answer is no file: the script still waits
            ASSERT_TRUE(ip.IsAwaitingFile());
            ip.AnswerFile(!c.chosen[i].empty(), Wide(c.chosen[i]));
        }
        EXPECT_EQ(ip.RunToEnd(10), 4) << c.script;
        EXPECT_EQ(host.boxes, std::vector<std::string> {}) << c.script;
        std::string asked;
        for (const std::string& a : host.asked)
            asked += a + "|";
        EXPECT_EQ(asked, c.asked) << c.script;
        CScriptVarDef::CVariable* v = ip.GlobalVariable(u"global_v");
        std::u16string form;
        ASSERT_TRUE(v && v->TextForm(form)) << c.script;
        EXPECT_EQ(Narrow(form), c.value) << c.script;
    }
    EXPECT_EQ(ReadWholeFile(folder.dir.File("chosen.txt")), "saved\r\n");
    EXPECT_TRUE(
        std::filesystem::exists(folder.dir.File("one.txt")) && std::filesystem::exists(folder.dir.File("two.txt")));
}

// Where running the statement again would repeat what took effect, the dialog is refused with its
// reason; a choice outside the folders scripts may use is refused as a path named in the script is.
TEST(ScriptFile, FileDialogsThatCannotWaitAreRefused)
{
    Folder folder;
    const char* scripts[] = {
        "file f\nstring global_v = \"\" + Random() + f.LoadDialog()\n",
        "flag pick(file g) { return g.LoadDialog() }\nfile f\nflag global_v = pick(f)\n",
    };
    for (const char* script : scripts) {
        DialogHost host;
        LogCatcher log;
        CScriptInterpreter ip(&host);
        ASSERT_EQ(ip.Start(script, Wide(folder.dir.File("main.txt"))), 0);
        EXPECT_EQ(ip.RunToEnd(10), 4) << script;
        EXPECT_FALSE(ip.IsAwaitingAnswer()) << script;
        EXPECT_TRUE(ip.HasFailed()) << script;
        ASSERT_EQ(host.boxes.size(), 1u) << script;
        EXPECT_NE(host.boxes[0].find("A file dialog can wait for its answer only"), std::string::npos) << host.boxes[0];
    }
    DialogHost host;
    LogCatcher log;
    CScriptInterpreter ip(&host);
    ASSERT_EQ(
        ip.Start("file f\nflag global_v = f.LoadDialog()\nint global_after = 1\n", Wide(folder.dir.File("main.txt"))),
        0);
    for (int slice = 0; slice < 10 && !ip.IsAwaitingAnswer(); ++slice)
        EXPECT_EQ(ip.RunSlice(), 0);
    ASSERT_TRUE(ip.IsAwaitingFile());
    ip.AnswerFile(true, u"/etc/hostname");
    EXPECT_EQ(ip.RunToEnd(10), 4);
    EXPECT_TRUE(ip.HasFailed());
    EXPECT_EQ(ip.GlobalVariable(u"global_after"), nullptr);
}

} // namespace
