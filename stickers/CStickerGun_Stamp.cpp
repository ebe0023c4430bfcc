// Stamping a sprayed sticker into a paint layer: the sticker is rendered once and its pixels are
// blended into the layer's cells in row bands on the pool.
//
// With a mask (a before-stroke map and the stroke's 16-bit mask image), every tile the stamp meets
// gets its before-stroke copy on the calling thread before any band blends: the copy is then always
// the layer as it was before this stamp, never a tile that does not exist or one half blended.

#include <stickers/CStickerGun.h>

#include <foundation/CJobCounter.h>
#include <foundation/CPixel.h>
#include <foundation/CThreadPool.h>
#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>

#include <imaging/CImNav.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage.h>
#include <imaging/CRLE.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>

#include <stickers/CStickerLayer.h>
#include <stickers/CStickerSheet.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <new>

namespace {

bool IsEmptyArea(const vCRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

void Unite(vCRect* into, const vCRect& r)
{
    if (IsEmptyArea(r))
        return;
    if (IsEmptyArea(*into)) {
        *into = r;
        return;
    }
    into->left = std::min(into->left, r.left);
    into->top = std::min(into->top, r.top);
    into->right = std::max(into->right, r.right);
    into->bottom = std::max(into->bottom, r.bottom);
}

// The mask's 16-bit value of the stroke for the stamp, or null: the target names a before-stroke map
// and its mask holder is the stroke's 16-bit mask image.
CImageBase* StrokeMask(const SStrokeTarget* target)
{
    if (!target || !target->secondCells || !target->secondCells->Map() || !target->maskHolder)
        return nullptr;
    return static_cast<CImageBase*>(target->maskHolder);
}

// Every tile of before that rect meets and that it lacks: a copy of layer's tile (an empty tile where
// the layer has none). 0, or 5 when a tile cannot be made.
int32_t CopyTilesBeforeStamp(CPaintCellMap* layer, CPaintCellMap* before, const vCRect& rect)
{
    const int32_t shift = CPaintCellMap::kTileShift;
    const int32_t across = before->TilesAcross();
    if (across <= 0 || layer->TilesAcross() != across)
        return kResultOK;
    for (int32_t ty = rect.top >> shift; ty <= (rect.bottom - 1) >> shift; ++ty) {
        for (int32_t tx = rect.left >> shift; tx <= (rect.right - 1) >> shift; ++tx) {
            const int32_t n = ty * across + tx;
            if (n < 0 || n >= before->TileCount() || before->LoadTile(n))
                continue;
            if (CPaintCellMap::CPaintCellTile* source = layer->LoadTile(n)) {
                if (int32_t result = before->CopyTile(n, source))
                    return result;
            } else if (!before->GetTile(n, 0)) {
                return kResultOutOfMemory;
            }
        }
    }
    return kResultOK;
}

} // namespace

CStickerGun::SStampPlan CStickerGun::PlanStampBands(int32_t rows, int32_t workers)
{
    if (workers < 2 || rows < 16)
        return { 1, std::max(rows, 0), 1 };
    const int32_t jobs = std::min(2 * workers + 1, kMostStampJobs);
    const int32_t height = std::max(rows / (jobs - 1) + 1, 4);
    int32_t bands = 0;
    while (bands < jobs && bands * height < rows)
        ++bands;
    return { jobs, height, bands };
}

void CStickerGun::RunStampJob(void*, uintptr_t arg)
{
    auto* job = reinterpret_cast<SStampJob*>(arg);
    job->result = job->tool->StampBand(*job);
}

int32_t CStickerGun::StampSticker(SStrokeTarget* target, const SStickerPlacement& placement, vCRect* changed)
{
    *changed = { 0, 0, 0, 0 };
    CPaintCellMap* map = (target && target->cells) ? target->cells->Map() : nullptr;
    if (!map)
        return kResultBadArgument;

    // A sticker wholly off the layer is not even rendered.
    CStickerSheet* sheet = nullptr;
    bool stale = false;
    const CSticker* sticker = ResolvePlacementSticker(placement, &sheet, &stale);
    StickerGeometry geometry;
    if (!sticker || !sheet || !ComputeStickerGeometry(placement, *sheet, *sticker, &geometry)
        || geometry.bounds.right <= 0 || geometry.bounds.bottom <= 0 || geometry.bounds.left >= map->Width()
        || geometry.bounds.top >= map->Height())
        return kResultOK;

    // 1. The sticker rendered once (compressed: the bands read its runs in place).
    SStickerInstance instance;
    StickerRenderTarget where;
    where.limit = vCRect { -CStickerLayer::kRenderMargin, -CStickerLayer::kRenderMargin,
        map->Width() + CStickerLayer::kRenderMargin, map->Height() + CStickerLayer::kRenderMargin };
    where.compositor = m_pCanvas ? m_pCanvas->GetCompositor() : nullptr;
    where.scratch = &m_renderScratch;
    if (int32_t result = SetStickerPlacement(&instance, placement, 1, 1, where))
        return result;
    if (!instance.pRendered)
        return 2;
    return StampRendered(target, instance, changed);
}

int32_t CStickerGun::StampRendered(SStrokeTarget* target, const SStickerInstance& instance, vCRect* changed)
{
    *changed = { 0, 0, 0, 0 };
    CPaintCellMap* map = (target && target->cells) ? target->cells->Map() : nullptr;
    if (!map || !instance.pRendered)
        return kResultBadArgument;

    // 2. The stamp rectangle: the instance's bounds on the layer.
    const vCRect rect { std::max(instance.rBounds.left, 0), std::max(instance.rBounds.top, 0),
        std::min(instance.rBounds.right, map->Width()), std::min(instance.rBounds.bottom, map->Height()) };
    if (IsEmptyArea(rect))
        return kResultOK;

    // 3. Undo, and the before-stroke tiles of a masked stroke.
    if (m_pCanvas)
        m_pCanvas->UndoStoreRegion(target, &rect);
    if (StrokeMask(target)) {
        if (int32_t result = CopyTilesBeforeStamp(map, target->secondCells->Map(), rect))
            return result;
    }

    // The pixels of a rendered image that is not compressed, and the mask over the stamp.
    const vCRect inImage { rect.left - instance.rBounds.left, rect.top - instance.rBounds.top,
        rect.right - instance.rBounds.left, rect.bottom - instance.rBounds.top };
    std::unique_ptr<CImNav> pixels;
    if (!instance.pRendered->IsCompressed() || !instance.pRendered->Mask()) {
        pixels.reset(new (std::nothrow) CImNav(instance.pRendered, &inImage));
        if (!pixels || !pixels->IsLocked())
            return kResultOutOfMemory;
    }
    std::unique_ptr<CImNav16> mask;
    if (CImageBase* maskImage = StrokeMask(target)) {
        mask.reset(new (std::nothrow) CImNav16(maskImage, &rect));
        if (!mask)
            return kResultOutOfMemory;
        // A mask that does not cover the stamp masks nothing.
        if (!mask->IsLocked() || mask->Width() != rect.right - rect.left || mask->Height() != rect.bottom - rect.top)
            mask.reset();
    }

    // 4, 5. The bands.
    vCRect dirty { 0, 0, 0, 0 };
    const int32_t rows = rect.bottom - rect.top;
    const int32_t workers = g_fThreading.load() ? g_nWorkerCount.load() : 1;
    const SStampPlan plan = PlanStampBands(rows, workers);
    int32_t result = kResultOK;
    if (plan.bands <= 1) {
        m_aStampJobs[0] = SStampJob { this, &instance, pixels.get(), mask.get(), target, rect, &dirty, 0, rows, 0 };
        result = StampBand(m_aStampJobs[0]);
    } else {
        CJobCounter counter;
        for (int32_t j = 0; j < plan.bands; ++j) {
            m_aStampJobs[j] = SStampJob { this, &instance, pixels.get(), mask.get(), target, rect, &dirty,
                j * plan.height, std::min((j + 1) * plan.height, rows), 0 };
            if (counter.RunHandler(&RunStampJob, nullptr, reinterpret_cast<uintptr_t>(&m_aStampJobs[j])) != 0)
                RunStampJob(nullptr, reinterpret_cast<uintptr_t>(&m_aStampJobs[j]));
        }
        counter.WaitAll();
        for (int32_t j = 0; j < plan.bands && result == kResultOK; ++j)
            result = m_aStampJobs[j].result;
    }
    // 6. The cells that changed.
    *changed = dirty;
    return result;
}

int32_t CStickerGun::StampBand(SStampJob& job)
{
    const vCRect& rect = job.rect;
    CImage* image = job.instance->pRendered;
    const vCRect& bounds = job.instance->rBounds;
    const int32_t width = rect.right - rect.left;
    if (job.endRow <= job.firstRow || width <= 0)
        return kResultOK;

    // 1, 2. The source (the runs read in place through this band's own cursor, or the pixels) and the
    //       mask.
    const CRLE* runs = job.pixels ? nullptr : image->Mask();
    CRLECursor cursor;
    const vCRect inImage { rect.left - bounds.left, rect.top - bounds.top, rect.right - bounds.left,
        rect.bottom - bounds.top };
    if (!runs && !job.pixels)
        return kResultOutOfMemory;
    const CImNav16* mask = job.mask;

    // 3, 4. The cells and the blend mode.
    CPaintCellNav cells(job.target->cells->Map(), &rect);
    const int32_t locked = job.target->layer ? job.target->layer->IsLocked() : job.target->keepAlpha;
    const GammaTables& gamma = GetGammaTables();
    vCRect band { 0, 0, 0, 0 };

    // 5. Row by row.
    for (int32_t row = job.firstRow; row < job.endRow; ++row) {
        const uint32_t* in = nullptr;
        if (runs)
            runs->SeekTo(cursor, inImage.left, inImage.top + row);
        else
            in = job.pixels->PixelRow(row);
        const uint16_t* maskRow = mask ? mask->PixelRow(row) : nullptr;
        cells.Position(0, row);
        int32_t first = INT32_MAX, last = INT32_MIN;
        for (int32_t i = 0; i < width; ++i) {
            const uint32_t p = runs ? runs->ReadPixel(cursor) : in[i];
            bool skip = (p >> 24) == 0;
            if (!skip && maskRow) {
                const uint32_t hi = maskRow[i] >> 8, lo = maskRow[i] & 0xFFu;
                skip = (255 - hi) * (255 - lo) < 255;
            }
            // Skipped pixels only move the cursor: no cell is touched and no tile made.
            PaintCell* cell = cells.NextCell(skip ? 1 : 0);
            if (skip || !cell)
                continue;
            if (!locked) {
                CPixel::BlendOverGamma(cell->colour, p, &gamma);
            } else {
                // The transparency lock: only painted cells take colour, and they keep their alpha.
                if ((cell->colour >> 24) == 0)
                    continue;
                const uint32_t alpha = cell->colour & 0xFF000000u;
                CPixel::BlendOverGamma(cell->colour, p, &gamma);
                cell->colour = (cell->colour & 0x00FFFFFFu) | alpha;
            }
            first = std::min(first, i);
            last = std::max(last, i);
        }
        if (first <= last) {
            const int32_t y = rect.top + row;
            if (m_pCanvas && m_pCanvas->GetRowSpanStarts()) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_pCanvas->AddDirtyRect(vCRect { rect.left + first, y, rect.left + last + 1, y + 1 });
            }
            Unite(&band, vCRect { rect.left + first, y, rect.left + last + 1, y + 1 });
        }
    }

    // 7. The band's changed cells join the stamp's.
    if (!IsEmptyArea(band)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        Unite(job.dirty, band);
    }
    return kResultOK;
}
