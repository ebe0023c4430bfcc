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

ToolSettingTable CSelectionTool::SettingTable() const
{
    // No properties. The block: nine values, always all of them: mode 0..5, operation 0..4, the values
    // and the opacity 0..1, the flags 0 or 1.
    using S = ToolSetting;
    using R = ToolValueRule;
    static constexpr ToolSetting kTable[] = {
        S::Word(&CSelectionTool::m_nSelectMode).Stored(0, R::Clamp(0, kBrushSelectionMode)),
        S::Word(&CSelectionTool::m_nSelectOp).Stored(0, R::Clamp(0, 4)),
        S::Real(&CSelectionTool::m_rSelectValueA).Stored(0, R::kUnit),
        S::Real(&CSelectionTool::m_rSelectValueB).Stored(0, R::kUnit),
        S::Word(&CSelectionTool::m_fSelectFlagA).Stored(0, R::kFlag),
        S::Word(&CSelectionTool::m_fSelectFlagB).Stored(0, R::kFlag),
        S::Word(&CSelectionTool::m_fSelectNoRestingDabs).Stored(0, R::kFlag),
        S::Real(&CSelectionTool::m_rBlendOpacity).Stored(0, R::kUnit),
        S::Real(&CSelectionTool::m_rSelectBrushValue).Stored(0, R::kUnit),
    };
    return { kTable };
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
