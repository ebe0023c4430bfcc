// The brush head: loading it with the current colour, smoothing it, and sampling its profile and
// its two record tables across the head at the resolution of a dab.
//
// Positions across the head are p in 0..1, the head coordinate x = 119 p. An output sample of width
// w covers n = 120 / w head positions. Fine dabs (n small) interpolate between two positions in
// 8-bit fractions; coarse dabs box-filter the window [x - n/2, x + n/2] of positions, each position k
// standing for [k, k + 1), and divide by n, so that a window reaching past an edge comes out weaker.

#include <tools/CToolBase.h>

#include <tools/HeadPickUp.h>
#include <tools/HeadRows.h>

#include <canvas/CPaintCellNav.h>
#include <canvas/PaintCell.h>
#include <foundation/CPixel.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

constexpr int32_t kLast = kHeadCells - 1;
// The edge length below which a pick-up reads the head's positions run by run (about three positions or
// more over each cell: radius 8's edge of 16 cells). Radius 32's edge of 64 cells gained nothing from runs
// in the stroke benchmark, and lost a little.
constexpr float kRunsEdge = 40.0f;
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
using Window = headrows::WindowSpan;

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

using headrows::MixWord;

// Running sums of one record table over a window, resolved in place into the table's values.
using headrows::TableValues;
using headrows::windowsums::AddRecord;
using headrows::windowsums::AddWhole;
using headrows::windowsums::Resolve;

} // namespace

void CToolBase::UpdateHeadColour()
{
    const uint32_t colour = GetCurrentColour();
    for (CHeadRecord& record : m_CurHead.m_aHeadCells)
        record = CHeadRecord { colour, 5, 0, 0 };
}

void CToolBase::SmoothHead()
{
    headrows::Smooth(m_CurHead.m_aHeadCells);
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
    // the tables is left per cell), and the thickness, sheen and metal of each table mixed along it.
    headrows::Point sample;
    // Windows: each table's resolved sums.
    headrows::Window window;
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
// each table's running sums (both null: the window is visited position by position).
struct HeadTables {
    const CHeadRecord* tables[2];
    const CProfilePair* profile;
    const SHeadSums* running[2];
};

// The tables with each one's running sums from its slot of sums where they are ready.
HeadTables MakeHeadTables(const CHeadRecord* previous, const CHeadRecord* current, const CProfilePair* profile,
    bool ready, const SHeadSums (*sums)[kHeadCells + 1], const int32_t* slot)
{
    if (!ready)
        return { { previous, current }, profile, { nullptr, nullptr } };
    return { { previous, current }, profile, { sums[slot[0]], sums[slot[1]] } };
}

// The window a place covers (head coordinate x, n = 120 / width above 1) and the profile value there: what a
// window place's resolve takes before either table is read.
struct WindowPlace {
    Window span;
    float a;
};

WindowPlace MakeWindowPlace(const CProfilePair* profilePairs, float x, float n)
{
    const Window window = MakeWindow(x, n);
    double profile = 0;
    VisitWindow(window,
        [&](int32_t k, float v) { profile += static_cast<double>(v) * static_cast<double>(profilePairs[k].a); });
    return { window, static_cast<float>(profile / static_cast<double>(n)) };
}

// The window place of ResolveHeadPlace (head coordinate x, n = 120 / width above 1): each table's window
// resolved into *out, and the profile value there. With kColours only the colour's values are resolved
// (the same sums in the same order); the thickness, sheen and metal are left at 0.
template<bool kColours = false> float ResolveHeadWindow(headrows::Window* out, const HeadTables& head, float x, float n)
{
    // Each table's window: colour and thickness weighted by alpha, values and alpha averaged.
    const CHeadRecord* const* tables = head.tables;
    const CProfilePair* profilePairs = head.profile;
    double profile = 0;
    TableValues* sums = out->values;
    if constexpr (!kColours) {
        if (head.running[0]) {
            // Every value of both tables: the resolve of the processor's form.
            const WindowPlace place = MakeWindowPlace(profilePairs, x, n);
            for (int32_t table = 0; table < 2; ++table)
                out->has[table]
                    = headrows::ResolveTable(&out->values[table], tables[table], head.running[table], place.span);
            return place.a;
        }
    }
    sums[0] = sums[1] = TableValues {};
    const Window window = MakeWindow(x, n);
    if (head.running[0]) {
        VisitWindow(window,
            [&](int32_t k, float v) { profile += static_cast<double>(v) * static_cast<double>(profilePairs[k].a); });
        for (int32_t table = 0; table < 2; ++table) {
            AddRecord<kColours>(&sums[table], tables[table][window.first], window.firstWeight);
            if (window.single)
                continue;
            const SHeadSums* running = head.running[table];
            AddWhole<kColours>(&sums[table], running[window.wholeEnd], running[window.wholeBegin],
                window.wholeEnd - window.wholeBegin);
            if (window.wholeEnd <= kLast)
                AddRecord<kColours>(&sums[table], tables[table][window.wholeEnd], window.lastWeight);
        }
    } else {
        VisitWindow(window, [&](int32_t k, float v) {
            profile += static_cast<double>(v) * static_cast<double>(profilePairs[k].a);
            AddRecord<kColours>(&sums[0], tables[0][k], v);
            AddRecord<kColours>(&sums[1], tables[1][k], v);
        });
    }
    out->has[0] = Resolve<kColours>(&sums[0]);
    out->has[1] = Resolve<kColours>(&sums[1]);
    return static_cast<float>(profile / static_cast<double>(n));
}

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
        place->sample.colours = CPixel::BilinearAlong(
            tables[0][i].colour, tables[0][i + 1].colour, tables[1][i].colour, tables[1][i + 1].colour, along);
        for (int32_t table = 0; table < 2; ++table) {
            const CHeadRecord* r = tables[table];
            place->sample.thickness[table] = MixWord(r[i].thickness & 0xFFFF, r[i + 1].thickness & 0xFFFF, along);
            place->sample.sheen[table] = MixWord(r[i].sheen, r[i + 1].sheen, along);
            place->sample.metal[table] = MixWord(r[i].metal, r[i + 1].metal, along);
        }
        return;
    }
    place->point = false;
    place->a = ResolveHeadWindow(&place->window, head, x, n);
}

// The window places (span and profile value) this thread resolved lately, by their position and width bits:
// the rows of a steady stroke lie at the same places across the head dab after dab, and a window place's
// span and profile value depend on the place and the profile alone. The entries hold for the profile kept
// beside them: at the first sampling from each new dab's running sums (a new serial) the thread compares the
// tool's profile with its own copy and, where they differ, takes the new one and drops every entry (a new
// generation; generation 0 is never current).
struct KeptWindowPlaces {
    static constexpr int32_t kBits = 9;
    struct Entry {
        uint32_t position;
        uint32_t width;
        uint32_t generation;
        WindowPlace place;
        // The values of the table whose contents have serial tableSerial (0: none) over the place's window.
        uint64_t tableSerial;
        TableValues values;
        bool has;
    };
    uint64_t serial { 0 };
    uint32_t generation { 0 };
    CProfilePair profile[kHeadCells] {};
    Entry entries[1 << kBits] {};

    // Makes the entries those of profilePairs for the dab whose running sums have serial sumsSerial.
    void Hold(uint64_t sumsSerial, const CProfilePair* profilePairs)
    {
        if (sumsSerial == serial)
            return;
        serial = sumsSerial;
        if (generation != 0 && std::memcmp(profile, profilePairs, sizeof(profile)) == 0)
            return;
        std::copy(profilePairs, profilePairs + kHeadCells, profile);
        if (++generation == 0) {
            for (Entry& entry : entries)
                entry.generation = 0;
            generation = 1;
        }
    }

    // The entry of the window place at (position, width), whose n = 120 / width is above 1, made from the
    // profile held (a new entry holds no table's values).
    Entry& At(float position, float width)
    {
        const uint32_t p = std::bit_cast<uint32_t>(position);
        const uint32_t w = std::bit_cast<uint32_t>(width);
        // The entry by the place across the head: the rows of a dab whose width is below 120 (a window place's)
        // lie about 1 / width apart across it, several entries apart, so they seldom share one.
        const float across = !(position > 0) ? 0 : (position > 1.0f ? 1.0f : position);
        Entry& entry = entries[static_cast<int32_t>(across * static_cast<float>((1 << kBits) - 1) + 0.5f)];
        if (entry.generation != generation || entry.position != p || entry.width != w)
            entry = { p, w, generation, MakeWindowPlace(profile, HeadCoordinate(position), 120.0f / width), 0, {},
                false };
        return entry;
    }
};

void MixHeadPlace(CHeadRecord* out, const HeadPlace& place, float mix)
{
    if (place.point)
        headrows::MixPointBaseline(out, place.sample, &mix, 0, 1);
    else
        headrows::MixWindowBaseline(out, place.window, &mix, 0, 1);
}

} // namespace

void CToolBase::SampleHeadRecord(CHeadRecord* out, float* a, float t, float position, float width) const
{
    const float mix = !(t > 0) ? 0 : (t > 1.0f ? 1.0f : t);
    const HeadTables head = MakeHeadTables(m_PrevHead.m_aHeadCells, m_CurHead.m_aHeadCells, m_aHeadProfile,
        m_DabWork.headSumsReady, m_DabWork.headSums, m_DabWork.headSumsSlot);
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

int32_t CToolBase::SamePlaceEnd(const float* position, const float* width, int32_t first, int32_t count)
{
    const uint32_t positionBits = std::bit_cast<uint32_t>(position[first]);
    const uint32_t widthBits = std::bit_cast<uint32_t>(width[first]);
    int32_t end = first + 1;
    while (end < count && std::bit_cast<uint32_t>(position[end]) == positionBits
        && std::bit_cast<uint32_t>(width[end]) == widthBits)
        ++end;
    return end;
}

void CToolBase::SampleHeadRecords(
    CHeadRecord* out, float* a, const float* t, const float* position, const float* width, int32_t count) const
{
    const HeadTables head = MakeHeadTables(m_PrevHead.m_aHeadCells, m_CurHead.m_aHeadCells, m_aHeadProfile,
        m_DabWork.headSumsReady, m_DabWork.headSums, m_DabWork.headSumsSlot);
    // Every run's place is resolved whole before it is read, so the place is kept for the thread rather than
    // cleared (some 200 bytes) on every call, which is every row of a dab.
    thread_local HeadPlace place;
    thread_local KeptWindowPlaces kept;
    if (head.running[0])
        kept.Hold(m_DabWork.headSumsSerial, m_aHeadProfile);
    for (int32_t first = 0; first < count;) {
        // The cells at the first one's place share it.
        const int32_t end = SamePlaceEnd(position, width, first, count);
        if (head.running[0] && 120.0f / width[first] > 1.0f) {
            // A window place with the running sums: its span and profile value as this thread kept them, and
            // each table's values resolved unless the entry holds them (a table whose contents it resolved at
            // an earlier dab); the current table's are kept for the next.
            KeptWindowPlaces::Entry& known = kept.At(position[first], width[first]);
            place.point = false;
            place.a = known.place.a;
            for (int32_t table = 0; table < 2; ++table) {
                const uint64_t serial = m_DabWork.headTableSerial[table];
                if (serial != 0 && known.tableSerial == serial) {
                    place.window.values[table] = known.values;
                    place.window.has[table] = known.has;
                } else {
                    place.window.has[table] = headrows::ResolveTable(
                        &place.window.values[table], head.tables[table], head.running[table], known.place.span);
                }
            }
            known.tableSerial = m_DabWork.headTableSerial[1];
            known.values = place.window.values[1];
            known.has = place.window.has[1];
        } else {
            ResolveHeadPlace(&place, head, position[first], width[first]);
        }
        // The run's records at once. A window run may mix on into the cells after it, which the runs after it
        // then write over (the last run stops at count).
        if (place.point)
            headrows::MixPoint(out + first, place.sample, t + first, end - first);
        else
            headrows::MixWindowRun(out + first, place.window, t + first, end - first, count - first);
        std::fill(a + first, a + end, place.a);
        first = end;
    }
}

bool CToolBase::SampleHeadPointColours(
    uint32_t* out, float* a, const float* t, int32_t count, float position, float width) const
{
    if (120.0f / width > 1.0f)
        return false;
    // A point place takes neither the running sums nor the kept place: it is resolved in a few steps.
    const HeadTables head { { m_PrevHead.m_aHeadCells, m_CurHead.m_aHeadCells }, m_aHeadProfile, { nullptr, nullptr } };
    HeadPlace place;
    ResolveHeadPlace(&place, head, position, width);
    *a = place.a;
    headrows::MixPointColours(out, place.sample.colours, t, count);
    return true;
}

void CToolBase::SampleHeadColours(
    uint32_t* out, float* a, const float* t, int32_t count, float position, float width) const
{
    if (SampleHeadPointColours(out, a, t, count, position, width))
        return;
    // A window: its colour values alone, resolved once for the run (from the running sums where a dab has
    // them, as SampleHeadRecord takes them).
    const HeadTables head = MakeHeadTables(m_PrevHead.m_aHeadCells, m_CurHead.m_aHeadCells, m_aHeadProfile,
        m_DabWork.headSumsReady, m_DabWork.headSums, m_DabWork.headSumsSlot);
    headrows::Window window;
    *a = ResolveHeadWindow<true>(&window, head, HeadCoordinate(position), 120.0f / width);
    headrows::MixWindowColours(out, window, t, count);
}

void CToolBase::BuildHeadSums()
{
    const CHeadRecord* tables[2] = { m_PrevHead.m_aHeadCells, m_CurHead.m_aHeadCells };
    SDabWork& work = m_DabWork;
    auto fresh = [] { return s_headSumsSerial.fetch_add(1, std::memory_order_relaxed) + 1; };
    // A slot serves a table whose records give the same sums and windows as the slot's (SameSums: equal but
    // for the paint load, which neither reads). Each table looks in its own slot first, then in the other
    // (the previous table mostly holds what the current one held at the dab before, and a head that only
    // gives paint off keeps its slot from dab to dab); the slot's sums are then taken as they are.
    auto holds = [&](int32_t slot, int32_t table) { return headrows::SameSums(tables[table], work.headSumsOf[slot]); };
    int32_t found[2] = { -1, -1 };
    for (int32_t table = 0; table < 2; ++table) {
        const int32_t own = work.headSumsSlot[table];
        if (holds(own, table))
            found[table] = own;
        else if (holds(1 - own, table))
            found[table] = 1 - own;
    }
    // A table found nowhere is summed anew, under a new serial, in the slot the other table does not take.
    for (int32_t table = 0; table < 2; ++table) {
        if (found[table] >= 0)
            continue;
        const int32_t other = found[1 - table];
        const int32_t slot = other >= 0 ? 1 - other : table;
        std::copy(tables[table], tables[table] + kHeadCells, work.headSumsOf[slot]);
        headrows::RunningSums(tables[table], work.headSums[slot]);
        work.headSlotSerial[slot] = fresh();
        found[table] = slot;
    }
    for (int32_t table = 0; table < 2; ++table) {
        const int32_t slot = found[table];
        // The empty tables the slots start from take a serial when first used.
        if (work.headSlotSerial[slot] == 0)
            work.headSlotSerial[slot] = fresh();
        work.headSumsSlot[table] = slot;
        work.headTableSerial[table] = work.headSlotSerial[slot];
    }
    work.headSumsSerial = fresh();
    work.headSumsReady = true;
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

namespace {

// The four cells (cx, cy) to (cx + 1, cy + 1) around a head position, read through the navigator (missing
// tiles read as empty cells). Neighbouring head positions mostly lie over the same four cells (a narrow
// head has several per cell): the four read last are kept until the positions move on, and a step of one
// cell along a row or a column keeps the two cells both quads hold.
struct HeadQuad {
    CPaintCellNav* nav;
    PaintCell cells[4] {};
    int32_t x { INT32_MIN };
    int32_t y { INT32_MIN };
    bool held { false };
    // Four equal cells mix to that cell at any fractions (each step moves a value toward itself, the
    // flag's vote is all or nothing), unless the cell is transparent with a colour left in it, which
    // mixes to 0.
    bool even { false };

    PaintCell At(int32_t cx, int32_t cy) const
    {
        const PaintCell* cell = nav->SeekCell(cx, cy);
        return cell ? *cell : PaintCell {};
    }

    void MoveTo(int32_t cx, int32_t cy)
    {
        if (cx == x && cy == y)
            return;
        const bool sameRow = held && cy == y;
        const bool sameColumn = held && cx == x;
        PaintCell* q = cells;
        if (sameRow && cx == x + 1) {
            q[0] = q[1];
            q[2] = q[3];
            q[1] = At(cx + 1, cy);
            q[3] = At(cx + 1, cy + 1);
        } else if (sameRow && cx == x - 1) {
            q[1] = q[0];
            q[3] = q[2];
            q[0] = At(cx, cy);
            q[2] = At(cx, cy + 1);
        } else if (sameColumn && cy == y + 1) {
            q[0] = q[2];
            q[1] = q[3];
            q[2] = At(cx, cy + 1);
            q[3] = At(cx + 1, cy + 1);
        } else if (sameColumn && cy == y - 1) {
            q[2] = q[0];
            q[3] = q[1];
            q[0] = At(cx, cy);
            q[1] = At(cx + 1, cy);
        } else {
            q[0] = At(cx, cy);
            q[1] = At(cx + 1, cy);
            q[2] = At(cx, cy + 1);
            q[3] = At(cx + 1, cy + 1);
        }
        held = true;
        x = cx;
        y = cy;
        even = q[1] == q[0] && q[2] == q[0] && q[3] == q[0] && (CPixel::A(q[0].colour) != 0 || q[0].colour == 0);
    }
};

// Position i's record of the pick-up (its index, the head flipped or not): the quad's four cells mixed
// at the 8-bit fractions fx, fy, or their one cell as it is where they are even.
inline void TakeFromQuad(CToolBase::SHeadPickUp* pickUp, int32_t i, const HeadQuad& quad, uint32_t fx, uint32_t fy)
{
    const int32_t index = pickUp->flipped ? kLast - i : i;
    PaintCell& mixed = pickUp->cells[index];
    mixed = quad.cells[0];
    if (!quad.even)
        PaintCellBilinear(&mixed, &quad.cells[0], &quad.cells[1], &quad.cells[2], &quad.cells[3], fx, fy);
    pickUp->over[index] = true;
}

// Position i's record of the pick-up over no cell: outside the canvas.
inline void TakeNothing(CToolBase::SHeadPickUp* pickUp, int32_t i)
{
    const int32_t index = pickUp->flipped ? kLast - i : i;
    pickUp->cells[index] = PaintCell {};
    pickUp->over[index] = false;
}

// A short edge (a small dab) has several positions over each four cells: the positions' cells and
// fractions first, then run by run. The positions of a run lie over the same four cells (or all outside
// the canvas), which are read once for the run, and where they are even every position of the run takes
// that cell as it is.
void PickUpRuns(const headpickup::PickUpLine& line, HeadQuad& quad, CToolBase::SHeadPickUp* pickUp)
{
    headpickup::PickUpPositions at;
    headpickup::FindPickUpPositions(line, &at);
    for (int32_t first = 0; first < kHeadCells;) {
        const int32_t end = at.NextStart(first);
        if (!at.Inside(first)) {
            for (int32_t i = first; i < end; ++i)
                TakeNothing(pickUp, i);
        } else {
            quad.MoveTo(at.cx[first], at.cy[first]);
            for (int32_t i = first; i < end; ++i)
                TakeFromQuad(pickUp, i, quad, static_cast<uint32_t>(at.fx[i]), static_cast<uint32_t>(at.fy[i]));
        }
        first = end;
    }
}

// A longer edge has few positions over each four cells, where runs would save little: position by
// position, the positions first in a loop of their own that the compiler takes several lanes at a time
// (the same operations in the same order, so the same values).
void PickUpEach(const headpickup::PickUpLine& line, HeadQuad& quad, CToolBase::SHeadPickUp* pickUp)
{
    float along[2][kHeadCells];
    for (int32_t i = 0; i < kHeadCells; ++i) {
        along[0][i] = line.x0 + line.dx * static_cast<float>(i) / 120.0f - line.left;
        along[1][i] = line.y0 + line.dy * static_cast<float>(i) / 120.0f - line.top;
    }
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const float px = along[0][i];
        const float py = along[1][i];
        if (!(px >= 0 && py >= 0 && px < line.right && py < line.bottom)) {
            TakeNothing(pickUp, i);
            continue;
        }
        const uint32_t fx = static_cast<uint32_t>(static_cast<int32_t>(px * 256.0f) & 0xFF);
        const uint32_t fy = static_cast<uint32_t>(static_cast<int32_t>(py * 256.0f) & 0xFF);
        quad.MoveTo(static_cast<int32_t>(px), static_cast<int32_t>(py));
        TakeFromQuad(pickUp, i, quad, fx, fy);
    }
}

} // namespace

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
    HeadQuad quad { nav };
    // Every record's cell is gathered first, then the records take paint up: a record's pick-up reads
    // its own record and cell alone, so the order of the two steps changes nothing.
    SHeadPickUp pickUp;
    pickUp.flipped = m_fHeadFlipped != 0;
    const headpickup::PickUpLine line { x0, y0, dx, dy, static_cast<float>(nav->Left()), static_cast<float>(nav->Top()),
        static_cast<float>(nav->Width() - 1), static_cast<float>(nav->Height() - 1) };
    if (dx * dx + dy * dy < kRunsEdge * kRunsEdge)
        PickUpRuns(line, quad, &pickUp);
    else
        PickUpEach(line, quad, &pickUp);
    // Releasing the navigator's rows always answers 0.
    (void)nav->Release();
    PickUpIntoHead(pickUp);
}

void CToolBase::PickUpIntoHead(const SHeadPickUp& pickUp)
{
    for (int32_t i = 0; i < kHeadCells; ++i) {
        const int32_t index = pickUp.flipped ? kLast - i : i;
        PickUpIntoHeadCell(pickUp.over[index] ? &pickUp.cells[index] : nullptr, &m_CurHead.m_aHeadCells[index], index);
    }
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
