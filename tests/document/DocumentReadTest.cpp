// The reader: a save then an open gives back everything the document carries; header checks; the
// reader's edge cases; and damaged documents that must leave the open painting as it was.

#include <tests/document/DocumentTestSupport.h>

#include <canvas/CellRecordLayouts.h>
#include <canvas/CellTileArena.h>
#include <document/HeldDocumentBytes.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImNav.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>
#include <tests/support/CellRecordRows.h>
#include <tests/support/FileInMemory.h>
#include <tests/support/WorkerPoolScope.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

using namespace doctest;
using namespace PaintingDocument;

class DocumentReadTest : public DocumentFixture {
protected:
    // The painting BuildPainting makes in saved, and its bytes saved whole.
    void SaveBuiltPainting(TestHost& saved, std::vector<uint8_t>& whole);
    // saved's painting of two paint layers saved as file under name: its path, its bytes and where its ten
    // cell records' payloads lie.
    void SaveTwoLayers(TestHost& saved, const char16_t* name, const char* file, std::string* path,
        std::vector<uint8_t>* whole, std::vector<size_t>* records);
};

struct LayerFacts {
    int32_t type;
    std::u16string name;
    float opacity;
    int32_t visible, blend, bump, locked, paintLocked, positionLocked, lockAll;
    std::vector<uint64_t> cells;
    bool operator==(const LayerFacts&) const = default;
};

std::vector<LayerFacts> Facts(CCanvas& canvas)
{
    std::vector<LayerFacts> facts;
    for (CLayerBase* layer : canvas.GetLayerManager()->GetLayers()) {
        facts.push_back(LayerFacts { layer->GetType(), std::u16string(layer->GetName().View()), layer->GetOpacity(),
            layer->IsVisible(), layer->GetBlendMode(), layer->GetBumpBlend(), layer->IsLocked(), layer->IsPaintLocked(),
            layer->IsPositionLocked(), layer->IsLockAll(), CellWords(layer) });
    }
    return facts;
}

// The kept block filled whole with the bytes of the file at path (length bytes long), as another
// document's open would leave it.
void FillKeptBlock(KeptDocumentBytes* kept, const std::string& path, int64_t length)
{
    vCFile file;
    ASSERT_EQ(file.Open(path, vCFile::kModeRead), kResultOK);
    HeldDocumentBytes held(kept);
    ASSERT_TRUE(held.Hold(file, length));
    ASSERT_TRUE(held.FillAll());
}

// The opens the kept-block tests make: on one worker with the check's walks in windows or into the
// block, and on four.
struct BlockCase {
    const char* what;
    int32_t workers;
    bool windows;
};
constexpr BlockCase kBlockCases[] = { { "windows, one worker", 1, true }, { "into the block, one worker", 1, false },
    { "windows, four workers", 4, true } };

// Opens path into a fresh host on c's workers (the check's walks in windows or into the block)
// after the kept block was filled with the bytes of otherPath (as long as path's file) and checks that
// it opens to saved's painting; *block gets what the open left in the block, seen through a hold that
// reads nothing into it.
void OpenOverAnotherFilesBytes(const std::string& path, const std::string& otherPath, int64_t length,
    const BlockCase& c, TestHost& saved, std::vector<uint8_t>* block)
{
    WorkerPoolScope pool(4, c.workers);
    TestHost host;
    PaintingDocumentOptions options;
    options.cellRecords.walksInWindows = c.windows;
    host.SetDocumentOptions(options);
    ASSERT_NO_FATAL_FAILURE(FillKeptBlock(&host.keptBytes, otherPath, length));
    CProjectInfo info;
    ASSERT_EQ(OpenIntoFresh(host, info, path), kResultOK);
    EXPECT_TRUE(Facts(host.canvas) == Facts(saved.canvas));
    vCFile other;
    ASSERT_EQ(other.Open(otherPath, vCFile::kModeRead), kResultOK);
    HeldDocumentBytes look(&host.keptBytes);
    ASSERT_TRUE(look.Hold(other, length));
    const uint8_t* data = look.Stream()->Data();
    block->assign(data, data + length);
}

// A painting with paint layers, a group, layer properties, a painted pattern, two tools, colours, view,
// paper, resolution and tracing values: every field differs from what a fresh host holds.
void BuildPainting(TestHost& host, CProjectInfo& current)
{
    PaintGroupedStack(host, 70, 60, vCRect { 0, 0, 70, 60 }, vCRect { 3, 5, 40, 33 }, vCRect { 50, 40, 70, 60 });
    CLayerManager* stack = host.canvas.GetLayerManager();
    LayerArray& layers = stack->GetLayers();
    layers[0]->SetName(vCString(u"Ground"));
    layers[1]->SetName(vCString(u"Trees"));
    layers[2]->SetOpacity(0.625f);
    layers[2]->SetBlendMode(5);
    layers[2]->SetBumpBlend(2);
    layers[2]->SetLocked(1);
    layers[2]->SetPositionLocked(1);
    layers[4]->SetVisible(0);
    layers[4]->SetPaintLocked(1);
    stack->SetCurrentLayer(2);
    CCanvasPresetInfo paper;
    stack->AccessCanvasPaper(&paper, false);
    paper.nColour = 0xFFE0D0C0u;
    paper.fShine = 0.7f;
    paper.fDepth = 0.25f;
    stack->AccessCanvasPaper(&paper, true);

    auto* oil = new CTestTool(4900);
    auto* pencil = new CTestTool(4901);
    oil->SetSize(0.375f);
    pencil->softness = 0.25f;
    EXPECT_EQ(kResultOK, host.tools.Add(oil));
    EXPECT_EQ(kResultOK, host.tools.Add(pencil));
    host.current = pencil;
    host.colours[0] = CColourFloats { 0.2f, 0.4f, 0.6f, 0.0f, 0.0f, 0.0f, 1.0f };
    RGBToHLS(0.2f, 0.4f, 0.6f, &host.colours[0].H, &host.colours[0].L, &host.colours[0].S);
    host.colours[1] = CColourFloats { 0.0f, 0.0f, 0.0f, 0.75f, 0.5f, 0.5f, 1.0f };
    HLSToRGB(0.75f, 0.5f, 0.5f, &host.colours[1].R, &host.colours[1].G, &host.colours[1].B);
    host.metallic = 0.25f;
    host.canvas.SetZoom(2.0f, 0);
    host.canvas.SetViewRotation(0.125f, 0);
    host.canvas.SetViewOrigin(-12, 9, 0);
    host.tracing = SDocumentTracing { 0, 1, 3, 0.25f, 0.75f, 0.5f, vCPoint { 4, -6 }, nullptr, vCString(u"photo") };
    host.tracingImage = std::make_unique<CImage>();
    ASSERT_EQ(host.tracingImage->SetSize(9, 7), 0);
    current.sName = vCString(u"Orchard");
    current.fResolution = 240.0f;
    current.nUnits = 1;
}

void DocumentReadTest::SaveBuiltPainting(TestHost& saved, std::vector<uint8_t>& whole)
{
    CProjectInfo savedInfo;
    BuildPainting(saved, savedInfo);
    const std::string path = m_dir.File("whole.ptg");
    ASSERT_EQ(Save(saved, savedInfo, path), 0);
    whole = FileBytes(path);
}

void DocumentReadTest::SaveTwoLayers(TestHost& saved, const char16_t* name, const char* file, std::string* path,
    std::vector<uint8_t>* whole, std::vector<size_t>* records)
{
    CProjectInfo savedInfo;
    savedInfo.sName = vCString(name);
    *path = m_dir.File(file);
    ASSERT_EQ(Save(saved, savedInfo, *path), 0);
    *whole = FileBytes(*path);
    *records = cellrows::RecordPayloads(*whole, HeaderBytes(), whole->size());
    ASSERT_EQ(records->size(), 10u);
}

// A fresh host with a small painting of its own and the same tool kinds.
void FreshHost(TestHost& host)
{
    NewPainting(host, 20, 20);
    EXPECT_EQ(kResultOK, host.tools.Add(new CTestTool(4900)));
    EXPECT_EQ(kResultOK, host.tools.Add(new CTestTool(4901)));
    host.current = host.tools[0];
}

TEST_F(DocumentReadTest, SaveThenOpenGivesBackEverything)
{
    // With a view state the saved rotation is applied on opening; without one it is not.
    for (uint32_t viewState : { 0u, 1u }) {
        SCOPED_TRACE(viewState);
        TestHost saved;
        CProjectInfo savedInfo;
        BuildPainting(saved, savedInfo);
        const std::string path = m_dir.File("round.ptg");
        ASSERT_EQ(Save(saved, savedInfo, path, viewState), 0);

        TestHost opened;
        FreshHost(opened);
        CProjectInfo info;
        ASSERT_EQ(Open(opened, info, path), 0);
        EXPECT_EQ(opened.newPaintings, 1);
        EXPECT_EQ(opened.canvas.GetWidth(), 70);
        EXPECT_EQ(opened.canvas.GetHeight(), 60);
        EXPECT_EQ(info.nWidth, 70);
        EXPECT_EQ(info.nHeight, 60);
        EXPECT_EQ(info.sName.View(), u"Orchard");
        EXPECT_EQ(info.sPath.ToUTF8(), path);
        EXPECT_EQ(info.fResolution, 240.0f);
        EXPECT_EQ(info.nUnits, 1u);

        const std::vector<LayerFacts> facts = Facts(saved.canvas);
        ASSERT_EQ(facts.size(), 5u);
        EXPECT_EQ(facts[1].type, kLayerTypeGroupOpen);
        EXPECT_GT(std::count_if(facts[2].cells.begin(), facts[2].cells.end(), [](uint64_t w) { return w != 0; }), 900);
        EXPECT_EQ(Facts(opened.canvas), facts);
        CLayerManager* stack = opened.canvas.GetLayerManager();
        EXPECT_EQ(stack->GetCurrent(), 2);
        EXPECT_EQ(stack->GetPaperColour(), 0xFFE0D0C0u);
        EXPECT_FLOAT_EQ(stack->GetPaperShine(), 0.7f);
        EXPECT_FLOAT_EQ(stack->GetPaperDepth(), 0.25f);

        auto* oil = static_cast<CTestTool*>(opened.tools[0]);
        auto* pencil = static_cast<CTestTool*>(opened.tools[1]);
        EXPECT_EQ(oil->GetSize(), 0.375f);
        EXPECT_EQ(pencil->softness, 0.25f);
        EXPECT_EQ(opened.current, pencil);
        for (int32_t i : { 0, 1 }) {
            EXPECT_EQ(opened.colours[i].H, saved.colours[i].H);
            EXPECT_EQ(opened.colours[i].L, saved.colours[i].L);
            EXPECT_EQ(opened.colours[i].S, saved.colours[i].S);
            EXPECT_NEAR(opened.colours[i].R, saved.colours[i].R, 1e-6);
            EXPECT_NEAR(opened.colours[i].G, saved.colours[i].G, 1e-6);
            EXPECT_NEAR(opened.colours[i].B, saved.colours[i].B, 1e-6);
        }
        EXPECT_EQ(opened.metallic, 0.25f);
        EXPECT_EQ(opened.canvas.GetZoom(), saved.canvas.GetZoom());
        EXPECT_EQ(opened.canvas.GetViewRect().left, saved.canvas.GetViewRect().left);
        EXPECT_EQ(opened.canvas.GetViewRect().top, saved.canvas.GetViewRect().top);
        EXPECT_EQ(opened.canvas.GetViewRotation(), viewState ? 0.125f : 0.0f);

        const SDocumentTracing& t = opened.tracingRead;
        EXPECT_EQ(t.nVisible, 0u);
        EXPECT_EQ(t.nAutoTrace, 1u);
        EXPECT_EQ(t.nScaleMode, 3u);
        EXPECT_EQ(t.fOpacity, 0.25f);
        EXPECT_EQ(t.fScale, 0.75f);
        EXPECT_EQ(t.fThird, 0.5f);
        EXPECT_EQ(t.ptOffset, (vCPoint { 4, -6 }));
        EXPECT_EQ(t.sName.View(), u"photo");
        ASSERT_NE(opened.tracingImageRead, nullptr);
        EXPECT_EQ(opened.tracingImageRead->Width(), 9);

        // The loaded painting announces itself.
        for (uint32_t id : { ResourceIds::kMsgRecentRemove, ResourceIds::kMsgFitView,
                 ResourceIds::kMsgForegroundChanged, ResourceIds::kMsgRecentAdd, ResourceIds::kMsgLayerStackChanged })
            EXPECT_EQ(std::count(opened.notices.begin(), opened.notices.end(), id), 1) << std::hex << id;
        EXPECT_EQ(IsDocumentBusy(), 0);
    }
}

// The canvas's tracing manager keeps what a document carried: an open then a save writes every tracing
// chunk back byte for byte, the encoded image included; a painting opened after one without tracing
// image drops it.
TEST_F(DocumentReadTest, OpenThenSaveWritesTheTracingChunksBackUnchanged)
{
    const std::vector<uint32_t> tracingTags { kTagTracingVisible, kTagTracingAuto, kTagTracingMode, kTagTracingOpacity,
        kTagTracingScale, kTagTracingThird, kTagTracingOffset, kTagTracingImage, kTagTracingName };
    auto tracingChunks = [&](const std::string& path) {
        const std::vector<uint8_t> bytes = FileBytes(path);
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
        for (const Chunk& c : TopChunks(bytes)) {
            if (std::find(tracingTags.begin(), tracingTags.end(), c.tag) != tracingTags.end())
                out.emplace_back(c.tag,
                    std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(c.payload),
                        bytes.begin() + static_cast<std::ptrdiff_t>(c.payload + static_cast<size_t>(c.size))));
        }
        return out;
    };
    TestHost saved;
    CProjectInfo savedInfo;
    BuildPainting(saved, savedInfo);
    const std::string first = m_dir.File("traced.ptg");
    ASSERT_EQ(Save(saved, savedInfo, first, 0), 0);
    const auto before = tracingChunks(first);
    ASSERT_EQ(before.size(), tracingTags.size()) << "every tracing chunk, the image among them";

    TestHost opened;
    opened.realTracing = true;
    FreshHost(opened);
    CProjectInfo info;
    ASSERT_EQ(Open(opened, info, first), 0);
    const std::string second = m_dir.File("again.ptg");
    ASSERT_EQ(Save(opened, info, second, 0), 0);
    EXPECT_EQ(tracingChunks(second), before);

    // A painting without a tracing image opened next: its own values, no image left over.
    TestHost plain;
    FreshHost(plain);
    CProjectInfo plainInfo;
    const std::string untraced = m_dir.File("untraced.ptg");
    ASSERT_EQ(Save(plain, plainInfo, untraced, 0), 0);
    ASSERT_EQ(Open(opened, info, untraced), 0);
    const std::string third = m_dir.File("third.ptg");
    ASSERT_EQ(Save(opened, info, third, 0), 0);
    EXPECT_EQ(tracingChunks(third), tracingChunks(untraced));
    for (const auto& chunk : tracingChunks(third))
        EXPECT_NE(chunk.first, kTagTracingImage);
}

TEST_F(DocumentReadTest, HeaderLinesDecideBetweenLoadImportAndRefusal)
{
    struct Case {
        const char* head;
        int32_t expected;
        bool imported;
    };
    const Case cases[] = {
        { "Corvid Atelier Project file.\r\nPinxora 2\r\n", kResultNotOpen, false },
        { "Corvid Atelier Project file. \r\nPinxora 3\r\n", kResultNotOpen, false },
        { "Corvid Atelier Project file. \r\nPinxora 2 \r\n", kResultNotOpen, false },
        { "Corvid Atelier Project file. \r\n\t Pinxora \r\n", kResultOK, true },
        { "Corvid Atelier Project file. \r\nHuecrate\r\n", kResultOK, true },
        { "Corvid Atelier Project file. \r\n", kResultFailure, false },
        { "", kResultFailure, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        const std::string path = m_dir.File("h.ptg");
        // An earlier version's body: its version and one colour chunk.
        std::string body(c.head);
        if (c.imported) {
            const uint8_t tail[] = { 0, 0, 2, 0, 0x03, 0x30, 0, 0xFF, 4, 0, 0, 0, 0, 0, 0, 0, 0x33, 0x22, 0x11, 0 };
            body.append(reinterpret_cast<const char*>(tail), sizeof(tail));
        }
        ASSERT_TRUE(WriteWholeFile(path, body));
        TestHost host;
        NewPainting(host, 20, 20);
        CProjectInfo info;
        EXPECT_EQ(Open(host, info, path), c.expected);
        if (c.imported) {
            EXPECT_NEAR(host.colours[0].R, 0x11 / 255.0f, 1e-6);
            EXPECT_NEAR(host.colours[0].B, 0x33 / 255.0f, 1e-6);
        }
        EXPECT_EQ(host.canvas.GetWidth(), 20);
    }
}

// A current document assembled chunk by chunk.
class DocumentBytes {
public:
    DocumentBytes()
    {
        const std::string head = "Corvid Atelier Project file. \r\nPinxora 2\r\n";
        bytes.assign(head.begin(), head.end());
        U32(0x00030000u);
    }
    DocumentBytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    DocumentBytes& I64(int64_t v)
    {
        U32(static_cast<uint32_t>(v));
        return U32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
    }
    DocumentBytes& F32(float f)
    {
        uint32_t v = 0;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    DocumentBytes& Chunk(uint32_t tag, const std::vector<uint8_t>& payload)
    {
        U32(tag).I64(static_cast<int64_t>(payload.size()));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return *this;
    }
    DocumentBytes& Info(const std::u16string& name, uint32_t w, uint32_t h)
    {
        std::vector<uint8_t> p;
        for (char16_t c : name) {
            p.push_back(static_cast<uint8_t>(c));
            p.push_back(static_cast<uint8_t>(c >> 8));
        }
        p.insert(p.end(), { 0, 0 });
        for (uint32_t v : { w, h })
            for (int i = 0; i < 4; ++i)
                p.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return Chunk(kTagInfo, p);
    }
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Word(uint32_t v)
{
    return { static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
        static_cast<uint8_t>(v >> 24) };
}

std::vector<uint8_t> Floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> out;
    for (float f : values) {
        uint32_t v = 0;
        std::memcpy(&v, &f, 4);
        const std::vector<uint8_t> w = Word(v);
        out.insert(out.end(), w.begin(), w.end());
    }
    return out;
}

// The bytes of one layer's records as the layer writes them.
std::vector<uint8_t> LayerRecordBytes(CLayerBase* layer, int32_t paperMode)
{
    vCMemFile memory;
    EXPECT_EQ(layer->WriteToStream(&memory, 0, paperMode, nullptr, nullptr), kResultOK);
    return std::vector<uint8_t>(memory.Data(), memory.Data() + memory.Tell());
}

int32_t ReadBytes(TestHost& host, CProjectInfo& info, const std::vector<uint8_t>& bytes, float scale = 0.0f)
{
    FileInMemory file(bytes);
    if (scale > 0.0f)
        return LoadPaintingForScript(
            &host, file.Stream(), static_cast<int64_t>(bytes.size()), scale, &info, &host.canvas);
    return ReadPaintingStream(
        &host, file.Stream(), static_cast<int64_t>(bytes.size()), vCString(u"mem"), &info, &host.canvas);
}

TEST_F(DocumentReadTest, APaintingLoadedAtAScaleGivesItsToolsSizesAtThatScale)
{
    // A script load's stream (no information block) with the oil brush's settings at size 0.375.
    CTestTool written(4900);
    written.SetSize(0.375f);
    vCMemFile record;
    ASSERT_EQ(written.WriteSettings(&record), kResultOK);
    DocumentBytes doc;
    doc.Chunk(kTagToolSettings, std::vector<uint8_t>(record.Data(), record.Data() + record.Tell()));
    for (const float scale : { 0.0f, 1.0f, 2.0f }) {
        SCOPED_TRACE(scale);
        TestHost opened;
        FreshHost(opened);
        CProjectInfo info;
        ASSERT_EQ(ReadBytes(opened, info, doc.bytes, scale), 0);
        EXPECT_EQ(opened.tools[0]->GetSize(), 0.375f * (scale > 0.0f ? scale : 1.0f));
    }
}

TEST_F(DocumentReadTest, LayerRecordsFillTheStackInOrder)
{
    TestHost source;
    NewPainting(source, 60, 50);
    CLayer* painted = dynamic_cast<CLayer*>(source.canvas.GetLayerManager()->GetLayers()[0]);
    PaintPattern(painted, vCRect { 0, 0, 60, 50 }, 9);
    const std::vector<uint8_t> record = LayerRecordBytes(painted, 0);

    // Three paint records into a one-layer painting leave three layers; a record after a second-record
    // marker is skipped and the one after it read; a property block before any layer record is ignored.
    DocumentBytes doc;
    doc.Info(u"x", 60, 50);
    doc.Chunk(kTagLayerProperties, {});
    doc.bytes.insert(doc.bytes.end(), record.begin(), record.end());
    doc.U32(kTagSecondRecordMarker).I64(4).U32(1);
    doc.bytes.insert(doc.bytes.end(), record.begin(), record.end());
    doc.bytes.insert(doc.bytes.end(), record.begin(), record.end());
    doc.bytes.insert(doc.bytes.end(), record.begin(), record.end());
    TestHost host;
    NewPainting(host, 20, 20);
    CProjectInfo info;
    ASSERT_EQ(ReadBytes(host, info, doc.bytes), 0);
    LayerArray& layers = host.canvas.GetLayerManager()->GetLayers();
    ASSERT_EQ(layers.GetCount(), 3);
    for (CLayerBase* layer : layers)
        EXPECT_EQ(CellWords(layer), CellWords(painted));
}

TEST_F(DocumentReadTest, ChunkEdgeCases)
{
    // The tracing scale of an earlier version's slider is converted; a current one is passed on.
    for (uint32_t version : { 0x00020000u, 0x00030000u }) {
        DocumentBytes doc;
        doc.bytes.resize(doc.bytes.size() - 4);
        doc.U32(version).Chunk(kTagTracingScale, Floats({ 0.25f }));
        TestHost host;
        NewPainting(host, 20, 20);
        CProjectInfo info;
        ASSERT_EQ(ReadBytes(host, info, doc.bytes), 0);
        EXPECT_EQ(host.tracingRead.fScale, version == 0x00020000u ? 0.625f : 0.25f);
    }
    // HLS colours: grey without saturation or at the lightness ends.
    struct Hls {
        float h, l, s, r, g, b;
    };
    for (const Hls& c : { Hls { 0.5f, 0.0f, 0.7f, 0, 0, 0 }, Hls { 0.0f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f },
             Hls { 0.3f, 1.0f, 0.5f, 1, 1, 1 }, Hls { 0.0f, 0.5f, 1.0f, 1, 0, 0 } }) {
        DocumentBytes doc;
        doc.Chunk(kTagColourHLS, Floats({ c.h, c.l, c.s }));
        TestHost host;
        NewPainting(host, 20, 20);
        CProjectInfo info;
        ASSERT_EQ(ReadBytes(host, info, doc.bytes), 0);
        EXPECT_NEAR(host.colours[0].R, c.r, 1e-6);
        EXPECT_NEAR(host.colours[0].G, c.g, 1e-6);
        EXPECT_NEAR(host.colours[0].B, c.b, 1e-6);
    }
    // An information block with a side below the bounds fails on its own (logged); the rest is read.
    {
        DocumentBytes doc;
        doc.Info(u"small", 40, 100).Chunk(kTagMetallic, Floats({ 0.5f }));
        TestHost host;
        NewPainting(host, 20, 20);
        CProjectInfo info;
        ASSERT_EQ(ReadBytes(host, info, doc.bytes), 0);
        EXPECT_EQ(host.newPaintings, 0);
        EXPECT_EQ(host.canvas.GetWidth(), 20);
        EXPECT_EQ(host.metallic, 0.5f);
    }
    // Without the view-state chunk the rotation stays; zoom and origin are applied.
    {
        DocumentBytes doc;
        doc.Chunk(kTagViewZoom, Floats({ 2.0f })).Chunk(kTagViewRotation, Floats({ 0.25f }));
        TestHost host;
        NewPainting(host, 20, 20);
        host.canvas.SetViewRotation(0.5f, 0);
        CProjectInfo info;
        ASSERT_EQ(ReadBytes(host, info, doc.bytes), 0);
        EXPECT_EQ(host.canvas.GetZoom(), 2.0f);
        EXPECT_EQ(host.canvas.GetViewRotation(), 0.5f);
    }
    // A script load of a stream without an information block keeps the canvas size in the description.
    {
        DocumentBytes doc;
        // A short offset chunk fails on its own; the walk goes on.
        doc.Chunk(kTagTracingOffset, Word(3)).Chunk(kTagMetallic, Floats({ 0.125f }));
        TestHost host;
        NewPainting(host, 30, 20);
        CProjectInfo info;
        ASSERT_EQ(ReadBytes(host, info, doc.bytes, 2.0f), 0);
        EXPECT_EQ(info.nWidth, 30);
        EXPECT_EQ(info.nHeight, 20);
        EXPECT_EQ(host.metallic, 0.125f);
    }
}

TEST_F(DocumentReadTest, InformationBlockNamesAndSizesAreBounded)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        int32_t expected;
    };
    auto info = [](std::vector<uint8_t> name, uint32_t w, uint32_t h) {
        for (uint32_t v : { w, h }) {
            const std::vector<uint8_t> word = Word(v);
            name.insert(name.end(), word.begin(), word.end());
        }
        return name;
    };
    const Case cases[] = {
        { "sides past the bounds", info({ 'a', 0, 0, 0 }, 32001, 60), kResultEndOfData },
        { "a cell budget past the limit", info({ 'a', 0, 0, 0 }, 32000, 32000), kResultEndOfData },
        { "a name that runs into the sizes", { 'a', 0, 'b', 0, 60, 0, 0, 0, 60, 0, 0, 0 }, kResultEndOfData },
        { "an unterminated name", { 'a', 0, 'b', 0 }, kResultEndOfData },
        { "a sound block", info({ 'o', 0, 'k', 0, 0, 0 }, 64, 52), kResultOK },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentBytes doc;
        doc.Chunk(kTagInfo, c.payload);
        TestHost host;
        NewPainting(host, 20, 20);
        CProjectInfo info;
        EXPECT_EQ(ReadBytes(host, info, doc.bytes), c.expected);
        EXPECT_EQ(host.canvas.GetWidth(), c.expected == kResultOK ? 64 : 20);
    }
}

// A damaged document gives an error and leaves the open painting as it was: every cut of a real
// document that does not fall between two chunks, sizes past the end, and a foreign plane tag.
TEST_F(DocumentReadTest, DamagedDocumentsChangeNothing)
{
    TestHost saved;
    std::vector<uint8_t> whole;
    ASSERT_NO_FATAL_FAILURE(SaveBuiltPainting(saved, whole));
    const std::vector<Chunk> chunks = TopChunks(whole);
    std::vector<size_t> boundaries;
    for (const Chunk& c : chunks)
        boundaries.push_back(c.payload - 12);

    TestHost host;
    NewPainting(host, 30, 30);
    PaintPattern(dynamic_cast<CLayer*>(host.canvas.GetLayerManager()->GetLayers()[0]), vCRect { 0, 0, 30, 30 }, 4);
    const std::vector<LayerFacts> before = Facts(host.canvas);
    auto expectUnchanged = [&](const std::vector<uint8_t>& bytes, const char* what, size_t at) {
        CProjectInfo info;
        const int32_t result = ReadBytes(host, info, bytes);
        EXPECT_NE(result, kResultOK) << what << " at " << at;
        EXPECT_EQ(host.newPaintings, 0) << what << " at " << at;
        EXPECT_EQ(host.canvas.GetWidth(), 30);
        EXPECT_TRUE(Facts(host.canvas) == before) << what << " at " << at;
    };
    // Cuts: every byte of the header and the first chunks, then a stride through the rest.
    for (size_t cut = 0; cut < whole.size(); cut += cut < 200 ? 1 : 61) {
        if (std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end())
            continue;
        expectUnchanged(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)), "cut", cut);
    }
    // Each chunk's size made larger than what remains, or negative.
    for (const Chunk& c : chunks) {
        for (int64_t size : { static_cast<int64_t>(whole.size()), int64_t { -1 }, INT64_MAX }) {
            std::vector<uint8_t> bytes = whole;
            for (int i = 0; i < 8; ++i)
                bytes[c.payload - 8 + static_cast<size_t>(i)]
                    = static_cast<uint8_t>(static_cast<uint64_t>(size) >> (8 * i));
            expectUnchanged(bytes, "size", c.payload);
        }
    }
    // Through the open handler the description keeps its name, size and path too.
    {
        const std::string cutPath = m_dir.File("cut.ptg");
        ASSERT_TRUE(WriteWholeFile(cutPath, std::string(whole.begin(), whole.end() - 5)));
        CProjectInfo info;
        info.sName = vCString(u"Before");
        info.sPath = vCString(u"/before.ptg");
        info.nWidth = 30;
        EXPECT_EQ(Open(host, info, cutPath), kResultEndOfData);
        EXPECT_EQ(info.sName.View(), u"Before");
        EXPECT_EQ(info.sPath.View(), u"/before.ptg");
        EXPECT_EQ(info.nWidth, 30);
        EXPECT_TRUE(Facts(host.canvas) == before);
    }
    // A foreign tag where a layer's cell plane should be.
    for (size_t at = HeaderBytes(); at + 4 <= whole.size(); ++at) {
        if (U32At(whole, at) == 0xFF00308Au) {
            std::vector<uint8_t> bytes = whole;
            bytes[at] = 0x8F;
            expectUnchanged(bytes, "plane tag", at);
            break;
        }
    }
}

// A document file cut at a chunk boundary reads as a smaller painting chunk by chunk: opened, it must
// be refused as damaged (16) at every boundary, with the open painting and its description kept. A
// chunk the reader does not know after the whole document stays optional.
TEST_F(DocumentReadTest, ADocumentCutAtAnyChunkBoundaryIsRefusedAsDamaged)
{
    TestHost saved;
    std::vector<uint8_t> whole;
    ASSERT_NO_FATAL_FAILURE(SaveBuiltPainting(saved, whole));
    const std::vector<Chunk> chunks = TopChunks(whole);

    TestHost host;
    NewPainting(host, 30, 30);
    PaintPattern(dynamic_cast<CLayer*>(host.canvas.GetLayerManager()->GetLayers()[0]), vCRect { 0, 0, 30, 30 }, 4);
    const std::vector<LayerFacts> before = Facts(host.canvas);
    const std::string cutPath = m_dir.File("cut.ptg");
    for (const Chunk& c : chunks) {
        const size_t cut = c.payload - 12;
        ASSERT_TRUE(WriteWholeFile(cutPath, std::string(whole.begin(), whole.begin() + static_cast<long>(cut))));
        CProjectInfo info;
        info.sName = vCString(u"Before");
        info.nWidth = 30;
        EXPECT_EQ(Open(host, info, cutPath), kResultEndOfData) << "cut before chunk " << std::hex << c.tag;
        EXPECT_EQ(info.sName.View(), u"Before");
        EXPECT_EQ(host.canvas.GetWidth(), 30);
        EXPECT_TRUE(Facts(host.canvas) == before) << "cut before chunk " << std::hex << c.tag;
    }

    std::string extended(whole.begin(), whole.end());
    const char unknown[16] = { 0x01, 0x7E, 0x00, static_cast<char>(0xFF), 4, 0, 0, 0, 0, 0, 0, 0, 'n', 'e', 'w', '!' };
    extended.append(unknown, sizeof unknown);
    ASSERT_TRUE(WriteWholeFile(cutPath, extended));
    CProjectInfo info;
    ASSERT_EQ(Open(host, info, cutPath), kResultOK);
    EXPECT_EQ(host.canvas.GetLayerManager()->GetCount(), saved.canvas.GetLayerManager()->GetCount());
    EXPECT_TRUE(Facts(host.canvas) == Facts(saved.canvas));
}

// An open reads the file once into the host's kept block and reads the document from there. The block
// outlives the open; a shorter document read after a longer one ends where its file ends, not where the
// longer one's bytes left in the block end (every cut of the document, longest first, is refused as
// damaged and changes nothing); and a document the block does not take (one byte past the cap, opened
// while another read holds the block, or a host without a block) is read from its file with the same
// answers, as is one whose held bytes are read ahead on a worker. Blocks are the hosts' own: one held
// elsewhere does not keep another host's block from the document.
TEST_F(DocumentReadTest, DocumentsReadThroughTheKeptBlockAnswerAsTheirFiles)
{
    TestHost saved;
    std::vector<uint8_t> whole;
    ASSERT_NO_FATAL_FAILURE(SaveBuiltPainting(saved, whole));
    const std::vector<Chunk> chunks = TopChunks(whole);
    const std::string wholePath = m_dir.File("whole.ptg");
    const std::string cutPath = m_dir.File("cut.ptg");
    const int64_t size = static_cast<int64_t>(whole.size());
    enum class Busy { None, Own, Other };
    struct Case {
        const char* what;
        int64_t cap;
        Busy busy;
        bool keeper;
        bool held; // the host's block takes the document
        int32_t workers { 1 }; // with more than one, the held bytes are read ahead on a worker
    };
    for (const Case& c :
        { Case { "held", -1, Busy::None, true, true }, Case { "past the cap", size - 1, Busy::None, true, false },
            Case { "the block busy", -1, Busy::Own, true, false },
            Case { "another host's block busy", -1, Busy::Other, true, true },
            Case { "no block", -1, Busy::None, false, false },
            Case { "held, read ahead on a worker", -1, Busy::None, true, true, 4 } }) {
        SCOPED_TRACE(c.what);
        WorkerPoolScope pool(4, c.workers);
        TestHost host;
        FreshHost(host);
        host.keptBytes.SetCap(c.cap);
        if (!c.keeper)
            host.kept = nullptr;
        KeptDocumentBytes other;
        vCFile otherFile;
        HeldDocumentBytes busy(c.busy == Busy::Own ? &host.keptBytes : &other);
        if (c.busy != Busy::None) {
            ASSERT_EQ(otherFile.Open(wholePath, vCFile::kModeRead), kResultOK);
            ASSERT_TRUE(busy.Hold(otherFile, 64));
        }
        CProjectInfo info;
        ASSERT_EQ(Open(host, info, wholePath), kResultOK);
        EXPECT_TRUE(Facts(host.canvas) == Facts(saved.canvas));
        for (auto chunk = chunks.rbegin(); chunk != chunks.rend(); ++chunk) {
            const size_t cut = chunk->payload - 12;
            ASSERT_TRUE(WriteWholeFile(cutPath, std::string(whole.begin(), whole.begin() + static_cast<long>(cut))));
            CProjectInfo cutInfo;
            EXPECT_EQ(Open(host, cutInfo, cutPath), kResultEndOfData) << "cut before chunk " << std::hex << chunk->tag;
            EXPECT_TRUE(Facts(host.canvas) == Facts(saved.canvas)) << "cut before chunk " << std::hex << chunk->tag;
        }
        busy.Release();
        EXPECT_EQ(host.keptBytes.Bytes() >= size, c.held);
    }
}

// A document held in the kept block is read into it a piece at a time as the check reaches the pieces,
// while the block still holds the bytes of the document opened before: a piece walked before it was read
// from the file would give the other document's cells, or a check that fails. A document of the same
// size and layers as the one before (rows coded raw and run-length), with other cells, opens to its own
// cells: on one worker and on four
// (where a layer's bytes are read before its walks go to the workers), with the cells decoded by the
// check or by the read, and with the read walking the rows again.
TEST_F(DocumentReadTest, ADocumentReadAPieceAtATimeTakesNothingTheDocumentBeforeLeftInTheBlock)
{
    constexpr int32_t kW = 600;
    constexpr int32_t kH = 500;
    auto save = [&](TestHost& host, uint32_t seed, const std::string& path) {
        NewPainting(host, kW, kH);
        CLayerManager* stack = host.canvas.GetLayerManager();
        ASSERT_EQ(stack->CreateLayer(1, kLayerTypePaint), kResultOK);
        stack->Normalise();
        // Painted whole, the rows are coded raw; painted in part, run-length.
        PaintPattern(dynamic_cast<CLayer*>(stack->GetLayers()[0]), vCRect { 0, 0, kW, kH }, seed);
        PaintPattern(dynamic_cast<CLayer*>(stack->GetLayers()[1]), vCRect { 0, 0, kW * 2 / 3, kH }, seed + 5);
        CProjectInfo info;
        ASSERT_EQ(Save(host, info, path), 0);
    };
    TestHost first;
    TestHost second;
    const std::string firstPath = m_dir.File("first.ptg");
    const std::string secondPath = m_dir.File("second.ptg");
    ASSERT_NO_FATAL_FAILURE(save(first, 11, firstPath));
    ASSERT_NO_FATAL_FAILURE(save(second, 23, secondPath));
    ASSERT_GT(static_cast<int64_t>(FileBytes(secondPath).size()), 8 * HeldDocumentBytes::kPieceBytes);
    struct Case {
        const char* what;
        int32_t workers;
        bool checkDecodes;
        bool keepLayouts;
    };
    for (const Case& c : { Case { "one worker", 1, true, true }, Case { "four workers", 4, true, true },
             Case { "the read decodes", 1, false, true }, Case { "the read walks again", 4, true, false } }) {
        SCOPED_TRACE(c.what);
        WorkerPoolScope pool(4, c.workers);
        TestHost host;
        PaintingDocumentOptions options;
        options.checkDecodesCells = c.checkDecodes;
        options.keepRowLayouts = c.keepLayouts;
        host.SetDocumentOptions(options);
        CProjectInfo info;
        ASSERT_EQ(OpenIntoFresh(host, info, firstPath), kResultOK);
        ASSERT_TRUE(Facts(host.canvas) == Facts(first.canvas));
        ASSERT_EQ(Open(host, info, secondPath), kResultOK);
        EXPECT_TRUE(Facts(host.canvas) == Facts(second.canvas));
    }
}

// The held bytes come from the file as the stream's reads ask for them, a piece at a time, into a
// block that still holds another file's bytes: every read gives the file's own bytes. Once the file is
// cut (as by another program while it is open), a read that needs a piece the file no longer gives
// fails with 23 and marks the hold failed, and so does reading the rest, so that the reader reads the
// document again from the file instead of taking the other file's bytes; pieces read before keep theirs.
TEST_F(DocumentReadTest, HeldBytesComeFromTheFileAsAskedAndACutFileFailsTheRead)
{
    constexpr int64_t kPiece = HeldDocumentBytes::kPieceBytes;
    const int64_t length = 4 * kPiece + kPiece / 2;
    std::string bytes(static_cast<size_t>(length), '\0');
    for (int64_t i = 0; i < length; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    const std::string path = m_dir.File("pieces.bin");
    const std::string otherPath = m_dir.File("other.bin");
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    ASSERT_TRUE(WriteWholeFile(otherPath, std::string(static_cast<size_t>(length), '\xEE')));
    KeptDocumentBytes kept;
    ASSERT_NO_FATAL_FAILURE(FillKeptBlock(&kept, otherPath, length));
    vCFile file;
    ASSERT_EQ(file.Open(path, vCFile::kModeRead), kResultOK);
    HeldDocumentBytes held(&kept);
    ASSERT_TRUE(held.Hold(file, length));
    vCMemFile* stream = held.Stream();
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->GetSize(), length);
    auto readAt = [&](int64_t at, int32_t n, std::string* out) {
        out->assign(static_cast<size_t>(n), '\0');
        EXPECT_EQ(stream->Seek(at), kResultOK);
        return stream->ReadExact(out->data(), n);
    };
    // Within the first piece, across the end of the second into the third, and in the last, short one;
    // the fourth is not read.
    std::string got;
    const int64_t read[] = { 5, 2 * kPiece - 3, 4 * kPiece + 100 };
    for (int64_t at : read) {
        ASSERT_EQ(readAt(at, 9, &got), kResultOK) << at;
        EXPECT_EQ(got, bytes.substr(static_cast<size_t>(at), 9)) << at;
    }
    EXPECT_FALSE(held.Failed());
    (void)file.Close();
    {
        vCFile cutter;
        ASSERT_EQ(cutter.Open(path, vCFile::kModeUpdate), kResultOK);
        ASSERT_EQ(cutter.SetSize(kPiece + kPiece / 2), kResultOK);
        (void)cutter.Close();
    }
    ASSERT_EQ(file.Open(path, vCFile::kModeRead), kResultOK);
    // The pieces read before the cut keep the file's bytes, wherever in them a read lands.
    for (int64_t at : { int64_t { 100 }, kPiece + 7, 3 * kPiece - 20, 4 * kPiece + 2000 }) {
        ASSERT_EQ(readAt(at, 4, &got), kResultOK) << at;
        EXPECT_EQ(got, bytes.substr(static_cast<size_t>(at), 4)) << at;
    }
    EXPECT_FALSE(held.Failed());
    // The fourth piece is past the cut: no read takes the other file's bytes from it.
    EXPECT_EQ(readAt(3 * kPiece + 8, 4, &got), kResultReadFailure);
    EXPECT_TRUE(held.Failed());
    EXPECT_FALSE(held.FillAll());
}

// A read into a walk's window takes the file's bytes without touching the block, and the fill before the
// read leaves out exactly the pieces that lie wholly inside the rows the check took from windows: those
// keep what the block held (another file's bytes), every other piece gets the file's. A window read past
// a cut in the file fails the hold as a fill does.
TEST_F(DocumentReadTest, HeldBytesReadIntoWindowsAndFilledAroundTheirRowsComeFromTheFile)
{
    constexpr int64_t kPiece = HeldDocumentBytes::kPieceBytes;
    const int64_t length = 6 * kPiece + kPiece / 2;
    std::string bytes(static_cast<size_t>(length), '\0');
    for (int64_t i = 0; i < length; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>((i * 11 + i / 263) & 0xFF);
    const std::string other(static_cast<size_t>(length), '\xEE');
    const std::string path = m_dir.File("windows.bin");
    const std::string otherPath = m_dir.File("windows-other.bin");
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    ASSERT_TRUE(WriteWholeFile(otherPath, other));
    KeptDocumentBytes kept;
    auto fillWithOther = [&] { FillKeptBlock(&kept, otherPath, length); };
    auto blockHolds = [&](HeldDocumentBytes& held, int64_t from, int64_t to, const std::string& want) {
        const char* data = reinterpret_cast<const char*>(held.Stream()->Data());
        return std::string(data + from, data + to)
            == want.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    };
    using Ranges = std::vector<std::pair<int64_t, int64_t>>;
    struct Case {
        const char* what;
        Ranges unfilled;
        std::vector<int64_t> left; // the pieces that keep the other file's bytes
    };
    for (const Case& c : { Case { "nothing left out", {}, {} },
             Case { "a range over pieces 1 and 2, into 0 and 3", { { kPiece / 2, 3 * kPiece + 10 } }, { 1, 2 } },
             Case { "ranges on piece bounds, the last to the end", { { kPiece, 3 * kPiece }, { 5 * kPiece, length } },
                 { 1, 2, 5, 6 } },
             Case { "a range one byte short of a piece at either end",
                 { { kPiece + 1, 2 * kPiece }, { 3 * kPiece, 4 * kPiece - 1 } }, {} } }) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(fillWithOther());
        vCFile file;
        ASSERT_EQ(file.Open(path, vCFile::kModeRead), kResultOK);
        HeldDocumentBytes held(&kept);
        ASSERT_TRUE(held.Hold(file, length));
        // A window read gives the file's bytes, across pieces, and brings no piece into the block.
        std::string window(static_cast<size_t>(2 * kPiece), '\0');
        ASSERT_TRUE(held.ReadInto(reinterpret_cast<uint8_t*>(window.data()), kPiece / 2, 2 * kPiece, 0, length));
        EXPECT_EQ(window, bytes.substr(static_cast<size_t>(kPiece / 2), static_cast<size_t>(2 * kPiece)));
        EXPECT_EQ(held.PiecesIn(), 0);
        EXPECT_TRUE(blockHolds(held, 0, length, other));
        ASSERT_TRUE(held.FillAll(c.unfilled));
        EXPECT_EQ(held.PiecesIn(), 7 - static_cast<int64_t>(c.left.size()));
        for (int64_t p = 0; p < 7; ++p) {
            const bool left = std::find(c.left.begin(), c.left.end(), p) != c.left.end();
            EXPECT_TRUE(blockHolds(held, p * kPiece, std::min(length, (p + 1) * kPiece), left ? other : bytes))
                << "piece " << p;
        }
    }
    vCFile file;
    ASSERT_EQ(file.Open(path, vCFile::kModeRead), kResultOK);
    HeldDocumentBytes held(&kept);
    ASSERT_TRUE(held.Hold(file, length));
    {
        vCFile cutter;
        ASSERT_EQ(cutter.Open(path, vCFile::kModeUpdate), kResultOK);
        ASSERT_EQ(cutter.SetSize(2 * kPiece), kResultOK);
        (void)cutter.Close();
    }
    std::string window(static_cast<size_t>(kPiece), '\0');
    ASSERT_TRUE(held.ReadInto(reinterpret_cast<uint8_t*>(window.data()), kPiece, kPiece, 0, length));
    EXPECT_FALSE(held.Failed());
    EXPECT_FALSE(held.ReadInto(reinterpret_cast<uint8_t*>(window.data()), 2 * kPiece - 8, 16, 0, length));
    EXPECT_TRUE(held.Failed());
    EXPECT_FALSE(held.FillAll());
}

// A window read takes from the file straight into the window only the pieces that lie wholly inside the
// range it may leave out of the block and are not in the block yet; every other piece it reads into the
// block (if not in yet) and copies from there, so that no byte comes from the file twice. The file is
// rewritten after the hold: a piece in the block before the window read gives the bytes read then, every
// other piece the new ones, and exactly the pieces not left out come into the block, with the new bytes.
// Past a cut in the file, a window read fails the hold whether it reads into the block or straight.
TEST_F(DocumentReadTest, AWindowReadTakesEachPieceFromTheFileOnce)
{
    constexpr int64_t kPiece = HeldDocumentBytes::kPieceBytes;
    const int64_t length = 6 * kPiece + kPiece / 2;
    std::string before(static_cast<size_t>(length), '\0');
    std::string after(static_cast<size_t>(length), '\0');
    for (int64_t i = 0; i < length; ++i) {
        before[static_cast<size_t>(i)] = static_cast<char>((i * 11 + i / 263) & 0xFF);
        after[static_cast<size_t>(i)] = static_cast<char>((i * 5 + i / 127 + 1) & 0xFF);
    }
    const std::string other(static_cast<size_t>(length), '\xEE');
    const std::string path = m_dir.File("once.bin");
    const std::string otherPath = m_dir.File("once-other.bin");
    ASSERT_TRUE(WriteWholeFile(otherPath, other));
    KeptDocumentBytes kept;
    struct Case {
        const char* what;
        int64_t from, to; // the window's bytes
        int64_t outFrom, outTo; // the range that may stay out of the block
        std::vector<int64_t> inBefore; // the pieces read into the block before the file changes
        std::vector<int64_t> inAfter; // the pieces in the block after the window read
    };
    const Case cases[] = {
        { "rows over whole pieces: the pieces at their ends come in", kPiece / 2, 4 * kPiece + 100, kPiece / 2,
            4 * kPiece + 100, {}, { 0, 4 } },
        { "a piece inside the rows already in is copied", kPiece / 2, 4 * kPiece + 100, kPiece / 2, 4 * kPiece + 100,
            { 0, 2 }, { 0, 2, 4 } },
        { "rows on piece bounds stay out whole", kPiece, 3 * kPiece, kPiece, 3 * kPiece, {}, {} },
        { "rows to the end leave the short last piece out", 5 * kPiece + 7, length, 5 * kPiece + 7, length, {}, { 5 } },
        { "rows shorter than a piece, its head read before", 3 * kPiece + 10, 3 * kPiece + 5000, 3 * kPiece + 10,
            3 * kPiece + 5000, { 3 }, { 3 } },
        { "a window past the rows comes into the block there", kPiece + 3, 3 * kPiece - 3, 0, 2 * kPiece, {}, { 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(FillKeptBlock(&kept, otherPath, length));
        ASSERT_TRUE(WriteWholeFile(path, before));
        vCFile file;
        ASSERT_EQ(file.Open(path, vCFile::kModeRead), kResultOK);
        HeldDocumentBytes held(&kept);
        ASSERT_TRUE(held.Hold(file, length));
        for (int64_t p : c.inBefore) {
            char byte = 0;
            ASSERT_EQ(held.Stream()->Seek(p * kPiece), kResultOK);
            ASSERT_EQ(held.Stream()->ReadExact(&byte, 1), kResultOK);
        }
        ASSERT_TRUE(WriteWholeFile(path, after));
        auto wasIn = [&](int64_t p) { return std::find(c.inBefore.begin(), c.inBefore.end(), p) != c.inBefore.end(); };
        std::string window(static_cast<size_t>(c.to - c.from), '\0');
        ASSERT_TRUE(
            held.ReadInto(reinterpret_cast<uint8_t*>(window.data()), c.from, c.to - c.from, c.outFrom, c.outTo));
        for (int64_t at = c.from; at < c.to; at = std::min(c.to, (at / kPiece + 1) * kPiece)) {
            const int64_t end = std::min(c.to, (at / kPiece + 1) * kPiece);
            const std::string& want = wasIn(at / kPiece) ? before : after;
            EXPECT_EQ(window.substr(static_cast<size_t>(at - c.from), static_cast<size_t>(end - at)),
                want.substr(static_cast<size_t>(at), static_cast<size_t>(end - at)))
                << "window bytes from " << at;
        }
        EXPECT_EQ(held.PiecesIn(), static_cast<int64_t>(c.inAfter.size()));
        const char* block = reinterpret_cast<const char*>(held.Stream()->Data());
        for (int64_t p = 0; p < 7; ++p) {
            const bool in = std::find(c.inAfter.begin(), c.inAfter.end(), p) != c.inAfter.end();
            const std::string& want = !in ? other : wasIn(p) ? before : after;
            const int64_t end = std::min(length, (p + 1) * kPiece);
            EXPECT_TRUE(std::string(block + p * kPiece, block + end)
                == want.substr(static_cast<size_t>(p * kPiece), static_cast<size_t>(end - p * kPiece)))
                << "piece " << p;
        }
        EXPECT_FALSE(held.Failed());
    }
    for (const bool intoBlock : { true, false }) {
        SCOPED_TRACE(intoBlock ? "a cut in a piece read into the block" : "a cut in a piece read straight");
        ASSERT_TRUE(WriteWholeFile(path, before));
        vCFile file;
        ASSERT_EQ(file.Open(path, vCFile::kModeRead), kResultOK);
        HeldDocumentBytes held(&kept);
        ASSERT_TRUE(held.Hold(file, length));
        {
            vCFile cutter;
            ASSERT_EQ(cutter.Open(path, vCFile::kModeUpdate), kResultOK);
            ASSERT_EQ(cutter.SetSize(3 * kPiece + 100), kResultOK);
            (void)cutter.Close();
        }
        std::string window(static_cast<size_t>(2 * kPiece), '\0');
        // Before the cut both give the file's bytes; the read across it fails.
        const int64_t outTo = intoBlock ? 0 : length;
        ASSERT_TRUE(held.ReadInto(reinterpret_cast<uint8_t*>(window.data()), kPiece, 2 * kPiece, 0, outTo));
        EXPECT_EQ(window, before.substr(static_cast<size_t>(kPiece), static_cast<size_t>(2 * kPiece)));
        EXPECT_FALSE(held.Failed());
        EXPECT_FALSE(held.ReadInto(reinterpret_cast<uint8_t*>(window.data()), 3 * kPiece, 2 * kPiece, 0, outTo));
        EXPECT_TRUE(held.Failed());
        EXPECT_FALSE(held.FillAll());
    }
}

// On one thread the check reads the rows of the records it decodes into windows of its own instead of
// the kept block, and the read takes the cells it decoded: a document opens to its own cells while the
// block still holds another file's bytes where those rows lie (much of the document). With the walks
// reading into the block, or on the application's workers, every byte of the document comes into the
// block.
TEST_F(DocumentReadTest, RowsTheCheckDecodesFromWindowsStayOutOfTheKeptBlock)
{
    constexpr int32_t kW = 600;
    constexpr int32_t kH = 500;
    TestHost saved;
    NewPainting(saved, kW, kH);
    CLayerManager* stack = saved.canvas.GetLayerManager();
    ASSERT_EQ(stack->CreateLayer(1, kLayerTypePaint), kResultOK);
    stack->Normalise();
    PaintPattern(dynamic_cast<CLayer*>(stack->GetLayers()[0]), vCRect { 0, 0, kW, kH }, 31);
    PaintPattern(dynamic_cast<CLayer*>(stack->GetLayers()[1]), vCRect { 0, 0, kW / 2, kH }, 37);
    const std::string path = m_dir.File("windows.ptg");
    const std::string otherPath = m_dir.File("windows-other.bin");
    {
        CProjectInfo info;
        ASSERT_EQ(Save(saved, info, path), 0);
    }
    const std::vector<uint8_t> bytes = FileBytes(path);
    const int64_t length = static_cast<int64_t>(bytes.size());
    ASSERT_GT(length, 8 * HeldDocumentBytes::kPieceBytes);
    ASSERT_TRUE(WriteWholeFile(otherPath, std::string(bytes.size(), '\xEE')));
    for (const BlockCase& c : kBlockCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> block;
        ASSERT_NO_FATAL_FAILURE(OpenOverAnotherFilesBytes(path, otherPath, length, c, saved, &block));
        const uint8_t* data = block.data();
        int64_t notRead = 0;
        for (int64_t i = 0; i < length; ++i)
            notRead += data[i] != bytes[static_cast<size_t>(i)] ? 1 : 0;
        if (c.windows && c.workers == 1)
            EXPECT_GT(notRead, length / 3);
        else
            EXPECT_EQ(notRead, 0);
    }
}

// The read passes over the saved thumbnail and composite unread, so on one thread the block never
// receives the pieces that lie wholly inside them: a document whose composite spans several pieces opens
// to its own painting while those pieces still hold another file's bytes, and with the walks reading into
// the block they are all it leaves out. On the application's workers the held bytes are read
// ahead in order while the open runs, so the composite's pieces come in as far as it got.
TEST_F(DocumentReadTest, TheSavedCompositeStaysOutOfTheKeptBlockOnOneThread)
{
    constexpr int64_t kPiece = HeldDocumentBytes::kPieceBytes;
    TestHost saved;
    PaintGroupedStack(saved, 130, 70, vCRect { 0, 0, 130, 30 }, vCRect { 60, 20, 130, 70 }, vCRect { 5, 5, 40, 66 });
    const std::string path = m_dir.File("composite.ptg");
    const std::string otherPath = m_dir.File("composite-other.bin");
    {
        CProjectInfo info;
        ASSERT_EQ(Save(saved, info, path), 0);
    }
    // The saved composite's bytes made a megabyte long (nothing reads them).
    std::vector<uint8_t> bytes = FileBytes(path);
    {
        const std::vector<Chunk> chunks = TopChunks(bytes);
        const auto composite
            = std::find_if(chunks.begin(), chunks.end(), [](const Chunk& chunk) { return chunk.tag == kTagComposite; });
        ASSERT_NE(composite, chunks.end());
        std::vector<uint8_t> longer(bytes.begin(), bytes.begin() + static_cast<long>(composite->payload));
        const int64_t size = int64_t { 1 } << 20;
        std::memcpy(&longer[composite->payload - 8], &size, 8);
        for (int64_t i = 0; i < size; ++i)
            longer.push_back(static_cast<uint8_t>((i * 7 + i / 253) & 0xFF));
        longer.insert(
            longer.end(), bytes.begin() + static_cast<long>(composite->payload) + composite->size, bytes.end());
        bytes = std::move(longer);
        ASSERT_TRUE(WriteWholeFile(path, std::string(bytes.begin(), bytes.end())));
    }
    const int64_t length = static_cast<int64_t>(bytes.size());
    ASSERT_TRUE(WriteWholeFile(otherPath, std::string(bytes.size(), '\xEE')));
    const std::vector<Chunk> chunks = TopChunks(bytes);
    const auto composite
        = std::find_if(chunks.begin(), chunks.end(), [](const Chunk& chunk) { return chunk.tag == kTagComposite; });
    ASSERT_NE(composite, chunks.end());
    const int64_t from = (static_cast<int64_t>(composite->payload) + kPiece - 1) / kPiece * kPiece;
    const int64_t to = (static_cast<int64_t>(composite->payload) + composite->size) / kPiece * kPiece;
    ASSERT_GE(to - from, 2 * kPiece);
    for (const BlockCase& c : kBlockCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> block;
        ASSERT_NO_FATAL_FAILURE(OpenOverAnotherFilesBytes(path, otherPath, length, c, saved, &block));
        const uint8_t* data = block.data();
        // On the workers the read ahead may or may not have reached a piece of the composite when the
        // open ends: each piece holds the file's bytes or the other file's, never a mix.
        for (int64_t piece = from; piece < to; piece += kPiece) {
            const bool left = std::all_of(data + piece, data + piece + kPiece, [](uint8_t b) { return b == 0xEE; });
            const bool read = std::equal(data + piece, data + piece + kPiece, bytes.begin() + piece);
            EXPECT_TRUE(left || (c.workers > 1 && read)) << "piece at " << piece;
        }
        if (!c.windows) {
            EXPECT_TRUE(std::equal(data, data + from, bytes.begin()));
            EXPECT_TRUE(std::equal(data + to, data + length, bytes.begin() + to));
        }
    }
}

// Records far longer than a walk's window (512 KiB read beyond room for the longest row): a layer of
// noise, its colour and thickness records raw, and a layer of noise and runs, its colours run-length.
// The document opens to its own cells with the check's walks refilling their windows many times (one
// worker), and walking in the block (four workers). The same check over the document held in the kept
// block, with the file cut after the records' heads were read, fails the hold with 23 where a refill
// meets the cut, in the first record or a later one, and leaves no tile in use, as a read of the file
// that stops giving its bytes always has: the reader then reads the document again from the file.
TEST_F(DocumentReadTest, RecordsSpanningManyWindowsOpenToTheirCellsAndACutRefillFailsTheHold)
{
    constexpr int32_t kW = 1200;
    constexpr int32_t kH = 700;
    constexpr int64_t kWindow = (int64_t { 512 } << 10) + int64_t { kW } * 48;
    TestHost saved;
    NewPainting(saved, kW, kH);
    CLayerManager* stack = saved.canvas.GetLayerManager();
    ASSERT_EQ(stack->CreateLayer(1, kLayerTypePaint), kResultOK);
    stack->Normalise();
    for (int32_t i = 0; i < 2; ++i) {
        CPaintCellNav nav(dynamic_cast<CLayer*>(stack->GetLayers()[static_cast<size_t>(i)])->GetCellMap(), nullptr);
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                // Noise in every cell, or in the left half and in runs of eight cells in the right.
                const int32_t at = i == 0 || x < kW / 2 ? x : kW + x / 8;
                const uint32_t k = (static_cast<uint32_t>(at) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u);
                PaintCell cell { 0xFF000000u | (k & 0xFFFFFFu), static_cast<uint16_t>(i == 0 ? k >> 16 : y % 7),
                    static_cast<uint8_t>(k >> 9), static_cast<uint8_t>(i) };
                nav.WriteCellAt(x, y, &cell);
            }
        }
    }
    std::string path;
    std::vector<uint8_t> whole;
    std::vector<size_t> records;
    ASSERT_NO_FATAL_FAILURE(SaveTwoLayers(saved, u"Long", "long.ptg", &path, &whole, &records));
    auto recordBytes = [&](size_t r) { return static_cast<int64_t>(I64At(whole, records[r] - 8)); };
    EXPECT_EQ(U32At(whole, records[0] + 12), 0u) << "the noise's colours raw";
    EXPECT_EQ(U32At(whole, records[1] + 12), 0u) << "the noise's thickness raw";
    EXPECT_NE(U32At(whole, records[5] + 12), 0u) << "the runs' colours run-length coded";
    for (const size_t r : { size_t { 0 }, size_t { 1 }, size_t { 5 } })
        EXPECT_GT(recordBytes(r), 2 * kWindow) << "record " << r;

    for (const int32_t workers : { 1, 4 }) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        WorkerPoolScope pool(4, workers);
        TestHost host;
        CProjectInfo info;
        ASSERT_EQ(OpenIntoFresh(host, info, path), kResultOK);
        EXPECT_TRUE(Facts(host.canvas) == Facts(saved.canvas));
    }

    const std::string cutPath = m_dir.File("long-cut.ptg");
    struct Cut {
        const char* what;
        size_t record; // the layer's record (of ten) whose rows the cut lies in
        int64_t into; // how far into its rows
    };
    for (const Cut& cut : { Cut { "run-length colours, third window", 5, 2 * kWindow + 1000 },
             Cut { "raw colours, second window", 0, kWindow + 77 },
             Cut { "raw thickness (a later record), second window", 1, kWindow + 500 } }) {
        for (const int32_t workers : { 1, 4 }) {
            SCOPED_TRACE(testing::Message() << cut.what << ", " << workers << " workers");
            ASSERT_TRUE(WriteWholeFile(cutPath, std::string(whole.begin(), whole.end())));
            WorkerPoolScope pool(4, workers);
            KeptDocumentBytes kept;
            vCFile file;
            ASSERT_EQ(file.Open(cutPath, vCFile::kModeRead), kResultOK);
            HeldDocumentBytes held(&kept);
            ASSERT_TRUE(held.Hold(file, static_cast<int64_t>(whole.size())));
            vCMemFile* stream = held.Stream();
            // The layer's five heads read into the block, then the file cut inside one record's rows.
            const size_t first = cut.record < 5 ? 0 : 5;
            for (size_t r = first; r < first + 5; ++r) {
                uint8_t head[16] = {};
                ASSERT_EQ(stream->Seek(static_cast<int64_t>(records[r])), kResultOK);
                ASSERT_EQ(stream->ReadExact(head, 16), kResultOK);
            }
            {
                vCFile cutter;
                ASSERT_EQ(cutter.Open(cutPath, vCFile::kModeUpdate), kResultOK);
                ASSERT_EQ(cutter.SetSize(static_cast<int64_t>(records[cut.record]) + 16 + cut.into), kResultOK);
                (void)cutter.Close();
            }
            const int32_t tiles = CellTileArena::Get().TilesInUse();
            {
                CellRecordLayouts layouts(stream->Data(), stream->GetSize());
                layouts.AllowDecodedTiles(int64_t { 1 } << 20);
                CPaintCellMap checked;
                ChunkHeader count;
                ASSERT_EQ(stream->Seek(static_cast<int64_t>(records[first]) - 12 - 16), kResultOK);
                ASSERT_EQ(ReadChunkHeader(stream, &count), kResultOK);
                EXPECT_EQ(checked.CheckCellRecords(stream, count, stream->GetSize(), kW, kH, nullptr, &layouts),
                    kResultReadFailure);
                EXPECT_TRUE(held.Failed());
                EXPECT_EQ(layouts.UnfilledRows().size(), 0u);
                EXPECT_FALSE(held.FillAll(layouts.UnfilledRows()));
            }
            EXPECT_EQ(CellTileArena::Get().TilesInUse(), tiles) << "tiles a failed check left in use";
        }
    }
}

// Read ahead on a worker, the held bytes come from the file in order up to kReadAheadBytes past the
// furthest byte asked for, and no further until more is asked for, into a block that still holds another
// file's bytes: every piece the read ahead counts in holds the file's own bytes, the piece after its
// reach still holds the other file's. Asked for to the end, all come in. A file cut before the read ahead
// reaches the cut fails the hold there: the stream's reads past the cut fail with 23, those before it give
// the file's bytes. A hold given up while its read ahead waits, or reads, ends it. With one worker
// nothing is read ahead and the stream still fills what it reads.
TEST_F(DocumentReadTest, HeldBytesReadAheadOnAWorkerStayWithinReachOfTheAskedBytesAndStopAtACut)
{
    constexpr int64_t kPiece = HeldDocumentBytes::kPieceBytes;
    constexpr int64_t kReach = HeldDocumentBytes::kReadAheadBytes;
    const int64_t length = kReach + 6 * kPiece + 300;
    const int64_t pieces = (length + kPiece - 1) / kPiece;
    std::string bytes(static_cast<size_t>(length), '\0');
    for (int64_t i = 0; i < length; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>((i * 13 + i / 509) & 0xFF);
    const std::string path = m_dir.File("ahead.bin");
    const std::string otherPath = m_dir.File("ahead-other.bin");
    ASSERT_TRUE(WriteWholeFile(otherPath, std::string(static_cast<size_t>(length), '\xEE')));
    KeptDocumentBytes kept;
    auto fillWithOther = [&] { FillKeptBlock(&kept, otherPath, length); };
    // The file at path held in the kept block, on a pool of `workers` of 4 (the pool outlives the hold).
    struct HeldFile {
        HeldFile(KeptDocumentBytes* kept, int32_t workers)
            : pool(4, workers)
            , held(kept)
        {
        }
        WorkerPoolScope pool;
        vCFile file;
        HeldDocumentBytes held;
    };
    auto hold = [&](HeldFile& h) {
        ASSERT_EQ(h.file.Open(path, vCFile::kModeRead), kResultOK);
        ASSERT_TRUE(h.held.Hold(h.file, length));
    };
    // Waits until count pieces are in (true), or gives up after a while.
    auto waitFor = [](const HeldDocumentBytes& held, int64_t count) {
        for (int32_t i = 0; i < 2000 && held.PiecesIn() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return held.PiecesIn() >= count;
    };
    auto readAt = [](vCMemFile* stream, int64_t at, int32_t n, std::string* out) {
        out->assign(static_cast<size_t>(n), '\0');
        EXPECT_EQ(stream->Seek(at), kResultOK);
        return stream->ReadExact(out->data(), n);
    };
    auto blockHolds = [&](HeldDocumentBytes& held, int64_t from, int64_t to, const std::string& want) {
        const char* data = reinterpret_cast<const char*>(held.Stream()->Data());
        return std::string(data + from, data + to)
            == want.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    };
    const std::string other(static_cast<size_t>(length), '\xEE');
    std::string got;
    {
        SCOPED_TRACE("in reach, then to the end");
        ASSERT_TRUE(WriteWholeFile(path, bytes));
        ASSERT_NO_FATAL_FAILURE(fillWithOther());
        HeldFile h(&kept, 4);
        ASSERT_NO_FATAL_FAILURE(hold(h));
        HeldDocumentBytes& held = h.held;
        ASSERT_TRUE(held.ReadAheadOnWorker());
        EXPECT_FALSE(held.ReadAheadOnWorker()) << "one read ahead at a time";
        ASSERT_EQ(readAt(held.Stream(), 5, 9, &got), kResultOK);
        EXPECT_EQ(got, bytes.substr(5, 9));
        // Asked up to byte 14: the pieces that start before 14 + kReach.
        const int64_t reach = (14 + kReach + kPiece - 1) / kPiece;
        ASSERT_TRUE(waitFor(held, reach));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(held.PiecesIn(), reach);
        EXPECT_TRUE(blockHolds(held, 0, reach * kPiece, bytes));
        EXPECT_TRUE(blockHolds(held, reach * kPiece, (reach + 1) * kPiece, other)) << "read past its reach";
        ASSERT_EQ(readAt(held.Stream(), length - 4, 4, &got), kResultOK);
        ASSERT_TRUE(waitFor(held, pieces));
        EXPECT_TRUE(blockHolds(held, 0, length, bytes));
        EXPECT_FALSE(held.Failed());
    }
    {
        SCOPED_TRACE("a cut file");
        ASSERT_TRUE(WriteWholeFile(path, bytes));
        ASSERT_NO_FATAL_FAILURE(fillWithOther());
        HeldFile h(&kept, 4);
        ASSERT_NO_FATAL_FAILURE(hold(h));
        HeldDocumentBytes& held = h.held;
        {
            vCFile cutter;
            ASSERT_EQ(cutter.Open(path, vCFile::kModeUpdate), kResultOK);
            ASSERT_EQ(cutter.SetSize(5 * kPiece + 10), kResultOK);
            (void)cutter.Close();
        }
        ASSERT_TRUE(held.ReadAheadOnWorker());
        for (int32_t i = 0; i < 2000 && !held.Failed(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(held.Failed());
        EXPECT_EQ(readAt(held.Stream(), 6 * kPiece, 4, &got), kResultReadFailure);
        EXPECT_FALSE(held.FillAll());
        // The pieces before the run the cut failed were read whole before it.
        ASSERT_GE(held.PiecesIn(), 4);
        EXPECT_TRUE(blockHolds(held, 0, 4 * kPiece, bytes));
    }
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    for (const bool waiting : { true, false }) {
        SCOPED_TRACE(waiting ? "given up while it waits" : "given up while it reads");
        HeldFile h(&kept, 4);
        ASSERT_NO_FATAL_FAILURE(hold(h));
        HeldDocumentBytes& held = h.held;
        ASSERT_TRUE(held.ReadAheadOnWorker());
        if (waiting)
            ASSERT_TRUE(waitFor(held, kReach / kPiece));
        held.Release();
        EXPECT_EQ(held.Stream(), nullptr);
        ASSERT_TRUE(held.Hold(h.file, length));
        ASSERT_TRUE(held.FillAll());
        EXPECT_TRUE(blockHolds(held, 0, length, bytes));
    }
    {
        SCOPED_TRACE("one worker");
        ASSERT_NO_FATAL_FAILURE(fillWithOther());
        HeldFile h(&kept, 1);
        ASSERT_NO_FATAL_FAILURE(hold(h));
        HeldDocumentBytes& held = h.held;
        EXPECT_FALSE(held.ReadAheadOnWorker());
        ASSERT_EQ(readAt(held.Stream(), kReach + 3, 9, &got), kResultOK);
        EXPECT_EQ(got, bytes.substr(static_cast<size_t>(kReach + 3), 9));
        EXPECT_EQ(held.PiecesIn(), 1);
    }
}

} // namespace

namespace {

TEST_F(DocumentReadTest, TextLayersKeepTheirPlaceAndTheLayerAboveKeepsItsProperties)
{
    TestHost saved;
    NewPainting(saved, 60, 50);
    CLayerManager* stack = saved.canvas.GetLayerManager();
    ASSERT_EQ(stack->CreateLayer(1, kLayerTypeText), kResultOK);
    ASSERT_EQ(stack->CreateLayer(2, kLayerTypePaint), kResultOK);
    stack->GetLayers()[2]->SetName(vCString(u"Above"));
    stack->GetLayers()[2]->SetOpacity(0.5f);
    PaintPattern(dynamic_cast<CLayer*>(stack->GetLayers()[2]), vCRect { 0, 0, 60, 50 }, 8);
    CProjectInfo current;
    const std::string path = m_dir.File("text.ptg");
    ASSERT_EQ(Save(saved, current, path), 0);

    TestHost opened;
    CProjectInfo info;
    ASSERT_EQ(OpenIntoFresh(opened, info, path), 0);
    LayerArray& layers = opened.canvas.GetLayerManager()->GetLayers();
    ASSERT_EQ(layers.GetCount(), 3);
    EXPECT_EQ(layers[1]->GetType(), kLayerTypeText);
    EXPECT_EQ(layers[2]->GetName().View(), u"Above");
    EXPECT_EQ(layers[2]->GetOpacity(), 0.5f);
    EXPECT_EQ(CellWords(layers[2]), CellWords(stack->GetLayers()[2]));
}

// A document of an earlier version: its size, colour, tool, tool size, canvas paper colour and the
// current layer's colour plane.
TEST_F(DocumentReadTest, EarlierVersionsAreImported)
{
    CImage plane;
    ASSERT_EQ(plane.SetSize(60, 50), 0);
    {
        CImNav nav(&plane);
        for (int32_t y = 0; y < 50; ++y)
            for (int32_t x = 0; x < 60; ++x)
                nav.PixelRow(y)[x] = x < 30 ? 0xFF000000u | static_cast<uint32_t>(x * 256 + y) : 0u;
    }
    vCMemFile png;
    ASSERT_EQ(WriteImageToStream(&png, &plane, vCString(u"PNG"), nullptr), 0);
    std::vector<uint8_t> planeBytes(png.Data(), png.Data() + png.Tell());

    DocumentBytes doc;
    const std::string head = "Corvid Atelier Project file. \r\nPinxora\r\n";
    doc.bytes.assign(head.begin(), head.end());
    doc.U32(0x00020000u).Info(u"Old", 60, 50);
    doc.Chunk(kTagColour, Word(0x00102030u)).Chunk(kTagCurrentTool, Word(6)).Chunk(kTagLegacyToolSize, Word(50));
    doc.Chunk(kTagLegacyPaperColour, Word(0x00A0B0C0u)).Chunk(kTagLegacyColourImage, planeBytes);
    // The walk stops at a chunk of size 0; what follows is not read.
    doc.Chunk(kTagMetallic, {}).Chunk(kTagColour, Word(0x00FFFFFFu));
    const std::string path = m_dir.File("old.ptg");
    ASSERT_TRUE(WriteWholeFile(path, std::string(doc.bytes.begin(), doc.bytes.end())));

    TestHost host;
    NewPainting(host, 20, 20);
    EXPECT_EQ(kResultOK, host.tools.Add(new CTestTool(4900)));
    EXPECT_EQ(kResultOK, host.tools.Add(new CTestTool(4905)));
    host.current = host.tools[0];
    CProjectInfo info;
    ASSERT_EQ(Open(host, info, path), 0);
    EXPECT_EQ(host.canvas.GetWidth(), 60);
    EXPECT_EQ(info.sName.View(), u"Old");
    EXPECT_EQ(info.sPath.ToUTF8(), path);
    EXPECT_NEAR(host.colours[0].R, 0x10 / 255.0f, 1e-6);
    EXPECT_EQ(host.selected, (std::vector<int32_t> { 4905 }));
    EXPECT_EQ(host.tools[1]->GetSize(), 0.5f);
    EXPECT_EQ(host.canvas.GetLayerManager()->GetPaperColour(), 0xFFA0B0C0u);
    const std::vector<uint64_t> cells = CellWords(host.canvas.GetLayerManager()->GetLayers()[0]);
    ASSERT_EQ(cells.size(), 60u * 50u);
    EXPECT_EQ(static_cast<uint32_t>(cells[7 * 60 + 5]), 0xFF000000u | (5 * 256 + 7));
    EXPECT_EQ(cells[7 * 60 + 40], 0u);
    EXPECT_EQ(std::count(host.notices.begin(), host.notices.end(), ResourceIds::kMsgLayerStackChanged), 1);
}

// An information block with a side below the bounds makes no painting in either format, but a current
// document keeps the name and size it read in the description and reads on, while an earlier version's
// import stops there with the description as the open request left it.
TEST_F(DocumentReadTest, AnInformationBlockBelowTheBoundsIsRecordedOnlyByACurrentDocument)
{
    for (const bool current : { true, false }) {
        SCOPED_TRACE(current ? "current" : "earlier version");
        DocumentBytes doc;
        if (!current) {
            const std::string head = "Corvid Atelier Project file. \r\nPinxora\r\n";
            doc.bytes.assign(head.begin(), head.end());
            doc.U32(0x00020000u);
        }
        doc.Info(u"small", 40, 100).Chunk(kTagColour, Word(0x00102030u));
        TestHost host;
        NewPainting(host, 20, 20);
        CProjectInfo info;
        if (current) {
            ASSERT_EQ(ReadBytes(host, info, doc.bytes), 0);
        } else {
            const std::string path = m_dir.File("small.ptg");
            ASSERT_TRUE(WriteWholeFile(path, std::string(doc.bytes.begin(), doc.bytes.end())));
            ASSERT_EQ(Open(host, info, path), 0);
        }
        EXPECT_EQ(host.newPaintings, 0);
        EXPECT_EQ(host.canvas.GetWidth(), 20);
        EXPECT_EQ(info.sName.View(), current ? u"small" : u"opened");
        EXPECT_EQ(info.nWidth, current ? 40 : 0);
        EXPECT_EQ(info.nHeight, current ? 100 : 0);
        // Only the current document's walk goes on to the colour after the refused block.
        EXPECT_NEAR(host.colours[0].R, current ? 0x10 / 255.0f : 0.0f, 1e-6);
    }
}

} // namespace

// The check of a document held in memory decodes each layer's cells right behind its walk and the read
// takes them: the painting is the one an open without that decode gives. A row of the second layer's
// colour record broken in its first band, between bands or in its last band is found by that walk: the
// open is refused as damaged and changes nothing, neither the painting on screen, its description, the
// file it was saved to, nor the tiles in use (the first layer's cells the check decoded go back).
TEST_F(DocumentReadTest, ARowBrokenWhereTheCheckDecodesBehindItsWalkChangesNothing)
{
    constexpr int32_t kW = 300;
    constexpr int32_t kH = 400; // four bands
    TestHost saved;
    NewPainting(saved, kW, kH);
    CLayerManager* stack = saved.canvas.GetLayerManager();
    ASSERT_EQ(stack->CreateLayer(1, kLayerTypePaint), kResultOK);
    stack->Normalise();
    for (int32_t i = 0; i < 2; ++i) {
        CPaintCellNav nav(dynamic_cast<CLayer*>(stack->GetLayers()[static_cast<size_t>(i)])->GetCellMap(), nullptr);
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                PaintCell cell { 0xFF000000u | static_cast<uint32_t>((x / 50) << 16 | y << 8 | i),
                    static_cast<uint16_t>(y % 7), 0, static_cast<uint8_t>(i) };
                nav.WriteCellAt(x, y, &cell);
            }
        }
    }
    std::string path;
    std::vector<uint8_t> whole;
    std::vector<size_t> records;
    ASSERT_NO_FATAL_FAILURE(SaveTwoLayers(saved, u"Bands", "bands.ptg", &path, &whole, &records));
    ASSERT_NE(U32At(whole, records[5] + 12), 0u) << "the second layer's colours run-length coded";

    {
        TestHost decoded;
        TestHost plain;
        CProjectInfo info;
        ASSERT_EQ(Open(decoded, info, path), kResultOK);
        PaintingDocumentOptions options;
        options.checkDecodesCells = false;
        plain.SetDocumentOptions(options);
        ASSERT_EQ(Open(plain, info, path), kResultOK);
        EXPECT_TRUE(Facts(decoded.canvas) == Facts(saved.canvas));
        EXPECT_TRUE(Facts(plain.canvas) == Facts(saved.canvas));
    }

    TestHost host;
    NewPainting(host, 30, 30);
    PaintPattern(dynamic_cast<CLayer*>(host.canvas.GetLayerManager()->GetLayers()[0]), vCRect { 0, 0, 30, 30 }, 4);
    CProjectInfo open;
    open.sName = vCString(u"Open");
    const std::string openPath = m_dir.File("open.ptg");
    ASSERT_EQ(Save(host, open, openPath), 0);
    const std::vector<uint8_t> openBytes = FileBytes(openPath);
    const std::vector<LayerFacts> before = Facts(host.canvas);
    const std::string brokenPath = m_dir.File("broken.ptg");
    for (const int32_t row : { 0, kH / 2, kH - 1 }) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        std::vector<uint8_t> bytes = whole;
        // A repeat run past the row's end.
        const size_t at = cellrows::RowOffset(bytes, records[5], row);
        bytes[at] = bytes[at + 1] = bytes[at + 2] = 0xFF;
        bytes[at + 3] = 0x7F;
        ASSERT_TRUE(WriteWholeFile(brokenPath, std::string(bytes.begin(), bytes.end())));
        const int32_t tiles = CellTileArena::Get().TilesInUse();
        CProjectInfo info = open;
        EXPECT_EQ(Open(host, info, brokenPath), kResultEndOfData);
        EXPECT_EQ(info.sName.View(), u"Open");
        EXPECT_EQ(info.sPath.View(), open.sPath.View());
        EXPECT_EQ(host.newPaintings, 0);
        EXPECT_EQ(host.canvas.GetWidth(), 30);
        EXPECT_TRUE(Facts(host.canvas) == before);
        EXPECT_EQ(CellTileArena::Get().TilesInUse(), tiles);
        EXPECT_TRUE(FileBytes(openPath) == openBytes);
    }
}
