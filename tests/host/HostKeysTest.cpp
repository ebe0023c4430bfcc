// The keyboard of the display: the scripted keys and typed text of the headless back end reaching the
// key responder with the modifiers held, the platform's text input following what the responder wants,
// and the windowed back end's table of key numbers.
#include <host/HostHeadless.h>
#include <host/HostKeys.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::KeyModifiers;

// Records what reaches it; wants text while told to.
class RecordingResponder : public host::KeyResponder {
public:
    struct Event {
        char kind; // 'd' down, 'u' up, 't' text
        int32_t key;
        std::u16string text;
        KeyModifiers modifiers;
    };
    void KeyDown(const host::KeyInput& input) override { events.push_back({ 'd', input.key, {}, input.modifiers }); }
    void KeyUp(const host::KeyInput& input) override { events.push_back({ 'u', input.key, {}, input.modifiers }); }
    void TextTyped(std::u16string_view text, KeyModifiers modifiers) override
    {
        events.push_back({ 't', 0, std::u16string(text), modifiers });
    }
    bool WantsText() override { return wantsText; }
    void ModifiersChanged(KeyModifiers held) override { changes.push_back(held); }

    std::vector<Event> events;
    std::vector<KeyModifiers> changes;
    bool wantsText { false };
};

} // namespace

TEST(HostKeys, ScriptedKeysCarryTheModifiersHeld)
{
    host::HeadlessDisplay display;
    RecordingResponder keys;
    display.SetKeyResponder(&keys);

    // Each step: the key pressed or released and the modifiers the responder sees with it. A modifier
    // key counts from its own down event and no longer from its own up event; Ctrl is also Command.
    struct Step {
        bool down;
        int32_t key;
        KeyModifiers expected;
    };
    const Step steps[] = {
        { true, 'a', KeyModifiers::None },
        { true, host::keys::kShift, KeyModifiers::Shift },
        { true, host::keys::kLeft, KeyModifiers::Shift },
        { true, host::keys::kControl, KeyModifiers::Shift | KeyModifiers::Control | KeyModifiers::Command },
        { false, host::keys::kShift, KeyModifiers::Control | KeyModifiers::Command },
        { true, host::keys::kAlt, KeyModifiers::Control | KeyModifiers::Command | KeyModifiers::Alt },
        { false, host::keys::kControl, KeyModifiers::Alt },
        { true, host::keys::kCommand, KeyModifiers::Alt | KeyModifiers::Command },
        { false, host::keys::kAlt, KeyModifiers::Command },
        { false, host::keys::kCommand, KeyModifiers::None },
        { false, 'a', KeyModifiers::None },
    };
    for (const Step& step : steps) {
        if (step.down)
            display.KeyDown(step.key);
        else
            display.KeyUp(step.key);
    }
    ASSERT_EQ(keys.events.size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys.events[i].kind, steps[i].down ? 'd' : 'u');
        EXPECT_EQ(keys.events[i].key, steps[i].key);
        EXPECT_EQ(keys.events[i].modifiers, steps[i].expected);
    }

    // PressKey is a down then an up; without a responder keys go nowhere (and nothing breaks).
    keys.events.clear();
    display.PressKey(host::keys::kReturn);
    ASSERT_EQ(keys.events.size(), 2u);
    EXPECT_EQ(keys.events[0].kind, 'd');
    EXPECT_EQ(keys.events[1].kind, 'u');
    display.SetKeyResponder(nullptr);
    display.PressKey('x');
    display.Type("x");
    EXPECT_EQ(keys.events.size(), 2u);
}

TEST(HostKeys, ModifiersResetWithoutAKeyReachTheResponderOnce)
{
    host::HeadlessDisplay display;
    RecordingResponder keys;
    display.SetKeyResponder(&keys);
    display.KeyDown(host::keys::kControl);
    EXPECT_TRUE(keys.changes.empty()) << "a key event carries its own modifiers";

    // The window lost the keyboard with Ctrl held: the responder hears of it once.
    display.ResetKeyModifiers(KeyModifiers::None);
    display.ResetKeyModifiers(KeyModifiers::None);
    ASSERT_EQ(keys.changes.size(), 1u);
    EXPECT_EQ(keys.changes[0], KeyModifiers::None);
    display.PressKey('c');
    EXPECT_EQ(keys.events.back().modifiers, KeyModifiers::None);
    display.ResetKeyModifiers(KeyModifiers::Shift);
    ASSERT_EQ(keys.changes.size(), 2u);
    EXPECT_EQ(display.GetKeyModifiers(), KeyModifiers::Shift);
}

TEST(HostKeys, TypedTextArrivesAsUtf16)
{
    struct Case {
        const char* utf8;
        std::u16string expected; // empty: nothing arrives
    };
    const Case cases[] = {
        { "Hello \xC3\xA9", u"Hello \u00E9" },
        { "\xF0\x9F\x98\x80", u"\U0001F600" }, // outside the basic plane: a surrogate pair
        { "a\xFF"
          "b",
            u"a\uFFFDb" }, // an ill-formed byte becomes the replacement character
        { "", u"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        host::HeadlessDisplay display;
        RecordingResponder keys;
        display.SetKeyResponder(&keys);
        display.KeyDown(host::keys::kShift);
        keys.events.clear();
        display.Type(c.utf8);
        if (c.expected.empty()) {
            EXPECT_TRUE(keys.events.empty());
            continue;
        }
        ASSERT_EQ(keys.events.size(), 1u);
        EXPECT_EQ(keys.events[0].kind, 't');
        EXPECT_EQ(keys.events[0].text, c.expected);
        EXPECT_EQ(keys.events[0].modifiers, KeyModifiers::Shift);
    }
}

TEST(HostKeys, TextInputFollowsTheResponder)
{
    host::HeadlessDisplay display;
    RecordingResponder keys;
    EXPECT_FALSE(display.IsTextInputOn());

    // Installing a responder that wants text turns text input on at once.
    keys.wantsText = true;
    display.SetKeyResponder(&keys);
    EXPECT_TRUE(display.IsTextInputOn());
    EXPECT_EQ(display.TextInputChanges(), 1);

    // A key that ends the editing turns it off after that key; asking again changes nothing.
    keys.wantsText = false;
    display.PressKey(host::keys::kReturn);
    EXPECT_FALSE(display.IsTextInputOn());
    EXPECT_EQ(display.TextInputChanges(), 2);
    display.UpdateTextInput();
    EXPECT_EQ(display.TextInputChanges(), 2);

    // A change that no key made (a press, a timer) shows at the next turn of the loop.
    keys.wantsText = true;
    EXPECT_EQ(0, display.Run());
    EXPECT_TRUE(display.IsTextInputOn());
    EXPECT_EQ(display.TextInputChanges(), 3);

    // Without a responder nothing wants text.
    display.SetKeyResponder(nullptr);
    EXPECT_FALSE(display.IsTextInputOn());
    EXPECT_EQ(display.TextInputChanges(), 4);
}

TEST(HostKeys, WindowKeyCodesBecomeEngineKeyNumbers)
{
    // SDL key codes: a character key is its character; the others are their scan code | 1 << 30.
    constexpr int32_t kScan = 1 << 30;
    const KeyModifiers ctrl = KeyModifiers::Control | KeyModifiers::Command;
    struct Case {
        int32_t keycode;
        KeyModifiers held;
        int32_t expected;
    };
    const Case cases[] = {
        { 8, KeyModifiers::None, host::keys::kBackspace }, { 9, KeyModifiers::None, host::keys::kTab },
        { 13, KeyModifiers::None, host::keys::kReturn },
        { kScan | 158, KeyModifiers::None, host::keys::kReturn }, // the second Return key
        { kScan | 88, KeyModifiers::None, host::keys::kEnter }, // the keypad's Enter
        { 27, KeyModifiers::None, host::keys::kEscape }, { 127, KeyModifiers::None, host::keys::kDelete },
        { kScan | 80, KeyModifiers::Shift, host::keys::kLeft }, { kScan | 79, KeyModifiers::None, host::keys::kRight },
        { kScan | 82, KeyModifiers::None, host::keys::kUp }, { kScan | 81, ctrl, host::keys::kDown },
        { kScan | 74, KeyModifiers::None, host::keys::kHome }, { kScan | 77, KeyModifiers::None, host::keys::kEnd },
        { kScan | 75, KeyModifiers::None, host::keys::kPageUp },
        { kScan | 78, KeyModifiers::None, host::keys::kPageDown },
        { kScan | 225, KeyModifiers::Shift, host::keys::kShift },
        { kScan | 228, ctrl, host::keys::kControl }, // right Ctrl
        { kScan | 226, KeyModifiers::Alt, host::keys::kAlt },
        { kScan | 231, KeyModifiers::Command, host::keys::kCommand }, // right Super
        // Letters type text; only a shortcut sends the key itself.
        { 'a', KeyModifiers::None, 0 }, { 'a', KeyModifiers::Shift, 0 },
        { 'a', KeyModifiers::Alt, 0 }, // AltGr types text on many layouts
        { 'a', ctrl, 'a' }, { 'v', KeyModifiers::Command, 'v' }, { ' ', ctrl, ' ' },
        { kScan | 58, ctrl, 0 }, // F1: not an engine key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.keycode);
        EXPECT_EQ(host::KeyNumberForSDLKey(c.keycode, c.held), c.expected);
    }
}
