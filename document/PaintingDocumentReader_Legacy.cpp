// The import of documents written by earlier versions (line 2 "Pinxora" or "Huecrate"): their chunks
// carry the painting's size, colour, tool, canvas paper and the current layer's cells as three PNG
// planes (colour, thickness, value).

#include <document/PaintingDocumentReader.h>

#include <document/PaintingDocumentReaderParts.h>

#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCProgress.h>
#include <foundation/vCStream.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>

#include <algorithm>
#include <cmath>

using namespace PaintingDocument;

namespace {

// The tool ids of an earlier version's tool numbers 0..7 (8 and more count as 0).
constexpr int32_t kLegacyTools[8] = { 4900, 4901, 4900, 4902, 4902, 4906, 4905, 4904 };

// The current layer (index clamped into the stack) when it carries paint.
CLayer* CurrentPaintLayer(CCanvas* canvas)
{
    CLayerManager* stack = canvas->GetLayerManager();
    if (stack->GetCount() < 1)
        return nullptr;
    const int32_t index = std::clamp(stack->GetCurrent(), 0, stack->GetCount() - 1);
    CLayerBase* layer = stack->GetLayers()[index];
    const int32_t type = layer ? layer->GetType() : -1;
    if (type != kLayerTypePaint && type != kLayerTypeText && type != kLayerTypeSticker)
        return nullptr;
    return dynamic_cast<CLayer*>(layer);
}

// One cell plane of an earlier version: a PNG of the layer's size whose pixels go into the cells.
int32_t ImportCellPlane(CCanvas* canvas, vCStream* stream, uint32_t tag, int64_t size, CPaintingReaderState& state)
{
    state.bLayout = 1;
    CLayer* layer = CurrentPaintLayer(canvas);
    if (!layer)
        return kResultNotOpen;
    vCMemFile bytes;
    if (int32_t result = CopyPayload(stream, size, &bytes))
        return result;
    CImage image;
    if (int32_t result = ReadImageFromStream(&bytes, &image))
        return result;
    CPaintCellMap* map = layer->GetCellMap();
    if (!image.HasBuffer() || image.Width() != map->Width() || image.Height() != map->Height())
        return kResultNotOpen;
    CImNav pixels(&image);
    CPaintCellNav cells(map, nullptr);
    for (int32_t y = 0; y < pixels.Height(); ++y) {
        const uint32_t* row = pixels.PixelRow(y);
        for (int32_t x = 0; x < pixels.Width(); ++x) {
            const uint32_t p = row[x];
            PaintCell cell {};
            if (PaintCell* held = cells.SeekCell(x, y))
                cell = *held;
            if (tag == kTagLegacyColourImage) {
                // colour word = pixel; a transparent pixel makes no tile
                if ((p >> 24) == 0)
                    continue;
                cell.colour = p;
            } else if (tag == kTagLegacyThicknessImage) {
                // thickness = (low 16 bits) / 3; below 3 makes no tile
                const uint32_t v = p & 0xFFFFu;
                if (v < 3)
                    continue;
                cell.thickness = static_cast<uint16_t>(v / 3);
            } else {
                // the 7-bit value byte = alpha with its lowest bit cleared; a transparent pixel makes no tile
                if ((p >> 24) == 0)
                    continue;
                cell.sheen = static_cast<uint8_t>((cell.sheen & PaintCell::kFlagBit) | ((p >> 24) & 0xFEu));
            }
            cells.WriteCellAt(x, y, &cell);
        }
    }
    return cells.Failed();
}

// The canvas paper record changed by one field.
template<typename Change> void ChangeCanvasPaper(CCanvas* canvas, Change change)
{
    CCanvasPresetInfo paper;
    canvas->GetLayerManager()->AccessCanvasPaper(&paper, false);
    change(paper);
    canvas->GetLayerManager()->AccessCanvasPaper(&paper, true);
}

} // namespace

int32_t ImportLegacyChunk(CPaintingDocumentHost* host, vCStream* stream, uint32_t tag, int64_t size,
    CProjectInfo* current, CPaintingReaderState& state)
{
    if (!host || !stream || !current || size < 0)
        return kResultBadArgument;
    CCanvas* canvas = host->GetCanvas();
    CToolBase* tool = host->GetCurrentTool();
    switch (tag) {
    case kTagInfo:
        // Only the first painting the document describes is made.
        if (current->nWidth != 0 || current->nHeight != 0)
            return kResultNotOpen;
        return ReadInfoAndStartPainting(host, stream, size, current, state, RefusedSize::Dropped);
    case kTagColour:
        return ReadPackedColour(host, stream, size);
    case kTagCurrentTool:
        return ReadCurrentTool(
            host, stream, size, [](uint32_t number) { return kLegacyTools[number < 8 ? number : 0]; });
    case kTagLegacyToolSize:
    case kTagLegacyStrokeCounter: {
        uint32_t value = 0;
        if (int32_t result = ReadScalar(stream, size, &value))
            return result;
        if (tool && tag == kTagLegacyToolSize)
            tool->SetSize(static_cast<float>(static_cast<double>(value) / 100.0));
        else if (tool)
            tool->SetStrokeCounter(static_cast<int32_t>(std::min<uint32_t>(value, INT32_MAX)));
        return kResultOK;
    }
    case kTagLegacyPaperColour: {
        uint32_t value = 0;
        if (int32_t result = ReadLayoutScalar(stream, size, &value, state))
            return result;
        if (canvas)
            ChangeCanvasPaper(canvas, [value](CCanvasPresetInfo& paper) { paper.nColour = value | 0xFF000000u; });
        return kResultOK;
    }
    case kTagLegacyLayerPaper:
    case kTagLegacyPaperValue1:
    case kTagLegacyPaperValue3: {
        float value = 0.0f;
        if (int32_t result = ReadLayoutScalar(stream, size, &value, state))
            return result;
        if (!canvas)
            return kResultOK;
        value = Clamp01(value);
        if (tag == kTagLegacyLayerPaper) {
            if (CLayer* layer = CurrentPaintLayer(canvas))
                layer->SetPaperDepth(value);
        } else if (tag == kTagLegacyPaperValue1) {
            ChangeCanvasPaper(canvas, [value](CCanvasPresetInfo& paper) { paper.fShine = value; });
        } else {
            ChangeCanvasPaper(canvas, [value](CCanvasPresetInfo& paper) { paper.fReflect = value; });
        }
        return kResultOK;
    }
    case kTagLegacyColourImage:
    case kTagLegacyThicknessImage:
    case kTagLegacyValueImage:
        return canvas ? ImportCellPlane(canvas, stream, tag, size, state) : kResultOK;
    case kTagTracingVisible:
    case kTagTracingAuto:
    case kTagTracingImage:
    case kTagTracingMode:
        state.bLayout = 1;
        return ReadPaintingChunk(host, stream, tag, size, current, canvas, nullptr, state);
    default:
        return kResultOK;
    }
}

int32_t ImportLegacyDocument(CPaintingDocumentHost* host, vCStream* stream, int64_t end, CProjectInfo* current,
    const CProjectInfo* request, vCProgress* progress, CPaintingReaderState& state)
{
    CCanvas* canvas = host->GetCanvas();
    if (canvas)
        host->ApplyTracing(ResourceIds::kMsgTracingImage, 0);
    current->sPath = request->sPath;
    current->nWidth = 0;
    current->nHeight = 0;
    current->sName = request->sName;
    if (end - stream->Tell() < 4)
        return kResultEndOfData;
    if (int32_t result = stream->ReadULong(&state.nVersion))
        return result;
    // The walk stops at the first chunk that does not read; what was read so far is kept.
    while (stream->Tell() < end) {
        const int64_t at = stream->Tell();
        uint32_t tag = 0;
        int64_t size = 0;
        if (end - at < 12 || stream->ReadULong(&tag) != kResultOK || stream->ReadInt64(&size) != kResultOK)
            break;
        if (size <= 0 || size > end - at - 12)
            break;
        if (ImportLegacyChunk(host, stream, tag, size, current, state) != kResultOK)
            break;
        if (stream->Seek(at + 12 + size) != kResultOK)
            break;
        if (progress && end > 0)
            // The bar only reports here: the work is not stopped halfway.
            (void)progress->SetFraction(
                static_cast<float>(static_cast<double>(stream->Tell()) / static_cast<double>(end)));
    }
    vCProgress finish(100, vCString(), 1);
    const CColourFloats colour = host->GetColour(CPaintingDocumentHost::Colour::Foreground);
    host->Notify(ResourceIds::kMsgForegroundChanged, static_cast<PXMsgWord>(PackedColour(colour)), 0);
    host->Notify(ResourceIds::kMsgRecentAdd, reinterpret_cast<PXMsgWord>(&current->sPath), 0);
    (void)finish.Step(1); // the bar only reports here: the work is not stopped halfway
    if (canvas)
        canvas->GetLayerManager()->Normalise();
    (void)finish.Step(1); // the bar only reports here: the work is not stopped halfway
    const int32_t refreshed = host->Notify(ResourceIds::kMsgLayerStackChanged, 0, 1);
    if (refreshed == kResultOK)
        (void)finish.Step(1); // the bar only reports here: the work is not stopped halfway
    return refreshed;
}
