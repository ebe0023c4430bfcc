// The tool base's property mechanism: the input-effect sets, the property lookup and the property
// messages.

#include <tools/CToolBase.h>

#include <canvas/CCanvas.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>

namespace {

bool IsInput(int32_t input)
{
    return input >= 0 && input < CToolBase::kInputCount;
}

} // namespace

int32_t CToolBase::SetInputEffectSet(int32_t input, const CInputEffect* table, int32_t count)
{
    if (!IsInput(input) || count < 0 || (count > 0 && !table))
        return kResultBadArgument;
    vCArray<CInputEffect>& set = m_aPropertySets[input];
    // Room first, so that a failure leaves the set as it was; the storage never shrinks except to
    // nothing for an empty table.
    if (count == 0) {
        set.Truncate(0);
        return kResultOK;
    }
    if (set.SetSize(count) != 0)
        return kResultOutOfMemory;
    for (int32_t i = 0; i < count; ++i)
        set[i] = table[i];
    return kResultOK;
}

float CToolBase::GetInputEffect(int32_t input, uint32_t propertyId) const
{
    if (!IsInput(input))
        return kNoEffect;
    for (const CInputEffect& entry : m_aPropertySets[input]) {
        if (entry.propertyId == propertyId)
            return entry.effect;
    }
    return kNoEffect;
}

void CToolBase::SetInputEffect(int32_t input, uint32_t propertyId, float effect)
{
    // Effects live in -1..1: a larger one is limited, NaN changes nothing.
    if (!IsInput(input) || effect != effect)
        return;
    effect = effect < -1.0f ? -1.0f : (effect > 1.0f ? 1.0f : effect);
    for (CInputEffect& entry : m_aPropertySets[input]) {
        if (entry.propertyId != propertyId)
            continue;
        if (entry.effect == effect)
            return;
        entry.effect = effect;
        CCanvasScriptHost* script = m_pCanvas ? &m_pCanvas->ScriptHost() : nullptr;
        if (!m_fPlayback && script && script->GetScriptState() == CCanvasScriptHost::kScriptRecording)
            script->RecordToolSettingEffect(input, m_nToolID, propertyId, effect);
        return;
    }
}

const vCArray<CInputEffect>& CToolBase::GetInputEffectSet(int32_t input) const
{
    return m_aPropertySets[IsInput(input) ? input : 0];
}

bool CToolBase::HasProperty(uint32_t propertyId)
{
    CToolPropertyList list;
    const int32_t result = BuildPropertyList(&list);
    bool found = false;
    if (result == 0) {
        for (const CToolProperty* property : list)
            found = found || property->m_nPropertyID == propertyId;
    }
    DeleteToolProperties(&list);
    return found;
}

bool CToolBase::HandlePropertyMessage(uint32_t id, PXMsgWord data, int32_t set, int32_t* result)
{
    switch (id) {
    case ResourceIds::kMsgPropertyList:
        // A stroke end held for later is dropped: the settings pane is about to change the tool.
        m_Stroke.deferredEnd = 0;
        *result = BuildPropertyList(reinterpret_cast<CToolPropertyList*>(data));
        return true;
    case ResourceIds::kMsgProperty:
    case ResourceIds::kMsgPropertyQuiet:
    case ResourceIds::kPropQuietSet: {
        auto* value = reinterpret_cast<CToolPropertyValue*>(data);
        if (!value)
            return false;
        if (!set) {
            value->value = GetProperty(value->propertyId);
            return false;
        }
        // Only the loud form tells the interface first, and never for the size (the size pane is
        // the sender then). The notice has no sender: the interface takes one without a sender for
        // the painter's own change (a preset applying itself names itself).
        if (id == ResourceIds::kMsgProperty && value->propertyId != ResourceIds::kPropSize && !m_fPlayback)
            NotifyUI(ResourceIds::kMsgToolSettingsChanged, 0, 0, 0);
        *result = SetProperty(value->propertyId, value->value);
        return true;
    }
    case ResourceIds::kMsgResetToolDefaults:
        NotifyUI(ResourceIds::kMsgToolSettingsChanged, 0, 0, 0);
        ResetToDefaults();
        return false;
    case ResourceIds::kMsgInputEffect: {
        auto* value = reinterpret_cast<CInputEffectValue*>(data);
        if (!value || value->toolId != m_nToolID)
            return false;
        if (set)
            SetInputEffect(value->input, value->propertyId, value->effect);
        else
            value->effect = GetInputEffect(value->input, value->propertyId);
        return false;
    }
    default:
        return false;
    }
}
