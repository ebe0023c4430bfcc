#pragma once

#include <canvas/CLayerBase.h>
#include <canvas/CPX3Renderer.h>

#include <cstdint>

class CLayerManager;

namespace CDistortion {
class CDistortionBase;
}

// The pieces the region compositor shares with the flattened range preview: the paper of a row, which
// layers a transform draws moved, and the distortion of a transform state.
// Threads: PaperRow and IsTransformed only read the stack (any thread while it stays unchanged);
// MakeRegionDistortion allocates and runs on the calling thread. Nothing is owned here.
namespace regionrows {

// The paper of row y, columns x0..x1 - 1, as the compositor lays it without relief (colour and colour
// grain) into row.
void PaperRow(
    CLayerManager* stack, int32_t canvasWidth, int32_t canvasHeight, int32_t y, int32_t x0, int32_t x1, uint32_t* row);

// Whether the layer at index is drawn through the transform of the layer or group at transformed (-1
// every layer): the transformed layer itself, a member of its group, or with -1 any layer; position
// locks, full locks and text layers keep a layer where it is.
bool IsTransformed(const LayerArray& layers, int32_t index, int32_t transformed);

// The distortion of a quadrilateral state (modes 1 and 2; the source rectangle's sides swapped with the
// mirroring), made with PXNew; null for the normal mode or when memory runs out.
CDistortion::CDistortionBase* MakeRegionDistortion(const CPX3Renderer::STransformState& state);

} // namespace regionrows
