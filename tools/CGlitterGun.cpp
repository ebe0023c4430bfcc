// The glitter's settings, property list, settings block, size and angle. Its spray step is in
// CGlitterGun_Paint.cpp.

#include <tools/CGlitterGun.h>

#include <canvas/CCanvas.h>
#include <foundation/ResultCode.h>
#include <foundation/vCStream.h>
#include <resources/ResourceIds.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>
#include <tools/SprayShaping.h>

#include <cmath>

using namespace brushmath;

CGlitterGun::CGlitterGun()
{
    m_nToolID = ResourceIds::kToolGlitter;
}

CGlitterGun::~CGlitterGun() = default;

void CGlitterGun::ResetToDefaults()
{
    m_rGlitterReserved = 0;
    m_rFlakeSize = 0.25f;
    m_rColourVariation = 0;
    m_nFlakeShape = kSquare;
    CToolBase::ResetToDefaults();
}

void CGlitterGun::RegisterPropertySets()
{
    const CInputEffect pressure[] = { { ResourceIds::kPropSecondSetting, 1.0f }, { ResourceIds::kPropSize, 0 },
        { ResourceIds::kPropFlakeSize, 0 }, { ResourceIds::kPropColourVariation, 0 } };
    const CInputEffect wheel[] = { { ResourceIds::kPropSecondSetting, 0 }, { ResourceIds::kPropSize, 1.0f },
        { ResourceIds::kPropFlakeSize, 0 }, { ResourceIds::kPropColourVariation, 0 } };
    // Without memory an input keeps no effects: the glitter then sprays unmodulated by it.
    (void)SetInputEffectSet(kInputPressure, pressure, 4);
    (void)SetInputEffectSet(kInputFingerWheel, wheel, 4);
}

void CGlitterGun::PrepareForStroke()
{
    // Flake size, colour variation and density (the second setting), each times its pressure effect at
    // the step's mean pressure.
    const float p = drymedia::StepPressure(m_PrevHead.sample.pressure, m_CurHead.sample.pressure);
    m_rEffFlakeSize = ApplyInputEffect(m_rFlakeSize, kInputPressure, ResourceIds::kPropFlakeSize, p);
    m_rEffColourVariation = ApplyInputEffect(m_rColourVariation, kInputPressure, ResourceIds::kPropColourVariation, p);
    m_rEffDensity = ApplyInputEffect(GetSecondSetting(), kInputPressure, ResourceIds::kPropSecondSetting, p);
}

float CGlitterGun::GetEffectiveSize(const CStrokePoint& sample)
{
    // f = s (30 + 20 (1 - sqrt(1 - p^2))) / 50 with s the pressure-mapped size: a light touch gives 60 %
    // and full pressure 100 % of the size's span 5..140. p is held to 0..1 for the square root.
    const float p = Unit(sample.pressure);
    const float s = ApplyInputEffect(m_rSize, kInputPressure, ResourceIds::kPropSize, p);
    const float f = s * (30.0f + 20.0f * (1.0f - std::sqrt(1.0f - p * p))) / 50.0f;
    return kMinSize + f * (kMaxSize - kMinSize);
}

float CGlitterGun::GetSampleAngle(const CStrokePoint& sample)
{
    return spray::SprayAngle(m_CurHead.normal[0], m_CurHead.normal[1], sample.tilt, m_fHeadFlipped,
        m_pCanvas ? m_pCanvas->GetViewRotation() : 0.0f);
}

int32_t CGlitterGun::BuildPropertyList(CToolPropertyList* list)
{
    if (!list)
        return kResultOK;
    const int32_t first = list->GetCount();
    const ToolPropertyRecord records[] = { { ResourceIds::kPropFlakeShape, CToolProperty::kWholeMode },
        { ResourceIds::kPropSecondSetting, CToolProperty::kValue },
        { ResourceIds::kPropFlakeSize, CToolProperty::kValue },
        { ResourceIds::kPropColourVariation, CToolProperty::kValue },
        { ResourceIds::kPropSize, CToolProperty::kToolSize } };
    if (int32_t result = AppendToolProperties(list, records))
        return result;
    // The shape's words: the number of shapes, their names and a line on each ('|' fields).
    (*list)[first]->m_aValues[0] = kShapeCount;
    (*list)[first]->m_aValues[1] = ResourceIds::kTextFlakeShapes;
    (*list)[first]->m_aValues[2] = ResourceIds::kTextFlakeShapeHints;
    return kResultOK;
}

ToolSettingTable CGlitterGun::SettingTable() const
{
    // Sliders are held to 0..1 (NaN gives 0): a flake size far beyond 1 would make every flake cover the
    // whole footprint. The shape is rounded and held to 0..4. The block: three floats held to 0..1 (the
    // flake size then follows the load scale), and the shape only while the block has bytes left (older
    // blocks end before it): negative reads as 0, past the last as the mixed shape.
    using namespace ResourceIds;
    using S = ToolSetting;
    using R = ToolValueRule;
    static constexpr ToolSetting kTable[] = {
        S::Real(&CGlitterGun::m_rGlitterReserved).Stored(0, R::kUnit),
        S::Real(&CGlitterGun::m_rFlakeSize).Property(kPropFlakeSize, R::kUnit).Stored(0, R::kUnitByLoadScale),
        S::Real(&CGlitterGun::m_rColourVariation).Property(kPropColourVariation, R::kUnit).Stored(0, R::kUnit),
        S::Word(&CGlitterGun::m_nFlakeShape)
            .Property(kPropFlakeShape, R::Whole(0, kMixed))
            .Stored(1, R::Clamp(0, kMixed)),
        SecondSetting(),
        SizeSetting(),
    };
    return { kTable };
}
