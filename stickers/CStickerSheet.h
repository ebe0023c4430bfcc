#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCBaseObject.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>

#include <cstdint>

class CImage;
class CImageBase;
class CSticker;
class vCStream;

// What the quick reader of a sheet file gives: the identifier, the sheet size and the thumbnail (made
// when null; the caller owns it).
struct StickerSheetQuickInfo {
    uint8_t identifier[16] {};
    int32_t width { 0 };
    int32_t height { 0 };
    CImage* thumbnail { nullptr };
};

// A named set of stickers: a 16-byte identifier, names, the path of its file, the sheet size, an
// optional grid, a thumbnail (at most 400 x 400) and the stickers (entries may be null). Sheets travel
// as one tagged record (tag 0xFF003C00), in painting documents, tool settings, copies and sheet files
// (which put the interface text 279 and a zero byte in front of it).
// Every sheet has a handle in the process-wide sheet table (StickerSheetTable.h) from construction to
// destruction: placements and undo records hold that 32-bit value, never the pointer, so a deleted
// sheet is detected instead of read.
// Threads: read and changed on one thread at a time (the main thread or a document load's thread).
// Ownership: owned by whoever made it (the sticker manager, the spray, a test); owns its stickers and
// thumbnail.
class CStickerSheet : public vCBaseObject {
public:
    static constexpr uint32_t kTagSheet = 0xFF003C00u;
    static constexpr uint32_t kTagGrid = 0xFF003C01u;
    static constexpr uint32_t kTagIndex = 0xFF003C02u;
    static constexpr uint32_t kTagThumbnail = 0xFF003C03u;
    static constexpr uint32_t kTagIdentifier = 0xFF003C04u;
    static constexpr uint32_t kTagSize = 0xFF003C05u;
    static constexpr uint32_t kTagName = 0xFF003C06u;
    static constexpr uint32_t kTagFlag = 0xFF003C07u;
    static constexpr uint32_t kHeaderTextId = 279;
    // The header text where the string table has none.
    static constexpr const char* kHeaderText = "Pinxora Sticker Sheet";
    static constexpr int32_t kMaxGrid = 50;
    static constexpr int32_t kMaxSide = 50000;
    static constexpr int32_t kMaxStickerIndex = 50000;
    static constexpr int32_t kThumbnailSide = 400;

    CStickerSheet();
    ~CStickerSheet();
    CStickerSheet(const CStickerSheet&) = delete;
    CStickerSheet& operator=(const CStickerSheet&) = delete;

    // The sheet's value in the sheet table (never 0 while the sheet lives).
    uint32_t Handle() const { return m_nHandle; }

    // The record, with the file header in front when header is set. An all-zero identifier gets a
    // fresh one first, which later writes repeat. The first write error is returned unchanged.
    [[nodiscard]] int32_t Write(vCStream* stream, int32_t header);
    // Reads a record (after an optional file header); 0 at once for a loaded sheet. 16 for bad
    // framing, a size or index out of range or a record without a sheet size; damaged sub-records are
    // skipped. A failed read leaves the sheet unloaded with whatever it read.
    [[nodiscard]] int32_t Read(vCStream* stream);
    // The identifier, size and thumbnail of a sheet file without decoding its stickers.
    [[nodiscard]] static int32_t ReadQuickInfo(vCStream* stream, StickerSheetQuickInfo* info);
    // Whether the stream, at its position, begins like a sheet file (the header text and a zero byte);
    // what follows is not looked at. The stream is put back where it was.
    static bool IsSheetFileStream(vCStream* stream);
    // A deep copy through a memory stream; null on any failure.
    static CStickerSheet* Copy(CStickerSheet* sheet);
    // A one-sticker sheet of image (taken over by the sheet): grid 1 x 1, the image in slot 4 of
    // sticker 0 at (0.5, 0.5), a fresh identifier, then the thumbnail.
    [[nodiscard]] int32_t InitFromImage(CImageBase* image);
    // Grows the list to index + 1, makes the sticker when missing and hands it image (taken over).
    [[nodiscard]] int32_t SetStickerImage(int32_t index, int32_t slot, CImageBase* image);
    // Renders every sticker as a default placement into a thumbnail of the sheet fitted into 400 x 400.
    [[nodiscard]] int32_t BuildThumbnail();
    // Reads the sheet from its file when it is not loaded yet: 0 at once when loaded, else the file's
    // open failure or the read's result.
    [[nodiscard]] int32_t EnsureLoaded();
    // Clears destination, then draws into it, fitted and centred: index -1 the thumbnail (built when
    // missing); another index a sticker (-2 the first one; the sheet is read from its file first when it
    // holds none), mode 0 its picture, mode 1 rendered as a default placement 0.9 of the destination's
    // shorter side. 6 for a destination without pixels; 5 when an image cannot be locked or rendered;
    // 0 with the destination clear when the sticker does not exist.
    [[nodiscard]] int32_t RenderPreview(CImage* destination, int32_t index, int32_t mode);
    // The non-null sticker whose sheet position is nearest point (the first of equals); -1 for none.
    int32_t FindNearestSticker(const vCRPoint& point) const;
    // Deletes the stickers and the thumbnail: grid (-1, -1), size 0, largest sticker 0, not loaded.
    void ClearStickers();

    int32_t StickerCount() const { return m_aStickers.GetCount(); }
    CSticker* GetSticker(int32_t index) const;
    const uint8_t* Identifier() const { return m_aIdentifier; }
    void SetIdentifier(const uint8_t identifier[16]);
    bool HasIdentifier() const;
    const vCString& Name() const { return m_sName; }
    // The file the sheet is read from when it is loaded on demand.
    const vCString& FilePath() const { return m_sFileName; }
    void SetFilePath(const vCString& path) { m_sFileName = path; }
    void SetName(const vCString& name) { m_sName = name; }
    // The name of the folder that holds the sheet file, and the file's name without its extension (a
    // library sheet's; empty for others).
    const vCString& FolderName() const { return m_sFolderName; }
    void SetFolderName(const vCString& name) { m_sFolderName = name; }
    const vCString& FileBaseName() const { return m_sBaseName; }
    void SetFileBaseName(const vCString& name) { m_sBaseName = name; }
    int32_t Width() const { return m_nWidth; }
    int32_t Height() const { return m_nHeight; }
    void SetSize(int32_t width, int32_t height);
    int32_t GridColumns() const { return m_nGridColumns; }
    int32_t GridRows() const { return m_nGridRows; }
    void SetGrid(int32_t columns, int32_t rows);
    int32_t LargestStickerWidth() const { return m_nLargestWidth; }
    int32_t LargestStickerHeight() const { return m_nLargestHeight; }
    // Raises the largest sticker size over every sticker.
    void UpdateLargestSticker();
    int32_t Flag() const { return m_nFlag; }
    void SetFlag(int32_t flag) { m_nFlag = flag != 0 ? 1 : 0; }
    CImage* Thumbnail() const { return m_pThumbnail; }
    // Takes thumbnail over (null: none), deleting the old one.
    void SetThumbnail(CImage* thumbnail);
    bool IsLoaded() const { return m_bLoaded != 0; }

private:
    // The sticker at index, made empty (and the list grown) when there is none: 0, or the failure.
    [[nodiscard]] int32_t EnsureSticker(int32_t index);
    [[nodiscard]] int32_t ReadItem(vCStream* stream, uint32_t tag, int64_t length);
    [[nodiscard]] int32_t ReadStickerItem(vCStream* stream, int64_t length);
    [[nodiscard]] int32_t WriteBody(vCStream* stream);
    // Grid cells: a missing size from the grid, missing positions at the cells' centres.
    void SettleGrid();

    uint32_t m_nHandle { 0 };
    vCArray<CSticker*> m_aStickers { -1 };
    uint8_t m_aIdentifier[16] {};
    int32_t m_nWidth { 0 };
    int32_t m_nHeight { 0 };
    vCString m_sFolderName;
    vCString m_sName;
    vCString m_sFileName;
    vCString m_sBaseName;
    CImage* m_pThumbnail { nullptr };
    int32_t m_bLoaded { 0 };
    int32_t m_nLargestWidth { 0 };
    int32_t m_nLargestHeight { 0 };
    int32_t m_nIndexCursor { -1 };
    int32_t m_nGridColumns { -1 };
    int32_t m_nGridRows { -1 };
    int32_t m_nFlag { 0 };
};
