#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Grey pictures that the resource compiler makes itself from a few numbers in a source, such as the
// paper grain: tileable value noise, and the PNG file that carries it into the bundle.

// One octave of value noise: a lattice of cells x cells random values spread over the whole picture
// (so the picture repeats without a seam), and the octave's weight in the sum.
struct NoiseOctave {
    int32_t cells { 1 };
    double weight { 1.0 };
};

struct NoiseRecipe {
    int32_t width { 0 };
    int32_t height { 0 };
    uint32_t seed { 0 };
    std::vector<NoiseOctave> octaves;
};

// The largest side the compiler makes, and the most octaves.
constexpr int32_t kMaxNoiseSide = 4096;
constexpr size_t kMaxNoiseOctaves = 16;

// width x height grey values, row by row: the weighted sum of the octaves, each smoothly interpolated
// between its lattice values, stretched to 0..255. The same recipe gives the same bytes on every machine
// (integer hashing, plain double arithmetic). The recipe must be valid: sides 1..kMaxNoiseSide, 1 to
// kMaxNoiseOctaves octaves of 1..width cells with positive weights.
std::vector<uint8_t> MakeNoiseImage(const NoiseRecipe& recipe);

// A PNG file of 8-bit grey pixels (width x height, row by row), its image data in stored (uncompressed)
// deflate blocks, so no compression library is needed.
std::string EncodeGreyPNG(int32_t width, int32_t height, const std::vector<uint8_t>& grey);
