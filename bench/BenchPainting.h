#pragma once

// A painting the canvas benchmarks share: count paint layers of width x height, each painted over
// two thirds of the canvas in diagonal bands of random colour, coverage and thickness, so that relief
// and blending have work everywhere. Deterministic, so figures from different programs compare.

#include <bench/BenchRequire.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <foundation/ResultCode.h>

#include <cstdint>
#include <cstdlib>

namespace bench {

inline void AddBandedLayers(CLayerManager* manager, int32_t width, int32_t height, int32_t count)
{
    uint32_t state = 7;
    for (int32_t i = 0; i < count; ++i) {
        auto* layer = new CLayer;
        BenchRequire(layer->SetSize(width, height), "layer size");
        CPaintCellNav nav(layer->GetCellMap(), nullptr);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                state = state * 1664525u + 1013904223u;
                if (((x / 64 + y / 48 + i) % 3) == 0)
                    continue;
                PaintCell cell {};
                cell.colour = (state & 0x00FFFFFFu) | ((0x40u + (state >> 26) * 3u) << 24);
                cell.thickness = static_cast<uint16_t>(state >> 20);
                nav.WriteCellAt(x, y, &cell);
            }
        }
        if (manager->GetLayers().Add(layer) != kResultOK)
            std::abort();
    }
}

} // namespace bench
