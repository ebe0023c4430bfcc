#pragma once

#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <foundation/MathConstants.h>

#include <cmath>
#include <cstdint>

// Shaping curves and the transit-coverage rule of the spraying tools (the airbrush and the glitter).
// Threads: stateless; any thread.
namespace spray {

// The smallest shaping parameter: bias(x, 0) divides by 0 (and 0 x infinity at x = 1), so a parameter
// clamped to 0 is used as this floor instead.
inline constexpr float kMinShape = 1e-6f;

// bias(x, b) = x / ((1 / b - 2)(1 - x) + 1): b = 0.5 leaves x, above lifts it, below lowers it. b is
// floored at kMinShape; where the denominator reaches 0 (b = 1 at x = 0) the limit, 0, is given.
inline float Bias(float x, float b)
{
    if (!(b > kMinShape))
        b = kMinShape;
    const float d = (1.0f / b - 2.0f) * (1.0f - x) + 1.0f;
    return d > 0 ? x / d : 0.0f;
}

// gain(x, b) = x / ((1 / b - 2)(1 - 2x) + 1) below 0.5, else ((1 / b - 2)(1 - 2x) - x) /
// ((1 / b - 2)(1 - 2x) - 1); b below 0.5 steepens the middle. For b in kMinShape..0.5 and x in 0..1 the
// denominators are at least 1 in size.
inline float Gain(float x, float b)
{
    if (!(b > kMinShape))
        b = kMinShape;
    const float k = (1.0f / b - 2.0f) * (1.0f - 2.0f * x);
    if (x < 0.5f)
        return x / (k + 1.0f);
    return (k - x) / (k - 1.0f);
}

// Coverage w (0..65536) laid over a stored transit value: stored + (((65535 - stored) w) >> 16), at
// most 65535, so coverage only builds up toward full.
inline uint16_t LayCoverage(uint16_t stored, int32_t w)
{
    const int64_t added = (static_cast<int64_t>(65535 - stored) * w) >> 16;
    const int64_t value = stored + added;
    return static_cast<uint16_t>(value > 65535 ? 65535 : value);
}

// The transit value of map cell (x, y) that the navigator has just stepped past, made when missing: the
// tile is made and the walk taken up again at that cell (dx, dy from the navigator's corner), so tiles
// exist only where coverage is laid. Null when the tile cannot be made.
inline uint16_t* MakeTransitAt(CPaintCellNav& nav, int32_t x, int32_t y)
{
    CPaintCellMap* map = nav.Map();
    const int32_t tile = (y >> CPaintCellMap::kTileShift) * map->TilesAcross() + (x >> CPaintCellMap::kTileShift);
    if (!map->GetTransitTile(tile, 0))
        return nullptr;
    nav.SeekCellAndTransit(x - nav.Left(), y - nav.Top());
    PaintCell* cell = nullptr;
    return nav.NextTransit(&cell, 1);
}

// The sprayers' sample angle in radians 0..2 pi: q = atan2(-a, b) / 2 pi + 0.75 of the head's normal
// (a, b), minus 1 above 1; an upright pen (tilt above 0.95) adds a quarter turn, three quarters with the
// head flipped; the angle is (1.5 - q - view rotation in turns) 2 pi wrapped into 0..2 pi.
inline float SprayAngle(float a, float b, float tilt, int32_t flipped, float viewTurns)
{
    float q = std::atan2(-a, b) / kTwoPiF + 0.75f;
    if (q > 1.0f)
        q -= 1.0f;
    if (static_cast<double>(tilt) > 0.95)
        q += flipped ? 0.75f : 0.25f;
    float angle = std::fmod((1.5f - q - viewTurns) * kTwoPiF, kTwoPiF);
    if (angle < 0)
        angle += kTwoPiF;
    return angle;
}

} // namespace spray
