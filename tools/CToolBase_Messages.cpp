// The message handler that every tool inherits.

#include <tools/CToolBase.h>

#include <canvas/RealColourMix.h>
#include <resources/ResourceIds.h>

#include <cstring>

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
        // The nine mix colours of the process-wide table: a set rebuilds the hue triangles.
        if (auto* colours = reinterpret_cast<uint32_t*>(data)) {
            RealMixTable& table = GetRealMixTable();
            if (set) {
                std::memcpy(table.aMixColours, colours, sizeof(table.aMixColours));
                BuildRealMixTriangles(&table);
            } else {
                std::memcpy(colours, table.aMixColours, sizeof(table.aMixColours));
            }
        }
        break;
    case ResourceIds::kMsgRealMixMode:
        // The real-mixing switch of the process-wide table.
        if (auto* word = reinterpret_cast<int32_t*>(data)) {
            if (set)
                SetRealMixEnabled(&GetRealMixTable(), *word);
            else
                *word = IsRealMixEnabled(&GetRealMixTable());
        }
        break;
    default:
        break;
    }
    return HandleToolCommand(id, sender, data, extra, set);
}
