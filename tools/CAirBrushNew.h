#pragma once

#include <imaging/CImage16.h>
#include <tools/CToolBase.h>
#include <tools/SprayRowWeights.h>

#include <cstdint>

// The airbrush (tool id 4914): a soft spray of 16-bit coverage into the target layer's transit tiles,
// which the tool base folds into the cells in the current colour with the tool's blend mode and
// opacity when the stroke ends. The spray's footprint is a circle that stretches into a lopsided
// ellipse as the pen tilts; its profile is soft, sharpened by the hardness; a fade length thins the
// spray out along the stroke; with spatter, pre-rendered droplet stamps are scattered over the
// footprint. Hardness and spatter change only through the settings block.
// Spray tables: the radial profile (by spatter), the droplet acceptance (by hardness) and the eight
// droplet stamps (by hardness) belong to each airbrush and are brought up to date at the start of a
// step, on the stroke's thread, before any band job runs; the band jobs only read them.
// Droplets: every droplet's random values come from a hash of the stroke seed, the step and the
// droplet's index, so the same stroke replayed from the same stroke counter scatters the same droplets
// on any worker count. The stamps are drawn from the tool's generator when the hardness changes.
// Threads: the main thread drives it; RenderSprayRows runs inline or as band jobs on the thread pool for
// disjoint rows of one step (the canvas's dirty spans are widened under the tool mutex); the droplets
// are stamped on the stroke's thread after the bands are done. Owned by the backbone, which creates it
// through its factory.
class CAirBrushNew : public CToolBase {
public:
    static constexpr float kMinSize = 1.0f;
    static constexpr float kMaxSize = 100.0f;
    // The top of the size range that the tools share for their size sliders.
    static constexpr float kSharedTop = 150.0f;
    // Profile entries, indexed by the squared scaled distance 0..kProfileLast.
    static constexpr int32_t kProfileEntries = 40000;
    static constexpr int32_t kAcceptanceEntries = 200;
    static constexpr int32_t kStampCount = 8;
    static constexpr int32_t kStampSide = 18;
    // The smallest tilt factor a step uses: t = 0 (a flat pen) would make the footprint's reach r / sqrt(t)
    // infinite, so the spray stretches at most to 10 r.
    static constexpr float kMinTiltFactor = 0.01f;

    // One band of a step's continuous spray for the thread pool.
    struct SBandJob {
        CAirBrushNew* tool;
        SStrokeTarget* target;
        vCRect rect;
        int32_t firstRow;
        int32_t endRow;
        float r, s, c, t, F;
        int32_t result;
    };

    CAirBrushNew();
    ~CAirBrushNew() override;

    void ResetToDefaults() override;
    void RegisterPropertySets() override;
    void PrepareForStroke() override;
    float GetEffectiveSize(const CStrokePoint& sample) override;
    void UpdateHeadColour() override { }
    float GetSampleAngle(const CStrokePoint& sample) override;
    float GetSampleTilt(const CStrokePoint& sample) override { return TiltFactor(sample.tilt); }
    float MapSizeOut(float size) override { return (kMaxSize - kMinSize) * size / (kSharedTop - kMinSize); }
    float MapSizeIn(float value) override { return (kSharedTop - kMinSize) * value / (kMaxSize - kMinSize); }
    void RecomputeDerived() override { }
    float GetMinSize() override { return kMinSize; }
    float GetMaxSize() override { return kMaxSize; }
    float GetDabSpacing(float size) override;
    int32_t WalksCurve() override { return 1; }
    int32_t SkipsRestingDabs() override { return m_fNoBuildUp; }
    [[nodiscard]] int32_t BeginToolStroke(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t StrokeStep(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t EndToolStroke(SStrokeTarget* target, vCRect* changed) override;
    void RenderDab(PaintCell*, int32_t, vCRPoint, float, int32_t, DabCellAt) override { }
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList* list) override;
    ToolSettingTable SettingTable() const override;

    // Brings the profile, the acceptance table and the stamps up to date for the step's hardness and
    // spatter (nothing when they are what the tables were built for).
    virtual void UpdateSprayTables();
    // Redraws the droplet stamps for the step's hardness from the tool's generator; 0 or 5.
    [[nodiscard]] int32_t BuildDropletStamps();
    // The continuous spray into rows first .. end - 1 of rect (counted from its top). 0, or 5 when a
    // transit tile cannot be made or the map cannot be paged in.
    [[nodiscard]] int32_t RenderSprayRows(SStrokeTarget* target, const vCRect& rect, int32_t first, int32_t end,
        float r, float s, float c, float t, float F);
    // The row inputs of the step's continuous spray (the row's own dy left at 0).
    spray::RowWeightInputs SprayRowInputs(int32_t left, float r, float s, float c, float t, float F) const;
    static void BandJobProc(void* record, uintptr_t);
    // The step's spray over its footprint rect: the continuous spray in bands, then the droplets. 0, or
    // 5 when a job record or a transit tile cannot be made.
    [[nodiscard]] int32_t SprayRect(
        SStrokeTarget* target, const vCRect& rect, float r, float s, float c, float t, float flow);
    // The droplets of one step. 0, or 5 when a transit tile cannot be made.
    [[nodiscard]] int32_t StampDroplets(SStrokeTarget* target, float r, float s, float c, float t, float F);

    // The settings, for tests and the settings panes.
    float GetFadeLength() const { return m_rFadeLength; }
    float GetTiltAmount() const { return m_rTiltAmount; }
    int32_t GetNoBuildUp() const { return m_fNoBuildUp; }
    float GetHardness() const { return m_rHardness; }
    float GetSpatter() const { return m_rSpatter; }
    int32_t GetBlendMode() const { return m_nBlendMode; }
    // The tables as the last step built them.
    const float* SprayProfile() const { return m_aSprayProfile; }
    float SprayProfileEdge() const { return m_rSprayProfileEdge; }
    const float* DropletAcceptance() const { return m_aDropletAcceptance; }
    const CImage16& DropletStamp(int32_t k) const { return m_aDropletStamps[k]; }
    float StepHardness() const { return m_rStepHardness; }
    float StepSpatter() const { return m_rStepSpatter; }
    // The number of droplets the last step laid (accepted and on the canvas).
    int32_t DropletsLaid() const { return m_nDropletsLaid; }

protected:
    // The tilt factor of a tilt T: the tilt set's effect (0.7 t + 0.3 for a negative one), capped at
    // 1 - tilt amount / 1.6, and held to kMinTiltFactor..1.
    float TiltFactor(float tilt) const;
    // The flow of the step's mean pressure p: 0..65535 coverage at the spray's centre.
    float StepFlow(float p) const;
    // Grows the band records to count; 0 or 5. A seam for the tests of a failing allocation.
    [[nodiscard]] virtual int32_t SizeJobs(int32_t count) { return m_aJobs.SetSize(count); }

    float m_rFadeLength { 0 };
    float m_rTiltAmount { 0 };
    int32_t m_fNoBuildUp { 1 };
    float m_rHardness { 0 };
    float m_rSpatter { 0 };
    float m_rRawSprayDiameter { 0 };
    vCArray<SBandJob> m_aJobs { -1 };
    float m_rStepHardness { 0 };
    float m_rStepSpatter { 0 };

    // The spray tables and what they were built for (-1000: never).
    float m_aSprayProfile[kProfileEntries] {};
    float m_rSprayProfileEdge { 0 };
    float m_aDropletAcceptance[kAcceptanceEntries] {};
    CImage16 m_aDropletStamps[kStampCount];
    float m_rLastStepHardness { -1000.0f };
    float m_rLastStepSpatter { -1000.0f };
    int32_t m_nLastSprayToolID { 0 };
    int32_t m_nDropletsLaid { 0 };
};
