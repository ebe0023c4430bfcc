#pragma once

#include <tools/CToolBase.h>

#include <cstdint>

// The pastel (tool id 4902). Its head carries colour in the base's head cells: reloading keeps part of
// the colour it had, moving it picks up paint from the canvas and is refilled with the current colour
// by the pressure, and each dab lays the head's colour into the cells with an alpha that follows the
// square of the pressure, the paper height under the dab, the head's cross-section and the softness,
// wearing the paint thickness down. With No Pick-Up (carried only by the settings block) the head
// picks nothing up and each cell's sheen and metal are scattered from a hash of the stroke's seed, the
// dab and the cell, so the marks are the same on every worker count.
// The head profile's first value per head cell is the amount, the second the refill rate.
// Threads: the main thread drives it; RenderDab runs on the base's thread-pool jobs for disjoint cells
// of one dab and only reads the tool. Owned by the backbone, which creates it through its factory (the
// preview canvas makes one too).
class CCrayonNew : public CToolBase {
public:
    CCrayonNew();
    ~CCrayonNew() override;

    void ResetToDefaults() override;
    void RegisterPropertySets() override;
    void PrepareForStroke() override;
    float GetEffectiveSize(const CStrokePoint& point) override;
    void UpdateHeadColour() override;
    void RecomputeDerived() override { }
    float GetMinSize() override { return 2.5f; }
    float GetMaxSize() override { return 75.0f; }
    float GetDabSpacing(float size) override { return 1.6f + size / 8.0f; }
    float GetEndAdvanceFactor() override { return 2.0f; }
    float GetStartOffsetFactor() override { return 2.0f; }
    int32_t PicksUpPaint() override { return m_fNoPickUp ? 0 : 1; }
    void PickUpIntoHeadCell(const PaintCell* cell, CHeadRecord* head, int32_t index) override;
    void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt) override;
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList* list) override;
    ToolSettingTable SettingTable() const override;

    // The settings, for tests and the settings panes.
    float GetSoftness() const { return m_rSoftness; }
    int32_t GetNoPickUp() const { return m_fNoPickUp; }
    void SetNoPickUp(int32_t on) { m_fNoPickUp = on ? 1 : 0; }

protected:
    float m_rSoftness { 0.5f };
    float m_rEffSoftness { 0.5f };
    // The pressure-mapped size the head profile was last built for; -1 forces the first build.
    float m_rLastHeadSize { -1.0f };
    int32_t m_fNoPickUp { 0 };
    // The current colour and metallic value of the step, taken on the driving thread before its dabs.
    uint32_t m_nDabColour { 0 };
    float m_rDabMetal { 0 };
};
