// Fuzzes the gallery's quick preview reader: the input is a painting document file (its header lines,
// then tagged chunks), read for its size, for its preview at a small and a large request, and drawn
// fitted into 64 x 48 over its paper colour.
//
// Properties: the result is 0 or 5 (a painting too large to preview); a preview block never holds more
// bytes than the file; a drawn preview fits the requested size.
// Budget: none of the harness's own: preview payloads above the reader's limit are not read, and the
// picture decoder keeps to the load budget. Inputs above 1 MiB are skipped.
//
// Links: px_document

#include "FuzzSupport.h"

#include <document/GalleryPreview.h>
#include <foundation/CMemBlock.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>
#include <imaging/CImage.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kMaxInput = 1024 * 1024;

void ReadPreview(const vCString& path, float width, size_t size)
{
    vCRPoint painting {};
    uint32_t paper = gallery_preview::kDefaultPaperColour;
    uint32_t marker = 0;
    CMemBlock block;
    int32_t result = ReadPaintingPreview(path, width, width, &painting, &paper, &block, &marker);
    if ((result != 0 && result != 5) || block.GetCount() > size)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string file = fuzz::WriteInputFile("GalleryPreview", data, size);
    if (file.empty())
        return 0;
    vCString path;
    if (path.SetFromUTF8(file) != kResultOK)
        return 0;
    vCRPoint painting {};
    if (ReadPaintingInfoFromFile(path, &painting) != 0)
        std::abort();
    ReadPreview(path, 100.0f, size);
    ReadPreview(path, 900.0f, size);
    CImage* image = DrawPaintingPreview(path, 64.0f, 48.0f, &painting, nullptr);
    if (image && (image->Width() > 64 || image->Height() > 48))
        std::abort();
    PXDelete(image);
    return 0;
}
