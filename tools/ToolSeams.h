#pragma once

#include <foundation/vCGeometry.h>
#include <tools/CStrokePoint.h>

#include <cstdint>
#include <vector>

class CCanvas;
struct SStrokeTarget;

// FIXME: the tool base reaches the canvas, the script recorder and the document reader through
// these seams until those libraries exist; each is replaced by direct calls when its owner lands.
// Threads: installed on the main thread before any tool uses them and removed after; the calls
// run on the thread that drives the tool. Ownership: an installed object belongs to its installer
// and must outlive the installation.

// The canvas's dirty spans: for each row the lowest and highest dirty column, and the dirty bounds.
struct CDirtySpans {
    int32_t* rowMin { nullptr }; // one per row
    int32_t* rowMax { nullptr };
    int32_t top { 0 };
    int32_t bottom { 0 };
    int32_t left { 0 };
    int32_t right { 0 };
};

// What the tool base reads and widens on the canvas of its stroke.
class CToolCanvasSeam {
public:
    virtual ~CToolCanvasSeam() = default;
    virtual int32_t GetWidth(const CCanvas* canvas) = 0;
    virtual int32_t GetHeight(const CCanvas* canvas) = 0;
    // The view rotation in turns.
    virtual float GetViewRotation(const CCanvas* canvas) = 0;
    // The canvas's dirty spans (rows 0 .. height - 1), or null when it keeps none.
    virtual CDirtySpans* GetDirtySpans(CCanvas* canvas) = 0;

    // What the stroke road asks of the canvas. The defaults are those of a canvas at zoom 1 that is
    // not a proxy, has symmetry off, keeps no undo history and recomposites nothing.
    // The zoom factor: a distance d in canvas pixels covers d x zoom screen pixels.
    virtual float GetZoom(const CCanvas*) { return 1.0f; }
    // True on a proxy canvas (previews), where a stroke end is finished at once.
    virtual bool IsProxy(const CCanvas*) { return false; }
    // The symmetry option: whether it is on, its start for a stroke, and the positions one sample is
    // painted at (out empty: the sample as it is).
    virtual bool IsSymmetryOn(const CCanvas*) { return false; }
    virtual int32_t BeginSymmetryStroke(CCanvas*, const CStrokePoint&) { return 0; }
    virtual int32_t GetSymmetryPoints(CCanvas*, const CStrokePoint&, std::vector<vCRPoint>* out)
    {
        out->clear();
        return 0;
    }
    // Recomposites the rectangle of the canvas and shows it (whole = 1: every layer).
    virtual int32_t RecompositeAll(CCanvas*, const vCRect&, int32_t) { return 0; }
    // Empties the dirty spans (every row's span and the bounds).
    virtual void ResetDirtySpans(CCanvas* canvas);
    // Stores the undo blocks of the rectangle (clipped to the canvas) of the target's layer before a
    // dab changes it. Called on the main thread before the dab's jobs start.
    // FIXME: reaches the undo manager through the canvas once the undo history exists.
    virtual int32_t SaveUndoBlocks(CCanvas*, SStrokeTarget*, const vCRect&) { return 0; }
    // The paper colour (0xAARRGGBB) a locked-alpha dab blends its lost paint onto.
    virtual uint32_t GetPaperColour(const CCanvas*) { return 0xFFFFFFFFu; }
    // The colour sampler's reading of the canvas at a point.
    virtual void SampleColourAt(CCanvas*, const CStrokePoint&) { }

    // The installed seam, or null (null: the tool base acts as without a canvas).
    static CToolCanvasSeam* Get();
    static void Install(CToolCanvasSeam* seam);
};

// The script manager's recording of tool changes.
class CToolScriptSeam {
public:
    virtual ~CToolScriptSeam() = default;
    // True while the script manager records (its state 1).
    virtual bool IsRecording() = 0;
    // Writes a "ToolSettingEffect" command event.
    virtual void RecordToolSettingEffect(int32_t input, int32_t toolId, uint32_t propertyId, float effect) = 0;
    // True while a script is played back (the script manager's state 3).
    virtual bool IsPlayingBack() { return false; }
    // The stroke events of a recording: the head of a stroke (its first sample and the tool's state
    // before it), each point added, and the end sample. 0 or the recorder's failure.
    virtual int32_t RecordStrokeBegin(const CStrokePoint&, const void* /* toolState */) { return 0; }
    virtual void RecordStrokePoint(const CStrokePoint&) { }
    virtual void RecordStrokeEnd(const CStrokePoint&) { }

    static CToolScriptSeam* Get();
    static void Install(CToolScriptSeam* seam);
};

// The document reader's load scale factor: 1.0 except while a painting is loaded at another scale.
float GetLoadScaleFactor();
void SetLoadScaleFactor(float factor);
