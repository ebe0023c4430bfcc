#pragma once

#include <foundation/vCGeometry.h>

#include <cstdint>

// What the undo history replays on a sticker layer (the sticker layer lies above the canvas and the
// history; the history reaches it through this interface of the layer). Records are the stored sticker
// undo records: an int32 instance index, the 68-byte placement and, for a reorder, the new index.
// Threads: main thread. Ownership: implemented by the sticker layer itself.
class CStickerUndoTarget {
public:
    // The step types of sticker records.
    static constexpr int32_t kAdded = 27;
    static constexpr int32_t kRemoved = 28;
    static constexpr int32_t kChanged = 29;
    static constexpr int32_t kReordered = 30;

    virtual ~CStickerUndoTarget() = default;
    // Applies one record for an undo or a redo: added and removed insert or remove the recorded
    // placement at the index; changed swaps the instance's placement with the record's (the record
    // then holds the placement before the swap, for the opposite direction); reordered swaps at one
    // index and moves the instance to the other. The cells are not rebuilt: *changed is widened by
    // the areas to render again. 6 for an index outside the list.
    [[nodiscard]] virtual int32_t ApplyStickerRecord(int32_t type, bool undo, uint8_t* record, vCRect* changed) = 0;
    // Rebuilds the cells of the area from the instances.
    [[nodiscard]] virtual int32_t RenderStickerArea(const vCRect& area) = 0;
    // Renders every instance again from its sheet (the sheets changed) and rebuilds the cells.
    [[nodiscard]] virtual int32_t RenderAllStickers() = 0;
    // The instances as a clear records them, each as removed: how many there are, and the 68-byte
    // placement a record stores for the one at index (6 for an index outside the list, nothing written).
    virtual int32_t StickerCount() const = 0;
    [[nodiscard]] virtual int32_t CopyStickerPlacement(int32_t index, uint8_t* placement) const = 0;
};
