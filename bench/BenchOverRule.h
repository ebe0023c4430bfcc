#pragma once

// The layer over's rule alone, as a floor for the benchmarks of the rows that lay layers over: for a
// partly covering top over an opaque bottom, per channel two reads of the 8-bit to 12-bit table (top and
// bottom), the mix L = Lb +- ((|Lt - Lb| aT 257 + 32767) >> 16) and one read of the 12-bit to 8-bit
// table; nine table reads and three rounded mixes a pixel, alpha 255. Clear and opaque tops need no
// reads. The kernels here do exactly that for pixels that all need it (gathered beforehand, so nothing
// is classed, packed or moved), in three ways of reading a table: one load per read, the processor's
// gathers (sixteen reads an instruction) and the byte permutes the compositor's rows read with (its mix
// alone). With add, the top's channels are first min(255, b + t), the add mode's colour.

#include "BenchRounds.h"

#include <canvas/LayerOverRowsAVX512.h>
#include <foundation/GammaTables.h>
#include <imaging/SimdForms.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <vector>

#if defined(PX_LAYER_OVER_AVX512)
#include <immintrin.h>

#include <foundation/WideLaneWarnings.h>
#endif

namespace overrule {

// One channel of the rule: the mix in linear light and back.
inline uint32_t MixChannel(uint32_t b, uint32_t t, uint32_t w, const GammaTables& g)
{
    const uint32_t lb = g.to12[b];
    const uint32_t lt = g.to12[t];
    const uint32_t l = lb <= lt ? lb + (((lt - lb) * w + 32767u) >> 16) : lb - (((lb - lt) * w + 32767u) >> 16);
    return g.to8[l];
}

// The rule with one load per table read.
inline void MixLoads(uint32_t* bottoms, const uint32_t* tops, size_t count, const GammaTables& g, bool add)
{
    for (size_t i = 0; i < count; ++i) {
        const uint32_t b = bottoms[i];
        uint32_t t = tops[i];
        if (add) {
            uint32_t sum = t & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8)
                sum |= std::min(255u, ((b >> shift) & 0xFFu) + ((t >> shift) & 0xFFu)) << shift;
            t = sum;
        }
        const uint32_t w = (t >> 24) * 257u;
        bottoms[i] = 0xFF000000u | MixChannel((b >> 16) & 0xFF, (t >> 16) & 0xFF, w, g) << 16
            | MixChannel((b >> 8) & 0xFF, (t >> 8) & 0xFF, w, g) << 8 | MixChannel(b & 0xFF, t & 0xFF, w, g);
    }
}

#if defined(PX_LAYER_OVER_AVX512)
#define PX_RULE_AVX512 __attribute__((target("avx512f,avx512bw")))

// The tables widened to 32-bit entries, as the gathers read them.
struct WideTables {
    std::vector<int32_t> to12, to8;
    explicit WideTables(const GammaTables& g)
        : to12(g.to12, g.to12 + 256)
        , to8(g.to8, g.to8 + 4096)
    {
    }
};

PX_RULE_AVX512 inline __m512i GatherChannel(__m512i b, __m512i t, __m512i w, int shift, const WideTables& tables)
{
    const __m512i mask = _mm512_set1_epi32(0xFF);
    const __m512i lb
        = _mm512_i32gather_epi32(_mm512_and_si512(_mm512_srli_epi32(b, shift), mask), tables.to12.data(), 4);
    const __m512i lt
        = _mm512_i32gather_epi32(_mm512_and_si512(_mm512_srli_epi32(t, shift), mask), tables.to12.data(), 4);
    const __m512i d = _mm512_sub_epi32(lt, lb);
    const __m512i step
        = _mm512_srli_epi32(_mm512_add_epi32(_mm512_mullo_epi32(_mm512_abs_epi32(d), w), _mm512_set1_epi32(32767)), 16);
    const __m512i l = _mm512_mask_sub_epi32(
        _mm512_add_epi32(lb, step), _mm512_cmplt_epi32_mask(d, _mm512_setzero_si512()), lb, step);
    return _mm512_slli_epi32(_mm512_i32gather_epi32(l, tables.to8.data(), 4), shift);
}

// The rule with the processor's gathers, sixteen pixels a step (count a whole number of sixteen).
PX_RULE_AVX512 inline void MixGathers(
    uint32_t* bottoms, const uint32_t* tops, size_t count, const WideTables& tables, bool add)
{
    const __m512i alphas = _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u));
    for (size_t i = 0; i + 16 <= count; i += 16) {
        const __m512i b = _mm512_loadu_si512(bottoms + i);
        __m512i t = _mm512_loadu_si512(tops + i);
        if (add)
            t = _mm512_ternarylogic_epi32(_mm512_adds_epu8(b, t), t, alphas, 0xD8);
        const __m512i w = _mm512_mullo_epi32(_mm512_srli_epi32(t, 24), _mm512_set1_epi32(257));
        __m512i out = _mm512_or_si512(alphas, GatherChannel(b, t, w, 16, tables));
        out = _mm512_or_si512(out, GatherChannel(b, t, w, 8, tables));
        _mm512_storeu_si512(bottoms + i, _mm512_or_si512(out, GatherChannel(b, t, w, 0, tables)));
    }
}
#undef PX_RULE_AVX512
#endif

// The pixels the rule mixes, gathered: bottoms and tops of every partly covering top over an opaque
// bottom, padded to a whole number of sixteen with copies of the first.
struct MixingPixels {
    std::vector<uint32_t> bottoms, tops, work;

    void Add(uint32_t bottom, uint32_t top)
    {
        const uint32_t a = top >> 24;
        if (a == 0 || a == 255 || bottom >> 24 != 255)
            return;
        bottoms.push_back(bottom);
        tops.push_back(top);
    }
    void Pad()
    {
        while (!bottoms.empty() && bottoms.size() % 16 != 0) {
            bottoms.push_back(bottoms.front());
            tops.push_back(tops.front());
        }
        work = bottoms;
    }
};

// The fastest of the ways to read the tables this processor has, timed over the pixels repeats times
// (each run from the same bottoms); the seconds of each way, slowest as a huge value where it is missing.
struct RuleTimes {
    double loads = 0.0, gathers = 1e30, permutes = 1e30;
    double Best() const { return std::min(loads, std::min(gathers, permutes)); }
};

// Whether the three ways give the same pixels (the loads follow the rule line by line).
inline bool WaysAgree(const MixingPixels& pixels, bool add)
{
    const GammaTables& g = GetGammaTables();
    std::vector<uint32_t> loads = pixels.bottoms;
    MixLoads(loads.data(), pixels.tops.data(), loads.size(), g, add);
#if defined(PX_LAYER_OVER_AVX512)
    if (ProcessorRunsAVX512()) {
        std::vector<uint32_t> gathers = pixels.bottoms;
        MixGathers(gathers.data(), pixels.tops.data(), gathers.size(), WideTables(g), add);
        if (gathers != loads)
            return false;
    }
    const layerrows::OverByteTables* bytes = layerrows::OverByteTablesFor(&g);
    if (bytes && ChosenAVX512Extras()) {
        std::vector<uint32_t> permutes = pixels.bottoms;
        layerrows::MixOpaqueAVX512(
            permutes.data(), pixels.tops.data(), static_cast<int32_t>(permutes.size()), *bytes, add);
        if (permutes != loads)
            return false;
    }
#endif
    return true;
}

// Stops the program when the ways disagree: a floor that is not the rule would mislead.
inline void RequireWaysAgree(const MixingPixels& pixels, bool add)
{
    if (WaysAgree(pixels, add))
        return;
    std::fprintf(stderr, "benchmark set-up failed: the over rule's kernels give different pixels\n");
    std::abort();
}

// One round of the three ways, in a shuffled order, each mixing the pixels repeats times.
inline RuleTimes TimeRule(MixingPixels& pixels, int32_t repeats, bool add, std::mt19937& order)
{
    const GammaTables& g = GetGammaTables();
    const size_t count = pixels.bottoms.size();
    RuleTimes times;
    int32_t ways[3] = { 0, 1, 2 };
    std::shuffle(std::begin(ways), std::end(ways), order);
    for (int32_t way : ways) {
        std::copy(pixels.bottoms.begin(), pixels.bottoms.end(), pixels.work.begin());
        uint32_t* work = pixels.work.data();
        const uint32_t* tops = pixels.tops.data();
        if (way == 0) {
            times.loads = SecondsOf([&] {
                for (int32_t r = 0; r < repeats; ++r)
                    MixLoads(work, tops, count, g, add);
            });
        }
#if defined(PX_LAYER_OVER_AVX512)
        if (way == 1 && ProcessorRunsAVX512()) {
            static const WideTables wide(g);
            times.gathers = SecondsOf([&] {
                for (int32_t r = 0; r < repeats; ++r)
                    MixGathers(work, tops, count, wide, add);
            });
        }
        const layerrows::OverByteTables* bytes = layerrows::OverByteTablesFor(&g);
        if (way == 2 && bytes && ChosenAVX512Extras()) {
            times.permutes = SecondsOf([&] {
                for (int32_t r = 0; r < repeats; ++r)
                    layerrows::MixOpaqueAVX512(work, tops, static_cast<int32_t>(count), *bytes, add);
            });
        }
#endif
    }
    return times;
}

} // namespace overrule
