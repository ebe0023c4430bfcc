// The seed corpus of the settings-record fuzz harness (fuzz/corpus/ToolSettings) is written by our own
// code: this test makes every seed and compares it with the committed file. After a change to the
// record or to the seeds, run it once with PX_WRITE_FUZZ_SEEDS=1 to rewrite the corpus, and commit it.

#include "SprayTestSupport.h"
#include "ToolTestSupport.h"

#include <resources/ResourceIds.h>
#include <tests/support/SeedCorpus.h>
#include <tools/CChalkNew.h>
#include <tools/CCrayonNew.h>
#include <tools/CEraserNew.h>
#include <tools/CFillTool.h>
#include <tools/CGloopPen.h>
#include <tools/CInkPen.h>
#include <tools/CPaletteKnifeNew.h>
#include <tools/CPenNew.h>
#include <tools/CPencilNew.h>
#include <tools/CSampleTool.h>
#include <tools/CSelectionTool.h>
#include <tools/CTextTool.h>
#include <tools/CTransToolBase.h>
#include <tools/CTubeNew.h>
#include <tools/CWaterColour.h>

#include <gtest/gtest.h>

#include <foundation/ResultCode.h>
#include <string>

namespace {

std::string Bytes(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The seeds by name: records of every shape the reader knows.
std::vector<std::pair<std::string, std::vector<uint8_t>>> MakeSeeds()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    CTestTool brush;
    brush.ResetToDefaults();
    seeds.emplace_back("default-effects.bin", RecordOf(brush));

    CTestTool custom;
    custom.registersDefaults = false;
    EXPECT_EQ(kResultOK, custom.SetStrokeCounter(12));
    custom.SetSize(3.0f);
    custom.SetHeadReversed(1);
    custom.SetUsageAmount(77);
    custom.softness = 0.5f;
    const std::vector<uint8_t> plain = RecordOf(custom);
    seeds.emplace_back("no-effects.bin", plain);
    seeds.emplace_back("two-records.bin", Cat(plain, RecordOf(brush)));

    // Duplicate entries and every input index, then a chunk with no entries.
    const CInputEffect effects[] = { { 3000000100u, -1.0f }, { 3000000055u, 0.5f }, { 3000000100u, 1.0f } };
    for (int32_t input = 0; input < CToolBase::kInputCount; ++input)
        EXPECT_EQ(kResultOK, custom.SetInputEffectSet(input, effects, 3));
    seeds.emplace_back("effects-every-input.bin", RecordOf(custom));
    std::vector<uint8_t> empty = plain;
    const uint8_t emptyChunk[] = { 0x00, 0x45, 0x00, 0xFF, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    empty.insert(empty.end(), emptyChunk, emptyChunk + sizeof emptyChunk);
    seeds.emplace_back("empty-effects-chunk.bin", empty);

    // An older record: a common block of the stroke counter alone and a one-field tool block.
    const uint8_t older[] = { 0x24, 0x13, 0, 0, 4, 0, 0, 0, 9, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0x80, 0x3E };
    seeds.emplace_back("older-blocks.bin", std::vector<uint8_t>(older, older + sizeof older));

    // The view tools' block with and without the mode.
    CZoomTool zoom;
    EXPECT_EQ(kResultOK, zoom.SetProperty(3000000102u, 1.0f));
    const std::vector<uint8_t> zoomRecord = RecordOf(zoom);
    seeds.emplace_back("zoom-tool.bin", zoomRecord);
    // The move tool's older block: the flag alone (T = 4).
    std::vector<uint8_t> flagOnly(zoomRecord.begin(), zoomRecord.end() - 4);
    flagOnly[0] = 0x2E; // 4910
    flagOnly[32] = 4;
    seeds.emplace_back("move-tool-flag-only.bin", flagOnly);

    // The text tool's tagged items, with a text of two lines.
    CTextTool text;
    text.SetText(vCString(u"Two\nlines"));
    text.SetTextSize(18.0f);
    seeds.emplace_back("text-tool.bin", RecordOf(text));

    // The palette knife's whole block (the blobs, its head aimed by the rotation) and an older block
    // of the type alone (T = 4, the input effects after it).
    CPaletteKnifeNew knife;
    knife.ReinitialiseProperties();
    knife.SetPlayback(1);
    EXPECT_EQ(kResultOK, knife.SetProperty(ResourceIds::kPropKnifeType, 4.0f));
    EXPECT_EQ(kResultOK, knife.SetProperty(ResourceIds::kPropBlobShape, 0.75f));
    EXPECT_EQ(kResultOK, knife.SetProperty(ResourceIds::kPropSmearLength, 0.5f));
    knife.SetAutoClean(0);
    const std::vector<uint8_t> knifeRecord = RecordOf(knife);
    seeds.emplace_back("palette-knife.bin", knifeRecord);
    constexpr size_t kToolLength = 32, kToolBlock = 36;
    EXPECT_EQ(knifeRecord[kToolLength], static_cast<uint8_t>(CPaletteKnifeNew::kBlockBytes));
    std::vector<uint8_t> typeOnly(knifeRecord.begin(), knifeRecord.begin() + kToolBlock + 4);
    typeOnly.insert(
        typeOnly.end(), knifeRecord.begin() + kToolBlock + CPaletteKnifeNew::kBlockBytes, knifeRecord.end());
    typeOnly[kToolLength] = 4;
    seeds.emplace_back("palette-knife-type-only.bin", typeOnly);

    // The eraser's one-value block.
    CEraserNew eraser;
    eraser.ReinitialiseProperties();
    EXPECT_EQ(kResultOK, eraser.SetProperty(ResourceIds::kPropSoftness, 0.25f));
    seeds.emplace_back("eraser.bin", RecordOf(eraser));
    // The dry media's blocks: whole, and older shorter ones (the record without input effects, its
    // block cut to the fields an older version wrote, the block length T at byte 32 set to match).
    auto cutBlock = [](CToolBase& tool, int32_t keep) {
        std::vector<uint8_t> record = RecordOf(tool);
        const int32_t whole = static_cast<int32_t>(record[32]);
        record.resize(record.size() - static_cast<size_t>(whole - keep));
        record[32] = static_cast<uint8_t>(keep);
        return record;
    };
    CPencilNew pencil;
    EXPECT_EQ(kResultOK, pencil.SetProperty(ResourceIds::kPropTilt, 0.8f));
    seeds.emplace_back("pencil-textured.bin", RecordOf(pencil));
    seeds.emplace_back("pencil-older-two-fields.bin", cutBlock(pencil, 8));
    EXPECT_EQ(kResultOK, pencil.SetProperty(ResourceIds::kPropCleanLine, 1.0f));
    EXPECT_EQ(kResultOK, pencil.SetProperty(ResourceIds::kPropLineSmoothing, 0.3f));
    seeds.emplace_back("pencil-clean-line.bin", RecordOf(pencil));
    seeds.emplace_back("pencil-older-three-fields.bin", cutBlock(pencil, 12));
    CPenNew pen;
    EXPECT_EQ(kResultOK, pen.SetProperty(ResourceIds::kPropOpaqueInk, 1.0f));
    EXPECT_EQ(kResultOK, pen.SetProperty(ResourceIds::kPropWetness, 0.25f));
    seeds.emplace_back("pen-opaque.bin", RecordOf(pen));
    seeds.emplace_back("pen-older-two-fields.bin", cutBlock(pen, 8));
    CCrayonNew pastel;
    pastel.SetNoPickUp(1);
    seeds.emplace_back("pastel-no-pick-up.bin", RecordOf(pastel));
    seeds.emplace_back("pastel-older-softness-only.bin", cutBlock(pastel, 4));
    CChalkNew chalk;
    chalk.ResetToDefaults();
    seeds.emplace_back("chalk-base-only.bin", RecordOf(chalk));
    // The airbrush's block: whole (its hardness and spatter set through a block, as they only can be),
    // without the hardness and spatter, and with the first three items only.
    CAirBrushNew airbrush;
    airbrush.ReinitialiseProperties();
    EXPECT_EQ(kResultOK, airbrush.SetProperty(ResourceIds::kPropTilt, 0.5f));
    EXPECT_EQ(kResultOK, airbrush.SetProperty(ResourceIds::kPropFadeLength, 0.25f));
    EXPECT_EQ(kResultOK, airbrush.SetProperty(ResourceIds::kPropBuildUp, 1.0f));
    EXPECT_EQ(kResultOK, spraytest::SetHardnessAndSpatter(airbrush, 0.5f, 0.75f));
    seeds.emplace_back("airbrush.bin", RecordOf(airbrush));
    seeds.emplace_back("airbrush-older-five-items.bin", cutBlock(airbrush, 20));
    seeds.emplace_back("airbrush-older-three-items.bin", cutBlock(airbrush, 12));
    // The glitter's block: whole, and without the shape.
    CGlitterGun glitter;
    glitter.ReinitialiseProperties();
    EXPECT_EQ(kResultOK, glitter.SetProperty(ResourceIds::kPropFlakeShape, 4.0f));
    EXPECT_EQ(kResultOK, glitter.SetProperty(ResourceIds::kPropColourVariation, 0.5f));
    seeds.emplace_back("glitter.bin", RecordOf(glitter));
    seeds.emplace_back("glitter-older-no-shape.bin", cutBlock(glitter, 12));
    // The paint tube's record (no tool block of its own) and the watercolour's block, whole and as the
    // older four fields without the pick-up resistance.
    CTubeNew tube;
    tube.ReinitialiseProperties();
    tube.SetSize(0.4f);
    seeds.emplace_back("paint-tube.bin", RecordOf(tube));
    CWaterColour water;
    water.ReinitialiseProperties();
    water.SetPlayback(1);
    EXPECT_EQ(kResultOK, water.SetProperty(ResourceIds::kPropDilution, 0.3f));
    EXPECT_EQ(kResultOK, water.SetProperty(ResourceIds::kPropFlatWash, 1.0f));
    EXPECT_EQ(kResultOK, water.SetProperty(ResourceIds::kPropInversePickupResistance, 0.2f));
    seeds.emplace_back("watercolour.bin", RecordOf(water));
    seeds.emplace_back("watercolour-older-four-fields.bin", cutBlock(water, 16));
    // The fill tool's whole block (a texture fill's settings), and the five-value block of older
    // versions; the sampler's two options; the selection tool's nine values.
    CFillTool fill;
    fill.ReinitialiseProperties();
    EXPECT_EQ(kResultOK, fill.SetProperty(ResourceIds::kPropFillTolerance, 0.35f));
    fill.SetFillType(CFillTool::kTextureFill);
    fill.SetGradientShape(CFillTool::kAngle);
    fill.SetTextureScale(0, 0.5f);
    fill.SetTextureFlips(1, 1);
    seeds.emplace_back("fill-texture.bin", RecordOf(fill));
    seeds.emplace_back("fill-older-five-values.bin", cutBlock(fill, CFillTool::kBaseBlockBytes));
    CSampleTool sampler;
    EXPECT_EQ(kResultOK, sampler.SetProperty(ResourceIds::kPropSampleCurrentLayer, 1.0f));
    seeds.emplace_back("sampler.bin", RecordOf(sampler));
    CSelectionTool selection;
    selection.ReinitialiseProperties();
    selection.SetSelectMode(CSelectionTool::kBrushSelectionMode);
    selection.SetSelectOp(CSelectionTool::kEraseOperation);
    seeds.emplace_back("selection-brush.bin", RecordOf(selection));
    // The ink pen's whole block (square nib, smoothing, taper) and an older one of the first four
    // fields; the gloop pen's block with its curve changed.
    CInkPen ink;
    ink.ResetToDefaults();
    EXPECT_EQ(kResultOK, ink.SetProperty(ResourceIds::kPropSquareNib, 1.0f));
    EXPECT_EQ(kResultOK, ink.SetProperty(ResourceIds::kPropLineSmoothing, 0.4f));
    EXPECT_EQ(kResultOK, ink.SetProperty(ResourceIds::kPropTaper, 0.6f));
    seeds.emplace_back("ink-pen.bin", RecordOf(ink));
    seeds.emplace_back("ink-pen-older-four-fields.bin", cutBlock(ink, 16));
    CGloopPen gloop;
    gloop.ResetToDefaults();
    EXPECT_EQ(kResultOK, gloop.SetProperty(ResourceIds::kPropCurveRise, 0.3f));
    seeds.emplace_back("gloop-pen.bin", RecordOf(gloop));
    return seeds;
}

} // namespace

TEST(ToolSettingsFuzzSeeds, CommittedCorpusIsWhatTheCodeWrites)
{
    std::vector<Seed> seeds;
    for (const auto& [name, bytes] : MakeSeeds())
        seeds.emplace_back(name, Bytes(bytes));
    ExpectSeedCorpus("ToolSettings", seeds);
}
