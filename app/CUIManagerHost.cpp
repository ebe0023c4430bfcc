/*
 * Answers every command text request with the error text, whatever the id.
 */
#include <app/CUIManagerHost.h>

#include <foundation/vCStringTable.h>

void CUIManagerHost::GetCommandText(uint32_t, vCString& out) const
{
    out = vCStringTable::kErrorText;
}
