#include <imaging/CGradient.h>

#include <foundation/CPixel.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>

#include <cmath>
#include <utility>

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
// Alpha 255 and grey 65535.
constexpr uint32_t kGreyWhite = 0xFF00FFFFu;
constexpr int32_t kLastEntry = CGradient::kTableSize - 1;
// Bytes per point in both stream forms.
constexpr int64_t kPointBytes = 8;

constexpr uint32_t GreyValue(uint32_t word)
{
    return word & 0xFFFFu;
}

// An 8-bit fraction f (0..255) as a lerp weight 0..256: (f * 0x810101) >> 23 maps 255 onto 256.
constexpr uint32_t FractionToWeight(uint32_t f)
{
    return (f * 0x810101u) >> 23;
}

// The table index of a position: position * 4095 in single precision, rounded half away from zero.
// Positions outside 0..1 (and NaN, which a stream may carry) are clamped onto the table's ends so that
// no entry outside it is ever written.
int32_t TableIndex(float position)
{
    float scaled = position * 4095.0f;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= static_cast<float>(kLastEntry))
        return kLastEntry;
    return static_cast<int32_t>(std::round(scaled));
}

// A Catmull-Rom segment from p1 to p2 whose point before the start is p1 itself, at t in 0..1, in
// single precision and in exactly this nesting (the table must come out the same bits everywhere),
// rounded half away from zero and clamped to 0..maxValue.
uint32_t SplineChannel(float p1, float p2, float p3, float t, float maxValue)
{
    float v = 0.5f
        * (2.0f * p1
            + t * ((p2 - p1) + t * ((2.0f * p1 - 5.0f * p1 + 4.0f * p2 - p3) + t * (3.0f * (p1 - p2) - p1 + p3))));
    v = std::round(v);
    if (!(v > 0.0f))
        return 0;
    if (v > maxValue)
        v = maxValue;
    return static_cast<uint32_t>(v);
}

// Smoothstep f^2 (3 - 2f) of a 16-bit fraction F (0..65535), shifted down by shift bits after the
// cubic: 24 gives an 8-bit result, 16 a 16-bit one.
constexpr uint32_t SmoothStep(uint32_t fraction, int shift)
{
    uint64_t square = (static_cast<uint64_t>(fraction) * fraction) >> 16;
    return static_cast<uint32_t>((square * (196608u - 2u * fraction)) >> shift);
}

// 16-bit interpolation: a + floor((b - a) * f / 65536), f in 0..65535.
constexpr uint32_t Lerp16(uint32_t a, uint32_t b, uint32_t f)
{
    int64_t delta = static_cast<int64_t>(b) - static_cast<int64_t>(a);
    return static_cast<uint32_t>(static_cast<int64_t>(a) + ((delta * f) >> 16));
}

} // namespace

CGradient::CGradient(uint32_t fromColour, uint32_t toColour)
{
    SetType(kTypeCode);
    // Out of memory leaves fewer points; the table then ramps toward white, which is harmless.
    (void)m_points.Add(Point { fromColour, 0.0f });
    (void)m_points.Add(Point { toColour, 1.0f });
}

CGradient::~CGradient() = default;

int32_t CGradient::GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    if (int32_t result = ResolveResourceSource(stream, index))
        return result;
    if (int32_t result = SeekToIndexedByID(stream, index, id))
        return result;
    if (int32_t result = LocateByID(kTypeCode, id, stream))
        return result;
    return ReadPointList(stream);
}

int32_t CGradient::GetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    // The name may be this gradient's own, which the locate replaces.
    const vCString copy = name;
    if (int32_t result = ResolveResourceSource(stream, index))
        return result;
    if (int32_t result = SeekToIndexedByName(stream, index, copy))
        return result;
    if (int32_t result = LocateByName(kTypeCode, copy, stream))
        return result;
    return ReadPointList(stream);
}

CGradient* CGradient::CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    CGradient* gradient = PXNew<CGradient>(kOpaqueBlack, kOpaqueWhite);
    if (gradient && gradient->GetFromResByName(name, stream, index) != kResultOK) {
        PXDelete(gradient);
        return nullptr;
    }
    return gradient;
}

uint32_t CGradient::ToGreyWord(uint32_t colour)
{
    uint32_t grey = (CPixel::R(colour) + CPixel::G(colour) + CPixel::B(colour)) / 3u * 257u;
    return (colour & 0xFF000000u) | grey;
}

int32_t CGradient::SetPointIn(vCArray<Point>& points, uint32_t colour, float position)
{
    if (std::isnan(position))
        return -1;
    int32_t count = points.GetCount();
    if (count == 0)
        return points.Add(Point { colour, position }) ? -1 : 0;
    if (position == 0.0f) {
        points[0] = Point { colour, position };
        return 0;
    }
    if (std::trunc(position) == 1.0f) {
        points[count - 1] = Point { colour, position };
        return count - 1;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (points[i].position == position) {
            points[i] = Point { colour, position };
            return i;
        }
        if (points[i].position > position)
            return points.InsertAt(i, Point { colour, position }) ? -1 : i;
    }
    return -1;
}

int32_t CGradient::SetPoint(uint32_t colour, float position)
{
    m_dirty = 1;
    return SetPointIn(m_points, colour, position);
}

void CGradient::SetPointColour(int32_t index, uint32_t colour)
{
    int32_t count = m_points.GetCount();
    if (count == 0)
        return;
    if (index >= count)
        index = count - 1;
    if (index < 0)
        index = 0;
    m_points[index].colour = colour;
    m_dirty = 1;
}

void CGradient::FillSegment(int32_t first, int32_t count, uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t* out = m_table + first;
    int32_t mode = m_interpolationMode;
    if (mode != kModeLinear && mode != kModeSmooth && mode != kModeSpline)
        return;
    if (m_greyFlag) {
        // Grey words: alpha A in the top byte, grey V in the low 16 bits; 16-bit fractions.
        uint32_t va = GreyValue(a), vb = GreyValue(b), vc = GreyValue(c);
        uint32_t aa = CPixel::A(a), ab = CPixel::A(b), ac = CPixel::A(c);
        for (int32_t j = 0; j < count; ++j) {
            uint32_t v, alpha;
            if (mode == kModeSpline) {
                float t = static_cast<float>(j) / static_cast<float>(count);
                if (t > 1.0f)
                    t = 1.0f;
                v = SplineChannel(static_cast<float>(va), static_cast<float>(vb), static_cast<float>(vc), t, 65535.0f);
                alpha
                    = SplineChannel(static_cast<float>(aa), static_cast<float>(ab), static_cast<float>(ac), t, 255.0f);
            } else {
                // f16 = floor(65536 j / n); smooth mode eases it with the 16-bit smoothstep.
                uint32_t f16 = static_cast<uint32_t>((65536 * static_cast<int64_t>(j)) / count);
                if (mode == kModeSmooth)
                    f16 = SmoothStep(f16, 16);
                v = Lerp16(va, vb, f16);
                alpha = Lerp16(aa, ab, f16);
            }
            out[j] = (alpha << 24) | v;
        }
        return;
    }
    for (int32_t j = 0; j < count; ++j) {
        if (mode == kModeSpline) {
            float t = static_cast<float>(j) / static_cast<float>(count);
            if (t > 1.0f)
                t = 1.0f;
            uint32_t channels[4];
            for (int shift = 0, k = 0; shift < 32; shift += 8, ++k)
                channels[k] = SplineChannel(static_cast<float>((a >> shift) & 0xFFu),
                    static_cast<float>((b >> shift) & 0xFFu), static_cast<float>((c >> shift) & 0xFFu), t, 255.0f);
            out[j] = channels[0] | (channels[1] << 8) | (channels[2] << 16) | (channels[3] << 24);
        } else {
            // f = floor(256 j / n), 0..255; smooth mode eases it through the smoothstep of f * 257.
            uint32_t f = static_cast<uint32_t>((256 * j) / count);
            if (mode == kModeSmooth)
                f = SmoothStep(f * 257u, 24);
            CPixel::Lerp(out[j], a, b, FractionToWeight(f));
        }
    }
}

void CGradient::RebuildTable()
{
    m_dirty = 0;
    bool grey = m_greyFlag;
    // Opaque black is the same word in grey mode (alpha 255, grey 0).
    uint32_t previous = kOpaqueBlack;
    int32_t previousIndex = 0;
    int32_t count = m_points.GetCount();
    for (int32_t k = 0; k < count; ++k) {
        int32_t index = TableIndex(m_points[k].position);
        uint32_t current = m_points[k].colour;
        uint32_t next = k + 1 < count ? m_points[k + 1].colour : current;
        if (grey) {
            current = ToGreyWord(current);
            next = ToGreyWord(next);
        }
        // Entries previousIndex .. index - 1 ramp from the previous point toward this one. A point at
        // or before the previous index fills nothing but still starts the next segment.
        if (index > previousIndex)
            FillSegment(previousIndex, index - previousIndex, previous, current, next);
        previous = current;
        previousIndex = index;
    }
    if (previousIndex >= kLastEntry) {
        m_table[kLastEntry] = previous;
        return;
    }
    // The last point lies before the end: the tail ramps toward opaque white. The last entry is set to
    // that white too, so that it never keeps a stale colour from an earlier table (sampling near the
    // end of a long ramp blends toward it).
    uint32_t white = grey ? kGreyWhite : kOpaqueWhite;
    FillSegment(previousIndex, kLastEntry - previousIndex, previous, white, white);
    int32_t mode = m_interpolationMode;
    if (mode == kModeLinear || mode == kModeSmooth || mode == kModeSpline)
        m_table[kLastEntry] = white;
}

uint32_t CGradient::GetColourAt(int32_t pos, int32_t range)
{
    if (m_dirty)
        RebuildTable();
    if (range < 1)
        return m_table[0];
    if (pos < 0)
        pos = 0;
    if (pos >= range)
        pos = range - 1;
    if (range < 2048)
        return m_table[(static_cast<int64_t>(kTableSize) * pos) / range];
    // 8.8 fixed point over entries 0..4095: x = pos * 4095 * 256 / range, entry x >> 8, fraction the
    // low 8 bits. pos < range keeps x below 4095 * 256, so entry i + 1 exists.
    int64_t x = (static_cast<int64_t>(pos) * 1048320) / range;
    int32_t i = static_cast<int32_t>(x >> 8);
    uint32_t f = static_cast<uint32_t>(x & 0xFF);
    uint32_t a = m_table[i];
    uint32_t b = m_table[i + 1];
    if (m_greyFlag) {
        // V = Va + floor(f (Vb - Va) / 256), and the alpha alike.
        int32_t v = static_cast<int32_t>(GreyValue(a))
            + ((static_cast<int32_t>(f) * (static_cast<int32_t>(GreyValue(b)) - static_cast<int32_t>(GreyValue(a))))
                >> 8);
        int32_t alpha = static_cast<int32_t>(CPixel::A(a))
            + ((static_cast<int32_t>(f) * (static_cast<int32_t>(CPixel::A(b)) - static_cast<int32_t>(CPixel::A(a))))
                >> 8);
        return (static_cast<uint32_t>(alpha) << 24) | static_cast<uint32_t>(v);
    }
    uint32_t out;
    CPixel::Lerp(out, a, b, FractionToWeight(f));
    return out;
}

int32_t CGradient::Read(vCStream* stream)
{
    if (!stream)
        return kResultBadArgument;
    uint32_t type = 0;
    int32_t result = stream->ReadULong(&type);
    if (result)
        return result;
    if (type != kTypeCode)
        return kResultBadArgument;
    uint32_t version = 0;
    if ((result = stream->ReadULong(&version)))
        return result;
    if (version != kStreamVersion)
        return kResultBadArgument;
    // Everything is read into locals and committed only once the whole gradient has arrived.
    bool grey = false;
    int32_t mode = 0;
    int32_t count = 0;
    if ((result = stream->ReadBool(&grey)) || (result = stream->ReadLong(&mode)) || (result = stream->ReadLong(&count)))
        return result;
    if (count < 0)
        count = 0;
    // The count is checked against the bytes that remain before anything is allocated for it.
    int64_t remaining = stream->GetSize() - stream->Tell();
    if (static_cast<int64_t>(count) * kPointBytes > remaining)
        return kResultEndOfData;
    vCArray<Point> points(-1);
    if (points.SetSize(count))
        return kResultOutOfMemory;
    for (int32_t k = 0; k < count; ++k) {
        if ((result = stream->ReadFloat(&points[k].position)) || (result = stream->ReadULong(&points[k].colour)))
            return result;
    }
    m_greyFlag = grey;
    m_interpolationMode = mode;
    m_points = std::move(points);
    m_dirty = 1;
    return kResultOK;
}

int32_t CGradient::Write(vCStream* stream)
{
    if (!stream)
        return kResultBadArgument;
    int32_t count = m_points.GetCount();
    int32_t result;
    if ((result = stream->WriteULong(kTypeCode)) || (result = stream->WriteULong(kStreamVersion))
        || (result = stream->WriteBool(m_greyFlag)) || (result = stream->WriteLong(m_interpolationMode))
        || (result = stream->WriteLong(count)))
        return result;
    for (int32_t k = 0; k < count; ++k) {
        if ((result = stream->WriteFloat(m_points[k].position)) || (result = stream->WriteULong(m_points[k].colour)))
            return result;
    }
    return kResultOK;
}

int32_t CGradient::ReadPointList(vCStream* stream)
{
    if (!stream)
        return kResultBadArgument;
    int32_t count = 0;
    int32_t result = stream->ReadLong(&count);
    if (result) {
        LogError(kResultReadFailure, vCString(u"Error reading number of gradient items."));
        return result;
    }
    if (count <= 0)
        return kResultOK;
    // The points go into a copy of the list, which replaces the list only when every point has been
    // read and placed. The copy grows one point per point read, so a count larger than the data
    // allocates no more than the data holds.
    vCArray<Point> points(-1);
    int32_t existing = m_points.GetCount();
    if (existing && points.SetSize(existing)) {
        LogError(kResultReadFailure, vCString(u"Error adding gradient point."));
        return kResultReadFailure;
    }
    for (int32_t k = 0; k < existing; ++k)
        points[k] = m_points[k];
    for (int32_t k = 0; k < count; ++k) {
        uint32_t colour = 0;
        float position = 0.0f;
        if ((result = stream->ReadULong(&colour))) {
            LogError(kResultReadFailure, vCString(u"Error reading gradient point colour."));
            return result;
        }
        if ((result = stream->ReadFloat(&position))) {
            LogError(kResultReadFailure, vCString(u"Error reading gradient position."));
            return result;
        }
        if (SetPointIn(points, colour, position) < 0) {
            LogError(kResultReadFailure, vCString(u"Error adding gradient point."));
            return kResultReadFailure;
        }
    }
    m_points = std::move(points);
    m_dirty = 1;
    return kResultOK;
}
