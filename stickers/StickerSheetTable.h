#pragma once

#include <cstdint>

class CStickerSheet;

// The process-wide table of live sticker sheets. A placement keeps its sheet as a 32-bit handle:
// the slot index + 1 in the low 16 bits and the slot's generation in the high 16 bits. Freeing a
// sheet bumps its slot's generation, so every handle to it stops resolving, and a reused slot never
// answers an old handle (until 65535 sheets later in the same slot). Handle 0 is never given.
// Threads: any thread (sheets load on a document's thread); one mutex guards the table. A resolved
// sheet is the caller's to keep alive (sheets are deleted on the main thread while nothing renders).
// Ownership: the table owns nothing; each sheet registers itself and leaves when destroyed.
namespace StickerSheetTable {

// A new handle for sheet; 0 when the table is full (65535 live sheets).
uint32_t Register(CStickerSheet* sheet);
// The sheet is going: its own slot and every slot redirected to it stop resolving.
void Unregister(uint32_t handle, const CStickerSheet* sheet);
// Every handle that resolves to from resolves to to from now on (a sheet replaced by a newer copy of
// itself: undo records that still name the old one find the new one). The old sheet keeps no slot: its
// own handle now answers to, and it resolves nothing when it goes.
void Redirect(const CStickerSheet* from, CStickerSheet* to);
// The live sheet of the handle, or null (0, a freed sheet, a value that was never a handle).
CStickerSheet* Resolve(uint32_t handle);

} // namespace StickerSheetTable
