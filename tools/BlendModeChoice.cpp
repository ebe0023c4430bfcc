/*
 * Translates between layer blend modes and positions in the blend mode text list that tool
 * properties offer as a choice. The two are matched by their name text, so the list may be in a
 * different order from the mode numbers. Where no match can be made, the lookups fall back to the
 * current mode or to position 0.
 */
#include <tools/BlendModeChoice.h>

#include <canvas/LayerBlendPair.h>
#include <canvas/LayerMessages.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCString.h>
#include <foundation/vCStringTable.h>
#include <resources/ResourceIds.h>
#include <tools/CToolProperty.h>
#include <widgets/CTextList.h>

namespace {

CTextList* BlendModeList()
{
    return CTextList::FindOrLoadFromRes(ResourceIds::kListBlendModes, nullptr, nullptr, nullptr);
}

// The name text of mode, or false without the application's string table.
bool ModeName(int32_t mode, vCString& name)
{
    vCAppServices* app = GetGlobalApp();
    const vCStringTable* table = app ? app->GetStringTable() : nullptr;
    if (!table)
        return false;
    vCStringTable::GetString(name, *table, LayerBlendModeToId(mode), 0);
    return true;
}

} // namespace

void SetBlendModeChoiceWords(CToolProperty* record)
{
    record->m_aValues[0] = kBlendModeChoiceCount;
    record->m_aValues[1] = ResourceIds::kListBlendModes;
    record->m_aValues[2] = ResourceIds::kListBlendModes + 1;
}

int32_t BlendModeFromChoice(int32_t index, int32_t current)
{
    CTextList* list = BlendModeList();
    if (!list || index < 0 || index >= list->GetCount())
        return current;
    const vCString entry = list->GetTextAt(index);
    // The first mode whose name equals the entry wins; modes without a name are skipped.
    for (int32_t mode = 0; mode < kLayerBlendModeCount; ++mode) {
        vCString name;
        if (ModeName(mode, name) && name == entry)
            return mode;
    }
    return current;
}

int32_t BlendModeFromChoiceValue(float value, int32_t current)
{
    // Adding 0.5 before truncation rounds to the nearest index: 2.6 becomes 3.1, then 3. The
    // negated range test also catches NaN, and conversion outside the int32_t range would be
    // undefined.
    const float shifted = value + 0.5f;
    if (!(shifted > -2147483648.0f && shifted < 2147483648.0f))
        return current;
    return BlendModeFromChoice(static_cast<int32_t>(shifted), current);
}

int32_t AppendBlendModeChoice(vCArray<CToolProperty*>* list, uint32_t propertyId)
{
    if (int32_t result = AppendToolProperty(list, propertyId, CToolProperty::kChoice))
        return result;
    // Relies on AppendToolProperty having put the new record last.
    SetBlendModeChoiceWords((*list)[list->GetCount() - 1]);
    return kResultOK;
}

int32_t ChoiceOfBlendMode(int32_t mode)
{
    CTextList* list = BlendModeList();
    vCString name;
    if (!list || !ModeName(mode, name))
        return 0;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        if (list->GetTextAt(i) == name)
            return i;
    }
    // The result 0 is also the first entry's position, so callers cannot tell a failed lookup from
    // a match there.
    return 0;
}
