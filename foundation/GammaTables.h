#pragma once

#include <cstddef>
#include <cstdint>

// The brush gamma tables: brush colours, paint deposits and layer over-blends are mixed in a 12-bit
// linear-light space with exponent 1.7. The block is passed by address to every mixing function that
// needs it, so its layout is part of the interface: the 256 unsigned 16-bit entries of the 8-bit to
// 12-bit table, followed directly by the 4096 bytes of the 12-bit to 8-bit table.
//   to12[i] = round(pow(i / 255, 1.7) x 4095)      to8[i] = round(pow(i / 4095, 1 / 1.7) x 255)
// These are not the imaging services' byte tables (8 bits to 8 bits, another exponent); both sets exist
// side by side.
// Threads: built once on first use (a function-local static), read-only afterwards; any thread.
struct GammaTables {
    uint16_t to12[256];
    uint8_t to8[4096];
};
static_assert(sizeof(GammaTables) == 256 * 2 + 4096, "the two tables lie back to back");
static_assert(offsetof(GammaTables, to8) == 512, "the 12-to-8 table follows the 8-to-12 table directly");

// The process's tables.
const GammaTables& GetGammaTables();
