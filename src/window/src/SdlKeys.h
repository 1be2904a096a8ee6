// SDL's physical key numbering (scan codes) onto the window's key codes and modifier bits.
#pragma once

#include <cstdint>
#include <optional>

#include <SDL.h>

namespace window::detail {

int KeyCodeForScancode(SDL_Scancode scancode);  // key::kInvalid for keys without a code
std::optional<SDL_Scancode> ScancodeForKeyCode(int key_code);
std::uint32_t ModifierBits(Uint16 key_modifiers, Uint32 mouse_buttons);

}  // namespace window::detail
