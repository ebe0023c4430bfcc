// Fuzzes the PNG and JPEG decoders through the image codec, at full size (the codec's own side limit
// and the load budget, no limit of the harness's): the input is decoded from a memory stream into a
// 32-bit and an 8-bit image, and from a file stream (the decoders then read as they go, knowing only
// the file's size). Nothing is printed.
//
// Properties: a failed decode leaves the image as it was (a 1 x 1 image holding a marker pixel); a
// decoded picture is within the side limit; the memory stream is only read.
// Budget: none of the harness's own: the decoders refuse pictures beyond the load budget
// (host/LoadBudget.h) and pictures whose data is too short for the size they announce before they
// allocate, so no input makes a decode claim more than the budget. Inputs above 1 MiB are skipped
// (enough for any header and a few scans).
//
// Links: px_imaging

#include "FuzzSupport.h"

#include <foundation/vCFile.h>
#include <imaging/CImNavBase.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/ImageCodec.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxInput = 1024 * 1024;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

uint8_t* FirstPixel(CImageBase& image)
{
    void* pixels = nullptr;
    Check(image.LockPixels(&pixels) == kResultOK);
    return static_cast<uint8_t*>(pixels);
}

void Decode(vCStream& stream, CImageBase& image)
{
    const int64_t start = stream.Tell();
    Check(image.Create(1, 1) == 0);
    std::memset(FirstPixel(image), 0x5A, static_cast<size_t>(image.BytesPerPixel()));
    const int32_t result = DecodePictureFromStream(&stream, &image);
    if (result != 0) {
        Check(image.Width() == 1 && image.Height() == 1);
        Check(FirstPixel(image)[0] == 0x5A);
    } else {
        Check(image.Width() >= 1 && image.Width() <= kMaxDecodeSide);
        Check(image.Height() >= 1 && image.Height() <= kMaxDecodeSide);
    }
    (void)stream.Seek(start); // back to where the decode started, inside the data
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    fuzz::InputStream input(data, size);
    CImage colour;
    CImage8 grey;
    Decode(input.Stream(), colour);
    Decode(input.Stream(), grey);
    Check(input.Holds(data, size));

    const std::string path = fuzz::WriteInputFile("ImageCodec", data, size);
    vCFile file;
    if (!path.empty() && file.Open(std::string_view(path), vCFile::kModeRead) == 0) {
        Decode(file, colour);
        Decode(file, grey);
    }
    return 0;
}
