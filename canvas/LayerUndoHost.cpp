/*
 * Supplies the fallback bodies of the undo and script recorder interfaces, so both classes can be
 * instantiated as they stand. The bodies hold no state, read none of their arguments and do not
 * call one another, so null pointers and any order of calls are fine here. A derived method whose
 * parameter list differs from the header's hides the base method instead of overriding it: calls
 * through the base then land here and report success with nothing recorded.
 */
#include <canvas/LayerUndoHost.h>

#include <foundation/ResultCode.h>

// The default recorders keep nothing: a stack without an undo history or a script recorder changes
// without recording, and every call answers 0 so the change goes on.

int32_t CLayerUndoRecorder::RecordNewLayer(int32_t, int32_t)
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::RecordInsertedLayer(int32_t, int32_t)
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::RecordLayerCreatedAt(int32_t, int32_t)
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::RecordLayerRemoval(int32_t, CLayerBase*, vCProgress*)
{
    return kResultOK;
}
// Both ends are inclusive and start is the higher index: start 5 with end 3 names layers 5, 4 and
// 3, so an override has to count down from start.
int32_t CLayerUndoRecorder::RecordLayerRangeRemoval(int32_t, int32_t, const LayerArray*, vCProgress*)
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::RecordLayerClearMark(int32_t, int32_t)
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::RecordStickerRemoved(int32_t, int32_t, void*)
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::RecordLayerReorder(const LayerPairRecord*, CLayerBase*, vCProgress*)
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::RecordLayerMerge(const LayerPairRecord*, CLayerBase*, CLayerBase*, vCProgress*)
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::RecordMergeAllLayers(const LayerArray*, vCProgress*)
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::RecordMergeLayerRange(int32_t, int32_t, const LayerArray*, vCProgress*)
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::RecordLayersInserted(const LayerPairRecord*, CLayerBase*, vCProgress*)
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::RecordLayerReplacement(int32_t)
{
    return kResultOK;
}
// An override has to test index for -1, which means every layer, before it looks the index up in
// the array.
int32_t CLayerUndoRecorder::RecordLayerSnapshot(int32_t, const LayerArray*)
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::CaptureLayersBeforeChange(int32_t, const LayerArray*)
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::RecordLayerTransform(int32_t, const LayerTransformRecord*, vCProgress*)
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::RecordLayerGroupTransform(
    const LayerArray*, int32_t, const LayerTransformRecord*, vCProgress*)
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::RecordAllLayersTransform(const LayerArray*, const LayerTransformRecord*, vCProgress*)
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::RecordLayerImage(CLayerBase*, int32_t)
{
    return kResultOK;
}
// The 0 does not tell that a step was dropped, since these bodies never stored one.
int32_t CLayerUndoRecorder::DiscardLastStep()
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::RecordPaperChange(const CColouredPaperInfo*, int32_t)
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::RecordCanvasResize(const LayerArray*, const LayerResizeRecord*, vCProgress*)
{
    return kResultOK;
}
int32_t CLayerUndoRecorder::RecordRotate90(int32_t)
{
    return kResultOK;
}

int32_t CLayerScriptRecorder::RecordPaperChange(int32_t, const CCanvasPresetInfo*, int32_t)
{
    return kResultOK;
}
int32_t CLayerScriptRecorder::RecordLayerName(int32_t, const vCString&)
{
    return kResultOK;
}
int32_t CLayerScriptRecorder::RecordLayerXForm(int32_t, const LayerTransformRecord*)
{
    return kResultOK;
}
// Answers 0 as well when no import event was there to drop, so the result cannot serve as a test
// for one.
int32_t CLayerScriptRecorder::CancelLastLayerImport()
{
    return kResultOK;
}
