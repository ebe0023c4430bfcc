#pragma once

#include <document/PaintingStickers.h>

#include <foundation/vCArray.h>

#include <stickers/CStickerGun.h>
#include <stickers/CStickerSheetSource.h>

#include <cstdint>

class CStickerSheet;

// The stickers' part of a painting, handed to the backbone by the program: it makes the canvas's
// sticker layers and keeps the painting's sheets (the document sheets): those read from a painting's
// sheet chunk, and those added by whoever places stickers. Sticker layers find their sheets here by
// identifier, and so does the sticker spray it makes. Writing a painting writes every sheet its
// sticker layers use, once, in order of first use; a painting without stickers gets no sheet chunk.
// Threads: the thread that reads, writes or edits the painting. Ownership: owned by the program (it
// outlives the backbone and its canvas); owns the sheets it read, not those handed to it unowned.
class CStickerPainting : public CPaintingStickers, public CStickerSheetSource, public CStickerSprayHost {
public:
    static constexpr uint32_t kTagSheets = 0xFF003B80u;

    CStickerPainting() = default;
    ~CStickerPainting() override;
    CStickerPainting(const CStickerPainting&) = delete;
    CStickerPainting& operator=(const CStickerPainting&) = delete;

    CLayer* MakeStickerLayer(CCanvas* canvas) override;
    [[nodiscard]] int32_t WriteSheets(CCanvas* canvas, vCStream* stream, int32_t* written) override;
    // Each sheet record of the chunk whose identifier no document sheet has yet is read into a new
    // document sheet; a damaged record is skipped. 16 for a chunk longer than the stream or a record
    // longer than the chunk.
    [[nodiscard]] int32_t ReadSheets(vCStream* stream, int64_t size) override;
    // The sheet with the identifier: here the document sheets only.
    CStickerSheet* FindSheet(const uint8_t identifier[16]) override;
    CStickerSheet* FindDocumentSheet(const uint8_t identifier[16]) const;
    // The sticker spray, finding its sheets here and adding the sheets it carries to the document sheets.
    CToolBase* MakeStickerSpray() override;
    uint32_t FindSprayedSheet(const uint8_t identifier[16]) override;
    [[nodiscard]] int32_t AdoptSprayedSheet(CStickerSheet* sheet) override;

    // Adds a sheet to the document sheets (taken over when owned is set); 6 for a null sheet, 0 when a
    // document sheet already has its identifier (an owned sheet is then deleted).
    [[nodiscard]] int32_t AddDocumentSheet(CStickerSheet* sheet, bool owned);
    int32_t SheetCount() const { return m_sheets.GetCount(); }
    // Deletes the document sheets this painting owns and forgets the others: the handles of placed
    // stickers and undo records that named them resolve to nothing from now on.
    void DropDocumentSheets();

    // The canvas's side of placed stickers (null or other layers: nothing).
    int32_t HitStickerInstance(CLayerBase* layer, vCRPoint point) override;
    [[nodiscard]] int32_t PressStickerInstance(CLayerBase* layer, int32_t toolId, vCRPoint point) override;
    // The eraser's average pressure is the share of stickers a dab removes, held to at most 1.
    [[nodiscard]] int32_t EraseStickerInstances(CLayerBase* layer, const CStrokePoint& sample, float radius,
        float softness, float pressure, vCRect* changed) override;
    CStickerSheet* SheetAt(int32_t index) const;
    bool OwnsDocumentSheet(const CStickerSheet* sheet) const;

protected:
    // A sheet of a library that a sheet record of the identifier is not read for: the library's sheet
    // is used in its place (none here).
    virtual CStickerSheet* FindLibrarySheet(const uint8_t /* identifier */[16]) { return nullptr; }
    // The document entry of old becomes replacement (taken over when owned is set); old is deleted when
    // the list owned it. False when old is no document sheet (nothing changes).
    bool ReplaceDocumentSheet(CStickerSheet* old, CStickerSheet* replacement, bool owned);
    // The list takes sheet over (a library sheet the library lets go of).
    void OwnDocumentSheet(const CStickerSheet* sheet);

private:
    struct Entry {
        CStickerSheet* sheet;
        bool owned;
    };
    vCArray<Entry> m_sheets { -1 };
};
