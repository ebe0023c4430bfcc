// The on-canvas transform of a group or of every layer: the stack itself is the overlay's target. Its
// start shows the union of the range's painted bounds, each change of the overlay's record previews the
// range through the compositor, and its end applies the record to every paint layer of the range that
// may move (one undo step holding them all) or changes nothing.
// Ranges: a group runs from its start marker down to its end marker (the start alone without one); -1
// is the whole stack. A layer moves with its range unless lock all or the position lock holds it.

#include <canvas/CLayerManager.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/CPX3Renderer.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CompositorTransform.h>

#include <app/CAppBase.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <resources/ResourceIds.h>
#include <widgets/WidgetRects.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// The handle masks of the overlay: a group moves, turns, scales, has edge handles and mirror toggles;
// every layer also keeps the move tool out of the way.
constexpr uint32_t kGroupHandles = 47;
constexpr uint32_t kAllLayersHandles = 175;
constexpr int32_t kNoRange = -2;

bool IsGroupStartType(int32_t type)
{
    return type == kLayerTypeGroupOpen || type == kLayerTypeGroupClosed;
}

bool IsIdentityRecord(const LayerTransformRecord& r)
{
    return r.nMode == LayerTransformRecord::kModeNormal && r.fRotation == 0.0f && r.fScaleX == 1.0f && r.fScaleY == 1.0f
        && r.fOffsetX == 0.0f && r.fOffsetY == 0.0f && !r.nFlipX && !r.nFlipY;
}

// Whether two overlay records show the range in different places.
bool SameShape(const CXFormInfo& a, const CXFormInfo& b)
{
    bool same = a.nFlags == b.nFlags && a.rBounds.left == b.rBounds.left && a.rBounds.top == b.rBounds.top
        && a.rBounds.right == b.rBounds.right && a.rBounds.bottom == b.rBounds.bottom && a.ptScale == b.ptScale
        && a.fRotation == b.fRotation && a.ptPosition == b.ptPosition && a.nMirrorH == b.nMirrorH
        && a.nMirrorV == b.nMirrorV;
    for (int32_t k = 0; k < 4 && same; ++k)
        same = a.aCorners[k] == b.aCorners[k];
    return same;
}

} // namespace

void CLayerManager::GroupRange(int32_t index, int32_t* first, int32_t* last) const
{
    if (index < 0 || index >= m_aLayers.GetCount()) {
        *first = m_aLayers.GetCount() - 1;
        *last = 0;
        return;
    }
    const int32_t end = FindGroupEnd(index);
    *first = index;
    *last = end >= 0 && end <= index ? end : index;
}

bool CLayerManager::MovesWithRange(int32_t i) const
{
    // Text layers are laid out again, never moved cell by cell: they stay unless the answer to the
    // question before the apply turns them into paint.
    const CLayerBase* layer = m_aLayers[static_cast<uint32_t>(i)];
    return layer && layer->IsContentLayer() && layer->GetType() != kLayerTypeText && !layer->IsLockAll()
        && !layer->IsPositionLocked();
}

LayerTransformRecord CLayerManager::GroupCellRecord() const
{
    // Every layer has the painting's size, so one cell record serves the whole range (undo replays it
    // the same way).
    const vCPoint canvas = CanvasSize();
    return CellTransformFromOverlay(m_GroupTransform.record, canvas, canvas);
}

vCRect CLayerManager::GroupTransformedBounds(const LayerTransformRecord& record)
{
    int32_t first = 0, last = 0;
    GroupRange(m_GroupTransform.index, &first, &last);
    // Finding a layer's painted bounds reads every cell: done once per transform, not per update.
    std::vector<vCRect>& painted = m_GroupTransform.painted;
    if (painted.size() != static_cast<size_t>(first - last + 1)) {
        painted.assign(static_cast<size_t>(first - last + 1), vCRect {});
        for (int32_t i = last; i <= first; ++i) {
            auto* layer = MovesWithRange(i) ? dynamic_cast<CLayer*>(m_aLayers[static_cast<uint32_t>(i)]) : nullptr;
            if (layer)
                painted[static_cast<size_t>(i - last)] = layer->GetPaintedBounds(nullptr);
        }
    }
    vCRect area {};
    for (int32_t i = last; i <= first; ++i) {
        auto* layer = MovesWithRange(i) ? dynamic_cast<CLayer*>(m_aLayers[static_cast<uint32_t>(i)]) : nullptr;
        if (!layer || !IsSoundTransform(record))
            continue;
        const vCRect bounds = TransformedBox(layer, painted[static_cast<size_t>(i - last)], record);
        if (!WidgetRects::IsEmpty(bounds))
            area = WidgetRects::IsEmpty(area) ? bounds : WidgetRects::Union(area, bounds);
    }
    return area;
}

bool CLayerManager::TransformTouchesTextOrStickers(int64_t index, const CXFormInfo& record)
{
    // Text and sticker layers follow a move, a turn and an even scale by themselves; only a distortion
    // asks whether to turn them into paint first.
    const bool distorts = (record.nFlags & CXFormInfo::kFreeQuad) || record.ptScale.x != record.ptScale.y;
    if (!distorts)
        return false;
    int32_t first = 0, last = 0;
    GroupRange(index >= 0 && index < m_aLayers.GetCount() ? static_cast<int32_t>(index) : -1, &first, &last);
    for (int32_t i = last; i <= first; ++i) {
        const CLayerBase* layer = m_aLayers[static_cast<uint32_t>(i)];
        const int32_t type = layer->GetType();
        if ((type == kLayerTypeText || type == kLayerTypeSticker) && !layer->IsLockAll() && !layer->IsPositionLocked())
            return true;
    }
    return false;
}

int32_t CLayerManager::StartGroupTransform(int32_t index)
{
    if (m_aLayers.GetCount() == 0)
        return kResultOK;
    LayerTransformHost* host = TransformHost();
    vCPoint canvas;
    // Without the overlay and the canvas around it no transform can run: refused, nothing changed.
    if (!host || !GetBackboneTarget() || !host->GetCanvasSize(&canvas))
        return kResultBadFormat;
    // One transform at a time: one that runs is applied before this one starts, as a change of tool
    // would apply it.
    if (int32_t result = EndLayerTransform(true))
        return result;

    m_GroupTransform = GroupTransform {};
    m_GroupTransform.index = index;
    int32_t first = 0, last = 0;
    GroupRange(index, &first, &last);
    vCRRect bounds { 0.0f, 0.0f, 0.0f, 0.0f };
    bool any = false;
    for (int32_t i = last; i <= first; ++i) {
        auto* layer = MovesWithRange(i) ? dynamic_cast<CLayer*>(m_aLayers[static_cast<uint32_t>(i)]) : nullptr;
        if (!layer)
            continue;
        const vCRect painted = layer->GetPaintedBounds(nullptr);
        if (painted.left < 0 || painted.left >= painted.right || painted.top >= painted.bottom)
            continue;
        // In canvas pixels: each layer is centred on the canvas.
        const float shiftX = static_cast<float>(canvas.x - layer->GetWidth()) * 0.5f;
        const float shiftY = static_cast<float>(canvas.y - layer->GetHeight()) * 0.5f;
        const vCRRect r { painted.left + shiftX, painted.top + shiftY, painted.right + shiftX,
            painted.bottom + shiftY };
        bounds = any ? vCRRect { std::min(bounds.left, r.left), std::min(bounds.top, r.top),
            std::max(bounds.right, r.right), std::max(bounds.bottom, r.bottom) }
                     : r;
        any = true;
    }
    if (!any) {
        // Nothing painted in the range: nothing to transform, no overlay.
        m_GroupTransform = GroupTransform {};
        return kResultOK;
    }
    // FIXME: with a selection the rectangle is limited to the selection tool's rectangle; the canvas's
    // selection flag is not built, so the whole painted union is shown.
    CXFormInfo record;
    record.nFlags = index < 0 ? kAllLayersHandles : kGroupHandles;
    record.rBounds = bounds;
    record.aCorners[0] = vCRPoint { bounds.left, bounds.top };
    record.aCorners[1] = vCRPoint { bounds.right, bounds.top };
    record.aCorners[2] = vCRPoint { bounds.right, bounds.bottom };
    record.aCorners[3] = vCRPoint { bounds.left, bounds.bottom };
    if (CPX3Renderer* compositor = Compositor())
        compositor->ResetTransform();
    // The range flattened once, so that each update draws one image per run instead of every layer;
    // without the memory for it the previews draw layer by layer.
    (void)m_RangePreview.Build(this, index, canvas.x, canvas.y);
    SendNotice(LayerNoticeRoute::UI, ResourceIds::kMsgBeginChange, 0, 0);
    host->StartOverlay(&record, &CLayerManager::OnGroupTransform, this, index);
    return kResultOK;
}

int32_t CLayerManager::OnGroupTransform(void* target, uint32_t, uint32_t, CXFormInfo* record, int32_t code)
{
    auto* stack = static_cast<CLayerManager*>(target);
    if (!stack || !record)
        return kResultOK;
    GroupTransform& running = stack->m_GroupTransform;
    // No range runs (the stack ended it), or the overlay's notices before this range's start (the
    // let-go of the target it showed before) or after its end: nothing to do.
    if (running.index == kNoRange)
        return kResultOK;
    if (code == 0) {
        running.hasRecord = 0;
        running.done = 0;
        running.shown = vCRect {};
    } else if (!running.hasRecord || running.done) {
        return kResultOK;
    }
    if (code != 1) {
        int32_t distort = 0;
        (void)stack->SendNotice(LayerNoticeRoute::Backbone, ResourceIds::kMsgLayerTransformMode,
            reinterpret_cast<PXMsgWord>(&distort), 0, 0); // unanswered: no free corners
        record->nFlags
            = (record->nFlags & ~CXFormInfo::kModeBits) | (distort ? CXFormInfo::kFreeQuad : CXFormInfo::kEdgeHandles);
        const bool changed = running.hasRecord && !SameShape(*record, running.record);
        running.record = *record;
        running.hasRecord = 1;
        if (changed) {
            if (int32_t result = stack->PreviewGroupTransform())
                return result;
        }
    }
    if (code == 10) {
        running.done = 1;
        return stack->SendNotice(LayerNoticeRoute::Backbone, ResourceIds::kMsgLayerEndTransform, 0, 0);
    }
    if (code == 1 || code == 11) {
        running.done = 1;
        // The answer (0xFF00113A) ends the transform through the backbone.
        if (stack->TransformTouchesTextOrStickers(running.index, running.record))
            return stack->SendNotice(LayerNoticeRoute::UI, ResourceIds::kMsgConfirmDistort, 0, 0, 0);
        return stack->SendNotice(LayerNoticeRoute::Backbone, ResourceIds::kMsgLayerEndTransform, 1, 0);
    }
    return kResultOK;
}

// Each update draws the old and the new area of the range again: from the flattened range when it
// could be made (one sample per run of layers), else layer by layer through the compositor.
int32_t CLayerManager::PreviewGroupTransform()
{
    CPX3Renderer* compositor = Compositor();
    CImage* composite = m_pCanvas ? m_pCanvas->GetCompositeImage() : nullptr;
    const LayerTransformRecord record = GroupCellRecord();
    // An unsound record (a scale dragged to nothing) shows the range where the last preview put it.
    if (!compositor || !composite || !IsSoundTransform(record))
        return kResultOK;
    // Where the range was shown: at the last preview, or before the first where it lies untransformed.
    const vCRect before = WidgetRects::IsEmpty(m_GroupTransform.shown) ? GroupTransformedBounds(LayerTransformRecord {})
                                                                       : m_GroupTransform.shown;
    const vCRect now = GroupTransformedBounds(record);
    vCRect area = now;
    if (!WidgetRects::IsEmpty(before))
        area = WidgetRects::IsEmpty(now) ? before : WidgetRects::Union(before, now);
    m_GroupTransform.shown = now;
    if (WidgetRects::IsEmpty(area))
        return kResultOK;
    // Stale blocks are made first, so that the draw step does not composite them over the preview.
    if (int32_t result = m_pCanvas->CompositeStaleIn(area))
        return result;
    SetCompositorTransform(compositor, record);
    const vCPoint canvas = CanvasSize();
    if (!m_RangePreview.IsBuilt())
        (void)m_RangePreview.Build(this, m_GroupTransform.index, canvas.x, canvas.y);
    if (m_RangePreview.IsBuilt()) {
        compositor->TransformState().nLayerIndex = m_GroupTransform.index;
        if (int32_t result
            = m_RangePreview.Render(composite, compositor->TransformState(), area, compositor->SnapsToWholeCells()))
            return result;
    } else if (int32_t result = compositor->RenderRegion(composite, this, &area, m_GroupTransform.index, 0)) {
        return result;
    }
    m_pCanvas->InvalidateCanvasRect(&area, 1);
    return kResultOK;
}

int32_t CLayerManager::EndGroupTransform(bool apply)
{
    const int32_t rasterise = std::exchange(m_bTransformRasterise, 0);
    const LayerTransformRecord record = GroupCellRecord();
    const GroupTransform ended = std::exchange(m_GroupTransform, GroupTransform {});
    m_RangePreview.Clear();
    // The preview is over whatever follows: the composite is made again from the cells.
    if (m_pCanvas)
        m_pCanvas->EndTransformPreview();
    int32_t result = kResultOK;
    if (apply && ended.hasRecord && !IsIdentityRecord(record))
        result = ApplyGroupTransform(ended.index, record, rasterise);
    StackChanged(1);
    // A change of tool applies a transform without looking at the answer: the painter hears of a
    // failure here.
    if (result != kResultOK) {
        if (auto* app = dynamic_cast<CAppBase*>(GetGlobalApp()))
            (void)app->ReportError(result, vCString()); // the caller gets the result as well
    }
    return result;
}

int32_t CLayerManager::ApplyGroupTransform(int32_t index, const LayerTransformRecord& record, int32_t rasterise)
{
    if (!IsSoundTransform(record))
        return kResultEndOfData;
    if (index >= m_aLayers.GetCount())
        index = -1;
    if (index >= 0) {
        // The stack may have changed while the overlay ran: the start must still open a group.
        CLayerBase* start = m_aLayers[static_cast<uint32_t>(index)];
        if (!start || !IsGroupStartType(start->GetType()))
            return kResultOK;
        if (start->IsLockAll() || start->IsPositionLocked())
            return RefuseLocked();
    }
    if (rasterise) {
        if (int32_t result = RasteriseLayerOrGroup(index))
            return result;
    }
    // One step holds every layer of the range before any of them moves: when the history cannot keep
    // it, nothing moves and the failure is returned.
    if (m_pUndo) {
        const int32_t kept = index < 0 ? m_pUndo->RecordAllLayersTransform(&m_aLayers, &record, nullptr)
                                       : m_pUndo->RecordLayerGroupTransform(&m_aLayers, index, &record, nullptr);
        if (kept != kResultOK)
            return kept;
    }
    if (m_pScript && m_pScript->IsRecording()) {
        // A recording without this step replays the painting without the move; the painting itself
        // is right either way.
        (void)m_pScript->RecordLayerXForm(index, &record);
    }
    PostDocumentChanged();
    int32_t first = 0, last = 0;
    GroupRange(index, &first, &last);
    // Text layers stay (answer 1 turned them into paint above).
    for (int32_t i = first; i >= last; --i) {
        auto* layer = MovesWithRange(i) ? dynamic_cast<CLayer*>(m_aLayers[static_cast<uint32_t>(i)]) : nullptr;
        if (!layer || layer->GetType() != kLayerTypePaint)
            continue;
        // The first failure stops the walk; the step keeps every layer, so undo brings back those
        // changed before it.
        if (int32_t result = layer->TransformCells(record, layer->GetSize()))
            return result;
    }
    return kResultOK;
}
