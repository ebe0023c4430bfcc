#pragma once

#include <foundation/vCCmdTarget.h>

#include <cstdint>

namespace testsupport {

// One message as a recording target heard it: its id, its three words and whether it set.
struct Message {
    uint32_t id;
    PXMsgWord sender;
    PXMsgWord data;
    PXMsgWord extra;
    int32_t set;
};

} // namespace testsupport
