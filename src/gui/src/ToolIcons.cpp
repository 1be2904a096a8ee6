/*
 * Keeps one record per tool with its cursor image and its icon on the graphics side. Update adds
 * records for tools it has not met, while Find and Texture only look them up. Release destroys the
 * images and resets the cursor slot count, after which Update builds everything anew.
 */
#include "gui/ToolIcons.h"

#include <cstddef>

#include "gfx/Gfx.h"
#include "gui/ImGuiRenderer.h"

namespace gui {

// The hotspot must lie before the last column and row: a cursor 32 wide accepts hotspot_x from 0
// to 30.
bool CursorImageUsable(const tools::ToolImage& cursor) {
    return cursor.pixels != nullptr && cursor.width > 1 && cursor.height > 1 && cursor.hotspot_x >= 0 &&
           cursor.hotspot_x < cursor.width - 1 && cursor.hotspot_y >= 0 && cursor.hotspot_y < cursor.height - 1;
}

void ToolIcons::Update(std::span<const ToolButton> buttons, bool graphics) {
    icons_.max_load_factor(1.0f);
    for (const ToolButton& button : buttons) {
        // A recorded tool is left as it is until Release, so later changes to its button's images
        // have no effect.
        if (icons_.contains(button.id)) continue;
        ToolIcon& icon = icons_[button.id];
        if (!button.cursor.IsEmpty() && custom_cursor_count_ < kMaxCustomCursors) {
            // Every attempt takes a slot, whether the image is usable or not.
            const int slot = kFirstCustomCursorSlot + custom_cursor_count_++;
            if (CursorImageUsable(button.cursor)) {
                // Four bytes per pixel, so 32 by 32 gives 4096. The cast comes first so the
                // product is computed in size_t.
                const std::size_t bytes = static_cast<std::size_t>(button.cursor.width) * button.cursor.height * 4;
                icon.cursor_pixels.assign(button.cursor.pixels, button.cursor.pixels + bytes);
                icon.cursor_width = button.cursor.width;
                icon.cursor_height = button.cursor.height;
                icon.hot_x = button.cursor.hotspot_x;
                icon.hot_y = button.cursor.hotspot_y;
                icon.cursor_slot = slot;
            }
        }
        if (graphics && !button.icon.IsEmpty() && button.icon.width > 0 && button.icon.height > 0) {
            const std::size_t bytes = static_cast<std::size_t>(button.icon.width) * button.icon.height * 4;
            icon.image = gfx::MakeImage({.width = button.icon.width,
                                         .height = button.icon.height,
                                         .data = std::as_bytes(std::span(button.icon.pixels, bytes)),
                                         .filter = gfx::Filter::Linear,
                                         .label = "tool-icon"});
        }
    }
}

const ToolIcon* ToolIcons::Find(tools::ToolId tool) const {
    const auto found = icons_.find(tool);
    return found == icons_.end() ? nullptr : &found->second;
}

ImTextureID ToolIcons::Texture(tools::ToolId tool) const {
    const ToolIcon* icon = Find(tool);
    // An image id of 0 means no icon was made; the null result makes the tool bar draw "?".
    return icon != nullptr && icon->image.id != 0 ? ToTextureId(icon->image) : nullptr;
}

void ToolIcons::Release() {
    for (auto& [id, icon] : icons_) gfx::Destroy(icon.image);
    icons_.clear();
    custom_cursor_count_ = 0;
}

}  // namespace gui
