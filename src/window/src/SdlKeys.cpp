/*
 * Translates SDL scan codes to the window's key codes and back, and packs modifier and
 * mouse-button state into one bit mask. Both key directions read the same two constant tables, so
 * one new entry serves both. Single pairs are searched first, then runs in which a key's distance
 * from the start is the same on both sides. Nothing is stored between calls, and keys found in
 * neither table get an explicit "no key" result.
 */
#include "SdlKeys.h"

#include <array>
#include <utility>

#include "window/Event.h"

namespace window::detail {
namespace {

struct KeyRow {
    SDL_Scancode scancode;
    int key_code;
};

// Keys whose code is not derived from a run of neighbours (letters, digits, F keys and
// keypad digits are, below).
constexpr std::array kKeyRows = {
    KeyRow{SDL_SCANCODE_RETURN, key::kEnter},
    KeyRow{SDL_SCANCODE_ESCAPE, key::kEscape},
    KeyRow{SDL_SCANCODE_BACKSPACE, key::kBackspace},
    KeyRow{SDL_SCANCODE_TAB, key::kTab},
    KeyRow{SDL_SCANCODE_SPACE, key::kSpace},
    KeyRow{SDL_SCANCODE_MINUS, key::kMinus},
    KeyRow{SDL_SCANCODE_EQUALS, key::kEqual},
    KeyRow{SDL_SCANCODE_LEFTBRACKET, key::kLeftBracket},
    KeyRow{SDL_SCANCODE_RIGHTBRACKET, key::kRightBracket},
    KeyRow{SDL_SCANCODE_BACKSLASH, key::kBackslash},
    KeyRow{SDL_SCANCODE_SEMICOLON, key::kSemicolon},
    KeyRow{SDL_SCANCODE_APOSTROPHE, key::kApostrophe},
    KeyRow{SDL_SCANCODE_GRAVE, key::kGraveAccent},
    KeyRow{SDL_SCANCODE_COMMA, key::kComma},
    KeyRow{SDL_SCANCODE_PERIOD, key::kPeriod},
    KeyRow{SDL_SCANCODE_SLASH, key::kSlash},
    KeyRow{SDL_SCANCODE_NONUSBACKSLASH, key::kWorld1},
    KeyRow{SDL_SCANCODE_CAPSLOCK, key::kCapsLock},
    KeyRow{SDL_SCANCODE_PRINTSCREEN, key::kPrintScreen},
    KeyRow{SDL_SCANCODE_SCROLLLOCK, key::kScrollLock},
    KeyRow{SDL_SCANCODE_PAUSE, key::kPause},
    KeyRow{SDL_SCANCODE_INSERT, key::kInsert},
    KeyRow{SDL_SCANCODE_HOME, key::kHome},
    KeyRow{SDL_SCANCODE_PAGEUP, key::kPageUp},
    KeyRow{SDL_SCANCODE_DELETE, key::kDelete},
    KeyRow{SDL_SCANCODE_END, key::kEnd},
    KeyRow{SDL_SCANCODE_PAGEDOWN, key::kPageDown},
    KeyRow{SDL_SCANCODE_RIGHT, key::kRight},
    KeyRow{SDL_SCANCODE_LEFT, key::kLeft},
    KeyRow{SDL_SCANCODE_DOWN, key::kDown},
    KeyRow{SDL_SCANCODE_UP, key::kUp},
    KeyRow{SDL_SCANCODE_NUMLOCKCLEAR, key::kNumLock},
    KeyRow{SDL_SCANCODE_KP_DIVIDE, key::kKpDivide},
    KeyRow{SDL_SCANCODE_KP_MULTIPLY, key::kKpMultiply},
    KeyRow{SDL_SCANCODE_KP_MINUS, key::kKpSubtract},
    KeyRow{SDL_SCANCODE_KP_PLUS, key::kKpAdd},
    KeyRow{SDL_SCANCODE_KP_ENTER, key::kKpEnter},
    KeyRow{SDL_SCANCODE_KP_0, key::kKp0},
    KeyRow{SDL_SCANCODE_KP_PERIOD, key::kKpDecimal},
    KeyRow{SDL_SCANCODE_KP_EQUALS, key::kKpEqual},
    KeyRow{SDL_SCANCODE_APPLICATION, key::kMenu},
    KeyRow{SDL_SCANCODE_LCTRL, key::kLeftControl},
    KeyRow{SDL_SCANCODE_LSHIFT, key::kLeftShift},
    KeyRow{SDL_SCANCODE_LALT, key::kLeftAlt},
    KeyRow{SDL_SCANCODE_LGUI, key::kLeftSuper},
    KeyRow{SDL_SCANCODE_RCTRL, key::kRightControl},
    KeyRow{SDL_SCANCODE_RSHIFT, key::kRightShift},
    KeyRow{SDL_SCANCODE_RALT, key::kRightAlt},
    KeyRow{SDL_SCANCODE_RGUI, key::kRightSuper},
};

// Runs of neighbouring scan codes that map onto runs of key codes.
struct KeyRun {
    // Both ends are inclusive, so a run may consist of one key, as the one for the digit 0 does.
    SDL_Scancode first;
    SDL_Scancode last;
    // Key code of `first`; the others follow by adding the distance from it.
    int first_key_code;
};
// SDL numbers the digit 0 after 9, while the key codes put it before 1, so the digits need two
// runs. The keypad's 0 also comes after its 9 in SDL and sits in the single rows. F1 to F12 and
// F13 to F24 are separate blocks of scan codes, hence two runs.
constexpr std::array kKeyRuns = {
    KeyRun{SDL_SCANCODE_A, SDL_SCANCODE_Z, key::kA},
    KeyRun{SDL_SCANCODE_1, SDL_SCANCODE_9, key::k0 + 1},
    KeyRun{SDL_SCANCODE_0, SDL_SCANCODE_0, key::k0},
    KeyRun{SDL_SCANCODE_F1, SDL_SCANCODE_F12, key::kF1},
    KeyRun{SDL_SCANCODE_F13, SDL_SCANCODE_F24, key::kF13},
    KeyRun{SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_9, key::kKp1},
};

}  // namespace

int KeyCodeForScancode(SDL_Scancode scancode) {
    for (const KeyRow& row : kKeyRows) {
        if (row.scancode == scancode) return row.key_code;
    }
    for (const KeyRun& run : kKeyRuns) {
        // For SDL_SCANCODE_C the distance from A is 2, which gives key::kA + 2.
        if (scancode >= run.first && scancode <= run.last) return run.first_key_code + (scancode - run.first);
    }
    return key::kInvalid;
}

std::optional<SDL_Scancode> ScancodeForKeyCode(int key_code) {
    // KeyCodeForScancode returns kInvalid for unmapped keys, so it must not be turned back into a
    // scan code.
    if (key_code == key::kInvalid) return std::nullopt;
    for (const KeyRow& row : kKeyRows) {
        if (row.key_code == key_code) return row.scancode;
    }
    for (const KeyRun& run : kKeyRuns) {
        const int offset = key_code - run.first_key_code;
        // Checking the offset covers both ends: codes below the run give a negative offset, codes
        // above it exceed the run's length. In the run from F1, key::kF1 + 4 has offset 4, within
        // 0 to 11, and yields F5.
        if (offset >= 0 && offset <= run.last - run.first) return static_cast<SDL_Scancode>(run.first + offset);
    }
    return std::nullopt;
}

// Each KMOD mask used here covers the left and right key, so either side sets the same bit and the
// two cannot be told apart afterwards. Lock states such as Caps Lock are dropped. `mouse_buttons`
// is a mask in the layout of SDL_GetMouseState, not a button number.
std::uint32_t ModifierBits(Uint16 key_modifiers, Uint32 mouse_buttons) {
    std::uint32_t bits = 0;
    if ((key_modifiers & KMOD_SHIFT) != 0) bits |= kModShift;
    if ((key_modifiers & KMOD_CTRL) != 0) bits |= kModControl;
    if ((key_modifiers & KMOD_ALT) != 0) bits |= kModAlt;
    if ((key_modifiers & KMOD_GUI) != 0) bits |= kModSuper;
    if ((mouse_buttons & SDL_BUTTON_LMASK) != 0) bits |= kModLeftButton;
    if ((mouse_buttons & SDL_BUTTON_RMASK) != 0) bits |= kModRightButton;
    if ((mouse_buttons & SDL_BUTTON_MMASK) != 0) bits |= kModMiddleButton;
    return bits;
}

}  // namespace window::detail
