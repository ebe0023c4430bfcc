#include <tools/PenNibLay.h>

#include <foundation/CPixel.h>
#include <imaging/SimdForms.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>

#include <algorithm>
#include <bit>

namespace pennib {

using brushmath::Nearest;

void LayBaseline(const LayTerms& terms, const LayInputs& in, PaintCell* cells, int32_t from, int32_t count)
{
    const GammaTables* tables = terms.tables;
    // The thinning k of the last ink amount it was worked out for (cells of a row mostly share a).
    bool thinningKept = false;
    uint32_t thinningAmount = 0;
    int32_t thinning = 0;
    for (int32_t i = from; i < count; ++i) {
        PaintCell* cell = cells + i;
        const float a = in.amount[i];
        const float pp = in.pressure[i];
        const uint32_t colour = in.colour[i];

        // 9. The wear.
        const int32_t t0 = cell->thickness;
        const float wear = 0.8f * a * static_cast<float>(t0) * (pp - 0.5f) + 0.5f;
        const int32_t lost = wear > 0 ? Nearest(wear) : 0;
        cell->thickness = static_cast<uint16_t>(t0 - (lost < t0 ? lost : t0));

        // 10-11. W and a8.
        uint32_t white = 0xFFFFFFFFu;
        CPixel::BlendOverGamma(white, cell->colour, tables);
        int32_t a8 = Nearest(in.alpha[i]);
        a8 = a8 < 0 ? 0 : (a8 > 255 ? 255 : a8);

        // 12. A bare cell (a <= 1: the divisor is at least 1).
        if (cell->thickness == 0) {
            if (a8 != 0)
                cell->SetFlag(0);
            if (!terms.opaque) {
                if (!thinningKept || thinningAmount != std::bit_cast<uint32_t>(a)) {
                    const int32_t k = Nearest(70.0f * terms.wet * a / (3.0f - 2.0f * a));
                    thinning = k < 0 ? 0 : (k > 256 ? 256 : k);
                    thinningAmount = std::bit_cast<uint32_t>(a);
                    thinningKept = true;
                }
                cell->colour = drymedia::ScaledAlpha(cell->colour, static_cast<uint32_t>(256 - thinning));
            }
        }
        if (a8 == 0)
            continue;

        // 13. The colour laid.
        uint32_t laid = static_cast<uint32_t>(a8) << 24;
        for (int32_t shift = 0; shift <= 16; shift += 8) {
            const int32_t n = static_cast<int32_t>((colour >> shift) & 0xFF);
            const int32_t w = static_cast<int32_t>((white >> shift) & 0xFF);
            int32_t m = n < w ? n : w;
            if (terms.opaque)
                m += ((256 - terms.tone) * (n - m) + 127) >> 8;
            laid |= static_cast<uint32_t>(m) << shift;
        }
        PaintCellDeposit(cell, laid, 128, terms.metal, tables);
    }
}

void Lay(const LayTerms& terms, const LayInputs& in, PaintCell* cells, int32_t count)
{
#if defined(PX_PEN_LAY_AVX2)
    if (count > 1 && ChosenSimdForms() == SimdForms::AVX2) {
        const int32_t done = LayAVX2(terms, in, cells, count);
        const int32_t rest = count - done;
        if (rest == 1) {
            LayBaseline(terms, in, cells, done, count);
        } else if (rest > 0) {
            // The last cells as one more group: copies of the cells and their inputs, padded with empty
            // cells taking no ink (the cells past the run are never read or written).
            PaintCell group[8] {};
            uint32_t colour[8] {};
            float amount[8] {}, pressure[8] {}, alpha[8] {};
            std::copy_n(cells + done, rest, group);
            std::copy_n(in.colour + done, rest, colour);
            std::copy_n(in.amount + done, rest, amount);
            std::copy_n(in.pressure + done, rest, pressure);
            std::copy_n(in.alpha + done, rest, alpha);
            LayAVX2(terms, { colour, amount, pressure, alpha }, group, 8);
            std::copy_n(group, rest, cells + done);
        }
        return;
    }
#endif
    LayBaseline(terms, in, cells, 0, count);
}

} // namespace pennib
