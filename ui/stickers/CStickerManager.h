#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCString.h>

#include <stickers/CStickerPainting.h>
#include <stickers/StickerInstance.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CCanvas;
class CImage;
class CPX3ResourceCollection;
class CPX3UIManager;
class vCFolderRef;
class vCFRef;
class vCStream;
class CStickerLayer;
class CStickerSheet;
struct SStickerRequest;

// The add-sticker record (message 0xFF0010F3): a zero identifier takes the sheet library's sheet at
// the index, any other the sheet with that identifier. x = kRandomPosition places the sticker at a
// random spot in the canvas's right quarter.
struct SStickerAddRecord {
    int32_t nSheetIndex;
    uint8_t aIdentifier[16];
    int32_t nStickerIndex;
    float fX;
    float fY;
    float fScale;
    float fRotation;
    int32_t bShadow;
};

// The sheet query (message 0xFF0010F0): the sheet by index or identifier, its pointer written back.
struct SStickerSheetQuery {
    int32_t nIndex;
    uint8_t aIdentifier[16];
    int32_t nSpare;
    CStickerSheet* pSheet;
};

// The library sheet query (message 0xFF0010ED): the sheet by index (zero identifier) or identifier;
// the index becomes its library position (-1 when it is no library sheet), and the identifier, the
// folder name and the display name (the file name, else the sheet's own name) are written back.
struct SStickerSheetInfo {
    int32_t nIndex;
    uint8_t aIdentifier[16];
    vCString sFolder;
    vCString sDisplayName;
};

// The sheet preview query (message 0xFF0010EF): the sheet by index or identifier drawn into
// pDestination (index -1 the thumbnail, -2 the first sticker; mode 0 the picture, 1 rendered), then
// moved toward nTint when its alpha is not 0.
struct SStickerSheetPreview {
    int32_t nIndex;
    uint8_t aIdentifier[16];
    int32_t nStickerIndex;
    int32_t nMode;
    CImage* pDestination;
    uint32_t nTint;
};

// The sticker manager: the painting's sticker part (document sheets, the sheet chunk, sticker layers)
// and the answer to the sticker messages of the backbone: the sheet for an identifier, adding a sticker
// to the current sticker layer, an imported image as a new one-sticker sheet on a new sticker layer,
// and the popup menu of a placed sticker with the commands and prompts behind it (delete, transform,
// colour, shadow, opacity, stacking order). It owns the current sheet the sticker spray uses, which the
// spray holds only as a sheet table handle: once the sheet is gone (a new painting) the handle resolves
// to nothing.
// The sheet library: the sheet files of a sheet collection (built-in sheets in the program's content
// folder, the painter's own in the user's), listed by category and read lazily, on the first message
// that needs them and again on 0xFF0010F2. A library sheet holds only what the file's quick
// information gives until it is used; a document sheet of the same identifier is replaced by it, its
// instances moved over and its handles redirected, so undo records that named it find the new sheet.
// Without a collection the library stays empty: sheets come from painting documents, the spray's
// settings and imported images.
// Threads: main thread (document reads on their thread call only the painting's part). Ownership: the
// program owns it; it outlives the backbone and its canvas. The instances it acts on are named by
// layer position and index, never kept.
class CStickerManager : public CStickerPainting, public vCCmdTarget {
public:
    static constexpr float kRandomPosition = -10000.0f;
    static constexpr int32_t kInstanceMenuId = 128750;
    static constexpr uint32_t kEntrySeparator = 0xB2D05E0Eu;
    static constexpr uint32_t kEntryDelete = 0xB2D05F15u;
    static constexpr uint32_t kEntryTransform = 0xB2D05F16u;
    static constexpr uint32_t kEntryColour = 0xB2D05F17u;
    static constexpr uint32_t kEntryShadow = 0xB2D05F18u;
    static constexpr uint32_t kEntryOpacity = 0xB2D05F19u;
    static constexpr uint32_t kEntryToFront = 0xB2D05F1Au;
    static constexpr uint32_t kEntryToBack = 0xB2D05F1Bu;
    static constexpr uint32_t kEntryForward = 0xB2D05F1Cu;
    static constexpr uint32_t kEntryBackward = 0xB2D05F1Du;
    static constexpr uint32_t kOpacityPrompt = 0xB2D05F1Eu;
    // The library's menu: its commands run through the interface manager.
    static constexpr int32_t kLibraryMenuId = 100026;
    // Category menus are numbered category id + 100, their items item index + 100.
    static constexpr int32_t kMenuIdOffset = 100;
    // The content location of sheet files, and the settings record of the sheet collection.
    static constexpr uint32_t kSheetLocation = 0xFF004105u;
    static constexpr uint32_t kSettingsTag = 0xFF003706u;

    CStickerManager();
    ~CStickerManager() override;
    CStickerManager(const CStickerManager&) = delete;
    CStickerManager& operator=(const CStickerManager&) = delete;

    // --- The sheet library (CStickerManager_Library.cpp). ---
    // Attaches the sheet collection over the sheet location's built-in and user folders: 0, or why it
    // could not be made (the library then stays empty).
    [[nodiscard]] int32_t AttachSheetLibrary(CPX3UIManager* ui);
    // Attaches a sheet collection over the given roots (a user root with an empty path: none); ui
    // (may be null) keeps the settings file the collection's record is read from.
    [[nodiscard]] int32_t AttachSheetLibrary(const vCFolderRef& builtIn, const vCFolderRef& user, CPX3UIManager* ui);
    // Builds the library again from the collection's files; 0.
    int32_t ScanSheets();
    // Adds the sheet file at path (in folder) to the library from its quick information; a file that
    // cannot be read adds nothing, is logged (16) and its path added to damaged, which the scan tells
    // the painter once it is done. A document sheet of its identifier is replaced.
    void LoadSheetFile(const vCFRef& path, const vCFolderRef* folder, std::vector<vCString>& damaged);
    // Document sheets first, then the library; a library sheet found is added to the document sheets.
    CStickerSheet* FindSheet(const uint8_t identifier[16]) override;
    int32_t LibraryCount() const;
    CStickerSheet* LibrarySheetAt(int32_t index) const;
    bool IsScanned() const { return m_bScanned != 0; }
    CPX3ResourceCollection* SheetCollection() const { return m_pCollection.get(); }

    int32_t OnStickerMessage(
        CCanvas* canvas, uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    [[nodiscard]] int32_t OpenStickerInstance(
        CCanvas* canvas, CLayerBase* layer, int32_t layerIndex, int32_t instance) override;

    void SetCanvas(CCanvas* canvas) { m_pCanvas = canvas; }
    // Takes sheet over as the spray's current sheet (a document sheet from now on; when a document sheet
    // has its identifier already, sheet is deleted and that one becomes current). The handle, 0 when
    // nothing could be kept.
    uint32_t SetCurrentSheet(CStickerSheet* sheet);
    // The current sheet's handle for the spray; it resolves to nothing once the sheet is gone.
    uint32_t CurrentSheetHandle() const { return m_nCurrentSheet; }
    // The sticker spray, made with the current sheet as its own.
    CToolBase* MakeStickerSpray() override;

    // Places a sticker on the current sticker layer (made when the current layer is another kind):
    // 6 for a missing sheet, 5 when no sticker layer results, else the layer's refusal or 0.
    [[nodiscard]] int32_t AddStickerToLayer(const SStickerAddRecord& record);
    // Turns image (taken over; deleted on failure) into a one-sticker document sheet placed on a new
    // sticker layer between 0.2 and 0.4 of the width and 0.4 and 0.6 of the height.
    [[nodiscard]] int32_t CreateSheetFromImage(CImage* image);
    // The popup of a placed sticker (menu 128750) for the request's layer and instance.
    void ShowInstanceMenu(const SStickerRequest& request);
    // A command of menu 128750 (layer or instance -1: from the popup's custom data); 2 when handled.
    [[nodiscard]] int32_t OnMenuCommand(int32_t menuId, uint32_t command, int32_t layer, int32_t instance);
    int32_t SelectedLayer() const { return m_nSelectedLayer; }
    int32_t SelectedInstance() const { return m_nSelectedInstance; }

protected:
    CStickerSheet* FindLibrarySheet(const uint8_t identifier[16]) override;

private:
    // The library's messages (0xFF0010EC, ED, EF, F0, F2, 0xFF001104 and the library's menus): true
    // when taken, with the answer in *answer.
    bool OnLibraryMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, int32_t set, int32_t* answer);
    // The library's queries: a sheet's identity and names, its preview drawn into the caller's 32-bit
    // image (tinted when the tint has alpha; an unusable request only zeroes the image), and the sheet
    // itself, loaded from its file when it has one. The sheet is found by identifier, else by index.
    void AnswerSheetInfo(SStickerSheetInfo& query);
    int32_t AnswerSheetPreview(SStickerSheetPreview& query);
    int32_t AnswerSheetGet(SStickerSheetQuery& query);
    // A command of menu 100026 or of a category menu: 2 when handled.
    int32_t OnLibraryMenu(int32_t menuId, uint32_t command);
    void EnsureScanned();
    // Zero identifier: the library sheet at *index; else the sheet with the identifier, *index set to its
    // library position or -1.
    CStickerSheet* QuerySheet(int32_t* index, const uint8_t identifier[16]);
    int32_t LibraryIndexOf(const CStickerSheet* sheet) const;
    // Fills request from the layer's instance (a query through the backbone); false when nothing filled it.
    bool QueryInstance(int32_t layer, int32_t instance, SStickerRequest* request);
    // Applies request through the backbone: the layer's answer.
    int32_t ApplyInstance(SStickerRequest* request);
    CStickerLayer* StickerLayerAt(int32_t index) const;
    CStickerLayer* CurrentStickerLayer() const;
    // Appends the placement to the current sticker layer with its undo step and redraws it.
    [[nodiscard]] int32_t PlaceOnCurrentLayer(const SStickerPlacement& placement);
    // Two fractions in [0, 1) from a generator seeded by the clock.
    void RandomFractions(float* r1, float* r2);
    // The commands of a placed sticker's popup: the instance deleted (the last one with its layer), an
    // editor shown for it (command with setup, the instance remembered for the editor's answer), its
    // opacity asked for in percent.
    void DeleteInstance(CPX3UIManager* ui, int32_t layer, int32_t instance);
    void ShowInstanceEditor(CPX3UIManager* ui, uint32_t command, PXMsgWord setup, int32_t layer, int32_t instance);
    void PromptInstanceOpacity(CPX3UIManager* ui, const SStickerRequest& request, int32_t layer, int32_t instance);
    // An image stream made a one-sticker sheet on a new sticker layer, its transform overlay linked.
    [[nodiscard]] int32_t ImportSticker(vCStream* stream);
    // An editor's answer (a shadow, a colour, an opacity prompt's text) applied to the remembered
    // instance; 0 when there is nothing to apply.
    int32_t OnSelectedEdited(uint32_t id, PXMsgWord sender, PXMsgWord data);
    // Whether a prompt's answer is a number for the opacity prompt.
    static bool OpacityAnswer(PXMsgWord sender, PXMsgWord data);

    CCanvas* m_pCanvas { nullptr };
    uint32_t m_nCurrentSheet { 0 };
    int32_t m_nSelectedLayer { -1 };
    int32_t m_nSelectedInstance { -1 };
    // The library: sheets owned here (a document entry may name one); the lock keeps a painting read on
    // another thread from looking into it while a scan changes it.
    int32_t m_bScanned { 0 };
    vCArray<CStickerSheet*> m_library { -1 };
    mutable std::mutex m_libraryLock;
    std::unique_ptr<CPX3ResourceCollection> m_pCollection;
};
