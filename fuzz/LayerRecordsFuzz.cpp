// Fuzzes the reader of layer records: what a painting document or an undo step holds for one layer (the
// layer chunk 0xFF003086 with its appearance block, grain pictures, cell planes, content offset and
// depth flag, then the property block; or a header record of an undo step; a text layer's with its
// text). The reader runs into a paint layer that already holds paint, a name, locks and a grain, and
// into a text layer that holds a text besides, each once as a document and once as an undo step. A refused input must
// leave that layer exactly as it was (its record written again gives the same bytes); an accepted one must be a fixed
// point of writing and reading again.
//
// Budget: inputs above 1 MiB are skipped; layers may be at most 300 x 200 cells (the reader refuses
// larger cell records before it allocates anything: at most 6 tiles of 128 KiB); grain pictures are
// refused above 4096 pixels a side from their header before decoding, so one input decodes at most a
// 16 MB grain. A few MB per input.
//
// Links: px_canvas

#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CTextLayer.h>

#include <foundation/CMemBlock.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>
#include <imaging/CImage8.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxInput = 1 << 20;
constexpr int32_t kMaxWidth = 300;
constexpr int32_t kMaxHeight = 200;

std::vector<uint8_t> Written(CLayer& layer)
{
    vCMemFile stream;
    if (layer.WriteToStream(&stream, 0, 0, nullptr, nullptr) != 0)
        __builtin_trap(); // our own layer could not be written
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
    if (!bytes.empty())
        std::memcpy(bytes.data(), stream.Data(), bytes.size());
    return bytes;
}

int32_t Read(CLayer& layer, const uint8_t* data, size_t size, const LayerReadContext& context)
{
    CMemBlock block;
    if (!block.SetSize(static_cast<uint32_t>(size), 0))
        return 5;
    if (size)
        std::memcpy(block.GetData(), data, size);
    vCMemFile stream(&block);
    return layer.ReadRecord(&stream, static_cast<int64_t>(size), nullptr, context);
}

// A layer with paint, a name, locks and a grain: what a refused record must leave alone.
void MakeLayer(CLayer& layer, CImage8& grain)
{
    if (layer.SetSize(20, 10) != 0)
        __builtin_trap();
    {
        CPaintCellNav nav(layer.GetCellMap(), nullptr);
        const PaintCell mark { 0xFF102030u, 7, 3, 9 };
        nav.FillRect(&mark);
    }
    layer.SetName(vCString(u"before"));
    layer.SetBlendMode(5);
    layer.SetOpacity(0.5f);
    layer.SetLocked(1);
    layer.SetPaperGrain(&grain);
}

// A text layer made as the paint layer, with a text: a refused record must leave the text too.
void MakeTextLayer(CTextLayer& layer, CImage8& grain)
{
    MakeLayer(layer, grain);
    LayerTextState state;
    state.settings.text = vCString(u"before");
    state.anchor = vCRPoint { 2.0f, 3.0f };
    layer.SetText(new CLayerText(state));
}

template<typename Layer>
void Check(const uint8_t* data, size_t size, LayerReadContext::Source source, void (*make)(Layer&, CImage8&))
{
    LayerReadContext context;
    context.source = source;
    context.maxWidth = kMaxWidth;
    context.maxHeight = kMaxHeight;
    CImage8 grain(3, 3);
    Layer layer;
    make(layer, grain);
    const std::vector<uint8_t> before = Written(layer);
    if (Read(layer, data, size, context) != 0) {
        if (Written(layer) != before)
            __builtin_trap(); // a refused record changed the layer
        return;
    }
    const std::vector<uint8_t> once = Written(layer);
    Layer again;
    if (Read(again, once.data(), once.size(), context) != 0)
        __builtin_trap(); // our own output was refused
    if (Written(again) != once)
        __builtin_trap(); // writing what was read is not a fixed point
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    for (LayerReadContext::Source source : { LayerReadContext::Source::Document, LayerReadContext::Source::UndoStep }) {
        Check<CLayer>(data, size, source, MakeLayer);
        Check<CTextLayer>(data, size, source, MakeTextLayer);
    }
    return 0;
}
