#include <imaging/Blur.h>

#include <foundation/CJobCounter.h>
#include <foundation/CThreadPool.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage.h>
#include <imaging/CImage16.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// At most this many bands per phase, whatever the worker count.
constexpr int32_t kMaxBands = 8;
// Columns gathered into one line buffer at a time: 16 adjacent 32-bit words fill one 64-byte cache line
// per row. Columns are independent, so the grouping never changes a value.
constexpr int32_t kColumnGroup = 16;

// What one area holds: which 16-bit values of each pixel are blurred.
enum class BlurLayout : int32_t { LowHalf, HighHalf, BothHalves, Pixels16 };

enum class BlurDirection : int32_t { Columns = 0, Rows = 1 };

// One job's record: the area, the rows or columns it covers, the radius levels and its line buffers.
// The records of one call live on the calling thread's stack; each job only reads its own.
struct CBlurBand {
    const CImNavBase* nav { nullptr };
    int32_t first { 0 };
    int32_t count { 0 };
    float levels { 0.0f };
    BlurDirection direction { BlurDirection::Rows };
    BlurLayout layout { BlurLayout::Pixels16 };
    uint16_t* scratch { nullptr };
};

int32_t ValuesPerPixel(BlurLayout layout)
{
    return layout == BlurLayout::BothHalves ? 2 : 1;
}

// The calling thread's line buffers: grown when a blur needs more, never shrunk, freed when the thread
// ends. A blur posts jobs and waits for them before returning, so one block per calling thread is enough.
class CBlurScratch {
public:
    CBlurScratch() = default;
    CBlurScratch(const CBlurScratch&) = delete;
    CBlurScratch& operator=(const CBlurScratch&) = delete;
    ~CBlurScratch() { PXFree(m_data); }

    // At least count values, or null when memory runs out (the old block is kept).
    uint16_t* Reserve(size_t count)
    {
        count = std::max<size_t>(count, 1);
        if (count > m_capacity) {
            void* grown = PXRealloc(m_data, count * sizeof(uint16_t));
            if (!grown)
                return nullptr;
            m_data = static_cast<uint16_t*>(grown);
            m_capacity = count;
        }
        return m_data;
    }

private:
    uint16_t* m_data { nullptr };
    size_t m_capacity { 0 };
};

uint16_t* ThreadScratch(size_t count)
{
    thread_local CBlurScratch scratch;
    return scratch.Reserve(count);
}

int32_t StartStrideForLevels(float levels)
{
    // A level count of 32 or more (an infinite radius) or not a number leaves no pass to make.
    if (!(levels < 32.0f))
        return 0;
    levels = std::max(levels, 0.0f);
    // Strides of 2^30 and 2^31 exceed every line (sides are at most 32767), so both are first halved
    // down to the line at full strength: 2^30 stands for either and keeps the stride a positive int.
    return static_cast<int32_t>(1u << std::min(static_cast<uint32_t>(levels), 30u));
}

uint32_t FractionForLevels(float levels)
{
    if (!(levels < 32.0f))
        return 0;
    levels = std::max(levels, 0.0f);
    const double whole = std::trunc(static_cast<double>(levels));
    return static_cast<uint32_t>((static_cast<double>(levels) - whole) * 65536.0);
}

// One pass over a line buffer of n positions with c independent values each (position-major), reading
// in and writing out. Position p's neighbours are p - stride and p + stride; outside the line they are
// e0 (first) and eN (last), the values before the line's first pass. Positions whose neighbours both
// lie inside form one flat run over the buffer, so the compiler vectorises it.
template<typename Op>
void LinePass(const uint16_t* in, uint16_t* out, int32_t n, int32_t c, int32_t stride, const uint16_t* e0,
    const uint16_t* eN, Op op)
{
    const int32_t leftEnd = std::min(stride, n); // p < leftEnd: left neighbour outside
    const int32_t rightStart = std::max(n - stride, leftEnd); // p >= rightStart: right neighbour outside
    auto edge = [&](int32_t p) {
        for (int32_t k = 0; k < c; ++k) {
            const size_t q = static_cast<size_t>(p) * c + k;
            const uint32_t left = p - stride >= 0 ? in[q - static_cast<size_t>(stride) * c] : e0[k];
            const uint32_t right = p + stride < n ? in[q + static_cast<size_t>(stride) * c] : eN[k];
            out[q] = static_cast<uint16_t>(op(left, in[q], right));
        }
    };
    for (int32_t p = 0; p < leftEnd; ++p)
        edge(p);
    const size_t d = static_cast<size_t>(stride) * c;
    const size_t end = static_cast<size_t>(rightStart) * c;
    for (size_t q = static_cast<size_t>(leftEnd) * c; q < end; ++q)
        out[q] = static_cast<uint16_t>(op(in[q - d], in[q], in[q + d]));
    for (int32_t p = rightStart; p < n; ++p)
        edge(p);
}

// Blurs a line buffer of n positions x c values with start stride s and fraction f (16.16, 0..65536);
// buffer b is scratch of the same size. Returns the buffer that holds the result.
//   first pass, w = f >> 2:   v' = (v * (65536 - 2w) + (left + right) * w) >> 16
//   then strides s/2 .. 1:    v' = (left + 2v + right + 2) >> 2 along rows, without the + 2 along columns
// Every value stays within 0..65535, so the products fit in 32 bits.
uint16_t* BlurLine(uint16_t* a, uint16_t* b, int32_t n, int32_t c, int32_t s, uint32_t f, BlurDirection direction)
{
    if (s > n) {
        while (s > n)
            s >>= 1;
        f = 65536;
    }
    if (s == 0 || n < 2)
        return a;
    uint16_t e0[2 * kColumnGroup];
    uint16_t eN[2 * kColumnGroup];
    for (int32_t k = 0; k < c; ++k) {
        e0[k] = a[k];
        eN[k] = a[static_cast<size_t>(n - 1) * c + k];
    }
    const uint32_t w = f >> 2;
    // w = 0 leaves every value as it is: v * 65536 >> 16.
    if (w != 0) {
        const uint32_t centre = 65536u - 2u * w;
        LinePass(a, b, n, c, s, e0, eN,
            [centre, w](uint32_t left, uint32_t v, uint32_t right) { return (v * centre + (left + right) * w) >> 16; });
        std::swap(a, b);
    }
    const uint32_t bias = direction == BlurDirection::Rows ? 2u : 0u;
    for (int32_t stride = s >> 1; stride >= 1; stride >>= 1) {
        LinePass(a, b, n, c, stride, e0, eN,
            [bias](uint32_t left, uint32_t v, uint32_t right) { return (left + 2u * v + right + bias) >> 2; });
        std::swap(a, b);
    }
    return a;
}

// Reading and writing the blurred values of one pixel: word halves or 16-bit pixels.
inline void LoadPixel(BlurLayout layout, const uint8_t* pixel, uint16_t* values)
{
    if (layout == BlurLayout::Pixels16) {
        values[0] = *reinterpret_cast<const uint16_t*>(pixel);
        return;
    }
    const uint32_t word = *reinterpret_cast<const uint32_t*>(pixel);
    if (layout == BlurLayout::LowHalf)
        values[0] = static_cast<uint16_t>(word);
    else if (layout == BlurLayout::HighHalf)
        values[0] = static_cast<uint16_t>(word >> 16);
    else {
        values[0] = static_cast<uint16_t>(word);
        values[1] = static_cast<uint16_t>(word >> 16);
    }
}

inline void StorePixel(BlurLayout layout, uint8_t* pixel, const uint16_t* values)
{
    if (layout == BlurLayout::Pixels16) {
        *reinterpret_cast<uint16_t*>(pixel) = values[0];
        return;
    }
    uint32_t& word = *reinterpret_cast<uint32_t*>(pixel);
    if (layout == BlurLayout::LowHalf)
        word = (word & 0xFFFF0000u) | values[0];
    else if (layout == BlurLayout::HighHalf)
        word = (word & 0x0000FFFFu) | (static_cast<uint32_t>(values[0]) << 16);
    else
        word = (static_cast<uint32_t>(values[1]) << 16) | values[0];
}

// The line-buffer values one job needs: two buffers for a row, or for a group of columns.
size_t ScratchPerJob(const CImNavBase& nav, BlurLayout layout)
{
    const size_t per = static_cast<size_t>(ValuesPerPixel(layout));
    const size_t row = static_cast<size_t>(nav.Width()) * per;
    const size_t group = static_cast<size_t>(nav.Height()) * per * kColumnGroup;
    return 2 * std::max(row, group);
}

void BlurRows(const CBlurBand& band, int32_t s, uint32_t f)
{
    const CImNavBase& nav = *band.nav;
    const int32_t c = ValuesPerPixel(band.layout);
    const int32_t width = nav.Width();
    const int32_t bytes = nav.BytesPerPixel();
    uint16_t* a = band.scratch;
    uint16_t* b = band.scratch + static_cast<size_t>(width) * c;
    const int32_t last = std::min(band.first + band.count, nav.Height());
    for (int32_t y = band.first; y < last; ++y) {
        uint8_t* row = nav.RowAddress(y);
        for (int32_t x = 0; x < width; ++x)
            LoadPixel(band.layout, row + static_cast<ptrdiff_t>(x) * bytes, a + static_cast<size_t>(x) * c);
        const uint16_t* result = BlurLine(a, b, width, c, s, f, BlurDirection::Rows);
        for (int32_t x = 0; x < width; ++x)
            StorePixel(band.layout, row + static_cast<ptrdiff_t>(x) * bytes, result + static_cast<size_t>(x) * c);
    }
}

// Columns x0 .. x0 + group - 1 gathered into one line buffer, position-major (row y holds group x c
// values), blurred together and scattered back.
void BlurColumnGroup(const CBlurBand& band, int32_t x0, int32_t group, int32_t s, uint32_t f)
{
    const CImNavBase& nav = *band.nav;
    const int32_t per = ValuesPerPixel(band.layout);
    const int32_t c = group * per;
    const int32_t height = nav.Height();
    const int32_t bytes = nav.BytesPerPixel();
    uint16_t* a = band.scratch;
    uint16_t* b = band.scratch + static_cast<size_t>(height) * c;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = nav.RowAddress(y) + static_cast<ptrdiff_t>(x0) * bytes;
        uint16_t* line = a + static_cast<size_t>(y) * c;
        for (int32_t x = 0; x < group; ++x)
            LoadPixel(band.layout, row + static_cast<ptrdiff_t>(x) * bytes, line + x * per);
    }
    const uint16_t* result = BlurLine(a, b, height, c, s, f, BlurDirection::Columns);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = nav.RowAddress(y) + static_cast<ptrdiff_t>(x0) * bytes;
        const uint16_t* line = result + static_cast<size_t>(y) * c;
        for (int32_t x = 0; x < group; ++x)
            StorePixel(band.layout, row + static_cast<ptrdiff_t>(x) * bytes, line + x * per);
    }
}

void BlurColumns(const CBlurBand& band, int32_t s, uint32_t f)
{
    const int32_t last = std::min(band.first + band.count, band.nav->Width());
    for (int32_t x = band.first; x < last; x += kColumnGroup)
        BlurColumnGroup(band, x, std::min(kColumnGroup, last - x), s, f);
}

void RunBand(uintptr_t arg)
{
    const CBlurBand& band = *reinterpret_cast<const CBlurBand*>(arg);
    // Each job derives the stride and fraction from its record's levels.
    const int32_t s = StartStrideForLevels(band.levels);
    const uint32_t f = FractionForLevels(band.levels);
    if (band.direction == BlurDirection::Rows)
        BlurRows(band, s, f);
    else
        BlurColumns(band, s, f);
}

bool UseThreads(const CImNavBase& nav)
{
    const int32_t workers = g_nWorkerCount;
    return g_fThreading && workers >= 2 && nav.Width() >= 8 && nav.Height() >= 8 && nav.Width() >= 2 * workers
        && nav.Height() >= 2 * workers;
}

// One phase on the pool: the lines 0 .. total - 1 cut into at most bandCount bands of
// max(4, total / (bandCount - 1) + 1) lines, one job each, then waited for.
void RunPhase(CBlurBand* bands, int32_t bandCount, int32_t total, BlurDirection direction)
{
    const int32_t size = std::max(4, total / (bandCount - 1) + 1);
    CJobCounter counter;
    int32_t start = 0;
    for (int32_t k = 0; k < bandCount; ++k) {
        const int32_t count = std::min(size, total - start);
        if (count < 1)
            break;
        bands[k].first = start;
        bands[k].count = count;
        bands[k].direction = direction;
        // A job the pool cannot take runs here instead, so every line is blurred whatever happens.
        if (counter.RunFunction(RunBand, reinterpret_cast<uintptr_t>(&bands[k])) != 0)
            RunBand(reinterpret_cast<uintptr_t>(&bands[k]));
        start += count;
    }
    counter.WaitAll();
}

uint32_t BlurArea(const CImNavBase& nav, float levels, BlurLayout layout)
{
    const bool threaded = UseThreads(nav);
    const int32_t bandCount = threaded ? std::min(2 * g_nWorkerCount + 1, kMaxBands) : 1;
    const size_t perJob = ScratchPerJob(nav, layout);
    uint16_t* scratch = ThreadScratch(perJob * static_cast<size_t>(bandCount));
    if (!scratch)
        return 0;
    CBlurBand bands[kMaxBands];
    for (int32_t k = 0; k < bandCount; ++k) {
        bands[k].nav = &nav;
        bands[k].levels = levels;
        bands[k].layout = layout;
        bands[k].scratch = scratch + perJob * static_cast<size_t>(k);
    }
    if (!threaded) {
        bands[0].first = 0;
        bands[0].count = nav.Height();
        bands[0].direction = BlurDirection::Rows;
        RunBand(reinterpret_cast<uintptr_t>(&bands[0]));
        bands[0].count = nav.Width();
        bands[0].direction = BlurDirection::Columns;
        RunBand(reinterpret_cast<uintptr_t>(&bands[0]));
        return 1;
    }
    RunPhase(bands, bandCount, nav.Height(), BlurDirection::Rows);
    RunPhase(bands, bandCount, nav.Width(), BlurDirection::Columns);
    return 1;
}

bool RadiusIsTiny(float radius)
{
    // Not a number does not count as tiny; it gives no pass later on.
    return radius < 1e-6f;
}

} // namespace

BlurLevels BlurLevelsForRadius(float radius)
{
    if (radius < 1.0f)
        radius = radius * 0.5f + 0.5f;
    BlurLevels result;
    const float lnRadius = static_cast<float>(std::log(static_cast<double>(radius)));
    result.radiusLevels = lnRadius / 0.6931472f + 1.0f;
    result.startStride = StartStrideForLevels(result.radiusLevels);
    result.fraction = FractionForLevels(result.radiusLevels);
    return result;
}

uint32_t BlurNav(CImNav* nav, float radius, WordHalf half)
{
    if (RadiusIsTiny(radius))
        return 1;
    if (!nav || !nav->IsLocked() || nav->BytesPerPixel() != 4)
        return 0;
    const BlurLayout layout = half == WordHalf::High ? BlurLayout::HighHalf : BlurLayout::LowHalf;
    return BlurArea(*nav, BlurLevelsForRadius(radius).radiusLevels, layout);
}

uint32_t BlurNavBothHalves(CImNav* nav, float radius)
{
    if (!nav || !nav->IsLocked() || nav->BytesPerPixel() != 4)
        return 0;
    if (RadiusIsTiny(radius))
        return 1;
    return BlurArea(*nav, BlurLevelsForRadius(radius).radiusLevels, BlurLayout::BothHalves);
}

uint32_t BlurNav16(CImNav16* nav, float radius)
{
    if (!nav || !nav->IsLocked() || nav->BytesPerPixel() != 2)
        return 0;
    if (RadiusIsTiny(radius))
        return 1;
    return BlurArea(*nav, BlurLevelsForRadius(radius).radiusLevels, BlurLayout::Pixels16);
}

uint32_t BlurImage(CImage* image, float radius, WordHalf half)
{
    CImNav nav(image);
    if (!nav.IsLocked())
        return 0;
    return BlurNav(&nav, radius, half);
}

uint32_t BlurImage16(CImage16* image, float radius)
{
    if (!image || !image->HasBuffer())
        return 0;
    CImNav16 nav(image);
    if (!nav.IsLocked())
        return 0;
    return BlurNav16(&nav, radius);
}
