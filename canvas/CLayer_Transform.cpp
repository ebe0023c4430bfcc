// A paint layer following the painting's resize and quarter turn, and the interactive transform of its
// painted area through the transform overlay.

#include <canvas/CLayer.h>

#include <canvas/CPaintCellNav.h>
#include <canvas/LayerGeometry.h>
#include <canvas/LayerTransformHost.h>
#include <foundation/CTimer.h>
#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <cmath>

namespace {

// Previews of a running transform are at least this far apart.
constexpr uint32_t kPreviewIntervalMs = 51;

int32_t DistortionAllowed(vCCmdTarget* asker)
{
    int32_t answer = 0;
    asker->QueryBackbone(ResourceIds::kMsgLayerTransformMode, 0, reinterpret_cast<PXMsgWord>(&answer), 0);
    return answer;
}

// Whether a backbone and a canvas are there to transform a layer in: the host given and the canvas
// size in *canvas.
bool CanTransform(LayerTransformHost* host, vCPoint* canvas)
{
    return GetBackboneTarget() && host && host->GetCanvasSize(canvas);
}

// The compositor's angle (radians) of a record's rotation (turns): turns x -2 pi.
float AngleOf(float turns)
{
    return static_cast<float>(static_cast<double>(turns) * -kTwoPi);
}

bool SameRect(const vCRRect& a, const vCRRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Whether the record asks for something the compositor does not show yet: in affine mode its offset,
// angle and scales, in quad mode its corners, in both its rectangle.
bool RecordDiffers(const CXFormInfo& record, const LayerPreviewTransform& state, const vCRPoint& lastOffset)
{
    bool differs = !SameRect(record.rBounds, state.rTarget);
    if (record.nFlags & CXFormInfo::kEdgeHandles) {
        differs = differs || !(record.ptPosition == lastOffset) || AngleOf(record.fRotation) != state.fAngle
            || !(record.ptScale == state.ptScale);
    }
    if (record.nFlags & CXFormInfo::kFreeQuad) {
        for (int32_t k = 0; k < 4; ++k)
            differs = differs || !(record.aCorners[k] == state.aQuad[k]);
    }
    return differs;
}

} // namespace

int32_t CLayer::Resize(const PaintingResizeRecord& record)
{
    // The cell map's size is the layer's stored size.
    return m_CellMap.Resize(record);
}

int32_t CLayer::Rotate90(int32_t direction)
{
    if (int32_t result = m_CellMap.Rotate90(direction))
        return result;
    m_rDirty = m_CellMap.Bounds();
    return UpdateWholePreview(vCRPoint { static_cast<float>(GetWidth()), static_cast<float>(GetHeight()) });
}

void CLayer::AdjustPaperForResize(const PaintingResizeRecord& record, const vCPoint& oldSize)
{
    const float dx = static_cast<float>(oldSize.x - record.nWidth) * 0.5f;
    const float dy = static_cast<float>(oldSize.y - record.nHeight) * 0.5f;
    if (record.nStretch == 0) {
        // The painting keeps its place at the offset: the grain moves with it.
        m_ptGrainOffset.x += static_cast<float>(record.nOffsetX) + dx;
        m_ptGrainOffset.y += static_cast<float>(record.nOffsetY) + dy;
        return;
    }
    m_ptGrainOffset.x += dx;
    m_ptGrainOffset.y += dy;
    // A painting without area before has no scale to follow.
    if (oldSize.x <= 0 || oldSize.y <= 0)
        return;
    // The grain scales with the painting: t = g(scale) r with r the mean of the two ratios, t >= 0.5.
    const float r = (static_cast<float>(record.nWidth) / static_cast<float>(oldSize.x)
                        + static_cast<float>(record.nHeight) / static_cast<float>(oldSize.y))
        * 0.5f;
    const float t = std::max(0.5f, GrainScale(m_fPaperScale) * r);
    m_fPaperScale = GrainScaleInverse(t);
}

int32_t CLayer::HitTestPoint(const vCRPoint& point, LayerTransformHost* host)
{
    if (!(point.x >= 0.0f && point.y >= 0.0f && point.x < static_cast<float>(GetWidth())
            && point.y < static_cast<float>(GetHeight())))
        return 2;
    const int32_t x = std::min(RoundHalfAway(point.x), GetWidth() - 1);
    const int32_t y = std::min(RoundHalfAway(point.y), GetHeight() - 1);
    {
        CPaintCellNav nav(&m_CellMap, nullptr);
        const PaintCell* cell = nav.SeekCell(x, y);
        if (!cell || cell->IsEmpty())
            return 2;
    }
    return Transform(host);
}

int32_t CLayer::Transform(LayerTransformHost* host)
{
    if (IsLockAll() || IsPositionLocked())
        return RefuseLocked();
    vCPoint canvas;
    // Without the overlay and the canvas around it no transform can run: refused, nothing changed.
    if (!CanTransform(host, &canvas))
        return kResultBadFormat;
    const int32_t index = host->FindLayerIndex(this);
    CXFormInfo record;
    record.nFlags = DistortionAllowed(this) ? CXFormInfo::kLayerFlagsDistort : CXFormInfo::kLayerFlags;
    const vCRect painted = GetPaintedBounds(nullptr);
    vCRRect r { static_cast<float>(painted.left), static_cast<float>(painted.top), static_cast<float>(painted.right),
        static_cast<float>(painted.bottom) };
    if (r.left >= r.right || r.top >= r.bottom || r.left < 0.0f)
        return kResultOK;
    // A painted area wider or taller than the canvas is cut symmetrically to it.
    const float excessX = (r.right - r.left) - static_cast<float>(canvas.x);
    if (excessX > 0.0f) {
        r.left += excessX * 0.5f;
        r.right -= excessX * 0.5f;
    }
    const float excessY = (r.bottom - r.top) - static_cast<float>(canvas.y);
    if (excessY > 0.0f) {
        r.top += excessY * 0.5f;
        r.bottom -= excessY * 0.5f;
    }
    // In canvas pixels: the layer is centred on the canvas.
    const float shiftX = static_cast<float>(canvas.x - GetWidth()) * 0.5f;
    const float shiftY = static_cast<float>(canvas.y - GetHeight()) * 0.5f;
    record.rBounds = vCRRect { r.left + shiftX, r.top + shiftY, r.right + shiftX, r.bottom + shiftY };
    record.aCorners[0] = vCRPoint { record.rBounds.left, record.rBounds.top };
    record.aCorners[1] = vCRPoint { record.rBounds.right, record.rBounds.top };
    record.aCorners[2] = vCRPoint { record.rBounds.right, record.rBounds.bottom };
    record.aCorners[3] = vCRPoint { record.rBounds.left, record.rBounds.bottom };
    LayerPreviewTransform state;
    host->GetPreviewTransform(&state);
    record.ptScale = state.ptScale;
    record.fRotation = static_cast<float>(static_cast<double>(state.fAngle) / -kTwoPi);
    NotifyUI(ResourceIds::kMsgBeginChange, 0, 0, 0);
    m_Transform = LayerTransformSession {};
    m_Transform.host = host;
    host->StartOverlay(&record, &CLayer::OnTransformUpdate, this, index);
    return kResultOK;
}

int32_t CLayer::OnTransformUpdate(void* target, uint32_t, uint32_t, CXFormInfo* record, int32_t code)
{
    auto* layer = static_cast<CLayer*>(target);
    if (!layer || !record)
        return kResultOK;
    LayerTransformSession& clock = layer->m_Transform;
    if (code == 0) {
        clock.offset = vCRPoint { 0.0f, 0.0f };
        clock.done = 0;
        clock.hasRecord = 0;
    } else if (clock.done) {
        // Applied or dropped already (the stack may end a transform before the overlay lets go): the
        // overlay's closing notices neither preview nor ask again.
        return kResultOK;
    }
    const int32_t distort = DistortionAllowed(layer);
    if (code != 1) {
        record->nFlags
            = (record->nFlags & ~CXFormInfo::kModeBits) | (distort ? CXFormInfo::kFreeQuad : CXFormInfo::kEdgeHandles);
        clock.record = *record;
        clock.hasRecord = 1;
        if (LayerTransformHost* host = clock.host) {
            LayerPreviewTransform state;
            host->GetPreviewTransform(&state);
            const uint32_t now = GetTickCountMs();
            if (RecordDiffers(*record, state, clock.offset) && now - clock.milliseconds >= kPreviewIntervalMs) {
                state.fAngle = AngleOf(record->fRotation);
                state.ptCentre
                    = vCRPoint { (record->rBounds.left + record->rBounds.right) * 0.5f + record->ptPosition.x,
                          (record->rBounds.top + record->rBounds.bottom) * 0.5f + record->ptPosition.y };
                state.ptScale = record->ptScale;
                for (int32_t k = 0; k < 4; ++k)
                    state.aQuad[k] = record->aCorners[k];
                state.rTarget = record->rBounds;
                state.ptOffset = record->ptPosition;
                if (int32_t result = host->PreviewLayerTransform(layer, state))
                    return result;
                clock.offset = record->ptPosition;
                clock.milliseconds = now;
            }
        }
    }
    if (code == 10) {
        // Dropped: a let-go that follows must not apply it. Marked before the stack hears of it: the
        // cancel of an imported layer's placement deletes the layer, which is not touched afterwards
        // (the stack knows it as the message's sender).
        clock.done = 1;
        layer->NotifyBackbone(ResourceIds::kMsgLayerEndTransform, reinterpret_cast<PXMsgWord>(layer), 0, 0);
        return kResultOK;
    }
    if ((code == 1 || code == 11) && !clock.done) {
        const int32_t type = layer->GetType();
        if (distort && (type == kLayerTypeText || type == kLayerTypeSticker))
            layer->QueryUI(ResourceIds::kMsgConfirmDistort, reinterpret_cast<PXMsgWord>(layer), 0, 0);
        else
            layer->NotifyBackbone(ResourceIds::kMsgLayerEndTransform, reinterpret_cast<PXMsgWord>(layer), 1, 0);
        clock.done = 1;
    }
    return kResultOK;
}

bool CLayer::GetPendingTransform(LayerTransformRecord* out)
{
    vCPoint canvas;
    if (!IsTransformRunning() || !m_Transform.hasRecord || !m_Transform.host->GetCanvasSize(&canvas))
        return false;
    *out = CellTransformFromOverlay(m_Transform.record, canvas, vCPoint { GetWidth(), GetHeight() });
    return true;
}

LayerTransformRecord CellTransformFromOverlay(const CXFormInfo& info, const vCPoint& canvas, const vCPoint& layer)
{
    LayerTransformRecord out;
    out.nFlipX = info.nMirrorH ? 1 : 0;
    out.nFlipY = info.nMirrorV ? 1 : 0;
    // The layer is centred on the canvas: layer cells = canvas pixels - shift.
    const double shiftX = static_cast<double>(canvas.x - layer.x) * 0.5;
    const double shiftY = static_cast<double>(canvas.y - layer.y) * 0.5;
    const vCRRect& b = info.rBounds;
    if (info.nFlags & CXFormInfo::kFreeQuad) {
        out.nMode = LayerTransformRecord::kModePerspectiveQuad;
        for (int32_t k = 0; k < 4; ++k) {
            out.aQuad[k] = vCRPoint { static_cast<float>(static_cast<double>(info.aCorners[k].x) - shiftX),
                static_cast<float>(static_cast<double>(info.aCorners[k].y) - shiftY) };
        }
        out.aSource[0] = static_cast<float>(static_cast<double>(b.left) - shiftX);
        out.aSource[1] = static_cast<float>(static_cast<double>(b.top) - shiftY);
        out.aSource[2] = static_cast<float>(static_cast<double>(b.right) - shiftX);
        out.aSource[3] = static_cast<float>(static_cast<double>(b.bottom) - shiftY);
        return out;
    }
    out.fRotation = info.fRotation;
    out.fScaleX = info.ptScale.x;
    out.fScaleY = info.ptScale.y;
    // The overlay turns about the bounds' centre c, the cells about the layer's (the canvas's) centre
    // m: d = c + position + M (s - c) = m + offset + M (s - m), so offset = position + (c - m) - M (c - m)
    // with M = rotate x scale x mirror.
    const double vx = (static_cast<double>(b.left) + static_cast<double>(b.right)) * 0.5 - canvas.x * 0.5;
    const double vy = (static_cast<double>(b.top) + static_cast<double>(b.bottom)) * 0.5 - canvas.y * 0.5;
    const double angle = kTwoPi * static_cast<double>(info.fRotation);
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    const double wx = (out.nFlipX ? -1.0 : 1.0) * static_cast<double>(info.ptScale.x) * vx;
    const double wy = (out.nFlipY ? -1.0 : 1.0) * static_cast<double>(info.ptScale.y) * vy;
    out.fOffsetX = static_cast<float>(static_cast<double>(info.ptPosition.x) + vx - (cosA * wx - sinA * wy));
    out.fOffsetY = static_cast<float>(static_cast<double>(info.ptPosition.y) + vy - (sinA * wx + cosA * wy));
    return out;
}

int32_t CLayer::TransformCells(const LayerTransformRecord& transform, const vCPoint& size)
{
    if (IsLockAll() || IsPositionLocked())
        return RefuseLocked();
    if (!IsSoundTransform(transform))
        return kResultEndOfData;
    const bool pagedOut = m_CellMap.IsPagedOut();
    if (pagedOut) {
        if (int32_t result = m_CellMap.PageIn())
            return result;
    }
    int32_t result = m_CellMap.Transform(transform, size.x, size.y, nullptr);
    if (result == kResultOK) {
        m_rDirty = m_CellMap.Bounds();
        // The preview is only a thumbnail; refreshing it works on the image in memory and cannot fail.
        (void)UpdateWholePreview(vCRPoint { static_cast<float>(GetWidth()), static_cast<float>(GetHeight()) });
    }
    if (pagedOut) {
        int32_t paged = m_CellMap.PageOut();
        if (result == kResultOK)
            result = paged;
    }
    return result;
}
