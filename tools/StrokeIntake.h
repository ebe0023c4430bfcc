#pragma once

#include <canvas/CLayer.h>
#include <canvas/SStrokeTarget.h>
#include <tools/CStrokePoint.h>

#include <cstdint>

// What the tools' sample intakes and their curve share: the live touch path, the recorded strokes of
// playback and the dab points' interpolation.
// Threads: stateless; the thread that drives the stroke.
namespace strokeintake {

// At most this many samples wait in the window; later ones are not added until dabs consume them.
constexpr int32_t kWindowCap = 40;

// Whether the target's layer takes no paint (locked whole or its paint locked); no target or no layer
// refuses nothing.
inline bool RefusesPaint(const SStrokeTarget* target)
{
    return target && target->layer && (target->layer->IsLockAll() || target->layer->IsPaintLocked());
}

// The squared distance between the positions of two points, in float.
inline float SquaredDistance(const CStrokePoint& a, const CStrokePoint& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return dx * dx + dy * dy;
}

} // namespace strokeintake
