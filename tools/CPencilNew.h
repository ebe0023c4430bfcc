#pragma once

#include <tools/CToolBase.h>
#include <tools/RecordedStroke.h>

#include <cstdint>

// The pencil (tool id 4901), with two ways of drawing chosen by its Clean Line switch.
// Textured (the default): the base runs the stroke and RenderDab lays the current colour straight
// into every cell under a dab, by where the cell's paper height lies in the range under the dab, the
// pressure, the lead's profile across the head, the stroke's end caps and the softness, and wears the
// cell's thickness down. Tilt widens the mark, makes its cross-section lopsided and lets a tilted
// stylus steer the head.
// Clean line: every step draws one round disc of 16-bit coverage into the layer's transit tiles
// (RenderTiles), independent of the paper; FinishStroke commits it in the current colour. The samples
// are recorded, and with Line Smoothing of 0.006 or more the stroke is smoothed and drawn again from
// them when the finger lifts (the replay), refreshing the screen every 200 ms.
// Threads: the main thread drives it; RenderDab runs on the base's thread-pool jobs for disjoint cells
// of one dab and only reads the tool. RenderTiles, the replay and the smoothing run on the thread that
// drives the stroke. Owned by the backbone, which creates it through its factory.
class CPencilNew : public CToolBase {
public:
    // One recorded sample: the first eight words of the head's stroke point (not the corner word).
    using SRecordedSample = ::SRecordedSample;

    // Line Smoothing below this draws the clean line once, with its undo blocks, and never replays.
    static constexpr float kReplayThreshold = 0.006f;
    // The replay refreshes the screen when this many milliseconds passed since the last refresh.
    static constexpr uint32_t kReplayRefreshMs = 200;

    CPencilNew();
    ~CPencilNew() override;

    void ResetToDefaults() override;
    void RegisterPropertySets() override;
    void PrepareForStroke() override;
    float GetEffectiveSize(const CStrokePoint& point) override;
    void RecomputeDerived() override;
    float GetMinSize() override { return 2.0f; }
    float GetMaxSize() override { return 8.0f; }
    float GetDabSpacing(float size) override { return m_fCleanLine ? 1.0f : 1.0f + size / 4.0f; }
    int32_t WalksCurve() override { return m_fCleanLine; }
    int32_t SkipsRestingDabs() override { return 1; }
    float GetEndAdvanceFactor() override { return 2.0f; }
    [[nodiscard]] int32_t BeginToolStroke(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t StrokeStep(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t EndToolStroke(SStrokeTarget* target, vCRect* changed) override;
    void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt) override;
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList* list) override;
    ToolSettingTable SettingTable() const override;
    [[nodiscard]] int32_t FinishStroke(CCanvas* canvas, SStrokeTarget* target) override;

    // The clean-line disc of the current head sample (B, after A) into the target's transit tiles;
    // *rect is its rectangle on the canvas. markOnly: only the dirty spans of the area are widened (no
    // coverage written, no tile made, the sample not recorded); saveUndo: the undo blocks of the
    // rectangle are stored first. 2 when a disc was drawn, 0 for an empty rectangle, 5 when a transit
    // tile or the sample record cannot be made (the stroke's transit tiles and samples are then freed).
    [[nodiscard]] virtual int32_t RenderTiles(SStrokeTarget* target, vCRect* rect, int32_t markOnly, int32_t saveUndo);

    // Smooths the samples in place (Line Smoothing's passes; nothing for two samples or fewer, or
    // Line Smoothing below 0.045).
    static void SmoothRecordedStroke(SRecordedSample* samples, int32_t count, float lineSmoothing);

    // The settings, for tests and the settings panes.
    float GetTilt() const { return m_rTilt; }
    float GetSoftness() const { return m_rSoftness; }
    int32_t GetCleanLine() const { return m_fCleanLine; }
    // Switches the clean line (0 or 1); a change tells the interface to rebuild the property list.
    void SetCleanLine(int32_t on);
    float GetLineSmoothing() const { return m_rLineSmoothing; }
    int32_t GetRecordedCount() const { return m_aSamples.GetCount(); }

protected:
    // Appends a sample to the record; 0 or 5 (the list cannot grow).
    [[nodiscard]] virtual int32_t RecordSample(const SRecordedSample& sample);
    // Runs a base stroke operation with the head aimed by the stylus's azimuth while Tilt is above 0.1
    // and the sample is tilted (its tilt below 0.95).
    template<typename Step> int32_t Steered(Step step);
    // The replay of FinishStroke: draws the smoothed stroke again from the recorded samples. 0 or the
    // first failure (the transit tiles are then freed: nothing half-replayed is committed).
    [[nodiscard]] int32_t ReplaySmoothed(CCanvas* canvas, SStrokeTarget* target);
    float m_rTilt { 0 };
    float m_rSoftness { 0.5f };
    int32_t m_fCleanLine { 0 };
    float m_rLineSmoothing { 0 };
    float m_rCleanWidth { 0 };
    int32_t m_fReplaying { 0 };
    vCArray<SRecordedSample> m_aSamples { -1 };
    float m_rEffSoftness { 0.5f };
    // The current colour and metallic value of the step, taken on the driving thread before its dabs.
    uint32_t m_nDabColour { 0 };
    float m_rDabMetal { 0 };
};
