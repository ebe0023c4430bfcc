#pragma once

#include <canvas/CanvasViewGeometry.h>

#include <foundation/vCGeometry.h>

#include <cstdint>

class CImage;

// The pixels of the canvas display: how a rectangle of the view widget's image is drawn from the
// composite image at the view's zoom, rotation and mirroring, over the window's background with the
// painting's soft drop shadow. Kept apart from the canvas so that the three routines can be checked
// on small images; the canvas's draw hook fills a CanvasDisplaySource from its fields and calls them,
// in bands on the thread pool.
// Rectangles are in the destination image's local pixels (the image's origin is added when it is
// locked, as for every widget drawing); the background texture is anchored at the image's origin.
// Threads: the routines only read the source and write the rows of rect in the destination, so bands
// of disjoint rows may run at once on any threads. Nothing is owned.

// How the composite is resampled for a zoom: a straight copy at exactly 1, box reduction at 0.5001
// and below, smoothed bilinear for every other zoom.
enum class DisplaySampling { Copy, BoxReduce, Bilinear };
DisplaySampling ChooseDisplaySampling(float zoom);

// The coarsest level of rows a box-reduced view at this zoom can be drawn from: the largest power of
// two, at most kMaxLevelRows, that is no more than the fewest composite rows one view pixel's box
// spans, so that every box holds at least one row of the level. 1 (every row) for zooms that are not
// box-reduced.
inline constexpr int32_t kMaxLevelRows = 64;
int32_t DisplayLevelRows(float zoom);

// The 16-bit fraction f shaped by smoothstep into an 8-bit weight:
// ((0x30000 - 2f) x ((f x f) >> 16)) >> 24, 0 for 0 and 255 for 0xFFFF.
constexpr uint32_t SmoothstepWeight(uint32_t f)
{
    return static_cast<uint32_t>(((uint64_t { 0x30000u } - 2u * uint64_t { f }) * ((uint64_t { f } * f) >> 16)) >> 24);
}

// Everything a display band reads; a snapshot of the canvas's fields and the window's background.
struct CanvasDisplaySource {
    CImage* composite { nullptr };
    // View rectangle, zoom, rotation and mirroring (width and height are the composite's).
    CanvasViewState view;
    int32_t hidden { 0 };
    // The composite's rows that are current, when only a level of them is (a power of two from
    // DisplayLevelRows): a box-reduced view pixel then averages only the rows that are multiples of it.
    // 1: every row.
    int32_t levelRows { 1 };
    uint32_t shadowColour { 0x60000000u };
    vCRect shadowRect;
    const uint32_t* shadowH { nullptr };
    int32_t shadowHCount { 0 };
    const uint32_t* shadowV { nullptr };
    int32_t shadowVCount { 0 };
    CImage* backgroundTexture { nullptr };
    // 0x00RRGGBB; drawn opaque.
    uint32_t backgroundColour { 0 };
};

// The background alone over rect: the colour, or the texture tinted by it. 0, or 5 when an image
// cannot be locked.
[[nodiscard]] int32_t DrawDisplayBackground(const CanvasDisplaySource& source, const vCRect& rect, CImage* destination);
// Rotation 0: background and shadow outside the view rectangle, the composite inside it. 0 or 5.
[[nodiscard]] int32_t DrawDisplayAxisAligned(
    const CanvasDisplaySource& source, const vCRect& rect, CImage* destination);
// Any rotation: every pixel mapped back into the composite through the inverse view transform. 0 or 5.
[[nodiscard]] int32_t DrawDisplayRotated(const CanvasDisplaySource& source, const vCRect& rect, CImage* destination);
// The routine a band uses: nothing without a composite, the background when hidden, the rotated
// routine for a rotation other than 0, else the axis-aligned one.
[[nodiscard]] int32_t DrawDisplayRect(const CanvasDisplaySource& source, const vCRect& rect, CImage* destination);
