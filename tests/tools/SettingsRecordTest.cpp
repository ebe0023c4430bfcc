// The tool settings record: exact bytes, round trips through memory and file streams, records of
// older versions, clamps, the input-effect chunk, and damaged records that must leave the tool as
// it was.

#include "ToolTestSupport.h"

#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <tests/support/FileInMemory.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Little-endian record bytes written by hand.
class Bytes {
public:
    Bytes& Long(int32_t v) { return Raw(&v, 4); }
    Bytes& ULong(uint32_t v) { return Raw(&v, 4); }
    Bytes& Float(float v) { return Raw(&v, 4); }
    Bytes& Int64(int64_t v) { return Raw(&v, 8); }
    Bytes& Raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        data.insert(data.end(), b, b + n);
        return *this;
    }
    std::vector<uint8_t> data;
};

constexpr uint32_t kTag = ResourceIds::kChunkToolInputEffects;

// The record a fresh test tool with its default effects writes, by hand.
Bytes DefaultRecord()
{
    Bytes b;
    b.Long(4900).Long(24);
    b.Long(0).Float(0.2f).Long(0).Long(0).Float(0.5f).Long(1); // common block
    b.Long(8).Float(0.25f).Float(0.75f); // tool block
    b.ULong(kTag).Int64(4 + 12 * 6).ULong(6);
    b.ULong(0).ULong(3000000100u).Float(1.0f);
    b.ULong(1).ULong(3000000100u).Float(0).ULong(1).ULong(3000000072u).Float(0);
    b.ULong(1).ULong(3000000073u).Float(0).ULong(1).ULong(3000000053u).Float(1.0f);
    b.ULong(2).ULong(3000000073u).Float(1.0f);
    return b;
}

// A tool with settings that differ from every default, to see reads change or keep them.
void Customise(CTestTool& tool)
{
    EXPECT_EQ(kResultOK, tool.SetStrokeCounter(41));
    tool.m_rSize = 3.5f;
    tool.m_fHeadFlipped = 1;
    tool.SetUsageAmount(1234);
    tool.m_rPressureCurve = 0.9f;
    tool.SetAutoClean(0);
    tool.softness = 0.6f;
    tool.wetness = 0.1f;
    const CInputEffect custom[] = { { 3000000055u, -0.5f }, { 3000000100u, 0.25f } };
    EXPECT_EQ(kResultOK, tool.SetInputEffectSet(CToolBase::kInputFourth, custom, 2));
}

// Everything a record carries, for comparing a tool before and after a read.
std::vector<uint8_t> StateOf(CTestTool& tool)
{
    return RecordOf(tool);
}

std::vector<std::pair<uint32_t, float>> SetOf(const CToolBase& tool, int32_t input)
{
    std::vector<std::pair<uint32_t, float>> out;
    for (const CInputEffect& e : tool.GetInputEffectSet(input))
        out.emplace_back(e.propertyId, e.effect);
    return out;
}

} // namespace

TEST(ToolSettingsRecord, DefaultRecordHasTheExactLayout)
{
    CTestTool tool;
    tool.ResetToDefaults();
    EXPECT_EQ(RecordOf(tool), DefaultRecord().data);
}

TEST(ToolSettingsRecord, WithoutInputEffectsTheRecordIs36PlusToolBytes)
{
    CTestTool tool;
    const std::vector<uint8_t> bytes = RecordOf(tool); // no effects registered yet
    EXPECT_EQ(bytes.size(), 36u + 8u);
    Bytes expected;
    expected.Long(4900).Long(24).Long(0).Float(0.2f).Long(0).Long(0).Float(0.5f).Long(1);
    expected.Long(8).Float(0.25f).Float(0.75f);
    EXPECT_EQ(bytes, expected.data);
}

TEST(ToolSettingsRecord, RoundTripsByteForByteThroughMemoryAndFiles)
{
    for (bool effects : { false, true }) {
        SCOPED_TRACE(effects ? "with input effects" : "without input effects");
        CTestTool source;
        Customise(source);
        if (!effects) {
            for (int32_t input = 0; input < CToolBase::kInputCount; ++input)
                EXPECT_EQ(kResultOK, source.SetInputEffectSet(input, nullptr, 0));
        }
        const std::vector<uint8_t> written = RecordOf(source);

        // Memory.
        FileInMemory memory(written);
        // Without effects in the record the reader registers the tool's defaults: a tool without
        // defaults then writes the same bytes again.
        CTestTool fromMemory;
        fromMemory.registersDefaults = effects;
        fromMemory.ResetToDefaults();
        ASSERT_EQ(fromMemory.ReadSettings(memory.Stream()), kResultOK);
        EXPECT_EQ(memory.Stream()->Tell(), static_cast<int64_t>(written.size()));
        EXPECT_EQ(RecordOf(fromMemory), written);
        EXPECT_EQ(fromMemory.registerCount, effects ? 1 : 2) << "defaults only when the chunk is absent";

        // A file, written and read through the file stream.
        TempDir dir;
        vCFile out;
        ASSERT_EQ(out.Open(dir.File("tool.bin"), vCFile::kModeWrite), 0);
        ASSERT_EQ(source.WriteSettings(&out), kResultOK);
        ASSERT_EQ(out.Close(), 0);
        const std::string onDisk = ReadWholeFile(dir.File("tool.bin"));
        EXPECT_EQ(std::vector<uint8_t>(onDisk.begin(), onDisk.end()), written);
        vCFile in;
        ASSERT_EQ(in.Open(dir.File("tool.bin"), vCFile::kModeRead), 0);
        CTestTool fromFile;
        fromFile.registersDefaults = effects;
        ASSERT_EQ(fromFile.ReadSettings(&in), kResultOK);
        EXPECT_EQ(RecordOf(fromFile), written);
    }
}

TEST(ToolSettingsRecord, OlderShorterBlocksReadAsSpecified)
{
    // C = 4: the stroke counter alone; the size loads as 0.5 (times the load scale factor), the rest
    // is kept. T = 4: an older tool block without the wetness.
    Bytes b;
    b.Long(4900).Long(4).Long(17).Long(4).Float(0.4f);
    CTestTool tool;
    Customise(tool);
    FileInMemory memory(b.data);
    ASSERT_EQ(tool.ReadSettings(memory.Stream()), kResultOK);
    EXPECT_EQ(tool.GetStrokeCounter(), 17);
    EXPECT_FLOAT_EQ(tool.GetSize(), 0.5f);
    EXPECT_EQ(tool.GetHeadReversed(), 1);
    EXPECT_EQ(tool.GetUsageAmount(), 1234);
    EXPECT_FLOAT_EQ(tool.GetSecondSetting(), 0.9f);
    EXPECT_EQ(tool.GetAutoClean(), 0);
    EXPECT_FLOAT_EQ(tool.softness, 0.4f);
    EXPECT_FLOAT_EQ(tool.wetness, 0.1f);

    // The load scale factor multiplies the size read; with the apply flag off the size is kept.
    FileInMemory again(b.data);
    ASSERT_EQ(tool.ReadSettings(again.Stream(), 1, 2.0f), kResultOK);
    EXPECT_FLOAT_EQ(tool.GetSize(), 1.0f);
    FileInMemory third(DefaultRecord().data);
    ASSERT_EQ(tool.ReadSettings(third.Stream(), 0), kResultOK);
    EXPECT_FLOAT_EQ(tool.GetSize(), 1.0f);

    // A newer, longer common block: the fields it adds are skipped.
    Bytes newer;
    newer.Long(4900).Long(28).Long(5).Float(0.3f).Long(0).Long(9).Float(0.2f).Long(1).Long(-1);
    newer.Long(0);
    FileInMemory fourth(newer.data);
    ASSERT_EQ(tool.ReadSettings(fourth.Stream()), kResultOK);
    EXPECT_EQ(tool.GetUsageAmount(), 9);
    EXPECT_EQ(fourth.Stream()->Tell(), static_cast<int64_t>(newer.data.size()));
}

TEST(ToolSettingsRecord, StoredValuesAreClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float size, second;
        int32_t flipped, autoClean;
        float expectedSize, expectedSecond;
    };
    const Case cases[] = {
        { 25.0f, 3.0f, 7, -5, 10.0f, 1.0f },
        { -1.0f, -0.5f, 0, 0, 0, 0 },
        { nan, nan, 1, 1, 0, 0 },
        { inf, -inf, 1, 1, 10.0f, 0 },
        { 0.35f, 0.65f, 0, 2, 0.35f, 0.65f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Bytes b;
        b.Long(4900).Long(24).Long(3).Float(c.size).Long(c.flipped).Long(0).Float(c.second).Long(c.autoClean);
        b.Long(0);
        CTestTool tool;
        FileInMemory memory(b.data);
        ASSERT_EQ(tool.ReadSettings(memory.Stream()), kResultOK);
        EXPECT_EQ(tool.GetSize(), c.expectedSize);
        EXPECT_EQ(tool.GetSecondSetting(), c.expectedSecond);
        EXPECT_EQ(tool.GetHeadReversed(), c.flipped != 0 ? 1 : 0);
        EXPECT_EQ(tool.GetAutoClean(), c.autoClean != 0 ? 1 : 0);
        EXPECT_EQ(tool.recomputeCount, 0) << "reading recomputes nothing";
    }
}

TEST(ToolSettingsRecord, WhatFollowsTheRecordDecidesAboutTheChunk)
{
    // Another record right after: the first one's reader leaves the stream at its start and restores
    // the default effects.
    CTestTool source;
    Customise(source);
    for (int32_t input = 0; input < CToolBase::kInputCount; ++input)
        EXPECT_EQ(kResultOK, source.SetInputEffectSet(input, nullptr, 0));
    vCMemFile stream;
    EXPECT_EQ(kResultOK, source.WriteSettings(&stream));
    const int64_t second = stream.Tell();
    EXPECT_EQ(kResultOK, source.WriteSettings(&stream));
    EXPECT_EQ(kResultOK, stream.Seek(0));
    CTestTool tool;
    Customise(tool);
    ASSERT_EQ(tool.ReadSettings(&stream), kResultOK);
    EXPECT_EQ(stream.Tell(), second);
    EXPECT_EQ(tool.registerCount, 1);
    EXPECT_EQ(SetOf(tool, 0), (std::vector<std::pair<uint32_t, float>> { { 3000000100u, 1.0f } }));
    EXPECT_TRUE(SetOf(tool, 3).empty());

    // A chunk with no entries empties every set and registers nothing.
    Bytes empty;
    empty.Long(4900).Long(0).Long(0).ULong(kTag).Int64(4).ULong(0);
    FileInMemory memory(empty.data);
    CTestTool cleared;
    cleared.ResetToDefaults();
    ASSERT_EQ(cleared.ReadSettings(memory.Stream()), kResultOK);
    EXPECT_EQ(cleared.registerCount, 1);
    for (int32_t input = 0; input < CToolBase::kInputCount; ++input)
        EXPECT_TRUE(SetOf(cleared, input).empty());

    // The same property twice for one input keeps one entry with the second effect.
    Bytes twice;
    twice.Long(4900).Long(0).Long(0).ULong(kTag).Int64(4 + 36).ULong(3);
    twice.ULong(1).ULong(3000000055u).Float(0.5f);
    twice.ULong(1).ULong(3000000056u).Float(0.25f);
    twice.ULong(1).ULong(3000000055u).Float(-0.75f);
    FileInMemory twiceMemory(twice.data);
    CTestTool dup;
    ASSERT_EQ(dup.ReadSettings(twiceMemory.Stream()), kResultOK);
    EXPECT_EQ(
        SetOf(dup, 1), (std::vector<std::pair<uint32_t, float>> { { 3000000055u, -0.75f }, { 3000000056u, 0.25f } }));
}

TEST(ToolSettingsRecord, DamagedRecordsGive16AndChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Bytes bytes;
    };
    auto head = [](int32_t id, int32_t c) {
        Bytes b;
        b.Long(id).Long(c);
        return b;
    };
    std::vector<Case> cases;
    cases.push_back({ "another tool's id", head(4901, 0).Long(0) });
    cases.push_back({ "negative common length", head(4900, -4).Long(1).Long(0) });
    cases.push_back({ "common length past the end", head(4900, 1000).Long(1).Long(0) });
    cases.push_back({ "common length far past the end", head(4900, 0x7FFFFFFF).Long(1).Long(0) });
    cases.push_back({ "negative tool length", head(4900, 4).Long(1).Long(-8).Float(0.5f).Float(0.5f) });
    cases.push_back({ "tool length past the end", head(4900, 4).Long(1).Long(12).Float(0.5f) });
    cases.push_back({ "no tool length", head(4900, 4).Long(1) });
    cases.push_back({ "a short tool block", head(4900, 0).Long(2).Raw("\x01\x02", 2) });
    cases.push_back({ "chunk length past the end", head(4900, 0).Long(0).ULong(kTag).Int64(16).ULong(1) });
    cases.push_back({ "chunk length below the count", head(4900, 0).Long(0).ULong(kTag).Int64(2).ULong(0) });
    cases.push_back({ "negative chunk length", head(4900, 0).Long(0).ULong(kTag).Int64(-8).ULong(0) });
    cases.push_back({ "count that the length does not hold",
        head(4900, 0).Long(0).ULong(kTag).Int64(16).ULong(2).ULong(0).ULong(3000000100u).Float(1.0f) });
    cases.push_back({ "input index 4",
        head(4900, 0).Long(0).ULong(kTag).Int64(16).ULong(1).ULong(4).ULong(3000000100u).Float(1.0f) });
    cases.push_back({ "effect above 1",
        head(4900, 0).Long(0).ULong(kTag).Int64(16).ULong(1).ULong(0).ULong(3000000100u).Float(1.5f) });
    cases.push_back(
        { "effect NaN", head(4900, 0).Long(0).ULong(kTag).Int64(16).ULong(1).ULong(0).ULong(3000000100u).Float(nan) });
    cases.push_back({ "bad entry after good ones",
        head(4900, 0)
            .Long(0)
            .ULong(kTag)
            .Int64(28)
            .ULong(2)
            .ULong(0)
            .ULong(3000000100u)
            .Float(0.5f)
            .ULong(0)
            .ULong(3000000052u)
            .Float(-2.0f) });
    cases.push_back({ "two stray bytes after the record", head(4900, 0).Long(0).Raw("\x45\x00", 2) });
    // Every cut of a whole record short of its end.
    const std::vector<uint8_t> whole = DefaultRecord().data;
    for (size_t length = 0; length < whole.size(); ++length) {
        Bytes cut;
        cut.data.assign(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        // A cut that ends exactly after the tool block is a whole record without the chunk.
        if (length == 44)
            continue;
        cases.push_back({ "cut short", cut });
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.bytes.data.size()) + " bytes");
        CTestTool tool;
        Customise(tool);
        const std::vector<uint8_t> before = StateOf(tool);
        FileInMemory memory(c.bytes.data);
        // An empty stream is the stream's own "no data" (17).
        EXPECT_EQ(tool.ReadSettings(memory.Stream()), c.bytes.data.empty() ? 17 : 16);
        EXPECT_EQ(StateOf(tool), before);
        EXPECT_EQ(tool.registerCount, 0);
        EXPECT_LE(memory.Stream()->GetSize(), static_cast<int64_t>(c.bytes.data.size()))
            << "nothing seeks past the end";
    }
}
