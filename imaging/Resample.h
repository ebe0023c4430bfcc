#pragma once

#include <cstdint>

class CImNavBase;
class CImageBase;

// Resampling an area or a whole image to another size: bilinear for enlargements and mild reductions,
// area averaging (box) for reductions of 2x and more when asked, an alpha-weighted variant for 32-bit
// pictures with transparency, and the same reading straight from the run-length form of a compressed
// image. Positions are 16.16 fixed point and interpolation fractions 8-bit; the step from one
// destination pixel to the next is source size x 65536 / destination size. Products of positions and
// sums over boxes are computed in 64 bits, so no source size can overflow them.
// Threads: stateless; any thread, for disjoint destinations. A compressed source is read through the
// function's own cursors, but must not be rebuilt meanwhile.
// Ownership: nothing is kept; images and navigators belong to the caller.

// Whether ScaleNav, ScaleRLEToNav and ScaleImage average boxes when they reduce by 2x or more on both
// axes, instead of sampling bilinearly.
enum class ResampleFilter : int32_t { Bilinear = 0, Box = 1 };

// The widest or tallest source ScaleNav takes.
inline constexpr int32_t kMaxScaleSource = 32766;

// Resamples the source area (1- or 4-byte pixels) to the destination area (1 or 4 bytes), converting
// grey and colour as CopyNav does. Equal sizes copy. 0 (also for an empty destination or source area,
// which changes nothing); 6 for a null or unlocked navigator, a source wider or taller than
// kMaxScaleSource, or another pixel size.
[[nodiscard]] int32_t ScaleNav(CImNavBase* destination, CImNavBase* source, ResampleFilter filter);

// Area-average reduction: destination pixel (x, y) is the plain mean of the source box it covers, every
// channel (alpha included) on its own. A destination pixel that covers no source pixel (the area grows
// on that axis) is left as it was. 0, or 6 as ScaleNav.
[[nodiscard]] int32_t BoxReduceNav(CImNavBase* destination, CImNavBase* source);

// Alpha-aware resampling of 32-bit areas: alpha-weighted bilinear while both steps are below 2.0,
// else alpha-weighted boxes, so the colour of transparent pixels never bleeds into the result. 0, or
// 6 for a null or unlocked navigator or pixels that are not 32-bit.
[[nodiscard]] int32_t ScaleNavBilinear32(CImNavBase* destination, CImNavBase* source);

// Resamples a compressed CImage or CImage8 from its run-length form into the navigator's area
// (4- or 1-byte pixels, converted as ScaleNav does). 0 (nothing written for an uncompressed image or an
// empty destination); 6 for a null or unlocked destination or a null or invalid image.
[[nodiscard]] int32_t ScaleRLEToNav(CImNavBase* destination, CImageBase* image, ResampleFilter filter);

// BoxReduceNav reading a compressed image's run-length form. 0 or 6 as ScaleRLEToNav.
[[nodiscard]] int32_t BoxReduceRLEToNav(CImNavBase* destination, CImageBase* image);

// Resamples the whole source into the whole destination, reading a compressed source from its
// run-length form; a compressed destination is expanded first and compressed again on success. 0
// when there is nothing to do (a null, invalid or empty image); 5 when a navigator cannot be locked;
// otherwise the failure of the step that failed.
[[nodiscard]] int32_t ScaleImage(CImageBase* destination, CImageBase* source, ResampleFilter filter);

// ScaleNavBilinear32 over whole 32-bit images, as ScaleImage; 6 when the source is compressed.
[[nodiscard]] int32_t ScaleImage32(CImageBase* destination, CImageBase* source);
