// The gloop pen's settings, property list, flow and size. The dab is in CGloopPen_Paint.cpp.

#include <tools/CGloopPen.h>

#include <foundation/ResultCode.h>
#include <foundation/vCStream.h>
#include <resources/ResourceIds.h>
#include <tools/BlendModeChoice.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>

using namespace brushmath;

CGloopPen::CGloopPen()
{
    m_nToolID = ResourceIds::kToolGloopPen;
    SetGloopBlend();
}

CGloopPen::~CGloopPen() = default;

void CGloopPen::SetGloopBlend()
{
    m_nBlendMode = kGloopBlendMode;
    m_fCommitCurve = 1;
    for (int32_t i = 0; i < 5; ++i)
        m_aCommitCurve[i] = kDefaultCurve[i];
}

void CGloopPen::ResetToDefaults()
{
    CToolBase::ResetToDefaults();
    SetGloopBlend();
}

void CGloopPen::RegisterPropertySets()
{
    const CInputEffect pressure[] = { { ResourceIds::kPropSecondSetting, 1.0f }, { ResourceIds::kPropSize, 0 } };
    const CInputEffect wheel[] = { { ResourceIds::kPropSecondSetting, 0 }, { ResourceIds::kPropSize, 1.0f } };
    // Without memory an input keeps no effects: the pen still draws, unmodulated.
    (void)SetInputEffectSet(kInputPressure, pressure, 2);
    (void)SetInputEffectSet(kInputFingerWheel, wheel, 2);
    (void)SetInputEffectSet(kInputBarrelTwist, nullptr, 0);
    (void)SetInputEffectSet(kInputFourth, nullptr, 0);
}

void CGloopPen::PrepareForStroke()
{
    // x = the second setting, replaced by factor(m, p) when the pressure maps it (p = min(1, mean
    // pressure), 0 when not above 0); flow = 1 - (1 - x)^2, held to 0..1 (a second setting beyond 0..1
    // would make the flow negative and the dab erase coverage).
    float x = GetSecondSetting();
    const float p = drymedia::StepPressure(m_PrevHead.sample.pressure, m_CurHead.sample.pressure);
    const float m = GetInputEffect(kInputPressure, ResourceIds::kPropSecondSetting);
    if (m > kNoEffect)
        x = Factor(m, p);
    m_rFlow = Unit(1.0f - (1.0f - x) * (1.0f - x));
}

float CGloopPen::GetEffectiveSize(const CStrokePoint& point)
{
    // raw = 1 + s p 149, s the size (mapped by the pressure when its set maps it); at least 3.
    const float p = point.pressure;
    const float s = ApplyInputEffect(m_rSize, kInputPressure, ResourceIds::kPropSize, p);
    const float raw = kMinSize + s * p * (kMaxSize - kMinSize);
    m_rRawSize = raw;
    return raw > 3.0f ? raw : 3.0f;
}

int32_t CGloopPen::BeginToolStroke(SStrokeTarget*, vCRect* changed)
{
    *changed = { 0, 0, 0, 0 };
    m_CurDabPos = { m_CurHead.sample.x, m_CurHead.sample.y };
    m_PrevDabPos = m_CurDabPos;
    return kResultOK;
}

int32_t CGloopPen::EndToolStroke(SStrokeTarget* target, vCRect* changed)
{
    const int32_t result = StrokeStep(target, changed);
    return result == 2 ? kResultOK : result;
}

int32_t CGloopPen::BuildPropertyList(CToolPropertyList* list)
{
    if (!list)
        return kResultOK;
    const ToolPropertyRecord records[] = { { ResourceIds::kPropSecondSetting, CToolProperty::kValue },
        { ResourceIds::kPropBlendOpacity, CToolProperty::kValue },
        { ResourceIds::kPropCurveRise, CToolProperty::kValue }, { ResourceIds::kPropCurveFull, CToolProperty::kValue },
        { ResourceIds::kPropCurveFall, CToolProperty::kValue }, { ResourceIds::kPropCurveFloor, CToolProperty::kValue },
        { ResourceIds::kPropSize, CToolProperty::kToolSize } };
    // Short of memory the list stops short: the records built so far stay and the answer is still 0.
    if (AppendBlendModeChoice(list, ResourceIds::kPropBlendMode) == kResultOK)
        (void)AppendToolProperties(list, records);
    return kResultOK;
}

ToolSettingTable CGloopPen::SettingTable() const
{
    // Properties are kept as given (NaN as 0). The block: mode, opacity and the five curve values, all
    // seven whatever the block's length: a mode outside 0..27 becomes 27, the floats are held to 0..1.
    using namespace ResourceIds;
    using S = ToolSetting;
    using R = ToolValueRule;
    static constexpr ToolSetting kTable[] = {
        S::Word(&CGloopPen::m_nBlendMode)
            .Property(kPropBlendMode, R::kBlendChoiceValue)
            .Stored(0, R::InRange(0, 27, kGloopBlendMode)),
        S::Real(&CGloopPen::m_rBlendOpacity).Property(kPropBlendOpacity, R::kFinite).Stored(0, R::kUnit),
        S::CurvePoint(0).Stored(0, R::kUnit),
        S::CurvePoint(1).Property(kPropCurveRise, R::kFinite).Stored(0, R::kUnit),
        S::CurvePoint(2).Property(kPropCurveFull, R::kFinite).Stored(0, R::kUnit),
        S::CurvePoint(3).Property(kPropCurveFall, R::kFinite).Stored(0, R::kUnit),
        S::CurvePoint(4).Property(kPropCurveFloor, R::kFinite).Stored(0, R::kUnit),
        SecondSetting(R::kFinite),
        SizeSetting(),
    };
    return { kTable };
}
