/*
 * Fills and empties a list of heap-allocated records that the list holds only as raw pointers, so
 * freeing them takes an explicit pass.
 */
#include <tools/CToolProperty.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>

int32_t AppendToolProperty(CToolPropertyList* list, uint32_t propertyId, int32_t kind)
{
    if (!list)
        return kResultBadArgument;
    CToolProperty* property = PXNew<CToolProperty>(propertyId, kind);
    if (!property)
        return kResultOutOfMemory;
    // A refused record is in no list, so it would leak unless deleted here.
    if (list->Add(property) != 0) {
        PXDelete(property);
        return kResultOutOfMemory;
    }
    return kResultOK;
}

int32_t AppendToolProperties(CToolPropertyList* list, std::span<const ToolPropertyRecord> records)
{
    for (const ToolPropertyRecord& record : records) {
        // The null check sits in the single append, so a null list with an empty table still
        // succeeds.
        if (int32_t result = AppendToolProperty(list, record.propertyId, record.kind))
            return result;
    }
    return kResultOK;
}

void DeleteToolProperties(CToolPropertyList* list)
{
    if (!list)
        return;
    for (CToolProperty* property : *list)
        PXDelete(property);
    // Drops the now dangling pointers, so a second call deletes nothing twice.
    list->Truncate(0);
}
