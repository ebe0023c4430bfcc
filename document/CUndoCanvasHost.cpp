#include <document/CUndoCanvasHost.h>

#include <document/CHCRUndoManager.h>

CUndoCanvasHost::CUndoCanvasHost(CHCRUndoManager* history)
    : m_pHistory(history)
{
}

void CUndoCanvasHost::SaveBlocksBeforeChange(const vCRect* rect, SStrokeTarget* target)
{
    if (m_pHistory)
        m_pHistory->SaveBlocksBeforeChange(rect, target);
}

void CUndoCanvasHost::SaveBlocksBeforeChangeLocked(const vCRect* rect, SStrokeTarget* target)
{
    if (m_pHistory)
        m_pHistory->SaveBlocksBeforeChangeLocked(rect, target);
}

void CUndoCanvasHost::BeginStep(int32_t stepType, int32_t layerIndex, int32_t extra)
{
    if (m_pHistory)
        m_pHistory->BeginStep(static_cast<uint32_t>(stepType), layerIndex, extra);
}

int32_t CUndoCanvasHost::CommitStep()
{
    return m_pHistory ? m_pHistory->CommitStep() : 0;
}

void CUndoCanvasHost::RecordStickerAdded(int32_t layerIndex, PXMsgWord a, PXMsgWord b)
{
    if (m_pHistory)
        // The host returns nothing; a record that cannot be written drops its step at the commit.
        (void)m_pHistory->RecordStickerAdded(layerIndex, static_cast<int32_t>(a), reinterpret_cast<const void*>(b));
}

void CUndoCanvasHost::RecordStickerRemoved(int32_t layerIndex, PXMsgWord a, PXMsgWord b)
{
    if (m_pHistory)
        // The host returns nothing; a record that cannot be written drops its step at the commit.
        (void)m_pHistory->RecordStickerRemoved(layerIndex, static_cast<int32_t>(a), reinterpret_cast<const void*>(b));
}

void CUndoCanvasHost::RecordStickerChanged(int32_t layerIndex, PXMsgWord a, PXMsgWord b)
{
    if (m_pHistory)
        // The host returns nothing; a record that cannot be written drops its step at the commit.
        (void)m_pHistory->RecordStickerChanged(layerIndex, static_cast<int32_t>(a), reinterpret_cast<const void*>(b));
}

void CUndoCanvasHost::RecordStickerPairChanged(int32_t layerIndex, PXMsgWord a, PXMsgWord b, PXMsgWord c)
{
    if (m_pHistory)
        // The host returns nothing; a record that cannot be written drops its step at the commit.
        (void)m_pHistory->RecordStickerPairChanged(
            layerIndex, static_cast<int32_t>(a), static_cast<int32_t>(b), reinterpret_cast<const void*>(c));
}
