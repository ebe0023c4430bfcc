// The pencil's settings, property list, widths, head profile and the stroke operations that choose
// between the textured and the clean-line drawing. The textured dab, the clean-line disc, the replay
// and the smoothing are in CPencilNew_Paint.cpp.

#include <tools/CPencilNew.h>

#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <foundation/vCStream.h>
#include <resources/ResourceIds.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>

#include <cmath>

using namespace brushmath;

CPencilNew::CPencilNew()
{
    m_nToolID = ResourceIds::kToolPencil;
}

CPencilNew::~CPencilNew() = default;

void CPencilNew::ResetToDefaults()
{
    m_rTilt = 0;
    m_rSoftness = 0.5f;
    m_fCleanLine = 0;
    m_rLineSmoothing = 0;
    CToolBase::ResetToDefaults();
}

void CPencilNew::RegisterPropertySets()
{
    const CInputEffect pressure[] = { { ResourceIds::kPropSize, 0 } };
    const CInputEffect wheel[] = { { ResourceIds::kPropSize, 0 }, { ResourceIds::kPropSoftness, 1.0f } };
    // Without memory an input keeps no effects: the pencil still draws, unmodulated.
    (void)SetInputEffectSet(kInputPressure, pressure, 1);
    (void)SetInputEffectSet(kInputFingerWheel, wheel, 2);
}

void CPencilNew::PrepareForStroke()
{
    // The step's softness, times factor(m, q) when the pressure maps it; q = min(1, mean pressure).
    const float q = drymedia::StepPressure(m_PrevHead.sample.pressure, m_CurHead.sample.pressure);
    m_rEffSoftness = ApplyInputEffect(m_rSoftness, kInputPressure, ResourceIds::kPropSoftness, q);
    // The dabs of this step lay the current colour: taken here, on the driving thread, once per step.
    m_nDabColour = GetCurrentColour();
    m_rDabMetal = Unit(GetColourParameter());
}

float CPencilNew::GetEffectiveSize(const CStrokePoint& point)
{
    const float p = point.pressure;
    const float s = ApplyInputEffect(m_rSize, kInputPressure, ResourceIds::kPropSize, p);
    if (m_fCleanLine) {
        // w = 2 + 6 s, drawn at least 3 wide (a narrower disc is drawn 3 wide, its coverage scaled).
        const float w = 2.0f + 6.0f * s;
        m_rCleanWidth = w;
        return w > 3.0f ? w : 3.0f;
    }
    // w = 2 + 0.3 p + 6 max(0.1, s), widened by the tilt: w (1 + 8/3 tilt) below 0.75, else 3 w.
    const float w = 2.0f + 0.3f * p + 6.0f * (s > 0.1f ? s : 0.1f);
    return m_rTilt < 0.75f ? w * (1.0f + (8.0f / 3.0f) * m_rTilt) : 3.0f * w;
}

void CPencilNew::RecomputeDerived()
{
    // The lead's profile, entry i = 0.2 + 0.8 v(i) with t the tilt:
    //   t <= 0.75: a triangle peaking at e = 12 + 48 (1 - t / 0.75): i / e up to e, then 1 - (i - e) / (119 - e);
    //   t > 0.75: b = 4 (t - 0.75), a = 1 - b, p0 = 0.7 + 0.3 a, p1 = 0.7 b, e = 119 - 12 b:
    //     p0 i / 12 up to 12, p0 + (p1 - p0) (i - 12) / (e - 12) up to e, p1 (1 - (i - e) / (120 - e)) after.
    // e stays within 12..60 in the first case and within 107..119 (b at most 1 for t up to 1) in the
    // second, so no denominator reaches 0; a tilt beyond 1 is held at 1 here (b above 1 would move the knee
    // below 12).
    const float t = m_rTilt > 1.0f ? 1.0f : m_rTilt;
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const float x = static_cast<float>(i);
        float v = 0;
        if (!(t > 0.75f)) {
            const float tt = t > 0 ? t : 0.0f;
            const float e = 12.0f + 48.0f * (1.0f - tt / 0.75f);
            v = x <= e ? x / e : 1.0f - (x - e) / (119.0f - e);
        } else {
            const float b = 4.0f * (t - 0.75f);
            const float a = 1.0f - b;
            const float p0 = 0.7f + 0.3f * a;
            const float p1 = 0.7f * b;
            const float e = 119.0f - 12.0f * b;
            if (x <= 12.0f)
                v = p0 * x / 12.0f;
            else if (x <= e)
                v = p0 + (p1 - p0) * (x - 12.0f) / (e - 12.0f);
            else
                v = p1 * (1.0f - (x - e) / (120.0f - e));
        }
        m_aHeadProfile[i].a = 0.2f + 0.8f * v;
    }
}

template<typename Step> int32_t CPencilNew::Steered(Step step)
{
    if (!(m_rTilt > 0.1f) || !(m_CurHead.sample.tilt < 0.95f))
        return step();
    // The head follows the stylus's azimuth: both heads' normals become (sin angle, cos angle),
    // angle = (1.5 - rotation) 2 pi, and the head is not flipped; the normals are put back afterwards.
    const float angle = (1.5f - m_CurHead.sample.rotation) * kTwoPiF;
    float kept[2][2] = { { m_PrevHead.normal[0], m_PrevHead.normal[1] }, { m_CurHead.normal[0], m_CurHead.normal[1] } };
    m_PrevHead.normal[0] = m_CurHead.normal[0] = std::sin(angle);
    m_PrevHead.normal[1] = m_CurHead.normal[1] = std::cos(angle);
    m_fHeadFlipped = 0;
    m_CurHead.sample.cornerFlag = 0;
    const int32_t result = step();
    m_PrevHead.normal[0] = kept[0][0];
    m_PrevHead.normal[1] = kept[0][1];
    m_CurHead.normal[0] = kept[1][0];
    m_CurHead.normal[1] = kept[1][1];
    return result;
}

int32_t CPencilNew::BeginToolStroke(SStrokeTarget* target, vCRect* changed)
{
    m_PrevDabPos = { m_CurHead.sample.x, m_CurHead.sample.y };
    m_CurDabPos = m_PrevDabPos;
    m_fReplaying = 0;
    m_aSamples.Truncate(0);
    if (m_fCleanLine) {
        *changed = { 0, 0, 0, 0 };
        return kResultOK;
    }
    return Steered([&]() { return CToolBase::BeginToolStroke(target, changed); });
}

int32_t CPencilNew::StrokeStep(SStrokeTarget* target, vCRect* changed)
{
    if (m_fCleanLine)
        return RenderTiles(target, changed, 0, m_rLineSmoothing < kReplayThreshold ? 1 : 0);
    return Steered([&]() { return CToolBase::StrokeStep(target, changed); });
}

int32_t CPencilNew::EndToolStroke(SStrokeTarget* target, vCRect* changed)
{
    if (m_fCleanLine)
        return CPencilNew::StrokeStep(target, changed);
    return Steered([&]() { return CToolBase::EndToolStroke(target, changed); });
}

int32_t CPencilNew::BuildPropertyList(CToolPropertyList* list)
{
    if (!list)
        return kResultOK;
    // Tilt shows only for the textured pencil, Line Smoothing only for the clean line.
    const ToolPropertyRecord textured[] = { { ResourceIds::kPropSecondSetting, CToolProperty::kValue },
        { ResourceIds::kPropSoftness, CToolProperty::kValue }, { ResourceIds::kPropTilt, CToolProperty::kValue },
        { ResourceIds::kPropCleanLine, CToolProperty::kOnOff }, { ResourceIds::kPropSize, CToolProperty::kToolSize } };
    const ToolPropertyRecord clean[] = { { ResourceIds::kPropSecondSetting, CToolProperty::kValue },
        { ResourceIds::kPropSoftness, CToolProperty::kValue },
        { ResourceIds::kPropLineSmoothing, CToolProperty::kValue },
        { ResourceIds::kPropCleanLine, CToolProperty::kOnOff }, { ResourceIds::kPropSize, CToolProperty::kToolSize } };
    // Short of memory the list stops short: the records built so far stay and the answer is still 0.
    (void)AppendToolProperties(list,
        m_fCleanLine ? std::span<const ToolPropertyRecord>(clean) : std::span<const ToolPropertyRecord>(textured));
    return kResultOK;
}

ToolSettingTable CPencilNew::SettingTable() const
{
    // Properties are kept as given (NaN as 0); Clean Line is on from 0.5. The block: tilt and softness
    // (always; stored as they come, NaN as 0), then Clean Line and Line Smoothing (0..1), each only while
    // the block has bytes left: older versions wrote shorter blocks.
    using namespace ResourceIds;
    using S = ToolSetting;
    using R = ToolValueRule;
    // Not constexpr: GCC does not convert a pointer to a member function of the tool class to one of the
    // base in a constant expression.
    static const ToolSetting kTable[] = {
        S::Real(&CPencilNew::m_rTilt).Property(kPropTilt, R::kFinite).Stored(0, R::kFinite),
        S::Real(&CPencilNew::m_rSoftness).Property(kPropSoftness, R::kFinite).Stored(0, R::kFinite),
        S::Word(&CPencilNew::m_fCleanLine)
            .Property(kPropCleanLine, R::kOnFromHalf)
            .SetBy(&CPencilNew::SetCleanLine)
            .Stored(1, R::kFlag),
        S::Real(&CPencilNew::m_rLineSmoothing).Property(kPropLineSmoothing, R::kFinite).Stored(2, R::kUnit),
        SecondSetting(),
        SizeSetting(),
    };
    return { kTable, true };
}

void CPencilNew::SetCleanLine(int32_t on)
{
    if (on == m_fCleanLine)
        return;
    m_fCleanLine = on;
    // The interface rebuilds the list: Tilt and Line Smoothing trade places.
    NotifyUI(ResourceIds::kMsgToolPropertiesChanged, reinterpret_cast<PXMsgWord>(this), ResourceIds::kPropCleanLine, 0);
}
