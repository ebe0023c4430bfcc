// The watercolour's settings, property list, settings block, sizes and the loading of its pigment
// buffer. Its wet stroke step is in CWaterColour_Stroke.cpp.

#include <tools/CWaterColour.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/vCStream.h>
#include <resources/ResourceIds.h>
#include <tools/BiasCurve.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>

using namespace brushmath;

namespace {

// The stroke's coverage is folded into the cells with the watercolour blend.
constexpr int32_t kWatercolourBlend = 27;

} // namespace

CWaterColour::CWaterColour()
    : m_Pigment(kBufferSide, kBufferSide)
    , m_WetMask(kBufferSide, kBufferSide)
{
    m_nToolID = ResourceIds::kToolWatercolour;
    m_fAutoClean = 1;
    m_nBlendMode = kWatercolourBlend;
}

CWaterColour::~CWaterColour() = default;

void CWaterColour::ResetToDefaults()
{
    m_rPigmentLoad = 1.0f;
    m_rDilution = 0.5f;
    m_rInversePickup = 0.5f;
    m_fFlatWash = 0;
    m_fCoverageMode = 0;
    m_fAutoClean = 1;
    CToolBase::ResetToDefaults();
    m_nBlendMode = kWatercolourBlend;
}

void CWaterColour::RegisterPropertySets()
{
    const CInputEffect pressure[] = { { ResourceIds::kPropSize, 1.0f }, { ResourceIds::kPropDilution, 0 },
        { ResourceIds::kPropInversePickupResistance, 0 } };
    const CInputEffect wheel[] = { { ResourceIds::kPropSize, 0 }, { ResourceIds::kPropDilution, 1.0f },
        { ResourceIds::kPropPigmentLoad, 0 }, { ResourceIds::kPropInversePickupResistance, 0 } };
    // Without memory an input keeps no effects: the brush still paints, unmodulated.
    (void)SetInputEffectSet(kInputPressure, pressure, 3);
    (void)SetInputEffectSet(kInputFingerWheel, wheel, 4);
}

void CWaterColour::PrepareForStroke()
{
    // P: the mean of the two points' pressures held to 0..1 (0 when not above 0). Each setting passes
    // through its pressure effect; the pick-up works with Q, 1 - the resistance after its effect.
    const float p = drymedia::StepPressure(m_PrevHead.sample.pressure, m_CurHead.sample.pressure);
    m_rStepDilution = ApplyInputEffect(m_rDilution, kInputPressure, ResourceIds::kPropDilution, p);
    m_rStepLoad = ApplyInputEffect(m_rPigmentLoad, kInputPressure, ResourceIds::kPropPigmentLoad, p);
    m_rStepPickup = 1.0f
        - ApplyInputEffect(1.0f - m_rInversePickup, kInputPressure, ResourceIds::kPropInversePickupResistance, p);
}

float CWaterColour::GetEffectiveSize(const CStrokePoint& point)
{
    // min + s (max - min), s the size through the pressure's effect: 3 + 77 size p by default.
    const float s = ApplyInputEffect(m_rSize, kInputPressure, ResourceIds::kPropSize, point.pressure);
    return GetMinSize() + s * (GetMaxSize() - GetMinSize());
}

float CWaterColour::MapSizeOut(float size)
{
    return (GetMaxSize() - GetMinSize()) * size / (120.0f - GetMinSize());
}

float CWaterColour::MapSizeIn(float value)
{
    return (120.0f - GetMinSize()) * value / (GetMaxSize() - GetMinSize());
}

void CWaterColour::UpdateHeadColour()
{
    // With auto-clean off and the settings unchanged the brush keeps the paint it carries.
    if (!m_fReloadHead && !m_fAutoClean)
        return;
    if (!m_Pigment.HasBuffer())
        return;
    // A1 = 0.6 + 0.4 (1 - 2 d) below half dilution, else 0.6 (2 - 2 d); F = nearest(255 A1). The head
    // cell is the colour with alpha floor((F + 1)(colour >> 8) / 2^24): the alpha times (F + 1) / 256
    // with the carry of the red and green bytes.
    const float d = m_rStepDilution;
    const float a1 = d < 0.5f ? 0.6f + 0.4f * (1.0f - 2.0f * d) : 0.6f * (2.0f - 2.0f * d);
    const int64_t f = Nearest(255.0f * a1);
    const uint32_t colour = GetCurrentColour();
    const int64_t alpha = ((f + 1) * static_cast<int64_t>(colour >> 8)) >> 24;
    PaintCell head {};
    head.colour
        = (colour & CPixel::kColourMask) | (static_cast<uint32_t>(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha)) << 24);
    head.metal = static_cast<uint8_t>(Nearest(255.0f * Unit(GetColourParameter())));
    PaintCell* cells = m_Pigment.Cells();
    for (int32_t i = 0; i < kBufferSide * kBufferSide; ++i)
        cells[i] = head;
}

PaintCell CWaterColour::GetPigmentCell(int32_t x, int32_t y) const
{
    if (!m_Pigment.HasBuffer() || x < 0 || y < 0 || x >= kBufferSide || y >= kBufferSide)
        return PaintCell {};
    return m_Pigment.Cells()[y * kBufferSide + x];
}

int32_t CWaterColour::GetDepletion() const
{
    if (m_fFlatWash)
        return 65536;
    const float used = 1000.0f * static_cast<float>(m_nStepCount) * (1.0f - Bias(m_rStepLoad, 0.8f));
    const int64_t d = 65536 - static_cast<int64_t>(Nearest(used));
    return d > 0 ? static_cast<int32_t>(d) : 0;
}

int32_t CWaterColour::BuildPropertyList(CToolPropertyList* list)
{
    if (!list)
        return kResultOK;
    // The pick-up resistance is listed only while the coverage mode is off (no pick-up happens then).
    const ToolPropertyRecord all[] = { { ResourceIds::kPropSecondSetting, CToolProperty::kValue },
        { ResourceIds::kPropDilution, CToolProperty::kValue }, { ResourceIds::kPropPigmentLoad, CToolProperty::kValue },
        { ResourceIds::kPropInversePickupResistance, CToolProperty::kValue },
        { ResourceIds::kPropFlatWash, CToolProperty::kOnOff },
        { ResourceIds::kPropCoverageMode, CToolProperty::kOnOff },
        { ResourceIds::kPropAutoClean, CToolProperty::kOnOff }, { ResourceIds::kPropSize, CToolProperty::kToolSize } };
    const ToolPropertyRecord coverage[] = { { ResourceIds::kPropSecondSetting, CToolProperty::kValue },
        { ResourceIds::kPropDilution, CToolProperty::kValue }, { ResourceIds::kPropPigmentLoad, CToolProperty::kValue },
        { ResourceIds::kPropFlatWash, CToolProperty::kOnOff },
        { ResourceIds::kPropCoverageMode, CToolProperty::kOnOff },
        { ResourceIds::kPropAutoClean, CToolProperty::kOnOff }, { ResourceIds::kPropSize, CToolProperty::kToolSize } };
    // Short of memory the list stops short: the records built so far stay and the answer is still 0.
    (void)AppendToolProperties(list,
        m_fCoverageMode ? std::span<const ToolPropertyRecord>(coverage) : std::span<const ToolPropertyRecord>(all));
    return kResultOK;
}

ToolSettingTable CWaterColour::SettingTable() const
{
    // The 0..1 settings are held to 0..1 (NaN as 0): every dab's arithmetic reads them. The block:
    // dilution and pigment load, the coverage mode and flat wash switches, then the inverse pick-up
    // resistance only while the block has bytes left (older versions wrote four fields).
    using namespace ResourceIds;
    using S = ToolSetting;
    using R = ToolValueRule;
    // Not constexpr: GCC does not convert a pointer to a member function of the tool class to one of the
    // base in a constant expression.
    static const ToolSetting kTable[] = {
        S::Real(&CWaterColour::m_rDilution).Property(kPropDilution, R::kUnit).Stored(0, R::kUnit),
        S::Real(&CWaterColour::m_rPigmentLoad).Property(kPropPigmentLoad, R::kUnit).Stored(0, R::kUnit),
        S::Word(&CWaterColour::m_fCoverageMode)
            .Property(kPropCoverageMode, R::kFlag)
            .SetBy(&CWaterColour::SetCoverageMode)
            .Stored(0, R::kFlag),
        S::Word(&CWaterColour::m_fFlatWash).Property(kPropFlatWash, R::kFlag).Stored(0, R::kFlag),
        S::Real(&CWaterColour::m_rInversePickup)
            .Property(kPropInversePickupResistance, R::kUnitInverse)
            .Stored(1, R::kUnit),
        SecondSetting(),
        AutoCleanSetting(),
        SizeSetting(),
    };
    return { kTable, true };
}

void CWaterColour::SetCoverageMode(int32_t on)
{
    m_fCoverageMode = on;
    // The property list changed: the pick-up resistance comes or goes.
    NotifyUI(ResourceIds::kMsgToolPropertiesChanged, reinterpret_cast<PXMsgWord>(this),
        static_cast<PXMsgWord>(ResourceIds::kPropCoverageMode), static_cast<PXMsgWord>(-1));
}

int32_t CWaterColour::ReadToolSettings(vCStream* stream, int32_t length)
{
    // The wash always commits at full opacity.
    PX_TRY(CToolBase::ReadToolSettings(stream, length));
    m_rBlendOpacity = 1.0f;
    return kResultOK;
}

int32_t CWaterColour::BeginToolStroke(SStrokeTarget* target, vCRect* changed)
{
    return StrokeStep(target, changed);
}

int32_t CWaterColour::EndToolStroke(SStrokeTarget* target, vCRect* changed)
{
    return StrokeStep(target, changed);
}
