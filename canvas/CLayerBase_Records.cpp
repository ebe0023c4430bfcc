// The property block of a layer record and the item loop that reads records.
//
// Property block: tag (0xFF003302 paint and unknown types, 0xFF003301 group markers, 0xFF003481 text
// and sticker layers), a 64-bit declared length, then the name item, in the padded form a filler item
// 0xFF003309 of (250 - name length) x 2 zero bytes, and ten 16-byte scalar items. Declared length:
// 160 + 16 + 2 x name length (plain) or 160 + 528 (padded), plus 2 on memory streams (the string's
// terminator).
//
// Reading trusts nothing: every item's length must lie within the record, which must lie within the
// stream; scalar items must hold their value; names are bounded; a damaged record gives 16 and the
// layer keeps what it held before the read.

#include <canvas/CLayerBase.h>

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemory.h>
#include <foundation/vCProgress.h>
#include <foundation/vCStream.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kPropsPaint = 0xFF003302u;
constexpr uint32_t kPropsGroup = 0xFF003301u;
constexpr uint32_t kPropsContent = 0xFF003481u;
constexpr uint32_t kItemName = 0xFF003300u;
constexpr uint32_t kItemNamePad = 0xFF003309u;
constexpr uint32_t kItemBlend = 0xFF003201u;
constexpr uint32_t kItemBump = 0xFF003304u;
constexpr uint32_t kItemVisible = 0xFF003307u;
constexpr uint32_t kItemOpacity = 0xFF003308u;
constexpr uint32_t kItemType = 0xFF003303u;
constexpr uint32_t kItemLock = 0xFF00330Bu;
constexpr uint32_t kItemExtra = 0xFF00330Cu;
constexpr uint32_t kItemPaintLock = 0xFF00330Eu;
constexpr uint32_t kItemPositionLock = 0xFF00330Fu;
constexpr uint32_t kItemLockAll = 0xFF003310u;
constexpr int64_t kScalarItems = 160;
constexpr int64_t kPaddedNameItems = 528;
// A name item holds at most 250 characters, CR LF and a terminator.
constexpr int64_t kMaxNameBytes = 2 * (CLayerBase::kMaxNameLength + 3);

// Tags whose payload is a run of items: entering one reads on with its first item.
bool IsContainerTag(uint32_t tag)
{
    switch (tag) {
    case 0xFF003086u:
    case 0xFF003301u:
    case 0xFF003302u:
    case 0xFF003380u:
    case 0xFF003481u:
    case 0xFF003C80u:
        return true;
    default:
        return false;
    }
}

int32_t ReadLongItem(vCStream* stream, int64_t length, int32_t* value)
{
    if (length < 4)
        return kResultEndOfData;
    return stream->ReadLong(value);
}

int32_t ReadFloatItem(vCStream* stream, int64_t length, float* value)
{
    if (length < 4)
        return kResultEndOfData;
    return stream->ReadFloat(value);
}

// The name item: UTF-16 units up to a terminator or the item's end, less trailing tab, LF and CR.
int32_t ReadNameItem(vCStream* stream, int64_t length, vCString* name)
{
    if (length < 0 || length > kMaxNameBytes)
        return kResultEndOfData;
    std::vector<char16_t> units(static_cast<size_t>(length / 2) + 1, u'\0');
    if (length >= 2) {
        if (int32_t result = stream->ReadExact(units.data(), static_cast<int32_t>(length / 2) * 2))
            return result;
    }
    size_t count = 0;
    while (count < units.size() - 1 && units[count] != u'\0')
        ++count;
    while (count > 0 && (units[count - 1] == u'\t' || units[count - 1] == u'\n' || units[count - 1] == u'\r'))
        --count;
    units[count] = u'\0';
    *name = vCString(units.data());
    return kResultOK;
}

// The least payload an item's reader takes; 0 for items of any length.
int64_t MinimumItemLength(uint32_t tag)
{
    switch (tag) {
    case 0xFF003087u: // appearance block (the oldest form)
        return 40;
    case 0xFF00330Au: // grain identity
    case 0xFF00330Du: // content offset (read leniently, but never past the item)
        return 8;
    case 0xFF003089u: // cell count
    case 0xFF003200u: // negative depth
    case kItemBlend:
    case kItemBump:
    case kItemVisible:
    case kItemOpacity:
    case kItemType:
    case kItemLock:
    case kItemExtra:
    case kItemPaintLock:
    case kItemPositionLock:
    case kItemLockAll:
        return 4;
    default:
        return 0;
    }
}

} // namespace

int32_t CLayerBase::CheckRecordFraming(vCStream* stream, int64_t end)
{
    const int64_t start = stream->Tell();
    int32_t result = kResultOK;
    while (!result && stream->Tell() < end) {
        ChunkHeader item;
        if ((result = ReadChunkHeader(stream, &item, end)))
            break;
        if (IsContainerTag(item.tag))
            continue;
        if (item.size < MinimumItemLength(item.tag) || (item.tag == kItemName && item.size > kMaxNameBytes)) {
            result = kResultEndOfData;
            break;
        }
        result = SkipChunk(stream, item);
    }
    int32_t back = stream->Seek(start);
    return result ? kResultEndOfData : back;
}

uint32_t CLayerBase::PropertiesTag() const
{
    int32_t type = GetType();
    if (type >= kLayerTypeGroupOpen && type <= kLayerTypeGroupEnd)
        return kPropsGroup;
    if (type == kLayerTypeText || type == kLayerTypeSticker)
        return kPropsContent;
    return kPropsPaint;
}

int32_t CLayerBase::WriteProperties(vCStream* stream)
{
    return WritePropertyBlock(stream, 0);
}

int32_t CLayerBase::WritePropertiesPadded(vCStream* stream)
{
    return WritePropertyBlock(stream, 1);
}

int32_t CLayerBase::WritePropertyBlock(vCStream* stream, int32_t padded)
{
    if (!stream)
        return kResultBadArgument;
    if (m_sName.Length() > kMaxNameLength)
        m_sName = m_sName.Left(kMaxNameLength);
    const int64_t nameLength = m_sName.Length();
    const int64_t terminator = stream->Kind() == vCStream::kKindMemory ? 2 : 0;
    const int64_t declared = kScalarItems + (padded ? kPaddedNameItems : 16 + 2 * nameLength) + terminator;
    if (int32_t result = stream->WriteULong(PropertiesTag()))
        return result;
    if (int32_t result = stream->WriteInt64(declared))
        return result;
    const int64_t start = stream->Tell();
    int32_t result = WriteStringChunk(stream, kItemName, m_sName);
    if (!result && padded) {
        std::vector<uint8_t> zeros(static_cast<size_t>((kMaxNameLength - nameLength) * 2), 0);
        result = stream->WriteULong(kItemNamePad);
        if (!result)
            result = stream->WriteInt64(static_cast<int64_t>(zeros.size()));
        if (!result && !zeros.empty())
            result = stream->WriteBytes(zeros.data(), static_cast<int32_t>(zeros.size()));
    }
    const struct {
        uint32_t tag;
        int32_t value;
    } words[] = {
        { kItemBlend, m_nBlendMode },
        { kItemBump, m_nBumpBlend },
        { kItemVisible, m_bVisible ? 1 : 0 },
    };
    for (const auto& word : words) {
        if (!result)
            result = WriteLongChunk(stream, word.tag, word.value);
    }
    if (!result)
        result = WriteFloatChunk(stream, kItemOpacity, m_fOpacity);
    const struct {
        uint32_t tag;
        int32_t value;
    } flags[] = {
        { kItemType, m_nType },
        { kItemLock, m_bLocked ? 1 : 0 },
        { kItemExtra, m_bExtra ? 1 : 0 },
        { kItemPaintLock, m_bPaintLocked ? 1 : 0 },
        { kItemPositionLock, m_bPositionLocked ? 1 : 0 },
        { kItemLockAll, m_bLockAll ? 1 : 0 },
    };
    for (const auto& flag : flags) {
        if (!result)
            result = WriteLongChunk(stream, flag.tag, flag.value);
    }
    if (result)
        return result;
    return stream->Tell() - start == declared ? kResultOK : kResultEndOfData;
}

int32_t CLayerBase::WriteToStream(vCStream* stream, int32_t, int32_t, CImage16*, vCProgress*)
{
    return WriteProperties(stream);
}

int32_t CLayerBase::WriteHeader(vCStream* stream)
{
    return WritePropertiesPadded(stream);
}

int32_t CLayerBase::ReadItem(vCStream* stream, uint32_t tag, int64_t* length, vCProgress*)
{
    const int64_t n = *length;
    int32_t value = 0;
    int32_t result = kResultOK;
    switch (tag) {
    case kItemName:
        return ReadNameItem(stream, n, &m_sName);
    case kItemBlend:
        if (!(result = ReadLongItem(stream, n, &value)))
            m_nBlendMode = std::clamp(value, 0, kBlendModeMax);
        return result;
    case kItemBump:
        if (!(result = ReadLongItem(stream, n, &value)))
            m_nBumpBlend = std::clamp(value, 0, 2);
        return result;
    case kItemOpacity: {
        float opacity = 0.0f;
        if (!(result = ReadFloatItem(stream, n, &opacity)))
            m_fOpacity = opacity > 0.0f ? std::min(opacity, 1.0f) : 0.0f;
        return result;
    }
    case kItemType:
        if (!(result = ReadLongItem(stream, n, &value)) && value >= kLayerTypeGroupOpen && value <= kLayerTypeGroupEnd)
            m_nType = value;
        return result;
    case kItemVisible:
    case kItemLock:
    case kItemExtra:
    case kItemPaintLock:
    case kItemPositionLock:
    case kItemLockAll: {
        if ((result = ReadLongItem(stream, n, &value)))
            return result;
        int32_t flag = value != 0 ? 1 : 0;
        int32_t* target = tag == kItemVisible ? &m_bVisible
            : tag == kItemLock                ? &m_bLocked
            : tag == kItemExtra               ? &m_bExtra
            : tag == kItemPaintLock           ? &m_bPaintLocked
            : tag == kItemPositionLock        ? &m_bPositionLocked
                                              : &m_bLockAll;
        *target = flag;
        return kResultOK;
    }
    default:
        return kResultOK;
    }
}

CLayerBase::Properties CLayerBase::SaveProperties() const
{
    return Properties { m_fOpacity, m_bVisible, m_nBlendMode, m_nBumpBlend, m_nType, m_bLocked, m_bPaintLocked,
        m_bPositionLocked, m_bLockAll, m_bExtra, m_sName, m_ptOffset, m_bGrainOffsetRead };
}

void CLayerBase::RestoreProperties(const Properties& saved)
{
    m_fOpacity = saved.opacity;
    m_bVisible = saved.visible;
    m_nBlendMode = saved.blendMode;
    m_nBumpBlend = saved.bumpBlend;
    m_nType = saved.type;
    m_bLocked = saved.locked;
    m_bPaintLocked = saved.paintLocked;
    m_bPositionLocked = saved.positionLocked;
    m_bLockAll = saved.lockAll;
    m_bExtra = saved.extra;
    m_sName = saved.name;
    m_ptOffset = saved.offset;
    m_bGrainOffsetRead = saved.grainOffsetRead;
}

int32_t CLayerBase::ReadFromStream(vCStream* stream, int64_t length, vCProgress* progress)
{
    return ReadRecord(stream, length, progress, LayerReadContext {});
}

int32_t CLayerBase::ReadRecord(vCStream* stream, int64_t length, vCProgress* progress, const LayerReadContext& context)
{
    if (!stream)
        return kResultBadArgument;
    const Properties saved = SaveProperties();
    m_nBlendMode = 0;
    m_ptOffset = vCRPoint {};
    m_bGrainOffsetRead = 0;
    if (stream->IsEOF() || length <= 0)
        return kResultOK;
    const int64_t streamSize = stream->GetSize();
    const int64_t start = stream->Tell();
    // The record's declared length must fit in what remains of the stream.
    if (start < 0 || length > streamSize - start) {
        RestoreProperties(saved);
        return kResultEndOfData;
    }
    const int64_t end = start + length;
    // The framing is checked whole before anything changes, so that a damaged record leaves the layer
    // as it was; the readers then only meet damage inside the cell planes and pictures, which they
    // refuse before they change the layer.
    if (int32_t framing = CheckRecordFraming(stream, end)) {
        RestoreProperties(saved);
        return framing;
    }
    m_pReadContext = &context;
    m_nReadEnd = end;
    BeginRecordRead();
    int32_t result = kResultOK;
    int64_t used = 0;
    while (used < length && stream->Tell() < end) {
        ChunkHeader item;
        if ((result = ReadChunkHeader(stream, &item, end)))
            break;
        int64_t n = item.size;
        if (IsContainerTag(item.tag)) {
            n = 0;
        } else {
            if ((result = ReadItem(stream, item.tag, &n, progress)))
                break;
            // A reader may take following items as its own (cell planes); they too must lie in the record.
            if (n < item.size || n > end - item.payload) {
                result = kResultEndOfData;
                break;
            }
        }
        if ((result = stream->Seek(item.payload + n)))
            break;
        // The bar only reports here: reading is not stopped halfway.
        if (progress && streamSize > 0)
            (void)progress->SetFraction(
                static_cast<float>(static_cast<double>(stream->Tell()) / static_cast<double>(streamSize)));
        used += 12 + n;
    }
    if (result && result != kResultOutOfMemory)
        result = kResultEndOfData;
    result = EndRecordRead(result);
    m_pReadContext = nullptr;
    if (result)
        RestoreProperties(saved);
    return result;
}
