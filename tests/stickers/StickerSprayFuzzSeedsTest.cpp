// The seed corpus of the sticker spray's settings fuzz harness (fuzz/corpus/StickerSpraySettings) is
// written by our own code: this test makes every seed and compares it with the committed file. After a
// change to the block or to the seeds, run it once with PX_WRITE_FUZZ_SEEDS=1 to rewrite the corpus,
// and commit it.

#include "StickerTestSupport.h"

#include <foundation/vCMemFile.h>

#include <stickers/CStickerGun.h>

#include <tests/support/SeedCorpus.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string BlockOf(CStickerGun& spray)
{
    vCMemFile stream;
    EXPECT_EQ(spray.WriteToolSettings(&stream), kResultOK);
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<size_t>(stream.GetSize()));
}

} // namespace

TEST(StickerSprayFuzzSeeds, CommittedCorpusIsWhatTheCodeWrites)
{
    std::vector<Seed> seeds;
    CStickerGun defaults;
    seeds.emplace_back("defaults.bin", BlockOf(defaults));
    // Every value away from its default, the weights of every setting in use, and a carried sheet.
    CStickerGun custom;
    CStickerGun::SSettings s = custom.GetSettings();
    for (int32_t k = 0; k < CStickerGun::kSettings; ++k)
        for (int32_t i = 0; i < CStickerGun::kWeights; ++i)
            s.weights[k][i] = static_cast<float>((k * 16 + i) % 9) / 4.0f - 1.0f;
    s.spacing = 0.8f;
    s.distanceOnly = 1;
    s.registrationOff = 1;
    s.carried = 0;
    s.shadow = 0;
    s.shadowOffsetX = -20;
    s.shadowOffsetY = 35;
    s.shadowColour = 0xFF204060u;
    s.shadowOpacity = 0.3f;
    s.shadowSoftness = 9.5f;
    custom.SetSettings(s);
    custom.SetEmbeddedSheet(stickertest::MakeTwoStickerSheet().release());
    seeds.emplace_back("custom-with-sheet.bin", BlockOf(custom));
    ExpectSeedCorpus("StickerSpraySettings", seeds);
}
