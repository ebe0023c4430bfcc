#include <ui/managers/CGradientDef.h>

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStream.h>
#include <ui/managers/PresetText.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

float Clamp01(float v)
{
    if (!(v > 0.0f))
        return 0.0f; // also NaN
    return v < 1.0f ? v : 1.0f;
}

float Finite(float v)
{
    return std::isfinite(v) ? v : 0.0f;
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
