#include <app/CUIManagerSeam.h>

#include <foundation/vCStringTable.h>

void CUIManagerSeam::GetCommandText(uint32_t, vCString& out) const
{
    out = vCStringTable::kErrorText;
}
