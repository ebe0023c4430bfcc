// The cells of a paint layer inside the painting document: five channel records (colour, thickness,
// flag, sheen, metal), each raw or run-length coded, whichever the estimate finds smaller.
//
// Channel record payload (little-endian): W int32, H int32, channel int32, run-length boolean (4 bytes),
// then H rows. A raw row is W values; a run-length row is runs covering exactly W cells, each a 32-bit
// header and values: top bit clear, a repeat run of `header` cells and one value; top bit set, a
// literal run of (header & 0x7FFFFFFF) cells and that many values. Value sizes: colour 4, thickness 2,
// flag 2 (0x0FFF set in raw rows, 0xFFFF in run-length rows), sheen 1 (byte & 0xFE), metal 1.
// Readers take bit 0 of a flag value and bits 1 to 7 of a sheen value.
//
// Nothing read is trusted: sizes are bounded before anything is allocated, all size arithmetic is
// 64-bit, runs that overflow a row or the area are refused, and a layer's cells change only after all
// five records were read whole.

#include <canvas/CPaintCellMap.h>

#include <canvas/CPaintCellNav.h>
#include <foundation/Verify.h>

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStream.h>
#include <imaging/CImNav16.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kBandRows = 8;
// The writer writes any area a mask gives, down to one cell, so the reader takes those back too.
constexpr int32_t kMinSide = 1;
constexpr uint32_t kLiteralBit = 0x80000000u;

int32_t ValueSize(int32_t channel)
{
    switch (channel) {
    case 0:
        return 4;
    case 1:
    case 2:
        return 2;
    case 3:
    case 4:
        return 1;
    default:
        return 4;
    }
}

// The channel's value of a cell (null = empty) as written: the colour with the mask value applied.
// mask v turns colour k into alpha floor((256 - (v >> 8)) x (k >> 8) / 2^24), the colour kept.
uint32_t ChannelValue(const PaintCell* cell, int32_t channel, int32_t raw, const uint16_t* maskValue)
{
    if (!cell)
        return 0;
    switch (channel) {
    case 0: {
        uint32_t k = cell->colour;
        if (maskValue) {
            uint64_t alpha = ((256u - (*maskValue >> 8)) * static_cast<uint64_t>(k >> 8)) >> 24;
            k = (k & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
        }
        return k;
    }
    case 1:
        return cell->thickness;
    case 2:
        return cell->Flag() ? (raw ? 0x0FFFu : 0xFFFFu) : 0u;
    case 3:
        return cell->Sheen();
    case 4:
        return cell->metal;
    default:
        return 0;
    }
}

// Channel equality: transparent colours are all equal; everything else compares its value (the sheen's
// value is already masked).
inline bool SameValue(uint32_t a, uint32_t b, int32_t channel)
{
    if (channel == 0 && (a >> 24) == 0)
        return (b >> 24) == 0;
    return a == b;
}

// A growable byte buffer through the memory hooks; the band coder appends to it.
class ByteSink {
public:
    ByteSink() = default;
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;
    ~ByteSink() { PXFree(m_data); }

    bool Reserve(int64_t bytes)
    {
        if (bytes <= m_capacity)
            return true;
        int64_t capacity = std::max<int64_t>(bytes, m_capacity * 2);
        void* grown = PXRealloc(m_data, static_cast<size_t>(capacity));
        if (!grown)
            return false;
        m_data = static_cast<uint8_t*>(grown);
        m_capacity = capacity;
        return true;
    }
    bool PutValue(uint32_t value, int32_t size)
    {
        if (!Reserve(m_size + size))
            return false;
        for (int32_t i = 0; i < size; ++i)
            m_data[m_size + i] = static_cast<uint8_t>(value >> (8 * i));
        m_size += size;
        return true;
    }
    void Clear() { m_size = 0; }
    int64_t Size() const { return m_size; }
    const uint8_t* Data() const { return m_data; }
    uint8_t* Data() { return m_data; }

private:
    uint8_t* m_data { nullptr };
    int64_t m_size { 0 };
    int64_t m_capacity { 0 };
};

inline uint32_t GetValue(const uint8_t* p, int32_t size)
{
    uint32_t value = 0;
    for (int32_t i = 0; i < size; ++i)
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
}

// The value a reader stores through CPaintCellNav::WriteChannel: bit 0 of a flag, bits 1-7 of a sheen.
inline uint32_t StoredValue(uint32_t value, int32_t channel)
{
    if (channel == 2)
        return value & 1u;
    if (channel == 3)
        return value & PaintCell::kSheenMask;
    return value;
}

} // namespace

// The number of consecutive values from start, start included, equal to values[start]; 1 at the last.
int32_t CountRepeatedCells(const uint32_t* values, int32_t start, int32_t width, int32_t channel)
{
    int32_t i = start + 1;
    while (i < width && SameValue(values[start], values[i], channel))
        ++i;
    return i - start;
}

// 1 at the last value; else the smallest k >= 1 with values[start + k] equal to values[start + k - 1],
// or the values left when there is none: the literal run ends with the first value of the next pair.
int32_t CountDistinctCells(const uint32_t* values, int32_t start, int32_t width, int32_t channel)
{
    if (start >= width - 1)
        return 1;
    for (int32_t k = 1; start + k < width; ++k)
        if (SameValue(values[start + k - 1], values[start + k], channel))
            return k;
    return width - start;
}

namespace {

// Walks the runs of one row: repeat(value, count) and literal(first, count) per run, in order.
template<typename Repeat, typename Literal>
void WalkRuns(const uint32_t* values, int32_t width, int32_t channel, Repeat repeat, Literal literal)
{
    for (int32_t i = 0; i < width;) {
        int32_t r = CountRepeatedCells(values, i, width, channel);
        if (r >= 2) {
            if (!repeat(values[i], r))
                return;
            i += r;
            continue;
        }
        int32_t k = CountDistinctCells(values, i, width, channel);
        if (!literal(values + i, k))
            return;
        i += k;
    }
}

// The walked area of a record: the whole map, or the mask navigator's rectangle within it.
vCRect RecordArea(CPaintCellMap* map, CImNav16* mask)
{
    vCRect area = map->Bounds();
    if (mask && mask->IsLocked()) {
        const vCRect& m = mask->Area();
        area.left = std::max(area.left, m.left);
        area.top = std::max(area.top, m.top);
        area.right = std::max(area.left, std::min(area.right, m.right));
        area.bottom = std::max(area.top, std::min(area.bottom, m.bottom));
    }
    return area;
}

// Fills values with row r of the navigator's area for the channel.
void ReadRowValues(CPaintCellNav* nav, CImNav16* mask, int32_t r, int32_t channel, int32_t raw, uint32_t* values)
{
    const uint16_t* maskRow = nullptr;
    if (channel == 0 && mask && mask->IsLocked()) {
        int32_t maskRowIndex = nav->Top() + r - mask->Area().top;
        maskRow = mask->PixelRow(maskRowIndex) + (nav->Left() - mask->Area().left);
    }
    nav->Position(0, r);
    for (int32_t x = 0; x < nav->Width(); ++x) {
        const PaintCell* cell = nav->NextCell(1);
        values[x] = ChannelValue(cell, channel, raw, maskRow ? maskRow + x : nullptr);
    }
}

} // namespace

int64_t CPaintCellMap::EstimateChannelSize(CImNav16* mask, int32_t c, int32_t* runLength)
{
    *runLength = 0;
    vCRect area = RecordArea(this, mask);
    int64_t w = area.right - area.left;
    int64_t h = area.bottom - area.top;
    int64_t vs = ValueSize(c);
    int64_t raw = vs * w * h;
    if (w < 9 || h < 9 || raw < 17)
        return raw + 16;
    uint32_t* values = static_cast<uint32_t*>(PXAlloc(static_cast<size_t>(w) * sizeof(uint32_t)));
    if (!values)
        return raw + 16;
    // Measure the run-length coding; once it reaches raw - 2 the raw form has won.
    int64_t s = 16;
    CPaintCellNav nav(this, &area);
    for (int32_t r = 0; r < nav.Height() && s < raw - 2; ++r) {
        ReadRowValues(&nav, mask, r, c, 0, values);
        WalkRuns(
            values, nav.Width(), c,
            [&](uint32_t, int32_t) {
                s += 4 + vs;
                return true;
            },
            [&](const uint32_t*, int32_t k) {
                s += 4 + k * vs;
                return true;
            });
    }
    PXFree(values);
    if (s < raw - 10) {
        *runLength = 1;
        return s;
    }
    return raw + 16;
}

int32_t CPaintCellMap::EncodeRows(
    vCStream* out, CPaintCellNav* nav, CImNav16* mask, int32_t firstRow, int32_t rows, int32_t channel, int32_t raw)
{
    int32_t width = nav->Width();
    int32_t vs = ValueSize(channel);
    uint32_t* values = static_cast<uint32_t*>(PXAlloc(static_cast<size_t>(width) * sizeof(uint32_t)));
    if (!values)
        return kResultOutOfMemory;
    ByteSink sink;
    bool ok = sink.Reserve(static_cast<int64_t>(width) * rows * (vs + 4));
    for (int32_t r = firstRow; r < firstRow + rows && ok; ++r) {
        ReadRowValues(nav, mask, r, channel, raw, values);
        if (raw) {
            for (int32_t x = 0; x < width && ok; ++x)
                ok = sink.PutValue(values[x], vs);
            continue;
        }
        WalkRuns(
            values, width, channel,
            [&](uint32_t value, int32_t count) {
                ok = sink.PutValue(static_cast<uint32_t>(count), 4) && sink.PutValue(value, vs);
                return ok;
            },
            [&](const uint32_t* first, int32_t count) {
                ok = sink.PutValue(kLiteralBit | static_cast<uint32_t>(count), 4);
                for (int32_t i = 0; i < count && ok; ++i)
                    ok = sink.PutValue(first[i], vs);
                return ok;
            });
    }
    PXFree(values);
    if (!ok)
        return kResultOutOfMemory;
    return out->WriteBytes(sink.Data(), static_cast<int32_t>(sink.Size()));
}

int32_t CPaintCellMap::WriteChannelRecord(vCStream* stream, CImNav16* mask, int32_t c, int32_t raw)
{
    vCRect area = RecordArea(this, mask);
    // The navigator pages a paged-out map in for the writing and out again afterwards.
    CPaintCellNav nav(this, &area);
    if (nav.Failed())
        return nav.Failed();
    int32_t result = stream->WriteLong(nav.Width());
    if (!result)
        result = stream->WriteLong(nav.Height());
    if (!result)
        result = stream->WriteLong(c);
    if (!result)
        result = stream->WriteBool(!raw);
    // Bands of up to 8 rows, so a large layer goes out in few stream calls with bounded memory.
    for (int32_t row = 0; row < nav.Height() && !result; row += kBandRows)
        result = EncodeRows(stream, &nav, mask, row, std::min(kBandRows, nav.Height() - row), c, raw);
    return result;
}

int32_t CPaintCellMap::WriteCellRecords(vCStream* stream, CImNav16* mask)
{
    if (IsEmpty())
        return kResultOK;
    if (int32_t result = WriteLongChunk(stream, kCellCountTag, kChannelCount))
        return result;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        int32_t runLength = 0;
        int64_t length = EstimateChannelSize(mask, c, &runLength);
        int32_t result = stream->WriteULong(kChannelRecordTag);
        if (!result)
            result = stream->WriteInt64(length);
        int64_t start = stream->Tell();
        if (!result)
            result = WriteChannelRecord(stream, mask, c, runLength ? 0 : 1);
        if (result)
            return result;
        VERIFY(stream->Tell() - start == length && "the estimate gives every channel record's exact length");
    }
    return kResultOK;
}

int32_t CPaintCellMap::DecodeRawRows(
    CPaintCellNav* nav, const uint8_t* block, int32_t firstRow, int32_t rows, int32_t channel)
{
    int32_t vs = ValueSize(channel);
    for (int32_t r = 0; r < rows; ++r) {
        nav->Position(0, firstRow + r);
        const uint8_t* p = block + static_cast<int64_t>(r) * nav->Width() * vs;
        for (int32_t x = 0; x < nav->Width(); ++x, p += vs)
            nav->WriteChannel(StoredValue(GetValue(p, vs), channel), channel);
    }
    return kResultOK;
}

int32_t CPaintCellMap::DecodeRunRows(CPaintCellNav* nav, const uint8_t* block, int64_t size, int32_t channel,
    int32_t* row, int64_t* cellsDone, int64_t* used)
{
    const int64_t width = nav->Width();
    const int64_t total = width * nav->Height();
    const int64_t vs = ValueSize(channel);
    int64_t pos = 0;
    *used = 0;
    while (*row < nav->Height()) {
        // One whole row: runs until width cells; stop before a row the block does not hold whole.
        nav->Position(0, *row);
        int64_t cells = 0;
        while (cells < width) {
            if (pos + 4 > size)
                return kResultOK;
            uint32_t header = GetValue(block + pos, 4);
            int64_t count = header & ~kLiteralBit;
            bool literal = (header & kLiteralBit) != 0;
            if (cells + count > width || *cellsDone + cells + count > total)
                return kResultEndOfData;
            int64_t bytes = 4 + (literal ? count * vs : vs);
            if (pos + bytes > size)
                return kResultOK;
            const uint8_t* p = block + pos + 4;
            for (int64_t i = 0; i < count; ++i) {
                uint32_t value = GetValue(literal ? p + i * vs : p, static_cast<int32_t>(vs));
                nav->WriteChannel(StoredValue(value, channel), channel);
            }
            pos += bytes;
            cells += count;
        }
        *cellsDone += cells;
        *used = pos;
        ++*row;
    }
    return kResultOK;
}

int32_t CPaintCellMap::ReadChannelRecord(vCStream* stream, int32_t c, int32_t resize)
{
    int32_t w = 0;
    int32_t h = 0;
    if (int32_t result = stream->ReadLong(&w))
        return result;
    if (int32_t result = stream->ReadLong(&h))
        return result;
    if (w < kMinSide || h < kMinSide || w > kMaxSide || h > kMaxSide)
        return kResultEndOfData;
    if (resize) {
        if (int32_t result = SetSize(w, h))
            return result;
    } else if (w != Width() || h != Height()) {
        return kResultEndOfData;
    }
    int32_t channel = 0;
    bool runLength = false;
    if (int32_t result = stream->ReadLong(&channel))
        return result;
    if (channel != c || c < 0 || c >= kChannelCount)
        return kResultEndOfData;
    if (int32_t result = stream->ReadBool(&runLength))
        return result;

    const int64_t vs = ValueSize(c);
    // W x 48 bytes: 8 raw rows of the widest values with room to spare, or several run-length rows.
    const int64_t blockBytes = static_cast<int64_t>(w) * 48;
    uint8_t* block = static_cast<uint8_t*>(PXAlloc(static_cast<size_t>(blockBytes)));
    if (!block)
        return kResultOutOfMemory;
    CPaintCellNav nav(this, nullptr);
    int32_t result = nav.Failed();
    if (!result && !runLength) {
        for (int32_t row = 0; row < h && !result; row += kBandRows) {
            int32_t rows = std::min(kBandRows, h - row);
            result = stream->ReadExact(block, static_cast<int32_t>(w * vs * rows));
            if (!result)
                result = DecodeRawRows(&nav, block, row, rows, c);
        }
    } else if (!result) {
        int64_t position = stream->Tell();
        int32_t row = 0;
        int64_t cellsDone = 0;
        while (row < h && !result) {
            if ((result = stream->Seek(position)))
                break;
            int64_t remaining = stream->GetSize() - position;
            int32_t got = static_cast<int32_t>(std::max<int64_t>(0, std::min(blockBytes, remaining)));
            if (got > 0 && (result = stream->ReadExact(block, got)))
                break;
            int64_t used = 0;
            result = DecodeRunRows(&nav, block, got, c, &row, &cellsDone, &used);
            if (result)
                break;
            if (used == 0) {
                // A row that does not fit a block, or data that ends inside a row.
                result = kResultEndOfData;
                break;
            }
            position += used;
        }
        if (!result)
            result = stream->Seek(position);
    }
    PXFree(block);
    return result;
}

int32_t CPaintCellMap::ReadCellRecords(
    vCStream* stream, const ChunkHeader& countItem, int64_t limit, int32_t maxWidth, int32_t maxHeight)
{
    if (countItem.tag != kCellCountTag || countItem.size != 4 || countItem.end > limit)
        return kResultEndOfData;
    if (int32_t result = stream->Seek(countItem.payload))
        return result;
    CPaintCellMap scratch;
    int32_t result
        = scratch.ReadRecordsInto(stream, limit, std::min(maxWidth, kMaxSide), std::min(maxHeight, kMaxSide));
    if (result)
        return result;
    // Only now, with all five records read whole, does this map change.
    if (!m_bAllocated) {
        if (int32_t sized = SetSize(scratch.Width(), scratch.Height()))
            return sized;
    }
    return scratch.MoveTo(this);
}

int32_t CPaintCellMap::ReadRecordsInto(vCStream* stream, int64_t limit, int32_t maxWidth, int32_t maxHeight)
{
    int32_t count = 0;
    if (int32_t result = stream->ReadLong(&count))
        return result;
    if (count != kChannelCount)
        return kResultEndOfData;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        ChunkHeader header;
        if (int32_t result = ReadChunkHeader(stream, &header, limit))
            return result;
        if (header.tag != kChannelRecordTag || header.size < 16)
            return kResultEndOfData;
        // Bound the size before anything is allocated for it.
        int32_t w = 0;
        int32_t h = 0;
        if (int32_t result = stream->ReadLong(&w))
            return result;
        if (int32_t result = stream->ReadLong(&h))
            return result;
        if (w < kMinSide || h < kMinSide || w > maxWidth || h > maxHeight)
            return kResultEndOfData;
        if (int32_t result = stream->Seek(header.payload))
            return result;
        if (int32_t result = ReadChannelRecord(stream, c, c == 0 ? 1 : 0))
            return result;
        // The record's data must lie within its declared length.
        if (stream->Tell() > header.end)
            return kResultEndOfData;
        if (int32_t result = SkipChunk(stream, header))
            return result;
    }
    return kResultOK;
}
