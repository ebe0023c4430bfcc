// ReadPaintingChunk: one chunk of a current document handed to the object that owns its data. Layer
// records fill the layer at the running layer number (made when the stack is short); a property block
// goes to the layer just read.

#include <document/PaintingDocumentReader.h>

#include <document/PaintingDocumentReaderParts.h>

#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPX3Renderer.h>
#include <canvas/RealColourMix.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCProgress.h>
#include <foundation/vCStream.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>

#include <algorithm>
#include <cmath>
#include <new>

using namespace PaintingDocument;

int32_t ReadScalar(vCStream* stream, int64_t size, uint32_t* value)
{
    return size < 4 ? kResultEndOfData : stream->ReadULong(value);
}

int32_t ReadScalar(vCStream* stream, int64_t size, int32_t* value)
{
    return size < 4 ? kResultEndOfData : stream->ReadLong(value);
}

int32_t ReadScalar(vCStream* stream, int64_t size, float* value)
{
    return size < 4 ? kResultEndOfData : stream->ReadFloat(value);
}

float Clamp01(float v)
{
    return v > 0.0f ? std::min(v, 1.0f) : 0.0f;
}

bool PaintingSizeFits(uint32_t w, uint32_t h)
{
    return w >= static_cast<uint32_t>(kMinSide) && w <= static_cast<uint32_t>(kMaxSide)
        && h >= static_cast<uint32_t>(kMinSide) && h <= static_cast<uint32_t>(kMaxSide)
        && static_cast<int64_t>(w) * static_cast<int64_t>(h) <= kMaxCells;
}

int32_t ReadInfoAndStartPainting(CPaintingDocumentHost* host, vCStream* stream, int64_t size, CProjectInfo* current,
    CPaintingReaderState& state, RefusedSize refused)
{
    state.fLoadScale = 1.0f;
    vCString name;
    uint32_t w = 0;
    uint32_t h = 0;
    if (int32_t result = ReadInfoBlock(stream, size, &name, &w, &h))
        return result;
    const bool fits = PaintingSizeFits(w, h);
    if (fits || refused == RefusedSize::Recorded) {
        current->sName = name;
        current->nWidth = static_cast<int32_t>(std::min<uint32_t>(w, INT32_MAX));
        current->nHeight = static_cast<int32_t>(std::min<uint32_t>(h, INT32_MAX));
    }
    if (!fits)
        return kResultNotOpen;
    host->NotifyInterface(ResourceIds::kMsgCreatingDocument, 0, 0);
    if (int32_t result = host->NewPainting(current))
        return result;
    state.bLayout = 1;
    return kResultOK;
}

int32_t ReadCurrentTool(CPaintingDocumentHost* host, vCStream* stream, int64_t size, int32_t (*toolOf)(uint32_t))
{
    uint32_t number = 0;
    if (int32_t result = ReadScalar(stream, size, &number))
        return result;
    (void)host->SelectTool(toolOf(number));
    return kResultOK;
}

int32_t ReadPackedColour(CPaintingDocumentHost* host, vCStream* stream, int64_t size)
{
    uint32_t packed = 0;
    if (int32_t result = ReadScalar(stream, size, &packed))
        return result;
    CColourFloats colour = host->GetColour(CPaintingDocumentHost::Colour::Foreground);
    colour.R = static_cast<float>((packed >> 16) & 0xFFu) / 255.0f;
    colour.G = static_cast<float>((packed >> 8) & 0xFFu) / 255.0f;
    colour.B = static_cast<float>(packed & 0xFFu) / 255.0f;
    colour.A = 1.0f;
    RGBToHLS(colour.R, colour.G, colour.B, &colour.H, &colour.L, &colour.S);
    host->SetColour(CPaintingDocumentHost::Colour::Foreground, colour);
    return kResultOK;
}

namespace {

// The largest swatch text the reader takes into memory.
constexpr int64_t kMaxSwatchBytes = 16 * 1024 * 1024;
// The resolution the backbone keeps.
constexpr float kMinResolution = 10.0f;
constexpr float kMaxResolution = 6000.0f;

// The slider position v of an earlier version's tracing scale as the scale it stands for.
float LegacyTracingScale(float v)
{
    return v < 0.5f ? 2.0f * v * v + 0.5f : 4.0f * v * v;
}

void SetColourFromHLS(CPaintingDocumentHost* host, CPaintingDocumentHost::Colour which, const C3RPoint& hls)
{
    CColourFloats colour = host->GetColour(which);
    const float h = Clamp01(hls.x);
    const float l = Clamp01(hls.y);
    const float s = Clamp01(hls.z);
    colour.H = h;
    colour.L = l;
    colour.S = s;
    // The colour as read: grey when there is no saturation or the lightness is at an end.
    if (hls.z == 0.0f || hls.y == 0.0f || hls.y == 1.0f) {
        colour.R = colour.G = colour.B = l;
    } else {
        HLSToRGB(h, l, s, &colour.R, &colour.G, &colour.B);
    }
    host->SetColour(which, colour);
}

int32_t ReadToolSettings(CPaintingDocumentHost* host, vCStream* stream, int64_t size, float loadScale)
{
    // The tool reads from a copy of the chunk, so that nothing it reads can reach past the chunk.
    vCMemFile payload;
    if (int32_t result = CopyPayload(stream, size, &payload))
        return result;
    int32_t toolId = 0;
    if (int32_t result = ReadScalar(&payload, size, &toolId))
        return result;
    (void)payload.Rewind(); // a memory stream always rewinds
    const vCArray<CToolBase*>* tools = host->GetTools();
    if (!tools)
        return kResultOK;
    for (CToolBase* tool : *tools) {
        if (tool && tool->GetToolID() == toolId)
            return tool->ReadSettings(&payload, 1, loadScale);
    }
    return kResultOK;
}

// The read context of a layer record at the running layer number.
LayerReadContext MakeLayerContext(CCanvas* canvas, const CPaintingReaderState& state)
{
    LayerReadContext context;
    context.source = LayerReadContext::Source::Document;
    context.loadScale = state.fLoadScale;
    context.layerIndex = state.nLayer;
    context.majorVersion = static_cast<int32_t>(state.nVersion >> 16);
    context.canvasWidth = canvas->GetWidth();
    context.canvasHeight = canvas->GetHeight();
    context.maxWidth = std::clamp(canvas->GetWidth(), 1, kMaxSide);
    context.maxHeight = std::clamp(canvas->GetHeight(), 1, kMaxSide);
    context.cellLayouts = state.pCellLayouts;
    context.cellRecords = state.pCellRecords;
    return context;
}

// The layer at the running layer number, made as a layer of the type when the stack is short or the
// slot holds a layer of another kind. Null when no layer can be made.
CLayerBase* TakeLayer(CLayerManager* stack, int32_t type, bool exactType, CPaintingReaderState& state)
{
    if (state.nLayer < 0)
        state.nLayer = 0;
    if (state.nLayer >= stack->GetCount()) {
        if (stack->CreateLayer(stack->GetCount(), static_cast<uint32_t>(type)) != kResultOK)
            return nullptr;
        state.nLayer = stack->GetCount() - 1;
    }
    CLayerBase* layer = stack->GetLayers()[state.nLayer];
    const bool paintBearing = type == kLayerTypePaint || type == kLayerTypeText || type == kLayerTypeSticker;
    const bool fits = layer
        && (exactType ? layer->GetType() == type
                      : (paintBearing ? dynamic_cast<CLayer*>(layer) != nullptr && layer->GetType() == type
                                      : layer->GetType() == type));
    if (!fits) {
        stack->RemoveLayerAt(state.nLayer);
        if (stack->CreateLayer(state.nLayer, static_cast<uint32_t>(type)) != kResultOK)
            return nullptr;
        layer = stack->GetLayers()[std::min(state.nLayer, stack->GetCount() - 1)];
    }
    return layer;
}

int32_t ReadLayerRecord(
    vCStream* stream, uint32_t tag, int64_t size, CCanvas* canvas, vCProgress* progress, CPaintingReaderState& state)
{
    CLayerManager* stack = canvas->GetLayerManager();
    state.bLayout = 1;
    if (tag == kTagPaintLayer && state.bSkipNextLayer) {
        // The raster copy of a text or sticker layer, which this format reads from the layer's own record.
        state.bSkipNextLayer = 0;
        return kResultOK;
    }
    const int32_t type = tag == kTagPaintLayer ? kLayerTypePaint
        : tag == kTagTextLayer                 ? kLayerTypeText
        : tag == kTagStickerLayer              ? kLayerTypeSticker
                                               : kLayerTypeGroupOpen;
    CLayerBase* layer = TakeLayer(stack, type, tag == kTagPaintLayer, state);
    if (!layer)
        return kResultOutOfMemory;
    CLayer* paint = dynamic_cast<CLayer*>(layer);
    if (paint && state.nVersion >= kVersion)
        paint->SetPaperGrain(nullptr);
    if (int32_t result = layer->ReadRecord(stream, size, progress, MakeLayerContext(canvas, state)))
        return result;
    if (paint) {
        CPaintCellMap* cells = paint->GetCellMap();
        if (cells->Width() < canvas->GetWidth() || cells->Height() < canvas->GetHeight())
            return kResultNotFound;
        // FIXME: the conversion of an earlier version's per-layer paper into the canvas paper waits
        // for the earlier versions' paper values to be named in the layer.
    }
    // The cells stay in memory: the layer stack pages idle layers out on its own, and paging every
    // layer out here only to page the shown ones in again would cost most of the load.
    layer->SetFreshFlag(0);
    ++state.nLayer;
    return kResultOK;
}

int32_t ReadPropertyBlock(
    vCStream* stream, int64_t size, CCanvas* canvas, vCProgress* progress, CPaintingReaderState& state)
{
    CLayerManager* stack = canvas->GetLayerManager();
    state.bLayout = 1;
    --state.nLayer;
    if (state.nLayer < 0 || state.nLayer >= stack->GetCount())
        return kResultOK;
    CLayerBase* layer = stack->GetLayers()[state.nLayer];
    if (!layer)
        return kResultOK;
    if (int32_t result = layer->ReadRecord(stream, size, progress, MakeLayerContext(canvas, state)))
        return result;
    layer->SetFreshFlag(0);
    ++state.nLayer;
    return kResultOK;
}

// The tracing image, handed on decoded; one that does not decode is passed over.
int32_t ReadTracingImage(CPaintingDocumentHost* host, vCStream* stream, int64_t size)
{
    vCMemFile bytes;
    if (int32_t result = CopyPayload(stream, size, &bytes))
        return result;
    CImage* image = new (std::nothrow) CImage;
    if (!image)
        return kResultOutOfMemory;
    if (ReadImageFromStream(&bytes, image) != kResultOK || !image->HasBuffer()) {
        delete image;
        return kResultOK;
    }
    // The receiver answers 1 when it took the image; the encoded image is then kept beside it as
    // stored, so that a save writes it back unchanged (without it the save encodes the image again).
    if (host->ApplyTracing(ResourceIds::kMsgTracingImage, reinterpret_cast<PXMsgWord>(image)) == 0) {
        delete image;
        return kResultOK;
    }
    (void)host->KeepTracingImage(bytes.Data(), size);
    return kResultOK;
}

// The tracing image's name (at most 8192 bytes of it are read).
int32_t ReadTracingName(CPaintingDocumentHost* host, vCStream* stream, int64_t size)
{
    vCMemFile bytes;
    if (int32_t result = CopyPayload(stream, std::min<int64_t>(size, 8192), &bytes))
        return result;
    // UTF-16 units up to a terminator or the end, less the line end.
    std::u16string units;
    uint16_t unit = 0;
    while (bytes.Tell() + 2 <= bytes.GetSize() && bytes.ReadUShort(&unit) == kResultOK && unit != 0)
        units.push_back(static_cast<char16_t>(unit));
    while (!units.empty() && (units.back() == u'\r' || units.back() == u'\n'))
        units.pop_back();
    vCString name;
    // As with =: short of memory the text stays as it was.
    (void)name.AssignUnits(units.data(), static_cast<int32_t>(units.size()));
    host->ApplyTracing(ResourceIds::kMsgTracingName, reinterpret_cast<PXMsgWord>(&name));
    return kResultOK;
}

// The tracing chunks, handed on as their messages.
int32_t ReadTracingChunk(
    CPaintingDocumentHost* host, vCStream* stream, uint32_t tag, int64_t size, CPaintingReaderState& state)
{
    switch (tag) {
    case kTagTracingVisible:
    case kTagTracingAuto:
    case kTagTracingMode: {
        uint32_t value = 0;
        if (int32_t result = ReadScalar(stream, size, &value))
            return result;
        if (tag == kTagTracingVisible) {
            host->ApplyTracing(ResourceIds::kMsgTracingVisible, static_cast<PXMsgWord>(value));
            return kResultOK;
        }
        if (tag == kTagTracingMode)
            state.bLayout = 1;
        host->ApplyTracing(tag == kTagTracingAuto ? ResourceIds::kMsgTracingAuto : ResourceIds::kMsgTracingMode,
            reinterpret_cast<PXMsgWord>(&value));
        return kResultOK;
    }
    case kTagTracingOpacity:
    case kTagTracingScale:
    case kTagTracingThird: {
        float value = 0.0f;
        if (int32_t result = ReadLayoutScalar(stream, size, &value, state))
            return result;
        uint32_t message = ResourceIds::kMsgTracingOpacity;
        if (tag == kTagTracingScale) {
            message = ResourceIds::kMsgTracingScale;
            if ((state.nVersion >> 16) <= 2)
                value = LegacyTracingScale(value);
            value *= state.fLoadScale;
        } else if (tag == kTagTracingThird) {
            message = ResourceIds::kMsgTracingThird;
        }
        host->ApplyTracing(message, reinterpret_cast<PXMsgWord>(&value));
        return kResultOK;
    }
    case kTagTracingOffset: {
        vCPoint offset {};
        if (size < 8)
            return kResultEndOfData;
        if (int32_t result = stream->ReadPoint(&offset))
            return result;
        state.bLayout = 1;
        host->ApplyTracing(ResourceIds::kMsgTracingOffset, reinterpret_cast<PXMsgWord>(&offset));
        return kResultOK;
    }
    case kTagTracingImage:
        return ReadTracingImage(host, stream, size);
    case kTagTracingName:
        return ReadTracingName(host, stream, size);
    default:
        return kResultOK;
    }
}

uint32_t OverlayMessage(uint32_t tag)
{
    switch (tag) {
    case kTagOverlayA:
        return ResourceIds::kMsgOverlayRecordA;
    case kTagOverlayB:
        return ResourceIds::kMsgOverlayRecordB;
    case kTagOverlayC:
        return ResourceIds::kMsgOverlayRecordC;
    default:
        return ResourceIds::kMsgOverlayRecordD;
    }
}

// The view's zoom, rotation (applied when the document keeps its view's rotation) and origin.
int32_t ReadViewChunk(vCStream* stream, uint32_t tag, int64_t size, CCanvas* canvas, const CPaintingReaderState& state)
{
    if (tag == kTagViewOrigin) {
        vCPoint origin {};
        if (size < 8)
            return kResultEndOfData;
        if (int32_t result = stream->ReadPoint(&origin))
            return result;
        if (canvas)
            canvas->SetViewOrigin(origin.x, origin.y, 0);
        return kResultOK;
    }
    float value = 0.0f;
    if (int32_t result = ReadScalar(stream, size, &value))
        return result;
    if (canvas && tag == kTagViewZoom)
        canvas->SetZoom(value, 0);
    if (canvas && tag == kTagViewRotation && state.bRotation && std::isfinite(value))
        canvas->SetViewRotation(value, 0);
    return kResultOK;
}

// The switches: real colour mixing, whether the view's rotation is kept, and the lighting.
int32_t ReadSwitchChunk(vCStream* stream, uint32_t tag, int64_t size, CCanvas* canvas, CPaintingReaderState& state)
{
    uint32_t value = 0;
    if (int32_t result = ReadScalar(stream, size, &value))
        return result;
    if (tag == kTagRealMix)
        SetRealMixEnabled(&GetRealMixTable(), value != 0 ? 1 : 0);
    else if (tag == kTagViewState)
        state.bRotation = value != 0 ? 1 : 0;
    else if (canvas && canvas->GetCompositor())
        canvas->GetCompositor()->SetLighting(value != 0 ? 1 : 0);
    return kResultOK;
}

// The chunks that concern the backbone: colours, tools, view, resolution, switches.
int32_t ReadBackboneChunk(CPaintingDocumentHost* host, vCStream* stream, uint32_t tag, int64_t size,
    CProjectInfo* current, CCanvas* canvas, bool* handled, CPaintingReaderState& state)
{
    *handled = true;
    switch (tag) {
    case kTagColour:
        return ReadPackedColour(host, stream, size);
    case kTagCurrentTool:
        return ReadCurrentTool(host, stream, size, [](uint32_t id) { return static_cast<int32_t>(id); });
    case kTagToolSettings:
        return ReadToolSettings(host, stream, size, state.fLoadScale);
    case kTagViewZoom:
    case kTagViewRotation:
    case kTagViewOrigin:
        return ReadViewChunk(stream, tag, size, canvas, state);
    case kTagMetallic: {
        float value = 0.0f;
        if (int32_t result = ReadScalar(stream, size, &value))
            return result;
        host->SetMetallic(std::isnan(value) ? 0.0f : Clamp01(value));
        return kResultOK;
    }
    case kTagResolution: {
        float value = 0.0f;
        if (int32_t result = ReadScalar(stream, size, &value))
            return result;
        current->fResolution = std::isnan(value) ? 72.0f : std::clamp(value, kMinResolution, kMaxResolution);
        return kResultOK;
    }
    case kTagUnits:
        return ReadScalar(stream, size, &current->nUnits);
    case kTagRealMix:
    case kTagViewState:
    case kTagLighting:
        return ReadSwitchChunk(stream, tag, size, canvas, state);
    case kTagColourHLS:
    case kTagSecondColourHLS: {
        float hls[3] = {};
        if (size < 12)
            return kResultEndOfData;
        if (int32_t result = stream->ReadFloat3(hls))
            return result;
        SetColourFromHLS(host,
            tag == kTagColourHLS ? CPaintingDocumentHost::Colour::Foreground : CPaintingDocumentHost::Colour::Second,
            C3RPoint { hls[0], hls[1], hls[2] });
        return kResultOK;
    }
    default:
        *handled = false;
        return kResultOK;
    }
}

} // namespace

int32_t ReadPaintingChunk(CPaintingDocumentHost* host, vCStream* stream, uint32_t tag, int64_t size,
    CProjectInfo* current, CCanvas* canvas, vCProgress* progress, CPaintingReaderState& state)
{
    if (!host || !stream || !current || size < 0)
        return kResultBadArgument;
    bool handled = false;
    if (int32_t result = ReadBackboneChunk(host, stream, tag, size, current, canvas, &handled, state); handled)
        return result;
    switch (tag) {
    case kTagInfo:
        return ReadInfoAndStartPainting(host, stream, size, current, state, RefusedSize::Recorded);
    case kTagPaintLayer:
    case kTagGroupMarker:
    case kTagTextLayer:
    case kTagStickerLayer:
        return canvas ? ReadLayerRecord(stream, tag, size, canvas, progress, state) : kResultOK;
    case kTagLayerProperties:
    case kTagContentProperties:
        return canvas ? ReadPropertyBlock(stream, size, canvas, progress, state) : kResultOK;
    case kTagCurrentLayer: {
        uint32_t index = 0;
        if (int32_t result = ReadLayoutScalar(stream, size, &index, state))
            return result;
        if (canvas)
            canvas->GetLayerManager()->SetCurrentLayer(static_cast<int32_t>(std::min<uint32_t>(index, INT32_MAX)));
        return kResultOK;
    }
    case kTagSecondRecordMarker:
        state.bSkipNextLayer = 1;
        return kResultOK;
    case kTagCanvasSettings:
        if (!canvas)
            return kResultOK;
        state.bLayout = 1;
        if (int32_t result = stream->Seek(stream->Tell() - 12))
            return result;
        state.bCanvasSettingsRead = 1;
        return canvas->GetLayerManager()->ReadCanvasSettings(stream);
    case kTagTracingVisible:
    case kTagTracingAuto:
    case kTagTracingMode:
    case kTagTracingOpacity:
    case kTagTracingScale:
    case kTagTracingThird:
    case kTagTracingOffset:
    case kTagTracingImage:
    case kTagTracingName:
        return ReadTracingChunk(host, stream, tag, size, state);
    case kTagSwatches: {
        if (size > kMaxSwatchBytes)
            return kResultEndOfData;
        vCMemFile bytes;
        if (int32_t result = CopyPayload(stream, size, &bytes))
            return result;
        // The bar moves after the chunk, with the walk, as for every chunk.
        return host->ReadLocalSwatches(bytes.Data(), size);
    }
    case kTagOverlayA:
    case kTagOverlayB:
    case kTagOverlayC:
    case kTagOverlayD:
        return host->ReadOverlayRecord(OverlayMessage(tag), stream, size);
    case kTagStickerSheets:
        return host->ReadStickerSheets(stream, size);
    case kTagRecording:
        return host->ReadRecording(stream, size);
    default:
        // The recording marker and unknown chunks: skipped by their sizes.
        return kResultOK;
    }
}
