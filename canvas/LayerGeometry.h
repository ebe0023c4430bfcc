#pragma once

#include <foundation/vCGeometry.h>

#include <cstdint>

// The records that carry a change of geometry to the layers and their cells: the painting resize and the
// layer transform. Plain records; their makers (the canvas, the layer stack, the transform overlay) own
// them and pass them by reference.

// The painting-resize record as the canvas's resize message carries it. The layers read width, height,
// the stretch flag, the offset and the stretch type.
struct PaintingResizeRecord {
    int32_t nWidth { 0 };
    int32_t nHeight { 0 };
    float fResolution { 72.0f };
    int32_t nUnits { 0 };
    // 0: the canvas grows or shrinks around the painting, which is placed at the offset; non-zero: the
    // painting is scaled to the new size.
    int32_t nStretch { 0 };
    int32_t nOffsetX { 0 };
    int32_t nOffsetY { 0 };
    // 1: linear interpolation when a stretch samples bilinearly; otherwise smoothstep fractions.
    int32_t nStretchType { 0 };
};
static_assert(sizeof(PaintingResizeRecord) == 32, "the resize record is eight 32-bit words");

// The layer transform record, 21 words in this order.
struct LayerTransformRecord {
    enum : int32_t { kModeNormal = 0, kModeBilinearQuad = 1, kModePerspectiveQuad = 2 };

    float fRotation { 0.0f }; // in turns
    float fScaleX { 1.0f };
    float fScaleY { 1.0f };
    float fOffsetX { 0.0f }; // pixels
    float fOffsetY { 0.0f };
    int32_t nFlipX { 0 };
    int32_t nFlipY { 0 };
    int32_t nUnused { 0 };
    int32_t nMode { kModeNormal };
    vCRPoint aQuad[4] {}; // the destination quadrilateral (quad modes)
    float aSource[4] { 0.0f, 0.0f, 0.0f, 0.0f }; // the source rectangle: left, top, right, bottom
};
static_assert(sizeof(LayerTransformRecord) == 21 * 4, "the transform record is 21 words");
