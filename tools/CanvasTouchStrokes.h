#pragma once

#include <canvas/CCanvas.h>
#include <canvas/SStrokeTarget.h>
#include <foundation/CTimer.h>
#include <imaging/CImNav8.h>
#include <tools/CStrokePoint.h>

#include <cstdint>
#include <optional>
#include <vector>

class CPaintCellNav;
class CToolBase;
struct CPenSample;

// The pressure a finger paints with when the device gives none: k = A / ((1 - A)(1 / B - 2) + 1) from
// the pressure curve's parameters A and B, then per tool (oil brush, pencil, airbrush and the cloner,
// every other tool) a line in k below 0.5 (the stroke start and the later points differ for the other
// tools) and a capped line above.
float SyntheticPressure(int32_t toolId, float curveA, float curveB, bool atStrokeStart);

// The canvas's touch-stroke protocol, which a canvas's host hands to the canvas (CCanvasTouchStrokes):
// a press waits until the finger moves more than 10 px, lifts, or rests 500 ms (the colour sampler);
// then the target layer is checked, an undo step opened, and the stroke handed to the current tool,
// starting at the press point and passing every place the finger went while the press waited;
// every move adds a live point, the release ends the stroke, and the heartbeat finishes the end the
// tool deferred. The modal push of the view widget and the canvas's stroke-active flag are undone on
// every path that set them.
// Threads: main thread (the widget hooks). Owned by the host that hands it out (CToolCanvasHost).
class CanvasTouchStrokeDriver : public CCanvasTouchStrokes {
public:
    CanvasTouchStrokeDriver();
    ~CanvasTouchStrokeDriver() override;

    [[nodiscard]] int32_t LeftDown(CCanvas* canvas, CWidget* widget, intptr_t* handled, vCPoint point) override;
    [[nodiscard]] int32_t LeftUp(CCanvas* canvas, CWidget* widget, intptr_t* handled, vCPoint point) override;
    [[nodiscard]] int32_t MouseMove(CCanvas* canvas, CWidget* widget, intptr_t* handled, vCPoint point) override;
    [[nodiscard]] int32_t Heartbeat(CCanvas* canvas, CWidget* widget) override;
    [[nodiscard]] int32_t PrepareLayerForTool(
        CCanvas* canvas, CToolBase* tool, intptr_t* handled, vCPoint* point) override;
    [[nodiscard]] int32_t SampleUnderPointer(CCanvas* canvas) override;
    void GetSamplerSettings(CCanvas* canvas, int32_t* currentLayerOnly, int32_t* lit) override;

    // The view transform from window pixels to canvas pixels (the canvas's).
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
    // synthetic pressure when the device gave none (pressureColumn >= 0). *noPressure, when given, says
    // whether the device gave none.
    CStrokePoint TakeSample(
        CCanvas* canvas, CWidget* widget, vCPoint point, int32_t pressureColumn, int32_t* noPressure = nullptr);
    [[nodiscard]] int32_t StartStroke(CCanvas* canvas, CWidget* widget, intptr_t* handled, vCPoint point);
    // The press of the colour sampler: the stroke is the sampling under the pointer until the release.
    [[nodiscard]] int32_t StartSampling(CCanvas* canvas, CWidget* widget, CToolBase* tool, vCPoint point);
    // The layer a painting stroke of the tool paints on: the current one, or the paint layer the backbone
    // makes for it (*onStickers: the eraser or the sticker spray on a sticker layer). Null when there is
    // none, with *answer the refusal told (or left as it was when nothing was told).
    static CLayer* StrokeLayer(CCanvas* canvas, int32_t toolId, bool* onStickers, int32_t* answer);
    // The painting stroke begun on the target in the undo step of that kind, then the held samples and
    // the current point.
    [[nodiscard]] int32_t BeginPaintStroke(CCanvas* canvas, CWidget* widget, CToolBase* tool, STargetScope* scope,
        CLayer* layer, std::vector<CStrokePoint>& held, vCPoint point, int32_t undoKind);
    [[nodiscard]] int32_t FinishDeferredEnd(CCanvas* canvas);
    void PushModal(CCanvas* canvas);
    void PopModal(CCanvas* canvas);

    // Adds one stroke point at the hook's point: the stroke-point notice, the current pressure, the
    // tool's live point. live 0 takes the point whatever the time since the last one.
    [[nodiscard]] int32_t AddStrokePoint(CCanvas* canvas, CWidget* widget, vCPoint point, int32_t live);
    // The sampler's stroke at the pointer: the colour under it becomes the current colour, and the
    // interface hears where the finger is (stroke-point notice, window pixels) and what it samples
    // (the pointer and the sampled colour), so the sample's pip and magnifier follow the finger.
    [[nodiscard]] int32_t SampleAndTell(CCanvas* canvas, CWidget* widget, vCPoint point);
    // Asks the application for a heartbeat when the acceptance rule lets the sample it held back
    // through (nothing when the stroke took the last sample). With catchUp (a heartbeat took the
    // finger's sample again), also when the stroke took it but has not reached the finger yet.
    void AskForHeldSample(CCanvas* canvas, bool catchUp = false);
    // Shows the live stroke's tail on the canvas (the stretch the stroke's paint has not reached yet),
    // or takes it away when the stroke's tool shows none.
    void ShowTail(CCanvas* canvas);
    // Keeps a sample of the pending press of this canvas (its press point first), for the stroke it
    // may become.
    void HoldPressSample(CCanvas* canvas, CWidget* widget, vCPoint point, int32_t pressureColumn);

    // The pending press's samples in canvas pixels (at most kHeldSampleCap; later ones replace the
    // last), and the canvas they belong to. A stroke starts from them; any other end drops them.
    static constexpr size_t kHeldSampleCap = 64;
    std::vector<CStrokePoint> m_aHeldSamples;
    CCanvas* m_pHeldFor { nullptr };
};
