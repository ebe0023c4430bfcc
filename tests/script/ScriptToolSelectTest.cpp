// A tool chosen again during a recording: the size event that follows its selection carries the size
// on the scale scripts record sizes in, so the palette knife and the ink pen, whose sizes a script
// carries on another scale, come back at the size they had.

#include <tests/script/ScriptPlaybackSupport.h>

#include <tools/CToolBase.h>

#include <gtest/gtest.h>

#include <string>

namespace {

float CurrentToolSize(CHCRBackbone* backbone)
{
    CToolPropertyValue size { ResourceIds::kPropSize, -1.0f };
    (void)backbone->OnMessage(ResourceIds::kMsgProperty, 0, reinterpret_cast<PXMsgWord>(&size), 0, 0);
    return size.value;
}

TEST(ScriptToolSelect, AToolChosenAgainPlaysBackAtItsOwnSize)
{
    struct Case {
        const char* what;
        uint32_t command;
    };
    const Case cases[] = { { "palette knife", 0xB2DFA070u }, { "ink pen", 0xB2DFA07Eu } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float recordedSize = 0;
        const playtest::Recording recorded
            = playtest::RecordSession([&](wholeapp::WholeSession& session, CPX3UIManager* ui) {
                  // The first choice describes the tool with its settings; the second has only the size event.
                  EXPECT_EQ(ui->ExecuteCommand(c.command, 0, 0, nullptr, 0), kResultOK);
                  EXPECT_EQ(ui->ExecuteCommand(0xB2DFA06Eu, 0, 0, nullptr, 0), kResultOK);
                  EXPECT_EQ(ui->ExecuteCommand(c.command, 0, 0, nullptr, 0), kResultOK);
                  recordedSize = CurrentToolSize(session.Backbone());
              });
        TempDir home;
        wholeapp::WholeSession session(home.Path());
        ASSERT_EQ(session.result, 0);
        CScriptHeadlessRun run(session.Backbone());
        testing::internal::CaptureStderr();
        EXPECT_EQ(run.Play(recorded.text, u"/recordings/tools.txt"), CScriptHeadlessRun::Outcome::Done)
            << run.GetReports();
        (void)testing::internal::GetCapturedStderr(); // the run keeps the reports
        // The played size is set after the tool's settings: a size that differs from the recorded one
        // in any bit shows the wrong scale or a value written short.
        EXPECT_EQ(CurrentToolSize(session.Backbone()), recordedSize);
    }
}

} // namespace
