// The registration record of a tool: identity, labels, toolbar flag and the
// views of its toolbar icon and viewport cursor. The record never owns pixels:
// the images it points into live as long as the process.
#pragma once

#include <cstdint>
#include <string>

#include "tools/ToolId.h"

namespace tools {

// Non-owning view of one RGBA image: 8 bits per channel, straight alpha, rows
// top to bottom without gaps. An empty view has every field zero.
struct ToolImage {
    const std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t hotspot_x = 0;  // cursor hotspot column; 0 for an icon
    std::int32_t hotspot_y = 0;  // cursor hotspot row; 0 for an icon

    bool IsEmpty() const { return pixels == nullptr; }
};

struct ToolInfo {
    ToolId id;
    std::string name;      // display name ("Select", "Paste", ...)
    std::string shortcut;  // shortcut label ("Space", "L", ...); empty without a shortcut
    bool in_toolbar = false;
    ToolImage icon;    // 48 x 48, hotspot 0, 0; empty when not in the toolbar
    ToolImage cursor;  // 32 x 32 with its hotspot; empty when not in the toolbar
    // Filled by registration; a descriptor keeps 0 and false.
    std::int32_t order = 0;
    bool group_start = false;
};

}  // namespace tools
