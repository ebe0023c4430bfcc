#pragma once

#include <foundation/vCGeometry.h>

#include <cstddef>
#include <cstdint>

class CImage;
class CPX3Renderer;
class CSticker;
class CStickerSheet;
class StickerRenderScratch;

// Where and how one sticker is placed: seventeen 32-bit little-endian words, copied in and out of an
// instance as one block and stored byte for byte in sticker undo records. The sheet is the sheet
// table's handle (StickerSheetTable.h), never a pointer: a record that outlives its sheet resolves to
// nothing.
struct SStickerPlacement {
    uint32_t nSheet; // sheet table handle, 0 for none
    float fX; // centre, canvas pixels
    float fY;
    int32_t nStickerIndex;
    float fScale; // kept in [0.001, 1000]
    float fRotation; // turns, kept in [0, 1)
    float fHue; // turns added to each pixel's hue
    float fLightness; // added to each pixel's lightness
    float fSaturation; // added to each pixel's saturation
    float fOpacity; // multiplies the sticker's and its shadow's alpha, 0..1
    float fSize; // canvas pixels the sheet's longest sticker side gets at scale 1
    int32_t nVerticalFlip;
    int32_t nHorizontalFlip;
    uint32_t nShadowColour; // 0xAARRGGBB; alpha 0: no shadow
    float fShadowSoftness; // blur radius in pixels
    int32_t nShadowOffsetX;
    int32_t nShadowOffsetY;
};
static_assert(sizeof(SStickerPlacement) == 68, "the placement is seventeen 32-bit words");
static_assert(offsetof(SStickerPlacement, fOpacity) == 36 && offsetof(SStickerPlacement, nShadowColour) == 52,
    "the placement's words keep their stored offsets");

// The stored form of a sticker undo step: the instance index, then the placement (72 bytes); the
// reorder step adds the new index (76 bytes).
struct SStickerUndoRecord {
    int32_t nInstance;
    SStickerPlacement placement;
};
struct SStickerPairUndoRecord {
    int32_t nInstance;
    SStickerPlacement placement;
    int32_t nNewIndex;
};
static_assert(sizeof(SStickerUndoRecord) == 72 && sizeof(SStickerPairUndoRecord) == 76,
    "the sticker undo records keep their stored sizes");

// One placed sticker: its placement, the rendered image (the transformed sticker with its shadow,
// held run-length compressed between uses) and where that image lies on the layer. The grid words are
// set only by the document reader, to derive the sticker index of old documents.
// Threads: one thread at a time (the layer's owner); compositing jobs read the rendered image.
// Ownership: owned by its sticker layer (or a test); owns the rendered image.
struct SStickerInstance {
    SStickerInstance();
    ~SStickerInstance();
    SStickerInstance(const SStickerInstance&) = delete;
    SStickerInstance& operator=(const SStickerInstance&) = delete;

    CImage* pRendered { nullptr };
    vCRect rBounds {};
    SStickerPlacement placement {};
    int32_t nGridRow { -1 };
    int32_t nGridColumn { -1 };
};

// The placement defaults: no sheet, centre (0, 0), sticker 0, scale 1, no turn or shifts, opacity 1,
// size 100, no mirroring, shadow 0xA0000000 of softness 3 at (2, 2).
void InitStickerPlacement(SStickerPlacement* placement);
// r - trunc(r), plus 1 when negative: 1.25 -> 0.25, -0.25 -> 0.75, 1 -> 0 (NaN gives 0).
float WrapStickerRotation(float turns);
// max(0.001, min(1000, s)) (NaN gives 0.001).
float ClampStickerScale(float scale);
// Opacity held to [0, 1] (NaN gives 0): rnd(opacity x alpha) then stays a byte.
float ClampStickerOpacity(float opacity);

// Where the renderer may draw: the rendered image is cut to this rectangle (the layer grown by a margin),
// so a placement of any size draws at most that many pixels.
struct StickerRenderTarget {
    vCRect limit {};
    // The compositor whose lights shade lit stickers; null: lit stickers are drawn unlit.
    const CPX3Renderer* compositor { nullptr };
    // Work images kept between renders by the caller; null: the render makes its own and frees them.
    StickerRenderScratch* scratch { nullptr };
};

// The geometry of a render: the scale factor f (drawn size over sticker size), the drawn size, the
// integer sticker bounds, the shadow margin and rectangle and the instance bounds (their union).
struct StickerGeometry {
    float factor { 0.0f };
    float drawnWidth { 0.0f };
    float drawnHeight { 0.0f };
    vCRect sticker {};
    int32_t margin { 0 };
    vCRect shadow {};
    vCRect bounds {};
    bool hasShadow { false };
};

// The sheet and sticker a placement names; null when the handle no longer resolves, the index lies
// outside the sheet or the sticker is not valid. *stale is set when a non-zero handle no longer
// resolves (the sheet was deleted).
CSticker* ResolvePlacementSticker(const SStickerPlacement& placement, CStickerSheet** sheet, bool* stale);
// The geometry of the placement for a sticker of sheet; false when nothing would be drawn (no largest
// sticker, an empty or non-finite rectangle). Coordinates are held to +-2^30 before truncation.
bool ComputeStickerGeometry(
    const SStickerPlacement& placement, const CStickerSheet& sheet, const CSticker& sticker, StickerGeometry* out);

// Renders the instance's placement into its rendered image and bounds (see StickerRender.cpp). 0 also
// when there is nothing to draw (the old image and bounds then stay); 22 when the placement's sheet
// was deleted (nothing drawn, the old image and bounds stay); 5 out of memory; 25 a missing reduced
// level; 6 a null instance.
[[nodiscard]] int32_t RenderStickerInstance(
    SStickerInstance* instance, int32_t compress, const StickerRenderTarget& target);

// Field setters: each stores its value (rotation wrapped, scale clamped, the rest as given) and, when
// render is set, renders with compression; the render's result, else 0.
[[nodiscard]] int32_t SetStickerRotation(
    SStickerInstance* instance, float turns, int32_t render, const StickerRenderTarget& target);
[[nodiscard]] int32_t SetStickerScale(
    SStickerInstance* instance, float scale, int32_t render, const StickerRenderTarget& target);
[[nodiscard]] int32_t SetStickerHorizontalFlip(
    SStickerInstance* instance, int32_t value, int32_t render, const StickerRenderTarget& target);
[[nodiscard]] int32_t SetStickerVerticalFlip(
    SStickerInstance* instance, int32_t value, int32_t render, const StickerRenderTarget& target);
[[nodiscard]] int32_t SetStickerPosition(
    SStickerInstance* instance, vCRPoint centre, int32_t render, const StickerRenderTarget& target);
// Copies all seventeen words unclamped; renders with the compress flag given when render is set.
[[nodiscard]] int32_t SetStickerPlacement(SStickerInstance* instance, const SStickerPlacement& placement,
    int32_t render, int32_t compress, const StickerRenderTarget& target);
// Whether the layer point lies inside the bounds (right and bottom exclusive) on a rendered pixel
// whose alpha is above 16.
bool StickerInstanceContains(const SStickerInstance& instance, vCPoint point);
