#pragma once

#include <canvas/PaintCell.h>

#include <cstdint>

// Pigment-style colour mixing for the painting tools: blue and yellow give green, complementary colours
// give muted, darker mixtures. Nine mix colours (the mixes of hues two or three sixths apart) are
// expanded into six hue triangles, one per hue sextant (0 red, 1 yellow, 2 green, 3 cyan, 4 blue, 5
// magenta): entries 0..2 are the mixes of sextant i with sextants i + 2, i + 3 and i + 4 (mod 6), entry 3
// the pure hue of sextant i, each as red, green, blue in 0..1. With real mixing switched off the entry
// points interpolate instead.
//
// Colours are 0xAARRGGBB words with straight alpha; round() is half away from zero throughout. The
// mixing runs through single-precision HLS conversions (and a few double-precision chroma terms) with
// explicit rounding, so a mix gives the same bits on every run and every thread.
//
// Threads: the functions are pure. The process-wide table (GetRealMixTable) is written on the main thread
// only (start-up and the two tool messages, between strokes) and read by the tools' pool jobs while they
// mix; the enabled flag is read and written atomically.

// The table of real mixing. Plain record; the process-wide instance belongs to the process.
struct RealMixTable {
    static constexpr int32_t kMixColourCount = 9;
    static constexpr int32_t kSextants = 6;
    static constexpr int32_t kEntries = 4;

    // The mix of two hues that lie two or three sixths apart (index table in kRealMixDefaults).
    uint32_t aMixColours[kMixColourCount] {};
    // [sextant][entry][R, G, B].
    float aTriangles[kSextants][kEntries][3] {};
    // Real mixing on (1) or off (0).
    int32_t nEnabled { 0 };
};

// The nine default mix colours: red + green, green + blue, red + blue, cyan + magenta, yellow + magenta,
// yellow + cyan, red + cyan, green + magenta, yellow + blue.
inline constexpr uint32_t kRealMixDefaults[RealMixTable::kMixColourCount] = {
    0xFF807010u,
    0xFF00F0A0u,
    0xFFB010A0u,
    0xFF2020C0u,
    0xFFC02020u,
    0xFF00F000u,
    0xFF606060u,
    0xFF608050u,
    0xFF00F020u,
};

// The process-wide table, built (defaults, real mixing off) on first use.
RealMixTable& GetRealMixTable();
// The enabled flag of a table, read and written atomically (the tools read it on pool threads).
int32_t IsRealMixEnabled(const RealMixTable* table);
void SetRealMixEnabled(RealMixTable* table, int32_t enabled);

// Zeroes the table, stores the nine defaults and builds the triangles; real mixing stays off.
void BuildRealMixTable(RealMixTable* table);
// Rebuilds the six triangles from the nine mix colours.
void BuildRealMixTriangles(RealMixTable* table);

// Mixes b into a: a is the colour already there (its alpha is its own coverage), b the colour that
// arrives, b's alpha the amount of b in the mix. Callers use it only while real mixing is on.
void RealMix(uint32_t* out, const RealMixTable* table, uint32_t a, uint32_t b);

// The colour t (0..1) of the way from a to b (oil paint and palette knife). With real mixing on, *a and
// *out both become the mix and *b carries b's colour at alpha round(255 t).
void MixToolColours(uint32_t* out, const RealMixTable* table, uint32_t* a, uint32_t* b, float t);

// Moves the destination cell t of the way toward the source (watercolour): colour by real mixing or
// interpolation, thickness, sheen and metal by g = round(256 t); the wet flag is kept.
void MixPaintCellsWatercolour(const RealMixTable* table, PaintCell* d, const PaintCell* s, float t);

// Moves the destination cell t of the way toward the source (smudge); interpolates whatever the switch
// says (the table is not read). The wet flag follows the source when the thickness crosses upward over
// the threshold 32/33.
void MixPaintCellsSmudge(const RealMixTable* table, PaintCell* d, const PaintCell* s, float t);
