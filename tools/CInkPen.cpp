// The ink pen's settings, property list, nib size and rotation, and the stroke operations. The stamp,
// the stroke-end redraw and the smoothing are in CInkPen_Paint.cpp.

#include <tools/CInkPen.h>

#include <canvas/CCanvas.h>
#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <foundation/vCProgress.h>
#include <foundation/vCStream.h>
#include <resources/ResourceIds.h>
#include <tools/BlendModeChoice.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>

#include <cmath>
#include <optional>

using namespace brushmath;

CInkPen::CInkPen()
{
    m_nToolID = ResourceIds::kToolInkPen;
}

CInkPen::~CInkPen() = default;

void CInkPen::ResetToDefaults()
{
    m_rNibAspect = 1.0f;
    m_rHeadRotation = 0;
    m_fSquareNib = 0;
    m_rLineSmoothing = 0;
    m_fSoftEdge = 1;
    m_rTaper = 0;
    m_rLastRotation = 0;
    m_rTaperPeak = 0.5f;
    CToolBase::ResetToDefaults();
}

void CInkPen::RegisterPropertySets()
{
    const CInputEffect wheel[] = { { ResourceIds::kPropSize, 1.0f }, { ResourceIds::kPropHeadAspect, 0 },
        { ResourceIds::kPropHeadRotation, 0 } };
    const CInputEffect twist[] = { { ResourceIds::kPropHeadRotation, 1.0f } };
    // Without memory an input keeps no effects: the pen still draws, unmodulated.
    (void)SetInputEffectSet(kInputPressure, nullptr, 0);
    (void)SetInputEffectSet(kInputFingerWheel, wheel, 3);
    (void)SetInputEffectSet(kInputBarrelTwist, twist, 1);
    (void)SetInputEffectSet(kInputFourth, nullptr, 0);
}

void CInkPen::PrepareForStroke()
{
    const CStrokePoint& point = m_CurHead.sample;
    // 1. A moved finger wheel sets the settings its effects name: v = factor(m, w) held to 0..1 (below
    //    0.01 gives 0, above 0.99 gives 1). Effects of 0 (and unmapped ones) are skipped.
    const float wheel = point.fingerWheel;
    if (wheel != m_rLastFingerWheel) {
        // The set may change while its entries are applied (a property setter could register the
        // sets again): the entries are copied first.
        const vCArray<CInputEffect>& set = GetInputEffectSet(kInputFingerWheel);
        CInputEffect entries[8];
        const int32_t count = set.GetCount() < 8 ? set.GetCount() : 8;
        for (int32_t i = 0; i < count; ++i)
            entries[i] = set[i];
        for (int32_t i = 0; i < count; ++i) {
            const float m = entries[i].effect;
            if (!(m > kNoEffect) || m == 0)
                continue;
            float v = Unit(Factor(m, wheel));
            v = v < 0.01f ? 0.0f : (v > 0.99f ? 1.0f : v);
            // Every property of the set is one of the pen's own, which it always accepts.
            (void)SetProperty(entries[i].propertyId, v);
        }
        m_rLastFingerWheel = wheel;
    }

    // 2. The nib's aspect, and its rotation in turns: the head rotation less the barrel twist's factor
    //    when the twist maps the head rotation, wrapped into 0..1.
    m_rCurAspect = m_rNibAspect;
    float rotation = m_rHeadRotation;
    const float twist = GetInputEffect(kInputBarrelTwist, ResourceIds::kPropHeadRotation);
    if (twist != kNoEffect)
        rotation -= Factor(twist, point.barrelTwist);
    rotation = WrapTurns(rotation);

    // 3. During a stroke the rotation follows slowly (a tenth of the way per sample, the short way
    //    round), and a nib that turns quickly draws rounder: d = 2 |p - r| (2 - d above 1) moves the
    //    aspect toward 1 by min(1, 4 d).
    if (m_nStepCount >= 1) {
        const float p = m_rLastRotation;
        if (std::fabs(rotation - p) > 0.5f)
            rotation += rotation >= p ? -1.0f : 1.0f;
        rotation = (p / 10.0f) * 9.0f + rotation / 10.0f;
        float d = 2.0f * std::fabs(p - rotation);
        if (d > 1.0f)
            d = 2.0f - d;
        const float k = 4.0f * d < 1.0f ? 4.0f * d : 1.0f;
        m_rCurAspect += (1.0f - m_rCurAspect) * k;
        rotation = WrapTurns(rotation);
    }
    m_rLastRotation = m_rCurRotation = rotation;
}

float CInkPen::GetEffectiveSize(const CStrokePoint& point)
{
    // raw = 0.5 + s p (80 - 0.5), s the size (mapped by the pressure when its set maps it): pressure
    // scales the nib in any case. At least 2 pixels (a thinner nib draws lighter, not thinner).
    const float p = point.pressure;
    const float s = ApplyInputEffect(m_rSize, kInputPressure, ResourceIds::kPropSize, p);
    const float raw = kMinSize + s * p * (kMaxSize - kMinSize);
    m_rRawSize = raw;
    return raw > 2.0f ? raw : 2.0f;
}

float CInkPen::GetDabSpacing(float size)
{
    // 0.0625 size aspect + 0.2 (never below 0.2: an aspect of 0 or less still moves on).
    if (m_fSquareNib)
        return 1.0f;
    const float spacing = 0.0625f * size * m_rCurAspect + 0.2f;
    return spacing > 0.2f ? spacing : 0.2f;
}

float CInkPen::GetDabAngle()
{
    // (1 - c) pi, c = the head rotation less the barrel twist's factor, wrapped into 0..1.
    float r = m_rHeadRotation;
    const float twist = GetInputEffect(kInputBarrelTwist, ResourceIds::kPropHeadRotation);
    if (twist != kNoEffect)
        r -= Factor(twist, m_CurHead.sample.barrelTwist);
    return (1.0f - WrapTurns(r)) * kPiF;
}

float CInkPen::MapSizeOut(float size)
{
    return (kMaxSize - kMinSize) * size / (150.0f - kMinSize);
}

float CInkPen::MapSizeIn(float value)
{
    return (150.0f - kMinSize) * value / (kMaxSize - kMinSize);
}

int32_t CInkPen::BeginToolStroke(SStrokeTarget*, vCRect* changed)
{
    *changed = { 0, 0, 0, 0 };
    m_CurDabPos = { m_CurHead.sample.x, m_CurHead.sample.y };
    m_PrevDabPos = m_CurDabPos;
    m_fReplaying = 0;
    m_aSamples.Truncate(0);
    return kResultOK;
}

int32_t CInkPen::StrokeStep(SStrokeTarget* target, vCRect* changed)
{
    // A stroke that will be drawn again at its end stores its undo blocks then.
    const bool redrawn = m_rLineSmoothing >= kActiveFrom || m_rTaper >= kActiveFrom;
    return RenderStrokeJobs(target, changed, 0, redrawn ? 0 : 1);
}

int32_t CInkPen::EndToolStroke(SStrokeTarget* target, vCRect* changed)
{
    const int32_t count = m_aSamples.GetCount();
    if (count <= 1) {
        // A stroke of one stamp is never drawn again: it keeps its undo blocks now.
        const int32_t result = RenderStrokeJobs(target, changed, 0, 1);
        m_aSamples.Truncate(0);
        return result == 2 ? kResultOK : result;
    }
    // A stroke whose redraw will take a while shows the busy state from its last stamp on.
    const bool smoothing = m_rLineSmoothing >= kActiveFrom;
    const bool longRedraw = smoothing ? count >= 21 : (m_rTaper >= kActiveFrom && count > 20);
    std::optional<vCProgress> progress;
    if (longRedraw && !(m_pCanvas && m_pCanvas->IsProxy()))
        progress.emplace(100, vCString(), 1);
    const int32_t result = StrokeStep(target, changed);
    return result == 2 ? kResultOK : result;
}

int32_t CInkPen::BuildPropertyList(CToolPropertyList* list)
{
    if (!list)
        return kResultOK;
    const ToolPropertyRecord records[] = { { ResourceIds::kPropTaper, CToolProperty::kValue },
        { ResourceIds::kPropHeadAspect, CToolProperty::kValue },
        { ResourceIds::kPropHeadRotation, CToolProperty::kValue },
        { ResourceIds::kPropBlendOpacity, CToolProperty::kValue },
        { ResourceIds::kPropLineSmoothing, CToolProperty::kValue },
        { ResourceIds::kPropSquareNib, CToolProperty::kOnOff }, { ResourceIds::kPropSoftEdge, CToolProperty::kOnOff },
        { ResourceIds::kPropSize, CToolProperty::kToolSize } };
    // Short of memory the list stops short: the records built so far stay and the answer is still 0.
    if (AppendBlendModeChoice(list, ResourceIds::kPropBlendMode) == kResultOK)
        (void)AppendToolProperties(list, records);
    return kResultOK;
}

ToolSettingTable CInkPen::SettingTable() const
{
    // Properties are kept as given (NaN as 0). The block: aspect, rotation, square nib and smoothing
    // always; then mode and opacity together, soft edge, taper and taper peak each only while the block
    // has bytes left (blocks of 16, 24, 28, 32 and 36 bytes load). Floats are held to 0..1, those a
    // shorter block leaves too; a mode outside 0..27 becomes 0.
    using namespace ResourceIds;
    using S = ToolSetting;
    using R = ToolValueRule;
    static constexpr ToolSetting kTable[] = {
        S::Real(&CInkPen::m_rNibAspect).Property(kPropHeadAspect, R::kFinite).Stored(0, R::kUnit),
        S::Real(&CInkPen::m_rHeadRotation).Property(kPropHeadRotation, R::kFinite).Stored(0, R::kUnit),
        S::Word(&CInkPen::m_fSquareNib).Property(kPropSquareNib, R::kFlag).Stored(0, R::kFlag),
        S::Real(&CInkPen::m_rLineSmoothing).Property(kPropLineSmoothing, R::kFinite).Stored(0, R::kUnit),
        S::Word(&CInkPen::m_nBlendMode).Property(kPropBlendMode, R::kBlendChoiceValue).Stored(1, R::InRange(0, 27, 0)),
        S::Real(&CInkPen::m_rBlendOpacity).Property(kPropBlendOpacity, R::kFinite).Stored(1, R::kUnit),
        S::Word(&CInkPen::m_fSoftEdge).Property(kPropSoftEdge, R::kFlag).Stored(2, R::kFlag),
        S::Real(&CInkPen::m_rTaper).Property(kPropTaper, R::kFinite).Stored(3, R::kUnit),
        S::Real(&CInkPen::m_rTaperPeak).Stored(4, R::kUnit),
        SizeSetting(),
    };
    return { .settings = kTable, .recompute = true, .holdKept = true };
}
