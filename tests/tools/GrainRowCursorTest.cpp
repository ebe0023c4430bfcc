// The grain row cursor's runs (Take, into words and into bytes) against its one-at-a-time values
// (Next): every grain step from a standstill to well past two texels a cell, columns on both sides of
// zero, grains so narrow that a run wraps around the row many times, runs of every length around the
// groups and the wide form's longest run, both mixes, and the cursor's place after the run.

#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <tools/CGrainRowCache.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kGrainHeight = 3;

// Random bytes, with 0 and 255 beside each other every few texels so that the mixes see the widest
// falls and climbs (a fall's product is negative, where truncating and flooring differ).
std::unique_ptr<CImage8> MakeGrain(int32_t width, std::mt19937& random)
{
    auto image = std::make_unique<CImage8>(width, kGrainHeight);
    CImNav8 nav(image.get());
    std::uniform_int_distribution<int32_t> byte(0, 255);
    for (int32_t y = 0; y < kGrainHeight; ++y)
        for (int32_t x = 0; x < width; ++x)
            nav.PixelRow(y)[x] = static_cast<uint8_t>(x % 5 == 3 ? ((x + y) % 2) * 255 : byte(random));
    return image;
}

template<GrainMix kMix> void ExpectRunsGiveTheValuesOneByOne(const CImNav8& grain, int32_t width)
{
    const int32_t steps[]
        = { 0, 1, 255, 4095, 32768, 65535, 65536, 65537, 98304, 131071, 131072, 131073, 200000, 1 << 20 };
    const int32_t columns[] = { -700, -17, -1, 0, 1, 6, 13, width - 9, width - 1, 4097 };
    const int32_t rows[] = { -4, 1 };
    // Around the groups of eight, and around the wide form's longest run (256 cells a call).
    const int32_t counts[] = { 0, 1, 7, 8, 9, 15, 16, 17, 40, 129, 255, 256, 257, 600 };
    std::vector<int32_t> want, words;
    std::vector<uint8_t> bytes;
    for (int32_t step : steps) {
        for (int32_t x : columns) {
            for (int32_t y : rows) {
                for (int32_t count : counts) {
                    GrainRowCursorOf<kMix> one(&grain, step, x, y, 0, 0);
                    GrainRowCursorOf<kMix> inWords(&grain, step, x, y, 0, 0);
                    GrainRowCursorOf<kMix> inBytes(&grain, step, x, y, 0, 0);
                    want.assign(static_cast<size_t>(count) + 3, 0);
                    for (int32_t& v : want)
                        v = one.Next();
                    words.assign(static_cast<size_t>(count), -1);
                    bytes.assign(static_cast<size_t>(count), 0);
                    inWords.Take(words.data(), count);
                    inBytes.Take(bytes.data(), count);
                    int32_t wrong = 0;
                    for (int32_t i = 0; i < count; ++i)
                        wrong += (words[static_cast<size_t>(i)] != want[static_cast<size_t>(i)])
                            + (bytes[static_cast<size_t>(i)] != want[static_cast<size_t>(i)]);
                    // The run leaves each cursor where count calls of Next leave it.
                    for (int32_t i = count; i < count + 3; ++i)
                        wrong += (inWords.Next() != want[static_cast<size_t>(i)])
                            + (inBytes.Next() != want[static_cast<size_t>(i)]);
                    EXPECT_EQ(wrong, 0) << "width " << width << ", step " << step << ", x " << x << ", y " << y
                                        << ", count " << count;
                }
            }
        }
    }
}

TEST(GrainRowCursor, RunsGiveTheValuesOneByOneAtEveryStepPlaceAndLength)
{
    std::mt19937 random(20261217u);
    // Grains of one texel and of four (the run wraps many times), of 16, 17 and 23 (a group's sixteen
    // bytes meet the row's end at most places) and of 300.
    for (int32_t width : { 1, 4, 16, 17, 23, 300 }) {
        const std::unique_ptr<CImage8> image = MakeGrain(width, random);
        const CImNav8 grain(image.get());
        ExpectRunsGiveTheValuesOneByOne<GrainMix::kTruncated>(grain, width);
        ExpectRunsGiveTheValuesOneByOne<GrainMix::kMagnitude>(grain, width);
    }
}

TEST(GrainRowCache, RowsThatGrowHoldTheCursorsValuesAheadOfTheDisc)
{
    // Discs moving along a row of a 200-cell canvas: each later request overlaps the held span and grows it
    // one way. The columns asked for are held and so are at least 64 (or the request's width) more that
    // way within the canvas, never past it; every held column has the cursor's value, the ones sampled
    // ahead of the request too.
    std::mt19937 random(4907u);
    const std::unique_ptr<CImage8> image = MakeGrain(37, random);
    const CImNav8 grain(image.get());
    constexpr int32_t kWidth = 200, kRow = 1, kStep = 40000, kOffsetX = 5, kOffsetY = 3;
    struct Request {
        int32_t left, right;
    };
    struct Case {
        const char* name;
        std::vector<Request> requests;
    };
    const Case cases[] = {
        { "moving right a few columns a dab", { { 20, 60 }, { 25, 66 }, { 31, 71 }, { 100, 140 }, { 104, 150 } } },
        { "moving left", { { 150, 180 }, { 140, 170 }, { 60, 90 }, { 58, 88 } } },
        { "a wide disc", { { 10, 110 }, { 20, 130 } } },
        { "against the canvas's ends", { { 150, 190 }, { 160, 200 }, { 170, 200 }, { 5, 30 }, { 0, 25 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGrainRowCache cache;
        ASSERT_TRUE(cache.Prepare(&grain, kStep, kOffsetX, kOffsetY, kWidth, 8, 1));
        int32_t heldLeft = 0, heldRight = 0;
        for (size_t i = 0; i < c.requests.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "request " << i);
            const Request r = c.requests[i];
            const bool grows = i > 0 && r.right >= heldLeft && r.left <= heldRight;
            const uint8_t* row = cache.Row(kRow, r.left, r.right);
            ASSERT_EQ(cache.Held(kRow, r.left, r.right), row);
            // The held span, found by widening the request while it stays held.
            int32_t from = r.left, to = r.right;
            while (from > -8 && cache.Held(kRow, from - 1, to))
                --from;
            while (to < kWidth + 8 && cache.Held(kRow, from, to + 1))
                ++to;
            EXPECT_GE(from, 0);
            EXPECT_LE(to, kWidth);
            const int32_t ahead = std::max(64, r.right - r.left);
            if (grows && r.right > heldRight)
                EXPECT_GE(to, std::min(heldRight + ahead, kWidth));
            if (grows && r.left < heldLeft)
                EXPECT_LE(from, std::max(heldLeft - ahead, 0));
            GrainRowCursor cursor(&grain, kStep, from, kRow, kOffsetX, kOffsetY);
            for (int32_t x = from; x < to; ++x)
                ASSERT_EQ(row[x], cursor.Next()) << "column " << x;
            heldLeft = from;
            heldRight = to;
        }
    }
}

TEST(GrainRowCache, EveryRowOwnsTheBytesReadBesideIt)
{
    // A row is read from 8 bytes before column 0 to 8 past the canvas width: those bytes lie in no other row
    // of the ring (jobs read their own rows while others fill theirs), and every one of them can be read.
    std::mt19937 random(52u);
    const std::unique_ptr<CImage8> image = MakeGrain(37, random);
    const CImNav8 grain(image.get());
    for (int32_t width : { 1, 13, 200 }) {
        SCOPED_TRACE(::testing::Message() << "width " << width);
        CGrainRowCache cache;
        ASSERT_TRUE(cache.Prepare(&grain, 40000, 5, 3, width, 64, 1));
        std::vector<const uint8_t*> rows;
        volatile uint8_t read = 0;
        for (int32_t y = 100; y < 164; ++y) {
            const uint8_t* row = cache.Row(y, 0, width);
            for (int32_t x = -8; x < width + 8; ++x)
                read = row[x];
            rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
        for (size_t i = 1; i < rows.size(); ++i)
            ASSERT_GE(rows[i] - rows[i - 1], width + 16) << "rows " << i - 1 << " and " << i << " share bytes";
        (void)read;
    }
}

TEST(GrainRowCache, ADabsNotedLeadRowsLeadTheNextDabOnly)
{
    // What a dab's jobs note (the least value's row and the greatest's, each kept only where it goes beyond
    // what was noted before, a row of -1 noting nothing) leads the next dab once Prepare passes it on, and
    // no later dab; a forgetting Prepare (a new stroke) or a change of grain drops it.
    std::mt19937 random(75u);
    const std::unique_ptr<CImage8> image = MakeGrain(37, random);
    const CImNav8 grain(image.get());
    auto leads = [](const CGrainRowCache& cache) {
        const CGrainRowCache::Leads l = cache.LeadRows();
        return std::pair<int32_t, int32_t> { l.least, l.most };
    };
    using Rows = std::pair<int32_t, int32_t>;
    CGrainRowCache cache;
    ASSERT_TRUE(cache.Prepare(&grain, 40000, 5, 3, 100, 64, 1));
    EXPECT_EQ(leads(cache), (Rows { -1, -1 }));
    cache.NoteLeads(-20, 10, 50, 12);
    cache.NoteLeads(-30, 11, 50, 13); // a lower least moves; an equal greatest does not
    cache.NoteLeads(-90, -1, 40, 14); // nothing: a row of -1, and a greatest below
    EXPECT_EQ(leads(cache), (Rows { -1, -1 })) << "noted rows lead only from the next Prepare on";
    ASSERT_TRUE(cache.Prepare(&grain, 40000, 5, 3, 100, 64, 0));
    EXPECT_EQ(leads(cache), (Rows { 11, 12 }));
    cache.NoteLeads(7, 30, 7, 31);
    ASSERT_TRUE(cache.Prepare(&grain, 40000, 5, 3, 100, 64, 0));
    EXPECT_EQ(leads(cache), (Rows { 30, 31 })) << "each dab starts noting afresh";
    ASSERT_TRUE(cache.Prepare(&grain, 40000, 5, 3, 100, 64, 0));
    EXPECT_EQ(leads(cache), (Rows { -1, -1 })) << "a dab that noted nothing leads nothing";
    for (const int32_t change : { 0, 1 }) {
        cache.NoteLeads(1, 40, 2, 41);
        ASSERT_TRUE(cache.Prepare(&grain, change ? 40001 : 40000, 5, 3, 100, 64, change ? 0 : 1));
        EXPECT_EQ(leads(cache), (Rows { -1, -1 })) << (change ? "a new grain step" : "a forgetting Prepare");
    }
}

} // namespace
