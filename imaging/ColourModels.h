#pragma once

#include <cstdint>

// Conversions between red-green-blue and hue-lightness-saturation, hue-saturation-value and a scaled
// CIE Lab (through CIE XYZ with the D65 white), plus two bridges to packed 0xAARRGGBB pixels.
// All values are single-precision floats in 0..1; hue is one full turn = 1. Lab is scaled so that
// L = L* / 100, a = a* / 500 and b = b* / 200. Free functions without state: any thread may call them.
// None fails; every output pointer must be valid.

// A colour held in both models at once, plus alpha; each 0..1.
struct CColourFloats {
    float R;
    float G;
    float B;
    float H;
    float L;
    float S;
    float A;
};

void RGBToHLS(float r, float g, float b, float* h, float* l, float* s);
void HLSToRGB(float h, float l, float s, float* r, float* g, float* b);
void RGBToHSV(float r, float g, float b, float* h, float* s, float* v);
void HSVToRGB(float h, float s, float v, float* r, float* g, float* b);
void RGBToLab(float r, float g, float b, float* labL, float* labA, float* labB);

// Out-of-gamut Lab colours come back clamped per channel to [0, 1].
void LabToRGB(float labL, float labA, float labB, float* r, float* g, float* b);

// xyz holds X, Y, Z (D65, Y of white = 1); the encoded sRGB channels are clamped to [0, 1].
void XYZToRGB(const float xyz[3], float* r, float* g, float* b);

// Replaces the red, green and blue bytes of *colour (0xAARRGGBB) with the HLS colour; keeps the alpha.
void SetPackedColourFromHLS(uint32_t* colour, float h, float l, float s);

// Fills R, G, B, A from the packed colour and H, L, S from them. A grey sets only L, and sets S to 0
// when L is strictly between 0 and 1; the record keeps its hue (and for black or white its saturation),
// so a colour picker does not lose its hue while passing through grey.
void SetColourFloatsFromPacked(CColourFloats* floats, uint32_t colour);
