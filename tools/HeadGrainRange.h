#pragma once

#include <tools/CHeadState.h>

// The grain range of a step's two heads as the dabs that move it along the step take it: the previous
// head's range in prevMin / prevMax, the current head's in curMin / curMax.
namespace headgrain {

template<typename Dab> void Take(Dab& dab, const CHeadState& previous, const CHeadState& current)
{
    dab.prevMin = previous.grainMin;
    dab.prevMax = previous.grainMax;
    dab.curMin = current.grainMin;
    dab.curMax = current.grainMax;
}

} // namespace headgrain
