// A key chord typed into a headless frame loop: modifiers held, the key tapped, one frame
// with the key down, then frames to settle with the modifiers released.
#pragma once

#include <cstdint>

#include "GuiTestHarness.h"

namespace gui::testing {

inline void PressChord(GuiTestHarness& h, const GuiTestHarness::DrawFn& draw, int key, std::uint32_t modifiers = 0,
                       int settle_frames = 2) {
    h.SetModifiers(modifiers);
    h.TapKey(key, modifiers);
    h.RunFrame(draw);
    h.SetModifiers(0);
    h.RunFrames(settle_frames, draw);
}

}  // namespace gui::testing
