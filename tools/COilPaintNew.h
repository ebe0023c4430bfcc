#pragma once

#include <tools/CToolBase.h>

#include <cstdint>

// The oil brush (tool id 4900): thick oil paint from a head of kHeadCells head cells. At stroke begin
// the head is loaded with the current colour; at every dab each head cell takes up wet paint from the
// canvas cell under it and decides how much paint it gives off (its deposit), and every canvas cell
// under the dab receives paint from the head sample above it: thickness that fills the paper's valleys
// first, a coverage, the head's colour mixed in linear light, and its sheen and metal. A head that
// gives off paint runs dry along the stroke unless the loading is 1.0. Hash noise seeded from the
// stroke counter breaks the deposit into streaks, so a replayed stroke paints the same streaks.
// The head profile's first value per head cell is the coverage profile, the second the outflow
// profile.
// Threads: the main thread drives it like every tool; RenderDab runs on the base's thread-pool jobs for
// disjoint cells of one dab and only reads the tool (head, profile, paper ranges, seed word), which
// does not change while the jobs run. Owned by the backbone, which creates it through its factory.
class COilPaintNew : public CToolBase {
public:
    COilPaintNew();
    ~COilPaintNew() override;

    void ResetToDefaults() override;
    void RegisterPropertySets() override;
    void PrepareForStroke() override;
    float GetEffectiveSize(const CStrokePoint& sample) override;
    void UpdateHeadColour() override;
    int32_t GetMediumFlag() override { return 1; }
    float GetTapLengthFactor() override { return m_rHeadAspect; }
    float GetDisplaySize(const CStrokePoint& sample) override;
    float GetDabAngle() override;
    void RecomputeDerived() override;
    float GetMinSize() override { return kMinSize; }
    float GetMaxSize() override { return kMaxSize; }
    float GetDabSpacing(float size) override { return size / 10.0f + 0.6f; }
    float GetEndAdvanceFactor() override { return 2.0f * m_rHeadAspect + (m_fNoTaper ? 0.3f : 0.0f); }
    float GetTapSize(const CStrokePoint& sample) override { return GetDisplaySize(sample); }
    float GetSampleAngle(const CStrokePoint& sample) override { return StrokeAngleOf(sample); }
    int32_t PicksUpPaint() override { return 1; }
    void PickUpFromCanvas(CPaintCellNav* nav) override;
    void PickUpIntoHeadCell(const PaintCell* cell, CHeadRecord* head, int32_t index) override;
    void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt) override;
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList* list) override;
    ToolSettingTable SettingTable() const override;
    int32_t SupportsAutoClean() override { return 1; }

    static constexpr float kMinSize = 1.6f;
    static constexpr float kMaxSize = 120.0f;

    // The settings, for tests and the settings panes.
    float GetLoading() const { return m_rLoading; }
    float GetThinning() const { return m_rThinning; }
    float GetStreakMix() const { return m_rStreakMix; }
    float GetHeadAspect() const { return m_rHeadAspect; }
    int32_t GetIgnoreWet() const { return m_fIgnoreWet; }
    int32_t GetNoTaper() const { return m_fNoTaper; }
    float GetPickupScale() const { return m_rPickupScale; }

protected:
    bool TapersAtEnd() override { return m_fNoTaper == 0; }
    // The dab angle of a sample: x = 1 - the head rotation, plus the barrel twist's effect on the head
    // rotation; (x + 0.25 - the sample's rotation) wrapped into 0..1, times 2 pi.
    float StrokeAngleOf(const CStrokePoint& sample);
    // The head rotation of a step in turns 0..1: the head rotation less the barrel twist's effect.
    float TwistedRotation(float barrelTwist) const;

    float m_rLoading { 0.5f };
    float m_rThinning { 0.25f };
    float m_rPickupScale { 0 };
    int32_t m_fIgnoreWet { 0 };
    int32_t m_fNoTaper { 0 };
    float m_rHeadAspect { 1.0f };
    float m_rStreakMix { 0.5f };
    float m_rStepAspect { 1.0f };
    float m_rStepRotation { 0 };
    float m_rStepThinning { 0.25f };
    float m_rLastRotation { 0 };
    float m_rLastThinning { 0 };
    float m_rLastSizeRotation { 0 };
    float m_rLastAlignment { 0 };
    int32_t m_nLastAlignmentStep { 0 };
    // The current colour as the head's pick-up of this dab reads it (taken once per dab).
    uint32_t m_nHeadColour { 0 };
};
