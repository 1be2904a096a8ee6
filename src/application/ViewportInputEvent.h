// One window event as the viewport receives it, after the interface has had
// its turn: what happened, where (framebuffer pixels, origin top-left), and the
// button, key, modifiers, repeat flag and character that came with it. The
// application shell builds it from the window library's event; the input
// router delivers it to the tools.
#pragma once

#include <cstdint>

#include "cgmath/Point.h"

namespace application {

enum class InputEventKind : std::uint32_t {
    kPointerEnter = 0,
    kPointerLeave = 1,
    kButtonDown = 2,
    kButtonUp = 3,
    kPointerMove = 4,
    kWheel = 5,
    kKeyDown = 6,
    kKeyUp = 7,
    kText = 8,
    kFocusLost = 9,  // the window lost focus or was suspended
};

enum class InputButton : std::uint32_t {
    kNone = 0,
    kLeft = 1,
    kMiddle = 2,
    kRight = 3,
};

// The window keys the viewport understands; every other key is kNone.
enum class InputKey : std::uint32_t {
    kNone = 0,
    kEqual = 1,  // "=" or keypad plus
    kMinus = 2,  // "-" or keypad minus
    kEscape = 3,
    kDelete = 4,
    kBackspace = 5,
    kB = 6,
    kA = 7,
    kC = 8,
    kE = 9,
    kF = 10,
    kH = 11,
    kL = 12,
    kM = 13,
    kO = 14,
    kP = 15,
    kQ = 16,
    kR = 17,
    kS = 18,
    kT = 19,
    kY = 20,
    kZ = 21,
    kX = 22,
    kV = 23,
    kG = 24,
    kSpace = 25,
    kShift = 26,    // left or right
    kControl = 27,  // left or right
    kAlt = 28,      // left or right
    kSuper = 29,    // left or right
    kDown = 30,
    kLeft = 31,
    kRight = 32,
    kUp = 33,
    kEnter = 34,
};

struct ViewportInputEvent {
    InputEventKind kind = InputEventKind::kPointerEnter;
    cgmath::Point2<float> position;  // framebuffer pixels, origin top-left
    cgmath::Point2<float> scroll;    // horizontal, vertical wheel deltas; one unit per notch
    InputButton button = InputButton::kNone;
    InputKey key = InputKey::kNone;  // kNone for events other than keys
    std::uint32_t modifiers = 0;     // Shift 1, Ctrl 2, Alt 4, Super 8
    bool repeat = false;             // the key event is an auto-repeat
    std::uint32_t character = 0;     // code point of a text event
};

// The same event under the name the window layer gives it.
using InputEvent = ViewportInputEvent;

}  // namespace application
