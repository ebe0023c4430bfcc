#pragma once

// Which instruction-set forms the wide pixel loops (blend rows, bilinear correction) run. The library is
// built for the baseline x86-64 processor (SSE2); a few loops also have AVX2 forms, compiled for that
// set alone, which give the same results bit for bit. The forms are chosen once per process: AVX2 when
// the processor runs it, unless the environment variable PINXORA_SIMD is "baseline" when the choice is
// first made (so one machine can run both forms, e.g. a test run or a benchmark of the baseline).
// Threads: any thread; the choice is a function-local static, made once. Nothing is owned.
enum class SimdForms { Baseline, AVX2 };

// Whether this processor runs AVX2 instructions (always false off x86-64).
bool ProcessorRunsAVX2();

// The forms every caller uses, chosen once as above.
SimdForms ChosenSimdForms();
