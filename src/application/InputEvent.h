// A viewport input event: what the application hands the document session and the tools
// for every window or agent event that the interface did not consume. Positions and
// scroll amounts are in framebuffer pixels.
#pragma once

#include <cstdint>

#include "cgmath/Point.h"

namespace application {

enum class InputEventKind : std::uint32_t {
    PointerEnter = 0,
    PointerLeave = 1,
    ButtonDown = 2,
    ButtonUp = 3,
    PointerMove = 4,
    Wheel = 5,
    KeyDown = 6,
    KeyUp = 7,
    Text = 8,
    FocusLost = 9,  // release everything held
};

enum class InputButton : std::uint32_t {
    None = 0,
    Left = 1,
    Middle = 2,
    Right = 3,
};

// The keys the viewport and the tools react to; every other key is None.
enum class InputKey : std::uint32_t {
    None = 0,
    Equal = 1,
    Minus = 2,
    Escape = 3,
    Delete = 4,
    Backspace = 5,
    B = 6,
    A = 7,
    C = 8,
    E = 9,
    F = 10,
    H = 11,
    L = 12,
    M = 13,
    O = 14,
    P = 15,
    Q = 16,
    R = 17,
    S = 18,
    T = 19,
    Y = 20,
    Z = 21,
    X = 22,
    V = 23,
    G = 24,
    Space = 25,
    Shift = 26,
    Control = 27,
    Alt = 28,
    Super = 29,
    Down = 30,
    Left = 31,
    Right = 32,
    Up = 33,
    Enter = 34,
};

// Modifier bits of InputEvent::modifiers.
inline constexpr std::uint32_t kInputShift = 0x1;
inline constexpr std::uint32_t kInputControl = 0x2;
inline constexpr std::uint32_t kInputAlt = 0x4;
inline constexpr std::uint32_t kInputSuper = 0x8;

struct InputEvent {
    InputEventKind kind = InputEventKind::PointerMove;
    cgmath::Point2<float> position;
    cgmath::Point2<float> scroll;  // horizontal, vertical
    InputButton button = InputButton::None;
    InputKey key = InputKey::None;
    std::uint32_t modifiers = 0;
    bool repeat = false;
    std::uint32_t character = 0;  // Text events only

    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// Whether the interface wants this frame's pointer or keyboard input for itself.
struct InputCapture {
    bool wants_mouse = false;
    bool wants_keyboard = false;
};

}  // namespace application
