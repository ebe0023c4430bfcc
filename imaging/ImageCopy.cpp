#include <imaging/ImageCopy.h>

#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/CRLE.h>
#include <imaging/CRLE8.h>
#include <imaging/WholeImageSteps.h>

#include <foundation/ResultCode.h>

#include <algorithm>
#include <cstring>

namespace {

// Converts every pixel of equal-sized areas, row by row, with convert (source value) -> destination
// value.
template<typename Source, typename Destination, typename Convert>
void ConvertArea(CImNavBase& destination, CImNavBase& source, Convert convert)
{
    const int32_t width = destination.Width();
    for (int32_t y = 0; y < destination.Height(); ++y) {
        const auto* in = reinterpret_cast<const Source*>(source.RowAddress(y));
        auto* out = reinterpret_cast<Destination*>(destination.RowAddress(y));
        for (int32_t x = 0; x < width; ++x)
            out[x] = static_cast<Destination>(convert(in[x]));
    }
}

// The conversions of CopyNav for a pair of different pixel sizes; false when the pair has none.
bool ConvertPixels(CImNavBase& destination, CImNavBase& source)
{
    const int32_t to = destination.BytesPerPixel();
    const int32_t from = source.BytesPerPixel();
    if (from == 4 && to == 1)
        ConvertArea<uint32_t, uint8_t>(destination, source, [](uint32_t p) { return Grey8FromPixel(p); });
    else if (from == 4 && to == 2)
        ConvertArea<uint32_t, uint16_t>(destination, source, [](uint32_t p) { return Grey16FromPixel(p); });
    else if (from == 2 && to == 1)
        ConvertArea<uint16_t, uint8_t>(destination, source, [](uint32_t v) { return Grey8FromGrey16(v); });
    else if (from == 2 && to == 4)
        ConvertArea<uint16_t, uint32_t>(destination, source, [](uint32_t v) { return PixelFromGrey16(v); });
    else if (from == 1 && to == 2)
        ConvertArea<uint8_t, uint16_t>(destination, source, [](uint32_t v) { return Grey16FromGrey8(v); });
    else if (from == 1 && to == 4)
        ConvertArea<uint8_t, uint32_t>(destination, source, [](uint32_t v) { return PixelFromGrey8(v); });
    else
        return false;
    return true;
}

bool SameSize(const CImNavBase& a, const CImNavBase& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height();
}

} // namespace

int32_t CopyNav(CImNavBase* destination, CImNavBase* source)
{
    if (!destination || !source || !destination->IsLocked() || !source->IsLocked())
        return kResultBadArgument;
    if (destination->Width() == 0 || destination->Height() == 0)
        return kResultOK;
    if (!SameSize(*destination, *source))
        return kResultBadArgument;

    if (destination->BytesPerPixel() != source->BytesPerPixel())
        return ConvertPixels(*destination, *source) ? kResultOK : kResultBadArgument;

    const size_t rowBytes = static_cast<size_t>(destination->Width()) * static_cast<size_t>(source->BytesPerPixel());
    const int32_t height = destination->Height();
    const bool sameImage = destination->Image() == source->Image();
    if (!sameImage || destination->Area().top < source->Area().top) {
        if (destination->Image()->IsCompressed())
            return kResultBadArgument;
        // From the top: within one image the destination lies above the source, so each source row is
        // read before any row written later can reach it.
        for (int32_t y = 0; y < height; ++y)
            std::memmove(destination->RowAddress(y), source->RowAddress(y), rowBytes);
    } else if (destination->Area().top > source->Area().top) {
        // Shifted down within one image: from the bottom up, so no row is read after being overwritten.
        for (int32_t y = height - 1; y >= 0; --y)
            std::memmove(destination->RowAddress(y), source->RowAddress(y), rowBytes);
    } else {
        // The same rows, shifted sideways (or not at all): each row moves onto itself.
        for (int32_t y = 0; y < height; ++y)
            std::memmove(destination->RowAddress(y), source->RowAddress(y), rowBytes);
    }
    return kResultOK;
}

// Row y of the area takes destination-width values read from (0, y) of the mask onward.
int32_t DecodeRLEToNav(CImNavBase* destination, CImageBase* image)
{
    if (!destination || !destination->IsLocked() || !image || !image->IsValid())
        return kResultBadArgument;
    if (destination->Width() <= 0 || destination->Height() <= 0 || !image->IsCompressed())
        return kResultOK;
    const int32_t width = destination->Width();
    if (destination->BytesPerPixel() == 4) {
        if (const CImage* colour = dynamic_cast<const CImage*>(image); colour && colour->Mask()) {
            for (int32_t y = 0; y < destination->Height(); ++y)
                colour->Mask()->ReadRow(y, reinterpret_cast<uint32_t*>(destination->RowAddress(y)), width);
        }
    } else if (destination->BytesPerPixel() == 1) {
        if (const CImage8* grey = dynamic_cast<const CImage8*>(image); grey && grey->Mask()) {
            for (int32_t y = 0; y < destination->Height(); ++y)
                grey->Mask()->ReadRow(y, destination->RowAddress(y), width);
        }
    }
    return kResultOK;
}

int32_t CopyImage(CImageBase* destination, CImageBase* source)
{
    return WholeImageSteps::Run(destination, source, WholeImageSteps::Area::Common, CopyNav, DecodeRLEToNav);
}
