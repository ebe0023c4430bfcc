#pragma once

// The bias curve of the wet and thick media (the paint tube and the watercolour): x pushed toward 0
// (g below 0.5) or toward 1 (g above 0.5) while 0 and 1 stay put.
// Threads: stateless; any thread.

// Bias(x, g) = x / ((1 / g - 2)(1 - x) + 1), single precision. For g in 0..1 and x in 0..1 the
// divisor stays above 0; a divisor that reaches 0 all the same (x far outside 0..1) gives 0 instead of
// an infinity that a later conversion to an integer could not hold.
inline float Bias(float x, float g)
{
    const float divisor = (1.0f / g - 2.0f) * (1.0f - x) + 1.0f;
    return divisor == 0 ? 0.0f : x / divisor;
}
