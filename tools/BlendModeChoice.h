#pragma once

#include <foundation/vCArray.h>

#include <cstdint>

class CToolProperty;

// The drawing tools' blend-mode setting: a choice from the bundle's list of blend-mode names
// (ResourceIds::kListBlendModes). An entry stands for the layer blend mode whose name text equals the
// entry's text (LayerBlendModeToId gives each mode 0..27 its name), so the list can leave modes out and
// order them as the interface likes without a second table.
// Threads: main thread (the list and the names come from the application's resources).

// The number of entries of the list, as the setting's record announces it.
constexpr uint32_t kBlendModeChoiceCount = 23;

// Fills the value words of a blend-mode choice record: the entry count, the list and the resource after it.
void SetBlendModeChoiceWords(CToolProperty* record);

// The mode that list entry index stands for: the first mode 0..27 whose name text equals the entry's
// text. current when the list does not load, the index is outside it or no mode has the entry's name.
int32_t BlendModeFromChoice(int32_t index, int32_t current);

// The mode that a property value v stands for: the entry index v rounded as v + 0.5 truncated (so
// -0.7 still gives entry 0; NaN and values beyond the int32 range give no entry), then as
// BlendModeFromChoice.
int32_t BlendModeFromChoiceValue(float value, int32_t current);

// Appends the blend-mode choice record of property id (its value words set) to the list: 0 or 5.
[[nodiscard]] int32_t AppendBlendModeChoice(vCArray<CToolProperty*>* list, uint32_t propertyId);

// The index of the first list entry whose text equals the name of mode; 0 when none (or no list).
int32_t ChoiceOfBlendMode(int32_t mode);
