/*
 * Keeps the paper state of a layer stack and carries it between callers' records, the
 * canvas-settings block of a stream, a new painting and a resize. The state has two halves: the
 * canvas paper with its 8-bit m_pPaperGrain, and the coloured paper m_PaperInfo with its 32-bit
 * grain. m_pScaledGrain is derived from the coloured grain and its scale, so RebuildScaledGrain
 * has to follow a change to either. Grains set by a caller are copied, so the stack owns what it
 * holds. HandlePaperMessage is the entry for paper messages, and its handlers send notices after a
 * change.
 */
#include <canvas/CLayerManager.h>

#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/CPX3Renderer.h>
#include <canvas/LayerGeometry.h>

#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStream.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/ImageCodec.h>
#include <imaging/ImageCopy.h>
#include <imaging/Resample.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <cmath>

namespace {

// Chunk header bytes: tag and 64-bit size.
constexpr int64_t kHeaderBytes = 12;
// The smallest canvas-settings block a reader accepts.
constexpr int64_t kMinimumBlock = 20;
// The longest paper name item read (in bytes); a longer one is skipped.
constexpr int64_t kMaxNameBytes = 1 << 20;
// The smallest side of the scaled grain.
constexpr int32_t kMinScaledSide = 5;

// A value the stack keeps in 0..1 (paper opacity, shine, reflect and scale): NaN becomes 0.
float Clamp01(float v)
{
    return v > 0.0f ? std::min(v, 1.0f) : 0.0f;
}

// Tests the pointer first, so callers may pass null, as when a resource grain fails to load.
bool HoldsPixels(const CImageBase* image)
{
    return image && image->IsValid() && image->Width() > 0 && image->Height() > 0;
}

// A copy of an 8-bit image of its size; null when it holds no pixels or memory runs out.
CImage8* CopyGrain8(CImage8* source)
{
    if (!HoldsPixels(source))
        return nullptr;
    CImage8* copy = PXNew<CImage8>(source->Width(), source->Height());
    if (copy && (!copy->IsValid() || CopyImage(copy, source) != kResultOK)) {
        PXDelete(copy);
        copy = nullptr;
    }
    return copy;
}

// A copy of a 32-bit image; null when the copy holds no pixels.
CImage* CopyGrain32(const CImage* source)
{
    if (!source)
        return nullptr;
    CImage* copy = PXNew<CImage>(source);
    if (copy && !HoldsPixels(copy)) {
        PXDelete(copy);
        copy = nullptr;
    }
    return copy;
}

// The paper name item: UTF-16 units up to a terminator or the item's end.
int32_t ReadNameItem(vCStream* stream, int64_t length, vCString* name)
{
    if (length < 0 || length > kMaxNameBytes)
        return kResultEndOfData;
    // One unit more than the item holds, for the terminator. An item of 7 bytes gives an array of
    // 4: three units are read from 6 bytes, the odd byte is left unread, and the last unit is set
    // to zero below. An empty item gives an empty name.
    vCArray<char16_t> units;
    if (units.SetSize(static_cast<int32_t>(length / 2) + 1))
        return kResultOutOfMemory;
    if (length >= 2) {
        if (int32_t result = stream->ReadExact(units.GetData(), static_cast<int32_t>(length / 2) * 2))
            return result;
    }
    units[units.GetCount() - 1] = u'\0';
    *name = vCString(units.GetData());
    name->Trim(vCString(u"\t \n\r"));
    return kResultOK;
}

// An 8-bit grain decoded from the item's bytes; null when they do not decode.
CImage8* DecodeGrain8(vCStream* stream, int64_t length)
{
    if (length <= 0 || length > vCMemFile::kMaxSize)
        return nullptr;
    // The item is copied to a memory file first, so the decoder sees this item's bytes alone and
    // cannot run on into the items after it. Writing leaves the position at the end, hence the
    // rewind before decoding.
    vCMemFile bytes;
    if (bytes.WriteFromStream(stream, stream->Tell(), length) != kResultOK || bytes.Rewind() != kResultOK)
        return nullptr;
    CImage8* image = PXNew<CImage8>();
    if (!image)
        return nullptr;
    if (DecodeImageFromStream(&bytes, image) != kResultOK || !HoldsPixels(image)) {
        PXDelete(image);
        return nullptr;
    }
    return image;
}

// Reads the index form of a message: data the low word, extra the high word of a 64-bit index.
int64_t IndexOfMessage(PXMsgWord data, PXMsgWord extra)
{
    // Both words are cut to 32 bits before they are joined, so the upper bits of a wider data word
    // cannot spill into the high half. Data 2 with extra 0 gives 2; both words at 0xFFFFFFFF give
    // -1, the index that PaperSettingsMessage takes as the canvas.
    uint64_t low = static_cast<uint32_t>(data);
    uint64_t high = static_cast<uint32_t>(extra);
    return static_cast<int64_t>(low | (high << 32));
}

} // namespace

// --- The paper scale curve. ---

float CLayerManager::PaperScaleCurve(float s)
{
    return CLayer::GrainScale(s);
}

float CLayerManager::PaperScaleInverse(float f)
{
    return CLayer::GrainScaleInverse(f);
}

float CLayerManager::RescalePaperScale(float s, float k)
{
    // No change of size keeps the value exactly, so that a block read back writes the same bytes.
    if (k == 1.0f)
        return s;
    // The size factor k acts on the curve's output, not on the stored value, so the value goes
    // through the curve, is multiplied, and comes back through the inverse. The product is held at
    // 0.5 or more before the inverse: a curve value of 0.8 with k = 0.5 gives 0.4, which is raised
    // to 0.5.
    return PaperScaleInverse(std::max(0.5f, PaperScaleCurve(s) * k));
}

const CColouredPaperInfo& DefaultColouredPaper()
{
    static const CColouredPaperInfo paper;
    return paper;
}

const CCanvasPresetInfo& DefaultCanvasPaper()
{
    // The paper is static because the record keeps a pointer to it, and copies of the record made
    // by callers may carry that same pointer on.
    static CColouredPaperInfo paper;
    static const CCanvasPresetInfo record = [] {
        CCanvasPresetInfo r;
        r.pPaperInfo = &paper;
        return r;
    }();
    return record;
}

// --- Coloured paper. ---

void CLayerManager::ReleasePaperInfoGrain()
{
    m_PaperInfo.ReleaseGrain();
}

// Replaces the reduced copy of the coloured grain. It is left null when the curve gives more than
// 0.5, when there is no usable grain, or when scaling fails, so a reader must accept null. The old
// copy is deleted first and cannot outlive the grain or scale it came from.
void CLayerManager::RebuildScaledGrain()
{
    PXDelete(m_pScaledGrain);
    m_pScaledGrain = nullptr;
    CImage* grain = m_PaperInfo.pGrain;
    float f = PaperScaleCurve(m_PaperInfo.fScale);
    // Written as a negated test so that a NaN factor also ends here rather than reaching the size
    // calculation.
    if (!(f <= 0.5f) || !HoldsPixels(grain))
        return;
    // At least kMinScaledSide, but never larger than the grain itself.
    auto side = [f](int32_t grainSide) {
        // With f = 0.5, a grain side of 300 gives 150, a side of 8 gives 4 and is raised to 5, and
        // a side of 3 is raised to 5 but then held at 3. The outer min has to come last, or a tiny
        // grain would be enlarged.
        return std::min(std::max(RoundHalfAway(f * static_cast<float>(grainSide)), kMinScaledSide), grainSide);
    };
    int32_t width = side(grain->Width());
    int32_t height = side(grain->Height());
    CImage* scaled = PXNew<CImage>(width, height);
    if (scaled && (!scaled->IsValid() || ScaleImage32(scaled, grain) != kResultOK)) {
        PXDelete(scaled);
        scaled = nullptr;
    }
    m_pScaledGrain = scaled;
}

// Reads or replaces the coloured paper. With rebuild the grain is replaced by a copy of the
// info's, and a null or uncopyable grain leaves the stack without one. Without rebuild, scale,
// offset and strength are taken and both grain images stay as they are.
void CLayerManager::AccessPaperSettings(CColouredPaperInfo* info, bool set, bool rebuild)
{
    if (!info)
        return;
    if (!set) {
        *info = m_PaperInfo;
        return;
    }
    // The copy of the new grain is made before the old one goes, so that an info holding the stack's
    // own grain is copied from a live image.
    CImage* grain = rebuild ? CopyGrain32(info->pGrain) : nullptr;
    // The values are taken out of info before the release below, so the call also works when info
    // is the stack's own m_PaperInfo.
    float scale = info->fScale;
    vCRPoint offset = info->ptOffset;
    float strength = CColouredPaperInfo::ClampStrength(info->fStrength);
    if (rebuild) {
        ReleasePaperInfoGrain();
        PXDelete(m_pScaledGrain);
        m_pScaledGrain = nullptr;
    }
    m_PaperInfo.fScale = scale;
    m_PaperInfo.ptOffset = offset;
    m_PaperInfo.fStrength = strength;
    if (rebuild) {
        m_PaperInfo.pGrain = grain;
        RebuildScaledGrain();
    }
}

// --- Canvas paper. ---

void CLayerManager::SetPaperGrain(CImage8* image)
{
    // Passing the grain already held does nothing; otherwise the image is copied and the caller
    // keeps its own. Null, or a copy that fails, leaves the stack with no paper grain.
    if (image == m_pPaperGrain)
        return;
    CImage8* copy = CopyGrain8(image);
    PXDelete(m_pPaperGrain);
    m_pPaperGrain = copy;
}

// Moves the canvas paper between the record and the stack, in the direction given by set. A
// coloured paper hung on the record travels the same way, with its grain. The lighting flag is
// kept by the compositor rather than here, so it is skipped when there is no compositor.
void CLayerManager::AccessCanvasPaper(CCanvasPresetInfo* record, bool set)
{
    if (!record)
        return;
    if (set) {
        m_nPaperColour = record->nColour;
        // The record counts opacity in 0..255 and the stack in 0..1. Reading goes back with
        // rounding, so 128 is stored as about 0.502 and is read again as 128.
        m_fPaperOpacity = Clamp01(static_cast<float>(record->nOpacity) / 255.0f);
        m_fPaperScale = Clamp01(record->fScale);
        m_fPaperDepth = record->fDepth;
        m_fPaperShine = Clamp01(record->fShine);
        m_fPaperReflect = Clamp01(record->fReflect);
        m_sPaperName = record->sName;
        // A record without a grain leaves the present one in place; it does not clear it.
        if (record->pGrain && record->pGrain != m_pPaperGrain)
            SetPaperGrain(record->pGrain);
        if (CPX3Renderer* compositor = Compositor())
            compositor->SetLighting(record->nCompositorFlag);
    } else {
        record->nColour = m_nPaperColour;
        record->nOpacity = RoundHalfAway(m_fPaperOpacity * 255.0f);
        record->fScale = m_fPaperScale;
        record->fDepth = m_fPaperDepth;
        record->fShine = m_fPaperShine;
        record->fReflect = m_fPaperReflect;
        record->sName = m_sPaperName;
        // This is the stack's own image, not a copy. The caller must not delete it, and it stops
        // being valid once the grain is replaced. Handing back the same pointer is also how a
        // later set is recognised as leaving the grain unchanged.
        record->pGrain = m_pPaperGrain;
        if (CPX3Renderer* compositor = Compositor())
            record->nCompositorFlag = compositor->GetLighting();
    }
    if (record->pPaperInfo)
        AccessPaperSettings(record->pPaperInfo, set, true);
}

// --- The canvas-settings block. ---

int32_t CLayerManager::WriteCanvasSettings(vCStream* stream, bool withImages)
{
    // Writes the block as one group: BeginGroupChunk yields the place of the size field and
    // EndGroupChunk finishes the group once the items are out. The first failing item stops the
    // writing and its code is returned with the group left unfinished, so the stream's contents
    // are not usable after an error.
    if (!stream)
        return kResultBadArgument;
    int64_t sizeField = 0;
    if (int32_t result = BeginGroupChunk(stream, kSettingsTag, &sizeField))
        return result;
    if (withImages && HoldsPixels(m_pPaperGrain)) {
        if (int32_t result = WriteImageChunk(stream, kItemGrain, m_pPaperGrain, vCString(u"PNG")))
            return result;
    }
    int32_t result = WriteULongChunk(stream, kItemColour, m_nPaperColour);
    if (result == kResultOK)
        result = WriteFloatChunk(stream, kItemShine, m_fPaperShine);
    if (result == kResultOK)
        result = WriteFloatChunk(stream, kItemReflect, m_fPaperReflect);
    if (result == kResultOK)
        result = WriteFloatChunk(stream, kItemOpacity, m_fPaperOpacity);
    if (result == kResultOK)
        result = WriteFloatChunk(stream, kItemDepth, m_fPaperDepth);
    if (result == kResultOK)
        result = WriteFloatChunk(stream, kItemScale, m_fPaperScale);
    if (result == kResultOK)
        result = WriteLongChunk(stream, kItemFlag, m_nPaperFlag);
    // The coloured paper is written when it has a grain; without one its scale, offset and
    // strength are not stored.
    if (result == kResultOK && m_PaperInfo.pGrain)
        result = m_PaperInfo.WriteChunk(stream, 1);
    if (result == kResultOK)
        result = WriteRPointChunk(stream, kItemOffset, m_ptGrainOffset);
    if (result == kResultOK)
        result = WriteStringChunk(stream, kItemName, m_sPaperName);
    if (result != kResultOK)
        return result;
    return EndGroupChunk(stream, sizeField);
}

int32_t CLayerManager::ReadCanvasSettings(vCStream* stream)
{
    if (!stream)
        return kResultBadArgument;
    // The scaled grain belongs to values that the items may replace, so it is dropped here and
    // made again after the walk. The offset flag is cleared so that a block with no offset item
    // can be told from one that stores an offset of zero.
    PXDelete(m_pScaledGrain);
    m_pScaledGrain = nullptr;
    m_ptGrainOffset = vCRPoint { 0.0f, 0.0f };
    m_bGrainOffsetRead = 0;
    uint32_t tag = 0;
    uint64_t length = 0;
    if (int32_t result = stream->ReadULong(&tag))
        return result;
    if (int32_t result = stream->ReadUInt64(&length))
        return result;
    const int64_t start = stream->Tell();
    const int64_t remaining = stream->GetSize() - start;
    // The length is compared as unsigned, with a negative remainder taken as 0, so a huge stored
    // length is refused here and the conversion to a signed size below cannot overflow.
    if (length < static_cast<uint64_t>(kMinimumBlock)
        || length > static_cast<uint64_t>(std::max<int64_t>(0, remaining)))
        return kResultEndOfData;
    const int64_t size = static_cast<int64_t>(length);
    const int64_t end = start + size;
    int64_t consumed = 0;
    int32_t failure = kResultOK;
    while (consumed < size) {
        uint32_t itemTag = 0;
        uint64_t itemLength = 0;
        // An item needs at least its 12 header bytes. In a block of 20 bytes, a first item with 8
        // bytes of data fills it exactly; with 4 bytes of data, 4 are left over, too few for
        // another header, and the walk ends with kResultEndOfData.
        int32_t result = size - consumed < kHeaderBytes ? kResultEndOfData : kResultOK;
        if (result == kResultOK)
            result = stream->ReadULong(&itemTag);
        if (result == kResultOK)
            result = stream->ReadUInt64(&itemLength);
        // The header bytes are taken off the remaining size instead of being added to the item's
        // length, which could wrap round for a very large value. The test above ensures that the
        // difference is not negative.
        if (result == kResultOK && itemLength > static_cast<uint64_t>(size - consumed - kHeaderBytes))
            result = kResultEndOfData;
        if (result != kResultOK) {
            failure = result;
            break;
        }
        // A damaged item is skipped: the walk goes on at the next item's start.
        (void)ReadCanvasSettingsItem(stream, itemTag, static_cast<int64_t>(itemLength));
        consumed += static_cast<int64_t>(itemLength) + kHeaderBytes;
        // The position is set from the block's start and not from where the item's reader stopped,
        // so a reader may use fewer bytes than the item holds, or none for an unknown tag.
        if (int32_t seek = stream->Seek(start + consumed))
            return seek;
    }
    // Even after a broken item the stream is moved to the block's end, so the caller can go on
    // with what follows. Items read before the failure stay in force, and the scaled grain is
    // rebuilt to match them before the failure is returned.
    if (int32_t seek = stream->Seek(end))
        return seek;
    RebuildScaledGrain();
    if (failure != kResultOK)
        return failure;
    if (!m_bGrainOffsetRead)
        CentreGrainOffset();
    return kResultOK;
}

void CLayerManager::CentreGrainOffset()
{
    vCPoint canvas = CanvasSize();
    if (!m_pCanvas || !HoldsPixels(m_pPaperGrain))
        return;
    auto centre = [](int32_t grain, int32_t side) {
        // The remainder keeps the offset within one grain tile, and the correction below makes it
        // non-negative, since % keeps the sign of its left side. A grain of 100 on a canvas of 512
        // gives -206, then -6, then 94. HoldsPixels has already ruled out a grain side of 0.
        int32_t x = RoundHalfAway(static_cast<float>(grain - side) * 0.5f) % grain;
        return static_cast<float>(x < 0 ? x + grain : x);
    };
    m_ptGrainOffset = vCRPoint { centre(m_pPaperGrain->Width(), canvas.x), centre(m_pPaperGrain->Height(), canvas.y) };
}

// Applies one item to the stack. Lengths are checked before reading, and a value is stored after
// its read succeeds, so a short or failed item leaves the earlier value; the grain item is the
// exception. Unknown tags are accepted and do nothing, which lets a block carry items this reader
// does not know.
int32_t CLayerManager::ReadCanvasSettingsItem(vCStream* stream, uint32_t tag, int64_t length)
{
    if (!stream)
        return kResultBadArgument;
    // The factor by which the painting is resized on loading. Offsets are multiplied by it
    // directly, while the paper scale goes through RescalePaperScale because it is stored along a
    // curve.
    const float k = m_fLoadScale;
    auto readFloat = [&](float* value) { return length < 4 ? kResultEndOfData : stream->ReadFloat(value); };
    float value = 0.0f;
    switch (tag) {
    case kItemGrain:
        // The old grain goes before decoding, so an item that does not decode leaves no paper
        // grain and still counts as read.
        PXDelete(m_pPaperGrain);
        m_pPaperGrain = DecodeGrain8(stream, length);
        return kResultOK;
    case kItemColour: {
        uint32_t colour = 0;
        int32_t result = length < 4 ? kResultEndOfData : stream->ReadULong(&colour);
        if (result == kResultOK)
            m_nPaperColour = colour;
        return result;
    }
    case kItemShine:
    case kItemReflect:
    case kItemOpacity:
    case kItemDepth:
    case kItemScale: {
        int32_t result = readFloat(&value);
        if (result != kResultOK)
            return result;
        if (tag == kItemShine)
            m_fPaperShine = Clamp01(value);
        else if (tag == kItemReflect)
            m_fPaperReflect = Clamp01(value);
        else if (tag == kItemOpacity)
            m_fPaperOpacity = Clamp01(value);
        else if (tag == kItemDepth)
            m_fPaperDepth = value;
        else
            m_fPaperScale = Clamp01(RescalePaperScale(Clamp01(value), k));
        return kResultOK;
    }
    case kItemFlag: {
        int32_t flag = 0;
        int32_t result = length < 4 ? kResultEndOfData : stream->ReadLong(&flag);
        if (result == kResultOK)
            m_nPaperFlag = flag;
        return result;
    }
    case kItemOffset: {
        vCRPoint offset {};
        int32_t result = length < 8 ? kResultEndOfData : stream->ReadRPoint(&offset);
        if (result == kResultOK) {
            m_ptGrainOffset = vCRPoint { offset.x * k, offset.y * k };
            m_bGrainOffsetRead = 1;
        }
        return result;
    }
    case kItemName: {
        vCString name;
        int32_t result = ReadNameItem(stream, length, &name);
        if (result == kResultOK)
            m_sPaperName = name;
        return result;
    }
    case CColouredPaperInfo::kChunkTag:
        // The chunk's reader applies the load scale to the grain's scale and offset itself.
        return m_PaperInfo.ReadChunk(stream, length, k);
    default:
        return kResultOK;
    }
}

// --- A new painting. ---

int32_t CLayerManager::NewDocument(const CProjectInfo* project)
{
    if (!project)
        return kResultBadArgument;
    // A copy of the record, so the later steps work on values of their own; the grain and coloured
    // paper inside it are still pointers to the source's images.
    CCanvasPresetInfo record = project->pCanvasSettings ? *project->pCanvasSettings : DefaultCanvasPaper();
    CColouredPaperInfo* paperInfo
        = record.pPaperInfo ? record.pPaperInfo : const_cast<CColouredPaperInfo*>(DefaultCanvasPaper().pPaperInfo);
    // From here the old painting is gone, so a failure further down leaves no previous layers to
    // return to.
    for (CLayerBase* layer : m_aLayers)
        delete layer;
    m_aLayers.Truncate(0);
    m_nCurrent = 0;
    // The pool may own the current grain. The pointer is dropped before DeleteAll, otherwise it
    // would refer to a deleted image and SetPaperGrain would delete it a second time.
    if (m_pPaperGrain && m_Pool.IndexOf(m_pPaperGrain) >= 0)
        m_pPaperGrain = nullptr;
    m_Pool.DeleteAll();
    AccessPaperSettings(paperInfo, true, true);

    if (m_aLayers.SetSize(1))
        return kResultOutOfMemory;
    CLayer* layer = new (std::nothrow) CLayer();
    if (!layer) {
        m_aLayers.Truncate(0);
        return kResultOutOfMemory;
    }
    m_aLayers[0] = layer;
    if (int32_t result = layer->SetSize(project->nWidth, project->nHeight)) {
        DeleteSlot(0);
        return result;
    }
    layer->SetName(m_bAutoName ? InterfaceText(LayerText::kFirstLayerName) : vCString());
    layer->SetType(kLayerTypePaint);
    m_nCurrent = 0;

    m_sPaperName = record.sName;
    // The top byte is forced to 255, so a new painting starts with an opaque paper colour whatever
    // alpha the record has.
    m_nPaperColour = record.nColour | 0xFF000000u;
    m_fPaperShine = Clamp01(record.fShine);
    m_fPaperReflect = Clamp01(record.fReflect);
    m_fPaperDepth = record.fDepth;
    m_fPaperScale = Clamp01(record.fScale);
    m_fPaperOpacity = Clamp01(static_cast<float>(record.nOpacity) / 255.0f);
    if (record.pGrain) {
        if (record.pGrain != m_pPaperGrain)
            SetPaperGrain(record.pGrain);
    } else {
        // With no grain in the record the built-in one is used. The stack takes a copy and the
        // loaded image is deleted; if loading or copying fails, the painting has no grain.
        CImage8* loaded = CImage8::CreateFromRes(kDefaultGrainResource);
        CImage8* copy = CopyGrain8(loaded);
        PXDelete(loaded);
        PXDelete(m_pPaperGrain);
        m_pPaperGrain = copy;
    }

    layer->SetPaperDepth(m_fPaperDepth);
    layer->SetPaperScale(m_fPaperScale);
    // The preview is made when first read: an open replaces the cells at once, and an empty layer's
    // preview still walks the whole grid.
    layer->LeavePreviewPending();
    layer->SetFreshFlag(1);
    Normalise();
    return kResultOK;
}

// --- Resizing and turning the painting. ---

int32_t CLayerManager::ResizeLayers(const LayerResizeRecord* record, const vCPoint* oldSize)
{
    if (!record || !oldSize)
        return kResultBadArgument;
    const vCPoint newSize { record->newWidth, record->newHeight };
    PaintingResizeRecord forLayers;
    forLayers.nWidth = record->newWidth;
    forLayers.nHeight = record->newHeight;
    forLayers.nStretch = record->scaled;
    forLayers.nOffsetX = record->offsetX;
    forLayers.nOffsetY = record->offsetY;
    forLayers.nStretchType = record->stretchType;
    // The first layer that fails ends the resize: layers before it already have the new size, and
    // the paper values below are not yet changed. The paper of each layer is adjusted after its
    // own resize and needs the old size, which the layer no longer has.
    for (CLayerBase* layer : m_aLayers) {
        if (!layer)
            continue;
        if (int32_t result = layer->Resize(forLayers))
            return result;
        layer->AdjustPaperForResize(forLayers, *oldSize);
    }
    // Half the change in size keeps the grain's offset tied to the canvas centre: going from 1000
    // to 800 wide adds 100. When the painting is cropped or extended rather than stretched, the
    // record's own offset is added too.
    const float halfDx = static_cast<float>(oldSize->x - newSize.x) * 0.5f;
    const float halfDy = static_cast<float>(oldSize->y - newSize.y) * 0.5f;
    float dx = halfDx;
    float dy = halfDy;
    if (!record->scaled) {
        dx += static_cast<float>(record->offsetX);
        dy += static_cast<float>(record->offsetY);
    }
    m_ptGrainOffset = vCRPoint { m_ptGrainOffset.x + dx, m_ptGrainOffset.y + dy };
    m_PaperInfo.ptOffset = vCRPoint { m_PaperInfo.ptOffset.x + dx, m_PaperInfo.ptOffset.y + dy };
    if (record->scaled && oldSize->x > 0 && oldSize->y > 0) {
        // The paper has one scale for both directions, so the two ratios are averaged: 1000 x 500
        // stretched to 2000 x 500 gives (2 + 1) / 2 = 1.5. The test above keeps the divisors from
        // being zero.
        float k = (static_cast<float>(newSize.x) / static_cast<float>(oldSize->x)
                      + static_cast<float>(newSize.y) / static_cast<float>(oldSize->y))
            / 2.0f;
        m_fPaperScale = Clamp01(RescalePaperScale(m_fPaperScale, k));
        m_PaperInfo.fScale = RescalePaperScale(m_PaperInfo.fScale, k);
        RebuildScaledGrain();
    }
    return kResultOK;
}

int32_t CLayerManager::RotateLayers90(int32_t direction)
{
    // Stops at the first failure, with the layers before it already turned.
    for (CLayerBase* layer : m_aLayers) {
        if (!layer)
            continue;
        if (int32_t result = layer->Rotate90(direction))
            return result;
    }
    return kResultOK;
}

void CLayerManager::SnapshotLayer(int32_t index)
{
    int32_t count = m_aLayers.GetCount();
    if (count == 0 || !m_pUndo)
        return;
    // The change goes on whatever the history answers: a step not kept only leaves it without undo.
    (void)m_pUndo->RecordLayerSnapshot(std::min(count - 1, index), &m_aLayers);
}

// --- The paper messages. ---

int32_t CLayerManager::HandlePaperMessage(
    uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set, bool* handled)
{
    *handled = true;
    switch (id) {
    case ResourceIds::kMsgPaperSettings:
        return PaperSettingsMessage(reinterpret_cast<CCanvasPresetInfo*>(sender), IndexOfMessage(data, extra), set);
    case ResourceIds::kMsgPaperInfo:
    case ResourceIds::kMsgPaperGrain:
    case ResourceIds::kMsgPaperScale:
    case ResourceIds::kMsgPaperOffset:
    case ResourceIds::kMsgPaperStrength:
        return ColouredPaperMessage(id, data, set);
    case ResourceIds::kMsgPaperApply:
        if (set) {
            // Here the record comes in the sender word, and data says whether the grain is to be
            // replaced as well. Unlike the other coloured-paper messages, this one records no undo
            // step.
            AccessPaperSettings(reinterpret_cast<CColouredPaperInfo*>(sender), true, data != 0);
            return StackChanged(0);
        }
        return kResultOK;
    default:
        *handled = false;
        return kResultOK;
    }
}

int32_t CLayerManager::StackChanged(int32_t structural)
{
    // The flattened preview and the painted bounds of a running range transform are found again.
    m_RangePreview.Clear();
    m_GroupTransform.painted.clear();
    return SendNotice(LayerNoticeRoute::Backbone, ResourceIds::kMsgLayerStackChanged, 0, structural);
}

// Reads or sets the paper of one layer, or of the canvas for index -1. Any other index outside the
// stack is refused, and an empty slot gives kResultNotFound. A set with no record is accepted and
// changes nothing.
int32_t CLayerManager::PaperSettingsMessage(CCanvasPresetInfo* record, int64_t index, int32_t set)
{
    const int32_t count = m_aLayers.GetCount();
    const bool canvas = index == -1;
    if (!canvas && (index < 0 || index >= count))
        return kResultBadArgument;
    CLayerBase* layer = canvas ? nullptr : m_aLayers[static_cast<int32_t>(index)];
    if (!canvas && !layer)
        return kResultNotFound;
    const auto layerIndex = static_cast<int32_t>(index);
    const PXMsgWord recordWord = reinterpret_cast<PXMsgWord>(record);
    if (!set) {
        if (canvas) {
            AccessCanvasPaper(record, false);
            return kResultOK;
        }
        // The paint layer reads its record at data; it is passed as the sender too.
        return layer->OnMessage(ResourceIds::kMsgPaperSettings, recordWord, recordWord, 0, 0);
    }
    if (!record)
        return kResultOK;
    if (!IsProxyCanvas() && m_pScript && m_pScript->IsRecording()) {
        if (canvas) {
            // The change goes on whatever the script recorder answers.
            (void)m_pScript->RecordPaperChange(-1, record, record->pGrain != m_pPaperGrain ? 1 : 0);
        } else if (layer->IsLockAll() || layer->IsPaintLocked()) {
            return SendNotice(
                LayerNoticeRoute::UI, ResourceIds::kMsgLayerLockedNotice, reinterpret_cast<PXMsgWord>(layer), 0);
        } else {
            bool grainChanged = false;
            if (layer->IsContentLayer())
                grainChanged = static_cast<CLayer*>(layer)->GetPaperGrain() != record->pGrain;
            // The change goes on whatever the script recorder answers.
            (void)m_pScript->RecordPaperChange(layerIndex, record, grainChanged ? 1 : 0);
        }
    }
    if (canvas) {
        AccessCanvasPaper(record, true);
        if (int32_t result = StackChanged(0))
            return result;
        return SendNotice(LayerNoticeRoute::Backbone, ResourceIds::kMsgPaintingChanged, 0, 0);
    }
    SnapshotLayer(layerIndex);
    if (int32_t result = layer->OnMessage(ResourceIds::kMsgPaperSettings, recordWord, recordWord, 0, 1))
        return result;
    return SendNotice(LayerNoticeRoute::Backbone, ResourceIds::kMsgPaintingChanged, 0, 0);
}

int32_t CLayerManager::ColouredPaperMessage(uint32_t id, PXMsgWord data, int32_t set)
{
    // A zero word means no value to read or nowhere to write, so it is accepted without effect.
    // The grain therefore cannot be cleared by sending a null image.
    if (!data)
        return kResultOK;
    if (!set) {
        switch (id) {
        case ResourceIds::kMsgPaperInfo:
            AccessPaperSettings(reinterpret_cast<CColouredPaperInfo*>(data), false, false);
            break;
        case ResourceIds::kMsgPaperGrain:
            *reinterpret_cast<CImage**>(data) = m_PaperInfo.pGrain;
            break;
        case ResourceIds::kMsgPaperScale:
            *reinterpret_cast<float*>(data) = m_PaperInfo.fScale;
            break;
        case ResourceIds::kMsgPaperOffset:
            *reinterpret_cast<vCRPoint*>(data) = m_PaperInfo.ptOffset;
            break;
        default:
            *reinterpret_cast<float*>(data) = m_PaperInfo.fStrength;
            break;
        }
        return kResultOK;
    }
    // The change goes on whatever the history answers: a step not kept only leaves it without undo.
    if (m_pUndo)
        (void)m_pUndo->RecordPaperChange(
            &m_PaperInfo, id == ResourceIds::kMsgPaperInfo || id == ResourceIds::kMsgPaperGrain);
    switch (id) {
    case ResourceIds::kMsgPaperInfo:
        AccessPaperSettings(reinterpret_cast<CColouredPaperInfo*>(data), true, true);
        break;
    case ResourceIds::kMsgPaperGrain: {
        // Copied before the release, because the read branch hands out the stack's own grain and a
        // caller may send that same image back.
        CImage* copy = CopyGrain32(reinterpret_cast<CImage*>(data));
        ReleasePaperInfoGrain();
        m_PaperInfo.pGrain = copy;
        RebuildScaledGrain();
        break;
    }
    case ResourceIds::kMsgPaperScale:
        m_PaperInfo.fScale = *reinterpret_cast<const float*>(data);
        RebuildScaledGrain();
        break;
    case ResourceIds::kMsgPaperOffset:
        m_PaperInfo.ptOffset = *reinterpret_cast<const vCRPoint*>(data);
        break;
    default:
        // Kept in 0..1 on this path too.
        m_PaperInfo.fStrength = CColouredPaperInfo::ClampStrength(*reinterpret_cast<const float*>(data));
        break;
    }
    return StackChanged(0);
}
