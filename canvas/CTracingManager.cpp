#include <canvas/CTracingManager.h>

#include <foundation/ResultCode.h>

int32_t CTracingManager::OnMessage(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t)
{
    return kResultOK;
}

int32_t CTracingManager::PickColourAt(const vCPoint*)
{
    return kResultOK;
}

void CTracingManager::DrawOver(const vCRect*, CImage*) { }

void CTracingManager::DrawOverRotated(const vCRect*, CImage*) { }
