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
#include <string>

namespace {

using Def = CGradientDef;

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
    stops.AddColourPoint({ 0.2f, 0.5f, Def::kFore, {} });
    stops.AddColourPoint({ 0.8f, 0.5f, Def::kBack, {} });
    stops.AddAlphaPoint({ 0.5f, 0.5f, 1.0f });
    stops.AddAlphaPoint({ 0.5f, 0.5f, 0.0f }); // equal positions: the later one wins from 0.5 on
    float out[4];
    stops.EvaluateAt(out, 0.1f, 0, colours);
    EXPECT_EQ(out[0], 0.2f);
    EXPECT_EQ(out[3], 1.0f);
    stops.EvaluateAt(out, 0.9f, 0, colours);
    EXPECT_EQ(out[0], 0.0f); // zero alpha clears the colour too
    EXPECT_EQ(out[3], 0.0f);
}

std::string Bytes(vCMemFile& m)
{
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
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x83\x43\x00\xFF", 4));
    // A colour point's block starts with its type, an alpha point's with its alpha.
    size_t colourBlock = bytes.find(std::string("\xA1\x43\x00\xFF", 4));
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
    auto stringChunk = [](uint32_t tag, const char16_t* text) {
        vCMemFile m;
        EXPECT_EQ(kResultOK, WriteStringChunk(&m, tag, vCString(text)));
        return Bytes(m);
    };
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
        EXPECT_EQ(m.Tell(), 0) << c.what;
    }
    EXPECT_EQ(IsGradientStream(nullptr), 0);
}

TEST(GradientTest, ManagerCopiesTheCurrentGradientAndAnswersQueries)
{
    CGradientManager manager;
    Def mine = TwoAlpha(0.0f, 1.0f, 0.5f, 0.0f);
    mine.name = u"Mine";
    Def* pointer = &mine;
    EXPECT_EQ(
        manager.OnMessage(ResourceIds::kMsgCurrentGradient, 0, reinterpret_cast<PXMsgWord>(&pointer), 0, 1), kResultOK);
    mine.alphaPoints.clear(); // the sender may change its record afterwards
    Def* current = nullptr;
    EXPECT_EQ(
        manager.OnMessage(ResourceIds::kMsgCurrentGradient, 0, reinterpret_cast<PXMsgWord>(&current), 0, 0), kResultOK);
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

} // namespace
