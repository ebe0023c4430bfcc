#pragma once

#include <foundation/vCGeometry.h>

#include <cstdint>

// The stretch of a live stroke between the paint laid so far and the finger. The stroke's curve is
// drawn up to the last sample but one, and each dab point waits for two more, so the paint trails the
// finger by a few samples; the canvas draws this stretch over the shown painting (never into a layer)
// until the stroke's own dabs reach it, so the paint seems to follow the finger at once.
struct CStrokeTail {
    static constexpr int32_t kMaxPoints = 48;
    // The path in canvas pixels, from the last dab laid to where the finger is.
    vCRPoint points[kMaxPoints];
    int32_t count { 0 };
    // Half the brush's width in canvas pixels, and its colour 0xAARRGGBB (straight alpha).
    float radius { 0 };
    uint32_t colour { 0 };

    // Adds a point (a point equal to the last is skipped; past the cap the last point is replaced, so
    // the tail always ends at the newest point).
    void Add(vCRPoint point)
    {
        if (count > 0 && points[count - 1] == point)
            return;
        if (count == kMaxPoints)
            --count;
        points[count++] = point;
    }
};
