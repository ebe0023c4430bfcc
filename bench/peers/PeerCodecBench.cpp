// Picture decoding beside bare libjpeg-turbo and libpng, on the same encoded bytes in one run. Ours is
// the whole library call a loader makes (DecodeImageFromStream over a memory stream into a new image,
// the premultiplied round trip of translucent pixels included); the peers decode into a new buffer of
// the same BGRA form with a plain loop (jpeg_read_scanlines; png_read_row with the transforms our
// decoder sets), the buffer allocated afresh each time as a loader would. The *Reused variants write
// into one buffer kept across iterations, which shows what allocation costs. MPix is million decoded
// pixels per second.
// DecodeBesidePeer/<jpeg>/<kept> times ours and the bare library side by side in one process: per round
// one decode of each in a shuffled order, the counter "ours/peer" the median of the per-round rate
// ratios (above 1: ours faster). kept 0 decodes into a new image and a new buffer each time, kept 1 into
// one image and one buffer kept across rounds (a picture reloaded at its size).
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>

#include <foundation/vCMemFile.h>
#include <host/HostJPEG.h>
#include <host/HostPNG.h>

#include <bench/BenchPictures.h>
#include <bench/BenchRounds.h>

#include <benchmark/benchmark.h>

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// A painting: the strokes laid over the gradients where they cover anything. For JPEG every pixel is
// made opaque; for PNG the translucent stroke edges and the bottom band keep their alpha.
std::vector<uint32_t> Painting(bool opaque)
{
    const bench::Picture bottom = bench::PaintingBottom(bench::kPictureWidth, bench::kPictureHeight);
    const bench::Picture top = bench::PaintingTop(bench::kPictureWidth, bench::kPictureHeight, 7);
    std::vector<uint32_t> out(bottom.pixels.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const uint32_t p = (top.pixels[i] >> 24) != 0 ? top.pixels[i] : bottom.pixels[i];
        out[i] = opaque ? (p | 0xFF000000u) : p;
    }
    return out;
}

bool Append(void* context, const uint8_t* bytes, size_t n)
{
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), n);
    return true;
}

const std::string& Encoded(bool jpeg)
{
    auto encode = [](bool asJpeg) {
        const std::vector<uint32_t> pixels = Painting(asJpeg);
        std::string bytes;
        const host::ByteWriter sink { Append, &bytes };
        const auto* data = reinterpret_cast<const uint8_t*>(pixels.data());
        const int32_t w = bench::kPictureWidth, h = bench::kPictureHeight;
        const host::CodecError error = asJpeg ? host::EncodeJPEG(data, w, h, w * 4, host::CodecPixels::ARGB32, 85, sink)
                                              : host::EncodePNG(data, w, h, w * 4, host::CodecPixels::ARGB32, sink);
        if (error != host::CodecError::None)
            std::abort(); // no picture to decode: every figure would be meaningless
        return bytes;
    };
    static const std::string jpegBytes = encode(true);
    static const std::string pngBytes = encode(false);
    return jpeg ? jpegBytes : pngBytes;
}

void ReportPixels(benchmark::State& state)
{
    const double pixels = static_cast<double>(bench::kPictureWidth) * bench::kPictureHeight;
    state.counters["MPix"]
        = benchmark::Counter(pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// A memory stream holding bytes.
void FillStream(vCMemFile& stream, const std::string& bytes)
{
    if (stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())) != 0)
        std::abort(); // nothing to decode from
}

// One decode of ours from the start of stream into image; false when it fails.
bool OursOnce(vCMemFile& stream, CImage& image)
{
    // A stream left where the last decode stopped would time a decode of nothing.
    if (stream.Rewind() != 0)
        return false;
    const bool decoded = DecodeImageFromStream(&stream, &image) == 0;
    benchmark::DoNotOptimize(image.Width());
    benchmark::ClobberMemory();
    return decoded;
}

void Ours(benchmark::State& state, bool jpeg)
{
    const std::string& bytes = Encoded(jpeg);
    vCMemFile stream;
    FillStream(stream, bytes);
    for (auto _ : state) {
        CImage image;
        if (!OursOnce(stream, image))
            state.SkipWithError("decode failed");
    }
    ReportPixels(state);
}

// Allocated afresh per picture, or kept (reused) across iterations.
struct Buffer {
    explicit Buffer(bool reuse)
        : m_reuse(reuse)
    {
    }
    ~Buffer() { std::free(m_pixels); }
    uint8_t* Get(size_t bytes)
    {
        if (!m_reuse) {
            std::free(m_pixels);
            m_pixels = nullptr;
        }
        if (!m_pixels)
            m_pixels = static_cast<uint8_t*>(std::malloc(bytes));
        return m_pixels;
    }
    void Release()
    {
        if (!m_reuse) {
            std::free(m_pixels);
            m_pixels = nullptr;
        }
    }
    bool m_reuse;
    uint8_t* m_pixels { nullptr };
};

void PeerJPEGOnce(const std::string& bytes, Buffer& buffer)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const size_t rowBytes = static_cast<size_t>(info.output_width) * 4;
    uint8_t* pixels = buffer.Get(rowBytes * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + info.output_scanline * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels);
    benchmark::ClobberMemory();
    buffer.Release();
}

void PeerJPEG(benchmark::State& state, bool reuse)
{
    const std::string& bytes = Encoded(true);
    Buffer buffer(reuse);
    for (auto _ : state)
        PeerJPEGOnce(bytes, buffer);
    ReportPixels(state);
}

struct PNGSource {
    const std::string* bytes;
    size_t offset;
};

void ReadPNG(png_structp png, png_bytep out, size_t n)
{
    auto* source = static_cast<PNGSource*>(png_get_io_ptr(png));
    std::memcpy(out, source->bytes->data() + source->offset, n);
    source->offset += n;
}

void PeerPNGOnce(const std::string& bytes, Buffer& buffer)
{
    PNGSource source { &bytes, 0 };
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &source, ReadPNG);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    uint8_t* pixels = buffer.Get(rowBytes * height);
    for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(png, pixels + y * rowBytes, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels);
    benchmark::ClobberMemory();
    buffer.Release();
}

void PeerPNG(benchmark::State& state, bool reuse)
{
    const std::string& bytes = Encoded(false);
    Buffer buffer(reuse);
    for (auto _ : state)
        PeerPNGOnce(bytes, buffer);
    ReportPixels(state);
}

// Each iteration is one round: one decode of ours and one of the bare library, in a shuffled order.
void DecodeBesidePeer(benchmark::State& state)
{
    const bool jpeg = state.range(0) != 0;
    const bool kept = state.range(1) != 0;
    const std::string& bytes = Encoded(jpeg);
    vCMemFile stream;
    FillStream(stream, bytes);
    CImage keptImage;
    Buffer buffer(kept);
    std::vector<double> ratios;
    std::mt19937 order(5);
    for (auto _ : state) {
        double seconds[2] = {};
        int32_t runs[2] = { 0, 1 };
        std::shuffle(std::begin(runs), std::end(runs), order);
        for (int32_t run : runs) {
            if (run == 0) {
                seconds[0] = SecondsOf([&] {
                    CImage fresh;
                    if (!OursOnce(stream, kept ? keptImage : fresh))
                        state.SkipWithError("decode failed");
                });
            } else {
                seconds[1] = SecondsOf([&] { jpeg ? PeerJPEGOnce(bytes, buffer) : PeerPNGOnce(bytes, buffer); });
            }
        }
        ratios.push_back(seconds[1] / seconds[0]);
    }
    state.counters["ours/peer"] = Median(ratios);
}

void PxDecodeJPEG(benchmark::State& state)
{
    Ours(state, true);
}
void PeerDecodeJPEG(benchmark::State& state)
{
    PeerJPEG(state, false);
}
void PeerDecodeJPEGReused(benchmark::State& state)
{
    PeerJPEG(state, true);
}
void PxDecodePNG(benchmark::State& state)
{
    Ours(state, false);
}
void PeerDecodePNG(benchmark::State& state)
{
    PeerPNG(state, false);
}
void PeerDecodePNGReused(benchmark::State& state)
{
    PeerPNG(state, true);
}
BENCHMARK(PxDecodeJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerDecodeJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerDecodeJPEGReused)->Unit(benchmark::kMillisecond);
BENCHMARK(PxDecodePNG)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerDecodePNG)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerDecodePNGReused)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeBesidePeer)
    ->ArgsProduct({ { 1, 0 }, { 0, 1 } })
    ->ArgNames({ "jpeg", "kept" })
    ->Iterations(31)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
