#pragma once

#include <tools/CToolBase.h>

#include <cstdint>

class CPaintCellMap;

// The gloop pen (tool id 4918): a thick, blobby line. Each dab adds coverage to the target layer's
// transit tiles the way paint piles up (the new coverage covers a share of what is still uncovered),
// so crossing dabs build toward full coverage. The footprint follows the stylus tilt (stretched and
// denser on one side), the strength follows the pressure through the flow, and the paper grain under
// the dab thins the coverage where it lies above the dab's grain midpoint and thickens it below. The
// tool base commits the coverage through blend mode 27 and the commit curve, which paints nothing up
// to half coverage and gives the gloop its rim.
// Threads: the main thread drives it; a tall dab's rows and the grain scan run as band jobs on the
// thread pool, which write disjoint rows of the transit tiles and widen the canvas's dirty spans (and
// the grain range) under m_mutex; the step waits for them. Owned by the backbone, which creates it
// through its factory.
class CGloopPen : public CToolBase {
public:
    // One band of a dab: rows [firstRow, endRow) of the dab rectangle, relative to its top.
    struct SBandJob {
        CGloopPen* tool { nullptr };
        SStrokeTarget* target { nullptr };
        vCRect rect { 0, 0, 0, 0 };
        int32_t firstRow { 0 };
        int32_t endRow { 0 };
        float halfSize { 0 };
        float sine { 0 };
        float cosine { 0 };
        float tilt { 0 };
        float amount { 0 };
        int32_t result { 0 };
    };

    static constexpr float kMinSize = 1.0f;
    static constexpr float kMaxSize = 150.0f;
    // The blend mode and commit curve the gloop commits with.
    static constexpr int32_t kGloopBlendMode = 27;
    static constexpr float kDefaultCurve[5] = { 0.5f, 0.08f, 0.265f, 0.249f, 0.84f };
    // The settings block's length in bytes.
    static constexpr int32_t kBlockBytes = 28;
    // The mean tilt is held at least this far above 0: the footprint's reach along the tilt is
    // hs / sqrt(T), which a tilt of 0 would make infinite.
    static constexpr float kMinTilt = 0.01f;

    CGloopPen();
    ~CGloopPen() override;

    void ResetToDefaults() override;
    void RegisterPropertySets() override;
    void PrepareForStroke() override;
    float GetEffectiveSize(const CStrokePoint& point) override;
    void UpdateHeadColour() override { }
    void RecomputeDerived() override { }
    float GetMinSize() override { return kMinSize; }
    float GetMaxSize() override { return kMaxSize; }
    float GetDabSpacing(float size) override { return 0.0625f * size + 1.0f; }
    int32_t WalksCurve() override { return 1; }
    int32_t SkipsRestingDabs() override { return 0; }
    [[nodiscard]] int32_t BeginToolStroke(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t StrokeStep(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t EndToolStroke(SStrokeTarget* target, vCRect* changed) override;
    void RenderDab(PaintCell*, int32_t, vCRPoint, float, int32_t, DabCellAt) override { }
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList* list) override;
    ToolSettingTable SettingTable() const override;

    // The settings and the step's flow, for tests and the settings panes.
    int32_t GetBlendMode() const { return m_nBlendMode; }
    float GetBlendOpacity() const { return m_rBlendOpacity; }
    int32_t GetCommitCurveOn() const { return m_fCommitCurve; }
    const float* GetCommitCurve() const { return m_aCommitCurve; }
    float GetFlow() const { return m_rFlow; }

protected:
    // One dab's footprint: its rectangle on the canvas, half size, direction, tilt and amount.
    struct SFootprint {
        vCRect rect { 0, 0, 0, 0 };
        float halfSize { 0 };
        float sine { 0 };
        float cosine { 0 };
        float tilt { 0 };
        float amount { 0 };
    };

    // The current step's footprint (it flips the head at a corner), its rectangle cut to the map.
    SFootprint MakeFootprint(const CPaintCellMap* map);
    // The grain range under the dab (the base's scan, in bands), into the current head's range after
    // keeping the previous one. 0 or 5.
    [[nodiscard]] int32_t ScanDabGrain(SStrokeTarget* target, const vCRect& rect, float halfSize);
    // Renders rows [firstRow, endRow) of one dab.
    void RenderGloopRows(const SBandJob& job);
    static void BandJobProc(void* context, uintptr_t);
    void SetGloopBlend();

    float m_rRawSize { 0 };
    vCArray<SBandJob> m_aJobs { -1 };
    // The grain samples of the rows this stroke's dabs covered, mixed as the coverage mixes them; the
    // current dab's jobs read them through m_pPaintGrainRows (null: each job samples its rows itself).
    CGrainRowCache m_PaintGrainRows { GrainMix::kMagnitude };
    CGrainRowCache* m_pPaintGrainRows { nullptr };
    float m_rFlow { 0 };
};
