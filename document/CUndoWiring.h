#pragma once

#include <document/CUndoCanvasSeam.h>
#include <document/CUndoLayerRecorder.h>

class CCanvas;
class CHCRUndoManager;

// Plugs an undo history into the painting: the canvas's undo calls (blocks saved before every dab,
// the strokes' pipeline steps, sticker records) through a CUndoCanvasSeam installed in front of the
// backbone's seam, which still answers the compositor; and the layer stack's changes through a
// CUndoLayerRecorder installed on the canvas's layer manager. The owner of the history attaches it
// once the canvas exists (again when the canvas is replaced) and detaches it before the history goes:
//     CUndoWiring wiring(&history);  wiring.Attach(backbone.GetCanvas());  ...  wiring.Detach(canvas);
// Threads: main thread. Owned by the history's owner; the history and the canvas are not owned, and
// the wiring must outlive every canvas it is attached to or be detached from it first.
class CUndoWiring {
public:
    explicit CUndoWiring(CHCRUndoManager* history);
    // Takes the seam out again (the canvas is left alone: it may be gone already).
    ~CUndoWiring();
    CUndoWiring(const CUndoWiring&) = delete;
    CUndoWiring& operator=(const CUndoWiring&) = delete;

    // Installs the seam (once) in front of the one installed now, and the recorder on the canvas's
    // layer manager (a null canvas: the seam only).
    void Attach(CCanvas* canvas);
    // Puts the seam that stood behind ours back, and takes the recorder off canvas when it is still
    // ours there (null: the canvas is not touched).
    void Detach(CCanvas* canvas);

    CUndoCanvasSeam* GetSeam() { return &m_Seam; }
    CUndoLayerRecorder* GetRecorder() { return &m_Recorder; }

private:
    CUndoCanvasSeam m_Seam;
    CUndoLayerRecorder m_Recorder;
    bool m_bInstalled { false };
};
