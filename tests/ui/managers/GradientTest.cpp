// Gradients: evaluation against the segment formulas (straight and spline), the edges of the position
// range, midpoints that would divide by zero, the body and file formats, and the gradient manager's copy
// and query of the current gradient.

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CGradientDef.h>
#include <ui/managers/CGradientManager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Def = CGradientDef;

// Builds a ramp from a0 at position 0 to a1 at position 1. A segment's midpoint is read from the
// stop that ends it, so the argument goes into the second stop.
Def TwoAlpha(float a0, float a1, float midpoint, float smooth)
{
    Def d;
    d.smooth = smooth;
    d.AddAlphaPoint({ 0.0f, 0.5f, a0 });
    d.AddAlphaPoint({ 1.0f, midpoint, a1 });
    return d;
}

float AlphaAt(const Def& d, float t, int32_t reverse = 0)
{
    float out[4];
    d.EvaluateAt(out, t, reverse, CGradientColours {});
    return out[3];
}

TEST(GradientTest, AlphaFollowsTheStraightAndSplineFormulas)
{
    struct Case {
        const char* what;
        float midpoint, smooth, t;
        int32_t reverse;
        float expected;
    };
    // On the straight line the value is 0.5 * t / m up to the midpoint m and 0.5 + 0.5 * (t - m) /
    // (1 - m) after it: m = 0 at t = 0.5 gives 0.5 + 0.25 = 0.75. The spline row is (9 * 0 + 9 *
    // 0.5 - 0 - 1) / 16 = 0.21875, and smooth 0.5 is the mean of both, 0.234375. The NaN row takes
    // its expected value from a midpoint of 0, so it checks that the two agree.
    const Case cases[] = {
        { "straight line", 0.5f, 0.0f, 0.25f, 0, 0.25f },
        { "spline over 0, 0, 0.5, 1 at g = 0.5", 0.5f, 1.0f, 0.25f, 0, 0.21875f },
        { "half spline", 0.5f, 0.5f, 0.25f, 0, (0.25f + 0.21875f) / 2.0f },
        { "midpoint 0.25 reaches halfway at a quarter", 0.25f, 0.0f, 0.25f, 0, 0.5f },
        { "reversed 0.25 is 0.75", 0.5f, 0.0f, 0.25f, 1, 0.75f },
        { "below 0 holds 0", 0.5f, 0.0f, -0.5f, 0, 0.0f },
        { "below 0 reversed is 1", 0.5f, 0.0f, -0.5f, 1, 1.0f },
        { "above 1 holds 1", 0.5f, 1.0f, 3.0f, 0, 1.0f },
        { "NaN counts as 0", 0.5f, 1.0f, NAN, 0, 0.0f },
        // Midpoints at or outside the segment's ends never give NaN or leave 0..1.
        { "midpoint 0 at the stop", 0.0f, 1.0f, 0.0f, 0, 0.0f },
        { "midpoint 0 inside", 0.0f, 0.0f, 0.5f, 0, 0.75f },
        { "midpoint 1 inside", 1.0f, 0.0f, 0.5f, 0, 0.25f },
        { "midpoint -3 clamps to 0", -3.0f, 0.0f, 0.5f, 0, 0.75f },
        { "midpoint 7 clamps to 1", 7.0f, 1.0f, 1.0f, 0, 1.0f },
        { "midpoint NaN clamps to 0", NAN, 1.0f, 0.5f, 0, AlphaAt(TwoAlpha(0, 1, 0.0f, 1.0f), 0.5f) },
    };
    for (const Case& c : cases) {
        float got = AlphaAt(TwoAlpha(0.0f, 1.0f, c.midpoint, c.smooth), c.t, c.reverse);
        // The range is checked apart from the value, because with a tolerance of 1e-6 an opacity
        // of -5e-7 would still pass for 0.
        EXPECT_TRUE(std::isfinite(got)) << c.what;
        EXPECT_GE(got, 0.0f) << c.what;
        EXPECT_LE(got, 1.0f) << c.what;
        EXPECT_NEAR(got, c.expected, 1e-6f) << c.what;
    }
}

TEST(GradientTest, StopsHoldTheirValuesOutsideAndSingleStopsEverywhere)
{
    CGradientColours colours;
    colours.fore[0] = 0.2f;
    colours.back[0] = 0.8f;
    Def empty;
    for (float smooth : { 0.0f, 1.0f, 2.0f }) {
        empty.smooth = smooth;
        float out[4];
        // Without colour stops the gradient runs from fore to back, here 0.2 to 0.8 with (0.2 +
        // 0.8) / 2 = 0.5 in the middle. These three positions give the same values for each
        // smoothness tried; without alpha stops the opacity is 1.
        const float expected[][2] = { { 0.0f, 0.2f }, { 0.5f, 0.5f }, { 1.0f, 0.8f } };
        for (const auto& e : expected) {
            empty.EvaluateAt(out, e[0], 0, colours);
            EXPECT_NEAR(out[0], e[1], 1e-6f) << "smooth " << smooth << " at " << e[0];
            EXPECT_EQ(out[3], 1.0f);
        }
    }

    Def single;
    single.AddColourPoint({ 0.4f, 0.5f, Def::kUser, { 0.1f, 0.6f, 1.5f } });
    single.AddAlphaPoint({ 0.7f, 0.5f, 0.3f });
    for (float t : { 0.0f, 0.4f, 1.0f }) {
        float out[4];
        single.EvaluateAt(out, t, 0, colours);
        EXPECT_EQ(out[2], 1.5f); // a single stop is not limited
        EXPECT_EQ(out[3], 0.3f);
    }

    Def stops;
    // Fore and Back stops take their colour from the colours passed at evaluation, so their own
    // channels stay at zero.
    stops.AddColourPoint({ 0.2f, 0.5f, Def::kFore, {} });
    stops.AddColourPoint({ 0.8f, 0.5f, Def::kBack, {} });
    stops.AddAlphaPoint({ 0.5f, 0.5f, 1.0f });
    stops.AddAlphaPoint({ 0.5f, 0.5f, 0.0f }); // equal positions: the later one wins from 0.5 on
    float out[4];
    stops.EvaluateAt(out, 0.1f, 0, colours);
    EXPECT_EQ(out[0], 0.2f);
    EXPECT_EQ(out[3], 1.0f);
    stops.EvaluateAt(out, 0.9f, 0, colours);
    // Position 0.9 lies past the Back stop, whose held value would be 0.8; the opacity of 0 turns
    // it into 0.
    EXPECT_EQ(out[0], 0.0f); // zero alpha clears the colour too
    EXPECT_EQ(out[3], 0.0f);
}

std::string Bytes(vCMemFile& m)
{
    // The length is passed because the data holds zero bytes, which would end a plain C string
    // early.
    return std::string(reinterpret_cast<const char*>(m.Data()), static_cast<size_t>(m.GetSize()));
}

TEST(GradientTest, BodyAndFileFormats)
{
    Def empty;
    vCMemFile body;
    ASSERT_EQ(kResultOK, empty.Write(&body));
    EXPECT_EQ(body.GetSize(), 28);

    Def d;
    d.name = u"Dawn";
    d.AddColourPoint({ 0.0f, 0.5f, Def::kUser, { 1.0f, 0.5f, 0.0f } });
    d.AddAlphaPoint({ 1.0f, 0.5f, 1.0f });
    vCMemFile record;
    ASSERT_EQ(kResultOK, d.WriteRecord(&record));
    // Record header 12; name 12 + 2 * (4 + 3); smooth 16; count 16; colour block 12 + 72; count 16;
    // alpha block 12 + 48.
    EXPECT_EQ(record.GetSize(), 12 + 26 + 16 + 16 + 84 + 16 + 60);
    std::string bytes = Bytes(record);
    // The tag 0xFF004383, low byte first. The explicit length keeps the zero byte, at which the
    // literal would otherwise end.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x83\x43\x00\xFF", 4));
    // A colour point's block starts with its type, an alpha point's with its alpha.
    size_t colourBlock = bytes.find(std::string("\xA1\x43\x00\xFF", 4));
    // Stops here on a miss, because npos + 12 wraps round to 11 and the next check would read
    // unrelated bytes.
    ASSERT_NE(colourBlock, std::string::npos);
    EXPECT_EQ(bytes.substr(colourBlock + 12, 4), std::string("\xA2\x43\x00\xFF", 4));

    vCMemFile file;
    ASSERT_EQ(kResultOK, d.WriteFile(&file));
    ASSERT_EQ(kResultOK, file.Rewind());
    EXPECT_EQ(IsGradientStream(&file), 1);
    EXPECT_EQ(file.Tell(), 0);
}

TEST(GradientTest, HeaderChunkIsFoundWhereverItStands)
{
    // Uses EXPECT because a failing ASSERT returns without a value, which a lambda that returns a
    // string cannot do.
    auto stringChunk = [](uint32_t tag, const char16_t* text) {
        vCMemFile m;
        EXPECT_EQ(kResultOK, WriteStringChunk(&m, tag, vCString(text)));
        return Bytes(m);
    };
    // Puts the low byte first: le(1000, 8) is E8 03 and six zero bytes. With it the cases can
    // build chunk headers whose sizes are wrong.
    auto le = [](uint64_t v, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return out;
    };
    struct Case {
        const char* what;
        std::string bytes;
        int32_t expected;
    };
    // A header counts when tag 100 carries the right text, whatever its case and the white space
    // around it; a chunk before it is passed over by its size. An impossible size ends the search
    // with 0: 1000 with only 3 bytes left, or UINT64_MAX, which is -1 when signed, even though a
    // good header follows it.
    const Case cases[] = {
        { "lower case with spaces and a line break", stringChunk(100, u" pinxora gradient file\n"), 1 },
        { "second chunk", stringChunk(7, u"x") + stringChunk(100, u"Pinxora Gradient File"), 1 },
        { "another header", stringChunk(100, u"Pinxora Gradient"), 0 },
        { "another tag", stringChunk(101, u"Pinxora Gradient File"), 0 },
        { "a size past the end", le(100, 4) + le(1000, 8) + "abc", 0 },
        { "a negative size", le(7, 4) + le(UINT64_MAX, 8) + stringChunk(100, u"Pinxora Gradient File"), 0 },
        { "empty", "", 0 },
    };
    for (const Case& c : cases) {
        vCMemFile m;
        if (!c.bytes.empty())
            ASSERT_EQ(kResultOK, m.WriteBytes(c.bytes.data(), static_cast<int32_t>(c.bytes.size())));
        ASSERT_EQ(kResultOK, m.Rewind());
        EXPECT_EQ(IsGradientStream(&m), c.expected) << c.what;
        // Holds for each outcome, also when a bad size breaks off the search.
        EXPECT_EQ(m.Tell(), 0) << c.what;
    }
    EXPECT_EQ(IsGradientStream(nullptr), 0);
}

TEST(GradientTest, ManagerCopiesTheCurrentGradientAndAnswersQueries)
{
    CGradientManager manager;
    Def mine = TwoAlpha(0.0f, 1.0f, 0.5f, 0.0f);
    mine.name = u"Mine";
    // The message carries the address of a pointer to the gradient, not of the gradient itself. A
    // last argument of 1 sets the current gradient and 0 asks for it, through the same parameter.
    Def* pointer = &mine;
    EXPECT_EQ(
        manager.OnMessage(ResourceIds::kMsgCurrentGradient, 0, reinterpret_cast<PXMsgWord>(&pointer), 0, 1), kResultOK);
    // Had the manager kept only the pointer, the size checked below would be 0 and not 2.
    mine.alphaPoints.clear(); // the sender may change its record afterwards
    Def* current = nullptr;
    EXPECT_EQ(
        manager.OnMessage(ResourceIds::kMsgCurrentGradient, 0, reinterpret_cast<PXMsgWord>(&current), 0, 0), kResultOK);
    // The query hands out the manager's own record, not a copy, so the pointer must not outlive
    // the manager. The assertion also keeps a null pointer from the uses below.
    ASSERT_EQ(current, &manager.GetCurrent());
    EXPECT_EQ(current->alphaPoints.size(), 2u);
    EXPECT_EQ(current->name.ToUTF8(), "Mine");
    Def* none = nullptr;
    EXPECT_EQ(manager.OnMessage(ResourceIds::kMsgCurrentGradient, 0, reinterpret_cast<PXMsgWord>(&none), 0, 1),
        kResultBadArgument);

    // Without a collection the settings write carries the current gradient alone.
    vCMemFile settings;
    EXPECT_EQ(
        manager.OnMessage(ResourceIds::kMsgWriteSettings, 0, reinterpret_cast<PXMsgWord>(&settings), 0, 1), kResultOK);
    vCMemFile expected;
    ASSERT_EQ(kResultOK, manager.GetCurrent().WriteRecord(&expected));
    EXPECT_EQ(Bytes(settings), Bytes(expected));
}

// A row of positions evaluated at once gives the bits of EvaluateAt at each position, for gradients of
// every kind: no stops, single stops, two and four stops, straight and spline and beyond, midpoints at
// and beyond the segment's ends, stops at equal positions, Fore and Back stops, colours outside 0..1,
// an opacity that reaches 0, many stops, and stop lists that are out of order or hold a NaN (assigned
// directly, as a damaged record could hold them). Positions run forward, backward and scattered, with
// the ends, the stops themselves, values beyond 0..1, infinities and NaN.
TEST(GradientTest, RowEvaluationGivesTheSameBitsAsEachPosition)
{
    auto colourStop = [](float position, float midpoint, float r, float g, float b, uint32_t type = Def::kUser) {
        return Def::CPXGradientPoint { position, midpoint, type, { r, g, b } };
    };
    struct Case {
        const char* what;
        Def def;
    };
    std::vector<Case> cases;
    // Stops go in through the Add methods here; the damaged lists further down are assigned to the
    // vectors directly, which bypasses those methods.
    auto add = [&](const char* what, float smooth, std::vector<Def::CPXGradientPoint> colours,
                   std::vector<Def::CPXAlphaPoint> alphas) {
        Def d;
        d.smooth = smooth;
        for (const auto& p : colours)
            d.AddColourPoint(p);
        for (const auto& p : alphas)
            d.AddAlphaPoint(p);
        cases.push_back({ what, d });
    };
    for (const float smooth : { 0.0f, 1.0f, 0.4f, 2.5f, -1.0f }) {
        add("no stops: fore to back", smooth, {}, {});
        add("single stops", smooth, { colourStop(0.3f, 0.5f, 1.4f, -0.2f, 0.5f) }, { { 0.6f, 0.5f, 0.7f } });
        add("two stops", smooth, { colourStop(0, 0.5f, 0.9f, 0.2f, 0.4f), colourStop(1, 0.5f, 0.1f, 0.8f, 0.4f) }, {});
        add("four stops as the benchmark's", smooth,
            { colourStop(0, 0.5f, 0.9f, 0.2f, 0.4f), colourStop(0.3f, 0.5f, 0.1f, 0.8f, 0.4f),
                colourStop(0.6f, 0.5f, 0.95f, 0.9f, 0.1f), colourStop(1, 0.5f, 0.2f, 0.1f, 0.7f) },
            {});
        add("midpoints 0, 1 and beyond", smooth,
            { colourStop(0.1f, 0.5f, 0, 0.5f, 1), colourStop(0.35f, 0.0f, 1, 0, 0.2f),
                colourStop(0.6f, 1.0f, 0.3f, 1, 0), colourStop(0.8f, -3.0f, 0.9f, 0.1f, 0.6f),
                colourStop(0.95f, 7.0f, 0.2f, 0.7f, 0.3f) },
            { { 0.0f, 0.5f, 1.0f }, { 0.5f, 0.0f, 0.2f }, { 1.0f, 1.0f, 0.9f } });
        add("equal positions, Fore and Back, colours beyond 0..1", smooth,
            { colourStop(0.2f, 0.5f, 0, 0, 0, Def::kFore), colourStop(0.5f, 0.3f, 2.0f, -1.0f, 0.5f),
                colourStop(0.5f, 0.6f, 0.1f, 0.9f, 0.2f), colourStop(0.7f, 0.5f, 0, 0, 0, Def::kBack),
                colourStop(0.7f, 0.5f, 0.4f, 0.4f, 0.4f) },
            { { 0.25f, 0.5f, 1.0f }, { 0.25f, 0.5f, 0.5f }, { 0.9f, 0.7f, 0.0f } });
        add("opacity reaching 0 in the middle", smooth, { colourStop(0, 0.5f, 1, 1, 1), colourStop(1, 0.5f, 0, 0, 0) },
            { { 0.0f, 0.5f, 1.0f }, { 0.5f, 0.5f, 0.0f }, { 1.0f, 0.5f, 1.0f } });
        std::vector<Def::CPXGradientPoint> many;
        std::vector<Def::CPXAlphaPoint> manyAlphas;
        for (int32_t k = 0; k < 40; ++k) {
            // 37 and 41 share no factor, so the forty positions all differ and arrive unsorted: 0,
            // 0.925, 0.825 and so on.
            const float p = static_cast<float>((k * 37) % 41) / 40.0f;
            many.push_back(colourStop(p, static_cast<float>(k % 7) / 6.0f, static_cast<float>(k % 3) / 2.0f,
                static_cast<float>(k % 5) / 4.0f, static_cast<float>(k % 11) / 10.0f));
            manyAlphas.push_back({ p, 0.5f, static_cast<float>(k % 4) / 3.0f });
        }
        add("forty stops", smooth, many, manyAlphas);
        // Stop lists as a damaged record could leave them: out of order, and with a NaN position.
        Def unordered;
        unordered.smooth = smooth;
        unordered.colourPoints = { colourStop(0.8f, 0.5f, 1, 0, 0), colourStop(0.2f, 0.5f, 0, 1, 0),
            colourStop(0.5f, 0.5f, 0, 0, 1), colourStop(0.1f, 0.5f, 1, 1, 1) };
        // Ordering comparisons with NaN are false, so what a search finds in this list depends on
        // how its tests are written. No particular value is asked for, only that the row agrees
        // with EvaluateAt.
        unordered.alphaPoints = { { 0.9f, 0.5f, 1.0f }, { NAN, 0.5f, 0.3f }, { 0.4f, 0.5f, 0.8f } };
        cases.push_back({ "out of order and NaN", unordered });
    }

    // Positions: a dense forward sweep over -0.25..1.25 as a linear fill's row gives them, the same
    // backward, and a scattered order with the special values mixed in.
    std::vector<float> forward;
    // 3001 positions in steps of 0.0005, so many neighbours share a segment and the sweep leaves
    // 0..1 at both ends.
    for (int32_t k = 0; k <= 3000; ++k)
        forward.push_back(-0.25f + static_cast<float>(k) / 2000.0f);
    // Added as literals, since the sums above may round to a neighbouring float and miss a stop's
    // exact position. The row jumps back from 1.25 to 0 here.
    for (const float p : { 0.0f, 0.1f, 0.2f, 0.25f, 0.3f, 0.35f, 0.5f, 0.6f, 0.7f, 0.8f, 0.95f, 1.0f })
        forward.push_back(p);
    std::vector<float> backward(forward.rbegin(), forward.rend());
    std::vector<float> scattered;
    // The list has 3013 entries, 23 * 131, and 7919 is prime, so the step visits each index once:
    // 0, 1893, 773 and so on. A changed length must not be a multiple of 7919.
    for (size_t k = 0; k < forward.size(); ++k)
        scattered.push_back(forward[(k * 7919) % forward.size()]);
    // Inserted in the middle, so that anything a row evaluation carries over from a NaN or an
    // infinity would show in the ordinary positions after it.
    for (const float special : { NAN, INFINITY, -INFINITY, -0.0f, 1e-30f, 0.99999994f })
        scattered.insert(scattered.begin() + static_cast<ptrdiff_t>(scattered.size() / 2), special);

    CGradientColours colours;
    colours.fore[0] = 1.3f; // limited to 0..1 by the default segment only
    colours.fore[1] = 0.25f;
    colours.fore[2] = -0.5f;
    colours.back[0] = 0.1f;
    colours.back[1] = 0.9f;
    colours.back[2] = 0.6f;
    for (const Case& c : cases) {
        for (const std::vector<float>* positions : { &forward, &backward, &scattered }) {
            for (const int32_t reverse : { 0, 1 }) {
                const int32_t count = static_cast<int32_t>(positions->size());
                // Four channels per position, filled with -7 so that an entry left unwritten shows
                // up as a difference.
                std::vector<float> row(4 * positions->size(), -7.0f);
                c.def.EvaluateRow(row.data(), positions->data(), count, reverse, colours);
                int32_t differing = 0;
                std::string first;
                for (int32_t i = 0; i < count; ++i) {
                    float one[4];
                    c.def.EvaluateAt(one, (*positions)[static_cast<size_t>(i)], reverse, colours);
                    // Compares bits, not values: 0.0 and -0.0 differ here while identical NaN
                    // patterns match, the reverse of what == says. The count rises only after a
                    // mismatch, and its old value of 0 picks the first one for the message.
                    if (std::memcmp(one, &row[4 * static_cast<size_t>(i)], sizeof one) != 0 && differing++ == 0)
                        first = "t " + std::to_string((*positions)[static_cast<size_t>(i)]) + " channel values "
                            + std::to_string(one[0]) + "/" + std::to_string(row[4 * static_cast<size_t>(i)]);
                }
                EXPECT_EQ(differing, 0) << c.what << " smooth " << c.def.smooth << " reverse " << reverse << " first "
                                        << first;
            }
        }
    }
}

} // namespace
