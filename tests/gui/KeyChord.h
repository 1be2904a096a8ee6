// Input helpers for headless frame loops: a key chord (modifiers held, the key tapped, one
// frame with it down, then frames to settle) and the items of an open context menu.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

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

namespace gui::testing {

// The centre of the open popup's menu item `label` (menu items hash their label as an id
// scope around an unnamed selectable); fails the test when there is none.
inline ImVec2 MenuItemCenter(const GuiTestHarness& h, std::string_view label) {
    for (const ItemRecord& item : h.AllItems()) {
        if (!item.window.starts_with("##Popup_")) continue;
        const ImGuiWindow* window = h.FindWindow(item.window);
        if (window && item.seed == ImHashStr(label.data(), label.size(), window->ID) &&
            item.id == ImHashStr("", 0, item.seed)) {
            return item.rect.GetCenter();
        }
    }
    ADD_FAILURE() << "no menu item \"" << label << "\"";
    return {-1, -1};
}

}  // namespace gui::testing
