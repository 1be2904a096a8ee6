// The tool bar's pictures and the tools' window cursors, made once per tool id and kept
// until Shutdown: an icon image on the graphics layer (none without graphics, or when it
// cannot be made: the tool bar then shows "?") and a checked copy of the cursor image.
// At most 16 custom cursors are taken; later tools keep the arrow.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "gfx/Types.h"
#include "gui/InterfaceState.h"
#include "tools/ToolId.h"

namespace gui {

inline constexpr int kArrowCursorSlot = 1;
inline constexpr int kFirstCustomCursorSlot = 11;
inline constexpr int kMaxCustomCursors = 16;

struct ToolIcon {
    int cursor_slot = kArrowCursorSlot;  // 11 to 26 for a custom cursor
    gfx::Image image;                    // 0 none
    std::vector<std::uint8_t> cursor_pixels;  // RGBA8, kept for the window layer
    int cursor_width = 0, cursor_height = 0, hot_x = 0, hot_y = 0;
};

// A cursor image the window layer can take: larger than 1 x 1 with its hot spot strictly
// inside (never on the last column or row).
bool CursorImageUsable(const tools::ToolImage& cursor);

class ToolIcons {
public:
    // Makes the entries of tools not seen before; icon images only when `graphics`.
    void Update(std::span<const ToolButton> buttons, bool graphics);
    const ToolIcon* Find(tools::ToolId tool) const;
    // The icon as ImGui's texture id, or null when the tool has none.
    ImTextureID Texture(tools::ToolId tool) const;
    // Destroys the images and forgets every entry and cursor.
    void Release();
    int CustomCursorCount() const { return custom_cursor_count_; }

private:
    std::unordered_map<tools::ToolId, ToolIcon> icons_{8};
    int custom_cursor_count_ = 0;
};

}  // namespace gui
