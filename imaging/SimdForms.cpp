/*
 * Settles which wide instruction forms run by joining a processor test with the PINXORA_SIMD
 * setting; each answer sits in a function-local static, so changing the variable after the first
 * call has no effect.
 */
#include <imaging/SimdForms.h>

#include <cstdlib>
#include <cstring>

bool ProcessorRunsAVX2()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool runs = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return runs;
#else
    return false;
#endif
}

SimdForms ChosenSimdForms()
{
    static const SimdForms forms = [] {
        const char* asked = std::getenv("PINXORA_SIMD");
        // "avx2" and unknown text fall through to the processor test, so asking cannot force AVX2
        // where it does not run.
        if (asked && std::strcmp(asked, "baseline") == 0)
            return SimdForms::Baseline;
        return ProcessorRunsAVX2() ? SimdForms::AVX2 : SimdForms::Baseline;
    }();
    return forms;
}

bool ProcessorRunsAVX512()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool runs = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
            && __builtin_cpu_supports("avx512vbmi");
    }();
    return runs;
#else
    return false;
#endif
}

bool ChosenAVX512Extras()
{
    static const bool chosen = [] {
        const char* asked = std::getenv("PINXORA_SIMD");
        const bool onlyAVX2 = asked && std::strcmp(asked, "avx2") == 0;
        // "baseline" also ends here as false, since ChosenSimdForms then gives Baseline.
        return ChosenSimdForms() == SimdForms::AVX2 && !onlyAVX2 && ProcessorRunsAVX512();
    }();
    return chosen;
}
