#include <canvas/CTextLayer.h>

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

int32_t CTextLayer::HitTestPoint(const vCRPoint&)
{
    if (IsLockAll() || IsPositionLocked())
        RefuseLocked();
    return 2;
}

int32_t CTextLayer::Transform()
{
    if (IsLockAll() || IsPositionLocked())
        return RefuseLocked();
    return 0;
}

void CTextLayer::NotifyEdit(CTextLayer*, int32_t) { }

void CTextLayer::SetText(CLayerText* text)
{
    if (text == m_pText)
        return;
    delete m_pText;
    m_pText = text;
}
