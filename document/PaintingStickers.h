#pragma once

#include <canvas/CanvasHosts.h>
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
// program; it outlives the backbone and every canvas. It is also the stickers' role of the backbone's canvas
// (SCanvasHosts::stickers): sticker layers and the placed stickers under the tools.
class CPaintingStickers : public CCanvasStickerHost {
public:
    // A new, empty sticker layer for canvas; null when it cannot be made.
    CLayer* MakeStickerLayer(CCanvas* canvas) override = 0;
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
    // Opens a placed sticker's menu: the instance's request, filled by its layer, to the backbone. Not
    // run (22) unless the interface's sticker manager answers it.
    [[nodiscard]] int32_t OpenStickerInstance(
        CCanvas*, CLayerBase*, int32_t /* layerIndex */, int32_t /* instance */) override
    {
        return 22;
    }
    // The sticker under a canvas point (HitStickerInstance), a transform tool's press
    // (PressStickerInstance) and the eraser's dab (EraseStickerInstances) keep the role's defaults: no
    // sticker, 0, and 22.
};
