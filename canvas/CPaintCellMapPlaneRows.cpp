/*
 * Assembles paint cells from a decoded row's separate colour, thickness, flag, sheen and metal
 * values and writes them out, where possible with non-temporal stores that go around the caches.
 * With the AVX2 form, cells are built in registers and streamed straight to the destination;
 * otherwise they are built in a scratch buffer and streamed from there. Cells that miss the
 * alignment a streaming store needs, and those left over at the end, take plain stores. Streamed
 * stores are weakly ordered, so FinishStreamedCells has to follow them before another thread is
 * told that the cells are ready.
 */
#include <canvas/CPaintCellMapPlaneRows.h>

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_PLANE_ROWS_WIDE 1
#include <immintrin.h>
#endif

namespace {

#if defined(PX_PLANE_ROWS_WIDE)
// Enables AVX2 for single functions, so the rest of the file still builds for the baseline
// processor; such a function may run only where the processor has AVX2.
#define PX_AVX2 __attribute__((target("avx2")))

// The second words (bytes 4 to 7) of the eight cells from x: the thickness, the flag's bit 0 under the
// sheen's bits 1 to 7, the metal.
PX_AVX2 inline __m256i SecondWords(const DecodedRow& row, int32_t x)
{
    const __m256i thickness
        = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.thickness + x)));
    const __m256i flag = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.flag + x)));
    const __m256i sheen = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.sheen + x)));
    const __m256i metal = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.metal + x)));
    // For example, flag 1, sheen 0x80, thickness 0x0102 and metal 0x40 give the sheen byte 0x81
    // and the second word 0x40810102.
    const __m256i sheenByte = _mm256_or_si256(_mm256_and_si256(flag, _mm256_set1_epi32(PaintCell::kFlagBit)),
        _mm256_and_si256(sheen, _mm256_set1_epi32(PaintCell::kSheenMask)));
    return _mm256_or_si256(_mm256_or_si256(thickness, _mm256_slli_epi32(sheenByte, 16)), _mm256_slli_epi32(metal, 24));
}

// Builds with plain stores the cells of to before the first whose address is a multiple of bytes (a power
// of two), and answers how many those are: all n when to is not aligned to a cell's 8 bytes (no cell
// then ever is).
inline int32_t UnalignedHead(PaintCell* to, const DecodedRow& row, int32_t x, int32_t n, uintptr_t bytes)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(to);
    if ((at & (sizeof(PaintCell) - 1)) != 0) {
        cellplanes::BuildCells(to, row, x, n);
        return n;
    }
    // With bytes 32 and an address 8 past a boundary, (32 - 8) & 31 = 24 bytes, so 3 cells; the
    // outer mask turns 32 into 0 for an address already aligned.
    const int32_t head
        = std::min<int32_t>(n, static_cast<int32_t>(((bytes - (at & (bytes - 1))) & (bytes - 1)) / sizeof(PaintCell)));
    cellplanes::BuildCells(to, row, x, head);
    return head;
}

PX_AVX2 void StreamBuiltCellsAVX2(PaintCell* to, const DecodedRow& row, int32_t x, int32_t n)
{
    int32_t i = UnalignedHead(to, row, x, n, 32);
    for (; i + 8 <= n; i += 8) {
        const __m256i colours = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.colour + x + i));
        const __m256i seconds = SecondWords(row, x + i);
        // Within each 128-bit lane: cells 0, 1 (4, 5) and 2, 3 (6, 7).
        const __m256i low = _mm256_unpacklo_epi32(colours, seconds);
        const __m256i high = _mm256_unpackhi_epi32(colours, seconds);
        // The unpacks work within lanes, so low holds cells 0, 1, 4, 5 and high 2, 3, 6, 7; 0x20
        // joins the lower lanes into cells 0 to 3, 0x31 the upper ones into 4 to 7.
        _mm256_stream_si256(reinterpret_cast<__m256i*>(to + i), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_stream_si256(reinterpret_cast<__m256i*>(to + i + 4), _mm256_permute2x128_si256(low, high, 0x31));
    }
    cellplanes::BuildCells(to + i, row, x + i, n - i);
}

#undef PX_AVX2
#endif

} // namespace

namespace cellplanes {

void BuildCells(PaintCell* out, const DecodedRow& row, int32_t x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t sheen = (row.flag[x + i] & PaintCell::kFlagBit) | (row.sheen[x + i] & PaintCell::kSheenMask);
        // The packed word matches the cell's byte order only on little-endian machines; memcpy
        // also lets out have any alignment.
        if constexpr (std::endian::native == std::endian::little) {
            const uint64_t word = row.colour[x + i]
                | (static_cast<uint64_t>(
                       row.thickness[x + i] | (sheen << 16) | (static_cast<uint32_t>(row.metal[x + i]) << 24))
                    << 32);
            std::memcpy(static_cast<void*>(out + i), &word, sizeof(word));
        } else {
            out[i]
                = PaintCell { row.colour[x + i], row.thickness[x + i], static_cast<uint8_t>(sheen), row.metal[x + i] };
        }
    }
}

void StreamCells(PaintCell* to, const PaintCell* from, int32_t n)
{
#if defined(__SSE2__)
    // The streaming store faults on an address that is not a multiple of 16; the source is loaded
    // unaligned and may lie anywhere.
    if ((reinterpret_cast<uintptr_t>(to) & 15) == 0) {
        int32_t i = 0;
        for (; i + 2 <= n; i += 2)
            _mm_stream_si128(
                reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
        if (i < n)
            to[i] = from[i];
        return;
    }
#endif
    std::memcpy(static_cast<void*>(to), from, static_cast<size_t>(n) * sizeof(PaintCell));
}

// Row values are read from x on, but scratch is filled from its start and needs room for n cells;
// the AVX2 path leaves it untouched.
void StreamBuiltCells(SimdForms forms, PaintCell* to, const DecodedRow& row, int32_t x, int32_t n, PaintCell* scratch)
{
#if defined(PX_PLANE_ROWS_WIDE)
    if (forms == SimdForms::AVX2) {
        StreamBuiltCellsAVX2(to, row, x, n);
        return;
    }
#else
    (void)forms;
#endif
    BuildCells(scratch, row, x, n);
    StreamCells(to, scratch, n);
}

void FinishStreamedCells()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

} // namespace cellplanes
