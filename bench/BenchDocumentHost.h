#pragma once

#include <bench/BenchRequire.h>
#include <canvas/CCanvas.h>
#include <document/PaintingDocument.h>

// The painting document's host for the document benchmarks: one canvas of its own, no tools, no
// interface; the messages the reader and writer send go nowhere.
class BenchHost : public CPaintingDocumentHost {
public:
    BenchHost() { BenchRequire(canvas.Init(), "canvas"); }
    CCanvas* GetCanvas() override { return &canvas; }
    const vCArray<CToolBase*>* GetTools() override { return nullptr; }
    CToolBase* GetCurrentTool() override { return nullptr; }
    int32_t SelectTool(int32_t) override { return 0; }
    CColourFloats GetColour(Colour) override { return CColourFloats { 0, 0, 0, 0, 0, 0, 1 }; }
    void SetColour(Colour, const CColourFloats&) override { }
    float GetMetallic() override { return 0.0f; }
    void SetMetallic(float) override { }
    int32_t NewPainting(CProjectInfo* description) override { return canvas.NewPainting(description); }
    int32_t Notify(uint32_t, PXMsgWord, PXMsgWord) override { return 0; }
    int32_t NotifyInterface(uint32_t, PXMsgWord, PXMsgWord) override { return 0; }
    int32_t CountOverlayObjects() override { return 0; }
    int32_t CountSecondObjects() override { return 0; }
    CCanvas canvas;
};
