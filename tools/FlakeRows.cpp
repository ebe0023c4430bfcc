/*
 * Fills a row's coverage and plane heights, letting the wide form take the cells it can and the
 * baseline the remainder.
 */
#include <tools/FlakeRows.h>

#include <imaging/SimdForms.h>

#include <cstdlib>

namespace flakerows {

void FlakeRowBaseline(const SFlakeRow& f, int32_t x0, int32_t y, int32_t count, float* coverage, int32_t* plane)
{
    const float dy = static_cast<float>(y) - f.cy;
    for (int32_t i = 0; i < count; ++i) {
        const float dx = static_cast<float>(x0 + i) - f.cx;
        const float u = f.cosPhi * dx + f.sinPhi * dy, v = f.cosPhi * dy - f.sinPhi * dx;
        // With s = 4, u = 3.5 and v = 0 the square gives 0.5 x 1 = 0.5, half a pixel inside its
        // side.
        coverage[i] = f.square ? SquareAxis(u, f.s) * SquareAxis(v, f.s) : DiscCoverage(u * u + v * v, f.s);
        plane[i] = coverage[i] > 0 ? PlaneHeight(f.h, u, v, f.s) : 0;
    }
}

void FlakeRow(const SFlakeRow& f, int32_t x0, int32_t y, int32_t count, float* coverage, int32_t* plane)
{
    int32_t done = 0;
#if defined(PX_FLAKE_ROWS_AVX2)
    bool within = true;
    // Widened to 64 bits first, since the absolute value of the lowest 32-bit integer would
    // overflow.
    for (int32_t height : f.h)
        within = within && std::abs(static_cast<int64_t>(height)) <= kMaxCornerHeight;
    if (within && ChosenSimdForms() == SimdForms::AVX2)
        done = FlakeRowAVX2(f, x0, y, count, coverage, plane);
#endif
    // With done = count this loops over nothing.
    FlakeRowBaseline(f, x0 + done, y, count - done, coverage + done, plane + done);
}

} // namespace flakerows
