#pragma once

#include <bench/BenchRequire.h>
#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPX3Renderer.h>
#include <canvas/CPaintCellNav.h>
#include <document/HeldDocumentBytes.h>
#include <document/PaintingDocument.h>
#include <document/PaintingDocumentWriter.h>
#include <foundation/ResultCode.h>
#include <host/HostFolders.h>
#include <tests/support/CompositorBackbone.h>

#include <filesystem>
#include <string>

// A painting document host over a canvas the caller keeps, for benchmarks that save or open through the
// document reader and writer: no tools, no interface; colours read as opaque black and are not kept;
// the messages the reader and writer send go nowhere.
class BenchCanvasHost : public CPaintingDocumentHost {
public:
    // canvas is only kept here: it may be a member of a derived host that is not built yet.
    explicit BenchCanvasHost(CCanvas* canvas)
        : m_canvas(canvas)
    {
    }
    CCanvas* GetCanvas() override { return m_canvas; }
    const vCArray<CToolBase*>* GetTools() override { return nullptr; }
    CToolBase* GetCurrentTool() override { return nullptr; }
    int32_t SelectTool(int32_t) override { return 0; }
    CColourFloats GetColour(Colour) override { return CColourFloats { 0, 0, 0, 0, 0, 0, 1 }; }
    void SetColour(Colour, const CColourFloats&) override { }
    float GetMetallic() override { return 0.0f; }
    void SetMetallic(float) override { }
    int32_t NewPainting(CProjectInfo* description) override { return m_canvas->NewPainting(description); }
    int32_t Notify(uint32_t, PXMsgWord, PXMsgWord) override { return 0; }
    int32_t NotifyInterface(uint32_t, PXMsgWord, PXMsgWord) override { return 0; }
    int32_t CountOverlayObjects() override { return 0; }
    int32_t CountSecondObjects() override { return 0; }

private:
    CCanvas* m_canvas;
};

// The painting document's host for the document benchmarks: one canvas of its own with a compositor and
// a block to read documents into, as the backbone keeps them, so that a save composites and writes the
// previews a painter's save writes.
class BenchHost : public BenchCanvasHost {
public:
    BenchHost()
        : BenchCanvasHost(&canvas)
    {
        BenchRequire(renderer.Init(), "renderer");
        compositor.compositor = &renderer;
        canvas.SetHosts({ .compositor = &compositor });
        BenchRequire(canvas.Init(), "canvas");
    }
    KeptDocumentBytes* GetKeptDocumentBytes() override { return &keptBytes; }
    // Before the canvas: it composites through them while it lives.
    CPX3Renderer renderer;
    CompositorBackbone compositor;
    CCanvas canvas;
    KeptDocumentBytes keptBytes;
};

// A folder of the benchmark's own under the system's temporary folder, made when missing; it becomes
// the home folder, so whatever the program keeps in its own folders stays inside it.
inline std::string BenchHomeFolder(const char* name)
{
    const std::string path = std::filesystem::temp_directory_path().string() + "/" + name;
    std::filesystem::create_directories(path);
    host::SetHomeOverride(path);
    return path;
}

// Saves host's painting at path: the writer's result (6 for a path that cannot be named).
inline int32_t SaveBenchPainting(BenchHost& host, const std::string& path)
{
    CProjectInfo current;
    CProjectInfo request;
    if (request.sPath.SetFromUTF8(path) != kResultOK)
        return kResultBadArgument;
    return SavePaintingDocument(&host, &current, &request);
}

// A new side x side painting in host whose one layer is painted all over in one colour with a thickness
// of paint: the huge painting the open and save benchmarks read and write.
inline void PaintOneColourPainting(BenchHost& host, int32_t side)
{
    CProjectInfo project;
    project.nWidth = side;
    project.nHeight = side;
    BenchRequire(host.canvas.NewPainting(&project), "new painting");
    auto* layer = dynamic_cast<CLayer*>(host.canvas.GetLayerManager()->GetLayers()[0]);
    CPaintCellNav nav(layer->GetCellMap(), nullptr);
    const PaintCell cell { 0xFF8040C0u, 1200, 0x40, 0 };
    nav.FillRect(&cell);
}
