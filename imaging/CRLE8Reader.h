#pragma once

#include <imaging/CRLE8.h>
#include <imaging/RunLengthReader.h>

#include <cstdint>

// Bilinear sampling straight from a CRLE8, for callers that walk a row with x growing by 0 or 1 per
// step (RunLengthReader keeps the cursors and the 2 x 2 bytes); the edge bytes repeat outward.
// Threads: a reader is used by one thread; any number of readers on any threads may read one mask at
// once, since each keeps its own cursors. Ownership: a local object of its caller; the mask must
// outlive it and must not be rebuilt while it is used.
class CRLE8Reader : public RunLengthReader<unsigned char> {
public:
    explicit CRLE8Reader(const CRLE8& mask);

    // step (step (upper pair, fx), step (lower pair, fx), fy) with the shared 8-bit step and fractions
    // fx, fy (0..255), after moving to column x as CRLEReader::SampleBilinear does.
    uint8_t SampleBilinear(int32_t x, uint32_t fx, uint32_t fy);
};
