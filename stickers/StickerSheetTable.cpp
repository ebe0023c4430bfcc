/*
 * Maps 32-bit handles to sheet pointers through one vector of slots, with a free list of the
 * emptied indices. Register fills a slot and builds the handle from its index and generation;
 * Resolve takes the handle apart and compares the generation. Redirect rewrites pointers but
 * leaves generations alone, so handles already given out keep working. Each of these functions
 * holds the same mutex while it touches the slots.
 */
#include <stickers/StickerSheetTable.h>

#include <mutex>
#include <vector>

namespace {

// Index + 1 must fit in 16 bits: the last slot, index 65534, gives 0xFFFF, and one more would
// carry into the generation.
constexpr uint32_t kMaxSlots = 0xFFFFu;

struct Slot {
    CStickerSheet* sheet { nullptr };
    uint16_t generation { 1 };
};

struct Table {
    std::mutex mutex;
    std::vector<Slot> slots;
    std::vector<uint32_t> free;
};

Table& TheTable()
{
    static Table table;
    return table;
}

} // namespace

namespace StickerSheetTable {

uint32_t Register(CStickerSheet* sheet)
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    uint32_t index = 0;
    if (!table.free.empty()) {
        index = table.free.back();
        table.free.pop_back();
    } else {
        if (table.slots.size() >= kMaxSlots)
            return 0;
        table.slots.push_back(Slot {});
        index = static_cast<uint32_t>(table.slots.size() - 1);
    }
    table.slots[index].sheet = sheet;
    // A first registration in slot 0 gives 1 << 16 | 1 = 0x00010001.
    return static_cast<uint32_t>(table.slots[index].generation) << 16 | (index + 1);
}

void Unregister(uint32_t, const CStickerSheet* sheet)
{
    if (!sheet)
        return;
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    // The sheet's own slot, and the slots of sheets it replaced, all answer it.
    for (uint32_t index = 0; index < table.slots.size(); ++index) {
        Slot& slot = table.slots[index];
        if (slot.sheet != sheet)
            continue;
        slot.sheet = nullptr;
        // Generation 0 is skipped so that no handle of a live sheet is ever 0 in its high half by accident.
        slot.generation = static_cast<uint16_t>(slot.generation == 0xFFFFu ? 1 : slot.generation + 1);
        table.free.push_back(index);
    }
}

void Redirect(const CStickerSheet* from, CStickerSheet* to)
{
    if (!from || !to || from == to)
        return;
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (Slot& slot : table.slots) {
        if (slot.sheet == from)
            slot.sheet = to;
    }
}

CStickerSheet* Resolve(uint32_t handle)
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    // A low half of 0 wraps the index to 0xFFFFFFFF, so it is tested before any slot is read.
    const uint32_t index = (handle & 0xFFFFu) - 1;
    if ((handle & 0xFFFFu) == 0 || index >= table.slots.size())
        return nullptr;
    const Slot& slot = table.slots[index];
    return slot.generation == handle >> 16 ? slot.sheet : nullptr;
}

} // namespace StickerSheetTable
