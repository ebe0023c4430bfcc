// The add-preset dialog driven as its pane drives it: shown for the current tool, named, given a picture
// or not, confirmed or cancelled; the saved presets are read back from the tool's first category.

#include <tests/ui/managers/ManagerHomeFixture.h>
#include <tests/ui/managers/SavedPresetNames.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3AddPresetDialog.h>
#include <ui/managers/CPX3PresetManager.h>
#include <ui/managers/CPX3ToolPreset.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace uitest;

namespace {

// The pane's side: the labels and picture it shows, and hiding, which calls the dialog back as the pane
// does.
class DriverView : public CAddPresetDialogView {
public:
    void SetNameLabel(const vCString& label) override { name = label; }
    vCString GetNameLabel() const override { return name; }
    void ShowPicture(const CImage* picture, int32_t) override { shownPicture = picture; }
    void Hide(int32_t reason) override
    {
        hidden.push_back(reason);
        (void)dialog->OnHiding(reason); // always 0
    }
    void AskText(uint32_t title, const vCString& initial) override
    {
        askedTitle = title;
        askedInitial = initial;
    }
    void ShowPictureMenu() override { ++menus; }

    CPX3AddPresetDialog* dialog { nullptr };
    vCString name;
    const CImage* shownPicture { nullptr };
    std::vector<int32_t> hidden;
    uint32_t askedTitle { 0 };
    vCString askedInitial;
    int32_t menus { 0 };
};

class AddPresetDialogTest : public ManagerHomeFixture {
protected:
    void SetUp() override
    {
        ManagerHomeFixture::SetUp();
        SetBackboneTarget(backbone);
        Start();
        (void)backbone->NotifyBackbone(ResourceIds::kMsgSelectTool, 0, 4900, 0); // the oil brush
        dialog = std::make_unique<CPX3AddPresetDialog>(manager.get(), &view);
        view.dialog = dialog.get();
    }
    void TearDown() override
    {
        dialog.reset();
        SetBackboneTarget(nullptr);
        ManagerHomeFixture::TearDown();
    }
    // The oil brush presets the dialog saved: the listing without the built-in ones.
    std::vector<std::string> Saved()
    {
        return SavedPresetNames(manager->GetPresets()->GetPresetCollection(0xB2DFA06E, 0));
    }
    DriverView view;
    std::unique_ptr<CPX3AddPresetDialog> dialog;
};

TEST_F(AddPresetDialogTest, DefaultNamesAreTheToolsNameMadeUnique)
{
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(kResultOK, dialog->OnShow());
        EXPECT_EQ(view.name.ToUTF8(), "Oil Brush");
        EXPECT_EQ(dialog->OnControlReleased(CPX3AddPresetDialog::kOK), kResultOK);
    }
    EXPECT_EQ(view.hidden, (std::vector<int32_t>(3, CPX3AddPresetDialog::kOK)));
    EXPECT_EQ(Saved(), (std::vector<std::string> { "Oil Brush.pxp", "Oil Brush 2.pxp", "Oil Brush 3.pxp" }));

    // Cancel saves nothing.
    ASSERT_EQ(kResultOK, dialog->OnShow());
    (void)dialog->OnControlReleased(CPX3AddPresetDialog::kCancel);
    EXPECT_EQ(view.hidden.back(), CPX3AddPresetDialog::kCancel);
    EXPECT_EQ(Saved().size(), 3u);
}

TEST_F(AddPresetDialogTest, TypedNamesAreCleanedAndPicturesStored)
{
    ASSERT_EQ(kResultOK, dialog->OnShow());
    (void)dialog->OnControlReleased(CPX3AddPresetDialog::kNameButton);
    EXPECT_EQ(view.askedTitle, CPX3AddPresetDialog::kTextNamePrompt);
    EXPECT_EQ(view.askedInitial.ToUTF8(), "Oil Brush");
    dialog->OnTextAnswer(vCString(u""));
    EXPECT_EQ(view.name.ToUTF8(), "Oil Brush");
    dialog->OnTextAnswer(vCString(u"  Wet/Blend: *soft*  "));
    CImage picture(6, 6);
    ASSERT_EQ(kResultOK, dialog->OnPicture(&picture));
    EXPECT_EQ(dialog->HasCustomIcon(), 1);
    (void)dialog->OnControlReleased(CPX3AddPresetDialog::kOK);
    ASSERT_EQ(Saved(), (std::vector<std::string> { "WetBlend soft.pxp" }));

    // The picture went in as the icon; the next preset, without one, has none.
    CPX3ResourceCollection* oil = manager->GetPresets()->GetPresetCollection(0xB2DFA06E, 0);
    std::vector<uint8_t> icon;
    EXPECT_EQ(kResultOK, CPX3ToolPreset::LoadIconFromFile(icon, oil->GetCategory(0)->GetItem(0)));
    EXPECT_FALSE(icon.empty());
    ASSERT_EQ(kResultOK, dialog->OnShow());
    EXPECT_EQ(dialog->HasCustomIcon(), 0);
    dialog->OnTextAnswer(vCString(u"Plain"));
    (void)dialog->OnControlReleased(CPX3AddPresetDialog::kOK);
    vCFRef* plain = oil->GetCategory(0)->FindItemByName(vCString(u"Plain"));
    ASSERT_NE(plain, nullptr);
    icon.clear();
    EXPECT_EQ(kResultOK, CPX3ToolPreset::LoadIconFromFile(icon, plain));
    EXPECT_TRUE(icon.empty());

    // A name that is nothing once cleaned saves nothing.
    ASSERT_EQ(kResultOK, dialog->OnShow());
    dialog->OnTextAnswer(vCString(u" /:*? "));
    (void)dialog->OnControlReleased(CPX3AddPresetDialog::kOK);
    EXPECT_EQ(Saved().size(), 2u);
}

TEST_F(AddPresetDialogTest, PictureMenuChoices)
{
    ASSERT_EQ(kResultOK, dialog->OnShow());
    (void)dialog->OnControlReleased(CPX3AddPresetDialog::kPictureButton);
    EXPECT_EQ(view.menus, 1);
    CImage picture(2, 2);
    ASSERT_EQ(kResultOK, dialog->OnPicture(&picture));
    // The tool's own icon again.
    EXPECT_EQ(
        dialog->OnMenuChoice(CPX3AddPresetDialog::kPictureMenu, CPX3AddPresetDialog::kItemToolIcon), kResultNotFound);
    EXPECT_EQ(dialog->HasCustomIcon(), 0);
    // Without a chooser a picture file cannot be had: the picture stays as it was.
    ASSERT_EQ(kResultOK, dialog->OnPicture(&picture));
    EXPECT_EQ(dialog->OnMenuChoice(CPX3AddPresetDialog::kPictureMenu, CPX3AddPresetDialog::kItemPictureFile),
        kResultNotFound);
    EXPECT_EQ(dialog->HasCustomIcon(), 1);
    // Another menu is not the dialog's.
    EXPECT_EQ(dialog->OnMenuChoice(1105, 102), kResultOK);
}

} // namespace
