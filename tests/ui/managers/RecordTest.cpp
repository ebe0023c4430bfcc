/*
 * Checks what the manager's command recorder hands to a script host: a name, a type and a value
 * text for a command. RecordAll sends a fixed series of commands through the manager,
 * RecordingScript stores what arrives, and the tests compare that list with kExpected. A host has
 * to be attached with SetScriptRecorder and be in the Recording state before anything arrives. The
 * last test repeats the comparison under a numeric locale with a decimal comma, since the script
 * text must not depend on the locale.
 */
#include <ui/managers/CPX3UIManager.h>

#include <ui/managers/CScriptRecordHost.h>
#include <ui/managers/CommandText.h>

#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Event {
    std::string name, type, value;
    // Member-wise equality lets EXPECT_EQ compare whole event lists, so a wrong order or a surplus
    // event fails as well as a wrong text.
    bool operator==(const Event&) const = default;
};

// Takes the place of the script manager: state is public so that a test can switch it between
// commands, and StopAll only counts its calls.
class RecordingScript : public CScriptRecordHost {
public:
    State GetState() const override { return state; }
    void RecordCommand(const vCString& name, const vCString& type, const vCString& value) override
    {
        events.push_back({ name.ToUTF8(), type.ToUTF8(), value.ToUTF8() });
    }
    void StopAll() override { ++stops; }
    State state { State::Recording };
    std::vector<Event> events;
    int stops { 0 };
};

// Runs every recorder once.
void RecordAll(CPX3UIManager& manager)
{
    const uint32_t colour = 0x80FF0A01u;
    manager.Recording().RecordCommandUInt32(0xB2DFA16E, 3);
    manager.Recording().RecordCommandUInt32(0xB2DFA16E, 0xFFFFFFFFu);
    manager.Recording().RecordCommandInt32(0xB2DFA1A0, -1);
    manager.Recording().RecordCommandReal(0xB2DFA186, 0.5f);
    manager.Recording().RecordCommandReal(0xB2DFA186, 100.0f);
    // Seven digits are one more than the text keeps: 1234567 comes out as 1.23457e+06.
    manager.Recording().RecordCommandReal(0xB2DFA186, 1234567.0f);
    manager.Recording().RecordCommandReal(0xB2DFA186, 0.0001f);
    // A non-zero word other than 1 is written as true as well.
    manager.Recording().RecordCommandFlag(0xB2DFA18B, 2);
    manager.Recording().RecordCommandFlag(0xB2DFA18B, 0);
    manager.Recording().RecordCommandPixel(0xB2DFA18A, &colour);
    // A null colour records nothing, which is why these fifteen calls give the fourteen entries of
    // kExpected.
    manager.Recording().RecordCommandPixel(0xB2DFA18A, nullptr);
    manager.Recording().RecordCommandLayerTwoOp(0xB2DFA17E, 4, 12);
    manager.Recording().RecordCommandLayerProp(0xB2DFA179, 2, 1.0f);
    manager.Recording().RecordCommandLayerProp(0xB2DFA17B, 0, 0.25f);
    manager.Recording().RecordCommandUInt32(0xB2DFA193, 1); // no row: an empty name
}

// In the order of the calls in RecordAll; a call added, moved or dropped there needs the same
// change here. The Pixel text is 0x0 followed by eight hex digits, so 0x80FF0A01 becomes
// 0x080FF0A01.
const std::vector<Event> kExpected = {
    { "CID_DeleteSpecificLayer", "uint32", "3" },
    { "CID_DeleteSpecificLayer", "uint32", "4294967295" },
    { "CID_ColourPickerSetMode", "int32", "-1" },
    { "CID_SetSpecificToolSize", "real", "0.5" },
    { "CID_SetSpecificToolSize", "real", "100" },
    { "CID_SetSpecificToolSize", "real", "1.23457e+06" },
    { "CID_SetSpecificToolSize", "real", "0.0001" },
    { "CID_SetCanvasLightingState", "flag", "true" },
    { "CID_SetCanvasLightingState", "flag", "false" },
    { "CID_SetCanvasColour", "Pixel", "0x080FF0A01" },
    { "CID_SetSpecificLayerBlend", "LayerTwoOp", "4, 12" },
    { "CID_SetSpecificLayerOpacity", "LayerProp", "2, 1" },
    { "CID_ToggleSpecificLayerVisible", "LayerProp", "0, 0.25" },
    { "", "uint32", "1" },
};

// Sets the numeric locale to one whose decimal mark is a comma: an installed one, else German compiled
// with localedef into folder (found through LOCPATH). Its name, or null when there is none.
const char* UseCommaLocale(const std::string& folder)
{
    const char* names[] = { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8" };
    for (const char* name : names) {
        if (std::setlocale(LC_NUMERIC, name))
            return name;
    }
    const std::string command = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) // NOLINT(cert-env33-c): a fixed command in a test
        return nullptr;
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") ? names[0] : nullptr;
}

} // namespace

TEST(Recording, EveryRecorderWritesItsTypeAndText)
{
    CPX3UIManager manager;
    RecordingScript script;
    manager.SetScriptRecorder(&script);
    RecordAll(manager);
    EXPECT_EQ(script.events, kExpected);
}

TEST(Recording, NothingIsWrittenUnlessAScriptIsBeingRecorded)
{
    CPX3UIManager manager;
    RecordAll(manager); // no script manager at all
    RecordingScript script;
    manager.SetScriptRecorder(&script);
    using State = CScriptRecordHost::State;
    for (State state : { State::Idle, State::Paused, State::Playing }) {
        script.state = state;
        RecordAll(manager);
        EXPECT_TRUE(script.events.empty()) << static_cast<int>(state);
    }
    // Shut-down stops the recording.
    manager.Shutdown();
    // state is still Playing from the last round, so the stop reaches the host even when it is not
    // recording.
    EXPECT_EQ(script.stops, 1);
}

TEST(Recording, TheFormattersGiveTheSameTextInEveryLocale)
{
    // A lambda, so that each call formats the values anew under the locale in force at that
    // moment.
    const auto texts = [] {
        return std::vector<std::string> { CommandText::FormatColourHexText(0).ToUTF8(),
            CommandText::FormatColourHexText(0xFFFFFFFFu).ToUTF8(),
            CommandText::FormatRectText(0, 0.5f, 10, 20).ToUTF8(), CommandText::FormatPointText(-1.5f, 2e-7f).ToUTF8(),
            CommandText::FormatIntPointText(-3, 4).ToUTF8(),
            CommandText::FormatFloatTripleText(0.1f, 1e10f, -0.0f).ToUTF8(),
            CommandText::ConcatFloat(vCString(u"v="), 3.25f).ToUTF8(),
            CommandText::ConcatUInt(vCString(u"n="), 7).ToUTF8() };
    };
    const std::vector<std::string> expected
        = { "0x000000000", "0x0FFFFFFFF", "0, 0.5, 10, 20", "-1.5, 2e-07", "-3, 4", "0.1, 1e+10, -0", "v=3.25", "n=7" };
    EXPECT_EQ(texts(), expected);

    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    TempDir folder;
    const char* comma = UseCommaLocale(folder.Path());
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    // Makes sure the comma is really in force; otherwise the comparisons below would pass without
    // testing anything.
    ASSERT_EQ(std::localeconv()->decimal_point, std::string(",")) << comma;
    EXPECT_EQ(texts(), expected) << comma;
    CPX3UIManager manager;
    RecordingScript script;
    manager.SetScriptRecorder(&script);
    RecordAll(manager);
    EXPECT_EQ(script.events, kExpected) << comma;
    // The locale and LOCPATH belong to the whole process, so both are put back for the tests that
    // run later.
    std::setlocale(LC_NUMERIC, previous.c_str());
    unsetenv("LOCPATH");
}
