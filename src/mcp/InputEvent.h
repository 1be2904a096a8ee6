// The synthetic input the agent's calls become: pointer moves, button and key presses and
// releases and typed characters, handed to the application one per frame and injected
// like window events. Also the agent's key names.
#pragma once

#include <cstdint>
#include <string_view>

#include "cgmath/Point.h"
#include "mcp/ToolCall.h"

namespace mcp {

enum class InputEventType : std::uint32_t {
    kPointerMove = 0,
    kButtonDown = 1,
    kButtonUp = 2,
    kKeyDown = 3,
    kKeyUp = 4,
    kCharacter = 5,
};

// Held buttons and modifier keys. Buttons are numbered left 0, middle 1, right 2, but
// their bits are left 0x10, right 0x20, middle 0x40.
using ModifierBits = std::uint32_t;
namespace modifier {
inline constexpr ModifierBits kShift = 0x1;
inline constexpr ModifierBits kControl = 0x2;
inline constexpr ModifierBits kAlt = 0x4;
inline constexpr ModifierBits kSuper = 0x8;
inline constexpr ModifierBits kLeftButton = 0x10;
inline constexpr ModifierBits kRightButton = 0x20;
inline constexpr ModifierBits kMiddleButton = 0x40;
}  // namespace modifier

// The agent's key codes: 1-12 punctuation (space, ' , - . / ; = [ \ ] `), 20-29 digits,
// 30-55 letters a-z, 60-73 editing and arrow keys, 80-91 F1-F12, 100-103 the modifiers.
enum class KeyCode : std::uint32_t {
    kNone = 0,
    kEscape = 60,
    kShift = 100,
    kControl = 101,
    kAlt = 102,
    kSuper = 103,
};

struct InputEvent {
    InputEventType type = InputEventType::kPointerMove;
    cgmath::Point2<float> position;  // framebuffer pixels
    cgmath::Point2<float> delta;     // from the pointer before this event; set when handed out
    MouseButton button = MouseButton::kLeft;  // 0 for events without a button
    KeyCode key = KeyCode::kNone;
    std::uint32_t character = 0;  // code point of a Character event
    ModifierBits modifiers = 0;   // held after this event; set when handed out
};

// The key an agent names: a single printable key by its character, or a name such as
// "escape", "pageup", "f5", "ctrl" or "command", compared without regard to ASCII case.
// kNone for a name in no table ("!", "ß", "hyper").
KeyCode KeyCodeFromName(std::string_view name);

}  // namespace mcp
