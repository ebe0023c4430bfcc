// The writer against the document layout: header bytes, chunk order and payloads, previews, the view
// state, the current-layer clamp, and the save that keeps the previous file whole.

#include <tests/document/DocumentTestSupport.h>
#include <tests/support/CompositorBackbone.h>
#include <tests/support/ManualClock.h>
#include <tests/support/WorkerPoolScope.h>

#include <canvas/CPX3Renderer.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCProgress.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage16.h>
#include <imaging/CImage8.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

namespace {

using namespace doctest;
using namespace PaintingDocument;

class DocumentWriteTest : public DocumentFixture { };

TEST_F(DocumentWriteTest, HeaderAndChunkOrderFollowTheLayout)
{
    TestHost host;
    EXPECT_EQ(kResultOK, host.tools.Add(new CTestTool(4900)));
    EXPECT_EQ(kResultOK, host.tools.Add(nullptr));
    EXPECT_EQ(kResultOK, host.tools.Add(new CTestTool(4901)));
    host.current = host.tools[2];
    NewPainting(host, 64, 48);
    ASSERT_EQ(host.canvas.GetLayerManager()->CreateLayer(1, kLayerTypePaint), kResultOK);
    CProjectInfo current;
    current.sName = vCString(u"Harbour");
    const std::string path = m_dir.File("a.ptg");
    ASSERT_EQ(Save(host, current, path), 0);
    const std::vector<uint8_t> bytes = FileBytes(path);

    const std::string head = "Corvid Atelier Project file. \r\nPinxora 2\r\n";
    ASSERT_GT(bytes.size(), HeaderBytes());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);
    EXPECT_EQ(U32At(bytes, head.size()), 0x00030000u);

    const std::vector<uint32_t> expected = { kTagInfo, kTagThumbnail, kTagComposite, kTagToolSettings, kTagToolSettings,
        kTagColour, kTagMetallic, kTagRealMix, kTagColourHLS, kTagSecondColourHLS, kTagCurrentTool, kTagViewZoom,
        kTagViewRotation, kTagViewOrigin, kTagCanvasSettings, kTagResolution, kTagUnits, kTagPaintLayer,
        kTagLayerProperties, kTagPaintLayer, kTagLayerProperties, kTagCurrentLayer, kTagTracingVisible, kTagTracingAuto,
        kTagTracingMode, kTagTracingOpacity, kTagTracingScale, kTagTracingThird, kTagTracingOffset, kTagTracingName };
    const std::vector<Chunk> chunks = TopChunks(bytes);
    EXPECT_EQ(Tags(chunks), expected);
    // The chunks fill the file exactly.
    const Chunk& last = chunks.back();
    EXPECT_EQ(last.payload + static_cast<size_t>(last.size), bytes.size());

    // The information block: the name's units, a 16-bit terminator, width, height.
    const Chunk& info = chunks[0];
    ASSERT_EQ(info.size, 7 * 2 + 2 + 8);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(&bytes[info.payload]), 7), u"Harbour");
    EXPECT_EQ(bytes[info.payload + 14] | bytes[info.payload + 15], 0);
    EXPECT_EQ(U32At(bytes, info.payload + 16), 64u);
    EXPECT_EQ(U32At(bytes, info.payload + 20), 48u);
    // Each tool's record starts with its id; the current tool is the second one.
    EXPECT_EQ(U32At(bytes, chunks[3].payload), 4900u);
    EXPECT_EQ(U32At(bytes, chunks[4].payload), 4901u);
    EXPECT_EQ(U32At(bytes, chunks[10].payload), 4901u);
    // The tracing name is an empty string with its line end and no terminator.
    EXPECT_EQ(chunks.back().size, 4);
}

TEST_F(DocumentWriteTest, ScalarPayloads)
{
    TestHost host;
    NewPainting(host, 60, 60);
    host.colours[0] = CColourFloats { 1.0f, 0.5f, 0.0f, 0.1f, 0.5f, 1.0f, 1.0f };
    host.colours[1] = CColourFloats { 0, 0, 0, 0.25f, 0.75f, 0.125f, 1 };
    host.metallic = 0.375f;
    host.tracing.sName = vCString(u"Ab");
    host.tracing.ptOffset = vCPoint { -3, 7 };
    CProjectInfo current;
    current.sName = vCString();
    current.fResolution = 300.0f;
    current.nUnits = 2;
    const std::string path = m_dir.File("b.ptg");
    ASSERT_EQ(Save(host, current, path), 0);
    const std::vector<uint8_t> bytes = FileBytes(path);
    const std::vector<Chunk> chunks = TopChunks(bytes);
    auto find = [&](uint32_t tag) {
        auto it = std::find_if(chunks.begin(), chunks.end(), [tag](const Chunk& c) { return c.tag == tag; });
        EXPECT_NE(it, chunks.end()) << std::hex << tag;
        return it == chunks.end() ? Chunk {} : *it;
    };
    auto f32 = [&](size_t at) {
        float f = 0;
        std::memcpy(&f, &bytes[at], 4);
        return f;
    };
    EXPECT_EQ(U32At(bytes, find(kTagColour).payload), 0xFFFF8000u);
    EXPECT_EQ(f32(find(kTagMetallic).payload), 0.375f);
    const Chunk second = find(kTagSecondColourHLS);
    EXPECT_EQ(second.size, 12);
    EXPECT_EQ(f32(second.payload), 0.25f);
    EXPECT_EQ(f32(second.payload + 4), 0.75f);
    EXPECT_EQ(f32(second.payload + 8), 0.125f);
    EXPECT_EQ(f32(find(kTagResolution).payload), 300.0f);
    EXPECT_EQ(U32At(bytes, find(kTagUnits).payload), 2u);
    const Chunk offset = find(kTagTracingOffset);
    EXPECT_EQ(static_cast<int32_t>(U32At(bytes, offset.payload)), -3);
    EXPECT_EQ(static_cast<int32_t>(U32At(bytes, offset.payload + 4)), 7);
    const Chunk name = find(kTagTracingName);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(name.payload), bytes.end()),
        (std::vector<uint8_t> { 'A', 0, 'b', 0, '\r', 0, '\n', 0 }));
    // An empty name is saved as "Untitled".
    const Chunk info = find(kTagInfo);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(&bytes[info.payload]), 8), u"Untitled");
    EXPECT_EQ(current.sName.View(), u"Untitled");
}

TEST_F(DocumentWriteTest, ThumbnailKeepsTheAspectAndNeverEnlarges)
{
    struct Case {
        int32_t w, h, tw, th;
    };
    for (const Case& c : { Case { 4000, 1000, 200, 50 }, Case { 150, 90, 150, 90 }, Case { 333, 999, 67, 200 } }) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        TestHost host;
        NewPainting(host, c.w, c.h);
        CProjectInfo current;
        const std::string path = m_dir.File("t.ptg");
        ASSERT_EQ(Save(host, current, path), 0);
        const std::vector<uint8_t> bytes = FileBytes(path);
        const std::vector<Chunk> chunks = TopChunks(bytes);
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks[1].tag, kTagThumbnail);
        EXPECT_EQ(chunks[2].tag, kTagComposite);
        for (const Chunk& chunk : { chunks[1], chunks[2] }) {
            vCMemFile png;
            EXPECT_EQ(kResultOK, png.WriteBytes(&bytes[chunk.payload], static_cast<int32_t>(chunk.size)));
            EXPECT_EQ(kResultOK, png.Rewind());
            CImage image;
            ASSERT_EQ(ReadImageFromStream(&png, &image), 0);
            EXPECT_EQ(image.Width(), chunk.tag == kTagThumbnail ? c.tw : c.w);
            EXPECT_EQ(image.Height(), chunk.tag == kTagThumbnail ? c.th : c.h);
        }
    }
}

// The previews show the composite of the cells, made whole before they are encoded: a new painting's
// composite is left as its memory was allocated, with every block stale, so pixels a save failed to make
// would carry whatever that memory held into the file. With a compositor the previews of a painting whose
// composite memory held junk are those of one whose memory was clear, and show the paint; without one
// (a canvas nobody shows) they are clear.
TEST_F(DocumentWriteTest, ThePreviewsShowTheCellsAndNothingTheCompositeMemoryHeld)
{
    // The thumbnail's and the composite's chunk bytes and the composite's decoded pixels of a painting
    // whose composite memory held fill before the save.
    const auto previews = [this](bool compositor, uint32_t fill, std::vector<uint32_t>* pixels) {
        CPX3Renderer renderer;
        CompositorBackbone backbone;
        backbone.compositor = &renderer;
        TestHost host;
        EXPECT_EQ(renderer.Init(), kResultOK);
        if (compositor)
            host.canvas.SetHosts({ .compositor = &backbone });
        PaintGroupedStack(host, 130, 70, vCRect { 0, 0, 130, 30 }, vCRect { 60, 20, 130, 70 }, vCRect { 5, 5, 40, 66 });
        CImNav junk(host.canvas.GetCompositeImage(), nullptr);
        for (int32_t y = 0; y < junk.Height(); ++y)
            std::fill_n(junk.PixelRow(y), junk.Width(), fill);
        CProjectInfo current;
        const std::string path = m_dir.File("previews.ptg");
        EXPECT_EQ(Save(host, current, path), kResultOK);
        const std::vector<uint8_t> bytes = FileBytes(path);
        const std::vector<Chunk> chunks = TopChunks(bytes);
        std::vector<uint8_t> both;
        for (const Chunk& chunk : chunks) {
            if (chunk.tag != kTagThumbnail && chunk.tag != kTagComposite)
                continue;
            both.insert(both.end(), bytes.begin() + static_cast<long>(chunk.payload),
                bytes.begin() + static_cast<long>(chunk.payload + static_cast<size_t>(chunk.size)));
            if (chunk.tag != kTagComposite)
                continue;
            vCMemFile png;
            EXPECT_EQ(kResultOK, png.WriteBytes(&bytes[chunk.payload], static_cast<int32_t>(chunk.size)));
            EXPECT_EQ(kResultOK, png.Rewind());
            CImage image;
            EXPECT_EQ(ReadImageFromStream(&png, &image), kResultOK);
            CImNav nav(&image, nullptr);
            for (int32_t y = 0; y < nav.Height(); ++y)
                pixels->insert(pixels->end(), nav.PixelRow(y), nav.PixelRow(y) + nav.Width());
        }
        return both;
    };
    for (const bool compositor : { true, false }) {
        SCOPED_TRACE(compositor ? "with a compositor" : "without a compositor");
        std::vector<uint32_t> clear;
        std::vector<uint32_t> junk;
        const std::vector<uint8_t> fromClear = previews(compositor, 0u, &clear);
        const std::vector<uint8_t> fromJunk = previews(compositor, 0x8A5C3E71u, &junk);
        ASSERT_EQ(junk.size(), size_t { 130 * 70 });
        EXPECT_TRUE(fromJunk == fromClear);
        EXPECT_TRUE(junk == clear);
        const auto painted = std::count_if(junk.begin(), junk.end(), [](uint32_t p) { return (p >> 24) != 0; });
        if (compositor)
            EXPECT_GT(painted, 130 * 70 / 2);
        else
            EXPECT_EQ(painted, 0);
    }
}

TEST_F(DocumentWriteTest, ViewStateReplacesThePreviewsAndFlagsSelectGroups)
{
    TestHost host;
    NewPainting(host, 60, 50);
    CProjectInfo current;
    const std::string path = m_dir.File("v.ptg");
    ASSERT_EQ(Save(host, current, path, 5), 0);
    const std::vector<uint8_t> bytes = FileBytes(path);
    const std::vector<Chunk> chunks = TopChunks(bytes);
    ASSERT_GE(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].tag, kTagViewState);
    EXPECT_EQ(U32At(bytes, chunks[1].payload), 5u);
    for (const Chunk& c : chunks)
        EXPECT_TRUE(c.tag != kTagThumbnail && c.tag != kTagComposite);

    // Flags that name only the colour group and the resolution: no information block, no layers.
    vCMemFile memory;
    ASSERT_EQ(
        WritePaintingDocument(&host, &host.canvas, &current, 0, &memory, kSaveColour | kSaveResolution), kResultOK);
    std::vector<uint8_t> partial(memory.Data(), memory.Data() + memory.Tell());
    EXPECT_EQ(Tags(TopChunks(partial)),
        (std::vector<uint32_t> {
            kTagColour, kTagMetallic, kTagRealMix, kTagColourHLS, kTagSecondColourHLS, kTagResolution, kTagUnits }));
    // Bit 0x1000000 alone asks for the information block.
    vCMemFile infoOnly;
    ASSERT_EQ(WritePaintingDocument(&host, &host.canvas, &current, 0, &infoOnly, kSaveInfoAlways), kResultOK);
    std::vector<uint8_t> info(infoOnly.Data(), infoOnly.Data() + infoOnly.Tell());
    EXPECT_EQ(Tags(TopChunks(info)), (std::vector<uint32_t> { kTagInfo }));
}

TEST_F(DocumentWriteTest, TheCurrentLayerIndexIsClampedAndKept)
{
    TestHost host;
    NewPainting(host, 60, 50);
    CLayerManager* stack = host.canvas.GetLayerManager();
    ASSERT_EQ(stack->CreateLayer(1, kLayerTypePaint), kResultOK);
    ASSERT_EQ(stack->CreateLayer(2, kLayerTypePaint), kResultOK);
    stack->SetCurrentLayer(2);
    CProjectInfo current;
    vCMemFile memory;
    ASSERT_EQ(WritePaintingDocument(&host, &host.canvas, &current, 0, &memory, kSaveLayers), kResultOK);
    std::vector<uint8_t> bytes(memory.Data(), memory.Data() + memory.Tell());
    const std::vector<Chunk> chunks = TopChunks(bytes);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.back().tag, kTagCurrentLayer);
    EXPECT_EQ(U32At(bytes, chunks.back().payload), 2u);
    EXPECT_EQ(stack->GetCurrent(), 2);
}

TEST_F(DocumentWriteTest, RecordingIsMarkedAndAppendedWhenRunningOrPaused)
{
    for (int32_t state : { 0, 1, 2, 3 }) {
        SCOPED_TRACE(state);
        TestHost host;
        NewPainting(host, 60, 50);
        host.recordingState = state;
        CProjectInfo current;
        const std::string path = m_dir.File("r.ptg");
        ASSERT_EQ(Save(host, current, path), 0);
        const std::vector<uint8_t> bytes = FileBytes(path);
        const std::vector<uint32_t> tags = Tags(TopChunks(bytes));
        const bool recorded = state == 1 || state == 2;
        EXPECT_EQ(std::count(tags.begin(), tags.end(), kTagRecordingFollows), recorded ? 1 : 0);
        EXPECT_EQ(host.recordingsWritten, recorded ? 1 : 0);
        EXPECT_EQ(tags.back() == kTagRecording, recorded);
    }
}

TEST_F(DocumentWriteTest, LayeredImagePathKeepsTheCurrentNameAndPath)
{
    TestHost host;
    NewPainting(host, 60, 50);
    CProjectInfo current;
    current.sName = vCString(u"Kept");
    current.sPath = vCString(u"/kept.ptg");
    CProjectInfo request;
    request.sName = vCString(u"Other");
    EXPECT_EQ(kResultOK, request.sPath.SetFromUTF8(m_dir.File("layers.PSD")));
    ASSERT_EQ(SavePaintingDocument(&host, &current, &request), kResultOK);
    EXPECT_EQ(current.sName.View(), u"Kept");
    EXPECT_EQ(current.sPath.View(), u"/kept.ptg");
    EXPECT_FALSE(FileBytes(m_dir.File("layers.PSD")).empty());

    // Without a canvas nothing is written and the save succeeds.
    host.withCanvas = false;
    EXPECT_EQ(kResultOK, request.sPath.SetFromUTF8(m_dir.File("none.ptg")));
    EXPECT_EQ(SavePaintingDocument(&host, &current, &request), kResultOK);
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("none.ptg")));
}

TEST_F(DocumentWriteTest, WithoutTheProductTextNothingIsSaved)
{
    TestHost host;
    NewPainting(host, 60, 50);
    CProjectInfo current;
    const std::string path = m_dir.File("p.ptg");
    ASSERT_TRUE(WriteWholeFile(path, "old painting"));
    m_app.withTable = false;
    EXPECT_EQ(Save(host, current, path), kResultUnavailable);
    EXPECT_EQ(ReadWholeFile(path), "old painting");
}

// The first layer is written in paper mode: its record asks the backbone for the canvas paper. Here
// the real canvas and its layer stack answer, as the backbone forwards the question to them in the
// program, so the saved record must carry the stack's paper values and grain.
TEST_F(DocumentWriteTest, TheFirstLayerCarriesTheCanvasPaperTheStackAnswers)
{
    TestHost host;
    NewPainting(host, 40, 30);
    CImage8 grain(8, 8);
    CCanvasPresetInfo paper;
    paper.nColour = 0xFFEEDDCCu;
    paper.nOpacity = 51;
    paper.fScale = 0.25f;
    paper.fDepth = 0.75f;
    paper.fShine = 0.5f;
    paper.fReflect = 0.125f;
    paper.pGrain = &grain;
    ASSERT_EQ(kResultOK,
        host.canvas.OnMessage(ResourceIds::kMsgPaperSettings, reinterpret_cast<PXMsgWord>(&paper), -1, -1, 1));
    CProjectInfo current;
    const std::string path = m_dir.File("paper.ptg");
    SetBackboneTarget(&host.canvas);
    const int32_t saved = Save(host, current, path);
    SetBackboneTarget(nullptr);
    ASSERT_EQ(saved, kResultOK);

    const std::vector<uint8_t> bytes = FileBytes(path);
    const std::vector<Chunk> chunks = TopChunks(bytes);
    const auto layer
        = std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.tag == kTagPaintLayer; });
    ASSERT_NE(layer, chunks.end());
    const size_t appearance = layer->payload;
    ASSERT_EQ(U32At(bytes, appearance), 0xFF003087u);
    ASSERT_EQ(I64At(bytes, appearance + 4), 56);
    float fields[14];
    std::memcpy(fields, &bytes[appearance + 12], sizeof(fields));
    EXPECT_EQ(U32At(bytes, appearance + 12), 0xFFEEDDCCu) << "paper colour";
    EXPECT_EQ(fields[1], 0.5f) << "shine";
    EXPECT_EQ(fields[2], 0.75f) << "depth";
    EXPECT_EQ(fields[3], 0.125f) << "reflect";
    EXPECT_EQ(fields[4], 0.25f) << "scale";
    EXPECT_EQ(fields[7], 0.2f) << "paper opacity";
    EXPECT_EQ(U32At(bytes, appearance + 12 + 9 * 4), 1u) << "paper present";
    const size_t next = appearance + 12 + 56;
    EXPECT_EQ(U32At(bytes, next), 0xFF003088u) << "the canvas grain follows the appearance block";
}

// An application that follows the save's progress bar: the reporter announces itself in its begin
// message, and the stream notes the bar's units at every write.
class ProgressFollowingApp : public DocumentApp {
public:
    // The reporter talks only to an application on the main thread: this one.
    ProgressFollowingApp() { MarkMainThread(); }
    int32_t BroadcastMessage(uint32_t id, PXMsgWord sender, PXMsgWord, PXMsgWord) override
    {
        if (id == vCProgress::kMessageBegin)
            bar = reinterpret_cast<const vCProgress*>(sender);
        if (id == vCProgress::kMessageEnd && bar) {
            endUnits = bar->GetCurrent();
            endTotal = bar->GetTotal();
            bar = nullptr;
        }
        return 0;
    }
    const vCProgress* bar { nullptr };
    int32_t endUnits { -1 };
    int32_t endTotal { -1 };
};

class ProgressFollowingFile : public vCMemFile {
public:
    explicit ProgressFollowingFile(const ProgressFollowingApp& app)
        : m_app(app)
    {
    }
    int32_t WriteBytes(const void* source, int32_t n) override
    {
        if (m_app.bar)
            mostUnits = std::max(mostUnits, m_app.bar->GetCurrent() - m_app.bar->GetTotal());
        return vCMemFile::WriteBytes(source, n);
    }
    // The most the bar's units stood above its total at any write (negative while below it).
    int32_t mostUnits { INT32_MIN };

private:
    const ProgressFollowingApp& m_app;
};

// The save's bar ends exactly at its total and never passes it, whatever the layers hold: painted
// layers step their cell planes, blank ones nothing, and the previews, tools and tracing image their own.
TEST_F(DocumentWriteTest, TheSaveProgressBarEndsAtItsTotalAndNeverPassesIt)
{
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t viewState;
        bool tracingImage;
    };
    const Case cases[] = {
        { "full save", kFullSave, 0, true },
        { "full save with a view state (no previews)", kFullSave, 5, false },
        { "layers only", kSaveLayers, 0, false },
        { "tools and tracing", kSaveTools | kSaveTracing, 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        EXPECT_EQ(kResultOK, host.tools.Add(new CTestTool(4900)));
        NewPainting(host, 300, 200);
        CLayerManager* stack = host.canvas.GetLayerManager();
        ASSERT_EQ(stack->CreateLayer(1, kLayerTypePaint), kResultOK);
        ASSERT_EQ(stack->CreateLayer(2, kLayerTypePaint), kResultOK);
        // Layers 0 and 2 painted, layer 1 blank.
        PaintPattern(dynamic_cast<CLayer*>(stack->GetLayers()[0]), vCRect { 0, 0, 300, 200 }, 3);
        PaintPattern(dynamic_cast<CLayer*>(stack->GetLayers()[2]), vCRect { 10, 20, 140, 90 }, 4);
        if (c.tracingImage) {
            host.tracingImage = std::make_unique<CImage>();
            ASSERT_EQ(host.tracingImage->SetSize(8, 6), kResultOK);
        }
        ProgressFollowingApp app;
        ProgressFollowingFile file(app);
        CProjectInfo current;
        ASSERT_EQ(WritePaintingDocument(&host, &host.canvas, &current, c.viewState, &file, c.flags), kResultOK);
        EXPECT_GT(app.endTotal, 0);
        EXPECT_EQ(app.endUnits, app.endTotal) << "the bar did not end at its total";
        EXPECT_LE(file.mostUnits, 0) << "the bar passed its total while the document was written";
    }
}

// Encoding the previews writes nothing to the document for as long as it takes (seconds for a huge
// painting), yet the window is answered meanwhile: with a clock that moves 60 ms at every reading, the
// bar is updated while the previews are encoded, standing still while the file does not grow.
TEST_F(DocumentWriteTest, TheSaveIsReportedWhileItsPreviewsAreEncoded)
{
    class StillUpdatesApp : public ProgressFollowingApp {
    public:
        int32_t BroadcastMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra) override
        {
            if (id == vCProgress::kMessageUpdate && bar && file) {
                const std::pair<int32_t, int64_t> now { bar->GetCurrent(), file->Tell() };
                stillUpdates += now == last ? 1 : 0;
                last = now;
            }
            return ProgressFollowingApp::BroadcastMessage(id, sender, data, extra);
        }
        vCStream* file { nullptr };
        std::pair<int32_t, int64_t> last { -1, -1 };
        int stillUpdates { 0 };
    };
    TestHost host;
    NewPainting(host, 300, 200);
    PaintPattern(dynamic_cast<CLayer*>(host.canvas.GetLayerManager()->GetLayers()[0]), vCRect { 0, 0, 300, 200 }, 5);
    StillUpdatesApp app;
    ProgressFollowingFile file(app);
    app.file = &file;
    AdvancingClock clock;
    ClockScope scope(&clock);
    CProjectInfo current;
    ASSERT_EQ(WritePaintingDocument(&host, &host.canvas, &current, 0, &file, kFullSave), kResultOK);
    EXPECT_EQ(app.endUnits, app.endTotal);
    EXPECT_GE(app.stillUpdates, 2) << "the bar was not updated while the previews were encoded";
}

} // namespace

namespace {

// 64-bit FNV-1a of bytes [first, last).
uint64_t Fnv1a(const uint8_t* first, const uint8_t* last)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (const uint8_t* p = first; p < last; ++p)
        h = (h ^ *p) * 0x100000001B3ull;
    return h;
}

// The cell records inside a layer's bytes: from the count item through the fifth channel record, or
// nothing when the bytes hold none.
std::vector<uint8_t> CellRecordBytes(const std::vector<uint8_t>& b, size_t from, size_t to)
{
    const uint8_t count[4] = { 0x89, 0x30, 0x00, 0xFF };
    for (size_t at = from; at + 16 <= to; ++at) {
        if (std::memcmp(&b[at], count, 4) != 0 || I64At(b, at + 4) != 4 || U32At(b, at + 12) != 5)
            continue;
        size_t end = at + 16;
        for (int32_t c = 0; c < 5 && end + 12 <= to; ++c)
            end += 12 + static_cast<size_t>(I64At(b, end + 4));
        return std::vector<uint8_t>(b.begin() + static_cast<ptrdiff_t>(at), b.begin() + static_cast<ptrdiff_t>(end));
    }
    return {};
}

// Paints every channel of a layer in runs and stripes: colours in bands with transparent cells of
// differing colour bits between them, thickness, the flag, sheen and metal each over its own part.
void PaintEveryChannel(CLayer* layer)
{
    CPaintCellNav nav(layer->GetCellMap(), nullptr);
    for (int32_t y = 0; y < nav.Height(); ++y) {
        for (int32_t x = 0; x < nav.Width(); ++x) {
            if (x >= 128 && x < 256 && y < 128)
                continue; // a tile left empty
            const bool clear = (x / 7 + y / 3) % 4 == 0;
            PaintCell cell { clear ? static_cast<uint32_t>(x * 977 + y) & 0xFFFFFFu
                                   : 0xC0000000u | static_cast<uint32_t>((x / 16) * 0x010203),
                static_cast<uint16_t>(y > 150 ? 300 + x / 9 : 0), 0, static_cast<uint8_t>(x > 200 ? y % 5 : 0) };
            cell.SetFlag(x % 11 == 0 ? 1 : 0);
            cell.sheen = static_cast<uint8_t>(cell.sheen | (y % 7 < 3 ? 0x80 : 0));
            nav.WriteCellAt(x, y, &cell);
        }
    }
}

// Cell words with the colour bits of transparent colours cleared: the records keep a run of transparent
// colours as the first one's, so those bits are not the painted ones after a save and an open.
std::vector<uint64_t> WithoutHiddenColours(std::vector<uint64_t> words)
{
    for (uint64_t& word : words) {
        if ((word & 0xFF000000u) == 0)
            word &= ~uint64_t { 0xFFFFFFu };
    }
    return words;
}

} // namespace

// Saving writes the cell records of a painting's layers to the bytes it always has, whatever they hold
// (several layers and bands, tiles left empty, every channel, colours coded raw and run-length, a layer
// written under a selection mask), and opening the saved painting gives back the painted cells, to the
// bit the reader has always made of them, on one worker and on four.
TEST_F(DocumentWriteTest, LayerCellsSaveToTheBytesTheyAlwaysHaveAndOpenAsPainted)
{
    struct Case {
        const char* what;
        std::function<void(TestHost&)> paint;
        uint64_t hash;
        uint64_t cells;
    };
    const Case cases[] = {
        { "three noisy layers over parts, a group between",
            [](TestHost& host) {
                PaintGroupedStack(
                    host, 300, 290, vCRect { 0, 0, 300, 100 }, vCRect { 130, 140, 290, 290 }, vCRect { 5, 5, 40, 280 });
            },
            0xf6f97837aaba548cull, 0x1354c33f22dba7d0ull },
        { "every channel in runs and stripes",
            [](TestHost& host) {
                NewPainting(host, 300, 290);
                PaintEveryChannel(dynamic_cast<CLayer*>(host.canvas.GetLayerManager()->GetLayers()[0]));
            },
            0xaf59957b04d8633full, 0x0661e494109afbdfull },
        { "one cell in many empty tiles",
            [](TestHost& host) {
                NewPainting(host, 520, 400);
                PaintPattern(dynamic_cast<CLayer*>(host.canvas.GetLayerManager()->GetLayers()[0]),
                    vCRect { 333, 271, 334, 272 }, 9);
            },
            0x7f3fe770a4986126ull, 0x734dba9f152d157eull },
    };
    for (const auto& [k, workers] : { std::pair { &cases[0], 1 }, std::pair { &cases[0], 4 },
             std::pair { &cases[1], 1 }, std::pair { &cases[1], 4 }, std::pair { &cases[2], 4 } }) {
        SCOPED_TRACE(testing::Message() << k->what << ", " << workers << " workers");
        WorkerPoolScope pool(4, workers);
        TestHost saved;
        k->paint(saved);
        CProjectInfo current;
        const std::string path = m_dir.File("pinned.ptg");
        ASSERT_EQ(Save(saved, current, path), 0);
        const std::vector<uint8_t> bytes = FileBytes(path);
        std::vector<uint8_t> records;
        for (const Chunk& chunk : TopChunks(bytes)) {
            const std::vector<uint8_t> layer
                = CellRecordBytes(bytes, chunk.payload, chunk.payload + static_cast<size_t>(chunk.size));
            records.insert(records.end(), layer.begin(), layer.end());
        }
        EXPECT_EQ(Fnv1a(records.data(), records.data() + records.size()), k->hash)
            << std::hex << Fnv1a(records.data(), records.data() + records.size());

        TestHost opened;
        CProjectInfo info;
        ASSERT_EQ(OpenIntoFresh(opened, info, path), 0);
        const LayerArray& before = saved.canvas.GetLayerManager()->GetLayers();
        const LayerArray& after = opened.canvas.GetLayerManager()->GetLayers();
        ASSERT_EQ(after.GetCount(), before.GetCount());
        std::vector<uint8_t> cells;
        for (int32_t i = 0; i < before.GetCount(); ++i) {
            const std::vector<uint64_t> words = CellWords(after[i]);
            EXPECT_EQ(WithoutHiddenColours(words), WithoutHiddenColours(CellWords(before[i]))) << "layer " << i;
            const auto* first = reinterpret_cast<const uint8_t*>(words.data());
            cells.insert(cells.end(), first, first + words.size() * sizeof(uint64_t));
        }
        EXPECT_EQ(Fnv1a(cells.data(), cells.data() + cells.size()), k->cells)
            << std::hex << Fnv1a(cells.data(), cells.data() + cells.size());
    }
    // A layer written under a selection mask: only the cells inside the mask's bounds, their colours
    // faded where the mask is partly set.
    TestHost masked;
    NewPainting(masked, 300, 290);
    CLayer* layer = dynamic_cast<CLayer*>(masked.canvas.GetLayerManager()->GetLayers()[0]);
    PaintEveryChannel(layer);
    CImage16 mask(300, 290);
    {
        CImNav16 all(&mask);
        for (int32_t y = 0; y < 290; ++y) {
            for (int32_t x = 0; x < 300; ++x)
                all.PixelRow(y)[x] = static_cast<uint16_t>(x < 20 || y > 270 ? 0xFFFF : (x * 13 + y * 7) % 5 * 0x3300);
        }
    }
    vCMemFile stream;
    ASSERT_EQ(layer->WriteToStream(&stream, 0, 0, &mask, nullptr), kResultOK);
    std::vector<uint8_t> bytes(stream.Data(), stream.Data() + stream.GetSize());
    const std::vector<uint8_t> records = CellRecordBytes(bytes, 0, bytes.size());
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(Fnv1a(records.data(), records.data() + records.size()), 0x61adeeeff1f95e93ull)
        << std::hex << Fnv1a(records.data(), records.data() + records.size());
}
