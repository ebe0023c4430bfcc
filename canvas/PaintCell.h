#pragma once

#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

// One cell of a paint layer: 8 bytes per pixel, in this byte order (tiles hold it so; page files and
// documents write it field by field, little-endian):
//   bytes 0-3  colour     CPixel 0xAARRGGBB; alpha is the paint coverage, 0 = no paint
//   bytes 4-5  thickness  amount of paint; the compositor's relief lighting reads it as height
//   byte 6     sheen      bits 1-7: the sheen (always handled as the byte & 0xFE, so 0, 2, ... 254);
//                         bit 0: the wet flag, carried through every mix
//   byte 7     metal      mixed like a colour channel
// A cell is empty when its alpha and its second word (bytes 4-7) are all 0; a missing tile stands for
// empty cells.
// Threads: a plain value; the functions below are stateless, allocation-free integer code that any
// thread may run on cells it owns.
struct PaintCell {
    static constexpr uint8_t kSheenMask = 0xFE;
    static constexpr uint8_t kFlagBit = 0x01;

    uint32_t colour;
    uint16_t thickness;
    uint8_t sheen;
    uint8_t metal;

    uint32_t Alpha() const { return colour >> 24; }
    uint32_t Sheen() const { return sheen & kSheenMask; }
    uint32_t Flag() const { return sheen & kFlagBit; }
    void SetFlag(uint32_t on) { sheen = static_cast<uint8_t>((sheen & kSheenMask) | (on ? kFlagBit : 0)); }
    // Bytes 4-7 as one little-endian word: thickness, sheen byte, metal.
    uint32_t SecondWord() const
    {
        return static_cast<uint32_t>(thickness) | (static_cast<uint32_t>(sheen) << 16)
            | (static_cast<uint32_t>(metal) << 24);
    }
    bool IsEmpty() const { return (colour >> 24) == 0 && SecondWord() == 0; }
    bool HasPaint() const { return !IsEmpty(); }
    bool operator==(const PaintCell&) const = default;
};
static_assert(std::is_trivially_copyable_v<PaintCell>, "cells are copied as plain bytes");
static_assert(std::is_standard_layout_v<PaintCell>, "cells are laid out as declared");
static_assert(sizeof(PaintCell) == 8, "a cell is 8 bytes");
static_assert(offsetof(PaintCell, colour) == 0 && offsetof(PaintCell, thickness) == 4 && offsetof(PaintCell, sheen) == 6
        && offsetof(PaintCell, metal) == 7,
    "the cell's byte order is fixed");

// v + floor(a (t - v) / 65536), a in 0..65535; the caller stores the result in the field's width.
constexpr int32_t CellMove16(int32_t v, int32_t t, int32_t a)
{
    return v + ((a * (t - v)) >> 16);
}

// v moved toward t by w / 256 (w 0..256) with the magnitude rounded: (w |t - v| + 127) >> 8.
constexpr uint32_t CellMove8(uint32_t v, uint32_t t, uint32_t w)
{
    return CPixel::LerpChannel(v, t, w);
}

namespace paintcell_detail {

// The sheen byte with a new sheen value and the old flag.
inline uint8_t WithSheen(uint8_t old, uint32_t sheen)
{
    return static_cast<uint8_t>((sheen & PaintCell::kSheenMask) | (old & PaintCell::kFlagBit));
}

} // namespace paintcell_detail

// Lays the colour into the cell by the colour's alpha; sheen and metal move toward s and m by the same
// weight. The thickness never changes. a = deposit alpha x 257, ca = cell alpha x 257:
//   a = 0: nothing.  a = 65535 or ca = 0: colour := deposit, sheen := s & 0xFE, metal := m.
//   ca = 65535: colour := MixColourGamma (cell, deposit); sheen, metal := move16 toward s, m by a.
//   else: w = ((65535 - a) ca) >> 16, b = 65535 - (((65535 - a)(65535 - ca)) >> 16);
//         channel = to8[(a T(deposit) + w T(cell)) / b], alpha = b >> 8,
//         sheen = ((a s + w sheen) / b) & 0xFE, metal = (a m + w metal) / b.
// The flag is kept in every case.
inline void PaintCellDeposit(PaintCell* cell, uint32_t colour, uint8_t s, uint8_t m, const GammaTables* tables)
{
    using paintcell_detail::WithSheen;
    uint32_t a = CPixel::A(colour) * 257u;
    if (a == 0)
        return;
    uint32_t ca = cell->Alpha() * 257u;
    if (a == 65535u || ca == 0) {
        cell->colour = colour;
        cell->sheen = WithSheen(cell->sheen, s);
        cell->metal = m;
        return;
    }
    if (ca == 65535u) {
        CPixel::MixColourGamma(cell->colour, colour, tables);
        int32_t ia = static_cast<int32_t>(a);
        cell->sheen = WithSheen(cell->sheen,
            static_cast<uint32_t>(CellMove16(static_cast<int32_t>(cell->Sheen()), s & PaintCell::kSheenMask, ia)));
        cell->metal = static_cast<uint8_t>(CellMove16(cell->metal, m, ia));
        return;
    }
    // Both partial; 16-bit weights. a + w never passes b, so every quotient stays within its table.
    uint32_t w = ((65535u - a) * ca) >> 16;
    uint32_t b = 65535u - (((65535u - a) * (65535u - ca)) >> 16);
    uint32_t c = cell->colour;
    auto channel = [&](uint32_t dep, uint32_t old) -> uint32_t {
        return tables->to8[(a * tables->to12[dep] + w * tables->to12[old]) / b];
    };
    cell->colour = CPixel::Pack(b >> 8, channel(CPixel::R(colour), CPixel::R(c)),
        channel(CPixel::G(colour), CPixel::G(c)), channel(CPixel::B(colour), CPixel::B(c)));
    cell->sheen = WithSheen(cell->sheen, (a * (s & PaintCell::kSheenMask) + w * cell->Sheen()) / b);
    cell->metal = static_cast<uint8_t>((a * m + w * cell->metal) / b);
}

// Lays a whole cell over another by the upper cell's coverage. a = upper alpha x 257, ca = cell alpha x
// 257:  a = 0: nothing.  a = 65535 or ca = 0: all 8 bytes := upper.
//   ca = 65535: colour := BlendOverKeepAlpha (cell, upper); sheen, metal := move16 toward upper's by a.
//   else: colour := BlendOver (cell, upper alpha, upper); w = (ca (65535 - a)) >> 16, b as the deposit;
//         sheen = ((sheen w + upper sheen a) / b) & 0xFE, metal = (a upper metal + w metal) / b.
// Thickness and flag are kept unless the whole cell is copied.
inline void PaintCellOver(PaintCell* cell, const PaintCell* upper)
{
    using paintcell_detail::WithSheen;
    uint32_t a = upper->Alpha() * 257u;
    if (a == 0)
        return;
    uint32_t ca = cell->Alpha() * 257u;
    if (a == 65535u || ca == 0) {
        *cell = *upper;
        return;
    }
    if (ca == 65535u) {
        CPixel::BlendOverKeepAlpha(cell->colour, upper->colour);
        int32_t ia = static_cast<int32_t>(a);
        cell->sheen = WithSheen(cell->sheen,
            static_cast<uint32_t>(
                CellMove16(static_cast<int32_t>(cell->Sheen()), static_cast<int32_t>(upper->Sheen()), ia)));
        cell->metal = static_cast<uint8_t>(CellMove16(cell->metal, upper->metal, ia));
        return;
    }
    CPixel::BlendOver(cell->colour, upper->Alpha(), upper->colour);
    uint32_t w = (ca * (65535u - a)) >> 16;
    uint32_t b = 65535u - (((65535u - a) * (65535u - ca)) >> 16);
    cell->sheen = WithSheen(cell->sheen, (cell->Sheen() * w + upper->Sheen() * a) / b);
    cell->metal = static_cast<uint8_t>((a * upper->metal + w * cell->metal) / b);
}

// Moves the cell toward other by w' / 256 (w' 0..256); the full weight copies the whole other cell.
// Colour: both transparent: kept; only the cell transparent: other's colour at alpha (w' other alpha)
// >> 8; only other transparent: alpha (cell alpha (256 - w')) >> 8; else CPixel::Lerp by w'. Thickness,
// sheen and metal: move8 by w'. The cell's flag is kept.
inline void PaintCellLerp256(PaintCell* cell, const PaintCell* other, uint32_t w)
{
    if (w == 0)
        return;
    if (w >= 256) {
        *cell = *other;
        return;
    }
    uint32_t ca = cell->Alpha();
    uint32_t oa = other->Alpha();
    if (ca == 0) {
        if (oa != 0)
            cell->colour = (other->colour & CPixel::kColourMask) | (((w * oa) >> 8) << 24);
    } else if (oa == 0) {
        cell->colour = (cell->colour & CPixel::kColourMask) | (((ca * (256u - w)) >> 8) << 24);
    } else {
        CPixel::Lerp(cell->colour, cell->colour, other->colour, w);
    }
    cell->thickness = static_cast<uint16_t>(CellMove8(cell->thickness, other->thickness, w));
    cell->sheen = paintcell_detail::WithSheen(cell->sheen, CellMove8(cell->Sheen(), other->Sheen(), w));
    cell->metal = static_cast<uint8_t>(CellMove8(cell->metal, other->metal, w));
}

// The same with a 0..255 weight: 255 copies the other cell whole, otherwise w' = (w x 0x810101) >> 23
// (0..255 onto 0..256: 128 gives 129, 254 gives 255).
inline void PaintCellLerp255(PaintCell* cell, const PaintCell* other, uint32_t w)
{
    if (w == 0)
        return;
    if (w >= 255) {
        *cell = *other;
        return;
    }
    PaintCellLerp256(cell, other, (w * 0x810101u) >> 23);
}

// Bilinear mix of four cells (c10 right of c00, c01 below it), fractions fx, fy 0..255:
//   colour = CPixel::Bilinear; thickness t0 = c00 + floor(fx (c10 - c00) / 256), t1 likewise on the lower
//   row, out = t0 + floor(fy (t1 - t0) / 256); sheen (masked) and metal by move8 along x, then y;
//   flag set when the bilinear weights of the flagged cells sum above 32768 (of 65025).
void PaintCellBilinear(PaintCell* out, const PaintCell* c00, const PaintCell* c10, const PaintCell* c01,
    const PaintCell* c11, uint32_t fx, uint32_t fy);
