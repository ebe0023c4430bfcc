// The recording operations of the undo history: one step per change of the layer stack, the canvas
// and the paper, written just before the change so that the recorded layers hold the state before it.
//
// Record steps go straight into the step file between OpenRecordStep and FinishStep; a write that
// fails makes FinishStep drop the step whole and the failure is returned. Head-only layer additions
// (types 1 and 3) go through the pipeline (BeginStep and CommitStep). Data layouts, all little-endian:
//   framed layer record: u32 31, u64 length, the layer's complete record (length bytes);
//   layer-command and range records: three i32 words; transform record: 21 words (84 bytes);
//   property record: i32 layer count, i32 index (-1 all), the header record(s) of the layer(s);
//   canvas-size record: old width, old height, the 32-byte request, u32 count, framed records bottom
//   first, the stack's grain offset and paper scale, the coloured paper's offset and scale;
//   paper step: u32 write-flag word, the paper file's full path as one UTF-16 line ended by CR LF.

#include <document/CHCRUndoManager.h>

#include <canvas/CCanvas.h>
#include <canvas/CColouredPaperInfo.h>
#include <canvas/CLayerBase.h>
#include <canvas/CLayerManager.h>
#include <canvas/LayerGeometry.h>

#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCProgress.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>

#include <algorithm>

namespace {

constexpr uint32_t kFrameMarker = 31;

bool IsGroupStartType(int32_t type)
{
    return type == kLayerTypeGroupOpen || type == kLayerTypeGroupClosed;
}

// Content layers as the recorders see them: paint, text and sticker layers, and -1 for a paint layer
// added as replaceable.
bool IsContentType(int32_t type)
{
    return type == kLayerTypePaint || type == kLayerTypeText || type == kLayerTypeSticker || type == -1;
}

int32_t WritePair(vCStream* stream, const LayerPairRecord& record)
{
    const int32_t words[3] = { record.source, record.spare, record.target };
    return stream->WriteLong3(words);
}

int32_t WriteTransform(vCStream* stream, const LayerTransformRecord* transform)
{
    // Without a transform the identity is stored (scale factors 1.0, nothing to rasterise).
    const LayerTransformRecord identity;
    return stream->WriteBytes(transform ? transform : &identity, static_cast<int32_t>(sizeof(LayerTransformRecord)));
}

// Opens a record step, runs body on its stream and finishes it: 0, 17 when no step could be opened
// (nothing is written then), or the first failure (the step is then dropped whole).
template<typename Body> int32_t RecordStep(CHCRUndoManager& history, uint32_t type, int32_t a, int32_t b, Body&& body)
{
    vCStream* stream = history.OpenRecordStep(type, a, b);
    if (!stream)
        return kResultNotOpen;
    return history.FinishStep(body(stream));
}

// A step that holds only the pair record (a move or a duplicate): a = the record's source, b = the
// layer's type. Nothing is recorded without a record or a layer.
int32_t RecordPairStep(CHCRUndoManager& history, uint32_t type, const LayerPairRecord* record, CLayerBase* layer)
{
    if (!record || !layer)
        return kResultOK;
    return RecordStep(
        history, type, record->source, layer->GetType(), [&](vCStream* stream) { return WritePair(stream, *record); });
}

int32_t LayerType(const CLayerBase* layer)
{
    return layer ? layer->GetType() : -1;
}

} // namespace

// --- Framed layer records. ---

int32_t CHCRUndoManager::WriteLayerRecord(vCStream* stream, CLayerBase* layer, vCProgress* progress)
{
    if (!stream || !layer)
        return kResultBadArgument;
    if (int32_t result = stream->WriteULong(kFrameMarker))
        return result;
    const int64_t lengthAt = stream->Tell();
    if (int32_t result = stream->WriteUInt64(0))
        return result;
    if (int32_t result = layer->WriteToStream(stream, 0, 0, nullptr, progress))
        return result;
    const int64_t end = stream->Tell();
    if (end < lengthAt + 8)
        return kResultEndOfData;
    if (int32_t result = stream->Seek(lengthAt))
        return result;
    if (int32_t result = stream->WriteUInt64(static_cast<uint64_t>(end - lengthAt - 8)))
        return result;
    return stream->Seek(end);
}

// --- Layers added. ---

void CHCRUndoManager::ShiftSnapshotForAddedLayers(int32_t lowest, int32_t added)
{
    // Only the remembered index moves, so that the flush looks up the type of the layer the snapshot
    // holds; the snapshot's own record keeps the index of the capture, which is where the layer will be
    // again when the step is replayed (the additions after it are undone first).
    if (m_nSnapshotLayer >= 0 && m_nSnapshotLayer >= lowest)
        m_nSnapshotLayer += added;
}

int32_t CHCRUndoManager::RecordAddedLayer(uint32_t stepType, int32_t index, int32_t type)
{
    if (IsGroupStartType(type) && stepType == kStepNewLayer) {
        // The group's end marker went in just below its start: a layer at either place moved up by 2.
        ShiftSnapshotForAddedLayers(index - 1, 2);
        return RecordStep(*this, kStepGroupAdded, index, type, [&](vCStream* stream) {
            const int32_t words[3] = { index, 0, type };
            return stream->WriteLong3(words);
        });
    }
    if (!IsContentType(type))
        return kResultOK;
    ShiftSnapshotForAddedLayers(index, 1);
    // A head-only step through the pipeline: BeginStep writes a pending snapshot first and opens the
    // step; CommitStep records it although it holds no data.
    if (!m_pPendingFile || !m_pPendingFile->IsOpen())
        return kResultOK;
    BeginStep(stepType, index, type);
    return CommitStep();
}

int32_t CHCRUndoManager::RecordNewLayer(int32_t index, int32_t type)
{
    return RecordAddedLayer(kStepNewLayer, index, type);
}

int32_t CHCRUndoManager::RecordInsertedLayer(int32_t index, int32_t type)
{
    return RecordAddedLayer(kStepInsertedLayer, index, type);
}

int32_t CHCRUndoManager::RecordLayerImage(CLayerBase* layer, int32_t index)
{
    if (!layer)
        return kResultOK;
    vCProgress progress(100, vCString(), 1);
    return RecordStep(*this, kStepLayerImage, index, layer->GetType(),
        [&](vCStream* stream) { return WriteLayerRecord(stream, layer, &progress); });
}

// --- Layers removed, moved, merged, duplicated. ---

int32_t CHCRUndoManager::RecordLayerRemoval(int32_t index, CLayerBase* layer, vCProgress* progress)
{
    if (!layer)
        return kResultOK;
    const int32_t type = layer->GetFreshFlag() ? -1 : layer->GetType();
    return RecordStep(*this, kStepLayerRemoved, index, type,
        [&](vCStream* stream) { return WriteLayerRecord(stream, layer, progress); });
}

int32_t CHCRUndoManager::RecordLayerReorder(const LayerPairRecord* record, CLayerBase* moved)
{
    return RecordPairStep(*this, kStepLayerMoved, record, moved);
}

int32_t CHCRUndoManager::RecordLayerMerge(
    const LayerPairRecord* record, CLayerBase* target, CLayerBase* source, vCProgress* progress)
{
    if (!record || !target || !source)
        return kResultOK;
    return RecordStep(*this, kStepLayerMerged, record->source, source->GetType(), [&](vCStream* stream) {
        int32_t result = WritePair(stream, *record);
        if (!result)
            result = WriteLayerRecord(stream, target, progress);
        if (!result)
            result = WriteLayerRecord(stream, source, progress);
        return result;
    });
}

int32_t CHCRUndoManager::RecordLayersInserted(const LayerPairRecord* record, CLayerBase* layer)
{
    return RecordPairStep(*this, kStepLayersDuplicated, record, layer);
}

int32_t CHCRUndoManager::RecordLayerRangeRemoval(
    int32_t first, int32_t second, const LayerArray* layers, vCProgress* progress)
{
    if (!layers || layers->GetCount() == 0)
        return kResultOK;
    const int32_t last = layers->GetCount() - 1;
    const int32_t high = std::clamp(std::max(first, second), 0, last);
    const int32_t low = std::clamp(std::min(first, second), 0, last);
    const int32_t type = LayerType((*layers)[high]);
    return RecordStep(*this, kStepRangeRemoved, high, type, [&](vCStream* stream) {
        const int32_t words[3] = { low, 0, type };
        int32_t result = stream->WriteLong3(words);
        if (!result)
            result = stream->WriteULong(static_cast<uint32_t>(high - low + 1));
        for (int32_t i = high; i >= low && !result; --i)
            result = WriteLayerRecord(stream, (*layers)[i], progress);
        return result;
    });
}

// --- Merges of many layers. ---

int32_t CHCRUndoManager::RecordMergeAllLayers(const LayerArray* layers, vCProgress* progress)
{
    if (!layers || layers->GetCount() == 0)
        return kResultOK;
    return RecordStep(*this, kStepMergeAll, 0, 0, [&](vCStream* stream) {
        int32_t result = stream->WriteULong(static_cast<uint32_t>(layers->GetCount()));
        for (int32_t i = 0; i < layers->GetCount() && !result; ++i)
            result = WriteLayerRecord(stream, (*layers)[i], progress);
        return result;
    });
}

int32_t CHCRUndoManager::RecordMergeLayerRange(
    const LayerPairRecord* range, const LayerArray* layers, vCProgress* progress)
{
    if (!range || !layers || layers->GetCount() == 0)
        return kResultOK;
    // Word 0 holds the higher index and word 2 the lower one, both inside the stack.
    const int32_t last = layers->GetCount() - 1;
    LayerPairRecord ordered = *range;
    if (ordered.source < ordered.target)
        std::swap(ordered.source, ordered.target);
    ordered.source = std::min(ordered.source, last);
    ordered.target = std::min(ordered.target, last);
    const int32_t high = ordered.source;
    const int32_t low = std::max(ordered.target, 0);
    return RecordStep(*this, kStepMergeRange, high, 0, [&](vCStream* stream) {
        int32_t result = WritePair(stream, ordered);
        if (!result)
            result = stream->WriteULong(static_cast<uint32_t>(high - low + 1));
        for (int32_t i = low; i <= high && !result; ++i)
            result = WriteLayerRecord(stream, (*layers)[i], progress);
        return result;
    });
}

// --- Transforms. ---

int32_t CHCRUndoManager::RecordLayerTransform(
    int32_t index, const LayerTransformRecord* transform, vCProgress* progress)
{
    CLayerBase* layer = LayerAtIndex(index);
    if (!layer)
        return kResultOK;
    return RecordStep(*this, kStepLayerTransform, index, layer->GetType(), [&](vCStream* stream) {
        int32_t result = WriteTransform(stream, transform);
        if (!result)
            result = WriteLayerRecord(stream, layer, progress);
        return result;
    });
}

int32_t CHCRUndoManager::RecordLayerGroupTransform(
    const LayerArray* layers, int32_t groupStart, const LayerTransformRecord* transform, vCProgress* progress)
{
    if (!layers || layers->GetCount() == 0)
        return kResultOK;
    const int32_t start = std::clamp(groupStart, 0, layers->GetCount() - 1);
    CLayerBase* marker = (*layers)[start];
    if (start < 1 || !marker || !IsGroupStartType(marker->GetType()))
        return kResultOK;
    // The end marker that closes this group: nested groups below it open and close their own.
    int32_t depth = 0;
    int32_t end = -1;
    for (int32_t i = start - 1; i >= 0 && end < 0; --i) {
        const int32_t type = LayerType((*layers)[i]);
        if (IsGroupStartType(type))
            ++depth;
        else if (type == kLayerTypeGroupEnd && depth-- == 0)
            end = i;
    }
    if (end < 0)
        return kResultOK;
    return RecordStep(*this, kStepGroupTransform, start, marker->GetType(), [&](vCStream* stream) {
        int32_t result = WriteTransform(stream, transform);
        if (!result)
            result = stream->WriteULong(static_cast<uint32_t>(start - end + 1));
        for (int32_t i = start; i >= end && !result; --i)
            result = WriteLayerRecord(stream, (*layers)[i], progress);
        return result;
    });
}

int32_t CHCRUndoManager::RecordAllLayersTransform(
    const LayerArray* layers, const LayerTransformRecord* transform, vCProgress* progress)
{
    if (!layers || layers->GetCount() == 0)
        return kResultOK;
    return RecordStep(*this, kStepAllTransform, 0, 0, [&](vCStream* stream) {
        int32_t result = WriteTransform(stream, transform);
        if (!result)
            result = stream->WriteULong(static_cast<uint32_t>(layers->GetCount()));
        for (int32_t i = 0; i < layers->GetCount() && !result; ++i)
            result = WriteLayerRecord(stream, (*layers)[i], progress);
        return result;
    });
}

// --- Companion marks, rasterising, the quarter turn. ---

int32_t CHCRUndoManager::RecordLayerCreatedAt(int32_t index, int32_t newType)
{
    return RecordStep(*this, kStepLayerByTool, index, newType, [](vCStream*) { return kResultOK; });
}

int32_t CHCRUndoManager::RecordLayerClearMark(int32_t index, int32_t type)
{
    return RecordStep(*this, kStepLayerCleared, index, type, [](vCStream*) { return kResultOK; });
}

int32_t CHCRUndoManager::RecordLayerRasterise(int32_t index)
{
    CLayerBase* layer = LayerAtIndex(index);
    if (!layer)
        return kResultOK;
    // Only text and sticker layers turn into paint layers.
    if (!layer->IsContentLayer() || layer->GetType() == kLayerTypePaint)
        return kResultOK;
    vCProgress progress(100, vCString(), 1);
    return RecordStep(*this, kStepRasterised, index, layer->GetType(),
        [&](vCStream* stream) { return WriteLayerRecord(stream, layer, &progress); });
}

int32_t CHCRUndoManager::RecordRotate90(int32_t direction)
{
    return RecordStep(*this, kStepQuarterTurn, direction == 0 ? 1 : 0, 0, [](vCStream*) { return kResultOK; });
}

// --- The painting resized. ---

int32_t CHCRUndoManager::RecordCanvasResize(
    const LayerArray* layers, const LayerResizeRecord* request, vCProgress* progress)
{
    if (!layers || layers->GetCount() == 0 || !request || !m_pCanvas)
        return kResultOK;
    CLayerManager* manager = m_pCanvas->GetLayerManager();
    CLayerBase* bottom = (*layers)[0];
    const int32_t oldWidth = bottom ? bottom->GetWidth() : m_pCanvas->GetWidth();
    const int32_t oldHeight = bottom ? bottom->GetHeight() : m_pCanvas->GetHeight();
    CColouredPaperInfo paper;
    manager->AccessPaperSettings(&paper, false, false);
    return RecordStep(*this, kStepCanvasSize, 0, 0, [&](vCStream* stream) {
        int32_t result = stream->WriteLong(oldWidth);
        if (!result)
            result = stream->WriteLong(oldHeight);
        if (!result)
            result = stream->WriteBytes(request, static_cast<int32_t>(sizeof(LayerResizeRecord)));
        if (!result)
            result = stream->WriteULong(static_cast<uint32_t>(layers->GetCount()));
        for (int32_t i = 0; i < layers->GetCount() && !result; ++i)
            result = WriteLayerRecord(stream, (*layers)[i], progress);
        const vCRPoint grainOffset = manager->GetGrainOffset();
        if (!result)
            result = stream->WriteRPoint(&grainOffset);
        if (!result)
            result = stream->WriteFloat(manager->GetPaperScale());
        if (!result)
            result = stream->WriteRPoint(&paper.ptOffset);
        if (!result)
            result = stream->WriteFloat(paper.fScale);
        return result;
    });
}

// --- Layer property snapshots. ---

int32_t CHCRUndoManager::WriteLayerHeaders(vCStream* stream, int32_t index, const LayerArray* layers)
{
    const int32_t count = layers->GetCount();
    int32_t result = stream->WriteLong(count);
    if (!result)
        result = stream->WriteLong(index);
    const int32_t first = index < 0 ? 0 : index;
    const int32_t last = index < 0 ? count - 1 : index;
    for (int32_t i = first; i <= last && !result; ++i) {
        CLayerBase* layer = (*layers)[i];
        if (!layer)
            return kResultBadArgument;
        // Through memory, so that a failing header writer leaves nothing half-written in the step.
        vCMemFile header;
        result = layer->WriteHeader(&header);
        if (!result)
            result = stream->WriteBytes(header.Data(), static_cast<int32_t>(header.GetSize()));
    }
    return result;
}

int32_t CHCRUndoManager::RecordLayerSnapshot(int32_t index, const LayerArray* layers)
{
    if (!layers || layers->GetCount() == 0)
        return kResultOK;
    if (index >= 0) {
        index = std::min(index, layers->GetCount() - 1);
        return RecordStep(*this, kStepProperties, index, LayerType((*layers)[index]),
            [&](vCStream* stream) { return WriteLayerHeaders(stream, index, layers); });
    }
    return RecordStep(*this, kStepProperties, 0, 0,
        [&](vCStream* stream) { return WriteLayerHeaders(stream, kSnapshotAll, layers); });
}

void CHCRUndoManager::DropPendingSnapshot()
{
    m_nSnapshotLayer = kNoSnapshot;
    (void)m_Snapshot.SetSize(0); // emptying a memory stream cannot fail
    (void)m_Snapshot.Rewind(); // a memory stream always rewinds
}

int32_t CHCRUndoManager::CaptureLayersBeforeChange(int32_t index, const LayerArray* layers)
{
    if (!layers || layers->GetCount() == 0)
        return kResultOK;
    if (index < kSnapshotAll)
        index = kSnapshotAll;
    if (index >= 0)
        index = std::min(index, layers->GetCount() - 1);
    if (index == m_nSnapshotLayer) {
        // The same layers captured twice: the change takes back the first one, so nothing is left to
        // undo.
        DropPendingSnapshot();
        NotifyHistoryChanged();
        return kResultOK;
    }
    int32_t result = FlushPendingSnapshot();
    DropPendingSnapshot();
    if (int32_t written = WriteLayerHeaders(&m_Snapshot, index, layers)) {
        DropPendingSnapshot();
        return written;
    }
    m_nSnapshotLayer = index;
    return result;
}

// --- The coloured paper. ---

int32_t CHCRUndoManager::RecordPaperChange(const CColouredPaperInfo* paper, uint32_t flags)
{
    if (!paper)
        return kResultOK;
    vCStream* stream = OpenRecordStep(kStepPaper, 0, 0);
    if (!stream)
        return kResultNotOpen;
    int32_t result = stream->WriteULong(flags);
    vCFile file;
    vCString path;
    if (!result)
        result = CreateTempFile(&file, &path);
    if (!result)
        result = paper->WriteChunk(&file, static_cast<int32_t>(flags));
    if (!result)
        result = file.Close();
    if (!result)
        result = m_aPaperFileNames.Add(path);
    if (!result)
        result = stream->WriteString(path, 1);
    result = FinishStep(result);
    if (result) {
        // The step is gone, so its paper file goes too (a kept name would only be deleted at the close).
        (void)file.Close(); // a close failure leaves nothing more to do here
        if (!path.IsEmpty()) {
            const int32_t n = m_aPaperFileNames.GetCount();
            if (n > 0 && m_aPaperFileNames[n - 1] == path)
                m_aPaperFileNames.RemoveAt(n - 1);
            (void)DeletePathString(path); // a scratch file left behind is swept at the next start
        }
    }
    return result;
}
