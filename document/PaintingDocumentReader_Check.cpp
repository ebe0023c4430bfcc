// The reader's header-line helpers and the checking pass that runs over a current document before
// anything is read into the painting.

#include <document/PaintingDocumentReaderParts.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CTextLayer.h>
#include <canvas/CanvasHosts.h>
#include <canvas/CellTileArena.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStream.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace PaintingDocument;

namespace {

// The longest header line and document name the reader takes.
constexpr int32_t kMaxLineBytes = 1024;
constexpr int32_t kMaxNameUnits = 4096;

uint32_t Channel255(float v)
{
    if (!(v > 0.0f))
        return 0;
    return static_cast<uint32_t>(std::min(255, RoundHalfAway(std::min(v, 1.0f) * 255.0f)));
}

// The painting size the layer records of the document are checked against.
struct CheckSize {
    int32_t width;
    int32_t height;
};

// How a layer record is read by the checking pass: its planes checked, not decoded (the read after the
// check decodes them once), the tiles they would make counted into tiles, and, without a painting size
// yet, held only to the largest painting; the planes read as records says (null: the usual way).
LayerReadContext CheckContext(uint32_t version, const CheckSize& canvas, int64_t* tiles,
    const CellRecordOptions* records, CellRecordLayouts* layouts = nullptr)
{
    LayerReadContext context;
    context.source = LayerReadContext::Source::Document;
    context.majorVersion = static_cast<int32_t>(version >> 16);
    context.layerIndex = 1;
    context.canvasWidth = canvas.width;
    context.canvasHeight = canvas.height;
    context.maxWidth = canvas.width > 0 ? std::min(canvas.width, kMaxSide) : kMaxSide;
    context.maxHeight = canvas.height > 0 ? std::min(canvas.height, kMaxSide) : kMaxSide;
    context.cellsCheckOnly = true;
    context.cellTiles = tiles;
    context.cellLayouts = layouts;
    context.cellRecords = records;
    return context;
}

// A layer record read whole into a scratch layer of the record's kind (a sticker layer as the canvas's
// host makes them, which checks the instance chunk too): 0 or the read's failure. The cell tiles its
// planes would make go into *tiles (0 without planes); where their rows lie goes into layouts.
int32_t CheckLayerRecord(vCStream* stream, uint32_t tag, int64_t size, uint32_t version, const CheckSize& canvas,
    CCanvas* owner, int64_t* tiles, const CellRecordOptions* records, CellRecordLayouts* layouts)
{
    *tiles = 0;
    std::unique_ptr<CLayerBase> layer;
    if (tag == kTagTextLayer)
        layer.reset(new (std::nothrow) CTextLayer); // checks the text's items too
    else if (tag == kTagPaintLayer || tag == kTagStickerLayer)
        layer.reset(tag == kTagStickerLayer && owner ? owner->StickerHost().MakeStickerLayer(owner) : nullptr);
    if (!layer && (tag == kTagPaintLayer || tag == kTagStickerLayer))
        layer.reset(new (std::nothrow) CLayer);
    else if (!layer && tag != kTagTextLayer)
        layer.reset(new (std::nothrow) CLayerBase);
    if (!layer)
        return kResultOutOfMemory;
    const LayerReadContext context = CheckContext(version, canvas, tiles, records, layouts);
    if (int32_t result = layer->ReadRecord(stream, size, nullptr, context))
        return result;
    // Cells smaller than the painting cannot be taken.
    if (CLayer* paint = dynamic_cast<CLayer*>(layer.get())) {
        const CPaintCellMap* cells = paint->GetCellMap();
        if (cells->Width() > 0 && canvas.width > 0
            && (cells->Width() < canvas.width || cells->Height() < canvas.height))
            return kResultNotFound;
    }
    return kResultOK;
}

// 0 when a painting of w x h (within the document bounds) fits the canvas's memory budget; else 5,
// told to the painter with the sizes.
int32_t CheckMemoryBudget(CCanvas* canvas, uint32_t w, uint32_t h)
{
    if (!canvas)
        return kResultOK;
    const int64_t needed = CCanvas::PaintingBytes(static_cast<int32_t>(w), static_cast<int32_t>(h));
    const int64_t budget = canvas->MemoryBudget();
    if (needed <= budget)
        return kResultOK;
    constexpr int64_t kMiB = int64_t { 1 } << 20;
    vCString message(u"This painting is ");
    message.AppendInteger(static_cast<int32_t>(w));
    message += vCString(u" x ");
    message.AppendInteger(static_cast<int32_t>(h));
    message += vCString(u" pixels: it needs ");
    message.AppendInteger(static_cast<int32_t>((needed + kMiB - 1) / kMiB));
    message += vCString(u" MB of memory, more than the ");
    message.AppendInteger(static_cast<int32_t>(budget / kMiB));
    message += vCString(u" MB a painting may take, so it was not opened. The open painting is kept.");
    ReportFailure(kResultOutOfMemory, message);
    return kResultOutOfMemory;
}

// The cell tiles of a property block read into a paint layer: the walk reads it into the layer before
// it, which takes any cell planes it carries. The block has passed its own check already; a block whose
// planes do not read whole makes no tiles.
int64_t PropertyBlockTiles(vCStream* stream, int64_t payload, int64_t size, uint32_t version, const CheckSize& canvas,
    const CellRecordOptions* records)
{
    CLayer layer;
    int64_t tiles = 0;
    if (stream->Seek(payload) != kResultOK)
        return 0;
    const LayerReadContext context = CheckContext(version, canvas, &tiles, records);
    return layer.ReadRecord(stream, size, nullptr, context) == kResultOK ? tiles : 0;
}

// 0 while the cell tiles of the layers read so far fit the canvas's cell budget; else 5, told to the
// painter with the sizes. The tiles are counted from the records before any is made.
int32_t CheckCellBudget(CCanvas* canvas, int64_t tiles)
{
    if (!canvas)
        return kResultOK;
    const int64_t needed = tiles * static_cast<int64_t>(CellTileArena::kTileBytes);
    const int64_t budget = canvas->CellMemoryBudget();
    if (needed <= budget)
        return kResultOK;
    constexpr int64_t kMiB = int64_t { 1 } << 20;
    vCString message(u"The layers of this painting need at least ");
    message.AppendInteger(static_cast<int32_t>(std::min<int64_t>((needed + kMiB - 1) / kMiB, INT32_MAX)));
    message += vCString(u" MB of memory, more than the ");
    message.AppendInteger(static_cast<int32_t>(std::min<int64_t>(budget / kMiB, INT32_MAX)));
    message += vCString(u" MB the layers of a painting may take, so it was not opened. The open painting is kept.");
    ReportFailure(kResultOutOfMemory, message);
    return kResultOutOfMemory;
}

} // namespace

int32_t ReadDocumentLine(vCStream* stream, int64_t end, vCString* line)
{
    std::string bytes;
    while (true) {
        if (stream->Tell() >= end || static_cast<int32_t>(bytes.size()) > kMaxLineBytes)
            return kResultFailure;
        uint8_t byte = 0;
        if (stream->ReadUChar(&byte) != kResultOK)
            return kResultFailure;
        if (byte == '\n')
            break;
        bytes.push_back(static_cast<char>(byte));
    }
    line->Clear();
    if (!bytes.empty() && line->SetFromCStringN(bytes.data(), static_cast<int32_t>(bytes.size())) != kResultOK)
        return kResultFailure;
    return kResultOK;
}

bool DropLastEquals(const vCString& line, const vCString& text)
{
    const std::u16string_view view = line.View();
    if (view.empty())
        return false;
    return view.substr(0, view.size() - 1) == text.View();
}

vCString TrimLine(const vCString& line)
{
    std::u16string_view view = line.View();
    auto blank = [](char16_t c) { return c == u'\t' || c == u' ' || c == u'\r' || c == u'\n'; };
    while (!view.empty() && blank(view.front()))
        view.remove_prefix(1);
    while (!view.empty() && blank(view.back()))
        view.remove_suffix(1);
    vCString out;
    // As with =: short of memory the text stays as it was.
    (void)out.AssignUnits(view.data(), static_cast<int32_t>(view.size()));
    return out;
}

uint32_t PackedColour(const CColourFloats& colour)
{
    return (Channel255(colour.R) << 16) | (Channel255(colour.G) << 8) | Channel255(colour.B) | 0xFF000000u;
}

int32_t ReadInfoBlock(vCStream* stream, int64_t size, vCString* name, uint32_t* width, uint32_t* height)
{
    std::u16string units;
    int64_t used = 0;
    while (true) {
        // The terminator and both sizes must still fit.
        if (size - used < 2 + 8 || static_cast<int32_t>(units.size()) > kMaxNameUnits)
            return kResultEndOfData;
        uint16_t unit = 0;
        if (int32_t result = stream->ReadUShort(&unit))
            return result;
        used += 2;
        if (unit == 0)
            break;
        units.push_back(static_cast<char16_t>(unit));
    }
    // As with =: short of memory the text stays as it was.
    (void)name->AssignUnits(units.data(), static_cast<int32_t>(units.size()));
    if (int32_t result = stream->ReadULong(width))
        return result;
    return stream->ReadULong(height);
}

int32_t CopyPayload(vCStream* stream, int64_t size, vCMemFile* out)
{
    if (size < 0 || size > vCMemFile::kMaxSize)
        return kResultEndOfData;
    if (size > 0) {
        if (int32_t result = out->WriteFromStream(stream, stream->Tell(), size))
            return result;
    }
    return out->Rewind();
}

namespace {

// The chunks a whole document must hold, in the order a full save writes them: a document cut short
// at a chunk boundary lacks the later ones.
struct WholeDocumentMarks {
    bool info { false };
    int32_t layers { 0 };
    bool layersClosed { false }; // the current-layer chunk after the last layer record
    bool tracingClosed { false }; // the tracing name after the layers were closed
    bool recordingAnnounced { false };
    bool recording { false };

    void See(uint32_t tag)
    {
        switch (tag) {
        case kTagInfo:
            info = true;
            break;
        case kTagPaintLayer:
        case kTagGroupMarker:
        case kTagTextLayer:
        case kTagStickerLayer:
            ++layers;
            layersClosed = false;
            tracingClosed = false;
            break;
        case kTagCurrentLayer:
            layersClosed = layers > 0;
            break;
        case kTagTracingName:
            tracingClosed = layersClosed;
            break;
        case kTagRecordingFollows:
            recordingAnnounced = true;
            break;
        case kTagRecording:
            recording = true;
            break;
        default:
            break;
        }
    }
    bool Complete() const { return info && layersClosed && tracingClosed && (recording || !recordingAnnounced); }
};

} // namespace

int32_t CheckDocumentBody(vCStream* stream, int64_t body, int64_t end, uint32_t version, CCanvas* canvas,
    DocumentExtent extent, CellRecordLayouts* layouts, const CellRecordOptions* records,
    std::vector<std::pair<int64_t, int64_t>>* unread)
{
    CheckSize size { canvas ? canvas->GetWidth() : 0, canvas ? canvas->GetHeight() : 0 };
    bool layerSeen = false;
    // The cell tiles the layer records will make, and whether the next paint layer record is skipped
    // by the walk (the raster copy of a text or sticker layer after its marker).
    int64_t cellTiles = 0;
    bool skipNextPaint = false;
    WholeDocumentMarks marks;
    if (int32_t result = stream->Seek(body))
        return result;
    while (stream->Tell() < end) {
        ChunkHeader chunk;
        if (ReadChunkHeader(stream, &chunk, end) != kResultOK)
            return kResultEndOfData;
        marks.See(chunk.tag);
        if (chunk.tag == kTagInfo) {
            // A new painting after layer records would have them read into the painting it replaces.
            if (layerSeen)
                return kResultEndOfData;
            vCString name;
            uint32_t w = 0;
            uint32_t h = 0;
            if (ReadInfoBlock(stream, chunk.size, &name, &w, &h) != kResultOK)
                return kResultEndOfData;
            // Sizes past the bounds or the cell budget are refused before anything is made; sizes
            // below the bounds only fail their own chunk.
            if (w > static_cast<uint32_t>(kMaxSide) || h > static_cast<uint32_t>(kMaxSide)
                || static_cast<int64_t>(w) * static_cast<int64_t>(h) > kMaxCells)
                return kResultEndOfData;
            if (w >= static_cast<uint32_t>(kMinSide) && h >= static_cast<uint32_t>(kMinSide))
                size = CheckSize { static_cast<int32_t>(w), static_cast<int32_t>(h) };
            // A size the machine's memory cannot take is refused here, while the open painting is
            // still whole, instead of when its composite image cannot be made.
            if (int32_t refused = CheckMemoryBudget(canvas, w, h))
                return refused;
        } else if (chunk.tag == kTagPaintLayer || chunk.tag == kTagGroupMarker || chunk.tag == kTagTextLayer
            || chunk.tag == kTagStickerLayer || chunk.tag == kTagLayerProperties
            || chunk.tag == kTagContentProperties) {
            layerSeen = true;
            int64_t tiles = 0;
            if (CheckLayerRecord(stream, chunk.tag, chunk.size, version, size, canvas, &tiles, records, layouts)
                != kResultOK)
                return kResultEndOfData;
            const bool property = chunk.tag == kTagLayerProperties || chunk.tag == kTagContentProperties;
            if (property && canvas)
                tiles = PropertyBlockTiles(stream, chunk.payload, chunk.size, version, size, records);
            if (chunk.tag == kTagPaintLayer && skipNextPaint)
                tiles = 0;
            if (chunk.tag == kTagPaintLayer)
                skipNextPaint = false;
            // Refused as soon as the layers read so far need more than the budget: nothing is made.
            cellTiles += tiles;
            if (int32_t refused = CheckCellBudget(canvas, cellTiles))
                return refused;
        } else if (chunk.tag == kTagSecondRecordMarker) {
            skipNextPaint = true;
        } else if (unread && (chunk.tag == kTagThumbnail || chunk.tag == kTagComposite)) {
            unread->emplace_back(chunk.payload, chunk.end);
        }
        if (stream->Seek(chunk.end) != kResultOK)
            return kResultEndOfData;
    }
    if (extent == DocumentExtent::Whole && !marks.Complete())
        return kResultEndOfData;
    return kResultOK;
}
