#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCCmdTarget.h>

#include <cstdint>

class CLayerBase;
class vCProgress;
struct CCanvasPresetInfo;
struct CColouredPaperInfo;
struct LayerResizeRecord;
struct LayerTransformRecord;
class vCString;

// The record of the layer commands that name two places of the stack (move, merge down, duplicate):
// the source index, a spare word and the target index. The handlers write the clamped indices back.
struct LayerPairRecord {
    int32_t source { 0 };
    int32_t spare { 0 };
    int32_t target { 0 };
};

// The layer stack as the recorders see it: the array the manager owns, index 0 at the bottom.
using LayerArray = vCArray<CLayerBase*>;

// What the layer stack tells the undo history before it changes: one call per change, made before
// the stack is touched, with what the history needs to take the change back (the index, the layer or
// the whole array, which the recorder may copy or snapshot but never keeps or deletes). Every call
// returns a result code; the layer stack goes on whatever a recorder answers unless an operation says
// otherwise. The default bodies record nothing and answer 0, so a recorder overrides only what it keeps.
// The undo history's recorder implements it; without one installed the stack records nothing.
// Threads: main thread only, like the stack. Owned by whoever installs it (it outlives the manager's
// use of it).
class CLayerUndoRecorder {
public:
    virtual ~CLayerUndoRecorder() = default;

    // A layer of the type (-1 allowed, as the command passed it) was added or inserted at index.
    [[nodiscard]] virtual int32_t RecordNewLayer(int32_t index, int32_t type);
    [[nodiscard]] virtual int32_t RecordInsertedLayer(int32_t index, int32_t type);
    // The first press of a tool on the fresh layer at index: the layer is taken for painting (newType 0),
    // or replaced by a layer of newType (4 text, 5 sticker), which undo turns back into the fresh layer.
    [[nodiscard]] virtual int32_t RecordLayerCreatedAt(int32_t index, int32_t newType);
    // The layer at index (or the run start..end, both inclusive, start the higher index) is about to
    // be deleted.
    [[nodiscard]] virtual int32_t RecordLayerRemoval(int32_t index, CLayerBase* layer, vCProgress* progress);
    [[nodiscard]] virtual int32_t RecordLayerRangeRemoval(
        int32_t start, int32_t end, const LayerArray* layers, vCProgress* progress);
    // The layer at index is about to be cleared; each instance of a sticker layer is recorded apart.
    [[nodiscard]] virtual int32_t RecordLayerClearMark(int32_t index, int32_t type);
    [[nodiscard]] virtual int32_t RecordStickerRemoved(int32_t index, int32_t spare, void* instance);
    // Moving, merging, duplicating and replacing layers.
    [[nodiscard]] virtual int32_t RecordLayerReorder(
        const LayerPairRecord* record, CLayerBase* layer, vCProgress* progress);
    [[nodiscard]] virtual int32_t RecordLayerMerge(
        const LayerPairRecord* record, CLayerBase* lower, CLayerBase* upper, vCProgress* progress);
    [[nodiscard]] virtual int32_t RecordMergeAllLayers(const LayerArray* layers, vCProgress* progress);
    [[nodiscard]] virtual int32_t RecordMergeLayerRange(
        int32_t start, int32_t end, const LayerArray* layers, vCProgress* progress);
    [[nodiscard]] virtual int32_t RecordLayersInserted(
        const LayerPairRecord* record, CLayerBase* layer, vCProgress* progress);
    [[nodiscard]] virtual int32_t RecordLayerReplacement(int32_t index);
    // Property changes: one layer (index) or, with -1, every layer.
    [[nodiscard]] virtual int32_t RecordLayerSnapshot(int32_t index, const LayerArray* layers);
    [[nodiscard]] virtual int32_t CaptureLayersBeforeChange(int32_t index, const LayerArray* layers);
    // The transform of the layer at index, of the group that starts at start, or of every layer, before
    // it is applied.
    [[nodiscard]] virtual int32_t RecordLayerTransform(
        int32_t index, const LayerTransformRecord* record, vCProgress* progress);
    [[nodiscard]] virtual int32_t RecordLayerGroupTransform(
        const LayerArray* layers, int32_t start, const LayerTransformRecord* record, vCProgress* progress);
    [[nodiscard]] virtual int32_t RecordAllLayersTransform(
        const LayerArray* layers, const LayerTransformRecord* record, vCProgress* progress);
    [[nodiscard]] virtual int32_t RecordLayerImage(CLayerBase* layer, int32_t index);
    [[nodiscard]] virtual int32_t DiscardLastStep();
    // The coloured paper before a paper message changes it (with its grain image or without).
    [[nodiscard]] virtual int32_t RecordPaperChange(const CColouredPaperInfo* paper, int32_t withImage);
    // The canvas's own changes of the whole painting: a resize (the stack and the request, before the
    // canvas changes size) and a quarter turn (its direction flag).
    [[nodiscard]] virtual int32_t RecordCanvasResize(
        const LayerArray* layers, const LayerResizeRecord* request, vCProgress* progress);
    [[nodiscard]] virtual int32_t RecordRotate90(int32_t direction);
};

// What the layer stack writes into a script recording while one is being recorded. The script manager
// implements it and the backbone installs it from its script link (CHCRBackbone::SetScriptHost); without
// one nothing is recorded.
// Threads: main thread only. Owned by whoever installs it.
class CLayerScriptRecorder {
public:
    virtual ~CLayerScriptRecorder() = default;

    // 1 while a script is being recorded (the recorder's state 1).
    virtual int32_t IsRecording() { return 0; }
    // A paper change of a layer (index) or of the canvas (-1); grainChanged tells whether the grain
    // image is part of the change.
    [[nodiscard]] virtual int32_t RecordPaperChange(
        int32_t index, const CCanvasPresetInfo* record, int32_t grainChanged);
    [[nodiscard]] virtual int32_t RecordLayerName(int32_t index, const vCString& name);
    [[nodiscard]] virtual int32_t RecordLayerXForm(int32_t index, const LayerTransformRecord* record);
    // Drops the layer-import event written last, when nothing was written after it.
    [[nodiscard]] virtual int32_t CancelLastLayerImport();
};

// Which of the two process-wide message targets a notice of the layer stack goes to.
enum class LayerNoticeRoute : int32_t { UI = 0, Backbone = 1 };

// Where the layer stack's notices and queries go: the interface manager (route UI) and the backbone
// (route Backbone). The default sink sends them through the process-wide targets of vCCmdTarget
// (Notify... with set 1, Query... with set 0); a test or another host installs its own sink to
// observe or answer them. A notice that the stack sends is never handed back to the stack by the
// sink itself: routing a backbone message back to the canvas is the backbone's work.
// Threads: main thread only. Owned by whoever installs it.
class CLayerNoticeHost {
public:
    virtual ~CLayerNoticeHost() = default;
    [[nodiscard]] virtual int32_t Send(
        LayerNoticeRoute route, uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
        = 0;
};
