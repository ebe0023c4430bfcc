// Listing a tool's presets: a collection over a folder of 500 preset files (each a header, a tool name
// and a 4 KiB settings record), first listed from the folder (the scan opens each file once to check
// its header) and then listed again from the collection's cache. Reported as the time per listing; the
// goals are a first listing under 100 ms and a cached one under 1 ms.

#include "BenchRequire.h"

#include <foundation/TaggedChunk.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemFile.h>
#include <ui/managers/CPX3ResourceCollection.h>
#include <ui/managers/CPX3ToolPreset.h>
#include <ui/managers/PresetText.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPresets = 500;

// A folder of preset files under the system's temporary folder, removed at the end.
struct PresetFolder {
    PresetFolder()
    {
        path = std::filesystem::temp_directory_path()
            / ("pinxora-preset-bench-" + std::to_string(std::random_device {}()));
        std::filesystem::create_directories(path / "Oil Brush");
        vCMemFile file;
        BenchRequire(WriteTextRecord(&file, CPX3ToolPreset::kTagHeader, vCString(CPX3ToolPreset::kHeader)), "header");
        BenchRequire(WriteLongChunk(&file, CPX3ToolPreset::kTagVersion, CPX3ToolPreset::kVersion), "version");
        BenchRequire(WriteTextRecord(&file, CPX3ToolPreset::kTagToolName, vCString(u"Oil Brush")), "name");
        std::vector<uint8_t> settings(4096, 7);
        BenchRequire(WriteBytesChunk(&file, CPX3ToolPreset::kTagSettings, settings.data(), 4096), "settings");
        for (int i = 0; i < kPresets; ++i) {
            std::ofstream out(path / "Oil Brush" / ("Preset " + std::to_string(i) + ".pxp"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.Data()), static_cast<std::streamsize>(file.GetSize()));
        }
        BenchRequire(root.SetPath(vCString(reinterpret_cast<const char16_t*>(path.u16string().c_str()))), "root");
    }
    ~PresetFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
    vCFolderRef root;
};

void Make(CPX3ResourceCollection& collection, PresetFolder& folder)
{
    collection.SetItemFilter([](vCStream* stream, CPX3ResourceCategory*) { return IsToolPresetStream(stream); });
    BenchRequire(
        collection.Initialise(0, &folder, &folder.root, &folder.root, 0, CPX3ResourceCollection::kNoSettingsTag),
        "collection");
}

void BM_FirstListing(benchmark::State& state)
{
    PresetFolder folder;
    for (auto _ : state) {
        CPX3ResourceCollection collection;
        Make(collection, folder);
        int32_t items = 0;
        for (int32_t i = 0; i < collection.GetCategoryCount(); ++i)
            items += collection.GetCategory(i)->GetItemCount();
        BenchRequire(items == kPresets ? 0 : 1, "every preset listed");
    }
}
BENCHMARK(BM_FirstListing)->Unit(benchmark::kMillisecond);

void BM_CachedListing(benchmark::State& state)
{
    PresetFolder folder;
    CPX3ResourceCollection collection;
    Make(collection, folder);
    (void)collection.GetCategoryCount(); // the first listing, not timed
    (void)collection.GetCategory(1)->GetItemCount();
    for (auto _ : state) {
        int32_t items = 0;
        for (int32_t i = 0; i < collection.GetCategoryCount(); ++i) {
            CPX3ResourceCategory* category = collection.GetCategory(i);
            for (int32_t k = 0; k < category->GetItemCount(); ++k)
                benchmark::DoNotOptimize(category->GetItem(k));
            items += category->GetItemCount();
        }
        BenchRequire(items == kPresets ? 0 : 1, "every preset listed");
    }
}
BENCHMARK(BM_CachedListing)->Unit(benchmark::kMicrosecond);

} // namespace
