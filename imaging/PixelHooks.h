#pragma once

#include <cstdint>

// The two process-wide pixel operations through which widget effects change pixels, and the
// premultiplied mix of two pixels that image, rounded-rectangle and transition widgets use.
// The blend operation moves a pixel toward a colour by the colour's own alpha; the mix operation moves
// it toward a colour by a separate strength (the colour's alpha is not used). Both keep the pixel's
// alpha by default; code that draws effects into a transparent image installs the compositing pair for
// that time and restores the saved values afterwards.
// Threads: the hooks are read and swapped on the main thread only; no lock. LerpPremultiplied is
// stateless. Nothing to own.
using PixelBlendProc = void (*)(uint32_t* pixel, const uint32_t* colour);
using PixelMixProc = void (*)(uint32_t* pixel, uint32_t strength, const uint32_t* colour);
extern PixelBlendProc PixelBlendHook;
extern PixelMixProc PixelMixHook;

// Defaults: CPixel::BlendOverKeepAlpha (pixel, colour) and CPixel::MixColour (pixel, strength, colour).
void BlendPixelKeepAlpha(uint32_t* pixel, const uint32_t* colour);
void MixPixelKeepAlpha(uint32_t* pixel, uint32_t strength, const uint32_t* colour);
// Compositing pair: CPixel::BlendOver by the colour's alpha, and by the strength.
void BlendPixelComposite(uint32_t* pixel, const uint32_t* colour);
void MixPixelComposite(uint32_t* pixel, uint32_t strength, const uint32_t* colour);

// into moved toward from by t (0..255) in premultiplied space; both pixels straight alpha.
// t = 0 leaves into; t = 255 copies from. Otherwise, with w = 257 t + 1:
//   into transparent: from's colour with alpha (w x from alpha) >> 16;
//   from transparent: into's colour with alpha (into alpha x (65535 - 257 t)) >> 16;
//   else alpha and each premultiplied channel (c x (alpha + 1)) >> 8 move by (32767 + |difference| x w)
//   >> 16, and the channels are divided back by multiplying with floor(0x1000000 / (alpha out + 1)) and
//   shifting right by 16 (at most 255).
void LerpPremultiplied(uint32_t& into, uint32_t from, uint32_t t);

// p with its alpha byte replaced by the top byte of (f x (p >> 8)), its colour bytes unchanged
// (f 0..256: 256 keeps the alpha, 1 makes any alpha 0).
inline constexpr uint32_t ScaleAlpha(uint32_t p, uint32_t f)
{
    return (p & 0x00FFFFFFu) | ((((p >> 8) * f) >> 24) << 24);
}
