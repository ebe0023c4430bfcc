// The typed readers of an event line's labelled fields, and the stroke player's reading of point, head
// and header lines, on a script's own variables and transform (no painting: the player's target has
// none, so only what is read is checked here).

#include <tests/script/ScriptInterpreterSupport.h>

#include <script/CScriptPlayer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using interptest::ScriptRunner;
using Text = std::u16string;

Text U(const std::string& ascii)
{
    return Text(ascii.begin(), ascii.end());
}

// The script that the readers evaluate in: one global real, a = 0.25.
constexpr const char* kScope = "real global_a = 0.25\n";

// Looks the label up and reads the value from the position FindField returns, just behind the
// label's colon. The -1 for a missing label is this helper's own code, kept apart from the
// readers' 0, 6 and 16, and out is then not touched.
int32_t ReadAt(CScriptInterpreter& ip, const std::string& line, const char* label, float& out)
{
    const Text text = U(line);
    const int32_t at = CScriptInterpreter::FindField(text, U(label));
    return at < 0 ? -1 : ip.ReadRealField(out, text, at);
}

TEST(ScriptFieldReaders, SingleValuesAreCutAtWhiteSpaceUnlessParenthesised)
{
    ScriptRunner run(kScope);
    // The script has to run to its end first, since global_a exists only once its declaration has
    // been executed.
    ASSERT_TRUE(run.Ended());
    struct Case {
        const char* line;
        int32_t status;
        float value;
    };
    // Outside parentheses the value ends at the first white space: 0.5 * 2 reads as 0.5, while
    // 0.5*2 and (0.5 * 2) read as 1. In the same way global_a + 0.1 gives 0.25 bare and 0.35 in
    // parentheses.
    const Case cases[] = {
        { "\tPr: 0.5\tTi: 1", 0, 0.5f }, { "\tPr: 0.5 * 2\tTi: 1", 0, 0.5f }, { "\tPr: (0.5 * 2)\tTi: 1", 0, 1.0f },
        { "\tPr: 0.5*2", 0, 1.0f }, { "\tPr: (global_a + 0.1)\tTi: 1", 0, 0.35f }, { "\tPr: global_a + 0.1", 0, 0.25f },
        { "\tTi: 1\tPr:\t", 6, -7.0f }, // an empty value: refused, the output kept
        { "\tPr: \"text\"", 6, -7.0f }, { "\tPr: nothing_declared", 6, -7.0f },
        { "\tTi: 0.3\tPr: 0.75", 0, 0.75f }, // labels in any order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A number that no row's text yields, so finding it afterwards proves that a refused read
        // left the output alone.
        float value = -7.0f;
        EXPECT_EQ(ReadAt(run.ip, c.line, "Pr:", value), c.status);
        EXPECT_FLOAT_EQ(value, c.value);
    }
    float untouched = -7.0f;
    EXPECT_EQ(ReadAt(run.ip, "\tTi: 1", "Pr:", untouched), -1) << "a missing label is not read";
}

TEST(ScriptFieldReaders, IntegerUnsignedAndFlagConversions)
{
    ScriptRunner run(kScope);
    ASSERT_TRUE(run.Ended());
    CScriptInterpreter& ip = run.ip;
    struct IntCase {
        const char* value;
        int32_t status;
        int32_t out;
    };
    // Reals are truncated toward zero, so -2.9 becomes -2. Flags and quoted text are not
    // converted, and 99 is the value put there beforehand.
    for (const IntCase& c : std::vector<IntCase> {
             { "2.9", 0, 2 }, { "-2.9", 0, -2 }, { "7", 0, 7 }, { "yes", 6, 99 }, { "\"7\"", 6, 99 } }) {
        SCOPED_TRACE(c.value);
        int32_t out = 99;
        EXPECT_EQ(ip.ReadIntField(out, U(c.value), 0), c.status);
        EXPECT_EQ(out, c.out);
    }
    struct UnsignedCase {
        const char* value;
        int32_t status;
        uint32_t out;
    };
    // Negative values depend on their kind: the real -1.5 is held at 0, but the integer -1 keeps
    // its bits and becomes 0xFFFFFFFF. That also lets a hex literal above the signed range, such
    // as 0x0FFFF0000, come through unchanged.
    for (const UnsignedCase& c : std::vector<UnsignedCase> {
             { "-1.5", 0, 0u }, { "0x0FFFF0000", 0, 0xFFFF0000u }, { "-1", 0, 0xFFFFFFFFu }, { "no", 6, 5u } }) {
        SCOPED_TRACE(c.value);
        uint32_t out = 5;
        EXPECT_EQ(ip.ReadUnsignedField(out, U(c.value), 0), c.status);
        EXPECT_EQ(out, c.out);
    }
    struct FlagCase {
        const char* value;
        int32_t status;
        int32_t out;
    };
    // A flag field takes the words as well as numbers and stores 0 or 1, so 2 becomes 1. Quoted
    // yes is a string and is refused, leaving the 9.
    for (const FlagCase& c : std::vector<FlagCase> {
             { "YES", 0, 1 }, { "no", 0, 0 }, { "2", 0, 1 }, { "0.0", 0, 0 }, { "\"yes\"", 6, 9 } }) {
        SCOPED_TRACE(c.value);
        int32_t out = 9;
        EXPECT_EQ(ip.ReadFlagField(out, U(c.value), 0), c.status);
        EXPECT_EQ(out, c.out);
    }
}

TEST(ScriptFieldReaders, ListsOpenAtTheFirstParenthesisAndNeedCommasAndTheClose)
{
    ScriptRunner run(kScope);
    ASSERT_TRUE(run.Ended());
    CScriptInterpreter& ip = run.ip;
    struct Case {
        const char* line;
        int32_t status;
        vCRPoint out;
    };
    // Two failures are told apart: 16 when the rest of the line has no opening parenthesis, 6 when
    // a list opened but did not read to its close. Values are stored as they are read, so (1 2)
    // has written x before the missing comma stops it, and y is still -9.
    const Case cases[] = {
        { "Loc: (1, 2)", 0, { 1, 2 } }, { "Loc: ( 1 ,  2 )\tPr: 1", 0, { 1, 2 } }, // white space around values
        { "Loc: 5\tDr: (3, 4)", 0, { 3, 4 } }, // the list opens wherever the first "(" is
        { "Loc: (global_a * 4, -global_a)", 0, { 1, -0.25f } }, { "Loc: (1, 2", 6, { 1, 2 } },
        { "Loc: (1 2)", 6, { 1, -9 } },
        { "Loc: (1, 2, 3)", 6, { 1, 2 } }, // three values read as a pair: both written, then refused
        { "Loc: 1, 2", 16, { -9, -9 } }, { "Loc:", 16, { -9, -9 } }, // the position is the line's end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        vCRPoint out { -9, -9 };
        const Text line = U(c.line);
        EXPECT_EQ(ip.ReadRealPairField(out, line, CScriptInterpreter::FindField(line, u"Loc:")), c.status);
        EXPECT_FLOAT_EQ(out.x, c.out.x);
        EXPECT_FLOAT_EQ(out.y, c.out.y);
    }
    vCRect quad;
    // The last argument is the position just behind the label, 5 for Rect with its colon. An int
    // list truncates its values, so 2.7 is read as 2.
    EXPECT_EQ(ip.ReadIntQuadField(quad, u"Rect: (1, 2.7, 3, -4)", 5), 0);
    EXPECT_EQ(quad, (vCRect { 1, 2, 3, -4 }));
    C3RPoint triple;
    EXPECT_EQ(ip.ReadRealTripleField(triple, u"C: (0.5, global_a, 1)", 2), 0);
    EXPECT_EQ(triple, (C3RPoint { 0.5f, 0.25f, 1 }));
    // The fourth value is missing, so the read fails at the closing parenthesis; the three already
    // stored stay and the last keeps its -1.
    vCRRect short_quad { -1, -1, -1, -1 };
    EXPECT_EQ(ip.ReadRealQuadField(short_quad, u"R: (1, 2, 3)", 2), 6);
    EXPECT_EQ(short_quad, (vCRRect { 1, 2, 3, -1 }));
}

TEST(ScriptFieldReaders, ThePlaybackSizeFactorIsHeldBetweenAThousandthAndAThousand)
{
    struct Case {
        const char* script;
        float ratio;
        float factor;
    };
    // The rows fit a factor that is the mean of the two scales times the size ratio, then held to
    // the limits: 4 and 2 at ratio 1 give 3, 1000 at ratio 2 gives 2000 and is held to 1000, 0.001
    // at 0.5 gives 0.0005 and is raised to 0.001.
    const Case cases[] = {
        { "", 1, 1 },
        { "SetTransScale(2, 2)\n", 0.5f, 1 },
        { "SetTransScale(1000, 1000)\n", 2, 1000 },
        { "SetTransScale(0.001, 0.001)\n", 0.5f, 0.001f },
        { "SetTransScale(4, 2)\n", 1, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptRunner run(c.script);
        ASSERT_TRUE(run.Ended());
        run.ip.SetSizeRatio(c.ratio, c.ratio);
        EXPECT_FLOAT_EQ(run.ip.PlaybackSizeFactor(), c.factor);
    }
}

// A target without a painting: the player reads lines, and a stroke finds no canvas.
class NoPainting : public CScriptPlaybackTarget {
public:
    CCanvas* GetCanvas() override { return nullptr; }
    CToolBase* GetCurrentTool() override { return nullptr; }
};

TEST(ScriptStrokeLines, PointLinesTakeDefaultsLimitsAndTheTransformsTurn)
{
    // Half a turn in radians: a position (100, 50) lands on (-100, -50), and an angle counted in
    // whole turns moves by 0.5.
    ScriptRunner run("SetTransRotation(3.14159265)\n");
    ASSERT_TRUE(run.Ended());
    NoPainting target;
    CScriptPlayer player(run.ip, target);
    struct Case {
        const char* line;
        CStrokePoint expected;
        int32_t inverted;
    };
    // The other members keep the defaults of CStrokePoint, so the first row demands that labels
    // left out of the line give those same defaults.
    CStrokePoint onlyLoc;
    onlyLoc.x = -100;
    onlyLoc.y = -50;
    CStrokePoint limited = onlyLoc;
    limited.pressure = 1;
    limited.tilt = 0;
    // 0.75 moved by half a turn, brought into the range below 1; barrelTwist likewise goes from 0
    // to 0.5, while fingerWheel is not turned.
    limited.rotation = 0.25f;
    limited.fingerWheel = 0.5f;
    limited.barrelTwist = 0.5f;
    limited.cornerFlag = 1;
    const Case cases[] = {
        // Only a position: every other value its default (a missing rotation is not turned).
        { "Loc: (100, 50)", onlyLoc, 0 },
        { "Loc: (100, 50)\tPr: 1.7\tTi: -0.2\tRo: 0.75\tFw: 0.5\tBt: 0\tRv: YES\tIv: YES", limited, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CStrokePoint point;
        point.x = point.y = CStrokeRecord::kUnset;
        int32_t inverted = 0;
        ASSERT_EQ(player.ReadStrokePointLine(U(c.line), point, inverted), 0);
        EXPECT_NEAR(point.x, c.expected.x, 1e-3);
        EXPECT_NEAR(point.y, c.expected.y, 1e-3);
        EXPECT_FLOAT_EQ(point.pressure, c.expected.pressure);
        EXPECT_FLOAT_EQ(point.tilt, c.expected.tilt);
        EXPECT_NEAR(point.rotation, c.expected.rotation, 1e-6);
        EXPECT_FLOAT_EQ(point.fingerWheel, c.expected.fingerWheel);
        EXPECT_NEAR(point.barrelTwist, c.expected.barrelTwist, 1e-6);
        EXPECT_EQ(point.cornerFlag, c.expected.cornerFlag);
        EXPECT_EQ(inverted, c.inverted);
    }
    // The tilt's parenthesis is not closed, which fails the line after position and pressure were
    // stored. The position is already turned by then, x from 3 to -3.
    CStrokePoint failed;
    int32_t inverted = 0;
    EXPECT_EQ(player.ReadStrokePointLine(u"Loc: (3, 4)\tPr: 0.5\tTi: (1", failed, inverted), 6);
    EXPECT_NEAR(failed.x, -3, 1e-3) << "values read before the failing one stay";
    EXPECT_FLOAT_EQ(failed.pressure, 0.5f);
}

// Plays a script of stroke header blocks with the given player on a target without a painting.
struct HeaderRun {
    // Members are built in the order written and destroyed in reverse: ip takes the host's address
    // and player is given ip and target, so those have to come first.
    interptest::RecordingHost host;
    interptest::LogCatcher log;
    CScriptInterpreter ip { &host };
    NoPainting target;
    CScriptPlayer player { ip, target };

    explicit HeaderRun(const std::string& script)
    {
        // The player has to be attached before the script starts, because the event blocks are
        // read through it while the script runs.
        ip.SetEventPlayer(&player);
        EXPECT_EQ(ip.Start(script, u"/scripts/strokes.txt"), 0);
        (void)ip.RunToEnd(1000); // the outcome is read from the host and the player
    }
};

TEST(ScriptStrokeLines, HeaderBlocksFillThePlaybackStroke)
{
    HeaderRun run("<Events>\n"
                  "<StrokeEvent>\n"
                  "\t<StrokeHeader>\n"
                  "\t\t<Recorded>\tNo\t</Recorded>\n"
                  "\t\t<RandSeed>\t0x0FFFFFFFF, 0x000000000\t</RandSeed>\n"
                  "\t\t<Smooth>\tCount:\t4\n"
                  "\t\t\tLoc: (1, 2)\n"
                  "\t\t\tLoc: (3, 4)\n"
                  "\t\t\tLoc: (5, 6)\tPr: 0.5\n"
                  "\t\t\tLoc: (7, 8)\n"
                  "\t\t</Smooth>\n"
                  "\t\t<PrevA>\tLoc: (9, 10)\tPr: 0.25\t</PrevA>\n"
                  "\t\t<NewHd>\tLoc: (11, 12)\tPr: 0.5\tDr: (0.6, 0.8)\tHd: (-0.8, 0.6)\t</NewHd>\n"
                  "\t</StrokeHeader>\n"
                  "</StrokeEvent>\n"
                  "</Events>\n");
    EXPECT_TRUE(run.host.boxes.empty()) << run.host.boxes.front();
    const CStrokeRecord& stroke = run.player.GetPlaybackStroke();
    EXPECT_EQ(stroke.spare, 0) << "the recorded flag";
    EXPECT_EQ(stroke.seedFirst, 0xFFFFFFFFu);
    EXPECT_EQ(stroke.seedSecond, 0u);
    ASSERT_EQ(stroke.smoothing.GetCount(), 4);
    EXPECT_FLOAT_EQ(stroke.smoothing[2].pressure, 0.5f);
    EXPECT_FLOAT_EQ(stroke.prevA.x, 9);
    EXPECT_FLOAT_EQ(stroke.prevA.pressure, 0.25f);
    EXPECT_FLOAT_EQ(stroke.newHead.sample.y, 12);
    EXPECT_FLOAT_EQ(stroke.newHead.direction[1], 0.8f);
    EXPECT_FLOAT_EQ(stroke.newHead.normal[0], -0.8f);
    EXPECT_FALSE(run.player.IsStrokeUnderWay()) << "no painting: the stroke did not begin";
}

TEST(ScriptStrokeLines, SmoothingCountsAreHeldAndChecked)
{
    struct Case {
        const char* count;
        int32_t points;
        int32_t expected;
        const char* message; // "" when none
    };
    // The count is truncated and held between 0 and 20: 25 becomes 20, -3 becomes 0, 4.9 becomes
    // 4. Point lines beyond the count are reported without raising it: three lines for a count of
    // 2 give the first message, and 21 lines, one more than the largest count, give the other.
    const Case cases[] = {
        { "25", 20, 20, "" },
        { "2", 3, 2, "Too few points in smoothing block?" },
        { "-3", 0, 0, "" },
        { "4.9", 4, 4, "" },
        { "3", 21, 3, "Too many smoothing points." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::string script
            = "<Events>\n<StrokeEvent>\n<StrokeHeader>\n<Smooth>\tCount:\t" + std::string(c.count) + "\n";
        for (int32_t i = 0; i < c.points; ++i)
            script += "\tLoc: (" + std::to_string(i) + ", 1)\n";
        script += "</Smooth>\n</StrokeHeader>\n</StrokeEvent>\n</Events>\n";
        HeaderRun run(script);
        EXPECT_EQ(run.player.GetSmoothCount(), c.expected);
        // Searching for an empty message matches any text, so for rows without a message this is
        // true as soon as a box appeared, and the check below then demands that there was none.
        const bool reported = !run.host.boxes.empty() && run.host.boxes.front().find(c.message) != std::string::npos;
        EXPECT_EQ(reported, std::string(c.message).size() > 0)
            << (run.host.boxes.empty() ? "" : run.host.boxes.front());
        if (reported)
            EXPECT_NE(run.host.boxes.front().find("/scripts/strokes.txt"), std::string::npos) << "the file is named";
    }
}

TEST(ScriptStrokeLines, MalformedStrokeLinesStopTheScriptWithTheirLine)
{
    struct Case {
        const char* line;
        bool stops;
    };
    const Case cases[] = {
        { "\tLoc: (1, 2\n", true }, { "\tToolProp\t0x0B2D05E64, 3 }\n", true }, // no "{"
        { "\tToolProp\t{ 0x0B2D05E64, 3\n", true }, // no "}"
        { "\tToolProp\t{ 0x0B2D05E64 }\n", false }, // no ",": ignored
        { "\tPr: 0.5\n", false }, // no position: the current point is unset, nothing drawn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Four lines stand before the tested one, which is where the Line: 5 expected below comes
        // from; a line added to the header block moves that number.
        HeaderRun run(std::string("<Events>\n<StrokeEvent>\n<StrokeHeader>\n</StrokeHeader>\n") + c.line
            + "</StrokeEvent>\n</Events>\n");
        const bool stopped = !run.host.boxes.empty();
        EXPECT_EQ(stopped, c.stops);
        if (stopped)
            EXPECT_NE(run.host.boxes.front().find("Line: 5"), std::string::npos) << run.host.boxes.front();
    }
}

// A point list after a data block of the given name, with the script's transform set first.
std::string PointListScript(const char* name, const char* transform, const char* points)
{
    return std::string(transform) + "<Events>\nEvType: Command\tCommandID: " + name
        + "\tParamType: BinaryData\tValue: {\n}\n<PointsArray>\n" + points + "}    // End of the list\n</Events>\n";
}

TEST(ScriptPointLists, SelectionPolygonsAreClosedAndPlacedByTheTransform)
{
    // No selection is made from a polygon in this version: a polygon that reads is still closed and
    // placed, then refused with a notice to the painter, and the script goes on; a malformed list stops
    // the script where it lies.
    const char* const refused = "The selection polygon is not supported by this version";
    struct Case {
        const char* name;
        const char* transform;
        const char* points;
        std::vector<vCRPoint> polygon; // read and placed
        const char* report; // what the painter is told
        bool fails; // the script stops
    };
    // Scaling comes before the offset: (3, 2) becomes 2 * 3 + 10 = 16 and 2 * 2 + 20 = 24. A
    // polygon whose last point differs from its first gets the first appended, so three points
    // become four.
    const Case cases[] = {
        { "Selection Polygon", "", "\t\t(1, 1), (5, 1)\n\t\t(5, 5)\n", { { 1, 1 }, { 5, 1 }, { 5, 5 }, { 1, 1 } },
            refused, false },
        // Already closed: nothing appended. Values are expressions.
        { "Selection Polygon", "", "(1, 1), (2 * 3, 1), (1, 1)\n", { { 1, 1 }, { 6, 1 }, { 1, 1 } }, refused, false },
        { "Selection Polygon", "SetTransOffset(10, 20)\nSetTransScale(2, 2)\n", "(1, 1), (3, 1), (3, 2)\n",
            { { 12, 22 }, { 16, 22 }, { 16, 24 }, { 12, 22 } }, refused, false },
        { "Selection Polygon", "", "", {}, refused, false }, // an empty polygon is no more supported
        { "Selection Polygon", "", "(1, 1) (3, 1)\n", { { 1, 1 }, { 3, 1 }, { 1, 1 } }, refused,
            false }, // the comma may go
        { "Selection Polygon", "", "(1, 1), Wait: 1\n", {}, "Line: 5", true },
        { "Selection Polygon", "", "(1, 1\n", {}, "Line: 5", true },
        // A gradient's list is read by its gradient event; without one it stops the script where it lies.
        { "Gradient", "", "(Alpha: 1\tPos: 0\tMid: 0.5)\n", {}, "Line: 5", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.transform + c.points);
        HeaderRun run(PointListScript(c.name, c.transform, c.points));
        // Both outcomes show one box, so HasFailed is what tells a stopped script from a notice
        // after which it went on.
        EXPECT_EQ(run.ip.HasFailed(), c.fails);
        ASSERT_EQ(run.host.boxes.size(), 1u);
        EXPECT_NE(run.host.boxes.front().find(c.report), std::string::npos) << run.host.boxes.front();
        const std::vector<vCRPoint>& polygon = run.player.GetLastPolygon();
        ASSERT_EQ(polygon.size(), c.polygon.size());
        for (size_t i = 0; i < polygon.size(); ++i) {
            EXPECT_FLOAT_EQ(polygon[i].x, c.polygon[i].x) << i;
            EXPECT_FLOAT_EQ(polygon[i].y, c.polygon[i].y) << i;
        }
    }
}

} // namespace
