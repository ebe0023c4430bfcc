#include <canvas/CTracingManager.h>

int32_t CTracingManager::OnMessage(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t)
{
    return 0;
}

int32_t CTracingManager::PickColourAt(const vCPoint*)
{
    return 0;
}

void CTracingManager::DrawOver(const vCRect*, CImage*) { }

void CTracingManager::DrawOverRotated(const vCRect*, CImage*) { }
