// The airbrush's continuous spray against an independent double-precision version of its formulas: one
// step between two logged samples on a fresh layer (upright, tilted with a tilt amount, hard, a thin
// spray below size 3, and the profile with spatter through the row renderer), every pixel's coverage
// compared with the reference's.
// Allowances, each with its reason: the renderer rounds the squared scaled distance to a profile index
// in single precision, so where the reference's index lies within 0.01 of a half its neighbour's value
// is accepted too; the final w = round(v F) may differ by 1 where the float and double products straddle
// a half; with hardness 1 a shaped value within 1e-4 of the 0.5 threshold may fall either way.

#include "DryMediaTestSupport.h"
#include "SprayTestSupport.h"

#include <canvas/CPaintCellMap.h>

#include <foundation/MathConstants.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace spraytest;

namespace {

// The airbrush with its step placed between two given samples, the step's direction given.
class LoggedAirbrush : public CAirBrushNew {
public:
    void Place(const CStrokePoint& a, const CStrokePoint& b, double dirX, double dirY)
    {
        m_PrevHead.sample = a;
        m_CurHead.sample = b;
        m_CurHead.direction[0] = static_cast<float>(dirX);
        m_CurHead.direction[1] = static_cast<float>(dirY);
        m_PrevDabPos = { a.x, a.y };
        m_pCanvas = nullptr;
    }
};

double Bias(double x, double b)
{
    return x / ((1.0 / b - 2.0) * (1.0 - x) + 1.0);
}

double Gain(double x, double b)
{
    const double k = (1.0 / b - 2.0) * (1.0 - 2.0 * x);
    return x < 0.5 ? x / (k + 1.0) : (k - x) / (k - 1.0);
}

// The spray's inputs as the step derives them from the samples and the settings.
struct SprayInputs {
    double x0, y0, r, s, c, t, F, hardness, spatter;
};

SprayInputs Derive(const CStrokePoint& a, const CStrokePoint& b, double dirX, double dirY, double size,
    double tiltAmount, double hardness, double spatter)
{
    // The default input effects: the flow follows the mean pressure, the tilt the mean tilt.
    const double p
        = std::min(1.0, std::max(0.0, (static_cast<double>(a.pressure) + static_cast<double>(b.pressure)) / 2.0));
    const double raw = 1.0 + 99.0 * size;
    const double r = std::max(3.0, raw) / 2.0;
    const double tilt = (static_cast<double>(a.tilt) + static_cast<double>(b.tilt)) / 2.0;
    const double q = tilt > 0.95 ? std::atan2(dirY, dirX) / (2.0 * kPi) : static_cast<double>(b.rotation);
    const double angle = (1.5 - q) * 2.0 * kPi;
    double F = std::min(65535.0, p * p * 66000.0);
    if (raw < 3.0)
        F = F * raw / 3.0;
    const double t = std::min(tilt, 1.0 - tiltAmount / 1.6);
    return { b.x, b.y, r, std::sin(angle), std::cos(angle), t, F, hardness, spatter };
}

double Profile(double spatter, int32_t q)
{
    if (spatter >= 1.0)
        return 0;
    const double g = std::exp(-0.5 * std::pow(0.0175002 * std::sqrt(static_cast<double>(q)), 2.0));
    return (1.0 - 0.8 * spatter) * Bias(g, 0.5 - 0.5 * spatter);
}

// The coverage a fresh pixel takes at profile index q: -1 when the index lies outside the profile.
// nearHalf: the shaped value lies within 1e-4 of the hardness threshold.
double ReferenceW(const SprayInputs& in, int32_t q, double along, bool* nearHalf)
{
    const double edge = Profile(in.spatter, 39999);
    const double shift = along / 399.995;
    const double g = std::min(1.0, std::max(0.0, shift + in.t * in.t * (0.5 - shift)));
    double v = Bias(Profile(in.spatter, q) - edge, g);
    *nearHalf = false;
    if (in.hardness > 0) {
        v = Gain(Bias(v, 0.5 + 0.495 * in.hardness), 0.5 - 0.495 * in.hardness);
        if (in.hardness == 1.0) {
            *nearHalf = std::fabs(v - 0.5) < 1e-4;
            v = v >= 0.5 ? 1.0 : 0.0;
        }
    }
    return std::round(v * in.F);
}

// Every pixel of the layer against the reference: the count of pixels outside the allowances.
int32_t CompareWithReference(const SprayInputs& in, const std::vector<uint16_t>& coverage, int32_t width)
{
    int32_t faults = 0, painted = 0;
    const double k = 199.9975 / in.r;
    for (size_t index = 0; index < coverage.size(); ++index) {
        const double dx = in.x0 - static_cast<double>(index % static_cast<size_t>(width));
        const double dy = in.y0 - static_cast<double>(index / static_cast<size_t>(width));
        const double along = k * (dx * in.s + dy * in.c);
        const double across = k * (dx * in.c - dy * in.s);
        const double exact = across * across + in.t * along * along;
        const int32_t q = static_cast<int32_t>(std::floor(exact + 0.5));
        std::vector<int32_t> indexes { q };
        if (std::fabs(exact - std::floor(exact) - 0.5) < 0.01)
            indexes.push_back(exact - std::floor(exact) < 0.5 ? q + 1 : q - 1);
        bool ok = false;
        for (int32_t qi : indexes) {
            bool nearHalf = false;
            const double w = qi > 39999 ? 0.0 : ReferenceW(in, qi, along, &nearHalf);
            const double expected = std::floor(65535.0 * std::max(0.0, w) / 65536.0);
            const double actual = coverage[index];
            const double low = std::floor(65535.0 * std::max(0.0, w - 1.0) / 65536.0);
            const double high = std::floor(65535.0 * (w + 1.0) / 65536.0);
            ok = ok || (actual >= low && actual <= high) || (nearHalf && (actual == 0 || actual >= 65534))
                || actual == expected;
        }
        painted += coverage[index] ? 1 : 0;
        if (!ok && ++faults <= 5)
            ADD_FAILURE() << "pixel " << index % width << "," << index / width << ": " << coverage[index];
    }
    EXPECT_GT(painted, 4) << "the step painted almost nothing";
    return faults;
}

} // namespace

TEST(SprayReference, OneStepEqualsTheDoublePrecisionFormulas)
{
    stroketest::ThreadSettingsScope threads;
    g_fThreading = 0;
    struct Case {
        const char* what;
        CStrokePoint a, b;
        double dirX, dirY, size, tiltAmount, hardness;
    };
    auto point = [](float x, float y, float pressure, float tilt, float rotation) {
        CStrokePoint p = stroketest::Sample(x, y, pressure);
        p.tilt = tilt;
        p.rotation = rotation;
        return p;
    };
    const Case cases[] = {
        { "upright", point(20, 20, 0.6f, 1, 0), point(24, 21, 0.9f, 1, 0), 0.97, 0.24, 0.2, 0, 0 },
        { "tilted", point(20, 20, 1, 0.6f, 0.2f), point(24, 22, 1, 0.5f, 0.25f), 0.89, 0.45, 0.15, 0.3, 0 },
        { "hard", point(20, 20, 0.8f, 1, 0), point(23, 24, 0.8f, 1, 0), 0.6, 0.8, 0.2, 0, 1.0 },
        { "half hard", point(20, 20, 1, 0.7f, 0.6f), point(22, 20, 1, 0.7f, 0.6f), 1, 0, 0.25, 0, 0.5 },
        { "thin", point(20, 20, 0.7f, 1, 0), point(21, 20, 0.7f, 1, 0), 1, 0, 0.01, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Painting painting(48, 48);
        LoggedAirbrush airbrush;
        brushtest::Prepare(airbrush);
        airbrush.SetSize(static_cast<float>(c.size));
        EXPECT_EQ(airbrush.SetProperty(ResourceIds::kPropTilt, static_cast<float>(c.tiltAmount)), kResultOK);
        ASSERT_EQ(SetHardnessAndSpatter(airbrush, static_cast<float>(c.hardness), 0), kResultOK);
        airbrush.Place(c.a, c.b, c.dirX, c.dirY);
        airbrush.PrepareForStroke();
        vCRect rect { 0, 0, 0, 0 };
        ASSERT_EQ(airbrush.StrokeStep(&painting.layer.target, &rect), 2);
        const std::vector<uint16_t> coverage = drytest::TransitCoverage(painting.layer.layer.GetCellMap());
        const SprayInputs in = Derive(c.a, c.b, c.dirX, c.dirY, c.size, c.tiltAmount, c.hardness, 0);
        EXPECT_EQ(CompareWithReference(in, coverage, 48), 0);
    }
}

TEST(SprayReference, TheRowRendererWithSpatterEqualsTheFormulas)
{
    // Spatter reshapes the profile; the rows alone (no droplets) against the reference.
    Painting painting(48, 48);
    LoggedAirbrush airbrush;
    brushtest::Prepare(airbrush);
    ASSERT_EQ(SetHardnessAndSpatter(airbrush, 0.3f, 0.5f), kResultOK);
    const CStrokePoint b = stroketest::Sample(24, 24, 1.0f);
    airbrush.Place(b, b, 1, 0);
    airbrush.PrepareForStroke();
    airbrush.UpdateSprayTables();
    const double angle = 0.7;
    const SprayInputs in { 24, 24, 12, std::sin(angle), std::cos(angle), 0.6, 50000, 0.3, 0.5 };
    const vCRect rect { 0, 0, 48, 48 };
    ASSERT_EQ(airbrush.RenderSprayRows(&painting.layer.target, rect, 0, 48, 12.0f, static_cast<float>(in.s),
                  static_cast<float>(in.c), 0.6f, 50000.0f),
        kResultOK);
    EXPECT_EQ(CompareWithReference(in, drytest::TransitCoverage(painting.layer.layer.GetCellMap()), 48), 0);
}
