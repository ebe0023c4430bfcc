// The airbrush's settings, property list, settings block, sizes and angles. The spray step, its
// renderers and tables are in CAirBrushNew_Spray.cpp.

#include <tools/CAirBrushNew.h>

#include <canvas/CCanvas.h>
#include <foundation/ResultCode.h>
#include <foundation/vCStream.h>
#include <resources/ResourceIds.h>
#include <tools/BlendModeChoice.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>
#include <tools/SprayShaping.h>

using namespace brushmath;

namespace {

// The blend modes a block may hold: 0 .. kBlendModes - 1.
constexpr uint32_t kBlendModes = 28;

} // namespace

CAirBrushNew::CAirBrushNew()
{
    m_nToolID = ResourceIds::kToolAirbrush;
}

CAirBrushNew::~CAirBrushNew() = default;

void CAirBrushNew::ResetToDefaults()
{
    m_rFadeLength = 0;
    m_rTiltAmount = 0;
    m_rHardness = 0;
    m_rSpatter = 0;
    CToolBase::ResetToDefaults();
    m_fNoBuildUp = 1;
}

void CAirBrushNew::RegisterPropertySets()
{
    const CInputEffect pressure[] = { { ResourceIds::kPropSecondSetting, 1.0f }, { ResourceIds::kPropSize, 0 },
        { ResourceIds::kPropHardness, 0 }, { ResourceIds::kPropSpatter, 0 } };
    const CInputEffect wheel[] = { { ResourceIds::kPropSecondSetting, 0 }, { ResourceIds::kPropSize, 0 },
        { ResourceIds::kPropHardness, 0 }, { ResourceIds::kPropSpatter, 1.0f } };
    const CInputEffect tilt[] = { { ResourceIds::kPropTilt, 1.0f } };
    // Without memory an input keeps no effects: the spray is then unmodulated by it.
    (void)SetInputEffectSet(kInputPressure, pressure, 4);
    (void)SetInputEffectSet(kInputFingerWheel, wheel, 4);
    (void)SetInputEffectSet(kInputFourth, tilt, 1);
}

void CAirBrushNew::PrepareForStroke()
{
    // The step's hardness and spatter: each setting times its pressure effect at the current pressure;
    // a spatter below 1/255 lays no droplets.
    const float p = m_CurHead.sample.pressure;
    m_rStepHardness = ApplyInputEffect(m_rHardness, kInputPressure, ResourceIds::kPropHardness, p);
    m_rStepSpatter = ApplyInputEffect(m_rSpatter, kInputPressure, ResourceIds::kPropSpatter, p);
    // Held to 0..1 (NaN 0): a pressure far outside 0..1 must not push the tables' shaping past their range.
    m_rStepHardness = Unit(m_rStepHardness);
    m_rStepSpatter = Unit(m_rStepSpatter);
    if (m_rStepSpatter < 0.003921569f)
        m_rStepSpatter = 0;
}

float CAirBrushNew::GetEffectiveSize(const CStrokePoint& sample)
{
    // k = 1 - clamp(distance / ((fade + 0.015) size 4000), 0, 1) with a fade length; a fully faded
    // spray has size 0. Then the pressure's effect on the size; S = 1 + 99 size k, at least 3.
    float k = 1.0f;
    if (m_rFadeLength > 0.001f) {
        const float reach = (m_rFadeLength + 0.015f) * m_rSize * 4000.0f;
        // The size is at least 0.01 (SetSize), so reach is above 0; a NaN reach fades nothing.
        const float f = reach > 0 ? m_rStrokeDistance / reach : 0.0f;
        k = 1.0f - (f > 0 ? (f < 1.0f ? f : 1.0f) : 0.0f);
        if (k == 0)
            return 0;
    }
    k = ApplyInputEffect(k, kInputPressure, ResourceIds::kPropSize, sample.pressure);
    const float size = kMinSize + m_rSize * k * (kMaxSize - kMinSize);
    m_rRawSprayDiameter = size;
    return size > 3.0f ? size : 3.0f;
}

float CAirBrushNew::GetDabSpacing(float size)
{
    // A soft spray steps size / 16 + 1 pixels, a fully hard one without spatter 1 pixel.
    const float a = size / 16.0f + 1.0f;
    return a + (1.0f - a) * m_rStepHardness * (1.0f - m_rStepSpatter);
}

float CAirBrushNew::GetSampleAngle(const CStrokePoint& sample)
{
    return spray::SprayAngle(m_CurHead.normal[0], m_CurHead.normal[1], sample.tilt, m_fHeadFlipped,
        m_pCanvas ? m_pCanvas->GetViewRotation() : 0.0f);
}

float CAirBrushNew::TiltFactor(float tilt) const
{
    float t = tilt;
    const float m = GetInputEffect(kInputFourth, ResourceIds::kPropTilt);
    if (m > kNoEffect) {
        t = Factor(m, t);
        if (m < 0)
            t = 0.7f * t + 0.3f;
    }
    const float cap = 1.0f - m_rTiltAmount / 1.6f;
    t = t < cap ? t : cap;
    // Held to kMinTiltFactor..1 (a NaN tilt has given the cap above): the footprint divides by sqrt(t).
    if (!(t > kMinTiltFactor))
        return kMinTiltFactor;
    return t < 1.0f ? t : 1.0f;
}

int32_t CAirBrushNew::BuildPropertyList(CToolPropertyList* list)
{
    if (!list)
        return kResultOK;
    const int32_t first = list->GetCount();
    const ToolPropertyRecord records[] = { { ResourceIds::kPropBlendMode, CToolProperty::kChoice },
        { ResourceIds::kPropSecondSetting, CToolProperty::kValue }, { ResourceIds::kPropTilt, CToolProperty::kValue },
        { ResourceIds::kPropFadeLength, CToolProperty::kValue },
        { ResourceIds::kPropBlendOpacity, CToolProperty::kValue }, { ResourceIds::kPropBuildUp, CToolProperty::kOnOff },
        { ResourceIds::kPropSize, CToolProperty::kToolSize } };
    if (int32_t result = AppendToolProperties(list, records))
        return result;
    SetBlendModeChoiceWords((*list)[first]);
    return kResultOK;
}

ToolSettingTable CAirBrushNew::SettingTable() const
{
    // Sliders are held to 0..1 (NaN gives 0); the hardness and the spatter have no property. The block:
    // tilt amount, fade length and the no-build-up flag always, then the blend mode with its opacity and
    // the hardness with the spatter, each pair while the block has bytes left (older versions wrote
    // shorter blocks); a blend mode outside 0..27 reads as 0.
    using namespace ResourceIds;
    using S = ToolSetting;
    using R = ToolValueRule;
    static constexpr int16_t kLastMode = kBlendModes - 1;
    static constexpr ToolSetting kTable[] = {
        S::Real(&CAirBrushNew::m_rTiltAmount).Property(kPropTilt, R::kUnit).Stored(0, R::kUnit),
        S::Real(&CAirBrushNew::m_rFadeLength).Property(kPropFadeLength, R::kUnit).Stored(0, R::kUnit),
        S::Word(&CAirBrushNew::m_fNoBuildUp).Property(kPropBuildUp, R::kOffWhenOne).Stored(0, R::kFlag),
        S::Word(&CAirBrushNew::m_nBlendMode)
            .Property(kPropBlendMode, R::kBlendChoice)
            .Stored(1, R::InRange(0, kLastMode, 0)),
        S::Real(&CAirBrushNew::m_rBlendOpacity).Property(kPropBlendOpacity, R::kUnit).Stored(1, R::kUnit),
        S::Real(&CAirBrushNew::m_rHardness).Stored(2, R::kUnit),
        S::Real(&CAirBrushNew::m_rSpatter).Stored(2, R::kUnit),
        SecondSetting(),
        SizeSetting(),
    };
    return { kTable };
}
