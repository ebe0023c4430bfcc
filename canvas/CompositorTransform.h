#pragma once

class CPX3Renderer;
struct LayerTransformRecord;

// Resets the compositor's transform state and sets it from a layer's transform record (the compositor
// numbers the two distortions the other way round and keeps the source rectangle in whole pixels).
void SetCompositorTransform(CPX3Renderer* compositor, const LayerTransformRecord& record);
