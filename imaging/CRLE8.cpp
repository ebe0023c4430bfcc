#include <imaging/CRLE8.h>

#include <foundation/ResultCode.h>
#include <imaging/CImNavBase.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>

#include <cstring>

namespace {

// One row of an 8-bit area.
struct ByteRow {
    const uint8_t* bytes;
    uint8_t operator[](int32_t x) const { return bytes[x]; }
};

// One row of a 32-bit area seen as the chosen byte of each pixel.
struct ChannelRow {
    const uint32_t* pixels;
    uint32_t shift;
    uint8_t operator[](int32_t x) const { return static_cast<uint8_t>(pixels[x] >> shift); }
};

struct ByteArea {
    const CImNavBase& nav;
    ByteRow Row(int32_t y) const { return ByteRow { nav.RowAddress(y) }; }
};

struct ChannelArea {
    const CImNavBase& nav;
    uint32_t shift;
    ChannelRow Row(int32_t y) const
    {
        return ChannelRow { reinterpret_cast<const uint32_t*>(nav.RowAddress(y)), shift };
    }
};

uint32_t ShiftOf(RLEChannel channel)
{
    return channel == RLEChannel::Alpha ? 24u : 8u;
}

// The run that starts at column x: from a column that is not the last, n >= 2 equal bytes (at most
// 126) make a repeat; otherwise a literal grows while its length is at most 125 and the byte before
// x + n differs from byte x + n, so it stops before a pair and never passes 126.
template<typename Row> RunLengthRun NextRun(const Row& row, int32_t x, int32_t width)
{
    if (x + 1 < width) {
        const uint8_t first = row[x];
        int32_t n = 1;
        while (x + n < width && n < CRLE8::kMaxRun && row[x + n] == first)
            ++n;
        if (n >= 2)
            return { n, true };
    }
    int32_t n = 1;
    while (x + n < width && n <= CRLE8::kMaxRun - 1 && row[x + n - 1] != row[x + n])
        ++n;
    return { n, false };
}

// Sizes in bytes, the offset table taking 4 x height bytes.
template<typename Area> uint32_t Measure(const Area& area, int32_t width, int32_t height)
{
    return MeasureRuns(
        width, height, 4 * static_cast<int64_t>(height), [&area](int32_t y) { return area.Row(y); },
        [](const auto& row, int32_t x, int32_t w) { return NextRun(row, x, w); });
}

bool HasPixelBytes(const CImNavBase& nav, int32_t bytes)
{
    return nav.IsLocked() && nav.BytesPerPixel() == bytes;
}

} // namespace

CRLE8::~CRLE8() = default;

uint32_t CRLE8::MeasureNav(const CImNavBase& nav)
{
    if (!HasPixelBytes(nav, 1))
        return 0;
    return Measure(ByteArea { nav }, nav.Width(), nav.Height());
}

uint32_t CRLE8::MeasureImage(CImage8* image)
{
    return MeasureWholeImage<CRLE8>(image);
}

uint32_t CRLE8::MeasureNavChannel(const CImNavBase& nav, RLEChannel channel)
{
    if (!HasPixelBytes(nav, 4))
        return 0;
    return Measure(ChannelArea { nav, ShiftOf(channel) }, nav.Width(), nav.Height());
}

template<typename Source> int32_t CRLE8::Encode(const Source& source, int32_t width, int32_t height)
{
    return EncodeRuns(
        width, height, [&source](int32_t y) { return source.Row(y); },
        [](const auto& row, int32_t x, int32_t w) { return NextRun(row, x, w); });
}

template<typename Source> int32_t CRLE8::Build(const Source& source, int32_t width, int32_t height)
{
    return BuildRuns(
        width, height, Measure(source, width, height), [&source](int32_t y) { return source.Row(y); },
        [](const auto& row, int32_t x, int32_t w) { return NextRun(row, x, w); });
}

int32_t CRLE8::EncodeNav(const CImNavBase& nav)
{
    m_bCoded = 0;
    if (!HasPixelBytes(nav, 1))
        return kResultBadArgument;
    return Encode(ByteArea { nav }, nav.Width(), nav.Height());
}

int32_t CRLE8::EncodeNavChannel(const CImNavBase& nav, RLEChannel channel)
{
    m_bCoded = 0;
    if (!HasPixelBytes(nav, 4))
        return kResultBadArgument;
    return Encode(ChannelArea { nav, ShiftOf(channel) }, nav.Width(), nav.Height());
}

int32_t CRLE8::BuildFromNav(const CImNavBase& nav)
{
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    if (!HasPixelBytes(nav, 1))
        return kResultBadArgument;
    return Build(ByteArea { nav }, nav.Width(), nav.Height());
}

int32_t CRLE8::BuildFromNavChannel(const CImNavBase& nav, RLEChannel channel)
{
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    if (!HasPixelBytes(nav, 4))
        return kResultBadArgument;
    return Build(ChannelArea { nav, ShiftOf(channel) }, nav.Width(), nav.Height());
}

int32_t CRLE8::BuildFromImage(CImage8* image)
{
    return BuildFromWholeImage(image, [this](const CImNavBase& nav) { return BuildFromNav(nav); });
}

int32_t CRLE8::BuildFromImageChannel(CImage* image, RLEChannel channel)
{
    return BuildFromWholeImage(
        image, [this, channel](const CImNavBase& nav) { return BuildFromNavChannel(nav, channel); });
}
