#pragma once

// Pictures the benchmarks share: a painting-like pair (smooth gradients underneath, soft strokes of
// flat colour with partial alpha on top) beside random words, at the size of a full canvas view.
// Pixels are 0xAARRGGBB words with straight alpha, rows packed. Deterministic: the same seed gives
// the same picture in every program, so figures from different programs compare.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bench {

constexpr int kPictureWidth = 2048;
constexpr int kPictureHeight = 1536;

struct Picture {
    int width;
    int height;
    std::vector<uint32_t> pixels;
};

inline uint32_t NextRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state;
}

// Every word random: every branch of a pixel operation is taken at random.
inline Picture RandomPicture(int width, int height, uint32_t seed)
{
    Picture p { width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height) };
    for (uint32_t& word : p.pixels)
        word = NextRandom(seed);
    return p;
}

// The paper and earlier paint: smooth gradients in every channel, opaque except a translucent band
// along the bottom edge and a fully transparent corner.
inline Picture PaintingBottom(int width, int height)
{
    Picture p { width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height) };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t r = static_cast<uint32_t>(40 + 180 * x / width);
            uint32_t g = static_cast<uint32_t>(60 + 150 * y / height);
            uint32_t b = static_cast<uint32_t>(200 - 150 * (x + y) / (width + height));
            uint32_t a = 255;
            if (y > height * 7 / 8)
                a = static_cast<uint32_t>(255 - 200 * (y - height * 7 / 8) / (height / 8));
            if (x < width / 16 && y < height / 16)
                a = 0;
            p.pixels[static_cast<size_t>(y) * width + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return p;
}

// The new paint: a few hundred soft round strokes of flat colour on a transparent layer. Inside a
// stroke the alpha is its opacity; over the last few pixels of its radius it falls off to 0, and
// overlapping strokes cover one another.
inline Picture PaintingTop(int width, int height, uint32_t seed)
{
    Picture p { width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0u) };
    const int strokes = 240;
    for (int s = 0; s < strokes; ++s) {
        uint32_t colour = NextRandom(seed) & 0x00FFFFFFu;
        uint32_t opacity = (NextRandom(seed) >> 24) < 160 ? 255u : 96u + (NextRandom(seed) >> 25);
        float x0 = static_cast<float>(NextRandom(seed) % width);
        float y0 = static_cast<float>(NextRandom(seed) % height);
        float angle = static_cast<float>(NextRandom(seed) % 6283) / 1000.0f;
        float length = 100.0f + static_cast<float>(NextRandom(seed) % 500);
        float radius = 6.0f + static_cast<float>(NextRandom(seed) % 30);
        float dx = std::cos(angle), dy = std::sin(angle);
        for (float t = 0.0f; t < length; t += radius * 0.5f) {
            float cx = x0 + dx * t + 40.0f * std::sin(t / 60.0f), cy = y0 + dy * t;
            int left = std::max(0, static_cast<int>(cx - radius)),
                right = std::min(width - 1, static_cast<int>(cx + radius));
            int upper = std::max(0, static_cast<int>(cy - radius)),
                lower = std::min(height - 1, static_cast<int>(cy + radius));
            for (int y = upper; y <= lower; ++y) {
                for (int x = left; x <= right; ++x) {
                    float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
                    if (d >= radius)
                        continue;
                    float edge = std::min(1.0f, (radius - d) / 3.0f);
                    uint32_t a = static_cast<uint32_t>(static_cast<float>(opacity) * edge);
                    uint32_t& word = p.pixels[static_cast<size_t>(y) * width + x];
                    if (a >= (word >> 24))
                        word = (a << 24) | colour;
                }
            }
        }
    }
    return p;
}

} // namespace bench
