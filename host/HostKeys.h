#pragma once

#include <cstdint>
#include <string_view>

namespace host {

// Modifier keys held, as a set of bits. The shortcut key of this platform is Ctrl: a held Ctrl is both
// Control and Command; the Super (logo) key is Command alone.
enum class KeyModifiers : uint8_t {
    None = 0,
    Shift = 1,
    Control = 2,
    Alt = 4,
    Command = 8,
};
constexpr KeyModifiers operator|(KeyModifiers a, KeyModifiers b)
{
    return static_cast<KeyModifiers>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool HasModifier(KeyModifiers set, KeyModifiers which)
{
    return (static_cast<uint8_t>(set) & static_cast<uint8_t>(which)) != 0;
}

// The key numbers the engine's windows and widgets take: a character is its UTF-16 value; the editing
// and movement keys and the modifier keys have these numbers.
namespace keys {
    constexpr int32_t kBackspace = 8;
    constexpr int32_t kTab = 9;
    constexpr int32_t kEnter = 11; // the keypad's Enter
    constexpr int32_t kReturn = 13;
    constexpr int32_t kEscape = 27;
    constexpr int32_t kDelete = 127;
    constexpr int32_t kShift = 129;
    constexpr int32_t kControl = 130;
    constexpr int32_t kAlt = 131;
    constexpr int32_t kCommand = 133;
    constexpr int32_t kLeft = -256;
    constexpr int32_t kRight = -255;
    constexpr int32_t kUp = -254;
    constexpr int32_t kDown = -253;
    constexpr int32_t kHome = -252;
    constexpr int32_t kEnd = -251;
    constexpr int32_t kPageUp = -250;
    constexpr int32_t kPageDown = -249;
} // namespace keys

// Whether a key goes down or up.
enum class KeyAction { Down, Up };

// One key going down or up: its key number and the modifiers held from this event on (a modifier key's
// own event already counts it).
struct KeyInput {
    int32_t key { 0 };
    KeyModifiers modifiers { KeyModifiers::None };
};

// Where a display sends the keyboard: keys down and up, and typed text (what a key or an input method
// produced, in UTF-16, one call per piece). The receiver also says whether it wants typed text now (a
// text field has the focus), so the display turns the platform's text input on and off.
// Threads: main thread only. Ownership: the display points to it and owns nothing.
class KeyResponder {
public:
    virtual ~KeyResponder() = default;
    virtual void KeyDown(const KeyInput& input) = 0;
    virtual void KeyUp(const KeyInput& input) = 0;
    virtual void TextTyped(std::u16string_view text, KeyModifiers modifiers) = 0;
    virtual bool WantsText() = 0;
    // The modifiers held changed without a key event (the window lost or regained the keyboard).
    virtual void ModifiersChanged(KeyModifiers) { }
};

// The key number of an SDL key code (SDL_Keycode value) as a key-down or key-up event gives it: the
// editing, movement and modifier keys above; a printable key (32..126) as its character when typed with
// Control or Command held (typing without them, or with Alt, arrives as text instead); 0 for a key the
// engine does not take. Defined by the windowed back end.
int32_t KeyNumberForSDLKey(int32_t keycode, KeyModifiers held);

} // namespace host
