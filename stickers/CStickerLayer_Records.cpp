// The sticker layer's instance chunk in painting documents and undo records: chunk 0xFF003C81 holds
// instance records 0xFF003C82, each a run of tagged items (tag, 64-bit size, value), bottom sticker
// first. Items of unknown tags are skipped, so records with further items stay readable.
#include <stickers/CStickerLayer.h>

#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStream.h>

#include <stickers/CSticker.h>
#include <stickers/CStickerSheet.h>
#include <stickers/CStickerSheetSource.h>
#include <stickers/StickerRecords.h>
#include <stickers/StickerRender.h>
#include <stickers/StickerSheetTable.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace {

// The grid row and column tags are read but not written here: WriteInstanceItems stores a plain
// index, and ResolveStickerIndex turns a stored row and column into one.
enum : uint32_t {
    kItemSheet = 0xFF003C83u,
    kItemCentre = 0xFF003C84u,
    kItemGridRow = 0xFF003C85u,
    kItemGridColumn = 0xFF003C86u,
    kItemScale = 0xFF003C87u,
    kItemRotation = 0xFF003C88u,
    kItemHue = 0xFF003C89u,
    kItemLightness = 0xFF003C8Au,
    kItemSaturation = 0xFF003C8Bu,
    kItemOpacity = 0xFF003C8Cu,
    kItemSize = 0xFF003C8Du,
    kItemHorizontalFlip = 0xFF003C8Eu,
    kItemVerticalFlip = 0xFF003C8Fu,
    kItemIndex = 0xFF003C90u,
    kItemShadowColour = 0xFF003CC1u,
    kItemShadowSoftness = 0xFF003CC2u,
    kItemShadowOffset = 0xFF003CC3u,
};

// Upper bound for a stored grid row or column; lower values than 0 are raised to 0 where the items
// are read.
constexpr int32_t kMaxGridWord = 10000;

// v held to [low, high]; NaN gives low.
float Held(float v, float low, float high)
{
    // The v == v test is needed because std::clamp compares with < only, so a NaN would pass
    // through it unchanged and reach the placement.
    return v == v ? std::clamp(v, low, high) : low;
}

// Writes one item whose size of 8 covers both floats, a first. The centre's reader asks for at
// least 8 bytes, so the two values have to stay in a single item.
int32_t WriteTwoFloats(vCStream* stream, uint32_t tag, float a, float b)
{
    if (int32_t result = WriteStickerRecordHead(stream, tag, 8))
        return result;
    if (int32_t result = stream->WriteFloat(a))
        return result;
    return stream->WriteFloat(b);
}

// Writes the items of one placement without the record head around them, which
// WriteInstanceRecords supplies. The first failing write ends the run and its code is returned.
int32_t WriteInstanceItems(const SStickerPlacement& p, vCStream* stream)
{
    // The handle has a meaning only while the program runs, so the sheet's 16-byte identifier is
    // stored and looked up again on reading. When the handle no longer resolves nothing is
    // written; the caller still closes the record, which then holds no items but keeps its place
    // in the stacking order.
    const CStickerSheet* sheet = StickerSheetTable::Resolve(p.nSheet);
    if (!sheet)
        return kResultOK;
    struct FloatItem {
        uint32_t tag;
        float value;
    };
    if (int32_t result = WriteBytesChunk(stream, kItemSheet, sheet->Identifier(), 16))
        return result;
    if (int32_t result = WriteLongChunk(stream, kItemIndex, p.nStickerIndex))
        return result;
    if (int32_t result = WriteTwoFloats(stream, kItemCentre, p.fX, p.fY))
        return result;
    const FloatItem floats[]
        = { { kItemScale, p.fScale }, { kItemRotation, p.fRotation }, { kItemSize, p.fSize }, { kItemHue, p.fHue },
              { kItemLightness, p.fLightness }, { kItemSaturation, p.fSaturation }, { kItemOpacity, p.fOpacity } };
    for (const FloatItem& item : floats) {
        if (int32_t result = WriteFloatChunk(stream, item.tag, item.value))
            return result;
    }
    if (int32_t result = WriteLongChunk(stream, kItemHorizontalFlip, p.nHorizontalFlip))
        return result;
    if (int32_t result = WriteLongChunk(stream, kItemVerticalFlip, p.nVerticalFlip))
        return result;
    // Written unsigned but read back through ReadLongItem and a cast to uint32_t, which keeps the
    // same 32 bits.
    if (int32_t result = WriteULongChunk(stream, kItemShadowColour, p.nShadowColour))
        return result;
    if (int32_t result = WriteFloatChunk(stream, kItemShadowSoftness, p.fShadowSoftness))
        return result;
    // Both offsets share one item of two 32-bit integers, x before y; the reader takes them in the
    // same order.
    if (int32_t result = WriteStickerRecordHead(stream, kItemShadowOffset, 8))
        return result;
    if (int32_t result = stream->WriteLong(p.nShadowOffsetX))
        return result;
    return stream->WriteLong(p.nShadowOffsetY);
}

// What one record's items set beyond the placement: whether an index item came, and the raw index.
struct RecordState {
    bool hasIndex { false };
    int32_t index { 0 };
    // The row and column values themselves go into the instance. These flags record that they
    // came, since one without the other does not name a grid cell.
    bool hasRow { false };
    bool hasColumn { false };
};

int32_t ReadFloatItem(vCStream* stream, int64_t size, float* value)
{
    // The size is tested before the read so that a short item cannot take bytes from the item
    // after it. A longer item is accepted: its first 4 bytes are used and the seek in
    // ReadInstanceItems passes over the rest.
    return size < 4 ? kResultEndOfData : stream->ReadFloat(value);
}

int32_t ReadLongItem(vCStream* stream, int64_t size, int32_t* value)
{
    return size < 4 ? kResultEndOfData : stream->ReadLong(value);
}

// The items that are one real number of the placement: true when tag is one of them (read, or left
// as it was when short or unreadable).
bool ReadPlacementReal(vCStream* stream, uint32_t tag, int64_t itemSize, float loadScale, SStickerPlacement& p)
{
    float f = 0;
    switch (tag) {
    case kItemScale:
        if (ReadFloatItem(stream, itemSize, &f) == kResultOK)
            p.fScale = ClampStickerScale(f);
        return true;
    case kItemRotation:
        if (ReadFloatItem(stream, itemSize, &f) == kResultOK)
            p.fRotation = WrapStickerRotation(f);
        return true;
    // The limits apply to the stored size and the load scale comes afterwards, so the result may
    // lie outside them: a stored 3000 is held to 2000, and a load scale of 0.5 then makes it 1000.
    case kItemSize:
        if (ReadFloatItem(stream, itemSize, &f) == kResultOK)
            p.fSize = Held(f, 0.1f, 2000.0f) * loadScale;
        return true;
    // Held turns a NaN into the lower limit, so a hue that is not a number is read as -1, not as
    // the neutral middle of the range; lightness and saturation behave alike.
    case kItemHue:
        if (ReadFloatItem(stream, itemSize, &f) == kResultOK)
            p.fHue = Held(f, -1.0f, 1.0f);
        return true;
    case kItemLightness:
        if (ReadFloatItem(stream, itemSize, &f) == kResultOK)
            p.fLightness = Held(f, -1.0f, 1.0f);
        return true;
    case kItemSaturation:
        if (ReadFloatItem(stream, itemSize, &f) == kResultOK)
            p.fSaturation = Held(f, -1.0f, 1.0f);
        return true;
    case kItemOpacity:
        // Held to 0..1: a negative or larger opacity would make rnd(opacity x a) leave the byte.
        if (ReadFloatItem(stream, itemSize, &f) == kResultOK)
            p.fOpacity = ClampStickerOpacity(f);
        return true;
    case kItemShadowSoftness:
        if (ReadFloatItem(stream, itemSize, &f) == kResultOK)
            p.fShadowSoftness = Held(f, 0.5f, 50.0f);
        return true;
    default:
        return false;
    }
}

// One item of an instance record. A short or unreadable item leaves its field as it was; an item of
// an unknown tag is passed over.
void ReadInstanceItem(vCStream* stream, uint32_t tag, int64_t itemSize, CStickerSheetSource* sheets,
    SStickerInstance& instance, RecordState& state)
{
    SStickerPlacement& p = instance.placement;
    float f = 0, g = 0;
    int32_t n = 0, m = 0;
    switch (tag) {
    case kItemSheet: {
        uint8_t identifier[16] {};
        CStickerSheet* sheet = nullptr;
        // Unlike the other items, this one sets its field even when it cannot be read: a size
        // other than 16, a failed read, no sheet source or an identifier the source does not know
        // each give handle 0.
        if (itemSize == 16 && stream->ReadExact(identifier, 16) == kResultOK && sheets)
            sheet = sheets->FindSheet(identifier);
        p.nSheet = sheet ? sheet->Handle() : 0;
        break;
    }
    case kItemIndex:
        if (ReadLongItem(stream, itemSize, &n) == kResultOK) {
            state.hasIndex = true;
            // Kept raw for now, because the sheet that limits the index may come later in the
            // record; ResolveStickerIndex applies the range once the items are all read.
            state.index = n;
        }
        break;
    case kItemCentre:
        // Both floats are read before either is stored, so a failure on the second leaves the old
        // centre whole. An infinite or NaN coordinate becomes 0 on its own, without affecting the
        // other one.
        if (itemSize >= 8 && stream->ReadFloat(&f) == kResultOK && stream->ReadFloat(&g) == kResultOK) {
            p.fX = std::isfinite(f) ? f : 0.0f;
            p.fY = std::isfinite(g) ? g : 0.0f;
        }
        break;
    case kItemHorizontalFlip:
        // Any non-zero value counts as flipped and is stored as 1, so the field holds just 0 or 1
        // after a read.
        if (ReadLongItem(stream, itemSize, &n) == kResultOK)
            p.nHorizontalFlip = n != 0 ? 1 : 0;
        break;
    case kItemVerticalFlip:
        if (ReadLongItem(stream, itemSize, &n) == kResultOK)
            p.nVerticalFlip = n != 0 ? 1 : 0;
        break;
    case kItemShadowColour:
        if (ReadLongItem(stream, itemSize, &n) == kResultOK)
            p.nShadowColour = static_cast<uint32_t>(n);
        break;
    case kItemShadowOffset:
        if (itemSize >= 8 && stream->ReadLong(&n) == kResultOK && stream->ReadLong(&m) == kResultOK) {
            // Each offset is held to 20 either way: a stored 35 becomes 20 and -50 becomes -20.
            p.nShadowOffsetX = std::clamp(n, -20, 20);
            p.nShadowOffsetY = std::clamp(m, -20, 20);
        }
        break;
    case kItemGridRow:
        if (ReadLongItem(stream, itemSize, &n) == kResultOK) {
            // Held on reading, so a stored -3 becomes row 0. The flag is set even when the value
            // had to be changed.
            instance.nGridRow = std::clamp(n, 0, kMaxGridWord);
            state.hasRow = true;
        }
        break;
    case kItemGridColumn:
        if (ReadLongItem(stream, itemSize, &n) == kResultOK) {
            instance.nGridColumn = std::clamp(n, 0, kMaxGridWord);
            state.hasColumn = true;
        }
        break;
    default:
        break;
    }
}

// The items of one record, up to its end, each read from its own start: 0, or the failure (an item
// head that does not fit the record moves to the record's end and fails).
int32_t ReadInstanceItems(vCStream* stream, int64_t recordEnd, CStickerSheetSource* sheets, float loadScale,
    SStickerInstance& instance, RecordState& state)
{
    while (stream->Tell() < recordEnd) {
        StickerRecordHead item;
        const int64_t at = stream->Tell();
        // The order of the tests matters: the first proves that a whole head fits, so the
        // subtraction in the last one cannot go negative and turn into a huge unsigned number.
        // Comparing unsigned also refuses a length too large for int64_t before it is cast.
        if (recordEnd - at < kStickerRecordHead || ReadStickerRecordHead(stream, &item) != kResultOK
            || item.length > static_cast<uint64_t>(recordEnd - at - kStickerRecordHead)) {
            // The stream is left at the record's end but the read still fails; if the seek fails
            // too, its code is the one returned.
            const int32_t seek = stream->Seek(recordEnd);
            return seek ? seek : kResultEndOfData;
        }
        const auto itemSize = static_cast<int64_t>(item.length);
        if (!ReadPlacementReal(stream, item.tag, itemSize, loadScale, instance.placement))
            ReadInstanceItem(stream, item.tag, itemSize, sheets, instance, state);
        // The next position is counted from the item's own start, not from where its reader
        // stopped. This is what skips unknown tags, short items and surplus bytes: a float item of
        // 6 bytes has 4 read and the last 2 passed over.
        if (int32_t result = stream->Seek(at + kStickerRecordHead + itemSize))
            return result;
    }
    return kResultOK;
}

// The sticker index: the index item's, else the grid cell's (column + columns x row) on a sheet with
// a grid, else 0; held to the sheet's stickers (to 0..50000 without a sheet).
void ResolveStickerIndex(SStickerInstance& instance, const RecordState& state)
{
    SStickerPlacement& p = instance.placement;
    const CStickerSheet* sheet = StickerSheetTable::Resolve(p.nSheet);
    // Worked out in 64 bits so that columns times row cannot overflow. On a sheet of 4 columns,
    // column 1 of row 2 gives 1 + 4 x 2 = 9; if that sheet has only 8 stickers, the clamp below
    // makes it 7.
    int64_t index = 0;
    if (state.hasIndex)
        index = state.index;
    else if (state.hasRow && state.hasColumn && sheet && sheet->GridColumns() >= 1 && sheet->GridRows() >= 1)
        index = instance.nGridColumn + static_cast<int64_t>(sheet->GridColumns()) * instance.nGridRow;
    // The inner max keeps the upper limit at 0 for a sheet without stickers; a limit of -1 would
    // put std::clamp's bounds in the wrong order, which is undefined.
    const int64_t most = sheet ? std::max(sheet->StickerCount() - 1, 0) : CStickerSheet::kMaxStickerIndex;
    p.nStickerIndex = static_cast<int32_t>(std::clamp<int64_t>(index, 0, most));
}

} // namespace

// Writes one group per instance in list order, which is the stacking order from the bottom. The
// value BeginGroupChunk puts in sizeField must go to the matching EndGroupChunk. After a failure
// the stream may hold part of a record, so callers should write to a buffer first.
int32_t CStickerLayer::WriteInstanceRecords(const vCArray<SStickerInstance*>& list, vCStream* stream)
{
    for (const SStickerInstance* instance : list) {
        int64_t sizeField = 0;
        if (int32_t result = BeginGroupChunk(stream, kTagInstance, &sizeField))
            return result;
        if (int32_t result = WriteInstanceItems(instance->placement, stream))
            return result;
        if (int32_t result = EndGroupChunk(stream, sizeField))
            return result;
    }
    return kResultOK;
}

int32_t CStickerLayer::WriteExtraData(vCStream* stream, const SelectionFilter& selection, vCProgress*)
{
    if (m_aInstances.GetCount() == 0)
        return kResultOK;
    // Through a selection only the instances whose rounded centre is selected are kept.
    vCArray<SStickerInstance*> selected { -1 };
    // The selected list only borrows the pointers; the layer goes on owning the instances.
    for (int32_t i = 0; i < m_aInstances.GetCount(); ++i) {
        const SStickerInstance* instance = m_aInstances[i];
        if (selection.Contains(StickerRound(instance->placement.fX), StickerRound(instance->placement.fY))
            && selected.Add(m_aInstances[i]) != kResultOK)
            return kResultOutOfMemory;
    }
    // The records are gathered in memory because the chunk is written with its size known, and
    // because a failure among them then leaves the document stream untouched.
    vCMemFile records;
    if (int32_t result = WriteInstanceRecords(selected, &records))
        return result;
    // With no instance inside the selection there are no bytes, and no chunk is written at all.
    const int64_t size = records.GetSize();
    if (size <= 0)
        return kResultOK;
    // The chunk writer takes its byte count as a 32-bit integer, so a larger block is refused
    // before the cast could cut it.
    if (size > INT32_MAX)
        return kResultOutOfMemory;
    return WriteBytesChunk(stream, kChunkInstances, records.Data(), static_cast<int32_t>(size));
}

int32_t CStickerLayer::ReadItem(vCStream* stream, uint32_t tag, int64_t* length, vCProgress* progress)
{
    // Only a mark that a whole layer record is being read; the item itself still goes to CLayer
    // below. Through it EndRecordRead empties a layer whose record has no instance chunk.
    if (tag == kItemAppearance)
        m_bReadWholeRecord = 1;
    if (tag != kChunkInstances)
        return CLayer::ReadItem(stream, tag, length, progress);
    m_bReadInstances = 1;
    // A second instance chunk in one record replaces what the first had read instead of adding to
    // it.
    DeleteInstances(&m_aPending);
    const int64_t size = *length;
    // The declared size is checked against what the stream still holds before anything is allocated.
    if (size <= 0 || size > stream->GetSize() - stream->Tell() || size > INT32_MAX)
        return kResultEndOfData;
    // Parsing works on a copy of the chunk, so whatever its records claim, the document stream
    // moves by exactly the chunk's size.
    vCMemFile payload;
    if (int32_t result = payload.SetSize(size))
        return result;
    if (int32_t result = stream->ReadExact(payload.Data(), static_cast<int32_t>(size)))
        return result;
    // ReadInstanceRecords counts its end from the current position, so the copy has to stand at
    // its beginning or the size check there would fail.
    if (int32_t result = payload.Rewind())
        return result;
    // The instances go to the pending list, and the layer's own stay as they are until
    // EndRecordRead accepts the record.
    return ReadInstanceRecords(&payload, size, &m_aPending);
}

// Appends the records found in the next size bytes to list. It is stricter than the item reader: a
// record with another tag or a length beyond the block fails the read. Instances added before a
// failure stay in list for the caller to delete.
int32_t CStickerLayer::ReadInstanceRecords(vCStream* stream, int64_t size, vCArray<SStickerInstance*>* list)
{
    const int64_t start = stream->Tell();
    const int64_t end = start + size;
    if (size < 0 || end > stream->GetSize())
        return kResultEndOfData;
    const float loadScale = ReadContext() ? ReadContext()->loadScale : 1.0f;
    while (stream->Tell() < end) {
        StickerRecordHead head;
        if (end - stream->Tell() < kStickerRecordHead)
            return kResultEndOfData;
        if (int32_t result = ReadStickerRecordHead(stream, &head))
            return result;
        const int64_t itemsStart = stream->Tell();
        if (head.tag != kTagInstance || head.length > static_cast<uint64_t>(end - itemsStart))
            return kResultEndOfData;
        const int64_t recordEnd = itemsStart + static_cast<int64_t>(head.length);
        // The unique_ptr frees the instance on each early return; it is released only after the
        // list has accepted the pointer, so there is one owner throughout.
        std::unique_ptr<SStickerInstance> instance(new (std::nothrow) SStickerInstance());
        if (!instance)
            return kResultOutOfMemory;
        RecordState state;
        if (int32_t result = ReadInstanceItems(stream, recordEnd, m_pSheets, loadScale, *instance, state))
            return result;
        ResolveStickerIndex(*instance, state);
        if (int32_t result = list->Add(instance.get()))
            return result;
        instance.release();
        if (int32_t result = stream->Seek(recordEnd))
            return result;
    }
    return kResultOK;
}

// Clears what an earlier read may have left, so the two flags and the pending list describe the
// coming record alone.
void CStickerLayer::BeginRecordRead()
{
    CLayer::BeginRecordRead();
    DeleteInstances(&m_aPending);
    m_bReadInstances = 0;
    m_bReadWholeRecord = 0;
}

int32_t CStickerLayer::EndRecordRead(int32_t failed)
{
    const bool checkOnly = ReadContext() && ReadContext()->cellsCheckOnly;
    const int32_t result = CLayer::EndRecordRead(failed);
    // A property block (read through the same record reader) leaves the instances alone.
    if (result != kResultOK || checkOnly || !(m_bReadInstances || m_bReadWholeRecord)) {
        // On failure, in a check-only read or for a property block, the pending instances are
        // freed and the layer keeps its own.
        DeleteInstances(&m_aPending);
        return result;
    }
    // A layer record read whole: its instances (none without an instance chunk) replace the layer's.
    DeleteInstances(&m_aInstances);
    // The old instances are deleted before this move, as overwriting the list would lose the only
    // pointers to them.
    m_aInstances = std::move(m_aPending);
    return RenderAndCompositeAll();
}
