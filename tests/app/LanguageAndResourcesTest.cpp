#include <app/CHCRApp.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCStringTable.h>
#include <host/HostFolders.h>
#include <tests/support/ResourceFileWriter.h>
#include <tests/support/TempDir.h>
#include <tests/support/ToldFailures.h>
#include <widgets/CText.h>
#include <widgets/CTextList.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Utf16(std::u16string_view text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string U32(uint32_t value)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

struct Record {
    uint32_t id;
    std::u16string key;
    std::u16string text;
};

// A string file: records {u32 id, u32 word, key and text as UTF-16 lines ended by CR LF}.
std::string StringFile(const std::vector<Record>& records)
{
    std::string bytes;
    for (const Record& r : records)
        bytes += U32(r.id) + U32(0) + Utf16(r.key) + Utf16(u"\r\n") + Utf16(r.text) + Utf16(u"\r\n");
    return bytes;
}

std::u16string Text(const vCString& s)
{
    return std::u16string(s.View());
}

constexpr uint32_t kHello = 3000000001u;
constexpr uint32_t kVersionText = 3000000500u;

// A bundle in a temporary folder: <bundle>/AppResources/Resources with the immutable strings (201 names
// the language-choice file, 203 the language string file "Strings.vsf"), the version strings, a
// resource file and language folders; the caches folder (the state folder) is under the same temporary folder.
class Bundle {
public:
    Bundle()
    {
        m_resources = m_dir.Path() + "/bundle/AppResources/Resources";
        std::filesystem::create_directories(m_resources + "/Languages");
        host::SetHomeOverride(m_dir.Path() + "/home");
    }
    ~Bundle() { host::SetHomeOverride(""); }

    void Write(const std::string& relative, const std::string& bytes)
    {
        std::filesystem::path path(m_resources + "/" + relative);
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(WriteWholeFile(path.string(), bytes));
    }
    void Remove(const std::string& relative) { std::filesystem::remove_all(m_resources + "/" + relative); }
    void WriteImmutable(bool withStringFileName = true)
    {
        std::vector<Record> records { { 3000000201u, u"PX3_LanguageChoiceFile", u"LanguageChoice.txt" } };
        if (withStringFileName)
            records.push_back({ 3000000203u, u"PX3_LanguageStringFile", u"Strings.vsf" });
        Write("Languages/ImmutableStrings.vsf", StringFile(records));
    }
    void WriteLanguage(const std::string& code, const std::u16string& displayName, const std::u16string& hello)
    {
        std::vector<Record> records { { kHello, u"Hello", hello + u"|second field" } };
        if (!displayName.empty())
            records.push_back({ 3000000002u, u"PX3_StringFileLanguage", displayName });
        Write("Languages/" + code + "/Strings.vsf", StringFile(records));
    }
    void WriteStandard()
    {
        WriteImmutable();
        Write("version.vsf", StringFile({ { kVersionText, u"Version", u"4.0.1" } }));
        ResourceFileWriter resources;
        resources.AddVersion(2);
        resources.AddResource('text', 12, u"title", Utf16(u"Pinxora") + Utf16(std::u16string(1, u'\0')));
        // Text-list entries of version 2 are lines with their id: the file's line reader keeps the break
        // as the last character, which the list drops.
        resources.AddResource(
            'txlt', 13, u"tools", U32(0) + U32(2) + Utf16(u"Oil\r\n") + U32(40) + Utf16(u"Ink\r\n") + U32(41));
        Write("system_iPad.vrf", resources.BytesAsString());
        WriteLanguage("EN", u"English", u"Hello");
        WriteLanguage("FR", u"Fran\u00e7ais", u"Bonjour");
    }
    // The stored language choice, as the file stream's string reader reads it back.
    void StoreChoice(std::u16string_view code)
    {
        std::filesystem::create_directories(m_dir.Path() + "/home/state");
        ASSERT_TRUE(WriteWholeFile(m_dir.Path() + "/home/state/LanguageChoice.txt", Utf16(code)));
    }
    // The stored choice's name taken by a pipe that no program writes: opening it to read would wait
    // for ever.
    void StoreChoiceAsPipe()
    {
        std::filesystem::create_directories(m_dir.Path() + "/home/state");
        ASSERT_EQ(std::system(("mkfifo " + m_dir.Path() + "/home/state/LanguageChoice.txt").c_str()), 0);
    }
    std::string BundlePath() const { return m_dir.Path() + "/bundle"; }
    std::string ChoicePath() const { return m_dir.Path() + "/home/state/LanguageChoice.txt"; }

private:
    TempDir m_dir;
    std::string m_resources;
};

// The painting application over a test bundle, with the system's preferred language given by the test
// and every failure report recorded.
class TestApp : public CHCRApp {
public:
    explicit TestApp(const Bundle& bundle)
    {
        vCString path;
        EXPECT_EQ(kResultOK, path.SetFromUTF8(bundle.BundlePath()));
        EXPECT_EQ(kResultOK, MakeBaseFolder(path, m_baseFolder));
    }
    bool GetPreferredLanguage(vCString& out) override
    {
        if (preferred.empty())
            return false;
        out = vCString(preferred.c_str());
        return true;
    }
    void GetInterfaceText(uint32_t id, vCString& out) override
    {
        if (interfaceTexts && id == kTextAutoDetectLanguage)
            out = u"Auto-Detect";
        else if (interfaceTexts && id == kTextLanguageSeparator)
            out = u"-";
        else
            CHCRApp::GetInterfaceText(id, out);
    }
    void LogFailure(int32_t code, const vCString& message) override
    {
        failures.push_back({ code, Text(message) });
        CHCRApp::LogFailure(code, message);
    }
    std::u16string String(uint32_t id, int32_t field = 0)
    {
        vCString out;
        vCStringTable::GetString(out, m_stringTable, id, field);
        return Text(out);
    }

    std::u16string preferred;
    bool interfaceTexts { false };
    std::vector<std::pair<int32_t, std::u16string>> failures;
};

} // namespace

TEST(SystemLanguage, PreferredLanguagesMapThroughTheTable)
{
    struct Case {
        const char16_t* preferred;
        int32_t index;
        const char16_t* code;
    };
    const Case cases[] = {
        { u"en_GB", 0, u"EN" },
        { u"ENG", 0, u"EN" },
        { u"fra", 1, u"FR" },
        { u"de_AT", 2, u"DE" },
        { u"zh-Hant", 8, u"CN" },
        { u"zh-Hans", 7, u"SCN" },
        { u"zh_TW", 7, u"SCN" },
        { u"ja", 9, u"JA" },
        { u"ko_KR", 15, u"KO" },
        { u"pt", -1, nullptr },
        { u"pt_BR", -1, nullptr },
        { u"_en", -1, nullptr }, // a leading '_' is not cut
        { u"", -1, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(vCString(c.preferred).ToUTF8()));
        int32_t index = CAppMac::LanguageIndexFor(vCString(c.preferred));
        EXPECT_EQ(index, c.index);
        const char16_t* code = CAppMac::LanguageCodeFor(index);
        EXPECT_EQ(code ? std::u16string(code) : std::u16string(), c.code ? std::u16string(c.code) : std::u16string());
    }
    EXPECT_EQ(std::u16string(CAppMac::LanguageCodeFor(14)), u"ESLA");
    EXPECT_EQ(CAppMac::LanguageCodeFor(16), nullptr);
}

TEST(InitResources, LoadsTheBundleAndFindsTextsByIDAndField)
{
    Bundle bundle;
    bundle.WriteStandard();
    TestApp app(bundle);
    app.preferred = u"fr_FR";
    ASSERT_EQ(app.InitResources(), kResultOK);
    EXPECT_TRUE(app.failures.empty());
    EXPECT_EQ(app.GetResourceFileName(), vCString(u"system_iPad.vrf"));
    EXPECT_EQ(Text(app.GetLanguageCode()), u"FR");
    EXPECT_EQ(Text(app.GetStringFileName()), u"Languages:FR:Strings.vsf");
    EXPECT_EQ(app.String(kHello), u"Bonjour");
    EXPECT_EQ(app.String(kHello, 1), u"second field");
    EXPECT_EQ(app.String(kVersionText), u"4.0.1");
    EXPECT_EQ(app.String(3000000203u), u"Strings.vsf");
    EXPECT_EQ(app.String(kHello, 2), u"%%String Table Error");
    // The resource file is open and indexed: a text is found through it by default.
    EXPECT_EQ(app.GetResourceFile()->GetVersion(), 2u);
    CText title;
    ASSERT_EQ(title.GetFromRes(12, nullptr, nullptr), kResultOK);
    EXPECT_EQ(Text(title.GetText()), u"Pinxora");
    CTextList* tools = CTextList::FindOrLoadFromResByName(vCString(u"tools"), nullptr, nullptr, nullptr);
    ASSERT_NE(tools, nullptr);
    ASSERT_EQ(tools->GetCount(), 2);
    EXPECT_EQ(Text(tools->GetTextAt(0)), u"Oil");
    EXPECT_EQ(Text(tools->GetTextAt(1)), u"Ink");
    EXPECT_EQ(tools->GetIDAt(1), 41);
    EXPECT_EQ(app.FindResource(0, 13), tools);
}

TEST(InitResources, FailuresReportTheirMessageAndCode)
{
    const std::u16string immutableFailed
        = u"Pinxora failed to load in the ImmutableStrings resource file, you may need to reinstall the application.";
    const std::u16string versionFailed
        = u"Pinxora failed to load in the Version resource file, you may need to reinstall the application.";
    const std::u16string noLanguages
        = u"Pinxora couldn't find any languages in your 'Languages' folder, you may need to reinstall the application.";
    struct Case {
        const char* what;
        void (*spoil)(Bundle&);
        int32_t expected;
        std::vector<std::pair<int32_t, std::u16string>> failures;
    };
    const Case cases[] = {
        { "no immutable strings", [](Bundle& b) { b.Remove("Languages/ImmutableStrings.vsf"); }, 24,
            { { 16, immutableFailed } } },
        { "cut-off immutable strings",
            [](Bundle& b) {
                b.Write("Languages/ImmutableStrings.vsf", U32(3000000201u) + U32(0) + Utf16(u"key\r\nLangu"));
            },
            24, { { 16, immutableFailed } } },
        { "no version strings", [](Bundle& b) { b.Remove("version.vsf"); }, 24, { { 16, versionFailed } } },
        { "no language string file name", [](Bundle& b) { b.WriteImmutable(false); }, 24, {} },
        // Without language folders the language stays unchosen and start-up goes on.
        { "no languages",
            [](Bundle& b) {
                b.Remove("Languages/EN");
                b.Remove("Languages/FR");
            },
            0, { { 24, noLanguages } } },
        // A missing resource file is no error; a damaged one gives the index's result.
        { "no resource file", [](Bundle& b) { b.Remove("system_iPad.vrf"); }, 0, {} },
        { "damaged resource file", [](Bundle& b) { b.Write("system_iPad.vrf", U32('text') + U32(400) + U32(1)); }, 16,
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bundle bundle;
        bundle.WriteStandard();
        c.spoil(bundle);
        TestApp app(bundle);
        EXPECT_EQ(app.InitResources(), c.expected);
        EXPECT_EQ(app.failures, c.failures);
    }
}

TEST(InitResources, WithoutLanguagesTheDefaultStringFileStays)
{
    Bundle bundle;
    bundle.WriteStandard();
    bundle.Remove("Languages/EN");
    bundle.Remove("Languages/FR");
    TestApp app(bundle);
    ASSERT_EQ(app.InitResources(), kResultOK);
    EXPECT_TRUE(app.GetLanguageCode().IsEmpty());
    EXPECT_EQ(Text(app.GetStringFileName()), u"system.vsf");
    EXPECT_EQ(app.String(kHello), u"%%String Table Error");
    EXPECT_EQ(app.String(kVersionText), u"4.0.1");
    vCFolderRef folder;
    EXPECT_EQ(app.GetLanguageFolder(&folder), kResultBadArgument);
    EXPECT_EQ(app.GetLanguageFolder(nullptr), kResultBadArgument);
}

TEST(LanguageChoice, TheStoredChoiceWinsAmongTheListedLanguages)
{
    struct Case {
        const char* what;
        std::vector<std::string> folders;
        const char16_t* stored; // null: no choice file
        const char16_t* preferred;
        const char16_t* expected;
    };
    const Case cases[] = {
        { "system English", { "EN", "FR" }, nullptr, u"en_GB", u"EN" },
        { "system French", { "EN", "FR" }, nullptr, u"fr", u"FR" },
        { "system language without a table entry", { "EN", "FR" }, nullptr, u"pt", u"EN" },
        { "no preferred language", { "EN", "FR" }, nullptr, u"", u"EN" },
        { "system language without a folder", { "EN", "FR" }, nullptr, u"it", u"EN" },
        // No English folder: the first folder stands in.
        { "no English folder", { "DE", "FR" }, nullptr, u"it", u"DE" },
        // A choice matches a folder ignoring case, and the folder's own spelling names the language, so
        // that its folder and string file are found where names are compared exactly.
        { "no English folder, lower case", { "de", "fr" }, nullptr, u"ja", u"de" },
        { "stored choice", { "EN", "FR" }, u"fr", u"en", u"FR" },
        { "stored choice, lower-case folder", { "en", "fr" }, u"FR", u"en", u"fr" },
        { "stored choice with a line break", { "EN", "FR" }, u"FR\r\n", u"en", u"FR" },
        { "stored choice of no folder", { "EN", "FR" }, u"RU", u"fr", u"EN" },
        { "stored question mark", { "EN", "FR" }, u"?", u"fr", u"FR" },
        { "empty stored choice", { "EN", "FR" }, u"", u"fr", u"FR" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bundle bundle;
        bundle.WriteStandard();
        bundle.Remove("Languages/EN");
        bundle.Remove("Languages/FR");
        for (const std::string& folder : c.folders)
            bundle.WriteLanguage(folder, u"Name", u"Hi " + std::u16string(folder.begin(), folder.end()));
        if (c.stored)
            bundle.StoreChoice(c.stored);
        TestApp app(bundle);
        app.preferred = c.preferred;
        ASSERT_EQ(app.InitResources(), kResultOK);
        EXPECT_EQ(Text(app.GetLanguageCode()), c.expected);
        EXPECT_EQ(Text(app.GetStringFileName()), u"Languages:" + std::u16string(c.expected) + u":Strings.vsf");
        EXPECT_EQ(app.GetLanguageFolders().GetCount(), static_cast<int32_t>(c.folders.size()));
        // The chosen language's strings were loaded from "Resources:Languages:<code>:Strings.vsf".
        EXPECT_EQ(app.String(kHello).substr(0, 3), u"Hi ");
        vCFolderRef folder;
        EXPECT_EQ(app.GetLanguageFolder(&folder), kResultOK);
    }
}

// Start-up reads only regular files from the user's folders: a pipe where the stored choice belongs is
// passed over at once (as a missing choice), not waited on.
TEST(LanguageChoice, AStoredChoiceThatIsAPipeIsPassedOver)
{
    Bundle bundle;
    bundle.WriteStandard();
    bundle.StoreChoiceAsPipe();
    TestApp app(bundle);
    app.preferred = u"fr";
    ASSERT_EQ(app.InitResources(), kResultOK);
    EXPECT_EQ(Text(app.GetLanguageCode()), u"FR");
}

// A choice file that exists but cannot be read, or names no language the bundle has, is passed over:
// the painter is told once, by the file's name and in the chosen language, and start-up goes on with
// the program's own choice. A missing or whole file tells nothing.
TEST(LanguageChoice, ADamagedChoiceFileIsToldOnceByName)
{
    struct Case {
        const char* what;
        void (*store)(Bundle&);
        const char16_t* expected;
        bool told;
    };
    const Case cases[] = {
        { "absent", [](Bundle&) {}, u"FR", false },
        { "whole", [](Bundle& b) { b.StoreChoice(u"EN"); }, u"EN", false },
        { "unchosen", [](Bundle& b) { b.StoreChoice(u"?"); }, u"FR", false },
        { "no such language", [](Bundle& b) { b.StoreChoice(u"RU"); }, u"EN", true },
        { "garbage",
            [](Bundle& b) {
                std::filesystem::create_directories(std::filesystem::path(b.ChoicePath()).parent_path());
                ASSERT_TRUE(WriteWholeFile(b.ChoicePath(), std::string("\x00\xD8\x41\x00\xFF\xFF", 6)));
            },
            u"EN", true },
        { "a folder in its place", [](Bundle& b) { std::filesystem::create_directories(b.ChoicePath()); }, u"FR",
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bundle bundle;
        bundle.WriteStandard();
        bundle.Write("Languages/EN/Strings.vsf",
            StringFile({ { kHello, u"Hello", u"Hello" },
                { 3000000434u, u"Unread", u"Choice file | unread; own language used." } }));
        c.store(bundle);
        ToldFailures sink;
        TestApp app(bundle);
        app.preferred = u"fr";
        ASSERT_EQ(app.InitResources(), kResultOK);
        EXPECT_EQ(Text(app.GetLanguageCode()), c.expected);
        if (!c.told) {
            EXPECT_TRUE(sink.told.empty()) << sink.told.front();
            continue;
        }
        ASSERT_EQ(sink.told.size(), 1u);
        // The English strings are loaded when English is used; the French have no such text.
        const std::string name = std::filesystem::path(bundle.ChoicePath()).string();
        EXPECT_NE(sink.told[0].find(name), std::string::npos) << sink.told[0];
        EXPECT_EQ(sink.told[0].find("could not be read") != std::string::npos, Text(app.GetLanguageCode()) == u"FR")
            << sink.told[0];
    }
}

TEST(LanguageChoice, TheLanguageFolderMustExist)
{
    Bundle bundle;
    bundle.WriteStandard();
    TestApp app(bundle);
    ASSERT_EQ(app.InitResources(), kResultOK);
    vCFolderRef folder;
    ASSERT_EQ(app.GetLanguageFolder(&folder), kResultOK);
    vCString path;
    folder.GetPath(path);
    EXPECT_NE(Text(path).find(u"/AppResources/Resources/Languages/EN"), std::u16string::npos);
    bundle.Remove("Languages/EN");
    EXPECT_EQ(app.GetLanguageFolder(&folder), kResultCreateFailure);
}

TEST(LanguageMenu, ListsTheLanguagesThatNameThemselves)
{
    Bundle bundle;
    bundle.WriteStandard();
    bundle.WriteLanguage("DE", u"", u"Hallo"); // no display name: left out of the menu
    struct Case {
        bool interfaceTexts;
        std::vector<std::u16string> texts;
        std::vector<int32_t> ids;
    };
    // Folders list in name order: DE, EN, FR.
    const Case cases[] = {
        // Without the interface manager's texts there is no automatic entry and so no separator.
        { false, { u"English", u"Fran\u00e7ais" }, { 1, 2 } },
        { true, { u"Auto-Detect", u"-", u"English", u"Fran\u00e7ais" },
            { static_cast<int32_t>(0xB2DFA120), static_cast<int32_t>(0xB2DFA1CE), 1, 2 } },
    };
    for (const Case& c : cases) {
        TestApp app(bundle);
        app.interfaceTexts = c.interfaceTexts;
        ASSERT_EQ(app.InitResources(), kResultOK);
        CTextList list;
        EXPECT_EQ(kResultOK, list.AddEntry(vCString(u"stale"), 99));
        ASSERT_EQ(app.BuildLanguageList(&list), kResultOK);
        std::vector<std::u16string> texts;
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            texts.push_back(Text(list.GetTextAt(i)));
            ids.push_back(list.GetIDAt(i));
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(app.BuildLanguageList(nullptr), kResultBadArgument);
    }
}
