// A recording played without a window leaves the area its strokes painted to be composited once, when
// the playback ends, rather than after every sample or stroke: the picture left behind must be the whole
// composite of the played cells wherever either shows paint (the rims of the strokes' relief included),
// whether the script closes its last stroke or not, and the same on one worker and on eight.

#include <tests/script/ScriptPlaybackSupport.h>

#include <foundation/CThreadPool.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<uint32_t> Pixels(CImage* image)
{
    std::vector<uint32_t> out;
    CImNav nav(image);
    for (int32_t y = 0; y < nav.Height(); ++y) {
        const uint32_t* row = nav.PixelRow(y);
        out.insert(out.end(), row, row + nav.Width());
    }
    return out;
}

// The recording cut just before the closing tag of its last stroke (UTF-16 text), so that the script
// ends with that stroke still open.
std::string WithoutLastStrokeEnd(const std::string& text)
{
    const std::string ascii = playtest::RecordingAscii(text);
    const size_t close = ascii.rfind("</StrokeEvent>");
    return close == std::string::npos ? std::string() : text.substr(0, 2 * close);
}

TEST(ScriptHeadlessComposite, ThePlayedPictureIsTheCompositeOfThePlayedCells)
{
    const playtest::Recording recording
        = playtest::RecordSession([](wholeapp::WholeSession& session, CPX3UIManager* ui) {
              const struct {
                  uint32_t command;
                  host::Point from, to;
              } strokes[] = {
                  { 0xB2DFA06Eu, { 300, 300 }, { 560, 380 } }, // oil brush
                  { 0xB2DFA07Eu, { 250, 420 }, { 600, 330 } }, // ink pen, across it
                  { 0xB2DFA06Fu, { 200, 250 }, { 520, 480 } }, // pencil
              };
              for (const auto& stroke : strokes) {
                  ASSERT_EQ(ui->ExecuteCommand(stroke.command, 0, 0, nullptr, 0), kResultOK);
                  session.Stroke(stroke.from, stroke.to);
              }
          });
    ASSERT_TRUE(recording.painted);
    const struct {
        const char* name;
        std::string text;
        int32_t workers;
    } cases[] = {
        { "every stroke closed", recording.text, 1 },
        { "the last stroke left open", WithoutLastStrokeEnd(recording.text), 1 },
        { "every stroke closed, on eight workers", recording.text, 8 },
    };
    std::vector<uint32_t> firstPicture;
    const int32_t workers = g_nWorkerCount;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.text.empty());
        TempDir home;
        wholeapp::WholeSession session(home.Path());
        ASSERT_EQ(session.result, 0);
        CCanvas* canvas = session.Canvas();
        ASSERT_NE(canvas, nullptr);
        const std::vector<uint32_t> blank = Pixels(canvas->GetCompositeImage());
        g_nWorkerCount = c.workers;
        {
            CScriptHeadlessRun run(session.Backbone());
            testing::internal::CaptureStderr();
            const CScriptHeadlessRun::Outcome outcome = run.Play(c.text, u"/recordings/session.txt");
            (void)testing::internal::GetCapturedStderr(); // the reports are kept by the run
            // A script that ends inside a block is reported; the strokes it played stay.
            EXPECT_NE(outcome, CScriptHeadlessRun::Outcome::NotAScript) << run.GetReports();
        }
        g_nWorkerCount = workers;
        const std::vector<uint32_t> played = Pixels(canvas->GetCompositeImage());
        EXPECT_NE(played, blank) << "the played strokes do not show";
        if (firstPicture.empty())
            firstPicture = played;
        else if (c.workers != 1)
            EXPECT_TRUE(played == firstPicture) << "the picture depends on the worker count";
        ASSERT_EQ(canvas->RenderLayerComposite(-1, 0, 0), kResultOK);
        const std::vector<uint32_t> whole = Pixels(canvas->GetCompositeImage());
        int64_t shown = 0, wrong = 0;
        for (size_t i = 0; i < whole.size(); ++i) {
            if (whole[i] == blank[i] && played[i] == blank[i])
                continue;
            ++shown;
            wrong += played[i] != whole[i] ? 1 : 0;
        }
        EXPECT_GT(shown, 1000);
        EXPECT_EQ(wrong, 0) << "part of the played area is not the whole composite of its cells";
    }
}

} // namespace
