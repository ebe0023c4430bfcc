// The on-canvas transform as the layer stack starts and ends it: the move tool's pick of the layer
// under the finger, the start message, the apply (with its undo step) or cancel, and the answer to the
// question asked before a text or sticker layer is transformed. The layers reach the overlay through
// their canvas's transform host.

#include <canvas/CLayerManager.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CanvasHosts.h>
#include <canvas/SStrokeTarget.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

bool IsGroupStart(const CLayerBase* layer)
{
    return layer->GetType() == kLayerTypeGroupOpen || layer->GetType() == kLayerTypeGroupClosed;
}

bool IsIdentity(const LayerTransformRecord& r)
{
    return r.nMode == LayerTransformRecord::kModeNormal && r.fRotation == 0.0f && r.fScaleX == 1.0f && r.fScaleY == 1.0f
        && r.fOffsetX == 0.0f && r.fOffsetY == 0.0f && !r.nFlipX && !r.nFlipY;
}

// The answers to the question before a text or sticker layer is transformed.
constexpr int64_t kAnswerApply = 2;
constexpr int64_t kAnswerRasteriseAndApply = 1;
constexpr int64_t kAnswerCancel = 0;

} // namespace

LayerTransformHost* CLayerManager::TransformHost() const
{
    return m_pCanvas ? m_pCanvas->GetHosts().layerTransforms : nullptr;
}

CLayer* CLayerManager::RunningTransformLayer(int32_t* index) const
{
    // The overlay has one target at a time, so at most one layer's transform runs; a layer deleted
    // meanwhile is simply not found.
    for (int32_t i = 0; i < m_aLayers.GetCount(); ++i) {
        auto* layer = dynamic_cast<CLayer*>(m_aLayers[static_cast<uint32_t>(i)]);
        if (layer && layer->IsTransformRunning()) {
            *index = i;
            return layer;
        }
    }
    return nullptr;
}

int32_t CLayerManager::ApplyLayerTransform()
{
    return EndLayerTransform(true);
}

int32_t CLayerManager::EndLayerTransform(bool apply, const void* ender)
{
    if (m_GroupTransform.index != -2)
        return EndGroupTransform(apply);
    const int32_t rasterise = std::exchange(m_bTransformRasterise, 0);
    int32_t index = -1;
    CLayer* layer = RunningTransformLayer(&index);
    if (!layer && !apply && ender) {
        // The overlay's cancel: the layer marked its transform ended before it told the stack.
        for (int32_t i = 0; i < m_aLayers.GetCount(); ++i) {
            if (m_aLayers[static_cast<uint32_t>(i)] == ender) {
                layer = dynamic_cast<CLayer*>(m_aLayers[static_cast<uint32_t>(i)]);
                index = i;
            }
        }
    }
    const Placement placement = std::exchange(m_Placement, Placement {});
    if (!layer)
        return kResultOK;
    LayerTransformRecord record;
    const bool hasRecord = layer->GetPendingTransform(&record);
    layer->EndTransformSession();
    // The preview is over whatever follows: the composite is made again from the cells.
    if (m_pCanvas)
        m_pCanvas->EndTransformPreview();
    if (placement.placing && layer->GetSerialNumber() == placement.serial)
        return EndPlacement(apply, placement.recorded != 0, index, hasRecord ? &record : nullptr);
    int32_t result = kResultOK;
    if (apply && hasRecord && !IsIdentity(record))
        result = ApplyTransformToLayer(index, record, rasterise);
    StackChanged(1);
    return result;
}

int32_t CLayerManager::EndPlacement(bool apply, bool recorded, int32_t index, const LayerTransformRecord* record)
{
    if (!apply) {
        // The import is taken back whole: the layer (its host drops it as the overlay's target), its
        // undo step and its event in a recording; the layer below is current again.
        DeleteSlot(index);
        if (recorded && m_pUndo)
            (void)m_pUndo->DiscardLastStep(); // nothing is left for the step to take back either way
        if (m_pScript && m_pScript->IsRecording())
            (void)m_pScript->CancelLastLayerImport();
        m_nCurrent = index - 1;
        ClampCurrent();
        Normalise();
        StackChanged(1);
        return kResultOK;
    }
    auto* layer = static_cast<CLayer*>(m_aLayers[static_cast<uint32_t>(index)]);
    int32_t result = kResultOK;
    if (record && !IsIdentity(*record)) {
        if (m_pScript && m_pScript->IsRecording())
            (void)m_pScript->RecordLayerXForm(index, record); // the painting is right either way
        PostDocumentChanged();
        result = layer->TransformCells(*record, layer->GetSize());
        // The import's step holds the cells as the import laid them: it is taken again with the placed
        // cells, so that redo brings back the layer where the painter put it.
        if (result == kResultOK && recorded && m_pUndo && m_pUndo->DiscardLastStep() == kResultOK)
            result = m_pUndo->RecordLayerImage(layer, index);
    }
    StackChanged(1);
    return result;
}

int32_t CLayerManager::ApplyTransformToLayer(int32_t index, const LayerTransformRecord& record, int32_t rasterise)
{
    CLayerBase* target = m_aLayers[static_cast<uint32_t>(index)];
    if (target->IsLockAll() || target->IsPositionLocked())
        return RefuseLocked();
    if (rasterise && (target->GetType() == kLayerTypeText || target->GetType() == kLayerTypeSticker)) {
        if (int32_t result = RasteriseLayerOrGroup(index))
            return result;
        target = m_aLayers[static_cast<uint32_t>(index)];
    }
    // Text layers are laid out again, never moved cell by cell: nothing to apply.
    auto* layer = target->GetType() == kLayerTypePaint ? dynamic_cast<CLayer*>(target) : nullptr;
    if (!layer)
        return kResultOK;
    if (m_pScript && m_pScript->IsRecording()) {
        // A recording without this step replays the painting without the move; the painting itself
        // is right either way.
        (void)m_pScript->RecordLayerXForm(index, &record);
    }
    PostDocumentChanged();
    // One pixel step holding the whole layer before the change, kept before any cell moves: when the
    // history cannot keep it, the layer stays as it is and the failure is returned.
    if (m_pCanvas) {
        const int32_t current = m_nCurrent;
        m_nCurrent = index;
        m_pCanvas->UndoBeginStep(0);
        {
            CPaintCellNav cells(layer->GetCellMap(), nullptr);
            SStrokeTarget whole;
            whole.layer = layer;
            whole.cells = &cells;
            const vCRect rect { 0, 0, layer->GetWidth(), layer->GetHeight() };
            m_pCanvas->UndoStoreRegion(&whole, &rect);
        }
        const int32_t kept = m_pCanvas->UndoEndStep();
        m_nCurrent = current;
        if (kept != kResultOK)
            return kept;
    }
    const int32_t result = layer->TransformCells(record, layer->GetSize());
    if (result != kResultOK && m_pCanvas && m_pUndo) {
        // The cells did not change: the step would undo nothing.
        (void)m_pUndo->DiscardLastStep();
    }
    return result;
}

vCRect CLayerManager::GetTransformedBounds(int32_t index, const LayerTransformRecord& record)
{
    auto* layer = index >= 0 && index < m_aLayers.GetCount() ? dynamic_cast<CLayer*>(GetLayerAt(index)) : nullptr;
    if (!layer || !IsSoundTransform(record))
        return vCRect {};
    return TransformedBox(layer, layer->GetPaintedBounds(nullptr), record);
}

vCRect CLayerManager::TransformedBox(CLayer* layer, const vCRect& painted, const LayerTransformRecord& record)
{
    if (painted.left >= painted.right || painted.top >= painted.bottom)
        return vCRect {};
    vCRPoint corners[4];
    if (record.nMode == LayerTransformRecord::kModeNormal) {
        // d = m + offset + rotate x scale x mirror (s - m), m the layer's centre.
        const double mx = layer->GetWidth() * 0.5, my = layer->GetHeight() * 0.5;
        const double angle = 2.0 * 3.14159265358979323846 * static_cast<double>(record.fRotation);
        const double cosA = std::cos(angle), sinA = std::sin(angle);
        const double kx = (record.nFlipX ? -1.0 : 1.0) * static_cast<double>(record.fScaleX);
        const double ky = (record.nFlipY ? -1.0 : 1.0) * static_cast<double>(record.fScaleY);
        const int32_t xs[4] = { painted.left, painted.right, painted.right, painted.left };
        const int32_t ys[4] = { painted.top, painted.top, painted.bottom, painted.bottom };
        for (int32_t k = 0; k < 4; ++k) {
            const double wx = kx * (xs[k] - mx), wy = ky * (ys[k] - my);
            corners[k]
                = vCRPoint { static_cast<float>(mx + static_cast<double>(record.fOffsetX) + cosA * wx - sinA * wy),
                      static_cast<float>(my + static_cast<double>(record.fOffsetY) + sinA * wx + cosA * wy) };
        }
    } else {
        std::copy(record.aQuad, record.aQuad + 4, corners);
    }
    double left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
    for (const vCRPoint& p : corners) {
        left = std::min(left, static_cast<double>(p.x));
        right = std::max(right, static_cast<double>(p.x));
        top = std::min(top, static_cast<double>(p.y));
        bottom = std::max(bottom, static_cast<double>(p.y));
    }
    // Layer cells to canvas pixels: the layer is centred on the canvas.
    const vCPoint canvas = CanvasSize();
    const int32_t shiftX = (canvas.x - layer->GetWidth()) / 2, shiftY = (canvas.y - layer->GetHeight()) / 2;
    // IsSoundTransform bounds every value, so the box fits an int32_t before it is clipped.
    vCRect box { static_cast<int32_t>(std::floor(left)) - 1 + shiftX,
        static_cast<int32_t>(std::floor(top)) - 1 + shiftY, static_cast<int32_t>(std::ceil(right)) + 1 + shiftX,
        static_cast<int32_t>(std::ceil(bottom)) + 1 + shiftY };
    box.left = std::max(box.left, 0);
    box.top = std::max(box.top, 0);
    box.right = std::min(box.right, canvas.x);
    box.bottom = std::min(box.bottom, canvas.y);
    if (box.left >= box.right || box.top >= box.bottom)
        return vCRect {};
    return box;
}

int32_t CLayerManager::OnTransformAnswer(int64_t answer)
{
    if (answer != kAnswerApply && answer != kAnswerRasteriseAndApply && answer != kAnswerCancel)
        return kResultOK;
    if (answer == kAnswerRasteriseAndApply)
        m_bTransformRasterise = 1;
    // Through the backbone, as every end of a transform, so that a recording and the interface see it.
    return SendNotice(
        LayerNoticeRoute::Backbone, ResourceIds::kMsgLayerEndTransform, answer == kAnswerCancel ? 0 : 1, 0);
}

int32_t CLayerManager::PickLayerAtPoint(const vCRPoint& point, bool search)
{
    if (!GetBackboneTarget() || m_aLayers.GetCount() == 0)
        return kResultOK;
    LayerTransformHost* host = TransformHost();
    if (!search) {
        CLayerBase* layer = GetLayerAt(m_nCurrent);
        if (layer->HitTestPoint(point, host) == kResultOK)
            return kResultOK;
        return layer->Transform(host);
    }
    for (int32_t i = m_aLayers.GetCount() - 1; i >= 0; --i) {
        CLayerBase* layer = m_aLayers[static_cast<uint32_t>(i)];
        if (!layer || layer->IsLockAll() || layer->IsPositionLocked() || !layer->IsEffectivelyVisible()
            || !(layer->GetEffectiveOpacity() > 0.0f))
            continue;
        const int32_t answer = layer->HitTestPoint(point, host);
        if (answer == kResultOK) {
            int32_t index = i;
            // The selection's answer is the interface's; the pick itself has succeeded.
            (void)SendNotice(
                LayerNoticeRoute::Backbone, ResourceIds::kMsgLayerCurrent, reinterpret_cast<PXMsgWord>(&index), 0);
            return kResultOK;
        }
        if (answer != kResultNotFound)
            return answer;
    }
    return kResultNotFound;
}

int32_t CLayerManager::StartLayerTransform(int64_t index)
{
    if (index >= 0 && index < m_aLayers.GetCount()) {
        CLayerBase* layer = m_aLayers[static_cast<uint32_t>(index)];
        if (!layer || layer->GetType() == kLayerTypeGroupEnd)
            return kResultOK;
        if (layer->IsLockAll() || layer->IsPositionLocked())
            return RefuseLocked();
        if (!IsGroupStart(layer))
            return layer->Transform(TransformHost());
        return StartGroupTransform(static_cast<int32_t>(index));
    }
    return StartGroupTransform(-1);
}
