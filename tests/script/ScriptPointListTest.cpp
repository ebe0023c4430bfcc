// Point lists read back from a script: a recorded gradient's points come back whole, counted by its
// own event; selection polygons are closed; malformed lines are refused.

#include <tests/script/ScriptTestSupport.h>

#include <foundation/ResultCode.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using scripttest::RecorderFixture;

// Plays the part of a script reader against the fixture's manager: an event line or a block name
// opens a list, point lines are fed one at a time, and EndPointListBlock closes it. The opener or
// an explicit call sets how many points are due, the lines fill the manager's own lists, and the
// end compares the two before the fake host gets the result. A line that is taken answers 2. State
// carries over between calls within a test, so their order matters.
vCString Utf16(const std::string& text)
{
    vCString out;
    // EXPECT is needed here, since a fatal ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(kResultOK, out.SetFromUTF8(text));
    return out;
}

TEST_F(RecorderFixture, ARecordedGradientReadsBackWithTheCountsOfItsEvent)
{
    // Fields run position, midpoint, type, red, green, blue. Two points share position 0.75 but
    // differ in type, 0 then 2, so a reader that reordered them would show.
    const SScriptColourPoint colours[]
        = { { 0, 0.5f, 1, 1, 0, 0.5f }, { 0.75f, 0.25f, 0, 0.25f, 0.5f, 1 }, { 0.75f, 0.5f, 2, 0, 0, 0 } };
    const SScriptAlphaPoint alphas[] = { { 0, 0.5f, 1 }, { 0.5f, 0.5f, 0.25f }, { 1, 0.5f, 0 } };
    manager.RecordCurrentGradient(Text("Dusk"), 0.5f, colours, 3, alphas, 3);
    const std::vector<std::string> lines = Events();
    ASSERT_GE(lines.size(), 3u);

    ASSERT_EQ(manager.BeginGradientFromEvent(Utf16(lines[0])), kResultOK);
    manager.BeginBinaryBlock(Text("Gradient"));
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        vCString line = Utf16(lines[i]);
        ASSERT_EQ(manager.ReadGradientPointLine(line), 2) << lines[i];
    }
    vCString closing = Utf16(lines.back());
    ASSERT_EQ(manager.ReadGradientPointLine(closing), 2);
    // The call changes the string it is given: the recorded line starts with four blanks, yet the
    // brace is now at index 0.
    EXPECT_EQ(closing[0], u'}');
    ASSERT_EQ(manager.EndPointListBlock(), kResultOK);
    EXPECT_EQ(host.gradientName, "Dusk");
    EXPECT_EQ(host.gradientSmooth, 0.5f);
    ASSERT_EQ(host.colours.size(), 3u);
    ASSERT_EQ(host.alphas.size(), 3u);
    EXPECT_EQ(host.colours[1].type, 0u) << "equal positions keep their order";
    EXPECT_EQ(host.colours[2].type, 2u);
    EXPECT_EQ(host.colours[1].green, 0.5f);
    EXPECT_EQ(host.alphas[1].alpha, 0.25f);
    EXPECT_TRUE(manager.GetGradientColours().GetCount() == 0) << "handed over and emptied";
}

TEST_F(RecorderFixture, GradientPointLinesAreLimitedAndCounted)
{
    ASSERT_EQ(manager.BeginGradientFromEvent(Text("Name: \"x\"\tSmooth: 1\tColourPointCount: 1\tAlphaPointCount: 2")),
        kResultOK);
    manager.BeginBinaryBlock(Text("Gradient"));
    struct Case {
        const char* line;
        int32_t result;
    };
    // These lines all feed one open block, in order: the first fills the single colour place,
    // which is why the second is refused.
    const Case cases[] = {
        { "\t\t(Type: 1 (Fore)\tRGB: (1.5, -0.2, 0.5)\tPos: 0.25\tMid: 0.5),", 2 },
        { "\t\t(Type: 1 (Fore)\tRGB: (1, 1, 1)\tPos: 0.5\tMid: 0.5)", kResultBadArgument }, // one too many
        { "\t\t(Alpha: 1\tPos: 0\tMid: 0.5),\t(Alpha: 2\tPos: 1\tMid: 0.5)", 2 },
        { "\t\t(Type: 3 (Odd)\tRGB: (1, 1, 1)\tPos: 0.5\tMid: 0.5)", kResultBadArgument },
        { "\t\t(Hue: 1\tPos: 0\tMid: 0.5)", kResultBadArgument },
        { "\t\tWait: 1.000s", kResultBadArgument },
        { "", 2 },
    };
    for (const Case& c : cases) {
        vCString line = Text(c.line);
        EXPECT_EQ(manager.ReadGradientPointLine(line), c.result) << c.line;
    }
    ASSERT_EQ(manager.GetGradientColours().GetCount(), 1);
    const SScriptColourPoint& colour = manager.GetGradientColours()[0];
    // Out of range values are limited, not refused: red 1.5 becomes 1 and green -0.2 becomes 0.
    EXPECT_EQ(colour.red, 1.0f);
    EXPECT_EQ(colour.green, 0.0f);
    EXPECT_EQ(colour.blue, 0.5f);
    EXPECT_EQ(colour.position, 0.25f);
    ASSERT_EQ(manager.GetGradientAlphas().GetCount(), 2);
    EXPECT_EQ(manager.GetGradientAlphas()[1].alpha, 1.0f);
    // Refused lines left the lists alone, so one colour and two alphas match the event's counts.
    EXPECT_EQ(manager.EndPointListBlock(), kResultOK);

    // An event without its counts is refused; a list that misses a point is too, and keeps its points.
    EXPECT_EQ(manager.BeginGradientFromEvent(Text("Name: \"x\"\tSmooth: 1")), kResultBadArgument);
    // Name and Smooth may be missing; the two counts are enough.
    ASSERT_EQ(manager.BeginGradientFromEvent(Text("ColourPointCount: 2\tAlphaPointCount: 0")), kResultOK);
    vCString one = Text("\t\t(Type: 0 (User)\tRGB: (0, 0, 0)\tPos: 0\tMid: 0.5)");
    EXPECT_EQ(manager.ReadGradientPointLine(one), 2);
    EXPECT_EQ(manager.EndPointListBlock(), kResultBadArgument);
    EXPECT_EQ(manager.GetGradientColours().GetCount(), 1);
}

TEST_F(RecorderFixture, SelectionPolygonsAreClosedBeforeTheyAreSelected)
{
    struct Case {
        std::vector<const char*> lines;
        // Counts the points as written, before closing; with -1 a list of two points passes.
        int32_t expected;
        std::vector<vCRPoint> selected;
    };
    // The first list gets its start point added, so three points become four; the second already
    // ends where it began and stays at three.
    const Case cases[] = {
        { { "(1, 1), (5, 1)", "(5, 5)" }, 3, { { 1, 1 }, { 5, 1 }, { 5, 5 }, { 1, 1 } } },
        { { "(1, 1), (5, 1), (1, 1)" }, 3, { { 1, 1 }, { 5, 1 }, { 1, 1 } } },
        { { "(1, 2), (3, 4) }" }, -1, { { 1, 2 }, { 3, 4 }, { 1, 2 } } },
    };
    for (const Case& c : cases) {
        host.polygon.clear();
        manager.BeginBinaryBlock(Text("Selection Polygon"));
        manager.SetExpectedPointCount(c.expected);
        for (const char* text : c.lines) {
            vCString line = Text(text);
            EXPECT_EQ(manager.ReadGradientPointLine(line), 2) << text;
        }
        EXPECT_EQ(manager.EndPointListBlock(), kResultOK);
        // Fatal, because the loop below indexes both lists by the expected size.
        ASSERT_EQ(host.polygon.size(), c.selected.size());
        for (size_t i = 0; i < c.selected.size(); ++i) {
            EXPECT_EQ(host.polygon[i].x, c.selected[i].x);
            EXPECT_EQ(host.polygon[i].y, c.selected[i].y);
        }
        EXPECT_EQ(manager.GetBlockPoints().GetCount(), 0);
    }
    // A count that differs is refused; a list after another block's name is read and dropped.
    manager.SetExpectedPointCount(4);
    vCString three = Text("(1, 1), (2, 2), (3, 3)");
    EXPECT_EQ(manager.ReadGradientPointLine(three), 2);
    EXPECT_EQ(manager.EndPointListBlock(), kResultBadArgument);
    manager.BeginBinaryBlock(Text("Tool Data"));
    host.polygon.clear();
    vCString other = Text("(7, 8)");
    EXPECT_EQ(manager.ReadGradientPointLine(other), 2);
    EXPECT_EQ(manager.EndPointListBlock(), kResultOK);
    EXPECT_TRUE(host.polygon.empty());
}

} // namespace
