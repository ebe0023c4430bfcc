#include <canvas/CLayerManager.h>

// FIXME: the layer commands (select, delete, move, group, locks, names, merges and the queries) are
// handled here when they arrive; until then only the paper messages are answered.
int32_t CLayerManager::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    bool handled = false;
    int32_t result = HandlePaperMessage(id, sender, data, extra, set, &handled);
    return handled ? result : 0;
}
