#pragma once

// The reader's helpers shared by its source files (not in the library's interface).

#include <document/PaintingDocument.h>
#include <document/PaintingDocumentReader.h>

#include <foundation/ResultCode.h>

#include <cstdint>
#include <utility>
#include <vector>

class CCanvas;
class CellRecordLayouts;
class vCProgress;
class vCStream;
struct CProjectInfo;

// One 8-bit header line up to and without its LF (at most 1024 bytes, not past end), MacRoman: 0, or 1
// when the stream ends before a line feed or the line is too long.
[[nodiscard]] int32_t ReadDocumentLine(vCStream* stream, int64_t end, vCString* line);
// Whether the line less its last character (the CR) equals the text exactly.
bool DropLastEquals(const vCString& line, const vCString& text);
// The line less tabs, blanks, CR and LF at both ends.
vCString TrimLine(const vCString& line);
// The colour as 0xFFRRGGBB, each channel x 255 rounded half away from zero.
uint32_t PackedColour(const CColourFloats& colour);

// Checks the document body from body to end before anything is read into the painting: every chunk
// lies within the document, the information chunk's name ends inside it and the painting's size keeps
// within the document bounds and the cell budget, and every layer record reads whole into a scratch
// layer; a Whole document also holds the chunks every full save writes (DocumentExtent). 0, or 16 for
// a damaged document; 5 (told to the painter) for a painting past the canvas's memory budget. Where
// the rows of the layers' cell records lie goes into layouts (when not null), for the read after it.
// The cell records are read as records says (null: the usual way). The payloads of the chunks the read
// passes over unread (the saved thumbnail and composite, which only previews of the file read) go into
// unread (when not null) as [from, to) positions, in order.
[[nodiscard]] int32_t CheckDocumentBody(vCStream* stream, int64_t body, int64_t end, uint32_t version, CCanvas* canvas,
    DocumentExtent extent, CellRecordLayouts* layouts = nullptr, const CellRecordOptions* records = nullptr,
    std::vector<std::pair<int64_t, int64_t>>* unread = nullptr);

// The import of a document of an earlier version, the file after its two header lines.
[[nodiscard]] int32_t ImportLegacyDocument(CPaintingDocumentHost* host, vCStream* stream, int64_t end,
    CProjectInfo* current, const CProjectInfo* request, vCProgress* progress, CPaintingReaderState& state);

// One chunk of the current format, the stream at its payload of size bytes, read into the walk's state.
// 0 or the chunk's failure.
[[nodiscard]] int32_t ReadPaintingChunk(CPaintingDocumentHost* host, vCStream* stream, uint32_t tag, int64_t size,
    CProjectInfo* current, CCanvas* canvas, vCProgress* progress, CPaintingReaderState& state);

// One chunk of an earlier format, the stream at its payload. 0 or the chunk's failure.
[[nodiscard]] int32_t ImportLegacyChunk(CPaintingDocumentHost* host, vCStream* stream, uint32_t tag, int64_t size,
    CProjectInfo* current, CPaintingReaderState& state);

// The information chunk's fields: the name (UTF-16 up to its terminator, which must lie inside the
// chunk with the two sizes after it), width and height. 0 or 16.
[[nodiscard]] int32_t ReadInfoBlock(vCStream* stream, int64_t size, vCString* name, uint32_t* width, uint32_t* height);
// A chunk's 4-byte value: 5 when the chunk is shorter than 4 bytes, else the stream's result.
[[nodiscard]] int32_t ReadScalar(vCStream* stream, int64_t size, uint32_t* value);
[[nodiscard]] int32_t ReadScalar(vCStream* stream, int64_t size, int32_t* value);
[[nodiscard]] int32_t ReadScalar(vCStream* stream, int64_t size, float* value);
// A chunk's 4-byte value that places something in the painting (the walk's layout flag is set once it
// is read): as ReadScalar.
template<typename T>
[[nodiscard]] int32_t ReadLayoutScalar(vCStream* stream, int64_t size, T* value, CPaintingReaderState& state)
{
    if (int32_t result = ReadScalar(stream, size, value))
        return result;
    state.bLayout = 1;
    return kResultOK;
}
// v held to 0..1 (NaN gives 0).
float Clamp01(float v);
// Whether a painting of w x h cells lies within the side bounds and the cell budget.
bool PaintingSizeFits(uint32_t w, uint32_t h);
// What the information chunk leaves in the description when its size is outside the bounds: a
// current document records the name and size it read (the walk goes on past the refused chunk); an
// earlier version's import leaves the description as it was.
enum class RefusedSize { Recorded, Dropped };
// The information chunk (ReadInfoBlock): the load scale back to 1, the name and size into current, and
// the painting of that size made (the interface told first). 17 for a size outside the bounds, else 0,
// the block's failure or the backbone's.
[[nodiscard]] int32_t ReadInfoAndStartPainting(CPaintingDocumentHost* host, vCStream* stream, int64_t size,
    CProjectInfo* current, CPaintingReaderState& state, RefusedSize refused);
// The current tool chunk: its 4-byte number made a tool id by toolOf and selected; a tool this build
// cannot select leaves the current one (the painting is read either way). 0 or a failure of ReadScalar.
[[nodiscard]] int32_t ReadCurrentTool(
    CPaintingDocumentHost* host, vCStream* stream, int64_t size, int32_t (*toolOf)(uint32_t number));
// The colour chunk: its 4-byte word 0x??RRGGBB made the foreground colour (opaque, its hue, lightness
// and saturation worked out from the RGB). 0 or a failure of ReadScalar.
[[nodiscard]] int32_t ReadPackedColour(CPaintingDocumentHost* host, vCStream* stream, int64_t size);
// A chunk's payload copied into a memory stream at position 0 (size already checked against the
// stream): 0, 5 or a stream failure.
[[nodiscard]] int32_t CopyPayload(vCStream* stream, int64_t size, class vCMemFile* out);
