// The window's event record and its numbering: event types, key codes, mouse buttons and
// modifier bits as the application's input translation reads them. Positions, movements
// and sizes are in framebuffer pixels.
#pragma once

#include <cstdint>

namespace window {

enum class EventType : std::uint32_t {
    Invalid = 0,
    KeyDown = 1,
    KeyUp = 2,
    Char = 3,
    MouseDown = 4,
    MouseUp = 5,
    MouseScroll = 6,
    MouseMove = 7,
    MouseEnter = 8,
    MouseLeave = 9,
    TouchesBegan = 10,
    TouchesMoved = 11,
    TouchesEnded = 12,
    TouchesCancelled = 13,
    Resized = 14,
    Iconified = 15,
    Restored = 16,
    Focused = 17,
    Unfocused = 18,
    Suspended = 19,
    Resumed = 20,
    QuitRequested = 21,  // the user (or SDL on a signal nobody handles) asks to close; may be cancelled
    ClipboardPasted = 22,
    FilesDropped = 23,
};

enum class MouseButton : std::int32_t {
    Left = 0,
    Right = 1,
    Middle = 2,
    Invalid = 0x100,
};

// Modifier bits of Event::modifiers.
inline constexpr std::uint32_t kModShift = 0x1;
inline constexpr std::uint32_t kModControl = 0x2;
inline constexpr std::uint32_t kModAlt = 0x4;
inline constexpr std::uint32_t kModSuper = 0x8;
inline constexpr std::uint32_t kModLeftButton = 0x100;
inline constexpr std::uint32_t kModRightButton = 0x200;
inline constexpr std::uint32_t kModMiddleButton = 0x400;

// Key codes: printable keys by their US-layout ASCII code ("=" 61, letters 65-90), the
// others from 256 on. 0 is no key.
namespace key {
inline constexpr int kInvalid = 0;
inline constexpr int kSpace = 32;
inline constexpr int kApostrophe = 39;
inline constexpr int kComma = 44;
inline constexpr int kMinus = 45;
inline constexpr int kPeriod = 46;
inline constexpr int kSlash = 47;
inline constexpr int k0 = 48;
inline constexpr int kSemicolon = 59;
inline constexpr int kEqual = 61;
inline constexpr int kA = 65;
inline constexpr int kZ = 90;
inline constexpr int kLeftBracket = 91;
inline constexpr int kBackslash = 92;
inline constexpr int kRightBracket = 93;
inline constexpr int kGraveAccent = 96;
inline constexpr int kWorld1 = 161;
inline constexpr int kEscape = 256;
inline constexpr int kEnter = 257;
inline constexpr int kTab = 258;
inline constexpr int kBackspace = 259;
inline constexpr int kInsert = 260;
inline constexpr int kDelete = 261;
inline constexpr int kRight = 262;
inline constexpr int kLeft = 263;
inline constexpr int kDown = 264;
inline constexpr int kUp = 265;
inline constexpr int kPageUp = 266;
inline constexpr int kPageDown = 267;
inline constexpr int kHome = 268;
inline constexpr int kEnd = 269;
inline constexpr int kCapsLock = 280;
inline constexpr int kScrollLock = 281;
inline constexpr int kNumLock = 282;
inline constexpr int kPrintScreen = 283;
inline constexpr int kPause = 284;
inline constexpr int kF1 = 290;
inline constexpr int kF13 = 302;
inline constexpr int kKp0 = 320;
inline constexpr int kKp1 = 321;
inline constexpr int kKpDecimal = 330;
inline constexpr int kKpDivide = 331;
inline constexpr int kKpMultiply = 332;
inline constexpr int kKpSubtract = 333;
inline constexpr int kKpAdd = 334;
inline constexpr int kKpEnter = 335;
inline constexpr int kKpEqual = 336;
inline constexpr int kLeftShift = 340;
inline constexpr int kLeftControl = 341;
inline constexpr int kLeftAlt = 342;
inline constexpr int kLeftSuper = 343;
inline constexpr int kRightShift = 344;
inline constexpr int kRightControl = 345;
inline constexpr int kRightAlt = 346;
inline constexpr int kRightSuper = 347;
inline constexpr int kMenu = 348;
}  // namespace key

struct Event {
    std::uint64_t frame_count = 0;
    EventType type = EventType::Invalid;
    int key_code = key::kInvalid;
    std::uint32_t char_code = 0;  // Unicode code point of a Char event
    bool key_repeat = false;
    std::uint32_t modifiers = 0;
    MouseButton mouse_button = MouseButton::Invalid;
    float mouse_x = 0, mouse_y = 0;    // pointer position
    float mouse_dx = 0, mouse_dy = 0;  // movement since the last move
    float scroll_x = 0, scroll_y = 0;  // wheel amounts; positive y scrolls up
    int window_width = 0, window_height = 0;
    int framebuffer_width = 0, framebuffer_height = 0;
};

}  // namespace window
