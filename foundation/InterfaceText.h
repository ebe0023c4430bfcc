#pragma once

#include <foundation/vCString.h>

#include <cstdint>

// The application's interface texts, read from its string table.
// Threads: main thread only (the table belongs to the application).

// Field n (fields are separated by '|') of the application's string-table entry for id (the table's
// missing-text answer, "%%...", when it has no such entry); empty without an application or a table.
vCString InterfaceTextField(uint32_t id, int32_t field);
// Field 0 of that entry.
vCString InterfaceText(uint32_t id);
// Field n of that entry, empty also when the table has no such entry (its answer starts with "%%").
vCString InterfaceTextFieldIfAny(uint32_t id, int32_t field);
// Field n of that entry for a text shown as it is (a menu entry, a label): the table's missing-text
// answer also without an application or a table, never an empty text for a missing one.
vCString ShownInterfaceTextField(uint32_t id, int32_t field);
