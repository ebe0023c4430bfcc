// Stroke interpolation: dab points on the Catmull-Rom curve through the sample window at the tool's
// spacing, checked against the formulas in double precision; the zoomed spacing floors, corners that
// keep their point, resting dabs of the tools that walk the curve, and the direction and normal.

#include "StrokeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <foundation/ResultCode.h>

using namespace stroketest;

namespace {

struct P {
    double x, y;
};

// q(u) = 0.5 (2 P1 + u (C1 + u (C2 + u C3))), written out independently in double precision.
P CatmullRom(P p0, P p1, P p2, P p3, double u)
{
    auto axis = [u](double a, double b, double c, double d) {
        return 0.5
            * (2 * b + (-a + c) * u + (2 * a - 5 * b + 4 * c - d) * u * u + (-a + 3 * b - 3 * c + d) * u * u * u);
    };
    return { axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y) };
}

class InterpolationTest : public ::testing::Test {
protected:
    void Fill(PaintTool& tool, const std::vector<CStrokePoint>& samples)
    {
        EXPECT_EQ(kResultOK, tool.m_Stroke.window.samples.SetSize(0));
        for (const CStrokePoint& sample : samples)
            EXPECT_EQ(kResultOK, tool.m_Stroke.window.samples.Add(sample));
        tool.m_Stroke.window.cursor = 0;
        tool.m_Stroke.window.carried = 0;
        tool.m_Stroke.dabs.prev = tool.m_Stroke.dabs.cur = tool.m_Stroke.dabs.next = samples.front();
    }

    ManualClock clock { 1000 };
    ClockScope clockScope { &clock };
    StrokeCanvas canvas { 64, 64 };
};

} // namespace

TEST_F(InterpolationTest, FewerThanFourSamplesMakeNoDabPointAndChangeNothing)
{
    PaintTool tool;
    Fill(tool, { Sample(0, 0), Sample(10, 0), Sample(20, 0) });
    const CStrokePoint next = tool.m_Stroke.dabs.next;
    EXPECT_EQ(tool.InterpolateStroke(canvas.Handle()), 0);
    EXPECT_EQ(tool.m_Stroke.window.samples.GetCount(), 3);
    EXPECT_EQ(tool.m_Stroke.window.cursor, 0.0f);
    EXPECT_EQ(tool.m_Stroke.dabs.next, next);
}

TEST_F(InterpolationTest, FirstDabPointLiesOnTheCurveAtTheSpacing)
{
    // Cursor 0: P0 = P1 = sample 0 (the index below 0 is clamped), P2 = sample 1, P3 = sample 2; with
    // nothing carried, the dab lies at u = spacing / |P2 - P1|.
    struct Case {
        const char* name;
        std::vector<CStrokePoint> samples;
        float spacing;
    };
    const Case cases[] = {
        { "bend", { Sample(0, 0), Sample(10, 0), Sample(20, 6), Sample(26, 16) }, 3.5f },
        { "steep", { Sample(5, 5), Sample(6, 15), Sample(2, 25), Sample(-3, 30) }, 2.0f },
        { "short spacing", { Sample(0, 0), Sample(8, 8), Sample(16, 0), Sample(24, 8) }, 0.75f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintTool tool;
        tool.spacing = c.spacing;
        Fill(tool, c.samples);
        ASSERT_EQ(tool.InterpolateStroke(canvas.Handle()), 1);
        const auto& s = c.samples;
        const double chord = std::hypot(double(s[1].x - s[0].x), double(s[1].y - s[0].y));
        const double u = static_cast<double>(c.spacing) / chord;
        const P q = CatmullRom({ s[0].x, s[0].y }, { s[0].x, s[0].y }, { s[1].x, s[1].y }, { s[2].x, s[2].y }, u);
        EXPECT_NEAR(tool.m_Stroke.dabs.next.x, q.x, 1e-4);
        EXPECT_NEAR(tool.m_Stroke.dabs.next.y, q.y, 1e-4);
        EXPECT_NEAR(tool.m_Stroke.window.cursor, u, 1e-6);
        EXPECT_EQ(tool.m_Stroke.window.carried, 0.0f);
        // Pressure and tilt move from P1 to P2 by u; the corner flag starts clear.
        EXPECT_EQ(tool.m_Stroke.dabs.next.cornerFlag, 0);
    }
}

TEST_F(InterpolationTest, DabPointsOfAStraightEvenStrokeAreOneSpacingApart)
{
    // Collinear, evenly spaced samples make the curve the straight line itself, so successive dab
    // points lie exactly one spacing apart; zoomed in, the spacing is divided by the zoom down to
    // 1.1 px for the oil brush and the palette knife and 0.5 px for the others.
    struct Case {
        const char* name;
        int32_t toolId;
        float zoom;
        float spacing;
        float expected;
    };
    const Case cases[] = {
        { "zoom 1", 4903, 1.0f, 3.5f, 3.5f },
        { "zoom 2 divides", 4903, 2.0f, 3.0f, 1.5f },
        { "oil brush floor", 4900, 4.0f, 2.0f, 1.1f },
        { "knife floor", 4905, 4.0f, 2.0f, 1.1f },
        { "ink pen floor", 4917, 4.0f, 2.0f, 0.5f },
        { "zoomed out keeps", 4903, 0.5f, 2.0f, 2.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.zoom = c.zoom;
        PaintTool tool(c.toolId);
        tool.spacing = c.spacing;
        std::vector<CStrokePoint> samples;
        for (int32_t i = 0; i < 12; ++i)
            samples.push_back(Sample(10.0f * static_cast<float>(i), 7.0f));
        Fill(tool, samples);
        // The first and the last two segments bend (their outer control points are clamped); the
        // dabs between 10 and 90 lie on straight segments.
        std::vector<float> xs;
        while (tool.InterpolateStroke(canvas.Handle())) {
            if (tool.m_Stroke.dabs.next.x >= 10.0f && tool.m_Stroke.dabs.next.x <= 90.0f)
                xs.push_back(tool.m_Stroke.dabs.next.x);
        }
        ASSERT_GT(xs.size(), 10u);
        for (size_t i = 1; i < xs.size(); ++i) {
            EXPECT_NEAR(xs[i] - xs[i - 1], c.expected, 2e-4) << "dab " << i;
            EXPECT_EQ(tool.m_Stroke.dabs.next.y, 7.0f);
        }
        // The window keeps only what the cursor has not passed.
        EXPECT_LT(tool.m_Stroke.window.samples.GetCount(), 4);
    }
    canvas.zoom = 1.0f;
}

TEST_F(InterpolationTest, EachCallMakesAtMostOneDabPoint)
{
    PaintTool tool;
    tool.spacing = 1.0f;
    Fill(tool, { Sample(0, 0), Sample(50, 0), Sample(100, 0), Sample(150, 0), Sample(200, 0) });
    EXPECT_EQ(tool.InterpolateStroke(canvas.Handle()), 1);
    EXPECT_NEAR(tool.m_Stroke.window.cursor, 1.0f / 50, 1e-6);
    EXPECT_EQ(tool.InterpolateStroke(canvas.Handle()), 1);
    EXPECT_NEAR(tool.m_Stroke.window.cursor, 2.0f / 50, 1e-6);
}

TEST_F(InterpolationTest, ACornerSampleMirrorsTheControlPointsBesideIt)
{
    // Sample 1's corner flag (set on sample 2, which marks the corner at the sample before it) makes
    // the segment from 0 to 1 end straight: P3 = P2 + (P2 - P1) instead of sample 2.
    PaintTool tool;
    tool.spacing = 4.0f;
    CStrokePoint corner = Sample(0, 20);
    corner.cornerFlag = 1;
    const std::vector<CStrokePoint> samples { Sample(0, 0), Sample(10, 0), corner, Sample(0, 40) };
    Fill(tool, samples);
    ASSERT_EQ(tool.InterpolateStroke(canvas.Handle()), 1);
    const P q = CatmullRom({ 0, 0 }, { 0, 0 }, { 10, 0 }, { 20, 0 }, 0.4);
    EXPECT_NEAR(tool.m_Stroke.dabs.next.x, q.x, 1e-4);
    EXPECT_NEAR(tool.m_Stroke.dabs.next.y, q.y, 1e-4);
    EXPECT_EQ(tool.m_Stroke.dabs.next.y, 0.0f); // straight, not bent towards the corner
}

TEST_F(InterpolationTest, TheFirstDirectionRunsFromThePreviousToTheNextPoint)
{
    PaintTool tool;
    tool.spacing = 5.0f;
    Fill(tool, { Sample(0, 0), Sample(30, 40), Sample(60, 80), Sample(90, 120) });
    ASSERT_EQ(tool.InterpolateStroke(canvas.Handle()), 1);
    EXPECT_NEAR(tool.m_CurHead.direction[0], 0.6f, 1e-6);
    EXPECT_NEAR(tool.m_CurHead.direction[1], 0.8f, 1e-6);
    // The normal is the direction turned a quarter: (-dy, dx).
    EXPECT_NEAR(tool.m_CurHead.normal[0], -0.8f, 1e-6);
    EXPECT_NEAR(tool.m_CurHead.normal[1], 0.6f, 1e-6);
    // The rotation-driven normal: a = (1.75 - rotation + offset) x 2 pi, normal (sin a, cos a).
    PaintTool knife;
    knife.spacing = 5.0f;
    knife.m_fHeadFromRotation = 1;
    knife.m_CurHead.sample.rotation = 0.5f;
    Fill(knife, { Sample(0, 0), Sample(30, 40), Sample(60, 80), Sample(90, 120) });
    ASSERT_EQ(knife.InterpolateStroke(canvas.Handle()), 1);
    const double a = (1.75 - 0.5) * 2 * 3.14159265358979;
    EXPECT_NEAR(knife.m_CurHead.normal[0], std::sin(a), 1e-5);
    EXPECT_NEAR(knife.m_CurHead.normal[1], std::cos(a), 1e-5);
}

TEST_F(InterpolationTest, AResolvedUTurnMarksTheNextDabPointAsACorner)
{
    // previous, current, next: the path turns by more than a right angle at the current point once a
    // step has been rendered.
    struct Case {
        const char* name;
        int32_t steps;
        CStrokePoint prev, cur;
        int32_t corner;
    };
    const Case cases[] = {
        { "turns back", 3, Sample(20, 0), Sample(25, 0), 1 },
        { "goes on", 3, Sample(-10, 0), Sample(-5, 0), 0 },
        { "first step never", 0, Sample(20, 0), Sample(25, 0), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintTool tool;
        tool.spacing = 2.0f;
        Fill(tool, { Sample(0, 0), Sample(10, 0), Sample(20, 0), Sample(30, 0) });
        // After the shift: previous = c.prev, current = c.cur, next near (2, 0).
        tool.m_Stroke.dabs.cur = c.prev;
        tool.m_Stroke.dabs.next = c.cur;
        tool.m_nStepCount = c.steps;
        ASSERT_EQ(tool.InterpolateStroke(canvas.Handle()), 1);
        EXPECT_EQ(tool.m_Stroke.dabs.next.cornerFlag, c.corner);
    }
}

// The four milliseconds are the stroke's input clock's: from the last dab's time to the time of the
// sample being taken (the clock of the machine that renders does not count, see RecordedTest).
TEST_F(InterpolationTest, AFingerAtRestGetsADabEveryFourMillisecondsFromToolsThatWalkTheCurve)
{
    struct Case {
        const char* name;
        int32_t skipsResting;
        int32_t noSmoothing;
        uint64_t waitMs;
        int32_t expected;
    };
    const Case cases[] = {
        { "4 ms passed", 0, 0, 4, 1 },
        { "3 ms is too soon", 0, 0, 3, 0 },
        { "skips resting dabs", 1, 0, 10, 0 },
        { "no smoothing", 0, 1, 10, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintTool tool;
        tool.walks = 1;
        tool.skipsResting = c.skipsResting;
        tool.spacing = 3.0f;
        tool.m_Stroke.noSmoothing = c.noSmoothing;
        Fill(tool, { Sample(5, 5, 0.7f), Sample(5, 5, 0.7f), Sample(5, 5, 0.7f), Sample(5, 5, 0.7f) });
        tool.m_Stroke.clock.dabTimed = 1;
        tool.m_Stroke.clock.dabMs = 1000;
        tool.m_Stroke.clock.inputMs = 1000 + static_cast<uint32_t>(c.waitMs);
        clock.AdvanceMs(10); // the rendering machine's clock moves on whatever the case
        EXPECT_EQ(tool.InterpolateStroke(canvas.Handle()), c.expected);
        if (c.expected) {
            // The resting dab is the segment's end sample itself.
            EXPECT_EQ(tool.m_Stroke.dabs.next.x, 5.0f);
            EXPECT_EQ(tool.m_Stroke.dabs.next.pressure, 0.7f);
        }
    }
}

TEST_F(InterpolationTest, TheCurveWalkPlacesDabsAtTheSpacingAlongTheCurve)
{
    // Walking the curve in steps of about 1 / 40 px (measured at the segment's middle), the carried
    // length reaches the spacing within one step: the dabs lie one spacing apart to within a few
    // fortieths of a pixel, also on the bent first segment.
    PaintTool tool;
    tool.walks = 1;
    tool.skipsResting = 1;
    tool.spacing = 2.5f;
    std::vector<CStrokePoint> samples;
    for (int32_t i = 0; i < 6; ++i)
        samples.push_back(Sample(8.0f * static_cast<float>(i), 3.0f));
    Fill(tool, samples);
    std::vector<float> xs;
    while (tool.InterpolateStroke(canvas.Handle()))
        xs.push_back(tool.m_Stroke.dabs.next.x);
    ASSERT_GT(xs.size(), 8u);
    for (size_t i = 1; i < xs.size(); ++i)
        EXPECT_NEAR(xs[i] - xs[i - 1], 2.5f, 0.1f) << "dab " << i;
}
