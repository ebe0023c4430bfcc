// The pen: settings, property list, width, nib profile, ink loading, pick-up and dab.
//
// Notation: nearest() rounds halves away from zero (NaN gives 0); u runs along the step 0..1, v across
// the nib 0..1; h is the cell's paper height, lo..hi the paper range under the dab at u; p the pressure
// at u; wet and soft the step's wetness (pressure-mapped) and softness. "alpha scaled by f" replaces a
// colour's alpha by bits 24..31 of ((colour >> 8) f).

#include <tools/CPenNew.h>

#include <canvas/PaintCell.h>
#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>
#include <foundation/vCStream.h>
#include <imaging/ColourModels.h>
#include <resources/ResourceIds.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>

#include <algorithm>
#include <cmath>

using namespace brushmath;

namespace {

uint32_t Channel(float c)
{
    const int32_t v = Nearest(255.0f * c);
    return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

CPenNew::CPenNew()
{
    m_nToolID = ResourceIds::kToolPen;
}

CPenNew::~CPenNew() = default;

void CPenNew::ResetToDefaults()
{
    m_rWetness = 0.5f;
    m_rSoftness = 0.5f;
    m_fOpaqueInk = 0;
    CToolBase::ResetToDefaults();
}

void CPenNew::RegisterPropertySets()
{
    const CInputEffect pressure[] = { { ResourceIds::kPropWetness, 0 } };
    const CInputEffect wheel[]
        = { { ResourceIds::kPropSize, 1.0f }, { ResourceIds::kPropSoftness, 0 }, { ResourceIds::kPropWetness, 0 } };
    // Without memory an input keeps no effects: the pen still draws, unmodulated.
    (void)SetInputEffectSet(kInputPressure, pressure, 1);
    (void)SetInputEffectSet(kInputFingerWheel, wheel, 3);
}

void CPenNew::PrepareForStroke()
{
    const float lastSoftness = m_rEffSoftness;
    const float lastWetness = m_rEffWetness;
    const float q = drymedia::StepPressure(m_PrevHead.sample.pressure, m_CurHead.sample.pressure);
    m_rEffSoftness = m_rSoftness;
    m_rEffWetness = ApplyInputEffect(m_rWetness, kInputPressure, ResourceIds::kPropWetness, q);
    m_rDabMetal = Unit(GetColourParameter());
    const bool wheelMoved = m_PrevHead.sample.fingerWheel != m_CurHead.sample.fingerWheel
        && GetInputEffect(kInputFingerWheel, ResourceIds::kPropSize) != kNoEffect;
    if (wheelMoved || lastSoftness != m_rEffSoftness || lastWetness != m_rEffWetness)
        RecomputeDerived();
}

float CPenNew::GetEffectiveSize(const CStrokePoint& point)
{
    // w = (s + 0.01) (1 - soft sqrt(1 - p^2)) 50, drawn at least 2.5 wide (a narrower line is fainter);
    // p is held to 0..1 so that the root is defined.
    const float p = Unit(point.pressure);
    const float s = ApplyInputEffect(m_rSize, kInputPressure, ResourceIds::kPropSize, point.pressure);
    const float w = (s + 0.01f) * (1.0f - m_rEffSoftness * std::sqrt(1.0f - p * p)) * 50.0f;
    m_rPenWidth = w;
    return w > 2.5f ? w : 2.5f;
}

void CPenNew::RecomputeDerived()
{
    // Per head cell i, x = (i - 59.5) / 59.5, c = 1 / (0.6 + 0.2 wet) - 2:
    //   without Opaque Ink: q = 1 - x^2, r = x^2; amount q / (1 + c r), refill 1 - 0.95 q / (1 - 0.75 r);
    //   with it: q = 0.9409 - (0.97 x)^2, r = 1 - q, d = 1 / (0.12 size + 0.84) - 2; amount q / (1 + c r),
    //   refill 1 - 0.95 q / (1 + d r).
    // Guards: the wetness is held to 0..1 here (c within -0.75..-1/3, so 1 + c r >= 0.25) and the size to
    // at most 1 (d >= -0.96, so 1 + d r >= 0.04); a larger size would let 1 + d r pass through 0.
    const float wet = Unit(m_rEffWetness);
    const float c = 1.0f / (0.6f + 0.2f * wet) - 2.0f;
    const float size = m_rSize < 1.0f ? m_rSize : 1.0f;
    const float d = 1.0f / (0.12f * size + 0.84f) - 2.0f;
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const float x = (static_cast<float>(i) - 59.5f) / 59.5f;
        float amount = 0, refill = 0;
        if (!m_fOpaqueInk) {
            const float q = 1.0f - x * x;
            const float r = x * x;
            amount = q / (1.0f + c * r);
            refill = 1.0f - 0.95f * q / (1.0f - 0.75f * r);
        } else {
            const float q = 0.9409f - (0.97f * x) * (0.97f * x);
            const float r = 1.0f - q;
            amount = q / (1.0f + c * r);
            refill = 1.0f - 0.95f * q / (1.0f + d * r);
        }
        m_aHeadProfile[i].a = amount;
        m_aHeadProfile[i].b = refill;
    }
}

void CPenNew::UpdateHeadColour()
{
    uint32_t ink = GetCurrentColour();
    if (!m_fOpaqueInk) {
        // A light ink becomes a translucent mid-lightness ink: above lightness 0.5, t = 2 - 2 L, alpha
        // nearest(alpha t / (1 + 4/3 (1 - t))), and the colour HLS(hue, 0.5, saturation) (grey 0x808080
        // without saturation).
        float h = 0, l = 0, s = 0;
        RGBToHLS(static_cast<float>(CPixel::R(ink)) / 255.0f, static_cast<float>(CPixel::G(ink)) / 255.0f,
            static_cast<float>(CPixel::B(ink)) / 255.0f, &h, &l, &s);
        if (l > 0.5f) {
            const float t = 2.0f - 2.0f * l;
            const int32_t alpha = Nearest(static_cast<float>(CPixel::A(ink)) * t / (1.0f + (4.0f / 3.0f) * (1.0f - t)));
            uint32_t rgb = 0x808080u;
            if (s != 0) {
                float r = 0, g = 0, b = 0;
                HLSToRGB(h, 0.5f, s, &r, &g, &b);
                rgb = (Channel(r) << 16) | (Channel(g) << 8) | Channel(b);
            }
            ink = rgb | (static_cast<uint32_t>(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha)) << 24);
        }
    }
    m_nInkColour = ink;
    for (CHeadRecord& head : m_CurHead.m_aHeadCells)
        head = CHeadRecord { ink, 0, 0, 0 };
}

void CPenNew::PickUpIntoHeadCell(const PaintCell* cell, CHeadRecord* head, int32_t index)
{
    if (!cell || !head)
        return;
    // n = nearest(wet^2 k): k = 120 over paint with thickness, else 40 with Opaque Ink and 20 without.
    // The paint with its alpha scaled by n + 1 is laid over the head's colour, then the ink with its
    // alpha scaled by max(6, nearest(100 refill) + 1); without Opaque Ink the head's alpha then leans to
    // the ink's: (ink alpha + 10 head alpha) / 11.
    const float e = m_rEffWetness * m_rEffWetness;
    const float k = cell->thickness != 0 ? 120.0f : (m_fOpaqueInk ? 40.0f : 20.0f);
    int32_t n = Nearest(e * k);
    n = n < 0 ? 0 : (n > 255 ? 255 : n);
    const GammaTables* tables = &GetGammaTables();
    CPixel::BlendOverGamma(head->colour, drymedia::ScaledAlpha(cell->colour, static_cast<uint32_t>(n + 1)), tables);
    int32_t refill = Nearest(100.0f * m_aHeadProfile[index].b) + 1;
    refill = refill < 6 ? 6 : (refill > 256 ? 256 : refill);
    CPixel::BlendOverGamma(head->colour, drymedia::ScaledAlpha(m_nInkColour, static_cast<uint32_t>(refill)), tables);
    if (!m_fOpaqueInk) {
        const uint32_t alpha = (CPixel::A(m_nInkColour) + 10 * CPixel::A(head->colour)) / 11;
        head->colour = (head->colour & CPixel::kColourMask) | (alpha << 24);
    }
}

CPenNew::SNibTerms CPenNew::MakeNibTerms() const
{
    SNibTerms terms;
    terms.alpha.wet = m_rEffWetness;
    terms.alpha.opaque = m_fOpaqueInk != 0;
    terms.alpha.narrow = m_rPenWidth < 2.5f;
    terms.alpha.narrowScale = (m_rPenWidth > 0 ? m_rPenWidth : 0.0f) / 2.5f;
    terms.lay.tables = &GetGammaTables();
    terms.lay.wet = m_rEffWetness;
    terms.lay.opaque = m_fOpaqueInk != 0;
    const int32_t t = Nearest(128.0f * m_rEffWetness);
    terms.lay.tone = t < 0 ? 0 : (t > 256 ? 256 : t);
    terms.lay.metal = static_cast<uint8_t>(Nearest(255.0f * m_rDabMetal));
    terms.paper.lo[0] = m_PrevHead.grainMin;
    terms.paper.lo[1] = m_CurHead.grainMin;
    terms.paper.hi[0] = m_PrevHead.grainMax;
    terms.paper.hi[1] = m_CurHead.grainMax;
    terms.phase = m_nDabPhase;
    terms.flipped = m_fHeadFlipped != 0;
    // p0 + (p1 - p0) u is p0 (or a zero, which Unit also makes 0) for every finite u when p1 = p0.
    const float p0 = m_PrevHead.sample.pressure, p1 = m_CurHead.sample.pressure;
    terms.steady = p0 == p1 && p0 - p0 == 0.0f;
    terms.steadyFactor = StepPressureFactor(0.0f);
    return terms;
}

float CPenNew::StepPressureFactor(float u) const
{
    const float p = Unit(m_PrevHead.sample.pressure + (m_CurHead.sample.pressure - m_PrevHead.sample.pressure) * u);
    const float pp = 1.2f * std::sqrt(p);
    return pp < 1.0f ? pp : 1.0f;
}

void CPenNew::RenderDab(PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt)
{
    PaintNibs(MakeNibTerms(), cell, &grain, &coverage, &position.x, &position.y, &width, 1);
}

void CPenNew::RenderDabStretch(const SDabStretch& stretch)
{
    PaintNibs(MakeNibTerms(), stretch.cells, stretch.grain, stretch.coverage, stretch.along, stretch.across,
        stretch.width, stretch.count);
}

void CPenNew::PaintNibs(const SNibTerms& terms, PaintCell* cells, const int32_t* grain, const int32_t* coverage,
    const float* along, const float* across, const float* width, int32_t count) const
{
    // Every cell's nib sampled, then the run's paper, alphas and lay together: steps 1 to 8 read only the
    // tool and each cell's lay only its own cell, so the cells come out as one at a time.
    SNibRun run;
    for (int32_t from = 0; from < count; from += kNibRun) {
        const int32_t n = count - from < kNibRun ? count - from : kNibRun;
        SampleNibs(terms, along + from, across + from, width + from, n, &run);
        // 3. The paper range at u: the cell's height h above its low end lo, and den = hi - lo, at least 1
        //    (an empty range divides by 1).
        pennib::Rises(terms.paper, along + from, grain + from, n, run.rise, run.den);
        pennib::Alphas(terms.alpha,
            { run.inkAlpha, run.rgbSum, coverage + from, run.amount, run.pressure, run.rise, run.den }, n, run.alpha);
        pennib::Lay(terms.lay, { run.colour, run.amount, run.pressure, run.alpha }, cells + from, n);
    }
}

void CPenNew::SampleNibs(const SNibTerms& terms, const float* along, const float* across, const float* width,
    int32_t count, SNibRun* run) const
{
    // 1. The nib's colour and ink amount a at (u, v), shaped by the end caps (a tap too, unresampled). The
    //    cells at one place across the head (a row along the stroke, mostly) sample it together.
    float position[kNibRun];
    for (int32_t i = 0; i < count; ++i)
        position[i] = terms.flipped ? 1.0f - across[i] : across[i];
    for (int32_t first = 0; first < count;) {
        const int32_t end = SamePlaceEnd(position, width, first, count);
        float a = 0;
        SampleHeadColours(run->colour + first, &a, along + first, end - first, position[first], width[first]);
        std::fill(run->amount + first, run->amount + end, a);
        first = end;
    }
    for (int32_t i = 0; i < count; ++i) {
        const float u = along[i];
        float a = run->amount[i];
        if (terms.phase != -1)
            a = drymedia::ApplyDabEndCap(u, across[i], terms.phase, a);
        run->amount[i] = a < 1.0f ? a : 1.0f;
        const uint32_t nib = run->colour[i];
        run->inkAlpha[i] = static_cast<int32_t>(CPixel::A(nib));
        run->rgbSum[i] = static_cast<int32_t>(CPixel::R(nib) + CPixel::G(nib) + CPixel::B(nib));
        // 4. P = min(1, 1.2 sqrt(p)).
        run->pressure[i] = terms.steady && u - u == 0.0f ? terms.steadyFactor : StepPressureFactor(u);
    }
}

int32_t CPenNew::BuildPropertyList(CToolPropertyList* list)
{
    if (!list)
        return kResultOK;
    const ToolPropertyRecord records[] = { { ResourceIds::kPropSecondSetting, CToolProperty::kValue },
        { ResourceIds::kPropSoftness, CToolProperty::kValue }, { ResourceIds::kPropWetness, CToolProperty::kValue },
        { ResourceIds::kPropOpaqueInk, CToolProperty::kOnOff }, { ResourceIds::kPropSize, CToolProperty::kToolSize } };
    // Short of memory the list stops short: the records built so far stay and the answer is still 0.
    (void)AppendToolProperties(list, records);
    return kResultOK;
}

ToolSettingTable CPenNew::SettingTable() const
{
    // Properties are kept as given (NaN as 0). The block: softness and wetness (always, held to 0..1),
    // then Opaque Ink while the block has bytes left.
    using namespace ResourceIds;
    using S = ToolSetting;
    using R = ToolValueRule;
    static constexpr ToolSetting kTable[] = {
        S::Real(&CPenNew::m_rSoftness).Property(kPropSoftness, R::kFinite).Stored(0, R::kUnit),
        S::Real(&CPenNew::m_rWetness).Property(kPropWetness, R::kFinite).Stored(0, R::kUnit),
        S::Word(&CPenNew::m_fOpaqueInk).Property(kPropOpaqueInk, R::kFlag).Stored(1, R::kFlag),
        SecondSetting(),
        SizeSetting(),
    };
    return { kTable, true };
}
