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

// --- Properties. ---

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

void CPaletteKnifeNew::SetKnifeType(float value)
{
    // Rounded and held within 0..4 (NaN gives 0).
    m_nMode = Nearest(value);
    if (m_nMode < 0)
        m_nMode = 0;
    if (m_nMode >= kTypeCount)
        m_nMode = kTypeCount - 1;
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

int32_t CPaletteKnifeNew::SetProperty(uint32_t propertyId, float value)
{
    // Slider values are held within 0..1 (NaN gives 0): a blob shape of 1000 would ask for millions of
    // blobs a step.
    using namespace ResourceIds;
    switch (propertyId) {
    case kPropKnifeType:
        SetKnifeType(value);
        break;
    case kPropSecondSetting:
        SetSecondSetting(value);
        break;
    case kPropSoftness:
        m_rBlurSoftness = Unit(value);
        break;
    case kPropBlobEdgeSoftness:
        m_rBlobEdgeSoftness = Unit(value);
        break;
    case kPropBlobSize:
        m_rBlobSize = Unit(value);
        break;
    case kPropBlobShape:
        m_rBlobShape = Unit(value);
        break;
    case kPropBlobSoftness:
        m_rBlobSoftness = Unit(value);
        break;
    case kPropBlobTravel:
        m_rBlobTravel = Unit(value);
        break;
    case kPropSmearLength:
        m_rSmearLength = Unit(value);
        break;
    case kPropSize:
        SetSize(value);
        break;
    default:
        break;
    }
    RecomputeDerived();
    return kResultOK;
}

float CPaletteKnifeNew::GetProperty(uint32_t propertyId)
{
    using namespace ResourceIds;
    switch (propertyId) {
    case kPropKnifeType:
        return static_cast<float>(m_nMode);
    case kPropSecondSetting:
        return GetSecondSetting();
    case kPropSoftness:
        return m_rBlurSoftness;
    case kPropBlobEdgeSoftness:
        return m_rBlobEdgeSoftness;
    case kPropBlobSize:
        return m_rBlobSize;
    case kPropBlobShape:
        return m_rBlobShape;
    case kPropBlobSoftness:
        return m_rBlobSoftness;
    case kPropBlobTravel:
        return m_rBlobTravel;
    case kPropSmearLength:
        return m_rSmearLength;
    case kPropSize:
        return m_rSize;
    default:
        return 0;
    }
}

// --- The settings block. ---

int32_t CPaletteKnifeNew::WriteToolSettings(vCStream* stream)
{
    if (!stream)
        return kResultBadArgument;
    if (int32_t result = stream->WriteLong(m_nMode))
        return result;
    const float values[] = { m_rBlurSoftness, m_rSmearLength, m_rBlobEdgeSoftness, m_rBlobSize, m_rBlobShape,
        m_rBlobSoftness, m_rBlobTravel, m_rColourLoad };
    for (float value : values) {
        if (int32_t result = stream->WriteFloat(value))
            return result;
    }
    if (int32_t result = stream->WriteBool(m_fAutoClean != 0))
        return result;
    if (int32_t result = stream->WriteBool(m_fHeadFromRotation != 0))
        return result;
    return stream->WriteFloat(m_rHeadRotation);
}

int32_t CPaletteKnifeNew::ReadToolSettings(vCStream* stream, int32_t length)
{
    // The type, then while the block has bytes left: blur softness, smear length, the five blob values
    // together, the colour load, auto-clean, head from rotation and the head rotation. Older versions
    // wrote shorter blocks, which read as far as they go. A value that would reach past the block is
    // damage: 16, and the tool keeps its settings (everything is read into locals and stored at the end).
    if (!stream)
        return kResultBadArgument;
    drymedia::BlockReader block(stream, length);
    int32_t type = 0;
    if (int32_t result = block.Int(&type))
        return result;
    // A stored negative type reads as the pointed blade, as older versions wrote it.
    type = type < 0 ? kTypePointed : (type >= kTypeCount ? kTypeCount - 1 : type);
    float values[8] = { m_rBlurSoftness, m_rSmearLength, m_rBlobEdgeSoftness, m_rBlobSize, m_rBlobShape,
        m_rBlobSoftness, m_rBlobTravel, m_rColourLoad };
    int32_t flags[2] = { m_fAutoClean, m_fHeadFromRotation };
    float rotation = m_rHeadRotation;
    // Groups: {first value, count} of values[], then the two flags and the rotation.
    struct Group {
        int32_t first, count;
    };
    const Group groups[] = { { 0, 1 }, { 1, 1 }, { 2, 5 }, { 7, 1 }, { 8, 1 }, { 9, 1 }, { 10, 1 } };
    for (const Group& group : groups) {
        if (!block.More())
            break;
        for (int32_t i = group.first; i < group.first + group.count; ++i) {
            int32_t result = kResultOK;
            if (i < 8) {
                result = block.Float(&values[i]);
                values[i] = Unit(values[i]);
            } else if (i < 10) {
                result = block.Flag(&flags[i - 8]);
            } else {
                result = block.Float(&rotation);
                rotation = Unit(rotation);
            }
            if (result)
                return result;
        }
    }
    m_nMode = type;
    m_rBlurSoftness = values[0];
    m_rSmearLength = values[1];
    m_rBlobEdgeSoftness = values[2];
    m_rBlobSize = values[3];
    m_rBlobShape = values[4];
    m_rBlobSoftness = values[5];
    m_rBlobTravel = values[6];
    m_rColourLoad = values[7];
    m_fAutoClean = flags[0];
    m_fHeadFromRotation = flags[1];
    m_rHeadRotation = rotation;
    RecomputeDerived();
    return kResultOK;
}
