// The tool base's two real-mixing messages reach the process-wide mixing table: the nine mix colours
// (a set rebuilds the hue triangles) and the real-mixing switch, and both still go on to the tool.

#include "ToolTestSupport.h"

#include <canvas/RealColourMix.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <foundation/ResultCode.h>

namespace {

// Puts the process-wide table back as it was, whatever the test did to it.
class RealMixMessages : public ::testing::Test {
protected:
    void SetUp() override { m_saved = GetRealMixTable(); }
    void TearDown() override { GetRealMixTable() = m_saved; }

    RealMixTable m_saved;
};

TEST_F(RealMixMessages, ColoursAndSwitchRoundTrip)
{
    CTestTool tool;
    uint32_t colours[9] = {};
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgRealMixColours, 0, reinterpret_cast<PXMsgWord>(colours), 0, 0), 77);
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(colours[i], GetRealMixTable().aMixColours[i]) << i;

    // Setting yellow + blue to red rebuilds the triangles that read it (yellow's and blue's entry 1).
    colours[8] = 0xFFFF0000u;
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgRealMixColours, 0, reinterpret_cast<PXMsgWord>(colours), 0, 1), 77);
    EXPECT_EQ(GetRealMixTable().aMixColours[8], 0xFFFF0000u);
    EXPECT_EQ(GetRealMixTable().aTriangles[1][1][0], 1.0f);
    EXPECT_EQ(GetRealMixTable().aTriangles[4][1][1], 0.0f);

    int32_t word = 1;
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgRealMixMode, 0, reinterpret_cast<PXMsgWord>(&word), 0, 1), 77);
    EXPECT_EQ(IsRealMixEnabled(&GetRealMixTable()), 1);
    word = 7;
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgRealMixMode, 0, reinterpret_cast<PXMsgWord>(&word), 0, 0), 77);
    EXPECT_EQ(word, 1);

    // Without a data block nothing changes; every one of them still reaches the tool's own handler.
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgRealMixMode, 0, 0, 0, 1), 77);
    EXPECT_EQ(tool.OnMessage(ResourceIds::kMsgRealMixColours, 0, 0, 0, 1), 77);
    EXPECT_EQ(IsRealMixEnabled(&GetRealMixTable()), 1);
    EXPECT_EQ(tool.handledIds.size(), 6u);
}

} // namespace
