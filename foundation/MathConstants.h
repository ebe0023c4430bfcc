#pragma once

#include <numbers>

// Angles in radians, in the two precisions the engine computes them in. The float forms are the
// nearest floats to the double values, so code that computed its own float constant keeps its
// results bit for bit.
inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;
inline constexpr float kPiF = std::numbers::pi_v<float>;
inline constexpr float kTwoPiF = static_cast<float>(2.0 * std::numbers::pi);

static_assert(kTwoPiF == 6.28318530717958647692f && kPiF == 3.14159265358979323846f);
static_assert(kTwoPi == 6.283185307179586 && kPi == 3.141592653589793);
