#pragma once

#include <foundation/vCGeometry.h>

#include <cstdint>

class CImage;
class CMemBlock;
class vCString;

// The gallery's quick look into painting documents: the painting's size, its preview picture, its
// paper colour and whether a script recording rides along, read straight from the file without the
// document reader and without touching any engine state. Only the two header lines, the chunk headers
// and the few payloads needed are read; every other chunk is skipped by seeking.
//
// Documents of the current format (line 2 "Pinxora 2") preview their thumbnail chunk, or the full-size
// composite that directly follows it when more than 256 pixels of width are asked for; documents of
// the earlier format (line 2 starting "Pinxora" or "Huecrate") preview their layer colour image over
// their stored paper colour. A file of any other kind gives no preview and no failure.
//
// Nothing in the file is trusted: a chunk whose size is 0 or runs past the end of the file ends the
// walk quietly, the painting-information block must hold its two size fields after the name, and a
// preview payload above kMaxPreviewBytes is passed over as if its block could not be sized.
// Threads: any thread (the gallery's table cells on the main thread, exports on a background thread);
// every call keeps its state in locals. Ownership: blocks, sizes and images are the caller's.
namespace gallery_preview {

// The chunk tags the quick reader looks at.
constexpr uint32_t kTagPaintingInfo = 0xFF003002;
constexpr uint32_t kTagPaperColour = 0xFF003007; // earlier format only
constexpr uint32_t kTagThumbnail = 0xFF003081; // current format
constexpr uint32_t kTagLayerColourImage = 0xFF00300B; // earlier format's preview
constexpr uint32_t kTagFullSizeImage = 0xFF003B00; // current format
constexpr uint32_t kTagRecordingMarker = 0xFF004285;

// A painting wider or higher than this is not previewed (result 5, its size reported): the largest side
// of a painting the program makes (the canvas's limit), so every painting it can make shows its stored
// preview (tablet paintings are commonly 2048 x 1536); only a file that claims more is passed over.
constexpr int32_t kMaxPreviewedSide = 32000;
// Asked widths above this use the full-size composite when the document carries one.
constexpr int32_t kThumbnailWidth = 256;
// The paper colour the callers start from: a light cream.
constexpr uint32_t kDefaultPaperColour = 0xFFFFFFE0u;
// Larger preview payloads are not read into memory.
constexpr int64_t kMaxPreviewBytes = int64_t { 128 } << 20;

// The producer of a document, from its second header line: 2 the current format, 1 the earlier one, 0
// not a painting document (or another producer).
int32_t ProducerKind(const char* line2, int32_t length);

} // namespace gallery_preview

// The painting's width and height as floats into size. Always 0: size stays untouched when the file is
// not a painting document or has no information block.
[[nodiscard]] int32_t ReadPaintingInfoFromFile(const vCString& path, vCRPoint* size);

// The painting's size, its preview PNG bytes (block resized to the chunk), its paper colour (an
// earlier-format document's stored colour; paperColour keeps the caller's value otherwise) and the
// recording marker that directly follows the preview. The full-size composite is taken instead of the
// thumbnail when requestedWidth (as an integer) is above 256 and it directly follows the thumbnail.
// 0 (also when the file gives no preview: block unchanged), or 5 when the painting is wider or higher
// than kMaxPreviewedSide pixels (size is then reported, no preview read). Any output may be null.
[[nodiscard]] int32_t ReadPaintingPreview(const vCString& path, float requestedWidth, float requestedHeight,
    vCRPoint* size, uint32_t* paperColour, CMemBlock* block, uint32_t* recordingMarker);

// ReadPaintingPreview asking for 10000 x 10000 over the default paper colour. Always 0: a painting
// too large to preview leaves block as it was.
[[nodiscard]] int32_t ReadPaintingInfo(const vCString& path, CMemBlock* block, uint32_t* recordingMarker);

// Called with the finished preview before DrawPaintingPreview hands it out: the image, its fitted size.
using PreviewDrawCallback = void (*)(void* context, CImage* image, const vCPoint& size);

// The preview fitted into requestedWidth x requestedHeight without enlarging (integer sizes: a wider
// picture is narrowed to the width keeping its proportion, then a higher one to the height), drawn over
// the paper colour: a new image the caller deletes with PXDelete, or null when the file gives no
// preview, its bytes are no PNG picture, the fitted size is empty or memory runs out. size receives the
// painting's size and recordingMarker the marker, as ReadPaintingPreview gives them.
CImage* DrawPaintingPreview(const vCString& path, float requestedWidth, float requestedHeight, vCRPoint* size,
    uint32_t* recordingMarker, PreviewDrawCallback callback = nullptr, void* context = nullptr);
