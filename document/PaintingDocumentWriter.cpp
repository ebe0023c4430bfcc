// The painting document writer. Chunk order and conditions follow the save flags:
//
//   0xFF003002 info (low 16 flag bits all set, or 0x1000000)   0xFF004180 view state (request's flag)
//   0xFF003081 thumbnail, 0xFF003B00 composite (full save, no view state)
//   0xFF004285 a recording follows (full save, recording or paused)
//   0xFF003082 per tool (0x1)   0xFF003B80 sticker sheets (0x2)
//   0xFF003003 colour, 0xFF00308E metallic, 0xFF004000 real mixing, 0xFF004240/41 HLS (0x4)
//   0xFF003004 current tool (0x1)   0xFF003083/84/85 view (0x8)   0xFF003E00 canvas settings (0x10)
//   0xFF003101 resolution, 0xFF003400 units (0x20)   layer records, 0xFF00308B current layer (0x40)
//   tracing group (0x80)   overlay object records (0x100)   0xFF003600 lighting (0x1000)

#include <document/PaintingDocumentWriter.h>

#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPX3Renderer.h>
#include <canvas/RealColourMix.h>
#include <foundation/CMemBlock.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCProgress.h>
#include <foundation/vCStream.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <imaging/Resample.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace PaintingDocument;

namespace {

// Restores the busy flag found at the start on every way out.
class BusyScope {
public:
    BusyScope()
        : m_saved(IsDocumentBusy())
    {
        SetDocumentBusy(1);
    }
    ~BusyScope() { SetDocumentBusy(m_saved); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    int32_t m_saved;
};

// A layer's share of the save's progress bar: the ten units its cell planes step while they are
// written, and eight for the rest of its records.
constexpr int32_t kLayerProgressUnits = 18;

void StepProgress(vCProgress* progress, int32_t n)
{
    if (progress)
        (void)progress->Step(n); // the bar only reports here: the work is not stopped halfway
}

// A memory stream's bytes up to its position as one chunk.
int32_t WriteMemoryChunk(vCStream* stream, uint32_t tag, vCMemFile& memory)
{
    const int64_t n = memory.Tell();
    if (n < 0 || n > INT32_MAX)
        return kResultOutOfMemory;
    if (n == 0) {
        const int32_t result = stream->WriteULong(tag);
        return result == kResultOK ? stream->WriteInt64(0) : result;
    }
    return WriteBytesChunk(stream, tag, memory.Data(), static_cast<int32_t>(n));
}

int32_t WriteFloat3(vCStream* stream, uint32_t tag, float a, float b, float c)
{
    return WriteFloat3Chunk(stream, tag, C3RPoint { a, b, c });
}

// A channel 0..1 as 0..255, rounded half away from zero (NaN and values outside the range clamped).
uint32_t Channel255(float v)
{
    if (!(v > 0.0f))
        return 0;
    return static_cast<uint32_t>(std::min(255, RoundHalfAway(std::min(v, 1.0f) * 255.0f)));
}

// Line 1, line 2 (the product text in 8-bit MacRoman), each with CR LF and no terminator, then the
// version.
int32_t WriteHeader(vCStream* stream)
{
    vCString product;
    if (int32_t result = DocumentProductText(&product))
        return result;
    for (const vCString& line : { vCString(kLine1), product }) {
        const char* bytes = line.ToCString();
        const int32_t n = static_cast<int32_t>(std::char_traits<char>::length(bytes));
        if (int32_t result = stream->WriteBytes(bytes, n))
            return result;
        if (int32_t result = stream->WriteBytes("\r\n", 2))
            return result;
    }
    return stream->WriteULong(kVersion);
}

// The painting-information block: the name as UTF-16 units with a 16-bit terminator, width, height.
int32_t WriteInfoChunk(vCStream* stream, const CProjectInfo& current, int32_t width, int32_t height)
{
    const vCString name = current.sName.IsEmpty() ? vCString(kUntitled) : current.sName;
    vCMemFile block;
    int32_t result = block.WriteBytes(name.Text(), name.Length() * 2);
    if (result == kResultOK)
        result = block.WriteUShort(0);
    if (result == kResultOK)
        result = block.WriteULong(static_cast<uint32_t>(width));
    if (result == kResultOK)
        result = block.WriteULong(static_cast<uint32_t>(height));
    if (result != kResultOK)
        return result;
    return WriteMemoryChunk(stream, kTagInfo, block);
}

// The memory a preview is encoded into. Encoding a huge painting's composite takes seconds and
// writes nothing to the document meanwhile, so each block the encoder hands over reports to the save's
// progress without moving it: the window is answered while the bar stands. The encoder hands its
// bytes over a few KiB at a time, so the block doubles when it is full instead of growing by each
// hand-over: a composite of megabytes reallocates its block a few times, not at every hand-over.
class PreviewMemFile : public vCMemFile {
public:
    explicit PreviewMemFile(vCProgress* progress)
        : m_progress(progress)
    {
    }
    int32_t WriteBytes(const void* source, int32_t n) override
    {
        StepProgress(m_progress, 0);
        CMemBlock* block = Block();
        const int64_t end = Tell() + std::max(n, 0) + kSlack;
        if (block && end >= static_cast<int64_t>(block->GetCount()) && end <= kMaxSize) {
            const int64_t doubled = std::min(std::max(end, 2 * static_cast<int64_t>(block->GetCount())), kMaxSize);
            // Growing ahead only spares reallocations: when it fails, the write grows the block itself.
            (void)block->SetSize(static_cast<uint32_t>(doubled), 0);
        }
        return vCMemFile::WriteBytes(source, n);
    }

private:
    vCProgress* m_progress;
};

// The image as PNG bytes in one chunk; a failed encode leaves the chunk out (the stream is untouched).
int32_t WritePreviewChunk(vCStream* stream, uint32_t tag, CImage* image, vCProgress* progress)
{
    PreviewMemFile png(progress);
    const int32_t quality = kPreviewQuality;
    if (WriteImageToStream(&png, image, vCString(u"PNG"), &quality) != kResultOK)
        return kResultOK;
    return WriteMemoryChunk(stream, tag, png);
}

// The thumbnail (at most 200 pixels a side, never enlarged) and the composite at full size.
int32_t WritePreviews(vCStream* stream, CImage* composite, vCProgress* progress)
{
    const float w = static_cast<float>(composite->Width());
    const float h = static_cast<float>(composite->Height());
    const float s = std::max({ w / kThumbnailSide, h / kThumbnailSide, 1.0f });
    CImage thumbnail;
    const int32_t tw = std::max(1, RoundHalfAway(w / s));
    const int32_t th = std::max(1, RoundHalfAway(h / s));
    if (thumbnail.SetSize(tw, th) == kResultOK && thumbnail.HasBuffer()
        && ScaleImage(&thumbnail, composite, ResampleFilter::Box) == kResultOK) {
        if (int32_t result = WritePreviewChunk(stream, kTagThumbnail, &thumbnail, progress))
            return result;
    }
    StepProgress(progress, 1);
    if (int32_t result = WritePreviewChunk(stream, kTagComposite, composite, progress))
        return result;
    StepProgress(progress, 1);
    return kResultOK;
}

int32_t WriteTools(CPaintingDocumentHost* host, vCStream* stream, vCProgress* progress)
{
    if (const vCArray<CToolBase*>* tools = host->GetTools()) {
        for (CToolBase* tool : *tools) {
            if (!tool)
                continue;
            vCMemFile settings;
            if (int32_t result = tool->WriteSettings(&settings))
                return result;
            if (int32_t result = WriteMemoryChunk(stream, kTagToolSettings, settings))
                return result;
        }
    }
    StepProgress(progress, 2);
    return kResultOK;
}

int32_t WriteColourGroup(CPaintingDocumentHost* host, vCStream* stream)
{
    const CColourFloats colour = host->GetColour(CPaintingDocumentHost::Colour::Foreground);
    const CColourFloats second = host->GetColour(CPaintingDocumentHost::Colour::Second);
    const uint32_t packed
        = (Channel255(colour.R) << 16) | (Channel255(colour.G) << 8) | Channel255(colour.B) | 0xFF000000u;
    int32_t result = WriteULongChunk(stream, kTagColour, packed);
    if (result == kResultOK)
        result = WriteFloatChunk(stream, kTagMetallic, host->GetMetallic());
    if (result == kResultOK)
        result = WriteULongChunk(stream, kTagRealMix, static_cast<uint32_t>(IsRealMixEnabled(&GetRealMixTable())));
    if (result == kResultOK)
        result = WriteFloat3(stream, kTagColourHLS, colour.H, colour.L, colour.S);
    if (result == kResultOK)
        result = WriteFloat3(stream, kTagSecondColourHLS, second.H, second.L, second.S);
    return result;
}

int32_t WriteViewGroup(CCanvas* canvas, vCStream* stream)
{
    int32_t result = WriteFloatChunk(stream, kTagViewZoom, canvas->GetZoom());
    if (result == kResultOK)
        result = WriteFloatChunk(stream, kTagViewRotation, canvas->GetViewRotation());
    if (result == kResultOK)
        result = WritePointChunk(
            stream, kTagViewOrigin, vCPoint { canvas->GetViewRect().left, canvas->GetViewRect().top });
    return result;
}

bool IsPaintBearing(const CLayerBase* layer)
{
    const int32_t type = layer->GetType();
    return type == kLayerTypePaint || type == kLayerTypeText || type == kLayerTypeSticker;
}

// Sets the cell records' options of a layer's cells for the length of its write (the cells themselves
// untouched), and puts back the ones it had.
class CellRecordOptionsScope {
public:
    CellRecordOptionsScope(CLayerBase* layer, const CellRecordOptions& options)
    {
        if (auto* paint = dynamic_cast<CLayer*>(layer)) {
            m_cells = paint->GetCellMap();
            m_previous = m_cells->RecordOptions();
            m_cells->SetRecordOptions(options);
        }
    }
    ~CellRecordOptionsScope()
    {
        if (m_cells)
            m_cells->SetRecordOptions(m_previous);
    }
    CellRecordOptionsScope(const CellRecordOptionsScope&) = delete;
    CellRecordOptionsScope& operator=(const CellRecordOptionsScope&) = delete;

private:
    CPaintCellMap* m_cells { nullptr };
    CellRecordOptions m_previous;
};

// One layer's records, paged in for the writing and out again when it was not resident; its cell records
// written as records says.
int32_t WriteLayer(CLayerBase* layer, vCStream* stream, int32_t paperMode, int32_t firstLayer, bool full,
    const CellRecordOptions& records, vCProgress* progress)
{
    CellRecordOptionsScope options(layer, records);
    const bool resident = layer->IsPagedIn() != 0;
    int32_t result = layer->PageInCells();
    if (result == kResultOK)
        result = layer->WriteToStream(stream, 0, paperMode, nullptr, progress);
    if (result == kResultOK && full)
        result = layer->WriteSnapshot(stream, firstLayer, paperMode, progress);
    if (!resident) {
        const int32_t paged = layer->PageOutCells();
        if (result == kResultOK)
            result = paged;
    }
    return result;
}

// The layer records bottom first, then the current layer's index clamped into the stack (and kept so).
// Only the first layer is written in paper mode: its record then carries the canvas grain in the item
// the reader skips on layer 0, and its own grain in the own-grain item. A later layer in paper mode
// would carry the canvas grain in the item the reader takes as that layer's own grain.
int32_t WriteLayers(
    CLayerManager* stack, vCStream* stream, bool full, const CellRecordOptions& records, vCProgress* progress)
{
    const int32_t count = stack->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        CLayerBase* layer = stack->GetLayers()[i];
        if (!layer)
            continue;
        const int32_t paperMode = i == 0 && IsPaintBearing(layer) ? 1 : 0;
        const int32_t start = progress ? progress->GetCurrent() : 0;
        if (int32_t result = WriteLayer(layer, stream, paperMode, i == 0 ? 1 : 0, full, records, progress))
            return result;
        // Every layer fills its own share: a blank layer or a group marker steps nothing itself, and a
        // layer never moves the bar into the next one's share.
        if (progress)
            (void)progress->SetPosition(start + kLayerProgressUnits, -1); // reports only: not stopped halfway
    }
    const int32_t current = std::clamp(stack->GetCurrent(), 0, std::max(0, count - 1));
    stack->SetCurrentLayer(current);
    return WriteULongChunk(stream, kTagCurrentLayer, static_cast<uint32_t>(current));
}

// The tracing name: UTF-16 units and CR LF, no terminator.
int32_t WriteTracingName(vCStream* stream, const vCString& name)
{
    vCMemFile text;
    int32_t result = text.WriteBytes(name.Text(), name.Length() * 2);
    if (result == kResultOK)
        result = text.WriteUShort(0x0D);
    if (result == kResultOK)
        result = text.WriteUShort(0x0A);
    if (result != kResultOK)
        return result;
    return WriteMemoryChunk(stream, kTagTracingName, text);
}

// Whether the tracing group writes an image: one in memory, or the encoded one a document held.
bool HasTracingImage(const SDocumentTracing& tracing)
{
    return tracing.pImage || (tracing.pImageChunk && tracing.nImageChunkSize > 0);
}

int32_t WriteTracingGroup(CPaintingDocumentHost* host, vCStream* stream, vCProgress* progress)
{
    SDocumentTracing tracing;
    if (!host->GetTracing(&tracing))
        return kResultOK;
    int32_t result = WriteULongChunk(stream, kTagTracingVisible, tracing.nVisible);
    if (result == kResultOK)
        result = WriteULongChunk(stream, kTagTracingAuto, tracing.nAutoTrace);
    if (result == kResultOK)
        result = WriteULongChunk(stream, kTagTracingMode, tracing.nScaleMode);
    if (result == kResultOK)
        result = WriteFloatChunk(stream, kTagTracingOpacity, tracing.fOpacity);
    if (result == kResultOK)
        result = WriteFloatChunk(stream, kTagTracingScale, tracing.fScale);
    if (result == kResultOK)
        result = WriteFloatChunk(stream, kTagTracingThird, tracing.fThird);
    if (result == kResultOK)
        result = WritePointChunk(stream, kTagTracingOffset, tracing.ptOffset);
    if (result == kResultOK && tracing.pImage && tracing.pImage->HasBuffer())
        result = WriteImageChunk(stream, kTagTracingImage, tracing.pImage, vCString(u"PNG"));
    else if (result == kResultOK && tracing.pImageChunk && tracing.nImageChunkSize > 0)
        result = tracing.nImageChunkSize > INT32_MAX ? kResultOutOfMemory
                                                     : WriteBytesChunk(stream, kTagTracingImage, tracing.pImageChunk,
                                                         static_cast<int32_t>(tracing.nImageChunkSize));
    if (result == kResultOK)
        result = WriteTracingName(stream, tracing.sName);
    if (result == kResultOK && HasTracingImage(tracing))
        StepProgress(progress, 1);
    return result;
}

int32_t WriteOverlayObjects(CPaintingDocumentHost* host, vCStream* stream, int32_t count, vCProgress* progress)
{
    for (int32_t i = 0; i < count; ++i) {
        if (CDocumentOverlayObject* object = host->GetOverlayObject(i)) {
            if (int32_t result = WriteOverlayObjectRecord(object, stream))
                return result;
        }
        StepProgress(progress, 1);
    }
    return kResultOK;
}

// The body of the writer after the header, group by group in the fixed order.
int32_t WriteChunks(CPaintingDocumentHost* host, CCanvas* canvas, CProjectInfo* current, uint32_t viewState,
    vCStream* stream, uint32_t flags, int32_t overlays, vCProgress* progress)
{
    const bool full = flags == kFullSave;
    if ((flags & 0xFFFFu) == 0xFFFFu || (flags & kSaveInfoAlways)) {
        if (int32_t result = WriteInfoChunk(stream, *current, canvas->GetWidth(), canvas->GetHeight()))
            return result;
    }
    if (viewState != 0) {
        if (int32_t result = WriteULongChunk(stream, kTagViewState, viewState))
            return result;
    }
    CImage* composite = canvas->GetCompositeImage();
    if (full && viewState == 0 && composite && composite->HasBuffer()) {
        // The previews show the whole painting, also the parts the view has not composited yet.
        if (int32_t result = canvas->CompleteComposite(progress))
            return result;
        if (int32_t result = WritePreviews(stream, composite, progress))
            return result;
    }
    const int32_t recording = host->GetRecordingState();
    if (full && (recording == 1 || recording == 2)) {
        if (int32_t result = WriteULongChunk(stream, kTagRecordingFollows, 1))
            return result;
    }
    if (flags & kSaveTools) {
        if (int32_t result = WriteTools(host, stream, progress))
            return result;
    }
    if (flags & kSaveStickers) {
        int32_t written = 0;
        if (int32_t result = host->WriteStickerSheets(stream, &written))
            return result;
        StepProgress(progress, 1);
    }
    if (flags & kSaveColour) {
        if (int32_t result = WriteColourGroup(host, stream))
            return result;
    }
    if (flags & kSaveTools) {
        if (CToolBase* tool = host->GetCurrentTool()) {
            if (int32_t result = WriteULongChunk(stream, kTagCurrentTool, static_cast<uint32_t>(tool->GetToolID())))
                return result;
        }
    }
    if (flags & kSaveView) {
        if (int32_t result = WriteViewGroup(canvas, stream))
            return result;
    }
    if (flags & kSaveCanvasSettings) {
        if (int32_t result = canvas->GetLayerManager()->WriteCanvasSettings(stream, true))
            return result;
    }
    if (flags & kSaveResolution) {
        int32_t result = WriteFloatChunk(stream, kTagResolution, current->fResolution);
        if (result == kResultOK)
            result = WriteULongChunk(stream, kTagUnits, current->nUnits);
        if (result != kResultOK)
            return result;
    }
    if (flags & kSaveLayers) {
        if (int32_t result
            = WriteLayers(canvas->GetLayerManager(), stream, full, host->DocumentOptions().cellRecords, progress))
            return result;
    }
    if (flags & kSaveTracing) {
        if (int32_t result = WriteTracingGroup(host, stream, progress))
            return result;
    }
    if (flags & kSaveOverlays) {
        if (int32_t result = WriteOverlayObjects(host, stream, overlays, progress))
            return result;
    }
    if ((flags & kSaveLighting) && canvas->GetCompositor()) {
        const uint32_t lighting = canvas->GetCompositor()->GetLighting() ? 1u : 0u;
        if (int32_t result = WriteULongChunk(stream, kTagLighting, lighting))
            return result;
    }
    return kResultOK;
}

// Whether the path names a layered image file (".psd"), which a save fills without adopting its name.
bool IsLayeredImagePath(const vCString& path)
{
    const std::u16string_view text = path.View();
    if (text.size() < 4)
        return false;
    std::u16string ext(text.substr(text.size() - 4));
    for (char16_t& c : ext)
        c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
    return ext == u".psd";
}

// The units the writer steps for these groups, so that the bar ends at its total and never passes it:
// two for the previews, two for the tools, one for the sticker sheets, each layer's share, one for a
// tracing image and one for each overlay object.
int32_t SaveProgressTotal(
    CPaintingDocumentHost* host, CCanvas* canvas, uint32_t viewState, uint32_t saveFlags, int32_t overlays)
{
    const CImage* composite = canvas->GetCompositeImage();
    const bool previews = saveFlags == kFullSave && viewState == 0 && composite && composite->HasBuffer();
    int64_t total = (previews ? 2 + CCanvas::kCompleteSteps : 0) + ((saveFlags & kSaveTools) ? 2 : 0)
        + ((saveFlags & kSaveStickers) ? 1 : 0) + overlays;
    if (saveFlags & kSaveLayers)
        total += static_cast<int64_t>(canvas->GetLayerManager()->GetCount()) * kLayerProgressUnits;
    SDocumentTracing tracing;
    if ((saveFlags & kSaveTracing) && host->GetTracing(&tracing) && HasTracingImage(tracing))
        total += 1;
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

} // namespace

int32_t WritePaintingDocument(CPaintingDocumentHost* host, CCanvas* canvas, CProjectInfo* current, uint32_t viewState,
    vCStream* stream, uint32_t saveFlags)
{
    if (!host || !canvas || !current || !stream)
        return kResultBadArgument;
    BusyScope busy;
    const int32_t overlays = (saveFlags & kSaveOverlays) ? host->CountOverlayObjects() : 0;
    vCProgress progress(std::max(1, SaveProgressTotal(host, canvas, viewState, saveFlags, overlays)),
        DocumentInterfaceText(kTextSaving), 0);
    if (int32_t result = WriteHeader(stream))
        return result;
    return WriteChunks(host, canvas, current, viewState, stream, saveFlags, overlays, &progress);
}

int32_t WriteOverlayObjectRecord(CDocumentOverlayObject* object, vCStream* stream)
{
    if (!object || !stream)
        return kResultBadArgument;
    if (!object->HasWidgetAndPlacement())
        return kResultOutOfMemory;
    int64_t sizeField = 0;
    if (int32_t result = BeginGroupChunk(stream, object->GetRecordTag(), &sizeField))
        return result;
    if (int32_t result = object->WriteData(stream))
        return result;
    const float scale = object->GetScale();
    const vCPoint widget = object->GetWidgetSize();
    const vCRRect place = object->GetPlacement();
    float windowW = 1.0f;
    float windowH = 1.0f;
    if (vCAppServices* app = GetGlobalApp()) {
        const vCRRect screen = app->GetMainScreenBounds();
        const float k = app->GetScreenScale();
        if (screen.right - screen.left > 0.0f && screen.bottom - screen.top > 0.0f && k > 0.0f) {
            windowW = (screen.right - screen.left) * k;
            windowH = (screen.bottom - screen.top) * k;
        }
    }
    const vCRPoint centre { (place.left + place.right) * 0.5f / windowW, (place.top + place.bottom) * 0.5f / windowH };
    int32_t result = WriteFloatChunk(stream, kTagOverlayScale, scale);
    if (result == kResultOK)
        result = WritePointChunk(stream, kTagOverlaySize,
            vCPoint { RoundHalfAway(static_cast<float>(widget.x) * scale),
                RoundHalfAway(static_cast<float>(widget.y) * scale) });
    if (result == kResultOK)
        result = WriteRPointChunk(stream, kTagOverlayCentre, centre);
    if (result == kResultOK)
        result = WriteFloatChunk(stream, kTagOverlayValue, object->GetFurtherValue());
    if (result == kResultOK)
        result = WriteRPointChunk(stream, kTagOverlayPair, object->GetFurtherPair());
    if (result != kResultOK)
        return result;
    return EndGroupChunk(stream, sizeField);
}

int32_t SavePaintingDocument(
    CPaintingDocumentHost* host, CProjectInfo* current, const CProjectInfo* request, const SaveStreamWrapper& wrap)
{
    if (!host || !current || !request)
        return kResultBadArgument;
    CCanvas* canvas = host->GetCanvas();
    if (!canvas)
        return kResultOK;
    BusyScope busy;
    host->NotifyInterface(ResourceIds::kMsgBeginChange, 0, 0);
    if (!IsLayeredImagePath(request->sPath)) {
        current->sName = request->sName.IsEmpty() ? vCString(kUntitled) : request->sName;
        current->sPath = request->sPath;
    }
    vCFile file;
    if (int32_t result = file.Open(request->sPath, vCFile::kModeWrite))
        return result;
    // Layers that are in memory stay there: the writer pages in only those that are out, and out
    // again after their record, so a save costs no paging of resident cells.
    CLayerManager* stack = canvas->GetLayerManager();
    vCStream* stream = wrap ? wrap(&file) : &file;
    int32_t result = stream ? kResultOK : kResultBadArgument;
    if (result == kResultOK)
        result = WritePaintingDocument(host, canvas, current, request->nViewState, stream, kFullSave);
    // The shown layers are in memory afterwards whether or not the document was written.
    // A layer that stays paged out is paged in when it is next used.
    (void)stack->PageLayers(false);
    const int32_t recording = host->GetRecordingState();
    if (result == kResultOK && (recording == 1 || recording == 2))
        result = host->WriteRecording(stream);
    if (result != kResultOK) {
        // The temporary file goes; the previous document stays as it was.
        (void)file.Abandon(); // abandoning discards the file whatever the result
        return result;
    }
    if (int32_t closed = file.Close())
        return closed;
    host->Notify(ResourceIds::kMsgRecentAdd, reinterpret_cast<PXMsgWord>(&current->sPath), 0);
    return kResultOK;
}
