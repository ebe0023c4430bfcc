#pragma once

#include <canvas/PaintCell.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Cells to and from their stored form (page files): 8 bytes per cell, field by field, little-endian:
// colour (4), thickness (2), sheen byte, metal. On a little-endian machine that is the cells' own
// memory layout, so the conversion is one copy; elsewhere each field is written byte by byte.
// Threads: stateless.

inline void EncodeCellsLE(const PaintCell* cells, uint8_t* out, size_t count)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, cells, count * sizeof(PaintCell));
    } else {
        for (size_t i = 0; i < count; ++i, out += 8) {
            const PaintCell& c = cells[i];
            out[0] = static_cast<uint8_t>(c.colour);
            out[1] = static_cast<uint8_t>(c.colour >> 8);
            out[2] = static_cast<uint8_t>(c.colour >> 16);
            out[3] = static_cast<uint8_t>(c.colour >> 24);
            out[4] = static_cast<uint8_t>(c.thickness);
            out[5] = static_cast<uint8_t>(c.thickness >> 8);
            out[6] = c.sheen;
            out[7] = c.metal;
        }
    }
}

inline void DecodeCellsLE(const uint8_t* in, PaintCell* cells, size_t count)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(static_cast<void*>(cells), in, count * sizeof(PaintCell));
    } else {
        for (size_t i = 0; i < count; ++i, in += 8) {
            PaintCell& c = cells[i];
            c.colour = static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8)
                | (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
            c.thickness = static_cast<uint16_t>(in[4] | (in[5] << 8));
            c.sheen = in[6];
            c.metal = in[7];
        }
    }
}

// Whether any cell of the run holds paint (a non-zero alpha or second word).
inline bool AnyCellHasPaint(const PaintCell* cells, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (cells[i].HasPaint())
            return true;
    return false;
}
