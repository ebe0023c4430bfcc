#include <tools/CTransToolBase.h>

#include <foundation/ResultCode.h>
#include <foundation/vCStream.h>
#include <resources/ResourceIds.h>

void CTransToolBase::ResetToDefaults()
{
    m_fTransformFlag = 0;
    m_nMessageValue = 1;
    m_nTransformMode = 0;
    CToolBase::ResetToDefaults();
}

int32_t CTransToolBase::HandleToolCommand(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t)
{
    if (id == ResourceIds::kMsgTransformValue) {
        // The message carries the value itself in its data word; it holds only while the interface
        // is told.
        const int32_t remembered = m_nMessageValue;
        m_nMessageValue = static_cast<int32_t>(data);
        NotifyUI(ResourceIds::kMsgAfterPresetOrTransformMode, 0, 0, 0);
        m_nMessageValue = remembered;
    }
    return kResultOK;
}

int32_t CTransToolBase::WriteToolSettings(vCStream* stream)
{
    if (const int32_t result = stream->WriteBool(m_fTransformFlag != 0))
        return result;
    return stream->WriteULong(static_cast<uint32_t>(m_nTransformMode));
}

int32_t CTransToolBase::ReadToolSettings(vCStream* stream, int32_t length)
{
    // The flag, then (in newer blocks) the mode; both read before either changes, so a block that
    // breaks off leaves the tool as it was. A mode above 2 is ignored; an older block without one
    // keeps the mode and announces nothing.
    const int64_t start = stream->Tell();
    bool flag = false;
    if (const int32_t result = stream->ReadBool(&flag))
        return result;
    bool hasMode = false;
    uint32_t mode = 0;
    if (stream->Tell() - start < length) {
        if (const int32_t result = stream->ReadULong(&mode))
            return result;
        hasMode = mode <= 2;
    }
    m_fTransformFlag = flag ? 1 : 0;
    if (hasMode) {
        m_nTransformMode = static_cast<int32_t>(mode);
        NotifyBackbone(ResourceIds::kMsgTransformMode, reinterpret_cast<PXMsgWord>(this), m_nTransformMode, 0);
    }
    RecomputeDerived();
    return kResultOK;
}

int32_t CTransToolBase::BuildPropertyList(CToolPropertyList* list)
{
    // Without memory the record is left out and the list unchanged; the answer is still 0.
    if (list)
        (void)AppendToolProperty(list, ResourceIds::kPropTransform, CToolProperty::kOnOff);
    return kResultOK;
}

int32_t CTransToolBase::SetProperty(uint32_t propertyId, float value)
{
    if (propertyId == ResourceIds::kPropTransform)
        m_fTransformFlag = value != 0.0f ? 1 : 0;
    return kResultOK;
}

float CTransToolBase::GetProperty(uint32_t propertyId)
{
    if (propertyId == ResourceIds::kPropTransform)
        return m_fTransformFlag ? 1.0f : 0.0f;
    return 0;
}

CMoveTool::CMoveTool()
{
    m_nToolID = ResourceIds::kToolMove;
    m_fPaintingTool = 0;
}

CRotateTool::CRotateTool()
{
    m_nToolID = ResourceIds::kToolRotate;
    m_fPaintingTool = 0;
}

CZoomTool::CZoomTool()
{
    m_nToolID = ResourceIds::kToolZoom;
    m_fPaintingTool = 0;
}
