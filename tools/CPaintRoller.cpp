// The paint roller's settings, property list, sizes, sleeve profile and sleeve loading. Its pick-up
// and dab rules are in CPaintRoller_Paint.cpp.

#include <tools/CPaintRoller.h>

#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>
#include <foundation/vCStream.h>
#include <resources/ResourceIds.h>
#include <tools/BrushMath.h>

using namespace brushmath;

CPaintRoller::CPaintRoller()
{
    m_nToolID = ResourceIds::kToolPaintRoller;
    m_fAutoClean = 1;
    m_rPressureCurve = 0.25f;
}

CPaintRoller::~CPaintRoller() = default;

void CPaintRoller::ResetToDefaults()
{
    m_rLoading = 0.5f;
    m_rThinning = 0.5f;
    m_fAutoClean = 1;
    CToolBase::ResetToDefaults();
    m_rPressureCurve = 0.25f;
}

void CPaintRoller::RegisterPropertySets()
{
    const CInputEffect pressure[] = { { ResourceIds::kPropSize, 0 } };
    const CInputEffect wheel[] = { { ResourceIds::kPropSize, 0 }, { ResourceIds::kPropDilution, 1.0f } };
    // Without memory an input keeps no effects: the roller still paints, unmodulated.
    (void)SetInputEffectSet(kInputPressure, pressure, 1);
    (void)SetInputEffectSet(kInputFingerWheel, wheel, 2);
}

float CPaintRoller::StepSizeSetting(float pressure) const
{
    // s = size, times factor(m, p) when the pressure maps the size.
    return ApplyInputEffect(m_rSize, kInputPressure, ResourceIds::kPropSize, Unit(pressure));
}

void CPaintRoller::PrepareForStroke()
{
    m_rStepThinning = m_rThinning;
    m_rStepSize = StepSizeSetting((m_PrevHead.sample.pressure + m_CurHead.sample.pressure) / 2.0f);
    m_rPickupScale = 710.0f * m_rStepSize + 2840.0f;
}

float CPaintRoller::GetEffectiveSize(const CStrokePoint&)
{
    // The step's own size: the two head states' mean pressure, as PrepareForStroke takes it.
    m_rStepSize = StepSizeSetting((m_PrevHead.sample.pressure + m_CurHead.sample.pressure) / 2.0f);
    return kMinSize + (kMaxSize - kMinSize) * m_rStepSize;
}

void CPaintRoller::RecomputeDerived()
{
    // Per head cell i: v ramps over the sleeve's outer 5 cells (i / 5, (119 - i) / 5), else 1;
    // x = 0.97 v; coverage = 0.96 x / (1 - 0.979592 (1 - x)); outflow = 1 - 0.94 x / (1 - 0.989899 (1 - x)).
    // x <= 0.97 keeps both denominators above 0.02.
    for (int32_t i = 0; i < kHeadCells; ++i) {
        float v = 1.0f;
        if (i < 5)
            v = static_cast<float>(i) / 5.0f;
        else if (i > 115)
            v = static_cast<float>(119 - i) / 5.0f;
        const float x = 0.97f * v;
        m_aHeadProfile[i].a = 0.96f * x / (1.0f - 0.979592f * (1.0f - x));
        m_aHeadProfile[i].b = 1.0f - 0.94f * x / (1.0f - 0.989899f * (1.0f - x));
    }
    m_rPickupScale = 710.0f * m_rSize + 2840.0f;
}

void CPaintRoller::UpdateHeadColour()
{
    // The current colour at about a fifth of its alpha ((51 (C >> 8)) >> 24) composited over each sleeve
    // cell in linear light, so the sleeve takes the colour on over successive strokes; each cell's
    // deposit is a generator draw 0..3 and its load nearest(L^2 (9550 - 6685 min(1, step size))).
    const uint32_t current = GetCurrentColour();
    const uint32_t colour = (current & CPixel::kColourMask) | (((51u * (current >> 8)) >> 24) << 24);
    const uint32_t metal = static_cast<uint32_t>(Nearest(Unit(GetColourParameter()) * 255.0f));
    const float step = m_rStepSize < 1.0f ? m_rStepSize : 1.0f;
    const uint32_t load = Word16(Nearest(m_rLoading * m_rLoading * (9550.0f - 6685.0f * step)));
    const GammaTables* tables = &GetGammaTables();
    for (CHeadRecord& cell : m_CurHead.m_aHeadCells) {
        CPixel::BlendOverGamma(cell.colour, colour, tables);
        const uint32_t deposit = m_Random.Next() & 3u;
        cell.thickness = (load << 16) | deposit;
        cell.sheen = 250;
        cell.metal = metal;
    }
}

int32_t CPaintRoller::BuildPropertyList(CToolPropertyList* list)
{
    if (!list)
        return kResultOK;
    const ToolPropertyRecord records[] = { { ResourceIds::kPropSecondSetting, CToolProperty::kValue },
        { ResourceIds::kPropDilution, CToolProperty::kValue }, { ResourceIds::kPropPigmentLoad, CToolProperty::kValue },
        { ResourceIds::kPropAutoClean, CToolProperty::kOnOff }, { ResourceIds::kPropSize, CToolProperty::kToolSize } };
    return AppendToolProperties(list, records);
}

ToolSettingTable CPaintRoller::SettingTable() const
{
    // Stores only; nothing is recomputed here. Thinning and loading are limited to 0..1 (NaN gives 0), as
    // the block's reader limits them.
    using S = ToolSetting;
    using R = ToolValueRule;
    static constexpr ToolSetting kTable[] = {
        S::Real(&CPaintRoller::m_rThinning).Property(ResourceIds::kPropDilution, R::kUnit).Stored(0, R::kUnit),
        S::Real(&CPaintRoller::m_rLoading).Property(ResourceIds::kPropPigmentLoad, R::kUnit).Stored(0, R::kUnit),
        SecondSetting(),
        AutoCleanSetting(),
        SizeSetting(),
    };
    return { kTable };
}
