// The smudge engine's blur (mode 3): the dab box is gathered into four 16-bit planes (premultiplied
// colour with coverage, thickness with sheen, metal), the planes that vary are blurred, and the
// result is mixed back into the layer with the dab's falloff.

#include <tools/CSmudgeNew.h>

#include <canvas/CCanvas.h>
#include <canvas/CPaintCellNav.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <imaging/Blur.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav16.h>
#include <tools/BrushMath.h>

#include <algorithm>

using namespace brushmath;

namespace {

// Makes a plane at least w x h: cleared when it is, else sized (which zeroes it). 0 or the failure.
int32_t PreparePlane(CImageBase* plane, int32_t w, int32_t h)
{
    // A plane larger than the box will do, because the navigators are opened on the w by h corner
    // alone. The zeros matter: BlurGatherRows writes nothing where the map has no cell, so a value
    // left by an earlier dab would be blurred into this one.
    if (plane->Width() >= w && plane->Height() >= h && plane->IsValid())
        return plane->Clear();
    return plane->SetSize(w, h);
}

} // namespace

// Works in three passes that share m_Blur: BlurGatherRows fills the planes and sets the flags, the
// blurs run here between the two band runs, and BlurWriteRows reads the blurred planes. Gathering
// has to finish first, since a blurred pixel draws on neighbours from other bands.
int32_t CSmudgeNew::BlurStep(SStrokeTarget* target, vCRect* changed)
{
    CPaintCellMap* map = target->cells->Map();
    const float size = GetEffectiveSize(m_CurHead.sample);
    const vCRPoint c = m_CurDabPos;
    // Right and bottom are exclusive: a dab at x 100 with size 20 covers columns 90 to 109.
    // Clamping to the map can leave nothing, which is a success with no cell touched.
    const vCRect box { std::max(Nearest(c.x - size / 2), 0), std::max(Nearest(c.y - size / 2), 0),
        std::min(Nearest(c.x + size / 2), map->Width()), std::min(Nearest(c.y + size / 2), map->Height()) };
    *changed = box;
    if (IsEmptyRect(box))
        return kResultOK;
    // The cells have to be stored for undo before BlurWriteRows changes them in place.
    if (m_pCanvas)
        m_pCanvas->UndoStoreRegionCells(target, &box);
    const int32_t w = box.right - box.left, h = box.bottom - box.top;
    for (CImageBase* plane : { static_cast<CImageBase*>(&m_BlurRA), static_cast<CImageBase*>(&m_BlurGB),
             static_cast<CImageBase*>(&m_BlurTS), static_cast<CImageBase*>(&m_BlurMetal) }) {
        if (int32_t result = PreparePlane(plane, w, h))
            return result;
    }
    // The navigators are opened here and only read by the band jobs.
    const vCRect area { 0, 0, w, h };
    CImNav ra(&m_BlurRA, &area), gb(&m_BlurGB, &area), ts(&m_BlurTS, &area);
    CImNav16 metal(&m_BlurMetal, &area);
    if (!ra.IsLocked() || !gb.IsLocked() || !ts.IsLocked() || !metal.IsLocked())
        return kResultOutOfMemory;

    SBlurPass& pass = m_Blur;
    // The bands merge their findings with |=, so flags from the previous dab have to be gone
    // before gathering starts.
    pass = SBlurPass {};
    pass.box = box;
    pass.centre = { m_CurHead.sample.x, m_CurHead.sample.y };
    pass.raNav = &ra;
    pass.gbNav = &gb;
    pass.tsNav = &ts;
    pass.metalNav = &metal;
    pass.paper = PaperColour();
    pass.locked = IsTargetLocked(target);
    // The radius follows the mean of the current and previous pressure factors: size 40, both
    // factors 1 and softness 0.9 give 40 / 20 * 1.0 = 2. Small results are raised to 0.25.
    const float radius = std::max(0.25f,
        m_rEffectiveSize * (m_rPressureFactor + m_rPrevPressureFactor) / 2.0f / 20.0f * (m_rEffBlurSoftness + 0.1f));
    int32_t result = RunBands(m_aBlurJobs, target, box.top, h, 12, 4, 2, &CSmudgeNew::BlurGatherRows);
    // Without coverage there is nothing to spread and the layer stays as it is. If the box is
    // opaque throughout, the high half of ra is 0xFFFF everywhere, so blurring the low half, red,
    // is enough.
    if (result == kResultOK && pass.hasCoverage) {
        // Only the planes whose values vary are blurred; a blur that cannot run (no memory for its
        // line buffers) ends the step before anything is written back.
        uint32_t done = pass.notOpaque ? BlurNavBothHalves(&ra, radius) : BlurNav(&ra, radius, WordHalf::Low);
        done &= BlurNavBothHalves(&gb, radius);
        if (pass.thicknessVaries && pass.sheenVaries)
            done &= BlurNavBothHalves(&ts, radius);
        else if (pass.thicknessVaries)
            done &= BlurNav(&ts, radius, WordHalf::High);
        else if (pass.sheenVaries)
            done &= BlurNav(&ts, radius, WordHalf::Low);
        if (pass.metalVaries)
            done &= BlurNav16(&metal, radius);
        // The write-back's dab radius, from the size taken again (the same sample gives the same size).
        pass.h = GetEffectiveSize(m_CurHead.sample) / 2;
        result = done ? RunBands(m_aBlurJobs, target, box.top, h, 12, 4, 2, &CSmudgeNew::BlurWriteRows)
                      : kResultOutOfMemory;
    }
    // The navigators are locals of this function, so the pointers must not outlive it.
    pass.raNav = pass.gbNav = pass.tsNav = nullptr;
    pass.metalNav = nullptr;
    return result;
}

// Runs once per band. A band writes its own rows of the planes without a lock and keeps its flags
// in locals until the merge at the end.
int32_t CSmudgeNew::BlurGatherRows(SStrokeTarget* target, int32_t firstRow, int32_t rowCount)
{
    SBlurPass& pass = m_Blur;
    CPaintCellNav nav(target->cells->Map(), nullptr);
    int32_t notOpaque = 0, hasCoverage = 0;
    // The first thickness, sheen byte and metal the band meets, and whether a later cell differs.
    bool met = false;
    uint32_t thickness = 0, sheen = 0, metal = 0;
    int32_t thicknessVaries = 0, sheenVaries = 0, metalVaries = 0;
    const int32_t w = pass.box.right - pass.box.left;
    for (int32_t y = firstRow; y < firstRow + rowCount; ++y) {
        const int32_t py = y - pass.box.top;
        uint32_t* ra = pass.raNav->PixelRow(py);
        uint32_t* gb = pass.gbNav->PixelRow(py);
        uint32_t* ts = pass.tsNav->PixelRow(py);
        uint16_t* mt = pass.metalNav->PixelRow(py);
        nav.Position(pass.box.left, y);
        for (int32_t i = 0; i < w; ++i) {
            const PaintCell* cell = nav.NextCell(1);
            // A gap in the map counts as transparent and leaves zeros in the planes, but it does
            // not count as a differing thickness, sheen or metal.
            if (!cell) {
                notOpaque = 1;
                continue;
            }
            const uint32_t a = cell->Alpha();
            // The factor scales alpha times colour so that the upper 16 bits hold the
            // premultiplied value. The largest product, 255 * 255 * 66050 = 4294901250, still fits
            // 32 bits and gives 65534.
            const uint32_t k = a * 66050u;
            // Red goes in the low half and alpha * 257 in the high half, so alpha 128 becomes
            // 0x8080.
            ra[i] = ((k * CPixel::R(cell->colour)) >> 16) | (a * 0x01010000u);
            gb[i] = ((k * CPixel::G(cell->colour)) & 0xFFFF0000u) | ((k * CPixel::B(cell->colour)) >> 16);
            ts[i] = (cell->Sheen() * 257u) | (static_cast<uint32_t>(cell->thickness) << 16);
            mt[i] = static_cast<uint16_t>(cell->metal * 257u);
            hasCoverage |= a > 0 ? 1 : 0;
            notOpaque |= a < 255 ? 1 : 0;
            if (!met) {
                met = true;
                thickness = cell->thickness;
                sheen = cell->sheen;
                metal = cell->metal;
            } else {
                thicknessVaries |= cell->thickness != thickness ? 1 : 0;
                sheenVaries |= cell->sheen != sheen ? 1 : 0;
                metalVaries |= cell->metal != metal ? 1 : 0;
            }
        }
    }
    // The shared value is only used when nothing varies, that is when every band met the same value,
    // so the order in which bands merge does not matter.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (met) {
        // Catches differences between bands: if one band is all thickness 300 and the next all
        // 500, neither sees a change by itself, but the second to merge does.
        auto merge = [](uint32_t value, uint32_t* shared, int32_t* set, int32_t* varies) {
            if (*set && *shared != value)
                *varies = 1;
            *shared = value;
            *set = 1;
        };
        merge(thickness, &pass.thickness, &pass.thicknessSet, &pass.thicknessVaries);
        merge(sheen, &pass.sheen, &pass.sheenSet, &pass.sheenVaries);
        merge(metal, &pass.metal, &pass.metalSet, &pass.metalVaries);
    }
    pass.notOpaque |= notOpaque;
    pass.hasCoverage |= hasCoverage;
    pass.thicknessVaries |= thicknessVaries;
    pass.sheenVaries |= sheenVaries;
    pass.metalVaries |= metalVaries;
    return kResultOK;
}

int32_t CSmudgeNew::BlurWriteRows(SStrokeTarget* target, int32_t firstRow, int32_t rowCount)
{
    const SBlurPass& pass = m_Blur;
    const float* falloff = GetBrushFalloffTable();
    CPaintCellNav nav(target->cells->Map(), nullptr);
    const float h = pass.h;
    const vCRPoint c = pass.centre;
    const int32_t w = pass.box.right - pass.box.left;
    const PaintCell zero {};
    for (int32_t y = firstRow; y < firstRow + rowCount; ++y) {
        const int32_t py = y - pass.box.top;
        const uint32_t* ra = pass.raNav->PixelRow(py);
        const uint32_t* gb = pass.gbNav->PixelRow(py);
        const uint32_t* ts = pass.tsNav->PixelRow(py);
        const uint16_t* mt = pass.metalNav->PixelRow(py);
        const float qy = (static_cast<float>(y) - c.y) / h;
        SRowSpan span;
        nav.Position(pass.box.left, y);
        for (int32_t i = 0; i < w; ++i) {
            const int32_t x = pass.box.left + i;
            const float qx = (static_cast<float>(x) - c.x) / h;
            const float q = qx * qx + qy * qy;
            // NextCell is called for columns outside the dab too, as it moves the navigator along
            // the row. It gets 0 where the cell may be changed and 1 where it is passed over.
            PaintCell* cell = nav.NextCell(q >= 1.0f ? 1 : 0);
            if (q >= 1.0f || !cell)
                continue;
            // The table is indexed by squared distance: halfway to the rim q is 0.25 and the index
            // 2500. The weight is in 256ths.
            const uint32_t weight
                = static_cast<uint32_t>(Nearest(256.0f * falloff[std::clamp(Nearest(q * 9999.0f), 0, 9999)]));
            // Taken before the mix, because Mixed needs the alpha the cell had.
            const uint32_t a0 = cell->Alpha();
            const uint32_t a16 = ra[i] >> 16;
            if (a16 >= 1) {
                const uint32_t alpha = ra[i] >> 24;
                const uint32_t r16 = ra[i] & 0xFFFFu, g16 = gb[i] >> 16, b16 = gb[i] & 0xFFFFu;
                uint32_t r = r16 >> 8, g = g16 >> 8, b = b16 >> 8;
                if (pass.notOpaque) {
                    // Divides the coverage out again: alpha 128 and red 200 were gathered as 32896
                    // and 25800, and 25800 * 256 / 32896 gives 200. Equal halves would give 256,
                    // hence the limit. In an opaque box the top byte is already the colour.
                    r = std::min(255u, r16 * 256u / a16);
                    g = std::min(255u, g16 * 256u / a16);
                    b = std::min(255u, b16 * 256u / a16);
                }
                PaintCell built;
                built.colour = CPixel::Pack(alpha, r, g, b);
                built.thickness = static_cast<uint16_t>(pass.thicknessVaries ? ts[i] >> 16 : pass.thickness);
                // A blurred sheen loses its lowest bit, while the shared one is the cell's byte
                // unchanged.
                built.sheen = static_cast<uint8_t>(pass.sheenVaries ? (ts[i] >> 8) & 254u : pass.sheen);
                built.metal = static_cast<uint8_t>(pass.metalVaries ? mt[i] >> 8 : pass.metal);
                PaintCellLerp256(cell, &built, weight);
            } else if (cell->Alpha() != 0) {
                // No coverage is left here after the blur, so the cell fades towards an empty one
                // by the dab's weight.
                PaintCellLerp256(cell, &zero, weight);
            }
            Mixed(cell, a0, pass.locked, pass.paper, x, &span);
        }
        AddRowSpan(y, span);
    }
    return kResultOK;
}
