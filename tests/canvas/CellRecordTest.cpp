// The cell records of a paint layer: exact lengths, raw and run-length forms, byte-exact round trips,
// and readers that refuse damaged or cut-off records without touching the layer.

#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <host/HostFolders.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage16.h>
#include <tests/support/FileInMemory.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

std::vector<uint8_t> Bytes(vCMemFile& stream)
{
    std::vector<uint8_t> out(static_cast<size_t>(stream.GetSize()));
    if (!out.empty())
        std::memcpy(out.data(), stream.Data(), out.size());
    return out;
}

std::vector<uint8_t> WriteRecords(CPaintCellMap& map, CImNav16* mask = nullptr)
{
    vCMemFile stream;
    EXPECT_EQ(map.WriteCellRecords(&stream, mask), kResultOK);
    return Bytes(stream);
}

// Reads records written by WriteCellRecords: the count chunk's header, then the rest.
int32_t ReadRecords(CPaintCellMap& map, const std::vector<uint8_t>& bytes, int32_t maxSide = 32000)
{
    FileInMemory file(bytes);
    ChunkHeader header;
    if (int32_t result = ReadChunkHeader(file.Stream(), &header))
        return result;
    return map.ReadCellRecords(file.Stream(), header, kNoChunkLimit, maxSide, maxSide);
}

std::vector<PaintCell> ReadAll(CPaintCellMap& map)
{
    std::vector<PaintCell> cells(static_cast<size_t>(map.Width()) * map.Height());
    CPaintCellNav nav(&map, nullptr);
    for (int32_t y = 0; y < map.Height(); ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < map.Width(); ++x) {
            PaintCell* cell = nav.NextCell(1);
            cells[static_cast<size_t>(y) * map.Width() + x] = cell ? *cell : PaintCell {};
        }
    }
    return cells;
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
    EXPECT_EQ(ReadAll(back), ReadAll(map));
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
    const std::vector<PaintCell> before = ReadAll(layer);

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
        EXPECT_EQ(ReadAll(layer), before) << c.what;
    }
    // Cut off anywhere: refused, the layer untouched.
    for (size_t cut = 12; cut < bytes.size(); cut += bytes.size() / 61 + 1) {
        std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
        EXPECT_NE(ReadRecords(layer, shorter), 0) << cut;
        ASSERT_EQ(layer.Width(), 20) << cut;
    }
    EXPECT_EQ(ReadAll(layer), before);
    ASSERT_EQ(ReadRecords(layer, bytes, 150), 0);
    EXPECT_EQ(ReadAll(layer), ReadAll(source));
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

} // namespace
