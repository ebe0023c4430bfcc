// Opening what does not fit: a few bytes announcing a huge painting cost little and are refused (5)
// before anything is allocated, and a document whose layers run out of memory while they are read is
// refused (5) with the painting that was open brought back whole, never opened with layers missing.

#include <tests/document/DocumentTestSupport.h>

#include <canvas/CellTileArena.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <host/HostChildProcess.h>
#include <host/HostMemory.h>
#include <imaging/CImage.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace doctest;
using namespace PaintingDocument;

class DocumentOpenMemoryTest : public DocumentFixture { };

struct LayerFacts {
    int32_t type;
    std::u16string name;
    std::vector<uint64_t> cells;
    bool operator==(const LayerFacts&) const = default;
};

std::vector<LayerFacts> Facts(CCanvas& canvas)
{
    std::vector<LayerFacts> facts;
    for (CLayerBase* layer : canvas.GetLayerManager()->GetLayers())
        facts.push_back(LayerFacts { layer->GetType(), std::u16string(layer->GetName().View()), CellWords(layer) });
    return facts;
}

// A painting of w x h in host with count paint layers, every cell of each painted from seed on.
void PaintedPainting(TestHost& host, int32_t w, int32_t h, int32_t count, uint32_t seed)
{
    NewPainting(host, w, h);
    CLayerManager* stack = host.canvas.GetLayerManager();
    for (int32_t i = 1; i < count; ++i)
        ASSERT_EQ(stack->CreateLayer(i, kLayerTypePaint), kResultOK);
    stack->Normalise();
    for (int32_t i = 0; i < count; ++i)
        PaintPattern(
            dynamic_cast<CLayer*>(stack->GetLayers()[i]), vCRect { 0, 0, w, h }, seed + static_cast<uint32_t>(i));
}

// Saves host's painting under name at path.
void SaveAs(TestHost& host, const char16_t* name, const std::string& path)
{
    CProjectInfo info;
    info.sName = vCString(name);
    ASSERT_EQ(Save(host, info, path), kResultOK);
}

// A document of our own writing that announces a painting of side x side and holds nothing else
// (header), or also one empty paint layer of that size and the chunks that close a whole document.
std::string AnnouncingDocument(int32_t side, bool withEmptyLayer)
{
    vCMemFile file;
    EXPECT_EQ(file.WriteBytes("Corvid Atelier Project file. \r\nPinxora 2\r\n", 42), kResultOK);
    EXPECT_EQ(file.WriteULong(kVersion), kResultOK);
    vCMemFile info;
    EXPECT_EQ(info.WriteBytes(u"Vast", 8), kResultOK);
    EXPECT_EQ(info.WriteUShort(0), kResultOK);
    EXPECT_EQ(info.WriteULong(static_cast<uint32_t>(side)), kResultOK);
    EXPECT_EQ(info.WriteULong(static_cast<uint32_t>(side)), kResultOK);
    const std::vector<uint8_t> payload = StreamBytes(info);
    EXPECT_EQ(WriteBytesChunk(&file, kTagInfo, payload.data(), static_cast<int32_t>(payload.size())), kResultOK);
    if (withEmptyLayer) {
        CLayer layer;
        EXPECT_EQ(layer.SetSize(side, side), kResultOK);
        EXPECT_EQ(layer.WriteToStream(&file, 0, 1, nullptr, nullptr), kResultOK);
        EXPECT_EQ(WriteULongChunk(&file, kTagCurrentLayer, 0), kResultOK);
        EXPECT_EQ(WriteBytesChunk(&file, kTagTracingName, u"\r\n", 4), kResultOK);
    }
    const std::vector<uint8_t> bytes = StreamBytes(file);
    return std::string(bytes.begin(), bytes.end());
}

// Appends the little-endian bytes of value.
template<typename T> void PutLE(std::string& out, T value)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFFu));
}

template<typename T> T GetLE(const std::string& bytes, size_t at)
{
    uint64_t value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return static_cast<T>(value);
}

// A whole document of a w x h painting holding one paint layer whose cells are written run-length,
// row by row: a row that painted(y) picks is one run of the colour word 0xFF336699 (the other channels
// empty), every other row one run of empty cells. A few bytes a row stand for a whole row of cells.
// The layer's record is our writer's, with its cell planes replaced by these.
template<typename Painted> std::string RunLengthDocument(int32_t w, int32_t h, Painted painted)
{
    constexpr int32_t kValueSizes[CPaintCellMap::kChannelCount] = { 4, 2, 2, 1, 1 };
    std::string planes;
    PutLE<uint32_t>(planes, CPaintCellMap::kCellCountTag);
    PutLE<int64_t>(planes, 4);
    PutLE<int32_t>(planes, CPaintCellMap::kChannelCount);
    for (int32_t c = 0; c < CPaintCellMap::kChannelCount; ++c) {
        const int32_t vs = kValueSizes[c];
        PutLE<uint32_t>(planes, CPaintCellMap::kChannelRecordTag);
        PutLE<int64_t>(planes, 16 + static_cast<int64_t>(h) * (4 + vs));
        for (int32_t field : { w, h, c, 1 })
            PutLE<int32_t>(planes, field);
        for (int32_t y = 0; y < h; ++y) {
            PutLE<uint32_t>(planes, static_cast<uint32_t>(w));
            const uint32_t value = c == 0 && painted(y) ? 0xFF336699u : 0u;
            for (int32_t i = 0; i < vs; ++i)
                planes.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
        }
    }
    // Our writer's record of a small painted layer: its planes (the count item and the five records
    // after it) give way to the ones above, and the layer chunk's size follows.
    CLayer small;
    EXPECT_EQ(small.SetSize(8, 8), kResultOK);
    CPaintCellNav nav(small.GetCellMap(), nullptr);
    const PaintCell mark { 0xFF336699u, 0, 0, 0 };
    nav.WriteCellAt(0, 0, &mark);
    vCMemFile record;
    EXPECT_EQ(small.WriteToStream(&record, 0, 1, nullptr, nullptr), kResultOK);
    const std::vector<uint8_t> recordBytes = StreamBytes(record);
    std::string layer(recordBytes.begin(), recordBytes.end());
    const size_t payload = 12;
    const size_t layerEnd = payload + static_cast<size_t>(GetLE<int64_t>(layer, 4));
    size_t at = payload;
    size_t first = 0;
    size_t last = 0;
    while (at + 12 <= layerEnd) {
        const uint32_t tag = GetLE<uint32_t>(layer, at);
        const size_t end = at + 12 + static_cast<size_t>(GetLE<int64_t>(layer, at + 4));
        if (tag == CPaintCellMap::kCellCountTag)
            first = at;
        if (tag == CPaintCellMap::kChannelRecordTag)
            last = end;
        at = end;
    }
    EXPECT_GT(first, 0u);
    EXPECT_GT(last, first);
    layer = layer.substr(0, first) + planes + layer.substr(last);
    const int64_t layerSize = static_cast<int64_t>(layerEnd - payload + planes.size() - (last - first));
    for (size_t i = 0; i < 8; ++i)
        layer[4 + i] = static_cast<char>((static_cast<uint64_t>(layerSize) >> (8 * i)) & 0xFFu);

    vCMemFile file;
    EXPECT_EQ(file.WriteBytes("Corvid Atelier Project file. \r\nPinxora 2\r\n", 42), kResultOK);
    EXPECT_EQ(file.WriteULong(kVersion), kResultOK);
    vCMemFile info;
    EXPECT_EQ(info.WriteBytes(u"Rows", 8), kResultOK);
    EXPECT_EQ(info.WriteUShort(0), kResultOK);
    EXPECT_EQ(info.WriteULong(static_cast<uint32_t>(w)), kResultOK);
    EXPECT_EQ(info.WriteULong(static_cast<uint32_t>(h)), kResultOK);
    const std::vector<uint8_t> infoBytes = StreamBytes(info);
    EXPECT_EQ(WriteBytesChunk(&file, kTagInfo, infoBytes.data(), static_cast<int32_t>(infoBytes.size())), kResultOK);
    EXPECT_EQ(file.WriteBytes(layer.data(), static_cast<int32_t>(layer.size())), kResultOK);
    EXPECT_EQ(WriteULongChunk(&file, kTagCurrentLayer, 0), kResultOK);
    EXPECT_EQ(WriteBytesChunk(&file, kTagTracingName, u"\r\n", 4), kResultOK);
    const std::vector<uint8_t> bytes = StreamBytes(file);
    return std::string(bytes.begin(), bytes.end());
}

// The cells RunLengthDocument's painted rows stand for, in a layer of w x h.
template<typename Painted> std::vector<uint64_t> PaintedRowCells(int32_t w, int32_t h, Painted painted)
{
    CLayer layer;
    EXPECT_EQ(layer.SetSize(w, h), kResultOK);
    CPaintCellNav nav(layer.GetCellMap(), nullptr);
    const PaintCell cell { 0xFF336699u, 0, 0, 0 };
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w && painted(y); ++x)
            nav.WriteCellAt(x, y, &cell);
    }
    return CellWords(&layer);
}

// A failure sink that keeps what the painter is told.
class ToldHost : public ErrorHookHost {
public:
    ToldHost() { SetErrorHookHost(this); }
    ~ToldHost() override { SetErrorHookHost(nullptr); }
    ToldHost(const ToldHost&) = delete;
    ToldHost& operator=(const ToldHost&) = delete;
    void Log(int32_t, const vCString&) override { }
    void Note(const vCString&, const vCString&) override { }
    void Failure(int32_t code, const vCString& message) override
    {
        codes.push_back(code);
        messages.emplace_back(message.View());
    }
    std::vector<int32_t> codes;
    std::vector<std::u16string> messages;
};

// What an open in a child process cost: its result, processor seconds, growth of the resident
// high-water mark, and whether the painting that was open (60 x 60, one painted layer) is unchanged;
// and the processor seconds that reserving (and freeing) the painting's composite alone cost there.
struct OpenFigures {
    bool measured { false };
    int result { -1 };
    double spent { 0.0 };
    double reserving { 0.0 };
    long long growth { 0 };
    bool unchanged { false };
};

// Opens path in a child process (this test program forked) so that nothing else this process holds or
// frees counts; cellBudget (when positive) is the canvas's cell budget there. measured stays false (the
// test skipped) where the system keeps no high-water mark that can be reset.
//
// An open that succeeds reserves the painting's composite, side x side (compositeSide when positive).
// Its pages are only touched where the painting is shown, but a sanitizer build writes its shadow
// memory, an eighth of the reservation, when it is made: for a 16000 x 16000 painting 128 MB, a cost in
// proportion to the painting's size that the program itself does not pay. So the child first times
// making an image of that size alone (and frees it untimed), on the same machine under the same load;
// the tests allow that much on top of their limit.
void OpenInChild(const std::string& path, const std::string& figures, int64_t cellBudget, OpenFigures* out,
    int32_t compositeSide = 0)
{
    const host::ChildOutcome outcome = host::RunInChildProcess([&]() {
        double reserving = 0.0;
        if (compositeSide > 0) {
            CImage composite;
            const double start = host::ProcessCpuSeconds();
            if (composite.CreateForOverwrite(compositeSide, compositeSide, RowAlignment::Packed) != kResultOK)
                return 5;
            reserving = host::ProcessCpuSeconds() - start;
            composite.FreePixels();
        }
        TestHost host;
        PaintedPainting(host, 60, 60, 1, 7);
        if (cellBudget > 0)
            host.canvas.SetCellMemoryBudget(cellBudget);
        const std::vector<LayerFacts> before = Facts(host.canvas);
        if (!host::ResetPeakResident())
            return 3;
        const int64_t resident = host::PeakResidentBytes();
        const double cpu = host::ProcessCpuSeconds();
        CProjectInfo info;
        const int32_t result = Open(host, info, path);
        const double spent = host::ProcessCpuSeconds() - cpu;
        const int64_t growth = host::PeakResidentBytes() - resident;
        const bool unchanged = host.canvas.GetWidth() == 60 && Facts(host.canvas) == before;
        std::FILE* file = std::fopen(figures.c_str(), "w");
        if (!file)
            return 4;
        std::fprintf(file, "%d %.3f %lld %d %.3f\n", result, spent, static_cast<long long>(growth), unchanged ? 1 : 0,
            reserving);
        return std::fclose(file) == 0 ? 0 : 4;
    });
    ASSERT_TRUE(outcome.exited) << "the child ended with signal " << outcome.signal;
    if (outcome.exitCode == 3)
        GTEST_SKIP() << "the system keeps no high-water mark of resident memory that can be reset";
    ASSERT_NE(outcome.exitCode, 5) << "no image of the composite's size could be made";
    ASSERT_EQ(outcome.exitCode, 0) << "the figures were not written";
    int unchanged = 0;
    ASSERT_EQ(std::sscanf(ReadWholeFile(figures).c_str(), "%d %lf %lld %d %lf", &out->result, &out->spent, &out->growth,
                  &unchanged, &out->reserving),
        5);
    out->unchanged = unchanged == 1;
    out->measured = true;
}

// An 86-byte document announcing 16384 x 16384 once cost minutes and more than a gigabyte to open. Now
// such a document opens or is refused within 2 s of processor time and 300 MB more resident memory,
// measured in a child process (this test program forked) so that nothing else this process holds or
// frees counts; refused, it leaves the open painting as it was. A 16000 x 16000 painting within the
// memory budget opens as cheaply: its empty tiles are never made and nothing shown means nothing
// composited (its composite alone would take a gigabyte); what a sanitizer build spends on the shadow of
// that reservation is timed apart and allowed (see OpenInChild).
TEST_F(DocumentOpenMemoryTest, AHugeAnnouncedPaintingOpensOrIsRefusedCheaply)
{
    constexpr double kMostCpuSeconds = 2.0;
    constexpr int64_t kMostGrowthBytes = int64_t { 300 } << 20;
    struct Case {
        const char* what;
        int32_t side;
        bool withEmptyLayer;
        bool opens;
    };
    const Case cases[] = {
        { "the information chunk alone", 16384, false, false },
        { "an empty layer and the closing chunks", 16384, true, false },
        { "a painting within the budget", 16000, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = AnnouncingDocument(c.side, c.withEmptyLayer);
        if (!c.withEmptyLayer) {
            EXPECT_LT(bytes.size(), 100u);
        }
        const std::string path = m_dir.File("vast.ptg");
        ASSERT_TRUE(WriteWholeFile(path, bytes));
        OpenFigures f;
        OpenInChild(path, m_dir.File("figures.txt"), 0, &f, c.opens ? c.side : 0);
        if (!f.measured)
            return;
        if (c.opens) {
            EXPECT_EQ(f.result, kResultOK);
        } else {
            EXPECT_TRUE(f.result == kResultOK || f.result == kResultOutOfMemory) << "result " << f.result;
        }
        EXPECT_LT(f.spent, kMostCpuSeconds + f.reserving)
            << "processor seconds, of which reserving the composite alone took " << f.reserving;
        EXPECT_LT(f.growth, kMostGrowthBytes) << "bytes of resident memory";
        EXPECT_TRUE(f.result == kResultOK || f.unchanged) << "a refused open changed the open painting";
    }
}

// A painting whose size needs more memory than the canvas's budget is refused (5) by the checking pass,
// before anything is allocated, whether or not its layers would fit; a new painting of that size is
// refused the same way. The open painting and its description stay.
TEST_F(DocumentOpenMemoryTest, APaintingPastTheMemoryBudgetIsRefusedBeforeAnythingChanges)
{
    TestHost saved;
    PaintedPainting(saved, 400, 300, 1, 3);
    const std::string path = m_dir.File("wide.ptg");
    SaveAs(saved, u"Wide", path);

    TestHost host;
    PaintedPainting(host, 60, 50, 1, 5);
    const std::vector<LayerFacts> before = Facts(host.canvas);
    host.canvas.SetMemoryBudget(CCanvas::PaintingBytes(400, 300) - 1);
    CProjectInfo info;
    info.sName = vCString(u"Before");
    EXPECT_EQ(Open(host, info, path), kResultOutOfMemory);
    EXPECT_EQ(info.sName.View(), u"Before");
    EXPECT_EQ(host.newPaintings, 0);
    EXPECT_EQ(host.canvas.GetWidth(), 60);
    EXPECT_TRUE(Facts(host.canvas) == before);

    CProjectInfo request;
    request.nWidth = 400;
    request.nHeight = 300;
    EXPECT_EQ(host.canvas.NewPainting(&request), kResultOutOfMemory);
    EXPECT_EQ(host.canvas.GetWidth(), 60);
    EXPECT_TRUE(Facts(host.canvas) == before);

    // At the budget exactly the painting opens whole.
    host.canvas.SetMemoryBudget(CCanvas::PaintingBytes(400, 300));
    ASSERT_EQ(Open(host, info, path), kResultOK);
    EXPECT_TRUE(Facts(host.canvas) == Facts(saved.canvas));
}

// A document whose layers do not all fit in memory (the canvas's cell budget runs out while its third
// layer is read) is refused with 5, never opened with layers missing; the painting that was open comes
// back whole from its file, with its description. A painting never saved comes back empty at its size.
TEST_F(DocumentOpenMemoryTest, LayersThatRunOutOfMemoryPartWayRefuseTheOpenAndKeepTheOpenPainting)
{
    // Four layers of 256 x 256 painted cells: four tiles each.
    TestHost big;
    PaintedPainting(big, 256, 256, 4, 11);
    const std::string bigPath = m_dir.File("layers.ptg");
    SaveAs(big, u"Layers", bigPath);
    const std::vector<LayerFacts> bigFacts = Facts(big.canvas);

    // The open painting: two layers, saved and opened from its own file.
    TestHost small;
    PaintedPainting(small, 90, 70, 2, 2);
    const std::string smallPath = m_dir.File("open.ptg");
    SaveAs(small, u"Open one", smallPath);

    TestHost host;
    CProjectInfo info;
    ASSERT_EQ(Open(host, info, smallPath), kResultOK);
    const std::vector<LayerFacts> before = Facts(host.canvas);
    ASSERT_TRUE(before == Facts(small.canvas));
    const CProjectInfo described = info;

    // Memory with room for two of the four layers (and the open painting's own tiles, which the other
    // one replaces): the cell budget passes, the tiles run out while the layers are read.
    CellTileArena& arena = CellTileArena::Get();
    const int32_t limit = arena.TilesInUse() + 8;
    arena.SetTileLimit(limit);
    EXPECT_EQ(Open(host, info, bigPath), kResultOutOfMemory);
    EXPECT_EQ(arena.TileLimit(), limit) << "the open's tile limit stayed";
    arena.SetTileLimit(CellTileArena::kNoTileLimit);
    EXPECT_EQ(info.sName.View(), described.sName.View());
    EXPECT_TRUE(info.sPath == described.sPath);
    EXPECT_EQ(host.canvas.GetWidth(), 90);
    EXPECT_EQ(host.canvas.GetHeight(), 70);
    EXPECT_TRUE(Facts(host.canvas) == before) << "the painting that was open did not come back whole";

    // With room for every layer the same document opens whole.
    ASSERT_EQ(Open(host, info, bigPath), kResultOK);
    EXPECT_TRUE(Facts(host.canvas) == bigFacts);

    // A painting that has no file comes back as an empty painting of its size.
    TestHost fresh;
    NewPainting(fresh, 80, 60);
    CProjectInfo unsaved;
    unsaved.nWidth = 80;
    unsaved.nHeight = 60;
    arena.SetTileLimit(arena.TilesInUse() + 8);
    EXPECT_EQ(Open(fresh, unsaved, bigPath), kResultOutOfMemory);
    arena.SetTileLimit(CellTileArena::kNoTileLimit);
    EXPECT_EQ(fresh.canvas.GetWidth(), 80);
    EXPECT_EQ(fresh.canvas.GetHeight(), 60);
    ASSERT_EQ(fresh.canvas.GetLayerManager()->GetCount(), 1);
    const std::vector<uint64_t> cells = CellWords(fresh.canvas.GetLayerManager()->GetLayers()[0]);
    EXPECT_TRUE(std::all_of(cells.begin(), cells.end(), [](uint64_t w) { return w == 0; }));
}

} // namespace

namespace {

// The tiles a document's layers will make are counted from their records in the checking pass, before
// any cell is made: a document whose tiles need more than the canvas's cell budget is refused there
// (5, told to the painter with the sizes), the open painting unchanged and nothing made; one at the
// budget exactly opens with the cells its records hold. Empty rows make no tiles, so only the painted
// tile rows count. The same document from our own writer passes and fails at the same budgets.
TEST_F(DocumentOpenMemoryTest, TheCellBudgetIsCheckedFromTheRecordsBeforeAnyCellIsMade)
{
    constexpr int64_t kTile = static_cast<int64_t>(CellTileArena::kTileBytes);
    // 300 x 260: three tiles across, three down; rows 0..127 and 256..259 painted: six tiles.
    constexpr int32_t kW = 300;
    constexpr int32_t kH = 260;
    const auto painted = [](int32_t y) { return y < 128 || y >= 256; };
    const std::string path = m_dir.File("rows.ptg");
    ASSERT_TRUE(WriteWholeFile(path, RunLengthDocument(kW, kH, painted)));
    const std::vector<uint64_t> expected = PaintedRowCells(kW, kH, painted);

    // The same painting saved by our writer (run-length too, with a grain and the property block).
    TestHost saved;
    NewPainting(saved, kW, kH);
    auto* ground = dynamic_cast<CLayer*>(saved.canvas.GetLayerManager()->GetLayers()[0]);
    {
        CPaintCellNav nav(ground->GetCellMap(), nullptr);
        const PaintCell cell { 0xFF336699u, 0, 0, 0 };
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW && painted(y); ++x)
                nav.WriteCellAt(x, y, &cell);
    }
    const std::string ownPath = m_dir.File("own.ptg");
    SaveAs(saved, u"Own", ownPath);

    struct Case {
        const char* what;
        const std::string* file;
        int64_t budget;
        int32_t result;
    };
    const Case cases[] = {
        { "crafted, one tile short", &path, 6 * kTile - 1, kResultOutOfMemory },
        { "crafted, at the budget", &path, 6 * kTile, kResultOK },
        { "crafted, with room to spare", &path, 100 * kTile, kResultOK },
        { "our writer's, one tile short", &ownPath, 6 * kTile - 1, kResultOutOfMemory },
        { "our writer's, at the budget", &ownPath, 6 * kTile, kResultOK },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        PaintedPainting(host, 60, 50, 2, 9);
        const std::vector<LayerFacts> before = Facts(host.canvas);
        host.canvas.SetCellMemoryBudget(c.budget);
        CellTileArena& arena = CellTileArena::Get();
        const int32_t inUse = arena.TilesInUse();
        ToldHost told;
        CProjectInfo info;
        info.sName = vCString(u"Before");
        ASSERT_EQ(Open(host, info, *c.file), c.result);
        if (c.result != kResultOK) {
            EXPECT_EQ(host.newPaintings, 0);
            EXPECT_EQ(info.sName.View(), u"Before");
            EXPECT_TRUE(Facts(host.canvas) == before);
            EXPECT_EQ(arena.TilesInUse(), inUse) << "tiles were made for a refused document";
            ASSERT_EQ(told.codes.size(), 1u);
            EXPECT_EQ(told.codes[0], kResultOutOfMemory);
            EXPECT_NE(told.messages[0].find(u"The layers of this painting need at least 1 MB"), std::u16string::npos);
            continue;
        }
        EXPECT_TRUE(told.codes.empty());
        ASSERT_EQ(host.canvas.GetLayerManager()->GetCount(), 1);
        EXPECT_TRUE(CellWords(host.canvas.GetLayerManager()->GetLayers()[0]) == expected);
    }
}

// A 136 KB run-length document whose rows stand for 512 MB of painted cells, opened under a 256 MB cell
// budget, once made tiles until the budget ran out before it failed. Now it is refused by the checking
// pass within a fraction of that memory and time, measured in a child process as above; the open
// painting stays. The same rows within the budget would open (the case above shows the count exact).
TEST_F(DocumentOpenMemoryTest, AFewBytesStandingForMoreCellsThanTheBudgetAreRefusedCheaply)
{
    constexpr double kMostCpuSeconds = 2.0;
    constexpr int64_t kMostGrowthBytes = int64_t { 64 } << 20;
    constexpr int32_t kSide = 8192;
    const std::string bytes = RunLengthDocument(kSide, kSide, [](int32_t) { return true; });
    EXPECT_LT(bytes.size(), 400u << 10);
    const std::string path = m_dir.File("rows.ptg");
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    OpenFigures f;
    OpenInChild(path, m_dir.File("figures.txt"), int64_t { 256 } << 20, &f);
    if (!f.measured)
        return;
    EXPECT_EQ(f.result, kResultOutOfMemory);
    EXPECT_LT(f.spent, kMostCpuSeconds) << "processor seconds";
    EXPECT_LT(f.growth, kMostGrowthBytes) << "bytes of resident memory";
    EXPECT_TRUE(f.unchanged) << "a refused open changed the open painting";
}

} // namespace
