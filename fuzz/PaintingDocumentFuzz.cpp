// Fuzzes the painting document reader: a whole document read into an open painting (a 60 x 50 canvas
// holding two painted layers) through the checking pass and the chunk walk, with two tools to take
// tool settings, as a current document, as a script load at twice its size, and through the open
// handler from a file (which also imports documents of earlier versions). A refused document
// must leave the open painting exactly as it was (its layers' records written again give the same
// bytes, and no new painting was made).
//
// Budget: inputs above 1 MiB are skipped. A document may ask for a painting of up to 16384 x 16384
// cells, which would make a 1 GiB composite: the harness's backbone refuses new paintings above
// 256 x 256 (the information chunk then fails on its own, as when memory runs out), and layer records
// are held to the canvas's size before anything is allocated. The cells of a document's layers are
// held to a cell budget of kCellBudgetTiles tiles (1 MiB), counted from the records in the checking
// pass, so a few bytes of runs that stand for many tiles are refused before any is made (the painting
// kept). Pictures (previews, tracing image,
// grains) are refused above 4096 pixels a side from their header before decoding. Layers page their
// cells out to a scratch folder of this process. A few MB per input.
//
// Links: px_document

#include <document/HeldDocumentBytes.h>
#include <document/PaintingDocumentReader.h>
#include <foundation/ResultCode.h>

#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CellTileArena.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStringTable.h>
#include <fuzz/FuzzSupport.h>
#include <host/HostChildProcess.h>
#include <host/HostFolders.h>
#include <resources/ResourceIds.h>
#include <tests/support/ProductTextApp.h>
#include <tools/CToolBase.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxInput = 1 << 20;
constexpr int32_t kMaxPaintingSide = 256;
constexpr int64_t kCellBudgetTiles = 8;

// A tool whose settings block is read into locals and taken only whole.
class FuzzTool : public CToolBase {
public:
    explicit FuzzTool(int32_t id) { m_nToolID = id; }
    void RecomputeDerived() override { }
    float GetMinSize() override { return 1.0f; }
    float GetMaxSize() override { return 40.0f; }
    float GetDabSpacing(float size) override { return size * 0.25f + 1.0f; }
    void RenderDab(PaintCell*, int32_t, vCRPoint, float, int32_t, DabCellAt) override { }
};

class FuzzHost : public CPaintingDocumentHost {
public:
    FuzzHost()
    {
        // A canvas without memory only makes every read fail, which the harness tolerates.
        (void)canvas.Init();
        canvas.SetCellMemoryBudget(kCellBudgetTiles * static_cast<int64_t>(CellTileArena::kTileBytes));
        CProjectInfo project;
        project.nWidth = 60;
        project.nHeight = 50;
        if (canvas.NewPainting(&project) != 0 || canvas.GetLayerManager()->CreateLayer(1, 0) != 0)
            __builtin_trap();
        for (int32_t i = 0; i < 2; ++i) {
            auto* layer = dynamic_cast<CLayer*>(canvas.GetLayerManager()->GetLayers()[i]);
            CPaintCellNav nav(layer->GetCellMap(), nullptr);
            const PaintCell mark { 0xFF203040u + static_cast<uint32_t>(i), 9, 4, 1 };
            nav.FillRect(&mark);
        }
        // A list short of memory only leaves the tools out of the settings chunk.
        (void)tools.Add(&oil);
        (void)tools.Add(&pencil);
    }
    ~FuzzHost() override { tools.Truncate(0); }

    CCanvas* GetCanvas() override { return &canvas; }
    KeptDocumentBytes* GetKeptDocumentBytes() override { return kept; }
    const vCArray<CToolBase*>* GetTools() override { return &tools; }
    CToolBase* GetCurrentTool() override { return &oil; }
    int32_t SelectTool(int32_t) override { return 0; }
    CColourFloats GetColour(Colour which) override { return colours[which == Colour::Foreground ? 0 : 1]; }
    void SetColour(Colour which, const CColourFloats& colour) override
    {
        colours[which == Colour::Foreground ? 0 : 1] = colour;
    }
    float GetMetallic() override { return metallic; }
    void SetMetallic(float value) override { metallic = value; }
    int32_t NewPainting(CProjectInfo* description) override
    {
        if (description->nWidth > kMaxPaintingSide || description->nHeight > kMaxPaintingSide)
            return 5;
        ++newPaintings;
        return canvas.NewPainting(description);
    }
    int32_t Notify(uint32_t, PXMsgWord, PXMsgWord) override { return 0; }
    int32_t NotifyInterface(uint32_t, PXMsgWord, PXMsgWord) override { return 0; }
    int32_t CountOverlayObjects() override { return 0; }
    int32_t CountSecondObjects() override { return 0; }
    int32_t ApplyTracing(uint32_t id, PXMsgWord data) override
    {
        // The tracing image is handed over: this backbone keeps none.
        if (id == ResourceIds::kMsgTracingImage && data)
            delete reinterpret_cast<CImage*>(data);
        return id == ResourceIds::kMsgTracingImage && data ? 1 : 0;
    }
    int32_t ReadOverlayRecord(uint32_t, vCStream*, int64_t) override { return 0; }

    CCanvas canvas;
    KeptDocumentBytes* kept { nullptr };
    FuzzTool oil { 4900 };
    FuzzTool pencil { 4901 };
    vCArray<CToolBase*> tools { -1 };
    CColourFloats colours[2] {};
    float metallic { 0.0f };
    int32_t newPaintings { 0 };
};

// Every layer's record as written now.
std::vector<uint8_t> Snapshot(CCanvas& canvas)
{
    vCMemFile stream;
    for (CLayerBase* layer : canvas.GetLayerManager()->GetLayers()) {
        if (layer->WriteToStream(&stream, 0, 0, nullptr, nullptr) != 0)
            __builtin_trap(); // our own layer could not be written
    }
    return fuzz::BytesOf(stream);
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const char* folder = std::getenv("TMPDIR");
    host::SetHomeOverride(std::string(folder && *folder ? folder : "/tmp") + "/px-fuzz-document-"
        + std::to_string(host::CurrentProcessId()));
    // Without the image types only the previews fail to decode; the reader is still exercised.
    (void)RegisterImageFileTypes();
}

void Check(const uint8_t* data, size_t size, float scale)
{
    FuzzHost host;
    const std::vector<uint8_t> before = Snapshot(host.canvas);
    fuzz::InputStream input(data, size);
    CProjectInfo current;
    int32_t result = 0;
    if (scale == 1.0f)
        result = ReadPaintingStream(
            &host, &input.Stream(), static_cast<int64_t>(size), vCString(u"fuzz"), &current, &host.canvas);
    else
        result
            = LoadPaintingForScript(&host, &input.Stream(), static_cast<int64_t>(size), scale, &current, &host.canvas);
    if (result != 0 && (host.newPaintings != 0 || Snapshot(host.canvas) != before))
        __builtin_trap(); // a refused document changed the painting
    if (!input.Holds(data, size))
        __builtin_trap(); // the reader wrote into its input
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    static ProductTextApp app;
    Setup();
    Check(data, size, 1.0f);
    Check(data, size, 2.0f);
    // The open handler from a file: the header decides between a load and an import of an earlier
    // version, which keeps what it read up to the first chunk that fails.
    const std::string path = fuzz::WriteInputFile("PaintingDocument", data, size);
    if (!path.empty()) {
        // The block opens read into is kept across inputs, as the application keeps it across opens, so
        // that a short input is read where a longer one's bytes were.
        static KeptDocumentBytes kept;
        FuzzHost host;
        host.kept = &kept;
        CProjectInfo current;
        CProjectInfo request;
        if (request.sPath.SetFromUTF8(path) != kResultOK)
            return 0;
        // Only crashes and leaks matter here, not whether the input was a painting.
        (void)OpenPaintingDocument(&host, &current, &request);
    }
    return 0;
}
