#include <imaging/PNGRowFilters.h>

#include <foundation/CJobCounter.h>
#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace {

// A filtered byte's cost: its magnitude as a signed value.
inline uint32_t Magnitude(uint8_t v)
{
    return v < 128 ? v : 256u - v;
}

uint64_t CostOf(const uint8_t* bytes, int32_t n)
{
    uint64_t sum = 0;
    for (int32_t i = 0; i < n; ++i)
        sum += Magnitude(bytes[i]);
    return sum;
}

void SubRow(const uint8_t* row, int32_t n, int32_t bpp, uint8_t* out)
{
    const int32_t lead = std::min(bpp, n);
    std::memcpy(out, row, static_cast<size_t>(lead));
    for (int32_t i = lead; i < n; ++i)
        out[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
}

void UpRow(const uint8_t* row, const uint8_t* above, int32_t n, uint8_t* out)
{
    for (int32_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(row[i] - above[i]);
}

void AverageRow(const uint8_t* row, const uint8_t* above, int32_t n, int32_t bpp, uint8_t* out)
{
    const int32_t lead = std::min(bpp, n);
    for (int32_t i = 0; i < lead; ++i)
        out[i] = static_cast<uint8_t>(row[i] - (above[i] >> 1));
    for (int32_t i = lead; i < n; ++i)
        out[i] = static_cast<uint8_t>(row[i] - ((above[i] + row[i - bpp]) >> 1));
}

// The Paeth predictor: of left a, above b and above-left c, the one nearest a + b - c (a, then b, on a
// tie); the first pixel has no left neighbours, so it is predicted from above.
void PaethRow(const uint8_t* row, const uint8_t* above, int32_t n, int32_t bpp, uint8_t* out)
{
    const int32_t lead = std::min(bpp, n);
    for (int32_t i = 0; i < lead; ++i)
        out[i] = static_cast<uint8_t>(row[i] - above[i]);
    for (int32_t i = lead; i < n; ++i) {
        const int32_t a = row[i - bpp];
        const int32_t b = above[i];
        const int32_t c = above[i - bpp];
        const int32_t p = b - c;
        const int32_t q = a - c;
        const int32_t pa = p < 0 ? -p : p;
        const int32_t pb = q < 0 ? -q : q;
        const int32_t pc = p + q < 0 ? -(p + q) : p + q;
        const int32_t predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        out[i] = static_cast<uint8_t>(row[i] - predicted);
    }
}

int32_t PixelBytes(host::CodecPixels form)
{
    return form == host::CodecPixels::ARGB32 ? 4 : 1;
}

// Rows [first, first + count) of a picture filtered by one job, each job with its own scratch rows.
struct FilterBand {
    const uint8_t* pixels;
    int32_t width;
    uint8_t tried;
    int32_t rowBytes;
    host::CodecPixels form;
    // The row first's place in the filtered rows.
    uint8_t* out;
    int32_t first;
    int32_t count;
    std::atomic<int32_t>* failed;
};

// Row y in the PNG's byte order: ARGB32 words (bytes blue, green, red, alpha) into red, green, blue,
// alpha in to; grey rows are used where they lie.
const uint8_t* PNGOrderRow(const FilterBand& band, int32_t y, uint8_t* to)
{
    const uint8_t* from = band.pixels + static_cast<ptrdiff_t>(y) * band.rowBytes;
    if (band.form != host::CodecPixels::ARGB32)
        return from;
    for (int32_t x = 0; x < band.width; ++x) {
        to[4 * x] = from[4 * x + 2];
        to[4 * x + 1] = from[4 * x + 1];
        to[4 * x + 2] = from[4 * x];
        to[4 * x + 3] = from[4 * x + 3];
    }
    return to;
}

void FilterBandRows(void* context, uintptr_t)
{
    const FilterBand& band = *static_cast<const FilterBand*>(context);
    const int32_t bytes = band.width * PixelBytes(band.form);
    const size_t n = static_cast<size_t>(bytes);
    // Two rows in the PNG's order (this one and the one above), the zero row above the first one, and
    // the filter's two rows.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[n * 5]);
    if (!scratch) {
        band.failed->store(kResultOutOfMemory);
        return;
    }
    uint8_t* rows[2] = { scratch.get(), scratch.get() + n };
    uint8_t* zeros = scratch.get() + 2 * n;
    uint8_t* work = scratch.get() + 3 * n;
    std::memset(zeros, 0, n);
    const uint8_t* above = band.first > 0 ? PNGOrderRow(band, band.first - 1, rows[(band.first - 1) & 1]) : zeros;
    for (int32_t y = band.first; y < band.first + band.count; ++y) {
        const uint8_t* row = PNGOrderRow(band, y, rows[y & 1]);
        uint8_t* out = band.out + static_cast<ptrdiff_t>(y - band.first) * (bytes + 1);
        FilterPNGRow(row, above, bytes, PixelBytes(band.form), band.tried, out, work);
        above = row;
    }
}

} // namespace

int64_t FilteredPNGRowBytes(int32_t width, host::CodecPixels form)
{
    return width > 0 ? static_cast<int64_t>(width) * PixelBytes(form) + 1 : 0;
}

uint8_t PNGFiltersTried(int32_t width, int32_t height)
{
    uint8_t tried = 0x1F;
    if (width == 1)
        tried &= static_cast<uint8_t>(~((1u << 1) | (1u << 3) | (1u << 4)));
    if (height == 1)
        tried &= static_cast<uint8_t>(~((1u << 2) | (1u << 3) | (1u << 4)));
    return tried;
}

void FilterPNGRow(
    const uint8_t* row, const uint8_t* above, int32_t bytes, int32_t bpp, uint8_t tried, uint8_t* out, uint8_t* scratch)
{
    uint8_t* trial = scratch;
    uint8_t* best = scratch + bytes;
    const uint8_t* chosen = row;
    uint8_t type = 0;
    uint64_t least = CostOf(row, bytes);
    for (uint8_t filter = 1; filter <= 4; ++filter) {
        if (!(tried & (1u << filter)))
            continue;
        if (filter == 1)
            SubRow(row, bytes, bpp, trial);
        else if (filter == 2)
            UpRow(row, above, bytes, trial);
        else if (filter == 3)
            AverageRow(row, above, bytes, bpp, trial);
        else
            PaethRow(row, above, bytes, bpp, trial);
        const uint64_t cost = CostOf(trial, bytes);
        if (cost < least) {
            least = cost;
            type = filter;
            std::swap(trial, best);
            chosen = best;
        }
    }
    out[0] = type;
    std::memcpy(out + 1, chosen, static_cast<size_t>(bytes));
}

namespace {

// One job of the PNG writer's batch.
struct WriterJob {
    void (*job)(void* context, int32_t index);
    void* context;
};

void RunWriterJob(void* context, uintptr_t index)
{
    const WriterJob& posted = *static_cast<const WriterJob*>(context);
    posted.job(posted.context, static_cast<int32_t>(index));
}

void RunWriterJobs(void*, int32_t count, void (*job)(void* context, int32_t index), void* context)
{
    WriterJob posted { job, context };
    CJobCounter counter;
    for (int32_t i = 0; i < count; ++i) {
        // A job the pool cannot take runs here instead.
        if (counter.RunHandler(RunWriterJob, &posted, static_cast<uintptr_t>(i)) != 0)
            RunWriterJob(&posted, static_cast<uintptr_t>(i));
    }
    counter.WaitAll();
}

} // namespace

host::ParallelJobs PNGWorkerJobs()
{
    return host::ParallelJobs { RunWriterJobs, nullptr };
}

int32_t FilterPNGRows(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, host::CodecPixels form,
    int32_t first, int32_t count, uint8_t* out)
{
    if (!pixels || !out || width <= 0 || first < 0 || count <= 0 || count > height - first)
        return kResultBadArgument;
    constexpr int32_t kMaxBands = 64;
    constexpr int32_t kLeastBandRows = 16;
    const int32_t workers = g_fThreading ? std::max(1, g_nWorkerCount.load()) : 1;
    const int32_t bands = std::clamp(std::min(2 * workers, count / kLeastBandRows), 1, kMaxBands);
    std::atomic<int32_t> failed { kResultOK };
    FilterBand jobs[kMaxBands];
    CJobCounter counter;
    for (int32_t b = 0; b < bands; ++b) {
        const int32_t from = static_cast<int32_t>(static_cast<int64_t>(count) * b / bands);
        const int32_t to = static_cast<int32_t>(static_cast<int64_t>(count) * (b + 1) / bands);
        uint8_t* at = out + static_cast<ptrdiff_t>(from) * FilteredPNGRowBytes(width, form);
        jobs[b] = FilterBand { pixels, width, PNGFiltersTried(width, height), rowBytes, form, at, first + from,
            to - from, &failed };
        // A job the pool cannot take runs here instead.
        if (bands == 1 || counter.RunHandler(FilterBandRows, &jobs[b], 0) != 0)
            FilterBandRows(&jobs[b], 0);
    }
    counter.WaitAll();
    return failed.load();
}
