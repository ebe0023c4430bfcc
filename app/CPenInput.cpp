/*
 * Keeps the latest pen sample and maps pressures through a curve shaped by two process-wide
 * parameters. MapSample derives the curve's mid value from them on every call, so a changed
 * parameter takes effect at the next mapping.
 */
#include <app/CPenInput.h>

#include <app/CAppBase.h>

#include <algorithm>
#include <cmath>

namespace {

struct PressureCurve {
    float a { 0.5f };
    float b { 0.5f };
};

PressureCurve& Curve()
{
    static PressureCurve curve;
    return curve;
}

float LimitParameter(float value)
{
    // std::clamp would let a NaN through, so it is caught first.
    if (std::isnan(value))
        return 0.5f;
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace

void CPenInput::Reset()
{
    m_sample = CPenSample {};
    m_dragLoop = 0;
    m_textFocus = 0;
}

void CPenInput::SetSample(const CPenSample* sample)
{
    if (sample)
        m_sample = *sample;
}

float CPenInput::CurveMidValue(float a, float b)
{
    a = LimitParameter(a);
    b = LimitParameter(b);
    if (a >= 1.0f)
        return 1.0f;
    if (b <= 0.0f)
        return 0.0f; // 1 / b grows without bound, so the denominator does
    // For a = 0.5 and b = 0.25 this is 0.5 * 2 + 1 = 2, giving 0.25. With a = 0 and b = 1 it is 0,
    // which the next test catches.
    float denominator = (1.0f - a) * (1.0f / b - 2.0f) + 1.0f;
    if (!(denominator > 0.0f))
        return 1.0f;
    return a / denominator;
}

int32_t CPenInput::GetMappedSample(CPenSample* out) const
{
    return MapSample(m_sample, out);
}

int32_t CPenInput::MapSample(const CPenSample& in, CPenSample* out)
{
    if (!out)
        return 0;
    float k = CurveMidValue(GetPressureCurveA(), GetPressureCurveB());
    *out = in;
    // Only the exact marker means "no pressure"; -999 is a (negative) pressure like any other.
    if (in.pressure == CPenSample::kNoPressure) {
        out->pressure = k;
        return 1;
    }
    // A pressure that is not a number counts as none at all.
    float p = std::isnan(in.pressure) ? 0.0f : in.pressure;
    // Both branches give v = p at k = 0.5, so the curve has no jump there. At k = 0.25 full
    // pressure reaches only 0.625; at k = 0.75 a pressure of 0.8 gives 1.2, cut to 1.
    float v = k < 0.5f ? (1.5f * k + 0.25f) * p : std::min(1.0f, 2.0f * k * p);
    out->pressure = v > 0 ? v : 0;
    out->stylus3 = 0;
    return 0;
}

float GetPressureCurveA()
{
    return Curve().a;
}

float GetPressureCurveB()
{
    return Curve().b;
}

void SetPressureCurveA(float value)
{
    Curve().a = LimitParameter(value);
}

void SetPressureCurveB(float value)
{
    Curve().b = LimitParameter(value);
}

CPenInput* GetPenInput()
{
    auto* app = dynamic_cast<CAppBase*>(GetGlobalApp());
    return app ? app->GetPenInput() : nullptr;
}

bool IsPointerButtonDown()
{
    auto* app = dynamic_cast<CAppBase*>(GetGlobalApp());
    return app && app->IsLeftButtonDown() != 0;
}
