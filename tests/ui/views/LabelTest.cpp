// Labels keep their text inside them: a text too wide for one line shrinks (when asked) and then ends in
// an ellipsis, a centred one never spills past either edge, a label of several lines breaks between
// words, and the alerts and the navigation bar give their texts the room they need.
#include <tests/support/StandInApp.h>
#include <tests/ui/views/LabelFit.h>
#include <tests/ui/views/ViewScene.h>
#include <ui/views/CButton.h>
#include <ui/views/CLabel.h>
#include <ui/views/CModalView.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CViewController.h>

#include <foundation/CResourcePool.h>

#include <memory>
#include <string>

namespace {

// An application whose font pool lends the labels the platform's font: without one text draws nothing.
class FontPoolApp : public StandInApp {
public:
    ~FontPoolApp() override
    {
        for (CResourcePool& pool : pools)
            pool.DeleteAll();
    }
    CResourcePool* GetResourcePool(int32_t pool) override { return pool >= 0 && pool < 6 ? &pools[pool] : nullptr; }
    CResourcePool pools[6];
};

// A view scene with the font at hand.
struct TextScene : FontPoolApp, ViewScene { };

const vCString kLong(u"Scripting Commands for a long evening of painting");

TEST(Labels, OneLineTextsThatDoNotFitEndInAnEllipsisWhateverTheAlignment)
{
    struct Case {
        TextAlignment alignment;
        int32_t width;
    };
    const Case cases[] = { { TextAlignment::Left, 80 }, { TextAlignment::Centre, 80 }, { TextAlignment::Right, 80 },
        { TextAlignment::Centre, 150 }, { TextAlignment::Centre, 4 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.alignment)) + " in " + std::to_string(c.width));
        TextScene scene;
        auto* label = scene.Add<CLabel>(MakeRect(10, 10, c.width, 30));
        label->SetAlignment(c.alignment);
        label->SetText(kLong);
        ASSERT_EQ(label->ShownLines().size(), 1u);
        const vCString& shown = label->ShownLines().front();
        if (c.width > 10) {
            EXPECT_EQ(labelfit::TextCut(*label), "");
            EXPECT_TRUE(labelfit::EndsInEllipsis(shown)) << shown.ToUTF8();
            // As much of the text as fits: one more character would not.
            EXPECT_EQ(kLong.View().substr(0, static_cast<size_t>(shown.Length() - 1)),
                shown.View().substr(0, shown.Length() - 1));
            EXPECT_GT(label->TextWidth(), c.width - 12);
        } else
            EXPECT_TRUE(shown.IsEmpty()) << "not even the ellipsis fits";
    }
}

TEST(Labels, ATextThatFitsIsShownWholeAndPlacedByItsAlignment)
{
    TextScene scene;
    auto* label = scene.Add<CLabel>(MakeRect(0, 0, 300, 40));
    label->SetText(u"Layers");
    const int32_t width = label->TextWidth();
    ASSERT_GT(width, 0);
    const std::pair<TextAlignment, int32_t> cases[] = { { TextAlignment::Left, 0 },
        { TextAlignment::Centre, (300 - width) / 2 }, { TextAlignment::Right, 300 - width } };
    for (const auto& [alignment, x] : cases) {
        label->SetAlignment(alignment);
        EXPECT_EQ(labelfit::TextWhole(*label), "");
        ASSERT_EQ(label->ShownLineFrames().size(), 1u);
        EXPECT_EQ(label->ShownLineFrames().front().left, x);
    }
}

TEST(Labels, ShrinkingComesFirstAndTheEllipsisOnlyBelowTheSmallestSize)
{
    TextScene scene;
    auto* label = scene.Add<CLabel>(MakeRect(0, 0, 186, 24));
    label->SetText(u"Oil Brush: Soft Blender Glaze");
    label->SetShrinkToFit(true, 13.0f);
    EXPECT_EQ(labelfit::TextWhole(*label), "");
    EXPECT_LT(label->ShownFontSize(), 17.0f);
    EXPECT_GE(label->ShownFontSize(), 13.0f);
    label->SetText(kLong);
    EXPECT_EQ(label->ShownFontSize(), 13.0f);
    EXPECT_EQ(labelfit::TextCut(*label), "");
    EXPECT_TRUE(labelfit::EndsInEllipsis(label->ShownLines().front()));
}

TEST(Labels, ALabelOfSeveralLinesBreaksBetweenWordsAndAtLineEnds)
{
    TextScene scene;
    auto* label = scene.Add<CLabel>(MakeRect(0, 0, 120, 200));
    label->SetNumberOfLines(0);
    label->SetAlignment(TextAlignment::Centre);
    label->SetText(u"The picture was saved in your Exports folder as \"Urban sketch.png\".\n\nDone");
    EXPECT_EQ(labelfit::TextWhole(*label), "");
    const std::vector<vCString>& lines = label->ShownLines();
    ASSERT_GT(lines.size(), 4u);
    EXPECT_EQ(lines.back(), vCString(u"Done"));
    EXPECT_TRUE(lines[lines.size() - 2].IsEmpty()) << "the blank line between the line ends";
    for (const vCString& line : lines)
        EXPECT_TRUE(line.IsEmpty() || line[0] != u' ') << line.ToUTF8();
    EXPECT_EQ(
        label->HeightForWidth(120), static_cast<int32_t>(lines.size()) * label->ShownLineFrames().front().Height());
    // A word wider than the label alone breaks within itself; a line limit ends the last line allowed
    // in an ellipsis.
    label->SetText(u"Pneumonoultramicroscopicsilicovolcanoconiosis");
    EXPECT_EQ(labelfit::TextWhole(*label), "");
    EXPECT_GT(label->ShownLines().size(), 1u);
    label->SetText(kLong);
    label->SetNumberOfLines(2);
    EXPECT_EQ(labelfit::TextCut(*label), "");
    ASSERT_EQ(label->ShownLines().size(), 2u);
    EXPECT_TRUE(labelfit::EndsInEllipsis(label->ShownLines().back()));
}

TEST(Labels, AnAlertWrapsALongMessageAndGrowsToHoldIt)
{
    TextScene scene;
    const std::string name(60, 'U');
    const vCString message(
        (u"The picture was saved in your Exports folder as \"" + std::u16string(60, u'U') + u".png\".").c_str());
    CModalView* alert = ShowAlert(scene.window, u"Shared", message, u"OK", nullptr);
    CLabel* shown = nullptr;
    for (int32_t i = 0; i < alert->Panel()->SubviewCount(); ++i) {
        auto* label = dynamic_cast<CLabel*>(alert->Panel()->SubviewAt(i));
        if (label && label->Text() == message)
            shown = label;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(labelfit::TextWhole(*shown), "");
    EXPECT_GT(shown->ShownLines().size(), 1u);
    EXPECT_TRUE(labelfit::Inside(alert->Panel()->Frame(), scene.window.Bounds()));
    // The button sits under the whole message.
    EXPECT_GE(alert->Button(0)->Frame().top, shown->Frame().bottom);
    EXPECT_EQ(labelfit::TextWhole(*alert->Button(0)->TitleLabel()), "");
}

// A screen of the stack with a title and, when asked, its edit button on the right of the bar.
std::unique_ptr<CViewController> Titled(const vCString& title, bool rightButton)
{
    auto screen = std::make_unique<CViewController>();
    screen->SetTitle(title);
    if (rightButton)
        screen->SetRightBarButton(screen->EditButton());
    return screen;
}

TEST(Labels, TheNavigationBarGivesItsTitleTheRoomTheButtonsLeave)
{
    struct Case {
        int32_t width;
        bool pushed;
        bool rightButton;
        bool whole;
    };
    // A popup's narrow bar without buttons holds the title whole; beside a back button it ends in an
    // ellipsis, never cut at both ends.
    const Case cases[] = { { 240, false, false, true }, { 240, true, false, false }, { 768, true, true, true },
        { 320, false, true, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.pushed ? " pushed" : "") + (c.rightButton ? " with a button" : ""));
        TextScene scene;
        const vCString title(u"Scripting Commands");
        CNavigationController navigation(Titled(c.pushed ? vCString(u"Menu") : title, !c.pushed && c.rightButton));
        scene.window.AddSubview(navigation.View());
        navigation.View()->SetFrame(MakeRect(0, 0, c.width, 300));
        if (c.pushed)
            ASSERT_TRUE(navigation.Push(Titled(title, c.rightButton), NavigationAnimation::None));
        CLabel* label = navigation.BarTitle();
        ASSERT_NE(label, nullptr);
        ASSERT_EQ(label->Text(), title);
        EXPECT_EQ(labelfit::TextCut(*label), "");
        if (c.whole)
            EXPECT_EQ(labelfit::TextWhole(*label), "");
        else
            EXPECT_TRUE(labelfit::EndsInEllipsis(label->ShownLines().front()));
        (void)navigation.View()->TakeFromSuperview(); // the stack owns its view, not the window
    }
}

} // namespace
