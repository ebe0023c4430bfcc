// Opening what does not fit: a few bytes announcing a huge painting cost little and are refused (5)
// before anything is allocated, and a document whose layers run out of memory while they are read is
// refused (5) with the painting that was open brought back whole, never opened with layers missing.

#include <tests/document/DocumentTestSupport.h>

#include <canvas/CellTileArena.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <host/HostChildProcess.h>
#include <host/HostMemory.h>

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

// An 86-byte document announcing 16384 x 16384 once cost minutes and more than a gigabyte to open. Now
// such a document opens or is refused within 2 s of processor time and 300 MB more resident memory,
// measured in a child process (this test program forked) so that nothing else this process holds or
// frees counts; refused, it leaves the open painting as it was. A 16000 x 16000 painting within the
// memory budget opens as cheaply: its empty tiles are never made and nothing shown means nothing
// composited (its composite alone would take a gigabyte).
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
        const std::string figures = m_dir.File("figures.txt");
        const host::ChildOutcome outcome = host::RunInChildProcess([&]() {
            TestHost host;
            PaintedPainting(host, 60, 60, 1, 7);
            const std::vector<LayerFacts> before = Facts(host.canvas);
            if (!host::ResetPeakResident())
                return 3;
            const int64_t resident = host::PeakResidentBytes();
            const double cpu = host::ProcessCpuSeconds();
            CProjectInfo info;
            const int32_t result = Open(host, info, path);
            const double spent = host::ProcessCpuSeconds() - cpu;
            const int64_t growth = host::PeakResidentBytes() - resident;
            const bool kept = result == kResultOK || (host.canvas.GetWidth() == 60 && Facts(host.canvas) == before);
            std::FILE* out = std::fopen(figures.c_str(), "w");
            if (!out)
                return 4;
            std::fprintf(out, "%d %.3f %lld %d\n", result, spent, static_cast<long long>(growth), kept ? 1 : 0);
            return std::fclose(out) == 0 ? 0 : 4;
        });
        ASSERT_TRUE(outcome.exited) << "the child ended with signal " << outcome.signal;
        if (outcome.exitCode == 3)
            GTEST_SKIP() << "the system keeps no high-water mark of resident memory that can be reset";
        ASSERT_EQ(outcome.exitCode, 0) << "the figures were not written";
        int result = -1;
        double spent = 0.0;
        long long growth = 0;
        int kept = 0;
        ASSERT_EQ(std::sscanf(ReadWholeFile(figures).c_str(), "%d %lf %lld %d", &result, &spent, &growth, &kept), 4);
        if (c.opens) {
            EXPECT_EQ(result, kResultOK);
        } else {
            EXPECT_TRUE(result == kResultOK || result == kResultOutOfMemory) << "result " << result;
        }
        EXPECT_LT(spent, kMostCpuSeconds) << "processor seconds";
        EXPECT_LT(growth, kMostGrowthBytes) << "bytes of resident memory";
        EXPECT_EQ(kept, 1) << "a refused open changed the open painting";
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

    // A cell budget with room for two of the four layers (and the open painting's own tiles, which the
    // other one replaces).
    host.canvas.SetCellMemoryBudget(8 * static_cast<int64_t>(CellTileArena::kTileBytes));
    EXPECT_EQ(Open(host, info, bigPath), kResultOutOfMemory);
    EXPECT_EQ(CellTileArena::Get().TileLimit(), CellTileArena::kNoTileLimit) << "the open's tile limit stayed";
    EXPECT_EQ(info.sName.View(), described.sName.View());
    EXPECT_TRUE(info.sPath == described.sPath);
    EXPECT_EQ(host.canvas.GetWidth(), 90);
    EXPECT_EQ(host.canvas.GetHeight(), 70);
    EXPECT_TRUE(Facts(host.canvas) == before) << "the painting that was open did not come back whole";

    // With room for every layer the same document opens whole.
    host.canvas.SetCellMemoryBudget(16 * static_cast<int64_t>(CellTileArena::kTileBytes));
    ASSERT_EQ(Open(host, info, bigPath), kResultOK);
    EXPECT_TRUE(Facts(host.canvas) == bigFacts);

    // A painting that has no file comes back as an empty painting of its size.
    TestHost fresh;
    NewPainting(fresh, 80, 60);
    CProjectInfo unsaved;
    unsaved.nWidth = 80;
    unsaved.nHeight = 60;
    fresh.canvas.SetCellMemoryBudget(8 * static_cast<int64_t>(CellTileArena::kTileBytes));
    EXPECT_EQ(Open(fresh, unsaved, bigPath), kResultOutOfMemory);
    EXPECT_EQ(fresh.canvas.GetWidth(), 80);
    EXPECT_EQ(fresh.canvas.GetHeight(), 60);
    ASSERT_EQ(fresh.canvas.GetLayerManager()->GetCount(), 1);
    const std::vector<uint64_t> cells = CellWords(fresh.canvas.GetLayerManager()->GetLayers()[0]);
    EXPECT_TRUE(std::all_of(cells.begin(), cells.end(), [](uint64_t w) { return w == 0; }));
}

} // namespace
