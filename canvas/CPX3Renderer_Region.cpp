// Region compositing: a rectangle of an image composited from the layer stack with one layer (or the
// members of one group) drawn through the compositor's transform state, for the live preview of a
// layer being moved, turned, scaled, mirrored or distorted onto four corners; and the stack composited
// into paint cells for the cloner. Neither lights the result.
//
// The affine transform, for the transformed layer of size w x h: a destination pixel centre p maps to
// the source position s = C + F(R(-angle)(p - C - o)) / scale, C the layer's centre moved by transform
// words 2 and 3, o the offset in words 0 and 1, F the mirroring (negating x, y about C), angle in turns
// x 2 pi. With the axis flag (no turn, no scale) the position is rounded, so a move copies cells.
// Threads: RenderRegion runs on the main thread and its bands on pool workers while it waits; the bands
// only read the stack, the transform state and the distortion object and write disjoint rows.

#include <canvas/CPX3Renderer.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CellImageTransfer.h>
#include <canvas/LayerBlendPair.h>
#include <canvas/LayerCompositeStep.h>
#include <canvas/RegionRows.h>

#include <foundation/CJobCounter.h>
#include <foundation/CPixel.h>
#include <foundation/CThreadPool.h>
#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <imaging/CDistortion.h>
#include <imaging/CImNav.h>
#include <resources/ResourceIds.h>
#include <widgets/WidgetRects.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A source position the distortion cannot solve comes back beyond this and counts as outside.
constexpr float kUnsolved = 1e6f;

float ScaleCurve(float s)
{
    return s < 0.5f ? 2.0f * s * s + 0.5f : 4.0f * (s * s - 0.25f) + 1.0f;
}

int32_t Wrap(int64_t v, int64_t m)
{
    int64_t r = v % m;
    return static_cast<int32_t>(r < 0 ? r + m : r);
}

} // namespace

namespace regionrows {

// The paper of a row as the compositor lays it (colour and colour grain, no relief): the flat colour
// ((colour >> 8)(k + 1)) >> 24 for k = round(opacity x 255), or the paper laid under the grain texel at
// its alpha ((texel >> 8) s256) >> 24 with that alpha applied after.
void PaperRow(
    CLayerManager* stack, int32_t canvasWidth, int32_t canvasHeight, int32_t y, int32_t x0, int32_t x1, uint32_t* row)
{
    const uint32_t paper = stack->GetPaperColour();
    const uint32_t k = static_cast<uint32_t>(std::clamp(RoundHalfAway(stack->GetPaperOpacity() * 255.0f), 0, 255));
    const uint32_t flat = ((((paper >> 8) * (k + 1)) >> 24) << 24) | (paper & 0xFFFFFFu);
    CColouredPaperInfo info {};
    stack->AccessPaperSettings(&info, false, false);
    CImage* grain = info.pGrain;
    if (!grain || !grain->HasBuffer() || info.fStrength <= 0.0f || k == 0) {
        std::fill(row, row + (x1 - x0), flat);
        return;
    }
    const float c = ScaleCurve(info.fScale);
    const bool scaled = c != 1.0f && (c > 0.5f || !stack->GetScaledGrain());
    CImage* source = (c == 1.0f || scaled) ? grain : stack->GetScaledGrain();
    CImNav nav(source);
    if (!nav.IsLocked() || nav.BytesPerPixel() != 4 || nav.Width() < 1 || nav.Height() < 1) {
        std::fill(row, row + (x1 - x0), flat);
        return;
    }
    const float e = scaled ? c : 1.0f;
    const int32_t baseX = (nav.Width() - canvasWidth) / 2 - RoundHalfAway(info.ptOffset.x / e);
    const int32_t baseY = (nav.Height() - canvasHeight) / 2 - RoundHalfAway(info.ptOffset.y / e);
    const uint32_t s256 = static_cast<uint32_t>(std::max(RoundHalfAway(info.fStrength * 256.0f), 0));
    const double step = 65536.0 / static_cast<double>(c);
    for (int32_t x = x0; x < x1; ++x) {
        uint32_t texel = 0;
        if (scaled)
            nav.SampleBilinearWrapped(&texel, RoundHalfAway(step * (x + baseX)), RoundHalfAway(step * (y + baseY)));
        else
            texel = nav.PixelRow(Wrap(int64_t { baseY } + y, nav.Height()))[Wrap(int64_t { baseX } + x, nav.Width())];
        const uint32_t alpha = static_cast<uint32_t>((static_cast<uint64_t>(texel >> 8) * s256) >> 24);
        uint32_t t = paper;
        CPixel::BlendOver(t, std::min(alpha, 255u), texel);
        row[x - x0] = (((((t >> 8) * (k + 1)) >> 24) & 0xFFu) << 24) | (t & 0xFFFFFFu);
    }
}

// Whether the layer at index is drawn through the transform: the transformed layer itself unless a
// position or full lock holds it, a member of the transformed group that no such lock holds, or with
// -1 every layer that no such lock holds. Text layers are laid out again, never moved cell by cell, so
// they stay where they are.
bool IsTransformed(const LayerArray& layers, int32_t index, int32_t transformed)
{
    const auto movable = [](const CLayerBase* layer) {
        return layer && !layer->IsPositionLocked() && !layer->IsLockAll() && layer->GetType() != kLayerTypeText;
    };
    if (transformed == -1)
        return movable(layers[index]);
    if (transformed < 0 || transformed >= layers.GetCount())
        return false;
    if (!movable(layers[transformed]))
        return false;
    if (index == transformed)
        return true;
    if (!movable(layers[index]))
        return false;
    // Members of a group, found through their parent index up the chain.
    int32_t parent = layers[index]->GetParentGroup();
    for (int32_t steps = 0; parent >= 0 && parent < layers.GetCount() && steps < layers.GetCount(); ++steps) {
        if (parent == transformed)
            return true;
        parent = layers[parent] ? layers[parent]->GetParentGroup() : -1;
    }
    return false;
}

CDistortion::CDistortionBase* MakeRegionDistortion(const CPX3Renderer::STransformState& state)
{
    const int32_t mode = state.nDistortionMode;
    if (mode != 1 && mode != 2)
        return nullptr;
    // The source rectangle's sides swap with the mirroring.
    const vCRect& s = state.rSource;
    vCRRect src { static_cast<float>(s.left), static_cast<float>(s.top), static_cast<float>(s.right),
        static_cast<float>(s.bottom) };
    if (state.bFlipX)
        std::swap(src.left, src.right);
    if (state.bFlipY)
        std::swap(src.top, src.bottom);
    if (mode == 2)
        return PXNew<CDistortion::CBilinear>(state.aQuad, src);
    return PXNew<CDistortion::CPerspective>(state.aQuad, src);
}

} // namespace regionrows

namespace {

using regionrows::IsTransformed;
using regionrows::PaperRow;

// What the band routines share for one RenderRegion call.
struct RegionFrame {
    CPX3Renderer::STransformState state;
    const CDistortion::CDistortionBase* distortion { nullptr };
    int32_t axis { 0 };
};

// The source position of a destination pixel for one transformed layer of the affine transform (the
// distortion for a quad): C the layer's centre moved by transform words 2 and 3.
class SourceMapping {
public:
    SourceMapping(const RegionFrame& frame, CLayer& layer, bool quad)
        : m_frame(frame)
        , m_quad(quad)
    {
        const CPX3Renderer::STransformState& t = frame.state;
        const double angle = -2.0 * std::numbers::pi * static_cast<double>(t.fAngle);
        m_cosA = std::cos(angle);
        m_sinA = std::sin(angle);
        m_scaleX = t.fScaleX != 0.0f ? t.fScaleX : 1.0f;
        m_scaleY = t.fScaleY != 0.0f ? t.fScaleY : 1.0f;
        m_cx = layer.GetWidth() / 2.0 + static_cast<double>(t.aWords[2]);
        m_cy = layer.GetHeight() / 2.0 + static_cast<double>(t.aWords[3]);
    }

    // The source position of pixel (x, y); false where the distortion cannot solve it.
    bool At(int32_t x, int32_t y, double* sx, double* sy) const
    {
        const CPX3Renderer::STransformState& t = m_frame.state;
        if (m_quad) {
            const vCRPoint s = m_frame.distortion->MapToSource({ x + 0.5f, y + 0.5f });
            if (!(std::fabs(s.x) < kUnsolved && std::fabs(s.y) < kUnsolved))
                return false;
            *sx = s.x;
            *sy = s.y;
            return true;
        }
        double dx = x + 0.5 - m_cx - static_cast<double>(t.aWords[0]);
        double dy = y + 0.5 - m_cy - static_cast<double>(t.aWords[1]);
        double ux = (dx * m_cosA - dy * m_sinA) / m_scaleX;
        double uy = (dx * m_sinA + dy * m_cosA) / m_scaleY;
        if (t.bFlipX)
            ux = -ux;
        if (t.bFlipY)
            uy = -uy;
        *sx = m_cx + ux;
        *sy = m_cy + uy;
        return true;
    }

private:
    const RegionFrame& m_frame;
    bool m_quad;
    double m_cosA { 1 }, m_sinA { 0 }, m_scaleX { 1 }, m_scaleY { 1 }, m_cx { 0 }, m_cy { 0 };
};

// Row y of the layer at index drawn through the transform onto row (columns rect.left..rect.right - 1):
// op256 = round(opacity x 256); the cell sampled bilinearly at the source position (a pure move copies
// whole cells), its alpha ((colour >> 8) op256) >> 24, blended when not 0 (16.16 positions).
void TransformedLayerRow(
    const RegionFrame& frame, CLayer* layer, int32_t index, bool quad, const vCRect& rect, int32_t y, uint32_t* row)
{
    const GammaTables* tables = &GetGammaTables();
    const int32_t op256 = LayerWeight(layer->GetOpacity(), 1.0f);
    LayerBlendPair pair;
    InitLayerBlendPair(&pair);
    SelectLayerBlendProc(&pair, layer->GetBlendMode(), kLayerOverGamma);
    CPaintCellNav cells(layer->GetCellMap(), nullptr);
    const double lw = layer->GetWidth();
    const double lh = layer->GetHeight();
    const SourceMapping mapping(frame, *layer, quad);
    for (int32_t x = rect.left; x < rect.right; ++x) {
        double sx = 0;
        double sy = 0;
        if (!mapping.At(x, y, &sx, &sy))
            continue;
        uint32_t colour = 0;
        if (frame.axis && !quad) {
            // Whole-pixel positions: a pure move copies cells.
            const int32_t ix = static_cast<int32_t>(std::floor(sx));
            const int32_t iy = static_cast<int32_t>(std::floor(sy));
            if (ix < 0 || iy < 0 || ix >= lw || iy >= lh)
                continue;
            const PaintCell* cell = cells.SeekCell(ix, iy);
            colour = cell ? cell->colour : 0;
        } else {
            SampleCellColour(&colour, &cells, RoundHalfAway((sx - 0.5) * 65536.0), RoundHalfAway((sy - 0.5) * 65536.0));
        }
        const uint64_t a = (static_cast<uint64_t>(colour >> 8) * static_cast<uint32_t>(op256)) >> 24;
        if (a == 0)
            continue;
        const uint32_t source = (static_cast<uint32_t>(std::min<uint64_t>(a, 255)) << 24) | (colour & 0xFFFFFFu);
        LayerBlendPixel(&pair, &row[x - rect.left], &row[x - rect.left], &source, tables,
            DissolvePosition(layer->GetWidth(), y, index, x));
    }
}

// One band: rows first..last - 1 of the navigator's area.
int32_t RenderRegionRows(const RegionFrame& frame, CImNav* nav, CLayerManager* stack, const vCRect& rect, int32_t first,
    int32_t last, bool quad)
{
    CCanvas* canvas = stack->GetCanvas();
    const int32_t cw = canvas ? canvas->GetWidth() : rect.right;
    const int32_t ch = canvas ? canvas->GetHeight() : rect.bottom;
    const LayerArray& layers = stack->GetLayers();
    const CPX3Renderer::STransformState& t = frame.state;
    for (int32_t r = first; r < last; ++r) {
        const int32_t y = rect.top + r;
        uint32_t* row = nav->PixelRow(r);
        PaperRow(stack, cw, ch, y, rect.left, rect.right, row);
        for (int32_t i = 0; i < layers.GetCount(); ++i) {
            CLayerBase* base = layers[i];
            auto* layer = dynamic_cast<CLayer*>(base);
            if (!layer || !layer->IsVisible() || layer->GetOpacity() == 0.0f)
                continue;
            if (!IsTransformed(layers, i, t.nLayerIndex)) {
                layer->CompositeOnto(i, rect.left, rect.right, y, row, 1.0f);
                continue;
            }
            if (frame.axis && !quad && !t.bFlipX && !t.bFlipY) {
                // A move without turn, scale or mirror takes whole cells: destination x reads cell
                // floor(x + 0.5 - offset), so the layer's row y + ky is composited shifted by kx, in
                // runs along the row as an unmoved layer is.
                const auto shift = [](float offset) {
                    return static_cast<int32_t>(std::floor(0.5 - std::clamp(static_cast<double>(offset), -1e9, 1e9)));
                };
                const int32_t kx = shift(t.aWords[0]);
                const int32_t ky = shift(t.aWords[1]);
                layer->CompositeOnto(i, rect.left + kx, rect.right + kx, y + ky, row, 1.0f);
                continue;
            }
            TransformedLayerRow(frame, layer, i, quad, rect, y, row);
        }
    }
    return kResultOK;
}

} // namespace

int32_t CPX3Renderer::ResizeRegionJobArray(int32_t count)
{
    return m_aRegionJobs.SetSize(count) ? kResultOutOfMemory : kResultOK;
}

int32_t CPX3Renderer::RenderRegionAffine(CPX3Renderer* renderer, CImNav* nav, CLayerManager* source, const vCRect* rect,
    int32_t firstRow, int32_t lastRow, int32_t)
{
    if (!renderer || !nav || !source || !rect)
        return kResultBadArgument;
    RegionFrame frame;
    frame.state = renderer->m_Transform;
    frame.axis
        = renderer->m_aRegionWordsA.GetCount() ? static_cast<int32_t>(renderer->m_aRegionWordsA.GetData()[0]) : 0;
    return RenderRegionRows(frame, nav, source, *rect, firstRow, lastRow, false);
}

int32_t CPX3Renderer::RenderRegionQuad(CPX3Renderer* renderer, CImNav* nav, CLayerManager* source, const vCRect* rect,
    int32_t firstRow, int32_t lastRow, int32_t)
{
    if (!renderer || !nav || !source || !rect)
        return kResultBadArgument;
    RegionFrame frame;
    frame.state = renderer->m_Transform;
    frame.distortion = renderer->m_pDistortion;
    if (!frame.distortion)
        return kResultBadArgument;
    return RenderRegionRows(frame, nav, source, *rect, firstRow, lastRow, true);
}

void CPX3Renderer::RegionAffineJob(void*, uintptr_t arg)
{
    auto* job = reinterpret_cast<SRegionJob*>(arg);
    // RenderRegion checked the arguments before it queued the band.
    (void)RenderRegionAffine(
        job->pRenderer, job->pNav, job->pSource, &job->rRect, job->nFirstRow, job->nLastRow, job->nOption);
}

void CPX3Renderer::RegionQuadJob(void*, uintptr_t arg)
{
    auto* job = reinterpret_cast<SRegionJob*>(arg);
    // RenderRegion checked the arguments before it queued the band.
    (void)RenderRegionQuad(
        job->pRenderer, job->pNav, job->pSource, &job->rRect, job->nFirstRow, job->nLastRow, job->nOption);
}

int32_t CPX3Renderer::SnapsToWholeCells()
{
    // No turn and no scale: offered to the application, whose listeners may clear it.
    if (m_Transform.fAngle != 0.0f || m_Transform.fScaleX != 1.0f || m_Transform.fScaleY != 1.0f)
        return 0;
    int32_t axis = 1;
    // The listeners answer through axis; the broadcast's own answer only says whether one took it.
    if (vCAppServices* app = GetGlobalApp())
        (void)app->BroadcastMessage(
            ResourceIds::kMsgSnapTranslation, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&axis), 0);
    return axis;
}

int32_t CPX3Renderer::RenderRegion(
    CImage* image, CLayerManager* source, const vCRect* rect, int32_t layerIndex, int32_t option)
{
    if (!image || !source || !rect)
        return kResultBadArgument;
    m_Transform.nLayerIndex = layerIndex;
    m_Transform.nOption = option;
    const int32_t workers = g_nWorkerCount.load(std::memory_order_relaxed);
    const int32_t bandCount = std::min(2 * workers + 1, kMaxBands);

    const int32_t axis = SnapsToWholeCells();

    const vCRect r = WidgetRects::Intersect(*rect, { 0, 0, image->Width(), image->Height() });
    if (WidgetRects::IsEmpty(r))
        return kResultOK;
    CImNav nav(image, &r);
    if (!nav.IsLocked() || nav.BytesPerPixel() != 4)
        return kResultOutOfMemory;

    const int32_t mode = m_Transform.nDistortionMode;
    const bool quad = mode == 1 || mode == 2;
    if (quad) {
        m_pDistortion = regionrows::MakeRegionDistortion(m_Transform);
        if (!m_pDistortion)
            return kResultCreateFailure;
    }

    // The bands read the axis flag from the region word block.
    if (!m_aRegionWordsA.SetSize(1, 1)) {
        PXDelete(m_pDistortion);
        m_pDistortion = nullptr;
        return kResultOutOfMemory;
    }
    m_aRegionWordsA.GetData()[0] = static_cast<uint32_t>(axis);

    const int32_t rows = r.Height();
    int32_t result = kResultOK;
    if (g_fThreading.load(std::memory_order_relaxed) && workers >= 2 && rows > 7
        && ResizeRegionJobArray(bandCount) == kResultOK) {
        // Bands of R = max(8, rows / (J - 1) + 1) whole rows.
        const int32_t perBand = std::max(8, rows / (bandCount - 1) + 1);
        CJobCounter counter;
        int32_t first = 0;
        for (int32_t i = 0; i < bandCount && first < rows; ++i) {
            const int32_t count = std::min(perBand, rows - first);
            SRegionJob& job = m_aRegionJobs[i];
            job = SRegionJob { this, &nav, source, r, i, first, first + count, option };
            if (counter.RunHandler(quad ? &CPX3Renderer::RegionQuadJob : &CPX3Renderer::RegionAffineJob, this,
                    reinterpret_cast<uintptr_t>(&job)))
                (quad ? RegionQuadJob : RegionAffineJob)(this, reinterpret_cast<uintptr_t>(&job));
            first += count;
        }
        counter.WaitAll();
    } else if (quad) {
        result = RenderRegionQuad(this, &nav, source, &r, 0, rows, option);
    } else {
        result = RenderRegionAffine(this, &nav, source, &r, 0, rows, option);
    }
    PXDelete(m_pDistortion);
    m_pDistortion = nullptr;
    return result;
}

int32_t CPX3Renderer::CompositeCellsForClone(
    CCanvas* canvas, const vCRect* run, int32_t firstRow, int32_t lastRow, PaintCell* cells, int32_t rowCells)
{
    if (!canvas || !run || !cells || run->right <= run->left || rowCells < run->right - run->left)
        return kResultBadArgument;
    CLayerManager* stack = canvas->GetLayerManager();
    const LayerArray& layers = stack->GetLayers();
    const int32_t width = run->right - run->left;
    CMemBlockT<uint32_t> colours;
    CMemBlockT<uint32_t> heights;
    if (!colours.SetSize(static_cast<uint32_t>(width), 0) || !heights.SetSize(static_cast<uint32_t>(width), 0))
        return kResultOutOfMemory;
    for (int32_t y = firstRow; y <= lastRow; ++y) {
        uint32_t* row = colours.GetData();
        int32_t* height = reinterpret_cast<int32_t*>(heights.GetData());
        std::fill(height, height + width, 0);
        PaperRow(stack, canvas->GetWidth(), canvas->GetHeight(), y, run->left, run->right, row);
        for (int32_t i = 0; i < layers.GetCount(); ++i) {
            auto* layer = dynamic_cast<CLayer*>(layers[i]);
            if (!layer || !layer->IsVisible() || layer->GetOpacity() == 0.0f || !layer->IsEffectivelyVisible())
                continue;
            layer->CompositeOnto(i, run->left, run->right, y, row, 1.0f);
            // Thickness x w, w = (alpha x op256) >> 8, combined by the layer's bump-blend mode.
            const int32_t op256 = LayerWeight(layer->GetOpacity(), 1.0f);
            LayerBlendPair pair;
            InitLayerBlendPair(&pair);
            SelectBumpCombineProc(&pair, layer->GetBumpBlend());
            CPaintCellNav nav(layer->GetCellMap(), nullptr);
            if (y < 0 || y >= layer->GetHeight())
                continue;
            const int32_t x0 = std::max(run->left, 0);
            const int32_t x1 = std::min(run->right, layer->GetWidth());
            if (x1 <= x0)
                continue;
            nav.Position(x0, y);
            for (int32_t x = x0; x < x1; ++x) {
                const PaintCell* cell = nav.NextCell(1);
                const int32_t w = cell ? static_cast<int32_t>((cell->Alpha() * static_cast<uint32_t>(op256)) >> 8) : 0;
                const int32_t thickness = cell ? cell->thickness : 0;
                height[x - run->left] = pair.combine(height[x - run->left], thickness * w, w);
            }
        }
        PaintCell* out = cells + static_cast<ptrdiff_t>(y - firstRow) * rowCells;
        for (int32_t x = 0; x < width; ++x) {
            out[x] = PaintCell {};
            out[x].colour = row[x];
            out[x].thickness = static_cast<uint16_t>(std::clamp(height[x] >> 8, 0, 65535));
        }
    }
    return kResultOK;
}
