/*
 * Checks the text widget through its public calls, comparing exact mask sizes, mask bytes, drawn
 * pixels and result codes. Most rendering tests first fix the font and pixel size, then set a
 * text, which makes the widget render it into an 8-bit mask and, when asked to resize, take that
 * mask's size. The loading tests build a widget data block in memory, read it back and look at the
 * resulting settings. Exact sizes such as 25 by 22 hold only for the test font at 16 pixels, so
 * changing either means working them out again.
 */
#include <widgets/CTxWidget.h>

#include <foundation/ResultCode.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <tests/widgets/TextTestSupport.h>
#include <widgets/CText.h>
#include <widgets/CTextList.h>
#include <widgets/CWidgetFactory.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Sizes below follow from the test font: "HN" at 16 pixels is 24.0 wide (25 once rounded up) and a line
// is 1.2 x 16 x 2384 / 2048 = 22.35 high (22 once rounded).

namespace {

// Copies the text into a standard string, so that comparisons are by character and the value does
// not depend on the widget's own string.
std::u16string Str(const vCString& s)
{
    return std::u16string(s.View());
}

// Copies Width() bytes from each row in turn, so any padding between rows stays out of the
// comparison. An image that cannot be locked gives an empty vector.
std::vector<uint8_t> MaskBytes(const CImage8& image)
{
    std::vector<uint8_t> bytes;
    CImNav8 nav(const_cast<CImage8*>(&image));
    if (!nav.IsLocked())
        return bytes;
    for (int32_t y = 0; y < nav.Height(); ++y)
        bytes.insert(bytes.end(), nav.PixelRow(y), nav.PixelRow(y) + nav.Width());
    return bytes;
}

// Opens a navigator for each call and does no range check, so x and y must lie inside the image.
uint8_t MaskAt(const CImage8& image, int32_t x, int32_t y)
{
    CImNav8 nav(const_cast<CImage8*>(&image));
    return nav.PixelRow(y)[x];
}

// A 'txwg' chunk named name holding the block, plus any further chunks, as one resource stream.
struct WidgetFile {
    explicit WidgetFile(const Chunks& chunks, const std::vector<std::pair<std::u16string, Bytes>>& lists = {})
    {
        ResourceFileWriter writer;
        writer.AddResource('txwg', 1, u"Label", chunks.Block());
        for (const auto& [name, payload] : lists)
            writer.AddResource('txlt', 2, name, payload);
        // The bytes are taken once, after the label and every list have been added; a resource
        // added to the writer later would not reach the stream.
        stream = std::make_unique<BytesStream>(writer.Bytes());
    }
    int32_t Load(CTxWidget& widget)
    {
        // Going back to the start lets the same file be loaded more than once.
        EXPECT_EQ(kResultOK, stream->Get()->Seek(0));
        return widget.LoadFromResByName(vCString(u"Label"), stream->Get(), nullptr);
    }
    std::unique_ptr<BytesStream> stream;
};

// A 'txlt' payload of the first resource version: exclusivity, count, stored strings.
Bytes TextListPayload(std::initializer_list<std::u16string_view> entries)
{
    Chunks payload;
    payload.U32(0).U32(static_cast<uint32_t>(entries.size()));
    for (std::u16string_view entry : entries)
        payload.Str(entry);
    // Get() rather than Block(): this payload carries no size in front, unlike the widget's own
    // data block.
    return payload.Get();
}

// A text widget in the test font at 16 pixels.
void UseTestFont(CTxWidget& widget)
{
    // Has to run before the text is set for the expected sizes to hold. Setting the pixel size
    // also clears the 16.0 point size a new widget starts with.
    EXPECT_EQ(kResultOK, widget.SetFontName(vCString(kTestFontName), 0, 0));
    EXPECT_EQ(kResultOK, widget.SetPixelSize(16, 0, 0));
}

} // namespace

class TxWidgetTest : public ::testing::Test {
protected:
    // Built afresh for each test and destroyed after the test body, so widgets local to a body are
    // gone before it is.
    FontApp app;
};

TEST_F(TxWidgetTest, ConstructedBlackWithoutTextAutoSizing)
{
    CTxWidget widget;
    EXPECT_EQ(widget.GetType(), static_cast<uint32_t>('txwg'));
    EXPECT_EQ(widget.GetColour(), 0xFF000000u);
    EXPECT_EQ(widget.GetAutoSize(), 1);
    EXPECT_EQ(widget.GetRotation(), 0);
    EXPECT_EQ(widget.GetText(), nullptr);
    EXPECT_EQ(Str(widget.GetTextString()), u"");
    EXPECT_EQ(widget.GetTextListIndex(), -1);
    EXPECT_EQ(Str(widget.GetFontName()), u"Helvetica");
    EXPECT_EQ(widget.GetPointSize(), 16.0f);
    EXPECT_EQ(widget.GetPixelSize(), 0);
    // Rendering needs text and a mask: nothing happens without them.
    EXPECT_EQ(widget.RenderText(1, 1), kResultOK);
    EXPECT_EQ(widget.GetMask(), nullptr);
}

TEST_F(TxWidgetTest, SetTextSizesMaskAndWidgetToTheText)
{
    CTxWidget widget;
    UseTestFont(widget);
    ASSERT_EQ(widget.SetText(vCString(u"HN"), 1, 0), 0);
    ASSERT_NE(widget.GetMask(), nullptr);
    EXPECT_EQ(widget.GetMask()->Width(), 25);
    EXPECT_EQ(widget.GetMask()->Height(), 22);
    EXPECT_EQ(widget.GetWidth(), 25);
    EXPECT_EQ(widget.GetHeight(), 22);
    EXPECT_EQ(widget.GetAutoSize(), 1) << "back on after the resize";
    EXPECT_EQ(Str(widget.GetTextString()), u"HN");

    // Without resize the widget keeps its size; a new size from outside rebuilds the mask, which renders
    // with resize, so an auto-sizing widget returns to its text's size.
    ASSERT_EQ(widget.SetText(vCString(u"HNHN"), 0, 0), 0);
    EXPECT_EQ(widget.GetWidth(), 25);
    ASSERT_EQ(widget.SetSize(60, 30, 0), 0);
    // Two runs of "HN" are about 48 wide, which rounds up to 49 just as 24.0 gives 25; the
    // requested 60 by 30 does not survive.
    EXPECT_EQ(widget.GetWidth(), 49);
    EXPECT_EQ(widget.GetHeight(), 22);
}

TEST_F(TxWidgetTest, SetAutoSizeAloneChangesNothingUntilTheNextRenderingWithResize)
{
    CTxWidget widget;
    UseTestFont(widget);
    widget.SetAutoSize(0);
    ASSERT_EQ(widget.SetText(vCString(u"HN"), 1, 0), 0);
    // Without auto-size the text is drawn into the 4 x 4 mask as it is.
    EXPECT_EQ(widget.GetMask()->Width(), 4);
    widget.SetAutoSize(1);
    EXPECT_EQ(widget.GetMask()->Width(), 4);
    // The explicit call is what applies the new setting: its first argument asks for the resize
    // that grows the mask from 4 to 25.
    ASSERT_EQ(widget.RenderText(1, 0), kResultOK);
    EXPECT_EQ(widget.GetMask()->Width(), 25);
}

TEST_F(TxWidgetTest, LightTextFlagFollowsTheColourSum)
{
    struct Case {
        uint32_t colour;
        int32_t light;
    };
    // The first two cases sit on either side of the limit: 3 x 127 = 381 is light, 127 + 127 + 126
    // = 380 is not.
    const Case cases[] = {
        { 0xFF7F7F7Fu, 1 }, // 381
        { 0xFF7F7F7Eu, 0 }, // 380
        { 0x00FFFFFFu, 1 }, // alpha does not count
        { 0xFF000000u, 0 },
    };
    CTxWidget widget;
    UseTestFont(widget);
    ASSERT_EQ(widget.SetText(vCString(u"l"), 1, 0), 0);
    // The text is set once before the loop, so the flag has to follow from SetColour itself and
    // not from a new text.
    for (const Case& c : cases) {
        widget.SetColour(c.colour, 0);
        EXPECT_EQ(widget.GetRenderer().m_lightText, c.light) << std::hex << c.colour;
        EXPECT_EQ(widget.GetRenderer().m_colour, c.colour);
    }
}

TEST_F(TxWidgetTest, RotationsTurnTheDrawnText)
{
    CTxWidget straight;
    UseTestFont(straight);
    ASSERT_EQ(straight.SetText(vCString(u"HN"), 1, 0), 0);
    // A reference into the straight widget, which must stay alive and must not be rendered again
    // while the rotated masks are compared with it.
    const CImage8& plain = *straight.GetMask();
    const int32_t w = plain.Width();
    const int32_t h = plain.Height();

    for (int32_t rotation : { 1, 2, 3 }) {
        CTxWidget widget;
        UseTestFont(widget);
        EXPECT_EQ(kResultOK, widget.SetRotation(rotation, 0, 0));
        ASSERT_EQ(widget.SetText(vCString(u"HN"), 1, 0), 0);
        const CImage8& mask = *widget.GetMask();
        // Quarter turns swap width and height, giving 22 by 25; the half turn keeps 25 by 22.
        bool quarter = rotation != 2;
        ASSERT_EQ(mask.Width(), quarter ? h : w) << rotation;
        ASSERT_EQ(mask.Height(), quarter ? w : h) << rotation;
        EXPECT_EQ(widget.GetWidth(), mask.Width());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // 1: the text reads upward, its first character at the bottom; 3: downward.
                int32_t tx = rotation == 1 ? y : rotation == 2 ? w - 1 - x : h - 1 - y;
                // With w = 25 and h = 22, the plain pixel (0, 0) lands at (0, 24) for rotation 1,
                // at (24, 21) for rotation 2 and at (21, 0) for rotation 3.
                int32_t ty = rotation == 1 ? w - 1 - x : rotation == 2 ? h - 1 - y : x;
                // ASSERT stops at the first wrong pixel instead of reporting up to 550 of them for
                // one rotation.
                ASSERT_EQ(MaskAt(mask, tx, ty), MaskAt(plain, x, y)) << rotation << ": " << x << "," << y;
            }
    }
}

TEST_F(TxWidgetTest, AnUnknownRotationDrawsNothingButStillResizes)
{
    CTxWidget widget;
    UseTestFont(widget);
    ASSERT_EQ(widget.SetText(vCString(u"HN"), 1, 0), 0);
    // A copy, since the mask is rebuilt below. The 40 by 40 request renders "HN" again and returns
    // to its size, so these bytes still match afterwards.
    std::vector<uint8_t> before = MaskBytes(*widget.GetMask());
    ASSERT_EQ(widget.SetSize(40, 40, 0), 0);
    // The setter accepts the unknown value and reports success; the effect shows only when a text
    // is rendered.
    ASSERT_EQ(widget.SetRotation(5, 0, 0), kResultOK);
    // A new text is not drawn; the widget still takes the (unchanged) mask's size.
    ASSERT_EQ(widget.SetText(vCString(u"l"), 1, 0), 0);
    EXPECT_EQ(MaskBytes(*widget.GetMask()), before);
    EXPECT_EQ(widget.GetWidth(), 25);
}

TEST_F(TxWidgetTest, SizeSettersClearTheOtherSize)
{
    CTxWidget widget;
    // At most one of the two sizes is non-zero at a time. Point, pixel, then point again covers
    // the clearing in both directions.
    EXPECT_EQ(kResultOK, widget.SetPointSize(12.5f, 0, 0));
    EXPECT_EQ(kResultOK, widget.SetPixelSize(20, 0, 0));
    EXPECT_EQ(widget.GetPointSize(), 0.0f);
    EXPECT_EQ(widget.GetPixelSize(), 20);
    EXPECT_EQ(kResultOK, widget.SetPointSize(12.5f, 0, 0));
    EXPECT_EQ(widget.GetPixelSize(), 0);
    EXPECT_EQ(widget.GetPointSize(), 12.5f);
}

TEST_F(TxWidgetTest, TextListSelection)
{
    CTxWidget widget;
    UseTestFont(widget);
    // Result 6 covers every refusal in this test: a null list, no list at all, an index outside
    // the list, and a next entry where there is only one.
    EXPECT_EQ(widget.SetTextList(nullptr), 6);
    EXPECT_EQ(widget.SelectTextListEntry(0, 0, 0), 6);
    EXPECT_EQ(widget.SelectNextTextListEntry(0, 0), 6);

    // The widget takes over a list once it is set, so the test does not delete either list itself.
    CTextList* list = PXNew<CTextList>();
    for (const char16_t* text : { u"Zero", u"One", u"Two" })
        EXPECT_EQ(kResultOK, list->AddEntry(vCString(text), 0));
    ASSERT_EQ(widget.SetTextList(list), kResultOK);
    // Three entries make 0 to 2 valid; 3 is the first index past the end and -1 the first before
    // the start.
    EXPECT_EQ(widget.SelectTextListEntry(3, 0, 0), 6);
    EXPECT_EQ(widget.SelectTextListEntry(-1, 0, 0), 6);
    ASSERT_EQ(widget.SelectTextListEntry(2, 0, 0), kResultOK);
    EXPECT_EQ(Str(widget.GetTextString()), u"Two");
    ASSERT_EQ(widget.SelectNextTextListEntry(0, 0), kResultOK);
    // Stepping on from the last entry, 2, wraps to 0.
    EXPECT_EQ(widget.GetTextListIndex(), 0);
    EXPECT_EQ(Str(widget.GetTextString()), u"Zero");

    CTextList* single = PXNew<CTextList>();
    EXPECT_EQ(kResultOK, single->AddEntry(vCString(u"Only"), 0));
    ASSERT_EQ(widget.SetTextList(single), kResultOK); // the first list is deleted
    // With one entry, wrapping would only select the same text again, so the call is refused
    // instead.
    EXPECT_EQ(widget.SelectNextTextListEntry(0, 0), 6);
}

TEST_F(TxWidgetTest, ImageOperationsOfTheMaskWidgetDoNothing)
{
    CTxWidget widget;
    CImage8* mask = PXNew<CImage8>(3, 3);
    EXPECT_EQ(widget.SetMask(mask, 1, 0), kResultOK);
    EXPECT_EQ(widget.GetMask(), nullptr);
    // SetMask reported success but did not take the mask, so it still belongs to the test and must
    // be deleted here.
    PXDelete(mask);
    EXPECT_EQ(widget.SelectMask(0, 0, 0), kResultOK);
    EXPECT_EQ(widget.SelectNextMask(0, 0), kResultOK);
}

TEST_F(TxWidgetTest, DrawsItsColourThroughTheText)
{
    CTxWidget widget;
    UseTestFont(widget);
    widget.SetColour(0xFFFF0000u, 0);
    ASSERT_EQ(widget.SetText(vCString(u"HN"), 1, 0), 0);
    // Exactly the size of the rendered "HN", so image pixel (x, y) corresponds to mask pixel (x,
    // y).
    CImage image(25, 22);
    {
        // The inner scope ends this navigator before the widget draws into the same image.
        CImNav nav(&image);
        for (int32_t y = 0; y < 22; ++y)
            std::fill(nav.PixelRow(y), nav.PixelRow(y) + 25, 0xFF0000FFu);
    }
    ASSERT_EQ(widget.Draw({ 0, 0, 25, 22 }, &image, 255), kResultOK);
    CImNav nav(&image);
    const CImage8& mask = *widget.GetMask();
    int32_t solid = 0;
    for (int32_t y = 0; y < 22; ++y)
        for (int32_t x = 0; x < 25; ++x) {
            uint8_t m = MaskAt(mask, x, y);
            uint32_t pixel = nav.PixelRow(y)[x];
            // Only the two extremes have an exact expected colour. Partly covered edge pixels are
            // blends and are left unchecked.
            if (m == 255) {
                EXPECT_EQ(pixel, 0xFFFF0000u);
                ++solid;
            } else if (m == 0) {
                EXPECT_EQ(pixel, 0xFF0000FFu);
            }
        }
    // Keeps the test from passing on an empty mask, where the loop would find no text pixel to
    // compare.
    EXPECT_GT(solid, 20);
}

// --- Resource data. ---

TEST_F(TxWidgetTest, ReadsItsSettingsThenLaysOutAndRendersOnce)
{
    // The text comes before the wrapping and justification chunks, yet the final size is the
    // wrapped one: nothing is laid out until the whole block has been read.
    WidgetFile file(Chunks()
                        .Text('font', kTestFontName)
                        .Real('fsiz', 15.5f) // rounds to 16
                        .Text('text', u"HN")
                        .Tag('fbld', 2)
                        .Tag('fita', 2)
                        .Tag('fudl', 1)
                        .Tag('txwr', 2)
                        .Text('fjst', u"right"));
    CTxWidget widget;
    ASSERT_EQ(file.Load(widget), 0);
    EXPECT_EQ(widget.IsReading(), 0);
    EXPECT_EQ(widget.GetPixelSize(), 16);
    EXPECT_EQ(widget.GetPointSize(), 0.0f);
    EXPECT_EQ(widget.GetBold(), 0) << "only 1 turns bold on";
    EXPECT_EQ(widget.GetItalic(), 0);
    EXPECT_EQ(widget.GetUnderline(), 1);
    EXPECT_EQ(widget.GetWrap(), 1) << "any non-zero value turns wrapping on";
    EXPECT_EQ(widget.GetJustification(), 1);
    EXPECT_EQ(Str(widget.GetTextString()), u"HN");
    // Rendered once after layout, wrapped within the 4-pixel mask the text was given: one letter a line
    // ('H' 12.03 wide, rounded up), two lines of 22.35.
    EXPECT_EQ(widget.GetWidth(), 13);
    // The height is rounded after the lines are added: 2 x 22.35 = 44.7 gives 45, not 2 x 22 = 44.
    EXPECT_EQ(widget.GetHeight(), 45);
}

TEST_F(TxWidgetTest, JustificationWordsCompareExactly)
{
    struct Case {
        const char16_t* word;
        int32_t justification;
    };
    const Case cases[] = { { u"left", 0 }, { u"right", 1 }, { u"centre", 2 }, { u"center", 2 }, { u"Centre", 0 },
        { u"middle", 0 }, { u"", 0 } };
    for (const Case& c : cases) {
        WidgetFile file(Chunks().Text('fjst', c.word));
        CTxWidget widget;
        // Starts at 2 so that an expected 0 proves the chunk was applied; a word that is not
        // recognised resets the value rather than leaving it alone.
        EXPECT_EQ(kResultOK, widget.SetJustification(2, 0, 0));
        ASSERT_EQ(file.Load(widget), 0);
        EXPECT_EQ(widget.GetJustification(), c.justification) << Str(vCString(c.word)).size();
    }
}

TEST_F(TxWidgetTest, StringTableTextsAndTheirErrorText)
{
    // Fields are separated by '|' and counted from 0, so field 1 is "One". The id is above
    // 2147483647, so it would not survive being read as a signed 32-bit number.
    FillTable(app.table, { { 3000000010u, u"Zero|One|Two" } });
    struct Case {
        uint32_t id;
        uint32_t field;
        const char16_t* shown;
    };
    const Case cases[] = {
        { 3000000010u, 1, u"One" },
        { 3000000010u, 7, u"%%String Table Error" },
        { 3000000099u, 0, u"%%String Table Error" },
    };
    for (const Case& c : cases) {
        WidgetFile file(Chunks().U32('tex+').U32(c.id).U32(c.field));
        CTxWidget widget;
        // Loading succeeds even when the id or the field does not exist; the failure shows only as
        // the error text.
        ASSERT_EQ(file.Load(widget), 0);
        EXPECT_EQ(Str(widget.GetTextString()), std::u16string(c.shown));
    }
}

TEST_F(TxWidgetTest, TextListFromTheSameFile)
{
    WidgetFile file(Chunks().Text('font', kTestFontName).Text('txls', u"choices").Tag('txlx', 1),
        { { u"choices", TextListPayload({ u"Zero", u"One" }) } });
    CTxWidget widget;
    ASSERT_EQ(file.Load(widget), 0);
    EXPECT_EQ(widget.GetTextListIndex(), 1);
    EXPECT_EQ(Str(widget.GetTextString()), u"One");
    // 4 is the width of the mask before any resize, so a larger value shows that the chosen entry
    // was rendered.
    EXPECT_GT(widget.GetWidth(), 4) << "rendered after the read";
}

TEST_F(TxWidgetTest, AFailedReadNeverLeavesTheWidgetReading)
{
    // A text list that cannot be found, and a block cut short inside a chunk.
    const Bytes chunks = Chunks().Text('text', u"HN").U32('fsiz').Get();
    struct Case {
        const char* what;
        Bytes block;
        int32_t result;
    };
    const Case cases[] = {
        { "missing list", Chunks().Text('font', kTestFontName).Text('txls', u"absent").Block(), kResultCreateFailure },
        { "cut block", Chunks::BlockOf(chunks, static_cast<uint32_t>(chunks.size() + 8)), kResultOK },
    };
    for (const Case& c : cases) {
        CTxWidget widget;
        // ReadData takes the bare block, so no resource file is wrapped around it, and there is no
        // list for "absent" to match.
        BytesStream stream(c.block);
        int32_t result = widget.ReadData(stream.Get());
        // kResultOK in the table does not mean success here: it marks a case where any non-zero
        // result will do.
        if (c.result)
            EXPECT_EQ(result, c.result) << c.what;
        else
            EXPECT_NE(result, 0) << c.what;
        EXPECT_EQ(widget.IsReading(), 0) << c.what;
        // The widget draws again: a new text renders at once.
        UseTestFont(widget);
        ASSERT_EQ(widget.SetText(vCString(u"HN"), 1, 0), 0);
        EXPECT_EQ(widget.GetWidth(), 25) << c.what;
    }
}

TEST_F(TxWidgetTest, TheFactoryCreatesTextWidgetsByTypeCode)
{
    WidgetFile file(Chunks().Text('font', kTestFontName).Text('text', u"HN"));
    // The stream is fresh and still at its start, so no seek is needed. The caller owns the
    // returned widget, hence the delete at the end.
    CWidget* widget = CreateWidgetByType(vCString(u"Label"), 'txwg', nullptr, file.stream->Get());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->GetType(), static_cast<uint32_t>('txwg'));
    EXPECT_EQ(Str(static_cast<CTxWidget*>(widget)->GetTextString()), u"HN");
    PXDelete(widget);
}
