// The painting document reader: header check, a checking pass over the whole document, then the chunk
// walk that hands each chunk to its owner (see PaintingDocumentReader.h and the chunk table in
// PaintingDocumentWriter.cpp).

#include <document/PaintingDocumentReader.h>

#include <document/HeldDocumentBytes.h>
#include <document/PaintingDocumentReaderParts.h>

#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPX3Renderer.h>
#include <canvas/CellRecordLayouts.h>
#include <canvas/CellTileArena.h>
#include <canvas/RealColourMix.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCProgress.h>
#include <foundation/vCStream.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

using namespace PaintingDocument;

namespace {

// The most tiles a document's check decodes into (256 MiB of cells, a fraction of a second's decode):
// the check moves no progress bar, so the layers past it are decoded by the read, whose bar moves.
constexpr int64_t kMostCheckDecodedTiles = 2048;

// The tiles a document's check may decode into: what the canvas's cell budget leaves beside the tiles
// in use (and within the arena's limit, when one is set), at most kMostCheckDecodedTiles.
int64_t CheckDecodeAllowance(CCanvas& canvas)
{
    CellTileArena& arena = CellTileArena::Get();
    const int64_t budget = canvas.CellMemoryBudget() / static_cast<int64_t>(CellTileArena::kTileBytes);
    return std::min(std::min<int64_t>(budget, arena.TileLimit()) - arena.TilesInUse(), kMostCheckDecodedTiles);
}

// Sets the busy flag for the length of a load.
class LoadScope {
public:
    LoadScope() { SetDocumentBusy(1); }
    ~LoadScope() { SetDocumentBusy(0); }
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;
};

// The layer manager's reader state follows the document's for the length of a walk.
class StackReaderScope {
public:
    StackReaderScope(CCanvas* canvas, float loadScale)
        : m_stack(canvas ? canvas->GetLayerManager() : nullptr)
    {
        if (m_stack)
            m_stack->SetReaderState(true, loadScale);
    }
    ~StackReaderScope()
    {
        if (m_stack)
            m_stack->SetReaderState(false, 1.0f);
    }
    StackReaderScope(const StackReaderScope&) = delete;
    StackReaderScope& operator=(const StackReaderScope&) = delete;

private:
    CLayerManager* m_stack;
};

// The failure text of a chunk: "File = " name "     Layer = " layer number.
void LogChunkFailure(const vCString& name, int32_t layer)
{
    vCString text(u"File = ");
    text = vCString::Concat(text, name);
    text = vCString::Concat(text, vCString(u"     Layer = "));
    text.AppendInteger(layer);
    LogError(kResultEndOfData, text);
}

bool IsLayerRecord(uint32_t tag)
{
    switch (tag) {
    case kTagPaintLayer:
    case kTagGroupMarker:
    case kTagTextLayer:
    case kTagStickerLayer:
    case kTagLayerProperties:
    case kTagContentProperties:
        return true;
    default:
        return false;
    }
}

// Holds the cells a walk makes to the canvas's cell budget: past the tiles in use when the walk began
// and the budget's worth, the tile arena refuses, so the layer being read fails with 5 before the
// machine's memory is gone. The limit in force before (a smaller one stays) comes back after.
class CellBudgetScope {
public:
    explicit CellBudgetScope(CCanvas* canvas)
    {
        if (!canvas)
            return;
        CellTileArena& arena = CellTileArena::Get();
        m_previous = arena.TileLimit();
        const int64_t tiles = canvas->CellMemoryBudget() / static_cast<int64_t>(CellTileArena::kTileBytes);
        const int64_t limit = std::min<int64_t>(m_previous, int64_t { arena.TilesInUse() } + tiles);
        arena.SetTileLimit(static_cast<int32_t>(limit));
        m_active = true;
    }
    ~CellBudgetScope()
    {
        if (m_active)
            CellTileArena::Get().SetTileLimit(m_previous);
    }
    CellBudgetScope(const CellBudgetScope&) = delete;
    CellBudgetScope& operator=(const CellBudgetScope&) = delete;

private:
    bool m_active { false };
    int32_t m_previous { CellTileArena::kNoTileLimit };
};

// Keeps the painting out of the view while a walk builds it: a redraw in between (the new painting
// fitted to the view) shows the background instead of compositing a painting that is not read yet.
class HiddenPaintingScope {
public:
    explicit HiddenPaintingScope(CCanvas* canvas)
        : m_canvas(canvas)
    {
        if (!m_canvas)
            return;
        m_wasHidden = m_canvas->IsHidden();
        m_canvas->SetHidden(1);
    }
    ~HiddenPaintingScope()
    {
        if (m_canvas)
            m_canvas->SetHidden(m_wasHidden);
    }
    HiddenPaintingScope(const HiddenPaintingScope&) = delete;
    HiddenPaintingScope& operator=(const HiddenPaintingScope&) = delete;

private:
    CCanvas* m_canvas;
    int32_t m_wasHidden { 0 };
};

// The chunk walk of the current format from the stream's position to end.
int32_t WalkChunks(CPaintingDocumentHost* host, vCStream* stream, int64_t start, int64_t end, const vCString& name,
    CProjectInfo* current, CCanvas* canvas, vCProgress* progress, CPaintingReaderState& state)
{
    StackReaderScope stackScope(canvas, state.fLoadScale);
    const int64_t length = end - start;
    while (stream->Tell() < end) {
        ChunkHeader chunk;
        if (ReadChunkHeader(stream, &chunk, end) != kResultOK)
            return kResultOK;
        if (int32_t failed = ReadPaintingChunk(host, stream, chunk.tag, chunk.size, current, canvas, progress, state)) {
            LogChunkFailure(name, state.nLayer);
            // A layer record that does not read ends the load: reading on would put the next records
            // into the wrong layers. So does a new painting that cannot be made (a size outside the
            // bounds only fails its own chunk). A layer that did not fit in memory says so (5); any other
            // failure is damage (16).
            if (IsLayerRecord(chunk.tag))
                return failed == kResultOutOfMemory ? kResultOutOfMemory : kResultEndOfData;
            if (chunk.tag == kTagInfo && failed != kResultNotOpen)
                return failed;
        }
        if (stream->Seek(chunk.end) != kResultOK)
            return kResultOK;
        // The bar only reports here: reading is not stopped halfway.
        if (progress && length > 0)
            (void)progress->SetFraction(
                static_cast<float>(static_cast<double>(chunk.end - start) / static_cast<double>(length)));
    }
    return kResultOK;
}

// ReadPaintingStream with the walk's state (the load scale set by the caller); *walked tells whether the
// document passed its check and its chunks were being read into the painting (a failure then may have
// left the painting changed). held: the kept block's hold when stream is its stream, whose bytes are read
// as the check reaches them; what the check did not reach and the walk may read is read before the walk
// (23 when the file does not give it, nothing changed).
int32_t ReadCheckedStream(CPaintingDocumentHost* host, vCStream* stream, int64_t length, const vCString& name,
    CProjectInfo* current, CCanvas* canvas, DocumentExtent extent, CPaintingReaderState& state, bool* walked,
    HeldDocumentBytes* held = nullptr)
{
    *walked = false;
    if (!host || !stream || !current)
        return kResultBadArgument;
    vCProgress progress(100, DocumentInterfaceText(kTextLoading), 0);
    const int64_t start = stream->Tell();
    const int64_t available = stream->GetSize() - start;
    if (start < 0 || length < 0 || length > available)
        length = std::max<int64_t>(0, available);
    const int64_t end = start + length;
    vCString line1;
    vCString line2;
    if (ReadDocumentLine(stream, end, &line1) != kResultOK || ReadDocumentLine(stream, end, &line2) != kResultOK)
        return kResultFailure;
    vCString product;
    if (DocumentProductText(&product) != kResultOK)
        return kResultNotOpen;
    if (!DropLastEquals(line1, vCString(kLine1)) || !DropLastEquals(line2, product))
        return kResultNotOpen;
    uint32_t version = 0;
    if (end - stream->Tell() < 4)
        return kResultEndOfData;
    if (int32_t result = stream->ReadULong(&version))
        return result;
    const int64_t body = stream->Tell();
    // A document held in memory keeps where the check found its cell records' rows, so that the walk
    // decodes them without walking them again; and the check decodes the cells behind its walk, while
    // the bytes are in the caches, as long as they fit the cell budget beside the tiles in use (the open
    // painting's among them, which stay until the walk replaces the painting).
    const PaintingDocumentOptions& options = host->DocumentOptions();
    std::optional<CellRecordLayouts> layouts;
    if (auto* memory = dynamic_cast<vCMemFile*>(stream); memory && memory->Data() && options.keepRowLayouts) {
        layouts.emplace(memory->Data(), memory->GetSize());
        if (canvas && options.checkDecodesCells)
            layouts->AllowDecodedTiles(CheckDecodeAllowance(*canvas));
    }
    // The walks read their rows into windows of their own only where the block is filled as it is read
    // (read whole first, it holds the rows already).
    CellRecordOptions records = options.cellRecords;
    records.walksInWindows = records.walksInWindows && options.fillHeldBytesAsChecked;
    // Nothing changes before the whole document has been checked.
    std::vector<std::pair<int64_t, int64_t>> unread;
    if (int32_t damaged = CheckDocumentBody(stream, body, end, version, canvas, extent, layouts ? &*layouts : nullptr,
            &records, held ? &unread : nullptr))
        return damaged;
    // Before the read, the block receives every byte the read may take: not the payloads the read passes
    // over, nor what the check read into its walks' windows only and decoded (the read takes those cells).
    if (held) {
        std::vector<std::pair<int64_t, int64_t>> unfilled;
        const std::vector<std::pair<int64_t, int64_t>> none;
        const std::vector<std::pair<int64_t, int64_t>>& rows = layouts ? layouts->UnfilledRows() : none;
        unfilled.reserve(unread.size() + rows.size());
        std::merge(unread.begin(), unread.end(), rows.begin(), rows.end(), std::back_inserter(unfilled));
        if (!held->FillAll(unfilled))
            return kResultReadFailure;
    }
    if (int32_t result = stream->Seek(body))
        return result;
    if (canvas) {
        host->ApplyTracing(ResourceIds::kMsgTracingImage, 0);
        host->ResetTracing();
    }
    current->nWidth = 0;
    current->nHeight = 0;
    current->sName = name;
    state.bCanvasSettingsRead = 0;
    state.nVersion = version;
    state.nLayer = 0;
    state.bSkipNextLayer = 0;
    state.bLayout = 0;
    state.pCellLayouts = layouts ? &*layouts : nullptr;
    state.pCellRecords = &records;
    *walked = true;
    CellBudgetScope budget(canvas);
    HiddenPaintingScope hidden(canvas);
    const int32_t result = WalkChunks(host, stream, start, end, name, current, canvas, &progress, state);
    state.pCellLayouts = nullptr;
    state.pCellRecords = nullptr;
    return result;
}

// ReadCheckedStream over a whole document file: its bytes held in the host's kept block when it keeps
// one and the block takes them, else read from the file; the answers are the same either way. A held
// read whose bytes the file did not give (refused before anything changed) is read again from the file,
// which reports what is wrong with it.
int32_t ReadDocumentFile(CPaintingDocumentHost* host, vCFile& file, HeldDocumentBytes& held, const vCString& name,
    CProjectInfo* current, CCanvas* canvas, CPaintingReaderState& state, bool* walked)
{
    const int64_t length = file.GetLength();
    const PaintingDocumentOptions& options = host->DocumentOptions();
    if (held.Hold(file, length, !options.fillHeldBytesAsChecked)) {
        if (options.readHeldBytesAhead)
            (void)held.ReadAheadOnWorker(); // without a worker the check reads the pieces itself
        const int32_t result = ReadCheckedStream(
            host, held.Stream(), length, name, current, canvas, DocumentExtent::Whole, state, walked, &held);
        if (result == kResultOK || *walked || !held.Failed())
            return result;
        held.Release();
    }
    return ReadCheckedStream(host, &file, length, name, current, canvas, DocumentExtent::Whole, state, walked);
}

// After a walk that failed part way, the canvas holds part of the refused document. The painting that
// was open is read back from its file: its own, or the copy the backbone keeps of a modified painting
// before it opens another (before.sPath either way). A painting never saved (still empty) is made again
// at its size. The description goes back to before. A painting that cannot be brought back is told.
void RestoreOpenPainting(CPaintingDocumentHost* host, CProjectInfo* current, const CProjectInfo& before)
{
    CCanvas* canvas = host->GetCanvas();
    int32_t result = kResultNotFound;
    if (!before.sPath.IsEmpty()) {
        vCFile file;
        if (file.Open(before.sPath, vCFile::kModeRead) == kResultOK) {
            CProjectInfo restored = before;
            CPaintingReaderState state;
            bool walked = false;
            HeldDocumentBytes held(host->GetKeptDocumentBytes());
            result = ReadDocumentFile(host, file, held, before.sName, &restored, canvas, state, &walked);
            held.Release();
            (void)file.Close(); // read only: closing has nothing left to lose
        }
    }
    if (result != kResultOK && before.nWidth > 0 && before.nHeight > 0) {
        CProjectInfo blank = before;
        result = host->NewPainting(&blank);
    }
    *current = before;
    if (result == kResultOK) {
        if (canvas)
            canvas->GetLayerManager()->Normalise();
        host->Notify(ResourceIds::kMsgLayerStackChanged, 0, 1);
        return;
    }
    vCString message(u"The painting that was open could not be brought back after the other one failed to open: ");
    message += before.sPath.IsEmpty() ? before.sName : before.sPath;
    ReportFailure(result, message);
}

} // namespace

int32_t ReadPaintingStream(CPaintingDocumentHost* host, vCStream* stream, int64_t length, const vCString& name,
    CProjectInfo* current, CCanvas* canvas, DocumentExtent extent)
{
    CPaintingReaderState state;
    bool walked = false;
    return ReadCheckedStream(host, stream, length, name, current, canvas, extent, state, &walked);
}

int32_t LoadPaintingDocument(CPaintingDocumentHost* host, CProjectInfo* current, const CProjectInfo* request)
{
    if (!host || !current || !request)
        return kResultBadArgument;
    LoadScope scope;
    if (int32_t result = host->StopRecordingForLoad())
        return result;
    CPaintingReaderState state;
    vCFile file;
    if (int32_t result = file.Open(request->sPath, vCFile::kModeRead))
        return result;
    // The description takes the path now, its name and size from the document.
    // A document that is refused leaves the description as it was too.
    const CProjectInfo before = *current;
    current->sPath = request->sPath;
    CCanvas* canvas = host->GetCanvas();
    bool walked = false;
    // Read once into memory, then checked and read from there (the file itself when it cannot be held).
    HeldDocumentBytes held(host->GetKeptDocumentBytes());
    if (int32_t result = ReadDocumentFile(host, file, held, request->sName, current, canvas, state, &walked)) {
        held.Release(); // the painting that was open may need the block to be read back
        (void)file.Close(); // read only: closing has nothing left to lose
        // A document refused by its check changed nothing; one that failed while it was read (memory
        // running out part way) may have replaced the painting.
        if (walked && result == kResultOutOfMemory)
            ReportFailure(result,
                vCString(u"The layers of this painting need more memory than a painting may take, so it was not "
                         u"opened. The open painting is kept."));
        if (walked)
            RestoreOpenPainting(host, current, before);
        else
            *current = before;
        return result;
    }
    held.Release();
    (void)file.Close(); // a close failure leaves nothing more to do here
    SetDocumentBusy(0);
    const CColourFloats colour = host->GetColour(CPaintingDocumentHost::Colour::Foreground);
    host->Notify(ResourceIds::kMsgForegroundChanged, static_cast<PXMsgWord>(PackedColour(colour)), 0);
    host->Notify(ResourceIds::kMsgRecentAdd, reinterpret_cast<PXMsgWord>(&current->sPath), 0);
    if (canvas)
        canvas->GetLayerManager()->Normalise();
    // The stack's change first: the view then fits the painting once, compositing what it shows once.
    host->Notify(ResourceIds::kMsgLayerStackChanged, 0, 1);
    host->Notify(ResourceIds::kMsgFitView, 0, 0);
    return host->ResumeRecordingAfterLoad(kResultOK);
}

int32_t OpenPaintingDocument(CPaintingDocumentHost* host, CProjectInfo* current, const CProjectInfo* request)
{
    if (!host || !current || !request)
        return kResultBadArgument;
    int32_t result = kResultOK;
    bool loadCurrent = false;
    {
        LoadScope scope;
        CPaintingReaderState state;
        vCFile file;
        if ((result = file.Open(request->sPath, vCFile::kModeRead)))
            return result;
        host->Notify(ResourceIds::kMsgRecentRemove, reinterpret_cast<PXMsgWord>(&request->sPath), 0);
        vCProgress progress(100, DocumentInterfaceText(kTextLoading), 0);
        const int64_t end = file.GetLength();
        vCString line1;
        vCString line2;
        if (ReadDocumentLine(&file, end, &line1) != kResultOK || ReadDocumentLine(&file, end, &line2) != kResultOK)
            return kResultFailure;
        if (!DropLastEquals(line1, vCString(kLine1)))
            return kResultNotOpen;
        const vCString trimmed = TrimLine(line2);
        vCString product;
        // Without the product text no line matches it; the file is then refused as unknown.
        (void)DocumentProductText(&product);
        if (!product.IsEmpty() && trimmed.View() == product.View()) {
            loadCurrent = true;
        } else if (trimmed.View() == std::u16string_view(kLegacyLine2A)
            || trimmed.View() == std::u16string_view(kLegacyLine2B)) {
            state.pCellRecords = &host->DocumentOptions().cellRecords;
            result = ImportLegacyDocument(host, &file, end, current, request, &progress, state);
        } else {
            result = kResultNotOpen;
        }
    }
    if (loadCurrent)
        return LoadPaintingDocument(host, current, request);
    return result;
}

int32_t LoadPaintingForScript(
    CPaintingDocumentHost* host, vCStream* stream, int64_t length, float scale, CProjectInfo* current, CCanvas* canvas)
{
    if (!host || !stream || !current)
        return kResultBadArgument;
    LoadScope scope;
    CPaintingReaderState state;
    state.fLoadScale = std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
    bool walked = false;
    if (int32_t result
        = ReadCheckedStream(host, stream, length, vCString(), current, canvas, DocumentExtent::Any, state, &walked))
        return result;
    SetDocumentBusy(0);
    if (canvas) {
        if (current->nWidth == 0)
            current->nWidth = canvas->GetWidth();
        if (current->nHeight == 0)
            current->nHeight = canvas->GetHeight();
        if (state.bLayout) {
            canvas->GetLayerManager()->Normalise();
            host->Notify(ResourceIds::kMsgLayerStackChanged, 0, 1);
        }
    }
    return kResultOK;
}
