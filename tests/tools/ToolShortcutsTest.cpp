// Shortcut keys select the tool of their built-in row; keys without a row,
// below A or beyond B select nothing.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tools/BuiltinToolTable.h"
#include "tools/ToolShortcuts.h"

namespace {

using tools::ToolId;
using tools::ToolKey;

TEST(ToolForShortcut, EveryShortcutKeyOfTheTableSelectsItsTool) {
    int shortcuts = 0;
    for (const tools::BuiltinToolRow& row : tools::kBuiltinTools) {
        if (row.shortcut_key == ToolKey::kNone) continue;
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(tools::ToolForShortcut(row.shortcut_key), row.id);
        ++shortcuts;
    }
    // Six of the 23 tools have no key. The count keeps the loop from passing over rows that lost
    // theirs.
    EXPECT_EQ(shortcuts, 17);
    // Fixed ids, since the loop above compares the lookup only with the table.
    EXPECT_EQ(tools::ToolForShortcut(ToolKey::kSpace), ToolId{3});
    EXPECT_EQ(tools::ToolForShortcut(ToolKey::kB), ToolId{17});
    EXPECT_EQ(tools::ToolForShortcut(ToolKey::kL), ToolId{4});
}

TEST(ToolForShortcut, OtherKeysSelectNothing) {
    // The values left out up to 31, 4 to 19 and 30, number 17, one for each shortcut. The last
    // entry is the largest key value.
    const std::uint32_t keys[] = {0, 1, 2, 3, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31, 0xFFFFFFFFU};
    for (const std::uint32_t key : keys) {
        SCOPED_TRACE("tool key " + std::to_string(key));
        EXPECT_EQ(tools::ToolForShortcut(ToolKey{key}), ToolId{});
    }
}

}  // namespace
