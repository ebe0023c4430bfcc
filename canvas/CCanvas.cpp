/*
 * Connects a canvas to its layer manager, undo host and compositor, and keeps track of which
 * pixels are dirty. A transform preview sets the compositor's transform, redraws the old and new
 * places of the layer and remembers the new one until EndTransformPreview. Dirty areas are held as
 * one column span per row plus overall bounds, and the adding and resetting methods depend on the
 * two agreeing. The compositor comes from a host and may be absent, so its users check for null.
 */
#include <canvas/CCanvas.h>

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/CPX3Renderer.h>
#include <canvas/CompositorTransform.h>

#include <canvas/LayerGeometry.h>
#include <canvas/LayerTransformHost.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <widgets/CWidget.h>
#include <widgets/WidgetRects.h>

#include <algorithm>
#include <cmath>

CCanvas::CCanvas(const SCanvasHosts& hosts)
    : m_Hosts(hosts)
{
}

CCanvas::~CCanvas()
{
    PXDelete(m_pCompositeImage);
    m_pCompositeImage = nullptr;
    // The band records, the managers, the relief map, the profiles, the spans and the tool store's
    // array go with their members; the tools and the view widget are not the canvas's.
}

// The result is that of sizing the relief map; both managers already point back to this canvas
// even when that fails.
int32_t CCanvas::Init()
{
    m_LayerManager.SetCanvas(this);
    m_TracingManager.SetCanvas(this);
    return m_FlatRelief.SetSize(4, 4);
}

void CCanvas::SetSecondTool(CToolBase* tool)
{
    m_pSecondTool = tool;
}

// Without a compositor this reports kResultUnavailable, whereas PreviewLayerTransform treats the
// same case as nothing to do.
int32_t CCanvas::DrawTransformedLayer(CImage* image, const vCRect* rect, int32_t layerIndex, int32_t option)
{
    CPX3Renderer* compositor = GetCompositor();
    if (!compositor)
        return kResultUnavailable;
    return compositor->RenderRegion(image, &m_LayerManager, rect, layerIndex, option);
}

// Redraws the area covering the layer's last shown place and its new one, so the old image does
// not remain. The transform stays set in the compositor until EndTransformPreview.
int32_t CCanvas::PreviewLayerTransform(CLayer* layer)
{
    CPX3Renderer* compositor = GetCompositor();
    const LayerArray& layers = m_LayerManager.GetLayers();
    int32_t index = -1;
    for (int32_t i = 0; i < layers.GetCount(); ++i)
        index = layers[static_cast<uint32_t>(i)] == layer ? i : index;
    LayerTransformRecord record;
    // The index is tested before layer is used, so a layer that is not in the stack is not
    // dereferenced.
    if (!compositor || !m_pCompositeImage || index < 0 || !layer->GetPendingTransform(&record))
        return kResultOK;
    SetCompositorTransform(compositor, record);
    // Where the layer was shown: at the last preview, or before the first where it lies untransformed.
    const vCRect before = WidgetRects::IsEmpty(m_rPreviewArea)
        ? m_LayerManager.GetTransformedBounds(index, LayerTransformRecord {})
        : m_rPreviewArea;
    const vCRect now = m_LayerManager.GetTransformedBounds(index, record);
    vCRect area = now;
    // An empty rectangle is kept out of the union. With columns 0 to 10 before and 5 to 15 now,
    // the area spans 0 to 15.
    if (!WidgetRects::IsEmpty(before))
        area = WidgetRects::IsEmpty(now) ? before : WidgetRects::Union(before, now);
    // Stores the new place, not the union, so the next preview has only this one to clear.
    m_rPreviewArea = now;
    if (WidgetRects::IsEmpty(area))
        return kResultOK;
    // Stale blocks are made first, so that the draw step does not composite them over the preview.
    if (int32_t result = CompositeStaleIn(area))
        return result;
    if (int32_t result = compositor->RenderRegion(m_pCompositeImage, &m_LayerManager, &area, index, 0))
        return result;
    InvalidateCanvasRect(&area, 1);
    return kResultOK;
}

// With the area emptied, the next preview again starts from the layer's untransformed bounds.
void CCanvas::EndTransformPreview()
{
    m_rPreviewArea = vCRect {};
    if (CPX3Renderer* compositor = GetCompositor())
        compositor->ResetTransform();
}

void CCanvas::GetPreviewTransform(LayerPreviewTransform* out) const
{
    *out = LayerPreviewTransform {};
    if (CPX3Renderer* compositor = GetCompositor()) {
        const CPX3Renderer::STransformState& state = compositor->TransformState();
        // The layers' hosts speak radians turning the other way; the compositor, turns.
        out->fAngle = static_cast<float>(static_cast<double>(state.fAngle) * -2.0 * 3.14159265358979323846);
        out->ptScale = vCRPoint { state.fScaleX, state.fScaleY };
        std::copy(state.aQuad, state.aQuad + 4, out->aQuad);
        out->ptOffset = vCRPoint { state.aWords[0], state.aWords[1] };
    }
}

int32_t CCanvas::SetPaper(CCanvasPresetInfo* record, int32_t set)
{
    m_LayerManager.AccessCanvasPaper(record, set != 0);
    return kResultOK;
}

void CCanvas::UndoStoreRegion(SStrokeTarget* target, const vCRect* rect)
{
    // The undo manager takes the two arguments in the other order.
    UndoHost().SaveBlocksBeforeChange(rect, target);
}

void CCanvas::UndoStoreRegionCells(SStrokeTarget* target, const vCRect* rect)
{
    UndoHost().SaveBlocksBeforeChangeLocked(rect, target);
}

void CCanvas::UndoBeginStep(int32_t stepType)
{
    // The current index is clamped into the stack and stored back before it is recorded.
    const int32_t count = m_LayerManager.GetCount();
    // With three layers, 5 becomes 2 and -1 becomes 0. The max keeps the upper bound at 0 for an
    // empty stack, because std::clamp needs a low bound no higher than the high one.
    const int32_t current = std::clamp(m_LayerManager.GetCurrent(), 0, std::max(count - 1, 0));
    // Stored back only when it moved: selecting a layer also ends the editing of a text layer.
    if (current != m_LayerManager.GetCurrent())
        m_LayerManager.SetCurrentLayer(current);
    UndoHost().BeginStep(stepType, current, 0);
}

int32_t CCanvas::UndoEndStep()
{
    return UndoHost().CommitStep();
}

int32_t CCanvas::UndoRecordLayer(int32_t index)
{
    m_LayerManager.SnapshotLayer(index);
    return kResultOK;
}

namespace {

// Gives -1 for a layer not in the stack; the sticker methods pass the result on as it is.
int32_t IndexInStack(CLayerManager& manager, const CLayerBase* layer)
{
    const LayerArray& layers = manager.GetLayers();
    for (int32_t i = 0; i < layers.GetCount(); ++i) {
        if (layers[i] == layer)
            return i;
    }
    return -1;
}

} // namespace

void CCanvas::UndoStickerAdded(CLayerBase* layer, PXMsgWord a, PXMsgWord b)
{
    UndoHost().RecordStickerAdded(IndexInStack(m_LayerManager, layer), a, b);
}

void CCanvas::UndoStickerRemoved(CLayerBase* layer, PXMsgWord a, PXMsgWord b)
{
    UndoHost().RecordStickerRemoved(IndexInStack(m_LayerManager, layer), a, b);
}

void CCanvas::UndoStickerChanged(CLayerBase* layer, PXMsgWord a, PXMsgWord b)
{
    UndoHost().RecordStickerChanged(IndexInStack(m_LayerManager, layer), a, b);
}

void CCanvas::UndoStickerChangedEx(CLayerBase* layer, PXMsgWord a, PXMsgWord b, PXMsgWord c)
{
    UndoHost().RecordStickerPairChanged(IndexInStack(m_LayerManager, layer), a, b, c);
}

// Cleans only the rows inside the dirty bounds, which saves walking the whole canvas but relies on
// marked rows lying within them.
void CCanvas::ResetDirtySpans()
{
    const int32_t rows = static_cast<int32_t>(m_aRowSpanStart.GetCount());
    const int32_t first = std::max(m_nDirtyFirstRow, 0);
    const int32_t last = std::min(m_nDirtyLastRow, rows - 1);
    for (int32_t y = first; y <= last; ++y) {
        m_aRowSpanStart[static_cast<uint32_t>(y)] = kCleanStart;
        m_aRowSpanEnd[static_cast<uint32_t>(y)] = kCleanEnd;
    }
    m_nDirtyFirstRow = kCleanStart;
    m_nDirtyLastRow = kCleanEnd;
    m_nDirtyFirstColumn = kCleanStart;
    m_nDirtyLastColumn = kCleanEnd;
}

// Both x0 and x1 are included. Rows outside the span arrays and reversed spans are ignored;
// columns are not clipped here.
void CCanvas::AddDirtySpan(int32_t y, int32_t x0, int32_t x1)
{
    if (y < 0 || y >= static_cast<int32_t>(m_aRowSpanStart.GetCount()) || x1 < x0)
        return;
    int32_t& start = m_aRowSpanStart[static_cast<uint32_t>(y)];
    int32_t& end = m_aRowSpanEnd[static_cast<uint32_t>(y)];
    // A row keeps one span, so adding 2 to 4 and then 10 to 12 leaves 2 to 12, gap included.
    start = std::min(start, x0);
    end = std::max(end, x1);
    m_nDirtyFirstRow = std::min(m_nDirtyFirstRow, y);
    m_nDirtyLastRow = std::max(m_nDirtyLastRow, y);
    m_nDirtyFirstColumn = std::min(m_nDirtyFirstColumn, x0);
    m_nDirtyLastColumn = std::max(m_nDirtyLastColumn, x1);
}

void CCanvas::AddDirtyRect(const vCRect& rect)
{
    const int32_t left = std::max(rect.left, 0);
    const int32_t top = std::max(rect.top, 0);
    const int32_t right = std::min(rect.right, m_nWidth);
    // The right and bottom edges are exclusive, so left 3 and right 7 mark columns 3 to 6. The row
    // count limits the bottom too, in case the arrays are shorter than the height.
    const int32_t bottom = std::min({ rect.bottom, m_nHeight, static_cast<int32_t>(m_aRowSpanStart.GetCount()) });
    for (int32_t y = top; y < bottom && left < right; ++y)
        AddDirtySpan(y, left, right - 1);
}

// Replaces the bounds without touching the spans. ResetDirtySpans goes by these bounds, so a
// marked row left outside them keeps its span.
void CCanvas::SetDirtyBounds(int32_t firstRow, int32_t lastRow, int32_t firstColumn, int32_t lastColumn)
{
    m_nDirtyFirstRow = firstRow;
    m_nDirtyLastRow = lastRow;
    m_nDirtyFirstColumn = firstColumn;
    m_nDirtyLastColumn = lastColumn;
}

// Leaves its result in m_nSampledColour and m_fSampledMetallic and returns kResultOK even when
// nothing was sampled. The negated comparisons also turn away NaN.
int32_t CCanvas::SampleColourAt(const vCRPoint* point)
{
    // The last column and row are outside the accepted range.
    if (!point || !(point->x >= 0.0f) || !(point->y >= 0.0f) || point->x >= static_cast<float>(m_nWidth - 1)
        || point->y >= static_cast<float>(m_nHeight - 1))
        return kResultOK;
    int32_t currentLayerOnly = 0;
    int32_t lit = 1;
    if (CCanvasTouchStrokes* strokes = ToolHost().GetTouchStrokes())
        strokes->GetSamplerSettings(this, &currentLayerOnly, &lit);
    CPX3Renderer* compositor = GetCompositor();
    if (!compositor || !m_pCompositeImage)
        return kResultOK;
    if (!compositor->GetLighting())
        lit = 0;
    PaintCell sample {};
    compositor->SampleComposite(&sample, m_pCompositeImage, this, point->x, point->y, currentLayerOnly, lit);
    // True when the top byte is not zero; otherwise the previous sample is kept. 0x80123456 is
    // stored as 0xFF123456.
    if (sample.colour > 0x00FFFFFFu) {
        m_nSampledColour = sample.colour | 0xFF000000u;
        // A lit sample stores -1 in place of a metallic value; unlit, 255 becomes 1.0.
        m_fSampledMetallic = lit ? -1.0f : static_cast<float>(sample.metal) / 255.0f;
    }
    return kResultOK;
}

// Gives back a single point, the one passed in, or the origin when point is null. Earlier contents
// of out are dropped.
int32_t CCanvas::GetSymmetryPoints(const vCRPoint* point, vCArray<vCRPoint>* out)
{
    if (!out)
        return kResultBadArgument;
    out->Truncate(0);
    if (out->SetSize(1, -1))
        return kResultOutOfMemory;
    (*out)[0] = point ? *point : vCRPoint { 0.0f, 0.0f };
    return kResultOK;
}

CPX3Renderer* CCanvas::GetCompositor() const
{
    return m_Hosts.compositor ? m_Hosts.compositor->GetCompositor() : nullptr;
}
