/*
 * Checks the imaging blur value for value against a slow, literal model of the same blur. Random
 * 16-bit planes go through ReferenceBlur, which runs ReferenceLine over the rows and then the
 * columns, while the same values are stored in an image, blurred in place and read back. Small
 * tables with fixed numbers pin the conversion from radius to stride and the rounding on short
 * lines. The model takes its stride and strength from the library's own BlurLevelsForRadius, so
 * that conversion is pinned by its table and not by the model. The fixture saves and restores the
 * global threading switches around each test.
 */
#include <imaging/Blur.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage.h>
#include <imaging/CImage16.h>

#include <foundation/CThreadPool.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// The blur written out literally from its definition, one line at a time and one phase at a time, for
// comparison: values before each pass, e0 and eN standing in for every neighbour outside the line.
void ReferenceLine(std::vector<uint32_t>& v, int32_t s, uint32_t f, bool rows)
{
    const int32_t n = static_cast<int32_t>(v.size());
    // A stride longer than the line is halved until it fits, and the first pass then runs at full
    // strength, 65536, since the fraction belonged to the stride that was dropped. A start stride
    // of 64 becomes 32 for a row of 37 values and 16 for a column of 23.
    if (s > n) {
        while (s > n)
            s /= 2;
        f = 65536;
    }
    // Zero comes from a radius with no pass to make, or from an empty line, for which the loop
    // above halves the stride down to nothing. Returning here also keeps front() and back() off an
    // empty vector.
    if (s == 0)
        return;
    // The end values are read once, before the first pass, and stay fixed for the later ones,
    // although the passes may change v[0] and v[n - 1] themselves. Reading them again for each
    // pass would change the results near the ends.
    const uint32_t e0 = v.front();
    const uint32_t eN = v.back();
    auto pass = [&](int32_t stride, auto&& formula) {
        // The copy lets each value be computed from its neighbours as they were before this pass.
        // Without it the left neighbour would already be blurred when it is read.
        const std::vector<uint32_t> before = v;
        for (int32_t i = 0; i < stride; ++i)
            for (int32_t p = i; p < n; p += stride) {
                const uint32_t left = p - stride < 0 ? e0 : before[p - stride];
                const uint32_t right = p + stride > n - 1 ? eN : before[p + stride];
                v[p] = formula(left, before[p], right);
            }
    };
    // The weights w, 65536 - 2w and w add up to 65536, so a constant line is unchanged and no
    // result exceeds 65535. A fraction of 0 makes this pass a plain copy, and 65536 gives w =
    // 16384, the weights 1-2-1 over 4. The shift truncates here for rows as well as columns.
    const uint64_t w = f >> 2;
    pass(s, [w](uint64_t l, uint64_t c, uint64_t r) {
        return static_cast<uint32_t>((c * (65536 - 2 * w) + (l + r) * w) >> 16);
    });
    // The remaining passes run at full strength with the stride halved each time: a start of 16
    // continues with 8, 4, 2 and 1, while a start of 1 adds none. Only rows get the + 2 that
    // rounds to nearest, so a weighted sum of 2 gives 1 in a row and 0 in a column.
    for (int32_t stride = s / 2; stride >= 1; stride /= 2)
        pass(stride, [rows](uint32_t l, uint32_t c, uint32_t r) { return (l + 2 * c + r + (rows ? 2u : 0u)) >> 2; });
}

// A plane of 16-bit values, width x height, row-major.
struct Plane {
    int32_t width;
    int32_t height;
    std::vector<uint32_t> values;
    // The caller must keep x and y within the plane, as nothing is checked here.
    uint32_t& At(int32_t x, int32_t y) { return values[static_cast<size_t>(y) * width + x]; }
};

// The plane is taken by value, so the caller's copy keeps the unblurred input for later
// comparison. Rows must come before columns: the two directions round differently, and each column
// reads values the row passes have already changed.
Plane ReferenceBlur(Plane plane, float radius)
{
    // A NaN radius fails this comparison and goes on, but it then gets a start stride of 0, so
    // ReferenceLine leaves every line as it is.
    if (radius < 1e-6f)
        return plane;
    const BlurLevels levels = BlurLevelsForRadius(radius);
    for (int32_t y = 0; y < plane.height; ++y) {
        std::vector<uint32_t> line(plane.values.begin() + static_cast<ptrdiff_t>(y) * plane.width,
            plane.values.begin() + static_cast<ptrdiff_t>(y + 1) * plane.width);
        ReferenceLine(line, levels.startStride, levels.fraction, true);
        for (int32_t x = 0; x < plane.width; ++x)
            plane.At(x, y) = line[x];
    }
    for (int32_t x = 0; x < plane.width; ++x) {
        std::vector<uint32_t> line;
        for (int32_t y = 0; y < plane.height; ++y)
            line.push_back(plane.At(x, y));
        ReferenceLine(line, levels.startStride, levels.fraction, false);
        for (int32_t y = 0; y < plane.height; ++y)
            plane.At(x, y) = line[y];
    }
    return plane;
}

// The standard fixes the output of mt19937, so a seed yields the same plane on every platform and
// a failure can be repeated. The mask keeps values to 16 bits, which Store32 relies on when it
// packs two of them into a word.
Plane RandomPlane(int32_t width, int32_t height, uint32_t seed)
{
    std::mt19937 random(seed);
    Plane plane { width, height, {} };
    for (int32_t i = 0; i < width * height; ++i)
        plane.values.push_back(random() & 0xFFFFu);
    return plane;
}

// The image must already have the plane's width and height, since the loops take their limits from
// the plane.
void Store16(CImage16& image, const Plane& plane)
{
    CImNav16 nav(&image);
    for (int32_t y = 0; y < plane.height; ++y)
        for (int32_t x = 0; x < plane.width; ++x)
            nav.PixelRow(y)[x] = static_cast<uint16_t>(plane.values[static_cast<size_t>(y) * plane.width + x]);
}

Plane Load16(CImage16& image)
{
    CImNav16 nav(&image);
    Plane plane { nav.Width(), nav.Height(), {} };
    for (int32_t y = 0; y < nav.Height(); ++y)
        for (int32_t x = 0; x < nav.Width(); ++x)
            plane.values.push_back(nav.PixelRow(y)[x]);
    return plane;
}

// Words whose high halves are plane high and low halves plane low.
void Store32(CImage& image, const Plane& high, const Plane& low)
{
    CImNav nav(&image);
    for (int32_t y = 0; y < high.height; ++y)
        for (int32_t x = 0; x < high.width; ++x) {
            const size_t i = static_cast<size_t>(y) * high.width + x;
            // The low value is joined without a mask, so anything above 0xFFFF in it would spill
            // into the high half.
            nav.PixelRow(y)[x] = (high.values[i] << 16) | low.values[i];
        }
}

Plane Half32(CImage& image, WordHalf half)
{
    CImNav nav(&image);
    Plane plane { nav.Width(), nav.Height(), {} };
    for (int32_t y = 0; y < nav.Height(); ++y)
        for (int32_t x = 0; x < nav.Width(); ++x)
            plane.values.push_back(half == WordHalf::High ? nav.PixelRow(y)[x] >> 16 : nav.PixelRow(y)[x] & 0xFFFFu);
    return plane;
}

// Every test runs unthreaded unless it says otherwise, and leaves the switches as they were.
class BlurTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_threading = g_fThreading;
        m_workers = g_nWorkerCount;
        // One worker is what makes a test unthreaded by default; g_fThreading is only saved here,
        // not changed.
        g_nWorkerCount = 1;
    }
    void TearDown() override
    {
        // A pool made inside a test body is already destroyed when this runs, so the application
        // pointer is cleared to keep later tests from reaching it. TearDown also runs after a
        // failed ASSERT has left the body early.
        CThreadPool::SetAppPool(nullptr);
        g_fThreading = m_threading;
        g_nWorkerCount = m_workers;
    }

private:
    int32_t m_threading { 1 };
    int32_t m_workers { 1 };
};

} // namespace

TEST_F(BlurTest, LevelsFromTheRadius)
{
    struct Case {
        float radius;
        float levels;
        int32_t stride;
        uint32_t fraction;
    };
    // The stride is 2 to the whole part of the levels, and the fraction is the rest times 65536,
    // truncated. Radius 10 has 4.321928 levels: stride 16, and 0.321928 * 65536 = 21097.9 gives
    // 21097.
    const Case cases[] = {
        { 1.0f, 1.0f, 2, 0 }, // a first pass of strength 0 at stride 2, then one full pass
        { 0.5f, 0.5849625f, 1, 38336 }, // becomes 0.75: one pass, w = 9584
        { 10.0f, 4.321928f, 16, 21097 },
        { 2.0f, 2.0f, 4, 0 },
        { 0.0000011f, 0.0000022f, 1, 0 }, // just above the threshold: radius 0.5 + a little
        { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 0, 0 },
    };
    for (const Case& c : cases) {
        const BlurLevels levels = BlurLevelsForRadius(c.radius);
        // Infinity needs an exact comparison, because EXPECT_NEAR would subtract infinity from
        // infinity and get a NaN, which is within no tolerance.
        if (std::isinf(c.levels))
            EXPECT_EQ(levels.radiusLevels, c.levels);
        else
            EXPECT_NEAR(levels.radiusLevels, c.levels, 1e-5f) << c.radius;
        EXPECT_EQ(levels.startStride, c.stride) << c.radius;
        EXPECT_EQ(levels.fraction, c.fraction) << c.radius;
    }
    // Not a number gives no pass at all rather than an undefined integer.
    const BlurLevels nan = BlurLevelsForRadius(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan.startStride, 0);
    EXPECT_EQ(nan.fraction, 0u);
}

// The tiny fixtures: rows round (+2), columns truncate.
TEST_F(BlurTest, SmallLinesAtRadiusOne)
{
    struct Case {
        const char* name;
        bool row;
        std::vector<uint32_t> input;
        std::vector<uint32_t> expected;
    };
    // The input 0 0 2 0 0 tells the two rules apart. Beside the 2 the weighted sum is 2, giving (2
    // + 2) >> 2 = 1 in a row but 2 >> 2 = 0 in a column; at the centre both give 1.
    const Case cases[] = {
        { "row 0 0 4 0 0", true, { 0, 0, 4, 0, 0 }, { 0, 1, 2, 1, 0 } },
        { "column 0 0 4 0 0", false, { 0, 0, 4, 0, 0 }, { 0, 1, 2, 1, 0 } },
        { "row 0 0 2 0 0", true, { 0, 0, 2, 0, 0 }, { 0, 1, 1, 1, 0 } },
        { "column 0 0 2 0 0", false, { 0, 0, 2, 0, 0 }, { 0, 0, 1, 0, 0 } },
        { "row of one value", true, { 7, 7, 7, 7 }, { 7, 7, 7, 7 } },
        { "single pixel", true, { 9 }, { 9 } },
    };
    for (const Case& c : cases) {
        const int32_t n = static_cast<int32_t>(c.input.size());
        // The image is one pixel thick, so the other direction sees lines of a single value whose
        // neighbours equal it and changes nothing. Each case therefore shows one direction's
        // rounding alone.
        CImage16 image(c.row ? n : 1, c.row ? 1 : n);
        Plane plane { image.Width(), image.Height(), c.input };
        Store16(image, plane);
        EXPECT_EQ(BlurImage16(&image, 1.0f), 1u) << c.name;
        EXPECT_EQ(Load16(image).values, c.expected) << c.name;
    }
}

TEST_F(BlurTest, MatchesTheLiteralDefinition)
{
    struct Case {
        int32_t width;
        int32_t height;
        float radius;
    };
    const Case cases[] = {
        { 37, 23, 0.5f },
        { 37, 23, 1.0f },
        { 37, 23, 2.0f },
        { 37, 23, 3.7f }, // fraction mid-way
        { 37, 23, 10.0f }, // stride 16, fraction 21097
        { 37, 23, 50.0f }, // strides longer than the columns
        { 40, 1, 5.0f },
        { 1, 40, 5.0f },
        { 7, 100, 2.5f },
        { 3, 3, 100.0f },
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        const Plane plane = RandomPlane(c.width, c.height, seed++);
        const Plane expected = ReferenceBlur(plane, c.radius);
        CImage16 image(c.width, c.height);
        Store16(image, plane);
        ASSERT_EQ(BlurImage16(&image, c.radius), 1u);
        EXPECT_EQ(Load16(image).values, expected.values) << c.width << "x" << c.height << " r " << c.radius;
    }
}

// One half of a word is blurred exactly as a 16-bit image would be, and the other keeps every bit; both
// halves at once equal each half on its own.
TEST_F(BlurTest, WordHalvesAreIndependent)
{
    const Plane high = RandomPlane(29, 17, 11);
    const Plane low = RandomPlane(29, 17, 12);
    const float radius = 6.0f;
    const Plane highBlurred = ReferenceBlur(high, radius);
    const Plane lowBlurred = ReferenceBlur(low, radius);

    CImage image(29, 17);
    Store32(image, high, low);
    ASSERT_EQ(BlurImage(&image, radius, WordHalf::High), 1u);
    EXPECT_EQ(Half32(image, WordHalf::High).values, highBlurred.values);
    EXPECT_EQ(Half32(image, WordHalf::Low).values, low.values);

    // Blurring works in place, so the words are stored afresh before each variant.
    Store32(image, high, low);
    ASSERT_EQ(BlurImage(&image, radius, WordHalf::Low), 1u);
    EXPECT_EQ(Half32(image, WordHalf::High).values, high.values);
    EXPECT_EQ(Half32(image, WordHalf::Low).values, lowBlurred.values);

    Store32(image, high, low);
    CImNav nav(&image);
    ASSERT_EQ(BlurNavBothHalves(&nav, radius), 1u);
    nav.Release();
    EXPECT_EQ(Half32(image, WordHalf::High).values, highBlurred.values);
    EXPECT_EQ(Half32(image, WordHalf::Low).values, lowBlurred.values);
}

// A navigator over part of an image blurs only that area.
TEST_F(BlurTest, BlursOnlyTheLockedArea)
{
    const Plane plane = RandomPlane(30, 20, 5);
    CImage16 image(30, 20);
    Store16(image, plane);
    const vCRect area { 5, 4, 25, 16 };
    CImNav16 nav(&image, &area);
    ASSERT_EQ(BlurNav16(&nav, 3.0f), 1u);
    nav.Release();

    // The expected result treats the area as a plane of its own, 20 by 12, since the right and
    // bottom edges are exclusive. Its border values then stand in for outside neighbours, so this
    // also checks that pixels around the area do not leak in.
    Plane inner { 20, 12, {} };
    for (int32_t y = 4; y < 16; ++y)
        for (int32_t x = 5; x < 25; ++x)
            inner.values.push_back(plane.values[static_cast<size_t>(y) * 30 + x]);
    const Plane expected = ReferenceBlur(inner, 3.0f);
    const Plane after = Load16(image);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            const bool inside = x >= 5 && x < 25 && y >= 4 && y < 16;
            const uint32_t want = inside ? expected.values[static_cast<size_t>(y - 4) * 20 + (x - 5)]
                                         : plane.values[static_cast<size_t>(y) * 30 + x];
            ASSERT_EQ(after.values[static_cast<size_t>(y) * 30 + x], want) << x << "," << y;
        }
}

TEST_F(BlurTest, NothingToDoAndCannotRun)
{
    const Plane plane = RandomPlane(9, 9, 3);
    CImage16 image(9, 9);
    Store16(image, plane);
    EXPECT_EQ(BlurImage16(&image, 1e-7f), 1u);
    EXPECT_EQ(Load16(image).values, plane.values);

    // A constant image must survive exactly, as the weights of each pass add up to one and
    // rounding cannot lift it: (4 * 4321 + 2) >> 2 is still 4321.
    Plane constant { 12, 10, std::vector<uint32_t>(120, 4321) };
    CImage16 flat(12, 10);
    Store16(flat, constant);
    EXPECT_EQ(BlurImage16(&flat, 10.0f), 1u);
    EXPECT_EQ(Load16(flat).values, constant.values);

    // An infinite or not-a-number radius leaves no pass to make.
    EXPECT_EQ(BlurImage16(&image, std::numeric_limits<float>::infinity()), 1u);
    EXPECT_EQ(BlurImage16(&image, std::numeric_limits<float>::quiet_NaN()), 1u);
    EXPECT_EQ(Load16(image).values, plane.values);

    EXPECT_EQ(BlurImage16(nullptr, 2.0f), 0u);
    CImage16 empty;
    EXPECT_EQ(BlurImage16(&empty, 2.0f), 0u);
    CImage emptyWords;
    EXPECT_EQ(BlurImage(&emptyWords, 2.0f, WordHalf::Low), 0u);

    // BlurNav tests the radius before the lock; BlurNav16 the lock first.
    CImNav unlocked(&emptyWords);
    EXPECT_EQ(BlurNav(&unlocked, 1e-7f, WordHalf::High), 1u);
    EXPECT_EQ(BlurNav(&unlocked, 2.0f, WordHalf::High), 0u);
    EXPECT_EQ(BlurNavBothHalves(&unlocked, 2.0f), 0u);
    CImNav16 unlocked16(&empty);
    EXPECT_EQ(BlurNav16(&unlocked16, 1e-7f), 0u);
}

// The pool path cuts the area into bands; with and without workers, and whatever their number, the
// pixels are the same (the thread-sanitizer run repeats this with concurrent callers).
TEST_F(BlurTest, ThreadedEqualsUnthreaded)
{
    const Plane high = RandomPlane(100, 100, 21);
    const Plane low = RandomPlane(100, 100, 22);
    CImage reference(100, 100);
    Store32(reference, high, low);
    // The unthreaded result of the same function serves as the reference here; the literal model
    // is compared in the other tests.
    g_fThreading = 0;
    CImNav nav(&reference);
    ASSERT_EQ(BlurNavBothHalves(&nav, 7.0f), 1u);
    nav.Release();

    CThreadPool pool(20);
    CThreadPool::SetAppPool(&pool);
    g_fThreading = 1;
    // Counts of 3 and 8 do not divide 100 evenly, so uneven splits are covered too. Each round
    // starts from a freshly filled image.
    for (int32_t workers : { 2, 3, 4, 8 }) {
        g_nWorkerCount = workers;
        CImage image(100, 100);
        Store32(image, high, low);
        CImNav threaded(&image);
        ASSERT_EQ(BlurNavBothHalves(&threaded, 7.0f), 1u);
        threaded.Release();
        EXPECT_EQ(Half32(image, WordHalf::High).values, Half32(reference, WordHalf::High).values) << workers;
        EXPECT_EQ(Half32(image, WordHalf::Low).values, Half32(reference, WordHalf::Low).values) << workers;
    }
}
