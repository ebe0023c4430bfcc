/*
 * Tests a text image widget, which shows a text through a label it contains, and the editable
 * field that shares its label handling. The label tests build a widget directly or read it from
 * chunks in memory. The editing tests use a fixture that puts one field on a backdrop, then send
 * it keys, presses and messages and look at text, caret and anchor. Modifier keys, clipboard and
 * pointer come from a scripted host, time from a manual clock, and broadcasts are recorded by the
 * application object, so no real input is involved. Most editing steps need the field to have the
 * focus first.
 */
#include <widgets/CTxEdWidget.h>
#include <widgets/CTxImWidget.h>

#include <foundation/ResultCode.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <tests/support/ManualClock.h>
#include <tests/widgets/TextTestSupport.h>
#include <widgets/CBackdrop.h>
#include <widgets/CTextList.h>
#include <widgets/CWidgetFactory.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Copies into a standard string, which the test macros can compare with literals and print.
std::u16string Str(const vCString& s)
{
    return std::u16string(s.View());
}

std::u16string LabelText(const CTxImWidget& widget)
{
    vCString text;
    widget.GetText(text);
    return Str(text);
}

// The font application, recording what is broadcast.
class EditApp : public FontApp {
public:
    // Keeps the id and the sender, which is what the tests compare; the two other message words
    // are dropped.
    int32_t BroadcastMessage(uint32_t id, PXMsgWord sender, PXMsgWord, PXMsgWord) override
    {
        messages.emplace_back(id, sender);
        return 0;
    }
    std::vector<std::pair<uint32_t, PXMsgWord>> messages;
};

// A scripted application layer: modifier keys, a clipboard that can refuse, a drag of pointer positions.
class FakeEditHost : public CTextEditHost {
public:
    // The host registers itself in a global pointer and clears it when destroyed, so two of them
    // must not live at the same time.
    FakeEditHost() { gTextEditHost = this; }
    ~FakeEditHost() override { gTextEditHost = nullptr; }
    int32_t IsShiftDown() override { return shift; }
    int32_t IsCommandDown() override { return command; }
    // The button counts as held while scripted positions remain. An empty drag therefore means a
    // press that is released at once.
    int32_t IsPointerDown() override { return drag.empty() ? 0 : 1; }
    void PumpEvents() override { }
    // Uses up one position per call, which is what ends a drag. The list must not be empty, so
    // IsPointerDown has to be asked first.
    vCPoint GetPointerPosition() override
    {
        vCPoint p = drag.front();
        drag.erase(drag.begin());
        return p;
    }
    [[nodiscard]] int32_t SetClipboardText(const vCString& text) override
    {
        // A refusal leaves the earlier clipboard text in place.
        if (clipboardResult == 0)
            clipboard = text;
        return clipboardResult;
    }
    [[nodiscard]] int32_t GetClipboardText(vCString& out) override
    {
        out = clipboard;
        // An empty clipboard is reported as 2, with the output text emptied as well.
        return clipboard.IsEmpty() ? 2 : 0;
    }
    void SetTextFocusFlag(int32_t value) override { textFocus = value; }

    int32_t shift { 0 };
    int32_t command { 0 };
    int32_t clipboardResult { 0 };
    vCString clipboard;
    std::vector<vCPoint> drag;
    // Starts at -1, a value that differs from a cleared flag, so a test can tell 0 from never
    // written.
    int32_t textFocus { -1 };
};

} // namespace

// --- Text image widget. ---

class TxImWidgetTest : public ::testing::Test {
protected:
    // Built before a test's body runs and destroyed after it, so the fonts outlive widgets local
    // to the test.
    FontApp app;
};

TEST_F(TxImWidgetTest, TheLabelIsTheOnlyChildAndIsNotDeletedThroughTheList)
{
    CTxImWidget* widget = PXNew<CTxImWidget>();
    EXPECT_EQ(widget->GetType(), static_cast<uint32_t>('tiwg'));
    CWidget* other = PXNew<CWidget>();
    // The call reports success without taking the widget: the count stays 1 and the one child is
    // the label. That is why the test still has to delete the other widget itself.
    EXPECT_EQ(widget->AddChild(other, 0), kResultOK);
    EXPECT_EQ(widget->GetChildCount(), 1);
    EXPECT_EQ(widget->GetChild(0), &widget->GetLabel());
    PXDelete(other);
    // The address sanitizer reports a label freed through the child list.
    PXDelete(widget);
}

TEST_F(TxImWidgetTest, TheLabelSitsCentredAndFollowsItsText)
{
    CTxImWidget widget;
    ASSERT_EQ(widget.SetSize(100, 40, 0), 0);
    ASSERT_EQ(kResultOK, widget.SetFontName(vCString(kTestFontName), 0, 0));
    ASSERT_EQ(widget.SetFontSize(16, 0, 0), kResultOK);
    ASSERT_EQ(widget.SetText(vCString(u"HN"), 1, 0), 0);
    const CTxWidget& label = widget.GetLabel();
    // "HN" measures exactly 24 pixels at size 16, and rounding up gives 25. The height is 16 x 1.2
    // x 2384 / 2048 = 22.35, so 22. Centred in 100 x 40 that puts the label at 37.5 and 9.
    EXPECT_EQ(label.GetWidth(), 25);
    EXPECT_EQ(label.GetHeight(), 22);
    EXPECT_EQ(label.GetFrame().left, 38); // 37.5 rounded half away from zero
    EXPECT_EQ(label.GetFrame().top, (40 - 22) / 2);
    EXPECT_EQ(LabelText(widget), u"HN");
    EXPECT_EQ(widget.GetFontSize(), 16);

    ASSERT_EQ(kResultOK, widget.SetTextColour(0xFF336699u, 0));
    EXPECT_EQ(widget.GetTextColour(), 0xFF336699u);
    EXPECT_EQ(widget.SetTextList(nullptr), 6);
}

TEST_F(TxImWidgetTest, TextListStepping)
{
    CTxImWidget widget;
    CTextList* single = PXNew<CTextList>();
    EXPECT_EQ(kResultOK, single->AddEntry(vCString(u"One"), 0));
    ASSERT_EQ(widget.SetTextList(single), kResultOK);
    // A list with a single entry has nothing to step to, and the call says so with 6.
    EXPECT_EQ(widget.SelectNextTextListEntry(0, 0), 6);
    CTextList* three = PXNew<CTextList>();
    for (const char16_t* text : { u"A", u"B", u"C" })
        EXPECT_EQ(kResultOK, three->AddEntry(vCString(text), 0));
    ASSERT_EQ(widget.SetTextList(three), kResultOK);
    // Entry 2 is the last of three, counted from 0, so the next step wraps round to "A".
    ASSERT_EQ(widget.SelectTextListEntry(2, 0, 0), kResultOK);
    ASSERT_EQ(widget.SelectNextTextListEntry(0, 0), kResultOK);
    EXPECT_EQ(LabelText(widget), u"A");
    EXPECT_NE(widget.GetLabel().GetMask(), nullptr);
}

TEST_F(TxImWidgetTest, ReadsTheTextChunks)
{
    struct Case {
        const char* what;
        Chunks chunks;
        int32_t pixelSize;
        float pointSize;
        int32_t bold;
    };
    // Sizes round half away from zero, which the negative case shows: -11.5 becomes -12, not -11.
    // A pixel size sets the point size to 0 and a point size sets the pixel size to 0, so one of
    // them is in force. The bold cases carry no size chunk and show the starting values, pixel
    // size 0 and point size 16.
    const Case cases[] = {
        { "fsiz 11.5", Chunks().Real('fsiz', 11.5f), 12, 0.0f, 0 },
        { "fsiz -11.5", Chunks().Real('fsiz', -11.5f), -12, 0.0f, 0 },
        { "fpsz clears the pixel size", Chunks().Real('fsiz', 11.5f).Real('fpsz', 9.0f), 0, 9.0f, 0 },
        { "fbld 2 is off", Chunks().Tag('fbld', 2), 0, 16.0f, 0 },
        { "fbld 1 is on", Chunks().Tag('fbld', 1), 0, 16.0f, 1 },
    };
    for (const Case& c : cases) {
        CTxImWidget widget;
        BytesStream stream(c.chunks.Block());
        ASSERT_EQ(widget.ReadData(stream.Get()), 0) << c.what;
        EXPECT_EQ(widget.GetFontSize(), c.pixelSize) << c.what;
        EXPECT_EQ(widget.GetLabel().GetPointSize(), c.pointSize) << c.what;
        EXPECT_EQ(widget.GetLabel().GetBold(), c.bold) << c.what;
    }
}

TEST_F(TxImWidgetTest, ReadingBuildsNoChildrenAndSurvivesAMissingTextList)
{
    ResourceFileWriter writer;
    writer.AddResource('wdgt', 2, u"Child", Chunks().Block());
    BytesStream stream(Chunks()
                           .Text('font', kTestFontName)
                           .Text('text', u"ab")
                           .Text('txls', u"absent")
                           .Hier({ { u"Child", 'wdgt' } })
                           .Text('fjst', u"left")
                           .Block());
    CTxImWidget widget;
    // The list named "absent" cannot be found, yet the read succeeds and the text read before it
    // stays.
    ASSERT_EQ(widget.ReadData(stream.Get()), kResultOK);
    // The one child is the label; the entry in the hierarchy chunk has added none.
    EXPECT_EQ(widget.GetChildCount(), 1);
    EXPECT_EQ(LabelText(widget), u"ab") << "two characters and the stored one dropped";
    // Any word but "centre" puts the label at the left edge and leaves its centring as it was.
    EXPECT_EQ(widget.GetLabel().GetPositioner().x, 0.0f);
    EXPECT_EQ(widget.GetLabel().GetPositioner().xCentred, 1);
}

TEST_F(TxImWidgetTest, StringTableTextsShowTheTablesErrorTextForAMissingId)
{
    // One record holds several fields parted by a bar and counted from 0, so field 1 of "Zero|One"
    // is "One".
    FillTable(app.table, { { 3000000010u, u"Zero|One" } });
    struct Case {
        uint32_t id;
        uint32_t field;
        const char16_t* shown;
    };
    const Case cases[] = { { 3000000010u, 1, u"One" }, { 3000000011u, 0, u"%%String Table Error" } };
    for (const Case& c : cases) {
        CTxImWidget widget;
        BytesStream stream(Chunks().U32('tex+').U32(c.id).U32(c.field).Block());
        // A missing id does not fail the read; it shows in the label's text instead.
        ASSERT_EQ(widget.ReadData(stream.Get()), kResultOK);
        EXPECT_EQ(LabelText(widget), std::u16string(c.shown));
    }
}

// --- Text-edit widget. ---

class TxEdWidgetTest : public ::testing::Test {
protected:
    // Puts a visible field of 200 x 30 at (10, 10) on the backdrop. Tests add that 10 whenever
    // they turn field coordinates into backdrop ones. The field has no focus yet, so a test that
    // types calls Focus first.
    void SetUp() override
    {
        ASSERT_EQ(backdrop.SetSize(300, 60, 0), 0);
        ASSERT_EQ(kResultOK, backdrop.SetVisible(1, 0));
        field = PXNew<CTxEdWidget>();
        ASSERT_EQ(kResultOK, field->SetPosition(10, 10, 0));
        ASSERT_EQ(kResultOK, field->SetSize(200, 30, 0));
        ASSERT_EQ(kResultOK, field->SetVisible(1, 0));
        ASSERT_EQ(kResultOK, field->SetFontName(vCString(kTestFontName), 0, 0));
        ASSERT_EQ(kResultOK, field->SetFontSize(16, 0, 0));
        ASSERT_EQ(backdrop.AddChild(field, 0), kResultOK);
    }
    void Focus() { ASSERT_EQ(kResultOK, field->TakeFocus(0)); }
    // Sends a key nobody has handled yet: the field leaves a key alone when the handled value is
    // not 0.
    void Type(int32_t key)
    {
        intptr_t handled = 0;
        EXPECT_EQ(kResultOK, field->OnKeyDown(&handled, key));
    }

    // The order of these members matters, since they are destroyed in reverse: the backdrop goes
    // first, while host, application and clock are still there for it.
    ManualClock clock { 100000 };
    ClockScope clockScope { &clock };
    EditApp app;
    FakeEditHost host;
    CBackdrop backdrop;
    CTxEdWidget* field { nullptr };
};

TEST_F(TxEdWidgetTest, SetTextSelectsTheWholeText)
{
    ASSERT_EQ(field->SetText(vCString(u"abc"), 1, 0), 0);
    EXPECT_EQ(field->GetAnchor(), 0);
    EXPECT_EQ(field->GetCaret(), 3);
    // There is one caret position more than there are characters, because the caret can also stand
    // after the last one.
    EXPECT_EQ(field->GetCaretPositions().GetCount(), 4);
    EXPECT_EQ(field->GetCaretPositions()[0], 0);
    EXPECT_EQ(field->GetType(), static_cast<uint32_t>('tewg'));
}

TEST_F(TxEdWidgetTest, TypingReplacesTheSelection)
{
    Focus();
    ASSERT_EQ(field->SetText(vCString(u"abc"), 1, 0), 0);
    ASSERT_EQ(field->SetCaret(3, 0, 0), kResultOK);
    // The second argument keeps the anchor, so moving from 3 to 1 selects "bc".
    ASSERT_EQ(field->SetCaret(1, 1, 0), kResultOK); // caret 1, anchor 3
    vCString preview;
    // Gives the text that typing the character would produce, without changing the field. Typing X
    // afterwards still replaces "bc" and gives "aX", not a second X.
    field->PreviewInsert(u'X', preview, 0);
    EXPECT_EQ(Str(preview), u"aX");
    Type('X');
    EXPECT_EQ(LabelText(*field), u"aX");
    EXPECT_EQ(field->GetCaret(), 2);
    EXPECT_EQ(field->GetAnchor(), 2);
    EXPECT_EQ(field->SetCaret(9, 0, 0), 2) << "beyond the last position";
}

// Key 8 removes the character before the caret and key 127 the one after it. At the start and at
// the end respectively there is nothing to remove. From "abc", key 8 at 3 leaves "ab" with the
// caret at 2; key 127 at 0 then leaves "b".
TEST_F(TxEdWidgetTest, DeletingAtTheEdgesChangesNothing)
{
    Focus();
    ASSERT_EQ(field->SetText(vCString(u"abc"), 1, 0), 0);
    EXPECT_EQ(kResultOK, field->SetCaret(0, 0, 0));
    Type(8);
    EXPECT_EQ(LabelText(*field), u"abc");
    EXPECT_EQ(kResultOK, field->SetCaret(3, 0, 0));
    Type(127);
    EXPECT_EQ(LabelText(*field), u"abc");
    Type(8);
    EXPECT_EQ(LabelText(*field), u"ab");
    EXPECT_EQ(field->GetCaret(), 2);
    EXPECT_EQ(kResultOK, field->SetCaret(0, 0, 0));
    Type(127);
    EXPECT_EQ(LabelText(*field), u"b");
}

TEST_F(TxEdWidgetTest, KeysOnlyReachTheFocusWidget)
{
    ASSERT_EQ(field->SetText(vCString(u"abc"), 1, 0), 0);
    // Without the focus the key is passed over and the call still returns success.
    Type('X');
    EXPECT_EQ(LabelText(*field), u"abc");
    Focus();
    intptr_t handled = 1;
    EXPECT_EQ(kResultOK, field->OnKeyDown(&handled, 'X'));
    EXPECT_EQ(LabelText(*field), u"abc") << "a key another widget handled";
}

TEST_F(TxEdWidgetTest, WordMovesStopAtSpaces)
{
    Focus();
    ASSERT_EQ(field->SetText(vCString(u"abc def"), 1, 0), 0);
    // With the command key down the two move keys go by words. In "abc def" the second word starts
    // at 4: moving back from 7 stops there, and so does moving on from 0, which steps over the
    // space.
    host.command = 1;
    EXPECT_EQ(kResultOK, field->SetCaret(7, 0, 0));
    EXPECT_EQ(field->MoveByKey(-256), kResultOK);
    EXPECT_EQ(field->GetCaret(), 4);
    EXPECT_EQ(kResultOK, field->SetCaret(0, 0, 0));
    EXPECT_EQ(kResultOK, field->MoveByKey(-255));
    EXPECT_EQ(field->GetCaret(), 4);
    host.command = 0;
    // Start and end; shift keeps the anchor.
    host.shift = 1;
    // Goes to the end of the text, 7, while the anchor stays at 4, so "def" is selected.
    EXPECT_EQ(kResultOK, field->MoveByKey(-251));
    EXPECT_EQ(field->GetCaret(), 7);
    EXPECT_EQ(field->GetAnchor(), 4);
    host.shift = 0;
    // Without shift a selection collapses to its start when moving back.
    EXPECT_EQ(kResultOK, field->MoveByKey(-256));
    // The caret lands on 4, the start of the selection, and not on 6, one character back from 7.
    EXPECT_EQ(field->GetCaret(), 4);
    EXPECT_EQ(field->GetAnchor(), 4);
}

// Numbers are rounded to whole ones, half away from zero, so 2.5 gives 3 and -2.5 gives -3.
TEST_F(TxEdWidgetTest, NumericModeWithoutDecimals)
{
    field->SetNumeric(1, 0);
    struct Case {
        const char16_t* text;
        int32_t result;
        const char16_t* shown;
    };
    // The cases share one field and their order counts: the two refused texts must leave the 42
    // set by the case before them.
    const Case cases[] = {
        { u"2.5", kResultOK, u"3" },
        { u"-2.5", kResultOK, u"-3" },
        { u"42", kResultOK, u"42" },
        { u"", kResultNotFound, u"42" }, // an empty text is not a number either
        { u"abc", kResultNotFound, u"42" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(field->SetText(vCString(c.text), 1, 0), c.result);
        EXPECT_EQ(LabelText(*field), std::u16string(c.shown));
    }
    // Typing: a lone minus sign passes (checked as "-0"), a letter does not. Only outside numeric mode
    // can the field be emptied by setting its text.
    Focus();
    field->SetNumeric(0, 0);
    ASSERT_EQ(kResultOK, field->SetText(vCString(u""), 1, 0));
    // Switching numeric mode back on leaves the empty text alone, which gives the typing below an
    // empty start.
    field->SetNumeric(1, 0);
    ASSERT_EQ(LabelText(*field), u"");
    Type('-');
    EXPECT_EQ(LabelText(*field), u"-");
    Type('q');
    EXPECT_EQ(LabelText(*field), u"-");
    Type('7');
    EXPECT_EQ(LabelText(*field), u"-7");
}

// Presses in quick succession step through caret, word and whole text, and a fourth one starts
// over with the caret. Times come from the manual clock: 150 ms apart counts as quick, 1000 ms as
// a pause.
TEST_F(TxEdWidgetTest, QuickPressesSelectTheWordThenEverything)
{
    Focus();
    ASSERT_EQ(field->SetText(vCString(u"abc def ghi"), 1, 0), 0);
    EXPECT_EQ(kResultOK, field->SetCaret(0, 0, 0));
    const int32_t left = field->GetLabel().GetFrame().left;
    // Caret positions are measured from the label's left edge, so the label's own place in the
    // field is added to get a press position.
    const vCArray<int32_t>& at = field->GetCaretPositions();
    // A point in the first half of 'e' (index 5).
    const vCPoint press { left + at[5] + 1, 15 };
    intptr_t handled = 0;
    // Keeps the first press from being taken as a follow-up to anything earlier.
    clock.AdvanceMs(1000);
    EXPECT_EQ(kResultOK, field->OnLeftDown(&handled, press));
    EXPECT_EQ(handled, reinterpret_cast<intptr_t>(field));
    EXPECT_EQ(field->GetPressCount(), 0);
    EXPECT_EQ(field->GetCaret(), 5);
    EXPECT_EQ(field->GetAnchor(), 5);
    clock.AdvanceMs(150);
    EXPECT_EQ(kResultOK, field->OnLeftDown(&handled, press));
    // The word holding index 5 is "def", from 4 up to but not including 7.
    EXPECT_EQ(field->GetAnchor(), 4);
    EXPECT_EQ(field->GetCaret(), 7);
    clock.AdvanceMs(150);
    EXPECT_EQ(kResultOK, field->OnLeftDown(&handled, press));
    EXPECT_EQ(field->GetAnchor(), 0);
    EXPECT_EQ(field->GetCaret(), 11);
    clock.AdvanceMs(150);
    EXPECT_EQ(kResultOK, field->OnLeftDown(&handled, press));
    EXPECT_EQ(field->GetCaret(), 5);
    EXPECT_EQ(field->GetAnchor(), 5);
    // After a pause a press is a single one again; on the right 40 % of the last character it puts the
    // caret at the end.
    clock.AdvanceMs(1000);
    // Eight tenths of the way across the last character, index 10, lies in its right 40 %, so the
    // caret goes to 11, behind it.
    const int32_t last = at[10] + (at[11] - at[10]) * 8 / 10;
    EXPECT_EQ(kResultOK, field->OnLeftDown(&handled, { left + last, 15 }));
    EXPECT_EQ(field->GetPressCount(), 0);
    EXPECT_EQ(field->GetCaret(), 11);
}

TEST_F(TxEdWidgetTest, DraggingExtendsTheSelectionFromThePress)
{
    Focus();
    ASSERT_EQ(field->SetText(vCString(u"abc def"), 1, 0), 0);
    const int32_t left = field->GetLabel().GetFrame().left;
    const vCArray<int32_t>& at = field->GetCaretPositions();
    // Window coordinates of the backdrop equal its own; the field sits at (10, 10).
    host.drag = { { 10 + left + at[6] + 1, 25 } };
    // The single scripted position gives the drag one round. It is followed within OnLeftDown
    // itself, so when that call returns the anchor is at the pressed character, 1, and the caret
    // at the pointer's character, 6.
    clock.AdvanceMs(1000);
    intptr_t handled = 0;
    EXPECT_EQ(kResultOK, field->OnLeftDown(&handled, { left + at[1] + 1, 15 }));
    EXPECT_EQ(field->GetAnchor(), 1);
    EXPECT_EQ(field->GetCaret(), 6);
}

TEST_F(TxEdWidgetTest, ReturnAndEscapeNotifyTabIsLeftAlone)
{
    Focus();
    ASSERT_EQ(field->SetText(vCString(u"abc"), 1, 0), 0);
    // Drops whatever setting up has broadcast, so the comparison below sees the three keys alone.
    app.messages.clear();
    // Keys 13 and 11 send the same message, 27 another one, and the field marks all three as
    // handled.
    for (int32_t key : { 13, 11, 27 }) {
        intptr_t handled = 0;
        EXPECT_EQ(kResultOK, field->OnKeyDown(&handled, key));
        EXPECT_EQ(handled, reinterpret_cast<intptr_t>(field)) << key;
    }
    const PXMsgWord self = reinterpret_cast<PXMsgWord>(field);
    EXPECT_EQ(app.messages,
        (std::vector<std::pair<uint32_t, PXMsgWord>> {
            { 0xF0000003u, self }, { 0xF0000003u, self }, { 0xF0000004u, self } }));
    // Key 9 must come back unhandled, which leaves it free for others to act on.
    intptr_t handled = 0;
    EXPECT_EQ(kResultOK, field->OnKeyDown(&handled, 9));
    EXPECT_EQ(handled, 0);
}

TEST_F(TxEdWidgetTest, ClipboardCommands)
{
    Focus();
    ASSERT_EQ(field->SetText(vCString(u"abc def"), 1, 0), 0);
    // Caret at 4, then extended to 7: "def" is selected. Cutting it leaves "abc " with its
    // trailing space, and pasting at 0 gives "defabc " with the caret behind the pasted text, at
    // 3.
    EXPECT_EQ(kResultOK, field->SetCaret(4, 0, 0));
    EXPECT_EQ(kResultOK, field->SetCaret(7, 1, 0));
    ASSERT_EQ(field->OnMessage(CTxEdWidget::kMsgCopy, 0, 0, 0, 0), 0);
    EXPECT_EQ(Str(host.clipboard), u"def");
    ASSERT_EQ(field->OnMessage(CTxEdWidget::kMsgCut, 0, 0, 0, 0), 0);
    EXPECT_EQ(LabelText(*field), u"abc ");
    EXPECT_EQ(kResultOK, field->SetCaret(0, 0, 0));
    ASSERT_EQ(field->OnMessage(CTxEdWidget::kMsgPaste, 0, 0, 0, 0), 0);
    EXPECT_EQ(LabelText(*field), u"defabc ");
    EXPECT_EQ(field->GetCaret(), 3);

    // A clipboard that refuses: the cut reports it and keeps the selection.
    host.clipboardResult = 7;
    EXPECT_EQ(kResultOK, field->SetCaret(0, 0, 0));
    EXPECT_EQ(kResultOK, field->SetCaret(3, 1, 0));
    // The clipboard's result is passed on, and the text is removed just when the copy has
    // succeeded; otherwise a refused cut would lose it.
    EXPECT_EQ(field->Cut(), 7);
    EXPECT_EQ(LabelText(*field), u"defabc ");
    EXPECT_EQ(field->GetAnchor(), 0);
    EXPECT_EQ(field->GetCaret(), 3);
    // Numeric fields ignore pasted text that is not a number; an empty clipboard is quietly nothing.
    field->SetNumeric(1, 1);
    host.clipboard = vCString(u"x1");
    EXPECT_EQ(field->Paste(), kResultOK);
    EXPECT_EQ(LabelText(*field), u"defabc ");
    host.clipboard = vCString();
    // The host reports 2 for an empty clipboard, and Paste turns that into success.
    EXPECT_EQ(field->Paste(), kResultOK);
}

TEST_F(TxEdWidgetTest, TheSelectionIsDrawnInvertedOnlyInTheFocusWidget)
{
    // Needed before anything is read back, as the pixels come from the backdrop's offscreen image.
    backdrop.EnableDrawing();
    backdrop.SetFillColour(0xFF000000u);
    ASSERT_EQ(field->SetText(vCString(u"abc def"), 1, 0), 0);
    // The field's image is its colour (white) made opaque; the label's text is black.
    auto pixel = [&](vCRect r) {
        // Takes a rectangle in field coordinates and reads the pixel at its left edge, halfway
        // down. Rows 0 to 30 of the field give backdrop row 10 + 15 = 25.
        CImNav nav(backdrop.GetOffscreenImage());
        return nav.PixelRow(10 + (r.top + r.bottom) / 2)[10 + r.left];
    };
    EXPECT_EQ(kResultOK, backdrop.InvalidateRect({ 0, 0, 300, 60 }, 0));
    EXPECT_EQ(kResultOK, backdrop.Update());
    // SetText has selected the whole text, so there is a selection with a width even before the
    // field has the focus.
    const vCRect selection = field->SelectionRect();
    ASSERT_LT(selection.left, selection.right);
    // Not focused: the background image shows.
    EXPECT_EQ(pixel({ selection.left, 0, selection.left, 30 }) & 0xFFFFFFu, 0xFFFFFFu);
    Focus();
    // Selects again so that the checked column is sure to lie in the selection. The same pixel
    // must now turn from white to black; the mask leaves alpha out of the comparison.
    EXPECT_EQ(kResultOK, field->SelectAll(0));
    EXPECT_EQ(kResultOK, backdrop.InvalidateRect({ 0, 0, 300, 60 }, 0));
    EXPECT_EQ(kResultOK, backdrop.Update());
    EXPECT_EQ(pixel({ selection.left, 0, selection.left, 30 }) & 0xFFFFFFu, 0u);
}

TEST_F(TxEdWidgetTest, LosingTheFocusCollapsesTheSelection)
{
    field->SetNumeric(1, 1);
    Focus();
    ASSERT_EQ(field->SetText(vCString(u"12"), 1, 0), 0);
    EXPECT_NE(field->GetCaret(), field->GetAnchor());
    // Delivers the message straight to the field, naming the field itself as the one that lost the
    // focus.
    field->HandleMessage(CWidget::kMsgFocusLost, reinterpret_cast<PXMsgWord>(field), 0, 0);
    EXPECT_EQ(field->GetCaret(), field->GetAnchor());
    EXPECT_EQ(field->GetBlinkPhase(), 1);
    // The host's text focus flag has been written as 0, not left at its starting -1.
    EXPECT_EQ(host.textFocus, 0);
}

TEST_F(TxEdWidgetTest, ReadsItsTextColourAndDeclinesTextLists)
{
    ResourceFileWriter writer;
    writer.AddResource('tewg', 1, u"Name",
        Chunks()
            .Tag('txcl', 0xFF102030u)
            .Text('font', kTestFontName)
            .Text('text', u"Untitled")
            .Text('txls', u"Choices")
            .Block());
    // The list really is in the stream under the name the field's chunk gives. The missing list
    // checked at the end is therefore the field's own doing, not a failed search.
    Chunks list;
    list.U32(0).U32(1).Str(u"Other");
    writer.AddResource('txlt', 2, u"Choices", list.Get());
    BytesStream stream(writer.Bytes());
    CWidget* widget = CreateWidgetByType(vCString(u"Name"), 'tewg', nullptr, stream.Get());
    ASSERT_NE(widget, nullptr);
    auto* edit = static_cast<CTxEdWidget*>(widget);
    EXPECT_EQ(edit->GetTextColour(), 0xFF102030u);
    EXPECT_EQ(LabelText(*edit), u"Untitled");
    EXPECT_EQ(edit->GetLabel().GetTextList(), nullptr);
    // The created widget has been given no parent, so the test deletes it.
    PXDelete(widget);
}

TEST_F(TxEdWidgetTest, AlignmentPlacesTheLabel)
{
    ASSERT_EQ(field->SetText(vCString(u"HN"), 1, 0), 0);
    struct Case {
        int32_t alignment;
        int32_t left;
    };
    // The label is 25 wide in a field of 200: alignment 1 puts it at the right edge, 175, 2 in the
    // middle and 0 at the left. One field goes through all three, so a placement must not depend
    // on the one before.
    const Case cases[] = { { 1, 200 - 25 }, { 2, 88 }, { 0, 0 } }; // centred: 87.5 rounded
    for (const Case& c : cases) {
        ASSERT_EQ(field->SetAlignment(c.alignment, 1, 0), kResultOK);
        EXPECT_EQ(field->GetJustification(), c.alignment);
        EXPECT_EQ(field->GetLabel().GetFrame().left, c.left) << c.alignment;
    }
}
