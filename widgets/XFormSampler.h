#pragma once

#include <foundation/CPixel.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

// The sampling of the transform widget's drawing: one image read through a 16.16 walk, with bilinear
// samples that give the same bits as CImNav::SampleBilinear (a transparent margin of one pixel,
// CPixel::Bilinear inside) and exact copies for whole-pixel walks.
// The equal-alpha case of CPixel::Bilinear (the integer Bilerp, which every opaque picture takes) is
// computed here without a branch per channel: a branch on the direction of each of the twelve channel
// steps mispredicts on real pictures and costs more than the arithmetic. Unequal alphas go to
// CPixel::Bilinear itself.
// FIXME: fold the branch-free step into CPixel once its own fast paths land, and call it from here.
// Runs of samples go through the imaging library's exact row forms (RowSampler).
// Threads: stateless apart from the caller's Level and RowSampler; any thread, each on its own.
namespace XFormSampling {

// CPixel::LerpChannel without a branch: d moved toward s by (|s - d| x w + 127) >> 8.
inline uint32_t StepToward(uint32_t d, uint32_t s, uint32_t w)
{
    const int32_t diff = static_cast<int32_t>(s) - static_cast<int32_t>(d);
    const int32_t sign = diff >> 31; // -1 when s < d
    const uint32_t magnitude = static_cast<uint32_t>((diff ^ sign) - sign);
    const int32_t step = static_cast<int32_t>((magnitude * w + 127u) >> 8);
    return static_cast<uint32_t>(static_cast<int32_t>(d) + ((step ^ sign) - sign));
}

// CPixel::Bilerp, branch-free: per channel top = step(tl, tr, fx), bottom = step(bl, br, fx), then
// step(top, bottom, fy); 8-bit fractions.
inline uint32_t Bilerp(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy)
{
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const uint32_t top = StepToward((tl >> shift) & 0xFFu, (tr >> shift) & 0xFFu, fx);
        const uint32_t bottom = StepToward((bl >> shift) & 0xFFu, (br >> shift) & 0xFFu, fx);
        out |= StepToward(top, bottom, fy) << shift;
    }
    return out;
}

// The colour channels of a pixel (red, green, blue) in three 21-bit fields of one 64-bit word, so that
// one multiply steps all three; the alpha of an equal-alpha neighbourhood never moves.
inline constexpr uint64_t kFieldOnes = 1u | (uint64_t { 1 } << 21) | (uint64_t { 1 } << 42);

inline uint64_t SpreadColour(uint32_t p)
{
    return ((p >> 16) & 0xFFu) | (static_cast<uint64_t>((p >> 8) & 0xFFu) << 21)
        | (static_cast<uint64_t>(p & 0xFFu) << 42);
}

// StepToward in every field at once. With e = s - d + 256 (1..511, so no field borrows),
// d + ((|s - d| w + 127) >> 8) toward s equals d - 256 + ((e w + 65536 - 256 w + 127 + (s < d)) >> 8):
// a step down rounds as floor((x + 128) / 256) for x = (s - d) w < 0. Every field stays below 2^21.
inline uint64_t StepTowardFields(uint64_t d, uint64_t s, uint32_t w)
{
    const uint64_t e = s + 256 * kFieldOnes - d;
    const uint64_t up = (e >> 8) & kFieldOnes; // 1 where s >= d
    const uint64_t sum = e * w + (65536u - 256u * w + 128u) * kFieldOnes - up;
    return d + ((sum >> 8) & (0x3FFu * kFieldOnes)) - 256 * kFieldOnes;
}

// Bilerp of four pixels of one alpha: the colour fields stepped as Bilerp steps each channel.
inline uint32_t BilerpSameAlpha(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy)
{
    const uint64_t top = StepTowardFields(SpreadColour(tl), SpreadColour(tr), fx);
    const uint64_t bottom = StepTowardFields(SpreadColour(bl), SpreadColour(br), fx);
    const uint64_t c = StepTowardFields(top, bottom, fy);
    return (tl & 0xFF000000u) | (static_cast<uint32_t>(c & 0xFFu) << 16)
        | (static_cast<uint32_t>((c >> 21) & 0xFFu) << 8) | static_cast<uint32_t>((c >> 42) & 0xFFu);
}

// CPixel::Bilinear with the branch-free Bilerp for equal alphas.
inline uint32_t Bilinear(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy)
{
    const uint32_t alpha = tl >> 24;
    if (alpha == (tr >> 24) && alpha == (bl >> 24) && alpha == (br >> 24))
        return alpha == 0 ? 0 : BilerpSameAlpha(tl, tr, bl, br, fx, fy);
    return CPixel::Bilinear(tl, tr, bl, br, fx, fy);
}

// One image read by the transformed drawing: a navigator's pixels and size, and the 16.16 walk
// through it (scale, centre, steps per pixel).
struct Level {
    const uint32_t* pixels { nullptr };
    int64_t rowPixels { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
    float sx { 0 };
    float sy { 0 };
    float cx { 0 };
    float cy { 0 };
    int64_t dU { 0 };
    int64_t dV { 0 };

    uint32_t At(int64_t x, int64_t y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return pixels[y * rowPixels + x];
    }

    // Bilinear sample at (u, v) in 16.16 with a transparent margin: CImNav::SampleBilinear's bits.
    [[gnu::always_inline]] uint32_t Sample(int64_t u, int64_t v) const
    {
        const int64_t ix = u >> 16;
        const int64_t iy = v >> 16;
        const uint32_t fx = static_cast<uint32_t>((u >> 8) & 255);
        const uint32_t fy = static_cast<uint32_t>((v >> 8) & 255);
        if (ix >= 0 && iy >= 0 && ix + 1 < width && iy + 1 < height) {
            const uint32_t* row = pixels + iy * rowPixels + ix;
            return Bilinear(row[0], row[1], row[rowPixels], row[rowPixels + 1], fx, fy);
        }
        if (ix < -1 || iy < -1 || ix >= width || iy >= height)
            return 0;
        return Bilinear(At(ix, iy), At(ix + 1, iy), At(ix, iy + 1), At(ix + 1, iy + 1), fx, fy);
    }

    // n samples on whole pixels ix, ix + 1, ... of row iy: each is its pixel, a transparent one the
    // word 0, and 0 outside the image (the bilinear sample with both fractions 0).
    void CopyRow(uint32_t* out, int32_t n, int64_t ix, int64_t iy) const
    {
        if (iy < 0 || iy >= height) {
            std::fill(out, out + n, 0u);
            return;
        }
        const uint32_t* row = pixels + iy * rowPixels;
        // Columns before the image, inside it, after it.
        const int64_t before = std::clamp<int64_t>(-ix, 0, n);
        const int64_t inside = std::clamp<int64_t>(static_cast<int64_t>(width) - ix, 0, n) - before;
        std::fill(out, out + before, 0u);
        for (int64_t i = before; i < before + std::max<int64_t>(inside, 0); ++i) {
            const uint32_t px = row[ix + i];
            out[i] = (px >> 24) ? px : 0u;
        }
        std::fill(out + before + std::max<int64_t>(inside, 0), out + n, 0u);
    }
};

// A run of samples along one level's walk, out[i] = level.Sample (u + i dU, v + i dV), the same bits as
// sampling pixel by pixel: the samples whose four pixels lie inside the level take the imaging library's
// row forms, and the rest, at the level's edges, Level::Sample. A level walk (dV = 0) takes the
// horizontal step of its two source rows, the vertical step and the alpha correction; the column table
// and the horizontal steps of the last two source rows are kept while the walk's columns stay the same,
// as they do down a frame, so an enlargement steps each source row once. Any other walk takes the
// gathering form when wide is true, else Level::Sample. Owns its scratch; short of memory a run is
// sampled pixel by pixel.
class RowSampler {
public:
    RowSampler() = default;
    ~RowSampler();
    RowSampler(const RowSampler&) = delete;
    RowSampler& operator=(const RowSampler&) = delete;

    void Sample(const Level& level, uint32_t* out, int32_t n, int64_t u, int64_t v, bool wide);

private:
    bool Reserve(size_t columns);
    // The column table of [first, end) for a level walk from u (the level's own row offsets).
    void PrepareColumns(const Level& level, int64_t u, size_t first, size_t end);

    // The horizontal step and pair alphas of source row iy of the walk (the table's), kept or made
    // without dropping the kept row other.
    struct Stepped {
        const uint16_t* h;
        const uint16_t* pair;
    };
    Stepped StepRow(const Level& level, int64_t iy, int64_t other);

    void* m_block { nullptr };
    size_t m_capacity { 0 };
    int32_t* m_index { nullptr };
    uint32_t* m_fraction { nullptr };
    uint16_t* m_lanes { nullptr };
    uint16_t* m_rests { nullptr };
    // Two kept source rows' horizontal steps (four channels a column) and pair alphas; m_keptRow -1
    // where a slot holds none.
    uint16_t* m_h[2] { nullptr, nullptr };
    uint16_t* m_pair[2] { nullptr, nullptr };
    int64_t m_keptRow[2] { -1, -1 };
    // The walk the column table was made for; m_tableEnd 0 when there is none.
    const uint32_t* m_tablePixels { nullptr };
    int64_t m_tableU { 0 };
    int64_t m_tableStep { 0 };
    size_t m_tableFirst { 0 };
    size_t m_tableEnd { 0 };
};

} // namespace XFormSampling
