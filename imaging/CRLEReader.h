#pragma once

#include <imaging/CRLE.h>
#include <imaging/RunLengthReader.h>

#include <cstdint>

// Bilinear sampling straight from a CRLE, for callers that walk a row with x growing by 0 or 1 per
// step (RunLengthReader keeps the cursors and the 2 x 2 samples); the edge pixels repeat outward.
// Threads: a reader is used by one thread; any number of readers on any threads may read one mask at
// once, since each keeps its own cursors. Ownership: a local object of its caller; the mask must
// outlive it and must not be rebuilt while it is used.
class CRLEReader : public RunLengthReader<uint32_t> {
public:
    explicit CRLEReader(const CRLE& mask);

    // CPixel::Bilerp of the four samples around column x with 8-bit fractions fx and fy (0..255),
    // stored in *out and returned. Reuses the samples at the recorded column, steps the cursors at the
    // next column, and seeks anywhere else.
    uint32_t SampleBilinear(uint32_t* out, int32_t x, uint32_t fx, uint32_t fy);
};
