/*
 * Describes the second setting and the size in two forms: property records appended to the
 * caller's list, and a constant settings table.
 */
#include <tools/CSecondAndSizeTool.h>

#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>

int32_t CSecondAndSizeTool::BuildPropertyList(CToolPropertyList* list)
{
    // A null list counts as success: nothing is appended.
    if (!list)
        return kResultOK;
    const ToolPropertyRecord records[] = { { ResourceIds::kPropSecondSetting, CToolProperty::kValue },
        { ResourceIds::kPropSize, CToolProperty::kToolSize } };
    (void)AppendToolProperties(list, records);
    return kResultOK;
}

ToolSettingTable CSecondAndSizeTool::SettingTable() const
{
    static constexpr ToolSetting kTable[] = { SecondSetting(), SizeSetting() };
    return { kTable };
}
