#include <document/CUndoWiring.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>

CUndoWiring::CUndoWiring(CHCRUndoManager* history)
    : m_Seam(history)
    , m_Recorder(history)
{
}

CUndoWiring::~CUndoWiring()
{
    Detach(nullptr);
}

void CUndoWiring::Attach(CCanvas* canvas)
{
    if (!m_bInstalled) {
        m_Seam.SetCompositorSource(CCanvasBackboneSeam::Get());
        CCanvasBackboneSeam::Install(&m_Seam);
        m_bInstalled = true;
    }
    if (canvas)
        canvas->GetLayerManager()->SetUndoRecorder(&m_Recorder);
}

void CUndoWiring::Detach(CCanvas* canvas)
{
    if (m_bInstalled) {
        if (CCanvasBackboneSeam::Get() == &m_Seam)
            CCanvasBackboneSeam::Install(m_Seam.GetCompositorSource());
        m_Seam.SetCompositorSource(nullptr);
        m_bInstalled = false;
    }
    if (canvas && canvas->GetLayerManager()->GetUndoRecorder() == &m_Recorder)
        canvas->GetLayerManager()->SetUndoRecorder(nullptr);
}
