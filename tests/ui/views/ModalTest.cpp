/*
 * Shows alerts, sheets, popovers and yes/no questions over a window and checks how they end and
 * what their handlers are told. A driver presses buttons or dismisses from outside, and the
 * handlers write into the scene's log, which a full-screen button behind the modal shares, so
 * comparing the whole log also proves that no touch got through. The window's records of shown
 * modals are checked separately, as they stay readable after a modal has ended.
 */
#include <tests/ui/views/ViewScene.h>
#include <ui/views/CButton.h>
#include <ui/views/CModalView.h>

namespace {

struct ModalScene : ViewScene {
    ModalScene()
    {
        behind = Add<CButton>(MakeRect(0, 0, 320, 480)); // the whole screen: any touch that leaks hits it
        behind->AddAction(kControlTouchUpInside, [this](CControl&, uint32_t) { log.push_back("behind"); });
    }
    CModalView* Make(ModalKind kind, const std::vector<const char16_t*>& buttons, int32_t tag = 0)
    {
        auto* modal = PXNew<CModalView>(kind);
        modal->SetTitle(u"Title");
        modal->SetTag(tag);
        for (const char16_t* title : buttons)
            modal->AddButton(title);
        // Logs "tag:index", so button 1 of a modal with tag 5 gives "5:1". The handler writes into
        // this scene, which therefore has to outlive the modal.
        modal->SetDismissHandler(
            [this, tag](int32_t index) { log.push_back(std::to_string(tag) + ":" + std::to_string(index)); });
        return modal;
    }
    CButton* behind { nullptr };
    CModalTestDriver driver { window };
};

} // namespace

TEST(Modals, AlertBlocksTouchesUntilAButtonEndsIt)
{
    ModalScene scene;
    CModalView* alert = scene.Make(ModalKind::Alert, { u"Cancel", u"OK" }, 5);
    alert->SetMessage(u"Message");
    alert->Show(scene.window, vCRect {});
    EXPECT_EQ(scene.driver.Top(), alert);
    EXPECT_FALSE(scene.driver.DismissOutside() && scene.driver.Top() != alert); // outside does not end it
    scene.Tap({ 1, 1 });
    EXPECT_TRUE(scene.log.empty()); // nothing behind was touched
    EXPECT_TRUE(scene.driver.PressButton(1));
    EXPECT_EQ(scene.log, (std::vector<std::string> { "5:1" }));
    EXPECT_EQ(scene.driver.Top(), nullptr);
    ASSERT_EQ(scene.window.AlertRecords().size(), 1u);
    // The alert has already ended here, so the record has to carry its own tag, texts and button
    // titles.
    const ModalRecord record = scene.window.AlertRecords()[0];
    EXPECT_EQ(record.tag, 5);
    EXPECT_EQ(record.title, "Title");
    EXPECT_EQ(record.message, "Message");
    EXPECT_EQ(record.buttons, (std::vector<std::string> { "Cancel", "OK" }));
    EXPECT_FALSE(scene.driver.PressButton(0)); // no modal left
}

TEST(Modals, SheetsAndPopoversEndOutsideWithTheCancelIndexOrNone)
{
    struct Case {
        ModalKind kind;
        int32_t cancel;
        const char* outside;
    };
    // The expected text is the tag 1 and the index reported. A sheet reports its cancel index, or
    // -1 when it has none; a popover reports -1 even though its cancel index is set to 0.
    const Case cases[] = {
        { ModalKind::Sheet, 2, "1:2" },
        { ModalKind::Sheet, -1, "1:-1" },
        { ModalKind::Popover, 0, "1:-1" },
    };
    for (const Case& c : cases) {
        ModalScene scene;
        CModalView* modal = scene.Make(c.kind, { u"Export", u"Print", u"Cancel" }, 1);
        modal->SetCancelButtonIndex(c.cancel);
        modal->Show(scene.window, MakeRect(10, 10, 40, 30));
        // The anchor starts at y 10 and is 30 high, so the panel's top is 10 + 30 = 40.
        EXPECT_EQ(modal->Panel()->Frame().top, 40); // below the anchor
        EXPECT_TRUE(scene.driver.DismissOutside());
        EXPECT_EQ(scene.log, (std::vector<std::string> { c.outside }));
        EXPECT_EQ(scene.driver.Top(), nullptr);
        EXPECT_TRUE(scene.window.AlertRecords().empty());
        // Sheets and popovers count among the modal records but not among the alert records
        // checked above.
        EXPECT_EQ(scene.window.ModalRecords().size(), 1u);
    }
}

TEST(Modals, AHandlerMayShowTheNextModalAndAPopoverOwnsItsContent)
{
    ModalScene scene;
    CModalView* sheet = scene.Make(ModalKind::Sheet, { u"E-mail", u"Cancel" }, 1);
    // Replaces the handler that Make installed, so the log gets "sheet:0" and not "1:0".
    sheet->SetDismissHandler([&scene](int32_t index) {
        scene.log.push_back("sheet:" + std::to_string(index));
        ShowAlert(scene.window, u"Too large", u"1.20 MB", u"OK",
            [&scene](int32_t button) { scene.log.push_back("alert:" + std::to_string(button)); });
    });
    sheet->Show(scene.window, MakeRect(0, 0, 10, 10));
    EXPECT_TRUE(scene.driver.PressButton(0));
    // The sheet's handler ran inside PressButton and put up the alert. Ending the sheet must not
    // take the new modal down with it, so the alert has to be on top now.
    ASSERT_NE(scene.driver.Top(), nullptr);
    EXPECT_EQ(scene.driver.Top()->Kind(), ModalKind::Alert);
    EXPECT_TRUE(scene.driver.PressButton(0));
    EXPECT_EQ(scene.log, (std::vector<std::string> { "sheet:0", "alert:0" }));

    CModalView* popover = scene.Make(ModalKind::Popover, {}, 3);
    auto* content = PXNew<CView>();
    // The weak token lets the test see the content's deletion without touching a pointer that may
    // be dangling.
    std::weak_ptr<int> contentLife = content->LifeToken();
    popover->SetContent(content, { 200, 100 });
    popover->Show(scene.window, MakeRect(100, 100, 20, 20));
    // Centred under the anchor: its middle is x 100 + 10 = 110, less half the width of 200 gives
    // left 10, and its bottom edge is 100 + 20 = 120.
    EXPECT_EQ(popover->Panel()->Frame(), MakeRect(10, 120, 200, 100));
    scene.Tap({ 60, 150 }); // on the content: the popover stays
    EXPECT_EQ(scene.driver.Top(), popover);
    EXPECT_TRUE(scene.driver.DismissOutside());
    EXPECT_TRUE(contentLife.expired());
}

TEST(Modals, AYesNoQuestionAnswersByItsButtonsAndOnlyWithACancelButtonCancels)
{
    struct Case {
        const char16_t* cancel;
        int32_t press;
        std::vector<std::string> buttons;
        const char* answer; // null: the button does not exist
    };
    // Button order fixes the answer: 0 is yes, 1 is no, 2 is cancel. With an empty cancel title
    // there are two buttons, so pressing 2 finds none, PressButton returns false and the question
    // stays unanswered.
    const Case cases[] = {
        { u"Cancel", 0, { "Save", "Don't Save", "Cancel" }, "yes" },
        { u"Cancel", 1, { "Save", "Don't Save", "Cancel" }, "no" },
        { u"Cancel", 2, { "Save", "Don't Save", "Cancel" }, "cancel" },
        { u"", 1, { "Save", "Don't Save" }, "no" },
        { u"", 2, { "Save", "Don't Save" }, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        ModalScene scene;
        std::vector<std::string> answers;
        ShowYesNoDialog(scene.window, u"Save first?", u"The painting has changes.", u"Save", u"Don't Save", c.cancel,
            [&](QuestionAnswer answer) {
                answers.push_back(answer == QuestionAnswer::Yes ? "yes"
                        : answer == QuestionAnswer::No          ? "no"
                                                                : "cancel");
            });
        ASSERT_EQ(scene.window.AlertRecords().size(), 1u);
        EXPECT_EQ(scene.window.AlertRecords()[0].title, "Save first?");
        EXPECT_EQ(scene.window.AlertRecords()[0].buttons, c.buttons);
        // A touch outside never answers a question.
        scene.Tap({ 1, 1 });
        EXPECT_TRUE(answers.empty());
        EXPECT_EQ(scene.driver.PressButton(c.press), c.answer != nullptr);
        if (c.answer) {
            EXPECT_EQ(answers, (std::vector<std::string> { c.answer }));
            EXPECT_EQ(scene.driver.Top(), nullptr);
        } else {
            EXPECT_TRUE(answers.empty());
        }
        EXPECT_TRUE(scene.log.empty()); // nothing behind the question was touched
    }
}
