#pragma once

#include <cstddef>
#include <cstdint>

// The platform's PNG encoder and decoder (libpng), and what it shares with the JPEG codec
// (host/HostJPEG.h): the pixel forms, the errors, the decode target and the byte reader and writer.
// Threads: the functions keep no state; any thread may call them, each call on its own data.
namespace host {

// The pixel forms the codecs decode into and encode from.
enum class CodecPixels {
    // 32-bit words 0xAARRGGBB in the machine's (little-endian) order, so bytes blue, green, red,
    // alpha; straight (not premultiplied) alpha.
    ARGB32,
    // One byte per pixel, grey without alpha.
    Grey8,
};

enum class [[nodiscard]] CodecError {
    None = 0,
    BadData, // not a picture of this format, corrupt or truncated
    TooLarge, // a side above the caller's limit (or 0), or pixels beyond the load budget
              // (host/LoadBudget.h): refused before anything was allocated
    TargetRefused, // the decode target gave no rows (it keeps its own reason)
    OutOfMemory, // the codec's own working memory
    WriteFailed, // the byte writer refused bytes
};

// Where a decoded picture goes. Once the picture's size is read and found within the limit, the
// decoder asks once for the rows; it then writes width pixels of the requested form to each of height
// rows, rowBytes apart, from the first byte returned. A null answer ends the decode with
// TargetRefused. A decode that fails later leaves the rows partly written.
class DecodeTarget {
public:
    virtual uint8_t* PrepareRows(int32_t width, int32_t height, int32_t* rowBytes) = 0;
    // Rows first .. first + count - 1 hold their final ARGB32 pixels and some may have an alpha below
    // 255: called, in row order, only for ARGB32 decodes of pictures that carry alpha (a PNG with an
    // alpha channel or a transparency chunk), as soon as the rows are final, so that a target that
    // works on translucent pixels does so while the rows are still in the cache. JPEG pictures are
    // opaque and never call it.
    virtual void RowsWithAlpha(int32_t first, int32_t count)
    {
        (void)first;
        (void)count;
    }

protected:
    ~DecodeTarget() = default;
};

// Encoded bytes read front to back: up to n bytes into buffer, returning the count delivered (0 at
// the end of the data or on failure). available is how many bytes the source holds from its start, or
// -1 when it cannot tell; the decoders use it to refuse a picture whose data cannot be there before
// they allocate its pixels.
struct ByteReader {
    size_t (*read)(void* context, uint8_t* buffer, size_t n) { nullptr };
    void* context { nullptr };
    int64_t available { -1 };
};

// Encoded bytes as they are produced: true when all n bytes were taken.
struct ByteWriter {
    bool (*write)(void* context, const uint8_t* bytes, size_t n) { nullptr };
    void* context { nullptr };
};

// Decodes a PNG picture into target as pixels of the given form. Pictures wider or higher than maxSide,
// or whose pixels (with the decoder's scratch rows) exceed the load budget, give TooLarge before the
// target is asked for rows; a picture whose compressed data cannot fit in the bytes there are (deflate
// packs at most kDeflateMaxRatio bytes into one) is BadData, also before. 16-bit channels are scaled to 8 bits,
// palettes and transparency chunks expanded, grey widened to RGB, a missing alpha made 255; gamma and colour profile
// chunks are not applied. Grey8: see LumaOverBlack. A file cut after its last pixel data (in its end
// chunk) still decodes; one cut earlier is BadData.
CodecError DecodePNG(const ByteReader& source, CodecPixels pixels, int32_t maxSide, DecodeTarget& target);

// The most bytes deflate can expand one compressed byte to (258-byte matches in 2 bits, rounded up).
constexpr int64_t kDeflateMaxRatio = 1032;
CodecError DecodePNG(const uint8_t* data, size_t size, CodecPixels pixels, int32_t maxSide, DecodeTarget& target);

// Encodes width x height pixels (rows rowBytes apart from pixels) as an 8-bit RGBA PNG (ARGB32, alpha
// stored straight) or an 8-bit grey PNG (Grey8), not interlaced, and hands the bytes to sink as they
// are produced (a failure can leave part of them written).
CodecError EncodePNG(
    const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, CodecPixels form, const ByteWriter& sink);

// Pictures whose rows with their filter bytes come to at most this many bytes get a deflate window
// sized to them from EncodePNG; EncodeFilteredPNG writes only larger ones.
constexpr int64_t kSmallPNGBytes = 16384;

// Jobs run on the caller's threads: run calls job(context, i) for every i from 0 to count - 1, on
// several threads where it has them, and returns when all are done. Without run, jobs run one after
// another on the calling thread.
struct ParallelJobs {
    void (*run)(void* runner, int32_t count, void (*job)(void* context, int32_t index), void* context) { nullptr };
    void* runner { nullptr };
};

// The rows of a picture that the caller has filtered itself (on several threads, say), handed over a
// slab at a time in order: next filters the rows after those handed before into a slab and answers its
// first byte, setting *rows to how many it holds; each row is its filter type (0 to 4), then the row
// filtered by it, 1 + width x pixel bytes in all, the pixels in the order the PNG stores them (red,
// green, blue, alpha; or grey). A null answer (or no rows) ends the encode with OutOfMemory.
struct FilteredRows {
    const uint8_t* (*next)(void* context, int32_t* rows) { nullptr };
    void* context { nullptr };
};

// Writes the bytes EncodePNG writes for a picture of width x height whose rows come filtered from
// rows. EncodePNG picks each row's filter by the least sum of the filtered bytes taken as signed
// values, the earlier of none, sub, up, average and Paeth on a tie, the row above the first one being
// zeros (on a picture one pixel wide only none and up are tried, on one a row high only none and sub);
// rows filtered by that rule give EncodePNG's bytes exactly. BadData for a picture of at most
// kSmallPNGBytes filtered bytes or a filter type above 4.
// Pictures of more filtered bytes than kBandedPNGBytes are deflated in independent bands instead, as
// EncodeFilteredPNGInBands writes them with bands of kDeflateBandBytes: another zlib stream of the same
// rows, the same on every worker count.
CodecError EncodeFilteredPNG(int32_t width, int32_t height, CodecPixels form, const FilteredRows& rows,
    const ByteWriter& sink, const ParallelJobs& jobs = {});

// Filtered bytes past which EncodeFilteredPNG deflates in bands, and the bands' size.
constexpr int64_t kBandedPNGBytes = int64_t { 8 } << 20;
constexpr int64_t kDeflateBandBytes = int64_t { 256 } << 10;
// The largest band EncodeFilteredPNGInBands takes (zlib's counts are 32-bit).
constexpr int64_t kMaxDeflateBandBytes = int64_t { 1 } << 30;

// A PNG of the filtered rows (as EncodeFilteredPNG takes them) whose pixel data is deflated in bands,
// so that the bands can be deflated at once through jobs: each slab of rows is cut into bands of
// bandBytes (1 to kMaxDeflateBandBytes) from its start, each band a raw deflate run with the settings of
// EncodePNG primed with the 32 KiB of rows before it as its dictionary and ended on a byte boundary
// (the last with the final block); the runs joined make one zlib stream, with the header EncodePNG
// writes and the Adler-32 of all the rows, cut into data chunks as EncodePNG cuts them. The bands
// depend only on the slabs and bandBytes, never on the jobs: a picture whose rows come in one slab of at
// most bandBytes gets EncodePNG's bytes. The same refusals as EncodeFilteredPNG, and BadData for a band
// size out of range.
CodecError EncodeFilteredPNGInBands(int32_t width, int32_t height, CodecPixels form, const FilteredRows& rows,
    const ByteWriter& sink, int64_t bandBytes, const ParallelJobs& jobs = {});

namespace detail {
    // The grey value of a straight-alpha pixel (bytes blue, green, red, alpha) drawn over black: the
    // Rec. 601 luma y = (77 r + 150 g + 29 b + 128) >> 8 (weights 0.299, 0.587, 0.114 in 8-bit fixed
    // point, summing to 256 so grey stays grey), then y * alpha / 255 rounded to nearest. A grey target
    // has no alpha, so transparent areas come out black, as they do when the platform draws a picture
    // with alpha into a zeroed grey bitmap.
    inline uint8_t LumaOverBlack(const uint8_t* bgra)
    {
        uint32_t y = (77u * bgra[2] + 150u * bgra[1] + 29u * bgra[0] + 128u) >> 8;
        return static_cast<uint8_t>((y * bgra[3] + 127u) / 255u);
    }

    // LumaOverBlack over a row of width pixels.
    void RowToGrey(const uint8_t* bgra, uint8_t* grey, int32_t width);
} // namespace detail

} // namespace host
