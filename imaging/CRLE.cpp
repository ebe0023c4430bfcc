#include <imaging/CRLE.h>

#include <foundation/ResultCode.h>
#include <imaging/CImNavBase.h>
#include <imaging/CImage.h>

#include <cstring>

namespace {

struct Run {
    int32_t length;
    bool repeat;
};

constexpr bool Transparent(uint32_t pixel)
{
    return (pixel >> 24) == 0;
}

// The run that starts at column x of a row of width pixels.
// Repeat: from a column that is not the last, n >= 2 pixels equal to row[x] in all 32 bits, or, when
// row[x] is fully transparent, n >= 2 fully transparent pixels whatever their colour bits.
// Literal otherwise: it grows until the pixel before x + n and pixel x + n would start a repeat (both
// transparent, or equal and not transparent); that earlier pixel stays in the literal.
Run NextRun(const uint32_t* row, int32_t x, int32_t width)
{
    if (x + 1 < width) {
        const uint32_t first = row[x];
        int32_t n = 1;
        if (Transparent(first)) {
            while (x + n < width && Transparent(row[x + n]))
                ++n;
        } else {
            while (x + n < width && row[x + n] == first)
                ++n;
        }
        if (n >= 2)
            return { n, true };
    }
    int32_t n = 1;
    while (x + n < width) {
        const uint32_t previous = row[x + n - 1];
        const uint32_t current = row[x + n];
        const bool startsRepeat = Transparent(previous) ? Transparent(current) : previous == current;
        if (startsRepeat)
            break;
        ++n;
    }
    return { n, false };
}

bool HasWordPixels(const CImNavBase& nav)
{
    return nav.IsLocked() && nav.BytesPerPixel() == 4;
}

const uint32_t* RowOf(const CImNavBase& nav, int32_t y)
{
    return reinterpret_cast<const uint32_t*>(nav.RowAddress(y));
}

// round(0.8 x pixels) in single precision: pixels as float times 0.8f, plus 0.5, truncated.
uint32_t CodingThreshold(uint32_t pixels)
{
    const float scaled = static_cast<float>(pixels) * 0.8f;
    const float rounded = scaled + 0.5f;
    return static_cast<uint32_t>(rounded);
}

} // namespace

CRLE::~CRLE() = default;

// Sizes in words: the offset table (height), 2 per repeat run, n + 1 per literal of n, 1 spare word.
// The walk gives up as soon as the coded form could no longer stay clearly below the raw size.
uint32_t CRLE::MeasureNav(const CImNavBase& nav)
{
    if (!HasWordPixels(nav))
        return 0;
    const int32_t width = nav.Width();
    const int32_t height = nav.Height();
    const int64_t total = static_cast<int64_t>(width) * height;
    if (width < kMinCodedSide || height < kMinCodedSide)
        return static_cast<uint32_t>(total);
    int64_t size = height;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* row = RowOf(nav, y);
        for (int32_t x = 0; x < width;) {
            const Run run = NextRun(row, x, width);
            if (run.repeat) {
                if (size >= total - 2)
                    return static_cast<uint32_t>(total);
                size += 2;
            } else {
                if (size >= total - 2 - run.length)
                    return static_cast<uint32_t>(total);
                size += run.length + 1;
            }
            x += run.length;
        }
        if (size >= total - 4)
            return static_cast<uint32_t>(total);
    }
    return size < total - 10 ? static_cast<uint32_t>(size + 1) : static_cast<uint32_t>(total);
}

uint32_t CRLE::MeasureImage(CImage* image)
{
    if (!image)
        return 0;
    CImNavBase nav(image, nullptr);
    if (!nav.IsLocked())
        return static_cast<uint32_t>(static_cast<int64_t>(image->Width()) * image->Height());
    return MeasureNav(nav);
}

int32_t CRLE::EncodeNav(const CImNavBase& nav)
{
    m_bCoded = 0;
    if (!HasWordPixels(nav))
        return kResultBadArgument;
    const int32_t width = nav.Width();
    const int32_t height = nav.Height();
    m_nWidth = width;
    m_nHeight = height;
    uint32_t* data = GetData();
    // Everything written stays below count - 1: the last word is the spare one.
    const uint64_t limit = GetCount() == 0 ? 0 : GetCount() - 1u;
    if (!data || static_cast<uint64_t>(height) > limit)
        return kResultBadArgument;
    uint64_t at = static_cast<uint64_t>(height);
    for (int32_t y = 0; y < height; ++y) {
        data[y] = static_cast<uint32_t>(at);
        const uint32_t* row = RowOf(nav, y);
        for (int32_t x = 0; x < width;) {
            const Run run = NextRun(row, x, width);
            if (run.repeat) {
                if (at + 2 > limit)
                    return kResultBadArgument;
                data[at] = static_cast<uint32_t>(run.length);
                data[at + 1] = row[x];
                at += 2;
            } else {
                const uint64_t words = static_cast<uint64_t>(run.length) + 1;
                if (at + words > limit)
                    return kResultBadArgument;
                data[at] = kLiteralFlag | static_cast<uint32_t>(run.length);
                std::memcpy(data + at + 1, row + x, static_cast<size_t>(run.length) * sizeof(uint32_t));
                at += words;
            }
            x += run.length;
        }
    }
    data[at] = 0;
    m_bCoded = 1;
    return kResultOK;
}

int32_t CRLE::BuildFromNav(const CImNavBase& nav)
{
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    if (!HasWordPixels(nav))
        return kResultBadArgument;
    const int32_t width = nav.Width();
    const int32_t height = nav.Height();
    const uint32_t pixels = static_cast<uint32_t>(static_cast<int64_t>(width) * height);
    const uint32_t size = MeasureNav(nav);
    m_bCoded = 0;
    if (size >= CodingThreshold(pixels)) {
        if (!SetSize(pixels, 1))
            return kResultOutOfMemory;
        m_nWidth = width;
        m_nHeight = height;
        uint32_t* data = GetData();
        for (int32_t y = 0; pixels != 0 && y < height; ++y) {
            std::memcpy(data + static_cast<size_t>(y) * static_cast<size_t>(width), RowOf(nav, y),
                static_cast<size_t>(width) * sizeof(uint32_t));
        }
        return kResultOK;
    }
    if (!SetSize(size, 1))
        return kResultOutOfMemory;
    m_nWidth = width;
    m_nHeight = height;
    return EncodeNav(nav);
}

int32_t CRLE::BuildFromImage(CImage* image)
{
    if (!image)
        return kResultOutOfMemory;
    CImNavBase nav(image, nullptr);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    return BuildFromNav(nav);
}

void CRLE::LoadHeader(CRLECursor& cursor, uint64_t at) const
{
    const uint32_t count = GetCount();
    if (at >= count) {
        cursor = CRLECursor { count, 0, 0 };
        return;
    }
    const uint32_t header = GetData()[at];
    cursor.literal = (header & kLiteralFlag) ? 1 : 0;
    cursor.remaining = header & kRunLengthMask;
    cursor.next = static_cast<uint32_t>(at + 1);
}

// Coded: the offset table gives row y's first header; the row's runs are walked until the one holding
// x. Every header index is checked against the count, and a run of length 0 counts as damage (it
// would stand for no pixel), so a damaged block can neither overrun nor loop.
void CRLE::SeekTo(CRLECursor& cursor, int32_t x, int32_t y) const
{
    const uint32_t count = GetCount();
    cursor = CRLECursor { count, 0, 0 };
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
        return;
    const uint32_t* data = GetData();
    if (!m_bCoded) {
        const uint64_t at = static_cast<uint64_t>(y) * static_cast<uint64_t>(m_nWidth) + static_cast<uint64_t>(x);
        if (at < count)
            cursor = CRLECursor { static_cast<uint32_t>(at), 1, 0 };
        return;
    }
    if (static_cast<uint32_t>(y) >= count)
        return;
    uint64_t at = data[y];
    uint64_t position = 0;
    const uint64_t column = static_cast<uint64_t>(x);
    while (position < static_cast<uint64_t>(m_nWidth)) {
        if (at >= count)
            return;
        const uint32_t header = data[at];
        const uint64_t length = header & kRunLengthMask;
        const bool literal = (header & kLiteralFlag) != 0;
        if (length == 0)
            return;
        if (column < position + length) {
            cursor.remaining = static_cast<uint32_t>(position + length - column);
            cursor.literal = literal ? 1 : 0;
            const uint64_t next = literal ? at + 1 + (column - position) : at + 1;
            cursor.next = next < count ? static_cast<uint32_t>(next) : count;
            return;
        }
        at += literal ? length + 1 : 2;
        position += length;
    }
}

// Raw: one step per pixel. Literal: one step per pixel, then the next header. Repeat: the same word
// until the run is used up, then the header after it.
uint32_t CRLE::ReadPixel(CRLECursor& cursor) const
{
    const uint32_t count = GetCount();
    if (cursor.next >= count || cursor.remaining == 0)
        return 0;
    const uint32_t value = GetData()[cursor.next];
    if (!m_bCoded) {
        ++cursor.next;
    } else if (cursor.literal) {
        ++cursor.next;
        if (--cursor.remaining == 0)
            LoadHeader(cursor, cursor.next);
    } else if (--cursor.remaining == 0) {
        LoadHeader(cursor, static_cast<uint64_t>(cursor.next) + 1);
    }
    return value;
}
