#pragma once

#include <foundation/vCCmdTarget.h>

#include <stickers/CStickerPainting.h>
#include <stickers/StickerInstance.h>

#include <cstdint>

class CCanvas;
class CImage;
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

// The sticker manager: the painting's sticker part (document sheets, the sheet chunk, sticker layers)
// and the answer to the sticker messages of the backbone: the sheet for an identifier, adding a sticker
// to the current sticker layer, an imported image as a new one-sticker sheet on a new sticker layer,
// and the popup menu of a placed sticker with the commands and prompts behind it (delete, transform,
// colour, shadow, opacity, stacking order). It owns the current sheet the sticker spray uses, which the
// spray holds only as a sheet table handle: once the sheet is gone (a new painting) the handle resolves
// to nothing.
// No sheet collection is attached on this platform, so the sheet library stays empty: sheets come from
// painting documents, the spray's settings and imported images.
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

    CStickerManager() = default;
    ~CStickerManager() override = default;

    int32_t OnStickerMessage(
        CCanvas* canvas, uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    [[nodiscard]] int32_t OpenInstance(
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

private:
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

    CCanvas* m_pCanvas { nullptr };
    uint32_t m_nCurrentSheet { 0 };
    int32_t m_nSelectedLayer { -1 };
    int32_t m_nSelectedInstance { -1 };
};
