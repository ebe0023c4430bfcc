// The tools' names in a recording of the whole application: each tool chosen as the painter chooses it
// (its command) and drawn with is named by the language's name for it, never by the missing-text mark.

#include <tests/script/ScriptPlaybackSupport.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ScriptToolNames, EveryChosenToolIsRecordedUnderItsName)
{
    struct Case {
        uint32_t command;
        int32_t tool;
        const char* name;
    };
    const Case cases[] = {
        { 0xB2DFA06Eu, 4900, "Oil Brush" },
        { 0xB2DFA06Fu, 4901, "Pencil" },
        { 0xB2DFA070u, 4905, "Knife" },
        { 0xB2DFA071u, 4914, "Airbrush" },
        { 0xB2DFA07Du, 4916, "Watercolor" },
        { 0xB2DFA07Eu, 4917, "Ink Pen" },
        { 0xB2DFA078u, 4906, "Eraser" },
    };
    const playtest::Recording recorded
        = playtest::RecordSession([&](wholeapp::WholeSession& session, CPX3UIManager* ui) {
              float y = 200;
              for (const Case& c : cases) {
                  EXPECT_EQ(ui->ExecuteCommand(c.command, 0, 0, nullptr, 0), kResultOK) << c.name;
                  session.Stroke({ 300, y }, { 600, y + 40 });
                  y += 60;
              }
          });
    ASSERT_FALSE(recorded.text.empty());
    // The recording is UTF-16 (little-endian); its names and marks are ASCII.
    std::string text;
    for (size_t i = 0; i + 1 < recorded.text.size(); i += 2)
        text += recorded.text[i + 1] == 0 ? recorded.text[i] : '?';
    ASSERT_NE(text.find("CID_ToolSelect"), std::string::npos);
    EXPECT_EQ(text.find("%%String Table Error"), std::string::npos) << text;
    for (const Case& c : cases) {
        const std::string named = "ToolID: " + std::to_string(c.tool) + " (" + c.name + ")";
        EXPECT_NE(text.find(named), std::string::npos) << named;
    }
}

} // namespace
