// The pastel: settings, property list, width, head profile, head reloading, pick-up and dab.
//
// Notation: nearest() rounds halves away from zero (NaN gives 0); u runs along the step 0..1, v across
// the head 0..1; h is the cell's paper height, lo..hi the paper range under the dab at u; p the pressure
// at u; soft the step's softness (pressure-mapped). "alpha scaled by f" replaces a colour's alpha by bits
// 24..31 of ((colour >> 8) f); "x moved toward y by s" is x + ((|y - x| s + 127) >> 8) toward y.

#include <tools/CCrayonNew.h>

#include <canvas/PaintCell.h>
#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>
#include <foundation/vCStream.h>
#include <resources/ResourceIds.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>

#include <cmath>

using namespace brushmath;

CCrayonNew::CCrayonNew()
{
    m_nToolID = ResourceIds::kToolPastel;
}

CCrayonNew::~CCrayonNew() = default;

void CCrayonNew::ResetToDefaults()
{
    m_rSoftness = 0.5f;
    m_rLastHeadSize = -1.0f;
    m_fNoPickUp = 0;
    CToolBase::ResetToDefaults();
}

void CCrayonNew::RegisterPropertySets()
{
    const CInputEffect pressure[] = { { ResourceIds::kPropSize, 0 } };
    const CInputEffect wheel[] = { { ResourceIds::kPropSize, 1.0f }, { ResourceIds::kPropSoftness, 0 } };
    // Without memory an input keeps no effects: the pastel still draws, unmodulated.
    (void)SetInputEffectSet(kInputPressure, pressure, 1);
    (void)SetInputEffectSet(kInputFingerWheel, wheel, 2);
}

void CCrayonNew::PrepareForStroke()
{
    const float q = drymedia::StepPressure(m_PrevHead.sample.pressure, m_CurHead.sample.pressure);
    m_rEffSoftness = ApplyInputEffect(m_rSoftness, kInputPressure, ResourceIds::kPropSoftness, q);
    m_nDabColour = GetCurrentColour();
    m_rDabMetal = Unit(GetColourParameter());
    const float s = ApplyInputEffect(m_rSize, kInputPressure, ResourceIds::kPropSize, q);
    if (s == m_rLastHeadSize)
        return;
    // The head profile for size s: z = 0.12 min(s, 1), c = 1 / (0.84 + z) - 2 (within -0.96..-0.81);
    // per head cell, x = (i - 60) / 60, a = 0.9025 - (0.95 x)^2, pair {a, 1 - 0.95 a / (1 + c (1 - a))}
    // (the divisor stays above 0.04).
    m_rLastHeadSize = s;
    const float z = 0.12f * (s < 1.0f ? (s > 0 ? s : 0.0f) : 1.0f);
    const float c = 1.0f / (0.84f + z) - 2.0f;
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const float x = static_cast<float>(i - 60) / 60.0f;
        const float a = 0.9025f - (0.95f * x) * (0.95f * x);
        m_aHeadProfile[i].a = a;
        m_aHeadProfile[i].b = 1.0f - 0.95f * a / (1.0f + c * (1.0f - a));
    }
}

float CCrayonNew::GetEffectiveSize(const CStrokePoint& point)
{
    return drymedia::CrayonWidth(
        ApplyInputEffect(m_rSize, kInputPressure, ResourceIds::kPropSize, point.pressure), point.pressure);
}

void CCrayonNew::UpdateHeadColour()
{
    // Each head cell keeps part of its colour: the old colour, alpha scaled by 181, laid over the current
    // colour C; metal and sheen move toward M = nearest(255 metallic) and W = 230 + (M 25 >> 8) by 180.
    const uint32_t colour = GetCurrentColour();
    const int32_t metal = Nearest(255.0f * Unit(GetColourParameter()));
    const int32_t sheen = 230 + ((metal * 25) >> 8);
    const GammaTables* tables = &GetGammaTables();
    for (CHeadRecord& head : m_CurHead.m_aHeadCells) {
        uint32_t mixed = colour;
        CPixel::BlendOverGamma(mixed, drymedia::ScaledAlpha(head.colour, 181), tables);
        head.colour = mixed;
        head.metal = static_cast<uint32_t>(MoveToward(static_cast<int32_t>(head.metal & 0xFF), metal, 180)) & 0xFF;
        head.sheen = static_cast<uint32_t>(MoveToward(static_cast<int32_t>(head.sheen & 0xFF), sheen, 180)) & 0xFF;
        head.thickness = 0;
    }
}

void CCrayonNew::PickUpIntoHeadCell(const PaintCell* cell, CHeadRecord* head, int32_t index)
{
    if (!cell || !head)
        return;
    // n = nearest(p K), K = 200 at the stroke's first dab, else 128: the paint with its alpha scaled by
    // n + 1 is laid over the head's colour. r = nearest(255 p^5 amount) held to 3..255: the current
    // colour with its alpha scaled by r + 1 is laid over that, and metal and sheen move toward the
    // current metal and 230 by r + 1.
    const float p = Unit(m_CurHead.sample.pressure);
    const int32_t n = Nearest(p * (m_nDabPhase == 0 ? 200.0f : 128.0f));
    const GammaTables* tables = &GetGammaTables();
    CPixel::BlendOverGamma(head->colour, drymedia::ScaledAlpha(cell->colour, static_cast<uint32_t>(n + 1)), tables);
    int32_t r = Nearest(255.0f * p * p * p * p * p * m_aHeadProfile[index].a);
    r = r < 3 ? 3 : (r > 255 ? 255 : r);
    CPixel::BlendOverGamma(head->colour, drymedia::ScaledAlpha(m_nDabColour, static_cast<uint32_t>(r + 1)), tables);
    const int32_t metal = Nearest(255.0f * m_rDabMetal);
    head->metal = static_cast<uint32_t>(MoveToward(static_cast<int32_t>(head->metal & 0xFF), metal, r + 1)) & 0xFF;
    head->sheen = static_cast<uint32_t>(MoveToward(static_cast<int32_t>(head->sheen & 0xFF), 230, r + 1)) & 0xFF;
}

void CCrayonNew::RenderDab(
    PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt cellAt)
{
    const float u = position.x;
    const float v = position.y;
    const float soft = m_rEffSoftness;

    // 1-2. The head's colour C (alpha A), sheen and metal and the amount a at (u, v), shaped by the end
    //      caps; iA = nearest(a strength A) >> 8.
    CHeadRecord head;
    float a = 0;
    SampleHeadRecord(&head, &a, u, m_fHeadFlipped ? 1.0f - v : v, width);
    a = drymedia::ApplyDabEndCap(u, v, m_nDabPhase, a);
    const int32_t iA = Nearest(a * static_cast<float>(coverage) * static_cast<float>(CPixel::A(head.colour))) >> 8;

    // 3-5. h inside the paper range at u; P2 = p^2 (p held to 0..1); g = P2 / 3 + 0.4 - (h - lo + 3) /
    //      (hi - lo), or -0.05 for an empty range.
    const drymedia::PaperRange range = drymedia::GetDabPaperRange(m_PrevHead, m_CurHead, u);
    const int32_t h = Between(grain, range.lo, range.hi);
    const float p = Unit(m_PrevHead.sample.pressure + (m_CurHead.sample.pressure - m_PrevHead.sample.pressure) * u);
    const float p2 = p * p;
    const float g = drymedia::CrayonPaperTerm(h, range, p2 / 3.0f + 0.4f);

    // 6-8. a' = min(1, 0.8 P2 a); D = 0.2 P2 + 0.2 (1 - soft); E = max(0, D - (g - a'));
    //      V = min(iA P2 E / D, 230 + 25 soft), 0 when D is not positive (no pressure at softness 1).
    const float worn = std::fmin(1.0f, 0.8f * p2 * a);
    const float d = 0.2f * p2 + 0.2f * (1.0f - soft);
    const float e = std::fmax(0.0f, d - (g - worn));
    const float value = d > 0 ? std::fmin(static_cast<float>(iA) * p2 * e / d, 230.0f + 25.0f * soft) : 0.0f;
    int32_t a8 = Nearest(value);
    a8 = a8 < 0 ? 0 : (a8 > 255 ? 255 : a8);

    // 9. The head's colour laid with alpha a8, with the head's sheen and metal; without pick-up they are
    //    scattered: R = hash & 0xFFFF, sheen (R a8) >> 16, metal (M R) >> 16.
    if (a8 != 0) {
        uint32_t sheen = head.sheen & PaintCell::kSheenMask;
        uint32_t metal = head.metal & 0xFF;
        if (m_fNoPickUp) {
            const uint32_t r = drymedia::CellHash(m_Random.z, m_nStepCount, cellAt.x, cellAt.y) & 0xFFFF;
            sheen = (r * static_cast<uint32_t>(a8)) >> 16;
            metal = (metal * r) >> 16;
        }
        PaintCellDeposit(cell, (head.colour & CPixel::kColourMask) | (static_cast<uint32_t>(a8) << 24),
            static_cast<uint8_t>(sheen), static_cast<uint8_t>(metal), &GetGammaTables());
        cell->SetFlag(0);
    }
    // 10. Always: the thickness loses nearest(a' T).
    cell->thickness = drymedia::WornThickness(cell->thickness, worn);
}

int32_t CCrayonNew::BuildPropertyList(CToolPropertyList* list)
{
    if (!list)
        return kResultOK;
    const ToolPropertyRecord records[] = { { ResourceIds::kPropSecondSetting, CToolProperty::kValue },
        { ResourceIds::kPropSoftness, CToolProperty::kValue }, { ResourceIds::kPropSize, CToolProperty::kToolSize } };
    // Short of memory the list stops short: the records built so far stay and the answer is still 0.
    (void)AppendToolProperties(list, records);
    return kResultOK;
}

ToolSettingTable CCrayonNew::SettingTable() const
{
    // The softness is kept as given (NaN as 0) and read back from the block held to 0..1; No Pick-Up is
    // read only while the block has bytes left.
    using S = ToolSetting;
    using R = ToolValueRule;
    static constexpr ToolSetting kTable[] = {
        S::Real(&CCrayonNew::m_rSoftness).Property(ResourceIds::kPropSoftness, R::kFinite).Stored(0, R::kUnit),
        S::Word(&CCrayonNew::m_fNoPickUp).Stored(1, R::kFlag),
        SecondSetting(),
        SizeSetting(),
    };
    return { kTable };
}
