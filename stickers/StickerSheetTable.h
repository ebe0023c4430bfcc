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
void Unregister(uint32_t handle);
// The live sheet of the handle, or null (0, a freed sheet, a value that was never a handle).
CStickerSheet* Resolve(uint32_t handle);

} // namespace StickerSheetTable
