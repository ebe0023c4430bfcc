#include <widgets/EffectBlur.h>

#include <foundation/ResultCode.h>

int32_t BlurEffectWorkImage(CImage*, float)
{
    // FIXME: call the imaging library's BlurImage (work, radius, low halves) once it exists; until then
    // image-shaped shadows and glows and every cutout report the failure and draw nothing.
    return kResultOutOfMemory;
}
