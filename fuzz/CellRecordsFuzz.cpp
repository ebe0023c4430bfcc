// Fuzzes the reader of a paint layer's cell records. The input is what the layer writer puts into a
// painting document after the layer's other items: the count item (tagged chunk 0xff003089 holding the
// count 5) and the five channel records (colour, thickness, flag, sheen, metal), raw or run-length
// coded. The reader runs into a layer that already holds paint; a refused input must leave that
// layer's cells exactly as they were, and an accepted one must be a fixed point of writing and reading
// again (write, read, write gives the same bytes twice).
//
// Budget: inputs above 1 MiB are skipped, and the painting is 300 x 200, so the reader refuses larger
// records before it allocates anything: at most 6 tiles of 128 KiB each, a few MB per input.
//
// Links: px_canvas

#include "FuzzSupport.h"

#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>

#include <foundation/CMemBlock.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxInput = 1 << 20;
constexpr int32_t kPaintingWidth = 300;
constexpr int32_t kPaintingHeight = 200;

std::vector<PaintCell> Cells(CPaintCellMap& map)
{
    std::vector<PaintCell> cells(static_cast<size_t>(map.Width()) * static_cast<size_t>(map.Height()));
    CPaintCellNav nav(&map, nullptr);
    for (int32_t y = 0; y < map.Height(); ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < map.Width(); ++x) {
            PaintCell* cell = nav.NextCell(1);
            cells[static_cast<size_t>(y) * static_cast<size_t>(map.Width()) + static_cast<size_t>(x)]
                = cell ? *cell : PaintCell {};
        }
    }
    return cells;
}

std::vector<uint8_t> Written(CPaintCellMap& map)
{
    vCMemFile stream;
    if (map.WriteCellRecords(&stream, nullptr) != 0)
        __builtin_trap();
    return fuzz::BytesOf(stream);
}

// Reads records at the start of bytes into map: the count chunk's header, then the records.
int32_t Read(CPaintCellMap& map, const uint8_t* data, size_t size)
{
    CMemBlock block;
    if (!fuzz::CopyInput(&block, data, size))
        return 5;
    vCMemFile stream(&block);
    ChunkHeader header;
    if (int32_t result = ReadChunkHeader(&stream, &header))
        return result;
    return map.ReadCellRecords(&stream, header, kNoChunkLimit, kPaintingWidth, kPaintingHeight);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    CPaintCellMap layer;
    if (layer.SetSize(20, 10) != 0)
        return 0;
    {
        CPaintCellNav nav(&layer, nullptr);
        const PaintCell mark { 0xFF102030u, 7, 3, 9 };
        nav.FillRect(&mark);
    }
    const std::vector<PaintCell> before = Cells(layer);
    if (Read(layer, data, size) != 0) {
        if (layer.Width() != 20 || layer.Height() != 10 || Cells(layer) != before)
            __builtin_trap(); // a refused record changed the layer
        return 0;
    }
    const std::vector<uint8_t> once = Written(layer);
    CPaintCellMap again;
    if (Read(again, once.data(), once.size()) != 0 && !once.empty())
        __builtin_trap(); // our own output was refused
    if (!once.empty() && Written(again) != once)
        __builtin_trap(); // writing what was read is not a fixed point
    return 0;
}
