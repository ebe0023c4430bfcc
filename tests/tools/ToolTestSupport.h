#pragma once

#include <foundation/ResultCode.h>
#include <foundation/Verify.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStream.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>

#include <tests/support/MessageRecord.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

// A tool as a tool class would write one, small enough to check the base against: the oil brush's
// property list and default input effects, two floats of its own (softness, then a "newer" wetness
// that older blocks lack), and counters of the base's calls into it. Its block reader reads into
// locals and changes the tool only when the block reads whole, as every tool class must.
class CTestTool : public CToolBase {
public:
    static constexpr uint32_t kSoftness = ResourceIds::kPropSoftness;
    static constexpr uint32_t kWetness = ResourceIds::kPropWetness;

    explicit CTestTool(int32_t toolId = ResourceIds::kToolOilBrush) { m_nToolID = toolId; }

    void RecomputeDerived() override { ++recomputeCount; }
    float GetMinSize() override { return 2.0f; }
    float GetMaxSize() override { return 50.0f; }
    float GetDabSpacing(float size) override { return size * 0.125f + 1.6f; }
    void RenderDab(PaintCell*, int32_t, vCRPoint, float, int32_t, DabCellAt) override { }

    void RegisterPropertySets() override
    {
        ++registerCount;
        if (!registersDefaults)
            return;
        const CInputEffect pressure[] = { { ResourceIds::kPropSize, 1.0f } };
        const CInputEffect wheel[] = { { ResourceIds::kPropSize, 0 }, { 3000000072u, 0 }, { 3000000073u, 0 },
            { ResourceIds::kPropDilution, 1.0f } };
        const CInputEffect twist[] = { { 3000000073u, 1.0f } };
        // The fuzz harnesses share this tool and link no test framework; the effects are checked by
        // the settings tests, which read them back.
        (void)SetInputEffectSet(kInputPressure, pressure, 1);
        (void)SetInputEffectSet(kInputFingerWheel, wheel, 4);
        (void)SetInputEffectSet(kInputBarrelTwist, twist, 1);
        (void)SetInputEffectSet(kInputFourth, nullptr, 0);
    }

    int32_t BuildPropertyList(CToolPropertyList* list) override
    {
        if (!list)
            return 0;
        const std::pair<uint32_t, int32_t> records[] = { { ResourceIds::kPropSecondSetting, CToolProperty::kValue },
            { kSoftness, CToolProperty::kValue }, { ResourceIds::kPropAutoClean, CToolProperty::kOnOff },
            { ResourceIds::kPropSize, CToolProperty::kToolSize } };
        for (const auto& [id, kind] : records) {
            if (int32_t result = AppendToolProperty(list, id, kind))
                return result;
        }
        return 0;
    }

    int32_t SetProperty(uint32_t id, float value) override
    {
        setPropertyLog.push_back(id);
        if (id == ResourceIds::kPropSize)
            SetSize(value);
        else if (id == ResourceIds::kPropSecondSetting)
            SetSecondSetting(value);
        else if (id == ResourceIds::kPropAutoClean)
            SetAutoClean(value != 0.0f);
        else if (id == kSoftness)
            softness = !(value > 0) ? 0 : (value > 1.0f ? 1.0f : value);
        else
            return 0;
        RecomputeDerived();
        return 0;
    }

    float GetProperty(uint32_t id) override
    {
        if (id == ResourceIds::kPropSize)
            return GetSize();
        if (id == ResourceIds::kPropSecondSetting)
            return GetSecondSetting();
        if (id == ResourceIds::kPropAutoClean)
            return GetAutoClean() ? 1.0f : 0.0f;
        if (id == kSoftness)
            return softness;
        return 0;
    }

    int32_t WriteToolSettings(vCStream* stream) override
    {
        if (int32_t result = stream->WriteFloat(softness))
            return result;
        return stream->WriteFloat(wetness);
    }

    int32_t ReadToolSettings(vCStream* stream, int32_t length) override
    {
        ++readToolCount;
        const int64_t start = stream->Tell();
        float newSoftness = 0;
        if (int32_t result = stream->ReadFloat(&newSoftness))
            return result;
        float newWetness = wetness;
        if (stream->Tell() - start < length) {
            if (int32_t result = stream->ReadFloat(&newWetness))
                return result;
        }
        softness = !(newSoftness > 0) ? 0 : (newSoftness > 1.0f ? 1.0f : newSoftness);
        wetness = !(newWetness > 0) ? 0 : (newWetness > 1.0f ? 1.0f : newWetness);
        return 0;
    }

    int32_t HandleToolCommand(uint32_t id, PXMsgWord, PXMsgWord, PXMsgWord, int32_t) override
    {
        handledIds.push_back(id);
        return 77;
    }

    // The base's state as the tests read and set it.
    using CToolBase::BuildHeadSums;
    using CToolBase::m_aHeadProfile;
    using CToolBase::m_CurHead;
    using CToolBase::m_DabWork;
    using CToolBase::m_fHeadFlipped;
    using CToolBase::m_fPaintingTool;
    using CToolBase::m_fReloadHead;
    using CToolBase::m_nPatternOffset;
    using CToolBase::m_nStepCount;
    using CToolBase::m_nStrokeCounter;
    using CToolBase::m_nToolID;
    using CToolBase::m_PrevHead;
    using CToolBase::m_rBlendOpacity;
    using CToolBase::m_rPressureCurve;
    using CToolBase::m_rSize;
    using CToolBase::m_Stroke;
    using CToolBase::SampleHeadColours;
    using CToolBase::SampleHeadPointColours;
    using CToolBase::SampleHeadRecord;
    using CToolBase::SampleHeadRecords;

    // Off: the tool has no default input effects, as most tools.
    bool registersDefaults { true };
    float softness { 0.25f };
    float wetness { 0.75f };
    int32_t recomputeCount { 0 };
    int32_t registerCount { 0 };
    int32_t readToolCount { 0 };
    std::vector<uint32_t> setPropertyLog;
    std::vector<uint32_t> handledIds;
};

// A message target that records what reaches it and can answer queries.
class RecordingTarget : public vCCmdTarget {
public:
    using Message = testsupport::Message;

    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        messages.push_back({ id, sender, data, extra, set });
        if (onMessage)
            onMessage(id, data, set);
        return 0;
    }

    std::vector<uint32_t> Ids() const
    {
        std::vector<uint32_t> ids;
        for (const Message& m : messages)
            ids.push_back(m.id);
        return ids;
    }

    std::vector<Message> messages;
    std::function<void(uint32_t id, PXMsgWord data, int32_t set)> onMessage;
};

// Installs the two global message targets for one test and clears them after.
class TargetsScope {
public:
    TargetsScope(vCCmdTarget* ui, vCCmdTarget* backbone)
    {
        SetUITarget(ui);
        SetBackboneTarget(backbone);
    }
    ~TargetsScope()
    {
        SetUITarget(nullptr);
        SetBackboneTarget(nullptr);
    }
};

// The bytes a memory stream holds.
inline std::vector<uint8_t> StreamBytes(vCMemFile& stream)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
    if (!bytes.empty())
        std::memcpy(bytes.data(), stream.Data(), bytes.size());
    return bytes;
}

// A tool's settings record as bytes. Shared with the fuzz harness (no test framework there): a record
// that cannot be written to memory leaves nothing to compare, so it stops the program.
inline std::vector<uint8_t> RecordOf(CToolBase& tool)
{
    vCMemFile stream;
    const int32_t result = tool.WriteSettings(&stream);
    VERIFY(result == kResultOK && "a tool's settings record is written to memory");
    return StreamBytes(stream);
}
