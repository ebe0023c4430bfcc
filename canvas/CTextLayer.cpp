#include <canvas/CTextLayer.h>

#include <foundation/ResultCode.h>

namespace {

TextLayerEndTransformHook gEndTransform = nullptr;

} // namespace

void SetTextLayerEndTransformHook(TextLayerEndTransformHook hook)
{
    gEndTransform = hook;
}

CTextLayer::CTextLayer()
{
    SetType(kLayerTypeText);
}

CTextLayer::~CTextLayer()
{
    delete m_pText;
    m_pText = nullptr;
    // A transform in progress on this layer ends before the layer goes.
    if (gEndTransform)
        gEndTransform(this);
}

int32_t CTextLayer::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    if (m_pText) {
        if (int32_t answer = m_pText->OnMessage(this, id, sender, data, extra, set))
            return answer;
    }
    return CLayer::OnMessage(id, sender, data, extra, set);
}

int32_t CTextLayer::HitTestPoint(const vCRPoint&)
{
    if (IsLockAll() || IsPositionLocked())
        // A notice to the interface; its answer is not needed.
        (void)RefuseLocked();
    return 2;
}

int32_t CTextLayer::Transform()
{
    if (IsLockAll() || IsPositionLocked())
        return RefuseLocked();
    return kResultOK;
}

void CTextLayer::NotifyEdit(CTextLayer*, int32_t) { }

void CTextLayer::SetText(CLayerText* text)
{
    if (text == m_pText)
        return;
    delete m_pText;
    m_pText = text;
}
