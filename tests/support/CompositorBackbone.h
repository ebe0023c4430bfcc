#pragma once

#include <canvas/CCanvasHost.h>
#include <canvas/CPX3Renderer.h>

// The backbone as far as a canvas needs it in tests and benchmarks: a canvas host that answers the
// compositor it is given; undo steps and sticker records do nothing. Threads: the caller's. Owner: the
// test or benchmark, which hands it to its canvas (CCanvas::SetHost) and keeps the compositor alive.
class CompositorBackbone : public CCanvasHost {
public:
    CPX3Renderer* GetCompositor() override { return compositor; }
    CPX3Renderer* compositor { nullptr };
};
