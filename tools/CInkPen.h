#pragma once

#include <tools/CToolBase.h>
#include <tools/RecordedStroke.h>

#include <cstdint>

// The ink pen (tool id 4917): a clean, grain-free ink line. Every dab stamps a round (elliptical) or
// square nib as 16-bit coverage into the target layer's transit tiles, keeping the larger of the new
// and the stored value, so overlapping stamps never darken each other; the tool base's stroke end
// commits the coverage in the current colour with the pen's blend mode and opacity. The nib's width
// runs along the canvas's x axis and its height (aspect x width) along y; the nib rotation (head
// rotation and barrel twist) only rounds the nib while it turns quickly. Every stamp records its
// sample; with Line Smoothing or Taper set, FinishStroke smooths and tapers the recorded line, throws
// the live coverage away and stamps the whole stroke again before the commit.
// Threads: the main thread drives it; a tall stamp's rows run as band jobs on the thread pool, which
// write disjoint rows of the transit tiles and widen the canvas's dirty spans under m_mutex; the
// stamp waits for them. Owned by the backbone, which creates it through its factory.
class CInkPen : public CToolBase {
public:
    // One band of a stamp: rows [firstRow, endRow) of the stamp rectangle, relative to its top.
    struct SBandJob {
        CInkPen* tool { nullptr };
        SStrokeTarget* target { nullptr };
        vCRect rect { 0, 0, 0, 0 };
        int32_t firstRow { 0 };
        int32_t endRow { 0 };
        float halfSize { 0 };
        float cosine { 0 };
        float sine { 0 };
        float fullCoverage { 0 };
        float phase { 0 };
        int32_t markOnly { 0 };
        int32_t result { 0 };
    };

    // Line Smoothing and Taper act from this value on.
    static constexpr float kActiveFrom = 0.006f;
    // The stroke-end redraw refreshes the screen when this many milliseconds passed since the last.
    static constexpr uint32_t kRedrawRefreshMs = 300;
    static constexpr float kMinSize = 0.5f;
    static constexpr float kMaxSize = 80.0f;

    CInkPen();
    ~CInkPen() override;

    void ResetToDefaults() override;
    void RegisterPropertySets() override;
    void PrepareForStroke() override;
    float GetEffectiveSize(const CStrokePoint& point) override;
    void UpdateHeadColour() override { }
    float GetTapLengthFactor() override { return m_rNibAspect; }
    float GetDabAngle() override;
    float MapSizeOut(float size) override;
    float MapSizeIn(float value) override;
    void RecomputeDerived() override { }
    float GetMinSize() override { return kMinSize; }
    float GetMaxSize() override { return kMaxSize; }
    float GetDabSpacing(float size) override;
    int32_t WalksCurve() override { return 1; }
    int32_t SkipsRestingDabs() override { return 1; }
    [[nodiscard]] int32_t BeginToolStroke(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t StrokeStep(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t EndToolStroke(SStrokeTarget* target, vCRect* changed) override;
    void RenderDab(PaintCell*, int32_t, vCRPoint, float, int32_t, DabCellAt) override { }
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList* list) override;
    ToolSettingTable SettingTable() const override;
    [[nodiscard]] int32_t FinishStroke(CCanvas* canvas, SStrokeTarget* target) override;

    // Stamps the nib once at the current head's stroke point into the target's transit tiles; *rect is
    // the stamp's rectangle on the canvas (empty when it lies outside). markOnly: only the dirty spans
    // of the pixels the stamp covers are widened (nothing written, no sample recorded, the dab
    // positions kept); saveUndo: the rectangle's undo blocks are stored first. 2, or 5 when the band
    // records or the sample record cannot grow (the stroke's coverage and samples are then freed).
    [[nodiscard]] virtual int32_t RenderStrokeJobs(
        SStrokeTarget* target, vCRect* rect, int32_t markOnly, int32_t saveUndo);

    // Smooths, tapers and re-spaces the recorded samples in place (the redraw's preparation).
    void SmoothStrokeSamples();

    // The settings and the recorded samples, for tests and the settings panes.
    float GetNibAspect() const { return m_rNibAspect; }
    int32_t GetSquareNib() const { return m_fSquareNib; }
    float GetLineSmoothing() const { return m_rLineSmoothing; }
    int32_t GetSoftEdge() const { return m_fSoftEdge; }
    float GetTaper() const { return m_rTaper; }
    float GetTaperPeak() const { return m_rTaperPeak; }
    float GetCurrentAspect() const { return m_rCurAspect; }
    const vCArray<SRecordedSample>& GetSamples() const { return m_aSamples; }
    vCArray<SRecordedSample>& Samples() { return m_aSamples; }

protected:
    // Appends a sample to the record; 0 or 5 (the list cannot grow).
    [[nodiscard]] virtual int32_t RecordSample(const SRecordedSample& sample);
    // The nib's half height b at half size hs: max(1, a hs) for the round nib, max(a hs, min(2, hs)) for
    // the square one (a the current aspect).
    float NibHalfHeight(float hs) const;
    // Renders rows [firstRow, endRow) of one stamp.
    void RenderNibRows(const SBandJob& job);
    static void BandJobProc(void* context, uintptr_t);
    // The redraw of FinishStroke: 0 or the first failure.
    [[nodiscard]] int32_t RedrawStroke(CCanvas* canvas, SStrokeTarget* target, const vCArray<SRecordedSample>& live);
    // One stamp of the redraw from samples[i - 1] (samples[0] for i = 0) to samples[i]; its rectangle
    // joins *area.
    [[nodiscard]] int32_t RedrawStamp(
        SStrokeTarget* target, const vCArray<SRecordedSample>& samples, int32_t i, int32_t markOnly, vCRect* area);
    // The taper profile and the re-spacing of the smoothing (phases 2 and 3).
    void TaperSamples();
    void RespaceSamples();

    float m_rNibAspect { 1.0f };
    int32_t m_fSquareNib { 0 };
    float m_rLineSmoothing { 0 };
    int32_t m_fSoftEdge { 1 };
    float m_rTaper { 0 };
    float m_rTaperPeak { 0.5f };
    float m_rRawSize { 0 };
    int32_t m_fReplaying { 0 };
    vCArray<SRecordedSample> m_aSamples { -1 };
    vCArray<SBandJob> m_aJobs { -1 };
    float m_rCurAspect { 1.0f };
    float m_rCurRotation { 0 };
    float m_rLastRotation { 0 };
    // The finger-wheel value at which the finger-wheel effects were last applied: each pen keeps its
    // own, so a preview stroke or a second pen never changes this pen's settings.
    float m_rLastFingerWheel { 1.0f };
};
