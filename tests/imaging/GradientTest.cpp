#include <imaging/CGradient.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int kEntries = CGradient::kTableSize;

struct PointSpec {
    uint32_t colour;
    float position;
};

// Little-endian byte builders for hand-made streams.
void PutU32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutF32(Bytes& out, float v)
{
    PutU32(out, std::bit_cast<uint32_t>(v));
}

Bytes TaggedForm(
    uint32_t type, uint32_t version, uint32_t grey, int32_t mode, int32_t count, const std::vector<PointSpec>& points)
{
    Bytes out;
    PutU32(out, type);
    PutU32(out, version);
    PutU32(out, grey);
    PutU32(out, static_cast<uint32_t>(mode));
    PutU32(out, static_cast<uint32_t>(count));
    for (const PointSpec& p : points) {
        PutF32(out, p.position);
        PutU32(out, p.colour);
    }
    return out;
}

Bytes Payload(int32_t count, const std::vector<PointSpec>& points)
{
    Bytes out;
    PutU32(out, static_cast<uint32_t>(count));
    for (const PointSpec& p : points) {
        PutU32(out, p.colour);
        PutF32(out, p.position);
    }
    return out;
}

void Load(vCMemFile& stream, const Bytes& bytes)
{
    if (!bytes.empty()) {
        ASSERT_EQ(stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())), kResultOK);
    }
    ASSERT_EQ(stream.Rewind(), kResultOK);
}

Bytes Contents(vCMemFile& stream)
{
    const unsigned char* data = stream.Data();
    return Bytes(data, data + stream.GetSize());
}

// A gradient holding exactly these points, set up through the tagged form.
void SetPoints(CGradient& gradient, const std::vector<PointSpec>& points, int32_t mode = 0, bool grey = false)
{
    vCMemFile stream;
    Load(stream, TaggedForm('grad', 1, grey ? 1 : 0, mode, static_cast<int32_t>(points.size()), points));
    ASSERT_EQ(gradient.Read(&stream), kResultOK);
}

std::vector<PointSpec> PointsOf(const CGradient& gradient)
{
    std::vector<PointSpec> out;
    for (int32_t i = 0; i < gradient.GetPointCount(); ++i)
        out.push_back({ gradient.GetPoint(i).colour, gradient.GetPoint(i).position });
    return out;
}

std::string Describe(const std::vector<PointSpec>& points)
{
    std::string out;
    char buffer[48];
    for (const PointSpec& p : points) {
        std::snprintf(buffer, sizeof buffer, "{%08X %.9g} ", p.colour, static_cast<double>(p.position));
        out += buffer;
    }
    return out;
}

const uint32_t* Table(CGradient& gradient)
{
    if (gradient.IsDirty())
        gradient.RebuildTable();
    return gradient.GetTable();
}

int Channel(uint32_t word, int shift)
{
    return static_cast<int>((word >> shift) & 0xFFu);
}

// ---- An independent evaluation in double precision ----
// For each table entry: which two points it lies between (by the same walk over the list in order, a
// segment from the previous point's index up to this point's index, the tail toward opaque white),
// and the ideal value there: the straight line, the smoothstep or the Catmull-Rom curve, in doubles.
// Channels are given as doubles in 0..255 (colour) or grey 0..65535 and alpha 0..255 (grey mode).
struct RefEntry {
    bool written;
    double channel[4]; // colour: a, r, g, b; grey: alpha, grey value
};

double Smoothstep(double u)
{
    return u * u * (3.0 - 2.0 * u);
}

double CatmullRom(double p1, double p2, double p3, double u)
{
    // Standard Catmull-Rom with the point before the start equal to the start.
    double p0 = p1;
    return 0.5
        * ((2.0 * p1) + (-p0 + p2) * u + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * u * u
            + (-p0 + 3.0 * p1 - 3.0 * p2 + p3) * u * u * u);
}

void Components(uint32_t colour, bool grey, double out[4])
{
    if (grey) {
        out[0] = (colour >> 24) & 0xFF;
        out[1] = std::floor(((colour >> 16 & 0xFF) + (colour >> 8 & 0xFF) + (colour & 0xFF)) / 3.0) * 257.0;
        out[2] = out[3] = 0;
        return;
    }
    out[0] = (colour >> 24) & 0xFF;
    out[1] = (colour >> 16) & 0xFF;
    out[2] = (colour >> 8) & 0xFF;
    out[3] = colour & 0xFF;
}

std::vector<RefEntry> Reference(const std::vector<PointSpec>& points, int mode, bool grey)
{
    std::vector<RefEntry> table(kEntries, RefEntry { false, { 0, 0, 0, 0 } });
    auto fill = [&](int first, int n, const double* a, const double* b, const double* c) {
        for (int j = 0; j < n; ++j) {
            double u = static_cast<double>(j) / n;
            RefEntry& e = table[first + j];
            e.written = true;
            for (int k = 0; k < 4; ++k) {
                double v = mode == 1 ? CatmullRom(a[k], b[k], c[k], u)
                                     : a[k] + (b[k] - a[k]) * (mode == -1 ? Smoothstep(u) : u);
                double top = grey && k == 1 ? 65535.0 : 255.0;
                e.channel[k] = std::clamp(v, 0.0, top);
            }
        }
    };
    double prev[4];
    Components(kBlack, grey, prev);
    int prevIndex = 0;
    for (size_t k = 0; k < points.size(); ++k) {
        // The index itself is defined in single precision (position * 4095 as a float, then rounded).
        float scaled = points[k].position * 4095.0f;
        int index = static_cast<int>(std::lround(scaled));
        double cur[4], next[4];
        Components(points[k].colour, grey, cur);
        Components(k + 1 < points.size() ? points[k + 1].colour : points[k].colour, grey, next);
        if (index > prevIndex)
            fill(prevIndex, index - prevIndex, prev, cur, next);
        std::copy(cur, cur + 4, prev);
        prevIndex = index;
    }
    double white[4];
    if (grey) {
        white[0] = 255;
        white[1] = 65535;
        white[2] = white[3] = 0;
    } else {
        std::fill(white, white + 4, 255.0);
    }
    if (prevIndex >= kEntries - 1) {
        table[kEntries - 1].written = true;
        std::copy(prev, prev + 4, table[kEntries - 1].channel);
    } else {
        fill(prevIndex, kEntries - 1 - prevIndex, prev, white, white);
        table[kEntries - 1].written = true;
        std::copy(white, white + 4, table[kEntries - 1].channel);
    }
    return table;
}

// The largest difference between the table and the reference, per kind of component: colour channels
// and alpha in 8-bit units, grey values in 16-bit units.
struct Deviation {
    double eightBit = 0;
    double grey = 0;
};

Deviation Compare(const uint32_t* table, const std::vector<RefEntry>& ref, bool grey)
{
    Deviation worst;
    for (int i = 0; i < kEntries; ++i) {
        uint32_t w = table[i];
        if (grey) {
            worst.eightBit = std::max(worst.eightBit, std::abs((w >> 24) - ref[i].channel[0]));
            worst.grey = std::max(worst.grey, std::abs((w & 0xFFFF) - ref[i].channel[1]));
            EXPECT_EQ(w & 0x00FF0000u, 0u) << "entry " << i;
        } else {
            worst.eightBit = std::max(worst.eightBit, std::abs(Channel(w, 24) - ref[i].channel[0]));
            for (int k = 1; k < 4; ++k)
                worst.eightBit = std::max(worst.eightBit, std::abs(Channel(w, 24 - 8 * k) - ref[i].channel[k]));
        }
    }
    return worst;
}

// ---- Construction and points ----

TEST(Gradient, NewGradientIsATwoPointLinearRampOfTypeGrad)
{
    CGradient gradient(kRed, kBlue);
    EXPECT_EQ(gradient.GetType(), 0x67726164u);
    EXPECT_EQ(gradient.GetPointCount(), 2);
    EXPECT_EQ(Describe(PointsOf(gradient)), Describe({ { kRed, 0.0f }, { kBlue, 1.0f } }));
    EXPECT_FALSE(gradient.GetGreyFlag());
    EXPECT_EQ(gradient.GetInterpolationMode(), CGradient::kModeLinear);
    EXPECT_TRUE(gradient.IsDirty());
    for (int i = 0; i < kEntries; ++i)
        ASSERT_EQ(gradient.GetTable()[i], 0u) << "the table starts zeroed";

    // Red at pos 0, blue at the last position of a 4096 ramp; sampling rebuilds the table.
    EXPECT_EQ(gradient.GetColourAt(0, 4096), kRed);
    EXPECT_EQ(gradient.GetColourAt(4095, 4096), kBlue);
    EXPECT_FALSE(gradient.IsDirty());
}

TEST(Gradient, SetPointPlacesReplacesOrRefuses)
{
    struct Case {
        float position;
        int32_t expectedIndex;
        std::vector<PointSpec> expected;
    };
    const uint32_t c = 0xFF123456u;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { 0.5f, 1, { { kBlack, 0.0f }, { c, 0.5f }, { kWhite, 1.0f } } },
        { 0.0f, 0, { { c, 0.0f }, { kWhite, 1.0f } } },
        { 1.0f, 1, { { kBlack, 0.0f }, { c, 1.0f } } },
        // Anything from 1 up to (not including) 2 replaces the last point, position and all.
        { 1.5f, 1, { { kBlack, 0.0f }, { c, 1.5f } } },
        { 2.5f, -1, { { kBlack, 0.0f }, { kWhite, 1.0f } } },
        { nan, -1, { { kBlack, 0.0f }, { kWhite, 1.0f } } },
        // Below the first point it goes in front.
        { -0.25f, 0, { { c, -0.25f }, { kBlack, 0.0f }, { kWhite, 1.0f } } },
    };
    for (const Case& tc : cases) {
        CGradient gradient(kBlack, kWhite);
        gradient.RebuildTable();
        EXPECT_EQ(gradient.SetPoint(c, tc.position), tc.expectedIndex) << tc.position;
        EXPECT_EQ(Describe(PointsOf(gradient)), Describe(tc.expected)) << tc.position;
        EXPECT_TRUE(gradient.IsDirty());
    }

    // Inserting keeps the order; a point at an existing position is replaced in place.
    CGradient gradient(kBlack, kWhite);
    EXPECT_EQ(gradient.SetPoint(kRed, 0.75f), 1);
    EXPECT_EQ(gradient.SetPoint(kGreen, 0.25f), 1);
    EXPECT_EQ(gradient.SetPoint(kBlue, 0.75f), 2);
    EXPECT_EQ(Describe(PointsOf(gradient)),
        Describe({ { kBlack, 0.0f }, { kGreen, 0.25f }, { kBlue, 0.75f }, { kWhite, 1.0f } }));
}

TEST(Gradient, SetPointGrowsAnEmptyList)
{
    CGradient gradient(kBlack, kWhite);
    SetPoints(gradient, {});
    ASSERT_EQ(gradient.GetPointCount(), 0);
    EXPECT_EQ(gradient.SetPoint(kRed, 0.5f), 0);
    EXPECT_EQ(gradient.SetPoint(kBlue, 0.25f), 0);
    // With points in the list the usual rules hold again: nothing goes beyond the last point.
    EXPECT_EQ(gradient.SetPoint(kGreen, 0.75f), -1);
    EXPECT_EQ(Describe(PointsOf(gradient)), Describe({ { kBlue, 0.25f }, { kRed, 0.5f } }));
}

TEST(Gradient, SetPointColourClampsTheIndex)
{
    CGradient gradient(kBlack, kWhite);
    gradient.SetPoint(kGreen, 0.5f);
    gradient.RebuildTable();
    gradient.SetPointColour(1, kRed);
    EXPECT_TRUE(gradient.IsDirty());
    gradient.SetPointColour(99, kBlue);
    gradient.SetPointColour(-3, 0xFF010203u);
    EXPECT_EQ(Describe(PointsOf(gradient)), Describe({ { 0xFF010203u, 0.0f }, { kRed, 0.5f }, { kBlue, 1.0f } }));

    CGradient empty(kBlack, kWhite);
    SetPoints(empty, {});
    empty.SetPointColour(0, kRed); // nothing to recolour, nothing breaks
    EXPECT_EQ(empty.GetPointCount(), 0);
}

// ---- The table ----

TEST(Gradient, LinearWorkedValues)
{
    CGradient gradient(kBlack, kWhite);
    const uint32_t* table = Table(gradient);
    // Entry 2047: f = floor(256 * 2047 / 4095) = 127, weight (127 * 0x810101) >> 23 = 127,
    // 255 * 127 / 256 = 126. Entry 2048: f = 128, weight 129, 255 * 129 / 256 = 128.
    EXPECT_EQ(table[0], kBlack);
    EXPECT_EQ(table[2047], 0xFF7E7E7Eu);
    EXPECT_EQ(table[2048], 0xFF808080u);
    // f = 255 from entry 4080 on gives weight 256: the end colour itself.
    EXPECT_EQ(table[4094], kWhite);
    EXPECT_EQ(table[4095], kWhite);
    for (int i = 1; i < kEntries; ++i)
        ASSERT_GE(table[i] & 0xFF, table[i - 1] & 0xFF) << "a black-to-white ramp never falls, entry " << i;
}

TEST(Gradient, SmoothHoldsTheEndsLongerThanLinear)
{
    CGradient linear(kBlack, kWhite);
    CGradient smooth(kBlack, kWhite);
    smooth.SetInterpolationMode(CGradient::kModeSmooth);
    const uint32_t* l = Table(linear);
    const uint32_t* s = Table(smooth);
    // Near the start the smoothstep is still 0 in 8 bits (f = 1: ((257^2 >> 16) * 196094) >> 24 = 0).
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(s[i], kBlack) << i;
    EXPECT_EQ(s[4095], kWhite);
    // Below the middle it lags the straight line, above it leads; it is symmetric in between.
    for (int i = 1; i < 2047; ++i)
        ASSERT_LE(s[i] & 0xFF, l[i] & 0xFF) << i;
    for (int i = 2049; i < 4095; ++i)
        ASSERT_GE(s[i] & 0xFF, l[i] & 0xFF) << i;
    EXPECT_NEAR(static_cast<int>(s[1024] & 0xFF), 255 * Smoothstep(1024.0 / 4095), 3);
    for (int i = 1; i < kEntries; ++i)
        ASSERT_GE(s[i] & 0xFF, s[i - 1] & 0xFF) << i;
}

TEST(Gradient, GreyWorkedValues)
{
    CGradient gradient(0xFF102030u, kWhite);
    gradient.SetGreyFlag(true);
    const uint32_t* table = Table(gradient);
    // floor((0x10 + 0x20 + 0x30) / 3) * 257 = 32 * 257 = 0x2020, alpha kept, bits 16-23 clear.
    EXPECT_EQ(CGradient::ToGreyWord(0xFF102030u), 0xFF002020u);
    EXPECT_EQ(CGradient::ToGreyWord(0x80FFFFFFu), 0x8000FFFFu);
    EXPECT_EQ(table[0], 0xFF002020u);
    EXPECT_EQ(table[4095], 0xFF00FFFFu);

    CGradient ramp(kBlack, kWhite);
    ramp.SetGreyFlag(true);
    // Entry 2048: f16 = floor(65536 * 2048 / 4095) = 32776; floor(32776 * 65535 / 65536) = 32775.
    EXPECT_EQ(Table(ramp)[2048], 0xFF008007u);
}

TEST(Gradient, TablesAgreeWithADoublePrecisionEvaluation)
{
    // Measured bounds, stated per mode. Linear and smooth quantise the fraction to 8 bits (256 j / n,
    // mapped onto 0..256) and truncate the mix, so an 8-bit channel may sit up to 2 below or above
    // the exact line; the smoothstep's 8-bit form adds one more step. The spline runs in single
    // precision and rounds, so it stays within 1. In grey mode the 16-bit fraction keeps the grey
    // value within 2 of the exact value in 65535ths and the alpha within 1.1; the 16-bit smoothstep
    // truncates three times, which costs up to 6 in grey (spline: 1 each).
    struct Case {
        const char* name;
        std::vector<PointSpec> points;
    };
    const std::vector<Case> cases = {
        { "black to white", { { kBlack, 0.0f }, { kWhite, 1.0f } } },
        { "three colours", { { kRed, 0.0f }, { 0x80FFFF00u, 0.3f }, { kBlue, 1.0f } } },
        { "alpha and overshoot",
            { { 0x00000000u, 0.0f }, { 0xFF20E040u, 0.1f }, { 0x10F00810u, 0.2f }, { 0xFFFFFFFFu, 0.9f },
                { 0xFF000000u, 1.0f } } },
        { "starts late, ends early", { { kGreen, 0.25f }, { 0xC0406080u, 0.5f } } },
        { "equal and unsorted positions",
            { { kRed, 0.0f }, { kGreen, 0.6f }, { kBlue, 0.6f }, { 0xFF808080u, 0.3f }, { kWhite, 1.0f } } },
    };
    struct ModeBound {
        int mode;
        double colour;
        double greyAlpha;
        double grey;
    };
    const ModeBound modes[] = { { 0, 2, 1.1, 2 }, { -1, 3, 1.1, 6 }, { 1, 1, 1, 1 } };
    for (const Case& tc : cases) {
        for (const ModeBound& m : modes) {
            for (bool grey : { false, true }) {
                CGradient gradient(kBlack, kWhite);
                SetPoints(gradient, tc.points, m.mode, grey);
                Deviation d = Compare(Table(gradient), Reference(tc.points, m.mode, grey), grey);
                SCOPED_TRACE(std::string(tc.name) + " mode " + std::to_string(m.mode) + (grey ? " grey" : ""));
                if (grey) {
                    EXPECT_LE(d.eightBit, m.greyAlpha);
                    EXPECT_LE(d.grey, m.grey);
                } else {
                    EXPECT_LE(d.eightBit, m.colour);
                }
            }
        }
    }
}

TEST(Gradient, SplineOfEqualPointsIsFlatAndHitsThePoints)
{
    CGradient gradient(kBlack, kWhite);
    const uint32_t x = 0x80402010u;
    SetPoints(gradient, { { x, 0.0f }, { x, 0.5f }, { x, 0.75f }, { kBlue, 1.0f } }, CGradient::kModeSpline);
    const uint32_t* table = Table(gradient);
    // P1 = P2 = P3 gives the constant over the first segment.
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(table[i], x) << i;
    // With P3 different the curve still starts at P1 (t = 0) but bends on the way: the blue channel
    // dips below its end value before the last point pulls it up (the overshoot is clamped, not lost).
    EXPECT_EQ(table[2048], x);
    EXPECT_LT(table[2600] & 0xFF, x & 0xFF);
    // The last segment (next = its own end) ends at the end colour.
    EXPECT_EQ(table[4095], kBlue);
}

TEST(Gradient, TableEdges)
{
    struct Case {
        const char* name;
        std::vector<PointSpec> points;
        int entry;
        uint32_t expected;
    };
    const Case cases[] = {
        // The first point at 0.25 (index round(1023.75) = 1024): a ramp from opaque black over 0..1023.
        { "late start, entry 0", { { kRed, 0.25f }, { kBlue, 1.0f } }, 0, kBlack },
        { "late start, entry 1024", { { kRed, 0.25f }, { kBlue, 1.0f } }, 1024, kRed },
        // The last point at 0.5 (index round(2047.5) = 2048): a ramp toward white over 2048..4094,
        // the last entry white too.
        { "early end, entry 2048", { { kRed, 0.0f }, { kBlue, 0.5f } }, 2048, kBlue },
        { "early end, entry 4094", { { kRed, 0.0f }, { kBlue, 0.5f } }, 4094, kWhite },
        { "early end, entry 4095", { { kRed, 0.0f }, { kBlue, 0.5f } }, 4095, kWhite },
        // A single point at 0 ramps from itself to white; at 1 from black to itself.
        { "single at 0, entry 0", { { kGreen, 0.0f } }, 0, kGreen },
        { "single at 0, entry 4095", { { kGreen, 0.0f } }, 4095, kWhite },
        { "single at 1, entry 0", { { kGreen, 1.0f } }, 0, kBlack },
        { "single at 1, entry 4095", { { kGreen, 1.0f } }, 4095, kGreen },
        // Two points at the same position: the second fills nothing but starts the next segment.
        { "equal positions, entry 2048", { { kRed, 0.0f }, { kGreen, 0.5f }, { kBlue, 0.5f }, { kWhite, 1.0f } }, 2048,
            kBlue },
        { "equal positions, entry 2047", { { kRed, 0.0f }, { kGreen, 0.5f }, { kBlue, 0.5f }, { kWhite, 1.0f } }, 2047,
            kGreen },
        // The index is position * 4095 in single precision: 0.9f gives 3685.49990 exactly, which is
        // 3685.5 as a float and so entry 3686.
        { "single-precision index", { { kBlack, 0.0f }, { kRed, 0.9f }, { kWhite, 1.0f } }, 3686, kRed },
        // Positions outside 0..1 are clamped onto the table's ends.
        { "far past the end", { { kRed, 0.0f }, { kBlue, 1e30f } }, 4095, kBlue },
        { "before the start", { { kRed, -3.0f }, { kBlue, 1.0f } }, 0, kRed },
    };
    for (const Case& tc : cases) {
        CGradient gradient(kBlack, kWhite);
        SetPoints(gradient, tc.points);
        EXPECT_EQ(Table(gradient)[tc.entry], tc.expected) << tc.name;
    }

    // A list with no points is a black-to-white ramp over 0..4094 (and white at 4095).
    CGradient empty(kBlack, kWhite);
    SetPoints(empty, {});
    CGradient ramp(kBlack, kWhite);
    const uint32_t* e = Table(empty);
    const uint32_t* r = Table(ramp);
    for (int i = 0; i < kEntries; ++i)
        ASSERT_EQ(e[i], r[i]) << i;
}

TEST(Gradient, WildPositionsStayInsideTheTable)
{
    // Runs under AddressSanitizer: positions from a stream far outside 0..1, infinite or NaN, in any
    // order and in every mode, must neither write outside the table nor trip on float conversion.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<PointSpec> points = { { kRed, 2.0f }, { kGreen, -inf }, { kBlue, nan }, { kWhite, inf },
        { kRed, -1e38f }, { kGreen, 0.5f }, { kBlue, 1.0000001f } };
    for (int mode : { 0, 1, -1, 7 }) {
        for (bool grey : { false, true }) {
            CGradient gradient(kBlack, kWhite);
            SetPoints(gradient, points, mode, grey);
            gradient.RebuildTable();
            EXPECT_FALSE(gradient.IsDirty());
            gradient.GetColourAt(4999, 5000);
        }
    }
}

TEST(Gradient, UnknownModesKeepTheirValueAndFillNothing)
{
    CGradient gradient(kRed, kBlue);
    gradient.SetInterpolationMode(5);
    const uint32_t* table = Table(gradient);
    for (int i = 0; i < kEntries - 1; ++i)
        ASSERT_EQ(table[i], 0u) << i;
    // The last point still lands in the last entry.
    EXPECT_EQ(table[4095], kBlue);
    EXPECT_EQ(gradient.GetInterpolationMode(), 5);
}

// ---- Sampling ----

TEST(Gradient, ShortRangesPickEntriesWithoutBlending)
{
    CGradient gradient(kRed, kBlue);
    const uint32_t* table = Table(gradient);
    for (int32_t range : { 1, 2, 100, 2047 })
        for (int32_t pos = 0; pos < range; ++pos)
            ASSERT_EQ(gradient.GetColourAt(pos, range), table[(4096 * pos) / range]) << pos << " of " << range;
    // 100 entries use 0, 40, 81, ...
    EXPECT_EQ(gradient.GetColourAt(1, 100), table[40]);
    EXPECT_EQ(gradient.GetColourAt(2, 100), table[81]);
    // Out of range: clamped to the ramp's ends; an empty range gives entry 0.
    EXPECT_EQ(gradient.GetColourAt(-5, 100), table[0]);
    EXPECT_EQ(gradient.GetColourAt(100, 100), table[(4096 * 99) / 100]);
    EXPECT_EQ(gradient.GetColourAt(7, 0), table[0]);
    EXPECT_EQ(gradient.GetColourAt(INT32_MAX, 5000), gradient.GetColourAt(4999, 5000));
}

TEST(Gradient, LongRangesBlendNeighbouringEntries)
{
    // Against the ideal: the sample at pos of range lies at table position pos * 4095 / range, between
    // two entries; the result is within 1 of the exact mix of those entries, channel by channel.
    for (bool grey : { false, true }) {
        CGradient gradient(kBlack, kWhite);
        SetPoints(gradient,
            { { 0x20FF0000u, 0.0f }, { 0xFF00FF80u, 0.001f }, { 0x80102030u, 0.002f }, { kWhite, 1.0f } },
            CGradient::kModeLinear, grey);
        const uint32_t* table = Table(gradient);
        for (int32_t range : { 2048, 4096, 5000, 1 << 20 }) {
            for (int32_t step = 0; step < 4000; ++step) {
                int32_t pos = static_cast<int32_t>(static_cast<int64_t>(range - 1) * step / 3999);
                double x = static_cast<double>(pos) * 4095.0 / range;
                int i = static_cast<int>(x);
                double frac = x - i;
                uint32_t sample = gradient.GetColourAt(pos, range);
                uint32_t a = table[i], b = table[std::min(i + 1, kEntries - 1)];
                // The fraction is cut to 8 bits (and in colour mode mapped onto 0..256), so the sample may
                // be off by up to 2/256 of the step between the entries, plus 1 for the truncated mix.
                auto check = [&](double actual, double p, double q, const char* what) {
                    ASSERT_NEAR(actual, p + (q - p) * frac, std::abs(q - p) / 128 + 1)
                        << what << " at " << pos << " of " << range;
                };
                if (grey) {
                    check(sample & 0xFFFF, a & 0xFFFF, b & 0xFFFF, "grey");
                    check(sample >> 24, a >> 24, b >> 24, "alpha");
                    ASSERT_EQ(sample & 0x00FF0000u, 0u);
                } else {
                    for (int shift = 0; shift < 32; shift += 8)
                        check(Channel(sample, shift), Channel(a, shift), Channel(b, shift), "channel");
                }
            }
        }
    }
}

TEST(Gradient, LongRangeWorkedValues)
{
    CGradient gradient(kBlack, kWhite);
    const uint32_t* table = Table(gradient);
    // range 8190, pos 1: x = 1048320 / 8190 = 128, entry 0 halfway (f = 128) toward entry 1:
    // weight (128 * 0x810101) >> 23 = 129, and entry 1 is 0 too (f = 0 at j = 1), so black.
    EXPECT_EQ(gradient.GetColourAt(1, 8190), table[0]);
    // pos 4095 of 8190: x = 4095 * 128 = 524160, entry 2047, f = 128 toward entry 2048:
    // 0x7E + 129 * (0x80 - 0x7E) / 256 = 0x7F.
    EXPECT_EQ(gradient.GetColourAt(4095, 8190), 0xFF7F7F7Fu);

    gradient.SetGreyFlag(true);
    const uint32_t* grey = Table(gradient);
    // Grey: V = V2047 + floor(128 * (V2048 - V2047) / 256).
    uint32_t v0 = grey[2047] & 0xFFFF, v1 = grey[2048] & 0xFFFF;
    EXPECT_EQ(gradient.GetColourAt(4095, 8190), 0xFF000000u | (v0 + (128 * (v1 - v0)) / 256));
}

// ---- The tagged stream form ----

TEST(Gradient, WritesTheTaggedFormByteForByte)
{
    CGradient gradient(kRed, kBlue);
    gradient.SetGreyFlag(true);
    gradient.SetInterpolationMode(CGradient::kModeSmooth);
    ASSERT_EQ(gradient.SetPoint(0x80102030u, 0.5f), 1);
    vCMemFile stream;
    ASSERT_EQ(gradient.Write(&stream), kResultOK);
    const Bytes expected = {
        'd', 'a', 'r', 'g', // type code 'grad' as a little-endian word
        1, 0, 0, 0, // version
        1, 0, 0, 0, // grey flag
        0xFF, 0xFF, 0xFF, 0xFF, // mode -1
        3, 0, 0, 0, // points
        0, 0, 0, 0, 0x00, 0x00, 0xFF, 0xFF, // 0.0, red
        0, 0, 0, 0x3F, 0x30, 0x20, 0x10, 0x80, // 0.5, 0x80102030
        0, 0, 0x80, 0x3F, 0xFF, 0x00, 0x00, 0xFF, // 1.0, blue
    };
    EXPECT_EQ(Contents(stream), expected);
}

TEST(Gradient, TaggedFormRoundTrips)
{
    CGradient source(kRed, kBlue);
    source.SetInterpolationMode(CGradient::kModeSpline);
    source.SetPoint(0x7F00FF00u, 0.125f);
    source.SetPoint(0x01020304u, 0.875f);
    vCMemFile stream;
    ASSERT_EQ(source.Write(&stream), kResultOK);
    const int64_t written = stream.GetSize();
    ASSERT_EQ(stream.Rewind(), kResultOK);

    CGradient target(kBlack, kWhite);
    target.SetGreyFlag(true);
    ASSERT_EQ(target.Read(&stream), kResultOK);
    EXPECT_EQ(stream.Tell(), written) << "Read consumes exactly what Write wrote";
    EXPECT_EQ(Describe(PointsOf(target)), Describe(PointsOf(source)));
    EXPECT_FALSE(target.GetGreyFlag());
    EXPECT_EQ(target.GetInterpolationMode(), CGradient::kModeSpline);
    EXPECT_TRUE(target.IsDirty());
    const uint32_t* a = Table(source);
    const uint32_t* b = Table(target);
    for (int i = 0; i < kEntries; ++i)
        ASSERT_EQ(a[i], b[i]) << i;

    // Read stores what it is given, unsorted, and a negative count is an empty list.
    CGradient unsorted(kBlack, kWhite);
    SetPoints(unsorted, { { kRed, 0.9f }, { kBlue, 0.1f } });
    EXPECT_EQ(Describe(PointsOf(unsorted)), Describe({ { kRed, 0.9f }, { kBlue, 0.1f } }));
    vCMemFile negative;
    Load(negative, TaggedForm('grad', 1, 0, 0, -4, {}));
    EXPECT_EQ(unsorted.Read(&negative), kResultOK);
    EXPECT_EQ(unsorted.GetPointCount(), 0);
}

struct Snapshot {
    std::string points;
    bool grey;
    int32_t mode;
};
Snapshot Take(const CGradient& g)
{
    return { Describe(PointsOf(g)), g.GetGreyFlag(), g.GetInterpolationMode() };
}
void ExpectSame(const Snapshot& a, const Snapshot& b, const std::string& what)
{
    EXPECT_EQ(a.points, b.points) << what;
    EXPECT_EQ(a.grey, b.grey) << what;
    EXPECT_EQ(a.mode, b.mode) << what;
}

// A form that does not read, and the result its read gives.
struct Refusal {
    const char* name;
    Bytes bytes;
    int32_t expected;
};

// Every truncation of a valid form: each reads no further than its end.
void AddTruncations(std::vector<Refusal>& cases, const Bytes& valid)
{
    for (size_t n = 1; n < valid.size(); ++n)
        cases.push_back({ "truncated", Bytes(valid.begin(), valid.begin() + static_cast<long>(n)), kResultEndOfData });
}

// Reads each form into a green-to-white gradient (with a red point in the middle where asked): the
// read gives the case's result and leaves the gradient as it was.
void ExpectRefusals(const std::vector<Refusal>& cases, int32_t (CGradient::*read)(vCStream*), bool middlePoint)
{
    for (const Refusal& tc : cases) {
        CGradient gradient(kGreen, kWhite);
        if (middlePoint)
            gradient.SetPoint(kRed, 0.5f);
        const Snapshot before = Take(gradient);
        vCMemFile stream;
        Load(stream, tc.bytes);
        std::string what = std::string(tc.name) + " (" + std::to_string(tc.bytes.size()) + " bytes)";
        EXPECT_EQ((gradient.*read)(&stream), tc.expected) << what;
        ExpectSame(Take(gradient), before, what);
    }
}

TEST(Gradient, RefusesMalformedTaggedFormsAndStaysAsItWas)
{
    const std::vector<PointSpec> two = { { kRed, 0.0f }, { kBlue, 1.0f } };
    std::vector<Refusal> cases = {
        { "empty", {}, kResultEndOfData },
        { "type code in the wrong byte order", TaggedForm('darg', 1, 1, -1, 2, two), kResultBadArgument },
        { "version 2", TaggedForm('grad', 2, 1, -1, 2, two), kResultBadArgument },
        { "version 0", TaggedForm('grad', 0, 1, -1, 2, two), kResultBadArgument },
        { "one point short", TaggedForm('grad', 1, 1, -1, 3, two), kResultEndOfData },
        { "count far beyond the data", TaggedForm('grad', 1, 1, -1, INT32_MAX, two), kResultEndOfData },
        { "count beyond the data, none there", TaggedForm('grad', 1, 1, -1, 0x10000000, {}), kResultEndOfData },
    };
    AddTruncations(cases, TaggedForm('grad', 1, 1, -1, 2, two));
    ExpectRefusals(cases, &CGradient::Read, true);
    CGradient gradient(kRed, kBlue);
    EXPECT_EQ(gradient.Read(nullptr), kResultBadArgument);
    EXPECT_EQ(gradient.Write(nullptr), kResultBadArgument);
}

// ---- The resource payload ----

TEST(Gradient, ReadsTheResourcePayloadThroughSetPoint)
{
    // Points at 0 and 1 replace the end points, the others go between.
    CGradient gradient(kBlack, kWhite);
    vCMemFile stream;
    Load(stream, Payload(3, { { kRed, 0.0f }, { kGreen, 0.5f }, { kBlue, 1.0f } }));
    ASSERT_EQ(gradient.ReadPointList(&stream), kResultOK);
    EXPECT_EQ(Describe(PointsOf(gradient)), Describe({ { kRed, 0.0f }, { kGreen, 0.5f }, { kBlue, 1.0f } }));
    EXPECT_EQ(stream.Tell(), 28);

    // Existing points stay; the payload's are placed among them, in any order.
    vCMemFile more;
    Load(more, Payload(2, { { 0xFF111111u, 0.75f }, { 0xFF222222u, 0.25f } }));
    ASSERT_EQ(gradient.ReadPointList(&more), kResultOK);
    EXPECT_EQ(Describe(PointsOf(gradient)),
        Describe(
            { { kRed, 0.0f }, { 0xFF222222u, 0.25f }, { kGreen, 0.5f }, { 0xFF111111u, 0.75f }, { kBlue, 1.0f } }));

    // No points, or a negative count: nothing changes and nothing fails.
    for (int32_t count : { 0, -1 }) {
        vCMemFile none;
        Load(none, Payload(count, {}));
        EXPECT_EQ(gradient.ReadPointList(&none), kResultOK);
        EXPECT_EQ(gradient.GetPointCount(), 5);
    }
}

TEST(Gradient, RefusesMalformedPayloadsAndStaysAsItWas)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Refusal> cases = {
        { "empty", {}, kResultEndOfData },
        { "a point beyond every other", Payload(2, { { kRed, 0.5f }, { kBlue, 2.5f } }), kResultReadFailure },
        { "a NaN position", Payload(2, { { kRed, 0.5f }, { kBlue, nan } }), kResultReadFailure },
        { "count far beyond the data", Payload(INT32_MAX, { { kRed, 0.5f } }), kResultEndOfData },
    };
    AddTruncations(cases, Payload(2, { { kRed, 0.5f }, { kBlue, 0.75f } }));
    ExpectRefusals(cases, &CGradient::ReadPointList, false);
    CGradient gradient(kRed, kBlue);
    EXPECT_EQ(gradient.ReadPointList(nullptr), kResultBadArgument);
}

} // namespace
