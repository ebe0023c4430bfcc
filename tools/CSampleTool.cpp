// The colour sampler's two options, their properties and settings block, and the view transform of
// recorded points.

#include <tools/CSampleTool.h>

#include <foundation/ResultCode.h>
#include <foundation/vCStream.h>
#include <resources/ResourceIds.h>
#include <tools/DryMediaDab.h>

#include <cmath>

CSampleTool::CSampleTool()
{
    m_nToolID = ResourceIds::kToolColourSampler;
}

CSampleTool::~CSampleTool() = default;

void CSampleTool::ResetToDefaults()
{
    m_fCurrentLayerOnly = 0;
    m_fIncludeLighting = 1;
    CToolBase::ResetToDefaults();
}

int32_t CSampleTool::BuildPropertyList(CToolPropertyList* list)
{
    if (!list)
        return kResultOK;
    const ToolPropertyRecord records[] = { { ResourceIds::kPropSampleCurrentLayer, CToolProperty::kOnOff },
        { ResourceIds::kPropSampleLit, CToolProperty::kOnOff } };
    return AppendToolProperties(list, records);
}

ToolSettingTable CSampleTool::SettingTable() const
{
    // An empty block leaves both options as they are; otherwise it holds both.
    using S = ToolSetting;
    using R = ToolValueRule;
    static constexpr ToolSetting kTable[] = {
        S::Word(&CSampleTool::m_fCurrentLayerOnly)
            .Property(ResourceIds::kPropSampleCurrentLayer, R::kFlag)
            .Stored(1, R::kFlag),
        S::Word(&CSampleTool::m_fIncludeLighting).Property(ResourceIds::kPropSampleLit, R::kFlag).Stored(1, R::kFlag),
    };
    return { kTable };
}

namespace {

// A scale held to 0.01..100; NaN gives 0.01.
float ViewScale(float s)
{
    if (!(s > 0.01f))
        return 0.01f;
    return s > 100.0f ? 100.0f : s;
}

} // namespace

void TransformPointByView(const SViewTransform& transform, vCRPoint* point, vCRPoint playbackScale)
{
    const float x = (point->x - transform.pivotX) * ViewScale(transform.scaleX);
    const float y = (point->y - transform.pivotY) * ViewScale(transform.scaleY);
    // x' = x cos a - y sin a, y' = x sin a + y cos a, with single-precision cos and sin of the double ones.
    const float c = static_cast<float>(std::cos(static_cast<double>(transform.angle)));
    const float s = static_cast<float>(std::sin(static_cast<double>(transform.angle)));
    const float rx = x * c - y * s;
    const float ry = x * s + y * c;
    point->x = (rx + transform.pivotX + transform.offsetX) * ViewScale(playbackScale.x);
    point->y = (ry + transform.pivotY + transform.offsetY) * ViewScale(playbackScale.y);
}
