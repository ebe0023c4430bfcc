// The paint tube's settings, property list, width and profiles. The bead it lays (RenderDab), its
// noises and its length bookkeeping are in CTubeNew_Paint.cpp.

#include <tools/CTubeNew.h>

#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <tools/BrushMath.h>

#include <cmath>

using namespace brushmath;

CTubeNew::CTubeNew()
{
    m_nToolID = ResourceIds::kToolPaintTube;
}

CTubeNew::~CTubeNew() = default;

void CTubeNew::RegisterPropertySets()
{
    const CInputEffect wheel[] = { { ResourceIds::kPropSize, 1.0f } };
    // Without memory the finger wheel keeps no effect: the tube still paints, unmodulated.
    (void)SetInputEffectSet(kInputFingerWheel, wheel, 1);
}

float CTubeNew::GetEffectiveSize(const CStrokePoint& point)
{
    // min + (max - min) size (20 + 30 (1 - sqrt(1 - p^2))) / 50. The pressure is held to 0..1 first
    // (NaN as 0), so the root's argument never falls below 0.
    const float p = Unit(point.pressure);
    const float minSize = GetMinSize();
    const float swell = (20.0f + 30.0f * (1.0f - std::sqrt(1.0f - p * p))) / 50.0f;
    return minSize + (GetMaxSize() - minSize) * m_rSize * swell;
}

void CTubeNew::RecomputeDerived()
{
    m_nProfileSerial = NextProfileSerial();
    // b[i] = sqrt(3600 - (i - 60)^2) / 60 in double: a half circle, 0 at i = 0 and 1 at i = 60.
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const double d = static_cast<double>(i - 60);
        m_aHeadProfile[i].b = static_cast<float>(std::sqrt(3600.0 - d * d) / 60.0);
    }
    // e: the width at full pressure; m = min(110, e); n = nearest((m / 10)(m / 120)) edge cells ramp
    // in from each side (a[i] = a[119 - i] = i / n), the middle is 1.
    CStrokePoint full;
    full.pressure = 1.0f;
    full.tilt = 1.0f;
    full.fingerWheel = 1.0f;
    const float e = GetEffectiveSize(full);
    const float m = e < 110.0f ? e : 110.0f;
    const int32_t n = Nearest((m / 10.0f) * (m / 120.0f));
    for (int32_t i = 0; i < kHeadCells; ++i)
        m_aHeadProfile[i].a = 1.0f;
    for (int32_t i = 0; i < n; ++i) {
        m_aHeadProfile[i].a = static_cast<float>(i) / static_cast<float>(n);
        m_aHeadProfile[kHeadCells - 1 - i].a = m_aHeadProfile[i].a;
    }
    // t[i] = 1 - (0.5 cos(6.2831855 i / 119) + 0.5), the cosine in double: a raised cosine, 0 at
    // both edges and 1 in the middle.
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const double angle = static_cast<double>(6.2831855f) * static_cast<double>(i) / 119.0;
        m_aBead[i] = 1.0f - (0.5f * static_cast<float>(std::cos(angle)) + 0.5f);
    }
}
