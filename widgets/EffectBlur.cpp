/*
 * Runs the blur and turns its true-or-false outcome into a result code.
 */
#include <widgets/EffectBlur.h>

#include <foundation/ResultCode.h>
#include <imaging/Blur.h>

int32_t BlurEffectWorkImage(CImage* work, float radius)
{
    // Any failure reads as out of memory.
    return BlurImage(work, radius, WordHalf::Low) ? kResultOK : kResultOutOfMemory;
}
