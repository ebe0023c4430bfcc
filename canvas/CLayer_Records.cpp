// The paint layer's record: the layer chunk (appearance block, grain pictures, cell planes, content
// offset, negative-depth flag, the derived layers' own items) followed by the property block, and the
// header record of undo steps (appearance block, grain identity, padded property block).
//
// Appearance block, fourteen 4-byte fields: paper colour, shine, depth, reflect, scale, 0, layer
// opacity, paper opacity, layer visible, paper present, layer paper depth, layer paper scale, grain
// offset x, y. Outside paper mode the canvas paper fields are 0 and fields 3 and 5 carry the layer's
// own depth and scale. With the absolute-depth flag the depths are written without sign (the sign
// travels in item 0xFF003200).
//
// A grain arrives in undo steps as an identity in the grain registry, never as an address; documents
// never carry identities (such an item in a document is skipped).

#include <canvas/CLayer.h>

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CGrainRegistry.h>

#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCProgress.h>
#include <foundation/vCStream.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage16.h>
#include <imaging/CImage8.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kItemCellCount = CPaintCellMap::kCellCountTag;
// The largest grain side a record may announce.
constexpr int32_t kMaxGrainSide = 4096;
// The progress units a layer's written cells count for.
constexpr int32_t kCellProgressUnits = 10;

// The bounding box of the mask pixels whose high byte is not 0xFF; empty when there are none.
vCRect MaskBounds(CImage16* mask)
{
    vCRect box { INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN };
    CImNav16 nav(mask);
    for (int32_t y = 0; y < nav.Height(); ++y) {
        const uint16_t* row = nav.PixelRow(y);
        for (int32_t x = 0; x < nav.Width(); ++x) {
            if ((row[x] >> 8) != 0xFF) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    }
    return box.left == INT32_MAX ? vCRect {} : box;
}

// The width and height a PNG's header announces; false when the bytes are not a PNG header.
bool PngSize(const uint8_t* data, int64_t size, int32_t* width, int32_t* height)
{
    static constexpr uint8_t kSignature[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    if (size < 24 || std::memcmp(data, kSignature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    auto be32 = [](const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8
            | p[3];
    };
    uint32_t w = be32(data + 16);
    uint32_t h = be32(data + 20);
    if (w > INT32_MAX || h > INT32_MAX)
        return false;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

} // namespace

void CLayer::QueryCanvasPaper(CCanvasPresetInfo* paper)
{
    // The record travels as the sender and the layer operand -1 (the canvas) in the data and extra
    // words, the layout the layer stack reads; without a backbone the record keeps its defaults.
    constexpr PXMsgWord kCanvasOperand = static_cast<PXMsgWord>(-1);
    QueryBackbone(ResourceIds::kMsgPaperSettings, reinterpret_cast<PXMsgWord>(paper), kCanvasOperand, kCanvasOperand);
}

int32_t CLayer::WriteAppearanceBlock(vCStream* stream, int32_t absoluteDepth, int32_t paperMode)
{
    if (!stream)
        return kResultBadArgument;
    CCanvasPresetInfo paper;
    if (paperMode)
        QueryCanvasPaper(&paper);
    auto depthOf = [absoluteDepth](float d) { return absoluteDepth ? std::fabs(d) : d; };
    int32_t result = stream->WriteULong(paperMode ? paper.nColour : 0u);
    const float floats1[] = { paperMode ? paper.fShine : 0.0f, depthOf(paperMode ? paper.fDepth : m_fPaperDepth),
        paperMode ? paper.fReflect : 0.0f, paperMode ? paper.fScale : m_fPaperScale, 0.0f, m_fOpacity,
        paperMode ? static_cast<float>(paper.nOpacity) / 255.0f : 0.0f };
    for (float f : floats1) {
        if (!result)
            result = stream->WriteFloat(f);
    }
    if (!result)
        result = stream->WriteLong(m_bVisible ? 1 : 0);
    if (!result)
        result = stream->WriteLong(paperMode ? 1 : 0);
    const float floats2[] = { depthOf(m_fPaperDepth), m_fPaperScale, m_ptGrainOffset.x, m_ptGrainOffset.y };
    for (float f : floats2) {
        if (!result)
            result = stream->WriteFloat(f);
    }
    return result;
}

int32_t CLayer::WriteGrainItem(vCStream* stream, uint32_t tag, CImage8* grain)
{
    // The PNG type by its code: the registry's named types may not be registered yet.
    vCFileTypeInfo png;
    png.m_nTypeCode = kPNGTypeCode;
    int64_t sizeField = 0;
    if (int32_t result = BeginGroupChunk(stream, tag, &sizeField))
        return result;
    if (int32_t result = EncodeImageToStream(stream, grain, &png, nullptr))
        return result;
    return EndGroupChunk(stream, sizeField);
}

int32_t CLayer::BeginLayerChunk(vCStream* stream, uint32_t tag, int32_t paperMode, int64_t* sizeField)
{
    vCMemFile appearance;
    if (int32_t result = WriteAppearanceBlock(&appearance, 1, paperMode))
        return result;
    if (int32_t result = BeginGroupChunk(stream, tag, sizeField))
        return result;
    return WriteBytesChunk(stream, kItemAppearance, appearance.Data(), kAppearanceBytes);
}

template<typename Write> int32_t CLayer::WithCellsPagedIn(Write&& write)
{
    const bool wasPagedOut = m_CellMap.IsPagedOut();
    if (int32_t result = m_CellMap.PageIn())
        return result;
    int32_t result = write();
    if (wasPagedOut) {
        int32_t paged = m_CellMap.PageOut();
        if (!result)
            result = paged;
    }
    return result;
}

bool SelectionFilter::Contains(int32_t x, int32_t y) const
{
    if (nothingSelected)
        return false;
    if (!mask)
        return true;
    const vCRect& area = mask->Area();
    if (!mask->IsLocked() || x < area.left || x >= area.right || y < area.top || y >= area.bottom)
        return false;
    return static_cast<int16_t>(mask->PixelRow(y - area.top)[x - area.left]) >= 0;
}

int32_t CLayer::WriteRecordBody(vCStream* stream, int32_t paperMode, CImage16* mask, vCProgress* progress)
{
    int64_t sizeField = 0;
    if (int32_t result = BeginLayerChunk(stream, GetChunkTag(), paperMode, &sizeField))
        return result;
    if (paperMode) {
        CCanvasPresetInfo paper;
        QueryCanvasPaper(&paper);
        if (paper.pGrain) {
            if (int32_t result = WriteGrainItem(stream, kItemGrain, paper.pGrain))
                return result;
        }
    }
    if (m_pPaperGrain) {
        if (int32_t result = WriteGrainItem(stream, paperMode ? kItemOwnGrain : kItemGrain, m_pPaperGrain))
            return result;
    }
    // With a selection mask only what lies on it is written: the cells inside the mask's bounds, and
    // whatever the layer's extra data keeps of its own (placed items whose centre is selected).
    vCRect rect { 0, 0, GetWidth(), GetHeight() };
    std::unique_ptr<CImNav16> maskNav;
    if (mask && mask->HasBuffer()) {
        rect = MaskBounds(mask);
        if (rect.Width() > 0 && rect.Height() > 0) {
            maskNav.reset(new (std::nothrow) CImNav16(mask, &rect));
            if (!maskNav)
                return kResultOutOfMemory;
        }
    }
    if (GetType() == kLayerTypePaint) {
        if (!m_CellMap.HasNoPaint() && rect.Width() > 0 && rect.Height() > 0) {
            // The cells fill the bar up to where the step after them puts it.
            if (progress && progress->GetTotal() > 0)
                m_CellMap.SetRecordProgress(CellRecordProgress { progress,
                    static_cast<float>(progress->GetCurrent()) / static_cast<float>(progress->GetTotal()),
                    std::min(1.0f,
                        static_cast<float>(progress->GetCurrent() + kCellProgressUnits)
                            / static_cast<float>(progress->GetTotal())) });
            int32_t result = m_CellMap.WriteCellRecords(stream, maskNav.get());
            m_CellMap.SetRecordProgress(CellRecordProgress {});
            if (result)
                return result;
            if (progress)
                (void)progress->Step(kCellProgressUnits); // reports only: writing is not stopped halfway
        }
        const vCRPoint centre { static_cast<float>((rect.left + rect.right) * 0.5 - GetWidth() * 0.5),
            static_cast<float>((rect.top + rect.bottom) * 0.5 - GetHeight() * 0.5) };
        if (int32_t result = WriteRPointChunk(stream, kItemContentOffset, centre))
            return result;
    }
    if (m_fPaperDepth < 0.0f) {
        if (int32_t result = WriteLongChunk(stream, kItemNegativeDepth, 1))
            return result;
    }
    // A mask with nothing selected keeps nothing of the extra data either.
    const bool nothingSelected = mask && mask->HasBuffer() && !maskNav;
    if (int32_t result = WriteExtraData(stream, SelectionFilter { maskNav.get(), nothingSelected }, progress))
        return result;
    if (int32_t result = EndGroupChunk(stream, sizeField))
        return result;
    return WriteProperties(stream);
}

int32_t CLayer::WriteRasterCopy(vCStream* stream, int32_t paperMode, vCProgress* progress)
{
    if (!stream)
        return kResultBadArgument;
    return WithCellsPagedIn([&]() -> int32_t {
        if (int32_t result = WriteLongChunk(stream, kItemRasterCopy, 1))
            return result;
        int64_t sizeField = 0;
        if (int32_t result = BeginLayerChunk(stream, kChunkPaint, paperMode, &sizeField))
            return result;
        CCanvasPresetInfo paper;
        if (paperMode)
            QueryCanvasPaper(&paper);
        if (CImage8* grain = paperMode ? paper.pGrain : m_pPaperGrain) {
            if (int32_t result = WriteGrainItem(stream, kItemGrain, grain))
                return result;
        }
        if (int32_t result = m_CellMap.WriteCellRecords(stream, nullptr, true))
            return result;
        if (progress)
            (void)progress->Step(10); // reports only: writing is not stopped halfway
        if (int32_t result = WriteRPointChunk(stream, kItemContentOffset, vCRPoint { 0.0f, 0.0f }))
            return result;
        if (m_fPaperDepth < 0.0f) {
            if (int32_t result = WriteLongChunk(stream, kItemNegativeDepth, 1))
                return result;
        }
        if (int32_t result = EndGroupChunk(stream, sizeField))
            return result;
        return WriteProperties(stream);
    });
}

int32_t CLayer::WriteToStream(vCStream* stream, int32_t, int32_t paperMode, CImage16* mask, vCProgress* progress)
{
    if (!stream)
        return kResultBadArgument;
    return WithCellsPagedIn([&]() { return WriteRecordBody(stream, paperMode, mask, progress); });
}

int32_t CLayer::WriteHeader(vCStream* stream)
{
    if (!stream)
        return kResultBadArgument;
    vCMemFile appearance;
    if (int32_t result = WriteAppearanceBlock(&appearance, 0, 0))
        return result;
    if (int32_t result = WriteBytesChunk(stream, kItemAppearance, appearance.Data(), kAppearanceBytes))
        return result;
    if (int32_t result = WriteUInt64Chunk(stream, kItemGrainIdentity, m_nGrainIdentity))
        return result;
    return WritePropertiesPadded(stream);
}

// --- Reading. ---

void CLayer::BeginRecordRead()
{
    m_Saved = SavedPaper { m_fPaperDepth, m_fPaperScale, m_ptGrainOffset, m_ReadBack, m_rDirty, m_pPaperGrain,
        m_nGrainIdentity };
    m_bReading = 1;
}

int32_t CLayer::EndRecordRead(int32_t failed)
{
    m_bReading = 0;
    if (!failed && m_pPendingCells) {
        if (int32_t result = TakePendingCells())
            failed = result;
    }
    delete m_pPendingCells;
    m_pPendingCells = nullptr;
    if (failed) {
        if (m_pPaperGrain != m_Saved.grain) {
            CGrainRegistry::Get().Remove(m_nGrainIdentity);
            delete m_pPaperGrain;
        }
        m_pPaperGrain = m_Saved.grain;
        m_nGrainIdentity = m_Saved.grainIdentity;
        m_fPaperDepth = m_Saved.depth;
        m_fPaperScale = m_Saved.scale;
        m_ptGrainOffset = m_Saved.offset;
        m_ReadBack = m_Saved.readBack;
        m_rDirty = m_Saved.dirty;
    } else if (m_Saved.grain && m_pPaperGrain != m_Saved.grain) {
        // The read replaced the grain: the old one goes now.
        CGrainRegistry::Get().Remove(m_Saved.grainIdentity);
        delete m_Saved.grain;
    }
    m_Saved = SavedPaper {};
    return failed;
}

int32_t CLayer::ReadAppearance(vCStream* stream, int64_t length)
{
    if (length < 40)
        return kResultEndOfData;
    uint32_t colour = 0;
    float f[6] = {};
    int32_t visible = 0;
    int32_t present = 0;
    int32_t result = stream->ReadULong(&colour);
    for (int32_t i = 0; i < 6 && !result; ++i)
        result = stream->ReadFloat(&f[i]);
    float paperOpacity = 0.0f;
    if (!result)
        result = stream->ReadFloat(&paperOpacity);
    if (!result)
        result = stream->ReadLong(&visible);
    if (!result)
        result = stream->ReadLong(&present);
    if (result)
        return result;
    m_ReadBack = ReadBackPaper { colour, f[0], f[1], f[2], f[3], paperOpacity };
    // As the property item: a layer opacity lies in 0..1 (not a number, -0 and below give 0).
    m_fOpacity = f[5] > 0.0f ? std::min(f[5], 1.0f) : 0.0f;
    m_bVisible = visible != 0 ? 1 : 0;
    const float factor = ReadContext() ? ReadContext()->loadScale : 1.0f;
    if (length >= 48) {
        float depth = 0.0f;
        float scale = 0.0f;
        if ((result = stream->ReadFloat(&depth)) || (result = stream->ReadFloat(&scale)))
            return result;
        m_fPaperDepth = depth;
        // At the painting's own scale the curve and its inverse cancel: the value is kept bit for bit.
        m_fPaperScale = factor == 1.0f ? scale : GrainScaleInverse(std::max(0.5f, GrainScale(scale) * factor));
    }
    if (length >= 56) {
        float x = 0.0f;
        float y = 0.0f;
        if ((result = stream->ReadFloat(&x)) || (result = stream->ReadFloat(&y)))
            return result;
        m_ptGrainOffset = vCRPoint { x * factor, y * factor };
        m_bGrainOffsetRead = 1;
    }
    m_rDirty = m_CellMap.Bounds();
    return kResultOK;
}

int32_t CLayer::ReadGrainItem(vCStream* stream, int64_t length)
{
    if (length <= 0 || length > vCMemFile::kMaxSize)
        return kResultEndOfData;
    vCMemFile payload;
    if (int32_t result = payload.Extend(static_cast<int32_t>(length)))
        return result;
    if (int32_t result = stream->ReadExact(payload.Data(), static_cast<int32_t>(length)))
        return result;
    // A grain is a PNG of bounded size: the size is checked before the decoder allocates for it.
    int32_t w = 0;
    int32_t h = 0;
    if (!PngSize(payload.Data(), length, &w, &h) || w < 1 || h < 1 || w > kMaxGrainSide || h > kMaxGrainSide)
        return kResultEndOfData;
    CImage8* decoded = new (std::nothrow) CImage8();
    if (!decoded)
        return kResultOutOfMemory;
    int32_t result = DecodeImageFromStream(&payload, decoded);
    if (result || !decoded->HasBuffer()) {
        delete decoded;
        return result ? result : kResultEndOfData;
    }
    if (IsLockAll()) {
        delete decoded;
        // A notice to the interface; its answer is not needed.
        (void)RefuseLocked();
    } else {
        AdoptGrain(decoded);
    }
    const LayerReadContext* context = ReadContext();
    if (!m_bGrainOffsetRead && m_pPaperGrain && context && context->canvasWidth > 0 && context->canvasHeight > 0) {
        const int32_t gw = m_pPaperGrain->Width();
        const int32_t gh = m_pPaperGrain->Height();
        int32_t ox = RoundHalfAway((gw - context->canvasWidth) * 0.5) % gw;
        int32_t oy = RoundHalfAway((gh - context->canvasHeight) * 0.5) % gh;
        m_ptGrainOffset
            = vCRPoint { static_cast<float>(ox < 0 ? ox + gw : ox), static_cast<float>(oy < 0 ? oy + gh : oy) };
    }
    return kResultOK;
}

int32_t CLayer::ReadCellPlanes(vCStream* stream, int64_t* length, vCProgress* progress)
{
    const int64_t payload = stream->Tell();
    const LayerReadContext* context = ReadContext();
    ChunkHeader count { kItemCellCount, *length, payload - 12, payload, payload + *length };
    int32_t maxWidth = context ? context->maxWidth : CPaintCellMap::kMaxSide;
    int32_t maxHeight = context ? context->maxHeight : CPaintCellMap::kMaxSide;
    // The planes are read into a map of their own that the layer takes only when the whole record has
    // been read, so that damage after the planes leaves the cells as they were too.
    delete m_pPendingCells;
    m_pPendingCells = new (std::nothrow) CPaintCellMap;
    if (!m_pPendingCells)
        return kResultOutOfMemory;
    // The bar moves as the stream does, as between the record's items.
    const int64_t streamSize = stream->GetSize();
    if (progress && streamSize > 0)
        m_pPendingCells->SetRecordProgress(CellRecordProgress { progress,
            static_cast<float>(static_cast<double>(payload) / static_cast<double>(streamSize)),
            static_cast<float>(static_cast<double>(ReadEnd()) / static_cast<double>(streamSize)), payload, ReadEnd() });
    if (context && context->cellRecords)
        m_pPendingCells->SetRecordOptions(*context->cellRecords);
    // A checking pass only needs to know that the planes read whole, and their size.
    const bool checkOnly = context && context->cellsCheckOnly;
    CellRecordLayouts* layouts = context ? context->cellLayouts : nullptr;
    if (int32_t result = checkOnly
            ? m_pPendingCells->CheckCellRecords(
                stream, count, ReadEnd(), maxWidth, maxHeight, context->cellTiles, layouts)
            : m_pPendingCells->ReadCellRecords(stream, count, ReadEnd(), maxWidth, maxHeight, layouts))
        return result;
    *length = stream->Tell() - payload;
    return kResultOK;
}

int32_t CLayer::TakePendingCells()
{
    CPaintCellMap* pending = m_pPendingCells;
    m_pPendingCells = nullptr;
    if (!pending)
        return kResultOK;
    int32_t result = kResultOK;
    if (!m_CellMap.IsAllocated())
        result = m_CellMap.SetSize(pending->Width(), pending->Height());
    if (!result)
        result = pending->MoveTo(&m_CellMap);
    delete pending;
    if (result)
        return result;
    m_rDirty = m_CellMap.Bounds();
    vCPoint preview = GetPreviewSize();
    // A preview that cannot be resized keeps its old size; the cells are read whole.
    if (preview.x >= 1 && preview.y >= 1)
        (void)SetImageSize(preview.x, preview.y);
    // The whole preview is made when something first reads it, not here: most layers of an opened
    // painting are never shown, and a rebuild walks every cell.
    LeavePreviewPending();
    return kResultOK;
}

int32_t CLayer::ReadItem(vCStream* stream, uint32_t tag, int64_t* length, vCProgress* progress)
{
    const LayerReadContext* context = ReadContext();
    switch (tag) {
    case kItemAppearance:
        return ReadAppearance(stream, *length);
    case kItemGrain:
        if (context && context->layerIndex == 0 && context->majorVersion > 2)
            return kResultOK;
        return ReadGrainItem(stream, *length);
    case kItemOwnGrain:
        return ReadGrainItem(stream, *length);
    case kItemCellCount:
        return ReadCellPlanes(stream, length, progress);
    case kItemNegativeDepth: {
        int32_t value = 0;
        if (*length < 4)
            return kResultEndOfData;
        if (int32_t result = stream->ReadLong(&value))
            return result;
        if (value != 0)
            m_fPaperDepth = -std::fabs(m_fPaperDepth);
        return kResultOK;
    }
    case kItemGrainIdentity: {
        if (*length < 8)
            return kResultEndOfData;
        uint64_t identity = 0;
        if (int32_t result = stream->ReadUInt64(&identity))
            return result;
        // Identities name grains of this process only: honoured in undo steps, never from documents.
        if (!context || context->source != LayerReadContext::Source::UndoStep || identity == 0)
            return kResultOK;
        if (identity == m_nGrainIdentity)
            return kResultOK;
        if (CImage8* copy = CGrainRegistry::Get().CopyOf(identity)) {
            if (IsLockAll()) {
                delete copy;
                // A notice to the interface; its answer is not needed.
                (void)RefuseLocked();
            } else {
                AdoptGrain(copy);
            }
        }
        return kResultOK;
    }
    case kItemContentOffset: {
        vCRPoint offset;
        if (*length >= 8 && stream->ReadRPoint(&offset) == kResultOK)
            m_ptOffset = offset;
        return kResultOK;
    }
    default:
        return CLayerBase::ReadItem(stream, tag, length, progress);
    }
}
