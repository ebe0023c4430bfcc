#pragma once

#include <cstdint>

class CImNavBase;
class CImageBase;

// Filling an area by repeating a picture, and stretching frame pictures to any size while keeping their
// corners (nine-slice) or their two ends (three-slice) unscaled: how panels, buttons and bars are drawn
// from small resource images.
// Threads: stateless; any thread, for disjoint destinations. Ownership: nothing is kept.

// How the stretched pieces of a sliced picture are filled: resampled to size, or repeated.
enum class SliceFill : int32_t { Stretch = 0, Tile = 1 };

// The axis along which ScaleImageThreeSlice stretches.
enum class SliceAxis : int32_t { Vertical = 0, Horizontal = 1 };

// Fills the destination area with copies of the source area starting at the area's top-left corner:
// destination (x, y) takes source (x mod source width, y mod source height). 32-bit from 32-bit copies,
// 32-bit from 8-bit writes opaque grey, 8-bit from 8-bit copies, 8-bit from 32-bit writes the mean of
// the colour channels; other pixel sizes write nothing. alignment is always 0. 0 (nothing written for
// an empty destination or source area); 6 for a null or unlocked navigator.
[[nodiscard]] int32_t TileFillNav(CImNavBase* destination, CImNavBase* source, int32_t alignment);

// Nine-slice scaling: the four corners (a third of the source's side, at most half the destination's)
// are copied unscaled, the four edges and the centre (always the source's middle third) stretched or
// tiled. 0; 6 for a null image; otherwise the first failure of a piece, which ends the drawing.
[[nodiscard]] int32_t ScaleImageNineSlice(CImageBase* destination, CImageBase* source, SliceFill fill);

// Three-slice scaling along one axis: both ends (a third of the source, at most half the destination)
// keep their length and the middle is stretched (box-averaged when it shrinks by 2x or more) or tiled;
// across the axis the source is taken at the destination's size, so a smaller destination takes only
// the source's first rows (or columns). 0; 6 for a null image; 24 when a navigator cannot be locked;
// otherwise the first failure of a piece, which ends the drawing.
[[nodiscard]] int32_t ScaleImageThreeSlice(CImageBase* destination, CImageBase* source, SliceAxis axis, SliceFill fill);
