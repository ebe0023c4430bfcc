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

int32_t CSampleTool::SetProperty(uint32_t propertyId, float value)
{
    if (propertyId == ResourceIds::kPropSampleCurrentLayer)
        m_fCurrentLayerOnly = value != 0.0f ? 1 : 0;
    else if (propertyId == ResourceIds::kPropSampleLit)
        m_fIncludeLighting = value != 0.0f ? 1 : 0;
    return kResultOK;
}

float CSampleTool::GetProperty(uint32_t propertyId)
{
    if (propertyId == ResourceIds::kPropSampleCurrentLayer)
        return m_fCurrentLayerOnly ? 1.0f : 0.0f;
    if (propertyId == ResourceIds::kPropSampleLit)
        return m_fIncludeLighting ? 1.0f : 0.0f;
    return 0;
}

int32_t CSampleTool::WriteToolSettings(vCStream* stream)
{
    if (!stream)
        return kResultBadArgument;
    if (int32_t result = stream->WriteBool(m_fCurrentLayerOnly != 0))
        return result;
    return stream->WriteBool(m_fIncludeLighting != 0);
}

int32_t CSampleTool::ReadToolSettings(vCStream* stream, int32_t length)
{
    // An empty block leaves both options as they are; otherwise both are read, and a block too short
    // for them is damage: 16, and the tool keeps its options.
    if (!stream)
        return kResultBadArgument;
    if (length <= 0)
        return kResultOK;
    drymedia::BlockReader block(stream, length);
    int32_t currentLayerOnly = 0, lit = 0;
    if (int32_t result = block.Flag(&currentLayerOnly))
        return result;
    if (int32_t result = block.Flag(&lit))
        return result;
    m_fCurrentLayerOnly = currentLayerOnly;
    m_fIncludeLighting = lit;
    return kResultOK;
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
