// Fuzzes the preview reader of painting documents: the input is a document (its text header, then
// tagged chunks); the preview is read into a 32-bit and an 8-bit image from a memory stream and from a
// file stream, as the image loader reads a document it is handed. Nothing is printed.
//
// Properties: the reader only reads; an image it refuses keeps its size.
// Budget: none of the harness's own: previews above the reader's limit are refused before they are
// copied, and the decoders keep to the load budget. Inputs above 1 MiB are skipped.
//
// Links: px_imaging

#include "FuzzSupport.h"

#include <foundation/vCFile.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/vCPXPtgIO.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kMaxInput = 1024 * 1024;

void Read(vCStream& stream)
{
    CImage colour(3, 2);
    CImage8 grey(3, 2);
    for (CImageBase* image : { static_cast<CImageBase*>(&colour), static_cast<CImageBase*>(&grey) }) {
        (void)stream.Seek(0); // the start of the input, never refused
        vCPXPtgIO reader;
        if (reader.ReadPreview(&stream, image) != 0 && (image->Width() != 3 || image->Height() != 2))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    fuzz::InputStream input(data, size);
    Read(input.Stream());
    if (!input.Holds(data, size))
        std::abort();
    const std::string path = fuzz::WriteInputFile("Preview", data, size);
    vCFile file;
    if (!path.empty() && file.Open(std::string_view(path), vCFile::kModeRead) == 0)
        Read(file);
    return 0;
}
