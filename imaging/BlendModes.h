#pragma once

#include <imaging/RandomState.h>
#include <imaging/SimdForms.h>

#include <cstdint>

// The 28 pixel blend modes, numbered 0 to 27, that combine a top pixel (the paint: a colour, a gradient
// or texture sample) with a bottom pixel (the pixel already in the image). Pixels are 0xAARRGGBB words
// with straight alpha; the top's alpha is the strength of the paint. Every procedure writes exactly one
// word to out, which must be a variable of its own: several procedures write out before they have read
// both inputs. Channels are 8-bit with fractions in steps of 1/256 (or 1/128 for the doubled modes), and
// the results are exact to the bit because stored paintings were made with them.
// Callers look a procedure up once with GetBlendProc and call it per pixel.
// Threads: every procedure except BlendDissolve is a pure function and may run on any thread (Colour
// keeps per-thread caches of Lab values, invisible in its results).
// BlendDissolve steps one process-wide generator without a lock: it, SetDissolveState and DissolveState
// are for the main (interface) thread only. The table is constant; nothing here is owned by anyone.

using BlendProc = void (*)(uint32_t* out, const uint32_t* top, const uint32_t* bottom);

constexpr uint32_t kBlendModeCount = 28;

// The procedure of mode 0..27, or null for any larger mode (a negative mode read as unsigned included).
BlendProc GetBlendProc(uint32_t mode);

// A whole run of pixels: out[i] = the mode's procedure applied to top[i] and bottom[i] for i in
// 0..count-1, in that order, with exactly its results. Each pixel's inputs are read before its output
// is written, so out may be the same run as top or bottom (a layer merged in place); other overlaps are
// not allowed. The procedure is compiled into the loop, so a row costs no call per pixel.
using BlendRowProc = void (*)(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t count);

// The row procedure of mode 0..27, or null as GetBlendProc, in the forms chosen for the process
// (ChosenSimdForms).
BlendRowProc GetBlendRowProc(uint32_t mode);

// The row procedure of mode 0..27 in the given forms, or null for a larger mode or for forms this
// processor does not run. Every form gives the same results; tests compare them on one machine.
BlendRowProc GetBlendRowProcIn(uint32_t mode, SimdForms forms);

// The state of the generator Dissolve draws from. It starts at {0, 0} when the process starts and only
// Dissolve advances it; setting it lets tests and scripted runs replay a known sequence.
void SetDissolveState(RandomState state);
RandomState DissolveState();

void BlendNormal(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 0
void BlendBehind(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 1
void BlendAtop(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 2
void BlendReplace(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 3
void BlendDissolve(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 4
void BlendMultiply(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 5
void BlendMultiplyDouble(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 6
void BlendScreen(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 7
void BlendScreenDouble(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 8
void BlendLighten(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 9
void BlendDarken(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 10
void BlendColourDodge(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 11
void BlendColourBurn(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 12
void BlendSoftLight(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 13
void BlendHardLight(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 14
void BlendOverlay(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 15
void BlendHardLightAlt(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 16
void BlendInverseNormal(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 17
void BlendNormalDouble(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 18
void BlendOverlayAlt(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 19
void BlendDifference(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 20
void BlendInverseDifference(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 21
void BlendDifferenceOfInverse(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 22
void BlendInverseDifferenceOfInverse(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 23
void BlendHue(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 24
void BlendSaturation(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 25
void BlendValue(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 26
void BlendColour(uint32_t* out, const uint32_t* top, const uint32_t* bottom); // 27

// The byte Colour writes for a linear-light channel value: the sRGB encoding rounded half up to a
// byte. Exposed so that tests can check it against the encoding with its power, float by float.
uint32_t ColourEncodedByte(float linear);

// The Lab values Colour uses for a pixel's colour: RGBToLab of its bytes times 1/255, bit for bit,
// with the sRGB decoding from a table. Exposed so that tests can check it over every colour.
void ColourLabOf(uint32_t pixel, float* labL, float* labA, float* labB);
