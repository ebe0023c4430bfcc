#include <app/CPenInput.h>

#include <app/CAppBase.h>

#include <gtest/gtest.h>

#include <cmath>
#include <foundation/ResultCode.h>
#include <limits>

namespace {

// Restores the process-wide curve parameters after a test changes them.
class CurveGuard {
public:
    CurveGuard()
        : m_a(GetPressureCurveA())
        , m_b(GetPressureCurveB())
    {
    }
    ~CurveGuard()
    {
        SetPressureCurveA(m_a);
        SetPressureCurveB(m_b);
    }

private:
    float m_a;
    float m_b;
};

CPenSample SampleWithPressure(float pressure)
{
    CPenSample sample { 12.5f, 40.0f, pressure, 1.0f, 0.25f, 0.75f, 0.5f, 1.0f };
    return sample;
}

} // namespace

TEST(PenInput, ResetGivesTheOriginWithoutPressure)
{
    CPenInput pen;
    CPenSample moved = SampleWithPressure(0.3f);
    pen.SetSample(&moved);
    pen.SetTextFocusFlag(1);
    pen.SetDragLoopFlag(1);
    pen.Reset();
    EXPECT_EQ(pen.GetSample(), (CPenSample { 0, 0, -1000.0f, 1.0f, 0, 0, 0, 1.0f }));
    EXPECT_EQ(pen.GetTextFocusFlag(), 0);
    EXPECT_EQ(pen.GetDragLoopFlag(), 0);
    CPenSample out;
    EXPECT_EQ(pen.GetMappedSample(&out), 1);
    EXPECT_EQ(out.pressure, 0.5f);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
}

TEST(PenInput, MapsPressureThroughTheCurveAtTheStartParameters)
{
    struct Case {
        float pressure;
        int32_t result;
        float mapped;
        float stylus3; // the copy's stylus 3 word (the sample carries 0.75)
    };
    const Case cases[] = {
        { -1000.0f, 1, 0.5f, 0.75f }, // no pressure: the curve's mid value, the sample's stylus 3 kept
        { 0.7f, 0, 0.7f, 0 },
        { 1.0f, 0, 1.0f, 0 },
        { 1.4f, 0, 1.0f, 0 },
        { 0.0f, 0, 0.0f, 0 },
        { -999.0f, 0, 0.0f, 0 }, // only the exact marker means "no pressure"
        { -2000.0f, 0, 0.0f, 0 }, // stale
        { std::numeric_limits<float>::quiet_NaN(), 0, 0.0f, 0 },
    };
    CurveGuard guard;
    SetPressureCurveA(0.5f);
    SetPressureCurveB(0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressure);
        CPenInput pen;
        CPenSample sample = SampleWithPressure(c.pressure);
        pen.SetSample(&sample);
        CPenSample out;
        EXPECT_EQ(pen.GetMappedSample(&out), c.result);
        EXPECT_EQ(out.pressure, c.mapped);
        EXPECT_EQ(out.stylus3, c.stylus3);
        EXPECT_EQ(out.x, 12.5f);
        EXPECT_EQ(out.stylus2, 0.25f);
        // The current sample is left as it was.
        EXPECT_EQ(pen.GetSample().stylus3, 0.75f);
    }
}

TEST(PenInput, TheCurveFollowsItsTwoParameters)
{
    struct Case {
        float a;
        float b;
        float pressure;
        float mapped;
    };
    const Case cases[] = {
        // k = a / ((1 - a)(1 / b - 2) + 1)
        { 0.5f, 1.0f, -1000.0f, 1.0f }, // b = 1 gives k = 1
        { 0.5f, 1.0f, 0.3f, 0.6f }, // k >= 0.5: min(1, 2 k p)
        { 0.2f, 0.5f, -1000.0f, 0.2f }, // b = 0.5: k = a
        { 0.2f, 0.5f, 0.5f, (1.5f * 0.2f + 0.25f) * 0.5f }, // k < 0.5: (1.5 k + 0.25) p
        { 0.2f, 0.5f, 2.0f, (1.5f * 0.2f + 0.25f) * 2.0f }, // that branch is not limited to 1
        { 0.5f, 0.25f, -1000.0f, 0.5f / (0.5f * 2.0f + 1.0f) },
        // Where the formula has no value it takes the value along b = 1 and a = 1.
        { 0.0f, 1.0f, -1000.0f, 1.0f },
        { 1.0f, 0.0f, -1000.0f, 1.0f },
        { 0.5f, 0.0f, -1000.0f, 0.0f },
        // Parameters beyond 0..1 are limited.
        { 3.0f, 0.5f, -1000.0f, 1.0f },
        { -1.0f, 0.5f, -1000.0f, 0.0f },
    };
    CurveGuard guard;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "a " << c.a << " b " << c.b << " p " << c.pressure);
        SetPressureCurveA(c.a);
        SetPressureCurveB(c.b);
        CPenInput pen;
        CPenSample sample = SampleWithPressure(c.pressure);
        pen.SetSample(&sample);
        CPenSample out;
        pen.GetMappedSample(&out);
        EXPECT_FLOAT_EQ(out.pressure, c.mapped);
        EXPECT_TRUE(std::isfinite(out.pressure));
    }
}

TEST(PenInput, AStaleMarkLastsUntilTheNextSample)
{
    CPenInput pen;
    CPenSample sample = SampleWithPressure(0.8f);
    pen.SetSample(&sample);
    pen.MarkPressureStale();
    CPenSample out;
    EXPECT_EQ(pen.GetMappedSample(&out), 0);
    EXPECT_EQ(out.pressure, 0.0f);
    EXPECT_EQ(pen.GetMappedSample(&out), 0);
    EXPECT_EQ(out.pressure, 0.0f);
    pen.SetSample(&sample);
    pen.GetMappedSample(&out);
    EXPECT_FLOAT_EQ(out.pressure, 0.8f);
}

TEST(PenInput, TheApplicationMakesOneAtStartAndAnswersNoButtonHeld)
{
    EXPECT_EQ(GetPenInput(), nullptr);
    {
        CAppBase app;
        EXPECT_EQ(GetPenInput(), nullptr);
        ASSERT_EQ(app.StartServices(), kResultOK);
        CPenInput* pen = GetPenInput();
        ASSERT_NE(pen, nullptr);
        EXPECT_EQ(pen, app.GetPenInput());
        EXPECT_EQ(pen->GetSample().pressure, -1000.0f);
        // A second start keeps the pen input and its sample.
        CPenSample sample = SampleWithPressure(0.4f);
        pen->SetSample(&sample);
        ASSERT_EQ(app.StartServices(), kResultOK);
        EXPECT_EQ(GetPenInput(), pen);
        EXPECT_EQ(pen->GetSample().pressure, 0.4f);
        EXPECT_FALSE(IsPointerButtonDown());
    }
    EXPECT_EQ(GetPenInput(), nullptr);
}
