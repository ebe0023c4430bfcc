/*
 * Ties shared image handles to the engine's own deleter, and eases clamped animation progress with
 * one polynomial per curve.
 */
#include <ui/views/ViewTypes.h>

#include <foundation/vCMemory.h>
#include <imaging/CImage.h>

#include <algorithm>

ViewImage AdoptViewImage(CImage* image)
{
    if (!image)
        return nullptr;
    return ViewImage(image, [](CImage* owned) { PXDelete(owned); });
}

float ApplyCurve(AnimationCurve curve, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    switch (curve) {
    case AnimationCurve::EaseInOut:
        // Smoothstep: 3t^2 - 2t^3, slow at both ends.
        return t * t * (3.0f - 2.0f * t);
    case AnimationCurve::EaseIn:
        return t * t;
    case AnimationCurve::EaseOut:
        // EaseIn mirrored, 1 - (1 - t)^2: t = 0.5 gives 0.75 here, 0.25 there.
        return t * (2.0f - t);
    case AnimationCurve::Linear:
        break;
    }
    // Linear, and a value outside the enum, return the clamped t.
    return t;
}
