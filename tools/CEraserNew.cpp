// The eraser: settings, properties, settings block, per-step preparation with its head profile, the
// sticker-layer step and the cell rule.
//
// nearest() rounds halves away from zero.

#include <tools/CEraserNew.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CanvasHosts.h>
#include <canvas/PaintCell.h>
#include <foundation/ResultCode.h>
#include <foundation/vCStream.h>
#include <resources/ResourceIds.h>
#include <tools/BrushMath.h>

#include <algorithm>
#include <cmath>

using namespace brushmath;

namespace {

float Gauss35(float x)
{
    const float y = 3.5f * x;
    return std::exp(-0.5f * y * y);
}

} // namespace

CEraserNew::CEraserNew()
{
    m_nToolID = ResourceIds::kToolEraser;
}

CEraserNew::~CEraserNew() = default;

void CEraserNew::ResetToDefaults()
{
    m_rSoftness = 0.5f;
    CToolBase::ResetToDefaults();
}

void CEraserNew::RegisterPropertySets()
{
    using namespace ResourceIds;
    const CInputEffect pressure[] = { { kPropSecondSetting, 1.0f }, { kPropSize, 0 }, { kPropSoftness, 0 } };
    const CInputEffect wheel[] = { { kPropSecondSetting, 0 }, { kPropSize, 1.0f }, { kPropSoftness, 0 } };
    // Without memory an input keeps no effects: the eraser still works, unmodulated.
    (void)SetInputEffectSet(kInputPressure, pressure, 3);
    (void)SetInputEffectSet(kInputFingerWheel, wheel, 3);
}

void CEraserNew::PrepareForStroke()
{
    const float old = m_rEffSoftness;
    const float p = Unit((m_PrevHead.sample.pressure + m_CurHead.sample.pressure) / 2.0f);
    m_rEffSoftness = ApplyInputEffect(m_rSoftness, kInputPressure, ResourceIds::kPropSoftness, p);
    m_rEraseStrength = ApplyInputEffect(GetSecondSetting(), kInputPressure, ResourceIds::kPropSecondSetting, p);
    if (m_rEffSoftness == old)
        return;
    // The bump e widened by the softness: e / (1 + (1 - e)(1 / g - 2)), g = 1 - softness / 2. The
    // softness is held within 0..1 for the profile, so g stays within 0.5..1 and the denominator at or
    // above e.
    const float g = 1.0f - 0.5f * Unit(m_rEffSoftness);
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const float e = Gauss35(static_cast<float>(i - 60) / 60.0f);
        m_aHeadProfile[i].a = e / (1.0f + (1.0f - e) * (1.0f / g - 2.0f));
        m_aHeadProfile[i].b = 0;
    }
}

float CEraserNew::GetEffectiveSize(const CStrokePoint& sample)
{
    const float s = ApplyInputEffect(m_rSize, kInputPressure, ResourceIds::kPropSize, sample.pressure);
    return kMinSize + (s + 0.01f) * (kMaxSize - kMinSize);
}

bool CEraserNew::IsStickerLayer(const SStrokeTarget* target)
{
    return target && target->layer && target->layer->GetType() == kLayerTypeSticker;
}

int32_t CEraserNew::BeginToolStroke(SStrokeTarget* target, vCRect* changed)
{
    if (!IsStickerLayer(target))
        return CToolBase::BeginToolStroke(target, changed);
    *changed = { 0, 0, 0, 0 };
    m_PrevDabPos = m_CurDabPos = { m_CurHead.sample.x, m_CurHead.sample.y };
    return kResultOK;
}

int32_t CEraserNew::StrokeStep(SStrokeTarget* target, vCRect* changed)
{
    return IsStickerLayer(target) ? StickerStep(target, changed) : CToolBase::StrokeStep(target, changed);
}

int32_t CEraserNew::EndToolStroke(SStrokeTarget* target, vCRect* changed)
{
    return IsStickerLayer(target) ? StickerStep(target, changed) : CToolBase::EndToolStroke(target, changed);
}

int32_t CEraserNew::StickerStep(SStrokeTarget* target, vCRect* changed)
{
    m_CurDabPos = { m_CurHead.sample.x, m_CurHead.sample.y };
    const float dx = m_CurDabPos.x - m_PrevDabPos.x, dy = m_CurDabPos.y - m_PrevDabPos.y;
    m_rStepLength = std::sqrt(dx * dx + dy * dy);
    if (m_CurHead.sample.cornerFlag)
        m_fHeadFlipped = m_fHeadFlipped ? 0 : 1;
    m_nDabPhase = -1;
    const float pa = Unit((m_PrevHead.sample.pressure + m_CurHead.sample.pressure) / 2.0f);
    CStrokePoint averaged = m_CurHead.sample;
    averaged.pressure = pa;
    const float size = GetEffectiveSize(averaged);
    CCanvasStickerHost* host = m_pCanvas ? &m_pCanvas->StickerHost() : nullptr;
    if (!host)
        return kResultUnavailable;
    if (int32_t result
        = host->EraseStickerInstances(target->layer, m_CurHead.sample, size / 2, m_rEffSoftness, pa, changed))
        return result;
    m_rStrokeDistance += m_rStepLength;
    m_PrevDabPos = m_CurDabPos;
    return 2;
}

void CEraserNew::RenderDab(PaintCell* cell, int32_t, vCRPoint position, float width, int32_t coverage, DabCellAt)
{
    const float u = position.x;
    const float v = position.y;
    // 1. The profile across the head.
    float w = 0, unused = 0;
    SampleHeadProfile(&w, &unused, m_fHeadFlipped ? 1.0f - v : v, width);
    // 2. The stroke's ends: the last dab is round with a rim two cells wide; the others fade along
    //    the step.
    if (m_nDabPhase == 4) {
        const float du = 2.0f * (u - 0.5f), dv = 2.0f * (v - 0.5f);
        const float d2 = du * du + dv * dv;
        if (d2 > 1.0f) {
            w = 0;
        } else {
            const float d = std::sqrt(d2);
            // The head sampler adds its window to what its outputs hold: start the rim's sample afresh.
            w = 0;
            unused = 0;
            SampleHeadProfile(&w, &unused, 0.5f - d / 2.0f, width);
            // 1 - d < 2 / Wd, without dividing by a head width of 0.
            if ((1.0f - d) * width < 2.0f)
                w = (1.0f - d) * width / 2.0f * w;
        }
    } else if (m_nDabPhase != -1) {
        const float z = m_nDabPhase == 1 || m_nDabPhase == 2 ? u : 1.0f - u;
        const float f = Gauss35(v - 0.5f) * Gauss35(z);
        if (f <= 0)
            w = 0;
        else if (f < 0.3f)
            w *= f / 0.3f;
    }
    // 3.-4. The amount e along the step's pressure, more on thicker paint.
    const float pu = m_PrevHead.sample.pressure + (m_CurHead.sample.pressure - m_PrevHead.sample.pressure) * u;
    const int64_t t = cell->thickness;
    const int64_t e = std::max<int64_t>(
        0, Nearest(w * m_rEraseStrength * pu * static_cast<float>(coverage) / 240.0f * static_cast<float>(t + 280)));
    // 5. Thickness first.
    cell->thickness = static_cast<uint16_t>(t - std::min(e, t));
    if (cell->thickness > 0)
        return;
    // 6. Then coverage, sheen (twice as fast, and the wet flag) and metal; the colour stays.
    const int64_t rest = e - t;
    const int64_t alpha = cell->Alpha();
    cell->colour = (cell->colour & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha - std::min(alpha, rest)) << 24);
    const int64_t sheen = cell->Sheen();
    cell->sheen = static_cast<uint8_t>((sheen - std::min(2 * rest, sheen)) & PaintCell::kSheenMask);
    cell->metal = static_cast<uint8_t>(cell->metal - std::min<int64_t>(cell->metal, rest));
}

int32_t CEraserNew::BuildPropertyList(CToolPropertyList* list)
{
    if (!list)
        return kResultOK;
    const ToolPropertyRecord records[] = { { ResourceIds::kPropSecondSetting, CToolProperty::kValue },
        { ResourceIds::kPropSoftness, CToolProperty::kValue }, { ResourceIds::kPropSize, CToolProperty::kToolSize } };
    return AppendToolProperties(list, records);
}

ToolSettingTable CEraserNew::SettingTable() const
{
    // The softness is stored as given (NaN as 0): the profile limits it to 0..1 where it is built, and
    // the block's reader where it reads it back.
    using S = ToolSetting;
    using R = ToolValueRule;
    static constexpr ToolSetting kTable[] = {
        SizeSetting(),
        S::Real(&CEraserNew::m_rSoftness).Property(ResourceIds::kPropSoftness, R::kFinite).Stored(0, R::kUnit),
        SecondSetting(),
    };
    return { kTable, true };
}
