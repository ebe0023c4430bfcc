// The brush head: loading it with the current colour, smoothing it, and sampling its profile and
// its two record tables across the head at the resolution of a dab.
//
// Positions across the head are p in 0..1, the head coordinate x = 119 p. An output sample of width
// w covers n = 120 / w head positions. Fine dabs (n small) interpolate between two positions in
// 8-bit fractions; coarse dabs box-filter the window [x - n/2, x + n/2] of positions, each position k
// standing for [k, k + 1), and divide by n, so that a window reaching past an edge comes out weaker.

#include <tools/CToolBase.h>

#include <canvas/CPaintCellNav.h>
#include <canvas/PaintCell.h>
#include <foundation/CPixel.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace {

constexpr int32_t kLast = kHeadCells - 1;
// The largest 8.8 head coordinate point sampling takes: 119 x 256 - 1.
constexpr float kLastFixed = kLast * 256 - 1;

int32_t NearestInt(float value)
{
    return static_cast<int32_t>(value >= 0 ? value + 0.5f : value - 0.5f);
}

// Positions outside 0..1 (and NaN) are taken at the nearer edge.
float HeadCoordinate(float position)
{
    if (!(position > 0))
        return 0;
    return (position > 1.0f ? 1.0f : position) * kLast;
}

// A head coordinate in 8.8 fixed point for point sampling: q = nearest((x - 0.5) x 256) within
// 0 .. 119 x 256 - 1, so entry q >> 8 and the next one always exist.
struct PointSample {
    int32_t index; // 0..118
    uint32_t fraction; // 0..255
    float f; // fraction / 255
};

PointSample MakePointSample(float x)
{
    float q = (x - 0.5f) * 256.0f;
    q = q >= 0 ? q + 0.5f : q - 0.5f;
    int32_t fixed = 0;
    if (q > 0)
        fixed = q >= kLastFixed ? static_cast<int32_t>(kLastFixed) : static_cast<int32_t>(q);
    PointSample sample;
    sample.index = fixed >> 8;
    sample.fraction = static_cast<uint32_t>(fixed & 0xFF);
    sample.f = static_cast<float>(sample.fraction) / 255.0f;
    return sample;
}

// entry[i] + (entry[i + 1] - entry[i]) x f over a table of stride floats per entry.
float Interpolate(const float* table, int32_t stride, const PointSample& at)
{
    const float e0 = table[at.index * stride];
    const float e1 = table[(at.index + 1) * stride];
    return e0 + (e1 - e0) * at.f;
}

// The window of head positions that an output sample covers, and each position's weight: the
// partial first position k0 = s - 1, whole positions s .. e - 1 and the partial last position e,
// with lo = max(x - n/2, 0), hi = min(x + n/2, 120), s = nearest(lo + 0.5), e = nearest(hi - 0.5).
// A window inside one position (only possible at the left edge, where lo is raised to 0) weighs
// that position hi - lo; a window that reaches 120 has no partial last position.
struct Window {
    int32_t first; // k0
    float firstWeight;
    int32_t wholeBegin; // s
    int32_t wholeEnd; // e
    float lastWeight; // for position e when e <= 119
    bool single; // only k0, weighing firstWeight
};

Window MakeWindow(float x, float n)
{
    float lo = x - n / 2;
    if (lo <= 0)
        lo = 0;
    float hi = x + n / 2;
    if (hi > kHeadCells)
        hi = kHeadCells;
    const int32_t s = NearestInt(lo + 0.5f);
    const int32_t e = NearestInt(hi - 0.5f);
    const int32_t k0 = s - 1;
    if (e <= k0)
        return { k0, hi - lo, s, s, 0, true };
    return { k0, 1.0f - (lo - static_cast<float>(k0)), s, e, hi - static_cast<float>(e), false };
}

template<typename Visit> void VisitWindow(const Window& window, Visit visit)
{
    visit(window.first, window.firstWeight);
    if (window.single)
        return;
    for (int32_t k = window.wholeBegin; k < window.wholeEnd; ++k)
        visit(k, 1.0f);
    if (window.wholeEnd <= kLast)
        visit(window.wholeEnd, window.lastWeight);
}

template<typename Visit> void VisitWindow(float x, float n, Visit visit)
{
    VisitWindow(MakeWindow(x, n), visit);
}

// c moved toward d by weight / 256 (weight 0..255), rounded as the 8-bit step is; 64-bit, so any
// 32-bit word mixes.
uint32_t MixWord(uint32_t c, uint32_t d, uint32_t weight)
{
    const uint64_t w = weight;
    if (d >= c)
        return c + static_cast<uint32_t>(((static_cast<uint64_t>(d - c) * w) + 127) >> 8);
    return c - static_cast<uint32_t>(((static_cast<uint64_t>(c - d) * w) + 127) >> 8);
}

// Whether two records add the same to the head smoothing's sums: the colour, the paint load (the
// thickness word's high 16 bits), sheen and metal.
bool SmoothsAlike(const CHeadRecord& a, const CHeadRecord& b)
{
    return a.colour == b.colour && (a.thickness >> 16) == (b.thickness >> 16) && a.sheen == b.sheen
        && a.metal == b.metal;
}

// Running sums of one record table over a window.
struct TableSums {
    double weight { 0 };
    double alpha { 0 };
    double red { 0 };
    double green { 0 };
    double blue { 0 };
    double thickness { 0 };
    double sheen { 0 };
    double metal { 0 };

    // Whole positions s .. e - 1 from the running sums: what Add(record, 1) adds for each, in one step.
    // The same sums as adding them one by one after the first partial position: that position's weight
    // is a float in (0, 1] with no bits below 2^-24, so every partial sum is exact while it stays below
    // 2^29, which alpha, colour, sheen and metal always do and the thickness does for deposits below
    // 2^29 / (255 x 121), about 17400 (the brushes' deposits stay below 2600).
    void AddWhole(const SHeadSums& end, const SHeadSums& begin, int32_t count)
    {
        weight += count;
        alpha += static_cast<double>(end.alpha - begin.alpha);
        red += static_cast<double>(end.red - begin.red);
        green += static_cast<double>(end.green - begin.green);
        blue += static_cast<double>(end.blue - begin.blue);
        thickness += static_cast<double>(end.thickness - begin.thickness);
        sheen += static_cast<double>(end.sheen - begin.sheen);
        metal += static_cast<double>(end.metal - begin.metal);
    }

    void Add(const CHeadRecord& record, double v)
    {
        weight += v;
        const double a = CPixel::A(record.colour);
        if (a == 0)
            return;
        alpha += v * a;
        red += v * a * CPixel::R(record.colour);
        green += v * a * CPixel::G(record.colour);
        blue += v * a * CPixel::B(record.colour);
        thickness += v * a * (record.thickness & 0xFFFF);
        sheen += v * record.sheen;
        metal += v * record.metal;
    }

    // Colour and thickness by the alpha sum, the values and the alpha by the weight sum; false when
    // the table has no alpha in the window.
    bool Resolve()
    {
        if (alpha == 0 || weight == 0)
            return false;
        red /= alpha;
        green /= alpha;
        blue /= alpha;
        thickness /= alpha;
        sheen /= weight;
        metal /= weight;
        alpha /= weight;
        return true;
    }

    void Scale(double k)
    {
        alpha *= k;
        thickness *= k;
        sheen *= k;
        metal *= k;
    }
};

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

} // namespace

void CToolBase::UpdateHeadColour()
{
    const uint32_t colour = GetCurrentColour();
    for (CHeadRecord& record : m_CurHead.m_aHeadCells)
        record = CHeadRecord { colour, 5, 0, 0 };
}

void CToolBase::SmoothHead()
{
    // A [1, 2, 1] / 4 filter across the current head over the old records; a neighbour without alpha
    // takes no part ([2, 1] / 3 with one neighbour, unchanged with none). The first record has no
    // previous neighbour; the last is its own next neighbour. Colours weigh by w x alpha16
    // (alpha16 = 257 x alpha); alpha, the paint load (the thickness word's high 16 bits), sheen and
    // metal by w alone; the thickness itself (low 16 bits) is kept. Sums rounded to nearest.
    CHeadRecord old[kHeadCells];
    for (int32_t i = 0; i < kHeadCells; ++i)
        old[i] = m_CurHead.m_aHeadCells[i];
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const CHeadRecord* neighbours[2] = { i > 0 ? &old[i - 1] : nullptr, i < kLast ? &old[i + 1] : &old[kLast] };
        // Neighbours that smooth alike with the record (or take no part) leave it as it is: each mean
        // below is then of one value, which the rounded quotients give back. A head of one colour, as
        // a brush that picks nothing up carries, is left at this test.
        if (std::all_of(std::begin(neighbours), std::end(neighbours), [&](const CHeadRecord* neighbour) {
                return !neighbour || CPixel::A(neighbour->colour) == 0 || SmoothsAlike(*neighbour, old[i]);
            }))
            continue;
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
        CHeadRecord& out = m_CurHead.m_aHeadCells[i];
        out.colour = CPixel::Pack(byWeight(alpha), byColour(red), byColour(green), byColour(blue));
        out.thickness = (byWeight(load) << 16) | (old[i].thickness & 0xFFFF);
        out.sheen = byWeight(sheen);
        out.metal = byWeight(metal);
    }
}

float CToolBase::SampleCurve(const float* table, float position, float width)
{
    const float x = HeadCoordinate(position);
    const float n = 120.0f / width;
    if (!(n > 1.7f))
        return Interpolate(table, 1, MakePointSample(x));
    float sum = 0;
    VisitWindow(x, n, [&](int32_t k, float v) { sum += v * table[k]; });
    return sum / n;
}

void CToolBase::SampleHeadProfile(float* a, float* b, float position, float width)
{
    const float x = HeadCoordinate(position);
    const float n = 120.0f / width;
    const float* pairs = &m_aHeadProfile[0].a;
    if (!(n > 1.7f)) {
        const PointSample at = MakePointSample(x);
        *a = Interpolate(pairs, 2, at);
        *b = Interpolate(pairs + 1, 2, at);
        return;
    }
    // The window's sums join what the outputs hold on entry before the division.
    float sumA = 0, sumB = 0;
    VisitWindow(x, n, [&](int32_t k, float v) {
        sumA += v * m_aHeadProfile[k].a;
        sumB += v * m_aHeadProfile[k].b;
    });
    *a = (*a + sumA) / n;
    *b = (*b + sumB) / n;
}

namespace {

// What sampling the head at one place across it (position, width) gives before the two tables are
// mixed by t: the profile value, and either the point sample's fraction and records or each table's
// resolved window.
struct HeadPlace {
    float a { 0 };
    bool point { false };
    // Point sampling: the colours of both tables already mixed along the head (only the mix between
    // the tables is left per cell), and the thickness, sheen and metal of each table mixed along it
    // (0 the previous head, 1 the current).
    CPixel::BilinearRows colours;
    uint32_t thickness[2] { 0, 0 };
    uint32_t sheen[2] { 0, 0 };
    uint32_t metal[2] { 0, 0 };
    // Windows: each table's resolved sums.
    bool has[2] { false, false };
    TableSums sums[2];
};

// The place last resolved on this thread while a dab's running sums were ready: the cells of a row
// along the stroke's direction share their place across the head, so each row resolves it once. The
// key is the serial of the running sums it was made from (unique to one tool's tables of one dab) and
// the place's bits.
struct KeptHeadPlace {
    uint64_t serial { 0 };
    uint32_t position { 0 };
    uint32_t width { 0 };
    HeadPlace place;
};

std::atomic<uint64_t> s_headSumsSerial { 0 };

// The head as sampling reads it: the two tables (0 the previous head, 1 the current), the profile and
// the tables' running sums (null: the window is visited position by position).
struct HeadTables {
    const CHeadRecord* tables[2];
    const CProfilePair* profile;
    const SHeadSums (*running)[kHeadCells + 1];
};

void ResolveHeadPlace(HeadPlace* place, const HeadTables& head, float position, float width)
{
    const float x = HeadCoordinate(position);
    const float n = 120.0f / width;
    const CHeadRecord* const* tables = head.tables;
    const CProfilePair* profilePairs = head.profile;
    if (!(n > 1.0f)) {
        const PointSample at = MakePointSample(x);
        place->a = Interpolate(&profilePairs[0].a, 2, at);
        place->point = true;
        const int32_t i = at.index;
        const uint32_t along = at.fraction;
        place->colours = CPixel::BilinearAlong(
            tables[0][i].colour, tables[0][i + 1].colour, tables[1][i].colour, tables[1][i + 1].colour, along);
        for (int32_t table = 0; table < 2; ++table) {
            const CHeadRecord* r = tables[table];
            place->thickness[table] = MixWord(r[i].thickness & 0xFFFF, r[i + 1].thickness & 0xFFFF, along);
            place->sheen[table] = MixWord(r[i].sheen, r[i + 1].sheen, along);
            place->metal[table] = MixWord(r[i].metal, r[i + 1].metal, along);
        }
        return;
    }
    // Each table's window: colour and thickness weighted by alpha, values and alpha averaged.
    place->point = false;
    double profile = 0;
    TableSums* sums = place->sums;
    sums[0] = sums[1] = TableSums {};
    const Window window = MakeWindow(x, n);
    if (head.running) {
        VisitWindow(window,
            [&](int32_t k, float v) { profile += static_cast<double>(v) * static_cast<double>(profilePairs[k].a); });
        for (int32_t table = 0; table < 2; ++table) {
            sums[table].Add(tables[table][window.first], window.firstWeight);
            if (window.single)
                continue;
            const SHeadSums* running = head.running[table];
            sums[table].AddWhole(
                running[window.wholeEnd], running[window.wholeBegin], window.wholeEnd - window.wholeBegin);
            if (window.wholeEnd <= kLast)
                sums[table].Add(tables[table][window.wholeEnd], window.lastWeight);
        }
    } else {
        VisitWindow(window, [&](int32_t k, float v) {
            profile += static_cast<double>(v) * static_cast<double>(profilePairs[k].a);
            sums[0].Add(tables[0][k], v);
            sums[1].Add(tables[1][k], v);
        });
    }
    place->a = static_cast<float>(profile / static_cast<double>(n));
    place->has[0] = sums[0].Resolve();
    place->has[1] = sums[1].Resolve();
}

void MixHeadPlace(CHeadRecord* out, const HeadPlace& place, float mix)
{
    if (place.point) {
        // Along the head by the 8-bit fraction, then between the tables by nearest(255 t).
        const uint32_t across = static_cast<uint32_t>(NearestInt(255.0f * mix));
        const uint32_t colour = place.colours.At(across);
        out->colour = colour;
        out->thickness = CPixel::A(colour) >= 1 ? MixWord(place.thickness[0], place.thickness[1], across) : 0;
        out->sheen = MixWord(place.sheen[0], place.sheen[1], across);
        out->metal = MixWord(place.metal[0], place.metal[1], across);
        return;
    }
    // (1 - t) x first + t x second where both have paint, else the one that has, scaled.
    TableSums result;
    if (place.has[0] && place.has[1]) {
        auto lerp = [&](double TableSums::*field) {
            result.*field = (1.0 - static_cast<double>(mix)) * (place.sums[0].*field)
                + static_cast<double>(mix) * (place.sums[1].*field);
        };
        for (double TableSums::*field : { &TableSums::alpha, &TableSums::red, &TableSums::green, &TableSums::blue,
                 &TableSums::thickness, &TableSums::sheen, &TableSums::metal })
            lerp(field);
    } else if (place.has[0]) {
        result = place.sums[0];
        result.Scale(1.0 - static_cast<double>(mix));
    } else if (place.has[1]) {
        result = place.sums[1];
        result.Scale(mix);
    }
    const uint32_t alpha = ByteOf(result.alpha);
    out->colour = CPixel::Pack(alpha, ByteOf(result.red), ByteOf(result.green), ByteOf(result.blue));
    out->thickness = alpha != 0 ? (WordOf(result.thickness) & 0xFFFF) : 0;
    out->sheen = WordOf(result.sheen);
    out->metal = WordOf(result.metal);
}

} // namespace

void CToolBase::SampleHeadRecord(CHeadRecord* out, float* a, float t, float position, float width) const
{
    const float mix = !(t > 0) ? 0 : (t > 1.0f ? 1.0f : t);
    const HeadTables head { { m_PrevHead.m_aHeadCells, m_CurHead.m_aHeadCells }, m_aHeadProfile,
        m_DabWork.headSumsReady ? m_DabWork.headSums : nullptr };
    if (!m_DabWork.headSumsReady) {
        HeadPlace place;
        ResolveHeadPlace(&place, head, position, width);
        *a = place.a;
        MixHeadPlace(out, place, mix);
        return;
    }
    thread_local KeptHeadPlace kept;
    const uint32_t positionBits = std::bit_cast<uint32_t>(position);
    const uint32_t widthBits = std::bit_cast<uint32_t>(width);
    if (kept.serial != m_DabWork.headSumsSerial || kept.position != positionBits || kept.width != widthBits) {
        ResolveHeadPlace(&kept.place, head, position, width);
        kept.serial = m_DabWork.headSumsSerial;
        kept.position = positionBits;
        kept.width = widthBits;
    }
    *a = kept.place.a;
    MixHeadPlace(out, kept.place, mix);
}

void CToolBase::SampleHeadRecords(
    CHeadRecord* out, float* a, const float* t, const float* position, const float* width, int32_t count) const
{
    const HeadTables head { { m_PrevHead.m_aHeadCells, m_CurHead.m_aHeadCells }, m_aHeadProfile,
        m_DabWork.headSumsReady ? m_DabWork.headSums : nullptr };
    HeadPlace place;
    for (int32_t first = 0; first < count;) {
        // The cells at the first one's place (compared by their bits, as the kept place is) share it.
        const uint32_t positionBits = std::bit_cast<uint32_t>(position[first]);
        const uint32_t widthBits = std::bit_cast<uint32_t>(width[first]);
        int32_t end = first + 1;
        while (end < count && std::bit_cast<uint32_t>(position[end]) == positionBits
            && std::bit_cast<uint32_t>(width[end]) == widthBits)
            ++end;
        ResolveHeadPlace(&place, head, position[first], width[first]);
        for (int32_t i = first; i < end; ++i) {
            const float mix = !(t[i] > 0) ? 0 : (t[i] > 1.0f ? 1.0f : t[i]);
            a[i] = place.a;
            MixHeadPlace(&out[i], place, mix);
        }
        first = end;
    }
}

void CToolBase::BuildHeadSums()
{
    const CHeadRecord* tables[2] = { m_PrevHead.m_aHeadCells, m_CurHead.m_aHeadCells };
    for (int32_t table = 0; table < 2; ++table) {
        CHeadRecord* source = m_DabWork.headSumsOf[table];
        if (std::equal(tables[table], tables[table] + kHeadCells, source))
            continue;
        std::copy(tables[table], tables[table] + kHeadCells, source);
        SHeadSums* running = m_DabWork.headSums[table];
        running[0] = {};
        for (int32_t k = 0; k < kHeadCells; ++k) {
            const CHeadRecord& r = tables[table][k];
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
    m_DabWork.headSumsSerial = s_headSumsSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    m_DabWork.headSumsReady = true;
}

void CToolBase::SampleHead(PaintCell* cell, float* a, float t, float position, float width)
{
    // The record becomes a cell: colour as it is, the thickness's low 16 bits, the sheen with its
    // lowest bit replaced by the cell's flag, metal's low byte.
    CHeadRecord record;
    SampleHeadRecord(&record, a, t, position, width);
    cell->colour = record.colour;
    cell->thickness = static_cast<uint16_t>(record.thickness & 0xFFFF);
    cell->sheen = static_cast<uint8_t>((record.sheen & PaintCell::kSheenMask) | cell->Flag());
    cell->metal = static_cast<uint8_t>(record.metal & 0xFF);
}

void CToolBase::PickUpFromCanvas(CPaintCellNav* nav)
{
    for (int32_t i = 0; i < kHeadCells; ++i)
        m_PrevHead.m_aHeadCells[i] = m_CurHead.m_aHeadCells[i];
    if (!nav)
        return;
    // Head position i lies at E0 + (E1 - E0) x i / 120 along the current dab edge. A point takes part
    // when its four surrounding cells lie in the navigator's area (the layer: the canvas's size),
    // so the last column and row are skipped. Missing tiles read as empty cells; the four cells are
    // mixed at p's 8-bit fractions (x 256).
    const float x0 = m_CurHead.edge[0];
    const float y0 = m_CurHead.edge[1];
    const float dx = m_CurHead.edge[2] - x0;
    const float dy = m_CurHead.edge[3] - y0;
    if (!(std::sqrt(dx * dx + dy * dy) >= 1.001f))
        return;
    const float right = static_cast<float>(nav->Width() - 1);
    const float bottom = static_cast<float>(nav->Height() - 1);
    const PaintCell empty {};
    auto cellAt = [&](int32_t cx, int32_t cy) {
        const PaintCell* cell = nav->SeekCell(cx, cy);
        return cell ? *cell : empty;
    };
    // Neighbouring head positions mostly lie over the same four cells (a narrow head has several per
    // cell): the four read last are kept until the positions move on. Four equal cells mix to that
    // cell at any fractions (each step moves a value toward itself, the flag's vote is all or
    // nothing), unless the cell is transparent with a colour left in it, which mixes to 0.
    int32_t heldX = INT32_MIN, heldY = INT32_MIN;
    PaintCell quad[4];
    bool even = false;
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const float px = x0 + dx * static_cast<float>(i) / 120.0f - static_cast<float>(nav->Left());
        const float py = y0 + dy * static_cast<float>(i) / 120.0f - static_cast<float>(nav->Top());
        const int32_t index = m_fHeadFlipped ? kLast - i : i;
        if (!(px >= 0 && py >= 0 && px < right && py < bottom)) {
            PickUpIntoHeadCell(nullptr, &m_CurHead.m_aHeadCells[index], index);
            continue;
        }
        const int32_t cx = static_cast<int32_t>(px);
        const int32_t cy = static_cast<int32_t>(py);
        const uint32_t fx = static_cast<uint32_t>(static_cast<int32_t>(px * 256.0f) & 0xFF);
        const uint32_t fy = static_cast<uint32_t>(static_cast<int32_t>(py * 256.0f) & 0xFF);
        if (cx != heldX || cy != heldY) {
            quad[0] = cellAt(cx, cy);
            quad[1] = cellAt(cx + 1, cy);
            quad[2] = cellAt(cx, cy + 1);
            quad[3] = cellAt(cx + 1, cy + 1);
            heldX = cx;
            heldY = cy;
            even = quad[1] == quad[0] && quad[2] == quad[0] && quad[3] == quad[0]
                && (CPixel::A(quad[0].colour) != 0 || quad[0].colour == 0);
        }
        PaintCell mixed = quad[0];
        if (!even)
            PaintCellBilinear(&mixed, &quad[0], &quad[1], &quad[2], &quad[3], fx, fy);
        PickUpIntoHeadCell(&mixed, &m_CurHead.m_aHeadCells[index], index);
    }
    // Releasing the navigator's rows always answers 0.
    (void)nav->Release();
}

void CToolBase::PickUpIntoHeadCell(const PaintCell* cell, CHeadRecord* head, int32_t)
{
    if (cell)
        AbsorbCell(head, cell);
}

void CToolBase::UpdateHeadFromCanvas(CPaintCellNav* nav)
{
    BeforeHeadUpdate();
    if (PicksUpPaint()) {
        PickUpFromCanvas(nav);
        SmoothHead();
    }
}
