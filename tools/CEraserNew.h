#pragma once

#include <tools/CToolBase.h>

#include <cstdint>

// The eraser (tool id 4906). On a paint layer the tool base runs the stroke (head set-up, dab spacing,
// per-cell RenderDab calls) and the eraser wears the paint away: first the cell's thickness, then,
// once the thickness is gone, its coverage, sheen and metal. Across the head it works with a Gaussian
// bump that the Softness setting widens; the stroke's ends fade in and out and its last dab is round.
// On a sticker layer it removes the sticker instances it touches, through the canvas's host.
// Threads: RenderDab runs on the base's thread-pool jobs for disjoint cells and only reads the tool;
// everything else runs on the thread that drives the stroke.
// Owned by the backbone, which creates it through its factory.
class CEraserNew : public CToolBase {
public:
    static constexpr float kMinSize = 1.0f;
    static constexpr float kMaxSize = 100.0f;

    CEraserNew();
    ~CEraserNew() override;

    void ResetToDefaults() override;
    void RegisterPropertySets() override;
    void PrepareForStroke() override;
    float GetEffectiveSize(const CStrokePoint& sample) override;
    void RecomputeDerived() override { }
    float GetMinSize() override { return kMinSize; }
    float GetMaxSize() override { return kMaxSize; }
    float GetDabSpacing(float size) override { return size / 12.0f + 1.0f; }
    [[nodiscard]] int32_t BeginToolStroke(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t StrokeStep(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t EndToolStroke(SStrokeTarget* target, vCRect* changed) override;
    void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt) override;
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList* list) override;
    ToolSettingTable SettingTable() const override;

    float GetEraseStrength() const { return m_rEraseStrength; }
    float GetEffectiveSoftness() const { return m_rEffSoftness; }
    const CProfilePair* GetHeadProfile() const { return m_aHeadProfile; }

protected:
    static bool IsStickerLayer(const SStrokeTarget* target);
    // One step on a sticker layer: the instances under the head are removed. 2, or the failure.
    [[nodiscard]] int32_t StickerStep(SStrokeTarget* target, vCRect* changed);

    float m_rSoftness { 0.5f };
    float m_rEffSoftness { -1.0f };
    float m_rEraseStrength { 0.5f };
};
