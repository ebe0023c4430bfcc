#include <app/CHCRApp.h>
#include <foundation/ResultCode.h>

#include <foundation/ResultCode.h>
#include <foundation/vCStringTable.h>
#include <host/HostFolders.h>
#include <tests/support/TempDir.h>
#include <widgets/CTextList.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The painting application as the program builds it, except that the bundle folder is the one the
// build compiled for the tests: PINXORA_BUNDLE names the folder that holds the compiled "AppResources".
class BundleApp : public CHCRApp {
public:
    explicit BundleApp(const std::string& bundle)
    {
        vCString path;
        EXPECT_EQ(kResultOK, path.SetFromUTF8(bundle));
        EXPECT_EQ(kResultOK, MakeBaseFolder(path, m_baseFolder));
    }
    std::u16string String(uint32_t id)
    {
        vCString out;
        vCStringTable::GetString(out, m_stringTable, id, 0);
        return std::u16string(out.View());
    }
};

std::string CompiledBundleFolder()
{
    const char* variable = std::getenv("PINXORA_BUNDLE");
    if (!variable || !*variable)
        return {};
    return variable;
}

} // namespace

TEST(RealBundle, TheApplicationLoadsTheCompiledStartUpFiles)
{
    const std::string bundle = CompiledBundleFolder();
    ASSERT_FALSE(bundle.empty()) << "PINXORA_BUNDLE is not set";
    ASSERT_TRUE(std::filesystem::exists(bundle + "/AppResources/Resources/system_iPad.vrf")) << bundle;
    // The stored language choice is looked for in the caches folder: keep it inside the test.
    TempDir home;
    host::SetHomeOverride(home.Path());
    {
        BundleApp app(bundle);
        ASSERT_EQ(app.InitResources(), kResultOK);
        EXPECT_EQ(app.GetLanguageCode(), vCString(u"EN"));
        EXPECT_EQ(app.GetStringFileName(), vCString(u"Languages:EN:Strings.vsf"));
        EXPECT_EQ(app.GetResourceFile()->GetVersion(), 3u);
        // The English texts (the product name is text 285), the version text (text 100), and a failure
        // message of every command result (text 59 + r) are in the table.
        EXPECT_EQ(app.String(3000000285u), u"Pinxora 2");
        EXPECT_FALSE(CHCRApp::IsMissingText(vCString(app.String(3000000100u).c_str())));
        EXPECT_FALSE(CHCRApp::IsMissingText(vCString(app.String(3000000059u + 16).c_str())));
        // The drawing tools' settings are named by their property ids.
        EXPECT_EQ(app.String(3000000055u), u"Softness");
        EXPECT_EQ(app.String(3000000057u), u"Tilt");
        EXPECT_EQ(app.String(3000000095u), u"Clean Line");
        // Those that share an id with a command result leave the result's text alone.
        EXPECT_EQ(app.String(3000000059u + 16), u"The file is damaged or incomplete.");

        CTextList languages;
        ASSERT_EQ(app.BuildLanguageList(&languages), kResultOK);
        ASSERT_EQ(languages.GetCount(), 1);
        EXPECT_EQ(languages.GetTextAt(0), vCString(u"English"));
        EXPECT_EQ(languages.GetIDAt(0), 0);
        vCFolderRef folder;
        EXPECT_EQ(app.GetLanguageFolder(&folder), kResultOK);
    }
    host::SetHomeOverride("");
}
