#pragma once

#include <cstdint>

class CStickerSheet;

// Where sticker layers find the sheets their instances name: by 16-byte identifier. The painting's
// document sheets answer first; a sheet found elsewhere (a library) is added to them.
// Threads: the thread that reads or edits the painting. Ownership: owned by whoever made the layers'
// factory; it outlives the layers.
class CStickerSheetSource {
public:
    virtual ~CStickerSheetSource() = default;
    // The sheet with the identifier, or null.
    virtual CStickerSheet* FindSheet(const uint8_t identifier[16]) = 0;
};
