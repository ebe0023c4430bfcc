// The paper description record as a painting document carries it inside the canvas settings: its
// byte layout without a grain, and how each item is kept in range and follows the load scale.

#include <canvas/CColouredPaperInfo.h>
#include <foundation/ResultCode.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <tests/support/FileInMemory.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Tell() serves as the length, so call this while the stream still stands at the end of what was
// written; after a seek back the copy would be cut short.
std::vector<uint8_t> Bytes(vCMemFile& stream)
{
    return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.Tell());
}

// A record of the given items (tag, payload) with its header.
std::vector<uint8_t> Record(const std::vector<std::pair<uint32_t, std::vector<float>>>& items)
{
    // The items go into a body of their own first, because the record header in front of them
    // carries the body's length.
    vCMemFile body;
    for (const auto& [tag, floats] : items) {
        EXPECT_EQ(kResultOK, body.WriteULong(tag));
        // An item's size counts its payload alone, 4 bytes a float, without the 12 bytes of its
        // tag and size.
        EXPECT_EQ(kResultOK, body.WriteInt64(static_cast<int64_t>(floats.size() * 4)));
        for (float f : floats)
            EXPECT_EQ(kResultOK, body.WriteFloat(f));
    }
    vCMemFile out;
    EXPECT_EQ(kResultOK, out.WriteULong(CColouredPaperInfo::kChunkTag));
    EXPECT_EQ(kResultOK, out.WriteInt64(body.Tell()));
    EXPECT_EQ(kResultOK, out.WriteBytes(body.Data(), static_cast<int32_t>(body.Tell())));
    return Bytes(out);
}

// The 64 bytes are the 12-byte record header, then 12 + 4 for the scale, 12 + 8 for the offset and
// 12 + 4 for the strength.
TEST(PaperRecordTest, WithoutTheGrainTheRecordIs64Bytes)
{
    CColouredPaperInfo paper;
    paper.fScale = 0.75f;
    paper.ptOffset = vCRPoint { 1.5f, -2.0f };
    paper.fStrength = 0.25f;
    vCMemFile stream;
    ASSERT_EQ(paper.WriteChunk(&stream, 0), kResultOK);
    const std::vector<uint8_t> bytes = Bytes(stream);
    EXPECT_EQ(bytes,
        Record({ { CColouredPaperInfo::kItemScale, { 0.75f } }, { CColouredPaperInfo::kItemOffset, { 1.5f, -2.0f } },
            { CColouredPaperInfo::kItemStrength, { 0.25f } } }));
    EXPECT_EQ(bytes.size(), 64u);
}

TEST(PaperRecordTest, ItemsAreKeptInRangeAndFollowTheLoadScale)
{
    struct Case {
        const char* what;
        float scale, x, y, value, loadScale;
        float wantScale, wantX, wantY, wantValue;
    };
    // A load scale of 2 doubles the offset (3, -4 to 6, -8) but takes the scale from 0.5 to
    // sqrt(0.5), about 0.7071, so the two do not follow it in the same way.
    const float half = std::sqrt(0.5f);
    const Case cases[] = {
        { "a scale below the range", 0.005f, 0, 0, 0.5f, 1.0f, 0.01f, 0, 0, 0.5f },
        { "a scale above the range", 25.0f, 0, 0, 0.5f, 1.0f, 10.0f, 0, 0, 0.5f },
        { "a scale in range is kept exactly", 0.3f, 0, 0, 0.5f, 1.0f, 0.3f, 0, 0, 0.5f },
        { "an offset at twice the size", 0.5f, 3, -4, 0.5f, 2.0f, half, 6, -8, 0.5f },
        { "the grain never shrinks below its smallest scale", 0.1f, 0, 0, 0.5f, 0.25f, 0.0f, 0, 0, 0.5f },
        { "a negative value", 0.5f, 0, 0, -0.3f, 1.0f, 0.5f, 0, 0, 0.0f },
        { "a value above 1", 0.5f, 0, 0, 1.7f, 1.0f, 0.5f, 0, 0, 1.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = Record({ { CColouredPaperInfo::kItemScale, { c.scale } },
            { CColouredPaperInfo::kItemOffset, { c.x, c.y } }, { CColouredPaperInfo::kItemStrength, { c.value } } });
        FileInMemory file(bytes);
        CColouredPaperInfo paper;
        // The size handed over covers the whole record, its 12-byte header included, and the
        // stream stands at the record's first byte.
        ASSERT_EQ(paper.ReadChunk(file.Stream(), static_cast<int64_t>(bytes.size()), c.loadScale), kResultOK);
        // The scale gets a tolerance for the square root; the offset and the strength must match
        // exactly.
        EXPECT_NEAR(paper.fScale, c.wantScale, 1e-6f);
        EXPECT_EQ(paper.ptOffset.x, c.wantX);
        EXPECT_EQ(paper.ptOffset.y, c.wantY);
        EXPECT_EQ(paper.fStrength, c.wantValue);
    }
}

// The unknown item's 12 payload bytes must be stepped over by its stated size, or the offset and
// strength behind it would be misread. The final Tell() check shows that the reader ends exactly
// at the record's end.
TEST(PaperRecordTest, AForeignItemBetweenItemsIsSkipped)
{
    const std::vector<uint8_t> bytes
        = Record({ { CColouredPaperInfo::kItemScale, { 0.25f } }, { 0xFF0044FFu, { 9.0f, 9.0f, 9.0f } },
            { CColouredPaperInfo::kItemOffset, { 7.0f, 8.0f } }, { CColouredPaperInfo::kItemStrength, { 0.5f } } });
    FileInMemory file(bytes);
    CColouredPaperInfo paper;
    ASSERT_EQ(paper.ReadChunk(file.Stream(), static_cast<int64_t>(bytes.size())), kResultOK);
    EXPECT_EQ(paper.fScale, 0.25f);
    EXPECT_EQ(paper.ptOffset, (vCRPoint { 7.0f, 8.0f }));
    EXPECT_EQ(paper.fStrength, 0.5f);
    EXPECT_EQ(file.Stream()->Tell(), static_cast<int64_t>(bytes.size()));
}

} // namespace
