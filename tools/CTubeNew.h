#pragma once

#include <tools/CSecondAndSizeTool.h>

#include <cstdint>

// The paint tube (tool id 4908): squeezes a bead of thick paint in the current colour. The base runs
// the stroke; RenderDab raises each cell into a ribbon whose thickness is rounded across the stroke
// (the head profile's b, a half circle), scrapes part of the wet paint it runs over first, draws
// irregular ridges along the bead and frilled round caps at its ends and taps from integer-hashed
// noise of the stroke seed, and lets thin paint catch only on the tops of the paper grain.
// Threads: the main thread drives it; RenderDab runs on the base's thread-pool jobs for disjoint
// cells of one dab and only reads the tool (its tables and the values the driving thread took for
// the dab before the jobs started), so the cells never depend on the worker count.
// Owned by the backbone, which creates it through its factory.
class CTubeNew : public CSecondAndSizeTool {
public:
    CTubeNew();
    ~CTubeNew() override;

    void RegisterPropertySets() override;
    float GetEffectiveSize(const CStrokePoint& point) override;
    void RecomputeDerived() override;
    float GetMinSize() override { return 4.0f; }
    float GetMaxSize() override { return 75.0f; }
    float GetDabSpacing(float size) override { return 0.125f * size + 1.6f; }
    void RenderDab(
        PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt) override;
    // A stretch of a row's cells with the dab's terms taken once and the ridge noises and sines of the
    // cells worked out together; each cell as RenderDab leaves it.
    bool PaintsDabStretches() const override { return true; }
    // Its cells never read their canvas position: it takes the stretches of several rows at once.
    bool PaintsPackedStretches() const override { return true; }
    void RenderDabStretch(const SDabStretch& stretch) override;
    [[nodiscard]] int32_t RenderStrokeParallel(SStrokeTarget* target, vCRect* changed) override;

    // The bead profile across the stroke (0 at both edges, 1 in the middle), for tests.
    const float* GetBeadProfile() const { return m_aBead; }
    // The head profile's edge ramp a and height b at index i (0..119), for tests.
    CProfilePair GetHeadProfilePair(int32_t i) const { return m_aHeadProfile[i]; }

    // The tube's one-octave hashed value noises of seed word s: Noise1 along one 16.16 coordinate,
    // Noise2 over a 16.16 point. 0..65535; integer arithmetic on 32-bit words only.
    static uint32_t Noise1(uint32_t s, int32_t x);
    static uint32_t Noise2(uint32_t s, int32_t x, int32_t y);

    // What every cell of a dab shares, taken from the tool before its cells (beside the bead's code).
    struct SBeadDab;
    // What a run of cells shares (RunTerms).
    struct SRunTerms {
        float a;
        float b;
        float t;
        float cosine;
    };

protected:
    // What a run of cells at one place v across the stroke (mirrored with the head where it is flipped) and
    // one strip width shares: the head profile's a and b and the bead profile t there, and the ridge cosine
    // cos(1.4 (v - 0.5)).
    SRunTerms RunTerms(float v, float width, bool flipped);
    SBeadDab MakeBeadDab();
    // The bead laid on every cell of the stretch.
    void PaintBead(const SDabStretch& stretch);

    float m_aBead[kHeadCells] {};
    // The dab's colour and metallic byte, taken on the driving thread before its jobs start.
    uint32_t m_nDabColour { 0 };
    uint8_t m_nDabMetal { 0 };
    // A fresh serial, unique among all tubes' profile changes.
    static uint64_t NextProfileSerial();
    // The serial of the profiles as they are (renewed with every change of them): the threads' kept
    // profile samples belong to it.
    uint64_t m_nProfileSerial { NextProfileSerial() };
};
