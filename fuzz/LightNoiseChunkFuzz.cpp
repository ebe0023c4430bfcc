// Fuzzes the 'lght' and 'nois' chunk readers (the light model and the noise settings, with the noise's
// embedded gradient). The input is one chunk in memory, read by both readers; what they accept is
// written again and read back, and the noise's pattern is evaluated at a few points, so the values a
// damaged chunk leaves behind are used the way the engine uses them. The process-wide noise seed and
// ambient light, which a chunk may change, are reset after each input.
//
// Budget: inputs above 64 KiB are skipped (a chunk is a few hundred bytes; the gradient's point
// count is checked against what remains).
//
// Links: px_imaging

#include "FuzzSupport.h"

#include <foundation/CMemBlock.h>
#include <foundation/vCMemFile.h>
#include <imaging/CLight.h>
#include <imaging/CNoise.h>
#include <imaging/NoisePatterns.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

// Writes what was read and reads it back; a round trip of accepted settings must succeed.
template<typename T> void RoundTrip(T& settings)
{
    vCMemFile out;
    if (settings.Write(&out) != 0)
        std::abort();
    if (out.Seek(0) != 0)
        std::abort();
    T again;
    if (again.Read(&out) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    CMemBlock block;
    if (!fuzz::CopyInput(&block, data, size))
        return 0;
    {
        vCMemFile stream(&block);
        CLight light;
        if (light.Read(&stream) == 0)
            RoundTrip(light);
    }
    {
        vCMemFile stream(&block);
        CNoise noise;
        if (noise.Read(&stream) == 0) {
            RoundTrip(noise);
            if (NoiseValueProc value = noise.ValueFunction()) {
                volatile uint32_t sink = value(noise.PanX(), noise.PanY()) + value(noise.ScaleX(), noise.Angle());
                (void)sink;
            }
            if (NoiseCombineProc combine = noise.CombineFunction()) {
                uint16_t d = 1234;
                combine(&d, 4321, 32768);
            }
            noise.Gradient().GetColourAt(7, 100);
        }
    }
    NoiseSeedState() = RandomState { 0, 0 };
    CLight::SetAmbient(0xFFFFFFFFu, 0.2f);
    return 0;
}
