// The add-preset dialog's pane (128200) through its widget tree over the real interface manager, preset
// manager and backbone, on the engine's clock moved by hand: the menu command that shows it, the name
// button's prompt and its answer, the picture button's menu and pictures, OK saving a preset under a
// unique name that the preset manager lists (also after a restart) and Cancel saving nothing.

#include <tests/ui/managers/SavedPresetNames.h>
#include <tests/ui/panels/PaneFixture.h>

#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3DialogSetup.h>
#include <ui/managers/CPX3MenuManager.h>
#include <ui/managers/CPX3PresetManager.h>
#include <ui/managers/CPX3ToolPreset.h>
#include <ui/panels/CPX3AddPresetPane.h>
#include <ui/panels/CPX3PushButton.h>
#include <widgets/CImWidget.h>
#include <widgets/CTxWidget.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace panetest;

namespace {

// The view layer's string prompt as far as the interface manager sees it: it keeps each prompt's setup
// and answers as the real one does, with MsgPromptAnswered carrying a copy of the setup.
class PromptRecorder : public CPX3PromptHost {
public:
    int32_t ShowTextInput(const CPX3TextInputRequest&) override { return kResultNotFound; }
    int32_t ShowYesNo(const CPX3YesNoDialogSetup&) override { return kResultNotFound; }
    int32_t ShowStringPrompt(const CPX3StringPromptSetup& setup) override
    {
        auto copy = std::make_unique<CPX3StringPromptSetup>(
            setup.m_nA, setup.m_sText1, setup.m_nC, setup.m_sText2, setup.m_nD, setup.m_nE);
        EXPECT_EQ(copy->m_customData.CopyFrom(setup.m_customData), kResultOK);
        asked.push_back(std::move(copy));
        return kResultOK;
    }
    // The painter typed text into the last prompt (or into a prompt of another asker, without its marks).
    void Answer(CPX3UIManager& manager, const char16_t* text, bool ownSetup = true)
    {
        const vCString entered(text);
        CPX3StringPromptSetup other;
        const CPX3StringPromptSetup* setup = ownSetup ? asked.back().get() : &other;
        (void)manager.OnMessage(ResourceIds::kMsgPromptAnswered, reinterpret_cast<PXMsgWord>(setup),
            reinterpret_cast<PXMsgWord>(&entered), 0, 1);
    }
    std::vector<std::unique_ptr<CPX3StringPromptSetup>> asked;
};

// The view layer's popup: it counts what it was asked to show; the menu manager keeps the rows.
class MenuRecorder : public CPX3MenuPresenter {
public:
    int32_t ShowMenu(const CPX3MenuItem&, const vCString&, const vCPoint&) override
    {
        ++shown;
        return kResultOK;
    }
    int32_t shown { 0 };
};

// The pixels of an image, row by row.
std::vector<uint32_t> Pixels(CImage* image)
{
    std::vector<uint32_t> out;
    CImNav nav(image);
    if (!nav.IsLocked())
        return out;
    for (int32_t y = 0; y < nav.Height(); ++y)
        out.insert(out.end(), nav.PixelRow(y), nav.PixelRow(y) + nav.Width());
    return out;
}

// A text the string tables hold: not empty, and not their missing-text answer ("%%...").
bool IsFound(const vCString& text)
{
    return text.Length() > 0 && text[0] != u'%';
}

class AddPresetPaneTest : public PaneFixture {
protected:
    explicit AddPresetPaneTest(float scale = 1)
        : PaneFixture(scale)
    {
    }
    void SetUp() override
    {
        PaneFixture::SetUp();
        SetBackboneTarget(backbone);
        Wire();
        SelectTool(ResourceIds::kToolOilBrush);
    }
    void TearDown() override
    {
        if (manager)
            manager->SetPromptHost(nullptr);
        SetBackboneTarget(nullptr);
        PaneFixture::TearDown();
    }
    // The prompt and popup hosts the program hands a started manager.
    void Wire()
    {
        manager->Panes().SetPaneFactory(&m_factory);
        manager->SetPromptHost(&prompts);
        manager->GetMenuManager()->SetPresenter(&menus);
    }
    void SelectTool(uint32_t tool) { (void)backbone->NotifyBackbone(ResourceIds::kMsgSelectTool, 0, tool, 0); }
    // "Create New Preset" as the menu runs it; the dialog it shows, or null.
    CPX3AddPresetPane* Open()
    {
        EXPECT_EQ(manager->ExecuteCommand(ResourceIds::kCmdCreateNewPreset, 0, 0, nullptr, 0), kResultOK);
        auto* pane = Listed<CPX3AddPresetPane>(CPX3AddPresetPane::kPaneId);
        return pane && pane->IsShown() ? pane : nullptr;
    }
    // A finger pressed and lifted in the middle of the button of that widget id.
    static void Press(CPX3AddPresetPane* pane, int32_t widgetId)
    {
        CWidget* widget = pane->GetLayout()->FindByID(static_cast<uint32_t>(widgetId));
        ASSERT_NE(widget, nullptr);
        const vCPoint middle { widget->GetWidth() / 2, widget->GetHeight() / 2 };
        intptr_t handled = 0;
        (void)widget->CallPointerHook(&handled, middle, 0); // the push button's hooks answer 0
        (void)widget->CallPointerHook(&handled, middle, 2);
    }
    // Lets a hidden pane fade out: the manager keeps it for the next showing, its window at alpha 0 and
    // no longer modal.
    void FadeOut(CPX3AddPresetPane* pane)
    {
        EXPECT_EQ(pane->IsShown(), 0);
        Advance(260);
        EXPECT_EQ(Listed(CPX3AddPresetPane::kPaneId), pane);
        EXPECT_EQ(manager->Panes().GetRetiredPaneCount(), 0);
        EXPECT_EQ(Alpha(pane), 0.0f);
        EXPECT_NE(CBackdrop::GetTopModalBackdrop(), pane->GetOwnWindow()->GetRoot());
    }
    static std::string Label(CPX3AddPresetPane* pane, int32_t widgetId)
    {
        vCString text;
        pane->FindButton(widgetId)->GetLabelText(text);
        return text.ToUTF8();
    }
    // The oil brush's presets in its first category that the built-in ones do not account for.
    std::vector<std::string> Saved()
    {
        return SavedPresetNames(manager->GetPresets()->GetPresetCollection(ResourceIds::kCmdOilBrush, 1));
    }
    // Every preset file under the home folder.
    int32_t PresetFiles() const
    {
        int32_t n = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Home()))
            n += entry.path().extension() == ".pxp" ? 1 : 0;
        return n;
    }

    PromptRecorder prompts;
    MenuRecorder menus;
};

TEST_F(AddPresetPaneTest, TheMenuCommandShowsTheDialogCentredAndModal)
{
    CPX3AddPresetPane* pane = Open();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->IsFocusPane(), 1);
    EXPECT_EQ(CBackdrop::GetTopModalBackdrop(), pane->GetOwnWindow()->GetRoot());
    // No close button: the dialog closes through OK or Cancel only. The title is text 128200.
    EXPECT_EQ(pane->GetSkin()->FindByID(CPX3PaneBase::kCloseButtonId), nullptr);
    auto* title = dynamic_cast<CTxWidget*>(pane->GetSkin()->FindByID(CPX3PaneBase::kTitleTextId));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetTextString().ToUTF8(), app.Text(ResourceIds::kTextAddPresetTitle));
    EXPECT_TRUE(IsFound(title->GetTextString()));
    // Centred in the main view.
    const vCRect view = CPX3PaneBase::MainViewPixels();
    const vCPoint at = pane->GetOwnWindow()->GetPosition();
    EXPECT_EQ(at.x, view.left + (view.Width() - pane->GetPaneWidget()->GetWidth()) / 2);
    EXPECT_EQ(at.y, view.top + (view.Height() - pane->GetPaneWidget()->GetHeight()) / 2);
    // Four push buttons, OK and Cancel bound with their own control ids.
    ASSERT_EQ(pane->GetControlCount(), 4);
    for (int32_t id : { CPX3AddPresetDialog::kOK, CPX3AddPresetDialog::kCancel, CPX3AddPresetDialog::kPictureButton,
             CPX3AddPresetDialog::kNameButton })
        EXPECT_NE(pane->FindButton(id), nullptr) << id;
    EXPECT_EQ(pane->FindButton(CPX3AddPresetDialog::kOK)->GetControlId(), CPX3AddPresetPane::kOKControl);
    EXPECT_EQ(pane->FindButton(CPX3AddPresetDialog::kCancel)->GetControlId(), CPX3AddPresetPane::kCancelControl);
    EXPECT_EQ(Label(pane, CPX3AddPresetDialog::kPictureButton), app.Text(ResourceIds::kTextPresetPictureLabel));
    Press(pane, CPX3AddPresetDialog::kCancel);
    FadeOut(pane);
}

TEST_F(AddPresetPaneTest, EachShowingNamesThePresetAfterTheCurrentToolAndShowsItsIcon)
{
    // The name is the tool's; the picture its icon resampled to the picture's size, or one colour for
    // a tool without an icon. The manager keeps the one pane, which reads the tool again each time.
    CPX3AddPresetPane* kept = nullptr;
    struct Case {
        uint32_t tool;
        const char* name;
        bool hasIcon;
    };
    for (const Case& c : { Case { ResourceIds::kToolOilBrush, "Oil Brush", true },
             Case { ResourceIds::kToolAirbrush, "Airbrush", false },
             Case { ResourceIds::kToolPencil, "Pencil", true } }) {
        SCOPED_TRACE(c.name);
        SelectTool(c.tool);
        CPX3AddPresetPane* pane = Open();
        ASSERT_NE(pane, nullptr);
        if (!kept)
            kept = pane;
        EXPECT_EQ(pane, kept);
        EXPECT_EQ(Label(pane, CPX3AddPresetDialog::kNameButton), c.name);
        CImWidget* picture = pane->GetPictureImage();
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(picture->GetImage(), nullptr);
        EXPECT_EQ(picture->GetImage()->Width(), picture->GetWidth());
        EXPECT_EQ(picture->GetImage()->Height(), picture->GetHeight());
        const std::vector<uint32_t> pixels = Pixels(picture->GetImage());
        ASSERT_FALSE(pixels.empty());
        const bool flat = std::count(pixels.begin(), pixels.end(), pixels.front()) == static_cast<long>(pixels.size());
        EXPECT_EQ(flat, !c.hasIcon);
        Press(pane, CPX3AddPresetDialog::kCancel);
        FadeOut(pane);
    }
}

TEST_F(AddPresetPaneTest, TheNameButtonAsksForANameAndOnlyItsOwnAnswerRenames)
{
    CPX3AddPresetPane* pane = Open();
    ASSERT_NE(pane, nullptr);
    Press(pane, CPX3AddPresetDialog::kNameButton);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0]->m_sText1.ToUTF8(), app.Text(ResourceIds::kTextPresetNamePrompt));
    EXPECT_EQ(prompts.asked[0]->m_sText2.ToUTF8(), "Oil Brush");
    struct Case {
        const char16_t* typed;
        bool ownPrompt;
        const char* name;
    };
    for (const Case& c : { Case { u"Wet Blend", true, "Wet Blend" }, Case { u"Someone else's", false, "Wet Blend" },
             Case { u"", true, "Wet Blend" }, Case { u"Dry Scumble", true, "Dry Scumble" } }) {
        SCOPED_TRACE(vCString(c.typed).ToUTF8());
        prompts.Answer(*manager, c.typed, c.ownPrompt);
        EXPECT_EQ(Label(pane, CPX3AddPresetDialog::kNameButton), c.name);
    }
    // OK saves under the typed name.
    Press(pane, CPX3AddPresetDialog::kOK);
    EXPECT_EQ(Saved(), std::vector<std::string> { "Dry Scumble.pxp" });
}

TEST_F(AddPresetPaneTest, OKSavesUniqueNamesListedAtOnceAndAfterARestartAndCancelSavesNothing)
{
    const int32_t files = PresetFiles();
    for (const char* expected : { "Oil Brush.pxp", "Oil Brush 2.pxp" }) {
        CPX3AddPresetPane* pane = Open();
        ASSERT_NE(pane, nullptr);
        Press(pane, CPX3AddPresetDialog::kOK);
        // Saved as it hides, listed at once; then the pane fades out.
        ASSERT_FALSE(Saved().empty());
        EXPECT_EQ(Saved().back(), expected);
        FadeOut(pane);
    }
    EXPECT_EQ(PresetFiles(), files + 2);
    // Cancel writes no file.
    CPX3AddPresetPane* pane = Open();
    ASSERT_NE(pane, nullptr);
    Press(pane, CPX3AddPresetDialog::kCancel);
    FadeOut(pane);
    EXPECT_EQ(PresetFiles(), files + 2);

    // A restarted interface manager lists both and names the next one "Oil Brush 3".
    Start();
    Wire();
    const std::vector<std::string> both { "Oil Brush.pxp", "Oil Brush 2.pxp" };
    EXPECT_EQ(Saved(), both);
    pane = Open();
    ASSERT_NE(pane, nullptr);
    Press(pane, CPX3AddPresetDialog::kOK);
    EXPECT_EQ(Saved().back(), "Oil Brush 3.pxp");
}

TEST_F(AddPresetPaneTest, ThePictureButtonsMenuAndADeliveredPictureChooseThePresetsIcon)
{
    CPX3AddPresetPane* pane = Open();
    ASSERT_NE(pane, nullptr);
    CImWidget* shown = pane->GetPictureImage();
    const std::vector<uint32_t> toolIcon = Pixels(shown->GetImage());
    Press(pane, CPX3AddPresetDialog::kPictureButton);
    ASSERT_EQ(menus.shown, 1);
    // The menu of list 128216 with its three entries, the dialog handling the choice.
    CPX3MenuManager* menuManager = manager->GetMenuManager();
    const CPX3MenuItem& root = menuManager->GetShownRoot();
    EXPECT_EQ(root.m_nMenuID, CPX3AddPresetDialog::kPictureMenu);
    EXPECT_EQ(root.m_pHandler, static_cast<vCCmdTarget*>(pane));
    std::vector<uint32_t> items;
    for (const CPX3MenuItem& row : root.m_subMenu) {
        items.push_back(row.m_nCommandID);
        EXPECT_TRUE(IsFound(row.m_sText)) << row.m_sText.ToUTF8();
    }
    EXPECT_EQ(items,
        (std::vector<uint32_t> { CPX3AddPresetDialog::kItemToolIcon, CPX3AddPresetDialog::kItemPictureFile,
            CPX3AddPresetDialog::kItemCustomIcon }));

    // A picture handed to the dialog (as the custom picture's screen hands it) is shown resampled.
    CImage red(8, 8);
    ASSERT_TRUE(red.IsValid());
    {
        CImNav nav(&red);
        ASSERT_TRUE(nav.IsLocked());
        for (int32_t y = 0; y < 8; ++y)
            std::fill(nav.PixelRow(y), nav.PixelRow(y) + 8, 0xFFFF0000u);
    }
    (void)manager->OnMessage(ResourceIds::kMsgPresetPicture, 0, reinterpret_cast<PXMsgWord>(&red), 0, 1);
    EXPECT_EQ(pane->GetDialog().HasCustomIcon(), 1);
    const std::vector<uint32_t> redShown = Pixels(shown->GetImage());
    ASSERT_EQ(redShown.size(), toolIcon.size());
    EXPECT_EQ(std::count(redShown.begin(), redShown.end(), 0xFFFF0000u), static_cast<long>(redShown.size()));
    // The menu's first entry brings the tool's icon back; the choice is the dialog's (2).
    EXPECT_EQ(menuManager->OnMenuItemSelected(
                  CPX3AddPresetDialog::kPictureMenu, CPX3AddPresetDialog::kItemToolIcon, root.m_pHandler),
        kResultNotFound);
    EXPECT_EQ(pane->GetDialog().HasCustomIcon(), 0);
    EXPECT_EQ(Pixels(shown->GetImage()), toolIcon);

    // Saved with a picture, the preset carries an icon.
    (void)manager->OnMessage(ResourceIds::kMsgPresetPicture, 0, reinterpret_cast<PXMsgWord>(&red), 0, 1);
    Press(pane, CPX3AddPresetDialog::kOK);
    ASSERT_EQ(Saved(), std::vector<std::string> { "Oil Brush.pxp" });
    CPX3ResourceCategory* first
        = manager->GetPresets()->GetPresetCollection(ResourceIds::kCmdOilBrush, 0)->GetCategory(0);
    std::vector<uint8_t> icon;
    EXPECT_EQ(kResultOK, CPX3ToolPreset::LoadIconFromFile(icon, first->FindItemByName(vCString(u"Oil Brush"))));
    EXPECT_FALSE(icon.empty());
}

// The layout is drawn at scale 1; on a screen of scale 2 the pane, its buttons and what lies inside
// them (the picture, the labels) take twice the size.
class AddPresetPaneTestAt2x : public AddPresetPaneTest {
protected:
    AddPresetPaneTestAt2x()
        : AddPresetPaneTest(2)
    {
    }
};

TEST_F(AddPresetPaneTestAt2x, TheLayoutAndThePictureTakeTwiceTheSize)
{
    CPX3AddPresetPane* pane = Open();
    ASSERT_NE(pane, nullptr);
    struct Case {
        uint32_t id;
        int32_t w, h; // points
    };
    for (const Case& c :
        { Case { CPX3AddPresetPane::kPaneId, 340, 216 }, Case { CPX3AddPresetPane::kPictureImageId, 64, 64 },
            Case { static_cast<uint32_t>(CPX3AddPresetDialog::kOK), 140, 40 } }) {
        SCOPED_TRACE(c.id);
        CWidget* widget
            = c.id == CPX3AddPresetPane::kPaneId ? pane->GetPaneWidget() : pane->GetLayout()->FindByID(c.id);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->GetWidth(), 2 * c.w);
        EXPECT_EQ(widget->GetHeight(), 2 * c.h);
    }
    EXPECT_EQ(pane->GetPictureImage()->GetImage()->Width(), 128);
    // The OK button's label stays inside its button.
    CWidget* ok = pane->GetLayout()->FindByID(static_cast<uint32_t>(CPX3AddPresetDialog::kOK));
    CWidget* label = ok->FindByID(CPX3PushButton::kLabelId);
    ASSERT_NE(label, nullptr);
    EXPECT_LE(label->GetFrame().right, ok->GetWidth());
    EXPECT_GT(label->GetWidth(), 128);
}

} // namespace
