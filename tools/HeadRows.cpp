#include <tools/HeadRows.h>

#include <foundation/CPixel.h>
#include <imaging/SimdForms.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace headrows {

namespace {

    constexpr int32_t kLast = kHeadCells - 1;

#if defined(PX_HEAD_ROWS_AVX512)
    // The extra AVX-512 form's choice, read once when the library is loaded: every run of a window row
    // asks, and a plain flag is cheaper to read than a function's own static.
    const bool kUsesAVX512 = ChosenSimdForms() == SimdForms::AVX2 && ChosenAVX512Extras();
#else
    const bool kUsesAVX512 = false;
#endif

    inline bool UsesAVX512()
    {
        return kUsesAVX512;
    }

    // The nearest integer (halves away from zero: trunc(value +- 0.5)) limited to 0..255 and to a 32-bit
    // word. Anything below zero rounds to zero or less and gives 0; from zero up, trunc(x) with x = value +
    // 0.5 reaches an integer limit exactly when x does, and below it the conversion truncates as trunc does.
    uint32_t ByteOf(double channel)
    {
        if (!(channel >= 0))
            return 0;
        const double x = channel + 0.5;
        return x >= 255 ? 255 : static_cast<uint32_t>(x);
    }

    uint32_t WordOf(double value)
    {
        if (!(value >= 0))
            return 0;
        const double x = value + 0.5;
        return x >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(x);
    }

    // Between the tables by the byte nearest(255 t), t limited to 0..1 (NaN 0).
    uint32_t AcrossOf(float t)
    {
        const float mix = !(t > 0) ? 0 : (t > 1.0f ? 1.0f : t);
        return static_cast<uint32_t>(static_cast<int32_t>(255.0f * mix + 0.5f));
    }

#if defined(PX_HEAD_ROWS_AVX2)
    // A run of count cells through a wide form: wide(out, t, count) takes the leading whole groups and
    // answers how many cells that is (0 where it refuses the run). The last cells, from tail of them on,
    // go through it as one group of Group padded with mixes of 0 and written to a group of their own, so
    // nothing past the run is read or written; fewer, or every cell of a refused run, through the
    // baseline, base(from, count).
    template<int32_t Group, typename Wide, typename Base>
    void WideWithPaddedTail(CHeadRecord* out, const float* t, int32_t count, int32_t tail, Wide wide, Base base)
    {
        const int32_t done = wide(out, t, count);
        const int32_t rest = count - done;
        if (done == 0 || rest < tail) {
            base(done, count);
            return;
        }
        float padded[Group] {};
        CHeadRecord group[Group];
        std::copy_n(t + done, rest, padded);
        wide(group, padded, Group);
        std::copy_n(group, rest, out + done);
    }
#endif

} // namespace

void SmoothBaseline(CHeadRecord* head)
{
    // Over the old records: each output reads its neighbours as they were before the filter.
    CHeadRecord old[kHeadCells];
    std::copy_n(head, kHeadCells, old);
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const CHeadRecord* neighbours[2] = { i > 0 ? &old[i - 1] : nullptr, i < kLast ? &old[i + 1] : &old[kLast] };
        const CHeadRecord* taking[3] = { &old[i], nullptr, nullptr };
        uint32_t weights[3] = { 2, 0, 0 };
        int32_t count = 1;
        for (const CHeadRecord* neighbour : neighbours) {
            if (neighbour && CPixel::A(neighbour->colour) != 0) {
                taking[count] = neighbour;
                weights[count] = 1;
                ++count;
            }
        }
        if (count == 1)
            continue;
        // The weights sum to 3 (one neighbour) or 4 (two), so those quotients take constant divisors;
        // the colour sums stay below 2^27 (4 x 255 x 257 x 255) and divide in 32 bits.
        uint64_t alpha = 0, load = 0, sheen = 0, metal = 0;
        uint32_t colourWeight = 0, red = 0, green = 0, blue = 0;
        for (int32_t k = 0; k < count; ++k) {
            const CHeadRecord& r = *taking[k];
            const uint32_t w = weights[k];
            const uint32_t cw = w * CPixel::A(r.colour) * 257u;
            colourWeight += cw;
            alpha += w * CPixel::A(r.colour);
            red += cw * CPixel::R(r.colour);
            green += cw * CPixel::G(r.colour);
            blue += cw * CPixel::B(r.colour);
            load += w * static_cast<uint64_t>(r.thickness >> 16);
            sheen += w * static_cast<uint64_t>(r.sheen);
            metal += w * static_cast<uint64_t>(r.metal);
        }
        auto byWeight
            = [count](uint64_t sum) { return static_cast<uint32_t>(count == 2 ? (sum + 1) / 3 : (sum + 2) / 4); };
        auto byColour
            = [colourWeight](uint32_t sum) { return colourWeight == 0 ? 0 : (sum + colourWeight / 2) / colourWeight; };
        CHeadRecord& out = head[i];
        out.colour = CPixel::Pack(byWeight(alpha), byColour(red), byColour(green), byColour(blue));
        out.thickness = (byWeight(load) << 16) | (old[i].thickness & 0xFFFF);
        out.sheen = byWeight(sheen);
        out.metal = byWeight(metal);
    }
}

void Smooth(CHeadRecord* head)
{
#if defined(PX_HEAD_ROWS_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2 && SmoothAVX2(head))
        return;
#endif
    SmoothBaseline(head);
}

void RunningSumsBaseline(const CHeadRecord* table, SHeadSums* running)
{
    running[0] = {};
    for (int32_t k = 0; k < kHeadCells; ++k) {
        const CHeadRecord& r = table[k];
        SHeadSums next = running[k];
        const int64_t a = CPixel::A(r.colour);
        if (a != 0) {
            next.alpha += a;
            next.red += a * CPixel::R(r.colour);
            next.green += a * CPixel::G(r.colour);
            next.blue += a * CPixel::B(r.colour);
            next.thickness += a * (r.thickness & 0xFFFF);
            next.sheen += r.sheen;
            next.metal += r.metal;
        }
        running[k + 1] = next;
    }
}

void RunningSums(const CHeadRecord* table, SHeadSums* running)
{
#if defined(PX_HEAD_ROWS_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2) {
        RunningSumsAVX2(table, running);
        return;
    }
#endif
    RunningSumsBaseline(table, running);
}

bool SameSums(const CHeadRecord* first, const CHeadRecord* second)
{
    // Eight records a block compared without a branch, the load's bits left out; the first block that
    // differs ends the compare (tables that differ mostly do so from the start).
    static_assert(kHeadCells % 8 == 0);
#if defined(__SSE2__)
    // A record a register: its colour, thickness, sheen and metal words, the thickness's high half masked.
    static_assert(sizeof(CHeadRecord) == sizeof(__m128i));
    const __m128i notLoad = _mm_set_epi32(-1, -1, 0xFFFF, -1);
    for (int32_t block = 0; block < kHeadCells; block += 8) {
        __m128i differs = _mm_setzero_si128();
        for (int32_t k = block; k < block + 8; ++k) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + k));
            differs = _mm_or_si128(differs, _mm_and_si128(_mm_xor_si128(a, b), notLoad));
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(differs, _mm_setzero_si128())) != 0xFFFF)
            return false;
    }
#else
    for (int32_t block = 0; block < kHeadCells; block += 8) {
        uint32_t differs = 0;
        for (int32_t k = block; k < block + 8; ++k)
            differs |= (first[k].colour ^ second[k].colour) | ((first[k].thickness ^ second[k].thickness) & 0xFFFFu)
                | (first[k].sheen ^ second[k].sheen) | (first[k].metal ^ second[k].metal);
        if (differs != 0)
            return false;
    }
#endif
    return true;
}

bool ResolveTableBaseline(TableValues* out, const CHeadRecord* table, const SHeadSums* running, const WindowSpan& span)
{
    *out = TableValues {};
    windowsums::AddRecord(out, table[span.first], span.firstWeight);
    if (!span.single) {
        windowsums::AddWhole(out, running[span.wholeEnd], running[span.wholeBegin], span.wholeEnd - span.wholeBegin);
        if (span.wholeEnd <= kLast)
            windowsums::AddRecord(out, table[span.wholeEnd], span.lastWeight);
    }
    return windowsums::Resolve(out);
}

void ResolveWindowBaseline(
    Window* out, const CHeadRecord* const* tables, const SHeadSums (*running)[kHeadCells + 1], const WindowSpan& span)
{
    for (int32_t table = 0; table < 2; ++table)
        out->has[table] = ResolveTableBaseline(&out->values[table], tables[table], running[table], span);
}

void ResolveWindow(
    Window* out, const CHeadRecord* const* tables, const SHeadSums (*running)[kHeadCells + 1], const WindowSpan& span)
{
#if defined(PX_HEAD_ROWS_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2) {
        ResolveWindowAVX2(out, tables, running, span);
        return;
    }
#endif
    ResolveWindowBaseline(out, tables, running, span);
}

bool ResolveTable(TableValues* out, const CHeadRecord* table, const SHeadSums* running, const WindowSpan& span)
{
#if defined(PX_HEAD_ROWS_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2)
        return ResolveTableAVX2(out, table, running, span);
#endif
    return ResolveTableBaseline(out, table, running, span);
}

void MixWindowBaseline(CHeadRecord* out, const Window& window, const float* t, int32_t from, int32_t count)
{
    for (int32_t i = from; i < count; ++i) {
        const float mix = !(t[i] > 0) ? 0 : (t[i] > 1.0f ? 1.0f : t[i]);
        const double keep = 1.0 - static_cast<double>(mix);
        const double take = static_cast<double>(mix);
        TableValues result;
        if (window.has[0] && window.has[1]) {
            const TableValues& a = window.values[0];
            const TableValues& b = window.values[1];
            auto lerp = [&](double TableValues::*field) { result.*field = keep * (a.*field) + take * (b.*field); };
            for (double TableValues::*field : { &TableValues::alpha, &TableValues::red, &TableValues::green,
                     &TableValues::blue, &TableValues::thickness, &TableValues::sheen, &TableValues::metal })
                lerp(field);
        } else if (window.has[0] || window.has[1]) {
            // The colour as the table has it; the amounts by the table's own weight.
            const double k = window.has[0] ? keep : take;
            result = window.values[window.has[0] ? 0 : 1];
            result.alpha *= k;
            result.thickness *= k;
            result.sheen *= k;
            result.metal *= k;
        }
        const uint32_t alpha = ByteOf(result.alpha);
        out[i].colour = CPixel::Pack(alpha, ByteOf(result.red), ByteOf(result.green), ByteOf(result.blue));
        out[i].thickness = alpha != 0 ? (WordOf(result.thickness) & 0xFFFF) : 0;
        out[i].sheen = WordOf(result.sheen);
        out[i].metal = WordOf(result.metal);
    }
}

void MixWindow(CHeadRecord* out, const Window& window, const float* t, int32_t count)
{
#if defined(PX_HEAD_ROWS_AVX2)
    // Four cells a step from four cells on, a padded tail from two; fewer a cell a step (BM_HeadRowForms).
    if (count >= 4 && ChosenSimdForms() == SimdForms::AVX2) {
        WideWithPaddedTail<4>(
            out, t, count, 2,
            [&window](CHeadRecord* o, const float* m, int32_t n) { return MixWindowAVX2(o, window, m, n); },
            [&](int32_t from, int32_t to) { MixWindowCellsAVX2(out + from, window, t + from, to - from); });
        return;
    }
    if (ChosenSimdForms() == SimdForms::AVX2) {
        MixWindowCellsAVX2(out, window, t, count);
        return;
    }
#endif
    MixWindowBaseline(out, window, t, 0, count);
}

void MixWindowRun(CHeadRecord* out, const Window& window, const float* t, int32_t count, int32_t room)
{
#if defined(PX_HEAD_ROWS_AVX2)
    // A run of four cells or more in whole groups when the room allows, so no padded tail (fewer cells take
    // MixWindow's cell-a-step form, as before).
    // Where the room holds a whole group of eight, the AVX-512 form takes the run (its windows with plain
    // values, which are the brushes').
    if (count >= 4 && ((count + 7) & ~7) <= room && UsesAVX512()
        && MixWindowAVX512(out, window, t, (count + 7) & ~7) != 0)
        return;
    const int32_t whole = (count + 3) & ~3;
    if (count >= 4 && whole <= room && ChosenSimdForms() == SimdForms::AVX2) {
        MixWindowAVX2(out, window, t, whole);
        return;
    }
#endif
    (void)room;
    MixWindow(out, window, t, count);
}

void MixPointBaseline(CHeadRecord* out, const Point& point, const float* t, int32_t from, int32_t count)
{
    for (int32_t i = from; i < count; ++i) {
        const uint32_t across = AcrossOf(t[i]);
        const uint32_t colour = point.colours.At(across);
        out[i].colour = colour;
        out[i].thickness = CPixel::A(colour) >= 1 ? MixWord(point.thickness[0], point.thickness[1], across) : 0;
        out[i].sheen = MixWord(point.sheen[0], point.sheen[1], across);
        out[i].metal = MixWord(point.metal[0], point.metal[1], across);
    }
}

void MixPoint(CHeadRecord* out, const Point& point, const float* t, int32_t count)
{
#if defined(PX_HEAD_ROWS_AVX2)
    // From eight cells on, a padded tail from three (below, the baseline is the faster: BM_HeadRowForms).
    if (count >= 8 && ChosenSimdForms() == SimdForms::AVX2) {
        WideWithPaddedTail<8>(
            out, t, count, 3,
            [&point](CHeadRecord* o, const float* m, int32_t n) { return MixPointAVX2(o, point, m, n); },
            [&](int32_t from, int32_t to) { MixPointBaseline(out, point, t, from, to); });
        return;
    }
#endif
    MixPointBaseline(out, point, t, 0, count);
}

void MixPointColoursBaseline(
    uint32_t* out, const CPixel::BilinearRows& colours, const float* t, int32_t from, int32_t count)
{
    for (int32_t i = from; i < count; ++i)
        out[i] = colours.At(AcrossOf(t[i]));
}

void MixPointColours(uint32_t* out, const CPixel::BilinearRows& colours, const float* t, int32_t count)
{
    int32_t done = 0;
#if defined(PX_HEAD_ROWS_AVX2)
    if (count >= 8 && ChosenSimdForms() == SimdForms::AVX2)
        done = MixPointColoursAVX2(out, colours, t, count);
#endif
    MixPointColoursBaseline(out, colours, t, done, count);
}

void MixWindowColoursBaseline(uint32_t* out, const Window& window, const float* t, int32_t from, int32_t count)
{
    const TableValues& a = window.values[0];
    const TableValues& b = window.values[1];
    for (int32_t i = from; i < count; ++i) {
        const float mix = !(t[i] > 0) ? 0 : (t[i] > 1.0f ? 1.0f : t[i]);
        const double keep = 1.0 - static_cast<double>(mix);
        const double take = static_cast<double>(mix);
        // MixWindowBaseline's colour: both tables mixed, or the one that has paint with its alpha scaled
        // by its own weight.
        double alpha = 0, red = 0, green = 0, blue = 0;
        if (window.has[0] && window.has[1]) {
            alpha = keep * a.alpha + take * b.alpha;
            red = keep * a.red + take * b.red;
            green = keep * a.green + take * b.green;
            blue = keep * a.blue + take * b.blue;
        } else if (window.has[0] || window.has[1]) {
            const TableValues& only = window.has[0] ? a : b;
            alpha = only.alpha * (window.has[0] ? keep : take);
            red = only.red;
            green = only.green;
            blue = only.blue;
        }
        out[i] = CPixel::Pack(ByteOf(alpha), ByteOf(red), ByteOf(green), ByteOf(blue));
    }
}

void MixWindowColours(uint32_t* out, const Window& window, const float* t, int32_t count)
{
#if defined(PX_HEAD_ROWS_AVX2)
    if (ChosenSimdForms() == SimdForms::AVX2) {
        MixWindowColoursAVX2(out, window, t, count);
        return;
    }
#endif
    MixWindowColoursBaseline(out, window, t, 0, count);
}

} // namespace headrows
