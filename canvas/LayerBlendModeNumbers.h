#pragma once

#include <cstdint>

// The layer blend modes by number, as the layer records store them, for the modes' own arithmetic
// (the baseline and AVX2 rows). Threads: constants.
namespace layermodes {

enum : int32_t {
    kNormal = 0,
    kDarken = 1,
    kLighten = 2,
    kHue = 3,
    kSaturation = 4,
    kColour = 5,
    kLuminosity = 6,
    kMultiply = 7,
    kScreen = 8,
    kDissolve = 9,
    kOverlay = 10,
    kHardLight = 11,
    kSoftLight = 12,
    kDifference = 13,
    kExclusion = 14,
    kColourDodge = 15,
    kColourBurn = 16,
    kLinearBurn = 17,
    kAdd = 18,
    kVividLight = 19,
    kLinearLight = 20,
    kPinLight = 21,
    kHardMix = 22,
    kScreenToo = 23,
    kLinearBurnToo = 24,
    kMultiplyToo = 25,
    kNormalToo = 26,
    kBurnCover = 27,
};

} // namespace layermodes
