#pragma once

#include <tools/CSecondAndSizeTool.h>

#include <cstdint>

// The chalk (tool id 4903): lays the current colour straight into the cells by where each cell's paper
// height lies in the range under the dab, with sheen and metal scattered from a hash of the stroke's
// seed, the dab and the cell (the same marks on every worker count), and carries no colour in its
// head. It has no settings beyond the base's second setting and size, and no settings block of its own.
// Threads: the main thread drives it; RenderDab runs on the base's thread-pool jobs for disjoint cells
// of one dab and only reads the tool. Owned by the backbone, which creates it through its factory.
class CChalkNew : public CSecondAndSizeTool {
public:
    CChalkNew();
    ~CChalkNew() override;

    void RegisterPropertySets() override;
    void PrepareForStroke() override;
    float GetEffectiveSize(const CStrokePoint& point) override;
    void UpdateHeadColour() override { }
    void RecomputeDerived() override;
    float GetMinSize() override { return 2.5f; }
    float GetMaxSize() override { return 75.0f; }
    float GetDabSpacing(float size) override { return 1.6f + size / 8.0f; }
    float GetEndAdvanceFactor() override { return 2.0f; }
    float GetStartOffsetFactor() override { return 2.0f; }
    void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt) override;

protected:
    // The current colour and metallic value of the step, taken on the driving thread before its dabs.
    uint32_t m_nDabColour { 0 };
    float m_rDabMetal { 0 };
};
