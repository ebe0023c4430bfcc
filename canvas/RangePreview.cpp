#include <canvas/RangePreview.h>

#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/LayerBlendPair.h>
#include <canvas/RegionRows.h>

#include <foundation/CJobCounter.h>
#include <foundation/CMemBlock.h>
#include <foundation/CPixel.h>
#include <foundation/CThreadPool.h>
#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CDistortion.h>
#include <imaging/CImNav.h>
#include <widgets/WidgetRects.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// A source position the distortion cannot solve comes back beyond this and counts as outside.
constexpr float kUnsolved = 1e6f;
// Mapped positions are clamped to this many cells either side, so that their 16.16 form fits 32 bits.
constexpr double kFarCells = 30000.0;

// Runs fn(first, last) over rows 0..rows - 1, in the compositor's bands on the application's pool when
// threading is on (the split never changes a result: every row is made from its own y alone). The
// first failing band's result is returned.
template<typename RowFn> int32_t ForRowBands(int32_t rows, const RowFn& fn)
{
    const int32_t workers = g_nWorkerCount.load(std::memory_order_relaxed);
    if (!g_fThreading.load(std::memory_order_relaxed) || workers < 2 || rows < 16)
        return fn(0, rows);
    int32_t firsts[CPX3Renderer::kMaxBands];
    int32_t counts[CPX3Renderer::kMaxBands];
    const int32_t bands = CPX3Renderer::SplitRows(0, rows - 1, workers, firsts, counts);
    struct Job {
        const RowFn* fn;
        int32_t first;
        int32_t last;
        int32_t result;
    };
    Job jobs[CPX3Renderer::kMaxBands];
    const auto run = [](void*, uintptr_t arg) {
        auto* job = reinterpret_cast<Job*>(arg);
        job->result = (*job->fn)(job->first, job->last);
    };
    CJobCounter counter;
    for (int32_t b = 0; b < bands; ++b) {
        jobs[b] = Job { &fn, firsts[b], firsts[b] + counts[b], kResultOK };
        if (counter.RunHandler(run, nullptr, reinterpret_cast<uintptr_t>(&jobs[b])))
            run(nullptr, reinterpret_cast<uintptr_t>(&jobs[b]));
    }
    counter.WaitAll();
    for (int32_t b = 0; b < bands; ++b) {
        if (jobs[b].result != kResultOK)
            return jobs[b].result;
    }
    return kResultOK;
}

// Whether the layer at i is drawn by the region path at all.
CLayer* DrawnLayer(const LayerArray& layers, int32_t i)
{
    auto* layer = dynamic_cast<CLayer*>(layers[static_cast<uint32_t>(i)]);
    if (!layer || !layer->IsContentLayer() || !layer->IsVisible() || layer->GetOpacity() == 0.0f
        || !layer->IsEffectivelyVisible() || layer->GetEffectiveOpacity() == 0.0f)
        return nullptr;
    return layer;
}

// A position in cells as 32.32 fixed point, clamped to kFarCells either side.
inline int64_t ToFixed(double cells)
{
    return std::llround(std::clamp(cells, -kFarCells, kFarCells) * 4294967296.0);
}

// The pixel of a w x h run (packed rows from data) at (x, y), transparent outside.
inline uint32_t PixelAt(const uint32_t* data, int32_t w, int32_t h, int64_t x, int64_t y)
{
    if (x < 0 || y < 0 || x >= w || y >= h)
        return 0;
    return data[y * w + x];
}

// The run sampled at the 32.32 position (x, y) of a pixel's top-left corner: rounded to 16.16, the
// four pixels around it mixed bilinearly with the 8-bit fractions; neighbours beyond the run's edge are
// transparent, so the run fades out over one pixel.
inline uint32_t SampleAt(const uint32_t* pixels, int32_t w, int32_t h, int64_t x, int64_t y)
{
    const int64_t x16 = (x + 0x8000) >> 16;
    const int64_t y16 = (y + 0x8000) >> 16;
    const int64_t ix = x16 >> 16;
    const int64_t iy = y16 >> 16;
    if (ix < -1 || ix >= w || iy < -1 || iy >= h)
        return 0;
    const uint32_t fx = static_cast<uint32_t>(x16 >> 8) & 255u;
    const uint32_t fy = static_cast<uint32_t>(y16 >> 8) & 255u;
    if (ix >= 0 && iy >= 0 && ix + 1 < w && iy + 1 < h) {
        const uint32_t* top = pixels + iy * w + ix;
        const uint32_t* bottom = top + w;
        return CPixel::Bilinear(top[0], top[1], bottom[0], bottom[1], fx, fy);
    }
    return CPixel::Bilinear(PixelAt(pixels, w, h, ix, iy), PixelAt(pixels, w, h, ix + 1, iy),
        PixelAt(pixels, w, h, ix, iy + 1), PixelAt(pixels, w, h, ix + 1, iy + 1), fx, fy);
}

// The affine map of the region path for one Render: a destination pixel centre p goes to the source
// position s = C + F(R(-angle)(p - C - o)) / scale, C the canvas centre moved by words 2 and 3, o the
// offset; stepX, stepY the source step of one destination pixel along a row in 32.32 (bounded, so that
// a row of positions cannot overflow); kx, ky the whole-cell shift of a move that only shifts.
struct RegionMap {
    double cosA;
    double sinA;
    double scaleX;
    double scaleY;
    double cx;
    double cy;
    int64_t stepX;
    int64_t stepY;
    int32_t kx;
    int32_t ky;
};

RegionMap MapFor(const CPX3Renderer::STransformState& state, int32_t w, int32_t h)
{
    RegionMap map {};
    const double angle = -2.0 * std::numbers::pi * static_cast<double>(state.fAngle);
    map.cosA = std::cos(angle);
    map.sinA = std::sin(angle);
    map.scaleX = state.fScaleX != 0.0f ? state.fScaleX : 1.0f;
    map.scaleY = state.fScaleY != 0.0f ? state.fScaleY : 1.0f;
    map.cx = w / 2.0 + static_cast<double>(state.aWords[2]);
    map.cy = h / 2.0 + static_cast<double>(state.aWords[3]);
    const double stepLimit = 4096.0;
    map.stepX = std::llround(
        std::clamp((state.bFlipX ? -map.cosA : map.cosA) / map.scaleX, -stepLimit, stepLimit) * 4294967296.0);
    map.stepY = std::llround(
        std::clamp((state.bFlipY ? -map.sinA : map.sinA) / map.scaleY, -stepLimit, stepLimit) * 4294967296.0);
    // A whole-cell move reads cell floor(x + 0.5 - offset): the run's row y + ky from column x + kx.
    const auto shift = [](float offset) {
        return static_cast<int32_t>(std::floor(0.5 - std::clamp(static_cast<double>(offset), -1e9, 1e9)));
    };
    map.kx = shift(state.aWords[0]);
    map.ky = shift(state.aWords[1]);
    return map;
}

// Row y of a moving w x h run (packed pixels) sampled over columns [r.left, r.right) into sampled:
// through the distortion when there is one, else along the affine map, by whole cells when wholeCells.
inline void SampleMovingRow(const RegionMap& map, const CPX3Renderer::STransformState& state,
    CDistortion::CDistortionBase* distortion, const uint32_t* pixels, int32_t w, int32_t h, const vCRect& r, int32_t y,
    int32_t wholeCells, uint32_t* sampled)
{
    if (distortion) {
        for (int32_t x = r.left; x < r.right; ++x) {
            const vCRPoint s = distortion->MapToSource({ x + 0.5f, y + 0.5f });
            if (!(std::fabs(s.x) < kUnsolved && std::fabs(s.y) < kUnsolved)) {
                sampled[x - r.left] = 0;
                continue;
            }
            sampled[x - r.left] = SampleAt(
                pixels, w, h, ToFixed(static_cast<double>(s.x) - 0.5), ToFixed(static_cast<double>(s.y) - 0.5));
        }
        return;
    }
    // The row's first source position in 32.32 and its step per destination pixel: the map is affine, so
    // the position is carried along the row by addition.
    const double dx = r.left + 0.5 - map.cx - static_cast<double>(state.aWords[0]);
    const double dy = y + 0.5 - map.cy - static_cast<double>(state.aWords[1]);
    const double ux = (dx * map.cosA - dy * map.sinA) / map.scaleX;
    const double uy = (dx * map.sinA + dy * map.cosA) / map.scaleY;
    int64_t px = ToFixed(map.cx + (state.bFlipX ? -ux : ux) - (wholeCells ? 0.0 : 0.5));
    int64_t py = ToFixed(map.cy + (state.bFlipY ? -uy : uy) - (wholeCells ? 0.0 : 0.5));
    for (int32_t x = r.left; x < r.right; ++x, px += map.stepX, py += map.stepY) {
        if (wholeCells) {
            // Whole-pixel positions: a move copies pixels.
            sampled[x - r.left] = PixelAt(pixels, w, h, px >> 32, py >> 32);
            continue;
        }
        sampled[x - r.left] = SampleAt(pixels, w, h, px, py);
    }
}

} // namespace

void RangePreview::Clear()
{
    m_base.FreePixels();
    for (Run& run : m_runs) {
        run.pixels.FreePixels();
        run.moves = false;
        run.first = 0;
        run.last = 0;
    }
    m_runCount = 0;
    m_width = 0;
    m_height = 0;
    m_built = false;
}

int32_t RangePreview::Build(CLayerManager* stack, int32_t transformed, int32_t width, int32_t height)
{
    Clear();
    if (!stack || width < 1 || height < 1)
        return kResultBadArgument;
    int32_t lowest = 0;
    const int32_t runCount = SplitIntoRuns(*stack, transformed, &lowest);
    if (runCount < 0) {
        Clear();
        return kResultBadFormat;
    }
    if (int32_t result = Flatten(stack, lowest, runCount, width, height)) {
        Clear();
        return result;
    }
    m_runCount = runCount;
    m_width = width;
    m_height = height;
    m_built = true;
    return kResultOK;
}

int32_t RangePreview::SplitIntoRuns(const CLayerManager& stack, int32_t transformed, int32_t* lowestMoving)
{
    const LayerArray& layers = stack.GetLayers();
    const int32_t count = layers.GetCount();
    // The base holds every drawn layer below the lowest moving one; the runs follow from there up.
    int32_t lowest = count;
    for (int32_t i = 0; i < count && lowest == count; ++i) {
        if (DrawnLayer(layers, i) && regionrows::IsTransformed(layers, i, transformed))
            lowest = i;
    }
    *lowestMoving = lowest;
    int32_t runCount = 0;
    for (int32_t i = lowest; i < count; ++i) {
        if (!DrawnLayer(layers, i))
            continue;
        const bool moves = regionrows::IsTransformed(layers, i, transformed);
        if (runCount > 0 && m_runs[runCount - 1].moves == moves) {
            m_runs[runCount - 1].last = i;
            continue;
        }
        if (runCount == kMaxRuns)
            return -1;
        m_runs[runCount].moves = moves;
        m_runs[runCount].first = i;
        m_runs[runCount].last = i;
        ++runCount;
    }
    return runCount;
}

int32_t RangePreview::Flatten(CLayerManager* stack, int32_t lowest, int32_t runCount, int32_t width, int32_t height)
{
    if (m_base.CreateForOverwrite(width, height, RowAlignment::Packed) != kResultOK)
        return kResultOutOfMemory;
    for (int32_t r = 0; r < runCount; ++r) {
        // Render walks the runs' pixels as packed rows.
        if (m_runs[r].pixels.CreateForOverwrite(width, height, RowAlignment::Packed) != kResultOK
            || m_runs[r].pixels.RowBytes() != width * 4)
            return kResultOutOfMemory;
    }
    CImNav base(&m_base);
    CImNav runs[kMaxRuns] { CImNav(&m_runs[0].pixels), CImNav(&m_runs[1].pixels), CImNav(&m_runs[2].pixels),
        CImNav(&m_runs[3].pixels) };
    if (!base.IsLocked())
        return kResultOutOfMemory;
    for (int32_t r = 0; r < runCount; ++r) {
        if (!runs[r].IsLocked())
            return kResultOutOfMemory;
    }
    const LayerArray& layers = stack->GetLayers();
    // Row y of the base: the paper, then each drawn layer below the lowest moving one; row y of a run:
    // transparent, then each of its drawn layers, through the layer's mode at its opacity.
    const auto rows = [&](int32_t first, int32_t last) {
        for (int32_t y = first; y < last; ++y) {
            uint32_t* row = base.PixelRow(y);
            regionrows::PaperRow(stack, width, height, y, 0, width, row);
            for (int32_t i = 0; i < lowest; ++i) {
                if (CLayer* layer = DrawnLayer(layers, i))
                    layer->CompositeOnto(i, 0, width, y, row, 1.0f);
            }
            for (int32_t r = 0; r < runCount; ++r) {
                uint32_t* out = runs[r].PixelRow(y);
                std::fill(out, out + width, 0u);
                for (int32_t i = m_runs[r].first; i <= m_runs[r].last; ++i) {
                    if (CLayer* layer = DrawnLayer(layers, i))
                        layer->CompositeOnto(i, 0, width, y, out, 1.0f);
                }
            }
        }
        return kResultOK;
    };
    (void)ForRowBands(height, rows);
    return kResultOK;
}

int32_t RangePreview::Render(
    CImage* image, const CPX3Renderer::STransformState& state, const vCRect& rect, int32_t wholeCells)
{
    if (!m_built || !image)
        return kResultBadArgument;
    const vCRect r = WidgetRects::Intersect(
        WidgetRects::Intersect(rect, { 0, 0, image->Width(), image->Height() }), { 0, 0, m_width, m_height });
    if (WidgetRects::IsEmpty(r))
        return kResultOK;
    CImNav out(image, &r);
    if (!out.IsLocked() || out.BytesPerPixel() != 4)
        return kResultOutOfMemory;
    CImNav base(&m_base);
    if (!base.IsLocked())
        return kResultOutOfMemory;
    CImNav runs[kMaxRuns] { CImNav(&m_runs[0].pixels), CImNav(&m_runs[1].pixels), CImNav(&m_runs[2].pixels),
        CImNav(&m_runs[3].pixels) };
    for (int32_t k = 0; k < m_runCount; ++k) {
        if (!runs[k].IsLocked())
            return kResultOutOfMemory;
    }
    const bool quad = state.nDistortionMode == 1 || state.nDistortionMode == 2;
    CDistortion::CDistortionBase* distortion = nullptr;
    if (quad) {
        distortion = regionrows::MakeRegionDistortion(state);
        if (!distortion)
            return kResultCreateFailure;
    }
    const int32_t n = r.Width();
    const int32_t w = m_width;
    const int32_t h = m_height;
    LayerBlendPair pair;
    InitLayerBlendPair(&pair);
    SelectLayerBlendProc(&pair, kLayerBlendNormal, kLayerOverGamma);
    const GammaTables* tables = &GetGammaTables();
    const RegionMap map = MapFor(state, w, h);
    const bool shiftOnly = wholeCells && !quad && !state.bFlipX && !state.bFlipY;

    const auto rows = [&](int32_t first, int32_t last) {
        CMemBlockT<uint32_t> scratch;
        if (!scratch.SetSize(static_cast<uint32_t>(n), 0))
            return kResultOutOfMemory;
        uint32_t* sampled = scratch.GetData();
        for (int32_t k = first; k < last; ++k) {
            const int32_t y = r.top + k;
            uint32_t* row = out.PixelRow(k);
            std::memcpy(row, base.PixelRow(y) + r.left, static_cast<size_t>(n) * 4);
            for (int32_t run = 0; run < m_runCount; ++run) {
                // The run's rows are packed: row y starts y x w pixels in.
                const uint32_t* pixels = runs[run].PixelRow(0);
                if (!m_runs[run].moves) {
                    LayerBlendRow(&pair, row, row, pixels + static_cast<ptrdiff_t>(y) * w + r.left, n, tables, 0);
                    continue;
                }
                if (shiftOnly) {
                    // The columns of the run's row that exist; the rest is transparent and changes nothing.
                    const int32_t sy = y + map.ky;
                    const int32_t x0 = std::max(r.left, -map.kx);
                    const int32_t x1 = std::min(r.right, w - map.kx);
                    if (sy < 0 || sy >= h || x1 <= x0)
                        continue;
                    LayerBlendRow(&pair, row + (x0 - r.left), row + (x0 - r.left),
                        pixels + static_cast<ptrdiff_t>(sy) * w + x0 + map.kx, x1 - x0, tables, 0);
                    continue;
                }
                SampleMovingRow(map, state, distortion, pixels, w, h, r, y, wholeCells, sampled);
                LayerBlendRow(&pair, row, row, sampled, n, tables, 0);
            }
        }
        return kResultOK;
    };
    const int32_t result = ForRowBands(r.Height(), rows);
    PXDelete(distortion);
    return result;
}
