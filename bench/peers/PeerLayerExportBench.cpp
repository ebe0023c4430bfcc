// Layer export beside bare libpng and libjpeg-turbo: a 2048 x 1536 layer written as PNG and as JPEG of
// quality 80 to a file on disk. Ours is what the layer export does for each file: the encoder over a
// file stream whose bytes go to a temporary file that replaces the target, synced, at Close; the
// peers write the same BGRA pixels with the same settings (libpng's defaults with the BGR order;
// libjpeg's defaults, quality 80, BGRA input) to a plain file that is then synced, so both sides pay
// for the disk alike. Per round one export of each in a shuffled order; "ours/peer" is the median of
// the per-round time ratios (below 1.3 is the goal; above 1: ours slower).
#include <foundation/vCFile.h>
#include <foundation/vCFileTypeInfo.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>

#include <bench/BenchRounds.h>

#include <benchmark/benchmark.h>

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1536;
constexpr int32_t kQuality = 80;

// A layer with smooth gradients and a little noise, opaque (as a painted layer mostly is).
CImage& Layer()
{
    static CImage image(kWidth, kHeight);
    static bool filled = false;
    if (!filled) {
        void* pixels = nullptr;
        if (image.LockPixels(&pixels) != 0 || !pixels)
            std::abort(); // nothing to export
        std::mt19937 noise(3);
        for (int32_t y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(
                static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * image.RowBytes());
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint32_t r = static_cast<uint32_t>(x * 255 / kWidth);
                const uint32_t g = static_cast<uint32_t>(y * 255 / kHeight);
                const uint32_t b = (r + g + (noise() & 7u)) & 0xFFu;
                row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
        }
        (void)image.UnlockPixels(); // the lock above is always released
        filled = true;
    }
    return image;
}

std::string Target(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

bool OursOnce(bool jpeg)
{
    const std::string path = Target(jpeg ? "px-export-ours.jpg" : "px-export-ours.png");
    static const int32_t registered = RegisterImageFileTypes();
    benchmark::DoNotOptimize(registered);
    vCFile file;
    if (file.Open(std::string_view(path), vCFile::kModeWrite) != 0)
        return false;
    const int32_t quality = kQuality;
    if (WriteImageToStream(&file, &Layer(), vCString(jpeg ? u"JPEG Image" : u"PNG Image"), &quality) != 0) {
        (void)file.Abandon(); // the failure is reported below
        return false;
    }
    return file.Close() == 0;
}

bool PeerOnce(bool jpeg)
{
    CImage& image = Layer();
    void* pixels = nullptr;
    if (image.LockPixels(&pixels) != 0 || !pixels)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    const std::string path = Target(jpeg ? "px-export-peer.jpg" : "px-export-peer.png");
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        (void)image.UnlockPixels();
        return false;
    }
    if (jpeg) {
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, out);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 4;
        info.in_color_space = JCS_EXT_BGRA;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, kQuality, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<JSAMPLE*>(bytes + static_cast<size_t>(info.next_scanline) * image.RowBytes());
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
    } else {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, out);
        png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_set_bgr(png);
        for (int32_t y = 0; y < kHeight; ++y)
            png_write_row(png, bytes + static_cast<size_t>(y) * image.RowBytes());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
    }
    (void)image.UnlockPixels(); // the lock above is always released
    const bool synced = std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    return std::fclose(out) == 0 && synced;
}

// Each iteration is one round: one export of ours and one of the bare library, in a shuffled order.
void LayerExportBesidePeer(benchmark::State& state)
{
    const bool jpeg = state.range(0) != 0;
    std::vector<double> ratios;
    std::mt19937 order(11);
    for (auto _ : state) {
        bool written = true;
        const auto [ours, peer] = ShuffledRound(
            order, [&] { written = OursOnce(jpeg) && written; }, [&] { written = PeerOnce(jpeg) && written; });
        if (!written)
            state.SkipWithError("an export failed");
        ratios.push_back(ours / peer);
    }
    state.counters["ours/peer"] = Median(ratios);
}
BENCHMARK(LayerExportBesidePeer)->ArgName("jpeg")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
