// The application's keyboard on the headless tablet screen: the modal text dialog drawn and typed into
// through the display's scripted keys, and keys and typed text reaching a text-edit field of the main
// window, with the platform's text input on only while a field has the focus.
#include <app/AppKeyInput.h>
#include <app/TextInputController.h>

#include <tests/app/WindowTestSupport.h>

#include <foundation/vCMemory.h>
#include <host/HostKeys.h>
#include <widgets/CTxEdWidget.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Answers {
    int calls { 0 };
    std::u16string text;
};

void Answer(void* handler, uint32_t, vCString* text)
{
    auto* answers = static_cast<Answers*>(handler);
    ++answers->calls;
    answers->text = text ? std::u16string(text->View()) : u"<null>";
}

// The main window of the rig with the application's keyboard on its display.
class KeyboardRig : public MainWindowRig {
public:
    explicit KeyboardRig(float scale = 1)
        : MainWindowRig(scale)
    {
        GetAppKeyInput()->ReleaseModifiers();
        display.SetKeyResponder(GetAppKeyInput());
    }
    ~KeyboardRig() { display.SetKeyResponder(nullptr); }

    // Opens the dialog with the texts; the dialog shown.
    TextInputController* Open(const char16_t* title, const char16_t* prefix, const char16_t* text,
        const char16_t* postfix, int32_t numeric = 0)
    {
        const vCString t(title), pre(prefix), field(text), post(postfix);
        ShowTextInputDialog(&t, &pre, &field, &post, numeric, &Answer, &answers, 9, 0, 0);
        return TextInputController::GetPresented();
    }

    // How many pixels of the screen rectangle (points) differ between two screenshots.
    int ChangedPixels(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, const host::Rect& area)
    {
        const float scale = display.GetScreen().scale;
        int changed = 0;
        for (int y = static_cast<int>(area.y * scale); y < static_cast<int>((area.y + area.height) * scale); ++y) {
            for (int x = static_cast<int>(area.x * scale); x < static_cast<int>((area.x + area.width) * scale); ++x) {
                const size_t at = static_cast<size_t>(y) * static_cast<size_t>(display.FrameWidth()) + x;
                changed += before[at] != after[at] ? 1 : 0;
            }
        }
        return changed;
    }

    Answers answers;
};

// A rectangle of the dialog's panel on the screen.
host::Rect OnScreen(TextInputController* dialog, const host::Rect& local)
{
    return dialog->GetView()->ConvertRectTo(local, nullptr);
}

} // namespace

TEST(KeyboardDialog, TypedTextIsDrawnInTheFieldAndAnsweredAfterReturn)
{
    for (float scale : { 1.0f, 2.0f }) {
        SCOPED_TRACE(scale);
        KeyboardRig rig(scale);
        const std::vector<uint32_t> empty = rig.display.ReadScreen();
        TextInputController* dialog = rig.Open(u"Layer name", u"Name", u"", u"");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(0, rig.display.Run());
        EXPECT_TRUE(rig.display.IsTextInputOn()) << "the field has the focus";
        const host::Rect field = OnScreen(dialog, dialog->FieldRect());
        const std::vector<uint32_t> opened = rig.display.ReadScreen();
        // The title and the prefix label are drawn: the panel above and left of the field is not plain.
        const host::Rect titleArea
            = OnScreen(dialog, { 0, 0, TextInputController::kPanelWidth, TextInputController::kFieldTop });
        const host::Rect prefixArea = OnScreen(
            dialog, { 0, TextInputController::kFieldTop, dialog->FieldRect().x, TextInputController::kFieldHeight });
        EXPECT_GT(rig.ChangedPixels(empty, opened, titleArea), 0);
        const std::vector<uint32_t> panelOnly = opened;
        int darkInTitle = 0, darkInPrefix = 0;
        for (const auto& [area, count] :
            { std::pair { titleArea, &darkInTitle }, std::pair { prefixArea, &darkInPrefix } }) {
            for (int y = static_cast<int>(area.y * scale); y < static_cast<int>((area.y + area.height) * scale); ++y)
                for (int x = static_cast<int>(area.x * scale); x < static_cast<int>((area.x + area.width) * scale); ++x)
                    *count += (rig.display.PixelAt(x, y) & 0xFF) < 0x80 ? 1 : 0;
        }
        EXPECT_GT(darkInTitle, 0) << "the title's letters";
        EXPECT_GT(darkInPrefix, 0) << "the prefix's letters";

        // A finger on the panel does not reach the painting behind it.
        const host::Rect panel = dialog->GetView()->Frame();
        const host::Point onPanel { panel.x + 10, panel.y + 10 };
        rig.display.Down(1, onPanel);
        rig.display.AdvanceTime(0.2);
        rig.display.Up(1, onPanel);
        rig.display.AdvanceTime(0.2);
        EXPECT_TRUE(rig.log.empty());

        rig.display.Type("Hello \xC3\xA9");
        EXPECT_EQ(std::u16string(dialog->textEdit().View()), u"Hello \u00E9");
        EXPECT_EQ(dialog->GetCaret(), 7);
        const std::vector<uint32_t> typed = rig.display.ReadScreen();
        EXPECT_GT(rig.ChangedPixels(opened, typed, field), static_cast<int>(20 * scale * scale))
            << "the typed text shows in the field";
        EXPECT_EQ(rig.ChangedPixels(opened, typed, titleArea), 0) << "only the field changes";

        // Return ends the editing: text input goes off, the panel goes, the answer comes after the fade.
        rig.display.PressKey(host::keys::kReturn);
        EXPECT_FALSE(rig.display.IsTextInputOn());
        EXPECT_EQ(rig.answers.calls, 0);
        rig.display.Type("x");
        rig.display.AdvanceTime(TextInputController::kFadeSeconds);
        EXPECT_EQ(rig.answers.calls, 1);
        EXPECT_EQ(rig.answers.text, u"Hello \u00E9") << "keys while fading go nowhere";
        EXPECT_EQ(rig.ChangedPixels(empty, rig.display.ReadScreen(), field), 0) << "the panel is gone";
    }
}

TEST(KeyboardDialog, EditingKeys)
{
    using namespace host::keys;
    constexpr int32_t kTypeSmile = 1; // marker: type U+1F600 (a surrogate pair)
    struct Case {
        const char16_t* start;
        int32_t numeric;
        std::vector<int32_t> keys; // key numbers; kTypeSmile types the emoji as text
        const char16_t* text;
        int32_t caret;
    };
    const Case cases[] = {
        { u"abc", 0, { kLeft, kLeft, kBackspace }, u"bc", 0 }, { u"abc", 0, { kLeft, kBackspace }, u"ac", 1 },
        { u"abc", 0, { kHome, kDelete, kEnd, 'x' }, u"bcx", 3 },
        { u"abc", 0, { kUp, kUp, kDown, kPageUp, kPageDown, kBackspace }, u"ab", 2 },
        { u"abc", 0, { kHome, kBackspace, kLeft, kEnd, kDelete, kRight }, u"abc", 3 }, // the ends hold
        { u"a", 0, { kTypeSmile, 'b' }, u"a\U0001F600b", 4 },
        { u"a", 0, { kTypeSmile, kBackspace }, u"a", 1 }, // the pair goes as one
        { u"a", 0, { kTypeSmile, kLeft, kLeft, kRight, kRight }, u"a\U0001F600", 3 },
        { u"a", 0, { kTypeSmile, kHome, kRight, kDelete }, u"a", 1 },
        { u"", 0, { kEscape, kTab, kCommand, 0x7F + 1 }, u"\u0080", 1 }, // no cancel, no tab; 128 is a character
        { u"1", 1, { '2', 'a', '.', '-', '3' }, u"123", 3 }, // the number pad has digits only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(vCString(c.start).ToUTF8()) + " " + std::to_string(c.keys.size()));
        KeyboardRig rig;
        TextInputController* dialog = rig.Open(u"", u"", c.start, u"", c.numeric);
        ASSERT_NE(dialog, nullptr);
        for (int32_t key : c.keys) {
            if (key == kTypeSmile)
                rig.display.Type("\xF0\x9F\x98\x80");
            else
                rig.display.PressKey(key);
        }
        EXPECT_EQ(std::u16string(dialog->textEdit().View()), std::u16string(c.text));
        EXPECT_EQ(dialog->GetCaret(), c.caret);
        EXPECT_TRUE(dialog->IsFieldFirstResponder());
        rig.display.PressKey(kEnter);
        rig.display.AdvanceTime(TextInputController::kFadeSeconds);
        EXPECT_EQ(rig.answers.calls, 1);
        EXPECT_EQ(rig.answers.text, std::u16string(c.text));
    }
}

TEST(KeyboardWindow, KeysReachTheFocusedFieldOfTheMainWindow)
{
    KeyboardRig rig;
    ASSERT_EQ(rig.result, 0);
    EXPECT_FALSE(rig.display.IsTextInputOn()) << "no field has the focus";
    CTxEdWidget* field = PXNew<CTxEdWidget>();
    ASSERT_EQ(field->SetSize(200, 30, 0), 0);
    ASSERT_EQ(field->SetVisible(1, 0), kResultOK);
    ASSERT_EQ(rig.root->AddChild(field, 0), kResultOK);
    field->AddMessageMask(CWidget::kMaskKey, 1);
    ASSERT_EQ(field->RequestFocus(1), kResultOK);
    EXPECT_EQ(0, rig.display.Run());
    EXPECT_TRUE(rig.display.IsTextInputOn());

    auto text = [&] {
        vCString shown;
        field->GetText(shown);
        return std::u16string(shown.View());
    };
    rig.display.Type("Hej d\xC3\xA5");
    rig.display.PressKey(host::keys::kLeft);
    rig.display.PressKey(host::keys::kBackspace);
    EXPECT_EQ(text(), u"Hej \u00E5");
    // Ctrl is the shortcut key: Ctrl+Left moves by words, Shift extends, Ctrl+A selects all and typing
    // replaces the selection.
    rig.display.KeyDown(host::keys::kControl);
    rig.display.KeyDown(host::keys::kShift);
    rig.display.PressKey(host::keys::kLeft);
    rig.display.KeyUp(host::keys::kShift);
    EXPECT_EQ(field->GetCaret(), 0);
    EXPECT_EQ(field->GetAnchor(), 4);
    rig.display.PressKey('a');
    EXPECT_EQ(rig.app.IsCommandDown(), 1);
    EXPECT_EQ(rig.app.IsControlDown(), 1);
    // The window losing the keyboard releases Ctrl for the application too.
    rig.display.ResetKeyModifiers(host::KeyModifiers::None);
    EXPECT_EQ(rig.app.IsCommandDown(), 0);
    EXPECT_EQ(field->GetAnchor(), 0);
    EXPECT_EQ(field->GetCaret(), 5);
    rig.display.Type("Ok");
    EXPECT_EQ(text(), u"Ok");

    // While the dialog is shown the window gets no keys; afterwards it does again.
    TextInputController* dialog = rig.Open(u"", u"", u"", u"");
    ASSERT_NE(dialog, nullptr);
    rig.display.Type("zz");
    EXPECT_EQ(text(), u"Ok");
    EXPECT_EQ(0, rig.display.Run());
    EXPECT_TRUE(rig.display.IsTextInputOn());
    rig.display.PressKey(host::keys::kReturn);
    EXPECT_FALSE(rig.display.IsTextInputOn()) << "the dialog's field gave up the focus";
    rig.display.AdvanceTime(TextInputController::kFadeSeconds);
    EXPECT_EQ(rig.answers.text, u"zz");
    EXPECT_EQ(0, rig.display.Run());
    EXPECT_TRUE(rig.display.IsTextInputOn()) << "the window's field has the focus again";
    rig.display.Type("!");
    EXPECT_EQ(text(), u"Ok!");

    // Giving up the focus turns text input off at the next turn of the loop.
    rig.root->SetFocusChild(nullptr, nullptr, 0);
    EXPECT_EQ(0, rig.display.Run());
    EXPECT_FALSE(rig.display.IsTextInputOn());
    rig.display.Type("?");
    EXPECT_EQ(text(), u"Ok!");
}

// Ctrl+C, X and V of a text-edit field go through the display's clipboard (a private one headless):
// copied in one field, pasted into another; a cut removes the selection; a clipboard that is empty or
// holds bytes that are not UTF-8 pastes nothing and keeps the selection.
TEST(KeyboardWindow, FieldsCopyCutAndPasteThroughTheDisplaysClipboard)
{
    KeyboardRig rig;
    ASSERT_EQ(rig.result, 0);
    CTxEdWidget* fields[2] {};
    for (int32_t i = 0; i < 2; ++i) {
        fields[i] = PXNew<CTxEdWidget>();
        ASSERT_EQ(fields[i]->SetSize(200, 30, 0), 0);
        ASSERT_EQ(fields[i]->SetPosition(0, 40 * i, 0), 0);
        ASSERT_EQ(fields[i]->SetVisible(1, 0), kResultOK);
        ASSERT_EQ(rig.root->AddChild(fields[i], 0), kResultOK);
        fields[i]->AddMessageMask(CWidget::kMaskKey, 1);
    }
    auto text = [](CTxEdWidget* field) {
        vCString shown;
        field->GetText(shown);
        return std::u16string(shown.View());
    };
    auto shortcut = [&](int32_t key) {
        rig.display.KeyDown(host::keys::kControl);
        rig.display.PressKey(key);
        rig.display.KeyUp(host::keys::kControl);
    };
    ASSERT_EQ(fields[0]->RequestFocus(1), kResultOK);
    rig.display.Type("Hej d\xC3\xA5 \xF0\x9F\x98\x80");
    rig.display.KeyDown(host::keys::kShift);
    for (int i = 0; i < 5; ++i)
        rig.display.PressKey(host::keys::kLeft);
    rig.display.KeyUp(host::keys::kShift);
    shortcut('c');
    EXPECT_EQ(rig.display.GetClipboardText(), std::optional<std::string>("d\xC3\xA5 \xF0\x9F\x98\x80"));
    EXPECT_EQ(text(fields[0]), u"Hej d\u00E5 \U0001F600") << "copying keeps the text";

    ASSERT_EQ(fields[1]->RequestFocus(1), kResultOK);
    rig.display.Type("<>");
    rig.display.PressKey(host::keys::kLeft);
    shortcut('v');
    EXPECT_EQ(text(fields[1]), u"<d\u00E5 \U0001F600>");
    EXPECT_EQ(fields[1]->GetCaret(), 6);

    // A cut takes the selection away and onto the clipboard.
    shortcut('a');
    shortcut('x');
    EXPECT_EQ(text(fields[1]), u"");
    EXPECT_EQ(rig.display.GetClipboardText(), std::optional<std::string>("<d\xC3\xA5 \xF0\x9F\x98\x80>"));
    ASSERT_EQ(fields[0]->RequestFocus(1), kResultOK); // the focus selects the whole text
    for (const char* held : { "", "\xFF\xFE", "ok\xC3" }) {
        SCOPED_TRACE(std::string("clipboard bytes: ") + std::to_string(std::string(held).size()));
        ASSERT_TRUE(rig.display.SetClipboardText(held));
        shortcut('v');
        EXPECT_EQ(text(fields[0]), u"Hej d\u00E5 \U0001F600");
        EXPECT_EQ(fields[0]->GetAnchor(), 0) << "the selection stays";
        EXPECT_EQ(fields[0]->GetCaret(), 9);
    }
    // Without Ctrl the letters are typed.
    rig.display.PressKey('v');
    EXPECT_EQ(text(fields[0]), u"v");
}

// The text dialog's field keeps no selection: Ctrl+V pastes the clipboard's text at the caret (with the
// number pad only digits), an empty clipboard pastes nothing, and a character with Ctrl is never typed.
TEST(KeyboardDialog, CtrlVPastesTheClipboardAtTheCaret)
{
    struct Case {
        const char16_t* start;
        int32_t numeric;
        const char* clipboard;
        const char16_t* text;
        int32_t caret;
    };
    const Case cases[] = {
        { u"ab", 0, "X\xC3\xA9", u"aX\u00E9b", 3 },
        { u"ab", 0, "", u"ab", 1 },
        { u"ab", 0, "\xFF", u"ab", 1 }, // not UTF-8: nothing to paste
        { u"12", 1, "34", u"1342", 3 },
        { u"12", 1, "3a", u"12", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clipboard));
        KeyboardRig rig;
        TextInputController* dialog = rig.Open(u"", u"", c.start, u"", c.numeric);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(rig.display.SetClipboardText(c.clipboard));
        rig.display.PressKey(host::keys::kHome);
        rig.display.PressKey(host::keys::kRight);
        rig.display.KeyDown(host::keys::kControl);
        rig.display.PressKey('v');
        rig.display.PressKey('c');
        rig.display.KeyUp(host::keys::kControl);
        EXPECT_EQ(std::u16string(dialog->textEdit().View()), std::u16string(c.text));
        EXPECT_EQ(dialog->GetCaret(), c.caret);
        rig.display.PressKey(host::keys::kEnter);
        rig.display.AdvanceTime(TextInputController::kFadeSeconds);
        EXPECT_EQ(rig.answers.text, std::u16string(c.text));
    }
}
