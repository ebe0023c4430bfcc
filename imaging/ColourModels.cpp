/*
 * Converts single colours between models with plain arithmetic and writes the results through the
 * caller's pointers. The HLS and HSV pairs are self-contained here, while the Lab and XYZ routes
 * pass through linear light using the curves and matrices of ColourCurves.h. The two packed-pixel
 * functions sit on top of the HLS pair and add the step between bytes and floats. Greys leave
 * early in the hue-based functions, before a division by a zero channel spread.
 */
#include <imaging/ColourModels.h>

#include <imaging/ColourCurves.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kOneSixth = 1.0f / 6.0f;
constexpr float kOneThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;

// HLS channel from hue position t (one step into [0, 1)) between p and q.
float HLSChannel(float p, float q, float t)
{
    // A single step of wrapping is enough for a hue in 0..1, since the callers shift it by at most
    // a third. The channel then climbs from p to q over the first sixth, holds q up to one half,
    // falls back by two thirds and rests at p.
    if (t >= 1.0f)
        t -= 1.0f;
    else if (t < 0.0f)
        t += 1.0f;
    if (t < kOneSixth)
        return p + (q - p) * t * 6.0f;
    if (t < 0.5f)
        return q;
    if (t < kTwoThirds)
        return p + (q - p) * (kTwoThirds - t) * 6.0f;
    return p;
}

// channel * 255 rounded half away from zero (x + 0.5, truncated). Values outside 0..1 (and NaN, as 0) are
// clamped first, so a lightness a hair above 1 stays white instead of wrapping to a dark byte.
uint32_t ChannelByte(float channel)
{
    float scaled = channel * 255.0f;
    // The negated test is also true for NaN, which must not reach the integer conversion.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    // Half scale gives 127.5, plus 0.5 is 128, so the byte is 128.
    return static_cast<uint32_t>(scaled + 0.5f) & 0xFFu;
}

} // namespace

void RGBToHLS(float r, float g, float b, float* h, float* l, float* s)
{
    float maxC = std::max(std::max(r, g), b);
    float minC = std::min(std::min(r, g), b);
    float lightness = (maxC + minC) * 0.5f;
    *l = lightness;
    float delta = maxC - minC;
    // Black and white would both divide zero by zero in the saturation below.
    if (delta == 0.0f) {
        *h = 0.0f;
        *s = 0.0f;
        return;
    }
    *s = lightness < 0.5f ? delta / (maxC + minC) : delta / (2.0f - maxC - minC);

    // Hue in sixths of a turn; exact equality tests in this order, so red wins a tie with green.
    float sixths;
    if (maxC == r)
        sixths = (g - b) / delta;
    else if (maxC == g)
        sixths = 2.0f + (b - r) / delta;
    else
        sixths = 4.0f + (r - g) / delta;
    float hue = sixths * kOneSixth;
    // Negative only when red is largest and blue exceeds green: (1, 0, 0.5) gives -0.5 sixths,
    // about -0.083, which wraps to 0.917.
    if (hue < 0.0f)
        hue += 1.0f;
    *h = hue;
}

void HLSToRGB(float h, float l, float s, float* r, float* g, float* b)
{
    if (s == 0.0f) {
        *r = *g = *b = l;
        return;
    }
    // q is the highest channel and p the lowest, with l midway. Hue 0, l 0.5, s 1 gives q = 1 and
    // p = 0, hence pure red.
    float q = l <= 0.5f ? l * (1.0f + s) : (l + s) - l * s;
    float p = 2.0f * l - q;
    *r = HLSChannel(p, q, h + kOneThird);
    *g = HLSChannel(p, q, h);
    *b = HLSChannel(p, q, h - kOneThird);
}

void RGBToHSV(float r, float g, float b, float* h, float* s, float* v)
{
    float maxC = std::max(std::max(r, g), b);
    float minC = std::min(std::min(r, g), b);
    float delta = maxC - minC;
    *v = maxC;
    if (delta == 0.0f) {
        *h = 0.0f;
        *s = 0.0f;
        return;
    }
    *s = delta / maxC;

    // Distances of each channel from the maximum in sixths, offset by one half.
    float k = 1.0f / (6.0f * delta);
    // The halves cancel in the differences below. For (0, 1, 0.5), dr is 0.667 and db 0.583, so
    // the hue is 0.333 + 0.083 = 0.417.
    float dr = (maxC - r) * k + 0.5f;
    float dg = (maxC - g) * k + 0.5f;
    float db = (maxC - b) * k + 0.5f;
    float hue;
    if (maxC == r)
        hue = db - dg;
    else if (maxC == g)
        hue = (dr + kOneThird) - db;
    else
        hue = (dg + kTwoThirds) - dr;
    if (hue < 0.0f)
        hue += 1.0f;
    if (hue > 1.0f)
        hue -= 1.0f;
    *h = hue;
}

void HSVToRGB(float h, float s, float v, float* r, float* g, float* b)
{
    if (s == 0.0f) {
        *r = *g = *b = v;
        return;
    }
    // A full turn is red again; left at 6 it would reach the last case with f = 0 and give
    // magenta.
    float x = h == 1.0f ? 0.0f : h * 6.0f;
    // Truncation toward zero; a hue beyond the range of int (or NaN) takes the last sector rather than
    // an undefined conversion.
    int sector = 5;
    float whole = 5.0f;
    if (x > -2147483648.0f && x < 2147483648.0f) {
        sector = static_cast<int>(x);
        whole = static_cast<float>(sector);
    }
    float f = x - whole;
    float p = v * (1.0f - s);
    // q falls and t rises across a sector. Hue 0.25 with s and v of 1 gives sector 1, f = 0.5 and
    // the colour (0.5, 1, 0).
    float q = v * (1.0f - f * s);
    float t = v * (1.0f - (1.0f - f) * s);
    switch (sector) {
    case 0:
        *r = v, *g = t, *b = p;
        break;
    case 1:
        *r = q, *g = v, *b = p;
        break;
    case 2:
        *r = p, *g = v, *b = t;
        break;
    case 3:
        *r = p, *g = q, *b = v;
        break;
    case 4:
        *r = t, *g = p, *b = v;
        break;
    default:
        *r = v, *g = p, *b = q;
        break;
    }
}

void RGBToLab(float r, float g, float b, float* labL, float* labA, float* labB)
{
    LinearRGBToLab(LineariseSRGB(r), LineariseSRGB(g), LineariseSRGB(b), labL, labA, labB);
}

void LabToRGB(float labL, float labA, float labB, float* r, float* g, float* b)
{
    float xyz[3];
    LabToXYZ(labL, labA, labB, xyz);
    XYZToRGB(xyz, r, g, b);
}

void XYZToRGB(const float xyz[3], float* r, float* g, float* b)
{
    float linear[3];
    XYZToLinearRGB(xyz, linear);
    *r = EncodeSRGB(linear[0]);
    *g = EncodeSRGB(linear[1]);
    *b = EncodeSRGB(linear[2]);
}

void SetPackedColourFromHLS(uint32_t* colour, float h, float l, float s)
{
    uint32_t red, green, blue;
    if (s == 0.0f) {
        red = green = blue = ChannelByte(l);
    } else {
        float r, g, b;
        HLSToRGB(h, l, s, &r, &g, &b);
        red = ChannelByte(r);
        green = ChannelByte(g);
        blue = ChannelByte(b);
    }
    *colour = (*colour & 0xFF000000u) | (red << 16) | (green << 8) | blue;
}

void SetColourFloatsFromPacked(CColourFloats* floats, uint32_t colour)
{
    floats->A = static_cast<float>((colour >> 24) & 0xFFu) / 255.0f;
    floats->R = static_cast<float>((colour >> 16) & 0xFFu) / 255.0f;
    floats->G = static_cast<float>((colour >> 8) & 0xFFu) / 255.0f;
    floats->B = static_cast<float>(colour & 0xFFu) / 255.0f;
    // Equal bytes give equal floats, so exact comparison finds every grey. H is not written on
    // this path, nor S for black and white, so the caller's record must already hold usable
    // values.
    if (floats->R == floats->G && floats->G == floats->B) {
        floats->L = floats->R;
        if (floats->L > 0.0f && floats->L < 1.0f)
            floats->S = 0.0f;
        return;
    }
    RGBToHLS(floats->R, floats->G, floats->B, &floats->H, &floats->L, &floats->S);
}
