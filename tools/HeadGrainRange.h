#pragma once

#include <tools/CHeadState.h>

#include <cstdint>

// The grain range of a step's two heads: as the dabs that move it along the step take it, and as a dab
// measures the current head's range over the grain cells under it.
namespace headgrain {

// The previous head's range in prevMin / prevMax, the current head's in curMin / curMax.
template<typename Dab> void Take(Dab& dab, const CHeadState& previous, const CHeadState& current)
{
    dab.prevMin = previous.grainMin;
    dab.prevMax = previous.grainMax;
    dab.curMin = current.grainMin;
    dab.curMax = current.grainMax;
}

// The low end of a range no grain cell has been measured into yet (above every grain value).
constexpr int32_t kUnmeasured = 999999999;

// Opens the current head's range for a fresh measure.
inline void OpenMeasure(CHeadState& current)
{
    current.grainMin = kUnmeasured;
    current.grainMax = 0;
}

// Moves the current head's range to the previous head and opens the current one for a fresh measure.
// True at the stroke's first dab (the previous head's range was never set: its high end is -1).
inline bool PassOn(CHeadState& previous, CHeadState& current)
{
    const bool first = previous.grainMax == -1;
    previous.grainMin = current.grainMin;
    previous.grainMax = current.grainMax;
    OpenMeasure(current);
    return first;
}

// Closes the current head's measure: a range no grain cell reached is 0..0, and at the stroke's first
// dab the previous head takes the same range (the first step has no range of its own before it).
inline void CloseMeasure(CHeadState& previous, CHeadState& current, bool firstDab)
{
    if (current.grainMin == kUnmeasured) {
        current.grainMin = 0;
        current.grainMax = 0;
    }
    if (firstDab) {
        previous.grainMin = current.grainMin;
        previous.grainMax = current.grainMax;
    }
}

} // namespace headgrain
