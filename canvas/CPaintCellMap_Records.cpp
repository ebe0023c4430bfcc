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

#include <canvas/CPaintCellMapPlaneRows.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CellRecordLayouts.h>
#include <foundation/Verify.h>

#include <foundation/CJobCounter.h>
#include <foundation/CMemBlock.h>
#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCProgress.h>
#include <foundation/vCStream.h>
#include <imaging/CImNav16.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

namespace {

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
    // Appends the value's low size bytes, little-endian, into room already reserved.
    void PutReserved(uint32_t value, int32_t size)
    {
        for (int32_t i = 0; i < size; ++i)
            m_data[m_size + i] = static_cast<uint8_t>(value >> (8 * i));
        m_size += size;
    }
    // The next bytes of the room already reserved, taken for the caller to fill.
    uint8_t* TakeReserved(int64_t bytes)
    {
        uint8_t* at = m_data + m_size;
        m_size += bytes;
        return at;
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

namespace {

// Values compared a block at a time by the run measures: a block without the value sought is passed in
// one step that the compiler turns into vector compares.
constexpr int32_t kRunBlock = 16;

// Channel equality: transparent colours are all equal; everything else compares its value (the sheen's
// value is already masked). transparentMask is the alpha byte for colours, else every bit (two values
// with no bit set are equal anyway).
inline bool SameValueAt(uint32_t a, uint32_t b, uint32_t transparentMask)
{
    return a == b || ((a | b) & transparentMask) == 0;
}

} // namespace

// The number of consecutive values from start, start included, equal to values[start]; 1 at the last.
int32_t CountRepeatedCells(const uint32_t* values, int32_t start, int32_t width, int32_t channel)
{
    // A transparent colour equals every transparent colour: only the alpha byte is compared then.
    const uint32_t mask = channel == 0 && (values[start] >> 24) == 0 ? 0xFF000000u : 0xFFFFFFFFu;
    const uint32_t want = values[start] & mask;
    int32_t i = start + 1;
    for (; i + kRunBlock <= width; i += kRunBlock) {
        uint32_t differ = 0;
        for (int32_t k = 0; k < kRunBlock; ++k)
            differ |= (values[i + k] & mask) ^ want;
        if (differ != 0)
            break;
    }
    while (i < width && (values[i] & mask) == want)
        ++i;
    return i - start;
}

// 1 at the last value; else the smallest k >= 1 with values[start + k] equal to values[start + k - 1],
// or the values left when there is none: the literal run ends with the first value of the next pair.
int32_t CountDistinctCells(const uint32_t* values, int32_t start, int32_t width, int32_t channel)
{
    if (start >= width - 1)
        return 1;
    const uint32_t transparent = channel == 0 ? 0xFF000000u : 0xFFFFFFFFu;
    int32_t i = start + 1;
    for (; i + kRunBlock <= width; i += kRunBlock) {
        bool pair = false;
        for (int32_t k = 0; k < kRunBlock; ++k)
            pair |= SameValueAt(values[i + k - 1], values[i + k], transparent);
        if (pair)
            break;
    }
    for (; i < width; ++i) {
        if (SameValueAt(values[i - 1], values[i], transparent))
            return i - start;
    }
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

// Fills plane c with row r of the navigator's area for channel c, for every c whose plane is not null:
// what ChannelValue gives cell by cell (flag is the flag channel's set value), read straight from the
// tiles a tile row at a time (a missing tile gives 0s), so one read of a row serves every plane. The
// navigator only frames the area and keeps a paged-out map in; any number of threads may read rows at
// once.
void ReadRowPlanes(CPaintCellNav* nav, CImNav16* mask, int32_t r, uint32_t flag,
    uint32_t* const (&planes)[CPaintCellMap::kChannelCount])
{
    const uint16_t* maskRow = nullptr;
    if (planes[0] && mask && mask->IsLocked()) {
        int32_t maskRowIndex = nav->Top() + r - mask->Area().top;
        maskRow = mask->PixelRow(maskRowIndex) + (nav->Left() - mask->Area().left);
    }
    constexpr int32_t kTileMask = CPaintCellMap::kTileSize - 1;
    const CPaintCellMap* map = nav->Map();
    const int32_t y = nav->Top() + r;
    const int32_t rowOffset = (y & kTileMask) << CPaintCellMap::kTileShift;
    const int32_t firstTile = (y >> CPaintCellMap::kTileShift) * map->TilesAcross();
    for (int32_t i = 0; i < nav->Width();) {
        const int32_t x = nav->Left() + i;
        const int32_t n = std::min(nav->Width() - i, CPaintCellMap::kTileSize - (x & kTileMask));
        CPaintCellMap::CPaintCellTile* tile
            = nav->Failed() ? nullptr : map->LoadTile(firstTile + (x >> CPaintCellMap::kTileShift));
        const PaintCell* cells = tile && tile->Cells() ? tile->Cells() + rowOffset + (x & kTileMask) : nullptr;
        for (int32_t c = 0; c < CPaintCellMap::kChannelCount; ++c) {
            uint32_t* out = planes[c] ? planes[c] + i : nullptr;
            if (!out)
                continue;
            if (!cells) {
                std::fill_n(out, n, 0u);
                continue;
            }
            switch (c) {
            case 0:
                if (maskRow) {
                    for (int32_t k = 0; k < n; ++k)
                        out[k] = ChannelValue(cells + k, 0, 0, maskRow + i + k);
                } else {
                    for (int32_t k = 0; k < n; ++k)
                        out[k] = cells[k].colour;
                }
                break;
            case 1:
                for (int32_t k = 0; k < n; ++k)
                    out[k] = cells[k].thickness;
                break;
            case 2:
                for (int32_t k = 0; k < n; ++k)
                    out[k] = cells[k].Flag() ? flag : 0u;
                break;
            case 3:
                for (int32_t k = 0; k < n; ++k)
                    out[k] = cells[k].Sheen();
                break;
            default:
                for (int32_t k = 0; k < n; ++k)
                    out[k] = cells[k].metal;
                break;
            }
        }
        i += n;
    }
}

// The flag channel's value of a set flag: 0x0FFF in raw rows, 0xFFFF in run-length rows.
constexpr uint32_t FlagValue(int32_t raw)
{
    return raw ? 0x0FFFu : 0xFFFFu;
}

// The run-length bytes of one row of values.
int64_t RunBytesOfRow(const uint32_t* values, int32_t width, int32_t channel)
{
    const int64_t vs = ValueSize(channel);
    int64_t s = 0;
    WalkRuns(
        values, width, channel,
        [&](uint32_t, int32_t) {
            s += 4 + vs;
            return true;
        },
        [&](const uint32_t*, int32_t k) {
            s += 4 + k * vs;
            return true;
        });
    return s;
}

// The low vs bytes of count values at out, each little-endian, one after another.
void StoreValues(uint8_t* out, const uint32_t* values, int32_t count, int32_t vs)
{
    if (vs == 4 && std::endian::native == std::endian::little) {
        std::memcpy(out, values, static_cast<size_t>(count) * 4);
    } else if (vs == 2) {
        for (int32_t i = 0; i < count; ++i) {
            out[2 * i] = static_cast<uint8_t>(values[i]);
            out[2 * i + 1] = static_cast<uint8_t>(values[i] >> 8);
        }
    } else if (vs == 1) {
        for (int32_t i = 0; i < count; ++i)
            out[i] = static_cast<uint8_t>(values[i]);
    } else {
        for (int32_t i = 0; i < count; ++i) {
            for (int32_t b = 0; b < vs; ++b)
                out[i * vs + b] = static_cast<uint8_t>(values[i] >> (8 * b));
        }
    }
}

// Appends one row of values to sink, raw or run-length coded; false when memory runs out. The row's
// most bytes (a run head and a value per cell) are reserved once.
bool AppendRow(ByteSink& sink, const uint32_t* values, int32_t width, int32_t channel, int32_t raw)
{
    const int32_t vs = ValueSize(channel);
    if (!sink.Reserve(sink.Size() + static_cast<int64_t>(width) * (4 + vs)))
        return false;
    if (raw) {
        StoreValues(sink.TakeReserved(static_cast<int64_t>(width) * vs), values, width, vs);
        return true;
    }
    WalkRuns(
        values, width, channel,
        [&](uint32_t value, int32_t count) {
            sink.PutReserved(static_cast<uint32_t>(count), 4);
            sink.PutReserved(value, vs);
            return true;
        },
        [&](const uint32_t* first, int32_t count) {
            sink.PutReserved(kLiteralBit | static_cast<uint32_t>(count), 4);
            StoreValues(sink.TakeReserved(static_cast<int64_t>(count) * vs), first, count, vs);
            return true;
        });
    return true;
}

// Row buffers for the five planes of one row, through the memory hooks: plane c is present when
// wanted[c] is set. Valid() is false when memory ran out.
class RowPlanes {
public:
    RowPlanes(int64_t width, const bool (&wanted)[CPaintCellMap::kChannelCount])
        : m_values(static_cast<uint32_t*>(
            PXAlloc(static_cast<size_t>(std::max<int64_t>(width, 1)) * CPaintCellMap::kChannelCount * 4)))
    {
        for (int32_t c = 0; c < CPaintCellMap::kChannelCount; ++c)
            m_planes[c] = m_values && wanted[c] ? m_values + c * std::max<int64_t>(width, 1) : nullptr;
    }
    ~RowPlanes() { PXFree(m_values); }
    RowPlanes(const RowPlanes&) = delete;
    RowPlanes& operator=(const RowPlanes&) = delete;
    bool Valid() const { return m_values != nullptr; }
    uint32_t* const (&Planes() const)[CPaintCellMap::kChannelCount] { return m_planes; }

private:
    uint32_t* m_values;
    uint32_t* m_planes[CPaintCellMap::kChannelCount] {};
};

// Per-channel results of one band.
struct ChannelSizes {
    int64_t bytes[CPaintCellMap::kChannelCount];
};
struct ChannelBlocks {
    CMemBlock* blocks[CPaintCellMap::kChannelCount];
};

// Rows of a band: one row of tiles, so bands coded at once never share a tile (a tile is made, and
// what it drops depends on the order of its own cells only).
constexpr int32_t kBandRows = CPaintCellMap::kTileSize;
// The record bytes a coder holds in memory at once, beyond one band's.
constexpr int64_t kGroupBytes = int64_t { 32 } << 20;
// A run-length row must fit in a block of W x 48 bytes (8 raw rows of the widest values with room to
// spare), the block the reader takes from the row's start.
constexpr int64_t kRowBlockBytesPerCell = 48;

// Rows coded together: whole bands within kGroupBytes of rowBytes each, at least one band.
int32_t GroupRows(int64_t rowBytes)
{
    const int64_t bands = std::max<int64_t>(1, kGroupBytes / std::max<int64_t>(1, rowBytes) / kBandRows);
    return static_cast<int32_t>(std::min<int64_t>(bands, CPaintCellMap::kMaxSide / kBandRows + 1) * kBandRows);
}

// Runs job(i) for every i in [0, count): on the application's workers and this thread when threading
// is on with at least two workers, else on this thread (and on this thread too when a job cannot be
// posted). Each job writes only its own results, so what the jobs make never depends on the number
// of workers.
template<typename Job> void RunJobs(int32_t count, Job& job)
{
    const bool threaded = count > 1 && g_fThreading.load(std::memory_order_relaxed) != 0
        && g_nWorkerCount.load(std::memory_order_relaxed) >= 2;
    if (!threaded) {
        for (int32_t i = 0; i < count; ++i)
            job(i);
        return;
    }
    CJobCounter counter;
    const CThreadPool::HandlerFunction run
        = [](void* context, uintptr_t arg) { (*static_cast<Job*>(context))(static_cast<int32_t>(arg)); };
    // This thread takes the first job itself rather than wait idle.
    for (int32_t i = 1; i < count; ++i) {
        if (counter.RunHandler(run, &job, static_cast<uintptr_t>(i)) != kResultOK)
            job(i);
    }
    job(0);
    counter.WaitAll();
}

// RunJobs over [0, count) a slice at a time, as many jobs as there are threads to run them, calling
// done(end) after each slice [.., end): a group of a huge layer's bands takes seconds to decode (its
// tiles are made as it goes), and the reports between slices keep the progress bar, and the window
// that shows it, moving every band or so.
template<typename Job, typename Done> void RunJobsInSlices(int32_t count, Job& job, Done&& done)
{
    const bool threaded = g_fThreading.load(std::memory_order_relaxed) != 0;
    const int32_t slice = threaded ? std::max(1, g_nWorkerCount.load(std::memory_order_relaxed)) : 1;
    for (int32_t first = 0; first < count; first += slice) {
        const int32_t n = std::min(slice, count - first);
        auto part = [&job, first](int32_t i) { job(first + i); };
        RunJobs(n, part);
        done(first + n);
    }
}

// An array of count values through the memory hooks (null when memory runs out).
template<typename T> class JobArray {
public:
    explicit JobArray(int64_t count)
        : m_data(static_cast<T*>(PXAlloc(static_cast<size_t>(std::max<int64_t>(count, 1)) * sizeof(T))))
    {
        if (m_data)
            std::fill_n(m_data, std::max<int64_t>(count, 1), T {});
    }
    ~JobArray() { PXFree(m_data); }
    JobArray(const JobArray&) = delete;
    JobArray& operator=(const JobArray&) = delete;
    T* Data() { return m_data; }
    const T* Data() const { return m_data; }
    T& operator[](int64_t i) { return m_data[i]; }
    const T& operator[](int64_t i) const { return m_data[i]; }

private:
    T* m_data;
};

// Byte blocks the record coders keep between records and saves: a band's coded rows and a group's
// record bytes take megabytes, and a fresh block costs the system a page fault per page on first use
// and a mapping change when freed, which cost more than the coding itself. At most kKeptBytes in
// kKeptBlocks blocks stay kept; others are freed when given back.
// Threads: any thread, under the recycler's own mutex. Owner: the process; like the tile recycler it is
// built in static storage and never destroyed.
class ScratchBlocks {
public:
    static constexpr int64_t kKeptBytes = int64_t { 96 } << 20;
    static constexpr int32_t kKeptBlocks = 64;

    static ScratchBlocks& Get()
    {
        alignas(ScratchBlocks) static unsigned char storage[sizeof(ScratchBlocks)];
        static ScratchBlocks* const blocks = ::new (static_cast<void*>(storage)) ScratchBlocks();
        return *blocks;
    }

    // A block of at least bytes (its contents undefined): the smallest kept one that is large enough,
    // else a kept one (or a new one) resized. Null when memory runs out.
    CMemBlock* Take(int64_t bytes)
    {
        if (bytes < 1 || bytes > UINT32_MAX)
            bytes = std::clamp<int64_t>(bytes, 1, UINT32_MAX);
        CMemBlock* block = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The smallest block that is large enough, else the largest.
            int32_t best = -1;
            for (int32_t i = 0; i < m_count; ++i) {
                const int64_t count = m_blocks[i]->GetCount();
                const int64_t bestCount = best < 0 ? -1 : m_blocks[best]->GetCount();
                const bool better = bestCount < bytes ? count > bestCount : count >= bytes && count < bestCount;
                if (better)
                    best = i;
            }
            if (best >= 0) {
                block = m_blocks[best];
                m_kept -= block->GetCount();
                m_blocks[best] = m_blocks[--m_count];
            }
        }
        if (!block)
            block = PXNew<CMemBlock>();
        if (block && block->GetCount() < bytes) {
            // Freed first, so the data is not copied into the larger block.
            // Freeing a block cannot fail.
            (void)block->SetSize(0, 0);
            if (!block->SetSize(static_cast<uint32_t>(bytes), 0)) {
                PXDelete(block);
                return nullptr;
            }
        }
        return block;
    }

    // Keeps the block for a later Take, or deletes it.
    void Give(CMemBlock* block)
    {
        if (!block)
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_count < kKeptBlocks && m_kept + block->GetCount() <= kKeptBytes) {
                m_kept += block->GetCount();
                m_blocks[m_count++] = block;
                return;
            }
        }
        PXDelete(block);
    }

private:
    ScratchBlocks() = default;

    std::mutex m_mutex;
    CMemBlock* m_blocks[kKeptBlocks] {};
    int32_t m_count { 0 };
    int64_t m_kept { 0 };
};

// A scratch block held for one scope.
class ScratchBlock {
public:
    explicit ScratchBlock(int64_t bytes)
        : m_block(ScratchBlocks::Get().Take(bytes))
    {
    }
    ~ScratchBlock() { ScratchBlocks::Get().Give(m_block); }
    ScratchBlock(const ScratchBlock&) = delete;
    ScratchBlock& operator=(const ScratchBlock&) = delete;
    CMemBlock* Block() { return m_block; }
    uint8_t* Data() { return m_block ? m_block->GetData() : nullptr; }

private:
    CMemBlock* m_block;
};

// Adds the run-length bytes of rows [firstRow, firstRow + rows) of the navigator's area to bytes[c] for
// every channel c whose plane the row buffers hold, reading each row once.
void CountRunBytes(CPaintCellNav* nav, CImNav16* mask, int32_t firstRow, int32_t rows, const RowPlanes& planes,
    int64_t (&bytes)[CPaintCellMap::kChannelCount])
{
    for (int32_t r = firstRow; r < firstRow + rows; ++r) {
        ReadRowPlanes(nav, mask, r, FlagValue(0), planes.Planes());
        for (int32_t c = 0; c < CPaintCellMap::kChannelCount; ++c) {
            if (planes.Planes()[c])
                bytes[c] += RunBytesOfRow(planes.Planes()[c], nav->Width(), c);
        }
    }
}

// Walks the run-length row at p (available bytes there) of width cells of vs-byte values, handing each
// whole run to take(cell, values, count, literal): its first cell, its value bytes and whether they are
// count values or one repeated. Answers the row's bytes, 0 when the bytes end inside it, -1 when its
// runs overflow the row (the runs before that one taken; nothing is handed past width cells).
template<typename Take>
int64_t WalkRunRow(const uint8_t* p, int64_t available, int64_t width, int64_t vs, const Take& take)
{
    int64_t pos = 0;
    int64_t cells = 0;
    while (cells < width) {
        if (pos + 4 > available)
            return 0;
        const uint32_t header = GetValue(p + pos, 4);
        const int64_t count = header & ~kLiteralBit;
        const bool literal = (header & kLiteralBit) != 0;
        if (cells + count > width)
            return -1;
        const int64_t bytes = 4 + (literal ? count * vs : vs);
        if (pos + bytes > available)
            return 0;
        take(cells, p + pos + 4, count, literal);
        pos += bytes;
        cells += count;
    }
    return pos;
}

// The bytes of the run-length row at p (available bytes there) of width cells: its length, 0 when the
// bytes end inside it, -1 when its runs overflow the row.
int64_t RunRowBytes(const uint8_t* p, int64_t available, int64_t width, int64_t vs)
{
    return WalkRunRow(p, available, width, vs, [](int64_t, const uint8_t*, int64_t, bool) {});
}

// The tiles a map of w x h cells would make from the records a checking pass reads: a tile is made
// where a written value needs one (CPaintCellNav::ChannelNeedsTile of the value as stored) in any of
// the five channels, and never where every value is empty. One byte per tile, through the memory hooks.
class TileTally {
public:
    TileTally(int32_t w, int32_t h)
        : m_across((std::max(w, 1) + CPaintCellMap::kTileSize - 1) >> CPaintCellMap::kTileShift)
        , m_tiles(static_cast<int64_t>(m_across)
              * ((std::max(h, 1) + CPaintCellMap::kTileSize - 1) >> CPaintCellMap::kTileShift))
        , m_marks(m_tiles)
    {
    }
    bool Valid() { return m_marks.Data() != nullptr; }
    int64_t Count() const { return m_count; }
    // Adds the tiles another tally of the same size marked.
    void Add(TileTally& other)
    {
        for (int64_t i = 0; i < m_tiles; ++i) {
            m_count += m_marks[i] == 0 && other.m_marks[i] != 0 ? 1 : 0;
            m_marks[i] = static_cast<uint8_t>(m_marks[i] | other.m_marks[i]);
        }
    }
    // Whether the tile holding cell (x, y) is made already.
    bool Marked(int32_t x, int32_t y) { return Mark(x, y) != 0; }
    // The tiles of cells [x0, x1) of row y are made.
    void MarkRun(int32_t y, int64_t x0, int64_t x1)
    {
        for (int64_t t = x0 >> CPaintCellMap::kTileShift; t <= (x1 - 1) >> CPaintCellMap::kTileShift; ++t) {
            uint8_t& mark = Mark(static_cast<int32_t>(t << CPaintCellMap::kTileShift), y);
            m_count += mark == 0 ? 1 : 0;
            mark = 1;
        }
    }
    // The values of row y (count of them from cell x, as read at p, vs bytes each) that need a tile
    // make theirs.
    void MarkValues(int32_t y, int64_t x, const uint8_t* p, int64_t count, int32_t vs, int32_t c)
    {
        for (int64_t i = 0; i < count;) {
            const int64_t cx = x + i;
            const int64_t tileEnd
                = std::min(count, i + CPaintCellMap::kTileSize - (cx & (CPaintCellMap::kTileSize - 1)));
            if (!Marked(static_cast<int32_t>(cx), y)) {
                for (int64_t k = i; k < tileEnd; ++k) {
                    if (CPaintCellNav::ChannelNeedsTile(StoredValue(GetValue(p + k * vs, vs), c), c)) {
                        MarkRun(y, cx, cx + 1);
                        break;
                    }
                }
            }
            i = tileEnd;
        }
    }

private:
    uint8_t& Mark(int32_t x, int32_t y)
    {
        return m_marks[static_cast<int64_t>(y >> CPaintCellMap::kTileShift) * m_across
            + (x >> CPaintCellMap::kTileShift)];
    }

    int32_t m_across;
    int64_t m_tiles;
    JobArray<uint8_t> m_marks;
    int64_t m_count { 0 };
};

// The tiles the run-length row at p (whole, width cells, checked already) of channel c makes in row y.
void TallyRunRow(TileTally* tally, const uint8_t* p, int64_t width, int32_t y, int32_t c)
{
    const int32_t vs = ValueSize(c);
    int64_t pos = 0;
    for (int64_t cells = 0; cells < width;) {
        const uint32_t header = GetValue(p + pos, 4);
        const int64_t count = header & ~kLiteralBit;
        if ((header & kLiteralBit) != 0) {
            tally->MarkValues(y, cells, p + pos + 4, count, vs, c);
            pos += 4 + count * vs;
        } else {
            if (count > 0 && CPaintCellNav::ChannelNeedsTile(StoredValue(GetValue(p + pos + 4, vs), c), c))
                tally->MarkRun(y, cells, cells + count);
            pos += 4 + vs;
        }
        cells += count;
    }
}

// Raw rows of channel c into the map's cells (when makeCells is set; else only their length is
// checked, and with a tally the tiles they would make are counted), the stream after the record header;
// the data must end by limit. Groups of bands are read whole and their bands decoded at once, each
// through its own navigator.
int32_t ReadRawRecordRows(
    CPaintCellMap* map, vCStream* stream, int32_t c, int64_t limit, int32_t makeCells, TileTally* tally)
{
    const int32_t h = map->Height();
    const int64_t rowBytes = static_cast<int64_t>(map->Width()) * ValueSize(c);
    const int64_t start = stream->Tell();
    if (rowBytes * h > limit - start)
        return kResultEndOfData;
    if (!makeCells && !tally)
        return stream->Seek(start + rowBytes * h);
    if (!makeCells) {
        const int32_t groupRows = std::min(GroupRows(rowBytes), h);
        ScratchBlock scratch(groupRows * rowBytes);
        if (!scratch.Data())
            return kResultOutOfMemory;
        for (int32_t first = 0; first < h; first += groupRows) {
            const int32_t rows = std::min(groupRows, h - first);
            if (int32_t result = stream->ReadExact(scratch.Data(), static_cast<int32_t>(rows * rowBytes)))
                return result;
            for (int32_t r = 0; r < rows; ++r)
                tally->MarkValues(first + r, 0, scratch.Data() + r * rowBytes, map->Width(), ValueSize(c), c);
        }
        return kResultOK;
    }
    const int32_t groupRows = std::min(GroupRows(rowBytes), h);
    ScratchBlock scratch(groupRows * rowBytes);
    uint8_t* block = scratch.Data();
    JobArray<int32_t> results(groupRows / kBandRows + 1);
    int32_t result = block && results.Data() ? kResultOK : kResultOutOfMemory;
    for (int32_t first = 0; first < h && !result; first += groupRows) {
        const int32_t rows = std::min(groupRows, h - first);
        const int64_t groupStart = stream->Tell();
        result = stream->ReadExact(block, static_cast<int32_t>(rows * rowBytes));
        if (result)
            break;
        auto decode = [&](int32_t b) {
            CPaintCellNav nav(map, nullptr);
            const int32_t row = first + b * kBandRows;
            results[b] = map->DecodeRawRows(
                &nav, block + (row - first) * rowBytes, row, std::min(kBandRows, first + rows - row), c);
        };
        const int32_t bands = (rows + kBandRows - 1) / kBandRows;
        RunJobsInSlices(bands, decode,
            [&](int32_t done) { map->ReportReadProgress(groupStart + std::min(done * kBandRows, rows) * rowBytes); });
        for (int32_t b = 0; b < bands && !result; ++b)
            result = results[b];
    }
    return result;
}

// A run-length row the reader of one block at a time decoded in part before it read the row again
// whole from its start: the row, where it starts in the group's block, and the bytes of it that
// block held. A tile the part made stays for the whole row, so the part is decoded first here too.
struct CutRow {
    int32_t row;
    int64_t offset;
    int64_t partBytes;
};

// The band of rows [firstRow, firstRow + rows) at bytes [offset, offset + bytes) of a group's block,
// with cut rows [firstCut, firstCut + cuts).
struct RunBand {
    int32_t firstRow;
    int32_t rows;
    int64_t offset;
    int64_t bytes;
    int32_t firstCut;
    int32_t cuts;
};

// Decodes one band of a group (see RunBand) through its own navigator: 0, or the decoder's failure.
int32_t DecodeRunBand(CPaintCellMap* map, const uint8_t* block, const RunBand& band, const CutRow* cuts, int32_t c)
{
    CPaintCellNav nav(map, nullptr);
    int32_t row = band.firstRow;
    int64_t cellsDone = static_cast<int64_t>(row) * map->Width();
    int64_t at = band.offset;
    int64_t used = 0;
    for (int32_t i = band.firstCut; i < band.firstCut + band.cuts; ++i) {
        const CutRow& cut = cuts[i];
        if (cut.offset > at) {
            if (int32_t result = map->DecodeRunRows(&nav, block + at, cut.offset - at, c, &row, &cellsDone, &used))
                return result;
            at += used;
        }
        // The part of the row the earlier block held: its whole runs are written, no row is completed.
        int32_t partRow = row;
        int64_t partCells = cellsDone;
        if (int32_t result
            = map->DecodeRunRows(&nav, block + cut.offset, cut.partBytes, c, &partRow, &partCells, &used))
            return result;
    }
    if (int32_t result
        = map->DecodeRunRows(&nav, block + at, band.offset + band.bytes - at, c, &row, &cellsDone, &used))
        return result;
    return row == band.firstRow + band.rows ? kResultOK : kResultEndOfData;
}

// The shape of one channel's run-length rows: the map's h rows of w cells, vs bytes a value, the
// one-block reader's block of rowBlock bytes, the stream's end and the end the data must keep to.
struct RunRowsShape {
    int32_t h;
    int64_t w;
    int64_t vs;
    int64_t rowBlock;
    int64_t streamEnd;
    int64_t limit;
    int32_t c;
    TileTally* tally;
};

// The walk of one group of rows held in memory: the one-block reader's block (carried from group to
// group: on return, where it stood at the end of the last whole band) and the bands and cut rows found.
struct RunGroupWalk {
    int64_t blockStart;
    int64_t blockEnd;
    int32_t bandCount;
    int32_t cutCount;
};

// Walks the rows from row on through the got bytes of block read at position, each row checked as the
// one-block reader finds it, into bands of kBandRows rows: 0, or 16 (end of data) for a row that is
// broken or runs past the reader's block.
int32_t WalkRunGroup(const RunRowsShape& shape, const uint8_t* block, int64_t got, int64_t position, int32_t row,
    RunGroupWalk* walk, RunBand* bands, CutRow* cuts)
{
    int32_t bandCuts = 0;
    int64_t bandOffset = 0;
    int32_t bandRow = row;
    int64_t blockStart = walk->blockStart;
    int64_t blockEnd = walk->blockEnd;
    int64_t at = 0;
    for (int32_t r = row; r < shape.h; ++r) {
        const int64_t available = std::min(got - at, shape.rowBlock);
        const int64_t bytes = RunRowBytes(block + at, available, shape.w, shape.vs);
        if (bytes < 0 || (bytes == 0 && (available >= shape.rowBlock || position + got == shape.limit)))
            return kResultEndOfData;
        if (bytes == 0)
            break;
        const int64_t rowStart = position + at;
        if (rowStart + bytes > blockEnd) {
            if (rowStart == blockStart)
                return kResultEndOfData;
            cuts[walk->cutCount++] = CutRow { r, at, blockEnd - rowStart };
            ++bandCuts;
            blockStart = rowStart;
            blockEnd = rowStart + std::min(shape.rowBlock, shape.streamEnd - rowStart);
            if (rowStart + bytes > blockEnd)
                return kResultEndOfData;
        }
        if (shape.tally)
            TallyRunRow(shape.tally, block + at, shape.w, r, shape.c);
        at += bytes;
        if ((r + 1) % kBandRows == 0 || r + 1 == shape.h) {
            bands[walk->bandCount++] = RunBand { bandRow, r + 1 - bandRow, bandOffset, at - bandOffset,
                walk->cutCount - bandCuts, bandCuts };
            bandRow = r + 1;
            bandOffset = at;
            bandCuts = 0;
            walk->blockStart = blockStart;
            walk->blockEnd = blockEnd;
        }
    }
    return kResultOK;
}

// Run-length rows of channel c into the map's cells (when makeCells is set; else only checked), the
// stream after the record header; the data must end by limit. The rows are first walked for their
// lengths, in groups held in memory whole, each row checked as the reader of one block of W x 48 bytes
// at a time finds it (the block starting at the first row it did not finish, ending by the end of the
// stream); then the group's bands are decoded at once, each through its own navigator.
int32_t ReadRunRecordRows(
    CPaintCellMap* map, vCStream* stream, int32_t c, int64_t limit, int32_t makeCells, TileTally* tally)
{
    const int32_t h = map->Height();
    const int64_t w = map->Width();
    const int64_t rowBlock = w * kRowBlockBytesPerCell;
    const RunRowsShape shape { h, w, ValueSize(c), rowBlock, stream->GetSize(), limit, c, tally };
    int64_t position = stream->Tell();
    if (position >= limit)
        return kResultEndOfData;
    // The one-block reader's block, at the first row of a band when the group ends there.
    RunGroupWalk walk { position, position + std::min(rowBlock, shape.streamEnd - position), 0, 0 };
    const int64_t capacity = std::min(limit - position, std::max(kGroupBytes, kBandRows * rowBlock));
    const int32_t maxBands = (h + kBandRows - 1) / kBandRows;
    ScratchBlock scratch(capacity);
    uint8_t* block = scratch.Data();
    JobArray<RunBand> bands(maxBands);
    JobArray<int32_t> results(maxBands);
    JobArray<CutRow> cuts(h);
    if (!block || !bands.Data() || !results.Data() || !cuts.Data())
        return kResultOutOfMemory;
    int32_t result = kResultOK;
    int32_t row = 0;
    while (row < h && !result) {
        const int64_t got = std::min(capacity, limit - position);
        if ((result = stream->Seek(position)) || (result = stream->ReadExact(block, static_cast<int32_t>(got))))
            break;
        // The rows after the last whole band are walked again with the next group.
        walk.bandCount = 0;
        walk.cutCount = 0;
        if ((result = WalkRunGroup(shape, block, got, position, row, &walk, bands.Data(), cuts.Data())))
            break;
        if (walk.bandCount == 0) {
            result = kResultEndOfData;
            break;
        }
        const int32_t bandCount = walk.bandCount;
        if (makeCells) {
            auto decode = [&](int32_t b) { results[b] = DecodeRunBand(map, block, bands[b], cuts.Data(), c); };
            RunJobsInSlices(bandCount, decode, [&](int32_t done) {
                const RunBand& band = bands[done - 1];
                map->ReportReadProgress(position + band.offset + band.bytes);
            });
            for (int32_t b = 0; b < bandCount && !result; ++b)
                result = results[b];
        }
        const RunBand& last = bands[bandCount - 1];
        position += last.offset + last.bytes;
        row = last.firstRow + last.rows;
        map->ReportReadProgress(position);
    }
    if (!result)
        result = stream->Seek(position);
    return result;
}

// A channel record's width and height, each from kMinSide to its maximum; 16 (end of data) outside.
int32_t ReadRecordSides(vCStream* stream, int32_t maxWidth, int32_t maxHeight, int32_t* w, int32_t* h)
{
    if (int32_t result = stream->ReadLong(w))
        return result;
    if (int32_t result = stream->ReadLong(h))
        return result;
    if (*w < kMinSide || *h < kMinSide || *w > maxWidth || *h > maxHeight)
        return kResultEndOfData;
    return kResultOK;
}

// The header of the next channel record and its width and height (checked, before anything is
// allocated for them), the stream left at the record's payload. 0, 16 or the stream's failure.
int32_t ReadChannelRecordStart(
    vCStream* stream, int64_t limit, int32_t maxWidth, int32_t maxHeight, ChunkHeader* header, int32_t* w, int32_t* h)
{
    if (int32_t result = ReadChunkHeader(stream, header, limit))
        return result;
    if (header->tag != CPaintCellMap::kChannelRecordTag || header->size < 16)
        return kResultEndOfData;
    if (int32_t result = ReadRecordSides(stream, maxWidth, maxHeight, w, h))
        return result;
    return stream->Seek(header->payload);
}

// The head of channel c's record payload (the stream at it): W and H (with resize the map takes them,
// else they must be the map's), the channel and the coding. 0, 16 or the stream's failure.
int32_t ReadChannelHead(CPaintCellMap* map, vCStream* stream, int32_t c, int32_t resize, bool* runLength)
{
    int32_t w = 0;
    int32_t h = 0;
    if (int32_t result = ReadRecordSides(stream, CPaintCellMap::kMaxSide, CPaintCellMap::kMaxSide, &w, &h))
        return result;
    if (resize) {
        if (int32_t result = map->SetSize(w, h))
            return result;
    } else if (w != map->Width() || h != map->Height()) {
        return kResultEndOfData;
    }
    int32_t channel = 0;
    if (int32_t result = stream->ReadLong(&channel))
        return result;
    if (channel != c || c < 0 || c >= CPaintCellMap::kChannelCount)
        return kResultEndOfData;
    return stream->ReadBool(runLength);
}

// One channel record's payload (the stream at it) into the map, or only checked when makeCells is 0
// (the tiles it would make counted into a tally when there is one); its data must end by limit. With
// resize the map takes the record's size first.
int32_t ReadChannelPayload(CPaintCellMap* map, vCStream* stream, int32_t c, int32_t resize, int64_t limit,
    int32_t makeCells, TileTally* tally = nullptr)
{
    bool runLength = false;
    if (int32_t result = ReadChannelHead(map, stream, c, resize, &runLength))
        return result;
    return runLength ? ReadRunRecordRows(map, stream, c, limit, makeCells, tally)
                     : ReadRawRecordRows(map, stream, c, limit, makeCells, tally);
}

} // namespace

namespace {

// Every channel record's exact payload length and coding (runLength[c] 1 for run-length), as the
// estimate of each alone gives it: the run-length coding measured band by band at once, reading each
// row once for all five channels; below raw - 10 it wins.
void EstimateChannels(CPaintCellMap* map, CImNav16* mask, int64_t (&lengths)[CPaintCellMap::kChannelCount],
    int32_t (&runLength)[CPaintCellMap::kChannelCount])
{
    vCRect area = RecordArea(map, mask);
    const int64_t w = area.right - area.left;
    const int64_t h = area.bottom - area.top;
    for (int32_t c = 0; c < CPaintCellMap::kChannelCount; ++c) {
        runLength[c] = 0;
        lengths[c] = ValueSize(c) * w * h + 16;
    }
    // Too small a record is always raw.
    if (w < 9 || h < 9 || w * h < 17)
        return;
    // This navigator keeps a paged-out map in while the bands' own navigators come and go.
    CPaintCellNav hold(map, &area);
    const int32_t bands = static_cast<int32_t>((h + kBandRows - 1) / kBandRows);
    JobArray<ChannelSizes> sizes(bands);
    JobArray<int32_t> failed(bands);
    if (!sizes.Data() || !failed.Data())
        return;
    auto count = [&](int32_t b) {
        CPaintCellNav nav(map, &area);
        constexpr bool kAll[CPaintCellMap::kChannelCount] = { true, true, true, true, true };
        RowPlanes planes(w, kAll);
        if (!planes.Valid()) {
            failed[b] = 1;
            return;
        }
        CountRunBytes(&nav, mask, b * kBandRows, std::min<int32_t>(kBandRows, static_cast<int32_t>(h) - b * kBandRows),
            planes, sizes[b].bytes);
    };
    // Measuring a huge layer reads every cell once and takes seconds before anything is written: the bar
    // reports, standing where the layer's share starts, after every slice of bands.
    RunJobsInSlices(bands, count, [map](int32_t) { map->ReportWriteProgress(0.0); });
    for (int32_t b = 0; b < bands; ++b) {
        if (failed[b])
            return;
    }
    for (int32_t c = 0; c < CPaintCellMap::kChannelCount; ++c) {
        int64_t s = 16;
        for (int32_t b = 0; b < bands; ++b)
            s += sizes[b].bytes[c];
        if (s < lengths[c] - 16 - 10) {
            runLength[c] = 1;
            lengths[c] = s;
        }
    }
}

} // namespace

int64_t CPaintCellMap::EstimateChannelSize(CImNav16* mask, int32_t c, int32_t* runLength)
{
    int64_t lengths[kChannelCount] {};
    int32_t runLengths[kChannelCount] {};
    EstimateChannels(this, mask, lengths, runLengths);
    const int32_t channel = std::clamp(c, 0, kChannelCount - 1);
    *runLength = runLengths[channel];
    return lengths[channel];
}

namespace {

using ChannelStreams = vCStream * [CPaintCellMap::kChannelCount];
using ChannelFlags = int32_t[CPaintCellMap::kChannelCount];

// Codes rows [firstRow, firstRow + rows) of the navigator's area into outs[c] for every channel c with
// an output, raw or run-length as raw[c] says, reading each row once for all of them. The rows go out
// 8 at a time through one small buffer per channel.
int32_t EncodePlaneRows(const ChannelStreams& outs, CPaintCellNav* nav, CImNav16* mask, int32_t firstRow, int32_t rows,
    const ChannelFlags& raw)
{
    constexpr int32_t kChannels = CPaintCellMap::kChannelCount;
    const int32_t width = nav->Width();
    bool wanted[kChannels] {};
    for (int32_t c = 0; c < kChannels; ++c)
        wanted[c] = outs[c] != nullptr;
    RowPlanes planes(width, wanted);
    if (!planes.Valid())
        return kResultOutOfMemory;
    constexpr int32_t kChunkRows = 8;
    ByteSink sinks[kChannels];
    bool ok = true;
    for (int32_t c = 0; c < kChannels && ok; ++c) {
        if (wanted[c])
            ok = sinks[c].Reserve(static_cast<int64_t>(width) * std::min(rows, kChunkRows) * (ValueSize(c) + 4));
    }
    int32_t result = kResultOK;
    for (int32_t r = firstRow; r < firstRow + rows && ok && !result; ++r) {
        const bool flush = r > firstRow && (r - firstRow) % kChunkRows == 0;
        ReadRowPlanes(nav, mask, r, FlagValue(raw[2]), planes.Planes());
        for (int32_t c = 0; c < kChannels && ok && !result; ++c) {
            if (!wanted[c])
                continue;
            if (flush) {
                result = outs[c]->WriteBytes(sinks[c].Data(), static_cast<int32_t>(sinks[c].Size()));
                sinks[c].Clear();
            }
            ok = AppendRow(sinks[c], planes.Planes()[c], width, c, raw[c]);
        }
    }
    if (!ok)
        return kResultOutOfMemory;
    for (int32_t c = 0; c < kChannels && !result; ++c) {
        if (wanted[c])
            result = outs[c]->WriteBytes(sinks[c].Data(), static_cast<int32_t>(sinks[c].Size()));
    }
    return result;
}

// Codes the area's rows for every channel c with wanted[c], raw or run-length as raw[c] says: groups of
// bands at once, each band's channel into its own memory block, handed in row order to
// deliver(c, block, size), which returns a result code and may keep the block (setting it to null; it
// then gives it back to ScratchBlocks itself). 0, 5, or the first failure. The write's progress
// goes from done0 to done1 over the rows.
template<typename Deliver>
int32_t CodeBands(CPaintCellMap* map, const vCRect& area, CImNav16* mask,
    const bool (&wanted)[CPaintCellMap::kChannelCount], const ChannelFlags& raw, double done0, double done1,
    Deliver&& deliver)
{
    constexpr int32_t kChannels = CPaintCellMap::kChannelCount;
    const int32_t width = area.right - area.left;
    const int32_t height = area.bottom - area.top;
    int64_t valueBytes = 0;
    for (int32_t c = 0; c < kChannels; ++c)
        valueBytes += wanted[c] ? ValueSize(c) : 0;
    const int32_t groupRows = GroupRows(static_cast<int64_t>(width) * std::max<int64_t>(valueBytes, 1));
    int32_t result = kResultOK;
    for (int32_t first = 0; first < height && !result; first += groupRows) {
        const int32_t rows = std::min(groupRows, height - first);
        const int32_t bands = (rows + kBandRows - 1) / kBandRows;
        JobArray<ChannelBlocks> outs(bands);
        JobArray<ChannelSizes> sizes(bands);
        JobArray<int32_t> results(bands);
        if (!outs.Data() || !sizes.Data() || !results.Data())
            return kResultOutOfMemory;
        auto encode = [&](int32_t b) {
            const int32_t row = first + b * kBandRows;
            const int32_t bandRows = std::min(kBandRows, first + rows - row);
            std::optional<vCMemFile> files[kChannels];
            ChannelStreams streams {};
            for (int32_t c = 0; c < kChannels && !results[b]; ++c) {
                if (!wanted[c])
                    continue;
                // Room for the raw rows; a memory stream over the block grows it when the runs need more.
                outs[b].blocks[c]
                    = ScratchBlocks::Get().Take(static_cast<int64_t>(bandRows) * width * ValueSize(c) + 64);
                if (!outs[b].blocks[c]) {
                    results[b] = kResultOutOfMemory;
                    break;
                }
                streams[c] = &files[c].emplace(outs[b].blocks[c]);
            }
            if (!results[b]) {
                CPaintCellNav bandNav(map, &area);
                results[b] = EncodePlaneRows(streams, &bandNav, mask, row, bandRows, raw);
            }
            for (int32_t c = 0; c < kChannels; ++c) {
                if (files[c])
                    sizes[b].bytes[c] = files[c]->Tell();
            }
        };
        // A huge layer's group takes seconds: the bar reports (standing still) after every slice of bands.
        RunJobsInSlices(bands, encode,
            [&](int32_t) { map->ReportWriteProgress(done0 + (done1 - done0) * first / std::max(height, 1)); });
        for (int32_t b = 0; b < bands; ++b) {
            if (!result)
                result = results[b];
            for (int32_t c = 0; c < kChannels; ++c) {
                if (!result && wanted[c])
                    result = deliver(c, outs[b].blocks[c], sizes[b].bytes[c]);
                ScratchBlocks::Get().Give(outs[b].blocks[c]);
            }
        }
        map->ReportWriteProgress(done0 + (done1 - done0) * (first + rows) / std::max(height, 1));
    }
    return result;
}

// A channel record's payload header: W, H, c, the coding (run-length boolean).
int32_t WritePayloadHead(vCStream* stream, int32_t w, int32_t h, int32_t c, int32_t raw)
{
    int32_t result = stream->WriteLong(w);
    if (!result)
        result = stream->WriteLong(h);
    if (!result)
        result = stream->WriteLong(c);
    if (!result)
        result = stream->WriteBool(!raw);
    return result;
}

// A channel record's chunk header (tag, payload length) and payload header.
int32_t WriteRecordHead(vCStream* stream, int64_t length, const vCRect& area, int32_t c, int32_t raw)
{
    int32_t result = stream->WriteULong(CPaintCellMap::kChannelRecordTag);
    if (!result)
        result = stream->WriteInt64(length);
    if (!result)
        result = WritePayloadHead(stream, area.right - area.left, area.bottom - area.top, c, raw);
    return result;
}

// The most record bytes of channels 1 to 4 held in memory while channel 0 is written, so that one
// sweep over the cells codes all five records; larger layers code one channel per sweep.
constexpr int64_t kHeldRecordBytes = int64_t { 64 } << 20;

// Five records' rows held in memory as CodeBands coded them: each band's block of each record, kept in
// band order (without copying) until the records are written, then given back.
class HeldRows {
public:
    explicit HeldRows(int32_t bands)
        : m_blocks(static_cast<int64_t>(bands) * CPaintCellMap::kChannelCount)
        , m_sizes(static_cast<int64_t>(bands) * CPaintCellMap::kChannelCount)
        , m_channel(static_cast<int64_t>(bands) * CPaintCellMap::kChannelCount)
    {
    }
    ~HeldRows()
    {
        for (int32_t i = 0; i < m_count; ++i)
            ScratchBlocks::Get().Give(m_blocks[i]);
    }
    HeldRows(const HeldRows&) = delete;
    HeldRows& operator=(const HeldRows&) = delete;
    bool Valid() { return m_blocks.Data() && m_sizes.Data() && m_channel.Data(); }
    // The deliver call of CodeBands that keeps every block.
    auto Deliver()
    {
        return [this](int32_t c, CMemBlock*& block, int64_t size) {
            m_blocks[m_count] = block;
            m_sizes[m_count] = size;
            m_channel[m_count] = c;
            m_channels[c] += size;
            ++m_count;
            block = nullptr;
            return kResultOK;
        };
    }
    int64_t Bytes(int32_t c) const { return m_channels[c]; }
    // Writes channel c's rows, its blocks in the order they came.
    int32_t Write(vCStream* stream, int32_t c)
    {
        for (int32_t i = 0; i < m_count; ++i) {
            if (m_channel[i] != c)
                continue;
            if (int32_t result = stream->WriteBytes(m_blocks[i]->GetData(), static_cast<int32_t>(m_sizes[i])))
                return result;
        }
        return kResultOK;
    }

private:
    JobArray<CMemBlock*> m_blocks;
    JobArray<int64_t> m_sizes;
    JobArray<int32_t> m_channel;
    int64_t m_channels[CPaintCellMap::kChannelCount] {};
    int32_t m_count { 0 };
};

// The five records of an area of at least 9 x 9 cells whose raw values (ten bytes a cell) lie within the
// map's held limit (CellRecordOptions::heldLayerBytes), after the count item. Coded run-length first and held,
// the records' run-length bytes give their lengths, so the cells are not read once more to measure them:
// every record is coded run-length in one sweep over the cells and held; the records whose run-length
// rows do not come to 10 bytes under their raw rows (EstimateChannels' rule) coded raw in a second
// sweep of those records only; then the five written in order. 0, 5 or the stream's failure.
int32_t WriteRecordsCodedOnce(CPaintCellMap* map, vCStream* stream, CImNav16* mask, const vCRect& area)
{
    constexpr int32_t kChannels = CPaintCellMap::kChannelCount;
    constexpr int64_t kPayloadHead = 16;
    const int64_t cells = static_cast<int64_t>(area.right - area.left) * (area.bottom - area.top);
    const int32_t bands = (area.bottom - area.top + kBandRows - 1) / kBandRows;
    HeldRows runs(bands);
    HeldRows raws(bands);
    if (!runs.Valid() || !raws.Valid())
        return kResultOutOfMemory;
    constexpr bool kAll[kChannels] = { true, true, true, true, true };
    const ChannelFlags allRuns {};
    if (int32_t result = CodeBands(map, area, mask, kAll, allRuns, 0.0, 0.4, runs.Deliver()))
        return result;
    bool wantedRaw[kChannels] {};
    ChannelFlags raw {};
    bool anyRaw = false;
    for (int32_t c = 0; c < kChannels; ++c) {
        raw[c] = kPayloadHead + runs.Bytes(c) < ValueSize(c) * cells - 10 ? 0 : 1;
        wantedRaw[c] = raw[c] != 0;
        anyRaw = anyRaw || wantedRaw[c];
    }
    if (anyRaw) {
        if (int32_t result = CodeBands(map, area, mask, wantedRaw, raw, 0.4, 0.5, raws.Deliver()))
            return result;
    }
    // The second half of the bar goes by as the held records are written.
    for (int32_t c = 0; c < kChannels; ++c) {
        map->ReportWriteProgress(0.5 + 0.5 * c / kChannels);
        HeldRows& rows = raw[c] ? raws : runs;
        if (int32_t result = WriteRecordHead(stream, kPayloadHead + rows.Bytes(c), area, c, raw[c]))
            return result;
        if (int32_t result = rows.Write(stream, c))
            return result;
    }
    return kResultOK;
}

} // namespace

int32_t CPaintCellMap::EncodeRows(
    vCStream* out, CPaintCellNav* nav, CImNav16* mask, int32_t firstRow, int32_t rows, int32_t channel, int32_t raw)
{
    ChannelStreams outs {};
    ChannelFlags raws {};
    if (channel < 0 || channel >= kChannelCount)
        return kResultBadArgument;
    outs[channel] = out;
    raws[channel] = raw;
    return EncodePlaneRows(outs, nav, mask, firstRow, rows, raws);
}

int32_t CPaintCellMap::WriteChannelRecord(vCStream* stream, CImNav16* mask, int32_t c, int32_t raw)
{
    if (c < 0 || c >= kChannelCount)
        return kResultBadArgument;
    vCRect area = RecordArea(this, mask);
    // The navigator pages a paged-out map in for the writing and out again afterwards.
    CPaintCellNav nav(this, &area);
    if (nav.Failed())
        return nav.Failed();
    if (int32_t result = WritePayloadHead(stream, nav.Width(), nav.Height(), c, raw))
        return result;
    bool wanted[kChannelCount] {};
    wanted[c] = true;
    ChannelFlags raws {};
    raws[c] = raw;
    // One channel of the five: its fifth of the layer's progress.
    const double done0 = static_cast<double>(c) / kChannelCount;
    const double done1 = static_cast<double>(c + 1) / kChannelCount;
    return CodeBands(this, area, mask, wanted, raws, done0, done1, [&](int32_t, CMemBlock*& block, int64_t size) {
        return stream->WriteBytes(block->GetData(), static_cast<int32_t>(size));
    });
}

int32_t CPaintCellMap::WriteCellRecords(vCStream* stream, CImNav16* mask, bool evenWhenEmpty)
{
    if (!m_bAllocated || (IsEmpty() && !evenWhenEmpty))
        return kResultOK;
    // Keeps a paged-out map in across all five records.
    CPaintCellNav hold(this, nullptr);
    if (hold.Failed())
        return hold.Failed();
    if (int32_t result = WriteLongChunk(stream, kCellCountTag, kChannelCount))
        return result;
    if (const vCRect area = RecordArea(this, mask); area.right - area.left >= 9 && area.bottom - area.top >= 9
        && static_cast<int64_t>(area.right - area.left) * (area.bottom - area.top) * 10
            <= m_recordOptions.heldLayerBytes)
        return WriteRecordsCodedOnce(this, stream, mask, area);
    int64_t lengths[kChannelCount] {};
    int32_t runLength[kChannelCount] {};
    EstimateChannels(this, mask, lengths, runLength);
    int64_t held = 0;
    for (int32_t c = 1; c < kChannelCount; ++c)
        held += lengths[c];
    if (held > kHeldRecordBytes) {
        for (int32_t c = 0; c < kChannelCount; ++c) {
            int32_t result = stream->WriteULong(kChannelRecordTag);
            if (!result)
                result = stream->WriteInt64(lengths[c]);
            const int64_t start = stream->Tell();
            if (!result)
                result = WriteChannelRecord(stream, mask, c, runLength[c] ? 0 : 1);
            if (result)
                return result;
            VERIFY(stream->Tell() - start == lengths[c] && "the estimate gives every channel record's exact length");
        }
        return kResultOK;
    }
    // One sweep: channel 0's record goes straight to the stream, the others' wait whole in memory.
    const vCRect area = RecordArea(this, mask);
    constexpr int64_t kRecordHead = 12;
    ChannelFlags raws {};
    for (int32_t c = 0; c < kChannelCount; ++c)
        raws[c] = runLength[c] ? 0 : 1;
    ScratchBlock heldBlocks[kChannelCount - 1] { ScratchBlock(lengths[1] + kRecordHead),
        ScratchBlock(lengths[2] + kRecordHead), ScratchBlock(lengths[3] + kRecordHead),
        ScratchBlock(lengths[4] + kRecordHead) };
    for (ScratchBlock& block : heldBlocks) {
        if (!block.Block())
            return kResultOutOfMemory;
    }
    vCMemFile heldFiles[kChannelCount - 1] { vCMemFile(heldBlocks[0].Block()), vCMemFile(heldBlocks[1].Block()),
        vCMemFile(heldBlocks[2].Block()), vCMemFile(heldBlocks[3].Block()) };
    ChannelStreams streams { stream, &heldFiles[0], &heldFiles[1], &heldFiles[2], &heldFiles[3] };
    const int64_t start = stream->Tell() + kRecordHead;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        if (int32_t result = WriteRecordHead(streams[c], lengths[c], area, c, raws[c]))
            return result;
    }
    constexpr bool kAll[kChannelCount] = { true, true, true, true, true };
    if (int32_t result
        = CodeBands(this, area, mask, kAll, raws, 0.0, 1.0, [&](int32_t c, CMemBlock*& block, int64_t size) {
              return streams[c]->WriteBytes(block->GetData(), static_cast<int32_t>(size));
          }))
        return result;
    VERIFY(stream->Tell() - start == lengths[0] && "the estimate gives every channel record's exact length");
    for (int32_t c = 1; c < kChannelCount; ++c) {
        vCMemFile& file = heldFiles[c - 1];
        VERIFY(file.Tell() == kRecordHead + lengths[c] && "the estimate gives every channel record's exact length");
        if (int32_t result = stream->WriteBytes(heldBlocks[c - 1].Data(), static_cast<int32_t>(file.Tell())))
            return result;
    }
    return kResultOK;
}

int32_t CPaintCellMap::DecodeRawRows(
    CPaintCellNav* nav, const uint8_t* block, int32_t firstRow, int32_t rows, int32_t channel)
{
    const int32_t vs = ValueSize(channel);
    const int32_t width = nav->Width();
    uint32_t* values = static_cast<uint32_t*>(PXAlloc(static_cast<size_t>(std::max(width, 1)) * sizeof(uint32_t)));
    if (!values)
        return kResultOutOfMemory;
    int32_t result = kResultOK;
    for (int32_t r = 0; r < rows && !result; ++r) {
        const uint8_t* p = block + static_cast<int64_t>(r) * width * vs;
        for (int32_t x = 0; x < width; ++x, p += vs)
            values[x] = StoredValue(GetValue(p, vs), channel);
        nav->Position(0, firstRow + r);
        result = nav->WriteChannelRow(values, width, channel);
    }
    PXFree(values);
    return result;
}

int32_t CPaintCellMap::DecodeRunRows(CPaintCellNav* nav, const uint8_t* block, int64_t size, int32_t channel,
    int32_t* row, int64_t* cellsDone, int64_t* used)
{
    const int64_t width = nav->Width();
    const int64_t total = width * nav->Height();
    const int64_t vs = ValueSize(channel);
    uint32_t* values = static_cast<uint32_t*>(PXAlloc(static_cast<size_t>(std::max<int64_t>(width, 1)) * 4));
    if (!values)
        return kResultOutOfMemory;
    int64_t pos = 0;
    int32_t result = kResultOK;
    *used = 0;
    while (*row < nav->Height() && !result) {
        // One whole row: runs until width cells, expanded into values and then written; a row the
        // block does not hold whole has the cells of its whole runs written.
        int64_t cells = 0;
        bool whole = true;
        while (cells < width) {
            if (pos + 4 > size) {
                whole = false;
                break;
            }
            uint32_t header = GetValue(block + pos, 4);
            int64_t count = header & ~kLiteralBit;
            bool literal = (header & kLiteralBit) != 0;
            if (cells + count > width || *cellsDone + cells + count > total) {
                result = kResultEndOfData;
                break;
            }
            int64_t bytes = 4 + (literal ? count * vs : vs);
            if (pos + bytes > size) {
                whole = false;
                break;
            }
            const uint8_t* p = block + pos + 4;
            uint32_t* out = values + cells;
            if (literal) {
                for (int64_t i = 0; i < count; ++i)
                    out[i] = StoredValue(GetValue(p + i * vs, static_cast<int32_t>(vs)), channel);
            } else {
                std::fill_n(out, count, StoredValue(GetValue(p, static_cast<int32_t>(vs)), channel));
            }
            pos += bytes;
            cells += count;
        }
        nav->Position(0, *row);
        if (int32_t written = nav->WriteChannelRow(values, static_cast<int32_t>(cells), channel); !result)
            result = written;
        if (!whole || result)
            break;
        *cellsDone += cells;
        *used = pos;
        ++*row;
    }
    PXFree(values);
    return result;
}

namespace {

// A layer's cell records held whole in memory while they are read: the bytes from the stream's position
// to the layer's end, up to the map's held limit (CellRecordOptions), in place in a memory
// stream or read into a scratch block from any other stream; larger layers are read a channel at a time.
// Held records are walked in place, and all five records are decoded together in one walk over the cells.
// The bytes of a memory stream that fills its block as it is read (HeldBytesFill) are asked for as the
// walks reach them.

class HeldRecords {
public:
    // Holds the stream's bytes from its position to limit, as the options allow; false (the stream where
    // it was) when they cannot be held.
    bool Hold(vCStream* stream, int64_t limit, const CellRecordOptions& options)
    {
        m_base = stream->Tell();
        m_ahead = options.readAhead;
        m_windows = options.walksInWindows;
        if (m_base < 0 || limit < m_base || limit > stream->GetSize() || limit - m_base > options.heldLayerBytes)
            return false;
        if (auto* memory = dynamic_cast<vCMemFile*>(stream)) {
            m_data = memory->Data();
            m_base = 0;
            m_fill = dynamic_cast<HeldBytesFill*>(stream);
            m_windows = m_windows && m_fill;
            return m_data != nullptr;
        }
        m_windows = false;
        m_block.emplace(limit - m_base);
        const bool read
            = m_block->Data() && stream->ReadExact(m_block->Data(), static_cast<int32_t>(limit - m_base)) == kResultOK;
        m_data = read ? m_block->Data() : nullptr;
        return stream->Seek(m_base) == kResultOK && read;
    }
    // The byte at stream position position (within the held bytes).
    const uint8_t* At(int64_t position) const { return m_data + (position - m_base); }
    // The memory stream's own bytes when they are held in place (positions are offsets into them), else
    // null (a copy read from another stream).
    const uint8_t* InPlace() const { return m_block ? nullptr : m_data; }
    // Whether the walks over these bytes ask for them ahead of reading them (CellRecordOptions).
    bool ReadAhead() const { return m_ahead; }
    // Makes sure the bytes at positions [from, to) are held (HeldBytesFill::Fill): the position up to
    // which they are, at least to, or -1 when the stream could not fill them. Bytes held from the start
    // are held up to the end.
    int64_t Fill(int64_t from, int64_t to) const { return m_fill ? m_fill->Fill(from, to) : INT64_MAX; }
    // Whether a walk may read the rows into windows of its own (CellRecordOptions::walksInWindows: a
    // block filled as it is read), and the read into one (HeldBytesFill::ReadInto).
    bool Windows() const { return m_windows; }
    bool ReadInto(uint8_t* into, int64_t from, int64_t bytes, int64_t outFrom, int64_t outTo) const
    {
        return m_fill && m_fill->ReadInto(into, from, bytes, outFrom, outTo);
    }

private:
    std::optional<ScratchBlock> m_block;
    HeldBytesFill* m_fill { nullptr };
    const uint8_t* m_data { nullptr };
    int64_t m_base { 0 };
    bool m_ahead { true };
    bool m_windows { false };
};

// The bytes a walk over held records asks for ahead of where it reads. A walk over run-length rows hops
// from run head to run head, each hop waiting on the one before, and the processor's own look-ahead
// stops at every page: bytes that are still in memory cost a wait per hop, where bytes asked for
// early arrive while the hops before them are worked.
constexpr int64_t kReadAheadBytes = 8192;
constexpr int64_t kCacheLine = 64;
// The bytes a walk over a stream filled as it is read asks to have filled past the row it reads next (the
// stream fills whole pieces of its own): a little, so that the bytes are still in the caches when the
// walk and the decode behind it reach them.
constexpr int64_t kFillAheadBytes = 64 * 1024;
// The bytes a walk reading its rows into a window of its own reads from the file at once, beyond room
// for the longest row: a few reads per band, and five windows that stay in the caches.
constexpr int64_t kWindowReadBytes = 512 * 1024;

// Asks for the held bytes from asked to kReadAheadBytes past from, the walk's place (held to end, the
// end of what the walk may read), a cache line at a time, and moves asked on to there. Only a hint:
// nothing is read or changed.
inline void ReadAhead(const uint8_t*& asked, const uint8_t* from, const uint8_t* end)
{
    const ptrdiff_t bytes = (from + std::min<ptrdiff_t>(kReadAheadBytes, end - from)) - asked;
    for (ptrdiff_t i = 0; i < bytes; i += kCacheLine)
        __builtin_prefetch(asked + i);
    if (bytes > 0)
        asked += bytes;
}

// Where one channel record's rows lie: the stream position of every band's first row (and of the end
// after the last), and the rows that the one-block reader read in part first (CutRow, offsets as
// stream positions), in row order.
struct HeldChannel {
    HeldChannel(int32_t bands, int32_t rows)
        : bandStart(bands + 1)
        , cuts(rows)
    {
    }
    bool Valid() { return bandStart.Data() && cuts.Data(); }
    bool runLength { false };
    JobArray<int64_t> bandStart;
    JobArray<CutRow> cuts;
    int32_t cutCount { 0 };
};

inline uint32_t Load16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}

inline uint32_t Load32(const uint8_t* p)
{
    return Load16(p) | (Load16(p + 2) << 16);
}

// count little-endian values of T at p into out.
template<typename T> inline void LoadValues(T* out, const uint8_t* p, int64_t count)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(static_cast<void*>(out), p, static_cast<size_t>(count) * sizeof(T));
    } else {
        for (int64_t i = 0; i < count; ++i)
            out[i] = static_cast<T>(GetValue(p + i * static_cast<int64_t>(sizeof(T)), static_cast<int32_t>(sizeof(T))));
    }
}

// What a plane of decoded values is known to hold: one value in every cell, or kMixedPlane when that is
// not known. A record that writes one value across each row (as most layers' flag, sheen and metal
// records do) then fills its plane once for all the rows that repeat it, not once a row.
constexpr int64_t kMixedPlane = -1;

// Whether the run-length row at p (available bytes there) of w cells is one repeated run of vs-byte
// values over all of them (the row then takes 4 + vs bytes); *value its value.
inline bool OneRunRow(const uint8_t* p, int64_t available, int64_t w, int64_t vs, uint32_t* value)
{
    if (w <= 0 || available < 4 + vs || static_cast<int64_t>(Load32(p)) != w)
        return false;
    *value = GetValue(p + 4, static_cast<int32_t>(vs));
    return true;
}

// Fills plane (w values of T) with value unless *holds says it holds that value already; *holds then
// says it does.
template<typename T> inline void FillPlane(T* plane, int64_t w, uint32_t value, int64_t* holds)
{
    if (*holds == static_cast<int64_t>(value))
        return;
    std::fill_n(plane, w, static_cast<T>(value));
    *holds = value;
}

// Decodes one whole row (checked by the walk) of values of T at p into plane (w values); the bytes it took.
// *holds: what the plane holds (kMixedPlane, or the value of every cell), before and after.
template<typename T> int64_t DecodeHeldRow(T* plane, const uint8_t* p, int64_t w, bool runLength, int64_t* holds)
{
    constexpr int64_t vs = sizeof(T);
    uint32_t value = 0;
    if (runLength && OneRunRow(p, 4 + vs, w, vs, &value)) {
        FillPlane(plane, w, value, holds);
        return 4 + vs;
    }
    *holds = kMixedPlane;
    if (!runLength) {
        LoadValues(plane, p, w);
        return w * vs;
    }
    int64_t pos = 0;
    for (int64_t x = 0; x < w;) {
        const uint32_t header = Load32(p + pos);
        const int64_t count = header & ~kLiteralBit;
        if ((header & kLiteralBit) != 0) {
            LoadValues(plane + x, p + pos + 4, count);
            pos += 4 + count * vs;
        } else {
            T value {};
            LoadValues(&value, p + pos + 4, 1);
            std::fill_n(plane + x, count, value);
            pos += 4 + vs;
        }
        x += count;
    }
    return pos;
}

// Decodes the run-length row at p (available bytes there) of w values of T into plane, with the checks
// of RunRowBytes and its answer: the row's bytes, 0 when the bytes end inside it, -1 when its runs
// overflow the row (plane then holds part of it; nothing is written past its w values).
template<typename T> int64_t DecodeCheckedRow(T* plane, const uint8_t* p, int64_t available, int64_t w)
{
    return WalkRunRow(
        p, available, w, sizeof(T), [plane](int64_t x, const uint8_t* values, int64_t count, bool literal) {
            if (literal) {
                LoadValues(plane + x, values, count);
            } else {
                T value {};
                LoadValues(&value, values, 1);
                std::fill_n(plane + x, count, value);
            }
        });
}

// A walk over one held record's rows in place, a stretch of rows at a time, with the checks of
// ReadRunRecordRows (run-length rows: the same rows read in part by the one-block reader) or
// ReadRawRecordRows (raw rows): the tiles the rows make counted into a tally, and where each band starts
// (and the end after the last) noted in the layout.
class HeldRowWalk {
public:
    // Record c's rows from position, which must end by limit, of a map of w x h cells; streamEnd ends
    // the one-block reader's blocks.
    HeldRowWalk(const HeldRecords& held, int64_t position, int64_t limit, int64_t streamEnd, int64_t w, int32_t h,
        int32_t c, TileTally* tally, HeldChannel& layout)
        : m_held(held)
        , m_position(position)
        , m_limit(limit)
        , m_streamEnd(streamEnd)
        , m_w(w)
        , m_h(h)
        , m_c(c)
        , m_tally(tally)
        , m_layout(layout)
        , m_at(position)
    {
    }
    // Reads the rows into window (bytes long, room for the longest row and more) instead of the held
    // block: the row being walked and those after it, read from the file as the walk reaches them.
    void UseWindow(uint8_t* window, int64_t bytes)
    {
        m_window = window;
        m_windowBytes = bytes;
        m_ahead = false; // the bytes were just read into the caches
    }
    // The byte at position: in the window from the row being walked on, else in the held block.
    const uint8_t* Byte(int64_t position) const
    {
        return m_window ? m_window + (position - m_windowFrom) : m_held.At(position);
    }
    // What is checked before any row: 0 or 16.
    int32_t Start()
    {
        if (!m_layout.runLength) {
            const int64_t rowBytes = m_w * ValueSize(m_c);
            if (rowBytes * m_h > m_limit - m_position)
                return kResultEndOfData;
            for (int32_t b = 0; b <= (m_h + kBandRows - 1) / kBandRows; ++b)
                m_layout.bandStart[b]
                    = m_position + std::min<int64_t>(static_cast<int64_t>(b) * kBandRows, m_h) * rowBytes;
            return kResultOK;
        }
        if (m_position >= m_limit)
            return kResultEndOfData;
        m_layout.bandStart[0] = m_position;
        m_blockStart = m_position;
        m_blockEnd = m_position + std::min(m_w * kRowBlockBytesPerCell, m_streamEnd - m_position);
        if (!m_window)
            m_asked = Byte(m_position);
        return kResultOK;
    }
    // Walks the rows from the next one up to row end (not included): 0 or 16.
    int32_t WalkTo(int32_t end)
    {
        end = std::min(end, m_h);
        if (!m_layout.runLength) {
            const int64_t rowBytes = m_w * ValueSize(m_c);
            if (end > m_row && !Have(m_position + rowBytes * end))
                return kResultReadFailure;
            for (int32_t r = m_row; m_tally && r < end; ++r)
                m_tally->MarkValues(r, 0, Byte(m_position + r * rowBytes), m_w, ValueSize(m_c), m_c);
            m_row = std::max(m_row, end);
            m_at = m_position + rowBytes * m_row;
            return kResultOK;
        }
        while (m_row < end) {
            if (!Have(m_at + RowBytesAvailable()))
                return kResultReadFailure;
            if (m_ahead)
                ReadAhead(m_asked, Byte(m_at), Byte(m_limit));
            if (int32_t result = Advance(RunRowBytes(Byte(m_at), RowBytesAvailable(), m_w, ValueSize(m_c))))
                return result;
        }
        return kResultOK;
    }
    // Walks the next row as WalkTo does, decoding it into plane (w values of T, the record's value size)
    // on the way, so that its bytes are read once: 0, or 16 (plane then holds part of the row).
    // *holds: what the plane holds (kMixedPlane, or the value of every cell), before and after.
    template<typename T> int32_t WalkRowInto(T* plane, int64_t* holds)
    {
        if (!m_layout.runLength) {
            *holds = kMixedPlane;
            if (!Have(m_at + m_w * ValueSize(m_c)))
                return kResultReadFailure;
            LoadValues(plane, Byte(m_at), m_w);
            return WalkTo(m_row + 1);
        }
        if (!Have(m_at + RowBytesAvailable()))
            return kResultReadFailure;
        if (m_ahead)
            ReadAhead(m_asked, Byte(m_at), Byte(m_limit));
        uint32_t value = 0;
        if (OneRunRow(Byte(m_at), RowBytesAvailable(), m_w, sizeof(T), &value)) {
            FillPlane(plane, m_w, value, holds);
            return Advance(4 + static_cast<int64_t>(sizeof(T)));
        }
        *holds = kMixedPlane;
        return Advance(DecodeCheckedRow(plane, Byte(m_at), RowBytesAvailable(), m_w));
    }
    // The position after the rows walked.
    int64_t At() const { return m_at; }

private:
    // The bytes the next run-length row may take: to the limit, at most the one-block reader's block.
    int64_t RowBytesAvailable() const { return std::min(m_limit - m_at, m_w * kRowBlockBytesPerCell); }
    // Whether the held bytes from the walk's place up to end are in (HeldRecords::Fill), asking for
    // them, and for those up to kFillAheadBytes past the place (held to the limit), when they are not
    // known to be: the walk then goes on through bytes just read, a piece at a time.
    bool Have(int64_t end)
    {
        if (m_window)
            return HaveInWindow(end);
        if (end <= m_filled)
            return true;
        m_filled = m_held.Fill(m_at, std::max(end, std::min(m_limit, m_at + kFillAheadBytes)));
        return end <= m_filled;
    }
    // Have for a walk with a window: the bytes from the walk's place up to end are in the window, when
    // they are not read there from the file up to kWindowReadBytes and more past the place (held to the
    // limit), after the bytes of the window from the place on moved to its start.
    bool HaveInWindow(int64_t end)
    {
        if (m_at >= m_windowFrom && end <= m_windowTo)
            return true;
        const int64_t to = std::min(m_limit, m_at + m_windowBytes);
        if (end > to)
            return false;
        int64_t kept = 0;
        if (m_at >= m_windowFrom && m_at < m_windowTo) {
            kept = m_windowTo - m_at;
            std::memmove(m_window, m_window + (m_at - m_windowFrom), static_cast<size_t>(kept));
        }
        m_windowFrom = m_at;
        m_windowTo = m_at + kept;
        if (!m_held.ReadInto(m_window + kept, m_at + kept, to - m_at - kept, m_position, m_limit))
            return false;
        m_windowTo = to;
        return true;
    }
    // Passes the next run-length row, of bytes bytes as RunRowBytes gives them, with the one-block
    // reader's checks: 0 or 16.
    int32_t Advance(int64_t bytes)
    {
        const int32_t r = m_row;
        if (bytes <= 0)
            return kResultEndOfData;
        if (m_at + bytes > m_blockEnd) {
            if (m_at == m_blockStart)
                return kResultEndOfData;
            m_layout.cuts[m_layout.cutCount++] = CutRow { r, m_at, m_blockEnd - m_at };
            m_blockStart = m_at;
            m_blockEnd = m_at + std::min(m_w * kRowBlockBytesPerCell, m_streamEnd - m_at);
            if (m_at + bytes > m_blockEnd)
                return kResultEndOfData;
        }
        if (m_tally)
            TallyRunRow(m_tally, Byte(m_at), m_w, r, m_c);
        m_at += bytes;
        if ((r + 1) % kBandRows == 0 || r + 1 == m_h)
            m_layout.bandStart[(r + kBandRows) / kBandRows] = m_at;
        ++m_row;
        return kResultOK;
    }

    const HeldRecords& m_held;
    const int64_t m_position;
    const int64_t m_limit;
    const int64_t m_streamEnd;
    const int64_t m_w;
    const int32_t m_h;
    const int32_t m_c;
    TileTally* const m_tally;
    HeldChannel& m_layout;
    bool m_ahead { m_held.ReadAhead() };
    // The walk's own window (null: the rows are read in the held block), its size, and the positions of
    // the bytes it holds.
    uint8_t* m_window { nullptr };
    int64_t m_windowBytes { 0 };
    int64_t m_windowFrom { 0 };
    int64_t m_windowTo { 0 };
    int32_t m_row { 0 };
    int64_t m_at;
    // The one-block reader's block, and how far ahead the bytes were asked for (run-length rows).
    int64_t m_blockStart { 0 };
    int64_t m_blockEnd { 0 };
    const uint8_t* m_asked { nullptr };
    // The position up to which the held bytes are known to be in.
    int64_t m_filled { -1 };
};

// The cells of the whole runs of a run-length row whose first bytes (bytes of them) a block held.
int64_t WholeRunCells(const uint8_t* p, int64_t bytes, int64_t w, int64_t vs)
{
    int64_t pos = 0;
    int64_t cells = 0;
    while (cells < w && pos + 4 <= bytes) {
        const uint32_t header = Load32(p + pos);
        const int64_t count = header & ~kLiteralBit;
        const int64_t run = 4 + ((header & kLiteralBit) != 0 ? count * vs : vs);
        if (pos + run > bytes)
            break;
        pos += run;
        cells += count;
    }
    return cells;
}

// Scratch of one band's decode: the decoded row's planes, one tile's row of cells, and per column of
// tiles whether the colour record has made the tile (from then on its transparent colours are kept),
// the tile and whether it came cleared.
class BandScratch {
public:
    BandScratch(int64_t w, int32_t across)
        : colour(w)
        , thickness(w)
        , flag(w)
        , sheen(w)
        , metal(w)
        , cells(CPaintCellMap::kTileSize)
        , colourMade(across)
        , tiles(across)
        , clear(across)
    {
    }
    bool Valid()
    {
        return colour.Data() && thickness.Data() && flag.Data() && sheen.Data() && metal.Data() && cells.Data()
            && colourMade.Data() && tiles.Data() && clear.Data();
    }
    DecodedRow Row() { return DecodedRow { colour.Data(), thickness.Data(), flag.Data(), sheen.Data(), metal.Data() }; }
    JobArray<uint32_t> colour;
    JobArray<uint16_t> thickness;
    JobArray<uint16_t> flag;
    JobArray<uint8_t> sheen;
    JobArray<uint8_t> metal;
    JobArray<PaintCell> cells;
    JobArray<uint8_t> colourMade;
    JobArray<CPaintCellMap::CPaintCellTile*> tiles;
    JobArray<uint8_t> clear;
    // What each plane holds (DecodeHeldRow, HeldRowWalk::WalkRowInto); the colour plane's is never kept, since laying a
    // row changes its transparent colours.
    int64_t holds[CPaintCellMap::kChannelCount] { kMixedPlane, kMixedPlane, kMixedPlane, kMixedPlane, kMixedPlane };
    // How the built cells are streamed into the tiles.
    const SimdForms forms { ChosenSimdForms() };
};

// Makes tile t of the band whose row r (0..127, of map row y) first needs one; the rows above r of a
// tile whose memory was not cleared are emptied. Null when memory runs out.
CPaintCellMap::CPaintCellTile* MakeBandTile(CPaintCellMap* map, BandScratch& scratch, int32_t y, int32_t r, int32_t t)
{
    constexpr int32_t kSize = CPaintCellMap::kTileSize;
    bool clear = true;
    CPaintCellMap::CPaintCellTile* tile
        = map->GetTileToFill((y >> CPaintCellMap::kTileShift) * map->TilesAcross() + t, &clear);
    if (!tile || !tile->Cells())
        return nullptr;
    scratch.clear[t] = clear ? 1 : 0;
    if (!clear)
        std::memset(static_cast<void*>(tile->Cells()), 0, static_cast<size_t>(r) * kSize * sizeof(PaintCell));
    scratch.tiles[t] = tile;
    return tile;
}

// Lays row r (0..127) of a band, decoded into scratch's planes, into the band's tiles: the result the five
// records give when read one after another, each a row at a time through CPaintCellNav::WriteChannelRow.
// A tile is made at the first cell any record needs it for; the colour record keeps a transparent
// colour only once an earlier colour of the same tile (in record order) made the tile. The cells of a
// tile already made are built straight into it. 0 or 5.
int32_t LayHeldRow(CPaintCellMap* map, BandScratch& scratch, int32_t y, int32_t r, int32_t across)
{
    constexpr int32_t kSize = CPaintCellMap::kTileSize;
    const int32_t w = map->Width();
    const DecodedRow row = scratch.Row();
    for (int32_t t = 0; t < across; ++t) {
        const int32_t x0 = t * kSize;
        const int32_t n = std::min(kSize, w - x0);
        if (!scratch.colourMade[t]) {
            uint32_t* colours = row.colour + x0;
            int32_t k = 0;
            while (k < n && colours[k] <= 0xFFFFFFu)
                colours[k++] = 0;
            scratch.colourMade[t] = k < n ? 1 : 0;
        }
        CPaintCellMap::CPaintCellTile* tile = scratch.tiles[t];
        PaintCell* cells = nullptr;
        if (tile) {
            cells = tile->Cells() + r * kSize;
            cellplanes::StreamBuiltCells(scratch.forms, cells, row, x0, n, scratch.cells.Data());
        } else {
            PaintCell* built = scratch.cells.Data();
            cellplanes::BuildCells(built, row, x0, n);
            if (std::none_of(built, built + n, [](const PaintCell& cell) { return cell.HasPaint(); }))
                continue;
            if (!(tile = MakeBandTile(map, scratch, y, r, t)))
                return kResultOutOfMemory;
            cells = tile->Cells() + r * kSize;
            cellplanes::StreamCells(cells, built, n);
        }
        if (!scratch.clear[t] && n < kSize)
            std::memset(static_cast<void*>(cells + n), 0, static_cast<size_t>(kSize - n) * sizeof(PaintCell));
    }
    return kResultOK;
}

// Decodes row r of the five held records at at[c] into scratch's planes, advancing each.
void DecodeHeldRows(BandScratch& scratch, const HeldChannel* const (&layouts)[5], const uint8_t* (&at)[5], int64_t w)
{
    const DecodedRow row = scratch.Row();
    int64_t* holds = scratch.holds;
    holds[0] = kMixedPlane;
    at[0] += DecodeHeldRow(row.colour, at[0], w, layouts[0]->runLength, &holds[0]);
    at[1] += DecodeHeldRow(row.thickness, at[1], w, layouts[1]->runLength, &holds[1]);
    at[2] += DecodeHeldRow(row.flag, at[2], w, layouts[2]->runLength, &holds[2]);
    at[3] += DecodeHeldRow(row.sheen, at[3], w, layouts[3]->runLength, &holds[3]);
    at[4] += DecodeHeldRow(row.metal, at[4], w, layouts[4]->runLength, &holds[4]);
}

// A band's decode: its rows, its tile columns and the scratch its rows are decoded into and laid from.
struct BandDecode {
    BandDecode(const CPaintCellMap* map, int32_t b)
        : w(map->Width())
        , firstRow(b * kBandRows)
        , rows(std::min(kBandRows, map->Height() - firstRow))
        , across((w + CPaintCellMap::kTileSize - 1) >> CPaintCellMap::kTileShift)
        , scratch(w, across)
    {
    }
    // A row cut between read blocks: the part of it an earlier block held (its first partBytes bytes of
    // colour runs at colourRow) was written first, so the tiles its opaque colours made keep the
    // transparent colours of the whole row.
    void MarkEarlierPart(const uint8_t* colourRow, int64_t partBytes)
    {
        const int64_t part = WholeRunCells(colourRow, partBytes, w, 4);
        for (int64_t x = 0; x < part; ++x) {
            if (scratch.colour[x] > 0xFFFFFFu)
                scratch.colourMade[x >> CPaintCellMap::kTileShift] = 1;
        }
    }
    // A short last band: clears the tile rows below its rows in the tiles it made without clearing.
    void ClearBelowRows()
    {
        for (int32_t t = 0; t < across && rows < kBandRows; ++t) {
            if (scratch.tiles[t] && !scratch.clear[t])
                std::memset(static_cast<void*>(scratch.tiles[t]->Cells() + rows * CPaintCellMap::kTileSize), 0,
                    static_cast<size_t>(kBandRows - rows) * CPaintCellMap::kTileSize * sizeof(PaintCell));
        }
    }

    const int32_t w;
    const int32_t firstRow;
    const int32_t rows;
    const int32_t across;
    BandScratch scratch;
};

// Decodes band b of all five held records in one walk over its cells. 0 or 5.
int32_t DecodeHeldBand(CPaintCellMap* map, const HeldRecords& held, const HeldChannel* const (&layouts)[5], int32_t b)
{
    constexpr int32_t kChannels = CPaintCellMap::kChannelCount;
    BandDecode band(map, b);
    if (!band.scratch.Valid())
        return kResultOutOfMemory;
    const uint8_t* at[kChannels];
    const uint8_t* asked[kChannels];
    const uint8_t* bandEnd[kChannels];
    for (int32_t c = 0; c < kChannels; ++c) {
        at[c] = held.At(layouts[c]->bandStart[b]);
        asked[c] = at[c];
        bandEnd[c] = held.At(layouts[c]->bandStart[b + 1]);
    }
    const bool ahead = held.ReadAhead();
    const HeldChannel& colours = *layouts[0];
    const CutRow* cut = std::lower_bound(colours.cuts.Data(), colours.cuts.Data() + colours.cutCount, band.firstRow,
        [](const CutRow& k, int32_t row) { return k.row < row; });
    const CutRow* cutsEnd = colours.cuts.Data() + colours.cutCount;
    for (int32_t r = 0; r < band.rows; ++r) {
        const uint8_t* colourRow = at[0];
        for (int32_t c = 0; ahead && c < kChannels; ++c)
            ReadAhead(asked[c], at[c], bandEnd[c]);
        DecodeHeldRows(band.scratch, layouts, at, band.w);
        if (cut != cutsEnd && cut->row == band.firstRow + r) {
            band.MarkEarlierPart(colourRow, cut->partBytes);
            ++cut;
        }
        if (int32_t result = LayHeldRow(map, band.scratch, band.firstRow + r, r, band.across)) {
            cellplanes::FinishStreamedCells();
            return result;
        }
    }
    cellplanes::FinishStreamedCells();
    band.ClearBelowRows();
    return kResultOK;
}

// Band b of the five held records walked and decoded in one pass over their bytes: each row of each
// record checked by its walk (walks, standing at the band's first row) while it is decoded into the
// planes, then laid into the tiles as DecodeHeldBand lays it. 0; 16 for a broken row; 5 when memory
// runs out (the walks then stand at the band's first row, or after the row being laid). What the
// band made stays in the map either way.
int32_t WalkAndDecodeBand(
    CPaintCellMap* map, std::optional<HeldRowWalk> (&walks)[5], const HeldChannel& colours, int32_t b)
{
    BandDecode band(map, b);
    if (!band.scratch.Valid())
        return kResultOutOfMemory;
    const DecodedRow row = band.scratch.Row();
    int32_t result = kResultOK;
    for (int32_t r = 0; r < band.rows && result == kResultOK; ++r) {
        const int64_t colourAt = walks[0]->At();
        const int32_t cuts = colours.cutCount;
        int64_t* holds = band.scratch.holds;
        holds[0] = kMixedPlane;
        if ((result = walks[0]->WalkRowInto(row.colour, &holds[0]))
            || (result = walks[1]->WalkRowInto(row.thickness, &holds[1]))
            || (result = walks[2]->WalkRowInto(row.flag, &holds[2]))
            || (result = walks[3]->WalkRowInto(row.sheen, &holds[3]))
            || (result = walks[4]->WalkRowInto(row.metal, &holds[4])))
            break;
        if (colours.cutCount > cuts)
            band.MarkEarlierPart(walks[0]->Byte(colourAt), colours.cuts[cuts].partBytes);
        result = LayHeldRow(map, band.scratch, band.firstRow + r, r, band.across);
    }
    cellplanes::FinishStreamedCells();
    if (result == kResultOK)
        band.ClearBelowRows();
    return result;
}

// Decodes the five held records into the map, band by band on the application's workers; the progress
// goes from halfway between positions first and last to last as the bands are done. 0 or 5.
int32_t DecodeHeldRecords(
    CPaintCellMap* map, const HeldRecords& held, const HeldChannel* const (&layouts)[5], int64_t first, int64_t last)
{
    const int32_t bands = (map->Height() + kBandRows - 1) / kBandRows;
    JobArray<int32_t> results(bands);
    if (!results.Data())
        return kResultOutOfMemory;
    auto decode = [&](int32_t b) { results[b] = DecodeHeldBand(map, held, layouts, b); };
    RunJobsInSlices(bands, decode, [&](int32_t done) {
        map->ReportReadProgress(first + (last - first) * (bands + done) / (2 * std::max(bands, 1)));
    });
    for (int32_t b = 0; b < bands; ++b) {
        if (results[b])
            return results[b];
    }
    return kResultOK;
}

// The five held records' heads, read one after another before their rows are walked: each record's
// payload start and declared end, its coding and where its rows lie. heads is how many were read whole;
// result, when not 0, the failure of the next one.
struct HeldHeads {
    std::optional<HeldChannel> channels[CPaintCellMap::kChannelCount];
    const HeldChannel* layouts[CPaintCellMap::kChannelCount] {};
    int64_t rows[CPaintCellMap::kChannelCount] {};
    int64_t ends[CPaintCellMap::kChannelCount] {};
    std::optional<TileTally> tallies[CPaintCellMap::kChannelCount];
    int32_t heads { 0 };
    int32_t result { kResultOK };
};

// Reads the heads of the five records from the stream (after the count), each checked as the
// channel-at-a-time reader checks it, skipping each record's rows by its declared length; with counted
// set, each record has a tally of its own for the tiles its rows make; with report set, the bar moves
// after each record. Stops at the first failure.
void ReadHeldHeads(CPaintCellMap* map, vCStream* stream, int64_t limit, int32_t maxWidth, int32_t maxHeight,
    bool counted, bool report, HeldHeads& out)
{
    const int64_t first = stream->Tell();
    for (int32_t c = 0; c < CPaintCellMap::kChannelCount; ++c) {
        ChunkHeader header;
        int32_t w = 0;
        int32_t h = 0;
        bool runLength = false;
        if ((out.result = ReadChannelRecordStart(stream, limit, maxWidth, maxHeight, &header, &w, &h)))
            return;
        if (counted && !out.tallies[c].emplace(w, h).Valid()) {
            out.result = kResultOutOfMemory;
            return;
        }
        if ((out.result = ReadChannelHead(map, stream, c, c == 0 ? 1 : 0, &runLength)))
            return;
        HeldChannel& layout = out.channels[c].emplace((map->Height() + kBandRows - 1) / kBandRows, map->Height());
        if (!layout.Valid()) {
            out.result = kResultOutOfMemory;
            return;
        }
        layout.runLength = runLength;
        out.layouts[c] = &layout;
        out.rows[c] = stream->Tell();
        out.ends[c] = header.end;
        if ((out.result = SkipChunk(stream, header)))
            return;
        out.heads = c + 1;
        // The heads and the walks of the rows after them take the first half of the records' share of
        // the bar, record by record as the stream passes them; the decode takes the second.
        if (report)
            map->ReportReadProgress(first + (stream->Tell() - first) / 2);
    }
}

// The walk of the rows of held record c whose head was read; with tallied set, counting the tiles its rows
// make into the record's tally (when it has one).
HeldRowWalk RecordWalk(const CPaintCellMap* map, const HeldRecords& held, int64_t streamEnd, HeldHeads& heads,
    int32_t c, bool tallied = true)
{
    return HeldRowWalk(held, heads.rows[c], heads.ends[c], streamEnd, map->Width(), map->Height(), c,
        tallied && heads.tallies[c] ? &*heads.tallies[c] : nullptr, *heads.channels[c]);
}

// Walks the rows of held record c whose head was read, noting where its bands start: 0 or 16.
int32_t WalkHeldChannel(CPaintCellMap* map, const HeldRecords& held, int64_t streamEnd, HeldHeads& heads, int32_t c)
{
    HeldRowWalk walk = RecordWalk(map, held, streamEnd, heads, c);
    if (int32_t result = walk.Start())
        return result;
    if (int32_t result = walk.WalkTo(map->Height()))
        return result;
    return walk.At() > heads.ends[c] ? kResultEndOfData : kResultOK;
}

} // namespace

// One layer's five records as a checking pass walked them in a block: the position after their count,
// the map's size and the stream's end they were walked against, each record's head with where its rows
// and bands lie, and the cells the check decoded from them (null when it did not, or a read took them).
struct CellRecordLayouts::Entry {
    int64_t first { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
    int64_t streamEnd { 0 };
    std::unique_ptr<HeldHeads> heads;
    std::unique_ptr<CPaintCellMap> cells;
};

CellRecordLayouts::CellRecordLayouts(const uint8_t* data, int64_t size)
    : m_data(data)
    , m_size(size)
{
}

CellRecordLayouts::~CellRecordLayouts() = default;

void CellRecordLayouts::Keep(std::unique_ptr<Entry> entry)
{
    if (entry && !Find(entry->first))
        m_entries.push_back(std::move(entry));
}

CellRecordLayouts::Entry* CellRecordLayouts::Find(int64_t first)
{
    for (const std::unique_ptr<Entry>& entry : m_entries) {
        if (entry->first == first)
            return entry.get();
    }
    return nullptr;
}

namespace {

// The entry whose rows need no walk: the one a check kept for the same records in the same block, when
// the heads just read (checked again) are the heads it walked from. Null otherwise.
CellRecordLayouts::Entry* KeptEntry(CellRecordLayouts* layouts, const HeldRecords& held, int64_t first,
    int64_t streamEnd, const CPaintCellMap* map, const HeldHeads& heads)
{
    if (!layouts || !layouts->Covers(held.InPlace(), streamEnd) || heads.result
        || heads.heads != CPaintCellMap::kChannelCount)
        return nullptr;
    CellRecordLayouts::Entry* entry = layouts->Find(first);
    if (!entry || entry->width != map->Width() || entry->height != map->Height() || entry->streamEnd != streamEnd)
        return nullptr;
    for (int32_t c = 0; c < CPaintCellMap::kChannelCount; ++c) {
        if (entry->heads->rows[c] != heads.rows[c] || entry->heads->ends[c] != heads.ends[c]
            || entry->heads->layouts[c]->runLength != heads.layouts[c]->runLength)
            return nullptr;
    }
    return entry;
}

// Keeps the layouts of records a checking pass walked whole in place (their tallies dropped), and with
// decoded set the cells it decoded into map (map keeps its size without them); with windowed set (the
// rows were read into the walks' windows, not the block) the rows of records whose cells it keeps are
// noted as never filled (the rows of any other are filled before the read, which decodes them there).
void KeepHeads(CellRecordLayouts* layouts, const HeldRecords& held, int64_t first, int64_t streamEnd,
    CPaintCellMap* map, std::unique_ptr<HeldHeads> heads, bool decoded, bool windowed)
{
    if (!layouts || !layouts->Covers(held.InPlace(), streamEnd) || heads->heads != CPaintCellMap::kChannelCount)
        return;
    auto entry = std::unique_ptr<CellRecordLayouts::Entry>(new (std::nothrow) CellRecordLayouts::Entry);
    if (!entry)
        return; // the read walks the rows itself
    for (std::optional<TileTally>& tally : heads->tallies)
        tally.reset();
    entry->first = first;
    entry->width = map->Width();
    entry->height = map->Height();
    entry->streamEnd = streamEnd;
    entry->heads = std::move(heads);
    if (decoded && !layouts->Find(first)) {
        // Without memory for the map the cells go with the check's map, and the read decodes them.
        auto cells = std::unique_ptr<CPaintCellMap>(new (std::nothrow) CPaintCellMap);
        if (cells && cells->SetSize(map->Width(), map->Height()) == kResultOK && map->MoveTo(cells.get()) == kResultOK)
            entry->cells = std::move(cells);
    }
    for (int32_t c = 0; windowed && entry->cells && c < CPaintCellMap::kChannelCount; ++c)
        layouts->NoteUnfilledRows(entry->heads->rows[c], entry->heads->ends[c]);
    layouts->Keep(std::move(entry));
}

// Before the records' rows are walked on the application's workers: the held bytes of every record
// whose head was read asked for at once on this thread (HeldRecords::Fill), so that the walks do not
// wait on each other's reads of the file. 0, or 23 when the stream cannot fill them.
int32_t FillForWorkers(const HeldRecords& held, const HeldHeads& heads)
{
    const bool workers
        = g_fThreading.load(std::memory_order_relaxed) != 0 && g_nWorkerCount.load(std::memory_order_relaxed) >= 2;
    if (!workers || heads.heads == 0)
        return kResultOK;
    const int64_t end = heads.ends[heads.heads - 1];
    return held.Fill(heads.rows[0], end) >= end ? kResultOK : kResultReadFailure;
}

// Walks the rows of every record whose head was read, at once on the application's workers (each
// record's walk is its own): 0, or the first fault in record order (a record's rows come before the
// next record's head).
int32_t WalkHeldChannels(CPaintCellMap* map, const HeldRecords& held, int64_t streamEnd, HeldHeads& heads)
{
    if (int32_t result = FillForWorkers(held, heads))
        return result;
    int32_t walked[CPaintCellMap::kChannelCount] {};
    auto walk = [&](int32_t c) { walked[c] = WalkHeldChannel(map, held, streamEnd, heads, c); };
    RunJobs(heads.heads, walk);
    for (int32_t c = 0; c < heads.heads; ++c) {
        if (walked[c])
            return walked[c];
    }
    return heads.result;
}

// Whether a check decodes the held records right behind its walk: only records walked whole in place in
// the layouts' block (so that a read can take what it decoded), and only while the map's every tile fits
// what is left of the layouts' allowance (taken from it then).
bool DecodesBehindWalk(CellRecordLayouts* layouts, const HeldRecords& held, int64_t streamEnd, const CPaintCellMap* map,
    const HeldHeads& heads)
{
    return layouts && layouts->Covers(held.InPlace(), streamEnd) && heads.result == kResultOK
        && heads.heads == CPaintCellMap::kChannelCount && layouts->TakeAllowance(map->TileCount());
}

// WalkHeldChannels walked again from the first row of every record, after a walk that counted no tiles:
// the layouts are noted anew and the tallies count the tiles.
int32_t WalkHeldChannelsAgain(CPaintCellMap* map, const HeldRecords& held, int64_t streamEnd, HeldHeads& heads)
{
    for (int32_t c = 0; c < heads.heads; ++c)
        heads.channels[c]->cutCount = 0;
    return WalkHeldChannels(map, held, streamEnd, heads);
}

// WalkHeldChannels over the five records with the decode right behind the walk: the records' rows are
// walked a slice of bands at a time (each record's walk its own job), then the slice's bands decoded
// into the map at once (a band a job, as DecodeHeldRecords does), while their bytes are still in the
// caches; a slice of one band (one thread) is walked and decoded in one pass (WalkAndDecodeBand). 0,
// or 16 as WalkHeldChannels answers (the map then empty); *decoded tells whether the map holds the
// records' cells. The walks count no tiles: a tile is made exactly where a value of some record needs
// one, so the decoded map holds the tiles the tallies would count (MadeTiles). A decode that runs out
// of memory drops what it made, and the rows are walked again alone, with their tallies. On one thread,
// where the held records allow it (HeldRecords::Windows), each walk reads its rows from the file into a
// window of its own instead of the held block (*windowed then tells so): the windows are reused as the
// walks go on and stay in the caches.
int32_t WalkAndDecodeHeld(
    CPaintCellMap* map, const HeldRecords& held, int64_t streamEnd, HeldHeads& heads, bool* decoded, bool* windowed)
{
    constexpr int32_t kChannels = CPaintCellMap::kChannelCount;
    *decoded = false;
    *windowed = false;
    const int32_t bands = (map->Height() + kBandRows - 1) / kBandRows;
    const bool threaded = g_fThreading.load(std::memory_order_relaxed) != 0;
    const int32_t slice = threaded ? std::max(1, g_nWorkerCount.load(std::memory_order_relaxed)) : 1;
    JobArray<int32_t> results(slice);
    if (!results.Data())
        return WalkHeldChannels(map, held, streamEnd, heads);
    if (int32_t result = FillForWorkers(held, heads))
        return result;
    // Room for the longest row a walk may have to hold at once, and the read beyond it.
    const int64_t windowBytes = kWindowReadBytes + map->Width() * kRowBlockBytesPerCell;
    std::optional<ScratchBlock> windows;
    if (slice == 1 && held.Windows())
        windows.emplace(windowBytes * kChannels); // without memory for them the walks read in the block
    *windowed = windows && windows->Data();
    std::optional<HeldRowWalk> walks[kChannels];
    for (int32_t c = 0; c < kChannels; ++c) {
        walks[c].emplace(RecordWalk(map, held, streamEnd, heads, c, false));
        if (*windowed)
            walks[c]->UseWindow(windows->Data() + c * windowBytes, windowBytes);
        if (int32_t result = walks[c]->Start())
            return result;
    }
    for (int32_t first = 0; first < bands; first += slice) {
        const int32_t n = std::min(slice, bands - first);
        const int32_t rowEnd = (first + n) * kBandRows;
        if (n == 1) {
            // A band on its own is walked and decoded in one pass over its bytes.
            const int32_t result = WalkAndDecodeBand(map, walks, *heads.channels[0], first);
            if (result == kResultOK)
                continue;
            map->Clear();
            *windowed = false; // walked again in the block, or failed
            return result == kResultOutOfMemory ? WalkHeldChannelsAgain(map, held, streamEnd, heads) : result;
        }
        int32_t walked[kChannels] {};
        auto walk = [&](int32_t c) { walked[c] = walks[c]->WalkTo(rowEnd); };
        RunJobs(kChannels, walk);
        for (int32_t c = 0; c < kChannels; ++c) {
            if (walked[c]) {
                map->Clear();
                return walked[c];
            }
        }
        auto job = [&](int32_t i) { results[i] = DecodeHeldBand(map, held, heads.layouts, first + i); };
        RunJobs(n, job);
        for (int32_t i = 0; i < n; ++i) {
            if (results[i] != kResultOK) {
                map->Clear();
                return WalkHeldChannelsAgain(map, held, streamEnd, heads);
            }
        }
    }
    for (int32_t c = 0; c < kChannels; ++c) {
        if (walks[c]->At() > heads.ends[c]) {
            map->Clear();
            return kResultEndOfData;
        }
    }
    *decoded = true;
    return kResultOK;
}

// The tiles map holds.
int64_t MadeTiles(const CPaintCellMap* map)
{
    int64_t tiles = 0;
    for (int32_t n = 0; n < map->TileCount(); ++n)
        tiles += map->LoadTile(n) ? 1 : 0;
    return tiles;
}

// The tiles the walked records' tallies count together.
int64_t CountHeldTiles(HeldHeads& heads)
{
    if (!heads.tallies[0])
        return 0;
    for (int32_t c = 1; c < CPaintCellMap::kChannelCount; ++c)
        heads.tallies[0]->Add(*heads.tallies[c]);
    return heads.tallies[0]->Count();
}

// ReadRecordsInto over held records (the stream after the count): each record's head and rows checked
// as the channel-at-a-time reader checks them, with the same answer for the first fault; the heads read
// one after another, the records' rows walked in place, and then, when makeCells is set, all five
// decoded together in one walk over the cells. A read whose records a check already walked in the same
// block (layouts) takes the rows' layout from it, and the cells when the check decoded them; a check
// keeps the layout it walked there, and decodes the cells behind its walk within the layouts'
// allowance.
int32_t ReadHeldRecords(CPaintCellMap* map, vCStream* stream, const HeldRecords& held, int64_t limit, int32_t maxWidth,
    int32_t maxHeight, int32_t makeCells, int64_t* tiles, CellRecordLayouts* layouts)
{
    const int64_t first = stream->Tell();
    auto heads = std::unique_ptr<HeldHeads>(new (std::nothrow) HeldHeads);
    if (!heads)
        return kResultOutOfMemory;
    ReadHeldHeads(map, stream, limit, maxWidth, maxHeight, !makeCells && tiles, makeCells != 0, *heads);
    const int64_t streamEnd = stream->GetSize();
    CellRecordLayouts::Entry* kept = makeCells ? KeptEntry(layouts, held, first, streamEnd, map, *heads) : nullptr;
    bool decoded = false;
    bool windowed = false;
    int64_t made = 0;
    if (kept) {
        layouts->CountTaken();
        if (kept->cells) {
            const std::unique_ptr<CPaintCellMap> cells = std::move(kept->cells);
            layouts->CountDecodedTaken();
            const int32_t moved = cells->MoveTo(map);
            map->ReportReadProgress(stream->Tell());
            return moved;
        }
    } else {
        const bool behind = !makeCells && DecodesBehindWalk(layouts, held, streamEnd, map, *heads);
        if (int32_t result = behind ? WalkAndDecodeHeld(map, held, streamEnd, *heads, &decoded, &windowed)
                                    : WalkHeldChannels(map, held, streamEnd, *heads))
            return result;
        // The allowance was taken for every tile the map could make; those the decode did not make (all of
        // them when it ran out of memory and only walked) go back for the layers after this one.
        made = decoded ? MadeTiles(map) : 0;
        if (behind)
            layouts->GiveBackAllowance(map->TileCount() - made);
    }
    if (tiles)
        *tiles = decoded ? made : CountHeldTiles(*heads);
    if (!makeCells) {
        KeepHeads(layouts, held, first, streamEnd, map, std::move(heads), decoded, windowed);
        return kResultOK;
    }
    return DecodeHeldRecords(map, held, (kept ? kept->heads.get() : heads.get())->layouts, first, stream->Tell());
}

} // namespace

int32_t CPaintCellMap::ReadChannelRecord(vCStream* stream, int32_t c, int32_t resize)
{
    return ReadChannelPayload(this, stream, c, resize, stream->GetSize(), 1);
}

int32_t CPaintCellMap::ReadCellRecords(vCStream* stream, const ChunkHeader& countItem, int64_t limit, int32_t maxWidth,
    int32_t maxHeight, CellRecordLayouts* layouts)
{
    return ReadCellRecordsAs(stream, countItem, limit, maxWidth, maxHeight, 1, nullptr, layouts);
}

int32_t CPaintCellMap::CheckCellRecords(vCStream* stream, const ChunkHeader& countItem, int64_t limit, int32_t maxWidth,
    int32_t maxHeight, int64_t* tiles, CellRecordLayouts* layouts)
{
    return ReadCellRecordsAs(stream, countItem, limit, maxWidth, maxHeight, 0, tiles, layouts);
}

int32_t CPaintCellMap::ReadCellRecordsAs(vCStream* stream, const ChunkHeader& countItem, int64_t limit,
    int32_t maxWidth, int32_t maxHeight, int32_t makeCells, int64_t* tiles, CellRecordLayouts* layouts)
{
    if (countItem.tag != kCellCountTag || countItem.size != 4 || countItem.end > limit)
        return kResultEndOfData;
    if (int32_t result = stream->Seek(countItem.payload))
        return result;
    CPaintCellMap scratch;
    scratch.SetRecordProgress(m_recordProgress);
    scratch.SetRecordOptions(m_recordOptions);
    int32_t result = scratch.ReadRecordsInto(
        stream, limit, std::min(maxWidth, kMaxSide), std::min(maxHeight, kMaxSide), makeCells, tiles, layouts);
    if (result)
        return result;
    // Only now, with all five records read whole, does this map change.
    if (!m_bAllocated) {
        if (int32_t sized = SetSize(scratch.Width(), scratch.Height()))
            return sized;
    }
    return scratch.MoveTo(this);
}

int32_t CPaintCellMap::ReadRecordsInto(vCStream* stream, int64_t limit, int32_t maxWidth, int32_t maxHeight,
    int32_t makeCells, int64_t* tiles, CellRecordLayouts* layouts)
{
    std::optional<TileTally> tally;
    int32_t count = 0;
    if (int32_t result = stream->ReadLong(&count))
        return result;
    if (count != kChannelCount)
        return kResultEndOfData;
    if (HeldRecords held; held.Hold(stream, limit, m_recordOptions))
        return ReadHeldRecords(this, stream, held, limit, maxWidth, maxHeight, makeCells, tiles, layouts);
    for (int32_t c = 0; c < kChannelCount; ++c) {
        ChunkHeader header;
        int32_t w = 0;
        int32_t h = 0;
        if (int32_t result = ReadChannelRecordStart(stream, limit, maxWidth, maxHeight, &header, &w, &h))
            return result;
        // A checking pass counts the tiles the records would make (the records share one size).
        if (c == 0 && !makeCells && tiles) {
            tally.emplace(w, h);
            if (!tally->Valid())
                return kResultOutOfMemory;
        }
        // The rows must lie within the record's declared length.
        if (int32_t result
            = ReadChannelPayload(this, stream, c, c == 0 ? 1 : 0, header.end, makeCells, tally ? &*tally : nullptr))
            return result;
        if (stream->Tell() > header.end)
            return kResultEndOfData;
        if (int32_t result = SkipChunk(stream, header))
            return result;
    }
    if (tiles)
        *tiles = tally ? tally->Count() : 0;
    return kResultOK;
}

void CPaintCellMap::ReportReadProgress(int64_t position) const
{
    const CellRecordProgress& p = m_recordProgress;
    if (!p.progress || p.last <= p.first)
        return;
    const double done
        = std::clamp(static_cast<double>(position - p.first) / static_cast<double>(p.last - p.first), 0.0, 1.0);
    // The bar only reports here: reading is not stopped halfway.
    (void)p.progress->SetFraction(
        static_cast<float>(static_cast<double>(p.from) + static_cast<double>(p.to - p.from) * done));
}

void CPaintCellMap::ReportWriteProgress(double done) const
{
    const CellRecordProgress& p = m_recordProgress;
    if (!p.progress)
        return;
    // The bar only reports here: writing is not stopped halfway.
    (void)p.progress->SetFraction(static_cast<float>(
        static_cast<double>(p.from) + static_cast<double>(p.to - p.from) * std::clamp(done, 0.0, 1.0)));
}
