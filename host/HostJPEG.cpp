#include <host/HostJPEG.h>

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>

#include <host/LoadBudget.h>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "ARGB32 words are read and written as bytes B, G, R, A");

namespace host {

namespace {

    // libjpeg reports errors by calling error_exit, which must not return: ours jumps back to the setjmp
    // of the guarded function. The guarded functions hold no object with a destructor, and everything
    // that must be released after a jump lives in a plain state record that their caller releases.
    struct JPEGError {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };

    [[noreturn]] void OnJPEGError(j_common_ptr info)
    {
        std::longjmp(reinterpret_cast<JPEGError*>(info->err)->jump, 1);
    }

    // Nothing is printed.
    void OnJPEGMessage(j_common_ptr) { }

    // A warning that the data is corrupt or cut short: the library would go on and fill what it could
    // not decode with grey, turning a broken file into a wrong picture.
    bool IsCorruptDataWarning(int code)
    {
        switch (code) {
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_EXTRANEOUS_DATA:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_JPEG_EOF:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_TOO_MUCH_DATA:
            return true;
        default:
            return false;
        }
    }

    // Level -1 is a warning: corrupt data ends the decode as an error would (the result stays BadData);
    // other warnings (an unknown JFIF revision, say) and trace messages are ignored.
    void OnJPEGEmit(j_common_ptr info, int level)
    {
        if (level < 0 && IsCorruptDataWarning(info->err->msg_code))
            OnJPEGError(info);
    }

    void InitErrors(JPEGError& error)
    {
        jpeg_std_error(&error.manager);
        error.manager.error_exit = OnJPEGError;
        error.manager.emit_message = OnJPEGEmit;
        error.manager.output_message = OnJPEGMessage;
    }

    constexpr size_t kBufferSize = 4096;

    struct JPEGRead {
        JPEGError error;
        jpeg_decompress_struct info;
        jpeg_source_mgr source;
        // The bytes: all of them in the source manager from the start, or a reader with a buffer.
        const ByteReader* reader;
        int64_t delivered; // bytes the reader gave so far
        JOCTET buffer[kBufferSize];
        // Rows that are converted before they reach the target (grey or CMYK), std::malloc.
        uint8_t* scratch;
        CodecError result;
    };

    JPEGRead& ReadState(j_decompress_ptr info)
    {
        return *static_cast<JPEGRead*>(info->client_data);
    }

    void InitSource(j_decompress_ptr) { }
    void TermSource(j_decompress_ptr) { }

    // More bytes from the reader; the end of the data is an error (libjpeg's own sources would insert an
    // end marker and decode grey instead, which would turn a truncated file into a wrong picture).
    boolean FillInput(j_decompress_ptr info)
    {
        JPEGRead& state = ReadState(info);
        size_t got = state.reader ? state.reader->read(state.reader->context, state.buffer, kBufferSize) : 0;
        if (got == 0 || got > kBufferSize)
            ERREXIT(info, JERR_INPUT_EOF);
        state.source.next_input_byte = state.buffer;
        state.source.bytes_in_buffer = got;
        state.delivered += static_cast<int64_t>(got);
        return TRUE;
    }

    void SkipInput(j_decompress_ptr info, long count)
    {
        if (count <= 0)
            return;
        size_t n = static_cast<size_t>(count);
        jpeg_source_mgr& source = *info->src;
        while (n > source.bytes_in_buffer) {
            n -= source.bytes_in_buffer;
            source.bytes_in_buffer = 0;
            FillInput(info);
        }
        source.next_input_byte += n;
        source.bytes_in_buffer -= n;
    }

    // C, M, Y, K bytes to B, G, R, 255 in place. Files with Adobe's marker store the inks inverted
    // (255 is no ink), so r = c * k / 255 on the stored values; others r = (255 - c)(255 - k) / 255.
    void CMYKToBGRA(uint8_t* row, uint32_t width, bool inverted)
    {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = row + static_cast<size_t>(x) * 4;
            uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            p[0] = static_cast<uint8_t>((y * k + 127) / 255);
            p[1] = static_cast<uint8_t>((m * k + 127) / 255);
            p[2] = static_cast<uint8_t>((c * k + 127) / 255);
            p[3] = 255;
        }
    }

    // The encoded bytes not yet decoded: those in the source's buffer and, from a reader, those it has
    // not delivered yet; -1 when the reader cannot tell.
    int64_t BytesLeft(const JPEGRead& state)
    {
        const int64_t buffered = static_cast<int64_t>(state.source.bytes_in_buffer);
        if (!state.reader)
            return buffered;
        return state.reader->available < 0 ? -1 : state.reader->available - state.delivered + buffered;
    }

    CodecError ReadJPEGGuarded(JPEGRead& state, CodecPixels form, int32_t maxSide, DecodeTarget& target)
    {
        if (setjmp(state.error.jump))
            return state.result;

        jpeg_create_decompress(&state.info);
        state.info.mem->max_memory_to_use = static_cast<long>(kJPEGMemoryLimit);
        // Markers are read as they come and skipped; their contents are never kept.
        state.info.src = &state.source;
        if (jpeg_read_header(&state.info, TRUE) != JPEG_HEADER_OK)
            return CodecError::BadData;
        const JDIMENSION width = state.info.image_width;
        const JDIMENSION height = state.info.image_height;
        if (maxSide <= 0 || width == 0 || height == 0 || width > static_cast<JDIMENSION>(maxSide)
            || height > static_cast<JDIMENSION>(maxSide))
            return CodecError::TooLarge;

        // What the picture claims, before anything is allocated for it: every 8 x 8 block of every
        // component costs at least one bit of entropy-coded data (its DC code), so a picture with more
        // blocks than eight times the bytes left cannot be whole; the target's rows and the decoder's
        // working memory share the load budget.
        int64_t blocks = 0;
        for (int c = 0; c < state.info.num_components; ++c)
            blocks += static_cast<int64_t>(state.info.comp_info[c].width_in_blocks)
                * state.info.comp_info[c].height_in_blocks;
        if (const int64_t left = BytesLeft(state); left >= 0 && left < blocks / 8)
            return CodecError::BadData;
        const int64_t targetBytes = static_cast<int64_t>(width) * height * (form == CodecPixels::ARGB32 ? 4 : 1);
        if (!WithinLoadBudget(targetBytes))
            return CodecError::TooLarge;
        state.info.mem->max_memory_to_use = static_cast<long>(
            std::min<int64_t>(static_cast<int64_t>(kJPEGMemoryLimit), kLoadBudgetBytes - targetBytes));

        const bool cmyk = state.info.jpeg_color_space == JCS_CMYK || state.info.jpeg_color_space == JCS_YCCK;
        state.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
        jpeg_start_decompress(&state.info);
        if (state.info.output_components != 4 || state.info.output_width != width || state.info.output_height != height)
            return CodecError::BadData;

        int32_t rowBytes = 0;
        uint8_t* rows = target.PrepareRows(static_cast<int32_t>(width), static_cast<int32_t>(height), &rowBytes);
        if (!rows)
            return CodecError::TargetRefused;
        const size_t pixelRowBytes = static_cast<size_t>(width) * 4;
        const bool direct = form == CodecPixels::ARGB32 && !cmyk;
        if (!direct) {
            state.scratch = static_cast<uint8_t*>(std::malloc(pixelRowBytes));
            if (!state.scratch) {
                state.result = CodecError::OutOfMemory;
                return state.result;
            }
        }
        while (state.info.output_scanline < height) {
            uint8_t* targetRow = rows + static_cast<ptrdiff_t>(state.info.output_scanline) * rowBytes;
            JSAMPROW row = direct ? targetRow : state.scratch;
            if (jpeg_read_scanlines(&state.info, &row, 1) != 1)
                return CodecError::BadData;
            if (cmyk)
                CMYKToBGRA(row, width, state.info.saw_Adobe_marker != 0);
            if (form == CodecPixels::Grey8)
                detail::RowToGrey(row, targetRow, static_cast<int32_t>(width));
            else if (!direct)
                std::memcpy(targetRow, row, pixelRowBytes);
        }
        // No jpeg_finish_decompress: every line is in, and a missing end marker after them is harmless.
        return CodecError::None;
    }

    CodecError DecodeWithState(JPEGRead& state, CodecPixels form, int32_t maxSide, DecodeTarget& target)
    {
        InitErrors(state.error);
        state.info.err = &state.error.manager;
        state.info.client_data = &state;
        state.source.init_source = InitSource;
        state.source.fill_input_buffer = FillInput;
        state.source.skip_input_data = SkipInput;
        state.source.resync_to_restart = jpeg_resync_to_restart;
        state.source.term_source = TermSource;
        state.result = CodecError::BadData;
        CodecError result = ReadJPEGGuarded(state, form, maxSide, target);
        jpeg_destroy_decompress(&state.info);
        std::free(state.scratch);
        state.scratch = nullptr;
        return result;
    }

    struct JPEGWrite {
        JPEGError error;
        jpeg_compress_struct info;
        jpeg_destination_mgr destination;
        const ByteWriter* sink;
        JOCTET buffer[kBufferSize];
        CodecError result;
    };

    JPEGWrite& WriteState(j_compress_ptr info)
    {
        return *static_cast<JPEGWrite*>(info->client_data);
    }

    void InitDestination(j_compress_ptr info)
    {
        JPEGWrite& state = WriteState(info);
        state.destination.next_output_byte = state.buffer;
        state.destination.free_in_buffer = kBufferSize;
    }

    void Flush(j_compress_ptr info, size_t n)
    {
        JPEGWrite& state = WriteState(info);
        if (n > 0 && !state.sink->write(state.sink->context, state.buffer, n)) {
            state.result = CodecError::WriteFailed;
            ERREXIT(info, JERR_FILE_WRITE);
        }
        state.destination.next_output_byte = state.buffer;
        state.destination.free_in_buffer = kBufferSize;
    }

    // Called with the buffer full, whatever free_in_buffer says.
    boolean EmptyOutput(j_compress_ptr info)
    {
        Flush(info, kBufferSize);
        return TRUE;
    }

    void TermDestination(j_compress_ptr info)
    {
        Flush(info, kBufferSize - WriteState(info).destination.free_in_buffer);
    }

    CodecError WriteJPEGGuarded(JPEGWrite& state, const uint8_t* pixels, int32_t width, int32_t height,
        int32_t rowBytes, CodecPixels form, int32_t quality)
    {
        if (setjmp(state.error.jump))
            return state.result;

        jpeg_create_compress(&state.info);
        state.info.dest = &state.destination;
        state.info.image_width = static_cast<JDIMENSION>(width);
        state.info.image_height = static_cast<JDIMENSION>(height);
        state.info.input_components = form == CodecPixels::ARGB32 ? 4 : 1;
        state.info.in_color_space = form == CodecPixels::ARGB32 ? JCS_EXT_BGRA : JCS_GRAYSCALE;
        jpeg_set_defaults(&state.info);
        jpeg_set_quality(&state.info, quality, TRUE);
        jpeg_start_compress(&state.info, TRUE);
        while (state.info.next_scanline < state.info.image_height) {
            // libjpeg takes rows as non-const but only reads them.
            JSAMPROW row = const_cast<JSAMPLE*>(pixels + static_cast<ptrdiff_t>(state.info.next_scanline) * rowBytes);
            jpeg_write_scanlines(&state.info, &row, 1);
        }
        jpeg_finish_compress(&state.info);
        return CodecError::None;
    }

} // namespace

CodecError DecodeJPEG(const ByteReader& source, CodecPixels pixels, int32_t maxSide, DecodeTarget& target)
{
    if (!source.read)
        return CodecError::BadData;
    JPEGRead state {};
    state.reader = &source;
    return DecodeWithState(state, pixels, maxSide, target);
}

CodecError DecodeJPEG(const uint8_t* data, size_t size, CodecPixels pixels, int32_t maxSide, DecodeTarget& target)
{
    if (!data && size != 0)
        return CodecError::BadData;
    JPEGRead state {};
    // All the bytes are in the source from the start; FillInput then only reports the end.
    state.source.next_input_byte = data;
    state.source.bytes_in_buffer = size;
    return DecodeWithState(state, pixels, maxSide, target);
}

CodecError EncodeJPEG(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, CodecPixels form,
    int32_t quality, const ByteWriter& sink)
{
    const int32_t pixelBytes = form == CodecPixels::ARGB32 ? 4 : 1;
    if (!pixels || !sink.write || width <= 0 || height <= 0 || rowBytes / pixelBytes < width)
        return CodecError::BadData;
    JPEGWrite state {};
    InitErrors(state.error);
    state.info.err = &state.error.manager;
    state.info.client_data = &state;
    state.destination.init_destination = InitDestination;
    state.destination.empty_output_buffer = EmptyOutput;
    state.destination.term_destination = TermDestination;
    state.sink = &sink;
    state.result = CodecError::BadData;
    CodecError result = WriteJPEGGuarded(
        state, pixels, width, height, rowBytes, form, quality < 1 ? 1 : (quality > 100 ? 100 : quality));
    jpeg_destroy_compress(&state.info);
    return result;
}

} // namespace host
