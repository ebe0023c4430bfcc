#include <host/HostPNG.h>

#include <host/LoadBudget.h>

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "ARGB32 words are read and written as bytes B, G, R, A");

namespace host {

namespace detail {

    void RowToGrey(const uint8_t* bgra, uint8_t* grey, int32_t width)
    {
        for (int32_t x = 0; x < width; ++x)
            grey[x] = LumaOverBlack(bgra + static_cast<size_t>(x) * 4);
    }

} // namespace detail

namespace {

    // libpng reports errors by calling an error function that must not return: ours jumps back to the
    // setjmp of the guarded function whose jump buffer is the error pointer. The guarded functions hold
    // no object with a destructor, and everything that must be freed after a jump (the libpng structs,
    // scratch memory) lives in a plain state record that their caller frees.
    [[noreturn]] void OnPNGError(png_structp png, png_const_charp)
    {
        std::longjmp(*static_cast<std::jmp_buf*>(png_get_error_ptr(png)), 1);
    }

    // Warnings (bad ancillary chunks, CRC errors in them) are not errors: the picture is still read.
    void OnPNGWarning(png_structp, png_const_charp) { }

    struct PNGRead {
        std::jmp_buf jump;
        png_structp png { nullptr };
        png_infop info { nullptr };
        // The bytes: a buffer (data, size, offset) or, when reader is set, a reader.
        const uint8_t* data { nullptr };
        size_t size { 0 };
        size_t offset { 0 };
        const ByteReader* reader { nullptr };
        int64_t delivered { 0 }; // bytes the reader gave so far
        // Grey targets: 32-bit rows decoded before they become grey (std::malloc).
        uint8_t* scratch { nullptr };
        CodecError error { CodecError::BadData };
    };

    void ReadPNGBytes(png_structp png, png_bytep out, size_t n)
    {
        auto* state = static_cast<PNGRead*>(png_get_io_ptr(png));
        if (state->reader) {
            while (n > 0) {
                size_t got = state->reader->read(state->reader->context, out, n);
                if (got == 0 || got > n)
                    png_error(png, "truncated data");
                out += got;
                n -= got;
                state->delivered += static_cast<int64_t>(got);
            }
            return;
        }
        if (n > state->size - state->offset)
            png_error(png, "truncated data");
        std::memcpy(out, state->data + state->offset, n);
        state->offset += n;
    }

    // The encoded bytes not yet handed to libpng; -1 when the reader cannot tell.
    int64_t BytesLeft(const PNGRead& state)
    {
        if (state.reader)
            return state.reader->available < 0 ? -1 : state.reader->available - state.delivered;
        return static_cast<int64_t>(state.size - state.offset);
    }

    CodecError ReadPNGGuarded(PNGRead& state, CodecPixels form, int32_t maxSide, DecodeTarget& target)
    {
        if (setjmp(state.jump))
            return state.error;

        png_read_info(state.png, state.info);
        const png_uint_32 width = png_get_image_width(state.png, state.info);
        const png_uint_32 height = png_get_image_height(state.png, state.info);
        if (maxSide <= 0 || width == 0 || height == 0 || width > static_cast<png_uint_32>(maxSide)
            || height > static_cast<png_uint_32>(maxSide))
            return CodecError::TooLarge;

        // Every form becomes 8-bit B, G, R, A.
        const int colourType = png_get_color_type(state.png, state.info);
        const bool hasAlpha
            = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(state.png, state.info, PNG_INFO_tRNS) != 0;
        png_set_expand(state.png);
        if (png_get_bit_depth(state.png, state.info) == 16)
            png_set_scale_16(state.png);
        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(state.png);
        png_set_bgr(state.png);
        png_set_filler(state.png, 0xFF, PNG_FILLER_AFTER);
        const int passes = png_set_interlace_handling(state.png);
        // What the picture claims, before anything is allocated for it: the target's rows with the
        // scratch rows must fit the load budget, and the stored rows (a filter byte and the packed
        // samples each) must fit in the bytes left once inflated.
        const int64_t pixelCount = static_cast<int64_t>(width) * height;
        const int64_t scratchBytes
            = form == CodecPixels::Grey8 ? static_cast<int64_t>(width) * 4 * (passes > 1 ? height : 1) : 0;
        if (!WithinLoadBudget(pixelCount * (form == CodecPixels::ARGB32 ? 4 : 1) + scratchBytes))
            return CodecError::TooLarge;
        const int64_t storedRowBytes = static_cast<int64_t>(png_get_rowbytes(state.png, state.info));
        const int64_t storedBytes = static_cast<int64_t>(height) * (storedRowBytes + 1);
        if (const int64_t left = BytesLeft(state); left >= 0 && left < storedBytes / kDeflateMaxRatio)
            return CodecError::BadData;

        png_read_update_info(state.png, state.info);
        const size_t pixelRowBytes = static_cast<size_t>(width) * 4;
        if (png_get_rowbytes(state.png, state.info) != pixelRowBytes)
            return CodecError::BadData;

        int32_t rowBytes = 0;
        uint8_t* rows = target.PrepareRows(static_cast<int32_t>(width), static_cast<int32_t>(height), &rowBytes);
        if (!rows)
            return CodecError::TargetRefused;

        // Grey targets decode into 32-bit scratch rows first: one row, or the whole picture when it is
        // interlaced (each pass adds pixels to rows written before).
        const size_t scratchRows = passes > 1 ? height : 1;
        if (form == CodecPixels::Grey8) {
            state.scratch = static_cast<uint8_t*>(std::malloc(pixelRowBytes * scratchRows));
            if (!state.scratch) {
                state.error = CodecError::OutOfMemory;
                return state.error;
            }
            std::memset(state.scratch, 0, pixelRowBytes * scratchRows);
        }
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < height; ++y) {
                uint8_t* targetRow = rows + static_cast<ptrdiff_t>(y) * rowBytes;
                uint8_t* row
                    = form == CodecPixels::ARGB32 ? targetRow : state.scratch + (passes > 1 ? y * pixelRowBytes : 0);
                png_read_row(state.png, row, nullptr);
                if (passes > 1)
                    continue;
                if (form == CodecPixels::Grey8)
                    detail::RowToGrey(row, targetRow, static_cast<int32_t>(width));
                else if (hasAlpha)
                    target.RowsWithAlpha(static_cast<int32_t>(y), 1);
            }
        }
        // Interlaced rows are final only after the last pass.
        if (form == CodecPixels::ARGB32 && hasAlpha && passes > 1)
            target.RowsWithAlpha(0, static_cast<int32_t>(height));
        if (form == CodecPixels::Grey8 && passes > 1) {
            for (png_uint_32 y = 0; y < height; ++y)
                detail::RowToGrey(state.scratch + y * pixelRowBytes, rows + static_cast<ptrdiff_t>(y) * rowBytes,
                    static_cast<int32_t>(width));
        }
        return CodecError::None;
    }

    CodecError DecodeWithState(PNGRead& state, CodecPixels form, int32_t maxSide, DecodeTarget& target)
    {
        state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state.jump, OnPNGError, OnPNGWarning);
        if (!state.png)
            return CodecError::OutOfMemory;
        state.info = png_create_info_struct(state.png);
        CodecError result = CodecError::OutOfMemory;
        if (state.info) {
            png_set_read_fn(state.png, &state, ReadPNGBytes);
            result = ReadPNGGuarded(state, form, maxSide, target);
        }
        png_destroy_read_struct(&state.png, state.info ? &state.info : nullptr, nullptr);
        std::free(state.scratch);
        state.scratch = nullptr;
        return result;
    }

    struct PNGWrite {
        std::jmp_buf jump;
        png_structp png { nullptr };
        png_infop info { nullptr };
        const ByteWriter* sink { nullptr };
        CodecError error { CodecError::BadData };
    };

    void WritePNGBytes(png_structp png, png_bytep data, size_t n)
    {
        auto* state = static_cast<PNGWrite*>(png_get_io_ptr(png));
        if (!state->sink->write(state->sink->context, data, n)) {
            state->error = CodecError::WriteFailed;
            png_error(png, "write failed");
        }
    }

    void FlushPNG(png_structp) { }

    CodecError WritePNGGuarded(
        PNGWrite& state, const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, CodecPixels form)
    {
        if (setjmp(state.jump))
            return state.error;

        png_set_IHDR(state.png, state.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
            form == CodecPixels::ARGB32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(state.png, state.info);
        if (form == CodecPixels::ARGB32)
            png_set_bgr(state.png);
        for (int32_t y = 0; y < height; ++y)
            png_write_row(state.png, pixels + static_cast<ptrdiff_t>(y) * rowBytes);
        png_write_end(state.png, nullptr);
        return CodecError::None;
    }

} // namespace

CodecError DecodePNG(const ByteReader& source, CodecPixels pixels, int32_t maxSide, DecodeTarget& target)
{
    if (!source.read)
        return CodecError::BadData;
    PNGRead state;
    state.reader = &source;
    return DecodeWithState(state, pixels, maxSide, target);
}

CodecError DecodePNG(const uint8_t* data, size_t size, CodecPixels pixels, int32_t maxSide, DecodeTarget& target)
{
    if (!data && size != 0)
        return CodecError::BadData;
    PNGRead state;
    state.data = data;
    state.size = size;
    return DecodeWithState(state, pixels, maxSide, target);
}

CodecError EncodePNG(
    const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, CodecPixels form, const ByteWriter& sink)
{
    const int32_t pixelBytes = form == CodecPixels::ARGB32 ? 4 : 1;
    if (!pixels || !sink.write || width <= 0 || height <= 0 || rowBytes / pixelBytes < width)
        return CodecError::BadData;
    PNGWrite state;
    state.sink = &sink;
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state.jump, OnPNGError, OnPNGWarning);
    if (!state.png)
        return CodecError::OutOfMemory;
    state.info = png_create_info_struct(state.png);
    CodecError result = CodecError::OutOfMemory;
    if (state.info) {
        png_set_write_fn(state.png, &state, WritePNGBytes, FlushPNG);
        result = WritePNGGuarded(state, pixels, width, height, rowBytes, form);
    }
    png_destroy_write_struct(&state.png, state.info ? &state.info : nullptr);
    return result;
}

} // namespace host
