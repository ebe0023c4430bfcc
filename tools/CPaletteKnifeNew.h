#pragma once

#include <tools/CSmudgeNew.h>

#include <cstdint>

// The palette knife (tool id 4905). Five knife types, its Knife Type setting:
//   0 flat blade: the tool base's head picks up paint from the layer into its head cells and the
//     knife's cell renderer pushes it along, leaving ridges; the head profile follows the size;
//   1 pointed blade: the same with a narrower, pointed head profile;
//   2 smear, 3 blur, 4 blobs: the smudge engine's modes (CSmudgeNew).
// For types 0 and 1 the tool base runs the stroke (head set-up, pick-up, dab spacing, per-cell
// RenderDab calls); for types 2 to 4 the smudge engine's stroke operations take over. The knife's
// paint rules (pick-up, cell renderer, head profile) are in CPaletteKnifeNew_Paint.cpp.
// Threads: RenderDab and PickUpIntoHeadCell run on the base's thread-pool jobs for disjoint cells and
// head cells and only read the tool; everything else runs on the thread that drives the stroke.
// Owned by the backbone, which creates it through its factory.
class CPaletteKnifeNew : public CSmudgeNew {
public:
    static constexpr int32_t kTypeFlat = 0;
    static constexpr int32_t kTypePointed = 1;
    static constexpr int32_t kTypeCount = 5;
    // The blade's sizes, and the shared size scale's top.
    static constexpr float kBladeMinSize = 4.0f;
    static constexpr float kBladeMaxSize = 80.0f;
    static constexpr float kSharedTop = 120.0f;
    // The settings block's length in bytes.
    static constexpr int32_t kBlockBytes = 48;

    CPaletteKnifeNew();
    ~CPaletteKnifeNew() override;

    void ResetToDefaults() override;
    void RegisterPropertySets() override;
    void PrepareForStroke() override;
    float GetRotationOffset() override;
    float GetEffectiveSize(const CStrokePoint& sample) override;
    void UpdateHeadColour() override;
    int32_t GetMediumFlag() override { return IsBlade() ? 1 : 0; }
    float GetTapLengthFactor() override { return IsBlade() ? 0.05f : 1.0f; }
    [[nodiscard]] int32_t HandleToolCommand(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    float MapSizeOut(float size) override;
    float MapSizeIn(float value) override;
    void RecomputeDerived() override;
    float GetMinSize() override { return IsBlade() ? kBladeMinSize : kMinSize; }
    float GetMaxSize() override { return IsBlade() ? kBladeMaxSize : kMaxSize; }
    float GetDabSpacing(float size) override;
    int32_t WalksCurve() override { return IsBlade() ? 0 : 1; }
    int32_t SkipsRestingDabs() override { return m_nMode == kModeSmear ? 1 : 0; }
    float GetReversalFactor() override { return IsBlade() ? 0.1f : 1.0f; }
    float GetEndAdvanceFactor() override { return IsBlade() ? 0.1f : 1.0f; }
    float GetStartOffsetFactor() override { return IsBlade() ? 0.1f : 1.0f; }
    float GetSampleAngle(const CStrokePoint&) override { return GetDabAngle(); }
    int32_t PicksUpPaint() override { return IsBlade() ? 1 : 0; }
    void PickUpIntoHeadCell(const PaintCell* cell, CHeadRecord* head, int32_t index) override;
    [[nodiscard]] int32_t BeginToolStroke(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t StrokeStep(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t EndToolStroke(SStrokeTarget* target, vCRect* changed) override;
    void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt) override;
    float GetDirectionInertia() override { return IsBlade() ? 5.0f : 3.0f; }
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList* list) override;
    ToolSettingTable SettingTable() const override;
    int32_t SupportsAutoClean() override { return 1; }

    // The pressure factors of the step (1.0 scaled by the second setting's pressure mapping).
    float GetPressureFactor() const { return m_rPressureFactor; }
    float GetPreviousPressureFactor() const { return m_rPrevPressureFactor; }
    const CProfilePair* GetHeadProfile() const { return m_aHeadProfile; }

protected:
    // Types 0 and 1 paint with the tool base's head and dab loop.
    bool IsBlade() const { return m_nMode == kTypeFlat || m_nMode == kTypePointed; }
    // Stores a knife type (the property rounds it and holds it to 0..4) and tells the interface its
    // settings changed.
    void SetKnifeType(int32_t type);
    // A rotation in turns with the barrel twist's effect added: r + m b for m > 0, else r + 1 + m b.
    float ApplyTurnEffect(float rotation, float twist) const;

    float m_rColourLoad { 0 };
    float m_rProfileSizeKey { -1.0f };
    int32_t m_nProfileModeKey { 0 };
    float m_rSmoothedRotation { 0 };
    int32_t m_fRebuildProfile { 0 };
};
