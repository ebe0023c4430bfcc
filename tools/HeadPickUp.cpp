#include <tools/HeadPickUp.h>

#include <imaging/SimdForms.h>

namespace headpickup {

bool OilGiveOff(const CHeadRecord* head, const PaintCell* cells, const bool* over, const OilDab& dab,
    const OilTerms& terms, Given* out)
{
#if defined(PX_HEAD_PICK_UP_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2)
        return OilGiveOffAVX2(head, cells, over, dab, terms, out);
#else
    (void)head, (void)cells, (void)over, (void)dab, (void)terms, (void)out;
#endif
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
    OilOpacityAVX2(head, cells, over, ha, given, dab);
#else
    (void)head, (void)cells, (void)over, (void)ha, (void)given, (void)dab;
#endif
}

} // namespace headpickup
