// The chalk: property list, width, head profile and dab.
//
// Notation: nearest() rounds halves away from zero (NaN gives 0); u runs along the step 0..1, v across
// the head 0..1; h is the cell's paper height, lo..hi the paper range under the dab at u; p the pressure
// at u.

#include <tools/CChalkNew.h>

#include <canvas/PaintCell.h>
#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>

#include <cmath>

using namespace brushmath;

CChalkNew::CChalkNew()
{
    m_nToolID = ResourceIds::kToolChalk;
}

CChalkNew::~CChalkNew() = default;

void CChalkNew::RegisterPropertySets()
{
    const CInputEffect pressure[] = { { ResourceIds::kPropSize, 0 } };
    const CInputEffect wheel[] = { { ResourceIds::kPropSize, 1.0f } };
    // Without memory an input keeps no effects: the chalk still draws, unmodulated.
    (void)SetInputEffectSet(kInputPressure, pressure, 1);
    (void)SetInputEffectSet(kInputFingerWheel, wheel, 1);
}

void CChalkNew::PrepareForStroke()
{
    // The dabs of this step lay the current colour: taken here, on the driving thread, once per step.
    m_nDabColour = GetCurrentColour();
    m_rDabMetal = Unit(GetColourParameter());
}

float CChalkNew::GetEffectiveSize(const CStrokePoint& point)
{
    return drymedia::CrayonWidth(
        ApplyInputEffect(m_rSize, kInputPressure, ResourceIds::kPropSize, point.pressure), point.pressure);
}

void CChalkNew::RecomputeDerived()
{
    // Pair i = {0.9025 - (0.95 (i - 60) / 60)^2, 0}.
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const float x = 0.95f * static_cast<float>(i - 60) / 60.0f;
        m_aHeadProfile[i] = { 0.9025f - x * x, 0 };
    }
}

void CChalkNew::RenderDab(
    PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt cellAt)
{
    const float u = position.x;
    const float v = position.y;

    // 1-2. The profile a at v, shaped by the end caps; iA = nearest(a strength A) >> 8, A the colour's alpha.
    float a = 0, unused = 0;
    SampleHeadProfile(&a, &unused, m_fHeadFlipped ? 1.0f - v : v, width);
    a = drymedia::ApplyDabEndCap(u, v, m_nDabPhase, a);
    const uint32_t colour = m_nDabColour;
    const int32_t iA = Nearest(a * static_cast<float>(coverage) * static_cast<float>(CPixel::A(colour))) >> 8;

    // 3-6. h inside the paper range at u; p held to 0..1; g = p / 3 + 0.4 - (h - lo + 3) / (hi - lo), or
    //      -0.05 for an empty range; a' = min(1, 0.8 p a); D = min(1, 0.2 p + 0.2) (at least 0.2);
    //      E = max(0, D - (g - a')).
    const drymedia::PaperRange range = drymedia::GetDabPaperRange(m_PrevHead, m_CurHead, u);
    const int32_t h = Between(grain, range.lo, range.hi);
    const float p = Unit(m_PrevHead.sample.pressure + (m_CurHead.sample.pressure - m_PrevHead.sample.pressure) * u);
    const float g = drymedia::CrayonPaperTerm(h, range, p / 3.0f + 0.4f);
    const float worn = std::fmin(1.0f, 0.8f * p * a);
    const float d = std::fmin(1.0f, 0.2f * p + 0.2f);
    const float e = std::fmax(0.0f, d - (g - worn));

    // 7-8. a8 = nearest(iA p E / D), at most 255; sheen and metal scattered: R = hash & 0xFFFF, sheen
    //      (R a8) >> 16, metal nearest(metallic R) >> 8.
    int32_t a8 = Nearest(static_cast<float>(iA) * p * e / d);
    a8 = a8 < 0 ? 0 : (a8 > 255 ? 255 : a8);
    if (a8 != 0) {
        const uint32_t r = drymedia::CellHash(m_Random.z, m_nStepCount, cellAt.x, cellAt.y) & 0xFFFF;
        const uint32_t sheen = (r * static_cast<uint32_t>(a8)) >> 16;
        const uint32_t metal = static_cast<uint32_t>(Nearest(m_rDabMetal * static_cast<float>(r))) >> 8;
        PaintCellDeposit(cell, (colour & CPixel::kColourMask) | (static_cast<uint32_t>(a8) << 24),
            static_cast<uint8_t>(sheen), static_cast<uint8_t>(metal), &GetGammaTables());
        cell->SetFlag(0);
    }
    // 9. Always: the thickness loses nearest(a' T).
    cell->thickness = drymedia::WornThickness(cell->thickness, worn);
}
