#pragma once

#include <host/HostPNG.h>

#include <cstddef>
#include <cstdint>

// The platform's JPEG encoder and decoder (libjpeg-turbo). The pixel forms, errors, decode target and
// byte reader and writer are the PNG codec's (host/HostPNG.h).
// Threads: the functions keep no state; any thread may call them, each call on its own data.
namespace host {

// Decodes a baseline or progressive JPEG picture into target as pixels of the given form, alpha 255.
// Pictures wider or higher than maxSide, or whose pixels exceed the load budget (host/LoadBudget.h),
// give TooLarge before the target is asked for rows, and the decoder's working memory is capped by
// what the budget leaves (and kJPEGMemoryLimit), so a hostile progressive file cannot claim gigabytes.
// A picture with more 8 x 8 blocks than eight per byte left is BadData before anything is allocated,
// and so is data that the library reports as corrupt (it would fill the damage with grey). Grey, YCbCr, RGB and CMYK
// (Adobe's inverted form included) pictures are read; Grey8 goes through detail::LumaOverBlack. Data that ends before
// the last scan line is BadData; a missing end marker after it is not.
CodecError DecodeJPEG(const ByteReader& source, CodecPixels pixels, int32_t maxSide, DecodeTarget& target);
CodecError DecodeJPEG(const uint8_t* data, size_t size, CodecPixels pixels, int32_t maxSide, DecodeTarget& target);

// The most working memory the JPEG decoder may allocate for one picture (coefficient buffers of
// progressive files, row buffers), beyond the target's rows.
constexpr size_t kJPEGMemoryLimit = size_t { 1 } << 30;

// Encodes width x height pixels (rows rowBytes apart) as a baseline JPEG of the given quality (percent,
// clamped to 1..100) with the library's default 2 x 2 chroma subsampling; ARGB32 pixels lose their
// alpha (the colour channels are stored as they are), Grey8 gives a one-channel JPEG. The bytes go to
// sink as they are produced (a failure can leave part of them written).
CodecError EncodeJPEG(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, CodecPixels form,
    int32_t quality, const ByteWriter& sink);

} // namespace host
