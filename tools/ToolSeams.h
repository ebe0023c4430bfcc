#pragma once

#include <foundation/ResultCode.h>
#include <foundation/vCGeometry.h>
#include <tools/CStrokePoint.h>

#include <cstdint>
#include <vector>

class CCanvas;

// FIXME: the tool base reaches the canvas's symmetry option, the script recorder and the document
// reader through these seams until those exist; each is replaced by direct calls when its owner lands.
// Threads: installed on the main thread before any tool uses them and removed after; the calls
// run on the thread that drives the tool. Ownership: an installed object belongs to its installer
// and must outlive the installation.

// The canvas's symmetry option: whether it is on, its start for a stroke, and the positions one sample
// is painted at (out empty: the sample as it is). Not installed: the option is off.
class CToolSymmetrySeam {
public:
    virtual ~CToolSymmetrySeam() = default;
    virtual bool IsSymmetryOn(const CCanvas*) = 0;
    [[nodiscard]] virtual int32_t BeginSymmetryStroke(CCanvas*, const CStrokePoint&) { return kResultOK; }
    [[nodiscard]] virtual int32_t GetSymmetryPoints(CCanvas*, const CStrokePoint&, std::vector<vCRPoint>* out)
    {
        out->clear();
        return 0;
    }

    // The installed seam, or null.
    static CToolSymmetrySeam* Get();
    static void Install(CToolSymmetrySeam* seam);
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
    [[nodiscard]] virtual int32_t RecordStrokeBegin(const CStrokePoint&, const void* /* toolState */)
    {
        return kResultOK;
    }
    virtual void RecordStrokePoint(const CStrokePoint&) { }
    virtual void RecordStrokeEnd(const CStrokePoint&) { }

    static CToolScriptSeam* Get();
    static void Install(CToolScriptSeam* seam);
};

// The document reader's load scale factor: 1.0 except while a painting is loaded at another scale.
float GetLoadScaleFactor();
void SetLoadScaleFactor(float factor);
