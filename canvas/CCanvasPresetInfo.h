#pragma once

#include <cstdint>

class CImage8;

// The paper values that message 0xFF001006 carries between the backbone, the layer manager and a
// paint layer: the canvas paper's colour, opacity 0..255, scale and depth, shine and reflect, and the
// grain image (not owned by the record). Plain record; whoever asks owns it.
struct CCanvasPresetInfo {
    uint32_t nColour { static_cast<uint32_t>(-6) };
    int32_t nOpacity { 255 };
    float fScale { 0.5f };
    float fDepth { 0.5f };
    float fShine { 0.3f };
    float fReflect { 0.0f };
    CImage8* pGrain { nullptr };
};

// The paper-settings message.
constexpr uint32_t kMessagePaperSettings = 0xFF001006u;
// The notice a paint layer sends the backbone after its paper changed.
constexpr uint32_t kMessageLayerPaperChanged = 0xFF001001u;
