#pragma once

#include <cstdint>

// The process-wide sine and cosine table that rotation code reads instead of calling the
// trigonometric functions: 8001 {sin, cos} pairs, entry i for the angle i x 2pi / 7999, so entry 7999
// is a full turn and entry 8000 lies just past it (a reader interpolating at the top end still has
// a next entry). A lookup normalises the angle into 0..2pi, finds its position t = angle x 7999 / 2pi
// and interpolates linearly between entries trunc(t) and trunc(t) + 1.
// Threads: the table is built once, on first use, under the language's thread-safe initialisation
// of a function-local static; afterwards it is read-only and any thread may read it. It lives for
// the whole process and nobody owns it.

struct SinCosEntry {
    float sin;
    float cos;
};

inline constexpr int32_t kSinCosTableEntries = 8001;
inline constexpr int32_t kSinCosStepsPerTurn = 7999;

// Builds the table if it is not built yet. Idempotent; the application object's constructor calls it
// so the cost falls at start-up, but every reader also works without it.
void BuildSinCosTable();

// The table's kSinCosTableEntries entries, building them on first call.
const SinCosEntry* SinCosTable();

// Where an angle (radians, any value) falls in the table: entry index in 0..7999 and the fraction
// toward the next entry.
struct SinCosPosition {
    int32_t index;
    float fraction;
};
SinCosPosition SinCosTablePosition(double angle);

// Sine and cosine of an angle (radians, any value) interpolated from the table.
void LookupSinCos(double angle, float& sinOut, float& cosOut);
