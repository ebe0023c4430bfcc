// The tracing image turned into paint: its colours laid over the current paint layer's cells where the
// tracing image lies, as one pixel undo step.

#include <canvas/CLayerManager.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CTracingManager.h>
#include <canvas/LayerMessages.h>
#include <canvas/SStrokeTarget.h>
#include <canvas/TracingPlacement.h>

#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>

#include <algorithm>

// Notation: a cell (x, y) of the layer is sampled at the image position (sx x + ox, sy y + oy) (16.16,
// TracingPlacement) with 8-bit bilinear fractions, transparent around the image (tiles wrap). A sample
// S of alpha a = 0 leaves the cell and makes no tile; otherwise, with k = 256 - a:
//   colour    = S laid over the cell's colour in 12-bit linear light  (CPixel::BlendOverGamma)
//   thickness = (thickness x k) >> 8,  metal = (metal x k) >> 8
//   sheen     = ((k x sheen) >> 8) with bit 0 (the wet flag) set
// Then every painted cell gains the traced thickness.
int32_t CLayerManager::TraceColoursIntoLayer(CImage* image, const CTracingImageDef& record)
{
    ClampCurrent();
    auto* layer = dynamic_cast<CLayer*>(GetLayerAt(m_nCurrent));
    if (!layer || layer->GetType() != kLayerTypePaint)
        return kResultBadArgument;
    if (IsEditLocked(layer)) {
        // The interface hears of the lock; the caller gets a failure whatever the interface answers, so
        // that a refused conversion is never taken for one that painted.
        const int32_t refused = RefuseLocked();
        return refused != kResultOK ? refused : kResultFailure;
    }
    layer->SetFreshFlag(0);
    CPaintCellMap* map = layer->GetCellMap();
    if (!image || !map || !image->HasBuffer() || layer->GetWidth() < 1 || layer->GetHeight() < 1)
        return kResultOK;
    CImNav pixels(image);
    if (!pixels.IsLocked())
        return kResultOutOfMemory;
    TracingPlacement placement;
    if (!PlaceTracingImage(record.m_nScaleMode, record.m_rScale, record.m_ptOffset, layer->GetWidth(),
            layer->GetHeight(), image->Width(), image->Height(), &placement))
        return kResultOK;

    // One pixel step over the whole canvas, kept before any cell changes.
    if (m_pCanvas) {
        m_pCanvas->UndoBeginStep(0);
        {
            CPaintCellNav cells(map, nullptr);
            SStrokeTarget whole;
            whole.layer = layer;
            whole.cells = &cells;
            const vCRect rect { 0, 0, m_pCanvas->GetWidth(), m_pCanvas->GetHeight() };
            m_pCanvas->UndoStoreRegion(&whole, &rect);
        }
        if (int32_t kept = m_pCanvas->UndoEndStep())
            return kept;
    }

    const GammaTables& gamma = GetGammaTables();
    {
        CPaintCellNav cells(map, nullptr);
        if (cells.Failed())
            return kResultOutOfMemory;
        for (int32_t y = 0; y < cells.Height(); ++y) {
            cells.Position(0, y);
            const int64_t iy = int64_t { y } * placement.sy + placement.oy;
            for (int32_t x = 0; x < cells.Width(); ++x) {
                const int64_t ix = int64_t { x } * placement.sx + placement.ox;
                const uint32_t sample = SampleTracingImage(pixels, placement, ix, iy);
                const uint32_t a = CPixel::A(sample);
                if (a == 0) {
                    (void)cells.NextCell(1); // no paint here: no tile is made
                    continue;
                }
                PaintCell* cell = cells.NextCell(0);
                if (!cell)
                    return kResultOutOfMemory;
                const uint32_t k = 256 - a;
                CPixel::BlendOverGamma(cell->colour, sample, &gamma);
                cell->thickness = static_cast<uint16_t>((cell->thickness * k) >> 8);
                cell->metal = static_cast<uint8_t>((cell->metal * k) >> 8);
                cell->sheen = static_cast<uint8_t>(((k * cell->Sheen()) >> 8) | PaintCell::kFlagBit);
            }
        }
    }
    if (int32_t r = AddPaintThickness(map, kImageThickness))
        return r;
    layer->SetVisible(1);
    const int32_t rebuilt = layer->UpdateWholePreview(
        vCRPoint { static_cast<float>(layer->GetWidth()), static_cast<float>(layer->GetHeight()) });
    Normalise();
    return rebuilt;
}
