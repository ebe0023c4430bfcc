// Rendering one placed sticker into its own image (the instance's rendered image):
//   1. geometry (StickerInstance.cpp), cut to the target's limit;
//   2. set B (slots 4..7) resampled into work images of the sticker bounds and composited;
//   3. the shadow mask from the colour work images' alpha, blurred only where its values can be non-zero;
//   4. set A (slots 0..3) resampled and composited over set B;
// Each set's colour image is scanned once for the columns with alpha in each row; the lit rows, the
// height map's resample and the shadow mask work inside them where they are all that can show.
//   5. the shadow under everything (the glow of a complete set would be clear: see RenderStickerImage).
// Notation: (L, T) the sticker bounds' top-left corner, W x H their size, (ox, oy) = (x - L, y - T) the
// sticker centre in work pixels, w' x h' the drawn size, rnd() rounding halves away from zero.
// Threads: the caller's thread; resample and row-band jobs run on the pool, each writing its own work
// image or its own rows, reading only the sticker's images.
#include <stickers/StickerRender.h>

#include <foundation/CJobCounter.h>
#include <foundation/CPixel.h>
#include <foundation/CThreadPool.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/SinCosTable.h>

#include <imaging/BilinearRows.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav16.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage16.h>
#include <imaging/CImage8.h>
#include <imaging/ColourModels.h>
#include <imaging/SimdForms.h>

#include <canvas/CPX3Renderer.h>

#include <stickers/CSticker.h>
#include <stickers/CStickerSheet.h>
#include <stickers/StickerBands.h>
#include <stickers/StickerInstance.h>
#include <stickers/StickerRenderScratch.h>
#include <stickers/StickerShadowBlur.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The most bytes one render's rendered image may take (the limit keeps it far below in practice).
constexpr int64_t kMaxRenderedBytes = int64_t { 1 } << 31;

bool IsEmpty(const vCRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

vCRect Intersect(const vCRect& a, const vCRect& b)
{
    return vCRect { std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom) };
}

int64_t RectBytes(const vCRect& r, int32_t bytesPerPixel)
{
    return IsEmpty(r) ? 0 : static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top) * bytesPerPixel;
}

uint32_t Alpha(uint32_t p)
{
    return p >> 24;
}

// The four work images of one set: a 32-bit colour image and three 8-bit images, each present only
// when the sticker has that slot. They are the scratch's images, drawn in their area { 0, 0, W, H }.
// With a colour image, per row the first and end column of its pixels with alpha (first = end: none);
// where the set has no shine or map weight image those are the only pixels a lit composite shows.
struct WorkSet {
    CImageBase* images[4] {};
    vCRect area {};
    const int32_t* first { nullptr };
    const int32_t* end { nullptr };
    bool Complete() const { return images[0] && images[1] && images[2] && images[3]; }
    bool Lit() const { return images[1] || images[2] || images[3]; }
    bool ShowsByAlpha() const { return images[0] && first && !images[2] && !images[3]; }
};

// --- Resampling. ---

struct ResampleJob {
    CImageBase* work;
    vCRect area; // the work image's drawn area
    const CImageBase* source;
    double ox, oy, angle, drawnWidth, drawnHeight;
    int32_t flipX, flipY;
    int32_t result;
    // An 8-bit map's columns [first, end) of each row, the only ones read later; null: every column.
    const int32_t* first;
    const int32_t* end;
};

int64_t Round64(double v)
{
    v = std::clamp(v, -9.0e18, 9.0e18);
    return static_cast<int64_t>(v < 0 ? v - 0.5 : v + 0.5);
}

// Positions further out than this sample nothing (the source counts as transparent outside).
constexpr int64_t kFar = int64_t { 1 } << 30;

// The 16.16 walk over the work image: x steps (du_dx, dv_dx), y steps (du_dy, dv_dy), and the first row's
// start (rowU, rowV).
struct WalkSteps {
    int64_t du_dx, dv_dx, du_dy, dv_dy, rowU, rowV;
};

// Work pixel (i, j) samples the source at u = Ws/2 + sx (cos (i - ox) - sin (j - oy)),
// v = Hs/2 + sy (sin (i - ox) + cos (j - oy)), with sx = Ws / w' and sy = Hs / h' (negated when
// mirrored). Positions are 16.16 fixed point, stepped: x steps (cos sx, sin sy), y steps (-sin sx,
// cos sy), each rnd(65536 x value); each row starts from the previous row's start plus the y steps.
WalkSteps StepsOf(const ResampleJob& job, const CImageBase* source)
{
    const double ws = source->Width(), hs = source->Height();
    float sinA = 0, cosA = 0;
    LookupSinCos(job.angle, sinA, cosA);
    const double sinD = sinA, cosD = cosA; // the rows step in double precision
    const double sx = ws / job.drawnWidth * (job.flipX ? -1.0 : 1.0);
    const double sy = hs / job.drawnHeight * (job.flipY ? -1.0 : 1.0);
    return WalkSteps { Round64(65536.0 * cosD * sx), Round64(65536.0 * sinD * sy), Round64(-65536.0 * sinD * sx),
        Round64(65536.0 * cosD * sy), Round64(65536.0 * (ws / 2 + sx * (cosD * -job.ox - sinD * -job.oy))),
        Round64(65536.0 * (hs / 2 + sy * (sinD * -job.ox + cosD * -job.oy))) };
}

// The colour work image. 0, or 5 when an image cannot be locked (the work image is then not written).
int32_t ResampleColourRows(const ResampleJob& job, CImageBase* source, WalkSteps steps)
{
    const int64_t far = kFar;
    const int64_t du_dx = steps.du_dx, dv_dx = steps.dv_dx, du_dy = steps.du_dy, dv_dy = steps.dv_dy;
    int64_t rowU = steps.rowU, rowV = steps.rowV;
    CImNav out(job.work, &job.area);
    CImNav in(source);
    if (!out.IsLocked() || !in.IsLocked())
        return kResultOutOfMemory;
    // Where all four neighbours lie inside the source the pixels are read directly; the edges go
    // through the navigator's sampler, which counts pixels outside as transparent. Both give
    // the same mix.
    const bool direct = source->BytesPerPixel() == 4 && in.Width() >= 2 && in.Height() >= 2;
    const uint32_t lastColumn = static_cast<uint32_t>(in.Width() - 1), lastRow = static_cast<uint32_t>(in.Height() - 1);
    auto inside = [&](int64_t u, int64_t v) {
        if (u <= -far || u >= far || v <= -far || v >= far)
            return false;
        const int32_t ix = static_cast<int32_t>(u) >> 16, iy = static_cast<int32_t>(v) >> 16;
        return static_cast<uint32_t>(ix) < lastColumn && static_cast<uint32_t>(iy) < lastRow;
    };
    const int32_t sourceWidth = in.Width(), sourceHeight = in.Height();
    auto sampleEdge = [&](uint32_t* pixel, int64_t u, int64_t v) {
        // Wholly outside (no neighbour inside the source): transparent, as the sampler answers.
        const int64_t ix = u >> 16, iy = v >> 16;
        if (u <= -far || u >= far || v <= -far || v >= far || ix < -1 || iy < -1 || ix >= sourceWidth
            || iy >= sourceHeight)
            *pixel = 0;
        else
            in.SampleBilinear(pixel, static_cast<int32_t>(u), static_cast<int32_t>(v));
    };
    const int64_t rowPixels = direct ? in.PixelRow(1) - in.PixelRow(0) : 0;
    const int32_t width = out.Width();
    for (int32_t j = 0; j < out.Height(); ++j, rowU += du_dy, rowV += dv_dy) {
        uint32_t* row = out.PixelRow(j);
        int64_t u = rowU, v = rowV;
        int32_t i = 0;
        if (direct) {
            // A straight walk crosses the part of the source where all four neighbours lie inside
            // in one run: the pixels before it go through the edge sampler, the run through the
            // bilinear walk (the same mix, several pixels at a time), the pixels after it again
            // through the edge sampler.
            for (; i < width && !inside(u, v); ++i, u += du_dx, v += dv_dx)
                sampleEdge(&row[i], u, v);
            const int32_t runStart = i;
            const int64_t runU = u, runV = v;
            for (; i < width && inside(u, v); ++i, u += du_dx, v += dv_dx) { }
            if (i > runStart)
                bilinear::Walk(row + runStart, in.PixelRow(0), rowPixels, runU, runV, du_dx, dv_dx,
                    static_cast<size_t>(i - runStart));
        }
        for (; i < width; ++i, u += du_dx, v += dv_dx)
            sampleEdge(&row[i], u, v);
    }
    return kResultOK;
}

// How many positions from p (0 <= p < limit) on, stepping by d, stay below limit and not below 0; at
// most most.
int32_t StepsInside(int64_t p, int64_t d, int64_t limit, int32_t most)
{
    int64_t n = most;
    if (d > 0)
        n = std::min(n, (limit - 1 - p) / d + 1);
    else if (d < 0)
        n = std::min(n, p / -d + 1);
    return static_cast<int32_t>(n);
}

// An 8-bit work image (a height or shine map), likewise; only the job's columns of each row when it has them
// (a column's position is the row start's plus its steps, as in the whole walk).
int32_t ResampleMapRows(const ResampleJob& job, CImageBase* source, WalkSteps steps)
{
    const int64_t far = kFar;
    const int64_t du_dx = steps.du_dx, dv_dx = steps.dv_dx, du_dy = steps.du_dy, dv_dy = steps.dv_dy;
    int64_t rowU = steps.rowU, rowV = steps.rowV;
    CImNav8 out(job.work, &job.area);
    CImNav8 in(source);
    if (!out.IsLocked() || !in.IsLocked())
        return kResultOutOfMemory;
    // Where all four neighbours lie inside an 8-bit source they are read directly, with the sampler's
    // steps (a straight walk crosses that part in one run, taken whole); elsewhere the sampler itself
    // answers (0 outside).
    const bool direct = source->BytesPerPixel() == 1 && in.Width() >= 2 && in.Height() >= 2;
    const uint8_t* pixels = direct ? in.PixelRow(0) : nullptr;
    const int64_t rowBytes = direct ? in.PixelRow(1) - in.PixelRow(0) : 0;
    const int64_t mapBytes = direct ? rowBytes * (in.Height() - 1) + in.Width() : 0;
    // A position reads its four neighbours directly where 0 <= u < insideU and 0 <= v < insideV.
    const int64_t insideU = std::min((int64_t { in.Width() } - 1) << 16, far);
    const int64_t insideV = std::min((int64_t { in.Height() } - 1) << 16, far);
    auto inside = [&](int64_t u, int64_t v) { return direct && u >= 0 && u < insideU && v >= 0 && v < insideV; };
    const SimdForms forms = ChosenSimdForms();
    for (int32_t j = 0; j < out.Height(); ++j, rowU += du_dy, rowV += dv_dy) {
        uint8_t* row = out.PixelRow(j);
        const int32_t from = job.first ? job.first[j] : 0, to = job.first ? job.end[j] : out.Width();
        int64_t u = rowU + from * du_dx, v = rowV + from * dv_dx;
        for (int32_t i = from; i < to;) {
            if (inside(u, v)) {
                const int32_t n
                    = std::min(StepsInside(u, du_dx, insideU, to - i), StepsInside(v, dv_dx, insideV, to - i));
                StickerMapWalk(forms, row + i, pixels, rowBytes, mapBytes, { u, v, du_dx, dv_dx }, n);
                i += n;
                u += n * du_dx;
                v += n * dv_dx;
                continue;
            }
            // Wholly outside (no neighbour inside the source): 0, as the sampler answers, without the call.
            const bool outside = u <= -far || u >= far || v <= -far || v >= far || (u >> 16) < -1 || (v >> 16) < -1
                || (u >> 16) >= in.Width() || (v >> 16) >= in.Height();
            row[i] = outside ? 0 : in.SampleBilinear(static_cast<int32_t>(u), static_cast<int32_t>(v));
            ++i;
            u += du_dx;
            v += dv_dx;
        }
    }
    return kResultOK;
}

int32_t ResampleRows(const ResampleJob& job)
{
    auto* source = const_cast<CImageBase*>(job.source);
    const WalkSteps steps = StepsOf(job, source);
    return job.work->BytesPerPixel() == 4 ? ResampleColourRows(job, source, steps)
                                          : ResampleMapRows(job, source, steps);
}

void RunResampleJob(void*, uintptr_t arg)
{
    auto* job = reinterpret_cast<ResampleJob*>(arg);
    job->result = ResampleRows(*job);
}

struct RenderState {
    const SStickerPlacement* placement;
    CSticker* sticker;
    StickerGeometry geometry;
    vCRect cut; // the sticker bounds cut to the limit: the work images' place
    float lighting;
    const CPX3Renderer* compositor;
    StickerRenderScratch* scratch;
};

// The source a slot resamples from: the slot's image, or its reduced level when the drawn size is at
// most half the image's (null with *missing set when that level does not exist).
const CImageBase* ResampleSource(const RenderState& state, int32_t slot, bool* missing)
{
    CImageBase* image = state.sticker->GetImage(slot);
    *missing = false;
    if (!image)
        return nullptr;
    const float z = std::max(state.geometry.drawnWidth / static_cast<float>(image->Width()),
        state.geometry.drawnHeight / static_cast<float>(image->Height()));
    if (z <= 0.5f) {
        CImageBase* level = state.sticker->Pyramid(slot).GetImageForZoom(z);
        *missing = level == nullptr;
        return level;
    }
    return image;
}

// The first and end column of the pixels with alpha in each row of the set's colour work image, kept in
// the scratch; false when the image cannot be locked or memory runs out.
bool FindAlphaSpans(const RenderState& state, WorkSet* set)
{
    const int32_t w = set->area.right, h = set->area.bottom;
    int32_t* spans = state.scratch->Spans(1, h);
    CImNav colour(set->images[0], &set->area);
    if (!spans || !colour.IsLocked())
        return false;
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* row = colour.PixelRow(y);
        // Clear pixels skipped four at a time, then one at a time.
        int32_t f = 0, e = w;
        while (f + 4 <= e && ((row[f] | row[f + 1] | row[f + 2] | row[f + 3]) >> 24) == 0)
            f += 4;
        while (f < e && Alpha(row[f]) == 0)
            ++f;
        while (e - 4 >= f && ((row[e - 1] | row[e - 2] | row[e - 3] | row[e - 4]) >> 24) == 0)
            e -= 4;
        while (e > f && Alpha(row[e - 1]) == 0)
            --e;
        spans[y] = f;
        spans[h + y] = e;
    }
    set->first = spans;
    set->end = spans + h;
    return true;
}

// The height map's columns the lit rows read: for row y, one column either side of the shown pixels of
// rows y - 1 to y + 1 (the slopes' neighbours).
void FindHeightColumns(const WorkSet& set, int32_t* first, int32_t* end)
{
    const int32_t w = set.area.right, h = set.area.bottom;
    for (int32_t y = 0; y < h; ++y) {
        int32_t f = w, e = 0;
        for (int32_t r = std::max(y - 1, 0); r <= std::min(y + 1, h - 1); ++r) {
            if (set.first[r] < set.end[r]) {
                f = std::min(f, set.first[r]);
                e = std::max(e, set.end[r]);
            }
        }
        first[y] = f < e ? std::max(f - 1, 0) : 0;
        end[y] = f < e ? std::min(e + 1, w) : 0;
    }
}

void RunResampleJobs(ResampleJob* jobs, int32_t count, bool threaded)
{
    if (!threaded) {
        for (int32_t i = 0; i < count; ++i)
            RunResampleJob(nullptr, reinterpret_cast<uintptr_t>(&jobs[i]));
        return;
    }
    CJobCounter counter;
    for (int32_t i = 0; i < count; ++i) {
        if (counter.RunHandler(&RunResampleJob, nullptr, reinterpret_cast<uintptr_t>(&jobs[i])) != 0)
            RunResampleJob(nullptr, reinterpret_cast<uintptr_t>(&jobs[i]));
    }
    counter.WaitAll();
}

// The resample jobs of the set starting at slot first (0 or 4), one per image the sticker has, with
// their work images, in slot order. 0, 25 or 5.
int32_t MakeResampleJobs(const RenderState& state, int32_t first, WorkSet* set, ResampleJob* jobs, int32_t* count)
{
    const int32_t w = set->area.right, h = set->area.bottom;
    *count = 0;
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t slot = first + k;
        if (!state.sticker->GetImage(slot))
            continue;
        bool missing = false;
        const CImageBase* source = ResampleSource(state, slot, &missing);
        if (missing)
            return kResultNoPixels;
        // The resample writes every pixel of the work images' area (or every one read later): they are
        // not cleared first.
        set->images[k] = k == 0 ? static_cast<CImageBase*>(state.scratch->Colour(w, h))
                                : static_cast<CImageBase*>(state.scratch->Map(k - 1, w, h));
        if (!set->images[k])
            return kResultOutOfMemory;
        const SStickerPlacement& p = *state.placement;
        jobs[(*count)++] = ResampleJob { set->images[k], set->area, source,
            static_cast<double>(p.fX) - static_cast<double>(state.cut.left),
            static_cast<double>(p.fY) - static_cast<double>(state.cut.top),
            static_cast<double>(p.fRotation) * 2.0 * M_PI, state.geometry.drawnWidth, state.geometry.drawnHeight,
            p.nHorizontalFlip, p.nVerticalFlip, kResultFailure, nullptr, nullptr };
    }
    return kResultOK;
}

// Makes and fills the work images of the set starting at slot first (0 or 4), and finds the colour
// image's alpha spans. The resamples run as pool jobs when threading is on, there are 2 workers or more,
// H >= 40 and two images or more; otherwise the colour image comes first, and where the set shows by
// alpha the height map is resampled only over the columns the lit rows read. The first failure is
// returned.
int32_t ResampleSet(const RenderState& state, int32_t first, WorkSet* set)
{
    const int32_t w = state.cut.right - state.cut.left, h = state.cut.bottom - state.cut.top;
    set->area = vCRect { 0, 0, w, h };
    ResampleJob jobs[4] {};
    int32_t count = 0;
    if (int32_t result = MakeResampleJobs(state, first, set, jobs, &count))
        return result;
    const bool threaded = g_fThreading.load() && g_nWorkerCount.load() >= 2 && h >= 40 && count >= 2;
    const int32_t colourJobs = set->images[0] && !threaded ? 1 : 0;
    if (colourJobs != 0) {
        RunResampleJobs(jobs, 1, false);
        if (jobs[0].result != kResultOK)
            return jobs[0].result;
        if (!FindAlphaSpans(state, set))
            return kResultOutOfMemory;
    }
    if (set->ShowsByAlpha() && set->images[1]) {
        int32_t* columns = state.scratch->Spans(2, h);
        if (!columns)
            return kResultOutOfMemory;
        FindHeightColumns(*set, columns, columns + h);
        jobs[1].first = columns; // the height map's job follows the colour image's
        jobs[1].end = columns + h;
    }
    RunResampleJobs(jobs + colourJobs, count - colourJobs, threaded);
    for (int32_t i = 0; i < count; ++i) {
        if (jobs[i].result != kResultOK)
            return jobs[i].result;
    }
    if (set->images[0] && !set->first && !FindAlphaSpans(state, set))
        return kResultOutOfMemory;
    return kResultOK;
}

// --- Compositing a set into the rendered image. ---

struct CompositeJob {
    const RenderState* state;
    CImNav* destination; // the sticker bounds' place in the rendered image
    const CImNav* colour;
    const CImNav8* maps[3]; // height map, then the two shader values; null when absent
    const CImNav8* lightMap;
    vCPoint offset; // the destination's top-left corner inside the rendered image
    vCPoint renderedSize;
    // Per row the first and end column of the pixels that can show, when those are the pixels with alpha;
    // null: each row finds its own.
    const int32_t* showFirst;
    const int32_t* showEnd;
};

// Plain: alpha' = rnd(opacity x a); a pixel with alpha' 0 is skipped; the shifted colour is blended
// over the destination at alpha'.
void PlainRows(const void* context, int32_t first, int32_t end)
{
    const auto& job = *static_cast<const CompositeJob*>(context);
    const SStickerPlacement& p = *job.state->placement;
    const float opacity = ClampStickerOpacity(p.fOpacity);
    const bool shifted = p.fHue != 0.0f || p.fLightness != 0.0f || p.fSaturation != 0.0f;
    // At full opacity rnd(opacity x alpha) is the alpha itself.
    const bool whole = opacity == 1.0f;
    for (int32_t y = first; y < end; ++y) {
        const uint32_t* in = job.colour->PixelRow(y);
        uint32_t* out = job.destination->PixelRow(y);
        for (int32_t x = 0; x < job.destination->Width(); ++x) {
            const uint32_t alpha = whole
                ? Alpha(in[x])
                : static_cast<uint32_t>(StickerRound(opacity * static_cast<float>(Alpha(in[x]))));
            if (alpha == 0)
                continue;
            const uint32_t colour = shifted ? ShiftStickerColour(in[x], p.fHue, p.fLightness, p.fSaturation) : in[x];
            CPixel::BlendOver(out[x], alpha, colour);
        }
    }
}

// The inputs of one lit row: the colour and shine rows, the height map's row and its neighbours above
// and below (edges repeating), and the dome terms of its columns and of the row (null and 0 without a
// light map).
struct LitRow {
    const uint32_t* colour;
    const uint8_t* shine;
    const uint8_t* weight;
    const uint8_t* heights[3];
    const float* domeX; // each column's dome term
    float domeY; // the row's dome term
};

constexpr float kDome = 240000.0f / 87.0f;

// A stretch of a lit row laid out for its normals and shading: its colours (shifted), shine, map weights
// and slopes, then its normals. Padded with transparent, unshining, flat pixels to a multiple of kLanes,
// which the wide shading forms take whole.
struct LitRun {
    static constexpr int32_t kMost = 256;
    static constexpr int32_t kLanes = 16;
    int32_t count;
    int32_t padded;
    uint32_t colour[kMost + kLanes];
    int32_t shine[kMost + kLanes];
    int32_t weight[kMost + kLanes];
    float dx[kMost + kLanes], dy[kMost + kLanes];
    float nx[kMost + kLanes], ny[kMost + kLanes], nz[kMost + kLanes];
};

// What every row of a lit composite shares.
struct LitRowShared {
    const CompositeJob* job;
    float opacity;
    bool shifted;
    int32_t k; // the slope scale rnd(lighting x 1794)
    int32_t shown[256]; // rnd(opacity x alpha) for each alpha
};

// The slopes at x: the height differences scaled by k with the dome terms added; 0 without a height map.
void LitSlopes(const LitRow& row, int32_t x, int32_t w, int32_t k, float* dx, float* dy)
{
    *dx = 0.0f;
    *dy = 0.0f;
    if (!row.heights[1])
        return;
    const int32_t left = std::max(x - 1, 0), right = std::min(x + 1, w - 1);
    *dx = static_cast<float>(k * (row.heights[1][left] - row.heights[1][right]));
    *dy = static_cast<float>(k * (row.heights[0][x] - row.heights[2][x]));
    if (row.domeX) {
        *dx += row.domeX[x];
        *dy += row.domeY;
    }
}

// Whether pixel x can show: a pixel without colour and without shine (value A) shades to a transparent
// one (no highlight can reach it), which the blend leaves out. Most of a turned sticker's rectangle is
// such pixels. (Without shine and map weight A is the shown alpha, 0 for a clear colour.)
bool LitPixelShows(const LitRow& row, int32_t x)
{
    if (row.colour && Alpha(row.colour[x]) != 0)
        return true;
    return row.shine ? row.shine[x] != 0 : row.weight && row.weight[x] != 0;
}

// The slopes of columns [first, end) into dx and dy; the columns inside the row (both neighbours there)
// in flat loops the compiler puts in vector lanes, with the same float conversions and sums.
void FillLitSlopes(const LitRowShared& shared, const LitRow& row, int32_t first, int32_t end, int32_t w, LitRun* run)
{
    const int32_t n = end - first;
    if (!row.heights[1]) {
        std::fill(run->dx, run->dx + n, 0.0f);
        std::fill(run->dy, run->dy + n, 0.0f);
        return;
    }
    const int32_t from = std::clamp(1, first, end), to = std::clamp(w - 1, from, end);
    for (int32_t x = first; x < from; ++x)
        LitSlopes(row, x, w, shared.k, &run->dx[x - first], &run->dy[x - first]);
    const uint8_t* h0 = row.heights[0];
    const uint8_t* h1 = row.heights[1];
    const uint8_t* h2 = row.heights[2];
    const int32_t k = shared.k;
    // Column x lands at x - first of the run (a pointer moved back by first would leave the run's arrays).
    float* dx = run->dx;
    float* dy = run->dy;
    for (int32_t x = from; x < to; ++x) {
        dx[x - first] = static_cast<float>(k * (h1[x - 1] - h1[x + 1]));
        dy[x - first] = static_cast<float>(k * (h0[x] - h2[x]));
    }
    if (row.domeX) {
        for (int32_t x = from; x < to; ++x) {
            dx[x - first] += row.domeX[x];
            dy[x - first] += row.domeY;
        }
    }
    for (int32_t x = to; x < end; ++x)
        LitSlopes(row, x, w, shared.k, &run->dx[x - first], &run->dy[x - first]);
}

// Columns [first, end) of a lit row laid out in run. The colour is shifted where its shown alpha is not
// 0; A = the shine map, else the map weight, else (with a height map) the shown alpha; B = weight + 1.
void FillLitRun(const LitRowShared& shared, const LitRow& row, int32_t first, int32_t end, int32_t w, LitRun* run)
{
    const SStickerPlacement& p = *shared.job->state->placement;
    const int32_t n = end - first;
    if (row.colour)
        std::memcpy(run->colour, row.colour + first, static_cast<size_t>(n) * sizeof(uint32_t));
    else
        std::fill(run->colour, run->colour + n, 0u);
    if (shared.shifted) {
        for (int32_t i = 0; i < n; ++i) {
            if (shared.shown[Alpha(run->colour[i])] != 0)
                run->colour[i] = ShiftStickerColour(run->colour[i], p.fHue, p.fLightness, p.fSaturation);
        }
    }
    const uint8_t* a = row.shine ? row.shine : row.weight;
    if (a) {
        for (int32_t i = 0; i < n; ++i)
            run->shine[i] = a[first + i];
    } else if (row.heights[1] && row.colour) {
        for (int32_t i = 0; i < n; ++i)
            run->shine[i] = shared.shown[Alpha(run->colour[i])];
    } else {
        std::fill(run->shine, run->shine + n, 0);
    }
    for (int32_t i = 0; i < n; ++i)
        run->weight[i] = (row.weight ? row.weight[first + i] : 0) + 1;
    FillLitSlopes(shared, row, first, end, w, run);
    run->count = n;
    run->padded = (n + LitRun::kLanes - 1) / LitRun::kLanes * LitRun::kLanes;
    for (int32_t i = n; i < run->padded; ++i) {
        run->colour[i] = 0;
        run->shine[i] = 0;
        run->weight[i] = 1;
        run->dx[i] = 0.0f;
        run->dy[i] = 0.0f;
    }
}

// One lit row laid over out (see LitRows): the columns from the first that can show to the last, a run
// of at most LitRun::kMost at a time. The pixels between that cannot show shade to transparent ones,
// which the blend leaves out, as it leaves out the pixels outside.
void LitRowOver(const LitRowShared& shared, const LitRow& row, int32_t y, uint32_t* out)
{
    const CompositeJob& job = *shared.job;
    const int32_t w = job.destination->Width();
    int32_t first = 0, end = w;
    if (job.showFirst) {
        first = job.showFirst[y];
        end = std::max(first, job.showEnd[y]);
    } else {
        while (first < end && !LitPixelShows(row, first))
            ++first;
        while (end > first && !LitPixelShows(row, end - 1))
            --end;
    }
    const SimdForms forms = ChosenSimdForms();
    LitRun run;
    for (int32_t from = first; from < end; from += LitRun::kMost) {
        FillLitRun(shared, row, from, std::min(end, from + LitRun::kMost), w, &run);
        StickerNormals(forms, run.nx, run.ny, run.nz, run.dx, run.dy, run.padded);
        ShadeStickerRow(forms, job.state->compositor, run.colour, run.nx, run.ny, run.nz, run.shine, run.weight,
            job.lightMap, run.padded);
        for (int32_t i = 0; i < run.count; ++i) {
            const uint32_t lit = run.colour[i];
            const auto alpha = static_cast<uint32_t>(shared.shown[Alpha(lit)]);
            if (alpha != 0)
                CPixel::BlendOver(out[from + i], alpha, lit);
        }
    }
}

// Lit: c the colour (shifted when the shifts are not all 0 and rnd(opacity x alpha of c) is not 0);
// A = map 2, else map 3, else (with a height map) rnd(opacity x alpha of c), else 0; B = map 3 + 1;
// the normal from the height map h with k = rnd(lighting x 1794): dx = k (h[x-1] - h[x+1]),
// dy = k (h[y-1] - h[y+1]) (edges repeating), plus the dome term (240000 / 87)(x - W2) / W2 when the
// compositor has a light map; (dx, dy, -112680) normalised, or (0, 0, -1) when flat. The shaded colour
// c' is blended over the destination at rnd(opacity x alpha of c').
void LitRows(const void* context, int32_t first, int32_t end)
{
    const auto& job = *static_cast<const CompositeJob*>(context);
    const SStickerPlacement& p = *job.state->placement;
    LitRowShared shared { &job, ClampStickerOpacity(p.fOpacity),
        p.fHue != 0.0f || p.fLightness != 0.0f || p.fSaturation != 0.0f, StickerRound(job.state->lighting * 1794.0f),
        {} };
    for (int32_t alpha = 0; alpha < 256; ++alpha)
        shared.shown[alpha] = StickerRound(shared.opacity * static_cast<float>(alpha));
    const CImNav8* height = job.maps[0];
    const int32_t h = job.destination->Height();
    const float halfW = static_cast<float>(job.renderedSize.x) / 2, halfH = static_cast<float>(job.renderedSize.y) / 2;
    const bool dome = height && job.lightMap && halfW > 0 && halfH > 0;
    // The columns' dome terms, the same for every row: (240000 / 87)(X - W/2) / (W/2) at rendered column X.
    std::vector<float> domeX(dome ? static_cast<size_t>(job.destination->Width()) : 0);
    for (size_t x = 0; x < domeX.size(); ++x)
        domeX[x] = kDome * (static_cast<float>(job.offset.x + static_cast<int32_t>(x)) - halfW) / halfW;
    for (int32_t y = first; y < end; ++y) {
        LitRow row { job.colour ? job.colour->PixelRow(y) : nullptr, job.maps[1] ? job.maps[1]->PixelRow(y) : nullptr,
            job.maps[2] ? job.maps[2]->PixelRow(y) : nullptr, { nullptr, nullptr, nullptr },
            dome ? domeX.data() : nullptr,
            dome ? kDome * (static_cast<float>(job.offset.y + y) - halfH) / halfH : 0.0f };
        if (height) {
            row.heights[0] = height->PixelRow(std::max(y - 1, 0));
            row.heights[1] = height->PixelRow(y);
            row.heights[2] = height->PixelRow(std::min(y + 1, h - 1));
        }
        LitRowOver(shared, row, y, job.destination->PixelRow(y));
    }
}

int32_t CompositeSet(const RenderState& state, WorkSet& set, CImage* rendered, const vCRect& place)
{
    CImNav destination(rendered, &place);
    if (!destination.IsLocked())
        return kResultOutOfMemory;
    std::unique_ptr<CImNav> colour;
    std::unique_ptr<CImNav8> maps[3];
    if (set.images[0]) {
        colour.reset(new (std::nothrow) CImNav(set.images[0], &set.area));
        if (!colour || !colour->IsLocked())
            return kResultOutOfMemory;
    }
    for (int32_t k = 0; k < 3; ++k) {
        if (!set.images[k + 1])
            continue;
        maps[k].reset(new (std::nothrow) CImNav8(set.images[k + 1], &set.area));
        if (!maps[k] || !maps[k]->IsLocked())
            return kResultOutOfMemory;
    }
    CompositeJob job { &state, &destination, colour.get(), { maps[0].get(), maps[1].get(), maps[2].get() }, nullptr,
        vCPoint { place.left, place.top }, vCPoint { rendered->Width(), rendered->Height() },
        set.ShowsByAlpha() ? set.first : nullptr, set.ShowsByAlpha() ? set.end : nullptr };
    // Without a compositor (a thumbnail, a layer outside any canvas) there are no lights: the colours
    // are composited unlit.
    const bool lit = set.Lit() && state.compositor;
    std::unique_ptr<CImNav8> lightMap;
    if (lit && state.compositor->GetLightMap()) {
        lightMap.reset(new (std::nothrow) CImNav8(state.compositor->GetLightMap()));
        if (!lightMap)
            return kResultOutOfMemory;
        job.lightMap = lightMap->IsLocked() ? lightMap.get() : nullptr;
    }
    if (!lit && !colour)
        return kResultOK;
    RunStickerRowBands(destination.Height(), lit ? &LitRows : &PlainRows, &job);
    return kResultOK;
}

// --- The shadow. ---

// The shadow mask being built: its area, and per row the first and end column of its non-zero values.
// Only the values the sets' colour images write are meaningful (the mask is a kept work image).
struct ShadowMaskRows {
    CImage16* mask;
    vCRect area;
    int32_t* first;
    int32_t* end;
    int32_t margin;
    bool written; // whether a set has written the rows under the sticker bounds
};

// Set B's colour alpha a becomes a x 257 at (x + M, y + M); set A's is laid over it:
// s = s + (((s XOR 0xFFFF) x (a x 257)) >> 16), with s = 0 where no set wrote before. A value is non-zero
// where a set's alpha is, so the rows' spans are the sets' alpha spans (their union where both wrote).
// Set B writes whole rows, which set A may be laid over; set A alone writes its spans only.
void AddToShadowMask(ShadowMaskRows* shadow, const WorkSet& set, bool over)
{
    if (!set.images[0])
        return;
    CImNav16 out(shadow->mask, &shadow->area);
    CImNav in(set.images[0], &set.area);
    if (!out.IsLocked() || !in.IsLocked())
        return;
    const int32_t margin = shadow->margin;
    const bool onEarlier = shadow->written;
    for (int32_t y = 0; y < in.Height(); ++y) {
        const uint32_t* row = in.PixelRow(y);
        uint16_t* dst = out.PixelRow(y + margin) + margin;
        int32_t& first = shadow->first[y + margin];
        int32_t& end = shadow->end[y + margin];
        const int32_t from = set.first[y], to = set.end[y];
        // Without a branch, so the rows run in vector lanes.
        if (over && onEarlier) {
            for (int32_t x = 0; x < in.Width(); ++x) {
                const uint32_t s = dst[x];
                dst[x] = static_cast<uint16_t>(s + (((s ^ 0xFFFFu) * (Alpha(row[x]) * 257u)) >> 16));
            }
        } else if (over) {
            for (int32_t x = from; x < to; ++x)
                dst[x] = static_cast<uint16_t>((0xFFFFu * (Alpha(row[x]) * 257u)) >> 16);
        } else {
            for (int32_t x = 0; x < in.Width(); ++x)
                dst[x] = static_cast<uint16_t>(Alpha(row[x]) * 257u);
        }
        if (from >= to)
            continue;
        const bool had = onEarlier && first < end;
        first = had ? std::min(first, from + margin) : from + margin;
        end = had ? std::max(end, to + margin) : to + margin;
    }
    shadow->written = true;
}

struct ShadowJob {
    CImNav* rendered; // the shadow rectangle's place in the rendered image
    const CImNav16* mask;
    uint32_t opacity16; // rnd(opacity x 65536)
    uint32_t colour;
};

void ShadowRows(const void* context, int32_t first, int32_t end)
{
    const auto& job = *static_cast<const ShadowJob*>(context);
    const SimdForms forms = ChosenSimdForms();
    for (int32_t y = first; y < end; ++y)
        StickerShadowRow(
            forms, job.rendered->PixelRow(y), job.mask->PixelRow(y), job.rendered->Width(), job.opacity16, job.colour);
}

int32_t SpillAdd(int32_t channel, uint32_t g)
{
    int32_t add = g * 2200 / 512 < 135 ? static_cast<int32_t>(g * 2200 / 256) : 270;
    add -= std::min(add, 15);
    return channel + add;
}

// The shadow, coloured by the mask, into its rectangle of the rendered image, at the sticker's opacity:
// only over support, the part of the mask that holds the blurred values (zero everywhere else).
int32_t StampShadow(CImage* rendered, CImage16* mask, const vCRect& shadowRect, const vCRect& bounds,
    const SStickerPlacement& p, const vCRect& support)
{
    if (IsEmpty(support))
        return kResultOK;
    const vCPoint at { shadowRect.left - bounds.left, shadowRect.top - bounds.top };
    const vCRect shadowPlace { at.x + support.left, at.y + support.top, at.x + support.right, at.y + support.bottom };
    CImNav shadowNav(rendered, &shadowPlace);
    CImNav16 maskNav(mask, &support);
    if (!shadowNav.IsLocked() || !maskNav.IsLocked())
        return kResultOutOfMemory;
    const ShadowJob job { &shadowNav, &maskNav,
        static_cast<uint32_t>(StickerRound(ClampStickerOpacity(p.fOpacity) * 65536.0f)), p.nShadowColour };
    RunStickerRowBands(shadowNav.Height(), &ShadowRows, &job);
    return kResultOK;
}

// The sticker's pixels over bounds: the second image set (4..7) composited first, then the first
// (0..3), each resampled just before it is used and freed after it; the shadow follows.
int32_t RenderStickerImage(
    const RenderState& state, const vCRect& bounds, const vCRect& shadowRect, std::unique_ptr<CImage>& out)
{
    const SStickerPlacement& p = *state.placement;
    const StickerGeometry& g = state.geometry;
    const int32_t w = state.cut.right - state.cut.left, h = state.cut.bottom - state.cut.top;
    const int32_t margin = g.margin;
    WorkSet setB;
    if (int32_t result = ResampleSet(state, 4, &setB))
        return result;
    CImage16* mask = nullptr;
    const vCRect maskArea { 0, 0, w + 2 * margin, h + 2 * margin };
    ShadowMaskRows shadow { nullptr, maskArea, nullptr, nullptr, margin, false };
    if (g.hasShadow) {
        mask = state.scratch->Mask(maskArea.right, maskArea.bottom);
        int32_t* spans = state.scratch->Spans(0, maskArea.bottom);
        if (!mask || !spans)
            return kResultOutOfMemory;
        std::fill(spans, spans + 2 * static_cast<size_t>(maskArea.bottom), 0);
        shadow = ShadowMaskRows { mask, maskArea, spans, spans + maskArea.bottom, margin, false };
        AddToShadowMask(&shadow, setB, false);
    }
    std::unique_ptr<CImage> rendered(new (std::nothrow) CImage(bounds.right - bounds.left, bounds.bottom - bounds.top));
    if (!rendered || !rendered->IsValid())
        return kResultOutOfMemory;
    const vCRect place { state.cut.left - bounds.left, state.cut.top - bounds.top, state.cut.right - bounds.left,
        state.cut.bottom - bounds.top };
    // No glow image is made for a complete set: the lit shader does not read or write its glow pixel,
    // so the image would stay clear, its brightness edges would be clear too, and a clear glow adds
    // nothing to any pixel (AddStickerGlowToPixel with glow 0 gives the pixel back).
    if (int32_t result = CompositeSet(state, setB, rendered.get(), place))
        return result;
    setB = WorkSet {};

    WorkSet setA;
    if (int32_t result = ResampleSet(state, 0, &setA))
        return result;
    vCRect support {};
    if (mask) {
        AddToShadowMask(&shadow, setA, true);
        CImNav16 blurred(mask, &maskArea);
        if (!blurred.IsLocked())
            return kResultOutOfMemory;
        const StickerShadowMask rows { blurred.PixelRow(0), mask->RowBytes() / 2, maskArea.right, maskArea.bottom,
            shadow.first, shadow.end };
        if (!BlurStickerShadow(ChosenSimdForms(), rows, std::clamp(p.fShadowSoftness, 0.0f, 50.0f), &support))
            return kResultOutOfMemory;
    }
    if (int32_t result = CompositeSet(state, setA, rendered.get(), place))
        return result;
    setA = WorkSet {};
    if (mask) {
        if (int32_t result = StampShadow(rendered.get(), mask, shadowRect, bounds, p, support))
            return result;
    }
    out = std::move(rendered);
    return kResultOK;
}

} // namespace

namespace {

constexpr float kNormalDepth = 112680.0f;

void StickerNormal(float dx, float dy, float* nx, float* ny, float* nz)
{
    *nx = 0.0f;
    *ny = 0.0f;
    *nz = -1.0f;
    if (dx != 0.0f || dy != 0.0f) {
        const float length = std::sqrt(dx * dx + dy * dy + kNormalDepth * kNormalDepth);
        *nx = dx / length;
        *ny = dy / length;
        *nz = -kNormalDepth / length;
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_STICKER_NORMALS_AVX2 1

// Eight normals a step; returns how many pixels that covers.
__attribute__((target("avx2"))) int32_t StickerNormalsAVX2(
    float* nx, float* ny, float* nz, const float* dx, const float* dy, int32_t count)
{
    const __m256 depth = _mm256_set1_ps(kNormalDepth);
    const __m256 depthSquared = _mm256_set1_ps(kNormalDepth * kNormalDepth);
    const __m256 zero = _mm256_setzero_ps();
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 x = _mm256_loadu_ps(dx + i), y = _mm256_loadu_ps(dy + i);
        const __m256 length
            = _mm256_sqrt_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(y, y)), depthSquared));
        const __m256 flat = _mm256_and_ps(_mm256_cmp_ps(x, zero, _CMP_EQ_OQ), _mm256_cmp_ps(y, zero, _CMP_EQ_OQ));
        _mm256_storeu_ps(nx + i, _mm256_blendv_ps(_mm256_div_ps(x, length), zero, flat));
        _mm256_storeu_ps(ny + i, _mm256_blendv_ps(_mm256_div_ps(y, length), zero, flat));
        const __m256 z = _mm256_div_ps(_mm256_xor_ps(depth, _mm256_set1_ps(-0.0f)), length);
        _mm256_storeu_ps(nz + i, _mm256_blendv_ps(z, _mm256_set1_ps(-1.0f), flat));
    }
    return i;
}
#endif

} // namespace

void StickerNormals(SimdForms forms, float* nx, float* ny, float* nz, const float* dx, const float* dy, int32_t count)
{
    int32_t done = 0;
#if defined(PX_STICKER_NORMALS_AVX2)
    if (forms == SimdForms::AVX2)
        done = StickerNormalsAVX2(nx, ny, nz, dx, dy, count);
#else
    (void)forms;
#endif
    for (int32_t i = done; i < count; ++i)
        StickerNormal(dx[i], dy[i], &nx[i], &ny[i], &nz[i]);
}

namespace {

uint8_t MapPixel(const uint8_t* pixels, int64_t rowBytes, int64_t u, int64_t v)
{
    const auto x = static_cast<int32_t>(u), y = static_cast<int32_t>(v);
    const uint8_t* p = pixels + (y >> 16) * rowBytes + (x >> 16);
    const auto fx = static_cast<uint32_t>(x >> 8) & 255u, fy = static_cast<uint32_t>(y >> 8) & 255u;
    return static_cast<uint8_t>(CPixel::LerpChannel(
        CPixel::LerpChannel(p[0], p[1], fx), CPixel::LerpChannel(p[rowBytes], p[rowBytes + 1], fx), fy));
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_STICKER_MAP_WALK_AVX2 1

// CPixel::LerpChannel lane by lane.
__attribute__((target("avx2"))) inline __m256i LerpLanes8(__m256i d, __m256i s, __m256i w)
{
    const __m256i step = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_abs_epi32(_mm256_sub_epi32(s, d)), w), _mm256_set1_epi32(127)), 8);
    const __m256i rising = _mm256_or_si256(_mm256_cmpgt_epi32(s, d), _mm256_cmpeq_epi32(s, d));
    return _mm256_blendv_epi8(_mm256_sub_epi32(d, step), _mm256_add_epi32(d, step), rising);
}

// Eight pixels a step, each pixel's two pairs of neighbours gathered as 32-bit words (the positions fit
// 32 bits inside the map); stops before a group whose lower words would read past the map's last byte.
// Returns how many pixels that covers.
__attribute__((target("avx2"))) int32_t MapWalkAVX2(
    uint8_t* out, const uint8_t* pixels, int64_t rowBytes, int64_t mapBytes, StickerMapSteps walk, int32_t count)
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i u = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(walk.u)),
        _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int32_t>(walk.du))));
    __m256i v = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(walk.v)),
        _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int32_t>(walk.dv))));
    const __m256i stepU = _mm256_set1_epi32(static_cast<int32_t>(walk.du * 8));
    const __m256i stepV = _mm256_set1_epi32(static_cast<int32_t>(walk.dv * 8));
    const __m256i stride = _mm256_set1_epi32(static_cast<int32_t>(rowBytes));
    const __m256i lastStart = _mm256_set1_epi32(static_cast<int32_t>(mapBytes - rowBytes - 4));
    const __m256i byte = _mm256_set1_epi32(255);
    const __m256i firstBytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8,
        12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const auto* words = reinterpret_cast<const int*>(pixels);
    const auto* lowerWords = reinterpret_cast<const int*>(pixels + rowBytes);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8, u = _mm256_add_epi32(u, stepU), v = _mm256_add_epi32(v, stepV)) {
        const __m256i offset
            = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(v, 16), stride), _mm256_srai_epi32(u, 16));
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(offset, lastStart)) != 0)
            break;
        const __m256i upper = _mm256_i32gather_epi32(words, offset, 1);
        const __m256i lower = _mm256_i32gather_epi32(lowerWords, offset, 1);
        const __m256i fx = _mm256_and_si256(_mm256_srai_epi32(u, 8), byte);
        const __m256i fy = _mm256_and_si256(_mm256_srai_epi32(v, 8), byte);
        const __m256i top
            = LerpLanes8(_mm256_and_si256(upper, byte), _mm256_and_si256(_mm256_srli_epi32(upper, 8), byte), fx);
        const __m256i bottom
            = LerpLanes8(_mm256_and_si256(lower, byte), _mm256_and_si256(_mm256_srli_epi32(lower, 8), byte), fx);
        const __m256i mixed = _mm256_shuffle_epi8(LerpLanes8(top, bottom, fy), firstBytes);
        const int32_t low = _mm256_extract_epi32(mixed, 0), high = _mm256_extract_epi32(mixed, 4);
        std::memcpy(out + i, &low, 4);
        std::memcpy(out + i + 4, &high, 4);
    }
    return i;
}
#endif

} // namespace

void StickerMapWalk(SimdForms forms, uint8_t* out, const uint8_t* pixels, int64_t rowBytes, int64_t mapBytes,
    StickerMapSteps walk, int32_t count)
{
    int32_t done = 0;
#if defined(PX_STICKER_MAP_WALK_AVX2)
    if (forms == SimdForms::AVX2)
        done = MapWalkAVX2(out, pixels, rowBytes, mapBytes, walk, count);
#else
    (void)forms;
    (void)mapBytes;
#endif
    for (int32_t i = done; i < count; ++i)
        out[i] = MapPixel(pixels, rowBytes, walk.u + i * walk.du, walk.v + i * walk.dv);
}

namespace {

// v = o x s (32-bit); when v / 256 is not 0 the shadow pixel is the shadow colour at alpha
// (shadow alpha x (v / 256)) / 2^24, and the existing pixel is blended over it at its own alpha.
void ShadowPixel(uint32_t* pixel, uint16_t mask, uint32_t opacity16, uint32_t colour)
{
    const uint32_t v = opacity16 * mask;
    if (v / 256 == 0)
        return;
    const auto alpha = static_cast<uint32_t>((static_cast<uint64_t>(Alpha(colour)) * (v / 256)) >> 24);
    uint32_t shadow = (colour & 0x00FFFFFFu) | alpha << 24;
    const uint32_t existing = *pixel;
    CPixel::BlendOver(shadow, Alpha(existing), existing);
    *pixel = shadow;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_STICKER_SHADOW_AVX2 1

// Eight pixels a step. The blend of the existing pixel over the shadow keeps the existing pixel where v / 256
// is 0, where it is opaque or where the shadow's alpha is 0 under a pixel with alpha, and gives the
// shadow pixel where the existing one is clear; the pixels left (partly covering over a partial shadow)
// are blended one at a time. (shadow alpha x (v / 256)) < 2^32, so the alpha fits 32-bit lanes.
__attribute__((target("avx2"))) int32_t ShadowRowAVX2(
    uint32_t* row, const uint16_t* mask, int32_t count, uint32_t opacity16, uint32_t colour)
{
    const __m256i opacity = _mm256_set1_epi32(static_cast<int32_t>(opacity16));
    const __m256i shadowAlpha = _mm256_set1_epi32(static_cast<int32_t>(Alpha(colour)));
    const __m256i rgb = _mm256_set1_epi32(static_cast<int32_t>(colour & 0x00FFFFFFu));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi32(255);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i)));
        const __m256i v = _mm256_srli_epi32(_mm256_mullo_epi32(opacity, s), 8);
        const __m256i alpha = _mm256_srli_epi32(_mm256_mullo_epi32(shadowAlpha, v), 24);
        const __m256i existing = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
        const __m256i below = _mm256_srli_epi32(existing, 24);
        const __m256i clearAbove = _mm256_cmpeq_epi32(below, zero);
        // Kept: no shadow here, an opaque pixel above, or a shadow of alpha 0 under a pixel with alpha (a
        // clear one then takes the clear shadow word).
        const __m256i kept
            = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi32(v, zero), _mm256_cmpeq_epi32(below, full)),
                _mm256_andnot_si256(clearAbove, _mm256_cmpeq_epi32(alpha, zero)));
        const __m256i shadow = _mm256_or_si256(rgb, _mm256_slli_epi32(alpha, 24));
        const __m256i out = _mm256_blendv_epi8(existing, shadow, _mm256_andnot_si256(kept, clearAbove));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), out);
        const auto rest
            = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(kept, clearAbove))));
        for (uint32_t left = ~rest & 0xFFu; left != 0; left &= left - 1) {
            const int32_t l = __builtin_ctz(left);
            ShadowPixel(&row[i + l], mask[i + l], opacity16, colour);
        }
    }
    return i;
}
#endif

} // namespace

void StickerShadowRow(
    SimdForms forms, uint32_t* row, const uint16_t* mask, int32_t count, uint32_t opacity16, uint32_t colour)
{
    int32_t done = 0;
#if defined(PX_STICKER_SHADOW_AVX2)
    if (forms == SimdForms::AVX2)
        done = ShadowRowAVX2(row, mask, count, opacity16, colour);
#else
    (void)forms;
#endif
    for (int32_t i = done; i < count; ++i)
        ShadowPixel(&row[i], mask[i], opacity16, colour);
}

int32_t StickerRound(double v)
{
    v = std::clamp(v, -2147483648.0, 2147483647.0);
    return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5);
}

uint32_t ShiftStickerColour(uint32_t colour, float hue, float lightness, float saturation)
{
    float h = 0, l = 0, s = 0;
    RGBToHLS(CPixel::R(colour) / 255.0f, CPixel::G(colour) / 255.0f, CPixel::B(colour) / 255.0f, &h, &l, &s);
    h += hue;
    if (h < 0.0f)
        h += 1.0f;
    else if (h >= 1.0f)
        h -= 1.0f;
    l = std::clamp(l + lightness, 0.0f, 1.0f);
    s = std::clamp(s + saturation, 0.0f, 1.0f);
    SetPackedColourFromHLS(&colour, h, l, s);
    return colour;
}

uint32_t AddStickerGlowToPixel(uint32_t pixel, uint32_t glowR, uint32_t glowG, uint32_t glowB)
{
    if ((pixel & 0x00FFFFFFu) == 0x00FFFFFFu)
        return pixel;
    int32_t r = SpillAdd(static_cast<int32_t>(CPixel::R(pixel)), glowR);
    int32_t g = SpillAdd(static_cast<int32_t>(CPixel::G(pixel)), glowG);
    int32_t b = SpillAdd(static_cast<int32_t>(CPixel::B(pixel)), glowB);
    // Spill: red's excess halves into green and blue; green's into red (red's own overflow joining
    // blue); blue's into red, whose overflow joins green, and green's overflow then goes to red.
    if (r > 255) {
        const int32_t half = (r - 255) / 2;
        b += half;
        g += half;
        r = 255;
    }
    if (g > 255) {
        const int32_t half = (g - 255) / 2;
        r += half;
        int32_t toBlue = half;
        if (r > 255) {
            toBlue += r - 255;
            r = 255;
        }
        b += toBlue;
        g = 255;
    }
    if (b > 255) {
        const int32_t half = (b - 255) / 2;
        r += half;
        int32_t toGreen = half;
        if (r > 255) {
            toGreen += r - 255;
            r = 255;
        }
        g += toGreen;
        if (g > 255) {
            r = std::min(r + (g - 255), 255);
            g = 255;
        }
        b = 255;
    }
    return (pixel & 0xFF000000u) | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8
        | static_cast<uint32_t>(b);
}

void AddStickerGlowRows(CImNav* image, const CImNav* glow, int32_t first, int32_t end)
{
    const int32_t gw = glow->Width(), gh = glow->Height();
    if (gw < 1 || gh < 1)
        return;
    auto at = [&](int32_t x, int32_t y) { return glow->PixelRow(std::min(y, gh - 1))[std::min(x, gw - 1)]; };
    for (int32_t y = first; y < end; ++y) {
        uint32_t* row = image->PixelRow(y);
        for (int32_t x = 0; x < image->Width(); ++x) {
            const int32_t gx = x / 2, gy = y / 2;
            uint32_t samples[4] = { at(gx, gy), 0, 0, 0 };
            int32_t count = 1;
            if (x & 1)
                samples[count++] = at(gx + 1, gy);
            if (y & 1)
                samples[count++] = at(gx, gy + 1);
            if ((x & 1) && (y & 1))
                samples[count++] = at(gx + 1, gy + 1);
            uint32_t sr = 0, sg = 0, sb = 0;
            for (int32_t i = 0; i < count; ++i) {
                sr += CPixel::R(samples[i]);
                sg += CPixel::G(samples[i]);
                sb += CPixel::B(samples[i]);
            }
            row[x] = AddStickerGlowToPixel(row[x], sr / count, sg / count, sb / count);
        }
    }
}

int32_t RenderStickerInstance(SStickerInstance* instance, int32_t compress, const StickerRenderTarget& target)
{
    if (!instance)
        return kResultBadArgument;
    const SStickerPlacement& p = instance->placement;
    CStickerSheet* sheet = nullptr;
    bool stale = false;
    CSticker* sticker = ResolvePlacementSticker(p, &sheet, &stale);
    if (!sticker)
        return stale ? kResultUnavailable : kResultOK;
    if (p.fScale == 0.0f || !(p.fScale == p.fScale))
        return kResultOK;
    if (int32_t result = sticker->Prepare())
        return result;
    StickerRenderScratch ownScratch;
    RenderState state { &p, sticker, {}, {}, 0.0f, target.compositor, target.scratch ? target.scratch : &ownScratch };
    if (!ComputeStickerGeometry(p, *sheet, *sticker, &state.geometry))
        return kResultOK;
    const StickerGeometry& g = state.geometry;
    state.lighting = p.fSize * p.fScale / 200.0f;
    // The drawn part: the sticker bounds cut to the limit. The shadow rectangle follows the cut bounds.
    state.cut = Intersect(g.sticker, target.limit);
    if (IsEmpty(state.cut)) {
        // The sticker lies wholly outside where it may be drawn: it leaves no pixels.
        delete instance->pRendered;
        instance->pRendered = nullptr;
        instance->rBounds = vCRect {};
        return kResultOK;
    }
    const int32_t margin = g.margin;
    const vCRect shadowRect = g.hasShadow
        ? vCRect { state.cut.left + (g.shadow.left + margin - g.sticker.left) - margin,
              state.cut.top + (g.shadow.top + margin - g.sticker.top) - margin,
              state.cut.right + (g.shadow.left + margin - g.sticker.left) + margin,
              state.cut.bottom + (g.shadow.top + margin - g.sticker.top) + margin }
        : vCRect {};
    vCRect bounds = state.cut;
    if (g.hasShadow)
        UniteRect(&bounds, shadowRect);
    if (RectBytes(bounds, 4) > kMaxRenderedBytes || RectBytes(shadowRect, 2) > kMaxRenderedBytes)
        return kResultOutOfMemory;
    std::unique_ptr<CImage> rendered;
    const int32_t drawn = RenderStickerImage(state, bounds, shadowRect, rendered);
    if (state.scratch->Bytes() > StickerRenderScratch::kMostKeptBytes)
        state.scratch->Release();
    if (drawn != kResultOK)
        return drawn;
    if (compress) {
        if (int32_t result = rendered->Compress())
            return result;
    }
    delete instance->pRendered;
    instance->pRendered = rendered.release();
    instance->rBounds = bounds;
    return kResultOK;
}
