#pragma once

#include <foundation/CPixel.h>

#include <cstdint>

// The colours of a run of cells that sample the head at one point place, each at its own mix t between
// the two tables: out[i] = rows.At(nearest(255 m)), m = t[i] held to 0..1 (NaN 0), as SampleHeadRecord
// mixes a point place's colour. The AVX2 form takes eight cells a step for rows of one alpha (the
// integer mix: per channel the row's top value moved toward its bottom value by (|difference| w + 127)
// >> 8, the same steps as the 16-bit lanes of CPixel::LerpLanes); other rows, and processors without
// AVX2, take the baseline. Row picks the form once per process.
// Threads: pure functions of their arguments; any thread.
namespace pointcolours {

void Row(const CPixel::BilinearRows& rows, const float* t, int32_t count, uint32_t* out);
// The baseline alone, cell i from index from on.
void RowBaseline(const CPixel::BilinearRows& rows, const float* t, int32_t from, int32_t count, uint32_t* out);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_POINT_COLOURS_AVX2 1
// The AVX2 form alone over the leading whole groups of eight of rows of one alpha (kind 1); returns how
// many cells that is (0 for other rows). Call only where ProcessorRunsAVX2.
int32_t RowAVX2(const CPixel::BilinearRows& rows, const float* t, int32_t count, uint32_t* out);
#endif

} // namespace pointcolours
