#pragma once

// The painting document reader: brings a document back into the open canvas. Three entries: the
// backbone's open handler (OpenPaintingDocument, which also imports documents of earlier versions),
// the plain load of a current document by path (LoadPaintingDocument), and script playback
// (LoadPaintingForScript, from a stream with a load scale factor). All of them walk the chunks through
// ReadPaintingStream and hand each chunk to its owner: the backbone (colours, tools, view,
// resolution), the layer manager and its layers, the tracing image, the sticker sheets, the swatches
// and the recording.
//
// Nothing read is trusted: every size is checked against what remains before it is used, the
// painting's size against the document bounds and a cell budget before anything is allocated.
// A current document is read in two passes: the first walks the whole file and checks its framing and
// painting size without changing anything; only a document that passes is read into the canvas, so
// that a damaged file gives 16 and leaves the open painting as it was. A painting whose size needs more
// memory than the canvas's budget (CCanvas::MemoryBudget) is refused in that pass too: 5, told to the
// painter, nothing allocated.
// A document file is read into the host's kept block (GetKeptDocumentBytes) when it has one and the
// block takes it, a piece at a time as the first pass reaches the pieces, the rest before the second
// pass; else (or when the file stops giving the bytes part way) read from the file; the answers are the
// same either way. A document held in
// memory keeps where the first pass found the rows of its layers' cell records, so that the second
// decodes them without walking them again (CellRecordLayouts); within the cell budget beside the
// tiles in use, and up to 256 MiB of cells (the first pass moves no progress bar), the first pass
// decodes them too, right behind its walk, and the second takes the cells.
// The reader goes about this as the host's document options say (PaintingDocumentOptions): the same
// painting either way.
// Threads: the thread that delivers the open message; one load at a time (the busy flag and the tile
// arena's limit during a walk are process-wide).

#include <document/PaintingDocument.h>

#include <cstdint>

class CCanvas;
class vCProgress;
class vCStream;
struct CProjectInfo;

// The backbone's open handler (message 0xFF000004): reads the two header lines; a current document
// (line 2 the product text) is loaded by LoadPaintingDocument, a document of an earlier version
// ("Pinxora" or "Huecrate") imported chunk by chunk. 0, 1 (a header line cannot be read), 17 (not a
// painting document), or the load's failure.
[[nodiscard]] int32_t OpenPaintingDocument(
    CPaintingDocumentHost* host, CProjectInfo* current, const CProjectInfo* request);

// Loads a current document from the request's path: the path goes into current, then the stream is
// read; after a successful walk the backbone is told (loaded, colour, path, stack refresh) and the
// recording resumes. 0 or the failure (current then as it was). A document that fails while it is read
// into the canvas (memory running out part way) leaves the painting that was open: it is read back from
// current's path (its own file, or the copy the backbone kept before the open) or, never saved, made
// again empty at its size.
[[nodiscard]] int32_t LoadPaintingDocument(
    CPaintingDocumentHost* host, CProjectInfo* current, const CProjectInfo* request);

// What a read asks of the document's extent: Whole for a document file, which must hold what every
// full save writes (the information chunk, the layer records closed by the current-layer chunk, the
// tracing group closed by its name, and a recording it announces; chunks after those that the reader
// does not know stay optional); Any for a stream that may carry only some groups (script playback).
enum class DocumentExtent { Any, Whole };

// Reads a whole current document of length bytes from the stream's position. name goes into current
// with a size of 0 x 0 until the information chunk gives the painting's. 0, 1 (a header line cannot be
// read), 17 (not a current document), 16 (a damaged document: nothing changed), 5 (a painting past the
// memory budget: nothing changed; or memory ran out while it was read), or the version read's failure.
// canvas may be null (only the backbone's chunks are read then).
// A Whole document that misses a required chunk (cut short) is damaged: 16, nothing changed.
[[nodiscard]] int32_t ReadPaintingStream(CPaintingDocumentHost* host, vCStream* stream, int64_t length,
    const vCString& name, CProjectInfo* current, CCanvas* canvas, DocumentExtent extent = DocumentExtent::Any);

// Loads a painting stream for script playback at scale times its size: 0 or the failure. A size of 0
// in current afterwards is replaced by the canvas's.
[[nodiscard]] int32_t LoadPaintingForScript(
    CPaintingDocumentHost* host, vCStream* stream, int64_t length, float scale, CProjectInfo* current, CCanvas* canvas);
