// The sticker records of the undo history. A sticker added, removed or changed while a stroke or a bulk
// removal has a pipeline step open joins that step (a spray stroke that places twenty stickers makes
// one step of twenty records); otherwise it becomes a step of its own. A record is the instance's
// index (i32) and its 68-byte placement block (words 5 to 21 of the instance record); the pair record
// of type 30 adds the second index (i32).

#include <document/CHCRUndoManager.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>

#include <cstring>

namespace {

// The placement block: words 5 to 21 of the sticker instance record.
constexpr int32_t kPlacementOffset = 20;
constexpr int32_t kPlacementBytes = 68;

} // namespace

int32_t CHCRUndoManager::AppendStickerRecord(int32_t instanceIndex, const void* instance, const int32_t* second)
{
    uint8_t record[kStickerPairRecordSize] = {};
    const int32_t size = second ? kStickerPairRecordSize : kStickerRecordSize;
    std::memcpy(record, &instanceIndex, 4);
    std::memcpy(record + 4, static_cast<const uint8_t*>(instance) + kPlacementOffset, kPlacementBytes);
    if (second)
        std::memcpy(record + 4 + kPlacementBytes, second, 4);
    // Records follow each other from the start of the step's pending bytes.
    if (int32_t result = AppendPending(record, size)) {
        NoteStepFailure(result);
        return result;
    }
    ++m_Head.nCount;
    return kResultOK;
}

int32_t CHCRUndoManager::RecordStickerStep(
    uint32_t type, int32_t layerIndex, int32_t instanceIndex, const void* instance, const int32_t* second)
{
    if (!instance || !m_pPendingFile || !m_pPendingFile->IsOpen())
        return kResultOK;
    if (m_bStepOpen && !second)
        return AppendStickerRecord(instanceIndex, instance, nullptr);
    if (m_bStepOpen)
        return kResultBadArgument; // a pair change never joins another step
    BeginStep(type, layerIndex, 0);
    (void)AppendStickerRecord(instanceIndex, instance, second);
    // A record that could not be written is the step's failure: the commit drops the step whole.
    return CommitStep();
}

int32_t CHCRUndoManager::RecordStickerAdded(int32_t layerIndex, int32_t instanceIndex, const void* instance)
{
    return RecordStickerStep(kStepStickerAdded, layerIndex, instanceIndex, instance, nullptr);
}

int32_t CHCRUndoManager::RecordStickerRemoved(int32_t layerIndex, int32_t instanceIndex, const void* instance)
{
    return RecordStickerStep(kStepStickerRemoved, layerIndex, instanceIndex, instance, nullptr);
}

int32_t CHCRUndoManager::RecordStickerChanged(int32_t layerIndex, int32_t instanceIndex, const void* instance)
{
    return RecordStickerStep(kStepStickerChanged, layerIndex, instanceIndex, instance, nullptr);
}

int32_t CHCRUndoManager::RecordStickerPairChanged(
    int32_t layerIndex, int32_t first, int32_t second, const void* instance)
{
    return RecordStickerStep(kStepStickerPair, layerIndex, first, instance, &second);
}
