#pragma once

#include <cstdint>

// The framework's plain geometric values. Rectangles are half-open in use (right and bottom lie one
// past the last pixel); the helpers that take them treat the four numbers as given.
struct vCPoint {
    int32_t x { 0 };
    int32_t y { 0 };
    friend bool operator==(const vCPoint&, const vCPoint&) = default;
};

struct vCRPoint {
    float x { 0 };
    float y { 0 };
    friend bool operator==(const vCRPoint&, const vCRPoint&) = default;
};

struct vCRect {
    int32_t left { 0 };
    int32_t top { 0 };
    int32_t right { 0 };
    int32_t bottom { 0 };
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    friend bool operator==(const vCRect&, const vCRect&) = default;
};

struct vCRRect {
    float left { 0 };
    float top { 0 };
    float right { 0 };
    float bottom { 0 };
    friend bool operator==(const vCRRect&, const vCRRect&) = default;
};

// A float triple, also used as a colour (red, green, blue).
struct C3RPoint {
    float x { 0 };
    float y { 0 };
    float z { 0 };
    friend bool operator==(const C3RPoint&, const C3RPoint&) = default;
};
