#pragma once

#include <tools/CToolBase.h>

#include <tools/BrushMath.h>
#include <tools/OilLayRows.h>

#include <cmath>
#include <cstdint>

struct GammaTables;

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
    // PickUpIntoHeadCell's values for one head cell: thinning th, pressure pr, profile c and outflow o,
    // the load l20, noise n and the outflow cap P; over a cell also its alpha, the wet paint W and
    // CW, and SA and PA. Out(x) = nearest(min(P, (pr g + 0.5) g min(P, o x))).
    struct SOilPickUp {
        float th { 0 };
        float pr { 0 };
        float c { 0 };
        float o { 0 };
        float n { 0 };
        float p { 0 };
        int64_t l20 { 0 };
        uint32_t ka { 0 };
        int64_t w { 0 };
        int64_t cw { 0 };
        int32_t sa { 0 };
        int32_t pa { 0 };
        // What depends on the head cell's index, noise and metal alone: (pr g + 0.5) g, the strength
        // 0.8 g + 0.2 times o and times c, the ridge factor E (n^4 - 1) and the take-up kt.
        float outFactor { 0 };
        float strengthO { 0 };
        float strengthC { 0 };
        float ridge { 0 };
        int64_t kt { 0 };
        int64_t Out(int64_t x) const
        {
            const float flow = o * static_cast<float>(x);
            return static_cast<int64_t>(brushmath::Nearest(std::fmin(p, outFactor * std::fmin(p, flow))));
        }
    };
    // The values of head cell index whose metal is metal (over no cell yet), for this dab's thinning,
    // pressure and noise.
    SOilPickUp PickUpValues(int32_t index, uint32_t metal) const;
    // The per-head-cell values of the dab whose head cells take up paint, made in one pass before they do
    // (each head cell takes up paint once a dab, so its metal is still the one it had then).
    struct SPickUpTable {
        float outFactor[kHeadCells];
        float strengthO[kHeadCells];
        float strengthC[kHeadCells];
        float ridge[kHeadCells];
    };
    void FillPickUpTable();
    // The ridge factor's scale E of this streak mix (0 where the streaks have no ridges).
    float RidgeScale() const;
    // Its steps: the paint the head gives off (its deposit and load set), the colour it takes up, and
    // its opacity afterwards (ha: its alpha before the take-up).
    int64_t GivenByHead(const SOilPickUp& p, CHeadRecord* head, bool keepsLoad) const;
    void TakeUpColour(const SOilPickUp& p, const PaintCell* cell, CHeadRecord* head) const;
    void SetHeadOpacity(
        const SOilPickUp& p, const PaintCell* cell, CHeadRecord* head, int64_t given, uint32_t ha) const;
    // RenderDab's steps. The head sample of a cell and what the streaks make of it: the coverage profile
    // f, the deposit (the sample's thickness, or the tap's ridges) and m2 = min(1, 2 x the thinning).
    struct SOilDab {
        CHeadRecord sample;
        float f { 0 };
        float m2 { 0 };
        int32_t deposit { 0 };
    };
    // The streaks at the stroke's first, turning and last dabs (a tap's with its ridges, TapStreak,
    // which answers the streak value m and its lower bound) shape f and the deposit.
    void StreakProfile(float u, float t, float across, float width, float m2, float* f, int32_t* deposit) const;
    float TapStreak(float u, float t, float width, float m2, float* f, int32_t* deposit, float* low) const;
    // Lays the dab's paint on the cell: coverage, thickness over the paper, wet flag, tint and colour.
    void LayOilPaint(PaintCell* cell, const SOilDab& dab, int32_t grain, float u, int32_t coverage);
    // What the dab gives every cell it lays (the deposit's factor, the paper ranges, the wet rule).
    oillay::Dab LayDab() const;
    // LayOilPaint's last steps but the colour, once the cell's coverage, thickness and flag are worked
    // out (out): the thickness and flag stored and the tint of thinned paint. The colour is laid after
    // it: the sample's colour at alpha out.fp, with its sheen and metal.
    void FinishOilCell(
        PaintCell* cell, const CHeadRecord& sample, float f, int32_t coverage, const oillay::CellOut& out) const;
    // Whether thinned paint tints the cells it leaves without thickness (FinishOilCell's last step).
    bool Tints() const;
    // That tint of a cell whose thickness and flag are stored.
    void TintOilCell(
        PaintCell* cell, const CHeadRecord& sample, float f, int32_t coverage, const oillay::CellOut& out) const;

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
    // The pick-up's noise value n of head cell index (0..119), kept for the seed, lattice column and
    // pick-up scale (its bits) it was made for. The column moves on with every dab, but its lattice
    // column stays for several: the values of the lattice column pair are kept while it does.
    float PickUpNoise(int32_t index);
    struct SPickUpNoiseKey {
        uint32_t seed { 0 };
        uint32_t along { 0 };
        uint32_t scale { 0 };
        bool valid { false };
        // Whether other's values come from the same lattice column pair.
        bool SameColumns(const SPickUpNoiseKey& other) const
        {
            return valid == other.valid && seed == other.seed && (along >> 16) == (other.along >> 16)
                && scale == other.scale;
        }
        bool operator==(const SPickUpNoiseKey& other) const { return SameColumns(other) && along == other.along; }
    };
    SPickUpNoiseKey m_PickUpNoiseKey;
    float m_aPickUpNoise[kHeadCells] {};
    int64_t m_aPickUpColumns[2][kHeadCells] {};
    SPickUpTable m_PickUpTable {};
    // Set while PickUpFromCanvas's head cells take up paint, after it has checked the values' key.
    bool m_fPickUpNoiseChecked { false };
};
