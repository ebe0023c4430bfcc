#include <host/HostPNG.h>

#include <host/LoadBudget.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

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

    // The filtered writer puts the PNG down as libpng does with the settings EncodePNG leaves it: the
    // signature, the header, the rows deflated (default level, a 32 KiB window, memory level 8, the
    // strategy for filtered data) in one data chunk per full 8 KiB of output (libpng's buffer), the end.
    constexpr uint8_t kSignature[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    constexpr uInt kDataChunkBytes = 8192;
    // The most input handed to zlib at once (its counts are 32-bit).
    constexpr uint64_t kDeflatePiece = uint64_t { 1 } << 30;

    void PutBig32(uint8_t* at, uint32_t value)
    {
        at[0] = static_cast<uint8_t>(value >> 24);
        at[1] = static_cast<uint8_t>(value >> 16);
        at[2] = static_cast<uint8_t>(value >> 8);
        at[3] = static_cast<uint8_t>(value);
    }

    // One chunk: its length, type, data and the CRC of type and data.
    bool WritePNGChunk(const ByteWriter& sink, const char* type, const uint8_t* data, uint32_t n)
    {
        uint8_t head[8];
        PutBig32(head, n);
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32(0L, head + 4, 4);
        if (n > 0)
            crc = crc32(crc, data, n);
        uint8_t tail[4];
        PutBig32(tail, static_cast<uint32_t>(crc));
        return sink.write(sink.context, head, sizeof head) && (n == 0 || sink.write(sink.context, data, n))
            && sink.write(sink.context, tail, sizeof tail);
    }

    // Deflates the filtered rows into data chunks, handing zlib the input as libpng does: without
    // flushing while rows are left, then finishing with none.
    struct Deflating {
        z_stream z {};
        uint8_t out[kDataChunkBytes];
        const ByteWriter* sink;

        // Runs deflate until the input given is taken (with Z_FINISH: until the stream ends), each full
        // buffer written as a chunk.
        CodecError Run(int flush)
        {
            int ret = Z_OK;
            do {
                ret = deflate(&z, flush);
                if (ret == Z_STREAM_ERROR)
                    return CodecError::OutOfMemory;
                if (z.avail_out == 0 || ret == Z_STREAM_END) {
                    const uInt n = kDataChunkBytes - z.avail_out;
                    if (n > 0 && !WritePNGChunk(*sink, "IDAT", out, n))
                        return CodecError::WriteFailed;
                    z.next_out = out;
                    z.avail_out = kDataChunkBytes;
                }
            } while (flush == Z_FINISH ? ret != Z_STREAM_END : z.avail_in > 0);
            return CodecError::None;
        }
    };

    CodecError WriteDataChunks(int32_t height, uint64_t rowBytes, const FilteredRows& rows, const ByteWriter& sink)
    {
        Deflating d;
        d.sink = &sink;
        if (deflateInit2(&d.z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_FILTERED) != Z_OK)
            return CodecError::OutOfMemory;
        d.z.next_out = d.out;
        d.z.avail_out = kDataChunkBytes;
        CodecError error = CodecError::None;
        for (int32_t done = 0; done < height && error == CodecError::None;) {
            int32_t count = 0;
            const uint8_t* slab = rows.next(rows.context, &count);
            if (!slab || count <= 0 || count > height - done) {
                error = CodecError::OutOfMemory;
                break;
            }
            for (int32_t r = 0; r < count && error == CodecError::None; ++r) {
                if (slab[rowBytes * static_cast<uint64_t>(r)] > 4)
                    error = CodecError::BadData;
            }
            for (uint64_t left = rowBytes * static_cast<uint64_t>(count); left > 0 && error == CodecError::None;) {
                const uInt n = static_cast<uInt>(std::min(left, kDeflatePiece));
                d.z.next_in = const_cast<Bytef*>(slab);
                d.z.avail_in = n;
                slab += n;
                left -= n;
                error = d.Run(Z_NO_FLUSH);
            }
            done += count;
        }
        if (error == CodecError::None)
            error = d.Run(Z_FINISH);
        deflateEnd(&d.z);
        return error;
    }

    // The zlib stream's bytes cut into data chunks of kDataChunkBytes as they come, the last one short:
    // the chunks the serial writer writes for the same stream.
    class DataChunker {
    public:
        explicit DataChunker(const ByteWriter& sink)
            : m_sink(sink)
        {
        }
        bool Put(const uint8_t* bytes, size_t n)
        {
            while (n > 0) {
                const size_t take = std::min<size_t>(n, kDataChunkBytes - m_used);
                std::memcpy(m_buffer + m_used, bytes, take);
                m_used += take;
                bytes += take;
                n -= take;
                if (m_used == kDataChunkBytes && !Flush())
                    return false;
            }
            return true;
        }
        bool Flush()
        {
            const uInt n = m_used;
            m_used = 0;
            return n == 0 || WritePNGChunk(m_sink, "IDAT", m_buffer, n);
        }

    private:
        const ByteWriter& m_sink;
        uint8_t m_buffer[kDataChunkBytes];
        uInt m_used { 0 };
    };

    // The deflate window, and so the most history a band is primed with.
    constexpr size_t kWindowBytes = 32768;
    // The zlib header of the serial writer's stream: deflate with a 32 KiB window, the default level.
    constexpr uint8_t kZlibHeader[2] = { 0x78, 0x9C };

    // One band of the filtered rows deflated on its own, as a raw deflate run with the serial writer's
    // settings, primed with the (up to) 32 KiB of rows before it as its dictionary, and ended on a byte
    // boundary (a sync flush, so that the next band's run follows it) or, for the last band, with the
    // stream's final block; the Adler-32 of its rows is taken alongside.
    struct DeflateBand {
        const uint8_t* input { nullptr };
        size_t size { 0 };
        const uint8_t* dictionary { nullptr };
        size_t dictionaryBytes { 0 };
        bool last { false };
        std::unique_ptr<uint8_t[]> out;
        size_t outBytes { 0 };
        uLong adler { 0 };
        CodecError error { CodecError::None };
    };

    CodecError DeflateOneBand(DeflateBand& band, z_stream& z)
    {
        if (band.dictionaryBytes > 0
            && deflateSetDictionary(&z, band.dictionary, static_cast<uInt>(band.dictionaryBytes)) != Z_OK)
            return CodecError::OutOfMemory;
        // A sync flush adds an empty stored block (at most 6 bytes) to what the bound allows a final one.
        const size_t bound = deflateBound(&z, static_cast<uLong>(band.size)) + 16;
        band.out.reset(new (std::nothrow) uint8_t[bound]);
        if (!band.out)
            return CodecError::OutOfMemory;
        z.next_in = const_cast<Bytef*>(band.input);
        z.avail_in = static_cast<uInt>(band.size);
        z.next_out = band.out.get();
        z.avail_out = static_cast<uInt>(bound);
        const int ret = deflate(&z, band.last ? Z_FINISH : Z_SYNC_FLUSH);
        if (band.last ? ret != Z_STREAM_END : (ret != Z_OK || z.avail_in != 0 || z.avail_out == 0))
            return CodecError::OutOfMemory;
        band.outBytes = bound - z.avail_out;
        band.adler = adler32(adler32(0L, nullptr, 0), band.input, static_cast<uInt>(band.size));
        return CodecError::None;
    }

    void RunDeflateBand(void* context, int32_t index)
    {
        DeflateBand& band = static_cast<DeflateBand*>(context)[index];
        z_stream z {};
        if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) {
            band.error = CodecError::OutOfMemory;
            return;
        }
        band.error = DeflateOneBand(band, z);
        deflateEnd(&z);
    }

    // The filtered rows deflated band by band: each slab the rows come in is cut into bands of bandBytes
    // from its start, the bands of a slab deflated at once through jobs, then written in order. The
    // bands depend only on the slabs and bandBytes, so the bytes are the same whoever runs the jobs.
    class BandedDeflate {
    public:
        BandedDeflate(const ByteWriter& sink, size_t bandBytes, const ParallelJobs& jobs)
            : m_chunks(sink)
            , m_bandBytes(bandBytes)
            , m_jobs(jobs)
        {
        }
        bool Start() { return m_chunks.Put(kZlibHeader, sizeof kZlibHeader); }
        CodecError Slab(const uint8_t* slab, size_t size, bool last);
        bool Finish()
        {
            uint8_t tail[4];
            PutBig32(tail, static_cast<uint32_t>(m_adler));
            return m_chunks.Put(tail, sizeof tail) && m_chunks.Flush();
        }

    private:
        // The history of the slabs before, followed by the slab's first 32 KiB, for the dictionaries
        // that span both.
        void Join(const uint8_t* slab, size_t size)
        {
            std::memcpy(m_joined, m_history, m_historyBytes);
            std::memcpy(m_joined + m_historyBytes, slab, std::min(size, kWindowBytes));
        }
        // The dictionary of the band at offset at of the slab (joined first): the 32 KiB before it.
        void Prime(DeflateBand& band, const uint8_t* slab, size_t at) const
        {
            if (at >= kWindowBytes) {
                band.dictionary = slab + at - kWindowBytes;
                band.dictionaryBytes = kWindowBytes;
                return;
            }
            band.dictionaryBytes = std::min(kWindowBytes, m_historyBytes + at);
            band.dictionary = m_joined + m_historyBytes + at - band.dictionaryBytes;
        }
        void Remember(const uint8_t* slab, size_t size)
        {
            if (size >= kWindowBytes) {
                std::memcpy(m_history, slab + size - kWindowBytes, kWindowBytes);
                m_historyBytes = kWindowBytes;
                return;
            }
            const size_t keep = std::min(m_historyBytes, kWindowBytes - size);
            std::memmove(m_history, m_history + m_historyBytes - keep, keep);
            std::memcpy(m_history + keep, slab, size);
            m_historyBytes = keep + size;
        }
        void RunBands(DeflateBand* bands, int32_t count) const
        {
            if (m_jobs.run && count > 1) {
                m_jobs.run(m_jobs.runner, count, RunDeflateBand, bands);
                return;
            }
            for (int32_t i = 0; i < count; ++i)
                RunDeflateBand(bands, i);
        }

        DataChunker m_chunks;
        size_t m_bandBytes;
        const ParallelJobs& m_jobs;
        uint8_t m_history[kWindowBytes];
        size_t m_historyBytes { 0 };
        uint8_t m_joined[2 * kWindowBytes];
        uLong m_adler { adler32(0L, nullptr, 0) };
    };

    CodecError BandedDeflate::Slab(const uint8_t* slab, size_t size, bool last)
    {
        const size_t count = (size + m_bandBytes - 1) / m_bandBytes;
        std::unique_ptr<DeflateBand[]> bands(new (std::nothrow) DeflateBand[count]);
        if (!bands)
            return CodecError::OutOfMemory;
        Join(slab, size);
        for (size_t i = 0; i < count; ++i) {
            const size_t at = i * m_bandBytes;
            bands[i].input = slab + at;
            bands[i].size = std::min(m_bandBytes, size - at);
            bands[i].last = last && i + 1 == count;
            Prime(bands[i], slab, at);
        }
        RunBands(bands.get(), static_cast<int32_t>(count));
        for (size_t i = 0; i < count; ++i) {
            if (bands[i].error != CodecError::None)
                return bands[i].error;
            if (!m_chunks.Put(bands[i].out.get(), bands[i].outBytes))
                return CodecError::WriteFailed;
            m_adler = adler32_combine(m_adler, bands[i].adler, static_cast<z_off_t>(bands[i].size));
        }
        Remember(slab, size);
        return CodecError::None;
    }

    // The slabs of filtered rows (checked as the serial writer checks them) handed to each, the last
    // one told. OutOfMemory when the rows do not come, BadData for a filter type above 4.
    template<typename Take>
    CodecError TakeSlabs(int32_t height, uint64_t rowBytes, const FilteredRows& rows, Take&& take)
    {
        for (int32_t done = 0; done < height;) {
            int32_t count = 0;
            const uint8_t* slab = rows.next(rows.context, &count);
            if (!slab || count <= 0 || count > height - done)
                return CodecError::OutOfMemory;
            for (int32_t r = 0; r < count; ++r) {
                if (slab[rowBytes * static_cast<uint64_t>(r)] > 4)
                    return CodecError::BadData;
            }
            done += count;
            if (CodecError error = take(slab, rowBytes * static_cast<uint64_t>(count), done == height);
                error != CodecError::None)
                return error;
        }
        return CodecError::None;
    }

    CodecError WriteBandedDataChunks(int32_t height, uint64_t rowBytes, const FilteredRows& rows,
        const ByteWriter& sink, size_t bandBytes, const ParallelJobs& jobs)
    {
        std::unique_ptr<BandedDeflate> deflating(new (std::nothrow) BandedDeflate(sink, bandBytes, jobs));
        if (!deflating)
            return CodecError::OutOfMemory;
        if (!deflating->Start())
            return CodecError::WriteFailed;
        if (CodecError error = TakeSlabs(height, rowBytes, rows,
                [&](const uint8_t* slab, uint64_t size, bool last) {
                    return deflating->Slab(slab, static_cast<size_t>(size), last);
                });
            error != CodecError::None)
            return error;
        return deflating->Finish() ? CodecError::None : CodecError::WriteFailed;
    }

    // The signature, the header, the data chunks write writes, the end.
    template<typename WriteData>
    CodecError WriteFilteredPNG(
        int32_t width, int32_t height, CodecPixels form, const ByteWriter& sink, WriteData&& write)
    {
        uint8_t header[13] = {};
        PutBig32(header, static_cast<uint32_t>(width));
        PutBig32(header + 4, static_cast<uint32_t>(height));
        header[8] = 8;
        header[9] = form == CodecPixels::ARGB32 ? 6 : 0;
        if (!sink.write(sink.context, kSignature, sizeof kSignature)
            || !WritePNGChunk(sink, "IHDR", header, sizeof header))
            return CodecError::WriteFailed;
        if (CodecError error = write(); error != CodecError::None)
            return error;
        return WritePNGChunk(sink, "IEND", nullptr, 0) ? CodecError::None : CodecError::WriteFailed;
    }

    uint64_t FilteredRowBytes(int32_t width, CodecPixels form)
    {
        return static_cast<uint64_t>(width) * (form == CodecPixels::ARGB32 ? 4 : 1) + 1;
    }

} // namespace

CodecError EncodeFilteredPNG(int32_t width, int32_t height, CodecPixels form, const FilteredRows& rows,
    const ByteWriter& sink, const ParallelJobs& jobs)
{
    const uint64_t rowBytes = FilteredRowBytes(width, form);
    if (!rows.next || !sink.write || width <= 0 || height <= 0
        || rowBytes * static_cast<uint64_t>(height) <= static_cast<uint64_t>(kSmallPNGBytes))
        return CodecError::BadData;
    if (rowBytes * static_cast<uint64_t>(height) > static_cast<uint64_t>(kBandedPNGBytes))
        return EncodeFilteredPNGInBands(width, height, form, rows, sink, kDeflateBandBytes, jobs);
    return WriteFilteredPNG(width, height, form, sink, [&] { return WriteDataChunks(height, rowBytes, rows, sink); });
}

CodecError EncodeFilteredPNGInBands(int32_t width, int32_t height, CodecPixels form, const FilteredRows& rows,
    const ByteWriter& sink, int64_t bandBytes, const ParallelJobs& jobs)
{
    const uint64_t rowBytes = FilteredRowBytes(width, form);
    if (!rows.next || !sink.write || width <= 0 || height <= 0 || bandBytes < 1 || bandBytes > kMaxDeflateBandBytes
        || rowBytes * static_cast<uint64_t>(height) <= static_cast<uint64_t>(kSmallPNGBytes))
        return CodecError::BadData;
    return WriteFilteredPNG(width, height, form, sink,
        [&] { return WriteBandedDataChunks(height, rowBytes, rows, sink, static_cast<size_t>(bandBytes), jobs); });
}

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
