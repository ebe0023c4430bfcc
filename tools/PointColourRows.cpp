/*
 * Turns each mix value into a colour, in groups of eight where AVX2 is chosen, with the baseline
 * finishing the rest.
 */
#include <tools/PointColourRows.h>

#include <imaging/SimdForms.h>

namespace pointcolours {

void RowBaseline(const CPixel::BilinearRows& rows, const float* t, int32_t from, int32_t count, uint32_t* out)
{
    for (int32_t i = from; i < count; ++i) {
        // The negated test sends NaN to 0 as well; t = 0.5 gives 127.5 + 0.5, so index 128.
        const float mix = !(t[i] > 0) ? 0 : (t[i] > 1.0f ? 1.0f : t[i]);
        // 255 m lies in 0..255: its nearest is the truncation of 255 m + 0.5.
        out[i] = rows.At(static_cast<uint32_t>(static_cast<int32_t>(255.0f * mix + 0.5f)));
    }
}

void Row(const CPixel::BilinearRows& rows, const float* t, int32_t count, uint32_t* out)
{
    int32_t done = 0;
#if defined(PX_POINT_COLOURS_AVX2)
    if (count >= 8 && ChosenSimdForms() == SimdForms::AVX2)
        done = RowAVX2(rows, t, count, out);
#endif
    // Where done is still 0, as for rows RowAVX2 declines, this covers the whole run.
    RowBaseline(rows, t, done, count, out);
}

} // namespace pointcolours
