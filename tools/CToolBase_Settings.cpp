// The tool settings record: tool id, the common block and the tool block, each with its length,
// then, when the tool has input effects, the input-effect chunk.
//
//   offset   size  field
//   0        4     tool id (int32)
//   4        4     common length C (int32; 24 when written)
//   8        4     stroke counter (int32)        the common block: a reader takes each field
//   12       4     size (float)                  only when it lies wholly inside C
//   16       4     head-reversed flag (bool)
//   20       4     usage amount (int32)
//   24       4     second setting (float)
//   28       4     auto clean (bool)
//   8 + C    4     tool length T (int32)
//   12 + C   T     the tool block
//   then     12    tag 0xFF004500 (u32), payload length L (int64) = 4 + 12 x count
//            4     count (u32), then count x {input 0..3 (u32), property id (u32), effect (float)}

#include <tools/CToolBase.h>

#include <foundation/ResultCode.h>
#include <foundation/vCStream.h>
#include <resources/ResourceIds.h>

namespace {

// Writes a 32-bit value at position and returns to end.
int32_t PatchLong(vCStream* stream, int64_t position, int32_t value, int64_t end)
{
    PX_TRY(stream->Seek(position));
    PX_TRY(stream->WriteLong(value));
    return stream->Seek(end);
}

// The common block as read: a field keeps its "not read" state when the block is too short for it.
struct CommonBlock {
    int32_t strokeCounter { 0 };
    bool hasStrokeCounter { false };
    float size { 0.5f }; // an absent size loads as 0.5
    int32_t headReversed { 0 };
    bool hasHeadReversed { false };
    int32_t usageAmount { 0 };
    bool hasUsageAmount { false };
    float secondSetting { 0 };
    bool hasSecondSetting { false };
    int32_t autoClean { 0 };
    bool hasAutoClean { false };
};

// Reads the fields of a common block of length C that starts at the stream's position; a field is
// read only when its 4 bytes lie inside the block. The caller has checked that C bytes remain.
int32_t ReadCommonBlock(vCStream* stream, int64_t blockEnd, CommonBlock* block)
{
    auto fits = [&]() { return stream->Tell() + 4 <= blockEnd; };
    bool flag = false;
    if (fits()) {
        PX_TRY(stream->ReadLong(&block->strokeCounter));
        block->hasStrokeCounter = true;
    }
    if (fits())
        PX_TRY(stream->ReadFloat(&block->size));
    if (fits()) {
        PX_TRY(stream->ReadBool(&flag));
        block->headReversed = flag ? 1 : 0;
        block->hasHeadReversed = true;
    }
    if (fits()) {
        PX_TRY(stream->ReadLong(&block->usageAmount));
        block->hasUsageAmount = true;
    }
    if (fits()) {
        PX_TRY(stream->ReadFloat(&block->secondSetting));
        block->hasSecondSetting = true;
    }
    if (fits()) {
        PX_TRY(stream->ReadBool(&flag));
        block->autoClean = flag ? 1 : 0;
        block->hasAutoClean = true;
    }
    return kResultOK;
}

// Reads the input-effect chunk after its tag into sets (a later entry for the same input and property
// replaces an earlier one) and sets *chunkEnd to where it ends. 16 for a damaged chunk: a length past
// the stream or not matching the count, an input outside 0..3 or an effect outside -1..1 (NaN too).
int32_t ReadEffectChunk(vCStream* stream, vCArray<CInputEffect>* sets, int64_t* chunkEnd)
{
    int64_t payloadLength = 0;
    PX_TRY(stream->ReadInt64(&payloadLength));
    const int64_t payloadStart = stream->Tell();
    if (payloadLength < 4 || payloadLength > stream->GetSize() - payloadStart)
        return kResultEndOfData;
    uint32_t count = 0;
    PX_TRY(stream->ReadULong(&count));
    if (payloadLength - 4 != 12 * static_cast<int64_t>(count))
        return kResultEndOfData;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t input = 0;
        CInputEffect entry;
        PX_TRY(stream->ReadULong(&input));
        PX_TRY(stream->ReadULong(&entry.propertyId));
        PX_TRY(stream->ReadFloat(&entry.effect));
        if (input >= CToolBase::kInputCount || !(entry.effect >= -1.0f && entry.effect <= 1.0f))
            return kResultEndOfData;
        vCArray<CInputEffect>& set = sets[input];
        bool replaced = false;
        for (CInputEffect& existing : set) {
            if (existing.propertyId == entry.propertyId) {
                existing.effect = entry.effect;
                replaced = true;
                break;
            }
        }
        if (!replaced && set.Add(entry) != 0)
            return kResultOutOfMemory;
    }
    *chunkEnd = payloadStart + payloadLength;
    return kResultOK;
}

// A value limited to 0..limit; at or below 0 (and NaN) gives 0.
float LimitFromZero(float value, float limit)
{
    if (!(value > 0))
        return 0;
    return value > limit ? limit : value;
}

} // namespace

int32_t CToolBase::WriteSettings(vCStream* stream)
{
    if (!stream)
        return kResultBadArgument;
    PX_TRY(stream->WriteLong(m_nToolID));
    const int64_t commonLength = stream->Tell();
    PX_TRY(stream->WriteLong(0));
    PX_TRY(stream->WriteLong(m_nStrokeCounter));
    PX_TRY(stream->WriteFloat(m_rSize));
    PX_TRY(stream->WriteBool(m_fHeadFlipped != 0));
    PX_TRY(stream->WriteLong(m_nPatternOffset));
    PX_TRY(stream->WriteFloat(m_rPressureCurve));
    PX_TRY(stream->WriteBool(m_fAutoClean != 0));
    const int64_t toolLength = stream->Tell();
    PX_TRY(PatchLong(stream, commonLength, static_cast<int32_t>(toolLength - commonLength - 4), toolLength));

    PX_TRY(stream->WriteLong(0));
    PX_TRY(WriteToolSettings(stream));
    const int64_t toolEnd = stream->Tell();
    PX_TRY(PatchLong(stream, toolLength, static_cast<int32_t>(toolEnd - toolLength - 4), toolEnd));

    uint32_t count = 0;
    for (const vCArray<CInputEffect>& set : m_aPropertySets)
        count += static_cast<uint32_t>(set.GetCount());
    if (count == 0)
        return kResultOK;
    PX_TRY(stream->WriteULong(ResourceIds::kChunkToolInputEffects));
    const int64_t payloadLength = stream->Tell();
    PX_TRY(stream->WriteInt64(0));
    PX_TRY(stream->WriteULong(count));
    for (uint32_t input = 0; input < kInputCount; ++input) {
        for (const CInputEffect& entry : m_aPropertySets[input]) {
            PX_TRY(stream->WriteULong(input));
            PX_TRY(stream->WriteULong(entry.propertyId));
            PX_TRY(stream->WriteFloat(entry.effect));
        }
    }
    const int64_t end = stream->Tell();
    PX_TRY(stream->Seek(payloadLength));
    PX_TRY(stream->WriteInt64(end - payloadLength - 8));
    return stream->Seek(end);
}

int32_t CToolBase::ReadSettings(vCStream* stream, int32_t applySize, float loadScale)
{
    // The tool block sees the load scale for the length of this read.
    struct ScaleScope {
        float& field;
        ~ScaleScope() { field = 1.0f; }
    } scope { m_fReadLoadScale };
    m_fReadLoadScale = loadScale;
    if (!stream)
        return kResultBadArgument;
    int32_t toolId = 0;
    PX_TRY(stream->ReadLong(&toolId));
    if (toolId != m_nToolID)
        return kResultEndOfData;

    // Everything is read into locals and checked first; the tool changes only when the whole record
    // is sound, so a short or damaged record leaves the tool as it was. Lengths are checked against
    // what remains before they are used to seek.
    int32_t commonLength = 0;
    PX_TRY(stream->ReadLong(&commonLength));
    const int64_t commonStart = stream->Tell();
    if (commonLength < 0 || commonLength > stream->GetSize() - commonStart)
        return kResultEndOfData;
    CommonBlock common;
    PX_TRY(ReadCommonBlock(stream, commonStart + commonLength, &common));
    PX_TRY(stream->Seek(commonStart + commonLength));

    int32_t toolLength = 0;
    PX_TRY(stream->ReadLong(&toolLength));
    const int64_t toolStart = stream->Tell();
    if (toolLength < 0 || toolLength > stream->GetSize() - toolStart)
        return kResultEndOfData;
    PX_TRY(stream->Seek(toolStart + toolLength));

    // The input-effect chunk, when the next word is its tag; otherwise the word belongs to what
    // follows the record.
    bool hasEffects = false;
    int64_t recordEnd = toolStart + toolLength;
    vCArray<CInputEffect> sets[kInputCount] { vCArray<CInputEffect>(-1), vCArray<CInputEffect>(-1),
        vCArray<CInputEffect>(-1), vCArray<CInputEffect>(-1) };
    if (!stream->IsEOF()) {
        uint32_t tag = 0;
        PX_TRY(stream->ReadULong(&tag));
        if (tag == ResourceIds::kChunkToolInputEffects) {
            PX_TRY(ReadEffectChunk(stream, sets, &recordEnd));
            hasEffects = true;
        }
    }

    // The tool block last of the reads: a tool class reads its block into locals too and changes
    // its fields only when the block reads whole.
    if (toolLength != 0) {
        PX_TRY(stream->Seek(toolStart));
        PX_TRY(ReadToolSettings(stream, toolLength));
    }

    if (common.hasStrokeCounter)
        m_nStrokeCounter = common.strokeCounter;
    if (applySize)
        m_rSize = LimitFromZero(common.size, 10.0f) * loadScale;
    if (common.hasHeadReversed)
        m_fHeadFlipped = common.headReversed;
    if (common.hasUsageAmount)
        m_nPatternOffset = common.usageAmount;
    if (common.hasSecondSetting)
        m_rPressureCurve = common.secondSetting;
    m_rPressureCurve = LimitFromZero(m_rPressureCurve, 1.0f);
    if (common.hasAutoClean)
        m_fAutoClean = common.autoClean;
    m_fAutoClean = m_fAutoClean != 0 ? 1 : 0;

    if (hasEffects) {
        // Stored effects replace the defaults completely; a chunk with no entries leaves every set
        // empty.
        for (int32_t input = 0; input < kInputCount; ++input)
            m_aPropertySets[input] = std::move(sets[input]);
    } else {
        RegisterPropertySets();
    }
    return stream->Seek(recordEnd);
}
