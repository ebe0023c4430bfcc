#pragma once

#include <cstdint>

class CImage;

// The blur the shadow, glow and cutout effects run over their work images: the low 16-bit half of every
// pixel word blurred with the radius. 0, or 5 when the image cannot be blurred.
// Threads: the caller's thread. Nothing is kept.
[[nodiscard]] int32_t BlurEffectWorkImage(CImage* work, float radius);
