/*
 * Checks the noise patterns, the functions that combine noise with a 16-bit value, and the chunk
 * format in which noise and light settings are stored. Patterns and combine functions are looked
 * up by number, with null for numbers that have none. The patterns depend on a global seed state,
 * which the fixture resets around each of its tests, and lights share one static ambient setting.
 * The chunk tests build byte streams by hand, including damaged ones, and compare the objects read
 * from them with known values.
 */
#include <imaging/CLight.h>
#include <imaging/CNoise.h>
#include <imaging/NoisePatterns.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <tests/support/FileInMemory.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Every test sees the seed word 0, as a fresh process does, and leaves it so.
class NoiseTest : public ::testing::Test {
protected:
    // The state is global and some tests change it, by assignment or by reading a chunk that draws
    // a random number. Without this reset their results would depend on test order.
    void SetUp() override { NoiseSeedState() = RandomState { 0, 0 }; }
    void TearDown() override { NoiseSeedState() = RandomState { 0, 0 }; }
};

} // namespace

// Values the formulas give by hand: all fractions zero at the origin, closed-form trigonometry.
TEST_F(NoiseTest, ValuesFromTheFormulas)
{
    struct Case {
        uint32_t type;
        float x;
        float y;
        uint32_t expected;
    };
    // For pattern 0, a step below zero on one axis changes 0 to 65535, and on both axes changes it
    // back. Negative positions therefore must not fall into the same cell as positive ones, as
    // truncation toward zero would make them do.
    const Case cases[] = {
        { 12, 0.0f, 0.0f, 32767 }, // every corner's dot product is 0
        { 13, 0.0f, 0.0f, 31743 }, // 31 x 32767 >> 5
        { 14, 0.0f, 0.0f, 2048 }, // (T >> 4) = 63486 folds to 65534 - 63486
        { 15, 0.0f, 0.0f, 65306 }, // round(cos(31743 / 2550) x 32767 + 32767)
        { 1, 0.0f, 0.0f, 32767 }, { 28, 0.0f, 55.0f, 32767 }, { 27, 0.0f, 0.0f, 65534 }, { 0, 0.0f, 0.0f, 0 },
        { 0, 200.5f, 0.0f, 65535 }, { 0, -0.5f, 0.0f, 65535 }, { 0, -0.5f, -0.5f, 0 },
        { 29, 0.0f, 0.0f, 0 }, // a mortar corner
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetNoisePattern(c.type)(c.x, c.y), c.expected) << "type " << c.type;
    // Valid numbers are 0 to 37. The first one past the end and the largest possible one both give
    // null, so callers have to check before calling.
    EXPECT_EQ(GetNoisePattern(38), nullptr);
    EXPECT_EQ(GetNoisePattern(0xFFFFFFFFu), nullptr);
}

// Every pattern at fixed points, bit for bit, with the seed word 0. The origin column checks the values
// above again. The other columns were recorded from this implementation and lock its arithmetic
// (single and double precision, rounding, wrap-around); those of patterns 0, 1, 8, 9, 11, 12, 13, 22,
// 27, 28, 29 and 37 were also recomputed by a separate model written from the formulas alone (the
// unit-vector table included), which gave the same numbers.
TEST_F(NoiseTest, EveryPatternAtFixedPoints)
{
    // The order matters: value i of each row below belongs to point i here.
    const float points[][2]
        = { { 0.0f, 0.0f }, { 37.25f, -12.5f }, { -150.75f, 80.0f }, { 1234.5f, 987.25f }, { -3000.0f, -4500.5f } };
    struct Case {
        uint32_t type;
        uint32_t values[5];
    };
    // Results are compared without tolerance, so replacing a float by a double or changing a
    // rounding step in a pattern can make its row fail.
    const Case cases[] = {
        { 0, { 0, 65535, 65535, 0, 65535 } },
        { 1, { 32767, 54291, 32888, 23991, 28203 } },
        { 2, { 17236, 42963, 48692, 43627, 31399 } },
        { 3, { 17740, 30289, 43879, 40510, 37705 } },
        { 4, { 30055, 4957, 22222, 15484, 9874 } },
        { 5, { 32733, 40921, 29623, 29614, 38868 } },
        { 6, { 17114, 9762, 32334, 35990, 16068 } },
        { 7, { 31096, 62836, 36155, 47671, 10615 } },
        { 8, { 46171, 56061, 52860, 41854, 63441 } },
        { 9, { 26807, 46586, 40184, 18173, 61347 } },
        { 10, { 30372, 16935, 21643, 35319, 4307 } },
        { 11, { 0, 29143, 32789, 0, 0 } },
        { 12, { 32767, 27259, 33028, 21527, 38257 } },
        { 13, { 31743, 25184, 30790, 26826, 34218 } },
        { 14, { 2048, 15166, 3954, 11882, 2901 } },
        { 15, { 65306, 54934, 27050, 2, 30210 } },
        { 16, { 42714, 22088, 36344, 20553, 23279 } },
        { 17, { 61941, 18240, 58514, 29715, 18288 } },
        { 18, { 3754, 17195, 62980, 31334, 42244 } },
        { 19, { 65535, 64767, 55368, 37572, 46089 } },
        { 20, { 56907, 38398, 61308, 55056, 58160 } },
        { 21, { 30210, 8360, 14675, 21330, 12257 } },
        { 22, { 3867, 4506, 2425, 0, 24000 } },
        { 23, { 13827, 22543, 4537, 49979, 51034 } },
        { 24, { 0, 0, 0, 0, 0 } },
        { 25, { 0, 0, 0, 0, 0 } },
        { 26, { 4533, 34981, 16051, 6671, 18705 } },
        { 27, { 65534, 53680, 7176, 9664, 33034 } },
        { 28, { 32767, 54982, 28630, 18729, 42755 } },
        { 29, { 0, 6523, 55296, 40010, 15863 } },
        { 30, { 25922, 37682, 32152, 11716, 13316 } },
        { 31, { 12387, 41303, 25728, 609, 1007 } },
        { 32, { 20106, 22593, 32292, 20484, 40034 } },
        { 33, { 6102, 12956, 23896, 3497, 43247 } },
        { 34, { 0, 2012, 5906, 0, 1083 } },
        { 35, { 5122, 4520, 0, 3816, 0 } },
        { 36, { 32231, 31654, 32767, 35007, 32609 } },
        { 37, { 0, 3678, 11264, 0, 0 } },
    };
    // Ties the table to the pattern count, so a newly added pattern fails here until it has a row.
    ASSERT_EQ(std::size(cases), kNoisePatternCount);
    for (const Case& c : cases)
        for (size_t i = 0; i < std::size(points); ++i)
            EXPECT_EQ(GetNoisePattern(c.type)(points[i][0], points[i][1]), c.values[i])
                << "type " << c.type << " at (" << points[i][0] << ", " << points[i][1] << ")";
    // The escape-time figures where they stay bounded.
    EXPECT_EQ(GetNoisePattern(24)(909.0f, 981.0f), 65535u);
    // Patterns 24 and 25 give 0 at all five points above, so these two positions are what shows
    // them producing anything else.
    EXPECT_EQ(GetNoisePattern(25)(788.0f, 1959.0f), 754u);
}

TEST_F(NoiseTest, UnitVectorsAndTheSeed)
{
    const int32_t(*table)[2] = NoiseUnitVectors();
    int32_t filled[kNoiseUnitVectorCount][2];
    // Refills a separate table and compares it with the shared one, which shows that the vectors
    // come from a fixed start and not from the current seed word. The returned state must have
    // moved on from its starting word 10000.
    const RandomState last = FillNoiseUnitVectors(filled);
    EXPECT_EQ(std::memcmp(filled, table, sizeof(filled)), 0);
    EXPECT_NE(last.z, 10000u);
    for (int32_t i = 0; i < kNoiseUnitVectorCount; ++i) {
        const double length = std::hypot(table[i][0], table[i][1]);
        // Rounding moves each component by at most 0.5 and so the length by about 0.71 at most,
        // well within the tolerance of 1.5.
        ASSERT_NEAR(length, 32767.0, 1.5) << i;
    }
    // The first output from {10000, 0} is 0x883B3034: the first vector's angle follows from it.
    const uint32_t v = 0x883B3034u;
    // The word is folded onto itself and its low 28 bits become a fraction of a full turn:
    // 0xB80F3034 is masked to 0x080F3034, about 0.5037 of a turn or 3.165 radians. Component 0 is
    // the sine of that angle and component 1 the cosine.
    const float angle = static_cast<float>((v ^ (v << 16)) & 0x0FFFFFFFu) * 0x1p-28f * 6.2831855f;
    EXPECT_EQ(table[0][0], static_cast<int32_t>(std::lround(std::sin(static_cast<double>(angle)) * 32767.0)));
    EXPECT_EQ(table[0][1], static_cast<int32_t>(std::lround(std::cos(static_cast<double>(angle)) * 32767.0)));

    // A different seed word gives a different field, except where every fraction is zero.
    const uint32_t before = GetNoisePattern(2)(37.25f, -12.5f);
    // Changing the word directly is enough to change the field; no table has to be rebuilt first.
    // TearDown restores it.
    NoiseSeedState().z = 12345;
    EXPECT_NE(GetNoisePattern(2)(37.25f, -12.5f), before);
    EXPECT_EQ(GradientNoise2D(0.0f, 0.0f), 32767u);
}

TEST_F(NoiseTest, CellularEdges)
{
    // Exactly on a feature point F1 = 0, so both cellular patterns give 65535 there.
    EXPECT_EQ(GetNoisePattern(8)(14.0f, 93.25f), 65535u);
    // Saturating conversions: the spiral's centre (ln 0) and far-away positions give defined values.
    for (uint32_t type = 0; type < kNoisePatternCount; ++type) {
        // Converting a float this large to an integer is undefined in C++ unless it is limited
        // first, and the same holds for the NaN below. The exact result is left open; only the
        // 16-bit range is required.
        const uint32_t far = GetNoisePattern(type)(3.0e38f, -3.0e38f);
        EXPECT_LE(far, 65535u) << type;
        const uint32_t nan = GetNoisePattern(type)(std::nanf(""), 1.0f);
        EXPECT_LE(nan, 65535u) << type;
    }
    // Every escape-time figure lies within 0..1.
    for (float a = -1.0f; a <= 1.0f; a += 0.125f)
        for (float b = -1.0f; b <= 1.0f; b += 0.125f) {
            // The step 0.125 is exact in binary, so both loops reach 1.0 exactly and cover 17 x 17
            // points.
            const float t = EscapeTime(a, b, 0.3f, 1.0f);
            // Both comparisons are false for NaN, so a NaN result fails as well.
            ASSERT_TRUE(t >= 0.0f && t <= 1.0f) << a << "," << b;
        }
}

TEST(NoiseCombineTest, Operations)
{
    struct Case {
        uint32_t mode;
        uint32_t d;
        uint32_t v;
        uint32_t a;
        uint32_t expected;
    };
    // Here d is the value already present, v the new one and a the amount, where 65536 means full
    // strength. Mode 0 at half strength gives 1000 + 4000 / 2 = 3000. Sums stop at 65535 and
    // differences at 0 instead of wrapping: 60000 + 10000 gives 65535. In the upper branch of mode
    // 9, (16383 * 16383) >> 15 is 8191, and 65535 XOR 8191 is 57344.
    const Case cases[] = {
        { 0, 1000, 5000, 65536, 5000 },
        { 0, 1000, 5000, 0, 1000 },
        { 0, 1000, 5000, 32768, 3000 },
        { 1, 60000, 10000, 65536, 65535 },
        { 2, 1000, 5000, 65536, 0 },
        { 2, 5000, 1000, 65536, 4000 },
        { 3, 32768, 32768, 65536, 16384 },
        { 4, 1000, 5000, 65536, 4000 },
        { 5, 1000, 5000, 65536, 61535 },
        { 6, 1000, 5001, 65536, 3000 }, // (d + v) >> 1 = 3000, the kept part 0
        { 6, 1001, 5000, 32768, 2000 }, // 1500 + 500, each shifted on its own
        { 7, 1000, 5000, 65536, 5000 },
        { 8, 1000, 5000, 65536, 1000 },
        { 9, 16384, 16384, 65536, 8192 }, // (d v) >> 15 below half
        { 9, 49152, 49152, 65536, 57344 }, // 65535 XOR (((65535 - d)(65535 - v)) >> 15) above
        { 12, 1000, 5000, 0, 5000 }, // replacement ignores the amount
        { 40, 1000, 7, 0, 7 },
    };
    for (const Case& c : cases) {
        // The combine function writes its result through the pointer, so each case needs its own
        // 16-bit variable.
        uint16_t d = static_cast<uint16_t>(c.d);
        GetNoiseCombineProc(c.mode)(&d, c.v, c.a);
        EXPECT_EQ(d, c.expected) << "mode " << c.mode;
    }
    // Modes 10 and 11 have no function, unlike other out-of-table numbers such as 40, which fall
    // back to replacement.
    EXPECT_EQ(GetNoiseCombineProc(10), nullptr);
    EXPECT_EQ(GetNoiseCombineProc(11), nullptr);
}

namespace {

// A chunk header (tag, 64-bit size) followed by payload bytes.
void PutChunk(std::vector<uint8_t>& out, uint32_t tag, int64_t size, const std::vector<uint8_t>& payload)
{
    // Tag and size are written lowest byte first, so 'nois' appears in the stream as "sion". The
    // size is a separate argument, not taken from the payload, which lets tests declare a size
    // that does not match the data.
    for (int32_t i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(tag >> (8 * i)));
    for (int32_t i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(size) >> (8 * i)));
    out.insert(out.end(), payload.begin(), payload.end());
}

std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> out;
    for (float v : values) {
        uint8_t bytes[4];
        std::memcpy(bytes, &v, 4);
        out.insert(out.end(), bytes, bytes + 4);
    }
    return out;
}

std::vector<uint8_t> WordBytes(uint32_t v)
{
    return { static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
        static_cast<uint8_t>(v >> 24) };
}

// A chunk of tag around the given sub-chunk bytes.
std::vector<uint8_t> Wrap(uint32_t tag, const std::vector<uint8_t>& inner)
{
    // Unlike a direct PutChunk call, this always declares the true length of its content.
    std::vector<uint8_t> out;
    PutChunk(out, tag, static_cast<int64_t>(inner.size()), inner);
    return out;
}

} // namespace

TEST_F(NoiseTest, ChunkRoundTripAndClamps)
{
    // A new object starts with pattern 4 and a grey gradient. Each setting changed below differs
    // from what the second object starts with or is checked after reading.
    CNoise noise;
    EXPECT_EQ(noise.PatternType(), 4u);
    EXPECT_EQ(noise.ValueFunction(), GetNoisePattern(4));
    EXPECT_TRUE(noise.Gradient().GetGreyFlag());
    noise.SetScale(0.5f, 0.25f);
    noise.SetAngle(0.75f);
    noise.SetPan(3.0f, -4.0f);
    noise.SetBlendAmount(0.5f);
    noise.SetPattern(21);
    noise.SetBlendMode(7);
    noise.SetSeed(0x0123456789ABCDEFull);
    noise.SetActive(false);
    vCMemFile stream;
    ASSERT_EQ(noise.Write(&stream), kResultOK);
    // The nine sub-chunks in their order.
    ASSERT_EQ(stream.Seek(12), kResultOK);
    const uint32_t order[] = { 'scal', 'angl', 'actv', 'pann', 'blam', 'type', 'blnd', 'grad', 'seed' };
    for (uint32_t tag : order) {
        uint32_t read = 0;
        int64_t size = 0;
        ASSERT_EQ(stream.ReadULong(&read), kResultOK);
        ASSERT_EQ(stream.ReadInt64(&size), kResultOK);
        EXPECT_EQ(read, tag);
        // Sizes count the payload only, so the next header lies that many bytes after the current
        // position.
        ASSERT_EQ(stream.Seek(stream.Tell() + size), kResultOK);
    }
    // Nothing may follow the ninth sub-chunk.
    EXPECT_EQ(stream.Tell(), stream.GetSize());

    ASSERT_EQ(stream.Seek(0), kResultOK);
    CNoise copy;
    ASSERT_EQ(copy.Read(&stream), kResultOK);
    EXPECT_EQ(copy.ScaleX(), 0.5f);
    EXPECT_EQ(copy.ScaleY(), 0.25f);
    EXPECT_EQ(copy.Angle(), 0.75f);
    EXPECT_EQ(copy.PanX(), 3.0f);
    EXPECT_EQ(copy.PanY(), -4.0f);
    EXPECT_EQ(copy.BlendAmount(), 0.5f);
    EXPECT_EQ(copy.PatternType(), 21u);
    EXPECT_EQ(copy.BlendMode(), 7u);
    // The stream holds only the mode number; the function pointer has to be looked up again while
    // reading.
    EXPECT_EQ(copy.CombineFunction(), GetNoiseCombineProc(7));
    EXPECT_EQ(copy.Seed(), 0x0123456789ABCDEFull);
    EXPECT_FALSE(copy.IsActive());
    EXPECT_TRUE(copy.Gradient().GetGreyFlag());

    struct ScaleCase {
        float x;
        float y;
        float expectedX;
    };
    // On reading, x is limited to between y / 30 and y * 30, and y is kept as it is. With y = 0.01
    // an x of 1.0 becomes 0.3, with y = 1.0 an x of 0.001 becomes 1/30, and 0.2 with 0.1 is
    // already in range.
    const ScaleCase scales[] = { { 1.0f, 0.01f, 0.3f }, { 0.001f, 1.0f, 1.0f / 30.0f }, { 0.2f, 0.1f, 0.2f } };
    for (const ScaleCase& c : scales) {
        std::vector<uint8_t> inner;
        PutChunk(inner, 'scal', 8, FloatBytes({ c.x, c.y }));
        FileInMemory file(Wrap('nois', inner));
        CNoise read;
        ASSERT_EQ(read.Read(file.Stream()), kResultOK);
        EXPECT_FLOAT_EQ(read.ScaleX(), c.expectedX);
        EXPECT_EQ(read.ScaleY(), c.y);
    }
}

TEST_F(NoiseTest, BlendModesAndTypesFromChunks)
{
    {
        std::vector<uint8_t> inner;
        PutChunk(inner, 'blnd', 4, WordBytes(12));
        // An unknown pattern number is kept as read, and its function becomes null instead of
        // falling back to a default pattern.
        PutChunk(inner, 'type', 4, WordBytes(40));
        FileInMemory file(Wrap('nois', inner));
        CNoise noise;
        ASSERT_EQ(noise.Read(file.Stream()), kResultOK);
        EXPECT_EQ(noise.BlendMode(), 12u);
        EXPECT_EQ(noise.CombineFunction(), GetNoiseCombineProc(12));
        EXPECT_EQ(noise.PatternType(), 40u);
        EXPECT_EQ(noise.ValueFunction(), nullptr);
    }
    {
        std::vector<uint8_t> inner;
        // Reading mode 11 also draws a second pattern at random, which steps the global generator.
        // The values below hold only if it starts at {0, 0}.
        PutChunk(inner, 'blnd', 4, WordBytes(11));
        FileInMemory file(Wrap('nois', inner));
        CNoise noise;
        ASSERT_EQ(noise.Read(file.Stream()), kResultOK);
        EXPECT_EQ(NoiseSeedState().z, 0x000343FDu); // stepped once from {0, 0}
        // Scales the low 16 bits of the random word to 0..37: 38 * 14916 = 566808, and shifting
        // right by 16 gives 8. The first pattern keeps its default.
        EXPECT_EQ(noise.SecondPatternType(), (38u * (0x9E343A44u & 0xFFFFu)) >> 16);
        EXPECT_EQ(noise.SecondValueFunction(), GetNoisePattern(noise.SecondPatternType()));
        EXPECT_EQ(noise.PatternType(), 4u);
        EXPECT_EQ(noise.CombineFunction(), nullptr);
    }
}

// Chunk sizes come from outside: a negative size, or one beyond what remains, is refused with 16;
// a foreign tag gives 6; a foreign sub-chunk is skipped by its size.
TEST_F(NoiseTest, DamagedChunks)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t expected;
        // Noise and light results differ in one case only: the shortened float fails where the tag
        // is known and is skipped where it is foreign.
        int32_t lightExpected; // angl is a foreign sub-chunk to a light
    };
    std::vector<uint8_t> negative;
    PutChunk(negative, 'nois', -12, {});
    std::vector<uint8_t> tooLong;
    PutChunk(tooLong, 'nois', 1000, {});
    std::vector<uint8_t> subNegative;
    // A size of -12 cancels the 12 header bytes, so a reader that skipped by it would land on the
    // same header again and never finish.
    PutChunk(subNegative, 'angl', -12, FloatBytes({ 1.0f }));
    std::vector<uint8_t> subTooLong;
    PutChunk(subTooLong, 'angl', 400, FloatBytes({ 1.0f }));
    std::vector<uint8_t> foreign;
    // The odd size of 3 shows that sub-chunks are not padded: the next header follows directly
    // after the third byte.
    PutChunk(foreign, 'zzzz', 3, { 1, 2, 3 });
    PutChunk(foreign, 'angl', 4, FloatBytes({ 2.5f }));
    std::vector<uint8_t> shortFloat;
    // A float needs 4 bytes and the chunk ends after 2, so the read has to stop at the end of the
    // data.
    PutChunk(shortFloat, 'angl', 2, { 0, 0 });
    const Case cases[] = {
        { "foreign tag", Wrap('nozz', {}), kResultBadArgument, kResultBadArgument },
        { "negative size", negative, kResultEndOfData, kResultEndOfData },
        { "size beyond the data", tooLong, kResultEndOfData, kResultEndOfData },
        { "negative sub-chunk size", Wrap('nois', subNegative), kResultEndOfData, kResultEndOfData },
        { "sub-chunk beyond the chunk", Wrap('nois', subTooLong), kResultEndOfData, kResultEndOfData },
        { "foreign sub-chunk skipped", Wrap('nois', foreign), kResultOK, kResultOK },
        { "float cut short", Wrap('nois', shortFloat), kResultEndOfData, kResultOK },
        { "header only", Wrap('nois', {}), kResultOK, kResultOK },
    };
    for (const Case& c : cases) {
        FileInMemory file(c.bytes);
        CNoise noise;
        EXPECT_EQ(noise.Read(file.Stream()), c.expected) << c.name;
        CLight light;
        // The light reader shares the rules (with its own tag).
        std::vector<uint8_t> lightBytes = c.bytes;
        // Changes the outer tag from 'nois' to 'lght' in stream byte order. The bytes of the
        // foreign tag do not match, so that case stays foreign to the light as well.
        if (lightBytes.size() >= 4 && std::memcmp(lightBytes.data(), "sion", 4) == 0)
            std::memcpy(lightBytes.data(), "thgl", 4);
        FileInMemory lightFile(lightBytes);
        EXPECT_EQ(light.Read(lightFile.Stream()), c.lightExpected) << "light: " << c.name;
    }
    FileInMemory file(Wrap('nois', foreign));
    CNoise noise;
    ASSERT_EQ(noise.Read(file.Stream()), kResultOK);
    // Proves that the skip ended exactly on the following header, which a success code alone would
    // not show.
    EXPECT_EQ(noise.Angle(), 2.5f);
}

TEST(LightTest, Defaults)
{
    CLight light;
    // The default direction has length 1. The diffuse vector is the direction times 65536, so
    // 0.4923660 becomes 32268. The half vector adds (0, 0, 1) to the direction, normalises the sum
    // and scales it the same way: 1.492366 / 1.727638 * 65536 = 56611.
    EXPECT_NEAR(light.Direction()[0], -0.6154574f, 1e-6f);
    EXPECT_NEAR(light.Direction()[1], 0.6154574f, 1e-6f);
    EXPECT_NEAR(light.Direction()[2], 0.4923660f, 1e-6f);
    EXPECT_EQ(std::vector<int32_t>(light.HalfVector(), light.HalfVector() + 3),
        (std::vector<int32_t> { -23347, 23347, 56611 }));
    EXPECT_EQ(std::vector<int32_t>(light.DiffuseVector(), light.DiffuseVector() + 3),
        (std::vector<int32_t> { -40335, 40335, 32268 }));
    // 0.8 * 65536 = 52428.8, rounded to the nearest integer.
    EXPECT_EQ(light.PhongStrengthFixed(), 52429);
    EXPECT_EQ(light.PhongExponent(), 42);
    uint32_t bits = 0;
    const float sharpness = light.PhongSharpness();
    std::memcpy(&bits, &sharpness, 4);
    // This is the float just below the one nearest to 0.4, which is 0x3ECCCCCD, so the check
    // compares bits and not a decimal literal.
    EXPECT_EQ(bits, 0x3ECCCCCCu);
    EXPECT_EQ(std::vector<int32_t>(light.PremultipliedColour(), light.PremultipliedColour() + 3),
        (std::vector<int32_t> { 255, 255, 255 }));
    EXPECT_TRUE(light.IsMetal());
    EXPECT_TRUE(light.IsActive());
    EXPECT_FALSE(light.SecondFlag());
    // 255 * 0.2 * 256 = 13056. The value is static and shared by all lights, so a test that
    // changes it affects this one.
    EXPECT_EQ(CLight::Ambient().red, 13056);
}

TEST(LightTest, SettersKeepTheIntegerForms)
{
    CLight light;
    struct ColourCase {
        uint32_t colour;
        int32_t r;
        int32_t g;
        int32_t b;
    };
    // Each channel is multiplied by alpha / 255: with alpha 128, 208 becomes 104 and 255 becomes
    // 128. Alpha 0 clears the colour and alpha 255 leaves it unchanged.
    const ColourCase colours[]
        = { { 0x80D0D0FFu, 104, 104, 128 }, { 0x00FFFFFFu, 0, 0, 0 }, { 0xFF102030u, 16, 32, 48 } };
    for (const ColourCase& c : colours) {
        light.SetColour(&c.colour);
        EXPECT_EQ(light.PremultipliedColour()[0], c.r) << std::hex << c.colour;
        EXPECT_EQ(light.PremultipliedColour()[1], c.g) << std::hex << c.colour;
        EXPECT_EQ(light.PremultipliedColour()[2], c.b) << std::hex << c.colour;
    }
    // The length is about 141.77, so the stored direction is 100 / 141.77 = 0.7053 and 10 / 141.77
    // = 0.0705.
    const float direction[3] = { 100.0f, -100.0f, 10.0f };
    light.SetDirection(direction);
    EXPECT_NEAR(light.Direction()[0], 0.7053456f, 1e-6f);
    EXPECT_NEAR(light.Direction()[1], -0.7053456f, 1e-6f);
    EXPECT_NEAR(light.Direction()[2], 0.0705346f, 1e-6f);
    // A zero vector has no length to divide by. The diffuse part becomes 0, and the half vector is
    // left as (0, 0, 1), or 65536 in its last component.
    const float zero[3] = { 0.0f, 0.0f, 0.0f };
    light.SetDirection(zero);
    EXPECT_EQ(light.HalfVector()[2], 65536);
    EXPECT_EQ(light.DiffuseVector()[0], 0);

    CLight copy;
    copy = light;
    EXPECT_EQ(copy.Colour(), light.Colour());
    EXPECT_EQ(copy.PhongExponent(), light.PhongExponent());
}

TEST(LightTest, ChunkRoundTrip)
{
    // Reading a light chunk can overwrite the shared ambient values, so they are kept here and put
    // back at the end.
    const LightAmbient saved = CLight::Ambient();
    CLight light;
    const float direction[3] = { 1.0f, 2.0f, 3.0f };
    light.SetDirection(direction);
    const uint32_t colour = 0xC0112233u;
    light.SetColour(&colour);
    light.SetPhongSharpness(0.75f);
    light.SetMetal(false);
    vCMemFile stream;
    ASSERT_EQ(light.Write(&stream), kResultOK);
    EXPECT_EQ(stream.GetSize(), 180);
    ASSERT_EQ(stream.Seek(4), kResultOK);
    int64_t size = 0;
    ASSERT_EQ(stream.ReadInt64(&size), kResultOK);
    // The stored size leaves out the 12-byte header: 180 - 12 = 168.
    EXPECT_EQ(size, 168);

    ASSERT_EQ(stream.Seek(0), kResultOK);
    CLight read;
    ASSERT_EQ(read.Read(&stream), kResultOK);
    for (int32_t i = 0; i < 3; ++i) {
        // The float direction is compared with a tolerance, but the integer vectors derived from
        // it must match exactly.
        EXPECT_NEAR(read.Direction()[i], light.Direction()[i], 1e-6f);
        EXPECT_EQ(read.HalfVector()[i], light.HalfVector()[i]);
        EXPECT_EQ(read.PremultipliedColour()[i], light.PremultipliedColour()[i]);
    }
    EXPECT_EQ(read.Colour(), colour);
    EXPECT_FLOAT_EQ(read.PhongSharpness(), 0.75f);
    EXPECT_EQ(read.PhongExponent(), light.PhongExponent());
    EXPECT_FALSE(read.IsMetal());

    // phsz 1.0 gives sharpness 0 and exponent 1; a chunk of only amst changes the ambient values only.
    std::vector<uint8_t> inner;
    PutChunk(inner, 'phsz', 4, FloatBytes({ 1.0f }));
    PutChunk(inner, 'amst', 4, FloatBytes({ 0.5f }));
    FileInMemory file(Wrap('lght', inner));
    CLight other;
    ASSERT_EQ(other.Read(file.Stream()), kResultOK);
    EXPECT_EQ(other.PhongSharpness(), 0.0f);
    EXPECT_EQ(other.PhongExponent(), 1);
    EXPECT_EQ(CLight::Ambient().strength, 0.5f);
    EXPECT_EQ(CLight::Ambient().red, 32640); // 255 x 0.5 x 256
    // The chunk has no direction, so the half vector must still equal that of a new light.
    EXPECT_EQ(other.HalfVector()[0], CLight().HalfVector()[0]);
    // Restores the shared values, so that tests running later find the ambient setting they
    // expect.
    CLight::SetAmbient(saved.colour, saved.strength);
}
