#pragma once

#include <canvas/CCanvas.h>
#include <canvas/SStrokeTarget.h>
#include <foundation/CTimer.h>
#include <imaging/CImNav8.h>
#include <tools/ToolSeams.h>

#include <cstdint>
#include <optional>

class CPaintCellNav;
class CToolBase;
struct CPenSample;

// The pressure a finger paints with when the device gives none: k = A / ((1 - A)(1 / B - 2) + 1) from
// the pressure curve's parameters A and B, then per tool (oil brush, pencil, airbrush and the cloner,
// every other tool) a line in k below 0.5 (the stroke start and the later points differ for the other
// tools) and a capped line above.
float SyntheticPressure(int32_t toolId, float curveA, float curveB, bool atStrokeStart);

// What the tools' stroke road asks of a real canvas: its size, zoom, view rotation and proxy flag, its
// dirty row spans (the bounds kept here between the canvas's recomposites and handed to it before
// each), the recomposite of a rectangle and the undo store.
// Threads: main thread, except GetDirtySpans and SaveUndoBlocks, which rendering jobs reach while the
// main thread waits (the renderer guards the spans with the tool mutex).
// Owned by whoever installs it (the touch-stroke driver installs its own).
class CanvasToolSeam : public CToolCanvasSeam {
public:
    int32_t GetWidth(const CCanvas* canvas) override { return canvas->GetWidth(); }
    int32_t GetHeight(const CCanvas* canvas) override { return canvas->GetHeight(); }
    float GetViewRotation(const CCanvas* canvas) override { return canvas->GetViewRotation(); }
    float GetZoom(const CCanvas* canvas) override { return canvas->GetZoom(); }
    bool IsProxy(const CCanvas* canvas) override { return const_cast<CCanvas*>(canvas)->IsProxy() != 0; }
    CDirtySpans* GetDirtySpans(CCanvas* canvas) override;
    void ResetDirtySpans(CCanvas* canvas) override;
    int32_t RecompositeAll(CCanvas* canvas, const vCRect& rect, int32_t whole) override;
    int32_t SaveUndoBlocks(CCanvas* canvas, SStrokeTarget* target, const vCRect& rect) override;
    uint32_t GetPaperColour(const CCanvas* canvas) override;

protected:
    // Hands the bounds the tools widened to the canvas.
    void PublishBounds(CCanvas* canvas);

    CCanvas* m_pSpansCanvas { nullptr };
    CDirtySpans m_Spans;
};

// The canvas's touch-stroke protocol, installed into the canvas (CCanvasTouchStrokes) by the tools:
// a press waits until the finger moves more than 10 px, lifts, or rests 500 ms (the colour sampler);
// then the target layer is checked, an undo step opened, and the stroke handed to the current tool;
// every move adds a live point, the release ends the stroke, and the heartbeat finishes the end the
// tool deferred. The modal push of the view widget and the canvas's stroke-active flag are undone on
// every path that set them.
// Threads: main thread (the widget hooks). Owned by whoever installs it; it must outlive the install.
class CanvasTouchStrokeDriver : public CCanvasTouchStrokes {
public:
    CanvasTouchStrokeDriver();
    ~CanvasTouchStrokeDriver() override;

    int32_t LeftDown(CCanvas* canvas, CWidget* widget, intptr_t* handled, vCPoint point) override;
    int32_t LeftUp(CCanvas* canvas, CWidget* widget, intptr_t* handled, vCPoint point) override;
    int32_t MouseMove(CCanvas* canvas, CWidget* widget, intptr_t* handled, vCPoint point) override;
    int32_t Heartbeat(CCanvas* canvas, CWidget* widget) override;
    int32_t PrepareLayerForTool(CCanvas* canvas, CToolBase* tool, intptr_t* handled, vCPoint* point) override;
    int32_t SampleUnderPointer(CCanvas* canvas) override;
    void GetSamplerSettings(CCanvas* canvas, int32_t* currentLayerOnly, int32_t* lit) override;

    // The view transform from window pixels to canvas pixels.
    // FIXME: the canvas's ViewToCanvas; identity until the view transform exists.
    virtual void ViewToCanvas(CCanvas* canvas, vCRPoint* point);
    // The pointer position of the application (window pixels).
    virtual vCPoint PointerPosition();

    // The stroke target of a layer; false when the relief navigator could not lock its image (5).
    struct STargetScope {
        SStrokeTarget target;
        CPaintCellNav* cells { nullptr };
        CImNav8* relief { nullptr };
        ~STargetScope();
    };
    static bool BuildTarget(CCanvas* canvas, CLayer* layer, STargetScope* scope);

private:
    // The pen sample in canvas pixels: the mapped sample, its rotation less the view rotation, the
    // synthetic pressure when the device gave none.
    CStrokePoint TakeSample(CCanvas* canvas, CWidget* widget, vCPoint point, int32_t pressureColumn);
    int32_t StartStroke(CCanvas* canvas, CWidget* widget, intptr_t* handled, vCPoint point);
    int32_t FinishDeferredEnd(CCanvas* canvas);
    void PushModal(CCanvas* canvas);
    void PopModal(CCanvas* canvas);

    CanvasToolSeam m_Seam;
    CToolCanvasSeam* m_pPreviousSeam { nullptr };
    CTimer m_RepeatTimer;
    int32_t m_bModalPushed { 0 };
};
