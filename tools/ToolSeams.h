#pragma once

#include <cstdint>

class CCanvas;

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

    static CToolScriptSeam* Get();
    static void Install(CToolScriptSeam* seam);
};

// The document reader's load scale factor: 1.0 except while a painting is loaded at another scale.
float GetLoadScaleFactor();
void SetLoadScaleFactor(float factor);
