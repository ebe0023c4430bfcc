#pragma once

#include <ui/views/ViewTypes.h>

#include <cstdint>
#include <memory>
#include <vector>

class CImage8;

// How a drawing operation combines with what is there.
enum class DrawBlend { Normal, Multiply };

// A small 2D drawing context over our own images, for the screens' custom drawing: fill rectangles,
// draw images (scaled by the nearest pixel), clip to a mask, normal or multiply blending, saved and
// restored states. It draws straight into the image's pixels, which it shares (no copy), so the image
// lives as long as the context. A context over an 8-bit image is alpha-only: every operation writes
// coverage (the alpha an RGBA context would get), as when an image's alpha is extracted.
// Pixels: 0xAARRGGBB words with premultiplied alpha; colours are given the same way.
// Threads: one thread at a time per context. Ownership: shares its image and its clip masks.
class CDrawContext {
public:
    // Over an RGBA image; a null image gives a context that draws nothing.
    explicit CDrawContext(ViewImage image);
    // Over an 8-bit image: alpha only.
    explicit CDrawContext(std::shared_ptr<CImage8> alpha);

    int32_t Width() const;
    int32_t Height() const;
    bool IsAlphaOnly() const { return m_alpha != nullptr; }

    void SetFillColour(uint32_t colour) { m_state.colour = colour; }
    void SetBlend(DrawBlend blend) { m_state.blend = blend; }
    // 0..1, multiplies what every operation draws.
    void SetGlobalAlpha(float alpha);
    // Limits drawing to rect, weighted by mask scaled over it (nearest byte; 255 draws fully, 0 not at
    // all); outside rect nothing is drawn. Intersects with the clip in force. A null mask clips to rect.
    void ClipToMask(const vCRect& rect, std::shared_ptr<CImage8> mask);
    void SaveState();
    // Nothing when no state is saved.
    void RestoreState();

    void FillRect(const vCRect& rect);
    // Draws image scaled into rect.
    void DrawImage(const vCRect& rect, const CImage& image);

private:
    struct Clip {
        vCRect rect;
        std::shared_ptr<CImage8> mask;
    };
    struct State {
        uint32_t colour { 0xFF000000u };
        DrawBlend blend { DrawBlend::Normal };
        uint32_t alpha { 256 }; // 0..256
        std::vector<Clip> clips;
    };
    struct Locked;
    // The clip's weight at (x, y): 0..255.
    uint32_t Coverage(const Locked& locked, int32_t x, int32_t y) const;
    // Weights source (premultiplied) by the clip and the global alpha and combines it into (x, y).
    void Put(const Locked& locked, int32_t x, int32_t y, uint32_t source) const;
    vCRect Bounded(const vCRect& rect) const;

    ViewImage m_image;
    std::shared_ptr<CImage8> m_alpha;
    State m_state;
    std::vector<State> m_saved;
};
