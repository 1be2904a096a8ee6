// Keyboard chords over ImGui's key state: a key pressed in this frame (not a repeat)
// with exactly the given modifiers, so Ctrl+S never fires on Ctrl+Shift+S.
#pragma once

#include <cstdint>

#include "window/Event.h"

namespace gui {

struct Chord {
    int key = window::key::kInvalid;  // window::key code
    std::uint32_t modifiers = 0;      // window::kModShift | kModControl | kModAlt | kModSuper
};

bool ChordPressed(const Chord& chord);

// True while a text field is being edited: its own editing keys (Ctrl+Z, Ctrl+Y) belong to it.
bool TextFieldActive();

}  // namespace gui
