// The palette knife's settings, properties, settings block, per-step preparation and the choice
// between the tool base's blade stroke (types 0 and 1) and the smudge engine (types 2 to 4). Its
// paint rules are in CPaletteKnifeNew_Paint.cpp.

#include <tools/CPaletteKnifeNew.h>

#include <foundation/ResultCode.h>
#include <foundation/vCStream.h>
#include <resources/ResourceIds.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>

#include <cmath>

using namespace brushmath;

CPaletteKnifeNew::CPaletteKnifeNew()
{
    m_nToolID = ResourceIds::kToolPaletteKnife;
    m_nMode = kTypeFlat;
    m_fAutoClean = 1;
}

CPaletteKnifeNew::~CPaletteKnifeNew() = default;

void CPaletteKnifeNew::ResetToDefaults()
{
    m_nMode = kTypeFlat;
    m_rBlurSoftness = 0.1f;
    m_rSmearLength = 0.2f;
    m_rBlobEdgeSoftness = 1.0f;
    m_rBlobSize = 0.5f;
    m_rBlobShape = 0;
    m_rBlobSoftness = 0.5f;
    m_rBlobTravel = 0.5f;
    m_rColourLoad = 0;
    m_fAutoClean = 1;
    m_fHeadFromRotation = 0;
    m_rHeadRotation = 0;
    m_fRebuildProfile = 0;
    CToolBase::ResetToDefaults();
}

void CPaletteKnifeNew::RegisterPropertySets()
{
    using namespace ResourceIds;
    const CInputEffect pressure[] = { { kPropSecondSetting, 1.0f }, { kPropSize, 0 }, { kPropSmearLength, 0 },
        { kPropBlobEdgeSoftness, 0 }, { kPropBlobTravel, 0 }, { kPropSoftness, 0 } };
    const CInputEffect wheel[] = { { kPropSecondSetting, 0 }, { kPropSize, 0 }, { kPropHeadRotation, 0 },
        { kPropSmearLength, 1.0f }, { kPropBlobEdgeSoftness, 0 }, { kPropBlobTravel, 0 }, { kPropBlobSize, 0 },
        { kPropBlobShape, 1.0f }, { kPropBlobSoftness, 0 }, { kPropSoftness, 1.0f } };
    const CInputEffect twist[] = { { kPropHeadRotation, 1.0f } };
    // Without memory an input keeps no effects: the knife still paints, unmodulated.
    (void)SetInputEffectSet(kInputPressure, pressure, 6);
    (void)SetInputEffectSet(kInputFingerWheel, wheel, 10);
    (void)SetInputEffectSet(kInputBarrelTwist, twist, 1);
}

void CPaletteKnifeNew::PrepareForStroke()
{
    m_rSizeSnapshot = m_rSize;
    const float p = Unit((m_PrevHead.sample.pressure + m_CurHead.sample.pressure) / 2.0f);
    m_rPrevPressureFactor = m_rPressureFactor;
    m_rPressureFactor = 1.0f;
    if (m_fRebuildProfile) {
        RecomputeDerived();
        m_fRebuildProfile = 0;
    }
    m_rPressureFactor = ApplyInputEffect(1.0f, kInputPressure, ResourceIds::kPropSecondSetting, p);
    if (m_nMode == kModeSmear) {
        m_rEffSmearLength = ApplyInputEffect(m_rSmearLength, kInputPressure, ResourceIds::kPropSmearLength, p);
    } else if (m_nMode == kModeBlur) {
        m_rEffBlurSoftness = ApplyInputEffect(m_rBlurSoftness, kInputPressure, ResourceIds::kPropSoftness, p);
    } else if (m_nMode == kModeBlobs) {
        m_rEffBlobEdgeSoftness
            = ApplyInputEffect(m_rBlobEdgeSoftness, kInputPressure, ResourceIds::kPropBlobEdgeSoftness, p);
        m_rEffBlobSize = m_rBlobSize;
        m_rEffBlobShape = m_rBlobShape;
        m_rEffBlobSoftness = m_rBlobSoftness;
        m_rEffBlobTravel = ApplyInputEffect(m_rBlobTravel, kInputPressure, ResourceIds::kPropBlobTravel, p);
    } else if (m_nMode == kTypeFlat && (m_rSizeSnapshot != m_rProfileSizeKey || m_nProfileModeKey != 0)) {
        // The flat blade's outflow column follows the size (centred on 60, unlike the whole profile).
        m_rProfileSizeKey = m_rSizeSnapshot;
        m_nProfileModeKey = 0;
        const float g = 0.85f + 0.12f * std::fmin(1.0f, m_rSizeSnapshot);
        for (int32_t i = 0; i < kHeadCells; ++i) {
            const float x = 0.94f * static_cast<float>(i - 60) / 60.0f;
            const float a = 0.9025f - x * x;
            const float b = a / (1.0f + (1.0f - a) * (1.0f / g - 2.0f));
            m_aHeadProfile[i].b = 1.0f - 0.95f * b;
        }
    }
    if (m_nStepCount == 0)
        m_rPrevPressureFactor = m_rPressureFactor;
}

float CPaletteKnifeNew::GetRotationOffset()
{
    if (!IsBlade())
        return m_rHeadRotation;
    // The rotation setting turned by the barrel twist, wrapped into 0..1, then smoothed after the
    // stroke's first step (4/5 of the previous rotation, taken the short way round).
    float r = WrapTurns(ApplyTurnEffect(m_rHeadRotation, m_CurHead.sample.barrelTwist));
    if (m_nStepCount >= 1) {
        const float q = m_rSmoothedRotation;
        if (std::fabs(r - q) > 0.5f)
            r = r < q ? r + 1.0f : r - 1.0f;
        r = WrapTurns(4.0f * q / 5.0f + r / 5.0f);
    }
    m_rSmoothedRotation = r;
    return r;
}

float CPaletteKnifeNew::ApplyTurnEffect(float rotation, float twist) const
{
    // An added turn: r + m b for m > 0, r + 1 + m b otherwise; unmapped leaves r.
    const float m = GetInputEffect(kInputBarrelTwist, ResourceIds::kPropHeadRotation);
    if (m == kNoEffect)
        return rotation;
    return m > 0 ? rotation + m * twist : rotation + 1.0f + m * twist;
}

float CPaletteKnifeNew::GetEffectiveSize(const CStrokePoint& sample)
{
    if (!IsBlade())
        return CSmudgeNew::GetEffectiveSize(sample);
    const float s = ApplyInputEffect(m_rSize, kInputPressure, ResourceIds::kPropSize, sample.pressure);
    return kBladeMinSize + s * (kBladeMaxSize - kBladeMinSize);
}

float CPaletteKnifeNew::GetDabSpacing(float size)
{
    return IsBlade() ? size / 50.0f + 2.0f : CSmudgeNew::GetDabSpacing(size);
}

float CPaletteKnifeNew::MapSizeOut(float size)
{
    return IsBlade() ? (kBladeMaxSize - kBladeMinSize) * size / (kSharedTop - kBladeMinSize) : size;
}

float CPaletteKnifeNew::MapSizeIn(float value)
{
    return IsBlade() ? (kSharedTop - kBladeMinSize) * value / (kBladeMaxSize - kBladeMinSize) : value;
}

int32_t CPaletteKnifeNew::BeginToolStroke(SStrokeTarget* target, vCRect* changed)
{
    return IsBlade() ? CToolBase::BeginToolStroke(target, changed) : CSmudgeNew::BeginToolStroke(target, changed);
}

int32_t CPaletteKnifeNew::StrokeStep(SStrokeTarget* target, vCRect* changed)
{
    return IsBlade() ? CToolBase::StrokeStep(target, changed) : CSmudgeNew::StrokeStep(target, changed);
}

int32_t CPaletteKnifeNew::EndToolStroke(SStrokeTarget* target, vCRect* changed)
{
    return IsBlade() ? CToolBase::EndToolStroke(target, changed) : CSmudgeNew::EndToolStroke(target, changed);
}

int32_t CPaletteKnifeNew::HandleToolCommand(uint32_t id, PXMsgWord, PXMsgWord, PXMsgWord, int32_t set)
{
    // The head commands rebuild the pointed blade's profile before its next step.
    if ((id == ResourceIds::kMsgHeadCommandA || id == ResourceIds::kMsgHeadCommandB
            || id == ResourceIds::kMsgHeadCommandC)
        && set && m_nMode == kTypePointed)
        m_fRebuildProfile = 1;
    return kResultOK;
}

// --- Properties and the settings block. ---

int32_t CPaletteKnifeNew::BuildPropertyList(CToolPropertyList* list)
{
    if (!list)
        return kResultOK;
    using namespace ResourceIds;
    const int32_t first = list->GetCount();
    const ToolPropertyRecord head[]
        = { { kPropKnifeType, CToolProperty::kWholeMode }, { kPropSecondSetting, CToolProperty::kValue } };
    if (int32_t result = AppendToolProperties(list, head))
        return result;
    // The type's choice list: five entries, the names and their descriptions.
    (*list)[first]->m_aValues[0] = kTypeCount;
    (*list)[first]->m_aValues[1] = kListKnifeTypes;
    (*list)[first]->m_aValues[2] = kListKnifeTypeHints;
    if (m_nMode == kModeBlur) {
        const ToolPropertyRecord blur[] = { { kPropSoftness, CToolProperty::kValue } };
        if (int32_t result = AppendToolProperties(list, blur))
            return result;
    } else if (m_nMode == kModeBlobs) {
        const ToolPropertyRecord blobs[] = { { kPropBlobEdgeSoftness, CToolProperty::kValue },
            { kPropBlobSize, CToolProperty::kValue }, { kPropBlobShape, CToolProperty::kValue },
            { kPropBlobSoftness, CToolProperty::kValue }, { kPropBlobTravel, CToolProperty::kValue } };
        if (int32_t result = AppendToolProperties(list, blobs))
            return result;
    } else if (m_nMode == kModeSmear) {
        const ToolPropertyRecord smear[] = { { kPropSmearLength, CToolProperty::kValue } };
        if (int32_t result = AppendToolProperties(list, smear))
            return result;
    }
    const ToolPropertyRecord size[] = { { kPropSize, CToolProperty::kToolSize } };
    return AppendToolProperties(list, size);
}

void CPaletteKnifeNew::SetKnifeType(int32_t type)
{
    m_nMode = type;
    if (m_fPlayback)
        return;
    // The settings panes list other properties for the new type, and the auto-clean option shows on
    // for the smudge types.
    NotifyUI(ResourceIds::kMsgToolPropertiesChanged, reinterpret_cast<PXMsgWord>(this),
        static_cast<PXMsgWord>(ResourceIds::kPropKnifeType), 0);
    int32_t clean = m_fAutoClean || m_nMode > kTypePointed ? 1 : 0;
    NotifyUI(
        ResourceIds::kMsgAutoCleanChanged, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&clean), 0);
}

ToolSettingTable CPaletteKnifeNew::SettingTable() const
{
    // Slider values are held within 0..1 (NaN gives 0): a blob shape of 1000 would ask for millions of
    // blobs a step. The block: the type (a stored negative type reads as the pointed blade, as older
    // versions wrote it), then while the block has bytes left: blur softness, smear length, the five blob
    // values together, the colour load, auto-clean, head from rotation and the head rotation. Older
    // versions wrote shorter blocks, which read as far as they go.
    using namespace ResourceIds;
    using S = ToolSetting;
    using R = ToolValueRule;
    static constexpr int16_t kLastType = kTypeCount - 1;
    // Not constexpr: GCC does not convert a pointer to a member function of the tool class to one of the
    // base in a constant expression.
    static const ToolSetting kTable[] = {
        S::Word(&CPaletteKnifeNew::m_nMode)
            .Property(kPropKnifeType, R::Whole(0, kLastType))
            .SetBy(&CPaletteKnifeNew::SetKnifeType)
            .Stored(0, R::ClampBelowTo(0, kLastType, kTypePointed)),
        S::Real(&CPaletteKnifeNew::m_rBlurSoftness).Property(kPropSoftness, R::kUnit).Stored(1, R::kUnit),
        S::Real(&CPaletteKnifeNew::m_rSmearLength).Property(kPropSmearLength, R::kUnit).Stored(2, R::kUnit),
        S::Real(&CPaletteKnifeNew::m_rBlobEdgeSoftness).Property(kPropBlobEdgeSoftness, R::kUnit).Stored(3, R::kUnit),
        S::Real(&CPaletteKnifeNew::m_rBlobSize).Property(kPropBlobSize, R::kUnit).Stored(3, R::kUnit),
        S::Real(&CPaletteKnifeNew::m_rBlobShape).Property(kPropBlobShape, R::kUnit).Stored(3, R::kUnit),
        S::Real(&CPaletteKnifeNew::m_rBlobSoftness).Property(kPropBlobSoftness, R::kUnit).Stored(3, R::kUnit),
        S::Real(&CPaletteKnifeNew::m_rBlobTravel).Property(kPropBlobTravel, R::kUnit).Stored(3, R::kUnit),
        S::Real(&CPaletteKnifeNew::m_rColourLoad).Stored(4, R::kUnit),
        S::Word(&CPaletteKnifeNew::m_fAutoClean).Stored(5, R::kFlag),
        S::Word(&CPaletteKnifeNew::m_fHeadFromRotation).Stored(6, R::kFlag),
        S::Real(&CPaletteKnifeNew::m_rHeadRotation).Stored(7, R::kUnit),
        SecondSetting(),
        SizeSetting(),
    };
    return { kTable, true };
}
