#include <tools/CToolBase.h>

#include <canvas/CCanvas.h>
#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>

#include <cmath>

namespace {

// Half away from zero, as everywhere in tool code.
int32_t Nearest(float value)
{
    return static_cast<int32_t>(value >= 0 ? value + 0.5f : value - 0.5f);
}

// A float channel 0..1 (NaN as 0) as a byte, x 255 rounded half away from zero.
uint32_t UnitToByte(float value)
{
    if (!(value > 0))
        return 0;
    if (value >= 1.0f)
        return 255;
    return static_cast<uint32_t>(Nearest(value * 255.0f));
}

} // namespace

CToolBase::CToolBase()
{
    // The first head state's grain range is unset until the first dab.
    m_PrevHead.grainMin = -1;
    m_PrevHead.grainMax = -1;
}

CToolBase::~CToolBase() = default;

void CToolBase::ResetToDefaults()
{
    m_rPressureCurve = 0.5f;
    m_nBlendMode = 0;
    m_rBlendOpacity = 1.0f;
    m_fCommitCurve = 0;
    for (float& value : m_aCommitCurve)
        value = 0;
    RegisterPropertySets();
    RecomputeDerived();
}

void CToolBase::ReinitialiseProperties()
{
    RegisterPropertySets();
    MarkSettingsChanged();
}

void CToolBase::MarkSettingsChanged()
{
    m_fReloadHead = 1;
    RecomputeDerived();
}

void CToolBase::SetSize(float size)
{
    // The lower bound first, so that NaN becomes the smallest size.
    if (!(size >= 0.01f))
        size = 0.01f;
    if (size > 10.0f)
        size = 10.0f;
    m_rSize = size;
    MarkSettingsChanged();
}

float CToolBase::GetEffectiveSize(const CStrokePoint&)
{
    const float minSize = GetMinSize();
    return minSize + (GetMaxSize() - minSize) * GetSize();
}

void CToolBase::SetAutoClean(int32_t on)
{
    m_fAutoClean = on != 0 ? 1 : 0;
    if (m_fAutoClean)
        m_fReloadHead = 1;
    // The interface shows the option; script playback's own changes are not posted back.
    if (!m_fPlayback) {
        int32_t value = m_fAutoClean;
        NotifyUI(ResourceIds::kMsgAutoCleanChanged, reinterpret_cast<PXMsgWord>(this),
            reinterpret_cast<PXMsgWord>(&value), 0);
    }
}

int32_t CToolBase::SetStrokeCounter(int32_t count)
{
    m_nStrokeCounter = count;
    return kResultOK;
}

int32_t CToolBase::HandleToolCommand(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t)
{
    return kResultOK;
}

int32_t CToolBase::BuildPropertyList(CToolPropertyList*)
{
    return kResultOK;
}

float CToolBase::ApplyInputEffect(float value, float effect, float input)
{
    if (!(effect > kNoEffect))
        return value;
    if (effect > 0)
        return value * effect * input;
    return value * (1.0f + effect * input);
}

float CToolBase::ApplyInputEffect(float value, int32_t input, uint32_t propertyId, float inputValue) const
{
    return ApplyInputEffect(value, GetInputEffect(input, propertyId), inputValue);
}

uint32_t CToolBase::GetCurrentColour()
{
    // The backbone's foreground {R, G, B, H, L, S, A}. It stores what it is given without limits, so
    // each channel is limited to 0..1 here before it becomes a byte.
    float colour[7] = { 0, 0, 0, 0, 0, 0, 0 };
    QueryBackbone(
        ResourceIds::kMsgForegroundColour, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(colour), 0);
    return (UnitToByte(colour[6]) << 24) | (UnitToByte(colour[0]) << 16) | (UnitToByte(colour[1]) << 8)
        | UnitToByte(colour[2]);
}

float CToolBase::GetColourParameter()
{
    float metallic = 0;
    QueryBackbone(
        ResourceIds::kMsgMetallicValue, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&metallic), 0);
    return metallic;
}

float CToolBase::GetDabAngle()
{
    // a = atan2(-normal x, normal y) / 2 pi + 0.75, less 1 above 1;
    // angle = ((1.5 - a - view rotation) x 2 pi) mod 2 pi, made non-negative.
    float a = std::atan2(-m_CurHead.normal[0], m_CurHead.normal[1]) / kTwoPiF + 0.75f;
    if (a > 1.0f)
        a -= 1.0f;
    const float rotation = m_pCanvas ? m_pCanvas->GetViewRotation() : 0.0f;
    float angle = std::fmod((1.5f - a - rotation) * kTwoPiF, kTwoPiF);
    if (angle < 0)
        angle += kTwoPiF;
    return angle;
}

float CToolBase::GetSampleAngle(const CStrokePoint& sample)
{
    // Almost upright: the stroke direction decides; otherwise the pen's rotation.
    if (sample.tilt > 0.95f) {
        const float turns = std::atan2(m_CurHead.direction[1], m_CurHead.direction[0]) / kTwoPiF + 0.25f;
        return (1.5f - turns) * kTwoPiF;
    }
    return (1.5f - sample.rotation) * kTwoPiF;
}

void CToolBase::AddDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Inclusive bounds clamped into the canvas, each row's span widened on the canvas.
    if (!m_pCanvas)
        return;
    const int32_t width = m_pCanvas->GetWidth();
    const int32_t height = m_pCanvas->GetHeight();
    if (width <= 0 || height <= 0)
        return;
    auto clampTo = [](int32_t value, int32_t last) { return value < 0 ? 0 : (value > last ? last : value); };
    left = clampTo(left, width - 1);
    right = clampTo(right, width - 1);
    top = clampTo(top, height - 1);
    bottom = clampTo(bottom, height - 1);
    for (int32_t y = top; y <= bottom; ++y)
        m_pCanvas->AddDirtySpan(y, left, right);
}

const float* CToolBase::GetBrushFalloffTable()
{
    // entry i = (exp(-0.5 d^2) - 0.0021888309) / 0.9978112 with d = sqrt(i) x 0.035: a Gaussian that
    // reaches about 0 at the edge (i = 9999, d = 3.5). Single precision except the exponential.
    struct Table {
        float entries[kFalloffEntries];
        Table()
        {
            for (int32_t i = 0; i < kFalloffEntries; ++i) {
                const float d = std::sqrt(static_cast<float>(i)) * 0.035f;
                const float gauss = static_cast<float>(std::exp(static_cast<double>(-0.5f * d * d)));
                entries[i] = (gauss - 0.0021888309f) / 0.9978112f;
            }
        }
    };
    static const Table table;
    return table.entries;
}
