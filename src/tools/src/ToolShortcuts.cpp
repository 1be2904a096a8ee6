#include "tools/ToolShortcuts.h"

#include <array>
#include <cstdint>

#include "tools/BuiltinToolTable.h"

namespace tools {
namespace {

// Tool keys 4 (A) to 30 (B) index the lookup at key - 4.
constexpr std::uint32_t kFirstShortcutKey = static_cast<std::uint32_t>(ToolKey::kA);
constexpr std::size_t kShortcutSlots = static_cast<std::uint32_t>(ToolKey::kB) - kFirstShortcutKey + 1;

constexpr std::array<ToolId, kShortcutSlots> kShortcutTools = [] {
    std::array<ToolId, kShortcutSlots> lookup{};
    for (const BuiltinToolRow& row : kBuiltinTools) {
        if (row.shortcut_key != ToolKey::kNone) {
            lookup[static_cast<std::uint32_t>(row.shortcut_key) - kFirstShortcutKey] = row.id;
        }
    }
    return lookup;
}();

}  // namespace

ToolId ToolForShortcut(ToolKey key) {
    // Unsigned: keys below A wrap to a large index.
    const std::uint32_t slot = static_cast<std::uint32_t>(key) - kFirstShortcutKey;
    return slot < kShortcutTools.size() ? kShortcutTools[slot] : ToolId{};
}

}  // namespace tools
