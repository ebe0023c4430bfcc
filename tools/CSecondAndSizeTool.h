#pragma once

#include <tools/CToolBase.h>

#include <cstdint>

// A painting tool whose only settings are the base's second setting and size (the chalk, the paint
// tube): the property list and the settings table those tools share, and no settings block of their own.
// Threads and ownership as CToolBase's: the main thread builds the list and reads the table.
class CSecondAndSizeTool : public CToolBase {
public:
    // The second setting's value and the size; short of memory the list stops short, the records built
    // so far stay and the answer is still 0.
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList* list) override;
    ToolSettingTable SettingTable() const override;
};
