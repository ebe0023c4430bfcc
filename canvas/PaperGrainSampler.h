#pragma once

#include <imaging/CImNav8.h>

#include <cstdint>

// Samples a paper grain (an 8-bit image) the way the compositor lays it over the painting: centred on
// a canvas of cw x ch, shifted by minus the paper offset, one grain pixel per canvas pixel at
// step 65536 (16.16), bilinear at 8-bit fractions and wrapping around at the grain's edges. An
// inverted grain (a negative paper depth) is counted from the other side: 255 - g.
// Threads: reads the grain only; one sampler per thread. Owned by its caller, which keeps the grain
// image alive and unchanged while it samples.
class PaperGrainSampler {
public:
    // nav: a locked navigator over the whole grain (at least 1 x 1).
    PaperGrainSampler(const CImNav8& nav, int64_t step, int64_t originX, int64_t originY, bool inverted)
        : m_nav(nav)
        , m_width(nav.Width())
        , m_height(nav.Height())
        , m_step(step)
        , m_originX(originX)
        , m_originY(originY)
        , m_inverted(inverted)
    {
    }

    // The grain under canvas cell (x, y). Position (sx, sy) = ((originX + x) step, (originY + y) step),
    // wrapping; g = (top (256 - fy) + bottom fy + 127) >> 8, each row (v0 (256 - fx) + v1 fx + 127) >> 8.
    uint32_t At(int32_t x, int32_t y) const
    {
        const int64_t sx = (m_originX + x) * m_step;
        const int64_t sy = (m_originY + y) * m_step;
        const int32_t x0 = Wrap(sx >> 16, m_width);
        const int32_t y0 = Wrap(sy >> 16, m_height);
        const int32_t x1 = x0 + 1 == m_width ? 0 : x0 + 1;
        const int32_t y1 = y0 + 1 == m_height ? 0 : y0 + 1;
        const uint32_t fx = static_cast<uint32_t>((sx >> 8) & 255);
        const uint32_t fy = static_cast<uint32_t>((sy >> 8) & 255);
        const uint8_t* r0 = m_nav.PixelRow(y0);
        const uint8_t* r1 = m_nav.PixelRow(y1);
        const uint32_t a = (r0[x0] * (256 - fx) + r0[x1] * fx + 127) >> 8;
        const uint32_t b = (r1[x0] * (256 - fx) + r1[x1] * fx + 127) >> 8;
        const uint32_t g = (a * (256 - fy) + b * fy + 127) >> 8;
        return m_inverted ? 255u - g : g;
    }

    // The smallest and the largest grain value as the sampler counts them (255 and 0 for no pixels).
    void Range(uint32_t* lowest, uint32_t* highest) const
    {
        uint32_t low = 255, high = 0;
        for (int32_t y = 0; y < m_height; ++y) {
            const uint8_t* row = m_nav.PixelRow(y);
            for (int32_t x = 0; x < m_width; ++x) {
                const uint32_t v = m_inverted ? 255u - row[x] : row[x];
                low = v < low ? v : low;
                high = v > high ? v : high;
            }
        }
        *lowest = low;
        *highest = high;
    }

private:
    static int32_t Wrap(int64_t v, int32_t n) { return static_cast<int32_t>(((v % n) + n) % n); }

    const CImNav8& m_nav;
    int32_t m_width;
    int32_t m_height;
    int64_t m_step;
    int64_t m_originX;
    int64_t m_originY;
    bool m_inverted;
};
