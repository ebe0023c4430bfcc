/*
 * Folds a canvas into one 64-bit number by carrying a single running hash through the size, then
 * the layers in the manager's order, then each paint layer's cells. The order of the mixes is part
 * of the result.
 */
#include <script/ScriptCellDigest.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/PaintCell.h>

namespace {

constexpr uint64_t kOffset = 14695981039346656037ull;
constexpr uint64_t kPrime = 1099511628211ull;

void Mix(uint64_t& hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= kPrime;
    }
}

} // namespace

uint64_t DigestPaintCells(CCanvas* canvas)
{
    uint64_t hash = kOffset;
    // Without a canvas the result is the bare starting value, before even a size is mixed.
    if (!canvas)
        return hash;
    const int32_t size[2] = { canvas->GetWidth(), canvas->GetHeight() };
    Mix(hash, size, sizeof size);
    CLayerManager* manager = canvas->GetLayerManager();
    for (int32_t i = 0; i < manager->GetCount(); ++i) {
        CLayerBase* base = manager->GetLayerAt(i);
        const int32_t type = base ? base->GetType() : -1;
        // Mixed before the cast, so a null entry (as -1) or a layer without a cell map still
        // counts, though it adds no cells.
        Mix(hash, &type, sizeof type);
        auto* layer = dynamic_cast<CLayer*>(base);
        if (!layer || !layer->GetCellMap())
            continue;
        const int32_t width = layer->GetWidth();
        const int32_t height = layer->GetHeight();
        CPaintCellNav nav(layer->GetCellMap(), nullptr);
        static constexpr uint8_t kEmpty[8] = {};
        for (int32_t y = 0; y < height; ++y) {
            nav.Position(0, y);
            for (int32_t x = 0; x < width; ++x) {
                const PaintCell* cell = nav.NextCell(1);
                if (cell) {
                    const uint32_t words[2] = { cell->colour, cell->SecondWord() };
                    Mix(hash, words, sizeof words);
                } else {
                    // Eight bytes, as many as a stored cell mixes, so every later cell keeps its
                    // place in the hashed sequence.
                    Mix(hash, kEmpty, sizeof kEmpty);
                }
            }
        }
    }
    return hash;
}
