#include <imaging/CRLE.h>

#include <foundation/ResultCode.h>
#include <imaging/CImNavBase.h>
#include <imaging/CImage.h>

#include <cstring>

namespace {

constexpr bool Transparent(uint32_t pixel)
{
    return (pixel >> 24) == 0;
}

// The run that starts at column x of a row of width pixels.
// Repeat: from a column that is not the last, n >= 2 pixels equal to row[x] in all 32 bits, or, when
// row[x] is fully transparent, n >= 2 fully transparent pixels whatever their colour bits.
// Literal otherwise: it grows until the pixel before x + n and pixel x + n would start a repeat (both
// transparent, or equal and not transparent); that earlier pixel stays in the literal.
RunLengthRun NextRun(const uint32_t* row, int32_t x, int32_t width)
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

} // namespace

CRLE::~CRLE() = default;

// Sizes in words, the offset table taking height words.
uint32_t CRLE::MeasureNav(const CImNavBase& nav)
{
    if (!HasWordPixels(nav))
        return 0;
    return MeasureRuns(
        nav.Width(), nav.Height(), nav.Height(), [&nav](int32_t y) { return RowOf(nav, y); },
        [](const uint32_t* row, int32_t x, int32_t width) { return NextRun(row, x, width); });
}

uint32_t CRLE::MeasureImage(CImage* image)
{
    return MeasureWholeImage<CRLE>(image);
}

int32_t CRLE::EncodeNav(const CImNavBase& nav)
{
    m_bCoded = 0;
    if (!HasWordPixels(nav))
        return kResultBadArgument;
    return EncodeRuns(
        nav.Width(), nav.Height(), [&nav](int32_t y) { return RowOf(nav, y); }, NextRun);
}

int32_t CRLE::BuildFromNav(const CImNavBase& nav)
{
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    if (!HasWordPixels(nav))
        return kResultBadArgument;
    return BuildRuns(
        nav.Width(), nav.Height(), MeasureNav(nav), [&nav](int32_t y) { return RowOf(nav, y); }, NextRun);
}

int32_t CRLE::BuildFromImage(CImage* image)
{
    return BuildFromWholeImage(image, [this](const CImNavBase& nav) { return BuildFromNav(nav); });
}
