// Leaving the painting screen for the gallery: an unchanged painting flips at once; a changed one is
// saved first in the background (save pane, touches off, the idle loop held, the painting and then the
// restart painting), under the name the screen makes of its description; a failed save is told and
// the screen stays.
#include <tests/screens/ScreenFixture.h>

#include <screens/PXiPhone_GalleryView.h>

#include <document/DocumentNames.h>
#include <foundation/ResultCode.h>
#include <ui/views/CActivityIndicator.h>
#include <ui/views/CButton.h>
#include <ui/views/CLabel.h>

#include <string>

using namespace screentest;

namespace {

class LeaveForGallery : public ScreenFixture {
protected:
    // Runs the save pane's fade, the job and its completion, and the flip.
    void RunSave()
    {
        Advance(0.5); // the pane's fade ends: touches go off and the job starts
        loop.WaitForBackgroundWork();
        loop.RunPending(); // the completion
        Advance(1.0); // the flip
    }
    bool GalleryShown() const { return dynamic_cast<PXiPhone_GalleryView*>(stack->TopViewController()); }
    static std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }
};

} // namespace

TEST_F(LeaveForGallery, AnUnchangedPaintingFlipsAtOnceWithoutASave)
{
    backbone.words[ResourceIds::kMsgGallerySaved] = 1;
    screen->openGalleryView();
    EXPECT_TRUE(screen->savePane->IsHidden());
    Advance(1.0);
    EXPECT_TRUE(GalleryShown());
    EXPECT_TRUE(backbone.saves.empty());
}

TEST_F(LeaveForGallery, WithoutADescriptionNothingHappens)
{
    backbone.hasInfo = false;
    screen->openGalleryView();
    Advance(1.0);
    EXPECT_FALSE(GalleryShown());
    EXPECT_TRUE(screen->savePane->IsHidden());
}

TEST_F(LeaveForGallery, AChangedPaintingIsSavedInTheBackgroundWithTheRestartPaintingThenTheGalleryFlips)
{
    backbone.info.sName = vCString(u"Harbour");
    backbone.HoldSaves(); // the job stays under way until the checks below have looked
    Tap(screen->bGallery);
    EXPECT_FALSE(screen->savePane->IsHidden());
    EXPECT_EQ(screen->savePane->Alpha(), 1.0f);
    EXPECT_TRUE(screen->saveInd->IsAnimating());
    EXPECT_EQ(screen->saveTitle->Text(), vCString(u"Harbour"));
    Advance(0.5);
    EXPECT_TRUE(runtime.IsIgnoringInteraction()); // no stroke, command or screen change meanwhile
    EXPECT_TRUE(lock.IsHeld());
    backbone.ReleaseSaves();
    loop.WaitForBackgroundWork();
    loop.RunPending();
    EXPECT_FALSE(lock.IsHeld());
    Advance(1.0);
    EXPECT_FALSE(runtime.IsIgnoringInteraction()); // neither the save's hold nor the flip's is left
    EXPECT_TRUE(GalleryShown());
    EXPECT_EQ(backbone.info.sName, vCString(u"Harbour"));
    EXPECT_EQ(screen->savePane->Alpha(), 0.0f);
    ASSERT_EQ(backbone.saves.size(), 2u);
    EXPECT_EQ(FileName(backbone.saves[0].path), "Harbour.ptg");
    EXPECT_NE(backbone.saves[1].path, backbone.saves[0].path); // the restart painting
    for (const ScreenBackbone::Save& save : backbone.saves)
        EXPECT_FALSE(save.appRunning) << save.path; // the idle loop was held off engine work
    EXPECT_EQ(screen->currentSaveState(), PXiPhone_CanvasView::kSaveIdle);
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(LeaveForGallery, AFailedSaveIsToldTheScreenStaysAndTheRestartPaintingIsStillWritten)
{
    backbone.info.sName = vCString(u"Harbour");
    backbone.paintingResult = kResultCannotOpen;
    screen->openGalleryView();
    RunSave();
    EXPECT_FALSE(GalleryShown());
    EXPECT_EQ(stack->TopViewController(), screen);
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].code, kResultCannotOpen);
    ASSERT_EQ(backbone.saves.size(), 2u); // the restart painting keeps the work all the same
    EXPECT_FALSE(runtime.IsIgnoringInteraction());
    EXPECT_FALSE(lock.IsHeld());

    // A restart painting that cannot be written is told too; the painting's own save still counts.
    backbone.paintingResult = kResultOK;
    backbone.restartResult = kResultCannotOpen;
    screen->openGalleryView();
    RunSave();
    EXPECT_TRUE(GalleryShown());
    EXPECT_EQ(Alerts().size(), 2u);
}

TEST_F(LeaveForGallery, TheSavedNameIsTrimmedWithoutItsExtensionAndBlankNamesAreGenerated)
{
    const std::string untitled = app.Text(document_names::kTextUntitledPainting);
    struct Case {
        std::u16string name;
        std::string shownOnPane; // empty: a generated name
        std::string file; // empty: a generated name
    };
    const Case cases[] = {
        { u"  Sea Study.PTG \t", "  Sea Study.PTG \t", "Sea Study.ptg" },
        { u"Dune.ptg.ptg", "Dune.ptg.ptg", "Dune.ptg" }, // one ending dropped
        { u".PTG", ".PTG", "" }, { u"   ", "   ", "" }, { u"", "", "" },
        { u"../../outside", "../../outside", "" }, // the sanitiser's: never a path
    };
    // The painting's saves fail here, so the screen stays for the next case (and no flip is drawn).
    backbone.paintingResult = kResultCannotOpen;
    std::string folder;
    for (const Case& c : cases) {
        backbone.saves.clear();
        backbone.words[ResourceIds::kMsgGallerySaved] = 0;
        backbone.info.sName = vCString(c.name.c_str());
        screen->openGalleryView();
        const std::string shown = screen->saveTitle->Text().ToUTF8();
        if (c.name.empty())
            EXPECT_NE(shown, "") << "a generated name is shown on the pane";
        else
            EXPECT_EQ(shown, c.shownOnPane);
        RunSave();
        ASSERT_EQ(backbone.saves.size(), 2u) << shown;
        const std::string saved = backbone.saves[0].path;
        const std::string file = FileName(saved);
        if (!c.file.empty())
            EXPECT_EQ(file, c.file);
        else
            EXPECT_GT(file.size(), 4u) << saved; // a generated name
        // Every name stays one file in the paintings folder.
        if (folder.empty())
            folder = saved.substr(0, saved.rfind('/'));
        EXPECT_EQ(saved.substr(0, saved.rfind('/')), folder) << saved;
    }
    // The untitled text gets a generated name before the pane shows it.
    backbone.info.sName = vCString();
    (void)backbone.info.sName.SetFromUTF8(untitled);
    screen->openGalleryView();
    EXPECT_NE(screen->saveTitle->Text().ToUTF8(), untitled);
    EXPECT_FALSE(screen->saveTitle->Text().IsEmpty());
    RunSave();
    EXPECT_EQ(Alerts().size(), std::size(cases) + 1);
}
