#pragma once

#include <document/CUndoLayerRecorder.h>

class CCanvas;
class CHCRUndoManager;

// Plugs an undo history into a canvas's layer stack: the stack's changes reach the history through a
// CUndoLayerRecorder set on the canvas's layer manager. (The canvas's own undo calls, the blocks saved
// before every dab, the strokes' pipeline steps and sticker records, go through its host: see
// CUndoCanvasHost.) The owner of the history attaches it once the canvas exists (again when the canvas
// is replaced) and detaches it before the history goes:
//     CUndoWiring wiring(&history);  wiring.Attach(canvas);  ...  wiring.Detach(canvas);
// Threads: main thread. Owned by the history's owner; the history and the canvas are not owned, and
// the wiring must outlive every canvas it is attached to or be detached from it first.
class CUndoWiring {
public:
    explicit CUndoWiring(CHCRUndoManager* history);
    CUndoWiring(const CUndoWiring&) = delete;
    CUndoWiring& operator=(const CUndoWiring&) = delete;

    // Sets the recorder on the canvas's layer manager (null: nothing).
    void Attach(CCanvas* canvas);
    // Takes the recorder off canvas when it is still ours there (null: the canvas is not touched).
    void Detach(CCanvas* canvas);

    CUndoLayerRecorder* GetRecorder() { return &m_Recorder; }

private:
    CUndoLayerRecorder m_Recorder;
};
