// The oil brush's settings, property list, sizes, head profile and head loading. Its pick-up and dab
// rules are in COilPaintNew_Paint.cpp.

#include <tools/COilPaintNew.h>

#include <canvas/RealColourMix.h>
#include <foundation/CPixel.h>
#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <foundation/vCStream.h>
#include <resources/ResourceIds.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>

#include <cmath>

using namespace brushmath;

namespace {

// ln 20, the start growth's divisor.
constexpr float kLog20 = 2.99573227355399099344f;

} // namespace

COilPaintNew::COilPaintNew()
{
    m_nToolID = ResourceIds::kToolOilBrush;
    m_fAutoClean = 1;
    m_rHeadRotation = 0;
}

COilPaintNew::~COilPaintNew() = default;

void COilPaintNew::ResetToDefaults()
{
    m_rLoading = 0.5f;
    m_rThinning = 0.25f;
    m_fIgnoreWet = 0;
    m_fNoTaper = 0;
    m_rHeadAspect = 1.0f;
    m_rStreakMix = 0.5f;
    m_fAutoClean = 1;
    m_rHeadRotation = 0;
    CToolBase::ResetToDefaults();
}

void COilPaintNew::RegisterPropertySets()
{
    const CInputEffect pressure[] = { { ResourceIds::kPropSize, 1.0f } };
    const CInputEffect wheel[] = { { ResourceIds::kPropSize, 0 }, { ResourceIds::kPropHeadAspect, 0 },
        { ResourceIds::kPropHeadRotation, 0 }, { ResourceIds::kPropDilution, 1.0f } };
    const CInputEffect twist[] = { { ResourceIds::kPropHeadRotation, 1.0f } };
    // Without memory an input keeps no effects: the brush still paints, unmodulated.
    (void)SetInputEffectSet(kInputPressure, pressure, 1);
    (void)SetInputEffectSet(kInputFingerWheel, wheel, 4);
    (void)SetInputEffectSet(kInputBarrelTwist, twist, 1);
}

float COilPaintNew::TwistedRotation(float barrelTwist) const
{
    // r = head rotation - factor(m, bt) when the barrel twist maps the head rotation.
    float r = m_rHeadRotation;
    const float m = GetInputEffect(kInputBarrelTwist, ResourceIds::kPropHeadRotation);
    if (m != kNoEffect)
        r -= Factor(m, barrelTwist);
    return r;
}

void COilPaintNew::PrepareForStroke()
{
    m_rStepAspect = m_rHeadAspect;
    m_rStepThinning = m_rThinning;
    float r = WrapTurns(TwistedRotation(m_CurHead.sample.barrelTwist));
    if (m_nStepCount >= 1) {
        // Unwrapped against the last rotation, then smoothed 0.9 / 0.1.
        if (std::fabs(r - m_rLastRotation) > 0.5f)
            r += r < m_rLastRotation ? 1.0f : -1.0f;
        r = WrapTurns(m_rLastRotation * 0.9f + r * 0.1f);
    }
    if (m_rLastThinning != m_rStepThinning)
        RecomputeDerived();
    m_rStepRotation = r;
    m_rLastRotation = r;
    m_rLastThinning = m_rStepThinning;
}

float COilPaintNew::GetDisplaySize(const CStrokePoint& sample)
{
    // pf = 0.8, times factor(m, pressure) when the pressure maps the size; S = 1.6 + 118.4 pf size.
    const float pf = ApplyInputEffect(0.8f, kInputPressure, ResourceIds::kPropSize, sample.pressure);
    return kMinSize + (kMaxSize - kMinSize) * pf * m_rSize;
}

float COilPaintNew::GetEffectiveSize(const CStrokePoint& sample)
{
    float size = GetDisplaySize(sample);
    if (m_rStrokeDistance < 50.0f && m_rLoading > 0 && !m_fNoTaper) {
        // Start growth: S ln(1.1 - size / 50 + distance / 2.5) / ln 20, at least 1.5. The logarithm's
        // argument is at least 0.9 (size is at most 10), so it is always defined.
        const float grown = size * std::log(1.1f - m_rSize / 50.0f + m_rStrokeDistance / 2.5f) / kLog20;
        size = grown > 1.5f ? grown : 1.5f;
    }
    m_rStepAspect = m_rHeadAspect;
    if (m_rHeadAspect < 1.0f) {
        // A flat head narrows when it moves along its own length: c = 0.5 + 0.5 cos 2a is 1 along the
        // stroke and 0 across it, smoothed 0.9 / 0.1 from the second step on.
        float r = WrapTurns(TwistedRotation(sample.barrelTwist) + sample.rotation);
        if (m_nStepCount >= 1) {
            if (std::fabs(r - m_rLastSizeRotation) > 0.5f)
                r += r < m_rLastSizeRotation ? 1.0f : -1.0f;
            r = WrapTurns(m_rLastSizeRotation * 0.9f + r * 0.1f);
        }
        m_rLastSizeRotation = r;
        const float a = std::atan2(m_CurHead.direction[0], m_CurHead.direction[1]) + kTwoPiF * r;
        float c = 0.5f + 0.5f * std::cos(2.0f * a);
        if (m_nStepCount >= 1)
            c = m_nStepCount != m_nLastAlignmentStep ? 0.9f * m_rLastAlignment + 0.1f * c : m_rLastAlignment;
        m_rLastAlignment = c;
        m_nLastAlignmentStep = m_nStepCount;
        size += c * (size * (0.9f * m_rHeadAspect + 0.1f) - size);
    }
    return size;
}

float COilPaintNew::StrokeAngleOf(const CStrokePoint& sample)
{
    // x = 1 - head rotation (+ factor(m, bt) when the twist maps it); angle = wrap(x + 0.25 - rotation) 2 pi.
    float x = 1.0f - m_rHeadRotation;
    const float m = GetInputEffect(kInputBarrelTwist, ResourceIds::kPropHeadRotation);
    if (m != kNoEffect)
        x += Factor(m, sample.barrelTwist);
    return WrapTurns(x + 0.25f - sample.rotation) * kTwoPiF;
}

float COilPaintNew::GetDabAngle()
{
    return StrokeAngleOf(m_CurHead.sample);
}

void COilPaintNew::RecomputeDerived()
{
    // d = 2 (th - 0.5), k = 0.9 d. Per head cell i, with x = (i - 60) / 60:
    //   outflow o = 1 - 0.95 q / (1 - 0.969072 (1 - q)), q = 0.9025 - (0.95 x)^2 (about 0.05 in the
    //   middle, 1 at the ends); coverage c = v / (1 - 0.947368 (1 - v)), v the ramp min(1, i / f) from
    //   either end, f = 120 / (8 min(size, 1) + 2). Thinning above 0.5 flattens both: o += k (0.6 - o),
    //   c += k (0.8 - c). Every denominator stays above 0.03.
    const float th = m_rStepThinning;
    const float d = 2.0f * (th - 0.5f);
    const float k = 0.9f * d;
    const float w = 8.0f * (m_rSize >= 1.0f ? 1.0f : m_rSize) + 2.0f;
    const float f = 120.0f / w;
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const float x = static_cast<float>(i - 60) / 60.0f;
        const float q = 0.9025f - (0.95f * x) * (0.95f * x);
        float o = 1.0f - 0.95f * q / (1.0f - 0.969072f * (1.0f - q));
        const float ramp = static_cast<float>(i < 60 ? i : 119 - i) / f;
        const float v = ramp < 1.0f ? ramp : 1.0f;
        float c = v / (1.0f - 0.947368f * (1.0f - v));
        if (d > 0) {
            o += k * (0.6f - o);
            c += k * (0.8f - c);
        }
        m_aHeadProfile[i].a = c;
        m_aHeadProfile[i].b = o;
    }
    m_rPickupScale = 7100.0f * m_rSize + 28400.0f;
}

void COilPaintNew::UpdateHeadColour()
{
    const float th = m_rStepThinning;
    uint32_t colour = GetCurrentColour();
    if (th > 0.5f) {
        // Thinned paint loses opacity: alpha x (k + 1) / 256, k = nearest((1 - 0.95 (2 th - 1)) 255).
        const uint32_t k = static_cast<uint32_t>(Nearest((1.0f - 0.95f * (2.0f * th - 1.0f)) * 255.0f));
        colour = (colour & CPixel::kColourMask) | (((CPixel::A(colour) * (k + 1)) >> 8) << 24);
    }
    const uint32_t metal = static_cast<uint32_t>(Nearest(Unit(GetColourParameter()) * 255.0f));
    const uint32_t load = static_cast<uint32_t>(Nearest(m_rLoading * m_rLoading * 55000.0f));
    const RealMixTable* mix = &GetRealMixTable();
    for (CHeadRecord& cell : m_CurHead.m_aHeadCells) {
        if (m_rLoading == 0) {
            if (m_fAutoClean || m_fReloadHead)
                cell.colour = 0;
        } else {
            if (!m_fReloadHead) {
                // The head's paint mixed with a fifth of the loaded colour.
                uint32_t own = cell.colour;
                uint32_t loaded = colour;
                MixToolColours(&cell.colour, mix, &own, &loaded, 0.196f);
            } else {
                cell.colour = colour;
            }
            if (!m_fAutoClean && CPixel::A(cell.colour) < CPixel::A(colour)) {
                cell.colour = CPixel::A(cell.colour) == 0
                    ? colour
                    : (cell.colour & CPixel::kColourMask) | (colour & 0xFF000000u);
            }
        }
        cell.thickness = load << 16;
        cell.sheen = 250;
        cell.metal = metal;
    }
}

int32_t COilPaintNew::BuildPropertyList(CToolPropertyList* list)
{
    if (!list)
        return kResultOK;
    const ToolPropertyRecord records[] = { { ResourceIds::kPropSecondSetting, CToolProperty::kValue },
        { ResourceIds::kPropDilution, CToolProperty::kValue }, { ResourceIds::kPropPigmentLoad, CToolProperty::kValue },
        { ResourceIds::kPropIgnoreWet, CToolProperty::kOnOff }, { ResourceIds::kPropAutoClean, CToolProperty::kOnOff },
        { ResourceIds::kPropNoTaper, CToolProperty::kOnOff }, { ResourceIds::kPropSize, CToolProperty::kToolSize } };
    return AppendToolProperties(list, records);
}

ToolSettingTable COilPaintNew::SettingTable() const
{
    // Sliders are limited to 0..1 as the block limits them (NaN gives 0); the head aspect and rotation
    // have properties the settings panes do not list. The block: thinning and loading always, then
    // no-taper, ignore-wet, head aspect with head rotation (together) and streak mix, each only while the
    // block has bytes left (older versions wrote shorter blocks).
    using namespace ResourceIds;
    using S = ToolSetting;
    using R = ToolValueRule;
    static constexpr ToolSetting kTable[] = {
        S::Real(&COilPaintNew::m_rThinning).Property(kPropDilution, R::kUnit).Stored(0, R::kUnit),
        S::Real(&COilPaintNew::m_rLoading).Property(kPropPigmentLoad, R::kUnit).Stored(0, R::kUnit),
        S::Word(&COilPaintNew::m_fNoTaper).Property(kPropNoTaper, R::kFlag).Stored(1, R::kFlag),
        S::Word(&COilPaintNew::m_fIgnoreWet).Property(kPropIgnoreWet, R::kFlag).Stored(2, R::kFlag),
        S::Real(&COilPaintNew::m_rHeadAspect).Property(kPropHeadAspect, R::kUnit).Stored(3, R::kUnit),
        S::Real(&COilPaintNew::m_rHeadRotation).Property(kPropHeadRotation, R::kUnit).Stored(3, R::kUnit),
        S::Real(&COilPaintNew::m_rStreakMix).Stored(4, R::kUnit),
        SecondSetting(),
        AutoCleanSetting(),
        SizeSetting(),
    };
    return { kTable, true };
}
