#pragma once

// The painting document writer: the whole document into an open stream (WritePaintingDocument), one
// overlay object's record, and the backbone's save handler (SavePaintingDocument), which writes a
// document file so that a failed or interrupted save never damages the file it replaces.

#include <document/PaintingDocument.h>

#include <cstdint>
#include <functional>

class CCanvas;
class vCFile;
class vCStream;
struct CProjectInfo;

// Writes the whole document (header lines, version, the chunk groups the flags select, in their fixed
// order) into stream at its position. current is the open document's description (its name, size,
// resolution and units are written; an empty name is written as "Untitled"); viewState is the
// request's view-state flag (non-zero: chunk 0xFF004180, no previews). The current-layer index is
// clamped into the stack and kept so. Layers paged out before the call are paged out again, also after
// a failure. The busy flag is set while it runs and restored. 0 or the first failing result (6 for a
// null host, canvas, description or stream; 22 when the product text is not available).
[[nodiscard]] int32_t WritePaintingDocument(CPaintingDocumentHost* host, CCanvas* canvas, CProjectInfo* current,
    uint32_t viewState, vCStream* stream, uint32_t saveFlags);

// One overlay object's record: its tag, a 64-bit size patched after the payload, its data, then the
// scale, widget size x scale (rounded half away from zero), placement centre relative to the main
// window, and the further value and pair. 5 when the object lacks its widget or placement; 6 for a null
// object or stream; else 0 or the first stream failure.
[[nodiscard]] int32_t WriteOverlayObjectRecord(CDocumentOverlayObject* object, vCStream* stream);

// The stream a save writes through: the file itself, or (in tests) a wrapper over it that fails after
// some bytes. The wrapper belongs to the caller.
using SaveStreamWrapper = std::function<vCStream*(vCFile* file)>;

// The backbone's save handler (message 0xFF000003): adopts the request's name ("Untitled" for none)
// and path into current, unless the path names a layered image file (".psd"), writes a full document
// (layers that are paged out are paged in for their record and out again) and appends the recording
// when one runs; the shown layers are in memory afterwards.
// The file is written beside the target and replaces it only when everything was written and synced:
// on any failure the previous file is untouched, the temporary file removed, and the layers paged
// back in. After a successful save the backbone is told the path (0xFF0010C0). 0 when there is no
// canvas (nothing written); otherwise 0 or the failure (6 for a null host, description or request,
// 14 when the file cannot be created).
[[nodiscard]] int32_t SavePaintingDocument(CPaintingDocumentHost* host, CProjectInfo* current,
    const CProjectInfo* request, const SaveStreamWrapper& wrap = nullptr);
