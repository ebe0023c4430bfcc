/*
 * Maps canvas pixels to positions in the tracing image and reads the colour there.
 * PlaceTracingImage works out the step and origin once; the caller then forms the position for
 * each pixel and hands it to SampleTracingImage with the same placement. No state is kept between
 * calls.
 */
#include <canvas/TracingPlacement.h>

#include <foundation/Rounding.h>
#include <imaging/CImNav.h>

#include <algorithm>

float ClampTracingScale(float scale)
{
    // Written so that NaN fails the first test and takes the smallest scale.
    if (!(scale >= kTracingScaleMin))
        return kTracingScaleMin;
    return std::min(scale, kTracingScaleMax);
}

bool PlaceTracingImage(int32_t mode, float scale, vCPoint offset, int32_t canvasWidth, int32_t canvasHeight,
    int32_t imageWidth, int32_t imageHeight, TracingPlacement* out)
{
    if (!out || canvasWidth < 1 || canvasHeight < 1 || imageWidth < 1 || imageHeight < 1)
        return false;
    const int64_t bigW = canvasWidth;
    const int64_t bigH = canvasHeight;
    const int64_t w = imageWidth;
    const int64_t h = imageHeight;
    // Filled locally and copied out last, so an unknown mode leaves the caller's placement
    // untouched.
    TracingPlacement p;
    p.imageWidth = imageWidth;
    p.imageHeight = imageHeight;
    switch (mode) {
    case kTracingFit:
        p.sx = (w << 16) / bigW;
        p.sy = (h << 16) / bigH;
        break;
    case kTracingInsideFit:
    case kTracingOutsideFit: {
        const int64_t across = (w << 16) / bigW;
        const int64_t down = (h << 16) / bigH;
        const int64_t s = mode == kTracingInsideFit ? std::max(across, down) : std::min(across, down);
        p.sx = p.sy = s;
        // A 200 x 100 image inside 100 x 100 gives s = 131072 and oy = -3276800 (-50 pixels), so
        // canvas row 25 reads image row 0.
        p.ox = (w * 65536 - s * bigW) / 2;
        p.oy = (h * 65536 - s * bigH) / 2;
        break;
    }
    case kTracingNoScale:
    case kTracingTile: {
        // The clamp keeps the divisor above zero and s within 6554 .. 655360; scale 2 gives 32768,
        // half an image pixel per canvas pixel.
        const int64_t s = RoundHalfAway(65536.0 / static_cast<double>(ClampTracingScale(scale)));
        p.sx = p.sy = s;
        p.ox = (w * 65536 - bigW * s) / 2 - int64_t { offset.x } * s;
        p.oy = (h * 65536 - bigH * s) / 2 - int64_t { offset.y } * s;
        p.tiled = mode == kTracingTile;
        break;
    }
    default:
        return false;
    }
    *out = p;
    return true;
}

uint32_t SampleTracingImage(const CImNav& image, const TracingPlacement& placement, int64_t x, int64_t y)
{
    const int64_t spanX = int64_t { placement.imageWidth } << 16;
    const int64_t spanY = int64_t { placement.imageHeight } << 16;
    uint32_t out = 0;
    if (placement.tiled) {
        // The position brought into the first repeat; the navigator wraps the neighbours.
        x %= spanX;
        y %= spanY;
        // The remainder keeps the sign of x: at width 4, -65536 stays negative and becomes 196608,
        // column 3.
        if (x < 0)
            x += spanX;
        if (y < 0)
            y += spanY;
        return image.SampleBilinearWrapped(&out, static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
    // One pixel before the image and its last column still meet image pixels; beyond them nothing.
    if (x < -65536 || y < -65536 || x >= spanX || y >= spanY)
        return 0;
    // Narrowing to 32 bits holds for sides up to 32768 pixels.
    image.SampleBilinear(&out, static_cast<int32_t>(x), static_cast<int32_t>(y));
    return out;
}
