// Strokes whose finger rests, painted with the tools that keep painting at rest (the airbrush with its
// build-up on, the gloop pen, the glitter), recorded through the touch pipeline on the screen's clock
// and played back without a window: the resting dabs come from the samples the recording carries and
// their times, so the played cells equal the painted ones.

#include <tests/script/ScriptPlaybackSupport.h>

#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using playtest::ClockedSession;

constexpr int32_t kAirbrush = 4914;
constexpr int32_t kGloop = 4918;
constexpr int32_t kGlitter = 4913;

struct RestingUse {
    int32_t tool;
    host::Point from;
    host::Point to;
};

// Each tool chosen as the painter chooses it (recorded), then a stroke of four moves, a rest of 0.4 s,
// four moves more, a rest of 0.3 s, and the lift.
void PaintResting(ClockedSession& s, const std::vector<RestingUse>& uses)
{
    CHCRBackbone* backbone = s.session.Backbone();
    for (const RestingUse& use : uses) {
        SCOPED_TRACE(use.tool);
        ASSERT_EQ(s.ui->ExecuteCommand(ResourceIds::kParamToolSelect, use.tool, 0, nullptr, 0), kResultOK);
        ASSERT_EQ(backbone->GetCurrentTool()->GetToolID(), use.tool);
        if (use.tool == kAirbrush) {
            CToolPropertyValue buildUp { ResourceIds::kPropBuildUp, 1.0f };
            ASSERT_EQ(backbone->OnMessage(ResourceIds::kMsgProperty, 0, reinterpret_cast<PXMsgWord>(&buildUp), 0, 1),
                kResultOK);
        }
        ASSERT_TRUE(backbone->GetCurrentTool()->PaintsAtRest());
        const auto at = [&](int i) {
            return host::Point { use.from.x + (use.to.x - use.from.x) * static_cast<float>(i) / 8,
                use.from.y + (use.to.y - use.from.y) * static_cast<float>(i) / 8 };
        };
        s.session.display.Down(1, at(0));
        for (int i = 1; i <= 8; ++i) {
            s.wait(wholeapp::kTick);
            s.session.display.Move(1, at(i));
            if (i == 4)
                s.wait(0.4);
        }
        s.wait(0.3);
        s.session.display.Up(1, at(8));
        s.wait(0.2);
        for (int tick = 0; tick < 100 && backbone->GetCurrentTool()->HasDeferredEnd(); ++tick)
            s.wait(wholeapp::kTick);
    }
}

// The lines of a recording's text.
std::vector<std::string> Lines(const std::string& ascii)
{
    std::vector<std::string> lines;
    std::istringstream in(ascii);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The position of a sample line of a stroke ("\tWait: ...\tLoc: (x, y)..."); false for other lines.
bool SampleAt(const std::string& line, float& x, float& y)
{
    const size_t loc = line.find("\tLoc: (");
    return line.rfind("\tWait: ", 0) == 0 && loc != std::string::npos
        && std::sscanf(line.c_str() + loc, "\tLoc: (%f, %f)", &x, &y) == 2;
}

// Whether a sample line is a resting finger's: within a pixel of the sample line before it (the
// heartbeat's samples close in on the resting finger, half the way each time).
bool RestsAfter(const std::string& line, float& lastX, float& lastY, bool& hadLast)
{
    float x = 0, y = 0;
    if (!SampleAt(line, x, y)) {
        hadLast = false;
        return false;
    }
    const bool rests = hadLast && std::hypot(x - lastX, y - lastY) < 1.0f;
    lastX = x, lastY = y, hadLast = true;
    return rests;
}

int CountRestingSamples(const std::vector<std::string>& lines)
{
    int count = 0;
    float x = 0, y = 0;
    bool had = false;
    for (const std::string& line : lines)
        count += RestsAfter(line, x, y, had) ? 1 : 0;
    return count;
}

TEST(ScriptRestingStrokes, RestingAirbrushGloopAndGlitterStrokesPlayBackIntoTheSameCells)
{
    const playtest::Recording recording = playtest::RecordOnScreenClock([](ClockedSession& s) {
        PaintResting(s,
            { { kAirbrush, { 300, 300 }, { 520, 380 } }, { kGloop, { 300, 450 }, { 520, 520 } },
                { kGlitter, { 300, 600 }, { 520, 660 } } });
    });
    ASSERT_FALSE(recording.text.empty());
    ASSERT_TRUE(recording.painted);
    const std::vector<std::string> lines = Lines(playtest::RecordingAscii(recording.text));
    int marked = 0;
    for (const std::string& line : lines)
        marked += line.find("RestingSamples: YES") != std::string::npos ? 1 : 0;
    EXPECT_EQ(marked, 3) << "every stroke says that it carries its resting samples";
    // Two rests of 0.4 s and 0.3 s a stroke, a heartbeat every 40 ms: after the first few, the heartbeat's
    // samples lie within a pixel of each other, and each one is a resting tick of the stroke.
    EXPECT_GE(CountRestingSamples(lines), 3 * 6);
    for (int32_t workers : { 1, 8, 8, 1 }) {
        SCOPED_TRACE(workers);
        const playtest::Played played = playtest::PlayInFreshStart(recording.text, workers);
        EXPECT_EQ(played.outcome, CScriptHeadlessRun::Outcome::Done) << played.reports;
        EXPECT_EQ(played.digest, recording.digest) << "the played cells differ from the painted ones";
    }
}

// A clock that moves on 40 ms each time it is read: a machine so slow that every dab outlasts the 30 ms
// a window's playback renders before it shows the painting.
class CrawlingClock : public vCClockSource {
public:
    uint64_t NowMicroseconds() override { return Step(); }
    int64_t NowSeconds() override { return static_cast<int64_t>(Step() / 1'000'000); }

private:
    uint64_t Step() { return m_now.fetch_add(40'000) + 40'000; }
    std::atomic<uint64_t> m_now { 1'000'000'000 };
};

// Without a window nobody watches the playback, so a played sample lays every dab it makes however slow
// the machine: the cells are the painted ones even when each dab takes longer than the window's budget.
TEST(ScriptRestingStrokes, APlayerWithoutAWindowLaysEveryDabHoweverSlowTheMachine)
{
    const playtest::Recording recording = playtest::RecordOnScreenClock([](ClockedSession& s) {
        PaintResting(s, { { kAirbrush, { 300, 300 }, { 520, 380 } }, { kGloop, { 300, 450 }, { 520, 520 } } });
    });
    ASSERT_TRUE(recording.painted);
    CrawlingClock crawling;
    vCClockSource* previous = SetClockSource(&crawling);
    const playtest::Played played = playtest::PlayInFreshStart(recording.text, 1);
    SetClockSource(previous);
    EXPECT_EQ(played.outcome, CScriptHeadlessRun::Outcome::Done) << played.reports;
    EXPECT_EQ(played.digest, recording.digest) << "the played cells differ from the painted ones";
}

// The rest is what the recording adds: the same strokes without their resting samples paint other
// cells, so a player that dropped them (or fed ticks of its own) could not give the painted cells.
TEST(ScriptRestingStrokes, TheRestingSamplesCarryTheBuildUp)
{
    for (int32_t tool : { kAirbrush, kGloop, kGlitter }) {
        SCOPED_TRACE(tool);
        const playtest::Recording recording = playtest::RecordOnScreenClock([tool](ClockedSession& s) {
            PaintResting(s, { { tool, { 300, 300 }, { 520, 380 } } });
        });
        ASSERT_TRUE(recording.painted);
        // The recording with every resting sample line taken out: its UTF-16 lines kept byte for byte
        // (the tool descriptions' data lines are no ASCII), judged by their ASCII view.
        const std::string lineEnd("\r\0\n\0", 4);
        std::string kept;
        float x = 0, y = 0;
        bool had = false;
        int dropped = 0;
        for (size_t at = 0; at < recording.text.size();) {
            size_t end = recording.text.find(lineEnd, at);
            while (end != std::string::npos && end % 2 != 0)
                end = recording.text.find(lineEnd, end + 1);
            end = end == std::string::npos ? recording.text.size() : end + lineEnd.size();
            const std::string bytes = recording.text.substr(at, end - at);
            at = end;
            std::string line = playtest::RecordingAscii(bytes);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            const float keptX = x, keptY = y;
            if (RestsAfter(line, x, y, had)) {
                x = keptX, y = keptY; // measured from the last sample kept
                ++dropped;
                continue;
            }
            kept += bytes;
        }
        EXPECT_GE(dropped, 6);
        const playtest::Played without = playtest::PlayInFreshStart(kept, 1);
        EXPECT_EQ(without.outcome, CScriptHeadlessRun::Outcome::Done) << without.reports;
        EXPECT_NE(without.digest, recording.digest) << "the rests laid no paint of their own";
    }
}

} // namespace
