#pragma once

// Which instruction-set forms the wide pixel loops (blend rows, bilinear correction) run. The library is
// built for the baseline x86-64 processor (SSE2); a few loops also have AVX2 forms, compiled for that
// set alone, which give the same results bit for bit. The forms are chosen once per process: AVX2 when
// the processor runs it, unless the environment variable PINXORA_SIMD is "baseline" when the choice is
// first made (so one machine can run both forms, e.g. a test run or a benchmark of the baseline).
// With the AVX2 forms, a loop or two also has an extra AVX-512 form, never required: it runs where the
// processor runs AVX-512 (with byte permutes), unless PINXORA_SIMD is "avx2".
// Threads: any thread; the choice is a function-local static, made once. Nothing is owned.
enum class SimdForms { Baseline, AVX2 };

// Whether this processor runs AVX2 instructions (always false off x86-64).
bool ProcessorRunsAVX2();

// The forms every caller uses, chosen once as above.
SimdForms ChosenSimdForms();

// Whether this processor runs the AVX-512 instructions of the extra forms: foundation, byte and word
// lanes and byte permutes (always false off x86-64).
bool ProcessorRunsAVX512();

// Whether the extra AVX-512 forms run beside the chosen AVX2 forms, decided once as above.
bool ChosenAVX512Extras();
