// The seed corpus of the canvas-settings fuzz harness (fuzz/corpus/CanvasSettings) is written by the
// layer stack's own writer from the papers below. This test rebuilds every seed and compares it with the
// committed file; run it with PX_WRITE_FUZZ_SEEDS=1 to write the files instead (after changing a writer).

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CColouredPaperInfo.h>
#include <canvas/CLayerManager.h>
#include <foundation/ResultCode.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <tests/canvas/LayerManagerTestSupport.h>
#include <tests/support/SeedCorpus.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

std::string Written(CLayerManager& stack, bool withImages)
{
    vCMemFile stream;
    EXPECT_EQ(stack.WriteCanvasSettings(&stream, withImages), kResultOK);
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<size_t>(stream.GetSize()));
}

// A paper with a 5 x 4 canvas grain and a 3 x 2 coloured grain, both with distinct pixels.
std::string PaperWithGrains(bool withImages)
{
    CImage8 grain(5, 4);
    {
        CImNav8 nav(&grain);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 5; ++x)
                nav.PixelRow(y)[x] = static_cast<uint8_t>(x * 50 + y * 7);
    }
    CImage colour(3, 2);
    {
        CImNav nav(&colour);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                nav.PixelRow(y)[x] = 0xFF000000u | static_cast<uint32_t>(x * 0x3311 + y * 0x110000);
    }
    CColouredPaperInfo paper;
    paper.pGrain = &colour;
    paper.fScale = 0.3f;
    paper.ptOffset = vCRPoint { 1.5f, -2.0f };
    paper.fStrength = 0.6f;
    CCanvasPresetInfo record = lmtest::FullPaperRecord(u"Cold press");
    record.pGrain = &grain;
    record.pPaperInfo = &paper;
    CLayerManager stack;
    stack.AccessCanvasPaper(&record, true);
    return Written(stack, withImages);
}

const std::pair<const char*, std::function<std::string()>> kSeeds[] = {
    // Every item: the canvas grain, the values, the coloured paper chunk with its grain, offset, name.
    { "paper-with-grains", [] { return PaperWithGrains(true); } },
    // Without images: the coloured paper chunk still carries its grain.
    { "paper-without-images", [] { return PaperWithGrains(false); } },
    // A new stack's paper: the values, offset and an empty name only.
    { "default-paper",
        [] {
            CLayerManager stack;
            return Written(stack, true);
        } },
};

TEST(CanvasSettingsSeeds, CommittedSeedsAreWhatTheWriterWrites)
{
    ClearRegisteredFileTypes();
    EXPECT_EQ(kResultOK, RegisterImageFileTypes());
    std::vector<Seed> seeds;
    for (const auto& [name, write] : kSeeds)
        seeds.emplace_back(name, write());
    ClearRegisteredFileTypes();
    ExpectSeedCorpus("CanvasSettings", seeds);
}

} // namespace
