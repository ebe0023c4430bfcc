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

ToolSettingTable CTransToolBase::SettingTable() const
{
    // The block: the flag, then (in newer blocks) the mode; a mode above 2 is ignored.
    using S = ToolSetting;
    using R = ToolValueRule;
    static constexpr ToolSetting kTable[] = {
        S::Word(&CTransToolBase::m_fTransformFlag).Property(ResourceIds::kPropTransform, R::kFlag).Stored(0, R::kFlag),
        S::Word(&CTransToolBase::m_nTransformMode).Stored(1, R::InRangeOrKeep(0, 2)),
    };
    return { kTable, true };
}

int32_t CTransToolBase::ReadToolSettings(vCStream* stream, int32_t length)
{
    // A mode read from the block is announced; an older block without one keeps the mode and announces
    // nothing.
    constexpr uint64_t kModeTaken = uint64_t { 1 } << 1;
    uint64_t stored = 0;
    PX_TRY(ReadSettingsBlock(stream, length, &stored));
    if (stored & kModeTaken)
        NotifyBackbone(ResourceIds::kMsgTransformMode, reinterpret_cast<PXMsgWord>(this), m_nTransformMode, 0);
    return kResultOK;
}

int32_t CTransToolBase::BuildPropertyList(CToolPropertyList* list)
{
    // Without memory the record is left out and the list unchanged; the answer is still 0.
    if (list)
        (void)AppendToolProperty(list, ResourceIds::kPropTransform, CToolProperty::kOnOff);
    return kResultOK;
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
