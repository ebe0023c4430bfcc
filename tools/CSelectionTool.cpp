// The selection tool: its settings, their input effects and settings block, and the erase guard.

#include <tools/CSelectionTool.h>

#include <foundation/ResultCode.h>
#include <foundation/vCStream.h>
#include <resources/ResourceIds.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>

#include <algorithm>

using namespace brushmath;

CSelectionTool::CSelectionTool()
{
    m_nToolID = ResourceIds::kToolSelection;
}

CSelectionTool::~CSelectionTool() = default;

void CSelectionTool::ResetToDefaults()
{
    m_nSelectMode = 0;
    m_nSelectOp = 0;
    m_rSelectValueA = 0;
    m_rSelectValueB = 0.1f;
    m_fSelectFlagA = 1;
    m_fSelectFlagB = 0;
    m_fSelectNoRestingDabs = 0;
    m_rSelectBrushValue = 0.5f;
    CToolBase::ResetToDefaults();
}

void CSelectionTool::RegisterPropertySets()
{
    using namespace ResourceIds;
    // With these the brush selection's width follows the pressure and its value the finger wheel.
    const CInputEffect pressure[] = { { kPropSize, 1.0f }, { kPropSelectBrushValue, 0 } };
    const CInputEffect wheel[] = { { kPropSize, 0 }, { kPropSelectBrushValue, 1.0f } };
    // Without memory an input keeps no effects: the tool still works, unmodulated.
    (void)SetInputEffectSet(kInputPressure, pressure, 2);
    (void)SetInputEffectSet(kInputFingerWheel, wheel, 2);
}

void CSelectionTool::PrepareForStroke()
{
    const float q = drymedia::StepPressure(m_PrevHead.sample.pressure, m_CurHead.sample.pressure);
    m_rEffSelectBrushValue
        = ApplyInputEffect(m_rSelectBrushValue, kInputPressure, ResourceIds::kPropSelectBrushValue, q);
}

float CSelectionTool::GetEffectiveSize(const CStrokePoint& point)
{
    if (m_nSelectMode != kBrushSelectionMode)
        return 0.1f;
    const float s = ApplyInputEffect(m_rSize, kInputPressure, ResourceIds::kPropSize, point.pressure);
    m_rSelectWidth = kMinWidth + s * (kMaxWidth - kMinWidth);
    return std::max(3.0f, m_rSelectWidth);
}

void CSelectionTool::GetSelectionRect(vCRect* out)
{
    *out = { -1, -1, -1, -1 };
}

int32_t CSelectionTool::WriteToolSettings(vCStream* stream)
{
    if (!stream)
        return kResultBadArgument;
    const uint32_t words[] = { static_cast<uint32_t>(m_nSelectMode), static_cast<uint32_t>(m_nSelectOp) };
    for (uint32_t word : words) {
        if (int32_t result = stream->WriteULong(word))
            return result;
    }
    const float values[] = { m_rSelectValueA, m_rSelectValueB };
    for (float value : values) {
        if (int32_t result = stream->WriteFloat(value))
            return result;
    }
    const int32_t flags[] = { m_fSelectFlagA, m_fSelectFlagB, m_fSelectNoRestingDabs };
    for (int32_t flag : flags) {
        if (int32_t result = stream->WriteBool(flag != 0))
            return result;
    }
    if (int32_t result = stream->WriteFloat(m_rBlendOpacity))
        return result;
    return stream->WriteFloat(m_rSelectBrushValue);
}

int32_t CSelectionTool::ReadToolSettings(vCStream* stream, int32_t length)
{
    // Nine values, always all of them: mode 0..5, operation 0..4, the values and the opacity 0..1 (not
    // above 0, NaN included, gives 0), the flags 0 or 1. A block too short for them is damage: 16, and
    // the tool keeps its settings (everything is read into locals and stored at the end).
    if (!stream)
        return kResultBadArgument;
    drymedia::BlockReader block(stream, length);
    int32_t mode = 0, op = 0, flagA = 0, flagB = 0, noResting = 0;
    float valueA = 0, valueB = 0, opacity = 0, brush = 0;
    if (int32_t result = block.Int(&mode))
        return result;
    if (int32_t result = block.Int(&op))
        return result;
    if (int32_t result = block.Float(&valueA))
        return result;
    if (int32_t result = block.Float(&valueB))
        return result;
    if (int32_t result = block.Flag(&flagA))
        return result;
    if (int32_t result = block.Flag(&flagB))
        return result;
    if (int32_t result = block.Flag(&noResting))
        return result;
    if (int32_t result = block.Float(&opacity))
        return result;
    if (int32_t result = block.Float(&brush))
        return result;
    m_nSelectMode = Between(mode, 0, kBrushSelectionMode);
    m_nSelectOp = Between(op, 0, 4);
    m_rSelectValueA = Unit(valueA);
    m_rSelectValueB = Unit(valueB);
    m_fSelectFlagA = flagA;
    m_fSelectFlagB = flagB;
    m_fSelectNoRestingDabs = noResting;
    m_rBlendOpacity = Unit(opacity);
    m_rSelectBrushValue = Unit(brush);
    return kResultOK;
}

CTmpErase::CTmpErase(CSelectionTool* tool)
    : m_pTool(tool)
    , m_nPreviousOp(tool->GetSelectOp())
{
    m_pTool->SetSelectOp(CSelectionTool::kEraseOperation);
}

CTmpErase::~CTmpErase()
{
    m_pTool->SetSelectOp(m_nPreviousOp);
}
