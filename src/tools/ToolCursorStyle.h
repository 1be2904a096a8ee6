// Which mouse cursor a tool shows over the viewport while it is active.
#pragma once

#include <cstdint>

namespace tools {

enum class ToolCursorStyle : std::uint8_t {
    kNone,       // no icon and no cursor image (tools reached through commands)
    kIcon,       // the tool's icon itself, centred, with a hotspot from its design
    kCrosshair,  // a crosshair with hotspot (9, 9) and a small copy of the icon
};

}  // namespace tools
