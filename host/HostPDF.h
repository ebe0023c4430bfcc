#pragma once

#include <host/HostFile.h>

#include <cstdint>
#include <string>

// A picture written as a one-page PDF with cairo, for printing: an A4 page, landscape when the picture
// is wider than tall, else portrait, with the picture fitted inside 36-point margins and centred.
// Threads: any thread; nothing is shared.
namespace host {

enum class PageOrientation { Portrait, Landscape };

// The orientation a picture of that size is printed in.
inline PageOrientation OrientationFor(int32_t width, int32_t height)
{
    return width > height ? PageOrientation::Landscape : PageOrientation::Portrait;
}

// Writes pixels (width x height, rowBytes apart, 0xAARRGGBB words with premultiplied alpha) to path as a
// PDF. None, BadArgument for an empty picture or one whose rows overlap, or the failure to write.
HostError WritePicturePDF(
    const std::string& path, const uint32_t* pixels, int32_t width, int32_t height, int32_t rowBytes);

} // namespace host
