// The cell records of a paint layer: exact lengths, raw and run-length forms, byte-exact round trips,
// and readers that refuse damaged or cut-off records without touching the layer.

#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CellRecordLayouts.h>
#include <canvas/CellTileArena.h>

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <host/HostFolders.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage16.h>
#include <tests/canvas/LayerTestSupport.h>
#include <tests/support/CellRecordRows.h>
#include <tests/support/FileInMemory.h>
#include <tests/support/TempDir.h>
#include <tests/support/WorkerPoolScope.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A cell of a 300-wide layer whose rows the one-block reader reads in part: plain rows (the cells right
// of x 256 clear) up to row 895, then wide rows of pairs; every cell of the given thickness.
PaintCell PartReadCell(int32_t x, int32_t y, uint16_t thickness)
{
    if (x >= 256 && y < 895)
        return PaintCell {};
    uint32_t colour = Pack(255, 1, 2, 3);
    if (x >= 256 && x < 262)
        colour = Pack(0, 9, 9, static_cast<uint32_t>(x));
    else if (x >= 262)
        colour = Pack(255, 200, static_cast<uint32_t>((x - 262) / 2), 7);
    return PaintCell { colour, thickness, 0, 0 };
}

std::vector<uint8_t> Bytes(vCMemFile& stream)
{
    std::vector<uint8_t> out(static_cast<size_t>(stream.GetSize()));
    if (!out.empty())
        std::memcpy(out.data(), stream.Data(), out.size());
    return out;
}

std::vector<uint8_t> WriteRecords(CPaintCellMap& map, CImNav16* mask = nullptr, bool evenWhenEmpty = false)
{
    vCMemFile stream;
    EXPECT_EQ(map.WriteCellRecords(&stream, mask, evenWhenEmpty), kResultOK);
    return Bytes(stream);
}

// Reads records written by WriteCellRecords: the count chunk's header, then the rest.
int32_t ReadRecords(CPaintCellMap& map, const std::vector<uint8_t>& bytes, int32_t maxSide = 32000)
{
    FileInMemory file(bytes);
    ChunkHeader header;
    if (int32_t result = ReadChunkHeader(file.Stream(), &header))
        return result;
    return map.ReadCellRecords(file.Stream(), header, file.Stream()->GetSize(), maxSide, maxSide);
}

// The five channel records' (offset of the payload, length) from a record byte string.
struct Record {
    size_t payload;
    uint64_t length;
};
std::vector<Record> Records(const std::vector<uint8_t>& bytes)
{
    std::vector<Record> out;
    size_t pos = 16; // the count chunk: tag, 64-bit size 4, the count
    while (pos + 12 <= bytes.size()) {
        uint32_t tag;
        uint64_t length;
        std::memcpy(&tag, &bytes[pos], 4);
        std::memcpy(&length, &bytes[pos + 4], 8);
        EXPECT_EQ(tag, CPaintCellMap::kChannelRecordTag);
        out.push_back({ pos + 12, length });
        pos += 12 + length;
    }
    EXPECT_EQ(pos, bytes.size());
    return out;
}

int32_t Int32At(const std::vector<uint8_t>& bytes, size_t at)
{
    int32_t v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
}

// A map with varied cells: runs, literals, transparent cells, flags, sheen, metal, missing tiles.
void Paint(CPaintCellMap& map, int32_t w, int32_t h)
{
    ASSERT_EQ(map.SetSize(w, h), 0);
    CPaintCellNav nav(&map, nullptr);
    for (int32_t y = 0; y < h; ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < w; ++x) {
            PaintCell cell {};
            if (x < 128 || y > 140) {
                bool run = (x / 9 + y / 5) % 2 == 0;
                uint32_t alpha = run ? 255u : static_cast<uint32_t>((x * 7 + y) % 256);
                cell.colour
                    = alpha == 0 ? 0u : Pack(alpha, run ? 40u : static_cast<uint32_t>(x), 80, static_cast<uint32_t>(y));
                cell.thickness = static_cast<uint16_t>(run ? 300 : x * y);
                cell.sheen = static_cast<uint8_t>(run ? 0x81 : x);
                cell.metal = static_cast<uint8_t>(run ? 9 : y);
            }
            nav.WriteCell(&cell);
        }
    }
}

// The records as the format describes them, built cell by cell with no shortcut: the count chunk, then
// per channel the coding the smaller of raw and run-length gives (run-length only below raw - 10 and
// from 9 x 9 cells), over the area (the mask navigator's rectangle when there is a mask).
class ReferenceWriter {
public:
    ReferenceWriter(CPaintCellMap& map, CImNav16* mask)
        : m_map(map)
        , m_mask(mask)
        , m_area(mask ? mask->Area() : vCRect { 0, 0, map.Width(), map.Height() })
    {
    }

    std::vector<uint8_t> Records()
    {
        std::vector<uint8_t> out;
        Put(out, CPaintCellMap::kCellCountTag, 4);
        Put(out, 4, 8);
        Put(out, 5, 4);
        const int64_t w = m_area.right - m_area.left;
        const int64_t h = m_area.bottom - m_area.top;
        for (int32_t c = 0; c < 5; ++c) {
            const int32_t vs = c == 0 ? 4 : c < 3 ? 2 : 1;
            std::vector<uint8_t> runs;
            for (int64_t y = 0; y < h; ++y)
                RunRow(runs, Row(c, y, false), c, vs);
            const int64_t raw = vs * w * h;
            const bool runLength = w >= 9 && h >= 9 && 16 + static_cast<int64_t>(runs.size()) < raw - 10;
            std::vector<uint8_t> rows;
            if (runLength) {
                rows = runs;
            } else {
                for (int64_t y = 0; y < h; ++y) {
                    for (uint32_t v : Row(c, y, true))
                        Put(rows, v, vs);
                }
            }
            Put(out, CPaintCellMap::kChannelRecordTag, 4);
            Put(out, 16 + rows.size(), 8);
            Put(out, static_cast<uint64_t>(w), 4);
            Put(out, static_cast<uint64_t>(h), 4);
            Put(out, static_cast<uint64_t>(c), 4);
            Put(out, runLength ? 1 : 0, 4);
            out.insert(out.end(), rows.begin(), rows.end());
        }
        return out;
    }

private:
    static void Put(std::vector<uint8_t>& out, uint64_t value, int32_t bytes)
    {
        for (int32_t i = 0; i < bytes; ++i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }

    // Row y of the area for channel c: colour (the mask's alpha applied), thickness, flag (0x0FFF raw,
    // 0xFFFF run-length), sheen bits 1-7, metal.
    std::vector<uint32_t> Row(int32_t c, int64_t y, bool raw)
    {
        std::vector<uint32_t> row;
        CPaintCellNav nav(&m_map, nullptr);
        for (int32_t x = m_area.left; x < m_area.right; ++x) {
            const PaintCell* cell = nav.SeekCell(x, m_area.top + static_cast<int32_t>(y));
            const PaintCell k = cell ? *cell : PaintCell {};
            uint32_t v = 0;
            if (c == 0) {
                v = k.colour;
                if (m_mask) {
                    const uint64_t m = m_mask->PixelRow(static_cast<int32_t>(y))[x - m_area.left] >> 8;
                    v = (v & 0xFFFFFFu) | static_cast<uint32_t>((((256 - m) * (v >> 8)) >> 24) << 24);
                }
            } else if (c == 1) {
                v = k.thickness;
            } else if (c == 2) {
                v = (k.sheen & 1) ? (raw ? 0x0FFFu : 0xFFFFu) : 0u;
            } else if (c == 3) {
                v = k.sheen & 0xFEu;
            } else {
                v = k.metal;
            }
            row.push_back(v);
        }
        return row;
    }

    // Transparent colours are all equal.
    static bool Same(uint32_t a, uint32_t b, int32_t c) { return c == 0 && (a >> 24) == 0 ? (b >> 24) == 0 : a == b; }

    // Repeat runs of 2 or more equal values; a literal run ends with the first value of the next pair of
    // equal values (or at the row's end).
    static void RunRow(std::vector<uint8_t>& out, const std::vector<uint32_t>& v, int32_t c, int32_t vs)
    {
        const size_t w = v.size();
        for (size_t i = 0; i < w;) {
            size_t r = 1;
            while (i + r < w && Same(v[i], v[i + r], c))
                ++r;
            if (r >= 2) {
                Put(out, r, 4);
                Put(out, v[i], vs);
                i += r;
                continue;
            }
            size_t k = 1;
            while (i + k < w && !Same(v[i + k - 1], v[i + k], c))
                ++k;
            Put(out, 0x80000000u | k, 4);
            for (size_t j = 0; j < k; ++j)
                Put(out, v[i + j], vs);
            i += k;
        }
    }

    CPaintCellMap& m_map;
    CImNav16* m_mask;
    vCRect m_area;
};

// The run measures the writer codes its rows by, beside their rule written plainly: a repeat run of
// values equal to the first (transparent colours all equal one another), a literal run ending with the
// first value of the next equal pair. Rows whose runs end at every place in and around the blocks the
// measures pass over at once, from every start, for colours and for a channel whose small values must
// not pass for transparent colours.
TEST(CellRecords, RunMeasuresFollowTheirRuleFromEveryStart)
{
    auto same = [](uint32_t a, uint32_t b, int32_t c) { return c == 0 && (a >> 24) == 0 ? (b >> 24) == 0 : a == b; };
    auto repeated = [&](const std::vector<uint32_t>& v, int32_t start, int32_t c) {
        int32_t i = start + 1;
        while (i < static_cast<int32_t>(v.size()) && same(v[start], v[i], c))
            ++i;
        return i - start;
    };
    auto distinct = [&](const std::vector<uint32_t>& v, int32_t start, int32_t c) {
        const int32_t w = static_cast<int32_t>(v.size());
        if (start >= w - 1)
            return 1;
        for (int32_t k = 1; start + k < w; ++k) {
            if (same(v[start + k - 1], v[start + k], c))
                return k;
        }
        return w - start;
    };
    std::vector<std::vector<uint32_t>> rows;
    // Runs of each length: transparent colours of differing colour bits, one opaque colour, values that
    // all differ.
    for (uint32_t length = 1; length <= 40; ++length) {
        std::vector<uint32_t> row;
        for (uint32_t i = 0; i < 75; ++i) {
            const uint32_t run = i / length;
            row.push_back(run % 3 == 0 ? (i * 2654435761u) & 0xFFFFFFu
                    : run % 3 == 1     ? Pack(255, run & 0xFF, 1, 2)
                                       : 0x10000000u + i);
        }
        rows.push_back(row);
    }
    // Noise over a few values that are equal or not depending on the channel.
    constexpr uint32_t kValues[] = { 0, 1, 0x00FFFFFFu, 0x01000000u, 0xFF000000u };
    uint32_t state = 12345;
    for (int32_t n = 0; n < 30; ++n) {
        std::vector<uint32_t> row;
        for (int32_t i = 0; i < 90; ++i) {
            state = state * 1664525u + 1013904223u;
            row.push_back(kValues[(state >> 24) % (n % 4 + 2)]);
        }
        rows.push_back(row);
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<uint32_t>& v = rows[r];
        const int32_t w = static_cast<int32_t>(v.size());
        for (const int32_t c : { 0, 1 }) {
            for (int32_t start = 0; start < w; ++start) {
                ASSERT_EQ(CountRepeatedCells(v.data(), start, w, c), repeated(v, start, c))
                    << "row " << r << " channel " << c << " start " << start;
                ASSERT_EQ(CountDistinctCells(v.data(), start, w, c), distinct(v, start, c))
                    << "row " << r << " channel " << c << " start " << start;
            }
        }
    }
}

TEST(CellRecords, ALayerWithoutPaintWritesNothing)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(50, 50), 0);
    map.GetTile(0, 0);
    EXPECT_TRUE(WriteRecords(map).empty());
    EXPECT_EQ(map.LoadTile(0), nullptr);
}

TEST(CellRecords, RoundTripIsByteExactWithDeclaredLengths)
{
    CPaintCellMap map;
    Paint(map, 300, 200);
    const std::vector<uint8_t> bytes = WriteRecords(map);
    ASSERT_EQ(Int32At(bytes, 0), static_cast<int32_t>(CPaintCellMap::kCellCountTag));
    EXPECT_EQ(Int32At(bytes, 12), 5);
    const std::vector<Record> records = Records(bytes);
    ASSERT_EQ(records.size(), 5u);
    const int32_t valueSizes[5] = { 4, 2, 2, 1, 1 };
    for (int32_t c = 0; c < 5; ++c) {
        const Record& r = records[static_cast<size_t>(c)];
        EXPECT_EQ(Int32At(bytes, r.payload), 300);
        EXPECT_EQ(Int32At(bytes, r.payload + 4), 200);
        EXPECT_EQ(Int32At(bytes, r.payload + 8), c);
        int32_t coded = Int32At(bytes, r.payload + 12);
        int32_t runLength = 0;
        EXPECT_EQ(static_cast<int64_t>(r.length), map.EstimateChannelSize(nullptr, c, &runLength));
        EXPECT_EQ(coded, runLength);
        if (!coded) {
            EXPECT_EQ(r.length, 16u + static_cast<uint64_t>(valueSizes[c]) * 300 * 200);
        }
    }

    CPaintCellMap back;
    ASSERT_EQ(ReadRecords(back, bytes), 0);
    EXPECT_EQ(back.Width(), 300);
    EXPECT_EQ(layertest::AllCells(back), layertest::AllCells(map));
    EXPECT_EQ(WriteRecords(back), bytes);
}

TEST(CellRecords, RawFormsAndForcedCodings)
{
    // An 8 x 8 layer is always raw: the run-length measure needs 9 x 9.
    CPaintCellMap small;
    ASSERT_EQ(small.SetSize(8, 8), 0);
    {
        CPaintCellNav nav(&small, nullptr);
        const PaintCell opaque { Pack(255, 1, 2, 3), 0, 1, 0 };
        nav.FillRect(&opaque);
    }
    int32_t runLength = 1;
    EXPECT_EQ(small.EstimateChannelSize(nullptr, 0, &runLength), 16 + 4 * 64);
    EXPECT_EQ(runLength, 0);

    // The flag channel: 0x0FFF per set flag raw, 0xFFFF coded; both read back as set.
    for (int32_t raw = 0; raw < 2; ++raw) {
        vCMemFile stream;
        ASSERT_EQ(small.WriteChannelRecord(&stream, nullptr, 2, raw), kResultOK);
        const std::vector<uint8_t> bytes = Bytes(stream);
        if (raw) {
            ASSERT_EQ(bytes.size(), 16u + 2u * 64u);
            EXPECT_EQ(bytes[16], 0xFF);
            EXPECT_EQ(bytes[17], 0x0F);
        } else {
            // One repeat run of 8 per row: header 8, value 0xFFFF.
            ASSERT_EQ(bytes.size(), 16u + 6u * 8u);
            EXPECT_EQ(Int32At(bytes, 16), 8);
            EXPECT_EQ(bytes[20], 0xFF);
            EXPECT_EQ(bytes[21], 0xFF);
        }
        CPaintCellMap back;
        ASSERT_EQ(back.SetSize(8, 8), 0);
        FileInMemory file(bytes);
        ASSERT_EQ(back.ReadChannelRecord(file.Stream(), 2, 0), kResultOK);
        CPaintCellNav nav(&back, nullptr);
        EXPECT_EQ(nav.SeekCell(7, 7)->Flag(), 1u) << raw;
        EXPECT_EQ(nav.SeekCell(7, 7)->colour, 0u);
    }
}

TEST(CellRecords, OneOpaqueColourCodesOneRunPerRow)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(40, 30), 0);
    {
        CPaintCellNav nav(&map, nullptr);
        const PaintCell opaque { Pack(255, 10, 20, 30), 0, 0, 0 };
        nav.FillRect(&opaque);
    }
    int32_t runLength = 0;
    EXPECT_EQ(map.EstimateChannelSize(nullptr, 0, &runLength), 16 + 8 * 30);
    EXPECT_EQ(runLength, 1);
}

TEST(CellRecords, TransparentCellsShareTheFirstColour)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(20, 10), 0);
    {
        CPaintCellNav nav(&map, nullptr);
        for (int32_t x = 0; x < 20; ++x) {
            // Transparent, each with its own red; a thickness keeps the tile.
            PaintCell cell { Pack(0, static_cast<uint32_t>(x + 1), 0, 0), 5, 0, 0 };
            nav.WriteCellAt(x, 0, &cell);
        }
    }
    vCMemFile stream;
    ASSERT_EQ(map.WriteChannelRecord(&stream, nullptr, 0, 0), kResultOK);
    const std::vector<uint8_t> bytes = Bytes(stream);
    EXPECT_EQ(Int32At(bytes, 16), 20); // row 0: one repeat run of 20
    CPaintCellMap back;
    ASSERT_EQ(back.SetSize(20, 10), 0);
    FileInMemory file(bytes);
    ASSERT_EQ(back.ReadChannelRecord(file.Stream(), 0, 0), kResultOK);
    // The colour writes carry alpha 0, so they create no tile: the cells read back empty.
    EXPECT_EQ(back.LoadTile(0), nullptr);
    // Into existing cells the first cell's colour lands everywhere.
    back.GetTile(0, 0);
    FileInMemory again(bytes);
    ASSERT_EQ(back.ReadChannelRecord(again.Stream(), 0, 0), kResultOK);
    CPaintCellNav nav(&back, nullptr);
    EXPECT_EQ(nav.SeekCell(19, 0)->colour, Pack(0, 1, 0, 0));
}

TEST(CellRecords, MaskTurnsColoursTransparent)
{
    CPaintCellMap map;
    ASSERT_EQ(map.SetSize(16, 16), 0);
    {
        CPaintCellNav nav(&map, nullptr);
        const PaintCell opaque { Pack(255, 10, 20, 30), 0, 0, 0 };
        nav.FillRect(&opaque);
    }
    CImage16 mask(16, 16);
    {
        CImNav16 nav(&mask);
        nav.PixelRow(0)[0] = 0xFF00; // transparent
        nav.PixelRow(0)[1] = 0x8000; // alpha floor(128 x 0xFF0A14 / 2^24) = 127
    }
    CImNav16 maskNav(&mask);
    vCMemFile stream;
    ASSERT_EQ(map.WriteChannelRecord(&stream, &maskNav, 0, 1), kResultOK);
    const std::vector<uint8_t> bytes = Bytes(stream);
    EXPECT_EQ(static_cast<uint32_t>(Int32At(bytes, 16)), Pack(0, 10, 20, 30));
    EXPECT_EQ(static_cast<uint32_t>(Int32At(bytes, 20)), Pack(127, 10, 20, 30));
    EXPECT_EQ(static_cast<uint32_t>(Int32At(bytes, 24)), Pack(255, 10, 20, 30));
}

TEST(CellRecords, DamagedRecordsAreRefusedAndLeaveTheLayerUnchanged)
{
    CPaintCellMap source;
    Paint(source, 150, 150);
    const std::vector<uint8_t> bytes = WriteRecords(source);
    const std::vector<Record> records = Records(bytes);

    CPaintCellMap layer;
    ASSERT_EQ(layer.SetSize(20, 20), 0);
    {
        CPaintCellNav nav(&layer, nullptr);
        const PaintCell mark { Pack(255, 1, 1, 1), 1, 1, 1 };
        nav.FillRect(&mark);
    }
    const std::vector<PaintCell> before = layertest::AllCells(layer);

    struct Case {
        const char* what;
        size_t at;
        int32_t value;
    };
    const Case cases[] = {
        { "four planes", 12, 4 },
        { "a count item of 8 bytes", 4, 8 },
        { "width 0", records[0].payload, 0 },
        { "width above the painting", records[0].payload, 151 },
        { "negative height", records[0].payload + 4, -3 },
        { "channel out of order", records[1].payload + 8, 2 },
        { "second record of another width", records[2].payload, 149 },
        { "a run longer than the row", records[0].payload + 16, 10000 },
        { "wrong record tag", records[3].payload - 12, 0x1234 },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> damaged = bytes;
        std::memcpy(&damaged[c.at], &c.value, 4);
        EXPECT_EQ(ReadRecords(layer, damaged, 150), 16) << c.what;
        EXPECT_EQ(layer.Width(), 20) << c.what;
        EXPECT_EQ(layertest::AllCells(layer), before) << c.what;
    }
    // Cut off anywhere: refused, the layer untouched.
    for (size_t cut = 12; cut < bytes.size(); cut += bytes.size() / 61 + 1) {
        std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
        EXPECT_NE(ReadRecords(layer, shorter), 0) << cut;
        ASSERT_EQ(layer.Width(), 20) << cut;
    }
    EXPECT_EQ(layertest::AllCells(layer), before);
    ASSERT_EQ(ReadRecords(layer, bytes, 150), 0);
    EXPECT_EQ(layertest::AllCells(layer), layertest::AllCells(source));
}

// A reader that writes cell by cell through CPaintCellNav::WriteChannel, taking run-length data a
// block of W x 48 bytes at a time from the first row it has not finished (a row the block ends inside
// is written as far as its whole runs go, then read again whole from the next block): the cells any
// faster reader must make, down to the colours of transparent cells and which tiles exist.
void ReadOneCellAtATime(CPaintCellMap& map, const std::vector<uint8_t>& bytes, size_t blockBytesPerCell = 48)
{
    const int32_t valueSizes[5] = { 4, 2, 2, 1, 1 };
    auto value = [&](size_t at, int32_t c) {
        uint32_t v = 0;
        for (int32_t i = 0; i < valueSizes[c]; ++i)
            v |= static_cast<uint32_t>(bytes[at + static_cast<size_t>(i)]) << (8 * i);
        return c == 2 ? v & 1u : c == 3 ? v & 0xFEu : v;
    };
    const std::vector<Record> records = Records(bytes);
    ASSERT_EQ(records.size(), 5u);
    const int32_t w = Int32At(bytes, records[0].payload);
    const int32_t h = Int32At(bytes, records[0].payload + 4);
    ASSERT_EQ(map.SetSize(w, h), 0);
    CPaintCellNav nav(&map, nullptr);
    for (int32_t c = 0; c < 5; ++c) {
        const size_t vs = static_cast<size_t>(valueSizes[c]);
        size_t pos = records[static_cast<size_t>(c)].payload + 16;
        if (Int32At(bytes, pos - 4) == 0) {
            for (int32_t y = 0; y < h; ++y) {
                nav.Position(0, y);
                for (int32_t x = 0; x < w; ++x, pos += vs)
                    nav.WriteChannel(value(pos, c), c);
            }
            continue;
        }
        int32_t row = 0;
        while (row < h) {
            const size_t blockEnd = std::min(bytes.size(), pos + static_cast<size_t>(w) * blockBytesPerCell);
            size_t at = pos;
            while (row < h) {
                nav.Position(0, row);
                int32_t cells = 0;
                bool whole = true;
                while (cells < w) {
                    if (at + 4 > blockEnd) {
                        whole = false;
                        break;
                    }
                    const uint32_t header = static_cast<uint32_t>(Int32At(bytes, at));
                    const int32_t count = static_cast<int32_t>(header & 0x7FFFFFFFu);
                    const bool literal = (header & 0x80000000u) != 0;
                    const size_t runBytes = 4 + (literal ? static_cast<size_t>(count) * vs : vs);
                    if (at + runBytes > blockEnd) {
                        whole = false;
                        break;
                    }
                    for (int32_t i = 0; i < count; ++i)
                        nav.WriteChannel(value(at + 4 + (literal ? static_cast<size_t>(i) * vs : 0), c), c);
                    at += runBytes;
                    cells += count;
                }
                if (!whole)
                    break;
                pos = at;
                ++row;
            }
        }
    }
}

std::vector<bool> TilesPresent(CPaintCellMap& map)
{
    std::vector<bool> present;
    for (int32_t n = 0; n < map.TileCount(); ++n)
        present.push_back(map.LoadTile(n) != nullptr);
    return present;
}

TEST(CellRecords, ReadsTheCellsOfACellByCellReader)
{
    // Rows of transparent cells that keep their own colours, between opaque ones: a tile a row reaches
    // first at a transparent cell is made only at the first opaque one, and rows that straddle the
    // one-block reader's blocks make their tiles in the part read first. Several rows of tiles, a
    // width that is no multiple of 128 and a column of tiles without paint.
    struct Case {
        const char* what;
        int32_t w;
        int32_t h;
        bool noisy; // colours that make the colour record raw
    };
    const Case cases[] = {
        { "run-length colours", 300, 290, false },
        { "raw colours", 300, 290, true },
        { "one narrow band", 40, 20, false },
    };
    for (const Case& k : cases) {
        CPaintCellMap source;
        ASSERT_EQ(source.SetSize(k.w, k.h), 0);
        {
            CPaintCellNav nav(&source, nullptr);
            for (int32_t y = 0; y < k.h; ++y) {
                for (int32_t x = 0; x < k.w; ++x) {
                    if (x >= 128 && x < 256 && y >= 128)
                        continue;
                    const uint32_t hash
                        = (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u);
                    const bool transparent = (x + 3 * y) % 11 < 4;
                    const uint32_t alpha = transparent ? 0u : k.noisy ? 1u + hash % 255u : 255u;
                    PaintCell cell { (alpha << 24) | ((k.noisy ? hash : static_cast<uint32_t>(x * 977)) & 0xFFFFFFu),
                        static_cast<uint16_t>(transparent ? 0 : hash >> 16), static_cast<uint8_t>(hash >> 8),
                        static_cast<uint8_t>(transparent ? 0 : hash) };
                    nav.WriteCellAt(x, y, &cell);
                }
            }
        }
        const std::vector<uint8_t> bytes = WriteRecords(source);
        CPaintCellMap expected;
        ReadOneCellAtATime(expected, bytes);
        CPaintCellMap read;
        ASSERT_EQ(ReadRecords(read, bytes), 0) << k.what;
        EXPECT_EQ(TilesPresent(read), TilesPresent(expected)) << k.what;
        EXPECT_EQ(layertest::AllCells(read), layertest::AllCells(expected)) << k.what;
        EXPECT_NE(layertest::AllCells(read), layertest::AllCells(source))
            << k.what << ": the case shows no dropped colour";
    }
}

TEST(CellRecords, RowsAcrossTheOneBlockReadersBlocksMakeItsTiles)
{
    // 300 cells a row, so blocks of 14400 bytes. Rows above `first` code to 16 bytes (two runs); from
    // `first` on, the last column of tiles is painted: six transparent cells with their own colour,
    // then pairs of opaque colours, 168 bytes a row. With first at 890..898 the first painted row
    // straddles the first block's end after its first pair, which makes the tile, so the transparent
    // colours ahead of it stay; at 899 the block ends before that pair, and at 100 the row lies inside
    // the block: the colours are dropped.
    struct Case {
        int32_t first;
        bool kept;
    };
    const Case cases[] = { { 890, true }, { 898, true }, { 899, false }, { 100, false } };
    for (const Case& k : cases) {
        CPaintCellMap source;
        ASSERT_EQ(source.SetSize(300, 910), 0);
        {
            CPaintCellNav nav(&source, nullptr);
            for (int32_t y = 0; y < 910; ++y) {
                // Right to left, so the opaque pairs make the tile that keeps the transparent colours.
                for (int32_t x = 299; x >= 0; --x) {
                    if (x >= 256 && y < k.first)
                        continue;
                    uint32_t colour = Pack(255, 1, 2, 3);
                    if (x >= 256 && x < 262)
                        colour = Pack(0, 9, 9, static_cast<uint32_t>(x));
                    else if (x >= 262)
                        colour = Pack(255, 200, static_cast<uint32_t>((x - 262) / 2), 7);
                    const PaintCell cell { colour, 0, 0, 0 };
                    nav.WriteCellAt(x, y, &cell);
                }
            }
        }
        const std::vector<uint8_t> bytes = WriteRecords(source);
        CPaintCellMap expected;
        ReadOneCellAtATime(expected, bytes);
        CPaintCellMap uncut;
        ReadOneCellAtATime(uncut, bytes, 1 << 20);
        EXPECT_EQ(layertest::AllCells(uncut) != layertest::AllCells(expected), k.kept) << k.first;
        CPaintCellMap read;
        ASSERT_EQ(ReadRecords(read, bytes), 0) << k.first;
        EXPECT_EQ(TilesPresent(read), TilesPresent(expected)) << k.first;
        EXPECT_EQ(layertest::AllCells(read), layertest::AllCells(expected)) << k.first;
    }
}

// Every tile's whole 128 x 128 cells (those past the map's edge too), or nothing for a missing tile.
std::vector<std::vector<PaintCell>> TileCells(CPaintCellMap& map)
{
    std::vector<std::vector<PaintCell>> out;
    for (int32_t n = 0; n < map.TileCount(); ++n) {
        const CPaintCellMap::CPaintCellTile* tile = map.LoadTile(n);
        out.emplace_back(tile ? std::vector<PaintCell>(tile->Cells(), tile->Cells() + CPaintCellMap::kTileCells)
                              : std::vector<PaintCell>());
    }
    return out;
}

// Leaves the tile arena's free memory written all over, as a painting closed before an open leaves it,
// so that a reader that counts on fresh memory being empty shows it.
void DirtyFreeTiles()
{
    CPaintCellMap dirty;
    ASSERT_EQ(dirty.SetSize(1024, 1024), 0);
    const PaintCell full { 0xFFFFFFFFu, 0xFFFF, 0xFF, 0xFF };
    CPaintCellNav nav(&dirty, nullptr);
    nav.FillRect(&full);
}

// The five records held in memory are decoded together in one walk over the cells; that walk makes
// exactly the cells and tiles the reader of one record at a time makes (and the cell-by-cell reader),
// down to the colours of transparent cells, the rows read in part, the cells of edge tiles past the
// map and the tiles no record needs, also on tile memory a closed painting left written.
TEST(CellRecords, TheFiveRecordsReadTogetherGiveTheCellsOfOneAtATime)
{
    struct Case {
        const char* what;
        int32_t w;
        int32_t h;
        std::function<PaintCell(int32_t, int32_t)> cell;
    };
    auto hash = [](int32_t x, int32_t y) {
        return (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u);
    };
    const Case cases[] = {
        { "transparent colours between opaque ones, run-length", 300, 290,
            [&](int32_t x, int32_t y) {
                if (x >= 128 && x < 256 && y >= 128)
                    return PaintCell {};
                const bool clear = (x + 3 * y) % 11 < 4;
                return PaintCell { (clear ? 0u : 0xFF000000u) | static_cast<uint32_t>(x * 977 & 0xFFFFFF),
                    static_cast<uint16_t>(clear ? 0 : hash(x, y) >> 16), static_cast<uint8_t>(hash(x, y) >> 8),
                    static_cast<uint8_t>(clear ? 0 : hash(x, y)) };
            } },
        { "noisy colours, raw", 257, 131,
            [&](int32_t x, int32_t y) {
                const uint32_t k = hash(x, y);
                return PaintCell { k % 7 == 0 ? (k & 0xFFFFFFu) : k, static_cast<uint16_t>(k >> 7),
                    static_cast<uint8_t>(k >> 3), static_cast<uint8_t>(k % 5 == 0 ? k : 0) };
            } },
        { "tiles made by thickness, flag or sheen alone, transparent colours after", 200, 140,
            [&](int32_t x, int32_t y) {
                const int32_t t = (x >> 7) + 2 * (y >> 7);
                const bool before = (y & 127) < 40;
                PaintCell cell { 0x00123456u + static_cast<uint32_t>(x), 0, 0, 0 };
                if ((y & 127) == 40 && (x & 127) == 9)
                    cell = PaintCell { 0x00123456u, static_cast<uint16_t>(t == 0 ? 5 : 0),
                        static_cast<uint8_t>(t == 1 ? 1
                                : t == 2            ? 4
                                                    : 0),
                        static_cast<uint8_t>(t == 3 ? 7 : 0) };
                if (!before && (x & 127) > 100 && (y & 127) > 60)
                    cell.colour = 0x80000000u | static_cast<uint32_t>(y);
                return cell;
            } },
        { "rows the one-block reader reads in part", 300, 910,
            [](int32_t x, int32_t y) { return PartReadCell(x, y, 0); } },
        { "one cell across, many bands", 1, 300,
            [&](int32_t, int32_t y) {
                return PaintCell { y % 3 == 0 ? 0u : hash(0, y) | 0x01000000u, static_cast<uint16_t>(y), 0, 0 };
            } },
        { "nothing painted", 140, 140, [](int32_t, int32_t) { return PaintCell {}; } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CPaintCellMap source;
        ASSERT_EQ(source.SetSize(k.w, k.h), 0);
        {
            CPaintCellNav nav(&source, nullptr);
            // Right to left, so that tiles exist before the transparent cells at their left are written.
            for (int32_t y = 0; y < k.h; ++y) {
                for (int32_t x = k.w - 1; x >= 0; --x) {
                    const PaintCell cell = k.cell(x, y);
                    nav.WriteCellAt(x, y, &cell);
                }
            }
        }
        const std::vector<uint8_t> bytes = WriteRecords(source, nullptr, true);
        CPaintCellMap expected;
        ReadOneCellAtATime(expected, bytes);
        DirtyFreeTiles();
        CPaintCellMap oneAtATime;
        oneAtATime.SetRecordOptions(CellRecordOptions { .heldLayerBytes = 0, .readAhead = true });
        EXPECT_EQ(ReadRecords(oneAtATime, bytes), 0);
        EXPECT_EQ(TilesPresent(oneAtATime), TilesPresent(expected));
        // On one thread and with the bands spread over workers: the same cells.
        for (const int32_t workers : { 1, 4 }) {
            SCOPED_TRACE(testing::Message() << workers << " workers");
            WorkerPoolScope pool(4, workers);
            DirtyFreeTiles();
            CPaintCellMap together;
            ASSERT_EQ(ReadRecords(together, bytes), 0);
            EXPECT_EQ(TilesPresent(together), TilesPresent(expected));
            EXPECT_EQ(layertest::AllCells(together), layertest::AllCells(expected));
            EXPECT_TRUE(TileCells(together) == TileCells(oneAtATime));
        }
    }
}

// The reader of held records reads the five heads first and walks the records' rows at once on the
// workers; a damaged or cut-off layer still gets the answer of the reader of one record at a time (also
// with faults in two records), an intact one the same cells, and a check counts the same tiles, on one
// worker and on four.
TEST(CellRecords, HeldRecordsAnswerDamageAsOneRecordAtATimeOnEveryWorkerCount)
{
    CPaintCellMap source;
    Paint(source, 300, 150);
    const std::vector<uint8_t> bytes = WriteRecords(source);
    const std::vector<Record> records = Records(bytes);
    std::vector<std::vector<uint8_t>> inputs;
    for (size_t at = 12; at < bytes.size(); at += bytes.size() / 41 + 1) {
        std::vector<uint8_t> damaged = bytes;
        damaged[at] ^= 0xA5;
        inputs.push_back(damaged);
        // The same byte and a later record's tag.
        std::memset(&damaged[records[3].payload - 12], 0x11, 4);
        inputs.push_back(damaged);
        inputs.emplace_back(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(at));
    }
    auto check = [](const std::vector<uint8_t>& input, int64_t* tiles, const CellRecordOptions& options) {
        FileInMemory file(input);
        ChunkHeader header;
        if (int32_t result = ReadChunkHeader(file.Stream(), &header))
            return result;
        CPaintCellMap checked;
        checked.SetRecordOptions(options);
        return checked.CheckCellRecords(file.Stream(), header, file.Stream()->GetSize(), 32000, 32000, tiles);
    };
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "input " << i);
        const CellRecordOptions oneAtATime { .heldLayerBytes = 0, .readAhead = true };
        CPaintCellMap expected;
        expected.SetRecordOptions(oneAtATime);
        const int32_t answer = ReadRecords(expected, inputs[i]);
        int64_t expectedTiles = -1;
        const int32_t checkAnswer = check(inputs[i], &expectedTiles, oneAtATime);
        for (const int32_t workers : { 1, 4 }) {
            WorkerPoolScope pool(4, workers);
            CPaintCellMap read;
            ASSERT_EQ(ReadRecords(read, inputs[i]), answer) << workers << " workers";
            int64_t tiles = -1;
            ASSERT_EQ(check(inputs[i], &tiles, CellRecordOptions {}), checkAnswer) << workers << " workers";
            if (answer == kResultOK) {
                EXPECT_EQ(tiles, expectedTiles) << workers << " workers";
                EXPECT_EQ(layertest::AllCells(read), layertest::AllCells(expected)) << workers << " workers";
            }
        }
    }
}

TEST(CellRecords, APagedOutLayerWritesItsRecordsAndStaysPagedOut)
{
    TempDir home;
    host::SetHomeOverride(home.Path());
    CPaintCellMap map;
    Paint(map, 140, 140);
    const std::vector<uint8_t> bytes = WriteRecords(map);
    ASSERT_EQ(map.PageOut(), kResultOK);
    EXPECT_EQ(WriteRecords(map), bytes);
    EXPECT_TRUE(map.IsPagedOut());
    host::SetHomeOverride("");
}

// The writer reads each row once for all five records; its bytes are the format's, record by record,
// whatever the sizes, the codings each channel takes and the mask, and the same as the records written
// one channel at a time.
TEST(CellRecords, AllFiveRecordsFromOneSweepMatchTheFormatCellByCell)
{
    struct Case {
        int32_t w;
        int32_t h;
        bool mask;
        bool sparse;
    };
    const Case cases[] = {
        { 300, 200, false, false }, // several tiles and bands, mixed codings
        { 300, 200, true, false }, // a mask with its own rectangle
        { 129, 9, false, false }, // the smallest run-length record, a tile column of one cell
        { 8, 300, false, false }, // too narrow for run-length: raw throughout
        { 260, 270, false, true }, // most tiles missing: long runs of empty cells
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(
            testing::Message() << k.w << " x " << k.h << (k.mask ? " masked" : "") << (k.sparse ? " sparse" : ""));
        CPaintCellMap map;
        Paint(map, k.w, k.h);
        if (k.sparse) {
            {
                CPaintCellNav nav(&map, nullptr);
                const PaintCell clear {};
                for (int32_t y = 0; y < k.h; ++y) {
                    for (int32_t x = 0; x < k.w; ++x) {
                        if (((x >> 7) + (y >> 7)) % 3 != 1)
                            nav.WriteCellAt(x, y, &clear);
                    }
                }
            }
            // Frees the tiles left empty, so that they are missing rather than zero.
            EXPECT_EQ(map.IsEmpty(), 0);
        }
        CImage16 maskImage(k.w, k.h);
        constexpr uint16_t kMaskValues[5] = { 0, 0x4000, 0x8000, 0xFF00, 0x2A55 };
        std::unique_ptr<CImNav16> mask;
        if (k.mask) {
            {
                CImNav16 all(&maskImage);
                for (int32_t y = 0; y < k.h; ++y) {
                    for (int32_t x = 0; x < k.w; ++x)
                        all.PixelRow(y)[x] = kMaskValues[(x * 13 + y * 7) % 5];
                }
            }
            const vCRect rect { 3, 5, k.w - 20, k.h - 2 };
            mask = std::make_unique<CImNav16>(&maskImage, &rect);
        }
        const std::vector<uint8_t> bytes = WriteRecords(map, mask.get());
        EXPECT_EQ(bytes, ReferenceWriter(map, mask.get()).Records());

        // One channel at a time through the record calls: the same bytes.
        vCMemFile stream;
        ASSERT_EQ(WriteLongChunk(&stream, CPaintCellMap::kCellCountTag, CPaintCellMap::kChannelCount), kResultOK);
        for (int32_t c = 0; c < CPaintCellMap::kChannelCount; ++c) {
            int32_t runLength = 0;
            const int64_t length = map.EstimateChannelSize(mask.get(), c, &runLength);
            ASSERT_EQ(stream.WriteULong(CPaintCellMap::kChannelRecordTag), kResultOK);
            ASSERT_EQ(stream.WriteInt64(length), kResultOK);
            ASSERT_EQ(map.WriteChannelRecord(&stream, mask.get(), c, runLength ? 0 : 1), kResultOK);
        }
        EXPECT_EQ(Bytes(stream), bytes);
    }
}

// 64-bit FNV-1a of the bytes.
uint64_t Fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 0x100000001B3ull;
    return h;
}

// The records a painted layer saves to are pinned: a document saved by this program reads back and
// saves again to the same bytes, so the writer may get faster but never write otherwise. Several bands
// and tile columns, run-length and raw records, with and without a mask.
TEST(CellRecords, ALayersRecordsAreTheBytesTheyHaveAlwaysBeen)
{
    struct Case {
        bool mask;
        bool noisy;
        uint64_t size;
        uint64_t hash;
    };
    const Case cases[] = {
        { false, false, 513809, 0x2f4c87873f2aed3eull },
        { true, false, 536558, 0xbe77bceda4487026ull },
        { false, true, 660055, 0xaacbb1b0d0dfa06aull },
    };
    for (const Case& k : cases) {
        CPaintCellMap map;
        Paint(map, 300, 290);
        if (k.noisy) {
            CPaintCellNav nav(&map, nullptr);
            for (int32_t y = 0; y < 290; y += 3) {
                for (int32_t x = 0; x < 300; ++x) {
                    const uint32_t v = (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u);
                    const PaintCell cell { v, static_cast<uint16_t>(v >> 11), static_cast<uint8_t>(v >> 5),
                        static_cast<uint8_t>(v >> 17) };
                    nav.WriteCellAt(x, y, &cell);
                }
            }
        }
        CImage16 maskImage(300, 290);
        {
            CImNav16 all(&maskImage);
            for (int32_t y = 0; y < 290; ++y) {
                for (int32_t x = 0; x < 300; ++x)
                    all.PixelRow(y)[x] = static_cast<uint16_t>((x * 13 + y * 7) % 5 * 0x3300);
            }
        }
        const vCRect rect { 3, 5, 280, 288 };
        CImNav16 mask(&maskImage, &rect);
        // Coded once and held, and measured first (the held limit at 0).
        for (const int64_t held : { CPaintCellMap::kHeldLayerBytes, int64_t { 0 } }) {
            map.SetRecordOptions(CellRecordOptions { .heldLayerBytes = held, .readAhead = true });
            const std::vector<uint8_t> bytes = WriteRecords(map, k.mask ? &mask : nullptr);
            map.SetRecordOptions(CellRecordOptions {});
            EXPECT_EQ(bytes, ReferenceWriter(map, k.mask ? &mask : nullptr).Records());
            EXPECT_EQ(bytes.size(), k.size) << "mask " << k.mask << " noisy " << k.noisy << " held " << held;
            EXPECT_EQ(Fnv1a(bytes), k.hash) << "mask " << k.mask << " noisy " << k.noisy << " held " << held;
        }
    }
}

// The count chunk and the five records of the map, each written raw.
std::vector<uint8_t> RawRecords(CPaintCellMap& map)
{
    vCMemFile stream;
    EXPECT_EQ(stream.WriteULong(CPaintCellMap::kCellCountTag), kResultOK);
    EXPECT_EQ(stream.WriteInt64(4), kResultOK);
    EXPECT_EQ(stream.WriteLong(CPaintCellMap::kChannelCount), kResultOK);
    for (int32_t c = 0; c < CPaintCellMap::kChannelCount; ++c) {
        vCMemFile record;
        EXPECT_EQ(map.WriteChannelRecord(&record, nullptr, c, 1), kResultOK);
        const std::vector<uint8_t> payload = Bytes(record);
        EXPECT_EQ(stream.WriteULong(CPaintCellMap::kChannelRecordTag), kResultOK);
        EXPECT_EQ(stream.WriteInt64(static_cast<int64_t>(payload.size())), kResultOK);
        EXPECT_EQ(stream.WriteBytes(payload.data(), static_cast<int32_t>(payload.size())), kResultOK);
    }
    return Bytes(stream);
}

// A checking pass counts the tiles the records would make without making any, and the count is what a
// read makes: a tile for every tile where some channel gives a value it keeps (a colour with alpha 0
// makes none, nor does a flag-only cell's sheen value), raw or run-length.
TEST(CellRecords, ACheckCountsTheTilesAReadMakes)
{
    struct Case {
        const char* what;
        int32_t w;
        int32_t h;
        // The cell at (x, y), or nothing for an empty one.
        std::function<std::optional<PaintCell>(int32_t, int32_t)> cell;
        int64_t tiles;
    };
    const auto every = [](uint32_t colour) {
        return [colour](int32_t, int32_t) { return std::optional<PaintCell>(PaintCell { colour, 0, 0, 0 }); };
    };
    const Case cases[] = {
        { "one opaque colour, a partial column and row of tiles", 300, 290, every(Pack(255, 1, 2, 3)), 9 },
        { "transparent colours of their own only", 300, 140, every(Pack(0, 9, 9, 9)), 0 },
        { "thickness alone in the last tile", 300, 140,
            [](int32_t x, int32_t y) {
                return x == 299 && y == 139 ? std::optional<PaintCell>(PaintCell { 0, 7, 0, 0 }) : std::nullopt;
            },
            1 },
        { "the flag alone, in tiles of the first column", 200, 400,
            [](int32_t x, int32_t y) {
                return x == 5 && y % 150 == 0 ? std::optional<PaintCell>(PaintCell { 0, 0, 1, 0 }) : std::nullopt;
            },
            3 },
        { "sheen and metal alone, in tiles of the last row", 400, 200,
            [](int32_t x, int32_t y) {
                return y == 199 && x % 200 == 0 ? std::optional<PaintCell>(PaintCell { 0, 0, 0x80, 0 })
                    : y == 130 && x == 399      ? std::optional<PaintCell>(PaintCell { 0, 0, 0, 3 })
                                                : std::nullopt;
            },
            3 },
        { "noisy colours beside empty tiles", 300, 290,
            [](int32_t x, int32_t y) {
                if (x >= 128 && x < 256)
                    return std::optional<PaintCell>();
                const uint32_t hash = (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u);
                return std::optional<PaintCell>(PaintCell {
                    ((1u + hash % 255u) << 24) | (hash & 0xFFFFFFu), static_cast<uint16_t>(hash >> 16), 0, 0 });
            },
            6 },
        { "an 8 x 8 layer (every record raw)", 8, 8, every(Pack(3, 1, 2, 3)), 1 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CPaintCellMap source;
        ASSERT_EQ(source.SetSize(k.w, k.h), 0);
        {
            CPaintCellNav nav(&source, nullptr);
            // An opaque cell first makes the tile, so that a transparent colour of its own stays in it.
            const PaintCell opaque { Pack(255, 0, 0, 0), 0, 0, 0 };
            for (int32_t y = 0; y < k.h; ++y) {
                for (int32_t x = 0; x < k.w; ++x) {
                    if (const std::optional<PaintCell> cell = k.cell(x, y)) {
                        nav.WriteCellAt(x, y, &opaque);
                        nav.WriteCellAt(x, y, &*cell);
                    }
                }
            }
        }
        // The records as the format has them (our writer writes nothing for a layer without paint), and
        // the same cells with every record raw.
        const std::vector<uint8_t> raw = RawRecords(source);
        for (const std::vector<uint8_t>& bytes : { ReferenceWriter(source, nullptr).Records(), raw }) {
            CellTileArena& arena = CellTileArena::Get();
            const int32_t before = arena.TilesInUse();
            FileInMemory file(bytes);
            ChunkHeader header;
            ASSERT_EQ(ReadChunkHeader(file.Stream(), &header), kResultOK);
            CPaintCellMap checked;
            int64_t tiles = -1;
            ASSERT_EQ(checked.CheckCellRecords(file.Stream(), header, file.Stream()->GetSize(), 32000, 32000, &tiles),
                kResultOK);
            EXPECT_EQ(arena.TilesInUse(), before) << "the check made tiles";
            EXPECT_EQ(checked.Width(), k.w);
            EXPECT_EQ(tiles, k.tiles);
            CPaintCellMap read;
            ASSERT_EQ(ReadRecords(read, bytes), kResultOK);
            EXPECT_EQ(arena.TilesInUse() - before, tiles) << "the tiles the read made";
        }
    }
}

// A map of w x h cells painted by cell (written right to left, so that tiles exist before the
// transparent cells at their left are written).
void PaintBy(CPaintCellMap& map, int32_t w, int32_t h, const std::function<PaintCell(int32_t, int32_t)>& cell)
{
    ASSERT_EQ(map.SetSize(w, h), 0);
    CPaintCellNav nav(&map, nullptr);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = w - 1; x >= 0; --x) {
            const PaintCell c = cell(x, y);
            nav.WriteCellAt(x, y, &c);
        }
    }
}

// Reads (or, with check, checks) the records that start at offset at of a block, with layouts, as a
// document's reader reads a layer's.
int32_t ReadRecordsAt(
    CPaintCellMap& map, vCMemFile* stream, size_t at, CellRecordLayouts* layouts, bool check, int64_t* tiles = nullptr)
{
    ChunkHeader header;
    if (int32_t result = stream->Seek(static_cast<int64_t>(at)))
        return result;
    if (int32_t result = ReadChunkHeader(stream, &header))
        return result;
    // Held in memory only within a limit the stream holds, as a document's layer record gives it.
    const int64_t limit = stream->GetSize();
    return check ? map.CheckCellRecords(stream, header, limit, 32000, 32000, tiles, layouts)
                 : map.ReadCellRecords(stream, header, limit, 32000, 32000, layouts);
}

// A document's check keeps where the rows of each layer's records lie in the block it holds, and the
// read after it takes them instead of walking the rows again: every layer gets the cells (and the check
// the tile count) it gets without them, on one worker and on four. Layouts are taken only for the very
// records they were found for: not for records of another block, even ones whose heads are the same
// (the rows of a layer turned upside down code to records of the same lengths with their bands and the
// rows the one-block reader cuts elsewhere), and none are kept for records too large to hold.
TEST(CellRecords, AReadTakesTheRowLayoutsItsCheckFoundInTheSameBlock)
{
    auto hash = [](int32_t x, int32_t y) {
        return (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u);
    };
    // Rows the one-block reader reads in part: plain rows, then from row 895 on wide rows of pairs.
    const auto cut = [](int32_t x, int32_t y) { return PartReadCell(x, y, static_cast<uint16_t>(y % 3)); };
    // Runs of every length, a different one on every row.
    const auto runs = [&](int32_t x, int32_t y) {
        const uint32_t k = hash(x / (1 + y % 17), y);
        return PaintCell { (k % 5 == 0 ? 0u : 0xFF000000u) | (k & 0xFFFFFFu), static_cast<uint16_t>(k >> 20),
            static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k % 3 == 0 ? k : 0) };
    };
    const auto flipped = [](const std::function<PaintCell(int32_t, int32_t)>& cell, int32_t h) {
        return [cell, h](int32_t x, int32_t y) { return cell(x, h - 1 - y); };
    };
    struct Layer {
        int32_t w;
        int32_t h;
        std::function<PaintCell(int32_t, int32_t)> cell;
    };
    struct Case {
        const char* what;
        std::vector<Layer> layers; // one after another in the block
        std::vector<Layer> others; // read from another block at the same offsets
        int64_t heldLimit;
        int32_t taken;
    };
    const Case cases[] = {
        { "two layers of the same size in one block", { { 300, 910, cut }, { 300, 910, runs } }, {},
            CPaintCellMap::kHeldLayerBytes, 2 },
        { "records of another block with the same heads", { { 300, 910, cut }, { 130, 700, runs } },
            { { 300, 910, flipped(cut, 910) }, { 130, 700, flipped(runs, 700) } }, CPaintCellMap::kHeldLayerBytes, 2 },
        { "records too large to hold", { { 300, 910, cut }, { 130, 700, runs } }, {}, 0, 0 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto block = [](const std::vector<Layer>& layers, std::vector<size_t>* offsets) {
            std::vector<uint8_t> bytes;
            for (const Layer& layer : layers) {
                CPaintCellMap source;
                PaintBy(source, layer.w, layer.h, layer.cell);
                offsets->push_back(bytes.size());
                const std::vector<uint8_t> records = WriteRecords(source, nullptr, true);
                bytes.insert(bytes.end(), records.begin(), records.end());
            }
            return bytes;
        };
        std::vector<size_t> offsets;
        std::vector<size_t> otherOffsets;
        FileInMemory file(block(k.layers, &offsets));
        FileInMemory other(block(k.others, &otherOffsets));
        ASSERT_EQ(offsets.size() >= otherOffsets.size()
                && std::equal(otherOffsets.begin(), otherOffsets.end(), offsets.begin()),
            true);
        for (const int32_t workers : { 1, 4 }) {
            SCOPED_TRACE(testing::Message() << workers << " workers");
            WorkerPoolScope pool(4, workers);
            const CellRecordOptions held { .heldLayerBytes = k.heldLimit, .readAhead = true };
            CellRecordLayouts layouts(file.Data(), file.Stream()->GetSize());
            for (size_t i = 0; i < offsets.size(); ++i) {
                CPaintCellMap checked;
                CPaintCellMap plain;
                checked.SetRecordOptions(held);
                plain.SetRecordOptions(held);
                int64_t tiles = -1;
                int64_t plainTiles = -2;
                ASSERT_EQ(ReadRecordsAt(checked, file.Stream(), offsets[i], &layouts, true, &tiles), kResultOK);
                ASSERT_EQ(ReadRecordsAt(plain, file.Stream(), offsets[i], nullptr, true, &plainTiles), kResultOK);
                EXPECT_EQ(tiles, plainTiles) << "layer " << i;
            }
            // Each read against the read of the same records without layouts.
            auto readEach = [&](FileInMemory& from, const std::vector<size_t>& at) {
                for (size_t i = 0; i < at.size(); ++i) {
                    CPaintCellMap read;
                    CPaintCellMap expected;
                    read.SetRecordOptions(held);
                    expected.SetRecordOptions(held);
                    ASSERT_EQ(ReadRecordsAt(read, from.Stream(), at[i], &layouts, false), kResultOK);
                    ASSERT_EQ(ReadRecordsAt(expected, from.Stream(), at[i], nullptr, false), kResultOK);
                    EXPECT_TRUE(TileCells(read) == TileCells(expected)) << "layer " << i;
                }
            };
            readEach(file, offsets);
            EXPECT_EQ(layouts.Taken(), k.taken);
            readEach(other, otherOffsets);
            EXPECT_EQ(layouts.Taken(), k.taken) << "a layout taken for another block's records";
        }
    }
}

// A check given an allowance of tiles decodes the cells right behind its walk, and the read after it
// takes them: the cells of a read of the same records without layouts (rows the one-block reader reads
// in part among them) and the check's tile count, on one worker and on four; a layer with one tile more
// than the allowance is only walked. A row broken in the first band, between bands or in the last
// band, of the first record or the last, fails the check with no tile left in use, and the read after
// it has nothing to take and fails too.
TEST(CellRecords, ACheckDecodesBehindItsWalkAndARowBrokenAnywhereLeavesNoCells)
{
    constexpr int32_t kW = 300;
    constexpr int32_t kH = 910; // eight bands, the last of 14 rows
    // Plain rows, then from row 895 on wide rows the one-block reader reads in part, with transparent
    // colours at the start of a tile that the part read first made.
    const auto cell = [](int32_t x, int32_t y) {
        if (x >= 256 && y < 895)
            return PaintCell {};
        uint32_t colour = Pack(255, 1, 2, static_cast<uint32_t>(y & 0xFF));
        if (x >= 256 && x < 262)
            colour = Pack(0, 9, 9, static_cast<uint32_t>(x));
        else if (x >= 262)
            colour = Pack(255, 200, static_cast<uint32_t>((x - 262) / 2), 7);
        return PaintCell { colour, static_cast<uint16_t>(y % 3), 0, 0 };
    };
    CPaintCellMap source;
    PaintBy(source, kW, kH, cell);
    const std::vector<uint8_t> whole = WriteRecords(source, nullptr, true);
    const std::vector<Record> records = Records(whole);
    ASSERT_EQ(records.size(), 5u);
    for (const int32_t c : { 0, 4 })
        ASSERT_NE(Int32At(whole, records[static_cast<size_t>(c)].payload + 12), 0) << "record " << c << " run-length";
    CPaintCellMap expected;
    ASSERT_EQ(ReadRecords(expected, whole), kResultOK);
    const int64_t tileCount = expected.TileCount();
    int64_t expectedTiles = -1;
    {
        FileInMemory file(whole);
        CPaintCellMap checked;
        ASSERT_EQ(ReadRecordsAt(checked, file.Stream(), 0, nullptr, true, &expectedTiles), kResultOK);
    }
    struct Case {
        const char* what;
        int32_t record; // -1: none broken
        int32_t row;
        int64_t allowance;
    };
    const Case cases[] = {
        { "whole, within the allowance", -1, 0, tileCount },
        { "whole, one tile past the allowance", -1, 0, tileCount - 1 },
        { "first record, first band", 0, 0, tileCount },
        { "first record, between bands", 0, 600, tileCount },
        { "first record, last band", 0, kH - 1, tileCount },
        { "last record, first band", 4, 0, tileCount },
        { "last record, between bands", 4, 600, tileCount },
        { "last record, last band", 4, kH - 1, tileCount },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<uint8_t> bytes = whole;
        if (k.record >= 0) {
            // A repeat run past the row's end.
            const uint32_t past = 0x7FFFFFFFu;
            std::memcpy(
                &bytes[cellrows::RowOffset(bytes, records[static_cast<size_t>(k.record)].payload, k.row)], &past, 4);
        }
        FileInMemory file(bytes);
        for (const int32_t workers : { 1, 4 }) {
            SCOPED_TRACE(testing::Message() << workers << " workers");
            WorkerPoolScope pool(4, workers);
            const int32_t before = CellTileArena::Get().TilesInUse();
            {
                CellRecordLayouts layouts(file.Data(), file.Stream()->GetSize());
                layouts.AllowDecodedTiles(k.allowance);
                CPaintCellMap checked;
                CPaintCellMap read;
                int64_t tiles = -1;
                const int32_t answer = ReadRecordsAt(checked, file.Stream(), 0, &layouts, true, &tiles);
                if (k.record >= 0) {
                    EXPECT_EQ(answer, kResultEndOfData);
                    EXPECT_EQ(CellTileArena::Get().TilesInUse(), before) << "tiles a failed check left in use";
                    EXPECT_EQ(ReadRecordsAt(read, file.Stream(), 0, &layouts, false), kResultEndOfData);
                    EXPECT_EQ(layouts.DecodedTaken(), 0);
                    continue;
                }
                ASSERT_EQ(answer, kResultOK);
                EXPECT_EQ(tiles, expectedTiles);
                ASSERT_EQ(ReadRecordsAt(read, file.Stream(), 0, &layouts, false), kResultOK);
                EXPECT_EQ(layouts.Taken(), 1);
                EXPECT_EQ(layouts.DecodedTaken(), k.allowance >= tileCount ? 1 : 0);
                EXPECT_TRUE(TileCells(read) == TileCells(expected));
            }
            EXPECT_EQ(CellTileArena::Get().TilesInUse(), before) << "tiles left once the maps and layouts went";
        }
    }
}

// Most layers write one value across whole rows of their thickness, flag, sheen and metal records, and
// a decode fills a plane once for the rows that repeat it. Rows of one value, of mixed values between
// them, of the same value again after them and of another value, in every record and with raw records
// among them: the read and the check that decodes behind its walk make the cells of the cell-by-cell
// reader, on one worker and on four.
TEST(CellRecords, PlanesOfOneValueRowAfterRowDecodeAsEveryRowWritesThem)
{
    // The value a record's row y takes at x: the row's kind, from y, picks one of five.
    const auto value = [](int32_t x, int32_t y, uint32_t one, uint32_t other) {
        switch (y % 7) {
        case 2:
            return static_cast<uint32_t>(x * 37 + y); // mixed
        case 4:
            return other;
        case 5:
            return 0u;
        case 6:
            return x < 150 ? one : other; // two runs
        default:
            return one; // rows 0, 1 and 3: the same value, before and after a mixed row
        }
    };
    struct Case {
        const char* what;
        int32_t w;
        int32_t h;
        std::function<PaintCell(int32_t, int32_t)> cell;
    };
    const Case cases[] = {
        { "every record but the colours", 300, 270,
            [&](int32_t x, int32_t y) {
                return PaintCell { Pack(255, 3, 4, static_cast<uint32_t>(y & 0xFF)),
                    static_cast<uint16_t>(value(x, y, 300, 7)), static_cast<uint8_t>(value(x, y, 0x41, 0x80)),
                    static_cast<uint8_t>(value(x, y + 3, 9, 200)) };
            } },
        { "shifted between records, transparent colours, raw metal", 260, 140,
            [&](int32_t x, int32_t y) {
                const uint32_t k = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
                return PaintCell { y % 3 == 0 ? 0x00ABCDEFu : Pack(200, 1, 2, 3),
                    static_cast<uint16_t>(value(x, y + 1, 5, 0)), static_cast<uint8_t>(value(x, y + 2, 0xFF, 1)),
                    static_cast<uint8_t>(k >> 5) };
            } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CPaintCellMap source;
        PaintBy(source, k.w, k.h, k.cell);
        const std::vector<uint8_t> bytes = WriteRecords(source, nullptr, true);
        const std::vector<Record> records = Records(bytes);
        ASSERT_EQ(records.size(), 5u);
        for (const int32_t c : { 1, 2, 3 })
            ASSERT_NE(Int32At(bytes, records[static_cast<size_t>(c)].payload + 12), 0)
                << "record " << c << " run-length";
        CPaintCellMap expected;
        ReadOneCellAtATime(expected, bytes);
        FileInMemory file(bytes);
        for (const int32_t workers : { 1, 4 }) {
            SCOPED_TRACE(testing::Message() << workers << " workers");
            WorkerPoolScope pool(4, workers);
            DirtyFreeTiles();
            CPaintCellMap read;
            ASSERT_EQ(ReadRecords(read, bytes), kResultOK);
            EXPECT_EQ(TilesPresent(read), TilesPresent(expected));
            EXPECT_EQ(layertest::AllCells(read), layertest::AllCells(expected));
            CellRecordLayouts layouts(file.Data(), file.Stream()->GetSize());
            layouts.AllowDecodedTiles(expected.TileCount());
            CPaintCellMap checked;
            CPaintCellMap taken;
            ASSERT_EQ(ReadRecordsAt(checked, file.Stream(), 0, &layouts, true), kResultOK);
            ASSERT_EQ(ReadRecordsAt(taken, file.Stream(), 0, &layouts, false), kResultOK);
            EXPECT_EQ(layouts.DecodedTaken(), 1);
            EXPECT_EQ(TilesPresent(taken), TilesPresent(expected));
            EXPECT_EQ(layertest::AllCells(taken), layertest::AllCells(expected));
        }
    }
}

// A check takes a layer's largest number of tiles from its allowance before it decodes the layer, and
// gives back what the decode did not make: layers painted in one column of tiles leave room for the
// layers after them, so that an allowance of two layers' tiles less one has the check decode three; layers
// painted all over give nothing back, so that the same allowance less what one of them made decodes only
// the first. The tiles the checks hold never pass the allowance, and every read gets the cells of a plain
// read, on one worker and on four.
TEST(CellRecords, ACheckGivesBackTheTilesItsDecodeDidNotMake)
{
    constexpr int32_t kW = 300;
    constexpr int32_t kH = 910;
    const auto column = [](int32_t x, int32_t y) {
        return x < 128 ? PaintCell { Pack(255, 3, static_cast<uint32_t>(x), static_cast<uint32_t>(y & 0xFF)), 2, 0, 0 }
                       : PaintCell {};
    };
    const auto whole = [](int32_t x, int32_t y) {
        return PaintCell { Pack(255, static_cast<uint32_t>(x & 0xFF), 5, static_cast<uint32_t>(y & 0xFF)), 1, 0, 0 };
    };
    struct Case {
        const char* what;
        std::function<PaintCell(int32_t, int32_t)> cell;
        int32_t layers;
        bool lessOneLayersTiles; // the allowance less the tiles one layer made
        int32_t decoded;
    };
    const Case cases[] = {
        { "three layers in one column of tiles", column, 3, false, 3 },
        { "two layers painted all over", whole, 2, true, 1 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CPaintCellMap source;
        PaintBy(source, kW, kH, k.cell);
        const std::vector<uint8_t> records = WriteRecords(source, nullptr, true);
        std::vector<uint8_t> bytes;
        std::vector<size_t> offsets;
        for (int32_t i = 0; i < k.layers; ++i) {
            offsets.push_back(bytes.size());
            bytes.insert(bytes.end(), records.begin(), records.end());
        }
        CPaintCellMap expected;
        ASSERT_EQ(ReadRecords(expected, records), kResultOK);
        int64_t made = 0;
        for (int32_t n = 0; n < expected.TileCount(); ++n)
            made += expected.LoadTile(n) ? 1 : 0;
        ASSERT_GT(made, 0);
        const int64_t allowance
            = 2 * expected.TileCount() - 1 - (k.lessOneLayersTiles ? expected.TileCount() - made : 0);
        FileInMemory file(bytes);
        for (const int32_t workers : { 1, 4 }) {
            SCOPED_TRACE(testing::Message() << workers << " workers");
            WorkerPoolScope pool(4, workers);
            CellTileArena& arena = CellTileArena::Get();
            const int32_t inUse = arena.TilesInUse();
            {
                CellRecordLayouts layouts(file.Data(), file.Stream()->GetSize());
                layouts.AllowDecodedTiles(allowance);
                for (size_t at : offsets) {
                    CPaintCellMap checked;
                    int64_t tiles = -1;
                    ASSERT_EQ(ReadRecordsAt(checked, file.Stream(), at, &layouts, true, &tiles), kResultOK);
                    EXPECT_EQ(tiles, made);
                    EXPECT_LE(arena.TilesInUse() - inUse, allowance) << "tiles the checks hold";
                }
                for (size_t at : offsets) {
                    CPaintCellMap read;
                    ASSERT_EQ(ReadRecordsAt(read, file.Stream(), at, &layouts, false), kResultOK);
                    EXPECT_TRUE(TileCells(read) == TileCells(expected)) << "layer at " << at;
                }
                EXPECT_EQ(layouts.Taken(), k.layers);
                EXPECT_EQ(layouts.DecodedTaken(), k.decoded);
            }
            EXPECT_EQ(arena.TilesInUse(), inUse) << "tiles left once the maps and layouts went";
        }
    }
}

// A check that decodes behind its walk counts the tiles its decode made, a plain check those its walks
// tally: the same count where a single record's value makes a tile (a least alpha, a thickness, the flag,
// a sheen, a metal alone) and where none does (a transparent colour), beside rows the one-block reader
// reads in part, on one worker and on four. A check whose decode runs out of memory part-way (the tile
// arena's limit: in the first band, or in the last after the part rows were walked) walks the rows again:
// it counts the same, leaves no tile in use, and the read after it takes the layouts of that walk and
// gets the cells of a plain read.
TEST(CellRecords, ACheckCountsTheTilesItsDecodeMadeAndWalksAgainWhenItRunsOutOfMemory)
{
    constexpr int32_t kW = 300;
    constexpr int32_t kH = 910;
    // Sparse cells, each tile's of one kind (by its column and row of tiles); rows from 895 on are read in
    // part by the one-block reader.
    const auto cell = [](int32_t x, int32_t y) {
        if (y >= 895)
            return PartReadCell(x, y, 1);
        if ((x * 7 + y * 3) % 11 != 0)
            return PaintCell {};
        switch (((x >> 7) + 3 * (y >> 7)) % 7) {
        case 0:
            return PaintCell { Pack(0, 9, 9, 9), 0, 0, 0 };
        case 1:
            return PaintCell { Pack(1, 0, 0, 0), 0, 0, 0 };
        case 2:
            return PaintCell { 0, 7, 0, 0 };
        case 3:
            return PaintCell { 0, 0, PaintCell::kFlagBit, 0 };
        case 4:
            return PaintCell { 0, 0, 2, 0 };
        case 5:
            return PaintCell { 0, 0, 0, 5 };
        default:
            return PaintCell {};
        }
    };
    CPaintCellMap source;
    PaintBy(source, kW, kH, cell);
    const std::vector<uint8_t> bytes = WriteRecords(source, nullptr, true);
    FileInMemory file(bytes);
    CellTileArena& arena = CellTileArena::Get();
    for (const int32_t workers : { 1, 4 }) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        WorkerPoolScope pool(4, workers);
        CPaintCellMap expected;
        const int32_t before = arena.TilesInUse();
        ASSERT_EQ(ReadRecordsAt(expected, file.Stream(), 0, nullptr, false), kResultOK);
        const int64_t made = arena.TilesInUse() - before;
        ASSERT_GT(made, 8);
        {
            CPaintCellMap plain;
            int64_t tiles = -1;
            ASSERT_EQ(ReadRecordsAt(plain, file.Stream(), 0, nullptr, true, &tiles), kResultOK);
            EXPECT_EQ(tiles, made) << "a plain check";
        }
        // The tiles the decode may make: all, 4 (it runs out in the first band), all but the last.
        for (const int64_t room : { made, int64_t { 4 }, made - 1 }) {
            SCOPED_TRACE(testing::Message() << "room for " << room << " of " << made << " tiles");
            const bool outOfMemory = room < made;
            const int32_t inUse = arena.TilesInUse();
            {
                CellRecordLayouts layouts(file.Data(), file.Stream()->GetSize());
                layouts.AllowDecodedTiles(expected.TileCount());
                CPaintCellMap checked;
                int64_t tiles = -1;
                arena.SetTileLimit(inUse + static_cast<int32_t>(room));
                const int32_t answer = ReadRecordsAt(checked, file.Stream(), 0, &layouts, true, &tiles);
                arena.SetTileLimit(CellTileArena::kNoTileLimit);
                ASSERT_EQ(answer, kResultOK);
                EXPECT_EQ(tiles, made);
                if (outOfMemory)
                    EXPECT_EQ(arena.TilesInUse(), inUse) << "tiles the dropped decode left in use";
                CPaintCellMap read;
                ASSERT_EQ(ReadRecordsAt(read, file.Stream(), 0, &layouts, false), kResultOK);
                EXPECT_EQ(layouts.Taken(), 1);
                EXPECT_EQ(layouts.DecodedTaken(), outOfMemory ? 0 : 1);
                EXPECT_TRUE(TileCells(read) == TileCells(expected));
            }
            EXPECT_EQ(arena.TilesInUse(), inUse) << "tiles left once the maps and layouts went";
        }
    }
}

} // namespace
