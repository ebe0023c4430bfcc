#pragma once

#include <preview/CProxyCanvas.h>
#include <screens/PXiPhone_GestureSizingProxy.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CPX3Renderer;

// The painting screen's preview canvas in the program: a preview canvas of the size strip's size
// (kWidth x kHeight) that paints with the painting's own tool object and the painting's compositor,
// and hands each dab out as an image of its own, so a picture already shown keeps its pixels when the
// next dab is rendered. The brush-size preview and the tool picker's size strip reach it through the
// painting screen. Nothing of a dab reaches the painting, its undo history or its recording.
// Threads: main thread only. Ownership: the program's view layer, which ends the painting screen before
// it; the compositor is the backbone's and outlives it.
class ProgramPreviewCanvas : public PXiPhone_PreviewCanvas {
public:
    static constexpr int32_t kWidth = 280;
    static constexpr int32_t kHeight = 80;

    // A preview canvas ready to render, or null with the failure in result (5 short of memory, or the
    // canvas's own failure to start or to make its painting).
    static std::unique_ptr<ProgramPreviewCanvas> Create(CPX3Renderer* compositor, int32_t& result);

    // The preview takes the backbone's current tool (the id itself is not needed: the tool object is).
    void SelectTool(int32_t toolId) override;
    // One dab of the current tool at its size, copied out of the preview's composite.
    [[nodiscard]] int32_t RenderBrushSizePreview(ViewImage* out) override;

    CProxyCanvas& Canvas() { return m_canvas; }
    // For the window test: each dab rendered is said as "dab of tool <id>" (none: nothing is said).
    void SetReport(std::function<void(const std::string&)> report) { m_report = std::move(report); }

private:
    explicit ProgramPreviewCanvas(CPX3Renderer* compositor);

    CProxyCanvas m_canvas;
    std::function<void(const std::string&)> m_report;
};
