#pragma once

#include <tools/CToolBase.h>

#include <cstdint>

// The colour sampler (tool id 4909). It paints nothing: while it is the current tool the canvas's
// pointer handling samples the painting's colour under the finger instead of running a stroke, and a
// press held long enough with another tool selects it for the time of the press. The tool holds the
// two options of that sampling, which the canvas reads through its properties: sample the current
// layer alone instead of the whole painting, and include the canvas lighting (which counts only
// while the compositor's lighting is on). They travel with presets and the tool settings like any
// tool's settings.
// Threads: main thread. Owned by the backbone, which creates it through its factory.
class CSampleTool : public CToolBase {
public:
    CSampleTool();
    ~CSampleTool() override;

    void ResetToDefaults() override;
    void RecomputeDerived() override { }
    float GetMinSize() override { return 1.0f; }
    float GetMaxSize() override { return 1.0f; }
    float GetDabSpacing(float) override { return 1.0f; }
    void RenderDab(PaintCell*, int32_t, vCRPoint, float, int32_t, DabCellAt) override { }
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList* list) override;
    ToolSettingTable SettingTable() const override;

protected:
    int32_t m_fCurrentLayerOnly { 0 };
    int32_t m_fIncludeLighting { 1 };
};

// The view transform a recorded script carries: pivot, scale, offset and angle (radians).
struct SViewTransform {
    float pivotX;
    float pivotY;
    float scaleX;
    float scaleY;
    float offsetX;
    float offsetY;
    float angle;
};
static_assert(sizeof(SViewTransform) == 28, "the view transform record is seven floats");

// Maps a recorded point through the view transform in place: the pivot subtracted, each axis scaled
// (the scale held to 0.01..100), rotated by the angle, the pivot and the offset added, then each axis
// multiplied by the script player's playback scale (held to 0.01..100; 1.0 unless a script recorded on
// a canvas of another size plays back). A NaN scale counts as 0.01.
void TransformPointByView(const SViewTransform& transform, vCRPoint* point, vCRPoint playbackScale = { 1.0f, 1.0f });
