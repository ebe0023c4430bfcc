#pragma once

#include <foundation/CPixel.h>
#include <tools/CHeadState.h>

#include <cstdint>

// Three per-dab steps of the brush head over whole rows of records, in a baseline form and an AVX2 form
// that gives the same records bit for bit:
// - Smooth: the [1, 2, 1] / 4 filter across the head after every pick-up (CToolBase::SmoothHead). The
//   AVX2 form takes eight records a step from the head split into one array per value (each channel
//   already weighted by its record's 257 x alpha, so a record's products are made once); its quotients by
//   the colour weight are products with the weight's single-precision reciprocal (one division for the
//   three channels), corrected by one step to the integer quotient (dividends below 2^28 over divisors
//   of at least 257, so the float product is never one or more away); its quotients by 3 are products
//   with the single-precision 1/3, exact for the dividends below 3 x 2^22 that its sums of weight 3
//   make. It takes heads whose sheen and metal stay below 2^22 (the brushes' stay below 256) and answers
//   false for any other, which the baseline then smooths.
// - MixWindow: the record a window sample gives at mix t between the previous head's table and the
//   current one's, from both tables' resolved window values (TableValues), for every cell of a run that
//   shares the window. The AVX2 form takes four cells a step in double lanes with the baseline's
//   operations in its order (no fused multiply-add), so every lane rounds as the scalar does.
// - MixPoint: the same for a point sample (a dab at least 120 cells wide), whose records depend on the
//   mix's byte alone.
//   The AVX2 form takes eight cells a step: the colour rows' lane mix or their weighted single-precision
//   mix and divisions in float lanes (same operations, same order), the words' mixes in 32-bit lanes; a
//   point whose sheen or metal reaches 2^23 (never the brushes') is mixed by the baseline.
// The forms are chosen once per process (ChosenSimdForms); the baseline stays for every other processor.
// Threads: pure functions of their arguments and the records they are given; any thread.
namespace headrows {

// The [1, 2, 1] / 4 filter across a head of kHeadCells records, in place: a neighbour without alpha
// takes no part ([2, 1] / 3 with one neighbour, unchanged with none); the first record has no previous
// neighbour and the last is its own next. Colours weigh by the weight x alpha16 (257 x alpha); alpha,
// the paint load (the thickness word's high 16 bits), sheen and metal by the weight alone; the
// thickness itself (low 16 bits) is kept. Sums rounded to nearest.
void Smooth(CHeadRecord* head);
void SmoothBaseline(CHeadRecord* head);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_HEAD_ROWS_AVX2 1
// The AVX2 form; false (the head untouched) when a sheen or metal is 2^22 or more. Call only where
// ProcessorRunsAVX2.
bool SmoothAVX2(CHeadRecord* head);
#endif

// One head table's values over a window once resolved: alpha, the alpha-weighted colour and thickness,
// sheen and metal (weight: the window's weight, which mixing does not read).
struct TableValues {
    double weight { 0 };
    double alpha { 0 };
    double red { 0 };
    double green { 0 };
    double blue { 0 };
    double thickness { 0 };
    double sheen { 0 };
    double metal { 0 };
};

// A window's two tables (0 the previous head, 1 the current), has[k] false where table k has no alpha
// in the window.
struct Window {
    bool has[2] { false, false };
    TableValues values[2];
};

// The head positions a window sample covers, and each one's weight: the partial first position first,
// whole positions wholeBegin .. wholeEnd - 1 and the partial last position wholeEnd (when it is at most
// kHeadCells - 1) weighing lastWeight; single: the first position alone.
struct WindowSpan {
    int32_t first;
    float firstWeight;
    int32_t wholeBegin;
    int32_t wholeEnd;
    float lastWeight;
    bool single;
};

// Both tables' values over span, resolved: each table's sums (the first and last positions from their
// records by their weights, the whole positions from the table's running sums, running[table][k] being
// the sums over records 0 .. k - 1), then the colour and thickness divided by the alpha sum and the
// sheen, metal and alpha by the weight sum, where both are non-zero (else has[table] is false and the
// sums stay as they are). The AVX2 form holds a table's eight values in two registers of four double
// lanes, with the baseline's operations in its order (no fused multiply-add); it takes running sums whose
// differences lie within 2^51 (a head's sums stay below 2^40).
void ResolveWindow(
    Window* out, const CHeadRecord* const* tables, const SHeadSums (*running)[kHeadCells + 1], const WindowSpan& span);
void ResolveWindowBaseline(
    Window* out, const CHeadRecord* const* tables, const SHeadSums (*running)[kHeadCells + 1], const WindowSpan& span);
#if defined(PX_HEAD_ROWS_AVX2)
// Call only where ProcessorRunsAVX2.
void ResolveWindowAVX2(
    Window* out, const CHeadRecord* const* tables, const SHeadSums (*running)[kHeadCells + 1], const WindowSpan& span);
#endif

// One table's values over span as ResolveWindow resolves each of its two (the table's records and its
// running sums): into *out, true where the table has alpha in the window (the values of has[table]).
bool ResolveTable(TableValues* out, const CHeadRecord* table, const SHeadSums* running, const WindowSpan& span);
bool ResolveTableBaseline(TableValues* out, const CHeadRecord* table, const SHeadSums* running, const WindowSpan& span);
#if defined(PX_HEAD_ROWS_AVX2)
// Call only where ProcessorRunsAVX2.
bool ResolveTableAVX2(TableValues* out, const CHeadRecord* table, const SHeadSums* running, const WindowSpan& span);
#endif

// A head table's running sums (SHeadSums): running[0] zero, running[k + 1] running[k] plus record k's
// alpha, alpha x each channel and alpha x the thickness's low 16 bits, and its sheen and metal where it
// has alpha. The AVX2 form adds a record's seven sums in two registers of four 64-bit lanes (integers:
// the same sums exactly).
void RunningSums(const CHeadRecord* table, SHeadSums* running);
void RunningSumsBaseline(const CHeadRecord* table, SHeadSums* running);
#if defined(PX_HEAD_ROWS_AVX2)
// Call only where ProcessorRunsAVX2.
void RunningSumsAVX2(const CHeadRecord* table, SHeadSums* running);
#endif

// Whether tables first and second (kHeadCells records each) give the same running sums and the same
// resolved windows: every record's colour, sheen, metal and deposit (the thickness's low 16 bits) equal.
// The paint load (the thickness's high 16 bits) is read by neither, so tables that differ in it alone (a
// head that gives paint off but picks nothing up) share their sums and their resolved values.
bool SameSums(const CHeadRecord* first, const CHeadRecord* second);

// The steps of a window's sums, shared by the resolved windows above and the head's other window roads:
// with kColours the sums and the values of the colour alone (alpha and the alpha-weighted channels), the
// thickness, sheen and metal left as they are.
namespace windowsums {

    // Whole positions s .. e - 1 from the running sums: what AddRecord(record, 1) adds for each, in one
    // step. The same sums as adding them one by one after the first partial position: that position's
    // weight is a float in (0, 1] with no bits below 2^-24, so every partial sum is exact while it stays
    // below 2^29, which alpha, colour, sheen and metal always do and the thickness does for deposits below
    // 2^29 / (255 x 121), about 17400 (the brushes' deposits stay below 2600).
    template<bool kColours = false>
    inline void AddWhole(TableValues* sums, const SHeadSums& end, const SHeadSums& begin, int32_t count)
    {
        sums->weight += count;
        sums->alpha += static_cast<double>(end.alpha - begin.alpha);
        sums->red += static_cast<double>(end.red - begin.red);
        sums->green += static_cast<double>(end.green - begin.green);
        sums->blue += static_cast<double>(end.blue - begin.blue);
        if constexpr (!kColours) {
            sums->thickness += static_cast<double>(end.thickness - begin.thickness);
            sums->sheen += static_cast<double>(end.sheen - begin.sheen);
            sums->metal += static_cast<double>(end.metal - begin.metal);
        }
    }

    template<bool kColours = false> inline void AddRecord(TableValues* sums, const CHeadRecord& record, double v)
    {
        sums->weight += v;
        const double a = CPixel::A(record.colour);
        if (a == 0)
            return;
        sums->alpha += v * a;
        sums->red += v * a * CPixel::R(record.colour);
        sums->green += v * a * CPixel::G(record.colour);
        sums->blue += v * a * CPixel::B(record.colour);
        if constexpr (!kColours) {
            sums->thickness += v * a * (record.thickness & 0xFFFF);
            sums->sheen += v * record.sheen;
            sums->metal += v * record.metal;
        }
    }

    // Colour and thickness by the alpha sum, the values and the alpha by the weight sum; false when
    // the table has no alpha in the window.
    template<bool kColours = false> inline bool Resolve(TableValues* sums)
    {
        if (sums->alpha == 0 || sums->weight == 0)
            return false;
        sums->red /= sums->alpha;
        sums->green /= sums->alpha;
        sums->blue /= sums->alpha;
        if constexpr (!kColours) {
            sums->thickness /= sums->alpha;
            sums->sheen /= sums->weight;
            sums->metal /= sums->weight;
        }
        sums->alpha /= sums->weight;
        return true;
    }

} // namespace windowsums

// out[i] for i in 0..count - 1: the window's record at mix t[i] limited to 0..1 (NaN 0): (1 - mix) x
// first + mix x second where both tables have paint, else the one that has, its alpha, thickness, sheen
// and metal scaled by its own weight (1 - mix or mix); channels to bytes and values to words rounded to
// nearest, a record without alpha without thickness.
void MixWindow(CHeadRecord* out, const Window& window, const float* t, int32_t count);
void MixWindowBaseline(CHeadRecord* out, const Window& window, const float* t, int32_t from, int32_t count);
// MixWindow's records for the count cells of a run whose out and t reach on to room cells (room at least
// count): the wide form takes whole groups of four as long as they fit in room, so cells count .. room - 1
// may be written with this window's records (at the mixes t holds there), for a caller whose next run
// then writes them over. Where they do not fit, as MixWindow.
void MixWindowRun(CHeadRecord* out, const Window& window, const float* t, int32_t count, int32_t room);
#if defined(PX_HEAD_ROWS_AVX2)
// The AVX2 form over the leading whole groups of four; returns how many cells that is. Call only where
// ProcessorRunsAVX2.
int32_t MixWindowAVX2(CHeadRecord* out, const Window& window, const float* t, int32_t count);
// The AVX2 form of a few cells (a dab's short rows): a cell a step, its alpha and channels in one register
// of four double lanes and its thickness, sheen and metal in another, with the baseline's operations in
// its order. Call only where ProcessorRunsAVX2.
void MixWindowCellsAVX2(CHeadRecord* out, const Window& window, const float* t, int32_t count);
// The extra AVX-512 form, run beside the AVX2 form where ChosenAVX512Extras (callable only where the
// processor runs AVX-512): eight cells a step in eight double lanes, the AVX2 form's operations in its
// order. It takes windows whose values are all plain (0 <= v < 2^30, as the brushes' are) over the leading
// whole groups of eight and returns how many cells that is; 0 for any other window, which the AVX2 form
// then mixes.
#define PX_HEAD_ROWS_AVX512 1
int32_t MixWindowAVX512(CHeadRecord* out, const Window& window, const float* t, int32_t count);
#endif

// c moved toward d by weight / 256 (weight 0..255), rounded as the 8-bit step is; 64-bit, so any
// 32-bit word mixes.
inline uint32_t MixWord(uint32_t c, uint32_t d, uint32_t weight)
{
    const uint64_t w = weight;
    if (d >= c)
        return c + static_cast<uint32_t>(((static_cast<uint64_t>(d - c) * w) + 127) >> 8);
    return c - static_cast<uint32_t>(((static_cast<uint64_t>(c - d) * w) + 127) >> 8);
}

// A point sample of both tables: the colours already mixed along the head (CPixel::BilinearAlong of
// the previous head's two records and the current head's), and the thickness, sheen and metal of each
// table mixed along it (0 the previous head, 1 the current).
struct Point {
    CPixel::BilinearRows colours;
    uint32_t thickness[2] { 0, 0 };
    uint32_t sheen[2] { 0, 0 };
    uint32_t metal[2] { 0, 0 };
};

// out[i] for i in 0..count - 1: the point's record at mix t[i] limited to 0..1 (NaN 0), between the
// tables by the byte k = nearest(255 mix): the colour at k, and each word mixed toward the current
// table's by k (a colour without alpha without thickness).
void MixPoint(CHeadRecord* out, const Point& point, const float* t, int32_t count);
void MixPointBaseline(CHeadRecord* out, const Point& point, const float* t, int32_t from, int32_t count);
#if defined(PX_HEAD_ROWS_AVX2)
// The AVX2 form over the leading whole groups of eight; returns how many cells that is (0 for a point
// whose sheen or metal reaches 2^23). Call only where ProcessorRunsAVX2.
int32_t MixPointAVX2(CHeadRecord* out, const Point& point, const float* t, int32_t count);
#endif

// The colour words alone of MixPoint: out[i] = colours.At(nearest(255 mix)), for the cells that need no
// other value of the record (the pen's nib).
void MixPointColours(uint32_t* out, const CPixel::BilinearRows& colours, const float* t, int32_t count);
void MixPointColoursBaseline(
    uint32_t* out, const CPixel::BilinearRows& colours, const float* t, int32_t from, int32_t count);
#if defined(PX_HEAD_ROWS_AVX2)
// The AVX2 form over the leading whole groups of eight; returns how many cells that is. Call only where
// ProcessorRunsAVX2.
int32_t MixPointColoursAVX2(uint32_t* out, const CPixel::BilinearRows& colours, const float* t, int32_t count);
#endif

// The colour words alone of MixWindow: out[i] = the colour of the window's record at mix t[i], for the
// cells that need no other value of the record (the pen's nib). The AVX2 form takes a cell a step, its
// alpha and three channels in four double lanes with the baseline's operations in its order (no fused
// multiply-add), so each lane rounds as the scalar does.
void MixWindowColours(uint32_t* out, const Window& window, const float* t, int32_t count);
void MixWindowColoursBaseline(uint32_t* out, const Window& window, const float* t, int32_t from, int32_t count);
#if defined(PX_HEAD_ROWS_AVX2)
// Call only where ProcessorRunsAVX2.
void MixWindowColoursAVX2(uint32_t* out, const Window& window, const float* t, int32_t count);
#endif

} // namespace headrows
