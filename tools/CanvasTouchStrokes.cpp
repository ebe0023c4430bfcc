#include <tools/CanvasTouchStrokes.h>

#include <app/CAppBase.h>
#include <app/CPenInput.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CTextLayer.h>
#include <canvas/LayerUndoHost.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCAppServices.h>
#include <resources/ResourceIds.h>
#include <tools/CTextTool.h>
#include <tools/CToolBase.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int32_t kStickerLayerType = 5;
constexpr int32_t kTextLayerType = 4;
// A press is dropped this soon after the application started; a move beyond this distance starts
// it; a press held this long switches to the colour sampler.
constexpr uint32_t kStartGuardMs = 99;
constexpr float kMoveToStart = 10.0f;
constexpr uint32_t kLongPressMs = 500;

// The input clock (seconds), or negative without one.
double InputClock()
{
    const auto* app = dynamic_cast<CAppBase*>(GetGlobalApp());
    return app ? app->GetInputTime() : -1.0;
}

// How long the pending press has been held, in milliseconds: by the input clock, which stands still
// while the program is busy, so that a program that stalls between the press and the first move does not
// take the press for a long one before it has read that move; by the program's clock without an input
// clock.
double PressHeldMs(const CCanvasStrokeSession& session)
{
    const double now = InputClock();
    if (session.m_fPressInputTime >= 0.0 && now >= 0.0)
        return (now - session.m_fPressInputTime) * 1000.0;
    return static_cast<double>(session.m_PressTimer.GetElapsedMs());
}

// The layer at the layer manager's current index clamped into the stack; null for an empty stack.
CLayerBase* CurrentLayer(CCanvas* canvas)
{
    CLayerManager* manager = canvas->GetLayerManager();
    const int32_t count = manager->GetCount();
    if (count <= 0)
        return nullptr;
    return manager->GetLayers()[std::clamp(manager->GetCurrent(), 0, count - 1)];
}

CLayer* CurrentPaintLayer(CCanvas* canvas)
{
    CLayerBase* layer = CurrentLayer(canvas);
    return (layer && layer->GetType() == 0) ? static_cast<CLayer*>(layer) : nullptr;
}

bool RefusesPaint(CLayerBase* layer)
{
    return layer->IsLockAll() || layer->IsPaintLocked();
}

bool IsTransformTool(int32_t toolId)
{
    return toolId == static_cast<int32_t>(ResourceIds::kToolMove)
        || toolId == static_cast<int32_t>(ResourceIds::kToolRotate)
        || toolId == static_cast<int32_t>(ResourceIds::kToolZoom);
}

// The move, rotate and zoom tools' press: the canvas's drag of the view. On a sticker layer the
// touched sticker is offered the press first: it takes it (2) by showing its handles in the transform
// overlay, through which its drags then come. The move tool is refused by a layer locked whole or in
// position. The press is over when the drag returns, so the canvas is idle again (otherwise a
// three-finger tap would be refused until the next stroke ended).
int32_t TransformToolPress(CCanvas* canvas, CToolBase* tool, vCRPoint at)
{
    const int32_t id = tool->GetToolID();
    CLayerBase* layer = CurrentLayer(canvas);
    if (layer && layer->GetType() == kStickerLayerType && canvas->GetHosts().stickers) {
        if (canvas->StickerHost().PressStickerInstance(layer, id, at) == 2)
            return kResultOK;
    }
    int32_t result = kResultOK;
    if (id == static_cast<int32_t>(ResourceIds::kToolMove) && layer
        && (layer->IsLockAll() || layer->IsPositionLocked()))
        result = layer->NotifyUI(ResourceIds::kMsgLayerLockedNotice, reinterpret_cast<PXMsgWord>(layer), 0, 0);
    else if (id == static_cast<int32_t>(ResourceIds::kToolMove))
        result = canvas->DragMoveTool(tool);
    else if (id == static_cast<int32_t>(ResourceIds::kToolRotate))
        result = canvas->DragRotateTool(tool);
    else
        result = canvas->DragZoomTool(tool);
    return result;
}

// Whether the canvas lists a tool of this id (the backbone lists every tool it made there).
// The first tool of the id in the canvas's tool store, or null.
CToolBase* StoredTool(CCanvas* canvas, int32_t toolId)
{
    for (CToolBase* tool : *canvas->GetToolStore()) {
        if (tool && tool->GetToolID() == toolId)
            return tool;
    }
    return nullptr;
}

bool HasTool(CCanvas* canvas, int32_t toolId)
{
    return StoredTool(canvas, toolId) != nullptr;
}

} // namespace

float SyntheticPressure(int32_t toolId, float curveA, float curveB, bool atStrokeStart)
{
    const float a = std::clamp(curveA, 0.0f, 1.0f);
    const float b = std::clamp(curveB, 0.0f, 1.0f);
    const float k = a / ((1.0f - a) * (1.0f / b - 2.0f) + 1.0f);
    const bool low = k < 0.5f;
    switch (toolId) {
    case ResourceIds::kToolOilBrush:
        return low ? 1.4f * k + 0.05f : std::min(1.0f, 0.25f * (2 * k - 1) + 0.75f);
    case ResourceIds::kToolPencil:
        return low ? 1.8f * k + 0.075f : std::min(1.224f, 0.274f * (2 * k - 1) + 0.975f);
    case ResourceIds::kToolAirbrush:
    case ResourceIds::kToolCloner:
        return low ? 1.2f * k + 0.05f : std::min(1.0f, 0.35f * (2 * k - 1) + 0.65f);
    default:
        if (low)
            return atStrokeStart ? 1.9f * k + 0.05f : 1.96f * k + 0.02f;
        return std::min(1.224f, 2.74f * (2 * k - 1) + 1.0f);
    }
}

// --- The driver. ---

CanvasTouchStrokeDriver::CanvasTouchStrokeDriver() = default;

CanvasTouchStrokeDriver::~CanvasTouchStrokeDriver() = default;

CanvasTouchStrokeDriver::STargetScope::~STargetScope()
{
    delete relief;
    delete cells;
}

bool CanvasTouchStrokeDriver::BuildTarget(CCanvas* canvas, CLayer* layer, STargetScope* scope)
{
    // The paper's relief (or the canvas's flat 4 x 4 map) with depth round(depth x 512), step
    // round(65536 / g(scale)), g(s) = 2 s^2 + 0.5 below 0.5, else 4 s^2, and the paper offset.
    CLayerManager* manager = canvas->GetLayerManager();
    CImage8* relief = manager->GetPaperGrain();
    const bool flat = !relief || !relief->IsValid();
    scope->cells = new CPaintCellNav(layer->GetCellMap(), nullptr);
    scope->relief = new CImNav8(flat ? canvas->GetFlatReliefMap() : relief, nullptr);
    SStrokeTarget& target = scope->target;
    target.layer = layer;
    target.cells = scope->cells;
    target.grain = scope->relief;
    target.keepAlpha = layer->IsLocked();
    if (!flat) {
        const float s = manager->GetPaperScale();
        const float g = s < 0.5f ? 2 * s * s + 0.5f : 4 * s * s;
        target.grainStrength = RoundHalfAway(manager->GetPaperDepth() * 512.0f);
        target.grainStep = g > 0 ? RoundHalfAway(65536.0f / g) : 65536;
        target.grainOriginX = RoundHalfAway(manager->GetGrainOffset().x);
        target.grainOriginY = RoundHalfAway(manager->GetGrainOffset().y);
    }
    return scope->relief->IsLocked();
}

void CanvasTouchStrokeDriver::ViewToCanvas(CCanvas* canvas, vCRPoint* point)
{
    canvas->ViewToCanvas(point);
}

vCPoint CanvasTouchStrokeDriver::PointerPosition()
{
    vCPoint where { 0, 0 };
    if (auto* app = dynamic_cast<CAppBase*>(GetGlobalApp()))
        app->GetPointerPosition(where);
    return where;
}

void CanvasTouchStrokeDriver::PushModal(CCanvas* canvas)
{
    CWidget* view = canvas->GetViewWidget();
    CBackdrop* backdrop = view ? view->GetBackdrop() : nullptr;
    CCanvasStrokeSession& session = canvas->GetStrokeSession();
    if (backdrop && !session.m_bModalPushed)
        session.m_bModalPushed = backdrop->PushModal(backdrop) == kResultOK ? 1 : 0;
}

void CanvasTouchStrokeDriver::PopModal(CCanvas* canvas)
{
    CWidget* view = canvas->GetViewWidget();
    CBackdrop* backdrop = view ? view->GetBackdrop() : nullptr;
    CCanvasStrokeSession& session = canvas->GetStrokeSession();
    if (backdrop && session.m_bModalPushed)
        backdrop->PopModal();
    session.m_bModalPushed = 0;
}

CStrokePoint CanvasTouchStrokeDriver::TakeSample(
    CCanvas* canvas, CWidget* widget, vCPoint point, int32_t pressureColumn, int32_t* noPressureOut)
{
    // The position and pressure are those of the pointer event, which the window handed with the event
    // to the root backdrop; without one (no window event yet) the hook's local point stands in for the
    // event's position in window pixels, without pressure.
    CWidget* view = widget ? widget : canvas->GetViewWidget();
    if (view)
        view->LocalToBackdrop(point);
    CPenSample pen;
    pen.x = static_cast<float>(point.x);
    pen.y = static_cast<float>(point.y);
    int32_t noPressure = 1;
    CBackdrop* root = view ? view->GetBackdrop() : nullptr;
    if (const CPenSample* event = root ? root->GetPointerSample() : nullptr)
        noPressure = CPenInput::MapSample(*event, &pen);
    CStrokePoint sample;
    sample.x = pen.x;
    sample.y = pen.y;
    sample.pressure = pen.pressure;
    sample.tilt = pen.stylus1;
    sample.rotation = pen.stylus2 - canvas->GetViewRotation();
    sample.breakFlag = pen.stylus3 != 0 ? 1 : 0;
    sample.barrelTwist = pen.stylus4;
    sample.fingerWheel = pen.stylus5;
    if (noPressureOut)
        *noPressureOut = noPressure;
    if (noPressure && pressureColumn >= 0) {
        CToolBase* tool = canvas->GetStrokeSession().m_pStrokeTool ? canvas->GetStrokeSession().m_pStrokeTool
                                                                   : canvas->GetCurrentTool();
        sample.pressure = SyntheticPressure(
            tool ? tool->GetToolID() : 0, GetPressureCurveA(), GetPressureCurveB(), pressureColumn == 0);
    }
    vCRPoint at { sample.x, sample.y };
    ViewToCanvas(canvas, &at);
    sample.x = at.x;
    sample.y = at.y;
    return sample;
}

int32_t CanvasTouchStrokeDriver::LeftDown(CCanvas* canvas, CWidget* widget, intptr_t* handled, vCPoint point)
{
    vCAppServices* app = GetGlobalApp();
    if (app && app->GetStartTimer().GetElapsedMs() <= kStartGuardMs)
        return kResultOK;
    canvas->GetStrokeSession().m_fCurrentPressure = 0.75f;
    // A stroke end still pending is finished before anything else.
    if (canvas->GetStrokeSession().m_pStrokeTool && canvas->GetStrokeSession().m_pStrokeTool->HasDeferredEnd()) {
        if (int32_t result = FinishDeferredEnd(canvas))
            return result;
    }
    if (!canvas->GetStrokeSession().m_bPressPending && !canvas->GetStrokeSession().m_bLongPress) {
        canvas->GetStrokeSession().m_bPressPending = 1;
        canvas->GetStrokeSession().m_PressTimer.Restart();
        canvas->GetStrokeSession().m_fPressInputTime = InputClock();
        canvas->GetStrokeSession().m_ptPress = point;
        m_aHeldSamples.clear();
        HoldPressSample(canvas, widget, point, 0);
        if (handled)
            *handled = reinterpret_cast<intptr_t>(canvas->GetViewWidget());
        return kResultOK;
    }
    return StartStroke(canvas, widget, handled, point);
}

int32_t CanvasTouchStrokeDriver::PrepareLayerForTool(CCanvas* canvas, CToolBase* tool, intptr_t*, vCPoint* point)
{
    CLayerBase* layer = CurrentLayer(canvas);
    if (!layer || !tool)
        return 2;
    CLayerManager* manager = canvas->GetLayerManager();
    const int32_t id = tool->GetToolID();
    if (layer->GetFreshFlag()) {
        if (RefusesPaint(layer)) {
            layer->NotifyUI(ResourceIds::kMsgLayerLockedNotice, 0, 0, 0);
            return 2;
        }
        const bool keepsFresh = id == ResourceIds::kToolMove || id == ResourceIds::kToolSelection
            || id == ResourceIds::kToolColourSampler || id == ResourceIds::kToolEraser;
        // The sticker spray has no mode of its own: it places instances on a sticker layer and stamps
        // into a paint layer, so a fresh layer stays a paint layer under it.
        const int32_t index = std::clamp(manager->GetCurrent(), 0, manager->GetCount() - 1);
        if (!keepsFresh) {
            // The history records what it can, as for every other layer change: a step it cannot write
            // (no step file, a full disk) leaves the press to paint without it rather than refuse the work.
            if (CLayerUndoRecorder* undo = manager->GetUndoRecorder())
                (void)undo->RecordLayerCreatedAt(index, id == ResourceIds::kToolText ? kTextLayerType : 0);
        }
        // The text tool puts a text layer in the fresh layer's place.
        if (id == ResourceIds::kToolText) {
            manager->RemoveLayerAt(index);
            if (int32_t result = manager->AddLayer(true, false, kTextLayerType, index, false))
                return result;
            canvas->NotifyUI(ResourceIds::kMsgLayerStackChanged, reinterpret_cast<PXMsgWord>(canvas), 1, 0);
            layer = CurrentLayer(canvas);
            if (!layer)
                return 2;
        }
        if (!keepsFresh)
            layer->SetFreshFlag(0);
    }
    // The move tool's own rules (the layer's position lock, the drag) are its press, which follows this
    // preparation (TransformToolPress). The selection tool selects nothing, so it has no layer rule of
    // its own: it only keeps a fresh layer fresh.
    // A text layer takes no stroke; a press with the text tool places or moves its text.
    if (layer->GetType() == kTextLayerType) {
        if (RefusesPaint(layer)) {
            layer->NotifyUI(ResourceIds::kMsgLayerLockedNotice, reinterpret_cast<PXMsgWord>(layer), 0, 0);
            return 2;
        }
        auto* text = dynamic_cast<CTextLayer*>(layer);
        auto* textTool = dynamic_cast<CTextTool*>(tool);
        if (text && textTool && point) {
            CWidget* view = canvas->GetViewWidget();
            vCPoint local = *point;
            if (view)
                view->LocalToBackdrop(local);
            vCRPoint at { static_cast<float>(local.x), static_cast<float>(local.y) };
            ViewToCanvas(canvas, &at);
            if (int32_t result = textTool->PressOnTextLayer(canvas, text, at))
                return result;
        }
        return 2;
    }
    // The text tool works on text layers only.
    if (id == ResourceIds::kToolText)
        return 2;
    return kResultOK;
}

void CanvasTouchStrokeDriver::HoldPressSample(CCanvas* canvas, CWidget* widget, vCPoint point, int32_t pressureColumn)
{
    if (m_pHeldFor != canvas) {
        m_aHeldSamples.clear();
        m_pHeldFor = canvas;
    }
    const CStrokePoint sample = TakeSample(canvas, widget, point, pressureColumn);
    if (m_aHeldSamples.size() < kHeldSampleCap)
        m_aHeldSamples.push_back(sample);
    else
        m_aHeldSamples.back() = sample;
}

int32_t CanvasTouchStrokeDriver::StartStroke(CCanvas* canvas, CWidget* widget, intptr_t* handled, vCPoint point)
{
    canvas->GetStrokeSession().m_bPressPending = 0;
    // The pending press's samples belong to this stroke, or to none: they are taken here either way.
    std::vector<CStrokePoint> held;
    if (m_pHeldFor == canvas)
        held.swap(m_aHeldSamples);
    m_aHeldSamples.clear();
    m_pHeldFor = nullptr;
    CToolBase* tool = canvas->GetCurrentTool();
    vCPoint at = point;
    const int32_t prepared = PrepareLayerForTool(canvas, tool, handled, &at);
    if (prepared != kResultOK)
        return prepared == 2 ? kResultOK : prepared;
    if (handled)
        *handled = reinterpret_cast<intptr_t>(canvas->GetViewWidget());
    canvas->GetStrokeSession().m_bIdle = 0;
    if (tool && tool->GetToolID() == ResourceIds::kToolColourSampler)
        return StartSampling(canvas, widget, tool, point);
    if (tool && IsTransformTool(tool->GetToolID())) {
        vCPoint local = point;
        if (CWidget* view = canvas->GetViewWidget())
            view->LocalToBackdrop(local);
        vCRPoint pressed { static_cast<float>(local.x), static_cast<float>(local.y) };
        ViewToCanvas(canvas, &pressed);
        const int32_t result = TransformToolPress(canvas, tool, pressed);
        canvas->GetStrokeSession().m_bIdle = 1;
        return result;
    }
    const int32_t toolId = tool ? tool->GetToolID() : 0;
    bool onStickers = false;
    int32_t answer = kResultOK;
    CLayer* layer = StrokeLayer(canvas, toolId, &onStickers, &answer);
    // A layer that is still no paint layer (the backbone made none) paints nothing.
    if (!layer || !layer->GetCellMap() || layer->GetCellMap()->Width() != canvas->GetWidth()
        || layer->GetCellMap()->Height() != canvas->GetHeight() || !canvas->GetCompositeImage())
        return answer;
    STargetScope scope;
    if (!BuildTarget(canvas, layer, &scope))
        return kResultOutOfMemory;
    if (!tool)
        return kResultOK;
    // The undo step: 25 for the selection tool, 28 for the eraser on a sticker layer, 27 for the
    // sticker spray's placements on one, else 0.
    const bool stickerErase = onStickers && toolId == ResourceIds::kToolEraser;
    const int32_t undoKind = toolId == ResourceIds::kToolSelection ? 25 : (stickerErase ? 28 : (onStickers ? 27 : 0));
    return BeginPaintStroke(canvas, widget, tool, &scope, layer, held, point, undoKind);
}

int32_t CanvasTouchStrokeDriver::StartSampling(CCanvas* canvas, CWidget* widget, CToolBase* tool, vCPoint point)
{
    // The sampler press: the stroke is the sampling under the pointer until the release.
    canvas->GetStrokeSession().m_bStrokeActive = 1;
    PushModal(canvas);
    const int32_t answer = canvas->NotifyUI(ResourceIds::kMsgStrokeStarts, reinterpret_cast<PXMsgWord>(canvas), 0, 0);
    if (answer == kResultOK) {
        canvas->GetStrokeSession().m_pStrokeTool = tool;
        // The sampling only sets the colour: one that fails leaves the colour as it was, and the
        // press stays the sampler's stroke until the release.
        (void)SampleAndTell(canvas, widget, point);
    } else {
        PopModal(canvas);
        canvas->GetStrokeSession().m_bStrokeActive = 0;
    }
    return answer;
}

CLayer* CanvasTouchStrokeDriver::StrokeLayer(CCanvas* canvas, int32_t toolId, bool* onStickers, int32_t* answer)
{
    CLayerBase* layerBase = CurrentLayer(canvas);
    if (!layerBase)
        return nullptr;
    // The palette knife cannot work on a sticker layer.
    if (toolId == ResourceIds::kToolPaletteKnife && layerBase->GetType() == kStickerLayerType) {
        *answer = layerBase->NotifyUI(ResourceIds::kMsgToolNotForLayer, reinterpret_cast<PXMsgWord>(layerBase), 0, 0);
        return nullptr;
    }
    // Any other layer than a paint layer (a sticker layer under the eraser or the sticker spray aside)
    // gets a paint layer made by the backbone to paint on, which becomes the target.
    *onStickers = layerBase->GetType() == kStickerLayerType
        && (toolId == ResourceIds::kToolEraser || toolId == ResourceIds::kToolStickerSpray);
    if (layerBase->GetType() != 0 && !*onStickers) {
        if (RefusesPaint(layerBase)) {
            *answer
                = layerBase->NotifyUI(ResourceIds::kMsgLayerLockedNotice, reinterpret_cast<PXMsgWord>(layerBase), 0, 0);
            return nullptr;
        }
        *answer = canvas->NotifyBackbone(ResourceIds::kMsgLayerInsert, reinterpret_cast<PXMsgWord>(canvas), 0, 0);
        if (*answer)
            return nullptr;
        layerBase = CurrentLayer(canvas);
        if (!layerBase)
            return nullptr;
    }
    if (!layerBase->IsEffectivelyVisible()) {
        *answer = layerBase->NotifyUI(ResourceIds::kMsgLayerHidden, reinterpret_cast<PXMsgWord>(layerBase), 0, 0);
        return nullptr;
    }
    if (RefusesPaint(layerBase)) {
        *answer = layerBase->NotifyUI(ResourceIds::kMsgLayerLockedNotice, reinterpret_cast<PXMsgWord>(layerBase), 0, 0);
        return nullptr;
    }
    // The eraser works on a sticker layer's cells as on a paint layer's; the sticker spray places
    // instances on it.
    return *onStickers ? dynamic_cast<CLayer*>(layerBase) : CurrentPaintLayer(canvas);
}

int32_t CanvasTouchStrokeDriver::BeginPaintStroke(CCanvas* canvas, CWidget* widget, CToolBase* tool,
    STargetScope* scope, CLayer* layer, std::vector<CStrokePoint>& held, vCPoint point, int32_t undoKind)
{
    canvas->GetStrokeSession().m_bStrokeActive = 1;
    if (CPenInput* input = GetPenInput())
        input->SetDragLoopFlag(1);
    // The stroke starts where the finger pressed (when the press was kept), else where it is.
    CStrokePoint sample = held.empty() ? TakeSample(canvas, widget, point, 0) : held.front();
    if (int32_t answer = canvas->NotifyUI(ResourceIds::kMsgStrokeStarts, reinterpret_cast<PXMsgWord>(canvas), 0, 0)) {
        canvas->GetStrokeSession().m_bStrokeActive = 0;
        return answer;
    }
    PushModal(canvas);
    canvas->UndoBeginStep(undoKind);
    if (int32_t result = tool->BeginStroke(canvas, &scope->target, &sample)) {
        // The stroke never started: everything set for it is undone. Its step holds nothing the
        // painting needs, so a step that cannot be ended is no loss; the stroke's failure is returned.
        (void)canvas->UndoEndStep();
        PopModal(canvas);
        canvas->GetStrokeSession().m_bStrokeActive = 0;
        canvas->GetStrokeSession().m_bIdle = 1;
        return result;
    }
    canvas->GetStrokeSession().m_pStrokeLayer = layer;
    canvas->GetStrokeSession().m_pStrokeTool = tool;
    // Every place the finger went while the press waited, then the place it is now, each taken
    // however soon it follows the one before.
    for (size_t i = 1; i < held.size(); ++i) {
        canvas->GetStrokeSession().m_fCurrentPressure = held[i].pressure;
        if (int32_t result = tool->AddLiveStrokePoint(canvas, &scope->target, &held[i], 0))
            return result;
    }
    const int32_t result = AddStrokePoint(canvas, widget, point, 0);
    ShowTail(canvas);
    return result;
}

int32_t CanvasTouchStrokeDriver::MouseMove(CCanvas* canvas, CWidget* widget, intptr_t* handled, vCPoint point)
{
    if (canvas->GetStrokeSession().m_bPressPending && !canvas->GetStrokeSession().m_bLongPress) {
        const float dx = static_cast<float>(point.x - canvas->GetStrokeSession().m_ptPress.x);
        const float dy = static_cast<float>(point.y - canvas->GetStrokeSession().m_ptPress.y);
        if (std::sqrt(dx * dx + dy * dy) > kMoveToStart) {
            const int32_t result = LeftDown(canvas, widget, handled, point);
            canvas->GetStrokeSession().m_bPressPending = 0;
            return result;
        }
        HoldPressSample(canvas, widget, point, 1);
        return kResultOK;
    }
    CToolBase* tool = canvas->GetStrokeSession().m_pStrokeTool;
    if (tool && tool->GetToolID() == ResourceIds::kToolColourSampler) {
        if (canvas->GetStrokeSession().m_bStrokeActive)
            (void)SampleAndTell(canvas, widget, point); // a sample that fails keeps the colour it had
        return kResultOK;
    }
    const int32_t result = AddStrokePoint(canvas, widget, point, 1);
    AskForHeldSample(canvas);
    ShowTail(canvas);
    return result;
}

void CanvasTouchStrokeDriver::ShowTail(CCanvas* canvas)
{
    CCanvasStrokeSession& session = canvas->GetStrokeSession();
    CStrokeTail tail;
    if (session.m_pStrokeTool && session.m_bStrokeActive && session.m_pStrokeTool->GetStrokeTail(&tail))
        canvas->ShowStrokeTail(&tail);
    else if (canvas->HasStrokeTail())
        canvas->ShowStrokeTail(nullptr);
}

int32_t CanvasTouchStrokeDriver::SampleAndTell(CCanvas* canvas, CWidget* widget, vCPoint point)
{
    CStrokePoint sample = TakeSample(canvas, widget, point, 1);
    canvas->NotifyUI(
        ResourceIds::kMsgStrokePoint, reinterpret_cast<PXMsgWord>(canvas), reinterpret_cast<PXMsgWord>(&sample), 0);
    const int32_t result = SampleUnderPointer(canvas);
    vCPoint pointer = PointerPosition();
    int32_t at[2] = { pointer.x, pointer.y };
    uint32_t colour = canvas->GetSampledColour();
    canvas->NotifyUI(
        ResourceIds::kMsgColourAtPoint, reinterpret_cast<PXMsgWord>(at), reinterpret_cast<PXMsgWord>(&colour), 0);
    return result;
}

void CanvasTouchStrokeDriver::AskForHeldSample(CCanvas* canvas, bool catchUp)
{
    // A sample the acceptance rule held back is taken by the heartbeat; it is asked for at the moment
    // the rule lets it through rather than at the next regular tick, so the sample reaches the screen
    // within the rule's wait. Likewise the heartbeats that take the stroke to a finger that stopped
    // (each halves the smoothing's lag): at the rule's pace, not the idle period's, for as long as
    // another take would move the stroke on.
    CToolBase* tool = canvas->GetStrokeSession().m_pStrokeTool;
    if (!tool || !canvas->GetStrokeSession().m_bStrokeActive)
        return;
    if (!tool->SampleHeldBack() && !(catchUp && tool->CanCloseOnLatest()))
        return;
    if (auto* app = dynamic_cast<CAppBase*>(GetGlobalApp()))
        app->RequestIdleIn(static_cast<double>(tool->MsUntilAccepted() + 1) / 1000.0);
}

int32_t CanvasTouchStrokeDriver::AddStrokePoint(CCanvas* canvas, CWidget* widget, vCPoint point, int32_t live)
{
    canvas->GetStrokeSession().m_fCurrentPressure = 0.75f;
    CToolBase* tool = canvas->GetStrokeSession().m_pStrokeTool;
    if (!tool || !canvas->GetStrokeSession().m_pStrokeLayer || !canvas->GetStrokeSession().m_bStrokeActive)
        return kResultOK;
    STargetScope scope;
    if (!BuildTarget(canvas, canvas->GetStrokeSession().m_pStrokeLayer, &scope))
        return kResultOutOfMemory;
    CStrokePoint sample = TakeSample(canvas, widget, point, 1);
    canvas->NotifyUI(
        ResourceIds::kMsgStrokePoint, reinterpret_cast<PXMsgWord>(canvas), reinterpret_cast<PXMsgWord>(&sample), 0);
    canvas->GetStrokeSession().m_fCurrentPressure = sample.pressure;
    return tool->AddLiveStrokePoint(canvas, &scope.target, &sample, live);
}

int32_t CanvasTouchStrokeDriver::LeftUp(CCanvas* canvas, CWidget* widget, intptr_t* handled, vCPoint point)
{
    if (canvas->GetStrokeSession().m_bPressPending && !canvas->GetStrokeSession().m_bLongPress) {
        // A tap paints: the release starts the stroke, then ends it.
        const int32_t result = LeftDown(canvas, widget, handled, point);
        canvas->GetStrokeSession().m_bPressPending = 0;
        if (result != kResultOK)
            return result;
    }
    PopModal(canvas);
    if (vCAppServices* app = GetGlobalApp())
        app->StartRunning();
    int32_t result = kResultOK;
    CToolBase* tool = canvas->GetStrokeSession().m_pStrokeTool;
    if (tool && tool->GetToolID() == ResourceIds::kToolColourSampler) {
        // The press's and the moves' sampling already made the sampled colour the current colour; the
        // interface puts its sample pip and magnifier away.
        canvas->NotifyUI(ResourceIds::kMsgSamplingEnded, reinterpret_cast<PXMsgWord>(canvas), 0, 0);
        canvas->NotifyBackbone(ResourceIds::kMsgStrokeEnded, reinterpret_cast<PXMsgWord>(canvas), -1, -1);
        canvas->GetStrokeSession().m_bStrokeActive = 0;
        canvas->GetStrokeSession().m_bIdle = 1;
        canvas->GetStrokeSession().m_pStrokeTool = nullptr;
        if (canvas->GetStrokeSession().m_nToolToRestore) {
            canvas->NotifyBackbone(ResourceIds::kMsgSelectTool, reinterpret_cast<PXMsgWord>(canvas),
                canvas->GetStrokeSession().m_nToolToRestore, 0);
            canvas->GetStrokeSession().m_nToolToRestore = 0;
        }
    } else if (tool && canvas->GetStrokeSession().m_pStrokeLayer && canvas->GetStrokeSession().m_bStrokeActive) {
        canvas->GetStrokeSession().m_bStrokeActive = 0;
        STargetScope scope;
        if (BuildTarget(canvas, canvas->GetStrokeSession().m_pStrokeLayer, &scope)) {
            // The lift keeps the stroke's pressure when the device gives none (a finger): the mapped
            // no-pressure value would end every finger stroke at half pressure. The pencil always
            // keeps it.
            int32_t noPressure = 0;
            CStrokePoint sample = TakeSample(canvas, widget, point, -1, &noPressure);
            if (noPressure || tool->GetToolID() == ResourceIds::kToolPencil)
                sample.pressure = canvas->GetStrokeSession().m_fCurrentPressure;
            canvas->GetStrokeSession().m_fCurrentPressure = sample.pressure;
            result = tool->EndStroke(canvas, &scope.target, &sample);
        } else {
            result = kResultOutOfMemory;
        }
    }
    // The event's pressure is used: a sample taken before the next event has none left.
    if (CWidget* view = widget ? widget : canvas->GetViewWidget()) {
        if (CBackdrop* root = view->GetBackdrop())
            root->MarkPointerPressureStale();
    }
    if (CPenInput* input = GetPenInput())
        input->MarkPressureStale();
    canvas->GetStrokeSession().m_bPressPending = 0;
    canvas->GetStrokeSession().m_bLongPress = 0;
    m_aHeldSamples.clear();
    m_pHeldFor = nullptr;
    return result;
}

int32_t CanvasTouchStrokeDriver::FinishDeferredEnd(CCanvas* canvas)
{
    CToolBase* tool = canvas->GetStrokeSession().m_pStrokeTool;
    int32_t result = kResultOK;
    if (canvas->GetStrokeSession().m_pStrokeLayer) {
        STargetScope scope;
        if (BuildTarget(canvas, canvas->GetStrokeSession().m_pStrokeLayer, &scope)) {
            tool->SetCanvas(canvas);
            result = tool->ProcessFinalSample(canvas, &scope.target, tool->GetLatestSample());
            if (result == kResultOK)
                result = tool->FinishStroke(canvas, &scope.target);
        } else {
            return kResultOutOfMemory;
        }
    }
    // Whatever the result, the stroke is over: the undo step closes and the canvas is idle again. A
    // step the history had to drop (the stroke stays, without its undo) is the stroke's failure.
    const int32_t committed = canvas->UndoEndStep();
    if (result == kResultOK)
        result = committed;
    canvas->NotifyBackbone(ResourceIds::kMsgStrokeEnded, reinterpret_cast<PXMsgWord>(canvas), -1, -1);
    canvas->GetStrokeSession().m_pStrokeTool = nullptr;
    canvas->GetStrokeSession().m_pStrokeLayer = nullptr;
    canvas->GetStrokeSession().m_bIdle = 1;
    // The stroke's own paint has reached its end: the tail goes.
    if (canvas->HasStrokeTail())
        canvas->ShowStrokeTail(nullptr);
    return result;
}

int32_t CanvasTouchStrokeDriver::Heartbeat(CCanvas* canvas, CWidget* widget)
{
    int32_t result = kResultOK;
    CToolBase* tool = canvas->GetStrokeSession().m_pStrokeTool;
    if (tool && (canvas->GetStrokeSession().m_bStrokeActive || tool->HasDeferredEnd())) {
        const int32_t wasActive = canvas->GetStrokeSession().m_bStrokeActive;
        canvas->GetStrokeSession().m_bStrokeActive = 1;
        // The backlog of points is rendered first, and while the finger rests the samples held back
        // are taken (each heartbeat takes the stroke closer to the finger); then a deferred end is
        // finished.
        if ((tool->StepsRendered() || (wasActive && tool->HasPendingPoint()))
            && canvas->GetStrokeSession().m_pStrokeLayer) {
            STargetScope scope;
            if (BuildTarget(canvas, canvas->GetStrokeSession().m_pStrokeLayer, &scope)) {
                CStrokePoint again = tool->GetLatestSample();
                result = tool->AddLiveStrokePoint(canvas, &scope.target, &again, 1);
                // A heartbeat a little early leaves the sample held: it is asked for again; one that
                // took it while the finger is down asks for the next while the stroke is behind it.
                AskForHeldSample(canvas, wasActive != 0);
                if (wasActive)
                    ShowTail(canvas);
            }
        }
        if (!tool->StepsRendered() && tool->HasDeferredEnd()) {
            const int32_t finished = FinishDeferredEnd(canvas);
            if (result == kResultOK)
                result = finished;
            canvas->GetStrokeSession().m_bStrokeActive = 0;
        } else {
            canvas->GetStrokeSession().m_bStrokeActive = wasActive;
        }
    }
    // A press held still for 500 ms, as the input shows, goes to the colour sampler.
    if (canvas->GetStrokeSession().m_bPressPending
        && PressHeldMs(canvas->GetStrokeSession()) > static_cast<double>(kLongPressMs)) {
        canvas->GetStrokeSession().m_bPressPending = 0;
        canvas->GetStrokeSession().m_bLongPress = 1;
        m_aHeldSamples.clear();
        m_pHeldFor = nullptr;
        // The backbone answers the current tool itself; the release selects it again by its id.
        CToolBase* current = nullptr;
        canvas->QueryBackbone(ResourceIds::kMsgCurrentTool, reinterpret_cast<PXMsgWord>(canvas),
            reinterpret_cast<PXMsgWord>(&current), 0);
        canvas->GetStrokeSession().m_nToolToRestore = current ? current->GetToolID() : 0;
        // Without a colour sampler among the tools the long press samples nothing and paints nothing:
        // the press stays a long press (no stroke) until the release, and the tool stays as it is.
        if (!HasTool(canvas, ResourceIds::kToolColourSampler)) {
            canvas->GetStrokeSession().m_nToolToRestore = 0;
            return result;
        }
        canvas->NotifyBackbone(
            ResourceIds::kMsgSelectTool, reinterpret_cast<PXMsgWord>(canvas), ResourceIds::kToolColourSampler, 0);
        intptr_t handled = 0;
        const int32_t pressed = LeftDown(canvas, widget, &handled, PointerPosition());
        if (result == kResultOK)
            result = pressed;
    }
    return result;
}

int32_t CanvasTouchStrokeDriver::SampleUnderPointer(CCanvas* canvas)
{
    // The pointer in the main backdrop's pixels, then on the canvas; outside [0, w - 1) x [0, h - 1)
    // nothing is sampled.
    vCPoint pointer = PointerPosition();
    if (CBackdrop* main = CBackdrop::GetMainBackdrop())
        main->WindowToLocal(pointer);
    vCRPoint at { static_cast<float>(pointer.x), static_cast<float>(pointer.y) };
    ViewToCanvas(canvas, &at);
    if (!(at.x >= 0.0f) || !(at.y >= 0.0f) || at.x >= static_cast<float>(canvas->GetWidth() - 1)
        || at.y >= static_cast<float>(canvas->GetHeight() - 1))
        return kResultOK;
    if (CPenInput* input = GetPenInput())
        input->SetDragLoopFlag(1);
    // The composite under the canvas point becomes the sampled colour (and metallic value), and the
    // sampled colour the current colour (its red, green and blue, through the backbone).
    // FIXME: a pointer over another widget than the view takes the backdrop's pixel there as the
    // foreground colour; the platform never reports the button held, so the sampling runs once.
    if (int32_t result = canvas->SampleColourAt(&at))
        return result;
    if (!canvas->GetCompositor())
        return kResultOK;
    const uint32_t sampled = canvas->GetSampledColour();
    float rgb[3] = { static_cast<float>((sampled >> 16) & 0xFF) / 255.0f,
        static_cast<float>((sampled >> 8) & 0xFF) / 255.0f, static_cast<float>(sampled & 0xFF) / 255.0f };
    return canvas->NotifyBackbone(ResourceIds::kMsgForegroundColour + 1, reinterpret_cast<PXMsgWord>(canvas),
        reinterpret_cast<PXMsgWord>(rgb), 0);
}

void CanvasTouchStrokeDriver::GetSamplerSettings(CCanvas* canvas, int32_t* currentLayerOnly, int32_t* lit)
{
    // The colour sampler's two options as its properties answer them; left as they are without one.
    CToolBase* sampler = canvas ? StoredTool(canvas, ResourceIds::kToolColourSampler) : nullptr;
    if (!sampler)
        return;
    *currentLayerOnly = sampler->GetProperty(ResourceIds::kPropSampleCurrentLayer) != 0.0f ? 1 : 0;
    *lit = sampler->GetProperty(ResourceIds::kPropSampleLit) != 0.0f ? 1 : 0;
}
