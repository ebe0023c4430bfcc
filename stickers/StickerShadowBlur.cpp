#include <stickers/StickerShadowBlur.h>

#include <foundation/CThreadPool.h>
#include <imaging/Blur.h>
#include <stickers/StickerBands.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

// Columns blurred together, position-major in one line buffer: 16 values of a row are one 32-byte load.
constexpr int32_t kColumnGroup = 16;

// One direction's passes for lines of n positions (BlurNav16's rule): a fractional pass at the start
// stride s with weight w (none when w is 0), then 1-2-1 passes at s / 2 .. 1; none at all when s is 0
// or the line is shorter than 2. A start stride past the line is halved to it at full weight.
struct LinePlan {
    int32_t stride { 0 };
    uint32_t weight { 0 };
    int32_t reach { 0 }; // the sum of the strides: how far a value spreads
    bool active { false };
};

LinePlan PlanLine(const BlurLevels& levels, int32_t n)
{
    int32_t s = levels.startStride;
    uint32_t f = levels.fraction;
    if (s > n) {
        while (s > n)
            s >>= 1;
        f = 65536;
    }
    if (s == 0 || n < 2)
        return LinePlan {};
    const uint32_t w = f >> 2;
    return LinePlan { s, w, (w != 0 ? s : 0) + s - 1, true };
}

// --- Passes over a flat run: out[q] = op(in[q - d], in[q], in[q + d]) for q in [0, count). ---

// v' = (v (65536 - 2w) + (l + r) w) >> 16, written as v + ((w (l + r - 2v)) >> 16) (v 65536 is a whole
// multiple of 65536, so the floor moves past it): |w (l + r - 2v)| <= 16384 x 131070 < 2^31.
inline uint16_t FractionValue(uint32_t l, uint32_t v, uint32_t r, int32_t w)
{
    const int32_t t = static_cast<int32_t>(l + r) - 2 * static_cast<int32_t>(v);
    return static_cast<uint16_t>(static_cast<int32_t>(v) + ((w * t) >> 16));
}

// (l + 2v + r + bias) >> 2 with bias 2 (rows) or 0 (columns), as averages that never pass 16 bits:
// h = floor((l + r) / 2); with l + r = 2h + e (e 0 or 1), (2h + e + 2v + 2) >> 2 = (h + v + 1) >> 1 and
// (2h + e + 2v) >> 2 = (h + v) >> 1, the e / 4 never reaching the next whole number.
inline uint16_t SmoothValue(uint32_t l, uint32_t v, uint32_t r, bool roundUp)
{
    const uint32_t h = (l & r) + ((l ^ r) >> 1);
    return static_cast<uint16_t>(roundUp ? (h + v + 1) >> 1 : (h & v) + ((h ^ v) >> 1));
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_SHADOW_BLUR_AVX2 1

// Four values of each 128-bit half in 32-bit lanes: v + ((w (l + r - 2v)) >> 16).
__attribute__((target("avx2"))) inline __m256i FractionLanes(__m256i l, __m256i v, __m256i r, __m256i weight)
{
    const __m256i t = _mm256_sub_epi32(_mm256_add_epi32(l, r), _mm256_add_epi32(v, v));
    return _mm256_add_epi32(v, _mm256_srai_epi32(_mm256_mullo_epi32(t, weight), 16));
}

__attribute__((target("avx2"))) size_t FractionRunAVX2(
    const uint16_t* in, uint16_t* out, size_t count, size_t d, int32_t w)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weight = _mm256_set1_epi32(w);
    size_t q = 0;
    for (; q + 16 <= count; q += 16) {
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + q - d));
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + q));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + q + d));
        // The low and high four values of each 128-bit half; the pack puts them back in order.
        const __m256i low = FractionLanes(
            _mm256_unpacklo_epi16(l, zero), _mm256_unpacklo_epi16(v, zero), _mm256_unpacklo_epi16(r, zero), weight);
        const __m256i high = FractionLanes(
            _mm256_unpackhi_epi16(l, zero), _mm256_unpackhi_epi16(v, zero), _mm256_unpackhi_epi16(r, zero), weight);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + q), _mm256_packus_epi32(low, high));
    }
    return q;
}

__attribute__((target("avx2"))) size_t SmoothRunAVX2(
    const uint16_t* in, uint16_t* out, size_t count, size_t d, bool roundUp)
{
    size_t q = 0;
    for (; q + 16 <= count; q += 16) {
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + q - d));
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + q));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + q + d));
        const __m256i h = _mm256_add_epi16(_mm256_and_si256(l, r), _mm256_srli_epi16(_mm256_xor_si256(l, r), 1));
        const __m256i s = roundUp
            ? _mm256_avg_epu16(h, v)
            : _mm256_add_epi16(_mm256_and_si256(h, v), _mm256_srli_epi16(_mm256_xor_si256(h, v), 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + q), s);
    }
    return q;
}
#endif

void FractionRun(SimdForms forms, const uint16_t* in, uint16_t* out, size_t count, size_t d, int32_t w)
{
    size_t q = 0;
#if defined(PX_SHADOW_BLUR_AVX2)
    if (forms == SimdForms::AVX2)
        q = FractionRunAVX2(in, out, count, d, w);
#else
    (void)forms;
#endif
    const uint16_t* before = in - d; // the neighbours d values back and on (q - d would wrap as unsigned)
    const uint16_t* after = in + d;
    for (; q < count; ++q)
        out[q] = FractionValue(before[q], in[q], after[q], w);
}

void SmoothRun(SimdForms forms, const uint16_t* in, uint16_t* out, size_t count, size_t d, bool roundUp)
{
    size_t q = 0;
#if defined(PX_SHADOW_BLUR_AVX2)
    if (forms == SimdForms::AVX2)
        q = SmoothRunAVX2(in, out, count, d, roundUp);
#else
    (void)forms;
#endif
    const uint16_t* before = in - d;
    const uint16_t* after = in + d;
    for (; q < count; ++q)
        out[q] = SmoothValue(before[q], in[q], after[q], roundUp);
}

// --- Lines. ---

// A window of a line in its buffers: positions [lo, hi) of c values each (position-major), after
// plan.stride positions of the line's first value before the line and as many of its last after it
// (a neighbour before the window is either past the line's start, reading that value, or a zero one,
// and then the start value is zero too; likewise after). Both buffers hold the same pads.
struct LineBuffers {
    uint16_t* a;
    uint16_t* b;
    int32_t pad;
    int32_t length; // hi - lo
    int32_t c;
};

// Runs a direction's passes over the window; returns the buffer that holds the result.
const uint16_t* BlurWindow(SimdForms forms, LineBuffers line, const LinePlan& plan, bool rows)
{
    const size_t c = static_cast<size_t>(line.c);
    const size_t start = static_cast<size_t>(line.pad) * c, count = static_cast<size_t>(line.length) * c;
    uint16_t* a = line.a;
    uint16_t* b = line.b;
    if (plan.weight != 0) {
        FractionRun(forms, a + start, b + start, count, static_cast<size_t>(plan.stride) * c,
            static_cast<int32_t>(plan.weight));
        std::swap(a, b);
    }
    for (int32_t d = plan.stride >> 1; d >= 1; d >>= 1) {
        SmoothRun(forms, a + start, b + start, count, static_cast<size_t>(d) * c, rows);
        std::swap(a, b);
    }
    return a + start;
}

// Sets both buffers' pads: pad positions of first (c values) before, of last after.
void SetPads(LineBuffers line, const uint16_t* first, const uint16_t* last)
{
    const size_t c = static_cast<size_t>(line.c);
    const size_t end = static_cast<size_t>(line.pad + line.length) * c;
    for (uint16_t* buffer : { line.a, line.b }) {
        for (int32_t p = 0; p < line.pad; ++p) {
            std::memcpy(buffer + static_cast<size_t>(p) * c, first, c * sizeof(uint16_t));
            std::memcpy(buffer + end + static_cast<size_t>(p) * c, last, c * sizeof(uint16_t));
        }
    }
}

struct BlurJob {
    const StickerShadowMask* mask;
    SimdForms forms;
    LinePlan rowPlan, columnPlan;
    int32_t top, bottom; // the rows with spans
    int32_t left, right; // the columns the row pass writes
    int32_t upper, lower; // the rows the column pass writes
    std::atomic<bool> failed { false };
};

uint16_t* RowOf(const StickerShadowMask& mask, int32_t y)
{
    return mask.values + static_cast<int64_t>(y) * mask.rowValues;
}

// Row y: its span blurred over the window the span reaches; the rest of [left, right) zero.
void BlurMaskRow(const BlurJob& job, int32_t y, LineBuffers line)
{
    const StickerShadowMask& mask = *job.mask;
    uint16_t* row = RowOf(mask, y);
    const int32_t a = mask.spanFirst[y], b = mask.spanEnd[y], n = mask.width;
    if (a >= b || !job.rowPlan.active) {
        const int32_t from = a < b ? a : job.right;
        std::fill(row + job.left, row + std::max(from, job.left), uint16_t { 0 });
        if (a < b)
            std::fill(row + b, row + job.right, uint16_t { 0 });
        return;
    }
    const int32_t lo = std::max(0, a - job.rowPlan.reach), hi = std::min(n, b + job.rowPlan.reach);
    const uint16_t first = a == 0 ? row[0] : uint16_t { 0 };
    const uint16_t last = b == n ? row[n - 1] : uint16_t { 0 };
    line.length = hi - lo;
    SetPads(line, &first, &last);
    uint16_t* window = line.a + line.pad;
    std::fill(window, window + (a - lo), uint16_t { 0 });
    std::memcpy(window + (a - lo), row + a, static_cast<size_t>(b - a) * sizeof(uint16_t));
    std::fill(window + (b - lo), window + (hi - lo), uint16_t { 0 });
    const uint16_t* result = BlurWindow(job.forms, line, job.rowPlan, true);
    std::fill(row + job.left, row + lo, uint16_t { 0 });
    std::memcpy(row + lo, result, static_cast<size_t>(hi - lo) * sizeof(uint16_t));
    std::fill(row + hi, row + job.right, uint16_t { 0 });
}

void BlurRowBand(const void* context, int32_t first, int32_t end)
{
    auto& job = *const_cast<BlurJob*>(static_cast<const BlurJob*>(context));
    const int32_t pad = job.rowPlan.stride;
    const size_t size = static_cast<size_t>(2 * pad + job.right - job.left);
    std::unique_ptr<uint16_t[]> buffers(new (std::nothrow) uint16_t[2 * size]);
    if (!buffers) {
        job.failed = true;
        return;
    }
    for (int32_t y = job.top + first; y < job.top + end; ++y)
        BlurMaskRow(job, y, LineBuffers { buffers.get(), buffers.get() + size, pad, 0, 1 });
}

// Columns [x, x + c): rows [top, bottom) read, the others zero, blurred over [upper, lower).
void BlurMaskColumns(const BlurJob& job, int32_t x, LineBuffers line)
{
    const StickerShadowMask& mask = *job.mask;
    const size_t c = static_cast<size_t>(line.c);
    const uint16_t zeros[kColumnGroup] = {};
    const uint16_t* first = job.top == 0 ? RowOf(mask, 0) + x : zeros;
    const uint16_t* last = job.bottom == mask.height ? RowOf(mask, mask.height - 1) + x : zeros;
    SetPads(line, first, last);
    uint16_t* window = line.a + static_cast<size_t>(line.pad) * c;
    for (int32_t y = job.upper; y < job.lower; ++y) {
        uint16_t* values = window + static_cast<size_t>(y - job.upper) * c;
        if (y >= job.top && y < job.bottom)
            std::memcpy(values, RowOf(mask, y) + x, c * sizeof(uint16_t));
        else
            std::fill(values, values + c, uint16_t { 0 });
    }
    const uint16_t* result = BlurWindow(job.forms, line, job.columnPlan, false);
    for (int32_t y = job.upper; y < job.lower; ++y)
        std::memcpy(RowOf(mask, y) + x, result + static_cast<size_t>(y - job.upper) * c, c * sizeof(uint16_t));
}

void BlurColumnBand(const void* context, int32_t first, int32_t end)
{
    auto& job = *const_cast<BlurJob*>(static_cast<const BlurJob*>(context));
    const int32_t pad = job.columnPlan.stride;
    const size_t size = static_cast<size_t>(2 * pad + job.lower - job.upper) * kColumnGroup;
    std::unique_ptr<uint16_t[]> buffers(new (std::nothrow) uint16_t[2 * size]);
    if (!buffers) {
        job.failed = true;
        return;
    }
    for (int32_t group = first; group < end; ++group) {
        const int32_t x = job.left + group * kColumnGroup;
        const int32_t c = std::min(kColumnGroup, job.right - x);
        BlurMaskColumns(job, x, LineBuffers { buffers.get(), buffers.get() + size, pad, job.lower - job.upper, c });
    }
}

} // namespace

bool BlurStickerShadow(SimdForms forms, const StickerShadowMask& mask, float radius, vCRect* support)
{
    *support = vCRect {};
    int32_t top = mask.height, bottom = 0, left = mask.width, right = 0;
    for (int32_t y = 0; y < mask.height; ++y) {
        if (mask.spanFirst[y] >= mask.spanEnd[y])
            continue;
        top = std::min(top, y);
        bottom = y + 1;
        left = std::min(left, mask.spanFirst[y]);
        right = std::max(right, mask.spanEnd[y]);
    }
    if (top >= bottom)
        return true;
    // A radius below 1e-6 leaves the mask as it is (BlurNav16 makes no pass).
    const BlurLevels levels = radius < 1e-6f ? BlurLevels {} : BlurLevelsForRadius(radius);
    BlurJob job;
    job.mask = &mask;
    job.forms = forms;
    job.rowPlan = PlanLine(levels, mask.width);
    job.columnPlan = PlanLine(levels, mask.height);
    job.top = top;
    job.bottom = bottom;
    job.left = std::max(0, left - job.rowPlan.reach);
    job.right = std::min(mask.width, right + job.rowPlan.reach);
    job.upper = std::max(0, top - job.columnPlan.reach);
    job.lower = std::min(mask.height, bottom + job.columnPlan.reach);
    RunStickerRowBands(bottom - top, &BlurRowBand, &job);
    if (job.columnPlan.active) {
        const int32_t groups = (job.right - job.left + kColumnGroup - 1) / kColumnGroup;
        RunStickerRowBands(groups, &BlurColumnBand, &job);
    }
    if (job.failed)
        return false;
    *support = vCRect { job.left, job.upper, job.right, job.lower };
    return true;
}
