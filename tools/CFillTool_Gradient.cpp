// The fill tool's gradient and texture fills: a whole rectangle (the selection, or the painting) painted
// straight into the target layer's cells along the line from the stroke's first sample s to its last e,
// in bands on the thread pool.
//
// Notation: d = e - s, L2 = |d|^2, L = |d|; for a cell at p = (x, y), r = s - p,
// u = d.x (x - s.x) + d.y (y - s.y) (the position along the line times L) and w = d.x r.y - d.y r.x
// (the position across it times L). Gradient colours are four floats 0..1; cell colours CPixel words.
// Texture positions are 16.16 fixed point. Nearest() rounds halves away from zero; every division the
// formulas contain is guarded where its divisor can reach 0 (noted at each), so no NaN reaches an
// integer.

#include <tools/CFillTool.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CanvasHosts.h>
#include <canvas/LayerBlendPair.h>
#include <canvas/PaintCell.h>
#include <foundation/CThreadPool.h>
#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>
#include <imaging/CGaussianPyramid.h>
#include <imaging/CImNav.h>
#include <imaging/CImageBase.h>
#include <tools/BrushMath.h>
#include <tools/CSelectionTool.h>
#include <tools/ToolJobs.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

using namespace brushmath;

namespace {

// A texture position v in 16.16 fixed point: nearest(v x 65536), NaN 0, saturating at the int32 range.
int32_t FixedPoint(double v)
{
    const double scaled = v * 65536.0;
    if (!(scaled == scaled))
        return 0;
    if (scaled >= 2147483647.0)
        return 2147483647;
    if (scaled <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(scaled >= 0 ? std::floor(scaled + 0.5) : -std::floor(-scaled + 0.5));
}

// v (0..255) moved toward target (0..255) by (|target - v| a + 127) >> 8, a 0..256: MoveToward in 32
// bits, without branches.
inline int32_t Toward(int32_t v, int32_t target, int32_t a)
{
    const int32_t d = target - v;
    const int32_t step = ((d < 0 ? -d : d) * a + 127) >> 8;
    return d > 0 ? v + step : v - step;
}

// 7.5 One cell under a colour of alpha a (1..255), blended is the layer blend of the colour over the cell's:
//   thickness T' = (T (256 - a)) >> 8, or A0 T' / a when that is smaller (A0 the cell's alpha before;
//     it is smaller only when A0 < a, so the division is done only then);
//   colour: blended; under the transparency lock the cell keeps its alpha and takes the result's colour
//     channels;
//   metal and sheen move toward their targets by (|target - value| a + 127) >> 8; the wet flag stays
//     for a <= 128 and is cleared above.
inline void PaintOneCell(PaintCell* cell, uint32_t blended, int32_t a, int32_t locked, int32_t metal, int32_t sheen)
{
    const int32_t alphaBefore = static_cast<int32_t>(cell->Alpha());
    int32_t thickness = (static_cast<int32_t>(cell->thickness) * (256 - a)) >> 8;
    if (alphaBefore < a && thickness > 0)
        thickness = std::min(thickness, alphaBefore * thickness / a);
    cell->thickness = static_cast<uint16_t>(thickness);
    cell->colour = locked ? (cell->colour & 0xFF000000u) | (blended & 0x00FFFFFFu) : blended;
    cell->metal = static_cast<uint8_t>(Toward(cell->metal, metal, a));
    const uint32_t flag = a <= 128 ? cell->Flag() : 0;
    const int32_t moved = Toward(static_cast<int32_t>(cell->Sheen()), sheen, a);
    cell->sheen = static_cast<uint8_t>((static_cast<uint32_t>(moved) & PaintCell::kSheenMask) | flag);
}

// a when pick is set, else b, chosen by a bit mask rather than a branch (the compiler keeps a choice of
// a float that feeds a conversion a branch, and the row's loop would then not vectorise).
inline float Pick(bool pick, float a, float b)
{
    const uint32_t mask = 0u - static_cast<uint32_t>(pick);
    return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & mask) | (std::bit_cast<uint32_t>(b) & ~mask));
}

// A gradient channel times 255 (or the alpha times 255 and the opacity) as a byte: nearest(v), half away
// from zero, held to 0..255 (NaN 0). Held first and rounded after, which gives the same byte for every
// float, without branches: the row's loop vectorises.
inline uint32_t ChannelByte(float v)
{
    float held = Pick(v > 0.0f, v, 0.0f);
    held = Pick(held < 255.0f, held, 255.0f);
    const int32_t whole = static_cast<int32_t>(held);
    // The fraction lies in [0, 1) (never -0 or NaN), where floats order as their bits do.
    const float fraction = held - static_cast<float>(whole);
    return static_cast<uint32_t>(whole + (std::bit_cast<int32_t>(fraction) >= std::bit_cast<int32_t>(0.5f) ? 1 : 0));
}

} // namespace

int32_t CFillTool::SetBandJobCount(int32_t n)
{
    if (n <= 0) {
        m_aBandJobs.Truncate(0);
        return kResultOK;
    }
    return m_aBandJobs.SetSize(n) ? kResultOutOfMemory : kResultOK;
}

vCRect CFillTool::FillRect() const
{
    vCRect rect;
    CSelectionTool::GetSelectionRect(&rect);
    if (rect.top == rect.bottom || rect.left == rect.right)
        rect = { 0, 0, m_pCanvas->GetWidth(), m_pCanvas->GetHeight() };
    return rect;
}

int32_t CFillTool::FillGradient(
    SStrokeTarget* target, const CStrokePoint& startSample, const CStrokePoint& endSample, vCRect* changed)
{
    *changed = { 0, 0, 0, 0 };
    if (m_nFillType == kFloodFill || !m_pCanvas || !target || !target->cells || !target->cells->Map())
        return kResultOK;
    // 1. What the fill lays: the current gradient, or the current texture (nothing without one).
    SFillTexture texture;
    if (!TakeFillPaint(&texture))
        return kResultOK;
    // 2.-4. The rectangle, and the line in whole pixels.
    vCRect rect = FillRect();
    vCRPoint s { static_cast<float>(Nearest(startSample.x)), static_cast<float>(Nearest(startSample.y)) };
    vCRPoint e { static_cast<float>(Nearest(endSample.x)), static_cast<float>(Nearest(endSample.y)) };
    TapLine(rect, texture, &s, &e);
    // 5. The rectangle inside the painting.
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::min(rect.right, m_pCanvas->GetWidth());
    rect.bottom = std::min(rect.bottom, m_pCanvas->GetHeight());
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return 2;
    *changed = rect;

    // The per-fill constants the bands share: the metal and sheen targets, and the texture's level.
    float metallic = GetColourParameter();
    m_Paint.metal = Nearest(254.0f * Unit(metallic));
    m_Paint.sheen = 150 + ((m_Paint.metal * 105) >> 8);
    if (m_nFillType == kTextureFill && !TakeTextureLevel(texture, s, e))
        return 2;
    // 6. The undo blocks of the whole rectangle, before any job starts.
    m_pCanvas->UndoStoreRegion(target, &rect);

    // 7.-8. The bands.
    if (int32_t result = PaintBands(target, rect, s, e))
        return result;
    // 9. The stroke's bookkeeping.
    AdvanceDabPosition();
    return 2;
}

bool CFillTool::TakeFillPaint(SFillTexture* texture)
{
    CCanvasFillHost* host = &m_pCanvas->FillHost();
    m_Paint = SFillPaint {};
    if (m_nFillType == kGradientFill) {
        m_Paint.gradient = host->GetFillGradient();
        return m_Paint.gradient != nullptr;
    }
    *texture = host->GetFillTexture();
    return texture->image && texture->image->Width() >= 1 && texture->image->Height() >= 1;
}

void CFillTool::TapLine(const vCRect& rect, const SFillTexture& texture, vCRPoint* s, vCRPoint* e) const
{
    // A drag shorter than 2 pixels is a tap, which takes a default line.
    const float dx = e->x - s->x, dy = e->y - s->y;
    if (dx * dx + dy * dy >= 4.0f)
        return;
    if (m_nFillType == kTextureFill) {
        // One texture height at the texture's scale, straight down (a one-row texture gives a line of
        // length 0, which paints nothing).
        const float f = m_fTextureFixedScale ? TextureScaleOf(m_rTextureScale) : 1.0f;
        *e = { s->x, s->y + f * static_cast<float>(texture.image->Height() - 1) };
    } else if (m_nGradientShape == kLinear || m_nGradientShape == kReflected) {
        const float middle = static_cast<float>(rect.left) + static_cast<float>(rect.right - rect.left) * 0.5f;
        *s = { middle, static_cast<float>(rect.top) };
        *e = { middle, static_cast<float>(rect.bottom) };
    } else {
        *e = { s->x, s->y + static_cast<float>((rect.bottom - rect.top) + (rect.right - rect.left)) * 0.5f };
    }
}

bool CFillTool::TakeTextureLevel(const SFillTexture& texture, vCRPoint s, vCRPoint e)
{
    // The scale: fixed, or one texture height per drag length. A one-row texture has no height to
    // divide by: it counts as one row high, so it repeats its one row.
    const float imageSpan = static_cast<float>(std::max(1, texture.image->Height() - 1));
    const float length = std::sqrt((e.x - s.x) * (e.x - s.x) + (e.y - s.y) * (e.y - s.y));
    const float scale = m_fTextureFixedScale ? TextureScaleOf(m_rTextureScale) : length / imageSpan;
    // A scale of 0 (a zero-length line) or below would divide by 0: nothing is painted.
    if (!(scale > 0))
        return false;
    m_Paint.texture = texture.image;
    if (scale < 0.5f) {
        m_Paint.texture = texture.pyramid ? texture.pyramid->GetImageForZoom(scale) : nullptr;
        if (!m_Paint.texture)
            return false;
    }
    const float sourceSpan = static_cast<float>(std::max(0, m_Paint.texture->Height() - 1));
    m_Paint.step = texture.image->Height() > 1 ? (1.0f / scale) * sourceSpan / imageSpan : 1.0f / scale;
    m_Paint.textureHeight = texture.image->Height();
    return true;
}

int32_t CFillTool::PaintBands(SStrokeTarget* target, const vCRect& rect, vCRPoint s, vCRPoint e)
{
    // Bands on the thread pool for a tall enough rectangle, else one band here.
    const int32_t rows = rect.bottom - rect.top;
    const int32_t workers = g_nWorkerCount.load();
    if (!g_fThreading.load() || workers < 2 || rows <= kInlineRows) {
        RenderGradientBand(target, rect, s, e);
        return kResultOK;
    }
    const int32_t n = std::min(2 * workers + 1, kMaxBands);
    if (SetBandJobCount(n))
        return kResultOutOfMemory;
    const int32_t h = std::max(rows / (n - 1) + 1, kMinBandRows);
    int32_t count = 0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t top = rect.top + k * h;
        const int32_t bottom = std::min(top + h, rect.bottom);
        if (top >= bottom)
            break;
        m_aBandJobs[k] = { this, target, s.x, s.y, e.x, e.y, { rect.left, top, rect.right, bottom }, 0 };
        ++count;
    }
    return RunJobs(m_aBandJobs, count, &CFillTool::GradientBandJob);
}

void CFillTool::GradientBandJob(void* record, uintptr_t)
{
    SFillBandData* band = static_cast<SFillBandData*>(record);
    band->tool->RenderGradientBand(
        band->target, band->band, { band->startX, band->startY }, { band->endX, band->endY });
    band->result = kResultOK;
}

// What every row of one band shares: the line, the blend, the lock and the opacity.
struct CFillTool::SBandSetup {
    SStrokeTarget* target;
    vCRect band;
    CPaintCellNav* nav;
    LayerBlendPair blend;
    const GammaTables* tables;
    int32_t locked;
    float opacity;
    int32_t canvasWidth;
    double sX, sY, dX, dY; // the line's start and direction
    double l2, length; // L^2 and L
};

namespace {

// One row's values of the gradient fill, one per column of the band.
struct GradientRow {
    explicit GradientRow(size_t n)
        : runs(n / 128 + 2)
        , ts(n)
        , rgba(4 * n)
        , colours(n)
        , bottoms(n)
        , blended(n)
        , seconds(n)
        , newSeconds(n)
        , present(n)
        , painted(n)
        , divide(n)
        , alphas(n)
        , alphasBefore(n)
    {
    }

    // The row's cells come in runs of one tile row each (128 cells, from a multiple of 128 on), which
    // lie side by side in memory: whether each run's tile could be made.
    std::vector<PaintCell*> runs;
    std::vector<float> ts;
    std::vector<float> rgba;
    std::vector<uint32_t> colours, bottoms, blended, seconds, newSeconds;
    std::vector<uint32_t> present, painted, divide;
    std::vector<int32_t> alphas, alphasBefore;
};

// The row's cells as they are, a run at a time; a run whose tile could not be made reads as absent.
void ReadRowCells(CPaintCellNav& nav, const vCRect& band, int32_t y, GradientRow& row)
{
    size_t runCount = 0;
    for (int32_t x = band.left; x < band.right; x = (x | 127) + 1) {
        const int32_t end = std::min(band.right, (x | 127) + 1);
        nav.Position(x - band.left, y - band.top);
        PaintCell* run = nav.NextCell(0);
        row.runs[runCount++] = run;
        const size_t at = static_cast<size_t>(x - band.left), count = static_cast<size_t>(end - x);
        if (!run) {
            std::fill_n(&row.present[at], count, 0u);
            std::fill_n(&row.bottoms[at], count, 0u);
            std::fill_n(&row.alphasBefore[at], count, 0);
            std::fill_n(&row.seconds[at], count, 0u);
            continue;
        }
        for (size_t j = 0; j < count; ++j) {
            row.present[at + j] = 1;
            row.bottoms[at + j] = run[j].colour;
            row.alphasBefore[at + j] = static_cast<int32_t>(run[j].colour >> 24);
            row.seconds[at + j] = run[j].SecondWord();
        }
    }
}

// 7.4 The shape's parameter t of each of the row's n cells from column left, with r = s - p,
//     u = d.x (x - s.x) + d.y (y - s.y) and w = d.x r.y - d.y r.x; a0 is the angle shape's offset.
void ShapeParameters(int32_t shape, double sX, double sY, double dX, double dY, double l2, double length, double a0,
    int32_t left, int32_t y, size_t n, float* ts)
{
    const double ry = sY - y;
    const double uRow = dY * (y - sY);
    switch (shape) {
    case CFillTool::kRadial:
        for (size_t i = 0; i < n; ++i) {
            const double rx = sX - (left + static_cast<int32_t>(i));
            ts[i] = static_cast<float>(std::sqrt(rx * rx + ry * ry) / length);
        }
        break;
    case CFillTool::kAngle:
        for (size_t i = 0; i < n; ++i) {
            const double rx = sX - (left + static_cast<int32_t>(i));
            ts[i] = static_cast<float>(std::fmod(a0 + std::atan2(ry, rx) / (2.0 * std::numbers::pi), 1.0));
        }
        break;
    case CFillTool::kReflected:
        for (size_t i = 0; i < n; ++i) {
            const double u = dX * ((left + static_cast<int32_t>(i)) - sX) + uRow;
            ts[i] = static_cast<float>(std::fabs(u) / l2);
        }
        break;
    case CFillTool::kDiamond:
        for (size_t i = 0; i < n; ++i) {
            const int32_t x = left + static_cast<int32_t>(i);
            const double rx = sX - x;
            const double u = dX * (x - sX) + uRow;
            const double w = dX * ry - dY * rx;
            ts[i] = static_cast<float>((std::fabs(w) + std::fabs(u)) / l2);
        }
        break;
    default:
        for (size_t i = 0; i < n; ++i) {
            const double u = dX * ((left + static_cast<int32_t>(i)) - sX) + uRow;
            ts[i] = static_cast<float>(u / l2);
        }
        break;
    }
}

// The colour: alpha nearest(255 A x opacity), red, green and blue nearest(255 x channel).
void RowColours(const float* rgba, float opacity, size_t n, int32_t* alphas, uint32_t* colours)
{
    for (size_t i = 0; i < n; ++i) {
        const float* c = &rgba[4 * i];
        const uint32_t alpha = ChannelByte(255.0f * c[3] * opacity);
        alphas[i] = static_cast<int32_t>(alpha);
        colours[i] = (alpha << 24) | (ChannelByte(255.0f * c[0]) << 16) | (ChannelByte(255.0f * c[1]) << 8)
            | ChannelByte(255.0f * c[2]);
    }
}

// 7.5 The cells' new values, as PaintOneCell gives them, in a loop without branches over the row's
//     values: a cell that could not be made, a transparent cell under the lock and a cell under a
//     colour of alpha 0 keep theirs (7.1). The thickness's division by a is needed only where A0 < a
//     and T' > 0; those cells are marked (the count is returned) and divided after.
// The tests are written as bit arithmetic on values of known range (x > 0 for x in 0..255 is the sign
// bit of -x), which the vectoriser takes where it refuses the same tests as bools.
uint32_t NewCellValues(GradientRow& row, size_t n, int32_t locked, int32_t metalTarget, int32_t sheenTarget)
{
    const uint32_t* bottoms = row.bottoms.data();
    const uint32_t* seconds = row.seconds.data();
    const uint32_t* present = row.present.data();
    const int32_t* alphas = row.alphas.data();
    const int32_t* alphasBefore = row.alphasBefore.data();
    uint32_t* blended = row.blended.data();
    uint32_t* newSeconds = row.newSeconds.data();
    uint32_t* painted = row.painted.data();
    uint32_t* divide = row.divide.data();
    const uint32_t lockedMask = locked ? 0xFFFFFFFFu : 0u;
    auto positive = [](int32_t v) { return static_cast<uint32_t>(-v) >> 31; }; // v in 0..65535: v > 0
    uint32_t divisions = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t below = bottoms[i], second = seconds[i];
        const int32_t a = alphas[i];
        const int32_t alphaBefore = alphasBefore[i];
        // present, a > 0, and not (locked and A0 = 0)
        const uint32_t paint = present[i] & positive(a) & ~(lockedMask & (positive(alphaBefore) ^ 1u));
        const int32_t thickness = (static_cast<int32_t>(second & 0xFFFFu) * (256 - a)) >> 8;
        const int32_t sheenByte = static_cast<int32_t>((second >> 16) & 0xFFu);
        const int32_t metal = Toward(static_cast<int32_t>(second >> 24), metalTarget, a);
        const int32_t keepFlag = static_cast<int32_t>(static_cast<uint32_t>(a - 129) >> 31); // a <= 128
        const int32_t sheen = (Toward(sheenByte & PaintCell::kSheenMask, sheenTarget, a) & PaintCell::kSheenMask)
            | (sheenByte & keepFlag);
        const uint32_t next = static_cast<uint32_t>(thickness) | (static_cast<uint32_t>(sheen) << 16)
            | (static_cast<uint32_t>(metal) << 24);
        const uint32_t colour = ((below & 0xFF000000u) & lockedMask) | (blended[i] & (0x00FFFFFFu | ~lockedMask));
        const uint32_t keep = paint - 1u; // all ones where the cell stays
        newSeconds[i] = (next & ~keep) | (second & keep);
        blended[i] = (colour & ~keep) | (below & keep);
        painted[i] = paint;
        // A0 < a and T' > 0
        divide[i] = paint & (static_cast<uint32_t>(alphaBefore - a) >> 31) & positive(thickness);
        divisions += divide[i];
    }
    return divisions;
}

// The thickness where the division can lower it.
void DivideThickness(GradientRow& row, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (!row.divide[i])
            continue;
        const int32_t a = row.alphas[i];
        const int32_t thickness = static_cast<int32_t>(row.newSeconds[i] & 0xFFFFu);
        const int32_t divided = row.alphasBefore[i] * thickness / a;
        row.newSeconds[i] = (row.newSeconds[i] & 0xFFFF0000u) | static_cast<uint32_t>(std::min(thickness, divided));
    }
}

// The values back into every cell of each run (a cell that stays gets its own bytes again).
void WriteRowCells(CPaintCellNav& nav, const vCRect& band, int32_t y, const GradientRow& row)
{
    size_t runIndex = 0;
    for (int32_t x = band.left; x < band.right; x = (x | 127) + 1) {
        const int32_t end = std::min(band.right, (x | 127) + 1);
        if (!row.runs[runIndex++])
            continue;
        // The tile taken again for the writes (it was made by the walk above).
        nav.Position(x - band.left, y - band.top);
        PaintCell* run = nav.NextCell(0);
        if (!run)
            continue;
        const size_t at = static_cast<size_t>(x - band.left), count = static_cast<size_t>(end - x);
        for (size_t j = 0; j < count; ++j) {
            run[j].colour = row.blended[at + j];
            const uint32_t second = row.newSeconds[at + j];
            run[j].thickness = static_cast<uint16_t>(second & 0xFFFFu);
            run[j].sheen = static_cast<uint8_t>(second >> 16);
            run[j].metal = static_cast<uint8_t>(second >> 24);
        }
    }
}

// 7.6 The row's first and last painted columns (first -1 when none is).
void PaintedSpan(const uint32_t* painted, size_t n, int32_t left, int32_t* first, int32_t* last)
{
    *first = -1;
    *last = -1;
    for (size_t i = 0; i < n; ++i) {
        if (painted[i]) {
            *first = left + static_cast<int32_t>(i);
            break;
        }
    }
    for (size_t i = n; *first >= 0 && i-- > 0;) {
        if (painted[i]) {
            *last = left + static_cast<int32_t>(i);
            break;
        }
    }
}

} // namespace

void CFillTool::RenderGradientBand(SStrokeTarget* target, const vCRect& band, vCRPoint s, vCRPoint e)
{
    // 1. A line of length 0 has no direction: nothing is painted (it would divide by L2 = 0 below).
    const double sX = s.x, sY = s.y;
    const double dX = static_cast<double>(e.x) - sX, dY = static_cast<double>(e.y) - sY;
    const double l2 = dX * dX + dY * dY;
    if (!(l2 > 0))
        return;
    // 2.-4. The band's constants: the blend function, the layer's transparency lock, the targets.
    CPaintCellNav nav(target->cells->Map(), &band);
    SBandSetup setup { target, band, &nav, {}, &GetGammaTables(),
        target->layer ? target->layer->IsLocked() : target->keepAlpha, Unit(m_rBlendOpacity), m_pCanvas->GetWidth(), sX,
        sY, dX, dY, l2, std::sqrt(l2) };
    InitLayerBlendPair(&setup.blend);
    SelectLayerBlendProc(&setup.blend, m_nBlendMode, kLayerOverGamma);
    // FIXME: a selection mask (the stroke target's mask holder and second navigator) is not honoured:
    // the selection tool selects nothing, so no stroke carries one yet.
    if (m_Paint.texture)
        RenderTextureBand(setup);
    else
        RenderGradientRows(setup);
}

void CFillTool::AddRowSpan(int32_t y, int32_t first, int32_t last)
{
    // 8. The row's dirty span (which widens the canvas's dirty bounds too), under the tool mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pCanvas->AddDirtySpan(y, first, last);
}

void CFillTool::RenderTextureBand(const SBandSetup& setup)
{
    // 5. The texture's level and its size.
    CImNav texels(m_Paint.texture, nullptr);
    const double textureWidth = m_Paint.texture->Width(), textureHeight = m_Paint.texture->Height();
    const vCRect& band = setup.band;
    CPaintCellNav& nav = *setup.nav;
    const LayerBlendPair* blend = &setup.blend;
    const GammaTables* tables = setup.tables;
    const int32_t locked = setup.locked, canvasWidth = setup.canvasWidth;
    const float opacity = setup.opacity;
    const double sX = setup.sX, sY = setup.sY, dX = setup.dX, dY = setup.dY, length = setup.length;
    for (int32_t y = band.top; y < band.bottom; ++y) {
        nav.Position(0, y - band.top);
        int32_t first = -1, last = -1;
        for (int32_t x = band.left; x < band.right; ++x) {
            PaintCell* cell = nav.NextCell(0);
            // 7.1 A cell that could not be made, or a transparent cell under the lock, stays.
            if (!cell || (locked && cell->Alpha() == 0))
                continue;
            const double rx = sX - x, ry = sY - y;
            // 7.3 along = -(d . r) / L, across = -(d.y r.x - d.x r.y) / L, both times the step, then
            //     mirrored and sampled bilinearly with wrap-around in 16.16.
            double along = -(dX * rx + dY * ry) / length * static_cast<double>(m_Paint.step);
            double across = -(dY * rx - dX * ry) / length * static_cast<double>(m_Paint.step);
            if (m_fTextureFlipX)
                across = (textureWidth - 1) - across;
            if (m_fTextureFlipY)
                along = (textureHeight - 1) - along;
            uint32_t colour = 0;
            (void)texels.SampleBilinearWrapped(&colour, FixedPoint(across), FixedPoint(along));
            if (opacity < 1.0f)
                colour = (colour & 0x00FFFFFFu)
                    | (static_cast<uint32_t>(Nearest(opacity * static_cast<float>(colour >> 24))) << 24);
            const int32_t a = static_cast<int32_t>(colour >> 24);
            if (a == 0)
                continue;
            uint32_t blended = 0;
            LayerBlendPixel(
                blend, &blended, &cell->colour, &colour, tables, static_cast<uint32_t>(y * canvasWidth + x));
            PaintOneCell(cell, blended, a, locked, m_Paint.metal, m_Paint.sheen);
            if (first < 0)
                first = x;
            last = x;
        }
        if (first >= 0)
            AddRowSpan(y, first, last);
    }
}

void CFillTool::RenderGradientRows(const SBandSetup& setup)
{
    // The gradient, a row at a time: the row's cells, the shape's parameter t of every cell, the
    // gradient's colours at those t in one call, the colours as CPixel words, the layer blend of the
    // row, then the cells. Each step is a plain loop over the row, and each value is the same
    // expression, in the same precision, that a cell-by-cell walk computes.
    const vCRect& band = setup.band;
    const int32_t width = band.right - band.left;
    if (width <= 0)
        return;
    const size_t n = static_cast<size_t>(width);
    GradientRow row(n);
    // 6. The angle shape's offset: a0 = atan2(d.x, d.y) / 2 pi + 1.25 (x first, on purpose).
    const double a0 = std::atan2(setup.dX, setup.dY) / (2.0 * std::numbers::pi) + 1.25;
    for (int32_t y = band.top; y < band.bottom; ++y) {
        ReadRowCells(*setup.nav, band, y, row);
        ShapeParameters(m_nGradientShape, setup.sX, setup.sY, setup.dX, setup.dY, setup.l2, setup.length, a0, band.left,
            y, n, row.ts.data());
        m_Paint.gradient->EvaluateRow(row.rgba.data(), row.ts.data(), width, m_fGradientReverse);
        RowColours(row.rgba.data(), setup.opacity, n, row.alphas.data(), row.colours.data());
        // The blend of the whole row (cells that stay as they are get a result nobody reads).
        LayerBlendRow(&setup.blend, row.blended.data(), row.bottoms.data(), row.colours.data(), width, setup.tables,
            static_cast<uint32_t>(y * setup.canvasWidth + band.left));
        if (NewCellValues(row, n, setup.locked, m_Paint.metal, m_Paint.sheen) > 0)
            DivideThickness(row, n);
        WriteRowCells(*setup.nav, band, y, row);
        int32_t first = -1, last = -1;
        PaintedSpan(row.painted.data(), n, band.left, &first, &last);
        if (first >= 0)
            AddRowSpan(y, first, last);
    }
}
