// The glitter's spray step: flakes scattered over the footprint, each a raised plate of paint written
// into the target layer's cells.
//
// Notation: round() is the nearest integer, halves away from zero (NaN gives 0); r the footprint radius,
// t the tilt factor (1 upright), theta the footprint's angle, S the flake half-size in pixels, c a
// flake's centre, phi its orientation, h[0..3] its corner heights (paint thickness units), T a cell's
// thickness, G the paper grain byte under a cell and g its strength (negative inverts the grain).
// A 16-bit draw is (z XOR w) AND 0xFFFF of a generator step; a fraction is its 28-bit draw / 2^28.

#include <tools/CGlitterGun.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CTracingManager.h>
#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>
#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/SinCosTable.h>
#include <imaging/CImNav8.h>
#include <imaging/ColourModels.h>
#include <imaging/ValueNoise.h>
#include <tools/BrushMath.h>
#include <tools/DryMediaDab.h>
#include <tools/FlakeRows.h>
#include <tools/SprayShaping.h>

#include <algorithm>
#include <cmath>

using namespace brushmath;

namespace {

// Words mixed into the flakes' hash, so their draws differ from any other hashed use of the seed.
constexpr int32_t kFlakeWordZ = 0x474C;
constexpr int32_t kFlakeWordW = 0x474D;

CPaintCellMap* MapOf(SStrokeTarget* target)
{
    return (target && target->cells) ? target->cells->Map() : nullptr;
}

uint32_t Draw16(RandomState& random)
{
    return random.Next() & 0xFFFFu;
}

} // namespace

// What a step knows about the paper and the layer.
struct CGlitterGun::SStepContext {
    SStrokeTarget* target;
    CPaintCellMap* map;
    const CImNav8* grain; // null without grain
    int32_t strength;
    int32_t offsetX, offsetY;
    int32_t metal;
    int32_t locked;
    float s; // flake half-size
    vCRect stroke; // the stroke rectangle
};

// One flake before its cells are painted.
struct CGlitterGun::SFlake {
    float cx, cy; // centre
    float sinPhi, cosPhi;
    int32_t h[4];
    int32_t largestGrain;
    uint32_t colour;
    int32_t shape;
};

namespace {

using StepContext = CGlitterGun::SStepContext;
using Flake = CGlitterGun::SFlake;

// The grain term of canvas point (x, y): the bilinear grain g' (g - 255 for a negative strength) times
// the strength, >> 8.
int32_t CornerGrainTerm(const StepContext& k, int32_t grainValue)
{
    const int32_t g = k.strength < 0 ? grainValue - 255 : grainValue;
    return (g * k.strength) >> 8;
}

} // namespace

bool CGlitterGun::TracingColourAt(float x, float y, uint32_t* colour)
{
    CTracingManager* tracing = m_pCanvas ? m_pCanvas->GetTracingManager() : nullptr;
    if (!colour || !tracing || !tracing->HasImage() || !tracing->GetAutoTrace())
        return false;
    // The point as a touch in the view would give it: to view pixels, rounded, and picked there.
    vCRPoint point { x, y };
    m_pCanvas->CanvasToView(&point);
    const vCPoint view { RoundHalfAway(point.x), RoundHalfAway(point.y) };
    *colour = tracing->SampleAt(&view);
    return true;
}

int32_t CGlitterGun::BeginToolStroke(SStrokeTarget*, vCRect* changed)
{
    // The first sample sprays nothing: it only places the dab positions.
    *changed = { 0, 0, 0, 0 };
    m_CurDabPos = { m_CurHead.sample.x, m_CurHead.sample.y };
    m_PrevDabPos = m_CurDabPos;
    return kResultOK;
}

int32_t CGlitterGun::EndToolStroke(SStrokeTarget*, vCRect* changed)
{
    *changed = { 0, 0, 0, 0 };
    return kResultOK;
}

// The step's footprint: its radius r, tilt factor t and angle theta, the candidate box (left, top,
// boxW x boxH) and the stroke rectangle.
struct CGlitterGun::SFootprint {
    float r, t;
    float cosT, sinT;
    int32_t left, top, boxW, boxH;
    vCRect stroke;
};

int32_t CGlitterGun::StrokeStep(SStrokeTarget* target, vCRect* changed)
{
    *changed = { 0, 0, 0, 0 };
    CPaintCellMap* map = MapOf(target);
    if (!map)
        return kResultOutOfMemory;
    const CStrokePoint& b = m_CurHead.sample;
    m_nFlakesLaid = 0;

    // 1. Bookkeeping: the dab position, the step length, a corner flips the head.
    m_CurDabPos = { b.x, b.y };
    const float sx = m_CurDabPos.x - m_PrevDabPos.x, sy = m_CurDabPos.y - m_PrevDabPos.y;
    m_rStepLength = std::sqrt(sx * sx + sy * sy);
    m_nDabPhase = -1;
    if (b.cornerFlag)
        m_fHeadFlipped = m_fHeadFlipped ? 0 : 1;

    const float s = m_rEffFlakeSize * 5.2f + 1.6f;
    const SFootprint footprint = Footprint(s, map->Width(), map->Height());
    const vCRect& stroke = footprint.stroke;
    if (stroke.right > stroke.left && stroke.bottom > stroke.top && footprint.r > 0) {
        // 5. The step's constants.
        StepContext k {};
        k.target = target;
        k.map = map;
        k.grain = target->grain && target->grain->IsLocked() ? target->grain : nullptr;
        k.strength = k.grain ? target->grainStrength : 0;
        if (k.grain) {
            k.offsetX = Nearest(
                static_cast<float>(k.grain->Width() - map->Width()) * 0.5f - static_cast<float>(target->grainOriginX));
            k.offsetY = Nearest(static_cast<float>(k.grain->Height() - map->Height()) * 0.5f
                - static_cast<float>(target->grainOriginY));
        }
        k.metal = Nearest(255.0f * Unit(GetColourParameter()));
        k.locked = target->layer ? target->layer->IsLocked() : target->keepAlpha;
        k.s = s;
        k.stroke = stroke;
        if (int32_t result = SprayFlakes(k, footprint, changed)) {
            // Nothing half-made stays with the stroke.
            map->FreeTransitTiles();
            return result;
        }
        // 8. The painted area joins the canvas's dirty spans.
        if (changed->right > changed->left && m_pCanvas && m_pCanvas->GetRowSpanStarts())
            m_pCanvas->AddDirtyRect(*changed);
    }
    m_rStrokeDistance += m_rStepLength;
    m_PrevDabPos = m_CurDabPos;
    return 2;
}

CGlitterGun::SFootprint CGlitterGun::Footprint(float s, int32_t mapW, int32_t mapH)
{
    const CStrokePoint& a = m_PrevHead.sample;
    const CStrokePoint& b = m_CurHead.sample;
    SFootprint fp {};
    // 2. r at the mean pressure; t the mean tilt (0, no tilt input, counts as upright), held to
    //    kMinTiltFactor..1 so that r / sqrt(t) stays finite.
    CStrokePoint working = b;
    working.pressure = drymedia::StepPressure(a.pressure, b.pressure);
    const float r = GetEffectiveSize(working) / 2.0f;
    float t = (a.tilt + b.tilt) / 2.0f;
    if (t == 0)
        t = 1.0f;
    t = !(t > kMinTiltFactor) ? kMinTiltFactor : (t > 1.0f ? 1.0f : t);
    fp.r = r;
    fp.t = t;

    // 3. The footprint's angle: along the stroke for an upright pen, else the pen's rotation.
    double rot = b.rotation;
    if (t > 0.95f)
        rot = std::atan2(static_cast<double>(m_CurHead.direction[1]), static_cast<double>(m_CurHead.direction[0]))
                / kTwoPi
            + (m_fHeadFlipped ? 0.5 : 0.0);
    const double theta = (1.5 - rot) * kTwoPi;
    fp.cosT = static_cast<float>(std::cos(theta));
    fp.sinT = static_cast<float>(std::sin(theta));

    // 4. The candidate box: the corners (x' cos + y' sin, x' sin + y' cos) for x' = +-r and y' in
    //    {-r / sqrt(t), t r}; the stroke rectangle is it widened by round(1.5 S + 3), cut to the canvas.
    const float ys[2] = { -r / std::sqrt(t), t * r };
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    for (float xp : { -r, r }) {
        for (float yp : ys) {
            const float px = xp * fp.cosT + yp * fp.sinT, py = xp * fp.sinT + yp * fp.cosT;
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        }
    }
    fp.left = Nearest(b.x + minX);
    fp.top = Nearest(b.y + minY);
    fp.boxW = Nearest(b.x + maxX) - fp.left;
    fp.boxH = Nearest(b.y + maxY) - fp.top;
    const int32_t margin = Nearest(1.5f * s + 3.0f);
    fp.stroke = { std::max(0, fp.left - margin), std::max(0, fp.top - margin),
        std::min(mapW, fp.left + fp.boxW + margin), std::min(mapH, fp.top + fp.boxH + margin) };
    return fp;
}

int32_t CGlitterGun::SprayFlakes(const SStepContext& k, const SFootprint& fp, vCRect* changed)
{
    const CStrokePoint& b = m_CurHead.sample;
    const float r = fp.r, t = fp.t, cosT = fp.cosT, sinT = fp.sinT;
    const uint32_t current = GetCurrentColour();
    const float density = (m_rEffDensity * m_rEffDensity + 0.02f) / 50.0f;

    // 6. The attempts: n = round(d W H), each from its own generator.
    const int64_t attempts = Nearest(density * static_cast<float>(fp.boxW) * static_cast<float>(fp.boxH));
    const uint32_t seed = static_cast<uint32_t>(m_nStrokeSeed);
    const float* falloff = GetBrushFalloffTable();
    for (int64_t attempt = 0; attempt < attempts; ++attempt) {
        RandomState random { drymedia::CellHash(seed, m_nStepCount, static_cast<int32_t>(attempt), kFlakeWordZ),
            drymedia::CellHash(seed, m_nStepCount, static_cast<int32_t>(attempt), kFlakeWordW) };
        // 6.1-6.3. A candidate centre, its footprint index i = round(A^2 + t B^2) and acceptance:
        //    f = bias(falloff[i], c'), c' = q + t^2 (0.5 - q) with q = B / 200 (floored above 0).
        Flake f {};
        f.cx = static_cast<float>(fp.left)
            + static_cast<float>(fp.boxW - 1) * static_cast<float>(Draw16(random)) / 65535.0f;
        f.cy = static_cast<float>(fp.top)
            + static_cast<float>(fp.boxH - 1) * static_cast<float>(Draw16(random)) / 65535.0f;
        const float u = (100.0f / r) * (b.x - f.cx), v = (100.0f / r) * (b.y - f.cy);
        const float along = cosT * u - sinT * v, across = sinT * u + cosT * v;
        const int32_t i = Nearest(along * along + t * across * across);
        if (i > 9999 || i < 0)
            continue;
        const float q = across / 200.0f;
        const float shape = q + t * t * (0.5f - q);
        const int32_t chance = std::max(0, Nearest(65535.0f * spray::Bias(falloff[i], shape)));
        if (static_cast<int32_t>(Draw16(random)) >= chance)
            continue;
        // 6.4. The orientation from the sine table.
        LookupSinCos(static_cast<double>(Draw16(random)) * kTwoPi / 65535.0, f.sinPhi, f.cosPhi);
        if (int32_t result = LayFlake(k, f, random, current, changed))
            return result;
    }
    return kResultOK;
}

namespace {

// 6.7. Flattening onto one plane: mid = (h[i] + h[i + 2]) / 2 of the highest corner i; the nearer of
//      the other two diagonals' offsets (at most round(1.4 S) + 1) is mirrored about mid.
void FlattenCorners(Flake& f, int32_t highest, float s)
{
    const int32_t i = highest;
    int32_t& h1 = f.h[(i + 1) % 4];
    int32_t& h3 = f.h[(i + 3) % 4];
    const int32_t mid = (f.h[i] + f.h[(i + 2) % 4]) / 2;
    const int32_t da = h1 - mid, db = h3 - mid;
    const int32_t lim = Nearest(1.4f * s) + 1;
    if (std::abs(da) < std::abs(db)) {
        const int32_t l = std::min(lim, db);
        h1 = mid - l;
        h3 = mid + l;
    } else {
        const int32_t l = std::min(lim, da);
        h3 = mid - l;
        h1 = mid + l;
    }
}

} // namespace

int32_t CGlitterGun::RaiseCorners(
    const SStepContext& k, SFlake& f, RandomState& random, float cornerX[4], float cornerY[4]) const
{
    // 6.5. The corners (-S, -S), (S, -S), (S, S), (-S, S) rotated by phi round c. A corner on the canvas
    //      takes h = round(fraction S 55 + T) + its grain term (the grain bilinear at its rounded
    //      position); off the canvas it keeps 0, draws nothing and is not the highest.
    const float s = k.s;
    const float px[4] = { -s, s, s, -s }, py[4] = { -s, -s, s, s };
    int32_t highest = -1;
    f.largestGrain = 0;
    CPaintCellNav reader(k.map, nullptr);
    for (int32_t j = 0; j < 4; ++j) {
        cornerX[j] = f.cx + f.cosPhi * px[j] - f.sinPhi * py[j];
        cornerY[j] = f.cy + f.sinPhi * px[j] + f.cosPhi * py[j];
        f.h[j] = 0;
        const int32_t x = Nearest(cornerX[j]), y = Nearest(cornerY[j]);
        if (x < 0 || y < 0 || x >= k.map->Width() || y >= k.map->Height())
            continue;
        const PaintCell* cell = reader.SeekCell(x, y);
        const int32_t thickness = cell ? cell->thickness : 0;
        const float fraction = random.NextUnitFloat();
        const int32_t grain
            = k.grain ? CornerGrainTerm(k, SampleGrain(k.grain, k.target->grainStep, x, y, k.offsetX, k.offsetY)) : 0;
        f.h[j] = Nearest(fraction * s * 55.0f + static_cast<float>(thickness)) + grain;
        f.largestGrain = std::max(f.largestGrain, grain);
        if (highest < 0 || f.h[j] > f.h[highest])
            highest = j;
    }
    (void)reader.Release(); // always 0
    return highest;
}

void CGlitterGun::JitterColour(SFlake& f, RandomState& random, const vCRect& rect, uint32_t colour)
{
    // 6.9. The colour: the traced colour under the rectangle's centre unless it is clear, else the current
    //      one; jittered by V in hue (wrapped), saturation (x 1.4, around 0.3) and lightness.
    f.colour = colour;
    uint32_t traced = 0;
    if (TracingColourAt(static_cast<float>(rect.left + rect.right) / 2.0f,
            static_cast<float>(rect.top + rect.bottom) / 2.0f, &traced)
        && CPixel::A(traced) != 0)
        f.colour = traced;
    float hue = 0, light = 0, sat = 0;
    RGBToHLS(static_cast<float>(CPixel::R(f.colour)) / 255.0f, static_cast<float>(CPixel::G(f.colour)) / 255.0f,
        static_cast<float>(CPixel::B(f.colour)) / 255.0f, &hue, &light, &sat);
    const float variation = m_rEffColourVariation;
    hue += variation * (random.NextUnitFloat() - 0.5f);
    hue = hue < 0 ? hue + 1.0f : (hue > 1.0f ? hue - 1.0f : hue);
    sat = Unit(sat + variation * 1.4f * (random.NextUnitFloat() - 0.3f));
    light = Unit(light + variation * (random.NextUnitFloat() - 0.5f));
    SetPackedColourFromHLS(&f.colour, hue, light, sat);
}

int32_t CGlitterGun::LayFlake(const SStepContext& k, SFlake& f, RandomState& random, uint32_t colour, vCRect* changed)
{
    float cornerX[4], cornerY[4];
    const int32_t highest = RaiseCorners(k, f, random, cornerX, cornerY);
    // 6.6. A flake standing more than 63535 above the paper would pass the thickness's range.
    if (highest < 0 || f.h[highest] - f.largestGrain > 63535)
        return kResultOK;
    FlattenCorners(f, highest, k.s);

    // 6.8. The flake's rectangle over its corners.
    const float loX = std::min({ cornerX[0], cornerX[1], cornerX[2], cornerX[3] });
    const float hiX = std::max({ cornerX[0], cornerX[1], cornerX[2], cornerX[3] });
    const float loY = std::min({ cornerY[0], cornerY[1], cornerY[2], cornerY[3] });
    const float hiY = std::max({ cornerY[0], cornerY[1], cornerY[2], cornerY[3] });
    vCRect rect { Nearest(loX - 0.5f), Nearest(loY - 0.5f), Nearest(hiX + 0.5f), Nearest(hiY + 0.5f) };
    JitterColour(f, random, rect, colour);

    // 6.10. Cut to the stroke rectangle; the undo blocks of the rectangle widened by 6 first.
    rect.left = std::max(rect.left, k.stroke.left);
    rect.top = std::max(rect.top, k.stroke.top);
    rect.right = std::min(rect.right, k.stroke.right);
    rect.bottom = std::min(rect.bottom, k.stroke.bottom);
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return kResultOK;
    vCRect wide { std::max(0, rect.left - 6), std::max(0, rect.top - 6), std::min(k.map->Width(), rect.right + 6),
        std::min(k.map->Height(), rect.bottom + 6) };
    if (changed->right <= changed->left || changed->bottom <= changed->top) {
        *changed = wide;
    } else {
        changed->left = std::min(changed->left, wide.left);
        changed->top = std::min(changed->top, wide.top);
        changed->right = std::max(changed->right, wide.right);
        changed->bottom = std::max(changed->bottom, wide.bottom);
    }
    if (m_pCanvas)
        m_pCanvas->UndoStoreRegion(k.target, &wide);

    // 6.11. The shape; the mixed one picks one of the four per flake.
    f.shape = m_nFlakeShape == kMixed ? static_cast<int32_t>(Draw16(random) >> 14) : m_nFlakeShape;
    ++m_nFlakesLaid;
    return PaintFlakeCells(k, f, rect, random);
}

namespace {

// The crumpled dome's offsets displaced by two value-noise samples (16.16 coordinates, wrapping), i and
// j the cell's column and row in the stroke rectangle.
[[gnu::always_inline]] inline void RumpleOffsets(
    RandomState* random, uint32_t q1, uint32_t q2, uint32_t i, uint32_t j, float* dx, float* dy)
{
    const uint32_t n1
        = ValueNoiseLinear(random, static_cast<int32_t>((q1 + j) * 200000u), static_cast<int32_t>((q2 + i) * 200000u));
    const uint32_t n2
        = ValueNoiseLinear(random, static_cast<int32_t>((q2 + j) * 200000u), static_cast<int32_t>((q1 + i) * 200000u));
    *dy += static_cast<float>(32786 - static_cast<int32_t>(n1)) * 0.0002f;
    *dx += static_cast<float>(32786 - static_cast<int32_t>(n2)) * 0.0002f;
}

// The flake colour with alpha (a + 1)(colour >> 8) >> 24 deposited at full sheen into the cell at the
// coverage; a locked layer keeps its alpha and weighs the height by it. Then with
// w' = (w 0x40807F) >> 22 (w / 255 in 8.8) the thickness moves toward the height by w' / 256 (a dome
// from the pressed-down thickness).
[[gnu::always_inline]] inline void DepositFlake(PaintCell* cell, const StepContext& k, uint32_t flakeColour,
    float coverage, int32_t height, int32_t thickness, bool dome, const GammaTables* tables)
{
    const int32_t a8 = Nearest(255.0f * coverage);
    const uint32_t alpha = static_cast<uint32_t>((static_cast<uint64_t>(a8 + 1) * (flakeColour >> 8)) >> 24);
    const uint32_t oldAlpha = cell->Alpha();
    PaintCellDeposit(
        cell, (flakeColour & CPixel::kColourMask) | (alpha << 24), 255, static_cast<uint8_t>(k.metal), tables);
    int32_t w = a8;
    if (k.locked) {
        cell->colour = (cell->colour & CPixel::kColourMask) | (oldAlpha << 24);
        w = ((a8 + 1) * static_cast<int32_t>(oldAlpha)) >> 8;
    }
    cell->SetFlag(0);
    const int32_t weight = static_cast<int32_t>((static_cast<int64_t>(w) * 0x40807F) >> 22);
    if (dome) {
        const int32_t rise = height - thickness;
        cell->thickness = static_cast<uint16_t>(Word16(thickness + ((rise * weight + 127) >> 8)));
    } else {
        cell->thickness = static_cast<uint16_t>(Word16(MoveToward(cell->thickness, height, weight)));
    }
}

} // namespace

namespace {

// The grain bytes along one row of cells, the image repeated across the canvas (0 without grain), one
// step right per cell: the row and the first column are wrapped once, the column then steps on
// without a division.
class GrainRowWalk {
public:
    GrainRowWalk(const StepContext& k, int32_t x, int32_t y)
    {
        if (!k.grain || k.grain->Width() <= 0 || k.grain->Height() <= 0)
            return;
        m_width = k.grain->Width();
        const int32_t h = k.grain->Height();
        m_row = k.grain->PixelRow(((y % h) + h) % h);
        m_x = ((x % m_width) + m_width) % m_width;
    }
    // The byte under the current cell, then one step right.
    int32_t Next()
    {
        if (!m_row)
            return 0;
        const int32_t g = m_row[m_x];
        m_x = m_x + 1 == m_width ? 0 : m_x + 1;
        return g;
    }

private:
    const uint8_t* m_row { nullptr };
    int32_t m_width { 0 };
    int32_t m_x { 0 };
};

// What a dome lays on one cell: its coverage (not above 0: nothing), the height it raises the paint
// toward and the thickness it starts from.
struct FlakeMark {
    float coverage;
    int32_t height;
    int32_t thickness;
};

// The mark of a dome on a cell its disc covers, the grain byte under it lowering the height (a
// negative strength inverts it); base is the dome's.
[[gnu::always_inline]] inline FlakeMark MarkDomeCell(
    const StepContext& k, float coverage, float d2, int32_t grain, int32_t base, int32_t thickness)
{
    const float s = k.s;
    const int32_t g = k.strength < 0 ? 255 - grain : grain;
    const int32_t grainDrop = (g * k.strength) >> 8;
    const int32_t height = std::max(0, Nearest((s * s - d2) * 15.0f) + base - grainDrop);
    // The dome first presses the paint under it down by up to 40; it paints only where it stands above
    // that, fading in over its lowest 80 steps.
    thickness -= std::min(40, thickness);
    if (thickness > height)
        return { 0.0f, height, thickness };
    const int32_t rise = height - thickness;
    if (rise < 80 && thickness > 0)
        coverage *= static_cast<float>(rise) / 80.0f;
    return { coverage, height, thickness };
}

} // namespace

int32_t CGlitterGun::PaintFlakeCells(const SStepContext& k, const SFlake& f, const vCRect& rect, RandomState& random)
{
    if (f.shape == kSquare || f.shape == kDisc)
        return PaintPlateCells(k, f, rect);
    return PaintDomeCells(k, f, rect, random);
}

int32_t CGlitterGun::PaintPlateCells(const SStepContext& k, const SFlake& f, const vCRect& rect)
{
    // Each row's coverage and plane heights first (eight cells a step where the processor allows),
    // then its cells: the grain under a cell lowers the plane (a negative strength inverts it for the
    // disc; the square takes it as it is).
    const int32_t width = rect.right - rect.left;
    if (int32_t result = m_aRowCoverage.SetSize(width))
        return result;
    if (int32_t result = m_aRowPlane.SetSize(width))
        return result;
    float* coverage = m_aRowCoverage.GetData();
    const int32_t* plane = m_aRowPlane.GetData();
    const flakerows::SFlakeRow row { f.cx, f.cy, f.sinPhi, f.cosPhi, k.s, { f.h[0], f.h[1], f.h[2], f.h[3] },
        f.shape == kSquare };
    const bool invert = f.shape != kSquare && k.strength < 0;
    const GammaTables* tables = &GetGammaTables();
    CPaintCellNav nav(k.map, &rect);
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        nav.Position(0, y - rect.top);
        GrainRowWalk grainRow(k, rect.left, y);
        flakerows::FlakeRow(row, rect.left, y, width, coverage, m_aRowPlane.GetData());
        for (int32_t i = 0; i < width; ++i) {
            PaintCell* cell = VisitCell(nav);
            if (!cell)
                return kResultOutOfMemory;
            const int32_t grain = grainRow.Next();
            if (!(coverage[i] > 0))
                continue;
            const int32_t grainDrop = ((invert ? 255 - grain : grain) * k.strength) >> 8;
            const int32_t height = static_cast<int32_t>(Word16(plane[i] - grainDrop));
            DepositFlake(cell, k, f.colour, coverage[i], height, cell->thickness, false, tables);
        }
    }
    return kResultOK;
}

int32_t CGlitterGun::PaintDomeCells(const SStepContext& k, const SFlake& f, const vCRect& rect, RandomState& random)
{
    // The dome's base: the thickness at the rectangle's centre plus the largest grain term, less
    // round(11 S^2), at least 0. The crumpled dome then draws q1 and q2.
    const float s = k.s;
    int32_t base = 0;
    {
        CPaintCellNav reader(k.map, nullptr);
        const PaintCell* centre = reader.SeekCell((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        base = std::max(0, (centre ? centre->thickness : 0) + f.largestGrain - Nearest(11.0f * s * s));
    }
    uint32_t q1 = 0, q2 = 0;
    if (f.shape == kRumpledDome) {
        q1 = Draw16(random);
        q2 = Draw16(random);
    }
    const GammaTables* tables = &GetGammaTables();
    CPaintCellNav nav(k.map, &rect);
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        nav.Position(0, y - rect.top);
        GrainRowWalk grainRow(k, rect.left, y);
        for (int32_t x = rect.left; x < rect.right; ++x) {
            PaintCell* cell = VisitCell(nav);
            if (!cell)
                return kResultOutOfMemory;
            const int32_t grain = grainRow.Next();
            float dx = static_cast<float>(x) - f.cx, dy = static_cast<float>(y) - f.cy;
            if (f.shape == kRumpledDome)
                RumpleOffsets(&random, q1, q2, static_cast<uint32_t>(x - k.stroke.left),
                    static_cast<uint32_t>(y - k.stroke.top), &dx, &dy);
            const float u = f.cosPhi * dx + f.sinPhi * dy, v = f.cosPhi * dy - f.sinPhi * dx;
            const float d2 = u * u + v * v;
            const float coverage = flakerows::DiscCoverage(d2, s);
            if (!(coverage > 0))
                continue;
            const FlakeMark mark = MarkDomeCell(k, coverage, d2, grain, base, cell->thickness);
            if (!(mark.coverage > 0))
                continue;
            DepositFlake(cell, k, f.colour, mark.coverage, mark.height, mark.thickness, true, tables);
        }
    }
    return kResultOK;
}

PaintCell* CGlitterGun::VisitCell(CPaintCellNav& nav)
{
    return nav.NextCell(0);
}
