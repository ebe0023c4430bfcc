#pragma once

#include <tools/CToolBase.h>

#include <cstdint>

// The glitter (tool id 4913): every stroke step scatters small flakes at random over an elliptical
// footprint round the current sample. Each flake is a little raised plate of paint written straight
// into the target layer's cells: its own colour (the current colour, or the tracing image's colour
// under it, jittered in hue, lightness and saturation), its own shape (square, disc, dome, crumpled
// dome) and its own tilt, so that the compositor's relief lighting makes the flakes catch the light
// differently. No transit tiles are used.
// Flakes: every attempt's random values come from a hash of the stroke seed, the step and the attempt's
// index, drawn in a fixed order, so a stroke replayed from the same stroke counter scatters the same
// flakes.
// Threads: the main thread drives it; the step runs on the thread that drives the stroke and writes the
// cells directly. Owned by the backbone, which creates it through its factory.
class CGlitterGun : public CToolBase {
public:
    static constexpr float kMinSize = 5.0f;
    static constexpr float kMaxSize = 140.0f;
    enum Shape : int32_t { kSquare = 0, kDisc = 1, kDome = 2, kRumpledDome = 3, kMixed = 4 };
    static constexpr int32_t kShapeCount = 5;
    // The smallest tilt factor a step uses: the footprint reaches r / sqrt(t) along the tilt.
    static constexpr float kMinTiltFactor = 0.01f;

    // A step's paper, layer and flake size, and one flake being laid (CGlitterGun_Paint.cpp).
    struct SStepContext;
    struct SFlake;
    struct SFootprint;

    CGlitterGun();
    ~CGlitterGun() override;

    void ResetToDefaults() override;
    void RegisterPropertySets() override;
    void PrepareForStroke() override;
    float GetEffectiveSize(const CStrokePoint& sample) override;
    void UpdateHeadColour() override { }
    float GetSampleAngle(const CStrokePoint& sample) override;
    void RecomputeDerived() override { }
    float GetMinSize() override { return kMinSize; }
    float GetMaxSize() override { return kMaxSize; }
    float GetDabSpacing(float size) override { return size * 0.0625f + 1.0f; }
    int32_t WalksCurve() override { return 1; }
    [[nodiscard]] int32_t BeginToolStroke(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t StrokeStep(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t EndToolStroke(SStrokeTarget* target, vCRect* changed) override;
    void RenderDab(PaintCell*, int32_t, vCRPoint, float, int32_t, DabCellAt) override { }
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList* list) override;
    ToolSettingTable SettingTable() const override;

    // A shape as stored: negative values give 0, values past the last shape the mixed one.
    static int32_t ShapeOf(int32_t shape) { return shape < 0 ? 0 : (shape >= kShapeCount ? kMixed : shape); }

    // The settings, for tests and the settings panes.
    float GetReserved() const { return m_rGlitterReserved; }
    float GetFlakeSize() const { return m_rFlakeSize; }
    float GetColourVariation() const { return m_rColourVariation; }
    int32_t GetFlakeShape() const { return m_nFlakeShape; }
    // The flakes the last step laid.
    int32_t FlakesLaid() const { return m_nFlakesLaid; }

protected:
    // The tracing image's colour under a canvas point into *colour; false when there is none (no canvas,
    // no tracing image, or its colour option off). A colour outside the picture is transparent.
    virtual bool TracingColourAt(float x, float y, uint32_t* colour);
    // The cell the navigator stands on, its tile made when missing, then one step right; null when the
    // tile cannot be made. A seam for the tests of a failing allocation.
    virtual PaintCell* VisitCell(CPaintCellNav& nav);

    // The step's footprint for flakes of half-size s on a map of mapW x mapH cells, and its flakes sprayed in order: 0,
    // or the failure of a flake.
    SFootprint Footprint(float s, int32_t mapW, int32_t mapH);
    [[nodiscard]] int32_t SprayFlakes(const SStepContext& k, const SFootprint& fp, vCRect* changed);
    // A flake's corners on the canvas with their heights drawn from random: the highest corner, -1 when
    // none lies on the canvas.
    int32_t RaiseCorners(
        const SStepContext& k, SFlake& f, RandomState& random, float cornerX[4], float cornerY[4]) const;
    // The flake's colour: the traced or given colour, jittered in hue, saturation and lightness.
    void JitterColour(SFlake& f, RandomState& random, const vCRect& rect, uint32_t colour);
    // One accepted flake: its corners, colour and shape drawn in order from random, then its cells
    // painted (the undo blocks first) and its rectangle joined to *changed. 0, or 5 when a cell tile
    // cannot be made.
    [[nodiscard]] int32_t LayFlake(
        const SStepContext& k, SFlake& f, RandomState& random, uint32_t colour, vCRect* changed);
    // The flake's cells: coverage and target height by its shape, the colour deposited, the thickness
    // moved toward the height. 0 or 5.
    [[nodiscard]] int32_t PaintFlakeCells(
        const SStepContext& k, const SFlake& f, const vCRect& rect, RandomState& random);
    // The square's and the disc's cells (a row's coverage and plane worked out before its cells), and
    // the domes' (their base and the crumpled dome's draws first). 0 or 5.
    [[nodiscard]] int32_t PaintPlateCells(const SStepContext& k, const SFlake& f, const vCRect& rect);
    [[nodiscard]] int32_t PaintDomeCells(
        const SStepContext& k, const SFlake& f, const vCRect& rect, RandomState& random);

    float m_rGlitterReserved { 0 };
    float m_rFlakeSize { 0.25f };
    float m_rColourVariation { 0 };
    int32_t m_nFlakeShape { kSquare };
    float m_rEffFlakeSize { 0.25f };
    float m_rEffColourVariation { 0 };
    float m_rEffDensity { 0.5f };
    int32_t m_nFlakesLaid { 0 };
    // A flake row's coverage and plane heights, kept between flakes.
    vCArray<float> m_aRowCoverage { -1 };
    vCArray<int32_t> m_aRowPlane { -1 };
};
