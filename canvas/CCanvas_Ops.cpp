// What the rest of the system asks of the compositor through the canvas: recompositing a rectangle or
// the area of a layer, rendering one layer alone, exporting the composite into a file stream, and
// sampling the composite colour at a point. Each arranges the canvas's dirty spans, switches layer or
// paper settings for its length and puts them back, and leaves the composite ready for display.

#include <canvas/CCanvas.h>

#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPX3Renderer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CellImageTransfer.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCProgress.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/CRegion.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>
#include <widgets/WidgetRects.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace {

// The export quality (0..1) of the lossy encoder. The backbone holds the document's resolution, but the
// encoders here write none, so nothing asks for it.
constexpr float kExportQuality = 0.85f;
// The export's progress report: its title text, two steps, shown after the usual delay.
constexpr uint32_t kExportTitle = 0xB2D05E96u;
constexpr int32_t kExportProgressSteps = 2;
constexpr int32_t kExportProgressMode = 1;

// The current layer index clamped into the stack and stored back; -1 for an empty stack.
int32_t ClampedCurrent(CLayerManager* manager)
{
    const int32_t count = manager->GetCount();
    if (count < 1)
        return -1;
    const int32_t index = std::clamp(manager->GetCurrent(), 0, count - 1);
    manager->SetCurrentLayer(index);
    return index;
}

// The layer at index clamped into the stack; null for an empty stack.
CLayerBase* LayerAt(CLayerManager* manager, int32_t index)
{
    const LayerArray& layers = manager->GetLayers();
    if (layers.GetCount() < 1)
        return nullptr;
    return layers[std::clamp(index, 0, layers.GetCount() - 1)];
}

// Pages a layer's cells in for an operation and out again at its end when they were out before.
class PagedIn {
public:
    explicit PagedIn(CLayerBase* layer)
        : m_layer(layer)
    {
        if (m_layer && !m_layer->IsPagedIn()) {
            m_result = m_layer->PageInCells();
            m_pagedHere = m_result == kResultOK;
        }
    }
    ~PagedIn()
    {
        // A layer that cannot be paged out again stays in memory, whole: nothing is lost.
        if (m_pagedHere)
            (void)m_layer->PageOutCells();
    }
    PagedIn(const PagedIn&) = delete;
    PagedIn& operator=(const PagedIn&) = delete;
    int32_t Result() const { return m_result; }

private:
    CLayerBase* m_layer;
    int32_t m_result { kResultOK };
    bool m_pagedHere { false };
};

// Whether the file type keeps transparency: PNG and Photoshop files.
bool KeepsTransparency(int32_t typeId)
{
    if (typeId == kFileTypePhotoshop)
        return true;
    vCFileTypeInfo info;
    if (GetFileTypeInfo(typeId, info))
        return false;
    if (info.m_nTypeCode == kPNGTypeCode)
        return true;
    // The extension field may list several, separated by ';' or ','.
    std::string ext = info.m_sExtension.ToUTF8();
    std::transform(
        ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext.find(".png") != std::string::npos || ext.find(".psd") != std::string::npos;
}

// The inclusive canvas rectangle, made exclusive and scaled into view pixels.
vCRect ViewRectOf(const vCRect& rect, double zoom)
{
    return { RoundHalfAway(rect.left * zoom), RoundHalfAway(rect.top * zoom),
        RoundHalfAway((static_cast<double>(rect.right) + 1) * zoom),
        RoundHalfAway((static_cast<double>(rect.bottom) + 1) * zoom) };
}

void AddCurrentLayerDirtyRect(CLayerManager* manager, const vCRect& rect)
{
    if (ClampedCurrent(manager) >= 0) {
        if (auto* layer = dynamic_cast<CLayer*>(LayerAt(manager, manager->GetCurrent())))
            layer->AddDirtyRect(rect);
    }
}

} // namespace

int32_t CCanvas::RecompositeAndRedraw(const vCRect* rect, int32_t redraw)
{
    CPX3Renderer* compositor = GetCompositor();
    if (!compositor || !m_pCompositeImage)
        return kResultUnavailable;
    if (int32_t result = compositor->Composite(m_pCompositeImage, this, 0, 0, -1, nullptr, 0))
        return result;
    if (rect)
        ShowChangedArea(*rect, redraw);
    return kResultOK;
}

void CCanvas::ShowChangedArea(const vCRect& rect, int32_t redraw)
{
    vCRect view = ViewRectOf(rect, m_fZoom);
    InvalidateCanvasRect(&view, redraw);
    AddCurrentLayerDirtyRect(&m_LayerManager, rect);
}

int32_t CCanvas::DeferRecomposite(const vCRect* rect)
{
    CPX3Renderer* compositor = GetCompositor();
    if (!compositor || compositor->IsSuspended() || m_nStaleColumns == 0 || !m_pCompositeImage)
        return RecompositeAndRedraw(rect, 0);
    // The dirty rows' bounds and rect, both inclusive, made exclusive and one pixel wider.
    vCRect area {};
    if (m_nDirtyFirstRow <= m_nDirtyLastRow && m_nDirtyFirstColumn <= m_nDirtyLastColumn)
        area = { m_nDirtyFirstColumn, m_nDirtyFirstRow, m_nDirtyLastColumn + 1, m_nDirtyLastRow + 1 };
    if (rect)
        area = WidgetRects::Union(area, vCRect { rect->left, rect->top, rect->right + 1, rect->bottom + 1 });
    area = WidgetRects::Intersect(
        vCRect { area.left - 1, area.top - 1, area.right + 1, area.bottom + 1 }, vCRect { 0, 0, m_nWidth, m_nHeight });
    ResetDirtySpans();
    if (WidgetRects::IsEmpty(area))
        return kResultOK;
    MarkCompositeStaleIn(area);
    m_rDeferredArea = WidgetRects::Union(m_rDeferredArea, area);
    // The view learns of the area only when it is composited: marking it now would have the next
    // update of the window (any pane's) draw and so composite it at once.
    if (rect)
        AddCurrentLayerDirtyRect(&m_LayerManager, *rect);
    return kResultOK;
}

int32_t CCanvas::CompositeDeferred()
{
    if (WidgetRects::IsEmpty(m_rDeferredArea))
        return kResultOK;
    if (int32_t result = CompositeStaleIn(m_rDeferredArea))
        return result;
    const vCRect& area = m_rDeferredArea;
    vCRect view = ViewRectOf(vCRect { area.left, area.top, area.right - 1, area.bottom - 1 }, m_fZoom);
    InvalidateCanvasRect(&view, 0);
    m_rDeferredArea = {};
    return kResultOK;
}

int32_t CCanvas::RecompositeLayerArea(CLayerBase* layerBase)
{
    auto* layer = dynamic_cast<CLayer*>(layerBase);
    if (!layer || !m_pCompositeImage)
        return kResultOK;
    CRegion tiles;
    if (int32_t result = layer->AddTileRects(&tiles))
        return result;
    const vCRect image { 0, 0, m_pCompositeImage->Width(), m_pCompositeImage->Height() };
    for (int32_t i = 0; i < tiles.GetCount(); ++i) {
        const vCRect r = WidgetRects::Intersect(tiles.GetRect(i), image);
        if (WidgetRects::IsEmpty(r))
            continue;
        ResetDirtySpans();
        AddDirtyRect(r);
        SetDirtyBounds(r.top, r.bottom - 1, r.left, r.right - 1);
        const vCRect inclusive { r.left, r.top, r.right - 1, r.bottom - 1 };
        if (int32_t result = RecompositeAndRedraw(&inclusive, 0))
            return result;
    }
    // The notice only turns the layers' preview refresh off; the area is already recomposited.
    (void)OnMessage(ResourceIds::kMsgLayerStackChanged, reinterpret_cast<PXMsgWord>(this), 0, 0, 1);
    return kResultOK;
}

int32_t CCanvas::RenderLayerComposite(int32_t index, int32_t opaquePaper, int32_t includeBelow)
{
    CPX3Renderer* compositor = GetCompositor();
    if (!compositor || !m_pCompositeImage)
        return kResultUnavailable;
    if (index < 0) {
        const int32_t result = compositor->Composite(m_pCompositeImage, this, 1, opaquePaper, index, nullptr, 0);
        // The display's own composite is now current everywhere.
        if (result == kResultOK && index == -1 && !opaquePaper)
            ClearStaleBlocks();
        return result;
    }

    CLayerBase* base = LayerAt(&m_LayerManager, index);
    auto* layer = dynamic_cast<CLayer*>(base);
    if (!layer)
        return 1;
    const int32_t clamped = std::clamp(index, 0, m_LayerManager.GetCount() - 1);
    PagedIn paged(layer);
    if (paged.Result())
        return paged.Result();

    // Flat cells (no thickness, sheen or metal) need no lighting: their colours are copied straight,
    // the bottom layer's over the flat paper colour. The bottom layer of a paper with relief lights.
    if ((clamped > 0 || m_LayerManager.GetPaperDepth() == 0.0f) && layer->GetCellMap()->IsFlat()) {
        CImNav dst(m_pCompositeImage, nullptr);
        if (!dst.IsLocked())
            return kResultOutOfMemory;
        CPaintCellNav cells(layer->GetCellMap(), nullptr);
        if (int32_t result = ExportCellsToImage(&cells, &dst); result != kResultOK)
            return result;
        const float opacity = m_LayerManager.GetPaperOpacity();
        if (clamped == 0 && opacity > 0.0f) {
            // t = paper colour at alpha ((colour >> 8) x (round(opacity x 255) + 1)) >> 24, then the
            // pixel laid over t at its own alpha.
            const uint32_t paper = m_LayerManager.GetPaperColour();
            const uint32_t k = static_cast<uint32_t>(RoundHalfAway(opacity * 255.0f)) + 1u;
            const uint32_t flat = (paper & CPixel::kColourMask) | ((((paper >> 8) * k) >> 24) << 24);
            for (int32_t y = 0; y < dst.Height(); ++y) {
                uint32_t* row = dst.PixelRow(y);
                for (int32_t x = 0; x < dst.Width(); ++x) {
                    uint32_t t = flat;
                    CPixel::BlendOver(t, CPixel::A(row[x]), row[x]);
                    row[x] = t;
                }
            }
        }
        return kResultOK;
    }
    const float opacity = layer->GetOpacity();
    const int32_t visible = layer->IsVisible();
    layer->SetOpacity(1.0f);
    layer->SetVisible(1);
    const int32_t result
        = compositor->Composite(m_pCompositeImage, this, 1, opaquePaper, clamped, nullptr, includeBelow);
    layer->SetOpacity(opacity);
    layer->SetVisible(visible);
    return result;
}

int32_t CCanvas::RenderLayerInto(CCanvasLayerRenderRequest* request, const vCRect* rect)
{
    CPX3Renderer* compositor = GetCompositor();
    if (!request || !rect || !request->pImage)
        return kResultBadArgument;
    const vCRect r = WidgetRects::Intersect(*rect, { 0, 0, m_nWidth, m_nHeight });
    if (WidgetRects::IsEmpty(r) || m_LayerManager.GetCount() < 1)
        return kResultOK;
    if (!compositor)
        return kResultUnavailable;
    const int32_t index = std::clamp(request->nLayerIndex, 0, m_LayerManager.GetCount() - 1);
    CLayerBase* layer = LayerAt(&m_LayerManager, index);
    PagedIn paged(layer);
    if (paged.Result())
        return paged.Result();

    // The layer alone at full strength, whatever its own and its groups' settings.
    const float opacity = layer->GetOpacity();
    const int32_t visible = layer->IsVisible();
    LayerGroupState saved;
    layer->GetGroupState(&saved);
    LayerGroupState full = saved;
    full.fEffectiveOpacity = 1.0f;
    full.bShown = 1;
    full.bEffectivelyVisible = 1;
    layer->SetGroupState(&full);
    layer->SetOpacity(1.0f);
    layer->SetVisible(1);

    ResetDirtySpans();
    AddDirtyRect(r);
    SetDirtyBounds(r.top, r.bottom - 1, r.left, r.right - 1);
    const int32_t result = compositor->Composite(request->pImage, this, 0, request->bOpaquePaper, index, nullptr, 0);

    layer->SetGroupState(&saved);
    layer->SetOpacity(opacity);
    layer->SetVisible(visible);
    return result;
}

int32_t CCanvas::ExportComposite(vCStream* stream, int32_t fileTypeId)
{
    if (!stream || !m_pCompositeImage)
        return kResultBadArgument;
    const int32_t quality = RoundHalfAway(kExportQuality * 100.0f);
    const float opacity = m_LayerManager.GetPaperOpacity();
    if (opacity == 1.0f) {
        if (int32_t result = CompleteComposite())
            return result;
        return WriteImageToStreamById(stream, m_pCompositeImage, fileTypeId, &quality);
    }

    // A report titled by the export's interface text while the painting is composited for the file: a
    // step once composited, one once written. A listener that cancels it before the write gets the
    // display composite back and nothing written.
    vCProgress progress(kExportProgressSteps, CLayerManager::InterfaceText(kExportTitle), kExportProgressMode);
    int32_t result = kResultOK;
    if (KeepsTransparency(fileTypeId)) {
        // A plain composite: the paper at its opacity, no checkerboard.
        result = RenderLayerComposite(-2, 0, 1);
    } else {
        m_LayerManager.SetPaperOpacity(1.0f);
        result = RenderLayerComposite(-1, 0, 1);
        m_LayerManager.SetPaperOpacity(opacity);
    }
    if (result)
        return result;
    if (int32_t answer = progress.Step(1)) {
        if (int32_t restored = RenderLayerComposite(-1, 0, 1))
            return restored;
        return answer;
    }
    const int32_t written = WriteImageToStreamById(stream, m_pCompositeImage, fileTypeId, &quality);
    (void)progress.Step(1); // the file is written either way
    // The display composite comes back whatever the write did.
    if (int32_t restored = RenderLayerComposite(-1, 0, 1))
        return restored;
    return written;
}

void CPX3Renderer::SampleComposite(
    PaintCell* out, CImage* image, CCanvas* canvas, float x, float y, int32_t currentLayerOnly, int32_t lit)
{
    if (!out)
        return;
    *out = PaintCell {};
    if (!image || !canvas || image->Width() < 1 || image->Height() < 1 || !image->HasBuffer())
        return;
    const int32_t px = std::clamp(RoundHalfAway(x), 0, image->Width() - 1);
    const int32_t py = std::clamp(RoundHalfAway(y), 0, image->Height() - 1);
    const int32_t lighting = m_bLighting;
    m_bLighting = lit;
    CLayerManager* manager = canvas->GetLayerManager();
    const int32_t current = ClampedCurrent(manager);

    // The 7 x 7 block around the point, cut to the image, is saved so the display is unchanged.
    const vCRect block
        = WidgetRects::Intersect({ px - 3, py - 3, px + 4, py + 4 }, { 0, 0, image->Width(), image->Height() });
    std::array<uint32_t, 49> saved {};
    {
        CImNav nav(image, &block);
        if (!nav.IsLocked()) {
            m_bLighting = lighting;
            return;
        }
        for (int32_t r = 0; r < nav.Height(); ++r)
            std::copy(nav.PixelRow(r), nav.PixelRow(r) + nav.Width(), saved.begin() + r * 7);
    }

    const vCRect inCanvas = WidgetRects::Intersect(block, { 0, 0, canvas->GetWidth(), canvas->GetHeight() });
    if (lit) {
        canvas->ResetDirtySpans();
        canvas->AddDirtyRect(inCanvas);
        canvas->SetDirtyBounds(inCanvas.top, inCanvas.bottom - 1, inCanvas.left, inCanvas.right - 1);
        // A failed composite leaves the sample at its default colour.
        (void)Composite(image, canvas, 0, 0, currentLayerOnly ? std::max(current, 0) : -2, nullptr, 0);
        CImNav nav(image, nullptr);
        if (nav.IsLocked())
            out->colour = nav.PixelRow(py)[px];
    } else if (!currentLayerOnly) {
        if (px < canvas->GetWidth() && py < canvas->GetHeight()) {
            canvas->ResetDirtySpans();
            canvas->AddDirtySpan(py, px, px);
            canvas->SetDirtyBounds(py, py, px, px);
            // A failed composite leaves the sample at its default colour.
            (void)Composite(image, canvas, 0, 0, -2, out, 0);
        }
    } else if (auto* layer = dynamic_cast<CLayer*>(LayerAt(manager, current))) {
        // The raw cell of the current layer, thickness, sheen and metal included.
        PagedIn paged(layer);
        if (paged.Result() == kResultOK) {
            CPaintCellNav cells(layer->GetCellMap(), nullptr);
            if (const PaintCell* cell = cells.SeekCell(px, py))
                *out = *cell;
        }
    }
    canvas->ResetDirtySpans();

    CImNav nav(image, &block);
    if (nav.IsLocked()) {
        for (int32_t r = 0; r < nav.Height(); ++r)
            std::copy(saved.begin() + r * 7, saved.begin() + r * 7 + nav.Width(), nav.PixelRow(r));
    }
    m_bLighting = lighting;
}
