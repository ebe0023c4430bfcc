#pragma once

#include <cstdint>

// One point of a stroke as the tools keep it: the eight words of a pen sample (position in canvas
// pixels, pressure, tilt, rotation, break flag, barrel twist, finger wheel) and a ninth, the corner
// flag. The break flag and the corner flag are integer words: a break flag of 0 marks a live sample
// that is averaged with the previous one, and a corner flag of 1 marks a point where the stroke turns
// back by more than 90 degrees (0 for a point made from a pen sample).
// Threads: a plain value. Owned by whoever holds it.
struct CStrokePoint {
    float x { 0 };
    float y { 0 };
    float pressure { 1.0f };
    float tilt { 1.0f };
    float rotation { 0 };
    int32_t breakFlag { 0 };
    float barrelTwist { 0 };
    float fingerWheel { 1.0f };
    int32_t cornerFlag { 0 };

    friend bool operator==(const CStrokePoint&, const CStrokePoint&) = default;
};

static_assert(sizeof(CStrokePoint) == 36, "a stroke point is nine 32-bit words");
