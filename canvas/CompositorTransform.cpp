/*
 * Loads a layer's transform record into the compositor's state, filling either the plain rotate,
 * scale and offset fields or the distortion fields.
 */
#include <canvas/CompositorTransform.h>

#include <canvas/CPX3Renderer.h>
#include <canvas/LayerGeometry.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

void SetCompositorTransform(CPX3Renderer* compositor, const LayerTransformRecord& record)
{
    // Must come first: each branch below writes only its own fields, and the flips are set after
    // it.
    compositor->ResetTransform();
    CPX3Renderer::STransformState& state = compositor->TransformState();
    state.bFlipX = record.nFlipX;
    state.bFlipY = record.nFlipY;
    if (record.nMode == LayerTransformRecord::kModeNormal) {
        state.fAngle = record.fRotation;
        state.fScaleX = record.fScaleX;
        state.fScaleY = record.fScaleY;
        state.aWords[0] = record.fOffsetX;
        state.aWords[1] = record.fOffsetY;
        return;
    }
    state.nDistortionMode = record.nMode == LayerTransformRecord::kModePerspectiveQuad ? 1 : 2;
    std::copy(record.aQuad, record.aQuad + 4, state.aQuad);
    // lround takes halves away from zero, so 10.5 becomes 11 and -0.5 becomes -1.
    state.rSource = vCRect { static_cast<int32_t>(std::lround(record.aSource[0])),
        static_cast<int32_t>(std::lround(record.aSource[1])), static_cast<int32_t>(std::lround(record.aSource[2])),
        static_cast<int32_t>(std::lround(record.aSource[3])) };
}
