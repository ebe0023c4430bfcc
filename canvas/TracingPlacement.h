#pragma once

#include <foundation/vCGeometry.h>

#include <cstdint>

class CImNav;

// Where the tracing image lies over the painting, shared by the colour pick, the overlay drawing and
// the conversion into paint. For a canvas position (x, y) in canvas pixels the image position is
// (sx x + ox, sy y + oy), every value in 16.16 fixed point (64-bit, so that no offset or image size can
// overflow). W x H is the canvas, w x h the image:
//   mode 0, fit:          sx = (w << 16) / W, sy = (h << 16) / H, ox = oy = 0 (stretched onto the canvas)
//   mode 1, inside fit:   s = max((w << 16) / W, (h << 16) / H), sx = sy = s,
//                         ox = (w 65536 - s W) / 2, oy = (h 65536 - s H) / 2 (all of it shows, centred)
//   mode 2, outside fit:  the same with the smaller step (it covers the canvas, centred, cropped)
//   modes 3, 4:           s = round(65536 / clamp(scale, 0.1, 10)) (half away from zero),
//                         ox = (w 65536 - W s) / 2 - offset.x s, oy likewise (the image at the scale,
//                         centred on the canvas centre plus the offset); mode 4 repeats the image.
// The divisions truncate toward zero, as integer division does.
// Threads: stateless; any thread (the display's bands place pixels while the main thread waits).

// The tracing image's placement modes.
enum TracingScaleMode : int32_t {
    kTracingFit = 0,
    kTracingInsideFit = 1,
    kTracingOutsideFit = 2,
    kTracingNoScale = 3,
    kTracingTile = 4,
};

// The scale limits of modes 3 and 4.
constexpr float kTracingScaleMin = 0.1f;
constexpr float kTracingScaleMax = 10.0f;

struct TracingPlacement {
    int64_t sx { 0 };
    int64_t sy { 0 };
    int64_t ox { 0 };
    int64_t oy { 0 };
    int32_t imageWidth { 0 };
    int32_t imageHeight { 0 };
    bool tiled { false };
};

// The scale held to 0.1 .. 10; NaN gives the smallest scale.
float ClampTracingScale(float scale);

// The placement of a w x h image over a W x H canvas in the mode; false (and nothing placed) for an
// unknown mode or a side below 1.
bool PlaceTracingImage(int32_t mode, float scale, vCPoint offset, int32_t canvasWidth, int32_t canvasHeight,
    int32_t imageWidth, int32_t imageHeight, TracingPlacement* out);

// The sample of the placed image at an image position (16.16) with the pixels outside the image
// counting as transparent, so that the picture fades out over one pixel along its edges; in tile mode
// the position wraps around the image first and there is no edge. 0 when no image pixel lies among
// the four around the position.
uint32_t SampleTracingImage(const CImNav& image, const TracingPlacement& placement, int64_t x, int64_t y);
