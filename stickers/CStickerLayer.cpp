/*
 * Keeps a list of placed stickers and turns it into the layer's paint cells. An edit that sets a
 * placement renders that sticker's image first; edits then clear the affected rectangles and
 * composite the instances back in list order, so a later entry lies over an earlier one.
 * Compositing blends rows in bands, and changed rectangles are reported both to the canvas and to
 * the layer itself. Editing calls refuse a locked layer and can record an undo step; replay sends
 * a stored record through the same calls.
 */
#include <stickers/CStickerLayer.h>

#include <foundation/CPixel.h>
#include <foundation/CThreadPool.h>
#include <foundation/GammaTables.h>
#include <foundation/GeometryHelpers.h>

#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <canvas/CCanvas.h>
#include <canvas/CPX3Renderer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CanvasHosts.h>

#include <stickers/StickerBands.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Rectangles that do not meet come back inverted rather than zeroed: spans 0..10 and 20..30 give
// left 20, right 10. Callers therefore test the result with IsEmptyRect before using it.
vCRect Intersect(const vCRect& a, const vCRect& b)
{
    return vCRect { std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom) };
}

// One composite: the rendered image read from its top-left corner at r's place (image pixel
// (x - bounds.left, y - bounds.top) for cell (x, y)), written into the cells of r.
struct CompositeRows {
    CPaintCellMap* cells;
    const CImNav* image;
    // Already cut to the image's bounds, the clip and the layer, so the bands index pixels and
    // cells without further range checks.
    vCRect r;
    vCPoint origin; // the rendered image's top-left corner on the layer
    vCRect* bandChanged; // per band, indexed by the band's first row / band height
    int32_t bandHeight;
};

// Each pixel with alpha 0 only steps the cell cursor (no tile is made); any other pixel's cell colour
// becomes CPixel::BlendOverGamma(cell colour, pixel). Thickness, sheen and metal stay.
void CompositeBand(const void* context, int32_t first, int32_t end)
{
    const auto& job = *static_cast<const CompositeRows*>(context);
    const GammaTables& gamma = GetGammaTables();
    CPaintCellNav nav(job.cells, &job.r);
    vCRect changed {};
    for (int32_t row = first; row < end; ++row) {
        const int32_t y = job.r.top + row;
        // Moves from layer to image coordinates. With the image's corner at (-10, -4) and r
        // starting at (0, 0), row 0 reads image row 4 from pixel 10 on.
        const uint32_t* in = job.image->PixelRow(y - job.origin.y) + (job.r.left - job.origin.x);
        nav.Position(0, row);
        // The inverted start values mark a row where nothing was blended: x0 stays above x1 and
        // the row adds nothing to the changed area.
        int32_t x0 = INT32_MAX, x1 = INT32_MIN;
        for (int32_t i = 0; i < job.r.right - job.r.left; ++i) {
            const uint32_t pixel = in[i];
            PaintCell* cell = nav.NextCell(pixel >> 24 == 0 ? 1 : 0);
            if (pixel >> 24 == 0 || !cell)
                continue;
            CPixel::BlendOverGamma(cell->colour, pixel, &gamma);
            x0 = std::min(x0, job.r.left + i);
            x1 = std::max(x1, job.r.left + i);
        }
        if (x0 <= x1)
            UniteRect(&changed, vCRect { x0, y, x1 + 1, y + 1 });
    }
    // Each band writes only its own slot, so no lock is needed. With a band height of 16, the band
    // starting at row 32 writes slot 2.
    job.bandChanged[first / job.bandHeight] = changed;
}

} // namespace

// The canvas may be null; the methods that use it test for that. The destructor deletes neither
// pointer.
CStickerLayer::CStickerLayer(CCanvas* canvas, CStickerSheetSource* sheets)
    : m_pCanvas(canvas)
    , m_pSheets(sheets)
{
    SetType(kLayerTypeSticker);
}

CStickerLayer::~CStickerLayer()
{
    // The overlay may still hold this layer as the target of an instance's transform.
    if (m_pOverlayHost)
        m_pOverlayHost->DropTarget(this);
    DeleteInstances(&m_aInstances);
    DeleteInstances(&m_aPending);
}

// Deletes the instances as well as the list entries, because the list holds plain owning pointers.
// The list stays usable, which CopyFrom relies on when it refills m_aInstances.
void CStickerLayer::DeleteInstances(vCArray<SStickerInstance*>* list)
{
    for (SStickerInstance* instance : *list)
        delete instance;
    (void)list->SetSize(0); // emptying frees the list and cannot fail
}

// Rendering may reach kRenderMargin beyond the layer on every side, so an image can extend past
// the edge; CompositeInstance later cuts it to the layer.
StickerRenderTarget CStickerLayer::RenderTarget()
{
    StickerRenderTarget target;
    target.limit = vCRect { -kRenderMargin, -kRenderMargin, GetWidth() + kRenderMargin, GetHeight() + kRenderMargin };
    target.compositor = m_pCanvas ? m_pCanvas->GetCompositor() : nullptr;
    return target;
}

// Gives null for an index outside the list, so callers can pass indexes from undo records and test
// only the result.
SStickerInstance* CStickerLayer::InstanceAt(int32_t index) const
{
    return index >= 0 && index < m_aInstances.GetCount() ? m_aInstances[index] : nullptr;
}

// Cuts r to the layer first, since instance bounds may hang over its edge. An area wholly outside
// reports nothing.
void CStickerLayer::MarkChanged(const vCRect& r)
{
    const vCRect cut = Intersect(r, LayerRect());
    if (IsEmptyRect(cut))
        return;
    if (m_pCanvas)
        m_pCanvas->AddDirtyRect(cut);
    // The layer's own record of the change, kept even when there is no canvas.
    AddDirtyRect(cut);
}

// Empties every cell in r, whichever sticker painted it, so the caller has to composite the
// overlapping instances again.
void CStickerLayer::ClearCells(const vCRect& r)
{
    const vCRect cut = Intersect(r, LayerRect());
    if (IsEmptyRect(cut))
        return;
    CPaintCellNav nav(GetCellMap(), &cut);
    const PaintCell empty {};
    nav.FillRect(&empty);
    MarkChanged(cut);
}

// Blends one instance over whatever the cells already hold. It does not clear first: running it
// twice over the same cells would blend half-transparent pixels twice. out receives the area that
// really took colour, and stays empty when there is no image, no overlap or no room to expand the
// image.
void CStickerLayer::CompositeInstance(int32_t index, const vCRect& clip, vCRect* out)
{
    vCRect changed {};
    SStickerInstance* instance = InstanceAt(index);
    CImage* image = instance ? instance->pRendered : nullptr;
    if (out)
        *out = changed;
    if (!image)
        return;
    const vCRect r = Intersect(Intersect(instance->rBounds, clip), LayerRect());
    if (IsEmptyRect(r))
        return;
    // The bands read the image directly: a compressed one is expanded for the composite and packed
    // again afterwards (both on this thread, before and after the bands).
    const bool wasCompressed = image->IsCompressed();
    if (wasCompressed && image->Decompress() != kResultOK)
        return;
    {
        // The inner scope ends the navigator's hold on the pixels before the image is packed again
        // below.
        CImNav nav(image);
        if (nav.IsLocked()) {
            const int32_t rows = r.bottom - r.top;
            const int32_t workers = g_fThreading.load() ? g_nWorkerCount.load() : 1;
            const StickerBandPlan plan = PlanStickerRowBands(rows, workers);
            // One slot per band, found by first row / band height without a bounds check, so the
            // plan must never give more than eight bands, and its height must be the one the rows
            // are really split by.
            vCRect bands[8] {};
            // The lower limit of 1 keeps CompositeBand's division by the band height valid.
            CompositeRows job { GetCellMap(), &nav, r, vCPoint { instance->rBounds.left, instance->rBounds.top }, bands,
                std::max(plan.height, 1) };
            RunStickerRowBands(rows, &CompositeBand, &job);
            for (const vCRect& band : bands)
                UniteRect(&changed, band);
        }
    }
    if (wasCompressed) {
        // A failed packing keeps the image expanded, which only costs memory.
        (void)image->Compress();
    }
    MarkChanged(changed);
    if (out)
        *out = changed;
}

// Clears the whole bounds of the instance, including cells shared with other stickers, and
// composites nothing back. With remove zero the instance stays in the list with its image;
// otherwise it is deleted and later indexes move down by one.
int32_t CStickerLayer::UnrenderInstance(int32_t index, int32_t remove)
{
    SStickerInstance* instance = InstanceAt(index);
    if (!instance || !instance->pRendered)
        return kResultOutOfMemory;
    ClearCells(instance->rBounds);
    if (remove) {
        delete instance;
        m_aInstances.RemoveAt(index);
    }
    return kResultOK;
}

int32_t CStickerLayer::RenderRegion(const vCRect* rects, int32_t count)
{
    // Rectangle by rectangle: where two overlap, the second clears the overlap again before every
    // instance is composited into it, so no cell is composited twice over itself.
    for (int32_t k = 0; k < count; ++k) {
        ClearCells(rects[k]);
        for (int32_t i = 0; i < m_aInstances.GetCount(); ++i)
            CompositeInstance(i, rects[k], nullptr);
    }
    return kResultOK;
}

// Composites over the existing cells without clearing them, so they must be empty beforehand;
// RenderAndCompositeAll sees to that.
int32_t CStickerLayer::RenderAllInstances()
{
    const vCRect all = LayerRect();
    for (int32_t i = 0; i < m_aInstances.GetCount(); ++i)
        CompositeInstance(i, all, nullptr);
    // The whole layer is marked, not just the stickers' areas, so that cells emptied before this
    // call are also reported.
    MarkChanged(all);
    // The preview is made when something first reads it (an opened painting's sticker layers are
    // rendered here and most are never shown).
    LeavePreviewPending();
    return kResultOK;
}

// One failed rendering does not stop the others: results 0, 5, 2 still composite everything that
// has an image, and 5 is returned as the first failure.
int32_t CStickerLayer::RenderAndCompositeAll()
{
    int32_t first = kResultOK;
    const StickerRenderTarget target = RenderTarget();
    for (SStickerInstance* instance : m_aInstances) {
        const int32_t result = RenderStickerInstance(instance, 1, target);
        if (first == kResultOK)
            first = result;
    }
    // Must come before compositing, or the stickers would blend over their former pixels.
    GetCellMap()->Clear();
    const int32_t refreshed = RenderAllInstances();
    return first != kResultOK ? first : refreshed;
}

// --- Editing. ---

int32_t CStickerLayer::InsertInstance(
    const SStickerPlacement& placement, int32_t index, vCRect* changed, int32_t record)
{
    // The lock is tested before anything is allocated or recorded.
    if (LockedForEditing())
        return RefuseLocked();
    auto* instance = new (std::nothrow) SStickerInstance();
    if (!instance)
        return kResultOutOfMemory;
    instance->placement = placement;
    // Rendered before it joins the list, so a failure leaves the list, the cells and the undo
    // steps untouched.
    if (int32_t result = RenderStickerInstance(instance, 1, RenderTarget())) {
        delete instance;
        return result;
    }
    // Out-of-range indexes are moved to the nearest end: with three instances, 9 becomes 3
    // (append) and -1 becomes 0. The undo step records the clamped index.
    index = std::clamp(index, 0, m_aInstances.GetCount());
    if (int32_t result = m_aInstances.InsertAt(index, instance)) {
        delete instance;
        return result;
    }
    if (record)
        RecordStep(kAdded, index, placement);
    return RedrawArea(instance->rBounds, changed);
}

int32_t CStickerLayer::AddInstance(const SStickerPlacement& placement, vCRect* changed, int32_t record)
{
    return InsertInstance(placement, m_aInstances.GetCount(), changed, record);
}

// Shared gate of the edits on an existing instance. Null means stop and return refusal, which
// holds either the lock's result or a bad argument for an unknown index.
SStickerInstance* CStickerLayer::InstanceToEdit(int32_t index, int32_t& refusal)
{
    if (LockedForEditing()) {
        refusal = RefuseLocked();
        return nullptr;
    }
    SStickerInstance* instance = InstanceAt(index);
    refusal = instance ? kResultOK : kResultBadArgument;
    return instance;
}

int32_t CStickerLayer::RedrawArea(vCRect area, vCRect* changed)
{
    if (int32_t result = RenderRegion(&area, 1))
        return result;
    // Written only on success; after a failure the caller's rectangle keeps its old value.
    if (changed)
        *changed = area;
    return kResultOK;
}

int32_t CStickerLayer::RemoveInstance(int32_t index, vCRect* changed, int32_t record)
{
    int32_t refusal = kResultOK;
    SStickerInstance* instance = InstanceToEdit(index, refusal);
    if (!instance)
        return refusal;
    // Recorded while the instance still exists, since the step needs its placement to bring the
    // sticker back.
    if (record)
        RecordStep(kRemoved, index, instance->placement);
    // The overlay's link names an index that is about to mean another sticker (or none).
    if (m_pOverlayHost) {
        m_pOverlayHost->DropTarget(this);
        m_pOverlayHost = nullptr;
    }
    // Copied out because the bounds are needed for the redraw after the instance is gone.
    const vCRect area = instance->rBounds;
    delete instance;
    m_aInstances.RemoveAt(index);
    return RedrawArea(area, changed);
}

int32_t CStickerLayer::SetInstance(const SStickerPlacement& placement, int32_t index, vCRect* changed, int32_t record)
{
    int32_t refusal = kResultOK;
    SStickerInstance* instance = InstanceToEdit(index, refusal);
    if (!instance)
        return refusal;
    // The step stores the placement being replaced, not the new one; replay swaps it back in.
    if (record)
        RecordStep(kChanged, index, instance->placement);
    const vCRect before = instance->rBounds;
    const SStickerPlacement old = instance->placement;
    instance->placement = placement;
    if (int32_t result = RenderStickerInstance(instance, 1, RenderTarget())) {
        instance->placement = old;
        return result;
    }
    // The old area is redrawn to take the sticker away from it, the new one to show it there.
    const vCRect areas[2] = { before, instance->rBounds };
    if (int32_t result = RenderRegion(areas, 2))
        return result;
    // Reports one rectangle around both areas: moving from x 0..10 to 50..60 gives 0..60, though
    // the cells between were not redrawn.
    if (changed) {
        *changed = before;
        UniteRect(changed, instance->rBounds);
    }
    return kResultOK;
}

int32_t CStickerLayer::MoveInstance(int32_t from, int32_t to, vCRect* changed)
{
    int32_t refusal = kResultOK;
    SStickerInstance* instance = InstanceToEdit(from, refusal);
    if (!instance)
        return refusal;
    // The target index counts positions after the removal. In A B C D, moving 1 to 3 leaves A C D
    // and inserts at 3, giving A C D B; moving 3 to 1 restores the order.
    to = std::clamp(to, 0, m_aInstances.GetCount() - 1);
    m_aInstances.RemoveAt(from);
    // Removing one entry leaves room for it: putting it back cannot need memory.
    (void)m_aInstances.InsertAt(to, instance);
    return RedrawArea(instance->rBounds, changed);
}

int32_t CStickerLayer::Clear()
{
    if (LockedForEditing())
        return RefuseLocked();
    DeleteInstances(&m_aInstances);
    MarkChanged(LayerRect());
    return CLayer::Clear();
}

int32_t CStickerLayer::CopyFrom(CLayerBase* other)
{
    auto* source = dynamic_cast<CStickerLayer*>(other);
    if (!source || source == this || other->GetType() != kLayerTypeSticker)
        return kResultBadArgument;
    if (LockedForEditing())
        return RefuseLocked();
    // The copies are built aside, so running out of memory or a failed resize leaves this layer's
    // own instances in place. Only placements and grid positions are copied; the images are
    // rendered anew at the end.
    vCArray<SStickerInstance*> copies { -1 };
    for (const SStickerInstance* instance : source->m_aInstances) {
        auto* copy = new (std::nothrow) SStickerInstance();
        if (!copy || copies.Add(copy) != kResultOK) {
            delete copy;
            DeleteInstances(&copies);
            return kResultOutOfMemory;
        }
        copy->placement = instance->placement;
        copy->nGridRow = instance->nGridRow;
        copy->nGridColumn = instance->nGridColumn;
    }
    if (int32_t result = SetSize(source->GetWidth(), source->GetHeight())) {
        DeleteInstances(&copies);
        return result;
    }
    SetOpacity(source->GetOpacity());
    SetVisible(source->IsVisible());
    SetBlendMode(source->GetBlendMode());
    DeleteInstances(&m_aInstances);
    m_aInstances = std::move(copies);
    return RenderAndCompositeAll();
}

// --- Undo replay. ---

int32_t CStickerLayer::CopyStickerPlacement(int32_t index, uint8_t* placement) const
{
    const SStickerInstance* instance = InstanceAt(index);
    if (!instance || !placement)
        return kResultBadArgument;
    // The caller's buffer must hold at least sizeof(SStickerPlacement) bytes.
    std::memcpy(placement, &instance->placement, sizeof(SStickerPlacement));
    return kResultOK;
}

int32_t CStickerLayer::ApplyStickerRecord(int32_t type, bool undo, uint8_t* record, vCRect* changed)
{
    SStickerPairUndoRecord stored {};
    // Only a reorder record has the longer pair layout; reading that size for another type would
    // run past its end. Working on a copy also avoids any alignment demand on the raw bytes.
    std::memcpy(&stored, record, type == kReordered ? sizeof(SStickerPairUndoRecord) : sizeof(SStickerUndoRecord));
    vCRect area {};
    int32_t result = kResultOK;
    // Swaps the placement at index with the record's, leaving the replaced one in the record.
    auto swapAt = [&](int32_t index) -> int32_t {
        SStickerInstance* instance = InstanceAt(index);
        if (!instance)
            return kResultBadArgument;
        const SStickerPlacement previous = instance->placement;
        const vCRect before = instance->rBounds;
        if (int32_t swapped = SetInstance(stored.placement, index, &area))
            return swapped;
        UniteRect(&area, before);
        // With the replaced placement kept, the same record serves the opposite direction next
        // time.
        stored.placement = previous;
        return kResultOK;
    };
    // Redoing an addition and undoing a removal both insert; the other two combinations remove.
    const bool insert = (type == kAdded) != undo;
    switch (type) {
    case kAdded:
    case kRemoved:
        if (insert) {
            // Checked here because InsertInstance would clamp a bad index and put the sticker at
            // the wrong place. An index equal to the count is valid and appends.
            if (stored.nInstance < 0 || stored.nInstance > InstanceCount())
                return kResultBadArgument;
            result = InsertInstance(stored.placement, stored.nInstance, &area);
        } else {
            result = RemoveInstance(stored.nInstance, &area);
        }
        break;
    case kChanged:
        result = swapAt(stored.nInstance);
        break;
    case kReordered: {
        // Undo walks the move backwards, from the new index to the old one. The placement is
        // swapped at the starting index, before the instance moves.
        const int32_t from = undo ? stored.nNewIndex : stored.nInstance;
        const int32_t to = undo ? stored.nInstance : stored.nNewIndex;
        if (!InstanceAt(to) && !InstanceAt(from))
            return kResultBadArgument;
        result = swapAt(from);
        if (result == kResultOK) {
            vCRect moved {};
            result = MoveInstance(from, to, &moved);
            UniteRect(&area, moved);
        }
        break;
    }
    default:
        return kResultBadArgument;
    }
    if (result != kResultOK)
        return result;
    // Reached only on success, so a refused or failed replay leaves the record as it was.
    std::memcpy(record, &stored, type == kReordered ? sizeof(SStickerPairUndoRecord) : sizeof(SStickerUndoRecord));
    // Added to the caller's rectangle rather than replacing it, so several records can gather one
    // changed area; it must hold a valid rectangle on entry.
    if (changed)
        UniteRect(changed, area);
    return kResultOK;
}
