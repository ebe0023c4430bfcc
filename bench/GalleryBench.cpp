// The gallery over a paintings folder of 200 paintings of 2048 x 1536. One real document is written at
// the start (a new painting with one banded paint layer, saved by the document writer with its stored
// previews) and copied under 200 names into a temporary home's paintings folder.
//
// BM_GalleryFirstScreen: each iteration pushes the gallery (no flip) onto a navigation stack in a
// 1024 x 768 view window and lays it out: the folder is listed (200 entries, each checked to be a
// regular file) and every row in sight gets its title, its date and its preview (the stored preview
// read by the quick reader, decoded as PNG, fitted into 64 x 96 over the paper colour). Timed from the
// push to the rows in sight; the pop is not timed. Interleaved in random order, per round, with the
// floor of the same work: the stored preview chunks of the same paintings read raw (open, seek to the
// chunk, read its bytes), and that raw read plus the PNG decode of each. Counters: gallery_ms (median),
// raw_ms, raw_decode_ms, the median per-round ratios against each, and rows (the rows in sight).
// Goal: under 200 ms, within 2x of the raw read.
//
// Figures only; nothing is asserted.
#include "BenchHome.h"
#include "BenchRequire.h"
#include "BenchRounds.h"

#include <bench/BenchDocumentHost.h>
#include <bench/BenchPainting.h>
#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayerManager.h>
#include <document/PaintingDocumentWriter.h>
#include <foundation/FileSystemOps.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemFile.h>
#include <host/HostFileSystem.h>
#include <host/HostFolders.h>
#include <host/HostRunLoop.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <screens/PXiPhone_GalleryView.h>
#include <tests/support/ProductTextApp.h>
#include <tools/CToolBase.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CViewRuntime.h>
#include <ui/views/CViewWindow.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1536;
constexpr int32_t kPaintings = 200;
constexpr uint32_t kTagThumbnail = 0xFF003081u;

// Where the thumbnail chunk's payload lies in a document: after the two header lines, the version and
// the chunks before it ({u32 tag, i64 size} then the payload).
struct ChunkPlace {
    long offset { 0 };
    size_t size { 0 };
};

ChunkPlace FindThumbnail(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    BenchRequire(file ? 0 : 14, "open the painting");
    std::vector<char> bytes(1 << 20);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    size_t at = 0;
    for (int line = 0; line < 2; ++line) {
        while (at + 1 < got && !(bytes[at] == '\r' && bytes[at + 1] == '\n'))
            ++at;
        at += 2;
    }
    at += 4; // the format version
    while (at + 12 <= got) {
        uint32_t tag = 0;
        int64_t size = 0;
        std::memcpy(&tag, &bytes[at], 4);
        std::memcpy(&size, &bytes[at + 4], 8);
        if (tag == kTagThumbnail)
            return ChunkPlace { static_cast<long>(at + 12), static_cast<size_t>(size) };
        at += 12 + static_cast<size_t>(size);
    }
    BenchRequire(23, "find the thumbnail chunk");
    return {};
}

struct GalleryScene {
    GalleryScene()
    {
        bench::FreshHomeFolder("px-gallery-bench");
        BenchRequire(RegisterImageFileTypes(), "file types");
        vCFolderRef documents;
        (void)GetDocumentsFolderPath(documents);
        BenchRequire(documents.IsValid() ? 0 : 24, "the paintings folder");
        folder = documents.GetStoredPath().ToUTF8();
        MakePaintings();
        thumbnail = FindThumbnail(folder + names[0]);
        window.SetFrame(MakeRect(0, 0, 1024, 768));
        stack = std::make_unique<CNavigationController>(std::make_unique<CViewController>());
        window.AddSubview(stack->View());
        stack->View()->SetFrame(window.Bounds());
        stack->LayoutContent();
    }

    void MakePaintings()
    {
        BenchHost host;
        CProjectInfo project;
        project.nWidth = kWidth;
        project.nHeight = kHeight;
        BenchRequire(host.canvas.NewPainting(&project), "new painting");
        bench::AddBandedLayers(host.canvas.GetLayerManager(), kWidth, kHeight, 1);
        host.canvas.GetLayerManager()->Normalise();
        const std::string first = folder + "Painting 000.ptg";
        CProjectInfo current;
        CProjectInfo request;
        request.sName = vCString(u"Painting 000");
        BenchRequire(request.sPath.SetFromUTF8(first), "path");
        BenchRequire(SavePaintingDocument(&host, &current, &request), "save the painting");
        names.push_back("Painting 000.ptg");
        for (int32_t i = 1; i < kPaintings; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Painting %03d.ptg", static_cast<int>(i));
            BenchRequire(host::CopyFile(first, folder + name) == host::HostError::None ? 0 : 16, "copy");
            names.emplace_back(name);
        }
    }

    // Pushes the gallery and lays it out: the rows in sight are filled. The number of rows in sight.
    int32_t Open()
    {
        auto made = std::make_unique<PXiPhone_GalleryView>(nullptr, nullptr, nullptr);
        PXiPhone_GalleryView* gallery = made.get();
        BenchRequire(stack->Push(std::move(made), NavigationAnimation::None) ? 0 : 6, "push the gallery");
        return static_cast<int32_t>(gallery->tvTable->VisibleCells().size());
    }
    void Close() { BenchRequire(stack->Pop(NavigationAnimation::None) ? 0 : 6, "pop the gallery"); }

    // The first rows' stored previews read raw; with decode, each decoded as the gallery would.
    void ReadRaw(int32_t rows, bool decode)
    {
        std::vector<uint8_t> buffer(thumbnail.size);
        for (int32_t i = 0; i < rows; ++i) {
            std::FILE* file = std::fopen((folder + names[static_cast<size_t>(i)]).c_str(), "rb");
            if (!file || std::fseek(file, thumbnail.offset, SEEK_SET) != 0
                || std::fread(buffer.data(), 1, buffer.size(), file) != buffer.size())
                std::abort();
            std::fclose(file);
            if (decode) {
                CMemBlock block;
                if (!block.SetSize(static_cast<uint32_t>(buffer.size()), 0))
                    std::abort();
                std::memcpy(block.GetData(), buffer.data(), buffer.size());
                vCMemFile stream(&block);
                CImage picture;
                if (DecodePictureFromStream(&stream, &picture) != kResultOK)
                    std::abort();
                benchmark::DoNotOptimize(picture.Width());
            }
        }
    }

    ProductTextApp app;
    host::RunLoop loop { host::ClockMode::Manual };
    CViewRuntime runtime { loop };
    CViewWindow window { runtime };
    std::unique_ptr<CNavigationController> stack;
    std::string folder;
    std::vector<std::string> names;
    ChunkPlace thumbnail;
};

GalleryScene& TheScene()
{
    static auto* scene = new GalleryScene; // lives for the process, as the application object does
    return *scene;
}

void BM_GalleryFirstScreen(benchmark::State& state)
{
    GalleryScene& scene = TheScene();
    std::mt19937 order(11);
    std::vector<double> gallery, raw, rawDecode, ratioRaw, ratioDecode;
    int32_t rows = 0;
    for (auto _ : state) {
        double openSeconds = 0;
        const auto [g, r] = ShuffledRound(
            order, [&] { rows = scene.Open(); }, [&] { scene.ReadRaw(rows > 0 ? rows : 7, false); });
        openSeconds = g;
        scene.Close();
        const double withDecode = SecondsOf([&] { scene.ReadRaw(rows, true); });
        gallery.push_back(openSeconds * 1e3);
        raw.push_back(r * 1e3);
        rawDecode.push_back(withDecode * 1e3);
        ratioRaw.push_back(openSeconds / r);
        ratioDecode.push_back(openSeconds / withDecode);
    }
    state.counters["gallery_ms"] = Median(gallery);
    state.counters["raw_ms"] = Median(raw);
    state.counters["raw_decode_ms"] = Median(rawDecode);
    state.counters["ratio_raw"] = Median(ratioRaw);
    state.counters["ratio_raw_decode"] = Median(ratioDecode);
    state.counters["rows"] = rows;
}
BENCHMARK(BM_GalleryFirstScreen)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
