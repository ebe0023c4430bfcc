// The seed corpus of the layer-record fuzz harness (fuzz/corpus/LayerRecords) is written by our own
// writers from the small layers below. This test rebuilds every seed and compares it with the committed
// file; run it with PX_WRITE_FUZZ_SEEDS=1 to write the files instead (after changing a layer or a writer).

#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CTextLayer.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <tests/support/SeedCorpus.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

std::string Bytes(vCMemFile& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<size_t>(stream.GetSize()));
}

void Paint(CLayer& layer, int32_t width, int32_t height)
{
    ASSERT_EQ(layer.SetSize(width, height), 0);
    CPaintCellNav nav(layer.GetCellMap(), nullptr);
    for (int32_t y = 0; y < height; ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < width; ++x) {
            PaintCell cell { (x + y) % 3 ? 0xFF000000u | static_cast<uint32_t>(x * 4099 + y) : 0u,
                static_cast<uint16_t>(x * y), static_cast<uint8_t>(x & 0x41), static_cast<uint8_t>(y) };
            nav.WriteCell(&cell);
        }
    }
}

LayerTextState SeedText()
{
    LayerTextState state;
    state.settings.text = vCString(u"Seed\ntext");
    state.settings.textSize = 12.0f;
    state.anchor = vCRPoint { 2.0f, 1.5f };
    state.colour = 0xFF204080u;
    state.defaultPixelSize = 17;
    return state;
}

struct SeedRecord {
    const char* name;
    std::function<std::string()> write;
};

const SeedRecord kSeeds[] = {
    // A paint layer without paint: appearance block, content offset, property block.
    { "empty-paint-layer",
        [] {
            CLayer layer;
            EXPECT_EQ(layer.SetSize(16, 12), 0);
            layer.SetName(vCString(u"Empty"));
            vCMemFile stream;
            EXPECT_EQ(layer.WriteToStream(&stream, 0, 0, nullptr, nullptr), kResultOK);
            return Bytes(stream);
        } },
    // Painted cells, a grain picture, a negative paper depth, locks and a blend mode.
    { "painted-with-grain",
        [] {
            CLayer layer;
            Paint(layer, 24, 10);
            CImage8 grain(5, 4);
            {
                CImNav8 nav(&grain);
                for (int32_t y = 0; y < 4; ++y)
                    for (int32_t x = 0; x < 5; ++x)
                        nav.PixelRow(y)[x] = static_cast<uint8_t>(x * 50 + y * 7);
            }
            layer.SetPaperGrain(&grain);
            layer.SetPaperDepth(-0.3f);
            layer.SetBlendMode(9);
            layer.SetPaintLocked(1);
            layer.SetName(vCString(u"Paint"));
            vCMemFile stream;
            EXPECT_EQ(layer.WriteToStream(&stream, 0, 0, nullptr, nullptr), kResultOK);
            return Bytes(stream);
        } },
    // A group start's property block alone.
    { "group-start",
        [] {
            CLayerBase marker;
            marker.SetType(kLayerTypeGroupClosed);
            marker.SetBlendMode(26);
            marker.SetName(vCString(u"Group"));
            vCMemFile stream;
            EXPECT_EQ(marker.WriteToStream(&stream, 0, 0, nullptr, nullptr), kResultOK);
            return Bytes(stream);
        } },
    // The header record of an undo step: appearance, grain identity, padded property block.
    { "undo-header",
        [] {
            CLayer layer;
            layer.SetName(vCString(u"Undo"));
            vCMemFile stream;
            EXPECT_EQ(layer.WriteHeader(&stream), kResultOK);
            return Bytes(stream);
        } },
    // A text layer: its cells, the cells-shown mark and its text in the layer chunk, then the property
    // block; and its header with the text.
    { "text-layer",
        [] {
            CTextLayer layer;
            Paint(layer, 16, 9);
            layer.SetText(new CLayerText(SeedText()));
            layer.SetName(vCString(u"Text"));
            vCMemFile stream;
            EXPECT_EQ(layer.WriteToStream(&stream, 0, 0, nullptr, nullptr), 0);
            return Bytes(stream);
        } },
    { "text-header",
        [] {
            CTextLayer layer;
            layer.SetText(new CLayerText(SeedText()));
            vCMemFile stream;
            EXPECT_EQ(layer.WriteHeader(&stream), 0);
            return Bytes(stream);
        } },
};

TEST(LayerRecordSeeds, CommittedSeedsAreWhatTheWritersWrite)
{
    std::vector<Seed> seeds;
    for (const SeedRecord& seed : kSeeds)
        seeds.emplace_back(seed.name, seed.write());
    ExpectSeedCorpus("LayerRecords", seeds);
}

} // namespace
