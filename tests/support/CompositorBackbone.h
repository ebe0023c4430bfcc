#pragma once

#include <canvas/CPX3Renderer.h>
#include <canvas/CanvasHosts.h>

// The backbone as far as a canvas needs it in tests and benchmarks: the compositor role, answering the
// compositor it is given. Threads: the caller's. Owner: the test or benchmark, which hands it to its
// canvas (CCanvas::SetHosts) and keeps the compositor alive.
class CompositorBackbone : public CCanvasCompositorHost {
public:
    CPX3Renderer* GetCompositor() override { return compositor; }
    CPX3Renderer* compositor { nullptr };
};
