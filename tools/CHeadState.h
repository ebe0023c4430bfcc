#pragma once

#include <tools/CStrokePoint.h>

#include <cstdint>

// The brush head modelled as kHeadCells positions across its width.
constexpr int32_t kHeadCells = 120;

// What the head carries at one position: the widened form of a paint cell. The thickness word holds
// the paint thickness in its low 16 bits and the paint load in its high 16 bits; sheen becomes the
// cell's 7-bit sheen value (its lowest bit cleared) and metal the cell's last byte when the record is
// turned into a cell.
// Threads: a plain value. Owned by its head state.
struct CHeadRecord {
    uint32_t colour { 0 }; // CPixel 0xAARRGGBB
    uint32_t thickness { 0 };
    uint32_t sheen { 0 };
    uint32_t metal { 0 };

    friend bool operator==(const CHeadRecord&, const CHeadRecord&) = default;
};

static_assert(sizeof(CHeadRecord) == 16, "a head record is four 32-bit words");

// A head table's running sums over its positions 0..k - 1 of what sampling adds for a whole position:
// alpha, alpha x each colour channel, alpha x the thickness's low 16 bits, and the sheen and metal of
// the records that have alpha. Integers, so the sums are exact.
// Threads: a plain value. Owned by its tool.
struct SHeadSums {
    int64_t alpha { 0 };
    int64_t red { 0 };
    int64_t green { 0 };
    int64_t blue { 0 };
    int64_t thickness { 0 };
    int64_t sheen { 0 };
    int64_t metal { 0 };
};

// One profile value pair of the head.
struct CProfilePair {
    float a { 0 };
    float b { 0 };
};

// Where the brush head is: the tool keeps one for the previous dab and one for the current dab.
// The edge runs across the stroke from (x1, y1) to (x2, y2), the centre minus and plus half the head
// size along the normal; head position i lies at edge start + (end - start) x i / 120. The grain
// range is the paper-grain heights under the dab (-1, -1 before the first dab).
// Threads: written on the main thread between dabs, read by rendering jobs. Owned by its tool.
struct CHeadState {
    CStrokePoint sample;
    float edge[4] { 0, 0, 0, 0 }; // x1, y1, x2, y2
    float direction[2] { 0, 0 }; // unit vector along the stroke
    float normal[2] { 0, 0 }; // unit vector across the stroke
    CHeadRecord m_aHeadCells[kHeadCells] {};
    int32_t grainMin { 0 };
    int32_t grainMax { 0 };
};
