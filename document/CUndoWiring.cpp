/*
 * Sets the history's layer recorder on a canvas's layer manager and takes it off again.
 */
#include <document/CUndoWiring.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>

CUndoWiring::CUndoWiring(CHCRUndoManager* history)
    : m_Recorder(history)
{
}

void CUndoWiring::Attach(CCanvas* canvas)
{
    if (canvas)
        canvas->GetLayerManager()->SetUndoRecorder(&m_Recorder);
}

void CUndoWiring::Detach(CCanvas* canvas)
{
    // A recorder that something else has set since stays.
    if (canvas && canvas->GetLayerManager()->GetUndoRecorder() == &m_Recorder)
        canvas->GetLayerManager()->SetUndoRecorder(nullptr);
}
