#pragma once

#include <tools/CToolBase.h>
#include <tools/RollerLayRows.h>

#include <cstdint>

struct GammaTables;

// The paint roller (tool id 4915): its head of kHeadCells head cells behaves like a roller sleeve that
// is opaque wherever it carries paint, takes up all wet paint under it, lays paint with a grain of
// random values, and squeezes paint out of the cells it passes over in proportion to the pressure, so
// that it both deposits and removes paint. It shares the oil brush's head model, canvas sampling and
// dab jobs; the head profile's first value per head cell is the sleeve's coverage, the second its
// outflow.
// Threads: as the oil brush: RenderDab runs on the base's thread-pool jobs for disjoint cells of one
// dab and only reads the tool. Owned by the backbone, which creates it through its factory.
class CPaintRoller : public CToolBase {
public:
    CPaintRoller();
    ~CPaintRoller() override;

    void ResetToDefaults() override;
    void RegisterPropertySets() override;
    void PrepareForStroke() override;
    float GetEffectiveSize(const CStrokePoint& sample) override;
    void UpdateHeadColour() override;
    int32_t GetMediumFlag() override { return 1; }
    float GetTapLengthFactor() override { return 0.2f; }
    // The roller's sizes 3..160 on the shared scale whose top is 400, and back.
    float MapSizeOut(float size) override { return (kMaxSize - kMinSize) * size / (kSharedTop - kMinSize); }
    float MapSizeIn(float value) override { return (kSharedTop - kMinSize) * value / (kMaxSize - kMinSize); }
    void RecomputeDerived() override;
    float GetMinSize() override { return kMinSize; }
    float GetMaxSize() override { return kMaxSize; }
    float GetDabSpacing(float size) override { return size * 0.125f + 1.0f; }
    float GetReversalFactor() override { return 0.4f; }
    float GetStartOffsetFactor() override { return 0.4f; }
    int32_t PicksUpPaint() override { return 1; }
    void PickUpIntoHead(const SHeadPickUp& pickUp) override;
    void PickUpIntoHeadCell(const PaintCell* cell, CHeadRecord* head, int32_t index) override;
    void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt) override;
    bool PaintsDabStretches() const override { return true; }
    // Its cells read neither their canvas position nor any cell but their own: it takes the stretches of
    // several rows at once.
    bool PaintsPackedStretches() const override { return true; }
    void RenderDabStretch(const SDabStretch& stretch) override;
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList* list) override;
    ToolSettingTable SettingTable() const override;
    int32_t SupportsAutoClean() override { return 1; }

    static constexpr float kMinSize = 3.0f;
    static constexpr float kMaxSize = 160.0f;
    static constexpr float kSharedTop = 400.0f;

    float GetLoading() const { return m_rLoading; }
    float GetThinning() const { return m_rThinning; }
    float GetPickupScale() const { return m_rPickupScale; }
    float GetStepSize() const { return m_rStepSize; }

protected:
    // The pressure-mapped size setting of a step (the pressure of the two head states' mean, 0..1).
    float StepSizeSetting(float pressure) const;
    // The pick-up's steps: OUTMAX, the cap of the paint a sleeve record gives off at this dab, and the
    // colour a record over a cell takes up once its give-off is set (its load L20 before it, the cell's wet
    // paint W and CW, PA and the paint given off).
    float OutMax() const;
    void TakeUpColour(
        const PaintCell* cell, CHeadRecord* head, int64_t l20, int64_t w, int64_t cw, int32_t pa, int64_t given) const;
    // RenderDab's steps: the grain the stroke's first, turning and last dabs give the coverage profile
    // f; laying the sleeve sample's paint on a cell.
    void SleeveStreak(float u, float t, float across, float width, float* f) const;
    void LayRollerPaint(PaintCell* cell, const CHeadRecord& sample, float f, int32_t grain, float u, int32_t coverage);
    // What the dab gives every cell it lays (the deposit's factor, the pressures, the paper ranges).
    rollerlay::Dab LayDab() const;
    // LayRollerPaint's last steps but the colour, once the cell's coverage, squeeze, gain and flag are
    // worked out (out): the squeeze and the thickness and flag stored. The colour is laid after it: the
    // sample's colour at alpha out.fp, with its sheen and metal.
    void FinishRollerCell(PaintCell* cell, const rollerlay::CellOut& out) const;

    float m_rLoading { 0.5f };
    float m_rThinning { 0.5f };
    float m_rPickupScale { 0 };
    float m_rStepSize { 0.2f };
    float m_rStepThinning { 0.5f };
};
