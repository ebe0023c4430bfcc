#pragma once

#include <tools/CToolBase.h>
#include <tools/PenNibAlpha.h>
#include <tools/PenNibLay.h>

#include <cstdint>

// The pen (tool id 4904): an ink pen whose nib carries ink in the base's head cells. As the nib moves
// each head cell picks up some of the paint under it and is refilled with ink; every dab lays the nib's
// colour into the cells with an alpha shaped by the nib profile, the end caps, the pressure and the
// paper height. Without Opaque Ink the pen only darkens what lies under it (a light ink becomes a
// translucent mid-lightness ink) and thins the coverage of dry colour under the nib; with it, it covers.
// The head profile's first value per head cell is the nib's ink amount, the second its refill rate.
// Threads: the main thread drives it; RenderDab runs on the base's thread-pool jobs for disjoint cells
// of one dab and only reads the tool. Owned by the backbone, which creates it through its factory.
class CPenNew : public CToolBase {
public:
    CPenNew();
    ~CPenNew() override;

    void ResetToDefaults() override;
    void RegisterPropertySets() override;
    void PrepareForStroke() override;
    float GetEffectiveSize(const CStrokePoint& point) override;
    void UpdateHeadColour() override;
    void RecomputeDerived() override;
    float GetMinSize() override { return 0; }
    float GetMaxSize() override { return 50.0f; }
    float GetDabSpacing(float size) override { return 1.0f + size / 8.0f; }
    float GetEndAdvanceFactor() override { return 2.0f; }
    float GetStartOffsetFactor() override { return 2.0f; }
    int32_t PicksUpPaint() override { return 1; }
    void PickUpIntoHeadCell(const PaintCell* cell, CHeadRecord* head, int32_t index) override;
    void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt) override;
    // A stretch of a row's cells with the terms they share taken once; each cell as RenderDab leaves it.
    bool PaintsDabStretches() const override { return true; }
    void RenderDabStretch(const SDabStretch& stretch) override;
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList* list) override;
    ToolSettingTable SettingTable() const override;

    // The settings and the loaded ink, for tests and the settings panes.
    float GetWetness() const { return m_rWetness; }
    float GetSoftness() const { return m_rSoftness; }
    int32_t GetOpaqueInk() const { return m_fOpaqueInk; }
    uint32_t GetInkColour() const { return m_nInkColour; }

protected:
    // What every cell of a dab shares, taken from the settings and the step before its cells.
    struct SNibTerms {
        pennib::AlphaTerms alpha;
        pennib::LayTerms lay;
        pennib::PaperTerms paper;
        int32_t phase { -1 };
        bool flipped { false };
        // P at every u when the step's two pressures are one finite value (steady).
        bool steady { false };
        float steadyFactor { 0 };
    };
    // Cells of a dab between their nib sample and their paint: the nib's colour and what its alpha takes.
    static constexpr int32_t kNibRun = 64;
    struct SNibRun {
        uint32_t colour[kNibRun];
        int32_t inkAlpha[kNibRun];
        int32_t rgbSum[kNibRun];
        float amount[kNibRun];
        float pressure[kNibRun];
        int32_t rise[kNibRun];
        float den[kNibRun];
        float alpha[kNibRun];
    };
    SNibTerms MakeNibTerms() const;
    // Steps 1, 2 and 4 of count cells: the nib's colour and ink amount a at each cell and P there, cell i
    // at along[i], across[i] for width[i] into entry i of the run.
    void SampleNibs(const SNibTerms& terms, const float* along, const float* across, const float* width, int32_t count,
        SNibRun* run) const;
    // Every step of count cells side by side, cell i with the inputs at index i of the arrays.
    void PaintNibs(const SNibTerms& terms, PaintCell* cells, const int32_t* grain, const int32_t* coverage,
        const float* along, const float* across, const float* width, int32_t count) const;
    // P = min(1, 1.2 sqrt(p)), p the pressure at u held to 0..1.
    float StepPressureFactor(float u) const;

    uint32_t m_nInkColour { 0 };
    float m_rWetness { 0.5f };
    float m_rSoftness { 0.5f };
    int32_t m_fOpaqueInk { 0 };
    float m_rPenWidth { 0 };
    float m_rEffSoftness { 0.5f };
    float m_rEffWetness { 0.5f };
    // The metallic value of the step, taken on the driving thread before its dabs.
    float m_rDabMetal { 0 };
};
