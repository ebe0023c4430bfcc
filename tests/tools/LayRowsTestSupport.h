#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// What the oil brush's and the paint roller's lay rows tests share: a stretch of cell inputs in the row
// form both tools take, and the drawing of the inputs both draw alike.
namespace layrowstest {

// A stretch's inputs; RowIn is the tool's row input (the same fields for both tools).
template<typename RowIn> struct Stretch {
    explicit Stretch(size_t n)
        : f(n)
        , u(n)
        , sa(n)
        , thickness(n)
        , flag(n)
        , deposit(n)
        , coverage(n)
        , grain(n)
    {
    }
    std::vector<float> f, u;
    std::vector<uint32_t> sa, thickness, flag;
    std::vector<int32_t> deposit, coverage, grain;
    RowIn In() const
    {
        return { f.data(), sa.data(), deposit.data(), coverage.data(), u.data(), grain.data(), thickness.data(),
            flag.data() };
    }
};

inline uint32_t Next(uint32_t* state)
{
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

// Cell i's thickness, flag, coverage, place along and grain (below, inside and above the dab's paper
// ranges), drawn from *r in that order, from their ends, thresholds and ranges.
template<typename RowIn, typename Dab> void DrawSharedInputs(Stretch<RowIn>& s, size_t i, uint32_t* r, const Dab& dab)
{
    static const uint32_t kThickness[] = { 0, 1, 2, 255, 3000, 65534, 65535 };
    static const int32_t kCoverage[] = { 0, 1, 127, 255, 256 };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float kPlaces[] = { 0.0f, 1.0f, 0.5f, 0.25f, 0.999999f, 1e-7f, nan };
    const int32_t lo = std::min({ dab.prevMin, dab.prevMax, dab.curMin, dab.curMax });
    const int32_t hi = std::max({ dab.prevMin, dab.prevMax, dab.curMin, dab.curMax });
    s.thickness[i] = Next(r) % 3 == 0 ? Next(r) % 65536 : kThickness[Next(r) % 7];
    s.flag[i] = Next(r) % 2;
    s.coverage[i] = Next(r) % 4 == 0 ? static_cast<int32_t>(Next(r) % 257) : kCoverage[Next(r) % 5];
    s.u[i] = Next(r) % 2 == 0 ? static_cast<float>(Next(r)) / 16777215.0f : kPlaces[Next(r) % 7];
    s.grain[i] = lo - 3 + static_cast<int32_t>(Next(r) % static_cast<uint32_t>(hi - lo + 7));
}

} // namespace layrowstest
