#pragma once

// Planning a merge of a run of the layer stack: what the run is composited over and which mode the
// result takes, from the group structure around it. Shared by the merge and its tests.
// Threads: stateless; any thread, on a layer array it does not change. Nothing is owned.

#include <canvas/CLayerBase.h>

#include <cstdint>

namespace layermerge {

// Whether layer is a group start marker (open or closed).
bool IsGroupStart(const CLayerBase* layer);

// The parent group start of a group end, when it is a valid entry of the array; else null.
CLayerBase* ValidParent(CLayerBase* const* layers, int32_t count, const CLayerBase* end);

// What the run is composited over and which mode the result takes.
struct MergePlan {
    int32_t base { 0 };
    int32_t resultMode { 0 };
};

// The backdrop starts at the end marker of the innermost pass-through group that encloses the top of the
// run (0 when none does); every group start above the top must lie above the run and be a group start.
// Two special runs composite without a backdrop and keep a mode: two adjacent layers of one mode, and a
// whole group. 1 for an inconsistent group structure.
[[nodiscard]] int32_t PlanMerge(CLayerBase* const* layers, int32_t count, int32_t lo, int32_t hi, MergePlan* plan);

} // namespace layermerge
