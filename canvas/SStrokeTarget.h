#pragma once

#include <cstdint>

class CImNav8;
class CLayer;
class CPaintCellNav;

// What every stroke call paints on, built by the canvas for the one call and passed down to the
// renderers by pointer: the target layer, a navigator over its paint cells, the paper's grain (the
// relief map) with its strength, its step in texels per canvas pixel and its origin, an optional second
// navigator and mask holder for the tools that read another layer, and the keep-alpha word (the target
// layer's transparency lock).
// The grain strength scales the grain values: 0 means no grain; a negative strength inverts the grain.
// The grain step is 16.16 fixed point (65536 is one texel per pixel).
// The canvas builds it for every stroke call (the touch strokes) and the tools paint through it; the
// undo store reads the layer and its navigators from it.
// Threads: made on the main thread; rendering jobs read it while the main thread waits.
// Ownership: a local of the caller; it owns none of the objects it points to, which outlive the call.
struct SStrokeTarget {
    CLayer* layer { nullptr };
    CPaintCellNav* cells { nullptr };
    intptr_t reserved1 { 0 };
    CImNav8* grain { nullptr };
    intptr_t reserved2 { 0 };
    int32_t grainStrength { 0 };
    int32_t grainStep { 65536 };
    int32_t grainOriginX { 0 };
    int32_t grainOriginY { 0 };
    CPaintCellNav* secondCells { nullptr };
    void* maskHolder { nullptr };
    int32_t keepAlpha { 0 };
};
