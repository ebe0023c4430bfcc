#pragma once

#include <foundation/vCGeometry.h>

#include <cstdint>

class CWidgetEffectBase;

// A widget's effects: three groups (0 under, 1 over, 2 top) of four slots. It stores, finds and
// deletes them; attaching one (which tells the effect its group and owner and moves the widget's
// extent) and the extent are the widget's part. Reached through CWidget::Effects().
// Threads: main thread only, as its widget. Owned by its widget; it owns the effects in its slots
// (made with PXNew, deleted with PXDelete).
class CWidgetEffectSet {
public:
    static constexpr int32_t kGroups = 3;
    static constexpr int32_t kSlots = 4;
    // The groups, in drawing order: under the content, over it, over the children.
    static constexpr int32_t kUnder = 0;
    static constexpr int32_t kOver = 1;
    static constexpr int32_t kTop = 2;

    CWidgetEffectSet() = default;
    ~CWidgetEffectSet() { DeleteAll(); }
    CWidgetEffectSet(const CWidgetEffectSet&) = delete;
    CWidgetEffectSet& operator=(const CWidgetEffectSet&) = delete;

    // The four slots of a group; null for a group outside 0..2.
    CWidgetEffectBase** Group(int32_t group);
    CWidgetEffectBase* const* Group(int32_t group) const;
    // The effect in a slot; null for an empty slot or one outside the groups.
    CWidgetEffectBase* Get(int32_t group, int32_t index) const;
    bool HasAny() const;
    // Stores the effect in the slot, deleting the one there unless it is the same. false (nothing
    // changed) for a slot outside the groups.
    bool Store(int32_t group, int32_t index, CWidgetEffectBase* effect);
    // Deletes the effect in the slot; nothing for a slot outside the groups.
    void Delete(int32_t group, int32_t index);
    void DeleteAll();
    // Get and Delete for one group's slot.
    CWidgetEffectBase* GetUnderEffect(int32_t index) const { return Get(kUnder, index); }
    CWidgetEffectBase* GetOverEffect(int32_t index) const { return Get(kOver, index); }
    CWidgetEffectBase* GetTopEffect(int32_t index) const { return Get(kTop, index); }
    void DeleteUnderEffect(int32_t index) { Delete(kUnder, index); }
    void DeleteOverEffect(int32_t index) { Delete(kOver, index); }
    void DeleteTopEffect(int32_t index) { Delete(kTop, index); }
    // The first effect of that type, under, over, then top, each 0..3; null when none is.
    CWidgetEffectBase* Find(uint32_t type) const;
    // The union of every effect's bounds (the widget's local space); empty without effects.
    vCRect Bounds() const;
    // Calls visit(effect) for every effect in slot order, each slot's under, over and top effect in
    // turn.
    template<typename Visit> void ForEach(Visit visit) const
    {
        for (int32_t i = 0; i < kSlots; ++i) {
            for (int32_t group = 0; group < kGroups; ++group) {
                if (m_slots[group][i])
                    visit(*m_slots[group][i]);
            }
        }
    }

private:
    CWidgetEffectBase* m_slots[kGroups][kSlots] {};
};
