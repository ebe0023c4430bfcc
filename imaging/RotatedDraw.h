#pragma once

#include <foundation/vCGeometry.h>

#include <cstdint>

class CImage;

// Drawing one 32-bit image into another rotated (and scaled) about a point: the transition widget's
// spinning and zooming effects and the handles of the on-canvas transform overlay. Every destination
// pixel of the touched area samples the source bilinearly at its inverse-mapped position (16.16 fixed
// point, 8-bit fractions), so the picture's edges fade over one pixel into transparency.
// Threads: stateless; any thread, for disjoint destinations. Ownership: nothing is kept.

// Whether the samples replace the destination pixels or are composited over them (CPixel::BlendOver
// by the sample's alpha).
enum class DrawBlend : int32_t { Replace = 0, Blend = 1 };

// Draws source rotated by angle (radians) and scaled by scale about the centre (centreX, centreY),
// given as fractions of the destination's width and height. touched receives the destination area
// visited: the rotated picture's bounds plus two pixels, clipped to the destination; it is empty
// when nothing was drawn (also for a zero scale). 0; 5 when a navigator cannot be locked (an image
// without pixels or compressed); 6 for a null image or a value that is not finite.
[[nodiscard]] int32_t DrawImageTransformed(CImage* destination, CImage* source, float angle, float scale, float centreX,
    float centreY, vCRect& touched, DrawBlend blend);

// DrawImageTransformed with DrawBlend::Blend.
[[nodiscard]] int32_t DrawImageTransformedBlended(
    CImage* destination, CImage* source, float angle, float scale, float centreX, float centreY, vCRect& touched);

// Draws source, unscaled, rotated by angle (radians) about its own centre and centred on centre
// (destination pixels), limited to clip. Destination pixel at offset e from centre takes the source
// pixel at the source's centre plus e turned by angle, so the picture appears turned by minus angle.
// 0 (also when the area is empty); 5 when a navigator cannot be locked; 6 for a null image or a value
// that is not finite.
[[nodiscard]] int32_t RotateImage(
    CImage* destination, CImage* source, float angle, vCRPoint centre, const vCRect& clip, DrawBlend blend);
