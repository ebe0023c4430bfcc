#include <ui/managers/CGradientDef.h>

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStream.h>
#include <ui/managers/PresetText.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>

namespace {

float Clamp01(float v)
{
    const float above = v > 0.0f ? v : 0.0f; // also NaN
    return above < 1.0f ? above : 1.0f;
}

// a when pick is set, else b, chosen by a bit mask: both are computed, and the choice is not a branch
// (the compiler keeps a choice between two computed quotients a branch, and the loop then does not
// vectorise).
inline float Pick(bool pick, float a, float b)
{
    const uint32_t mask = 0u - static_cast<uint32_t>(pick);
    return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & mask) | (std::bit_cast<uint32_t>(b) & ~mask));
}

// v, or 0 for an infinity or NaN (told by the exponent bits, which keeps row loops free of calls).
float Finite(float v)
{
    return (std::bit_cast<uint32_t>(v) & 0x7F800000u) != 0x7F800000u ? v : 0.0f;
}

// One segment from a (at f = 0) to b (at f = 1) whose halfway value c = (a + b) / 2 lies at the midpoint
// m. The knots are ..., previous stop, p0 = a, c at m, p1 = b, next stop: below m the piece runs over
// P0 = (previous + a) / 2, P1 = a, P2 = c, P3 = b with g = f / m; above it over P0 = a, P1 = c, P2 = b,
// P3 = (b + next) / 2 with g = (f - m) / (1 - m). The straight value L = P1 + (P2 - P1) * g; the spline
//   q = 0.5 * (2 P1 + (P2 - P0) g + (2 P0 - 5 P1 + 4 P2 - P3) g^2 + (3 (P1 - P2) - P0 + P3) g^3)
// is limited to 0..1 and mixed in by smooth: L + (q - L) * smooth.
// m is used clamped to 0..1; a midpoint of 0 gives g = 0 at the stop itself (its own value) and the
// upper piece right after it, so nothing divides by zero.
float Segment(
    float a, float b, float m, float f, std::optional<float> previous, std::optional<float> next, float smooth)
{
    m = Clamp01(m);
    f = Clamp01(f);
    float c = (a + b) / 2.0f;
    float g;
    float p0, p1, p2, p3;
    if (f <= m) {
        g = m > 0.0f ? f / m : 0.0f;
        p0 = previous ? (*previous + a) / 2.0f : a;
        p1 = a;
        p2 = c;
        p3 = b;
    } else {
        g = (f - m) / (1.0f - m); // f > m, so 1 - m > 0
        p0 = a;
        p1 = c;
        p2 = b;
        p3 = next ? (b + *next) / 2.0f : b;
    }
    float straight = p1 + (p2 - p1) * g;
    if (!(smooth > 0.0f))
        return straight;
    float g2 = g * g;
    float g3 = g2 * g;
    float q = 0.5f
        * (2.0f * p1 + (p2 - p0) * g + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * g2
            + (3.0f * (p1 - p2) - p0 + p3) * g3);
    q = Clamp01(q);
    return straight + (q - straight) * smooth;
}

// Where u falls among stops ordered by position: the index of the last stop at or below u, or -1 before
// the first.
template<typename P> int32_t LastAtOrBelow(const std::vector<P>& points, float u)
{
    auto after = std::upper_bound(
        points.begin(), points.end(), u, [](float value, const P& point) { return value < point.position; });
    return static_cast<int32_t>(after - points.begin()) - 1;
}

// The value of a stop list at u, with value(i) giving stop i's value (limit: clamp the segment's values
// to 0..1 before interpolating).
template<typename P, typename V>
float Evaluate(const std::vector<P>& points, float u, float smooth, V value, bool limit)
{
    int32_t count = static_cast<int32_t>(points.size());
    int32_t i = LastAtOrBelow(points, u);
    if (i < 0)
        return value(0);
    if (i >= count - 1)
        return value(count - 1);
    const P& s0 = points[static_cast<size_t>(i)];
    const P& s1 = points[static_cast<size_t>(i + 1)];
    auto v = [&](int32_t k) { return limit ? Clamp01(value(k)) : value(k); };
    float span = s1.position - s0.position;
    float f = span > 0.0f ? (u - s0.position) / span : 1.0f;
    std::optional<float> previous;
    if (i > 0 && points[static_cast<size_t>(i - 1)].position != s0.position)
        previous = v(i - 1);
    std::optional<float> next;
    if (i + 2 < count && points[static_cast<size_t>(i + 2)].position != s1.position)
        next = v(i + 2);
    return Segment(v(i), v(i + 1), s1.midpoint, f, previous, next, smooth);
}

template<typename P> void InsertOrdered(std::vector<P>& points, const P& point)
{
    auto at = std::upper_bound(points.begin(), points.end(), point.position,
        [](float value, const P& element) { return value < element.position; });
    points.insert(at, point);
}

int32_t WriteMemoryAsChunk(vCStream* stream, uint32_t tag, vCMemFile& memory)
{
    int64_t size = memory.GetSize();
    if (size > INT32_MAX)
        return kResultBadArgument;
    static const unsigned char kNothing = 0;
    return WriteBytesChunk(stream, tag, size > 0 ? memory.Data() : &kNothing, static_cast<int32_t>(size));
}

} // namespace

namespace {

// One stop list prepared for evaluating many positions: the positions, and per segment (between stop i
// and stop i + 1) its span and clamped midpoint and, per channel, the constants of both halves of the
// segment. Every constant is the same float expression Segment computes from the stops, so the
// evaluation below gives the same bits as Evaluate and Segment; only the work that depends on the stops
// alone is done once.
struct PreparedHalf {
    float p1, d; // straight value p1 + d g
    float k0, k1, k2, k3; // spline 0.5 (k0 + k1 g + k2 g^2 + k3 g^3)
};

// a where mask is all ones, b where it is 0.
inline float Masked(uint32_t mask, float a, float b)
{
    return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & mask) | (std::bit_cast<uint32_t>(b) & ~mask));
}

// Where a run's positions fall in their segment: f = (u - p) / span held to 0..1 (1 when the segment
// has no span), which side of the midpoint m it lies on (f <= m: below), and g on that side:
// f / m below (0 for a midpoint of 0), (f - m) / (1 - m) above. Both sides' g are computed and the one
// of f's side kept by a mask, so the loop has no branches and vectorises; below[r] is all ones or 0.
// f <= m is compared on the bits: both lie in 0..1, never -0 or NaN, where floats order as their bits
// do.
void SegmentPlaces(const float* us, int32_t count, float p, float span, float m, float* gs, uint32_t* below)
{
    const bool spanned = span > 0.0f;
    const float spanDivisor = spanned ? span : 1.0f;
    const bool positive = m > 0.0f;
    const float lowerDivisor = positive ? m : 1.0f;
    const float lowerScale = positive ? 1.0f : 0.0f;
    const float upperSpan = 1.0f - m;
    const int32_t mBits = std::bit_cast<int32_t>(m);
    for (int32_t r = 0; r < count; ++r) {
        const float raw = Pick(spanned, (us[r] - p) / spanDivisor, 1.0f);
        const float above = Pick(raw > 0.0f, raw, 0.0f); // Clamp01 by masks
        const float f = Pick(above < 1.0f, above, 1.0f);
        // all ones when f <= m: the bit patterns' difference less one is negative (no overflow in 0..1)
        const uint32_t lower = static_cast<uint32_t>((std::bit_cast<int32_t>(f) - mBits - 1) >> 31);
        gs[r] = Masked(lower, (f / lowerDivisor) * lowerScale, (f - m) / upperSpan);
        below[r] = lower;
    }
}

// One channel of a run, straight lines only: p1 + d g with the constants of each position's half.
void StraightRun(const float* gs, const uint32_t* below, float* plane, int32_t count, const PreparedHalf& lower,
    const PreparedHalf& upper)
{
    const PreparedHalf lo = lower, up = upper;
    for (int32_t r = 0; r < count; ++r)
        plane[r] = Masked(below[r], lo.p1, up.p1) + Masked(below[r], lo.d, up.d) * gs[r];
}

// One channel of a run with the spline mixed in by smooth (> 0).
void SplineRun(const float* gs, const uint32_t* below, float* plane, int32_t count, const PreparedHalf& lower,
    const PreparedHalf& upper, float smooth)
{
    const PreparedHalf lo = lower, up = upper;
    for (int32_t r = 0; r < count; ++r) {
        const uint32_t side = below[r];
        const float g = gs[r];
        const float g2 = g * g;
        const float g3 = g2 * g;
        const float straight = Masked(side, lo.p1, up.p1) + Masked(side, lo.d, up.d) * g;
        const float q = Clamp01(0.5f
            * (Masked(side, lo.k0, up.k0) + Masked(side, lo.k1, up.k1) * g + Masked(side, lo.k2, up.k2) * g2
                + Masked(side, lo.k3, up.k3) * g3));
        plane[r] = straight + (q - straight) * smooth;
    }
}

// Scratch rows for one run's places.
struct RunScratch {
    float* gs;
    uint32_t* below;
};

template<int Channels> struct PreparedList {
    std::vector<float> positions;
    std::vector<float> spans;
    std::vector<float> midpoints;
    std::vector<std::array<PreparedHalf, 2 * Channels>> halves; // per segment: lower halves, upper halves
    std::array<float, Channels> first {}, last {}; // unlimited values before the first and after the last
    bool ordered { false }; // positions non-decreasing and not NaN: a remembered segment can be checked
    int32_t hint { 0 };

    static PreparedHalf Half(float p0, float p1, float p2, float p3)
    {
        PreparedHalf h;
        h.p1 = p1;
        h.d = p2 - p1;
        h.k0 = 2.0f * p1;
        h.k1 = p2 - p0;
        h.k2 = 2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3;
        h.k3 = 3.0f * (p1 - p2) - p0 + p3;
        return h;
    }

    // value(k, channel) is stop k's value; limit clamps the segment values (not first and last).
    template<typename P, typename V> void Prepare(const std::vector<P>& points, V value, bool limit)
    {
        const int32_t count = static_cast<int32_t>(points.size());
        positions.resize(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            positions[static_cast<size_t>(i)] = points[static_cast<size_t>(i)].position;
        ordered = true;
        for (int32_t k = 0; k < Channels; ++k) {
            first[static_cast<size_t>(k)] = value(0, k);
            last[static_cast<size_t>(k)] = value(count - 1, k);
        }
        auto v = [&](int32_t i, int32_t k) { return limit ? Clamp01(value(i, k)) : value(i, k); };
        spans.resize(static_cast<size_t>(count - 1));
        midpoints.resize(static_cast<size_t>(count - 1));
        halves.resize(static_cast<size_t>(count - 1));
        for (int32_t i = 0; i + 1 < count; ++i) {
            const float p = positions[static_cast<size_t>(i)];
            const float q = positions[static_cast<size_t>(i + 1)];
            if (!(p <= q))
                ordered = false;
            spans[static_cast<size_t>(i)] = q - p;
            midpoints[static_cast<size_t>(i)] = Clamp01(points[static_cast<size_t>(i + 1)].midpoint);
            for (int32_t k = 0; k < Channels; ++k) {
                const float a = v(i, k);
                const float b = v(i + 1, k);
                const float c = (a + b) / 2.0f;
                const bool hasPrevious = i > 0 && positions[static_cast<size_t>(i - 1)] != p;
                const bool hasNext = i + 2 < count && positions[static_cast<size_t>(i + 2)] != q;
                const float p0 = hasPrevious ? (v(i - 1, k) + a) / 2.0f : a;
                const float p3 = hasNext ? (b + v(i + 2, k)) / 2.0f : b;
                halves[static_cast<size_t>(i)][static_cast<size_t>(k)] = Half(p0, a, c, b);
                halves[static_cast<size_t>(i)][static_cast<size_t>(Channels + k)] = Half(a, c, b, p3);
            }
        }
        for (float p : positions)
            if (!(p == p))
                ordered = false;
    }

    // The index of the last stop at or below u, or -1 (as LastAtOrBelow); u is never NaN.
    int32_t Locate(float u)
    {
        const int32_t count = static_cast<int32_t>(positions.size());
        if (ordered) {
            // The first stop above u is unique in an ordered list: the last answer usually still holds.
            const int32_t j = hint;
            if ((j == 0 || positions[static_cast<size_t>(j - 1)] <= u)
                && (j == count || u < positions[static_cast<size_t>(j)]))
                return j - 1;
        }
        const auto after = std::upper_bound(positions.begin(), positions.end(), u);
        hint = static_cast<int32_t>(after - positions.begin());
        return hint - 1;
    }

    // The channels at us[0, count) (each 0..1) into planes[k][0, count), as Evaluate gives them: the
    // positions are taken in runs that fall in one place (before the first stop, in one segment, after
    // the last stop), and each run is one plain loop.
    void Run(const float* us, int32_t count, float smooth, float* const* planes, const RunScratch& scratch)
    {
        const int32_t stops = static_cast<int32_t>(positions.size());
        int32_t n = 0;
        while (n < count) {
            const int32_t i = Locate(us[n]);
            int32_t end = n + 1;
            if (ordered) {
                // In an ordered list the place of u is the one with positions[i] <= u < positions[i + 1].
                const float lo = i >= 0 ? positions[static_cast<size_t>(i)] : -INFINITY;
                const float hi = i + 1 < stops ? positions[static_cast<size_t>(i + 1)] : INFINITY;
                // Eight positions at a time while all eight stay (a test without branches), then one by one.
                while (end + 8 <= count) {
                    uint32_t inside = 1;
                    for (int32_t j = 0; j < 8; ++j)
                        inside &= static_cast<uint32_t>(lo <= us[end + j]) & static_cast<uint32_t>(us[end + j] < hi);
                    if (!inside)
                        break;
                    end += 8;
                }
                while (end < count && lo <= us[end] && us[end] < hi)
                    ++end;
            }
            if (i < 0 || i >= stops - 1) {
                for (int32_t k = 0; k < Channels; ++k) {
                    const float v = i < 0 ? first[static_cast<size_t>(k)] : last[static_cast<size_t>(k)];
                    std::fill(planes[k] + n, planes[k] + end, v);
                }
            } else {
                SegmentRun(us + n, end - n, positions[static_cast<size_t>(i)], spans[static_cast<size_t>(i)],
                    midpoints[static_cast<size_t>(i)], halves[static_cast<size_t>(i)], smooth, planes, n, scratch);
            }
            n = end;
        }
    }

    // Segment over a run of positions of one segment starting at position p, of span span, with the
    // midpoint m already clamped: f = (u - p) / span (1 for a span of 0). Both halves' g and constants
    // are computed and the one of f's side is kept, so the loop has no branches.
    static void SegmentRun(const float* us, int32_t count, float p, float span, float m,
        const std::array<PreparedHalf, 2 * Channels>& h, float smooth, float* const* planes, int32_t offset,
        const RunScratch& scratch)
    {
        // The place in the segment is the same for every channel: found once, then each channel's loop.
        SegmentPlaces(us, count, p, span, m, scratch.gs, scratch.below);
        for (int32_t k = 0; k < Channels; ++k) {
            const PreparedHalf& lower = h[static_cast<size_t>(k)];
            const PreparedHalf& upper = h[static_cast<size_t>(Channels + k)];
            float* plane = planes[k] + offset;
            if (!(smooth > 0.0f))
                StraightRun(scratch.gs, scratch.below, plane, count, lower, upper);
            else
                SplineRun(scratch.gs, scratch.below, plane, count, lower, upper, smooth);
        }
    }
};

} // namespace

void CGradientDef::Clear()
{
    name.Clear();
    smooth = 1.0f;
    colourPoints.clear();
    alphaPoints.clear();
}

void CGradientDef::AddColourPoint(const CPXGradientPoint& point)
{
    InsertOrdered(colourPoints, point);
}

void CGradientDef::AddAlphaPoint(const CPXAlphaPoint& point)
{
    InsertOrdered(alphaPoints, point);
}

void CGradientDef::EvaluateAt(float out[4], float t, int32_t reverse, const CGradientColours& colours) const
{
    float u = reverse ? 1.0f - t : t;
    u = Clamp01(u);

    float alpha = 1.0f;
    if (alphaPoints.size() == 1)
        alpha = alphaPoints[0].alpha;
    else if (alphaPoints.size() > 1)
        alpha = Evaluate(
            alphaPoints, u, smooth, [&](int32_t k) { return alphaPoints[static_cast<size_t>(k)].alpha; }, false);
    alpha = Finite(alpha);
    if (alpha == 0.0f) {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    for (int channel = 0; channel < 3; ++channel) {
        auto resolved = [&](int32_t k) {
            const CPXGradientPoint& p = colourPoints[static_cast<size_t>(k)];
            if (p.type == kFore)
                return colours.fore[channel];
            if (p.type == kBack)
                return colours.back[channel];
            return p.rgb[channel];
        };
        float value;
        if (colourPoints.empty())
            value = Segment(Clamp01(colours.fore[channel]), Clamp01(colours.back[channel]), 0.5f, u, std::nullopt,
                std::nullopt, smooth);
        else if (colourPoints.size() == 1)
            value = resolved(0);
        else
            value = Evaluate(colourPoints, u, smooth, resolved, true);
        out[channel] = Finite(value);
    }
    out[3] = alpha;
}

void CGradientDef::EvaluateRow(
    float* out, const float* t, int32_t count, int32_t reverse, const CGradientColours& colours) const
{
    // The stops are prepared once for the whole row; the positions are then evaluated in runs of one
    // segment each.
    float alphaValue = 1.0f;
    PreparedList<1> alpha;
    const bool alphaList = alphaPoints.size() > 1;
    if (alphaPoints.size() == 1)
        alphaValue = alphaPoints[0].alpha;
    else if (alphaList)
        alpha.Prepare(
            alphaPoints, [&](int32_t i, int32_t) { return alphaPoints[static_cast<size_t>(i)].alpha; }, false);
    auto resolved = [&](int32_t i, int32_t channel) {
        const CPXGradientPoint& p = colourPoints[static_cast<size_t>(i)];
        if (p.type == kFore)
            return colours.fore[channel];
        if (p.type == kBack)
            return colours.back[channel];
        return p.rgb[channel];
    };
    PreparedList<3> colour;
    std::array<PreparedHalf, 6> foreToBack {};
    float single[3] { 0.0f, 0.0f, 0.0f };
    if (colourPoints.empty()) {
        // The default segment: the fore colour at 0 to the back colour at 1, both limited, midpoint 0.5,
        // no neighbours, at f = u.
        for (int32_t k = 0; k < 3; ++k) {
            const float a = Clamp01(colours.fore[k]);
            const float b = Clamp01(colours.back[k]);
            const float c = (a + b) / 2.0f;
            foreToBack[static_cast<size_t>(k)] = PreparedList<3>::Half(a, a, c, b);
            foreToBack[static_cast<size_t>(3 + k)] = PreparedList<3>::Half(a, c, b, b);
        }
    } else if (colourPoints.size() == 1) {
        for (int32_t k = 0; k < 3; ++k)
            single[k] = resolved(0, k);
    } else {
        colour.Prepare(colourPoints, resolved, true);
    }
    // A chunk of positions at a time: the held positions, the opacity plane, the colour planes, then
    // the four values per position (all four 0 where the opacity is 0).
    constexpr int32_t kChunk = 256;
    float us[kChunk], alphas[kChunk], reds[kChunk], greens[kChunk], blues[kChunk];
    float* alphaPlane[1] = { alphas };
    float* colourPlanes[3] = { reds, greens, blues };
    float gs[kChunk];
    uint32_t below[kChunk];
    const RunScratch scratch { gs, below };
    for (int32_t start = 0; start < count; start += kChunk) {
        const int32_t n = std::min(kChunk, count - start);
        const float* ts = t + start;
        if (reverse) {
            for (int32_t r = 0; r < n; ++r)
                us[r] = Clamp01(1.0f - ts[r]);
        } else {
            for (int32_t r = 0; r < n; ++r)
                us[r] = Clamp01(ts[r]);
        }
        if (alphaList)
            alpha.Run(us, n, smooth, alphaPlane, scratch);
        else
            std::fill(alphas, alphas + n, alphaValue);
        if (colourPoints.empty()) {
            // f = (u - 0) / 1 = u: the default segment over every position.
            PreparedList<3>::SegmentRun(us, n, 0.0f, 1.0f, 0.5f, foreToBack, smooth, colourPlanes, 0, scratch);
        } else if (colourPoints.size() == 1) {
            for (int32_t k = 0; k < 3; ++k)
                std::fill(colourPlanes[k], colourPlanes[k] + n, single[k]);
        } else {
            colour.Run(us, n, smooth, colourPlanes, scratch);
        }
        float* o = out + 4 * static_cast<ptrdiff_t>(start);
        for (int32_t r = 0; r < n; ++r) {
            const float a = Finite(alphas[r]);
            const bool clear = a == 0.0f;
            o[4 * r] = Pick(clear, 0.0f, Finite(reds[r]));
            o[4 * r + 1] = Pick(clear, 0.0f, Finite(greens[r]));
            o[4 * r + 2] = Pick(clear, 0.0f, Finite(blues[r]));
            o[4 * r + 3] = Pick(clear, 0.0f, a);
        }
    }
}

int32_t CGradientDef::Write(vCStream* stream) const
{
    if (!stream)
        return kResultBadArgument;
    if (int32_t r = WriteNameChunk(stream, CGradientDef::kTagName, name))
        return r;
    if (int32_t r = WriteFloatChunk(stream, kTagSmooth, smooth))
        return r;
    if (!colourPoints.empty()) {
        if (int32_t r = WriteULongChunk(stream, kTagColourCount, static_cast<uint32_t>(colourPoints.size())))
            return r;
        for (const CPXGradientPoint& point : colourPoints) {
            vCMemFile block;
            int32_t r = WriteULongChunk(&block, kTagColourType, point.type);
            if (!r)
                r = WriteFloat3Chunk(&block, kTagColourRGB, C3RPoint { point.rgb[0], point.rgb[1], point.rgb[2] });
            if (!r)
                r = WriteFloatChunk(&block, kTagColourPosition, point.position);
            if (!r)
                r = WriteFloatChunk(&block, kTagColourMidpoint, point.midpoint);
            if (!r)
                r = WriteMemoryAsChunk(stream, kTagColourPoint, block);
            if (r)
                return r;
        }
    }
    if (!alphaPoints.empty()) {
        if (int32_t r = WriteULongChunk(stream, kTagAlphaCount, static_cast<uint32_t>(alphaPoints.size())))
            return r;
        for (const CPXAlphaPoint& point : alphaPoints) {
            vCMemFile block;
            int32_t r = WriteFloatChunk(&block, kTagAlphaValue, point.alpha);
            if (!r)
                r = WriteFloatChunk(&block, kTagAlphaPosition, point.position);
            if (!r)
                r = WriteFloatChunk(&block, kTagAlphaMidpoint, point.midpoint);
            if (!r)
                r = WriteMemoryAsChunk(stream, kTagAlphaPoint, block);
            if (r)
                return r;
        }
    }
    return kResultOK;
}

int32_t CGradientDef::WriteRecord(vCStream* stream) const
{
    if (!stream)
        return kResultBadArgument;
    vCMemFile body;
    if (int32_t r = Write(&body))
        return r;
    return WriteMemoryAsChunk(stream, kTagRecord, body);
}

int32_t CGradientDef::WriteFile(vCStream* stream) const
{
    if (!stream)
        return kResultBadArgument;
    vCMemFile header;
    if (int32_t r = header.WriteString(vCString(kFileHeader), 1))
        return r;
    if (int32_t r = WriteMemoryAsChunk(stream, kTagFileHeader, header))
        return r;
    return Write(stream);
}

int32_t IsGradientStream(vCStream* stream)
{
    if (!stream)
        return 0;
    static const vCString kTrim(u"\t \n\r");
    int32_t answer = 0;
    int64_t end = stream->GetSize();
    while (stream->Tell() < end && end - stream->Tell() >= 12) {
        ChunkHeader header;
        if (ReadChunkHeader(stream, &header))
            break;
        if (header.tag == CGradientDef::kTagFileHeader) {
            vCString text;
            if (stream->ReadString(text))
                break;
            text.Trim(kTrim);
            vCString lower(text);
            lower.MakeLower();
            vCString wanted(CGradientDef::kFileHeader);
            wanted.MakeLower();
            if (!lower.IsEmpty() && lower == wanted) {
                answer = 1;
                break;
            }
        }
        if (stream->Seek(header.end))
            break;
    }
    (void)stream->Rewind(); // the answer stands whether or not the stream can go back
    return answer;
}
