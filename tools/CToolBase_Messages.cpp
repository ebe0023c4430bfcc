// The message handler that every tool inherits.

#include <tools/CToolBase.h>

#include <resources/ResourceIds.h>

int32_t CToolBase::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    int32_t result = 0;
    if (HandlePropertyMessage(id, data, set, &result))
        return result;

    auto* value = reinterpret_cast<float*>(data);
    switch (id) {
    case ResourceIds::kMsgColourToTool:
    case ResourceIds::kMsgForegroundChanged:
        // The head is loaded with the new colour at the next stroke.
        m_fReloadHead = 1;
        break;
    case ResourceIds::kMsgToolMinSize:
        if (!set && value)
            *value = GetMinSize();
        break;
    case ResourceIds::kMsgToolMaxSize:
        if (!set && value)
            *value = GetMaxSize();
        break;
    case ResourceIds::kMsgToolSize:
        if (value) {
            if (set)
                SetSize(*value);
            else
                *value = GetSize();
        }
        break;
    case ResourceIds::kMsgRealMixColours:
    case ResourceIds::kMsgRealMixMode:
        // FIXME: the real-mix table (its nine colours and mode word) joins with the canvas's colour
        // mixing; until then these go on to the tool untouched.
        break;
    default:
        break;
    }
    return HandleToolCommand(id, sender, data, extra, set);
}
