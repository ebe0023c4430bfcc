#pragma once

#include <cstdint>

class CImNavBase;
class CImageBase;

// Copying pixels between images and navigators, with conversion between 8-bit (grey or mask), 16-bit
// (amount) and 32-bit (CPixel) pixels, and expanding the run-length form of a compressed image.
// Navigator-level functions work on the areas of two locked navigators; image-level functions make
// their own navigators, expand a compressed destination first and compress it again afterwards.
// Threads: stateless; any thread, for disjoint destinations. Reading a compressed source uses only
// the caller's own cursors on its mask, but the source must not be rebuilt meanwhile.
// Ownership: nothing is kept; images and navigators belong to the caller.

// The conversions between pixel sizes. A 32-bit pixel becomes the integer mean of its three colour
// channels (alpha ignored); a grey value becomes an opaque grey pixel.
inline constexpr uint8_t Grey8FromPixel(uint32_t p)
{
    return static_cast<uint8_t>((((p >> 16) & 0xFFu) + ((p >> 8) & 0xFFu) + (p & 0xFFu)) / 3u);
}
inline constexpr uint16_t Grey16FromPixel(uint32_t p)
{
    return static_cast<uint16_t>((((p >> 16) & 0xFFu) + ((p >> 8) & 0xFFu) + (p & 0xFFu)) * 257u / 3u);
}
inline constexpr uint8_t Grey8FromGrey16(uint32_t v)
{
    return static_cast<uint8_t>(v / 257u);
}
inline constexpr uint16_t Grey16FromGrey8(uint32_t v)
{
    return static_cast<uint16_t>(v * 257u);
}
inline constexpr uint32_t PixelFromGrey8(uint32_t v)
{
    return 0xFF000000u + v * 0x010101u;
}
inline constexpr uint32_t PixelFromGrey16(uint32_t v)
{
    return PixelFromGrey8(v / 257u);
}

// Copies the source area into the destination area of the same size, converting between pixels of
// 1, 2 and 4 bytes. Within one image the areas may overlap: rows are copied in the order that reads
// every source row before it is overwritten. 0 (also for an empty destination area); 6 for a null or
// unlocked navigator, areas of different sizes, a same-size copy into a compressed image or a pixel
// size that cannot be converted.
[[nodiscard]] int32_t CopyNav(CImNavBase* destination, CImNavBase* source);

// Expands a compressed image's run-length form into the navigator's area: a compressed CImage into a
// 4-byte area, a compressed CImage8 into a 1-byte area, destination-width pixels of each of the first
// destination-height rows. Any other pairing writes nothing. 0; 6 for a null or unlocked destination
// or a null or invalid image.
[[nodiscard]] int32_t DecodeRLEToNav(CImNavBase* destination, CImageBase* image);

// Copies the top-left area the two images share (the smaller width by the smaller height), expanding
// a compressed source and converting pixel sizes; a compressed destination is expanded first and
// compressed again afterwards. 0 when there is nothing to copy (a null, invalid or empty image); 5
// when a navigator cannot be locked; otherwise the failure of the step that failed.
[[nodiscard]] int32_t CopyImage(CImageBase* destination, CImageBase* source);
