/*
 * Keeps a widget's effects in a fixed table of owned pointers, where null marks a free slot. Store
 * and Delete check the position, then free the old occupant before changing the slot. DeleteAll,
 * which the destructor runs, goes through Delete.
 */
#include <widgets/CWidgetEffectSet.h>

#include <foundation/vCMemory.h>
#include <widgets/CWidgetEffectBase.h>
#include <widgets/WidgetRects.h>

namespace {

bool InSlots(int32_t group, int32_t index)
{
    // Both indices need checking: (0, 4) would otherwise land on the memory of slot (1, 0).
    return group >= 0 && group < CWidgetEffectSet::kGroups && index >= 0 && index < CWidgetEffectSet::kSlots;
}

} // namespace

CWidgetEffectBase** CWidgetEffectSet::Group(int32_t group)
{
    // Callers get the slots themselves, so a write through this pointer skips the deletion in
    // Store.
    return group >= 0 && group < kGroups ? m_slots[group] : nullptr;
}

CWidgetEffectBase* const* CWidgetEffectSet::Group(int32_t group) const
{
    return group >= 0 && group < kGroups ? m_slots[group] : nullptr;
}

CWidgetEffectBase* CWidgetEffectSet::Get(int32_t group, int32_t index) const
{
    return InSlots(group, index) ? m_slots[group][index] : nullptr;
}

bool CWidgetEffectSet::HasAny() const
{
    for (const auto& group : m_slots) {
        for (const CWidgetEffectBase* effect : group) {
            if (effect)
                return true;
        }
    }
    return false;
}

bool CWidgetEffectSet::Store(int32_t group, int32_t index, CWidgetEffectBase* effect)
{
    if (!InSlots(group, index))
        return false;
    // Storing the effect already in the slot must not delete it.
    if (m_slots[group][index] != effect)
        PXDelete(m_slots[group][index]);
    // A null effect is accepted and leaves the slot empty.
    m_slots[group][index] = effect;
    return true;
}

void CWidgetEffectSet::Delete(int32_t group, int32_t index)
{
    if (!InSlots(group, index))
        return;
    PXDelete(m_slots[group][index]);
    // Cleared so that a later Delete or the destructor cannot free the effect twice.
    m_slots[group][index] = nullptr;
}

void CWidgetEffectSet::DeleteAll()
{
    for (int32_t group = 0; group < kGroups; ++group) {
        for (int32_t i = 0; i < kSlots; ++i)
            Delete(group, i);
    }
}

CWidgetEffectBase* CWidgetEffectSet::Find(uint32_t type) const
{
    // Goes group by group, unlike ForEach: under slot 3 wins over over slot 0.
    for (const auto& group : m_slots) {
        for (CWidgetEffectBase* effect : group) {
            if (effect && effect->GetType() == type)
                return effect;
        }
    }
    return nullptr;
}

vCRect CWidgetEffectSet::Bounds() const
{
    vCRect bounds { 0, 0, 0, 0 };
    ForEach([&](const CWidgetEffectBase& effect) { bounds = WidgetRects::Union(bounds, effect.GetBounds()); });
    return bounds;
}
