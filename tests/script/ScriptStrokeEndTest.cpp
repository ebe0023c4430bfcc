// A stroke's end is rendered after the finger lifts, at the canvas's next heartbeat. A command recorded
// in between must not close the stroke's event without its end sample: the recording then ends the
// stroke where the tool ended it, and plays back into the same cells.

#include <tests/script/ScriptPlaybackSupport.h>

#include <canvas/LayerMessages.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    // The recording is UTF-16; its ASCII lines are enough here.
    std::string ascii;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        ascii += text[i + 1] == 0 ? text[i] : '?';
    std::vector<std::string> out;
    std::istringstream in(ascii);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

TEST(ScriptStrokeEnd, ACommandWhileTheEndRendersKeepsTheEndSampleInTheStroke)
{
    const playtest::Recording recorded = playtest::RecordSession([](wholeapp::WholeSession& session, CPX3UIManager*) {
        session.display.Down(1, { 300, 300 });
        for (int i = 1; i <= 10; ++i) {
            session.Wait(wholeapp::kTick);
            session.display.Move(1, { 300.0f + 22 * i, 300.0f + 8 * i });
        }
        session.display.Up(1, { 520, 380 });
        // The painter names the layer before the end has rendered: the name changes no cell.
        vCString name(u"Sky");
        LayerValueRecord record;
        record.value.p = &name;
        EXPECT_EQ(
            session.Backbone()->OnMessage(ResourceIds::kMsgLayerName, 0, reinterpret_cast<PXMsgWord>(&record), 0, 1),
            kResultOK);
        session.Wait(0.3);
    });
    ASSERT_TRUE(recorded.painted);
    const std::vector<std::string> lines = Lines(recorded.text);
    size_t close = 0;
    size_t named = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("</StrokeEvent>", 0) == 0)
            close = i;
        if (lines[i].find("CommandID: LayerName") != std::string::npos)
            named = i;
    }
    ASSERT_GT(close, 0u) << recorded.text.size();
    EXPECT_NE(lines[close - 1].find("Sn: "), std::string::npos)
        << "the end sample closes the stroke: " << lines[close - 1];
    EXPECT_GT(named, close) << "the command follows the stroke";

    const playtest::Played played = playtest::PlayInFreshStart(recorded.text, 1);
    EXPECT_EQ(played.outcome, CScriptHeadlessRun::Outcome::Done) << played.reports;
    EXPECT_EQ(played.digest, recorded.digest) << "the replay ends the stroke where the painter did";
}

} // namespace
