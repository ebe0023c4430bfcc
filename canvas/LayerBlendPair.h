#pragma once

#include <foundation/GammaTables.h>
#include <imaging/SimdForms.h>

#include <cstdint>

struct PaintCell;

// The layer blend modes: how a layer's pixel (the top) joins what lies below it (the bottom: the
// composite so far, or the target layer of a merge or a stroke commit), and how a layer's paint thickness
// joins the relief gathered below it (the bump combine).
//
// Pixels are CPixel words 0xAARRGGBB with straight alpha. The layer opacity is not an argument: callers
// fold it into the top's alpha first. Modes are numbered 0..27 as the layer records store them; they are
// not the imaging library's pixel blend modes (other numbers, other partial-coverage rule).
//
// Every mode but dissolve (9) ends by laying its blended colour over the bottom with one of three
// normal-over variants: 0 copy, 1 opaque over in 12-bit linear light, 2 over in 12-bit linear light with
// the alphas combined. The variant and the dissolve position travel with each call (the variant inside
// the pair, the position as an argument), never through process-wide state, so merges, the compositor
// and the tools may blend at once on different threads with different variants, and a composite is the
// same on every thread count.
//
// Exactness: every mode but hue, saturation, colour and luminosity (3..6) is integer arithmetic and
// exact to the bit; those four go through single-precision colour-model conversions with an explicit
// rounding rule, so they too give the same bits on every run.
// Threads: every function is pure apart from tables built on first use (function-local statics, safe
// to build from several threads at once); any thread. A pair belongs to its holder (a compositor band,
// a paint-cell map, a merge), which fills it and passes it by pointer.

// One pixel: writes to out the top pixel blended over the bottom one. out may alias bottom or top.
using LayerBlendProc = void (*)(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables);
// The relief combine: the height accumulated so far, the layer's weighted height and the layer's weight
// (0..256) give the new accumulated height.
using LayerCombineProc = int32_t (*)(int32_t accumulated, int32_t incoming, int32_t weight);

// The normal-over variants.
constexpr uint32_t kLayerOverCopy = 0;
constexpr uint32_t kLayerOverGammaOpaque = 1;
constexpr uint32_t kLayerOverGamma = 2;
constexpr uint32_t kLayerOverVariantCount = 3;

// Layer blend modes 0..27 (26 draws like 0; 23, 24 and 25 like 8, 17 and 7).
constexpr int32_t kLayerBlendModeCount = 28;
constexpr int32_t kLayerBlendNormal = 0;
constexpr int32_t kLayerBlendDissolveMode = 9;

// The pair a compositor band, a merge or a paint-cell map holds per layer. Plain record; its holder owns
// it. blend always ends with the over variant recorded in variant; mode says which mode blend belongs to
// (0 for the plain over variants), so that LayerBlendRow can run the mode's own row loop.
struct LayerBlendPair {
    LayerBlendProc blend { nullptr };
    LayerCombineProc combine { nullptr };
    int32_t mode { kLayerBlendNormal };
    uint32_t variant { kLayerOverGammaOpaque };
};

// blend = LayerOverGammaOpaque, combine = CombineMax, mode 0, variant 1.
void InitLayerBlendPair(LayerBlendPair* pair);

// 1. A variant 0..2 becomes the pair's over variant; any other value keeps the pair's variant.
// 2. Modes 1..25 and 27 put the mode's function (ending with the pair's variant) into pair->blend.
// 3. Mode 0, 26 and any mode outside 1..27 put the over function of the variant into pair->blend; with a
//    variant outside 0..2 they leave the pair unchanged.
void SelectLayerBlendProc(LayerBlendPair* pair, int32_t mode, uint32_t variant);

// combine = CombineMix for 1, CombineAdd for 2, CombineMax for any other value; blend is untouched.
void SelectBumpCombineProc(LayerBlendPair* pair, int32_t bumpMode);

// One pixel through the pair; position is the pixel's position, which only dissolve reads (the same
// position always gives the same decision). Callers pass y x width + x of the pixel in the canvas.
void LayerBlendPixel(const LayerBlendPair* pair, uint32_t* out, const uint32_t* bottom, const uint32_t* top,
    const GammaTables* tables, uint32_t position);

// A row of count pixels through the pair: out[i] = blend (bottom[i], top[i]) at position firstPosition +
// i. out may be bottom or top itself (in-place compositing) but must not overlap them otherwise. The
// same bits as count calls of LayerBlendPixel, only faster.
void LayerBlendRow(const LayerBlendPair* pair, uint32_t* out, const uint32_t* bottom, const uint32_t* top,
    int32_t count, const GammaTables* tables, uint32_t firstPosition);

// LayerBlendRow in the given processor forms: AVX2 (used only where the processor runs it) or the
// baseline. The same bits either way; LayerBlendRow passes ChosenSimdForms. For tests and benchmarks
// that compare the forms.
void LayerBlendRowIn(SimdForms forms, const LayerBlendPair* pair, uint32_t* out, const uint32_t* bottom,
    const uint32_t* top, int32_t count, const GammaTables* tables, uint32_t firstPosition);

// The leading part of a row of the plain over (mode 0 or 26, variant 1 or 2) laid over dest in place with
// each pixel's top taken straight from a layer's cells at the layer weight op256, as the compositor forms
// a layer's words: q = (colour >> 8) op256, transparent below 2^24, else (q & 0xFF000000) | the colour's
// RGB. The same bits as LayerBlendRow over those words, without gathering them first. Over the pixels it
// lays it also takes the side rows of side (null: none) from the same cells. Returns how many leading
// pixels it laid (0 where the pair, the weight above 256, the tables or the processor have no such form);
// the caller lays the rest and takes their side rows.
struct CellSideRows {
    // Light words moved toward the cells (compositerows::LightWordsTowardCells at op256); null: none.
    uint32_t* light;
    // Heights under the maximum combine (compositerows::MaxHeightsOfCells at op256); null: none.
    int32_t* heights;
    // Cells to ask the cache for while these are laid, as many as these (a hint only: never read);
    // null: none.
    const PaintCell* ahead = nullptr;
};
int32_t LayerOverCellsRow(const LayerBlendPair* pair, uint32_t* dest, const PaintCell* cells, int32_t count,
    uint32_t op256, const GammaTables* tables, const CellSideRows* side = nullptr);

// A row's cells held in runs of kLayerCellRunCells, as a row crosses the tiles of a cell map: pixel i's
// cell is cells[i / kLayerCellRunCells][i % kLayerCellRunCells]. ahead (null: none) names per run the
// cells to ask the cache for while that run is laid, as many as the run lays (a hint only: never read;
// null entries: none).
constexpr int32_t kLayerCellRunCells = 128;
struct LayerCellRuns {
    const PaintCell* const* cells;
    const PaintCell* const* ahead = nullptr;
};
// LayerOverCellsRow over a row whose cells lie in runs: the same bits, side rows and count laid as over
// the runs' cells laid end to end (side's ahead is not read). One call lays a row across many tiles, so
// the over packs its mixing pixels over the whole row rather than a tile's run at a time.
int32_t LayerOverCellRunsRow(const LayerBlendPair* pair, uint32_t* dest, const LayerCellRuns& runs, int32_t count,
    uint32_t op256, const GammaTables* tables, const CellSideRows* side = nullptr);

// LayerOverCellRunsRow of a stack of layers in turn over dest (layers[0] first, each through the same
// pair), with the side rows of side (null: none; its ahead is not read) moved by every layer in turn: the
// same bits, and the same count for every layer. The row is read once for
// the whole stack rather than once per layer: it is classed from the top down (a pixel under an opaque
// cell takes that cell whatever lies below it), and each pixel mixes only the partly covering cells that
// show there, 64 pixels at a time: on a stack of paint most pixels mix a few cells rather than every
// layer. Returns how many leading pixels it
// laid in every layer (0 where the pair, a weight above 256, the tables or the processor have no such
// form); the caller lays the rest.
struct LayerStackRow {
    LayerCellRuns runs;
    uint32_t op256;
};
int32_t LayerOverStackRow(const LayerBlendPair* pair, uint32_t* dest, const LayerStackRow* layers, int32_t layerCount,
    int32_t count, const GammaTables* tables, const CellSideRows* side = nullptr);

// The normal-over variants. Over with a transparent top gives the bottom, with an opaque top the top.
// 0: out = top (colour and alpha).
void LayerOverCopy(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables);
// 1: per channel, w = aT x 257, Lt = to12[t], Lb = to12[b]:
//   L = Lb + (((Lt - Lb) w + 32767) >> 16) when Lb <= Lt, else Lb - (((Lb - Lt) w + 32767) >> 16);
// the channel is to8[L] and the alpha 255 whatever the bottom's.
void LayerOverGammaOpaque(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables);
// 2: the alphas combine (A = 1 - (1 - aT)(1 - aB) in 16 bits) and the colours mix in linear light weighted
// by the top's and the remaining bottom's coverage; an opaque bottom takes variant 1.
void LayerOverGamma(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables);

// The mode functions, one instance per over variant (LayerBlendDarken<kLayerOverGamma> ...); the
// formulas stand above each in LayerBlendModes.cpp.
template<uint32_t Variant>
void LayerBlendDarken(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 1
template<uint32_t Variant>
void LayerBlendLighten(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 2
template<uint32_t Variant>
void LayerBlendHue(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 3
template<uint32_t Variant>
void LayerBlendSaturation(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 4
template<uint32_t Variant>
void LayerBlendColour(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 5
template<uint32_t Variant>
void LayerBlendLuminosity(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 6
template<uint32_t Variant>
void LayerBlendMultiply(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 7, 25
template<uint32_t Variant>
void LayerBlendScreen(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 8, 23
// 9: a call through this proc alone has no position and dissolves as position 0; LayerBlendPixel and
// LayerBlendRow pass the caller's position.
template<uint32_t Variant>
void LayerBlendDissolve(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables);
template<uint32_t Variant>
void LayerBlendOverlay(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 10
template<uint32_t Variant>
void LayerBlendHardLight(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 11
template<uint32_t Variant>
void LayerBlendSoftLight(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 12
template<uint32_t Variant>
void LayerBlendDifference(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 13
template<uint32_t Variant>
void LayerBlendExclusion(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 14
template<uint32_t Variant>
void LayerBlendColourDodge(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 15
template<uint32_t Variant>
void LayerBlendColourBurn(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 16
template<uint32_t Variant>
void LayerBlendLinearBurn(
    uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 17, 24
template<uint32_t Variant>
void LayerBlendAdd(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 18
template<uint32_t Variant>
void LayerBlendVividLight(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 19
template<uint32_t Variant>
void LayerBlendLinearLight(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 20
template<uint32_t Variant>
void LayerBlendPinLight(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 21
template<uint32_t Variant>
void LayerBlendHardMix(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 22
template<uint32_t Variant>
void LayerBlendBurnCover(uint32_t* out, const uint32_t* bottom, const uint32_t* top, const GammaTables* tables); // 27

// The function SelectLayerBlendProc installs for a mode and a variant 0..2 (mode 0, 26 and out-of-range
// modes give the over variant).
LayerBlendProc GetLayerBlendProc(int32_t mode, uint32_t variant);

// max(accumulated, incoming), signed.
int32_t CombineMax(int32_t accumulated, int32_t incoming, int32_t weight);
// accumulated moved toward incoming by the weight: w' = min(256, (weight x 0x40807F) >> 22);
// a <= n: a + ((w' (n - a) + 127) >> 8), else a - ((w' (a - n) + 127) >> 8).
int32_t CombineMix(int32_t accumulated, int32_t incoming, int32_t weight);
// accumulated + incoming, unclamped (wrapping in 32 bits).
int32_t CombineAdd(int32_t accumulated, int32_t incoming, int32_t weight);
