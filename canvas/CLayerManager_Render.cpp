// A layer's four planes for an export: colour over the paper, height, sheen and metal.

#include <canvas/CLayerManager.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/PaperGrainSampler.h>
#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

namespace {

// The paper values behind the planes: the colour, sheen and metal of the background, the grain (null
// for the plain path) with its sampler's frame, and the grain strength s = round(A x 512).
struct PlanePaper {
    uint32_t colour { 0 };
    uint32_t sheen { 0 };
    uint32_t metal { 0 };
    CImage8* grain { nullptr };
    int64_t step { 65536 };
    int64_t originX { 0 };
    int64_t originY { 0 };
    int64_t strength { 0 };
};

// The value moved toward the cell's by its alpha as weight k = (alpha 0x810101) >> 23 (0..256), the
// magnitude rounded: (|cell - background| k + 127) >> 8, at most 255.
uint32_t TowardCell(uint32_t background, uint32_t cell, uint32_t alpha)
{
    const uint32_t k = static_cast<uint32_t>((static_cast<uint64_t>(alpha) * 0x810101u) >> 23);
    const uint32_t diff = cell > background ? cell - background : background - cell;
    const uint32_t step = (diff * k + 127) >> 8;
    return std::min<uint32_t>(cell > background ? background + step : background - step, 255u);
}

// Every cell of the layer, row by row: visit(x, y, cell or null where no tile exists).
template<typename Visit> int32_t ForEachLayerCell(CPaintCellMap* map, Visit&& visit)
{
    CPaintCellNav nav(map, nullptr);
    if (int32_t failed = nav.Failed())
        return failed;
    for (int32_t y = 0; y < nav.Height(); ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < nav.Width(); ++x)
            visit(x, y, nav.NextCell(1));
    }
    return kResultOK;
}

} // namespace

int32_t CLayerManager::RenderLayerToImage(LayerChannelRender* record)
{
    if (!record || !record->pImages || record->nIndex < 0 || record->nIndex >= GetCount())
        return kResultBadArgument;
    auto* layer = dynamic_cast<CLayer*>(m_aLayers[static_cast<uint32_t>(record->nIndex)]);
    if (!layer || !layer->IsContentLayer())
        return kResultBadArgument;
    LayerChannelImages& images = *record->pImages;
    if (!images.colour || !images.height || !images.sheen || !images.metal)
        return kResultBadArgument;
    const int32_t w = layer->GetWidth(), h = layer->GetHeight();
    for (CImageBase* image : { static_cast<CImageBase*>(images.colour), static_cast<CImageBase*>(images.height),
             static_cast<CImageBase*>(images.sheen), static_cast<CImageBase*>(images.metal) }) {
        if (int32_t result = image->SetSize(w, h))
            return result;
        if (!image->HasBuffer())
            return kResultOutOfMemory;
    }
    const bool lit = record->bLit != 0;
    PlanePaper paper;
    if (lit) {
        paper.colour = m_nPaperColour;
        paper.sheen = static_cast<uint32_t>(std::clamp(RoundHalfAway(m_fPaperShine * 255.0f), 0, 255));
        paper.metal = static_cast<uint32_t>(std::clamp(RoundHalfAway(m_fPaperReflect * 255.0f), 0, 255));
        // The layer's own grain, else the painting's paper grain the compositor lights.
        CImage8* grain = layer->GetPaperGrain();
        if (!grain || !grain->HasBuffer())
            grain = GetPaperGrain();
        paper.grain = grain && grain->HasBuffer() && grain->Width() > 0 && grain->Height() > 0 ? grain : nullptr;
    } else {
        paper.colour = m_nPaperColour & 0x00FFFFFFu;
    }
    std::optional<CImNav8> grainNav;
    std::optional<PaperGrainSampler> sampler;
    uint32_t g0 = 255;
    if (paper.grain) {
        grainNav.emplace(paper.grain);
        const int32_t cw = m_pCanvas ? m_pCanvas->GetWidth() : w;
        const int32_t ch = m_pCanvas ? m_pCanvas->GetHeight() : h;
        const vCRPoint offset = GetGrainOffset();
        // 16.16 grain pixels per canvas pixel: 65536 / f(B) + 0.5, truncated.
        paper.step
            = static_cast<int64_t>(65536.0 / static_cast<double>(CLayer::GrainScale(layer->GetPaperScale())) + 0.5);
        paper.originX = RoundHalfAway((grainNav->Width() - cw) * 0.5 - static_cast<double>(offset.x));
        paper.originY = RoundHalfAway((grainNav->Height() - ch) * 0.5 - static_cast<double>(offset.y));
        const int64_t s = RoundHalfAway(static_cast<double>(layer->GetPaperDepth()) * 512.0);
        // A negative strength inverts the grain: counted from the other side at the strength's size.
        sampler.emplace(*grainNav, paper.step, paper.originX, paper.originY, s < 0);
        paper.strength = s < 0 ? -s : s;
        uint32_t highest = 0;
        sampler->Range(&g0, &highest);
    }
    // Height: plain, h = alpha x thickness where a cell exists; with grain, h = thickness x 255 +
    // ((255 s (gs - g0)) >> 8) at every cell (a missing cell has thickness 0). 64-bit throughout: the
    // stretch (h - lowest) x 255 exceeds 32 bits.
    auto heightOf = [&](int32_t x, int32_t y, const PaintCell* cell) -> std::optional<int64_t> {
        if (!sampler)
            return cell ? std::optional<int64_t>(int64_t { cell->Alpha() } * cell->thickness) : std::nullopt;
        const int64_t thickness = cell ? cell->thickness : 0;
        const int64_t gs = sampler->At(x, y);
        return thickness * 255 + ((255 * paper.strength * (gs - g0)) >> 8);
    };
    CPaintCellMap* cells = layer->GetCellMap();
    int64_t lowest = std::numeric_limits<int64_t>::max(), highest = std::numeric_limits<int64_t>::min();
    if (int32_t result = ForEachLayerCell(cells, [&](int32_t x, int32_t y, const PaintCell* cell) {
            if (const std::optional<int64_t> v = heightOf(x, y, cell)) {
                lowest = std::min(lowest, *v);
                highest = std::max(highest, *v);
            }
        }))
        return result;
    CImNav colourNav(images.colour);
    CImNav8 heightNav(images.height), sheenNav(images.sheen), metalNav(images.metal);
    return ForEachLayerCell(cells, [&](int32_t x, int32_t y, const PaintCell* cell) {
        uint32_t colour = paper.colour;
        uint8_t height = 0, sheen = static_cast<uint8_t>(sampler ? paper.sheen : 0),
                metal = static_cast<uint8_t>(sampler ? paper.metal : 0);
        if (cell)
            CPixel::BlendOver(colour, cell->Alpha(), cell->colour);
        if (const std::optional<int64_t> v = heightOf(x, y, cell); v && highest > lowest)
            height = static_cast<uint8_t>(std::min<int64_t>((*v - lowest) * 255 / (highest - lowest), 255));
        if (cell && sampler) {
            sheen = static_cast<uint8_t>(TowardCell(paper.sheen, cell->sheen & 0xFEu, cell->Alpha()));
            metal = static_cast<uint8_t>(TowardCell(paper.metal, cell->metal, cell->Alpha()));
        } else if (cell) {
            sheen = static_cast<uint8_t>(cell->sheen & 0xFEu);
            metal = cell->metal;
        }
        colourNav.PixelRow(y)[x] = colour;
        heightNav.PixelRow(y)[x] = height;
        sheenNav.PixelRow(y)[x] = sheen;
        metalNav.PixelRow(y)[x] = metal;
    });
}
