#pragma once

#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>

#include <cstdint>

class CCanvas;
class CLayer;
class CToolBase;
class CLayerBase;
class vCStream;

// What a painting needs of the stickers, which lie above the document: sticker layers made for a
// canvas, the painting's sticker sheets in the sheet chunk (0xFF003B80), and the sticker spray. The
// program hands one to the backbone; a backbone without one makes sticker layers as paint layers of the sticker type
// and reads and writes no sheets. Threads: the thread that reads, writes or edits the painting. Ownership: owned by the
// program; it outlives the backbone and every canvas.
class CPaintingStickers {
public:
    virtual ~CPaintingStickers() = default;
    // A new, empty sticker layer for canvas; null when it cannot be made.
    virtual CLayer* MakeStickerLayer(CCanvas* canvas) = 0;
    // The sheet chunk of the sheets the canvas's sticker layers use; *written 1 when a chunk was
    // written, 0 when no sheet is in use (nothing written).
    [[nodiscard]] virtual int32_t WriteSheets(CCanvas* canvas, vCStream* stream, int32_t* written) = 0;
    // Reads the sheet chunk's payload of size bytes at the stream's position into the painting's sheets.
    [[nodiscard]] virtual int32_t ReadSheets(vCStream* stream, int64_t size) = 0;
    // A new sticker spray (tool 4920, made with PXNew: the backbone deletes it with PXDelete) that finds
    // its sheets among the painting's, for the backbone's tool factory; null when it cannot be made.
    virtual CToolBase* MakeStickerSpray() { return nullptr; }
    // A backbone message offered to the stickers (after the compositor): the answer, 0 when not taken.
    virtual int32_t OnStickerMessage(CCanvas*, uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t) { return 0; }
    // The sticker under a canvas point of a sticker layer, -1 for none (or another kind of layer).
    virtual int32_t HitInstance(CLayerBase*, vCRPoint) { return -1; }
    // Opens a placed sticker's menu: the instance's request, filled by its layer, to the backbone.
    [[nodiscard]] virtual int32_t OpenInstance(CCanvas*, CLayerBase*, int32_t /* layerIndex */, int32_t /* instance */)
    {
        return 22;
    }
    // A transform tool's press on a sticker layer: 2 when a sticker took it.
    [[nodiscard]] virtual int32_t PressInstance(CLayerBase*, int32_t /* toolId */, vCRPoint) { return 0; }
    // The eraser's dab on a sticker layer: amount in [0, 1]; *changed gets the area to redraw.
    [[nodiscard]] virtual int32_t EraseInstances(CLayerBase*, vCRPoint, float, float, vCRect* /* changed */)
    {
        return 22;
    }
};
