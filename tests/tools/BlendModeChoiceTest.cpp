// The blend-mode choice against the compiled bundle: every entry of the list names a layer blend mode,
// the entry and the mode find each other both ways, and without the list nothing changes.
#include <tools/BlendModeChoice.h>

#include <app/CHCRApp.h>
#include <canvas/LayerBlendPair.h>
#include <foundation/ResultCode.h>
#include <host/HostFolders.h>
#include <resources/ResourceIds.h>
#include <tests/support/BundleApp.h>
#include <tests/support/TempDir.h>
#include <tools/CToolProperty.h>
#include <widgets/CTextList.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

using testsupport::BundleApp;

class BlendModeChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* bundle = std::getenv("PINXORA_BUNDLE");
        ASSERT_TRUE(bundle && *bundle) << "PINXORA_BUNDLE is not set";
        host::SetHomeOverride(m_home.Path());
        m_app = std::make_unique<BundleApp>(bundle);
        ASSERT_EQ(m_app->InitResources(), kResultOK);
    }
    void TearDown() override { m_app.reset(); }

    TempDir m_home;
    std::unique_ptr<BundleApp> m_app;
};

} // namespace

TEST_F(BlendModeChoiceTest, EveryEntryNamesOneModeAndTheModeFindsItsEntry)
{
    CTextList* list = CTextList::FindOrLoadFromRes(ResourceIds::kListBlendModes, nullptr, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), static_cast<int32_t>(kBlendModeChoiceCount));
    std::set<int32_t> modes;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        // -1 as the current mode: an entry that matched no name would answer it.
        const int32_t mode = BlendModeFromChoice(i, -1);
        ASSERT_GE(mode, 0) << "entry " << i << " names no mode";
        EXPECT_EQ(ChoiceOfBlendMode(mode), i);
        modes.insert(mode);
    }
    EXPECT_EQ(modes.size(), kBlendModeChoiceCount) << "two entries name the same mode";
    // The list leaves dissolve, the classic copies and the pass through out: they read as entry 0.
    for (int32_t mode : { 9, 23, 24, 25, 26 })
        EXPECT_EQ(ChoiceOfBlendMode(mode), 0) << mode;
    // Normal is the first entry and burn and cover (the gloop's mode) the last.
    EXPECT_EQ(BlendModeFromChoice(0, -1), kLayerBlendNormal);
    EXPECT_EQ(BlendModeFromChoice(22, -1), 27);
}

TEST_F(BlendModeChoiceTest, AnIndexOutsideTheListKeepsTheMode)
{
    for (int32_t index : { -1, 23, 1000 })
        EXPECT_EQ(BlendModeFromChoice(index, 7), 7) << index;
    CToolProperty record(ResourceIds::kPropBlendMode, CToolProperty::kChoice);
    SetBlendModeChoiceWords(&record);
    EXPECT_EQ(record.m_aValues[0], 23u);
    EXPECT_EQ(record.m_aValues[1], 50144u);
    EXPECT_EQ(record.m_aValues[2], 50145u);
}

TEST(BlendModeChoiceWithoutApplication, NothingChanges)
{
    EXPECT_EQ(BlendModeFromChoice(3, 11), 11);
    EXPECT_EQ(ChoiceOfBlendMode(11), 0);
}
