#pragma once

// What the painting document's writer and reader share: the file's fixed texts and tags, the
// process-wide document state (busy flag, reader state, load scale factor), and the host through which
// both reach the backbone that owns the open painting.
//
// File layout: line 1 "Corvid Atelier Project file. " and CR LF, line 2 the product text (interface
// text 285) in 8-bit MacRoman and CR LF, the format version as a little-endian u32 (0x00030000), then
// tagged chunks (u32 tag, i64 payload size, payload) to the end of the file.

#include <canvas/CPaintCellMapOptions.h>
#include <foundation/vCArray.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>
#include <imaging/ColourModels.h>

#include <cstdint>

class CellRecordLayouts;
class CCanvas;
class CImage;
class CToolBase;
class KeptDocumentBytes;
class vCStream;
struct CProjectInfo;

namespace PaintingDocument {

// Line 1 of every painting document, without its CR LF (29 bytes, ending in a blank).
constexpr const char16_t* kLine1 = u"Corvid Atelier Project file. ";
// The interface text whose 8-bit form is line 2 of a current document.
constexpr uint32_t kProductTextId = 3000000285u;
// Line 2 texts of earlier versions, whose documents are imported.
constexpr const char16_t* kLegacyLine2A = u"Pinxora";
constexpr const char16_t* kLegacyLine2B = u"Huecrate";
// The format version the writer writes (major 3 in the upper 16 bits).
constexpr uint32_t kVersion = 0x00030000u;
// The save flags of a full save: every chunk group, the previews and the layers' second records.
constexpr uint32_t kFullSave = 0xFFFFFFu;
// The sides a document may give a painting.
constexpr int32_t kMinSide = 50;
constexpr int32_t kMaxSide = 32000;
// The most cells (width x height) a document may ask for: one painting of the largest square that the
// paging budget of a few layers can hold. A document asking for more is refused before anything is made.
constexpr int64_t kMaxCells = 16384LL * 16384LL;
// The name a painting without one is saved under.
constexpr const char16_t* kUntitled = u"Untitled";
// The longest thumbnail side.
constexpr float kThumbnailSide = 200.0f;
// The encoder quality of the preview PNGs.
constexpr int32_t kPreviewQuality = 85;

// Save flag groups.
enum : uint32_t {
    kSaveTools = 0x1,
    kSaveStickers = 0x2,
    kSaveColour = 0x4,
    kSaveView = 0x8,
    kSaveCanvasSettings = 0x10,
    kSaveResolution = 0x20,
    kSaveLayers = 0x40,
    kSaveTracing = 0x80,
    kSaveOverlays = 0x100,
    kSaveProgressOnlyA = 0x200,
    kSaveLighting = 0x1000,
    kSaveProgressOnlyB = 0x2000,
    kSaveInfoAlways = 0x1000000,
};

// Top-level chunk tags.
enum : uint32_t {
    kTagInfo = 0xFF003002u,
    kTagColour = 0xFF003003u,
    kTagCurrentTool = 0xFF003004u,
    kTagLegacyToolSize = 0xFF003005u,
    kTagLegacyStrokeCounter = 0xFF003006u,
    kTagLegacyPaperColour = 0xFF003007u,
    kTagLegacyLayerPaper = 0xFF003008u,
    kTagLegacyPaperValue1 = 0xFF003009u,
    kTagLegacyPaperValue3 = 0xFF00300Au,
    kTagLegacyColourImage = 0xFF00300Bu,
    kTagLegacyThicknessImage = 0xFF00300Cu,
    kTagLegacyValueImage = 0xFF00300Du,
    kTagTracingVisible = 0xFF00300Fu,
    kTagTracingAuto = 0xFF003010u,
    kTagTracingImage = 0xFF003011u,
    kTagTracingMode = 0xFF003012u,
    kTagThumbnail = 0xFF003081u,
    kTagToolSettings = 0xFF003082u,
    kTagViewZoom = 0xFF003083u,
    kTagViewRotation = 0xFF003084u,
    kTagViewOrigin = 0xFF003085u,
    kTagPaintLayer = 0xFF003086u,
    kTagCurrentLayer = 0xFF00308Bu,
    kTagMetallic = 0xFF00308Eu,
    kTagSwatches = 0xFF00308Fu,
    kTagTracingOpacity = 0xFF003090u,
    kTagTracingScale = 0xFF003091u,
    kTagTracingThird = 0xFF003092u,
    kTagTracingOffset = 0xFF003093u,
    kTagResolution = 0xFF003101u,
    kTagGroupMarker = 0xFF003301u,
    kTagLayerProperties = 0xFF003302u,
    kTagTextLayer = 0xFF003380u,
    kTagUnits = 0xFF003400u,
    kTagSecondRecordMarker = 0xFF003480u,
    kTagContentProperties = 0xFF003481u,
    kTagOverlayA = 0xFF003500u,
    kTagOverlayScale = 0xFF003502u,
    kTagOverlaySize = 0xFF003503u,
    kTagOverlayCentre = 0xFF003504u,
    kTagOverlayValue = 0xFF003505u,
    kTagOverlayPair = 0xFF003506u,
    kTagOverlayB = 0xFF003580u,
    kTagOverlayC = 0xFF0035D0u,
    kTagLighting = 0xFF003600u,
    kTagOverlayD = 0xFF003800u,
    kTagComposite = 0xFF003B00u,
    kTagStickerSheets = 0xFF003B80u,
    kTagStickerLayer = 0xFF003C80u,
    kTagCanvasSettings = 0xFF003E00u,
    kTagRealMix = 0xFF004000u,
    kTagViewState = 0xFF004180u,
    kTagColourHLS = 0xFF004240u,
    kTagSecondColourHLS = 0xFF004241u,
    kTagRecording = 0xFF004280u,
    kTagRecordingFollows = 0xFF004285u,
    kTagTracingName = 0xFF004581u,
};

// Interface texts: the progress titles of saving and loading.
constexpr uint32_t kTextSaving = 3000000150u;
constexpr uint32_t kTextLoading = 3000000149u;

} // namespace PaintingDocument

// How a host's documents are read and written: the same painting and the same bytes with any settings.
// The usual ways by default; tests and benchmarks choose the slower forms to compare against.
struct PaintingDocumentOptions {
    // How the layers' cell records are read and written (held whole, their bytes asked for ahead).
    CellRecordOptions cellRecords;
    // Whether the reader's first pass over a document held in memory keeps where its cell records' rows
    // lie, for the second to decode them without walking them again.
    bool keepRowLayouts { true };
    // Whether that first pass, keeping the layouts, also decodes the cells behind its walk for the second
    // to take (within the cell budget beside the tiles in use).
    bool checkDecodesCells { true };
    // Whether a document held in the kept block is read into it a piece at a time as the first pass
    // reaches the pieces (else whole before the pass begins).
    bool fillHeldBytesAsChecked { true };
    // Whether, read a piece at a time with the application's workers, the held bytes are also read ahead
    // of the first pass on a worker (HeldDocumentBytes::ReadAheadOnWorker).
    bool readHeldBytesAhead { true };
};

// What one read keeps while it walks a document: the version, the running layer number, whether the
// layout or the view's turn was read, and the load scale. Each read makes its own and hands it down the
// chunk readers, so two reads never share it.
struct CPaintingReaderState {
    uint32_t nVersion { 0 };
    int32_t nLayer { 0 };
    int32_t bSkipNextLayer { 0 };
    int32_t bCanvasSettingsRead { 0 };
    int32_t bLayout { 0 };
    int32_t bRotation { 0 };
    float fLoadScale { 1.0f };
    // Where the check before the walk found the rows of the layers' cell records (null: none kept).
    CellRecordLayouts* pCellLayouts { nullptr };
    // How the layers' cell records are read (the host's document options; null: the usual way).
    const CellRecordOptions* pCellRecords { nullptr };
};
// The product text (interface text 285) that line 2 of a current document holds: 0, or 22 when the
// application has no string table or the table lacks the text.
[[nodiscard]] int32_t DocumentProductText(vCString* out);
// An interface text by id; empty when there is none (progress titles).
vCString DocumentInterfaceText(uint32_t id);
// The busy flag: 1 while a document is written or read. Process-wide on purpose: one load or save runs
// at a time in the program, and the interface and the idle work ask it from any thread (atomic).
int32_t IsDocumentBusy();
void SetDocumentBusy(int32_t busy);

// The tracing values a document carries, in the order the writer writes them.
struct SDocumentTracing {
    uint32_t nVisible { 1 };
    uint32_t nAutoTrace { 0 };
    uint32_t nScaleMode { 0 };
    float fOpacity { 0.5f };
    float fScale { 0.5f };
    float fThird { 0.0f };
    vCPoint ptOffset { 0, 0 };
    // The tracing image (owned by the tracing image's holder) and its name; null for none.
    CImage* pImage { nullptr };
    vCString sName;
    // Without an image: the encoded image as a document stored it (owned by the holder), written back
    // unchanged; null and 0 for none.
    const uint8_t* pImageChunk { nullptr };
    int64_t nImageChunkSize { 0 };
};

// An object of the interface's overlay (a floating note or picture over the canvas) as the document
// writes it: its own record tag and data, then its scale, on-screen size, placement and two further
// values (WriteOverlayObjectRecord).
// Threads: main thread. Owned by the interface side.
class CDocumentOverlayObject {
public:
    virtual ~CDocumentOverlayObject() = default;
    virtual uint32_t GetRecordTag() = 0;
    [[nodiscard]] virtual int32_t WriteData(vCStream* stream) = 0;
    // False when the object has no widget or no placement data (the record cannot be written).
    virtual bool HasWidgetAndPlacement() = 0;
    virtual float GetScale() = 0;
    virtual vCPoint GetWidgetSize() = 0;
    virtual vCRRect GetPlacement() = 0;
    virtual float GetFurtherValue() = 0;
    virtual vCRPoint GetFurtherPair() = 0;
};

// What the painting document needs of the backbone that owns the open painting: the canvas, the tools,
// the colours, and the members that arrive later (tracing, overlay objects, sticker sheets, script
// recording, swatches). The backbone implements it; tests supply their own. Operations the backbone
// may leave alone have defaults: the notices go to the global backbone target, the later members
// answer that there is nothing.
// Threads: the thread that delivers the save or open message (see CHCRBackbone). Owned by the caller
// of the writer and reader; it outlives each call.
class CPaintingDocumentHost {
public:
    enum class Colour { Foreground, Second };

    virtual ~CPaintingDocumentHost() = default;

    // The open canvas; null when there is none (a save then writes nothing, layer records are ignored).
    virtual CCanvas* GetCanvas() = 0;
    // The tool list in order (null entries are skipped); null for none.
    virtual const vCArray<CToolBase*>* GetTools() = 0;
    virtual CToolBase* GetCurrentTool() = 0;
    // Makes the tool with this id current (message 0xFF000034).
    [[nodiscard]] virtual int32_t SelectTool(int32_t toolId) = 0;
    virtual CColourFloats GetColour(Colour which) = 0;
    // Takes a colour whole (R, G, B and H, L, S as given, alpha kept) and announces nothing.
    virtual void SetColour(Colour which, const CColourFloats& colour) = 0;
    virtual float GetMetallic() = 0;
    virtual void SetMetallic(float value) = 0;
    // Replaces the painting by a new one of the description's size (message 0xFF000002): 0 or the
    // failure, the painting unchanged on failure.
    [[nodiscard]] virtual int32_t NewPainting(CProjectInfo* description) = 0;

    // A notice to the backbone (the loaded, colour, path and refresh notices after a load); the
    // receiver's reply.
    virtual int32_t Notify(uint32_t id, PXMsgWord data, PXMsgWord extra);
    // A notice to the interface target (save start, new painting being created); the receiver's reply.
    virtual int32_t NotifyInterface(uint32_t id, PXMsgWord data, PXMsgWord extra);

    // The tracing image's values; false when there is no tracing group to write. The default reads the
    // canvas's tracing manager: the values, and the PNG data a document brought (else the decoded image).
    virtual bool GetTracing(SDocumentTracing* out);
    // A document is about to be read: the tracing goes back to none. The default resets the canvas's
    // tracing manager.
    virtual void ResetTracing();
    // The encoded tracing image of a document being read (its chunk's payload, whose decoded image the
    // receiver just took), kept to be written back unchanged; 0 or 5 when short of memory (the image is
    // then encoded again at the next save). The default hands it to the canvas's tracing manager.
    [[nodiscard]] virtual int32_t KeepTracingImage(const uint8_t* bytes, int64_t size);
    // A tracing message read from a document (0xFF000028 .. 0xFF000032; data as the message carries
    // it). For the image (0xFF000028) a non-zero answer says the receiver took the image; otherwise the
    // reader deletes it. The default hands the message to the canvas's tracing manager and answers its
    // reply.
    virtual int32_t ApplyTracing(uint32_t id, PXMsgWord data);

    // The overlay objects of the interface (messages 0xFF0010B3 and 0xFF0010B6); counts of 0x10000 or
    // more count as 0. Defaults ask the interface target.
    virtual int32_t CountOverlayObjects();
    virtual int32_t CountSecondObjects();
    virtual CDocumentOverlayObject* GetOverlayObject(int32_t index);
    // An overlay record read from a document, handed back with its message (0xFF0010B7, 0xFF0010BD,
    // 0xFF0010BE, 0xFF0010AA) and the stream at its payload. The default offers it to the backbone.
    [[nodiscard]] virtual int32_t ReadOverlayRecord(uint32_t message, vCStream* stream, int64_t size);

    // Sticker sheets. The default keeps none: nothing is written (*written 0) and the chunk is skipped;
    // the backbone's host hands both to the painting's stickers.
    [[nodiscard]] virtual int32_t WriteStickerSheets(vCStream* stream, int32_t* written);
    [[nodiscard]] virtual int32_t ReadStickerSheets(vCStream* stream, int64_t size);

    // Script recording. The default records nothing: the state is 0 (idle), nothing is appended, a
    // recording chunk is skipped and nothing needs stopping or resuming; the backbone's host hands them
    // to the script recorder when the program installed one.
    virtual int32_t GetRecordingState();
    [[nodiscard]] virtual int32_t WriteRecording(vCStream* stream);
    [[nodiscard]] virtual int32_t ReadRecording(vCStream* stream, int64_t size);
    [[nodiscard]] virtual int32_t StopRecordingForLoad();
    [[nodiscard]] virtual int32_t ResumeRecordingAfterLoad(int32_t loadResult);

    // The painting's local swatches (the chunk's bytes). The default skips the chunk; the backbone's host
    // hands it to the swatch manager when the interface installed one.
    [[nodiscard]] virtual int32_t ReadLocalSwatches(const uint8_t* bytes, int64_t size);

    // The block a document file is read into whole before it is checked and read (HeldDocumentBytes.h).
    // The default has none: every document is read from its file. The backbone's host hands the one
    // the backbone keeps for the application.
    virtual KeptDocumentBytes* GetKeptDocumentBytes() { return nullptr; }

    // How the reader and the writer go about this host's documents (the usual ways unless set).
    const PaintingDocumentOptions& DocumentOptions() const { return m_documentOptions; }
    void SetDocumentOptions(const PaintingDocumentOptions& options) { m_documentOptions = options; }

private:
    PaintingDocumentOptions m_documentOptions;
};
