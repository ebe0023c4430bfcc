/*
 * Finds which canvas cell each cell of a brush head lies over, and hands the give-off and opacity
 * steps to their AVX2 forms. Positions have a baseline loop to fall back on; the other steps have
 * none here, so they report false or do nothing where AVX2 is not compiled in.
 */
#include <tools/HeadPickUp.h>

#include <imaging/SimdForms.h>

#include <climits>

namespace headpickup {

void FindPickUpPositionsBaseline(const PickUpLine& line, PickUpPositions* out)
{
    out->inside[0] = out->inside[1] = 0;
    out->starts[0] = out->starts[1] = 0;
    // No cell has these coordinates, so head cell 0 opens a run wherever it lies.
    int32_t lastX = INT32_MIN, lastY = INT32_MIN;
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const float px = line.x0 + line.dx * static_cast<float>(i) / 120.0f - line.left;
        const float py = line.y0 + line.dy * static_cast<float>(i) / 120.0f - line.top;
        int32_t cx = -1, cy = -1, fx = 0, fy = 0;
        // right and bottom are compared after left and top are taken off, so they are measured
        // from that corner; a NaN position fails and counts as outside.
        if (px >= 0 && py >= 0 && px < line.right && py < line.bottom) {
            cx = static_cast<int32_t>(px);
            cy = static_cast<int32_t>(py);
            // The fraction in 256ths: px = 3.75 gives cx = 3 and 960 & 0xFF = 192.
            fx = static_cast<int32_t>(px * 256.0f) & 0xFF;
            fy = static_cast<int32_t>(py * 256.0f) & 0xFF;
            out->inside[i >> 6] |= uint64_t { 1 } << (i & 63);
        }
        // Neighbouring outside cells all hold (-1, -1), so they share one run.
        if (cx != lastX || cy != lastY)
            out->starts[i >> 6] |= uint64_t { 1 } << (i & 63);
        lastX = cx;
        lastY = cy;
        out->cx[i] = cx;
        out->cy[i] = cy;
        out->fx[i] = fx;
        out->fy[i] = fy;
    }
    // An end mark one past the last cell closes the final run.
    out->starts[kHeadCells >> 6] |= uint64_t { 1 } << (kHeadCells & 63);
}

void FindPickUpPositions(const PickUpLine& line, PickUpPositions* out)
{
#if defined(PX_HEAD_PICK_UP_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2) {
        FindPickUpPositionsAVX2(line, out);
        return;
    }
#endif
    FindPickUpPositionsBaseline(line, out);
}

bool OilGiveOff(const CHeadRecord* head, const PaintCell* cells, const bool* over, const OilDab& dab,
    const OilTerms& terms, Given* out)
{
#if defined(PX_HEAD_PICK_UP_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2)
        return OilGiveOffAVX2(head, cells, over, dab, terms, out);
#else
    (void)head, (void)cells, (void)over, (void)dab, (void)terms, (void)out;
#endif
    // False here means out was left untouched.
    return false;
}

bool RollerGiveOff(const CHeadRecord* head, const PaintCell* cells, const bool* over, const RollerDab& dab,
    const CProfilePair* profile, Given* out)
{
#if defined(PX_HEAD_PICK_UP_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2)
        return RollerGiveOffAVX2(head, cells, over, dab, profile, out);
#else
    (void)head, (void)cells, (void)over, (void)dab, (void)profile, (void)out;
#endif
    return false;
}

bool OilOpacityRuns()
{
#if defined(PX_HEAD_PICK_UP_AVX2)
    return ChosenSimdForms() == SimdForms::AVX2;
#else
    return false;
#endif
}

void OilOpacity(CHeadRecord* head, const PaintCell* cells, const bool* over, const uint32_t* ha, const Given& given,
    const OilOpacityDab& dab)
{
#if defined(PX_HEAD_PICK_UP_AVX2)
    // Runs without asking ChosenSimdForms, so call it only where OilOpacityRuns is true.
    OilOpacityAVX2(head, cells, over, ha, given, dab);
#else
    (void)head, (void)cells, (void)over, (void)ha, (void)given, (void)dab;
#endif
}

} // namespace headpickup
