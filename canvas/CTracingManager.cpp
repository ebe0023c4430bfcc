#include <canvas/CTracingManager.h>

#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>

#include <cstring>
#include <new>

void CTracingManager::Reset()
{
    m_nScalingMode = 0;
    m_bEnabled = 1;
    m_nAutoTrace = 0;
    m_fOpacity = 0.5f;
    m_fScale = 0.5f;
    m_fThird = 0.0f;
    m_ptOffset = vCPoint { 0, 0 };
    m_sName = vCString();
    m_pImageChunk.reset();
    m_nImageChunkSize = 0;
}

int32_t CTracingManager::KeepImageChunk(const uint8_t* bytes, int64_t size)
{
    m_pImageChunk.reset();
    m_nImageChunkSize = 0;
    if (!bytes || size <= 0)
        return kResultOK;
    if (static_cast<uint64_t>(size) > SIZE_MAX)
        return kResultOutOfMemory;
    m_pImageChunk.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!m_pImageChunk)
        return kResultOutOfMemory;
    std::memcpy(m_pImageChunk.get(), bytes, static_cast<size_t>(size));
    m_nImageChunkSize = size;
    return kResultOK;
}

int32_t CTracingManager::OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t set)
{
    if (!set)
        return kResultOK;
    switch (id) {
    case ResourceIds::kMsgTracingVisible:
        m_bEnabled = static_cast<int32_t>(data);
        break;
    case ResourceIds::kMsgTracingAuto:
        if (data)
            m_nAutoTrace = *reinterpret_cast<const uint32_t*>(data);
        break;
    case ResourceIds::kMsgTracingMode:
        if (data)
            m_nScalingMode = static_cast<int32_t>(*reinterpret_cast<const uint32_t*>(data));
        break;
    case ResourceIds::kMsgTracingOpacity:
        if (data)
            m_fOpacity = *reinterpret_cast<const float*>(data);
        break;
    case ResourceIds::kMsgTracingScale:
        if (data)
            m_fScale = *reinterpret_cast<const float*>(data);
        break;
    case ResourceIds::kMsgTracingThird:
        if (data)
            m_fThird = *reinterpret_cast<const float*>(data);
        break;
    case ResourceIds::kMsgTracingOffset:
        if (data)
            m_ptOffset = *reinterpret_cast<const vCPoint*>(data);
        break;
    case ResourceIds::kMsgTracingName:
        if (data)
            m_sName = *reinterpret_cast<const vCString*>(data);
        break;
    default:
        // The image (ResourceIds::kMsgTracingImage) is not taken: the manager keeps its encoded bytes instead.
        break;
    }
    return kResultOK;
}

int32_t CTracingManager::PickColourAt(const vCPoint*)
{
    return kResultOK;
}

void CTracingManager::DrawOver(const vCRect*, CImage*) { }

void CTracingManager::DrawOverRotated(const vCRect*, CImage*) { }
