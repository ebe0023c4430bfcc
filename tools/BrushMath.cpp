#include <tools/BrushMath.h>

#include <cmath>

namespace brushmath {

float WrapTurns(float x)
{
    if (!std::isfinite(x))
        return 0;
    float r = std::fmod(x, 1.0f);
    if (r < 0)
        r += 1.0f;
    // fmod of a tiny negative value plus 1 rounds to 1 in single precision.
    return r >= 1.0f ? 0.0f : r;
}

} // namespace brushmath
