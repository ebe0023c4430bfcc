#pragma once

#include <foundation/vCString.h>

#include <cstdint>

// The places kept for a stencil object (which nothing sets in this program) and for a symmetry object
// of the canvas: the code that would reach them calls these, which do nothing, so that it runs as it
// would with them.
// Threads: main thread only.

void StencilReleaseStub();
void SymmetryBeginStrokeStub();
// Leaves the point list as it was: 0.
int32_t SymmetryPointsStub();
// The stencils' visibility command: changes nothing, 0.
int32_t StencilSetVisibilityStub(void* stencil, const vCString& text, int32_t flag);
// A recorded stencil-image block in playback: 0 (the step goes on).
int32_t StencilScriptHookStub();
