/*
 * Looks up texts through InterfaceTextField, which asks the application for its string table anew
 * on each call, so no table pointer is kept here and a missing table leaves the
 * default-constructed string as the answer.
 */
#include <foundation/InterfaceText.h>

#include <foundation/vCAppServices.h>
#include <foundation/vCStringTable.h>

namespace {

const vCStringTable* AppStringTable()
{
    vCAppServices* app = GetGlobalApp();
    return app ? app->GetStringTable() : nullptr;
}

} // namespace

vCString InterfaceTextField(uint32_t id, int32_t field)
{
    vCString text;
    if (const vCStringTable* table = AppStringTable())
        vCStringTable::GetString(text, *table, id, field);
    return text;
}

vCString InterfaceText(uint32_t id)
{
    return InterfaceTextField(id, 0);
}

vCString InterfaceTextFieldIfAny(uint32_t id, int32_t field)
{
    vCString text = InterfaceTextField(id, field);
    // The length test must come first, since it keeps both index reads inside a shorter text.
    if (text.Length() >= 2 && text[0] == u'%' && text[1] == u'%')
        text.Clear();
    return text;
}

vCString ShownInterfaceTextField(uint32_t id, int32_t field)
{
    if (!AppStringTable())
        return vCString(vCStringTable::kErrorText);
    return InterfaceTextField(id, field);
}
