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

// The paper values behind the planes: the colour, sheen and metal of the background and the grain (null
// for the plain path).
struct PlanePaper {
    uint32_t colour { 0 };
    uint32_t sheen { 0 };
    uint32_t metal { 0 };
    CImage8* grain { nullptr };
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

// The heights behind the height plane: plain, h = alpha x thickness where a cell exists; with grain,
// h = thickness x 255 + ((255 s (gs - g0)) >> 8) at every cell (a missing cell has thickness 0), s the
// grain strength round(depth x 512), g0 the grain's lowest sample. 64-bit throughout: the stretch
// (h - lowest) x 255 exceeds 32 bits. The sampler reads the navigator it holds: neither moves.
class PlaneHeights {
public:
    PlaneHeights() = default;
    PlaneHeights(const PlaneHeights&) = delete;
    PlaneHeights& operator=(const PlaneHeights&) = delete;

    // Heights over the grain image under a canvas of cw x ch, for the layer's paper scale and depth.
    void UseGrain(CLayerManager& manager, CLayer& layer, CImage8* grain, int32_t cw, int32_t ch)
    {
        m_grainNav.emplace(grain);
        const vCRPoint offset = manager.GetGrainOffset();
        // 16.16 grain pixels per canvas pixel: 65536 / f(B) + 0.5, truncated.
        const auto step
            = static_cast<int64_t>(65536.0 / static_cast<double>(CLayer::GrainScale(layer.GetPaperScale())) + 0.5);
        const int64_t originX = RoundHalfAway((m_grainNav->Width() - cw) * 0.5 - static_cast<double>(offset.x));
        const int64_t originY = RoundHalfAway((m_grainNav->Height() - ch) * 0.5 - static_cast<double>(offset.y));
        const int64_t s = RoundHalfAway(static_cast<double>(layer.GetPaperDepth()) * 512.0);
        // A negative strength inverts the grain: counted from the other side at the strength's size.
        m_sampler.emplace(*m_grainNav, step, originX, originY, s < 0);
        m_strength = s < 0 ? -s : s;
        uint32_t highest = 0;
        m_sampler->Range(&m_g0, &highest);
    }

    bool Grained() const { return m_sampler.has_value(); }

    std::optional<int64_t> At(int32_t x, int32_t y, const PaintCell* cell) const
    {
        if (!m_sampler)
            return cell ? std::optional<int64_t>(int64_t { cell->Alpha() } * cell->thickness) : std::nullopt;
        const int64_t thickness = cell ? cell->thickness : 0;
        const int64_t gs = m_sampler->At(x, y);
        return thickness * 255 + ((255 * m_strength * (gs - m_g0)) >> 8);
    }

private:
    std::optional<CImNav8> m_grainNav;
    std::optional<PaperGrainSampler> m_sampler;
    uint32_t m_g0 { 255 };
    int64_t m_strength { 0 };
};

// Sizes the four images to w x h: 0, or the failure of the first that cannot have its pixels.
int32_t SizePlaneImages(LayerChannelImages& images, int32_t w, int32_t h)
{
    for (CImageBase* image : { static_cast<CImageBase*>(images.colour), static_cast<CImageBase*>(images.height),
             static_cast<CImageBase*>(images.sheen), static_cast<CImageBase*>(images.metal) }) {
        if (int32_t result = image->SetSize(w, h))
            return result;
        if (!image->HasBuffer())
            return kResultOutOfMemory;
    }
    return kResultOK;
}

// The paper behind a lit export (the painting's paper colour, shine and reflect, and the layer's own grain
// or else the painting's), or behind a plain one (the paper colour without its alpha).
PlanePaper ReadPlanePaper(CLayerManager& manager, CLayer& layer, bool lit)
{
    PlanePaper paper;
    if (!lit) {
        paper.colour = manager.GetPaperColour() & 0x00FFFFFFu;
        return paper;
    }
    paper.colour = manager.GetPaperColour();
    paper.sheen = static_cast<uint32_t>(std::clamp(RoundHalfAway(manager.GetPaperShine() * 255.0f), 0, 255));
    paper.metal = static_cast<uint32_t>(std::clamp(RoundHalfAway(manager.GetPaperReflect() * 255.0f), 0, 255));
    // The layer's own grain, else the painting's paper grain the compositor lights.
    CImage8* grain = layer.GetPaperGrain();
    if (!grain || !grain->HasBuffer())
        grain = manager.GetPaperGrain();
    paper.grain = grain && grain->HasBuffer() && grain->Width() > 0 && grain->Height() > 0 ? grain : nullptr;
    return paper;
}

// Writes the four planes of every cell: the colour over the paper, the height stretched from
// lowest..highest to 0..255, and the sheen and metal (over grain: moved from the paper's toward the cell's).
int32_t WritePlanes(CPaintCellMap* cells, LayerChannelImages& images, const PlanePaper& paper,
    const PlaneHeights& heights, int64_t lowest, int64_t highest)
{
    const bool grained = heights.Grained();
    CImNav colourNav(images.colour);
    CImNav8 heightNav(images.height), sheenNav(images.sheen), metalNav(images.metal);
    return ForEachLayerCell(cells, [&](int32_t x, int32_t y, const PaintCell* cell) {
        uint32_t colour = paper.colour;
        uint8_t height = 0, sheen = static_cast<uint8_t>(grained ? paper.sheen : 0),
                metal = static_cast<uint8_t>(grained ? paper.metal : 0);
        if (cell)
            CPixel::BlendOver(colour, cell->Alpha(), cell->colour);
        if (const std::optional<int64_t> v = heights.At(x, y, cell); v && highest > lowest)
            height = static_cast<uint8_t>(std::min<int64_t>((*v - lowest) * 255 / (highest - lowest), 255));
        if (cell && grained) {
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
    if (int32_t result = SizePlaneImages(images, w, h))
        return result;
    const PlanePaper paper = ReadPlanePaper(*this, *layer, record->bLit != 0);
    PlaneHeights heights;
    if (paper.grain)
        heights.UseGrain(
            *this, *layer, paper.grain, m_pCanvas ? m_pCanvas->GetWidth() : w, m_pCanvas ? m_pCanvas->GetHeight() : h);
    CPaintCellMap* cells = layer->GetCellMap();
    int64_t lowest = std::numeric_limits<int64_t>::max(), highest = std::numeric_limits<int64_t>::min();
    if (int32_t result = ForEachLayerCell(cells, [&](int32_t x, int32_t y, const PaintCell* cell) {
            if (const std::optional<int64_t> v = heights.At(x, y, cell)) {
                lowest = std::min(lowest, *v);
                highest = std::max(highest, *v);
            }
        }))
        return result;
    return WritePlanes(cells, images, paper, heights, lowest, highest);
}
