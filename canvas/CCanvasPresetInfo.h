#pragma once

#include <foundation/vCString.h>

#include <cstdint>

class CImage8;
struct CColouredPaperInfo;

// The paper settings record of canvas presets, new paintings and message 0xFF001006, between the
// backbone, the layer manager and a paint layer: the canvas paper's colour, opacity 0..255, scale and
// depth, shine and reflect, the compositor's lighting switch, the paper's name, its grain image and
// its coloured paper. Plain record; the grain and the coloured paper are not owned by it.
struct CCanvasPresetInfo {
    uint32_t nColour { 0xFFFFFFFAu };
    int32_t nOpacity { 255 };
    float fScale { 0.5f };
    float fDepth { 0.5f };
    float fShine { 0.3f };
    float fReflect { 0.0f };
    int32_t nCompositorFlag { 1 };
    vCString sName;
    CImage8* pGrain { nullptr };
    CColouredPaperInfo* pPaperInfo { nullptr };
};

// What a new painting is made from: its size and the paper record (the default record when none).
// FIXME: the painting document's project record carries more when the documents arrive; the layer
// stack reads only these three fields.
struct CProjectInfo {
    int32_t nWidth { 0 };
    int32_t nHeight { 0 };
    CCanvasPresetInfo* pCanvasSettings { nullptr };
};

// The paper-settings message.
constexpr uint32_t kMessagePaperSettings = 0xFF001006u;
// The notice a paint layer sends the backbone after its paper changed.
constexpr uint32_t kMessageLayerPaperChanged = 0xFF001001u;
