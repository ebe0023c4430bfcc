#pragma once

// The paint tube's AVX2 lane groups over a stretch of cells: eight lanes, all holding cells or (the last
// group of a stretch) the first few, the rest masked so that nothing past the stretch is read or written.
// Include only from files compiled for AVX2 forms; call only where the processor runs AVX2.
// Threads: pure functions; any thread.

#include <tools/LanesAVX2.h>

#if defined(PX_TOOLS_AVX2)

#include <cstdint>

namespace tubelanes {

// The lanes of a group that hold cells: all eight, or the first rest of them (the stretch's last group).
// Masked lanes are neither read nor written.
struct Group {
    bool whole;
    __m256i mask;
    __m256i firstCells;
    __m256i lastCells;
};

PX_TOOLS_AVX2 inline Group GroupOf(int32_t rest)
{
    const int64_t held = rest < 8 ? rest : 8;
    Group group;
    group.whole = held == 8;
    group.mask
        = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int32_t>(held)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    group.firstCells = _mm256_cmpgt_epi64(_mm256_set1_epi64x(held), _mm256_setr_epi64x(0, 1, 2, 3));
    group.lastCells = _mm256_cmpgt_epi64(_mm256_set1_epi64x(held), _mm256_setr_epi64x(4, 5, 6, 7));
    return group;
}

PX_TOOLS_AVX2 inline __m256 LoadFloats(const float* p, const Group& group)
{
    return group.whole ? _mm256_loadu_ps(p) : _mm256_maskload_ps(p, group.mask);
}

PX_TOOLS_AVX2 inline __m256i LoadInts(const int32_t* p, const Group& group)
{
    return group.whole ? lanes::LoadInts(p) : _mm256_maskload_epi32(p, group.mask);
}

PX_TOOLS_AVX2 inline void StoreFloats(float* p, __m256 v, const Group& group)
{
    if (group.whole)
        _mm256_storeu_ps(p, v);
    else
        _mm256_maskstore_ps(p, group.mask, v);
}

PX_TOOLS_AVX2 inline void StoreInts(int32_t* p, __m256i v, const Group& group)
{
    if (group.whole)
        lanes::StoreInts(p, v);
    else
        _mm256_maskstore_epi32(p, group.mask, v);
}

} // namespace tubelanes

#endif
