// Sharing a 2048 x 1536 painting from the gallery as JPEG (quality 80) and as PNG, beside the bare
// encoders (libjpeg-turbo and libpng through the host codec's raw calls) on the same pixels, in one run.
// Ours is the whole share of a painting document on disk: its stored full-size picture decoded (the
// composite the export starts from), encoded, and written whole into the exports folder. The peer
// encodes the decoded pixels into memory and nothing else.
// ShareBesidePeer/<jpeg> times both per round in a shuffled order and reports medians: share_ms (ours,
// whole), composite_ms (the decode within it), encode_ms (our encode alone), write_ms (the atomic write
// with its syncs, which the peer does not do), peer_ms (the bare encode), "encode/peer" and
// "(share-composite)/peer" (the goal: at most 1.2).
#include <screens/PXiPhone_GalleryExport.h>

#include <document/GalleryPreview.h>
#include <foundation/ResultCode.h>
#include <host/HostFolders.h>
#include <host/HostJPEG.h>
#include <host/HostPNG.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <ui/views/CPlatformServices.h>

#include <bench/BenchPictures.h>
#include <bench/BenchRequire.h>
#include <bench/BenchRounds.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Export = PXiPhone_GalleryExport;

std::string U32(uint32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

std::string Chunk(uint32_t tag, const std::string& payload)
{
    const int64_t size = static_cast<int64_t>(payload.size());
    return U32(tag) + std::string(reinterpret_cast<const char*>(&size), 8) + payload;
}

std::string PNGOf(CImage& image)
{
    std::vector<uint8_t> bytes;
    BenchRequire(Export::EncodePicture(image, Export::kTypePNG, bytes), "encode a stored picture");
    return std::string(bytes.begin(), bytes.end());
}

// The painting: strokes over gradients, opaque as a composite over the paper is, stored as a full save
// stores its previews (information block, thumbnail, full-size picture) in a private home.
const std::string& PaintingPath()
{
    static const std::string path = [] {
        const std::string home = std::filesystem::temp_directory_path().string() + "/px-gallery-export-bench";
        std::filesystem::create_directories(home);
        host::SetHomeOverride(home);
        const int w = bench::kPictureWidth, h = bench::kPictureHeight;
        const bench::Picture bottom = bench::PaintingBottom(w, h);
        const bench::Picture top = bench::PaintingTop(w, h, 7);
        CImage picture(w, h);
        {
            CImNav nav(&picture);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const size_t i = static_cast<size_t>(y) * w + x;
                    nav.PixelRow(y)[x] = ((top.pixels[i] >> 24) != 0 ? top.pixels[i] : bottom.pixels[i]) | 0xFF000000u;
                }
            }
        }
        CImage thumbnail(200, 150);
        const std::u16string name = u"Bench";
        const std::string info = std::string(reinterpret_cast<const char*>(name.data()), name.size() * 2)
            + std::string(2, '\0') + U32(static_cast<uint32_t>(w)) + U32(static_cast<uint32_t>(h));
        const std::string bytes = std::string("Corvid Atelier Project file. \r\nPinxora 2\r\n") + U32(0x30000)
            + Chunk(gallery_preview::kTagPaintingInfo, info) + Chunk(gallery_preview::kTagThumbnail, PNGOf(thumbnail))
            + Chunk(gallery_preview::kTagFullSizeImage, PNGOf(picture));
        const std::string file = home + "/Bench.ptg";
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }();
    return path;
}

bool Append(void* context, const uint8_t* bytes, size_t n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), bytes, bytes + n);
    return true;
}

void ShareBesidePeer(benchmark::State& state)
{
    const bool jpeg = state.range(0) != 0;
    const uint32_t type = jpeg ? Export::kTypeJPEG : Export::kTypePNG;
    const std::string& path = PaintingPath();
    CPlatformServices services(nullptr, "");
    // The peer encodes the very pixels ours decodes.
    CImage pixels;
    BenchRequire(Export::ReadPaintingPicture(path, pixels), "read the painting's picture");
    std::mt19937 order(11);
    std::vector<double> share, composite, encode, write, peer, encodeRatio, shareRatio;
    for (auto _ : state) {
        double decodeSeconds = 0, encodeSeconds = 0, writeSeconds = 0;
        bool failed = false;
        const auto [ours, theirs] = ShuffledRound(
            order,
            [&] {
                CImage picture;
                std::vector<uint8_t> bytes;
                decodeSeconds = SecondsOf([&] { failed |= Export::ReadPaintingPicture(path, picture) != kResultOK; });
                encodeSeconds = SecondsOf([&] { failed |= Export::EncodePicture(picture, type, bytes) != kResultOK; });
                writeSeconds = SecondsOf([&] {
                    failed |= services.ShareFile(bytes, jpeg ? "Bench.jpg" : "Bench.png") != ServiceRoute::Saved;
                });
            },
            [&] {
                std::vector<uint8_t> bytes;
                const host::ByteWriter sink { Append, &bytes };
                CImNav nav(&pixels);
                const auto* data = reinterpret_cast<const uint8_t*>(nav.PixelRow(0));
                const host::CodecError error = jpeg
                    ? host::EncodeJPEG(data, pixels.Width(), pixels.Height(), pixels.RowBytes(),
                        host::CodecPixels::ARGB32, Export::kJPEGQuality, sink)
                    : host::EncodePNG(
                        data, pixels.Width(), pixels.Height(), pixels.RowBytes(), host::CodecPixels::ARGB32, sink);
                failed |= error != host::CodecError::None;
                benchmark::DoNotOptimize(bytes.data());
            });
        if (failed) {
            state.SkipWithError("a share or an encode failed");
            return;
        }
        state.SetIterationTime(ours);
        share.push_back(ours * 1e3);
        composite.push_back(decodeSeconds * 1e3);
        encode.push_back(encodeSeconds * 1e3);
        write.push_back(writeSeconds * 1e3);
        peer.push_back(theirs * 1e3);
        encodeRatio.push_back(encodeSeconds / theirs);
        shareRatio.push_back((ours - decodeSeconds) / theirs);
    }
    state.counters["share_ms"] = Median(share);
    state.counters["composite_ms"] = Median(composite);
    state.counters["encode_ms"] = Median(encode);
    state.counters["write_ms"] = Median(write);
    state.counters["peer_ms"] = Median(peer);
    state.counters["encode/peer"] = Median(encodeRatio);
    state.counters["(share-composite)/peer"] = Median(shareRatio);
}

} // namespace

BENCHMARK(ShareBesidePeer)
    ->ArgName("jpeg")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
