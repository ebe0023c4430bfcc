#pragma once

// What the document tests share: an application whose string table holds the product text and the
// layer names, a backbone stand-in that owns a real canvas and records what the reader hands it, a
// painting maker, and helpers that save, open and list the chunks of a file.

#include <document/HeldDocumentBytes.h>
#include <document/PaintingDocument.h>
#include <document/PaintingDocumentReader.h>
#include <document/PaintingDocumentWriter.h>
#include <foundation/ResultCode.h>

#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStringTable.h>
#include <host/HostFolders.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <tests/support/StandInApp.h>
#include <tests/support/TempDir.h>
#include <tests/tools/ToolTestSupport.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace doctest {

inline constexpr char16_t kProduct[] = u"Pinxora 2";

// An application whose string table holds the product text and the texts layers are named with.
class DocumentApp : public StandInApp {
public:
    DocumentApp()
    {
        vCMemFile file;
        const std::pair<uint32_t, const char16_t*> records[] = { { PaintingDocument::kProductTextId, kProduct },
            { LayerText::kGroupName, u"Group" }, { LayerText::kFirstLayerName, u"Background" },
            { LayerText::kLayerName, u"Layer" }, { LayerText::kCopyWord, u"Copy" } };
        for (const auto& [id, text] : records) {
            EXPECT_EQ(kResultOK, file.WriteULong(id));
            EXPECT_EQ(kResultOK, file.WriteULong(0));
            EXPECT_EQ(kResultOK, file.WriteString(vCString(u"key"), 1));
            EXPECT_EQ(kResultOK, file.Seek(file.Tell() - 2)); // a string file holds no terminator
            EXPECT_EQ(kResultOK, file.WriteString(vCString(text), 1));
            EXPECT_EQ(kResultOK, file.Seek(file.Tell() - 2));
        }
        EXPECT_EQ(kResultOK, file.SetSize(file.Tell()));
        EXPECT_EQ(table.ReadFromStream(&file, 1), 0);
    }
    vCStringTable* GetStringTable() override { return withTable ? &table : nullptr; }
    vCStringTable table;
    bool withTable { true };
};

// The backbone as the document sees it: a real canvas, a tool list, the colours and what the reader
// hands over (tracing values, notices).
class TestHost : public CPaintingDocumentHost {
public:
    TestHost()
    {
        EXPECT_EQ(canvas.Init(), kResultOK);
        colours[0] = CColourFloats { 0, 0, 0, 0, 0, 0, 1 };
        colours[1] = CColourFloats { 1, 1, 1, 0, 1, 0, 1 };
    }
    ~TestHost() override
    {
        for (CToolBase* tool : tools)
            delete tool;
    }

    CCanvas* GetCanvas() override { return withCanvas ? &canvas : nullptr; }
    const vCArray<CToolBase*>* GetTools() override { return &tools; }
    CToolBase* GetCurrentTool() override { return current; }
    int32_t SelectTool(int32_t toolId) override
    {
        selected.push_back(toolId);
        for (CToolBase* tool : tools) {
            if (tool && tool->GetToolID() == toolId)
                current = tool;
        }
        return 0;
    }
    CColourFloats GetColour(Colour which) override { return colours[which == Colour::Foreground ? 0 : 1]; }
    void SetColour(Colour which, const CColourFloats& colour) override
    {
        colours[which == Colour::Foreground ? 0 : 1] = colour;
    }
    float GetMetallic() override { return metallic; }
    void SetMetallic(float value) override { metallic = value; }
    int32_t NewPainting(CProjectInfo* description) override
    {
        ++newPaintings;
        return canvas.NewPainting(description);
    }
    int32_t Notify(uint32_t id, PXMsgWord, PXMsgWord) override
    {
        notices.push_back(id);
        return 0;
    }
    int32_t NotifyInterface(uint32_t id, PXMsgWord, PXMsgWord) override
    {
        notices.push_back(id);
        return 0;
    }
    bool GetTracing(SDocumentTracing* out) override
    {
        if (realTracing)
            return CPaintingDocumentHost::GetTracing(out);
        *out = tracing;
        out->pImage = tracingImage.get();
        return true;
    }
    // Keeps what a read hands over in tracingRead (and the image in tracingImageRead).
    int32_t ApplyTracing(uint32_t id, PXMsgWord data) override
    {
        using namespace PaintingDocument;
        tracingMessages.push_back(id);
        if (realTracing)
            return CPaintingDocumentHost::ApplyTracing(id, data);
        switch (id) {
        case ResourceIds::kMsgTracingImage:
            tracingImageRead.reset(reinterpret_cast<CImage*>(data));
            return data ? 1 : 0;
        case ResourceIds::kMsgTracingVisible:
            tracingRead.nVisible = static_cast<uint32_t>(data);
            return 0;
        case ResourceIds::kMsgTracingAuto:
            tracingRead.nAutoTrace = *reinterpret_cast<uint32_t*>(data);
            return 0;
        case ResourceIds::kMsgTracingMode:
            tracingRead.nScaleMode = *reinterpret_cast<uint32_t*>(data);
            return 0;
        case ResourceIds::kMsgTracingOpacity:
            tracingRead.fOpacity = *reinterpret_cast<float*>(data);
            return 0;
        case ResourceIds::kMsgTracingScale:
            tracingRead.fScale = *reinterpret_cast<float*>(data);
            return 0;
        case ResourceIds::kMsgTracingThird:
            tracingRead.fThird = *reinterpret_cast<float*>(data);
            return 0;
        case ResourceIds::kMsgTracingOffset:
            tracingRead.ptOffset = *reinterpret_cast<vCPoint*>(data);
            return 0;
        case ResourceIds::kMsgTracingName:
            tracingRead.sName = *reinterpret_cast<vCString*>(data);
            return 0;
        default:
            return 0;
        }
    }
    int32_t CountOverlayObjects() override { return 0; }
    int32_t CountSecondObjects() override { return 0; }
    int32_t GetRecordingState() override { return recordingState; }
    int32_t WriteRecording(vCStream* stream) override
    {
        ++recordingsWritten;
        return WriteBytesChunk(stream, PaintingDocument::kTagRecording, "REC", 3);
    }
    KeptDocumentBytes* GetKeptDocumentBytes() override { return kept; }

    CCanvas canvas;
    // The block opens read a document into, as the backbone keeps one; tests set kept to another
    // block, or to null to read every document from its file.
    KeptDocumentBytes keptBytes;
    KeptDocumentBytes* kept { &keptBytes };
    bool withCanvas { true };
    // The tracing goes through the real host's defaults (the canvas's tracing manager), not tracing*.
    bool realTracing { false };
    vCArray<CToolBase*> tools { -1 };
    CToolBase* current { nullptr };
    CColourFloats colours[2] {};
    float metallic { 0.0f };
    int32_t newPaintings { 0 };
    int32_t recordingState { 0 };
    int32_t recordingsWritten { 0 };
    std::vector<int32_t> selected;
    std::vector<uint32_t> notices;
    SDocumentTracing tracing;
    std::unique_ptr<CImage> tracingImage;
    SDocumentTracing tracingRead;
    std::unique_ptr<CImage> tracingImageRead;
    std::vector<uint32_t> tracingMessages;
};

// Page files in a private home and the application with its texts.
class DocumentFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::SetHomeOverride(m_home.Path());
        ASSERT_EQ(RegisterImageFileTypes(), 0);
    }
    void TearDown() override { host::SetHomeOverride(""); }

    TempDir m_home;
    TempDir m_dir;
    DocumentApp m_app;
};

// A new painting of w x h in the host's canvas.
inline void NewPainting(TestHost& host, int32_t w, int32_t h)
{
    CProjectInfo project;
    project.nWidth = w;
    project.nHeight = h;
    ASSERT_EQ(host.canvas.NewPainting(&project), kResultOK);
}

// Paints a pattern that depends on the seed into every cell of rect (alpha and thickness vary, some
// cells stay empty).
inline void PaintPattern(CLayer* layer, const vCRect& rect, uint32_t seed)
{
    CPaintCellNav nav(layer->GetCellMap(), nullptr);
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (int32_t x = rect.left; x < rect.right; ++x) {
            uint32_t v = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^ seed;
            v ^= v >> 13;
            v *= 0x5bd1e995u;
            if ((v & 7u) == 0)
                continue;
            PaintCell cell { v | 0x01000000u, static_cast<uint16_t>(v >> 7), static_cast<uint8_t>(v >> 3),
                static_cast<uint8_t>(v >> 11) };
            nav.WriteCellAt(x, y, &cell);
        }
    }
}

// A new w x h painting of five layers: paint, a group around a paint layer, paint; the three paint
// layers (0, 2 and 4, bottom first) painted over the given areas with seeds 1, 2 and 3.
inline void PaintGroupedStack(
    TestHost& host, int32_t w, int32_t h, const vCRect& bottom, const vCRect& grouped, const vCRect& top)
{
    NewPainting(host, w, h);
    CLayerManager* stack = host.canvas.GetLayerManager();
    ASSERT_EQ(stack->CreateLayer(1, kLayerTypeGroupOpen), kResultOK);
    ASSERT_EQ(stack->CreateLayer(2, kLayerTypePaint), kResultOK);
    ASSERT_EQ(stack->CreateLayer(3, kLayerTypeGroupEnd), kResultOK);
    ASSERT_EQ(stack->CreateLayer(4, kLayerTypePaint), kResultOK);
    stack->Normalise();
    LayerArray& layers = stack->GetLayers();
    PaintPattern(dynamic_cast<CLayer*>(layers[0]), bottom, 1);
    PaintPattern(dynamic_cast<CLayer*>(layers[2]), grouped, 2);
    PaintPattern(dynamic_cast<CLayer*>(layers[4]), top, 3);
}

inline std::vector<uint64_t> CellWords(CLayerBase* base)
{
    CLayer* layer = dynamic_cast<CLayer*>(base);
    if (!layer)
        return {};
    EXPECT_EQ(kResultOK, layer->PageInCells());
    std::vector<uint64_t> words;
    CPaintCellMap& map = *layer->GetCellMap();
    CPaintCellNav nav(&map, nullptr);
    for (int32_t y = 0; y < nav.Height(); ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < nav.Width(); ++x) {
            PaintCell* cell = nav.NextCell(1);
            PaintCell c = cell ? *cell : PaintCell {};
            uint64_t w = 0;
            std::memcpy(&w, &c, sizeof(w));
            words.push_back(w);
        }
    }
    return words;
}

inline std::vector<uint8_t> FileBytes(const std::string& path)
{
    const std::string text = ReadWholeFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16
        | static_cast<uint32_t>(b[at + 3]) << 24;
}

inline int64_t I64At(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int64_t>(static_cast<uint64_t>(U32At(b, at)) | static_cast<uint64_t>(U32At(b, at + 4)) << 32);
}

// The header's length: two lines and the version.
inline size_t HeaderBytes()
{
    return std::strlen("Corvid Atelier Project file. \r\n") + std::strlen("Pinxora 2\r\n") + 4;
}

struct Chunk {
    uint32_t tag;
    size_t payload;
    int64_t size;
};

// The top-level chunks of a document's bytes.
inline std::vector<Chunk> TopChunks(const std::vector<uint8_t>& b)
{
    std::vector<Chunk> chunks;
    size_t at = HeaderBytes();
    while (at + 12 <= b.size()) {
        const int64_t size = I64At(b, at + 4);
        chunks.push_back(Chunk { U32At(b, at), at + 12, size });
        if (size < 0 || static_cast<uint64_t>(size) > b.size() - at - 12)
            break;
        at += 12 + static_cast<size_t>(size);
    }
    return chunks;
}

inline std::vector<uint32_t> Tags(const std::vector<Chunk>& chunks)
{
    std::vector<uint32_t> tags;
    for (const Chunk& c : chunks)
        tags.push_back(c.tag);
    return tags;
}

// Saves the host's painting to path with a full save: the result.
inline int32_t Save(TestHost& host, CProjectInfo& current, const std::string& path, uint32_t viewState = 0)
{
    CProjectInfo request;
    request.sName = current.sName;
    EXPECT_EQ(kResultOK, request.sPath.SetFromUTF8(path));
    request.nViewState = viewState;
    return SavePaintingDocument(&host, &current, &request);
}

// Opens path through the open handler: the result.
inline int32_t Open(TestHost& host, CProjectInfo& current, const std::string& path)
{
    CProjectInfo request;
    request.sName = vCString(u"opened");
    EXPECT_EQ(kResultOK, request.sPath.SetFromUTF8(path));
    return OpenPaintingDocument(&host, &current, &request);
}

// Opens path into host over a fresh 20 x 20 painting, as an open replaces the painting it finds: the
// open's result.
inline int32_t OpenIntoFresh(TestHost& host, CProjectInfo& current, const std::string& path)
{
    NewPainting(host, 20, 20);
    return Open(host, current, path);
}

// A stream that forwards everything to a target stream; a test overrides WriteBytes and WriteFromStream
// to cut or stop a save part way (the string writers go through WriteBytes).
class ForwardingStream : public vCStream {
public:
    explicit ForwardingStream(vCStream* target)
        : vCStream(kKindFile)
        , m_target(target)
    {
    }
    int32_t WriteBytes(const void* source, int32_t n) override { return m_target->WriteBytes(source, n); }
    int32_t WriteFromStream(vCStream* source, int64_t offset, int64_t count) override
    {
        return m_target->WriteFromStream(source, offset, count);
    }
    int32_t WriteString8(const vCString& s, int32_t newline) override
    {
        int32_t result = WriteBytes(s.ToCString(), static_cast<int32_t>(std::strlen(s.ToCString())));
        return result == kResultOK && newline ? WriteBytes("\r\n", 2) : result;
    }
    int32_t WriteString(const vCString& s, int32_t newline) override
    {
        int32_t result = WriteBytes(s.Text(), s.Length() * 2);
        return result == kResultOK && newline ? WriteBytes(u"\r\n", 4) : result;
    }
    int32_t ReadString8(vCString& s) override { return m_target->ReadString8(s); }
    int32_t ReadString(vCString& s) override { return m_target->ReadString(s); }
    int32_t ReadTextLine(vCString& s) override { return m_target->ReadTextLine(s); }
    int32_t ReadBytes(void* destination, int32_t n) override { return m_target->ReadBytes(destination, n); }
    int32_t Rewind() override { return m_target->Rewind(); }
    int32_t SeekToEnd() override { return m_target->SeekToEnd(); }
    int32_t GetPosition(uint32_t* p) override { return m_target->GetPosition(p); }
    int32_t GetPosition64(int64_t* p) override { return m_target->GetPosition64(p); }
    int64_t Tell() override { return m_target->Tell(); }
    int32_t Seek(int64_t position) override { return m_target->Seek(position); }
    int32_t SetSize(int64_t size) override { return m_target->SetSize(size); }
    int32_t IsEOF() override { return m_target->IsEOF(); }
    int64_t GetSize() override { return m_target->GetSize(); }

protected:
    vCStream* m_target;
};

} // namespace doctest
