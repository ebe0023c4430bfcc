// An image imported as a new paint layer of the stack, and an image laid into the current paint layer
// by a placement mode.

#include <canvas/CLayerManager.h>

#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CellImageTransfer.h>
#include <canvas/LayerMessages.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <cstdint>

namespace {

// The largest w x h that fits in (mode 1) or covers (mode 2) a frame of fw x fh with the aspect ratio of
// w x h: the side that decides keeps the frame's length, the other is rounded to the nearest cell and
// never below 1.
vCPoint ScaledSize(int32_t w, int32_t h, int32_t fw, int32_t fh, bool cover)
{
    // Compared as fw / w against fh / h in exact integers.
    const int64_t across = static_cast<int64_t>(fw) * h;
    const int64_t down = static_cast<int64_t>(fh) * w;
    const bool widthDecides = cover ? across >= down : across <= down;
    if (widthDecides) {
        const int64_t height = (static_cast<int64_t>(h) * fw * 2 + w) / (2 * static_cast<int64_t>(w));
        return { fw, static_cast<int32_t>(std::max<int64_t>(height, 1)) };
    }
    const int64_t width = (static_cast<int64_t>(w) * fh * 2 + h) / (2 * static_cast<int64_t>(h));
    return { static_cast<int32_t>(std::max<int64_t>(width, 1)), fh };
}

// The image's w x h pixels placed at (x, y) on a layer of lw x lh cells, unscaled: the layer's cells
// it covers and the image's pixels that land on them (both empty when none does).
void ClipPlacement(int32_t x, int32_t y, int32_t w, int32_t h, int32_t lw, int32_t lh, vCRect* cells, vCRect* pixels)
{
    const int32_t left = std::max(x, 0);
    const int32_t top = std::max(y, 0);
    const int32_t right = std::min(x + w, lw);
    const int32_t bottom = std::min(y + h, lh);
    if (left >= right || top >= bottom) {
        *cells = vCRect {};
        *pixels = vCRect {};
        return;
    }
    *cells = vCRect { left, top, right, bottom };
    *pixels = vCRect { left - x, top - y, right - x, bottom - y };
}

// The part of a w x h image that covers a layer of lw x lh cells when scaled to scaled (ScaledSize
// with cover): the layer's size over the scale, centred in the image.
vCRect CoveringCrop(int32_t w, int32_t h, int32_t lw, int32_t lh, vCPoint scaled)
{
    const int64_t cropW = std::clamp<int64_t>((static_cast<int64_t>(lw) * w + scaled.x / 2) / scaled.x, 1, w);
    const int64_t cropH = std::clamp<int64_t>((static_cast<int64_t>(lh) * h + scaled.y / 2) / scaled.y, 1, h);
    const int32_t cx = static_cast<int32_t>((w - cropW) / 2);
    const int32_t cy = static_cast<int32_t>((h - cropH) / 2);
    return vCRect { cx, cy, cx + static_cast<int32_t>(cropW), cy + static_cast<int32_t>(cropH) };
}

// Lays an image of another size than the layer's lw x lh into the cleared map by a placement mode: 0,
// or the transfer's failure. Any unknown mode leaves the layer empty.
int32_t LayImageByMode(CPaintCellMap* map, CImage* image, int32_t mode, int32_t lw, int32_t lh)
{
    const int32_t w = image->Width();
    const int32_t h = image->Height();
    switch (mode) {
    case CLayerManager::kPlaceStretched: {
        CPaintCellNav cells(map, nullptr);
        CImNav pixels(image);
        return ImportImageIntoCellsScaled(&cells, &pixels);
    }
    case CLayerManager::kPlaceFitted:
    case CLayerManager::kPlaceCovering: {
        // Scaled to fit inside (or to cover) the layer with its proportions, centred; what lies
        // beside the layer is cut off.
        const vCPoint scaled = ScaledSize(w, h, lw, lh, mode == CLayerManager::kPlaceCovering);
        const int32_t x = (lw - scaled.x) / 2;
        const int32_t y = (lh - scaled.y) / 2;
        if (mode == CLayerManager::kPlaceFitted) {
            const vCRect area { x, y, x + scaled.x, y + scaled.y };
            CPaintCellNav cells(map, &area);
            CImNav pixels(image);
            return ImportImageIntoCellsScaled(&cells, &pixels);
        }
        // Covering: the part of the image that lands on the layer, scaled to the whole layer.
        const vCRect crop = CoveringCrop(w, h, lw, lh, scaled);
        CPaintCellNav cells(map, nullptr);
        CImNav pixels(image, &crop);
        return ImportImageIntoCellsScaled(&cells, &pixels);
    }
    case CLayerManager::kPlaceCentred: {
        vCRect area;
        vCRect crop;
        ClipPlacement((lw - w) / 2, (lh - h) / 2, w, h, lw, lh, &area, &crop);
        if (area.left >= area.right)
            return kResultOK;
        CPaintCellNav cells(map, &area);
        CImNav pixels(image, &crop);
        return ImportImageIntoCells(&cells, &pixels);
    }
    case CLayerManager::kPlaceTiled: {
        CPaintCellNav cells(map, nullptr);
        CImNav pixels(image);
        return TileImageIntoCells(&cells, &pixels, 4);
    }
    default:
        return kResultOK;
    }
}

} // namespace

int32_t CLayerManager::AddPaintThickness(CPaintCellMap* map, int32_t amount)
{
    CPaintCellNav nav(map, nullptr);
    if (nav.Failed())
        return kResultOutOfMemory;
    for (int32_t y = 0; y < nav.Height(); ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < nav.Width(); ++x) {
            PaintCell* cell = nav.NextCell(1);
            if (cell && cell->Alpha() > 0)
                cell->thickness = static_cast<uint16_t>(std::min<int32_t>(cell->thickness + amount, 65535));
        }
    }
    return kResultOK;
}

int32_t CLayerManager::ImportImageAsLayer(CImage* image)
{
    if (!image || !image->HasBuffer() || image->Width() < 1 || image->Height() < 1)
        return kResultBadArgument;
    SendNotice(LayerNoticeRoute::UI, ResourceIds::kMsgBeginChange, 0, 0);
    ClampCurrent();
    if (CLayerBase* current = GetLayerAt(m_nCurrent); current && current->GetType() == kLayerTypeText)
        NotifyTextEdit(current, 0);

    // Every layer of the stack has the painting's size: the image is placed on it at once, at its own
    // size and centred when it fits, else fitted into the painting keeping its proportions.
    const vCPoint size = CanvasSize();
    if (size.x < 1 || size.y < 1)
        return kResultBadArgument;
    const int32_t mode = (image->Width() <= size.x && image->Height() <= size.y) ? kPlaceCentred : kPlaceFitted;

    const int32_t index = m_aLayers.GetCount() == 0 ? 0 : m_nCurrent + 1;
    if (AddLayer(true, false, kLayerTypePaint, index, false) != kResultOK)
        return kResultOutOfMemory;
    int32_t result = FillLayerFromImage(image, mode);
    auto* layer = dynamic_cast<CLayer*>(GetLayerAt(index));
    if (result != kResultOK || !layer) {
        DeleteSlot(index);
        ClampCurrent();
        Normalise();
        return result != kResultOK ? result : kResultOutOfMemory;
    }
    const vCRect painted = layer->GetPaintedBounds(nullptr);
    if (painted.left < 0 || painted.left >= painted.right) {
        // Nothing of the image holds paint (a wholly transparent image): no layer is left behind.
        DeleteSlot(index);
        ClampCurrent();
        Normalise();
        result = kResultNotFound;
    } else {
        // Undo takes the layer out again, redo puts it back with the image's cells. A step that cannot
        // be kept leaves the import as it is.
        const bool recorded
            = m_pUndo && m_aLayers.GetCount() >= 2 && m_pUndo->RecordLayerImage(layer, index) == kResultOK;
        StackChanged(1);
        RefreshLayer(layer);
        StartPlacement(layer, recorded);
    }
    // The import ends: the engine owns the image it took (unless a resource pool keeps it).
    if (!IsKnownResource(image))
        PXDelete(image);
    return result;
}

void CLayerManager::StartPlacement(CLayer* layer, bool recorded)
{
    // The image lies where the import put it; with the overlay the painter then places it. Without a
    // host (no overlay, no backbone) the import is complete as it is.
    LayerTransformHost* host = TransformHost();
    if (!host)
        return;
    m_Placement = Placement { 1, layer->GetSerialNumber(), recorded ? 1 : 0 };
    if (layer->Transform(host) != kResultOK || !layer->IsTransformRunning())
        m_Placement = Placement {};
}

int32_t CLayerManager::FillLayerFromImage(CImage* image, int32_t mode, bool addThickness)
{
    ClampCurrent();
    auto* layer = dynamic_cast<CLayer*>(GetLayerAt(m_nCurrent));
    if (!layer || layer->GetType() != kLayerTypePaint)
        return kResultBadArgument;
    if (IsEditLocked(layer))
        return RefuseLocked();
    layer->SetFreshFlag(0);
    CPaintCellMap* map = layer->GetCellMap();
    if (!image || !image->HasBuffer() || !map)
        return kResultOK;
    SendNotice(LayerNoticeRoute::UI, ResourceIds::kMsgBeginChange, 0, 0);

    const int32_t lw = layer->GetWidth();
    const int32_t lh = layer->GetHeight();
    int32_t result = kResultOK;
    if (image->Width() == lw && image->Height() == lh) {
        // The image's pixels become the cells' colours, top-left aligned.
        CPaintCellNav cells(map, nullptr);
        CImNav pixels(image);
        result = ImportImageIntoCells(&cells, &pixels);
    } else {
        map->Clear();
        result = LayImageByMode(map, image, mode, lw, lh);
    }
    if (result != kResultOK)
        return result;
    if (addThickness) {
        if (int32_t r = AddPaintThickness(map, kImageThickness))
            return r;
    }
    layer->SetVisible(1);
    result = layer->UpdateWholePreview(vCRPoint { static_cast<float>(lw), static_cast<float>(lh) });
    Normalise();
    return result;
}
