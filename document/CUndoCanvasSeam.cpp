#include <document/CUndoCanvasSeam.h>

#include <document/CHCRUndoManager.h>

CUndoCanvasSeam::CUndoCanvasSeam(CHCRUndoManager* history)
    : m_pHistory(history)
{
}

CPX3Renderer* CUndoCanvasSeam::GetCompositor()
{
    return m_pCompositorSource && m_pCompositorSource != this ? m_pCompositorSource->GetCompositor() : nullptr;
}

void CUndoCanvasSeam::SaveBlocksBeforeChange(const vCRect* rect, SStrokeTarget* target)
{
    if (m_pHistory)
        m_pHistory->SaveBlocksBeforeChange(rect, target);
}

void CUndoCanvasSeam::SaveBlocksBeforeChangeLocked(const vCRect* rect, SStrokeTarget* target)
{
    if (m_pHistory)
        m_pHistory->SaveBlocksBeforeChangeLocked(rect, target);
}

void CUndoCanvasSeam::BeginStep(int32_t stepType, int32_t layerIndex, int32_t extra)
{
    if (m_pHistory)
        m_pHistory->BeginStep(static_cast<uint32_t>(stepType), layerIndex, extra);
}

int32_t CUndoCanvasSeam::CommitStep()
{
    return m_pHistory ? m_pHistory->CommitStep() : 0;
}

void CUndoCanvasSeam::RecordStickerAdded(int32_t layerIndex, PXMsgWord a, PXMsgWord b)
{
    if (m_pHistory)
        // The seam returns nothing; a record that cannot be written drops its step at the commit.
        (void)m_pHistory->RecordStickerAdded(layerIndex, static_cast<int32_t>(a), reinterpret_cast<const void*>(b));
}

void CUndoCanvasSeam::RecordStickerRemoved(int32_t layerIndex, PXMsgWord a, PXMsgWord b)
{
    if (m_pHistory)
        // The seam returns nothing; a record that cannot be written drops its step at the commit.
        (void)m_pHistory->RecordStickerRemoved(layerIndex, static_cast<int32_t>(a), reinterpret_cast<const void*>(b));
}

void CUndoCanvasSeam::RecordStickerChanged(int32_t layerIndex, PXMsgWord a, PXMsgWord b)
{
    if (m_pHistory)
        // The seam returns nothing; a record that cannot be written drops its step at the commit.
        (void)m_pHistory->RecordStickerChanged(layerIndex, static_cast<int32_t>(a), reinterpret_cast<const void*>(b));
}

void CUndoCanvasSeam::RecordStickerPairChanged(int32_t layerIndex, PXMsgWord a, PXMsgWord b, PXMsgWord c)
{
    if (m_pHistory)
        // The seam returns nothing; a record that cannot be written drops its step at the commit.
        (void)m_pHistory->RecordStickerPairChanged(
            layerIndex, static_cast<int32_t>(a), static_cast<int32_t>(b), reinterpret_cast<const void*>(c));
}
