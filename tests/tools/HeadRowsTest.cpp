// The head's smoothing and its window mix in their wide forms against the baseline, record for record:
// the smoothing over heads where every pattern of neighbours with and without alpha meets every edge of
// the head, with values across their whole ranges (and heads past the wide form's range, which the
// chosen form smooths as the baseline does); the window mix over both tables, either table and neither,
// values at the rounding edges of bytes and words, and mixes across and outside 0..1 (NaN, infinities),
// for every run length with the records past the run untouched; the resolve of a window's two tables
// from their records and running sums over every span of the head, at partial weights in and out of range;
// the running sums themselves.

#include <tools/HeadRows.h>

#include <imaging/SimdForms.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace {

uint32_t Next(uint32_t* state)
{
    *state = *state * 1664525u + 1013904223u;
    return *state ^ (*state >> 15);
}

// Alphas that make every neighbour pattern: none (a neighbour that takes no part), the smallest, the
// largest and values between.
uint32_t DrawAlpha(uint32_t* state)
{
    static constexpr uint32_t kAlphas[] = { 0, 0, 0, 1, 2, 127, 128, 254, 255, 255 };
    const uint32_t pick = Next(state) % 12;
    return pick < 10 ? kAlphas[pick] : Next(state) & 0xFF;
}

// A head with drawn alphas, channels, thickness words (load and deposit) and sheens and metals below
// limit (values near it and near 0 drawn more often).
std::vector<CHeadRecord> DrawHead(uint32_t* state, uint32_t limit)
{
    std::vector<CHeadRecord> head(kHeadCells);
    for (CHeadRecord& r : head) {
        r.colour = (DrawAlpha(state) << 24) | (Next(state) & 0x00FFFFFFu);
        r.thickness = Next(state) % 4 == 0 ? 0xFFFF0000u | Next(state) : Next(state);
        auto value = [&] {
            const uint32_t kind = Next(state) % 4;
            return kind == 0 ? limit - 1 - Next(state) % 4 : (kind == 1 ? Next(state) % 256 : Next(state) % limit);
        };
        r.sheen = value();
        r.metal = value();
    }
    return head;
}

void ExpectRecords(const std::vector<CHeadRecord>& got, const std::vector<CHeadRecord>& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << "record " << i << ": " << std::hex << got[i].colour << " " << got[i].thickness
                                       << " " << got[i].sheen << " " << got[i].metal << " / " << expected[i].colour
                                       << " " << expected[i].thickness << " " << expected[i].sheen << " "
                                       << expected[i].metal;
}

std::vector<CHeadRecord> SmoothedByBaseline(std::vector<CHeadRecord> head)
{
    headrows::SmoothBaseline(head.data());
    return head;
}

// Window values whose lerps land on and beside the halves that round up: v + 0.5 exactly, a step
// either side, and (unless plain: the brushes' ranges) below 0, past 255 and past the 32-bit words.
double DrawValue(uint32_t* state, double top, bool plain)
{
    const uint32_t kind = Next(state) % 8;
    if (plain && (kind == 3 || kind == 4))
        return static_cast<double>(Next(state) % 256) + 0.5;
    const double whole = static_cast<double>(Next(state) % 256);
    switch (kind) {
    case 0:
        return whole + 0.5;
    case 1:
        return std::nextafter(whole + 0.5, 0.0);
    case 2:
        return std::nextafter(whole + 0.5, 1e300);
    case 3:
        return -static_cast<double>(Next(state) % 1000) / 7.0;
    case 4:
        return top * static_cast<double>(Next(state)) / 4294967296.0 * 1.5;
    case 5:
        return whole;
    default:
        return static_cast<double>(Next(state)) / 4294967296.0 * top;
    }
}

headrows::TableValues DrawTable(uint32_t* state, bool plain)
{
    headrows::TableValues v;
    v.weight = static_cast<double>(Next(state) % 121);
    v.alpha = DrawValue(state, 255.0, plain);
    v.red = DrawValue(state, 300.0, plain);
    v.green = DrawValue(state, 255.0, plain);
    v.blue = DrawValue(state, 300.0, plain);
    v.thickness = DrawValue(state, 80000.0, plain);
    v.sheen = DrawValue(state, plain ? 300.0 : 5e9, plain);
    v.metal = DrawValue(state, plain ? 1e9 : 5e9, plain);
    return v;
}

// A window of two drawn tables, each present or not.
headrows::Window DrawWindow(uint32_t* state, bool hasFirst, bool hasSecond, bool plain)
{
    headrows::Window window;
    window.has[0] = hasFirst;
    window.has[1] = hasSecond;
    window.values[0] = DrawTable(state, plain);
    window.values[1] = DrawTable(state, plain);
    return window;
}

// Mixes across 0..1 in steps of 1/1024 and their neighbours, the edges, beyond them, NaN and the
// infinities.
std::vector<float> Mixes()
{
    std::vector<float> t;
    for (int32_t k = 0; k <= 1024; ++k) {
        const float v = static_cast<float>(k) / 1024.0f;
        t.push_back(v);
        t.push_back(std::nextafter(v, 2.0f));
    }
    for (float v : { -0.0f, -1e-30f, 1e-40f, -3.0f, 1.5f, 1e30f, std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
        t.push_back(v);
    while (t.size() % 4 != 0)
        t.push_back(0.25f);
    return t;
}

std::vector<CHeadRecord> MixedByBaseline(const headrows::Window& window, const std::vector<float>& t)
{
    std::vector<CHeadRecord> out(t.size());
    headrows::MixWindowBaseline(out.data(), window, t.data(), 0, static_cast<int32_t>(t.size()));
    return out;
}

// A point over four drawn corner colours: all without alpha, all of one alpha (the rows' lane mix) or of
// drawn alphas (their weighted mix), at a drawn fraction along the head; its words below limit, either
// table's the greater.
headrows::Point DrawPoint(uint32_t* state, int32_t kind, uint32_t limit)
{
    uint32_t corners[4];
    const uint32_t shared = kind == 0 ? 0 : DrawAlpha(state) | 1;
    for (uint32_t& c : corners)
        c = ((kind == 2 ? DrawAlpha(state) : shared) << 24) | (Next(state) & 0x00FFFFFFu);
    headrows::Point point;
    point.colours = CPixel::BilinearAlong(corners[0], corners[1], corners[2], corners[3], Next(state) % 256);
    for (int32_t table = 0; table < 2; ++table) {
        point.thickness[table] = Next(state) % 65536;
        point.sheen[table] = Next(state) % 3 == 0 ? limit - 1 : Next(state) % limit;
        point.metal[table] = Next(state) % 3 == 0 ? 0 : Next(state) % limit;
    }
    return point;
}

std::vector<CHeadRecord> PointByBaseline(const headrows::Point& point, const std::vector<float>& t)
{
    std::vector<CHeadRecord> out(t.size());
    headrows::MixPointBaseline(out.data(), point, t.data(), 0, static_cast<int32_t>(t.size()));
    return out;
}

} // namespace

TEST(HeadRows, WideSmoothingGivesTheBaselineOnEveryNeighbourPattern)
{
#if defined(PX_HEAD_ROWS_AVX2)
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2 on this processor";
    // Sheens and metals up to the wide form's limit and in the brushes' byte range. Every other head has no
    // record without alpha, as a loaded brush's head mostly has: then every group of eight but the first has
    // both neighbours of each record taking part.
    for (uint32_t limit : { 1u << 22, 256u }) {
        SCOPED_TRACE(limit);
        uint32_t state = 0x5E0017u + limit;
        for (int32_t round = 0; round < 4000; ++round) {
            SCOPED_TRACE(round);
            std::vector<CHeadRecord> head = DrawHead(&state, limit);
            if (round % 2 == 1) {
                for (CHeadRecord& r : head)
                    r.colour |= CPixel::A(r.colour) == 0 ? (1 + Next(&state) % 255) << 24 : 0;
            }
            const std::vector<CHeadRecord> expected = SmoothedByBaseline(head);
            ASSERT_TRUE(headrows::SmoothAVX2(head.data()));
            ExpectRecords(head, expected);
        }
    }
#else
    GTEST_SKIP() << "no AVX2 form on this target";
#endif
}

// A triple of records (left, centre, right) whose centre's colour quotient is n / d with alpha sum
// alpha (2 x centre + the neighbours) and weighted channel sum sum (2 x centre's alpha x its channel +
// each neighbour's); false where this search finds none.
bool TripleFor(int32_t alpha, int32_t sum, CHeadRecord* triple)
{
    for (int32_t right = 1; right <= 255; ++right) {
        for (int32_t centre = 255; centre >= 1; --centre) {
            const int32_t left = alpha - 2 * centre - right;
            if (left < 0)
                continue;
            if (left > 255)
                break;
            const int32_t rc = std::min(255, sum / (2 * centre));
            const int32_t rest = sum - 2 * centre * rc;
            const int32_t rlTop = left > 0 ? std::min(255, rest / left) : 0;
            for (int32_t rl = rlTop; rl >= 0; --rl) {
                const int32_t last = rest - left * rl;
                if (last / right > 255)
                    break;
                if (last % right != 0)
                    continue;
                auto record = [](int32_t a, int32_t c) {
                    return CHeadRecord { (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(c) << 16), 7, 9,
                        11 };
                };
                triple[0] = record(left, rl);
                triple[1] = record(centre, rc);
                triple[2] = record(right, last / right);
                return true;
            }
        }
    }
    return false;
}

TEST(HeadRows, WideSmoothingRoundsTheColourQuotientsASinglePrecisionDivisionMisses)
{
    // Every alpha sum and weighted channel sum whose quotient (257 x sum + 257 x alpha / 2) / (257 x
    // alpha) a single-precision division, or the product with the divisor's single-precision reciprocal,
    // truncates to the wrong integer, laid as a triple in a head (a few have no triple of bytes that this
    // search finds).
#if defined(PX_HEAD_ROWS_AVX2)
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2 on this processor";
    std::vector<CHeadRecord> triples;
    int32_t missed = 0;
    for (int32_t alpha = 1; alpha <= 1020; ++alpha) {
        for (int32_t sum = 0; sum <= 255 * alpha; ++sum) {
            const int32_t n = 257 * sum + 257 * alpha / 2, d = 257 * alpha;
            const float reciprocal = 1.0f / static_cast<float>(d);
            if (static_cast<int32_t>(static_cast<float>(n) / static_cast<float>(d)) == n / d
                && static_cast<int32_t>(static_cast<float>(n) * reciprocal) == n / d)
                continue;
            CHeadRecord triple[3];
            if (TripleFor(alpha, sum, triple))
                triples.insert(triples.end(), triple, triple + 3);
            else
                ++missed;
        }
    }
    ASSERT_GT(triples.size() / 3, 8000u);
    EXPECT_LT(missed, 300) << triples.size() / 3;
    // Forty triples a head: the centres at 1, 4, .., 118.
    for (size_t first = 0; first < triples.size(); first += 3 * 40) {
        std::vector<CHeadRecord> head(kHeadCells);
        std::copy(triples.begin() + static_cast<std::ptrdiff_t>(first),
            triples.begin() + static_cast<std::ptrdiff_t>(std::min(triples.size(), first + 3 * 40)), head.begin());
        const std::vector<CHeadRecord> expected = SmoothedByBaseline(head);
        ASSERT_TRUE(headrows::SmoothAVX2(head.data()));
        ExpectRecords(head, expected);
    }
#else
    GTEST_SKIP() << "no AVX2 form on this target";
#endif
}

TEST(HeadRows, WideSmoothingDividesSumsOfWeightThreeExactlyUpToTheTopOfItsRange)
{
    // Pairs of records with alpha between records without: each of the pair has one neighbour, so its
    // sheen, metal and load are divided by 3, with sheens and metals just below 2^22 (sums up to 3 x 2^22 -
    // 2, every remainder by 3) and loads up to 0xFFFF.
#if defined(PX_HEAD_ROWS_AVX2)
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2 on this processor";
    constexpr uint32_t kTop = (1u << 22) - 1;
    for (uint32_t step = 0; step < 40; ++step) {
        SCOPED_TRACE(step);
        std::vector<CHeadRecord> head(kHeadCells);
        for (uint32_t i = 0; i < kHeadCells; ++i) {
            if (i % 3 == 2)
                continue;
            const uint32_t d = (i * 7 + step * 13) % 29;
            head[i] = CHeadRecord { 0xFF204060u - (d << 24), 0xFFFF0000u - (d << 16) + d, kTop - d,
                kTop - (d + step) % 31 };
        }
        const std::vector<CHeadRecord> expected = SmoothedByBaseline(head);
        ASSERT_TRUE(headrows::SmoothAVX2(head.data()));
        ExpectRecords(head, expected);
    }
#else
    GTEST_SKIP() << "no AVX2 form on this target";
#endif
}

TEST(HeadRows, ChosenSmoothingGivesTheBaselineForSheensAndMetalsOfAnySize)
{
    // A sheen or metal of 2^22 or more (either alone, or both) is past the wide form's range: it leaves the
    // head alone, and the chosen form smooths the head as the baseline does (sums past 32 bits included).
    uint32_t state = 0xB16u;
    for (uint32_t big : { 1u << 22, 0x7FFFFFFFu, 0xFFFFFFFFu })
        for (int32_t which = 0; which < 3; ++which) {
            SCOPED_TRACE(testing::Message() << big << " " << which);
            std::vector<CHeadRecord> head = DrawHead(&state, 256);
            for (int32_t i : { 0, 60, 119 }) {
                head[static_cast<size_t>(i)].colour |= 0xFF000000u;
                head[static_cast<size_t>(i)].sheen = which != 1 ? big : 17u;
                head[static_cast<size_t>(i)].metal = which != 0 ? big - (which == 2 ? 1u : 0u) : 3u;
            }
#if defined(PX_HEAD_ROWS_AVX2)
            if (ProcessorRunsAVX2()) {
                std::vector<CHeadRecord> untouched = head;
                EXPECT_FALSE(headrows::SmoothAVX2(untouched.data()));
                ExpectRecords(untouched, head);
            }
#endif
            const std::vector<CHeadRecord> expected = SmoothedByBaseline(head);
            headrows::Smooth(head.data());
            ExpectRecords(head, expected);
        }
}

TEST(HeadRows, WideWindowMixGivesTheBaselineForEitherTableBothAndNeither)
{
#if defined(PX_HEAD_ROWS_AVX2)
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2 on this processor";
    const std::vector<float> t = Mixes();
    const bool cases[][2] = { { true, true }, { true, false }, { false, true }, { false, false } };
    uint32_t state = 0x3A1Du;
    // Plain: every value in the brushes' ranges (the form's shorter conversions); else any double.
    for (bool plain : { true, false })
        for (const auto& has : cases) {
            for (int32_t round = 0; round < 300; ++round) {
                SCOPED_TRACE(testing::Message() << has[0] << has[1] << " plain " << plain << " round " << round);
                const headrows::Window window = DrawWindow(&state, has[0], has[1], plain);
                std::vector<CHeadRecord> wide(t.size());
                ASSERT_EQ(static_cast<int32_t>(t.size()),
                    headrows::MixWindowAVX2(wide.data(), window, t.data(), static_cast<int32_t>(t.size())));
                const std::vector<CHeadRecord> expected = MixedByBaseline(window, t);
                ExpectRecords(wide, expected);
                // The form of a few cells, a cell a step, over the same mixes.
                std::vector<CHeadRecord> cells(t.size());
                headrows::MixWindowCellsAVX2(cells.data(), window, t.data(), static_cast<int32_t>(t.size()));
                ExpectRecords(cells, expected);
            }
        }
#else
    GTEST_SKIP() << "no AVX2 form on this target";
#endif
}

TEST(HeadRows, EightLaneWindowMixGivesTheBaselineForPlainWindowsAndLeavesTheRest)
{
#if defined(PX_HEAD_ROWS_AVX512)
    if (!ProcessorRunsAVX512())
        GTEST_SKIP() << "no AVX-512 on this processor";
    // The mixes of every kind, the edges, infinities and NaN (Mixes' last) moved to the front so that the
    // groups take them, over a count that leaves a tail of a few cells.
    std::vector<float> t = Mixes();
    std::rotate(t.begin(), t.end() - 12, t.end());
    const int32_t count = static_cast<int32_t>(t.size()) - 3;
    const int32_t whole = count & ~7;
    const bool cases[][2] = { { true, true }, { true, false }, { false, true }, { false, false } };
    const CHeadRecord sentinel { 0xDEADBEEFu, 1, 2, 3 };
    uint32_t state = 0x5E11u;
    // Plain windows (the brushes' ranges) are all taken; a wide one is taken only when its values happen to
    // be plain, else nothing is written.
    for (bool plain : { true, false })
        for (const auto& has : cases)
            for (int32_t round = 0; round < 200; ++round) {
                SCOPED_TRACE(testing::Message() << has[0] << has[1] << " plain " << plain << " round " << round);
                const headrows::Window window = DrawWindow(&state, has[0], has[1], plain);
                std::vector<CHeadRecord> got(t.size(), sentinel);
                const int32_t done = headrows::MixWindowAVX512(got.data(), window, t.data(), count);
                if (plain)
                    ASSERT_EQ(whole, done);
                else
                    ASSERT_TRUE(done == 0 || done == whole) << done;
                const std::vector<CHeadRecord> expected = MixedByBaseline(window, t);
                for (size_t i = 0; i < got.size(); ++i)
                    ASSERT_EQ(got[i], i < static_cast<size_t>(done) ? expected[i] : sentinel) << "cell " << i;
            }
    // One value past the plain range in either table (a lane the weight's is not) turns the form down.
    for (int32_t table = 0; table < 2; ++table)
        for (int32_t value = 1; value < 8; ++value)
            for (double bad : { -0.25, 1073741824.0, std::numeric_limits<double>::quiet_NaN() }) {
                headrows::Window window = DrawWindow(&state, true, true, true);
                double values[8];
                std::memcpy(values, &window.values[table], sizeof(values));
                values[value] = bad;
                std::memcpy(&window.values[table], values, sizeof(values));
                std::vector<CHeadRecord> got(t.size(), sentinel);
                EXPECT_EQ(0, headrows::MixWindowAVX512(got.data(), window, t.data(), count))
                    << "table " << table << " value " << value << " " << bad;
            }
#else
    GTEST_SKIP() << "no AVX-512 form on this target";
#endif
}

// Two resolved windows bit for bit: which tables have paint, and every value of both (the sums as they
// are where a table has none).
void ExpectSameWindow(const headrows::Window& got, const headrows::Window& expected)
{
    for (int32_t table = 0; table < 2; ++table) {
        ASSERT_EQ(got.has[table], expected.has[table]) << "table " << table;
        ASSERT_EQ(0, std::memcmp(&got.values[table], &expected.values[table], sizeof(headrows::TableValues)))
            << "table " << table << ": alpha " << got.values[table].alpha << " / " << expected.values[table].alpha
            << ", red " << got.values[table].red << " / " << expected.values[table].red << ", metal "
            << got.values[table].metal << " / " << expected.values[table].metal;
    }
}

TEST(HeadRows, ResolvedWindowsAreTheBaselinesForEverySpanInEitherForm)
{
    // Tables of drawn records (many without alpha, sheens and metals over the whole 32-bit range), a table
    // without alpha anywhere and an opaque one, paired every way a dab meets them.
    uint32_t state = 0x5EEDu;
    std::vector<CHeadRecord> clear = DrawHead(&state, 0xFFFFFFFFu);
    for (CHeadRecord& r : clear)
        r.colour &= CPixel::kColourMask;
    std::vector<CHeadRecord> opaque = DrawHead(&state, 256);
    for (CHeadRecord& r : opaque)
        r.colour |= 0xFF000000u;
    const std::vector<CHeadRecord> heads[][2] = { { DrawHead(&state, 0xFFFFFFFFu), DrawHead(&state, 0xFFFFFFFFu) },
        { DrawHead(&state, 256), clear }, { clear, opaque }, { clear, clear } };
    // Partial weights of every kind a window takes (0, a float's smallest step, halves, whole ones) and
    // beyond it (negative, negative zero, NaN).
    const float weights[] = { 0.0f, 1.0f, 0.5f, 0x1p-24f, 0.999999940f, 0.3f, 0.71428573f, -0.0f, -0.25f, 2.5f,
        std::numeric_limits<float>::quiet_NaN() };
    constexpr size_t kWeights = std::size(weights);
    const bool wide = ProcessorRunsAVX2();
    for (const auto& pair : heads) {
        const CHeadRecord* tables[2] = { pair[0].data(), pair[1].data() };
        SHeadSums running[2][kHeadCells + 1];
        headrows::RunningSumsBaseline(pair[0].data(), running[0]);
        headrows::RunningSumsBaseline(pair[1].data(), running[1]);
        size_t drawn = 0;
        for (int32_t first = 0; first < kHeadCells; ++first)
            for (int32_t end = first + 1; end <= kHeadCells + 1; ++end) {
                // end past the head: the span of first alone.
                const bool single = end > kHeadCells;
                const float firstWeight = weights[drawn++ % kWeights];
                const float lastWeight = weights[Next(&state) % kWeights];
                const headrows::WindowSpan span { first, firstWeight, first + 1, single ? first + 1 : end, lastWeight,
                    single };
                SCOPED_TRACE(testing::Message()
                    << "first " << first << " end " << end << " weights " << firstWeight << " " << lastWeight);
                headrows::Window expected, got;
                headrows::ResolveWindowBaseline(&expected, tables, running, span);
                headrows::ResolveWindow(&got, tables, running, span);
                ExpectSameWindow(got, expected);
#if defined(PX_HEAD_ROWS_AVX2)
                if (wide) {
                    headrows::Window lanes;
                    headrows::ResolveWindowAVX2(&lanes, tables, running, span);
                    ExpectSameWindow(lanes, expected);
                }
#endif
            }
    }
    if (!wide)
        GTEST_SKIP() << "no AVX2 on this processor: the chosen form alone checked";
}

TEST(HeadRows, RunningSumsAreTheBaselinesInEitherFormAndStopAtTheHeadsEnd)
{
    // Drawn heads (records without alpha among them, sheens and metals over the whole 32-bit range, full
    // thickness words), one of full records alone, and one whose every record lacks alpha but not values.
    uint32_t state = 0xC0FFEEu;
    std::vector<std::vector<CHeadRecord>> heads;
    for (int32_t round = 0; round < 40; ++round)
        heads.push_back(DrawHead(&state, round % 2 == 0 ? 0xFFFFFFFFu : 256));
    heads.push_back(std::vector<CHeadRecord>(kHeadCells, CHeadRecord { 0xFFFFFFFFu, 0xFFFFFFFFu, ~0u, ~0u }));
    heads.push_back(std::vector<CHeadRecord>(kHeadCells, CHeadRecord { 0x00FFFFFFu, 0xFFFFFFFFu, ~0u, ~0u }));
    const bool wide = ProcessorRunsAVX2();
    // One entry past the sums, which neither form may write.
    const SHeadSums sentinel { 1, 2, 3, 4, 5, 6, 7 };
    auto same = [](const SHeadSums& a, const SHeadSums& b) { return std::memcmp(&a, &b, sizeof(SHeadSums)) == 0; };
    for (size_t h = 0; h < heads.size(); ++h) {
        SCOPED_TRACE(testing::Message() << "head " << h);
        std::vector<SHeadSums> expected(kHeadCells + 2, sentinel), got(kHeadCells + 2, sentinel);
        headrows::RunningSumsBaseline(heads[h].data(), expected.data());
        // The last entry as summed directly: every record's part, those without alpha adding nothing.
        SHeadSums total {};
        for (const CHeadRecord& r : heads[h]) {
            const int64_t a = CPixel::A(r.colour);
            if (a == 0)
                continue;
            total = { total.alpha + a, total.red + a * CPixel::R(r.colour), total.green + a * CPixel::G(r.colour),
                total.blue + a * CPixel::B(r.colour), total.thickness + a * (r.thickness & 0xFFFF),
                total.sheen + r.sheen, total.metal + r.metal };
        }
        ASSERT_TRUE(same(expected[kHeadCells], total));
        headrows::RunningSums(heads[h].data(), got.data());
        for (int32_t k = 0; k <= kHeadCells + 1; ++k)
            ASSERT_TRUE(same(got[static_cast<size_t>(k)], expected[static_cast<size_t>(k)])) << "entry " << k;
#if defined(PX_HEAD_ROWS_AVX2)
        if (wide) {
            std::fill(got.begin(), got.end(), sentinel);
            headrows::RunningSumsAVX2(heads[h].data(), got.data());
            for (int32_t k = 0; k <= kHeadCells + 1; ++k)
                ASSERT_TRUE(same(got[static_cast<size_t>(k)], expected[static_cast<size_t>(k)])) << "entry " << k;
        }
#endif
    }
    if (!wide)
        GTEST_SKIP() << "no AVX2 on this processor: the chosen form alone checked";
}

TEST(HeadRows, ChosenWindowMixWritesEveryRunLengthAndNothingPastIt)
{
    uint32_t state = 0x77u;
    const headrows::Window window = DrawWindow(&state, true, true, true);
    const CHeadRecord sentinel { 0xDEADBEEFu, 1, 2, 3 };
    for (int32_t count = 0; count <= 13; ++count) {
        SCOPED_TRACE(count);
        std::vector<float> t(static_cast<size_t>(count) + 3);
        for (float& v : t)
            v = static_cast<float>(Next(&state) % 1000) / 999.0f;
        std::vector<CHeadRecord> chosen(t.size(), sentinel);
        headrows::MixWindow(chosen.data(), window, t.data(), count);
        std::vector<CHeadRecord> expected = MixedByBaseline(window, t);
        for (size_t i = static_cast<size_t>(count); i < expected.size(); ++i)
            expected[i] = sentinel;
        ExpectRecords(chosen, expected);
    }
}

TEST(HeadRows, AWindowRunMixesOnIntoItsRoomButNeverPastIt)
{
    // A run of count cells whose caller has room cells: the run's records are the baseline's, a cell from
    // count up to room holds its sentinel or this window's record at its mix (the caller writes it over),
    // and nothing from room on is written, for every run length and room up to a group of eight past it, in
    // plain and wide values.
    uint32_t state = 0x91u;
    const CHeadRecord sentinel { 0xDEADBEEFu, 1, 2, 3 };
    for (bool plain : { true, false }) {
        const headrows::Window window = DrawWindow(&state, true, Next(&state) % 2 == 0, plain);
        for (int32_t count = 0; count <= 13; ++count)
            for (int32_t room = count; room <= count + 9; ++room) {
                SCOPED_TRACE(testing::Message() << "plain " << plain << " count " << count << " room " << room);
                std::vector<float> t(static_cast<size_t>(room) + 4);
                for (float& v : t)
                    v = static_cast<float>(Next(&state) % 1000) / 999.0f;
                std::vector<CHeadRecord> got(t.size(), sentinel);
                headrows::MixWindowRun(got.data(), window, t.data(), count, room);
                const std::vector<CHeadRecord> mixed = MixedByBaseline(window, t);
                for (size_t i = 0; i < got.size(); ++i) {
                    const bool run = i < static_cast<size_t>(count);
                    const bool mayMix = !run && i < static_cast<size_t>(room) && got[i] == mixed[i];
                    ASSERT_TRUE(run ? got[i] == mixed[i] : (mayMix || got[i] == sentinel)) << "cell " << i;
                }
            }
    }
}

TEST(HeadRows, TablesThatDifferInTheirLoadsAloneGiveTheSameSumsAndWindows)
{
    // SameSums against the running sums and resolves it stands for: a drawn head beside copies with one bit
    // of one word of one record with alpha changed (the first record, one inside and the last). The load's
    // bits (the thickness's high 16) leave the sums and the windows that take the record whole, as a partial
    // position or alone, alike; any other bit makes a different table.
    uint32_t state = 0x5A5Au;
    std::vector<CHeadRecord> head = DrawHead(&state, 256);
    SHeadSums sums[kHeadCells + 1];
    EXPECT_TRUE(headrows::SameSums(head.data(), head.data()));
    for (int32_t record : { 0, 61, kHeadCells - 1 }) {
        head[static_cast<size_t>(record)].colour |= 0x80000000u;
        headrows::RunningSumsBaseline(head.data(), sums);
        const headrows::WindowSpan spans[] = { { 0, 0.5f, 1, kHeadCells, 0.0f, false },
            { record - 1, 0.5f, record, record, 0.75f, false }, { record, 0.25f, record + 1, record + 1, 0.0f, true } };
        for (int32_t word = 0; word < 4; ++word)
            for (int32_t bit = 0; bit < 32; ++bit) {
                SCOPED_TRACE(testing::Message() << "record " << record << " word " << word << " bit " << bit);
                const bool load = word == 1 && bit >= 16;
                std::vector<CHeadRecord> other = head;
                uint32_t* words = &other[static_cast<size_t>(record)].colour;
                words[word] ^= 1u << bit;
                ASSERT_EQ(headrows::SameSums(head.data(), other.data()), load);
                ASSERT_EQ(headrows::SameSums(other.data(), head.data()), load);
                if (!load)
                    continue;
                SHeadSums otherSums[kHeadCells + 1];
                headrows::RunningSumsBaseline(other.data(), otherSums);
                ASSERT_EQ(0, std::memcmp(sums, otherSums, sizeof(sums)));
                for (const headrows::WindowSpan& span : spans) {
                    if (span.first < 0)
                        continue;
                    headrows::TableValues a, b;
                    ASSERT_EQ(headrows::ResolveTableBaseline(&a, head.data(), sums, span),
                        headrows::ResolveTableBaseline(&b, other.data(), otherSums, span));
                    ASSERT_EQ(0, std::memcmp(&a, &b, sizeof(a)));
                }
            }
    }
}

// The colour words of the window mix's records.
std::vector<uint32_t> ColoursOf(const std::vector<CHeadRecord>& records)
{
    std::vector<uint32_t> colours;
    for (const CHeadRecord& r : records)
        colours.push_back(r.colour);
    return colours;
}

TEST(HeadRows, WindowColoursAreTheWindowMixsColoursInEitherForm)
{
    // The colour-only mix, in both forms, gives the colour word of the full record mix for both tables,
    // either and neither, over values at the bytes' rounding edges and outside them and every kind of mix.
    const std::vector<float> t = Mixes();
    const int32_t n = static_cast<int32_t>(t.size());
    const bool cases[][2] = { { true, true }, { true, false }, { false, true }, { false, false } };
    const bool wide = ProcessorRunsAVX2();
    uint32_t state = 0x5C01u;
    for (bool plain : { true, false })
        for (const auto& has : cases) {
            for (int32_t round = 0; round < 200; ++round) {
                SCOPED_TRACE(testing::Message() << has[0] << has[1] << " plain " << plain << " round " << round);
                const headrows::Window window = DrawWindow(&state, has[0], has[1], plain);
                const std::vector<uint32_t> expected = ColoursOf(MixedByBaseline(window, t));
                std::vector<uint32_t> base(t.size(), 0xDEADBEEFu);
                headrows::MixWindowColoursBaseline(base.data(), window, t.data(), 0, n);
                ASSERT_EQ(base, expected);
#if defined(PX_HEAD_ROWS_AVX2)
                if (wide) {
                    std::vector<uint32_t> lanes(t.size(), 0xDEADBEEFu);
                    headrows::MixWindowColoursAVX2(lanes.data(), window, t.data(), n);
                    ASSERT_EQ(lanes, expected);
                }
#endif
            }
        }
    if (!wide)
        GTEST_SKIP() << "no AVX2 on this processor: the baseline alone checked";
}

TEST(HeadRows, ChosenWindowColoursWriteEveryRunLengthAndNothingPastIt)
{
    uint32_t state = 0x91u;
    const bool cases[][2] = { { true, true }, { false, true }, { false, false } };
    for (const auto& has : cases) {
        const headrows::Window window = DrawWindow(&state, has[0], has[1], true);
        for (int32_t count = 0; count <= 9; ++count) {
            SCOPED_TRACE(testing::Message() << has[0] << has[1] << " count " << count);
            std::vector<float> t(static_cast<size_t>(count) + 3);
            for (float& v : t)
                v = static_cast<float>(Next(&state) % 1000) / 999.0f;
            std::vector<uint32_t> chosen(t.size(), 0xDEADBEEFu);
            headrows::MixWindowColours(chosen.data(), window, t.data(), count);
            std::vector<uint32_t> expected = ColoursOf(MixedByBaseline(window, t));
            for (size_t i = static_cast<size_t>(count); i < expected.size(); ++i)
                expected[i] = 0xDEADBEEFu;
            ASSERT_EQ(chosen, expected);
        }
    }
}

TEST(HeadRows, WidePointMixGivesTheBaselineForEveryKindOfRows)
{
    // Mixes giving every byte between the tables (and outside 0..1, NaN), over rows without alpha, of one
    // alpha and of mixed alphas; words up to the wide form's limit.
#if defined(PX_HEAD_ROWS_AVX2)
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2 on this processor";
    std::vector<float> t = Mixes();
    while (t.size() % 8 != 0)
        t.push_back(0.5f);
    uint32_t state = 0x9017u;
    for (int32_t kind = 0; kind < 3; ++kind) {
        for (int32_t round = 0; round < 600; ++round) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " round " << round);
            const headrows::Point point = DrawPoint(&state, kind, round % 2 == 0 ? 256u : 1u << 23);
            std::vector<CHeadRecord> wide(t.size());
            ASSERT_EQ(static_cast<int32_t>(t.size()),
                headrows::MixPointAVX2(wide.data(), point, t.data(), static_cast<int32_t>(t.size())));
            ExpectRecords(wide, PointByBaseline(point, t));
        }
    }
#else
    GTEST_SKIP() << "no AVX2 form on this target";
#endif
}

TEST(HeadRows, ChosenPointMixWritesEveryRunLengthAndNothingPastIt)
{
    // Words within the wide form's range and past it (the baseline's 64-bit steps).
    uint32_t state = 0x1234u;
    const CHeadRecord sentinel { 0xDEADBEEFu, 1, 2, 3 };
    for (uint32_t limit : { 256u, 0xFFFFFFFFu }) {
        const headrows::Point point = DrawPoint(&state, 2, limit);
        for (int32_t count = 0; count <= 27; ++count) {
            SCOPED_TRACE(testing::Message() << "limit " << limit << " count " << count);
            std::vector<float> t(static_cast<size_t>(count) + 3);
            for (float& v : t)
                v = static_cast<float>(Next(&state) % 1000) / 999.0f;
            std::vector<CHeadRecord> chosen(t.size(), sentinel);
            headrows::MixPoint(chosen.data(), point, t.data(), count);
            std::vector<CHeadRecord> expected = PointByBaseline(point, t);
            for (size_t i = static_cast<size_t>(count); i < expected.size(); ++i)
                expected[i] = sentinel;
            ExpectRecords(chosen, expected);
        }
    }
}
