#include <imaging/CGaussianPyramid.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNavBase.h>
#include <imaging/CImage.h>
#include <imaging/CImage16.h>
#include <imaging/CImage8.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr int32_t kTaps = 5;
constexpr int32_t kRingRows = 5;

struct PyramidWeights {
    uint32_t outer;
    uint32_t side;
    uint32_t centre;
};

// Half away from zero, in single precision.
int32_t RoundHalfAway(float v)
{
    return static_cast<int32_t>(v > 0.0f ? v + 0.5f : v - 0.5f);
}

// Four channels of one sample, alpha first: bytes of a CPixel in the horizontal pass, the 16-bit
// scratch values in the vertical pass.
struct Sample4 {
    uint32_t c[4];
};

// Gives every sample of alpha 0 the average colour of the samples whose alpha is at least 8, each
// weighted by alpha >> 3 (integer division of the weighted sums); samples of alpha 1 to 7 keep their
// colour and do not count; alpha 0 stays 0. Without a sample of alpha 8 or more nothing changes.
void FillTransparentColours(Sample4* samples)
{
    uint64_t weightSum = 0;
    uint64_t sums[3] = { 0, 0, 0 };
    for (int32_t k = 0; k < kTaps; ++k) {
        if (samples[k].c[0] < 8)
            continue;
        const uint64_t weight = samples[k].c[0] >> 3;
        weightSum += weight;
        for (int32_t ch = 0; ch < 3; ++ch)
            sums[ch] += samples[k].c[ch + 1] * weight;
    }
    if (weightSum == 0)
        return;
    for (int32_t k = 0; k < kTaps; ++k) {
        if (samples[k].c[0] != 0)
            continue;
        for (int32_t ch = 0; ch < 3; ++ch)
            samples[k].c[ch + 1] = static_cast<uint32_t>(sums[ch] / weightSum);
    }
}

// The transparency rule of both passes: false when all five samples have alpha 0 (the output is then
// 0); otherwise the transparent ones borrow their neighbours' colour when some are transparent.
bool PrepareSamples(Sample4* samples)
{
    int32_t transparent = 0;
    for (int32_t k = 0; k < kTaps; ++k)
        transparent += samples[k].c[0] == 0 ? 1 : 0;
    if (transparent == kTaps)
        return false;
    if (transparent > 0)
        FillTransparentColours(samples);
    return true;
}

// The five samples s[-2] .. s[+2] around x of a row of width samples: left of the row the first sample
// repeats; past its end s[+1] takes s[-1] and s[+2] takes s[0].
struct RowSamples {
    uint32_t m2;
    uint32_t m1;
    uint32_t c0;
    uint32_t p1;
    uint32_t p2;
};

template<typename Sample> inline RowSamples SamplesAround(const Sample* row, int32_t width, int32_t x)
{
    const uint32_t c0 = row[x];
    const uint32_t m1 = x - 1 >= 0 ? row[x - 1] : row[0];
    const uint32_t m2 = x - 2 >= 0 ? row[x - 2] : row[0];
    const uint32_t p1 = x + 1 < width ? row[x + 1] : m1;
    const uint32_t p2 = x + 2 < width ? row[x + 2] : c0;
    return { m2, m1, c0, p1, p2 };
}

// out = outer * (s[-2] + s[+2]) + side * (s[-1] + s[+1]) + centre * s[0]
inline uint32_t Taps(const PyramidWeights& w, uint32_t m2, uint32_t m1, uint32_t c0, uint32_t p1, uint32_t p2)
{
    return w.outer * (m2 + p2) + w.side * (m1 + p1) + w.centre * c0;
}

Sample4 Unpack(uint32_t pixel)
{
    return { { pixel >> 24, (pixel >> 16) & 0xFFu, (pixel >> 8) & 0xFFu, pixel & 0xFFu } };
}

// The horizontal pass of one 32-bit source row into scratch values (4 per destination column, alpha
// first) for destination columns xd0 .. xd1 - 1, from the samples at 2xd - 2 .. 2xd + 2:
//   h = outer * (s[-2] + s[+2]) + side * (s[-1] + s[+1]) + centre * s[0]   per channel, 8-bit in, 16-bit out
// Left of the row the first pixel repeats; past its end s[+1] takes s[-1] and s[+2] takes s[0].
void FilterRow32(const uint32_t* row, int32_t width, uint16_t* out, int32_t xd0, int32_t xd1, const PyramidWeights& w)
{
    for (int32_t xd = xd0; xd < xd1; ++xd) {
        const auto [m2, m1, c0, p1, p2] = SamplesAround(row, width, 2 * xd);
        uint16_t* o = out + static_cast<size_t>(xd) * 4;
        if ((m2 >> 24) && (m1 >> 24) && (c0 >> 24) && (p1 >> 24) && (p2 >> 24)) {
            // No transparent sample: the plain filter on two channels at once, red and blue in the 16-bit
            // lanes of one word, alpha and green in another. The weights sum to 257, so a lane's sum of
            // 8-bit samples stays within 16 bits and never carries into its neighbour.
            constexpr uint32_t kLanes = 0x00FF00FFu;
            const uint32_t rb = Taps(w, m2 & kLanes, m1 & kLanes, c0 & kLanes, p1 & kLanes, p2 & kLanes);
            const uint32_t ag = Taps(
                w, (m2 >> 8) & kLanes, (m1 >> 8) & kLanes, (c0 >> 8) & kLanes, (p1 >> 8) & kLanes, (p2 >> 8) & kLanes);
            o[0] = static_cast<uint16_t>(ag >> 16);
            o[1] = static_cast<uint16_t>(rb >> 16);
            o[2] = static_cast<uint16_t>(ag);
            o[3] = static_cast<uint16_t>(rb);
            continue;
        }
        Sample4 s[kTaps] = { Unpack(m2), Unpack(m1), Unpack(c0), Unpack(p1), Unpack(p2) };
        if (!PrepareSamples(s)) {
            o[0] = o[1] = o[2] = o[3] = 0;
            continue;
        }
        for (int32_t ch = 0; ch < 4; ++ch)
            o[ch] = static_cast<uint16_t>(Taps(w, s[0].c[ch], s[1].c[ch], s[2].c[ch], s[3].c[ch], s[4].c[ch]));
    }
}

// The horizontal pass of one 8-bit row: samples outside the row count as 0.
void FilterRow8(const uint8_t* row, int32_t width, uint16_t* out, int32_t xd0, int32_t xd1, const PyramidWeights& w)
{
    auto at = [row, width](int32_t x) -> uint32_t { return x >= 0 && x < width ? row[x] : 0u; };
    for (int32_t xd = xd0; xd < xd1; ++xd) {
        const int32_t x = 2 * xd;
        out[xd] = static_cast<uint16_t>(Taps(w, at(x - 2), at(x - 1), at(x), at(x + 1), at(x + 2)));
    }
}

// The horizontal pass of one 16-bit row, edges repeating as for 32-bit pixels, with the vertical
// weights (scale 256) brought back to 16 bits (>> 8, truncated), so the scratch keeps the value's scale.
void FilterRow16(const uint16_t* row, int32_t width, uint16_t* out, int32_t xd0, int32_t xd1, const PyramidWeights& w)
{
    for (int32_t xd = xd0; xd < xd1; ++xd) {
        const auto [m2, m1, c0, p1, p2] = SamplesAround(row, width, 2 * xd);
        out[xd] = static_cast<uint16_t>(std::min<uint32_t>(Taps(w, m2, m1, c0, p1, p2) >> 8, 65535u));
    }
}

// FilterRow: source row y (clamped into the image) into one scratch row.
void FilterRow(const CImNavBase& source, int32_t y, uint16_t* out, int32_t xd0, int32_t xd1, const PyramidWeights& w)
{
    y = std::clamp(y, 0, source.Height() - 1);
    const uint8_t* row = source.RowAddress(y);
    switch (source.BytesPerPixel()) {
    case 4:
        FilterRow32(reinterpret_cast<const uint32_t*>(row), source.Width(), out, xd0, xd1, w);
        break;
    case 2:
        FilterRow16(reinterpret_cast<const uint16_t*>(row), source.Width(), out, xd0, xd1, w);
        break;
    default:
        FilterRow8(row, source.Width(), out, xd0, xd1, w);
        break;
    }
}

// The vertical pass of one destination row from the five scratch rows r[-2] .. r[+2]:
//   d = (outer * (r[-2] + r[+2]) + side * (r[-1] + r[+1]) + centre * r[0]) >> 16   per channel
// For 32-bit pixels the transparency rule applies again to the 16-bit values; all five alpha 0 gives 0.
void VerticalRow(const uint16_t* const* r, const CImNavBase& destination, int32_t yd, int32_t xd0, int32_t xd1,
    const PyramidWeights& w)
{
    uint8_t* row = destination.RowAddress(yd);
    const int32_t bytes = destination.BytesPerPixel();
    if (bytes == 1) {
        for (int32_t xd = xd0; xd < xd1; ++xd)
            row[xd] = static_cast<uint8_t>(Taps(w, r[0][xd], r[1][xd], r[2][xd], r[3][xd], r[4][xd]) >> 16);
        return;
    }
    if (bytes == 2) {
        uint16_t* out = reinterpret_cast<uint16_t*>(row);
        for (int32_t xd = xd0; xd < xd1; ++xd)
            out[xd] = static_cast<uint16_t>(Taps(w, r[0][xd], r[1][xd], r[2][xd], r[3][xd], r[4][xd]) >> 8);
        return;
    }
    uint32_t* out = reinterpret_cast<uint32_t*>(row);
    for (int32_t xd = xd0; xd < xd1; ++xd) {
        const size_t i = static_cast<size_t>(xd) * 4;
        if (r[0][i] != 0 && r[1][i] != 0 && r[2][i] != 0 && r[3][i] != 0 && r[4][i] != 0) {
            // No transparent sample: the plain filter (a full-scale sum stays within 8 bits).
            uint32_t pixel = 0;
            for (size_t ch = 0; ch < 4; ++ch) {
                const uint32_t v = Taps(w, r[0][i + ch], r[1][i + ch], r[2][i + ch], r[3][i + ch], r[4][i + ch]) >> 16;
                pixel |= std::min(v, 255u) << (24 - 8 * ch);
            }
            out[xd] = pixel;
            continue;
        }
        Sample4 s[kTaps];
        for (int32_t k = 0; k < kTaps; ++k)
            s[k] = { { r[k][i], r[k][i + 1], r[k][i + 2], r[k][i + 3] } };
        if (!PrepareSamples(s)) {
            out[xd] = 0;
            continue;
        }
        uint32_t pixel = 0;
        for (int32_t ch = 0; ch < 4; ++ch) {
            const uint32_t v = Taps(w, s[0].c[ch], s[1].c[ch], s[2].c[ch], s[3].c[ch], s[4].c[ch]) >> 16;
            pixel |= std::min(v, 255u) << (24 - 8 * ch);
        }
        out[xd] = pixel;
    }
}

// Scratch values per destination column.
int32_t ScratchValuesPerColumn(int32_t bytesPerPixel)
{
    return bytesPerPixel == 4 ? 4 : 1;
}

} // namespace

CGaussianPyramid::CGaussianPyramid()
{
    SetKernelParameter(0.5f);
}

CGaussianPyramid::~CGaussianPyramid()
{
    Clear();
}

void CGaussianPyramid::Clear()
{
    for (int32_t i = 0; i < kMaxLevels; ++i) {
        PXDelete(m_apLevels[i]);
        m_apLevels[i] = nullptr;
    }
    m_nLevelCount = 0;
    DeleteScratch();
}

void CGaussianPyramid::DeleteScratch()
{
    PXDelete(m_pScratch);
    m_pScratch = nullptr;
}

void CGaussianPyramid::SetKernelParameter(float a)
{
    m_fKernelParameter = a;
    const float outer = 0.25f - a / 2.0f;
    m_nHorizontalOuter = RoundHalfAway(257.0f * outer);
    m_nHorizontalSide = RoundHalfAway(257.0f * 0.25f);
    m_nHorizontalCentre = 129 - 2 * m_nHorizontalOuter;
    m_nVerticalOuter = RoundHalfAway(256.0f * outer);
    m_nVerticalSide = 64;
    m_nVerticalCentre = 128 - 2 * m_nVerticalOuter;
}

CImageBase* CGaussianPyramid::CreateLike(const CImageBase* source, int32_t width, int32_t height)
{
    CImageBase* image = nullptr;
    switch (source->BitsPerPixel()) {
    case 32:
        image = PXNew<CImage>(width, height);
        break;
    case 16:
        image = PXNew<CImage16>(width, height);
        break;
    case 8:
        image = PXNew<CImage8>(width, height);
        break;
    default:
        return nullptr;
    }
    if (image && !image->HasBuffer()) {
        PXDelete(image);
        return nullptr;
    }
    return image;
}

int32_t CGaussianPyramid::PrepareScratch(const CImageBase* source)
{
    // (source width + 1) x 5: each row holds half the source's columns at twice the pixel's bytes. A
    // source of the widest size would need a scratch wider than any image may be; it gets the widest
    // scratch with twice the rows instead, and ReduceRect uses two packed rows as one ring row.
    int32_t width = source->Width() + 1;
    int32_t height = kRingRows;
    if (width > CImageBase::kMaxSide) {
        width = CImageBase::kMaxSide;
        height = 2 * kRingRows;
    }
    if (m_pScratch && m_pScratch->Width() == width && m_pScratch->Height() == height
        && m_pScratch->BitsPerPixel() == source->BitsPerPixel() && m_pScratch->HasBuffer())
        return kResultOK;
    DeleteScratch();
    // Rows padded to 4 bytes, so that every ring row starts on a 16-bit boundary.
    m_pScratch = CreateLike(source, width, height);
    if (m_pScratch && m_pScratch->CreateAligned(width, height) != kResultOK)
        DeleteScratch();
    return m_pScratch ? kResultOK : kResultOutOfMemory;
}

int32_t CGaussianPyramid::Build(CImageBase* source)
{
    Clear();
    if (!source)
        return kResultOK;
    if (!source->HasBuffer() || source->Width() < 1 || source->Height() < 1)
        return kResultNoPixels;
    m_nSourceWidth = source->Width();
    m_nSourceHeight = source->Height();
    if (m_nSourceWidth < 2 && m_nSourceHeight < 2)
        return kResultOK;

    int32_t width = m_nSourceWidth;
    int32_t height = m_nSourceHeight;
    while (m_nLevelCount < kMaxLevels) {
        const int32_t previousWidth = width;
        const int32_t previousHeight = height;
        width = (width + 1) / 2;
        height = (height + 1) / 2;
        CImageBase* level = CreateLike(source, width, height);
        if (!level)
            return kResultOutOfMemory;
        m_apLevels[m_nLevelCount++] = level;
        if (previousWidth + 1 < 4 || previousHeight + 1 < 4)
            break;
    }

    int32_t result = PrepareScratch(source);
    if (result == kResultOK) {
        const vCRect whole { 0, 0, m_nSourceWidth, m_nSourceHeight };
        result = ReduceRect(source, m_apLevels[0], m_pScratch, whole);
    }
    for (int32_t k = 0; result == kResultOK && k + 1 < m_nLevelCount; ++k) {
        const vCRect whole { 0, 0, m_apLevels[k]->Width(), m_apLevels[k]->Height() };
        result = ReduceRect(m_apLevels[k], m_apLevels[k + 1], m_pScratch, whole);
    }
    DeleteScratch();
    return result;
}

int32_t CGaussianPyramid::UpdateRect(CImageBase* source, vCRect& rect)
{
    if (!source)
        return kResultOK;
    if (!source->HasBuffer() || source->Width() < 1 || source->Height() < 1)
        return kResultNoPixels;
    if (source->Width() < 2 && source->Height() < 2)
        return kResultOK;
    // A pyramid of another size or kind would be read and written out of its levels' bounds.
    if (m_nLevelCount == 0 || source->Width() != m_nSourceWidth || source->Height() != m_nSourceHeight
        || source->BitsPerPixel() != m_apLevels[0]->BitsPerPixel())
        return kResultBadArgument;
    if (PrepareScratch(source) != kResultOK)
        return kResultOutOfMemory;

    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::min(rect.right, source->Width());
    rect.bottom = std::min(rect.bottom, source->Height());
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        return kResultOK;
    // A changed pixel reaches the outputs whose five taps cover it (the outer taps through the colour
    // of transparent samples), up to two pixels away: the rectangle grows by that reach at each level,
    // so an update equals a fresh build.
    auto reach = [](vCRect& r, const CImageBase* image) {
        r.left = std::max(r.left - 2, 0);
        r.top = std::max(r.top - 2, 0);
        r.right = std::min(r.right + 2, image->Width());
        r.bottom = std::min(r.bottom + 2, image->Height());
    };
    reach(rect, source);
    int32_t result = ReduceRect(source, m_apLevels[0], m_pScratch, rect);
    if (result != kResultOK)
        return result;
    for (int32_t k = 0; k + 2 <= m_nLevelCount; ++k) {
        rect.left /= 2;
        rect.top /= 2;
        rect.right = (rect.right + 1) / 2;
        rect.bottom = (rect.bottom + 1) / 2;
        rect.right = std::min(rect.right, m_apLevels[k]->Width());
        rect.bottom = std::min(rect.bottom, m_apLevels[k]->Height());
        if (rect.left >= rect.right || rect.top >= rect.bottom)
            continue;
        reach(rect, m_apLevels[k]);
        result = ReduceRect(m_apLevels[k], m_apLevels[k + 1], m_pScratch, rect);
        if (result != kResultOK)
            return result;
    }
    return kResultOK;
}

CImageBase* CGaussianPyramid::GetLevel(int32_t n) const
{
    if (n < 0 || n >= m_nLevelCount)
        return nullptr;
    return m_apLevels[n];
}

int32_t CGaussianPyramid::GetLevelIndexForZoom(float zoom) const
{
    if (!(zoom > 0.0f) || m_nLevelCount == 0)
        return -1;
    const float inverse = 1.0f / zoom;
    const double octaves = std::log(static_cast<double>(inverse)) / 0.6931471805599453;
    // A zoom so small that the logarithm leaves the integers (or is infinite) takes the last level.
    if (!(octaves < static_cast<double>(m_nLevelCount + 1)))
        return m_nLevelCount - 1;
    const int32_t index = static_cast<int32_t>(octaves) - 1;
    return std::max(std::min(index, m_nLevelCount - 1), -1);
}

CImageBase* CGaussianPyramid::GetImageForZoom(float zoom) const
{
    return GetLevel(GetLevelIndexForZoom(zoom));
}

int32_t CGaussianPyramid::ReduceRect(
    CImageBase* source, CImageBase* destination, CImageBase* scratch, const vCRect& rect)
{
    if (!source || !destination || !scratch)
        return kResultBadArgument;
    const int32_t bits = source->BitsPerPixel();
    if (destination->BitsPerPixel() != bits || scratch->BitsPerPixel() != bits)
        return kResultBadArgument;
    CImNavBase s(source, nullptr);
    CImNavBase d(destination, nullptr);
    CImNavBase t(scratch, nullptr);
    if (!s.IsLocked() || !d.IsLocked() || !t.IsLocked())
        return kResultOutOfMemory;

    const int32_t left = std::max(rect.left, 0) & ~1;
    const int32_t top = std::max(rect.top, 0);
    const int32_t right = std::min(rect.right, s.Width());
    const int32_t bottom = std::min(rect.bottom, s.Height());
    if (left >= right || top >= bottom)
        return kResultOK;
    const int32_t xd0 = left / 2;
    const int32_t xd1 = std::min((right + 1) / 2, d.Width());
    const int32_t yd0 = top / 2;
    const int32_t yd1 = std::min((bottom + 1) / 2, d.Height());
    if (xd0 >= xd1 || yd0 >= yd1)
        return kResultOK;
    // Each ring row holds a 16-bit value per channel for every destination column up to xd1: one
    // scratch row, or several adjacent rows of a packed scratch image.
    const int64_t needed = static_cast<int64_t>(xd1) * ScratchValuesPerColumn(s.BytesPerPixel()) * 2;
    const int64_t rowBytes = t.RowBytes();
    const int32_t rowsPerRing = static_cast<int32_t>((needed + rowBytes - 1) / rowBytes);
    const bool packed = rowBytes == static_cast<int64_t>(t.Width()) * t.BytesPerPixel();
    const bool evenRows = (reinterpret_cast<uintptr_t>(t.Pixels()) | static_cast<uintptr_t>(rowBytes)) % 2 == 0;
    if (rowsPerRing < 1 || t.Height() < kRingRows * rowsPerRing || (rowsPerRing > 1 && !packed) || !evenRows)
        return kResultBadArgument;

    PyramidWeights hw { static_cast<uint32_t>(m_nHorizontalOuter), static_cast<uint32_t>(m_nHorizontalSide),
        static_cast<uint32_t>(m_nHorizontalCentre) };
    PyramidWeights vw { static_cast<uint32_t>(m_nVerticalOuter), static_cast<uint32_t>(m_nVerticalSide),
        static_cast<uint32_t>(m_nVerticalCentre) };
    // 16-bit values have no room for the 257 scale: their rows take the 256 weights and keep 16 bits.
    if (s.BytesPerPixel() == 2)
        hw = vw;
    // The ring: filtered source row r (unclamped, r >= -2) lives in scratch row (r + 10) mod 5.
    auto ringRow = [&t, rowsPerRing](int32_t r) {
        return reinterpret_cast<uint16_t*>(t.RowAddress((r + 10) % kRingRows * rowsPerRing));
    };
    for (int32_t r = 2 * yd0 - 2; r <= 2 * yd0; ++r)
        FilterRow(s, r, ringRow(r), xd0, xd1, hw);
    for (int32_t yd = yd0; yd < yd1; ++yd) {
        FilterRow(s, 2 * yd + 1, ringRow(2 * yd + 1), xd0, xd1, hw);
        FilterRow(s, 2 * yd + 2, ringRow(2 * yd + 2), xd0, xd1, hw);
        const uint16_t* rows[kTaps];
        for (int32_t k = 0; k < kTaps; ++k)
            rows[k] = ringRow(2 * yd - 2 + k);
        VerticalRow(rows, d, yd, xd0, xd1, vw);
    }
    return kResultOK;
}
